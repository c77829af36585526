/* The web platform's digital sound driver: the library's mixer, pulled by the page's audio. */
#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "aintweb.h"

/* Frames mixed at a time: 23 ms at 44100 Hz. */
#define MIX_FRAMES 1024
/* What the driver says it mixes at once, which streams size each half to. The output asks for
 * its whole lead back to back at the start and after the page was busy (web_library.js), with no
 * time between for a timer's refill to fall due; the refill before each block keeps a stream of
 * any size ahead of the mixer, so the halves need only be a few blocks long. */
#define MIXES_AHEAD 4

static short mix_buffer[MIX_FRAMES * 2];
static int sound_running = FALSE;
static void (*refill_first)(void);

void web_refill_before_mixing(void (*refill)(void))
{
    refill_first = refill;
}

/* Blocks mixed in one turn of the program's wait, at most: the output asks for its whole lead at
 * once at the start, and a turn that mixed it all would hold the first picture back. */
#define MOST_A_TURN 16

void _web_sound_mix(void)
{
    int blocks = sound_running ? web_sound_wanted(MOST_A_TURN) : 0;
    for (; blocks > 0; blocks--) {
        if (refill_first)
            refill_first();
        _mix_some_samples((uintptr_t)mix_buffer, 0, TRUE);
        web_sound_give(mix_buffer, MIX_FRAMES);
    }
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
    rate = web_sound_start(MIX_FRAMES);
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
    sound_running = TRUE;
    return 0;
}

static void web_sound_exit(int input)
{
    (void)input;
    sound_running = FALSE;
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
