// The file a recording is written into before it takes the name the user asked for.
#pragma once

#include <string>

// Called once by the recorder's start-up on the main thread: creates an empty file beside path,
// named path plus a dot and six random characters, with the permissions a new file gets from the
// umask. False with the reason in error (a few words) when the folder does not take it: missing,
// read-only, or path names a folder. Nothing goes through a shell or a URL parser.
bool create_staging_file(const std::string &path, std::string &staging, std::string &error);

// Called on the main thread at the end, once everything is written and closed: the staging file
// takes path's place, replacing any file there at once. False with the reason in error.
bool publish_staging_file(const std::string &staging, const std::string &path, std::string &error);
