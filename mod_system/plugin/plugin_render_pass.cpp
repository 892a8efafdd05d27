// The plugin's switch to in-between render passes: presentation follows guest flips, holds
// each frame and takes its in-between frames from the passes, at the rate a plugin option names.
#include <cstring>

#include "psx_mod_plugin.h"
#include "runtime/enhance/render_pass_frame.h"
#include "runtime/frame/plugin_presentation.h"

namespace {

// A whole unsigned decimal number that fits 32 bits.
bool rate_option_number(const char* text, u32* out) {
    if (!text || !*text) return false;
    u64 v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<u64>(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

}  // namespace

int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option, u32 flip) {
    u32 rate = 0;
    if (package && feature && option) {
        char text[17] = {};
        psx_mod_option_value(package, feature, option, text, sizeof text);
        if (std::strcmp(text, "display") != 0 && !rate_option_number(text, &rate)) rate = 0;
    }
    render_pass_frame_reset();
    if (!psx_mod_set_frame_interpolation_source(1)) return 0;
    if (!psx_mod_set_render_pass_flip(flip)) return 0;
    if (!psx_mod_set_frame_interpolation_blend(2)) return 0;
    return psx_mod_set_frame_interpolation(rate);
}

