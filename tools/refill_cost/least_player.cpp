// The piece with its music played the least way the same libraries allow, the yardstick for
// what the module player's refill costs: the same start-up, loop and scene, and the tune rendered
// by libopenmpt straight into a 1024-frame audio stream from a 100 Hz library timer. Built twice:
// presenting as the piece does, and presenting the least way through the X server.
#include "app/frame_clock.h"
#include "app/piece.h"
#include "app/present.h"
#include "app/screen.h"
#include "platform/stop_request.h"
#include "tools/refill_cost/least_present.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"

#include <allegro.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Shared with the library's timer thread: set before the refill timer starts, then only read.
static AUDIOSTREAM *stream;
static openmpt_module *tune;

const int stream_frames = 1024;

// Runs on the library's timer thread: renders into every free fragment, at the piece's volume
// (of 255), as the unsigned samples the stream takes.
static void refill()
{
    while (void *buffer = get_audio_stream_buffer(stream)) {
        std::int16_t *samples = static_cast<std::int16_t *>(buffer);
        const std::size_t got =
            openmpt_module_read_interleaved_stereo(tune, 44100, stream_frames, samples);
        for (std::size_t i = 0; i < 2 * stream_frames; i++) {
            const int sample = i < 2 * got ? samples[i] * PIECE_VOLUME / 255 : 0;
            samples[i] = static_cast<std::int16_t>(sample ^ 0x8000);
        }
        free_audio_stream_buffer(stream);
    }
}

static int fail(const char *message)
{
    std::fprintf(stderr, "least_player: %s\n", message);
    return 1;
}

int main()
{
    if (allegro_init() != 0 || install_timer() != 0 || install_keyboard() != 0)
        return fail("no library");
    picture_place place;
    shown_screen shown{};
    std::string screen_reason;
    if (!set_screen(shown, place, screen_reason))
        return fail("no screen");
    if (!start_frame_clock())
        return fail("no frame clock");
    scene_data_status found;
    DATAFILE *scene_data = load_scene_data("zibdata.dat", found);
    if (found != SCENE_DATA_LOADED)
        return fail("no zibdata.dat");

    reserve_voices(16, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) < 0)
        return fail("no sound");
    std::ifstream file("zib.xm", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const openmpt_module_initial_ctl ctls[] = {{"dither", "0"}, {nullptr, nullptr}};
    tune = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                              nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                              nullptr, ctls);
    if (!tune)
        return fail("no zib.xm");
    openmpt_module_set_repeat_count(tune, -1);
    stream = play_audio_stream(stream_frames, 16, TRUE, 44100, 255, 128);
    if (!stream || install_int_ex(refill, BPS_TO_TIMER(100)) != 0)
        return fail("no stream");

    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (!canvas || !start_least_present(place))
        return fail("no canvas, or no way to present it");
    scene_state scene;
    start_scene(scene);
    catch_stop_requests();
    while (!key[KEY_ESC] && !stop_requested()) {
        wait_for_frame();
        draw_scene_pass(canvas, scene, scene_data);
        least_present(canvas);
    }
    remove_int(refill);
    stop_least_present();
    destroy_bitmap(canvas);
    return stop_status();
}
END_OF_MAIN()
