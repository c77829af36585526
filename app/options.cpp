// Reads the piece's command line.
#include "app/options.h"

#include <cstring>

// Matches each argument exactly against a few fixed names to fill two switches, and keeps the help
// text, which spells those names out by hand and so has to change together with the comparisons.
const char *options_help()
{
    return "Usage: zib [--calm] [--window]\n"
           "Two dancers jump about to a looping tune on a flickering floor of lit tiles.\n"
           "\n"
           "Options:\n"
           "  --calm      calm: the floor and the roaming dancer move on only with the pose,\n"
           "              four times a second, so that nothing flashes more than three times\n"
           "              a second (for people who are sensitive to flashing light)\n"
           "  --window    start in a window rather than full screen\n"
           "  -h, --help  show this help and end\n"
           "\n"
           "Keys:\n"
           "  Esc (held)         end the piece (on Windows, Alt+F4 too)\n"
           "  M                  mute or unmute the tune\n"
           "  Alt+Enter or F11   switch between full screen and a window\n";
}

// The first deciding argument wins: "--help --x" gives OPTIONS_HELP, "--x --help" gives
// OPTIONS_REFUSED. Switches read before it stay set in options, and message is written only on
// refusal.
options_result read_options(int argc, char **argv, piece_options &options, std::string &message)
{
    // Clears both switches, so options left out read as false whatever the caller passed in.
    options = piece_options{};
    // Skips argv[0], the program's name; with no arguments the loop never runs.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--calm") == 0)
            options.calm = true;
        else if (std::strcmp(arg, "--window") == 0)
            options.window = true;
        else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return OPTIONS_HELP;
        else {
            message = std::string("unknown option '") + arg + "' (zib --help lists the options)";
            return OPTIONS_REFUSED;
        }
    }
    return OPTIONS_PLAY;
}
