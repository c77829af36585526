// make_tune: turns the score files of the tune into an XM module.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tune/score.h"
#include "tools/xm/xm_writer.h"

// Reads every score file fully into memory, in argument order, and compiles them together with
// compile_score, then writes the resulting module to the first argument. The output is not opened
// until compiling has succeeded, so a score error leaves an earlier module untouched; a failed
// write removes whatever stands at that path.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_tune OUT.xm SCORE...\n");
        return 2;
    }
    std::vector<score_source> sources;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "make_tune: cannot read %s\n", argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({argv[i], text.str()});
    }
    xm_module module;
    std::string error;
    if (!compile_score(sources, module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!write_xm_file(module, argv[1])) {
        std::fprintf(stderr, "make_tune: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
