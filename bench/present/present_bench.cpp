// The present's cost a frame on real X servers, printed by `make bench`: for each screen size a
// private Xvfb at 24 bits, full screen at its size, the piece's processor time (the whole process,
// the library's threads too) and the X server's (from /proc) over presents made back to back,
// for the present of old (the library's stretch_blit onto a 16-bit screen, which the library
// converts for the server), the present on the processor (repeated rows onto a screen at the
// desktop's own depth) and the present through the server (the canvas sent at its own size and
// scaled by RENDER); then what each costs a second at 60 presents a second, how many presents
// a second each allows, and the bytes of the canvas's image a present through the server sends
// (over the connection where the server has no shared memory). Each figure is the least of five
// runs.
#include "app/present.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"

#include <allegro.h>
#include <xalleg.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct bench_case {
    int width, height;
};

static const bench_case cases[] = {
    {640, 480}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {7680, 4320}};

enum present_method { STRETCH_AT_16_BITS, REPEATED_ROWS_AT_DESKTOP_DEPTH, SERVER_SCALING };

static const char *const method_names[] = {"stretch_blit onto a 16-bit screen (old)",
                                           "on the processor: repeated rows",
                                           "through the server: RENDER scaling"};

// What one measured run gives, per frame.
struct frame_cost {
    double wall_ms, piece_ms, server_ms;
    // Through the server: the bytes of the canvas's image a frame sends, in the request where
    // the server has no shared memory.
    long image_bytes;
};

static double seconds_of(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Processor time a process has had, user and system, in seconds.
static double process_seconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char text[1024];
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    // Fields 14 and 15, counted after the command name, which ends at the last parenthesis.
    const char *at = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!at || std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                           &system) != 2)
        return 0;
    return static_cast<double>(user + system) / sysconf(_SC_CLK_TCK);
}

// A private Xvfb of the given size at 24 bits on a display it picks; its number and process id.
static bool start_xvfb(const bench_case &size, int &display, pid_t &pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string screen =
            std::to_string(size.width) + "x" + std::to_string(size.height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, 2);
        // No GLX, which the piece does not use: Mesa's start-up visits every core, and waits
        // behind any core that busy loops hold.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", "-extension", "GLX", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[32] = "";
    const ssize_t got = pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
    close(fds[0]);
    if (got <= 0)
        return false;
    display = std::atoi(number);
    return true;
}

// In a child process of its own, on the display: the screen set, one pass of the scene drawn,
// then presents back to back for about a second; writes the cost to the pipe.
static void measure_in_child(const bench_case &size, present_method method, pid_t server, int out)
{
    frame_cost cost{};
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
        _exit(1);
    set_color_depth(method == STRETCH_AT_16_BITS ? 16 : desktop_color_depth());
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, size.width, size.height, 0, 0) != 0) {
        std::fprintf(stderr, "present_bench: no %dx%d screen: %s\n", size.width, size.height,
                     allegro_error);
        _exit(1);
    }
    set_color_depth(16);
    scene_data_status status;
    DATAFILE *scene_data = load_scene_data(ZIB_BUILD_DIR "/zibdata.dat", status);
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (!scene_data || !canvas)
        _exit(1);
    scene_state scene;
    start_scene(scene);
    draw_scene_pass(canvas, scene, scene_data);
    const picture_place place = place_picture(0, 0, size.width, size.height);
    // The piece's present line on standard error is not part of the figures.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, 2);
    presenter presenting{};
    if (method != SERVER_SCALING)
        setenv("ZIB_PRESENT", "cpu", 1);
    if (!start_presenting(presenting, screen, place) ||
        (method == SERVER_SCALING) != (presenting.server != nullptr))
        _exit(1);
    auto present = [&] {
        if (method == STRETCH_AT_16_BITS)
            stretch_blit(canvas, screen, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, place.x, place.y,
                         CANVAS_WIDTH * place.scale, CANVAS_HEIGHT * place.scale);
        else
            present_canvas(canvas, screen, presenting);
    };

    for (int i = 0; i < 30; i++)
        present();
    XSync(_xwin.display, False);
    const double wall = seconds_of(CLOCK_MONOTONIC), piece = seconds_of(CLOCK_PROCESS_CPUTIME_ID),
                 server_before = process_seconds(server);
    int frames = 0;
    while (frames < 120 || seconds_of(CLOCK_MONOTONIC) - wall < 1) {
        present();
        frames++;
    }
    XSync(_xwin.display, False);
    if (presenting.server)
        cost.image_bytes = server_scaling_upload(presenting.server).image_bytes;
    cost.wall_ms = 1000 * (seconds_of(CLOCK_MONOTONIC) - wall) / frames;
    cost.piece_ms = 1000 * (seconds_of(CLOCK_PROCESS_CPUTIME_ID) - piece) / frames;
    cost.server_ms = 1000 * (process_seconds(server) - server_before) / frames;
    if (write(out, &cost, sizeof cost) != sizeof cost)
        _exit(1);
    _exit(0);
}

