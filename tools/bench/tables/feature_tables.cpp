// Linked into a benchmark that runs the features (save states, renderers, texture packs, text
// translation) without the debug server, the frame loop or the session: their tables are
// installed before main, as the program's entry installs them.
#include "runtime/config/text_xlate.h"
#include "runtime/netplay/netplay_tables.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/savestate_tables.h"
#include "runtime/texpack/hd_textures.h"

namespace {
[[maybe_unused]] const bool s_tables_installed = [] {
    savestate_presenters_install(savestate_floor_presenters());
    netplay_input_install(netplay_floor_input());
    savestate_floor_install_machine_hooks();
    gl_renderer_install_hooks();
    vk_renderer_install_hooks();
    gpu_hd_textures_install_hooks();
    text_xlate_install_hooks();
    return true;
}();
}  // namespace
