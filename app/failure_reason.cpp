// Start-up's reasons, put together from the library's error text, the environment and the file.
#include "app/failure_reason.h"

#include "platform/file.h"
#include "platform/hints.h"

#include <allegro.h>
#include <filesystem>

std::string library_reason(const char *what)
{
    return allegro_error[0] ? std::string(what) + ": " + allegro_error : std::string(what);
}

std::string library_start_reason()
{
    if (allegro_error[0])
        return allegro_error;
    return display_start_hint();
}

std::string sound_reason(const std::string &library_said)
{
    const std::string said = library_said.empty() ? "" : " (" + library_said + ")";
    // The driver the search chose stays in digi_card; none at all leaves DIGI_NONE.
    if (digi_card != DIGI_NONE)
        return library_reason("the sound driver found an output but could not start on it") + said;
    return no_sound_output_reason(said);
}

// The working directory as an absolute path; relative names are looked up there.
static std::string working_directory()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    if (error)
        return "(the working directory, whose path cannot be read)";
    return path.string();
}

std::string file_reason(const char *name, std::size_t max_bytes, const std::string &content_problem)
{
    std::string why = why_file_is_refused(name, max_bytes);
    if (why.empty())
        why = content_problem;
    return std::string(name) + " in " + working_directory() + ": " + why;
}