static bool measure(const bench_case &size, present_method method, frame_cost &cost)
{
    int display;
    pid_t server;
    if (!start_xvfb(size, display, server))
        return false;
    int fds[2];
    bool measured = false;
    if (pipe(fds) == 0) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            measure_in_child(size, method, server, fds[1]);
        }
        close(fds[1]);
        measured = child > 0 && read(fds[0], &cost, sizeof cost) == sizeof cost;
        close(fds[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return measured;
}

int main()
{
    std::printf("present, a frame, on a private Xvfb at 24 bits (the piece's whole process and "
                "the X server); at 60 presents a second, processor seconds a second\n");
    std::printf("%-10s %-2s %-40s %8s %9s %9s %9s %7s %7s %7s %8s\n", "screen", "k", "present",
                "wall ms", "piece ms", "server ms", "both ms", "piece/s", "server/s", "max/s",
                "bytes");
    double old_at_640 = 0, now_at_1920 = 0, now_piece_at_3840 = 0;
    for (const bench_case &size : cases) {
        for (present_method method :
             {STRETCH_AT_16_BITS, REPEATED_ROWS_AT_DESKTOP_DEPTH, SERVER_SCALING}) {
            // The present of old at 8K takes most of a second a frame and tells nothing new.
            if (method == STRETCH_AT_16_BITS && size.width > 3840)
                continue;
            const char *name = method_names[method];
            const std::string screen_name =
                std::to_string(size.width) + "x" + std::to_string(size.height);
            const int scale = place_picture(0, 0, size.width, size.height).scale;
            // The machine is shared: the least of five runs is the present's own cost.
            frame_cost cost{}, run;
            for (int i = 0; i < 5; i++)
                if (measure(size, method, run) &&
                    (cost.wall_ms == 0 ||
                     run.piece_ms + run.server_ms < cost.piece_ms + cost.server_ms))
                    cost = run;
            if (cost.wall_ms == 0) {
                std::printf("%-10s %-2d %-40s could not be measured\n", screen_name.c_str(), scale,
                            name);
                continue;
            }
            const double both = cost.piece_ms + cost.server_ms;
            const std::string bytes =
                cost.image_bytes > 0 ? std::to_string(cost.image_bytes) : std::string("-");
            std::printf("%-10s %-2d %-40s %8.2f %9.2f %9.2f %9.2f %7.3f %8.3f %7.0f %8s\n",
                        screen_name.c_str(), scale, name, cost.wall_ms, cost.piece_ms,
                        cost.server_ms, both, cost.piece_ms * 60 / 1000, cost.server_ms * 60 / 1000,
                        1000 / cost.wall_ms, bytes.c_str());
            if (size.width == 640 && method == STRETCH_AT_16_BITS)
                old_at_640 = both;
            if (size.width == 1920 && method == REPEATED_ROWS_AT_DESKTOP_DEPTH)
                now_at_1920 = both;
            if (size.width == 3840 && method == REPEATED_ROWS_AT_DESKTOP_DEPTH)
                now_piece_at_3840 = cost.piece_ms;
        }
    }
    if (old_at_640 > 0 && now_at_1920 > 0)
        std::printf("1920x1080 on the processor against 640x480 of old, piece and server together: "
                    "%.2fx (goal: at most 1.5x)\n",
                    now_at_1920 / old_at_640);
    if (now_piece_at_3840 > 0)
        std::printf("3840x2160 on the processor at 60 presents a second: %.0f%% of a core for "
                    "presenting (goal: the whole piece under 50%%)\n",
                    now_piece_at_3840 * 60 / 10);
    return 0;
}
