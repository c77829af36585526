// The piece's command line: how it is to be watched, and the help that lists it.
#pragma once

#include <string>

// How the run is to be watched, as the command line asks.
struct piece_options {
    bool calm;   // --calm: no area of the picture flashes more than three times a second
    bool window; // --window: start in a window rather than full screen
};

enum options_result { OPTIONS_PLAY, OPTIONS_HELP, OPTIONS_REFUSED };

// Called once by start-up on the main thread, before anything else: the options from argv.
// OPTIONS_HELP for --help (or -h), OPTIONS_REFUSED for anything it does not know, with message
// the one line that names it.
options_result read_options(int argc, char **argv, piece_options &options, std::string &message);

// The text --help prints on standard output: the usage, the options and the keys, on one screen.
const char *options_help();
