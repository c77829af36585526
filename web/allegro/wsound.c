/* The web platform's digital sound driver: the library's mixer, pulled by the page's audio. */
#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "aintweb.h"

/* Frames mixed at each call of the page's audio callback: 23 ms at 44100 Hz, which a callback
 * on the page's main thread keeps up with. */
#define MIX_FRAMES 1024
/* At the start, and after the page was busy, the audio output asks for up to eleven blocks back
 * to back (web_library.js keeps that lead), with no time between for a stream's refill to fall
 * due. Streams size each half to what the driver says it takes at once, so saying twelve mixes
 * lets a stream ride out the whole lead asked at once before it plays a half it could not refill
 * (at the price of that much more latency: nothing in the piece answers input through sound). */
#define MIXES_AHEAD 12

static short mix_buffer[MIX_FRAMES * 2];

/* Called when the page's audio output asks for a block: first the timer callbacks that are due (the
 * music's refill among them, which is how it keeps going while the page's timers are slowed), then
 * one block. */
static short *web_sound_mix(void)
{
    _web_timer_poll();
    _mix_some_samples((uintptr_t)mix_buffer, 0, TRUE);
    return mix_buffer;
}

static int web_sound_detect(int input)
{
    if (input) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
        return FALSE;
    }
    return TRUE;
}

static int web_sound_init(int input, int voices)
{
    int rate;
    if (input) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
        return -1;
    }
    digi_web.voices = voices;
    rate = web_sound_start(MIX_FRAMES, web_sound_mix);
    if (rate <= 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("The page has no running audio output"));
        return -1;
    }
    if (_mixer_init(MIX_FRAMES * 2, rate, TRUE, TRUE, &digi_web.voices) != 0) {
        web_sound_stop();
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Error initialising mixer"));
        return -1;
    }
    return 0;
}

static void web_sound_exit(int input)
{
    (void)input;
    web_sound_stop();
    _mixer_exit();
}

static int web_sound_buffer_size(void)
{
    return MIX_FRAMES * MIXES_AHEAD;
}

DIGI_DRIVER digi_web = {DIGI_WEB,
                        empty_string,
                        empty_string,
                        "Web audio",
                        0,
                        0,
                        MIXER_MAX_SFX,
                        MIXER_DEF_SFX,
                        web_sound_detect,
                        web_sound_init,
                        web_sound_exit,
                        NULL,
                        NULL, /* mixer volume */
                        NULL,
                        NULL,
                        web_sound_buffer_size,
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
                        0, /* recording */
                        NULL,
                        NULL,
                        NULL,
                        NULL,
                        NULL,
                        NULL};
