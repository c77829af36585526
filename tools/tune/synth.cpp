// Makes the instrument samples of the tune from their recipes.
#include "tools/tune/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr double PI = 3.14159265358979323846;
constexpr double MIDDLE_C = 261.6255653;
constexpr double XM_C4_RATE = 8363.0;
constexpr double PEAK = 0.998 * 32767.0;

// One cycle of a band-limited wave, additively, with Lanczos sigma factors so the few-harmonic
// versions do not ring.
void add_cycle(const synth_recipe &recipe, double width, int harmonics, double *out)
{
    int n = recipe.cycle;
    for (int k = 1; k <= harmonics; ++k) {
        double x = PI * k / (harmonics + 1);
        double sigma = std::sin(x) / x;
        double amp = 0.0, shift = 0.0;
        bool cosine = false;
        switch (recipe.wave) {
        case WAVE_PULSE:
            amp = 2.0 / (k * PI) * std::sin(PI * k * width);
            shift = width / 2.0;
            cosine = true;
            break;
        case WAVE_SAW:
            amp = 1.0 / k;
            break;
        case WAVE_TRIANGLE:
            amp = (k % 2) ? ((k / 2) % 2 ? -1.0 : 1.0) / (double(k) * k) : 0.0;
            break;
        case WAVE_SINE:
            amp = k == 1 ? 1.0 : 0.0;
            break;
        case WAVE_DRUM:
            break;
        }
        if (amp == 0.0)
            continue;
        for (int i = 0; i < n; ++i) {
            double a = 2.0 * PI * k * (double(i) / n - shift);
            out[i] += sigma * amp * (cosine ? std::cos(a) : std::sin(a));
        }
    }
}

std::vector<double> tonal_frames(const synth_recipe &recipe)
{
    int n = recipe.cycle;
    int top = n / 2 - 1;
    int harmonics = recipe.harmonics > 0 ? std::min(recipe.harmonics, top) : top;
    std::vector<double> frames(std::size_t(n) * recipe.cycles, 0.0);
    for (int c = 0; c < recipe.cycles; ++c) {
        // The width goes out and comes back over the loop, so the loop joins without a jump.
        double p = recipe.cycles > 1 ? double(c) / recipe.cycles : 0.0;
        double there_and_back = 1.0 - std::fabs(2.0 * p - 1.0);
        double width = recipe.width_from + (recipe.width_to - recipe.width_from) * there_and_back;
        add_cycle(recipe, width, harmonics, &frames[std::size_t(c) * n]);
    }
    return frames;
}

// Two cascaded one-pole sections: gentle enough to keep the noise lively, steep enough to
// keep a hat out of the bass.
struct two_pole {
    double a = 0.0, y1 = 0.0, y2 = 0.0;
};

double lowpass(two_pole &f, double x)
{
    f.y1 += f.a * (x - f.y1);
    f.y2 += f.a * (f.y1 - f.y2);
    return f.y2;
}

two_pole make_filter(double hz)
{
    two_pole f;
    f.a = 1.0 - std::exp(-2.0 * PI * hz / DRUM_RATE);
    return f;
}

std::vector<double> drum_frames(const synth_recipe &r)
{
    std::size_t count = std::size_t(std::max(0.005, r.length) * DRUM_RATE);
    std::vector<double> frames(count);
    // A fixed seed: the same score always makes the same bytes.
    std::uint32_t noise_state = 0x2545f491u;
    // The ratios of the classic six-oscillator hat; inharmonic, so the cluster sounds metallic.
    static const double metal_hz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    two_pole low = make_filter(r.noise_lowpass > 0.0 ? r.noise_lowpass : 1.0);
    two_pole high = make_filter(r.noise_highpass > 0.0 ? r.noise_highpass : 1.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = double(i) / DRUM_RATE;
        double hz = r.tone_to + (r.tone_from - r.tone_to) * std::exp(-t / r.tone_sweep);
        phase += 2.0 * PI * hz / DRUM_RATE;
        double tone = r.tone_level * std::sin(phase) * std::exp(-t / r.tone_decay);

        noise_state ^= noise_state << 13;
        noise_state ^= noise_state >> 17;
        noise_state ^= noise_state << 5;
        double white = double(noise_state) / 2147483648.0 - 1.0;
        double metal = 0.0;
        for (double m : metal_hz)
            metal += std::fmod(t * m * 2.0, 1.0) < 0.5 ? 1.0 : -1.0;
        double hiss = r.noise_level * white * std::exp(-t / r.noise_decay) +
                      r.metal_level * metal / 6.0 * std::exp(-t / r.metal_decay);
        if (r.noise_lowpass > 0.0)
            hiss = lowpass(low, hiss);
        if (r.noise_highpass > 0.0)
            hiss -= lowpass(high, hiss);

        double x = tone + hiss;
        if (r.drive > 0.0)
            x = std::tanh(r.drive * x) / std::tanh(r.drive);
        frames[i] = x;
    }
    // A short fade at the end: a one-shot that stops on a non-zero value clicks.
    std::size_t fade = std::min(count, std::size_t(0.004 * DRUM_RATE));
    for (std::size_t i = 0; i < fade; ++i)
        frames[count - 1 - i] *= double(i) / fade;
    return frames;
}

// Relative note and finetune that make a rate of 'rate' frames per second sound as 'rate' at
// C-4 (8363 Hz is the XM's C-4).
void tune_sample(xm_sample &sample, double rate)
{
    double semis = 12.0 * std::log2(rate / XM_C4_RATE);
    int whole = int(std::lround(semis));
    int fine = int(std::lround((semis - whole) * 128.0));
    sample.relative_note = std::int8_t(std::clamp(whole, -96, 95));
    sample.finetune = std::int8_t(std::clamp(fine, -128, 127));
}

} // namespace

xm_sample synthesize_sample(const synth_recipe &recipe)
{
    xm_sample sample;
    std::vector<double> frames;
    if (recipe.wave == WAVE_DRUM) {
        frames = drum_frames(recipe);
        tune_sample(sample, DRUM_RATE);
    } else {
        frames = tonal_frames(recipe);
        tune_sample(sample, MIDDLE_C * recipe.cycle);
        sample.loop = XM_LOOP_FORWARD;
        sample.loop_start = 0;
        sample.loop_length = std::uint32_t(frames.size());
    }
    double peak = 0.0;
    for (double x : frames)
        peak = std::max(peak, std::fabs(x));
    double gain = peak > 0.0 ? PEAK / peak : 0.0;
    sample.data.reserve(frames.size());
    for (double x : frames)
        sample.data.push_back(std::int16_t(std::lround(x * gain)));
    return sample;
}
