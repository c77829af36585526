// Sets the primary display to WIDTH x HEIGHT, as a user or another program may while the piece
// plays; in a Wine virtual desktop that resizes the desktop. Exits with 1 when Windows refuses.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: change_display WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = std::strtoul(argv[1], nullptr, 10);
    mode.dmPelsHeight = std::strtoul(argv[2], nullptr, 10);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "change_display: %lux%lu refused (%ld)\n", mode.dmPelsWidth,
                     mode.dmPelsHeight, result);
        return 1;
    }
    return 0;
}
