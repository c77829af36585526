// The module player: libopenmpt renders, an Allegro audio stream sounds, a timer callback refills.
#include "music/mod.h"
#include "music/render.h"
#include "platform/file.h"

#include <allegro.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

struct mod_tune {
    mod_render *render;
};

namespace
{

// Stream and refill timing, at 44100 frames a second.
//
// The stream is a looping voice over two halves of stream_fragment frames (1024: 23 ms); the
// mixer reads one half while the refill callback fills the other, and the half the voice has
// just left must be filled before the mixer comes back to it, about 23 ms later; a half filled
// too late plays its old 23 ms again. Polling every refill_period_ms notices a free half within
// 3 ms, leaving about 20 ms for a late timer thread (the 60 Hz frame tick shares it; frames are
// drawn on the main thread and cannot hold it up). Under load it is the thread's lateness that
// decides: with the piece and six busy loops on the same two cores (tools/soak.sh with
// SOAK_BUSY_CPUS, which counts the repeats), polling every 6 to 10 ms repeated a half three to
// five times a minute, every 4 to 5 ms about once in two minutes, every 3 ms about as seldom as
// every 2 ms, with a third fewer wake-ups. Filling a half renders 23 ms of the tune in about
// 0.1 ms (see zib_bench), so rendering inside the callback holds the timer thread only briefly
// and needs no thread of its own.
// Latency: a change (start, volume) reaches the next half filled, at most 3 ms + 23 ms away; that
// half plays after the one now playing, 23 ms more; the driver's own buffer (four periods, 93 ms)
// follows. That is under 145 ms; halves of 2048 frames would pass 190 ms, so a lower polling
// rate cannot buy its time back with larger halves.
const int stream_fragment = 1024;
const int refill_period_ms = 3;

// The player's state. The refill callback on the library's timer thread reads stream and
// playing; the main thread changes them only while the callback is removed (remove_int returns
// once it is not running, and the library's timer lock orders the accesses). volume is read by
// the callback while the main thread may set it, hence atomic.
struct mod_player {
    AUDIOSTREAM *stream = nullptr;
    mod_tune *playing = nullptr;
    int channels = 0;
    bool clean_up_registered = false;
};
mod_player player;
std::atomic<int> player_volume{mod_max_volume};

bool sound_installed()
{
    return digi_driver && digi_driver->id != DIGI_NONE;
}

// Runs on the library's timer thread. get_audio_stream_buffer hands out each free fragment of
// the stream in turn and null once all are filled. (Allegro's manual warns against calling it
// from a timer handler because DOS ran those as interrupts; here the timer is an ordinary
// thread.) Nothing here allocates, waits or can throw; the guard keeps it so.
void refill_stream() noexcept
{
    try {
        AUDIOSTREAM *stream = player.stream;
        if (!stream)
            return;
        mod_render *render = player.playing ? player.playing->render : nullptr;
        const int volume = player_volume.load(std::memory_order_relaxed);
        while (void *buffer = get_audio_stream_buffer(stream)) {
            render_mod_stream_frames(render, static_cast<std::uint16_t *>(buffer), stream_fragment,
                                     volume);
            free_audio_stream_buffer(stream);
        }
    } catch (...) {
    }
}

// install_int_ex installs the timer itself when start-up has not; false when it cannot.
bool start_refill()
{
    return install_int_ex(refill_stream, MSEC_TO_TIMER(refill_period_ms)) == 0;
}

// Registered with atexit by install_mod, after allegro_init registered the library's own, so it
// runs first, while sound and timer are still up.
void clean_up_player()
{
    remove_int(refill_stream);
    // If sound was taken down already the stream's voice went with it; only the memory is left.
    if (player.stream && sound_installed())
        stop_audio_stream(player.stream);
    player.stream = nullptr;
    if (player.playing) {
        close_mod_render(player.playing->render);
        delete player.playing;
        player.playing = nullptr;
    }
    player.channels = 0;
}

} // namespace

int install_mod(int channels)
{
    if (channels < 1 || channels > mod_max_channels || !sound_installed())
        return -1;
    if (player.stream) {
        // Installed already: only the channel count changes, from the next play_mod on.
        player.channels = channels;
        return 0;
    }
    AUDIOSTREAM *stream = play_audio_stream(stream_fragment, 16, TRUE, mod_sample_rate, 255, 128);
    if (!stream)
        return -1;
    if (!player.clean_up_registered) {
        if (std::atexit(clean_up_player) != 0) {
            stop_audio_stream(stream);
            return -1;
        }
        player.clean_up_registered = true;
    }
    player.stream = stream;
    player.channels = channels;
    // Refilling starts now so that the stream carries silence until a tune plays.
    if (!start_refill()) {
        stop_audio_stream(stream);
        player.stream = nullptr;
        return -1;
    }
    return 0;
}

mod_tune *load_mod(const char *path)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, mod_max_file_bytes, bytes) || bytes.empty())
        return nullptr;
    mod_render *render = open_mod_render(bytes.data(), bytes.size());
    if (!render)
        return nullptr;
    mod_tune *tune = new (std::nothrow) mod_tune{render};
    if (!tune)
        close_mod_render(render);
    return tune;
}

void set_mod_volume(int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > mod_max_volume)
        volume = mod_max_volume;
    player_volume.store(volume, std::memory_order_relaxed);
}

void play_mod(mod_tune *tune, int loop)
{
    if (!player.stream)
        return;
    remove_int(refill_stream);
    player.playing = tune;
    if (tune)
        start_mod_render(tune->render, player.channels, loop != 0);
    start_refill();
}
