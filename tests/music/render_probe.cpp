// The tests' queries of an opened module, read straight from libopenmpt.
#include "tests/music/render_probe.h"
#include "music/render_state.h"

int mod_render_order(mod_render *render)
{
    return render ? openmpt_module_get_current_order(render->module) : -1;
}

int mod_render_channels(mod_render *render)
{
    return render ? openmpt_module_get_num_channels(render->module) : 0;
}
