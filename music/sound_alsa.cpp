// The piece's own ALSA sound driver for the library's mixer, for Linux: the library's own, with
// the underrun and the lost device handled so that the sound comes back.
//
// Why not the library's driver: Debian's Allegro 4.4.3 answers an underrun (ALSA's -EPIPE, which
// ALSA's PulseAudio plugin reports whenever the server ran dry, as after any stall of 100 ms and
// more) with snd_pcm_prepare, and the plugin makes prepare drop its stream and connect a new
// one. The server starts a new stream only when the sink next asks for sound: on a sink that is
// otherwise idle that is up to 2 s later (a null sink renders its idle silence in blocks of 2 s),
// so every stall cost about 1.9 s of silence, while the mixer and the refill went on at once.
// Here the PulseAudio plugin is opened with its underrun report off: after a stall the server
// finds its buffer empty, waits for its pre-buffer (written at once) and goes on
// with the same stream. And where the library's driver went silent for the rest of the run,
// saying nothing, once the device had failed for good (the sound server ended), this one says so
// in one line, keeps the mixer going at the pace of the clock, so that the tune goes on, tries
// the device again every second, and says so in one line when it is back. Its shut-down waits a
// bounded time for the device: a sound server that is stopped (SIGSTOP) never answers ALSA's
// close, which would hold the piece, its window still up, for as long as the server is stopped.
#include "music/sound_driver.h"
#include "platform/standard_streams.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// The layout the player's stream timing is worked out for: 2048 frames a period (46 ms at 44100
// frames a second), three periods of buffer: about the library's driver's 116 ms of buffer (five
// periods of 1024), with half its periods, so that the driver and the sound server's thread in
// the process wake half as often.
const snd_pcm_uframes_t period_frames = 2048;
const unsigned int buffer_periods = 3;
const double retry_seconds = 1.0;
// How long the shut-down waits for the driver's thread to end and the device to close, both
// together, before it leaves them to the process's end. A live server closes in milliseconds;
// the rest of the piece's shut-down takes well under what is left of a second.
const std::chrono::milliseconds close_limit(500);
// The most periods mixed in one turn: 4096 frames, no more than one half of the player's stream.
const long most_periods_a_turn = 2;
// The driver's turns come a period apart (46 ms), to an absolute time: the device then has room
// for the next period as a rule, and one turn writes one. A turn that comes late finds room for
// two and writes both, so the buffer is full again after a late turn, as after a stall.

// The driver's state. The driver's own thread reaches it through update alone, a period apart; the
// main thread only in init and exit, before that thread starts and after it has ended (or, when
// exit gives up on it, for the device's name alone, which nothing changes after init).
struct alsa_output {
    std::string device; // the ALSA name: [sound] alsa_device of allegro.cfg, else "default"
    snd_pcm_t *pcm = nullptr;
    unsigned int rate = 0;
    bool is_signed = false;
    std::vector<unsigned char> mixed; // the next period, mixed ahead
    bool lost = false;
    double lost_since = 0; // while lost, the clock the mixer keeps pace with
    long periods_lost = 0; // periods mixed since then
    double next_try = 0;
    double last_fed = 0; // when the device was last written to
    char description[256] = "";
};
alsa_output out;

double seconds_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// ALSA's configuration with the device, when it is ALSA's PulseAudio plugin, set not to report
// underruns; null when the device is something else (then it opens as configured).
snd_config_t *configuration_for(const std::string &device)
{
    if (snd_config_update() < 0 || !snd_config)
        return nullptr;
    snd_config_t *top = nullptr;
    if (snd_config_copy(&top, snd_config) < 0)
        return nullptr;
    snd_config_t *pcm = nullptr, *type = nullptr, *flag = nullptr;
    const char *type_name = nullptr;
    const std::string key = "pcm." + device;
    if (snd_config_search(top, key.c_str(), &pcm) == 0 &&
        snd_config_get_type(pcm) == SND_CONFIG_TYPE_COMPOUND &&
        snd_config_search(pcm, "type", &type) == 0 &&
        snd_config_get_string(type, &type_name) == 0 && std::strcmp(type_name, "pulse") == 0) {
        if (snd_config_search(pcm, "handle_underrun", &flag) == 0)
            snd_config_delete(flag);
        if (snd_config_imake_integer(&flag, "handle_underrun", 0) == 0 &&
            snd_config_add(pcm, flag) == 0)
            return top;
    }
    snd_config_delete(top);
    return nullptr;
}

