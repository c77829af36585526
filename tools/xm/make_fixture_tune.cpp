// Writes the stand-in tune that builds and end-to-end runs use until the real tune arrives:
// make_fixture_tune <out.xm>.
#include "tools/xm/fixture_tune.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixture_tune <out.xm>\n");
        return 2;
    }
    if (!write_xm_file(fixture_tune(), argv[1])) {
        std::fprintf(stderr, "make_fixture_tune: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
