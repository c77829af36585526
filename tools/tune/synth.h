// The tune builder's instrument synthesis: recipes for looped waveforms and one-shot drums.
#pragma once

#include "tools/xm/xm_writer.h"

enum synth_wave { WAVE_PULSE, WAVE_SAW, WAVE_TRIANGLE, WAVE_SINE, WAVE_DRUM };

// How one instrument's sample is made. Tonal waves are a loop of whole cycles tuned so that
// note C-4 sounds at middle C; a drum is a one-shot that sounds as made when played at C-4.
struct synth_recipe {
    synth_wave wave = WAVE_PULSE;

    // Tonal waves.
    int cycle = 64;          // frames per cycle, 16 to 1024
    int cycles = 1;          // cycles in the loop; the pulse width sweeps there and back
    double width_from = 0.5; // pulse width as a fraction of the cycle
    double width_to = 0.5;
    int harmonics = 0; // highest harmonic kept; 0 keeps all the cycle can hold

    // Drums: a pitch-swept sine body plus filtered noise plus a metallic square cluster.
    double length = 0.2; // seconds
    double tone_level = 0.0;
    double tone_from = 0.0, tone_to = 0.0, tone_sweep = 0.01; // Hz, Hz, time constant (s)
    double tone_decay = 0.1;                                  // time constant (s)
    double noise_level = 0.0;
    double noise_decay = 0.05;
    double noise_lowpass = 0.0;  // Hz; 0 leaves the noise unfiltered at the top
    double noise_highpass = 0.0; // Hz; 0 leaves the noise unfiltered at the bottom
    double metal_level = 0.0;
    double metal_decay = 0.05;
    double drive = 0.0; // soft saturation; 0 is clean
};

// Sample rate at which a drum sample plays back at note C-4.
constexpr double DRUM_RATE = 8363.0 * 4.0;

// Called by the score compiler on the main thread, once per instrument: makes the sample
// (data peaking just below full scale, loop, relative note and finetune); volume, panning
// and name are left for the caller.
xm_sample synthesize_sample(const synth_recipe &recipe);
