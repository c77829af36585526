// The module player: libopenmpt renders, an Allegro audio stream sounds, a timer callback and
// the piece's own sound driver refill.
#include "music/mod.h"
#include "music/render.h"
#include "music/sound_driver.h"
#include "platform/file.h"

#include <allegro.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

struct mod_tune {
    mod_render *render;
};

namespace
{

// Stream and refill timing, at 44100 frames a second.
//
// The stream is a looping voice over two halves of stream_fragment frames (4096: 93 ms). The
// sound driver mixes 2048 frames at a time, one period (46 ms), on its own turns, so the
// voice stays in each half for two periods, about 93 ms. The refill finds the half just left
// free while the voice is in the other one and has to fill it before the voice comes back, or
// the whole stream plays its old 186 ms again; polling every refill_period_ms, that takes a timer
// thread held up for about 80 ms. The timer thread is shared with the 60 Hz frame tick; under
// load its lateness decides: with the piece and six busy loops on the same two cores
// (tools/soak.sh with SOAK_BUSY_CPUS, which counts the repeats), its polls came up to 25 ms apart
// a few times in ten minutes and 30 ms at worst, apart from stalls of the whole machine; halves
// of 2048 frames (46 ms) still repeated now and then during a whole test run on a busy machine,
// which holds threads up for longer. Halves of 1024 frames missed even polled every 3 ms, and
// those 330 wake-ups a second cost more than the rendering (tools/refill_cost.sh compares the
// whole process with the least program that plays the tune). Filling a half renders 93 ms of the
// tune in about 0.2 ms (see zib_bench), so rendering inside the callback holds the timer thread
// only briefly and needs no thread of its own. Where the sound driver is the piece's own, it
// also refills before each period it mixes: the voice is then never more than a period into a
// half when the other one is filled, whatever the timer thread's lateness, and a driver that
// catches up after a stall (two periods a turn) cannot outrun the refill; the timer's poll is
// then left out, as it would only wake the machine a hundred times a second for nothing.
// Latency: a change (start, volume) reaches the next half filled, at most 93 ms + 10 ms away;
// that half plays after the one now playing, 93 ms more; the mixer works a period ahead (46 ms
// and a turn) and the driver's buffer follows (two periods, 93 ms): about 340 ms, and nothing in
// the piece answers input through the sound.
const int stream_fragment = 4096;
const int refill_period_ms = 10;

// The player's state. The refill reads stream and playing; the main thread changes them only
// with refill_lock held (and, where it stops the timer's callback, while that is removed).
// volume is read by the refill while the main thread may set it, hence atomic. rendered belongs
// to the refill alone: each fragment is rendered there whole before it is copied into the
// stream, because the half being filled is one the mixer comes back to as soon as a refill is
// late.
struct mod_player {
    AUDIOSTREAM *stream = nullptr;
    mod_tune *playing = nullptr;
    int channels = 0;
    bool clean_up_registered = false;
    bool timer_refills = false; // the driver does not refill before it mixes
    std::int16_t rendered[2 * stream_fragment] = {};
};
mod_player player;
std::atomic<int> player_volume{mod_max_volume};

bool sound_installed()
{
    return digi_driver && digi_driver->id != DIGI_NONE;
}

// Held while the stream is refilled, and by the main thread while it changes the player. The
// refill runs on the library's timer thread and, where the sound driver is the piece's own, on
// that driver's thread before each period it mixes; the timer passes when the driver's thread
// is refilling, the driver's thread waits for a refill of the timer's to end (its mixing must
// come after).
std::mutex refill_lock;

// Runs on the library's timer thread or the sound driver's, with refill_lock held.
// get_audio_stream_buffer hands out each free fragment of the stream in turn and null once all
// are filled. (Allegro's manual warns against calling it from a timer handler because DOS ran
// those as interrupts; here the timer is an ordinary thread.) Rendering takes up to a few
// milliseconds on some tunes, more when the thread is held up; only the copy that follows it
// touches the stream's fragment, so a mixer that reaches the fragment first plays its old sound.
// Nothing here allocates, waits or can throw; the guard keeps it so.
void fill_free_fragments() noexcept
{
    try {
        AUDIOSTREAM *stream = player.stream;
        if (!stream)
            return;
        mod_render *render = player.playing ? player.playing->render : nullptr;
        const int volume = player_volume.load(std::memory_order_relaxed);
        while (void *buffer = get_audio_stream_buffer(stream)) {
            render_mod_stream_frames(render, player.rendered, static_cast<std::uint16_t *>(buffer),
                                     stream_fragment, volume);
            free_audio_stream_buffer(stream);
        }
    } catch (...) {
    }
}

// The library's timer callback.
void refill_stream() noexcept
{
    std::unique_lock<std::mutex> hold(refill_lock, std::try_to_lock);
    if (hold.owns_lock())
        fill_free_fragments();
}

// The sound driver's call before it mixes.
void refill_before_mix() noexcept
{
    try {
        std::lock_guard<std::mutex> hold(refill_lock);
        fill_free_fragments();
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
    refill_before_mixing(nullptr);
    std::lock_guard<std::mutex> hold(refill_lock);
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
    {
        std::lock_guard<std::mutex> hold(refill_lock);
        player.stream = stream;
        player.channels = channels;
    }
    // Refilling starts now so that the stream carries silence until a tune plays.
    player.timer_refills = !refill_before_mixing(refill_before_mix);
    if (player.timer_refills && !start_refill()) {
        refill_before_mixing(nullptr);
        std::lock_guard<std::mutex> hold(refill_lock);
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
    if (player.timer_refills)
        remove_int(refill_stream);
    {
        std::lock_guard<std::mutex> hold(refill_lock);
        player.playing = tune;
        if (tune)
            start_mod_render(tune->render, player.channels, loop != 0);
    }
    if (player.timer_refills)
        start_refill();
}
