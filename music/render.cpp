// Module rendering over libopenmpt's C interface, which reports failures by value, never throws.
#include "music/render.h"
#include "music/render_state.h"

#include <new>

mod_render *open_mod_render(const void *data, std::size_t size)
{
    if (!data || size == 0)
        return nullptr;
    // No dither: the same tune renders the same frames every time, and silence stays exactly
    // zero. Loading messages would go to standard error; the player keeps quiet instead. No scan
    // of the songs at load: libopenmpt would play every sub-song through to learn its length,
    // which took seconds on a module with a long order list, with the piece's screen set and
    // black and Esc not yet looked at.
    const openmpt_module_initial_ctl ctls[] = {
        {"dither", "0"}, {"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
    openmpt_module_ext *ext = openmpt_module_ext_create_from_memory(
        data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
        nullptr, ctls);
    if (!ext)
        return nullptr;
    mod_render *render =
        new (std::nothrow) mod_render{ext, openmpt_module_ext_get_module(ext), {}, true};
    // Without the interactive interface channels cannot be muted, so such a module is refused.
    if (!render || !render->module ||
        !openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE,
                                          &render->interactive, sizeof render->interactive) ||
        !render->interactive.set_channel_mute_status) {
        delete render;
        openmpt_module_ext_destroy(ext);
        return nullptr;
    }
    return render;
}

void close_mod_render(mod_render *render)
{
    if (!render)
        return;
    openmpt_module_ext_destroy(render->ext);
    delete render;
}

void start_mod_render(mod_render *render, int channels, bool loop)
{
    if (!render)
        return;
    // A repeat count of -1 loops for ever; libopenmpt then goes on at the restart position.
    openmpt_module_set_repeat_count(render->module, loop ? -1 : 0);
    const int count = openmpt_module_get_num_channels(render->module);
    for (int channel = 0; channel < count; ++channel)
        render->interactive.set_channel_mute_status(render->ext, channel, channel >= channels);
    // Seeking to the start also resets speed, tempo and global volume to the module's own. By
    // order and row, not by seconds: a seek by seconds first scans every sub-song's length. A
    // module that has not played yet is there already, and is left alone: even this seek walks
    // the whole order list, which took 0.4 s on a module of 33,664 orders.
    if (!render->at_start)
        openmpt_module_set_position_order_row(render->module, 0, 0);
    render->at_start = true;
}

std::size_t render_mod_frames(mod_render *render, std::int16_t *frames, std::size_t count,
                              int volume)
{
    std::size_t rendered = 0;
    if (render) {
        render->at_start = false;
        // libopenmpt returns fewer frames than asked only at the end of the tune.
        while (rendered < count) {
            const std::size_t got = openmpt_module_read_interleaved_stereo(
                render->module, mod_sample_rate, count - rendered, frames + 2 * rendered);
            if (got == 0)
                break;
            rendered += got;
        }
    }
    if (volume < 0)
        volume = 0;
    if (volume > mod_max_volume)
        volume = mod_max_volume;
    if (volume != mod_max_volume) {
        for (std::size_t i = 0; i < 2 * rendered; ++i)
            frames[i] = static_cast<std::int16_t>(frames[i] * volume / mod_max_volume);
    }
    for (std::size_t i = 2 * rendered; i < 2 * count; ++i)
        frames[i] = 0;
    return rendered;
}

void render_mod_stream_frames(mod_render *render, std::int16_t *scratch, std::uint16_t *frames,
                              std::size_t count, int volume)
{
    render_mod_frames(render, scratch, count, volume);
    for (std::size_t i = 0; i < 2 * count; ++i)
        frames[i] = static_cast<std::uint16_t>(static_cast<std::uint16_t>(scratch[i]) ^ 0x8000u);
}

double mod_render_seconds(mod_render *render)
{
    return render ? openmpt_module_get_duration_seconds(render->module) : 0.0;
}
