// The inside of an opened module, shared by the renderer and the tests' probe of it; the player
// and the recorder see only the opaque type of music/render.h.
#pragma once

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

struct mod_render {
    openmpt_module_ext *ext;
    openmpt_module *module;
    openmpt_module_ext_interface_interactive interactive;
    bool at_start; // nothing rendered since it was opened or rewound
};
