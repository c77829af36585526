// A libFuzzer entry for the datafile check: any input the check passes must also load, so the
// library's loader is the fuzzer's oracle. Built only with clang. A longer run by hand, from the
// build directory, with the source tree beside it as ../tests:
//   tests/robust/robust_datafile_fuzz -dict=../tests/robust/datafile.dict -max_len=65536
//       -max_total_time=600 tests/robust/fuzz_corpus tests/robust/data fixtures
#include "datafile/datafile_check.h"
#include "datafile/datafile_unpack.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{

// The loader reads paths only, so each accepted input goes through one file of this process.
std::string input_path()
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/zib_fuzz_" + std::to_string(getpid()) + ".dat";
}

void remove_input()
{
    std::remove(input_path().c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(16);
    std::atexit(remove_input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> unpacked;
    datafile_unpack(data, size, 1u << 20, unpacked);
    if (!datafile_bytes_are_loadable(data, size, 0))
        return 0;
    std::FILE *file = std::fopen(input_path().c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    DATAFILE *loaded = load_datafile(input_path().c_str());
    // Passed by the check but refused by the loader: the check is wrong about this input.
    if (!loaded)
        std::abort();
    unload_datafile(loaded);
    return 0;
}