// Opens the device for 16-bit stereo at the mixer's rate (any rate near 44100 the first time),
// in periods of period_frames. The reason in error when it cannot.
snd_pcm_t *open_device(unsigned int &rate, bool &is_signed, std::string &error)
{
    snd_pcm_t *pcm = nullptr;
    snd_config_t *configuration = configuration_for(out.device);
    int result =
        configuration
            ? snd_pcm_open_lconf(&pcm, out.device.c_str(), SND_PCM_STREAM_PLAYBACK,
                                 SND_PCM_NONBLOCK, configuration)
            : snd_pcm_open(&pcm, out.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (configuration)
        snd_config_delete(configuration);
    if (result < 0) {
        error = snd_strerror(result);
        return nullptr;
    }
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_alloca(&sw);
    const unsigned int wanted_rate = rate ? rate : 44100;
    snd_pcm_uframes_t period = period_frames;
    unsigned int periods = buffer_periods;
    const bool unsigned_ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
                             snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_U16_LE) == 0;
    const snd_pcm_format_t format = unsigned_ok ? SND_PCM_FORMAT_U16_LE : SND_PCM_FORMAT_S16_LE;
    unsigned int got_rate = wanted_rate;
    if ((result = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (result = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0 ||
        (result = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0 ||
        (result = snd_pcm_hw_params_set_rate_near(pcm, hw, &got_rate, nullptr)) < 0 ||
        (result = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0 ||
        (result = snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr)) < 0 ||
        (result = snd_pcm_hw_params(pcm, hw)) < 0 ||
        (result = snd_pcm_hw_params_get_period_size(hw, &period, nullptr)) < 0 ||
        (result = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (result = snd_pcm_sw_params_set_start_threshold(pcm, sw, period)) < 0 ||
        (result = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 ||
        (result = snd_pcm_sw_params(pcm, sw)) < 0 || (result = snd_pcm_prepare(pcm)) < 0) {
        error = snd_strerror(result);
        snd_pcm_close(pcm);
        return nullptr;
    }
    // The mixer's period and rate are fixed when it starts; a device that comes back with
    // others cannot take its sound.
    if (period != period_frames || (rate && got_rate != rate)) {
        error = "it no longer takes " + std::to_string(period_frames) + "-frame periods at " +
                std::to_string(rate) + " Hz";
        snd_pcm_close(pcm);
        return nullptr;
    }
    rate = got_rate;
    is_signed = format == SND_PCM_FORMAT_S16_LE;
    return pcm;
}

// The module player's refill, set by the main thread while the driver's thread may read it.
std::atomic<void (*)()> refill_first{nullptr};

// The thread that feeds the device, and the flag that ends it (set by the main thread in exit).
// Not the library's background thread, which the library's driver uses: that thread also reads
// the X keyboard under the library's X lock, which the main thread holds while it sets a new
// screen, and a device not fed meanwhile runs dry. fed_out is ready once the thread has ended.
std::thread feeder;
std::atomic<bool> feeding{false};
std::future<void> fed_out;

// Once the shut-down has begun, nothing is mixed: a driver's thread that the shut-down gave up
// on, held up in a call to the device, finds the mixer and the player going when it returns.
void mix_ahead()
{
    if (!feeding.load())
        return;
    if (void (*refill)() = refill_first.load())
        refill();
    _mix_some_samples(reinterpret_cast<uintptr_t>(out.mixed.data()), 0, out.is_signed);
}

void lose_device(int error)
{
    snd_pcm_close(out.pcm);
    out.pcm = nullptr;
    out.lost = true;
    out.lost_since = seconds_now();
    out.periods_lost = 0;
    out.next_try = out.lost_since + retry_seconds;
    say_on_standard_error("the sound stopped: the ALSA device " + out.device + " failed (" +
                          snd_strerror(error) + "); trying it again every second");
}

// After an underrun the device is prepared again; after a suspend it is resumed, which the
// device may not be ready for yet (-EAGAIN: the next turn tries again), else prepared. Not ALSA's
// snd_pcm_recover, which sleeps a second at a time until a suspended device resumes: this thread
// would fall silent meanwhile instead of trying again.
int recover(int error)
{
    if (error == -ESTRPIPE) {
        const int resumed = snd_pcm_resume(out.pcm);
        if (resumed == 0 || resumed == -EAGAIN)
            return resumed;
    }
    return snd_pcm_prepare(out.pcm);
}

// After an underrun or a suspend: true when the device takes sound again in this turn; false
// when the turn ends, the device not ready yet or lost.
bool came_back(int error)
{
    const int recovered = recover(error);
    if (recovered == -EAGAIN)
        return false;
    if (recovered < 0) {
        lose_device(recovered);
        return false;
    }
    return true;
}

// Writes the periods the device has room for, up to as many as it can have played since the
// last turn and one more, and never more than two: one a turn as a rule, like the library's
// driver, and two a turn after a stall until the device is full again. (A device that takes
// sound faster than it plays, such as ALSA's null device behind its file plugin, is not fed
// without end.) Two periods are no more than one half of the player's stream: mixing more in
// one go could carry its voice past the half the refill has yet to fill, and the stream would
// play its old sound again. An underrun or a suspend is recovered from on the spot; any other
// failure loses the device.
void feed_device()
{
    const double now = seconds_now();
    const double since = out.last_fed > 0 ? now - out.last_fed : 0;
    out.last_fed = now;
    const double playable = since * out.rate / period_frames;
    const long turns = playable >= 1 ? most_periods_a_turn : 1;
    for (long turn = 0; turn < turns; ++turn) {
        snd_pcm_sframes_t room = snd_pcm_avail_update(out.pcm);
        if (room == -EPIPE || room == -ESTRPIPE) {
            if (!came_back(int(room)))
                return;
            continue;
        }
        if (room < 0)
            return lose_device(int(room));
        if (room < snd_pcm_sframes_t(period_frames))
            return;
        const snd_pcm_sframes_t written = snd_pcm_writei(out.pcm, out.mixed.data(), period_frames);
        if (written == -EAGAIN)
            return;
        if (written == -EPIPE || written == -ESTRPIPE) {
            if (!came_back(int(written)))
                return;
            continue;
        }
        if (written < 0)
            return lose_device(int(written));
        // A short write keeps the rest for the next turn, mixed already.
        if (written < snd_pcm_sframes_t(period_frames)) {
            const std::size_t frame_bytes = 4, done = std::size_t(written) * frame_bytes;
            std::memmove(out.mixed.data(), out.mixed.data() + done, out.mixed.size() - done);
            return;
        }
        mix_ahead();
    }
}

// While the device is gone: the mixer goes on at the clock's pace into nothing, so that the
// stream's refill and the tune go on too, and the device is tried once a second. A long pause
// of the whole process (a stopped process) is not caught up with: at most a second of periods
// is mixed in one turn.
void keep_time_without_device()
{
    const double now = seconds_now();
    const long due = long((now - out.lost_since) * out.rate / period_frames);
    const long most = long(out.rate / period_frames) + 1;
    for (long i = 0; out.periods_lost < due && i < most; ++i, ++out.periods_lost)
        mix_ahead();
    if (out.periods_lost < due)
        out.periods_lost = due;
    if (now < out.next_try)
        return;
    out.next_try = now + retry_seconds;
    std::string error;
    unsigned int rate = out.rate;
    bool is_signed = out.is_signed;
    snd_pcm_t *pcm = open_device(rate, is_signed, error);
    if (!pcm)
        return;
    out.pcm = pcm;
    out.is_signed = is_signed;
    out.lost = false;
    out.last_fed = 0;
    say_on_standard_error("the sound is back on the ALSA device " + out.device);
}

// Runs on the driver's own thread, a period apart.
void update()
{
    if (out.lost)
        keep_time_without_device();
    if (!out.lost)
        feed_device();
}

void feed_until_stopped(std::promise<void> ended)
{
    const auto turn = std::chrono::nanoseconds(1000000000LL * period_frames / out.rate);
    auto next = std::chrono::steady_clock::now();
    while (feeding.load()) {
        update();
        // After a stall of the thread the turns go on from now, not in a burst.
        next = std::max(next + turn, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(next);
    }
    ended.set_value();
}

// Closes the device on a thread of its own and waits for it until the deadline: true when it
// closed in time. A close that has not ended by then goes on alone until the process ends.
bool close_by(snd_pcm_t *pcm, std::chrono::steady_clock::time_point deadline)
{
    std::promise<void> closing;
    std::future<void> closed = closing.get_future();
    try {
        std::thread(
            [pcm](std::promise<void> closing) {
                snd_pcm_close(pcm);
                closing.set_value();
            },
            std::move(closing))
            .detach();
    } catch (const std::system_error &) {
        snd_pcm_close(pcm);
        return true;
    }
    return closed.wait_until(deadline) == std::future_status::ready;
}

int detect(int input)
{
    if (input)
        return FALSE;
    char section[32], key[32];
    out.device = get_config_string(uconvert_ascii("sound", section),
                                   uconvert_ascii("alsa_device", key), "default");
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, out.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("Can not open card/pcm device"));
        return FALSE;
    }
    snd_pcm_close(pcm);
    return TRUE;
}

int buffer_size();
void exit_driver(int input);

int init(int input, int voices);

DIGI_DRIVER driver = {
    AL_ID('Z', 'I', 'B', 'A'),
    empty_string,
    empty_string,
    "ALSA",
    0,
    0,
    MIXER_MAX_SFX,
    MIXER_DEF_SFX,

    detect,
    init,
    exit_driver,
    nullptr,
    nullptr,

    nullptr,
    nullptr,
    buffer_size,
    _mixer_init_voice,
    _mixer_release_voice,
    _mixer_start_voice,
    _mixer_stop_voice,
    _mixer_loop_voice,

    _mixer_get_position,
    _mixer_set_position,

    _mixer_get_volume,
    _mixer_set_volume,
    _mixer_ramp_volume,
    _mixer_stop_volume_ramp,

    _mixer_get_frequency,
    _mixer_set_frequency,
    _mixer_sweep_frequency,
    _mixer_stop_frequency_sweep,

    _mixer_get_pan,
    _mixer_set_pan,
    _mixer_sweep_pan,
    _mixer_stop_pan_sweep,

    _mixer_set_echo,
    _mixer_set_tremolo,
    _mixer_set_vibrato,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int buffer_size()
{
    return int(period_frames);
}

int init(int input, int voices)
{
    if (out.device.empty()) {
        char section[32], key[32];
        out.device = get_config_string(uconvert_ascii("sound", section),
                                       uconvert_ascii("alsa_device", key), "default");
    }
    if (input) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
        return -1;
    }
    std::string error;
    out.rate = 0;
    out.pcm = open_device(out.rate, out.is_signed, error);
    if (!out.pcm) {
        uszprintf(allegro_error, ALLEGRO_ERROR_SIZE, "ALSA: %s", error.c_str());
        return -1;
    }
    out.mixed.assign(period_frames * 4, 0);
    out.lost = false;
    out.last_fed = 0;
    driver.voices = voices;
    if (_mixer_init(int(period_frames) * 2, int(out.rate), TRUE, TRUE, &driver.voices) != 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Can not init software mixer"));
        snd_pcm_close(out.pcm);
        out.pcm = nullptr;
        return -1;
    }
    feeding = true;
    mix_ahead();
    try {
        std::promise<void> ended;
        fed_out = ended.get_future();
        feeder = std::thread(feed_until_stopped, std::move(ended));
    } catch (const std::system_error &) {
        feeding = false;
        _mixer_exit();
        snd_pcm_close(out.pcm);
        out.pcm = nullptr;
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Can not start a thread"));
        return -1;
    }
    std::snprintf(out.description, sizeof out.description,
                  "ALSA, device '%s': 16 bits, %s, %u Hz, stereo", out.device.c_str(),
                  out.is_signed ? "signed" : "unsigned", out.rate);
    driver.desc = out.description;
    return 0;
}

void say_not_closed()
{
    say_on_standard_error("the sound device did not close: the ALSA device " + out.device +
                          " gave no answer within " + std::to_string(close_limit.count()) +
                          " ms; the piece ends without it");
}

// The device is closed, and ALSA's configuration freed, only once the driver's thread has ended;
// whatever is not done by the deadline is left to the process's end, said in one line, and the
// shut-down goes on. The configuration stays then: freeing it unloads the PulseAudio plugin that
// a close still under way runs in.
void exit_driver(int input)
{
    if (input)
        return;
    const auto deadline = std::chrono::steady_clock::now() + close_limit;
    feeding = false;
    // A driver's thread held up in a call to the device still owns the driver's state.
    if (fed_out.valid() && fed_out.wait_until(deadline) != std::future_status::ready) {
        feeder.detach();
        return say_not_closed();
    }
    if (feeder.joinable())
        feeder.join();
    _mixer_exit();
    const bool closed = !out.pcm || close_by(out.pcm, deadline);
    out.pcm = nullptr;
    out.lost = false;
    if (!closed)
        return say_not_closed();
    // ALSA keeps the configuration it read for the process; nothing here opens a device again.
    snd_config_update_free_global();
}

} // namespace

void offer_recovering_sound_driver()
{
    // First in the list, so that autodetection tries it before the library's own ALSA driver,
    // which stays behind it as the fallback.
    _unix_register_digi_driver(driver.id, &driver, TRUE, TRUE);
}

bool refill_before_mixing(void (*refill)())
{
    refill_first.store(refill);
    return digi_driver == &driver;
}
