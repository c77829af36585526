// The piece's entry: start-up in its fixed order, the 60 Hz loop, and shut-down.
#include "platform/display_loss.h"
#include "app/failure_reason.h"
#include "app/frame_clock.h"
#include "app/keys.h"
#include "app/options.h"
#include "app/piece.h"
#include "app/present.h"
#include "app/screen.h"
#include "platform/library_threads.h"
#include "platform/sound_messages.h"
#include "platform/stop_request.h"
#include "datafile/datafile_check.h"
#include "music/mod.h"
#include "music/sound_driver.h"
#include "platform/standard_streams.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"

#include <allegro.h>
#include <cstring>
#include <string>

// One start-up failure: its fixed line on standard output, the reason on standard error, and the
// exit status for it. A stream that is closed, full or no longer read loses its line.
static int fail(const char *message, const std::string &reason)
{
    const std::string line = std::string(message) + "\n";
    write_standard_stream(1, line.data(), line.size());
    say_on_standard_error(reason);
    return 1;
}

int main(int argc, char **argv)
{
    open_standard_streams();
    piece_options options;
    {
        std::string message;
        switch (read_options(argc, argv, options, message)) {
        case OPTIONS_HELP:
            write_standard_stream(1, options_help(), std::strlen(options_help()));
            return 0;
        case OPTIONS_REFUSED:
            say_on_standard_error(message);
            return 2;
        case OPTIONS_PLAY:
            break;
        }
    }
    // Initialise, strictly in this order: library, timer, keyboard, screen, clock, data, sound,
    // music, then the scene state. Every failure leaves the rest to the exit-time clean-ups.
    offer_quiet_library_threads();
    if (allegro_init() != 0)
        return fail("Egad! No allegro worky!", library_start_reason());
    end_on_display_loss();
    if (install_timer() != 0)
        return fail("Egad! No timer worky!", library_reason("the timer could not start"));
    if (install_keyboard() != 0)
        return fail("Egad! No keyboard worky!", library_reason("the keyboard could not start"));
    start_piece_keys();
    picture_place place;
    shown_screen shown{};
    shown.windowed = options.window;
    {
        // Nothing with a destructor lives on into the loop: in the browser build, calls made
        // while one does go through the exception glue, which the frame wait cannot sleep in.
        std::string screen_reason;
        if (!set_screen(shown, place, screen_reason))
            return fail("Egad! No screen worky!", screen_reason);
    }
    if (!start_frame_clock())
        return fail("Egad! No frame clock!", "the 60 Hz frame timer could not start");

    scene_data_status scene_data_found;
    DATAFILE *scene_data = load_scene_data("zibdata.dat", scene_data_found);
    if (scene_data_found == SCENE_DATA_NOT_LOADABLE)
        return fail("Egad! No zibdata loadage!",
                    file_reason("zibdata.dat", DATAFILE_MAX_BYTES,
                                "damaged: not a well-formed Allegro datafile"));
    if (scene_data_found == SCENE_DATA_NOT_BITMAPS)
        return fail("Egad! No zibdata bitmaps!",
                    file_reason("zibdata.dat", DATAFILE_MAX_BYTES,
                                "its first " + std::to_string(SCENE_OBJECTS) +
                                    " objects are not all bitmaps"));

    reserve_voices(16, -1);
    quieten_sound_library();
    offer_recovering_sound_driver();
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) < 0)
        return fail("Egad! No sound worky!", sound_reason(sound_library_said()));
    if (install_mod(PIECE_CHANNELS) < 0)
        return fail("Egad! No install_mod!",
                    "the module player could not start its audio stream and refill timer");
    mod_tune *tune = load_mod("zib.xm");
    if (!tune)
        return fail(
            "Egad! No zibtune loadage!",
            file_reason("zib.xm", mod_max_file_bytes, "damaged: no module that can be played"));
    set_mod_volume(PIECE_VOLUME);
    play_mod(tune, TRUE);

    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    presenter presenting{};
    if (!canvas || !start_presenting(presenting, screen, place))
        return fail("Egad! No canvas worky!", "no memory for the 320x240 canvas or its enlarging");
    // The pose reset, then the first random draws of the run: the tile field's first deal.
    scene_state scene;
    start_scene(scene, options.calm);
    bool muted = false;

    catch_stop_requests();

    // Loop: Esc must be down when the test is made, once per pass, before the wait.
    while (!key[KEY_ESC] && !stop_requested()) {
        wait_for_frame();
        // Every key of the piece's since the last pass, however briefly it was down.
        for (piece_key k = next_piece_key(); k != PIECE_KEY_NONE; k = next_piece_key()) {
            switch (k) {
            case PIECE_KEY_WINDOW:
                switch_window(shown);
                break;
            case PIECE_KEY_MUTE:
                // The tune plays on unheard, so unmuting brings it back where it has got to.
                muted = !muted;
                set_mod_volume(muted ? 0 : PIECE_VOLUME);
                break;
            case PIECE_KEY_NONE:
                break;
            }
        }
        // A new screen size or primary monitor, or a window moved or resized, moves the picture
        // before this pass draws it.
        follow_desktop(shown, presenting);
        draw_scene_pass(canvas, scene, scene_data);
        present_canvas(canvas, screen, presenting);
    }

    // Shut down: the canvas and the scene data here; the tune, sound, screen, keyboard and timer
    // at exit.
    stop_presenting(presenting);
    destroy_bitmap(canvas);
    unload_datafile(scene_data);
    return stop_status();
}
END_OF_MAIN()
