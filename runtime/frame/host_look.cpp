/*
 * Works out the picture and sound look from the title's defaults, plugin requests and environment
 * overrides, and passes it to the renderers. A pure merge step builds one PsxHostLook, with later
 * sources overriding earlier ones. The session step reads the environment, stores the merged
 * result in the g_video_* globals and sets up rewind; the live step merges again and also pushes
 * the values to the renderer. The live step reuses the dithering and antialiasing overrides the
 * session step stored, so the session step has to run first for them to count.
 */
#include "runtime/frame/host_look.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/common/log.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/setting_words.h"
#include "runtime/host/settings_env.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_renderer.h"

PsxTitleLook g_title_look = {0, 0, 50, 1, 0, 0, 0, 1};
PsxTitlePostLook g_title_post_look = {0, 0.0f, {}};

int g_video_screen = 0;
bool g_video_scanlines = false;
float g_video_scanline_strength = 0.5f;
int g_video_texfilter = 0;
// Negative means no plugin choice; from 0 up it outranks g_video_texfilter, so 0 is a real choice
// and not "unset".
int g_mod_texfilter = -1;
int g_video_fmv_filter = 0;
int g_video_dithering = 1;
int g_video_dithering_env = -1;
bool g_audio_spu_hq = false;
int g_video_post_aa = 0;
int g_video_post_aa_env = -1;
float g_video_bloom = 0.0f;
std::string g_video_post_shader;
int g_rewind_depth = 50;
int g_rewind_interval = 15;

namespace {

// A request field with this value leaves what the merge has so far.
constexpr int k_keep = -1;

// Zero and negative flags both count as not requested.
bool requested(i32 flag) { return flag > 0; }

PsxHostLook merge_now() {
    PsxHostEnhRequests req{};
    mod_services().host_enh_requests(&req);
    return host_look_merge(g_title_look, g_title_post_look, req, g_video_dithering_env, g_video_post_aa_env);
}

}  // namespace

// False for null arguments or an unknown word, and *mode is then left untouched.
bool psx_aa_mode_parse(const char* text, int* mode) {
    i32 v = 0;
    if (!text || !mode || !HalcyneV4::setting_word_value(HalcyneV4::k_post_aa_words, text, v)) return false;
    *mode = v;
    return true;
}

// Depends on its arguments alone. With title dithering 1, a plugin request of 0 and an environment
// value of 1, the result is 1; with the environment at -1 it is 0.
PsxHostLook host_look_merge(const PsxTitleLook& title, const PsxTitlePostLook& post, const PsxHostEnhRequests& req,
                            int env_dithering, int env_aa) {
    PsxHostLook l;
    l.screen_kind = title.screen_kind;
    l.scanlines = title.scanlines != 0;
    l.scanline_strength_pct = title.scanline_strength_pct;
    l.smoothing = title.smoothing != 0;
    l.texture_filter = title.texture_filter;
    l.fmv_filter = title.fmv_filter;
    l.dithering = title.dithering;
    l.enhanced_audio = title.enhanced_audio != 0;
    l.post_aa = post.aa_mode;
    l.bloom = post.bloom;
    l.shader = post.shader;

    if (requested(req.crt.requested)) {
        if (req.crt.screen_kind != k_keep) l.screen_kind = req.crt.screen_kind;
        // A strength counts only together with a request that turns scanlines on: scanlines -1
        // with strength 80 changes neither value.
        if (req.crt.scanlines == 0) {
            l.scanlines = false;
        } else if (req.crt.scanlines != k_keep) {
            l.scanlines = true;
            if (req.crt.strength_pct != k_keep) l.scanline_strength_pct = req.crt.strength_pct;
        }
    }
    if (requested(req.image.requested)) {
        if (req.image.smoothing != k_keep) l.smoothing = req.image.smoothing != 0;
        if (req.image.texture_filter != k_keep) l.texture_filter = req.image.texture_filter;
        if (req.image.fmv_filter != k_keep) l.fmv_filter = req.image.fmv_filter;
        if (req.image.dithering != k_keep) l.dithering = req.image.dithering;
    }
    // A request can only switch this on; there is no value that turns off a title's own setting.
    if (requested(req.enhanced_audio_requested)) l.enhanced_audio = true;
    if (env_dithering >= 0) l.dithering = env_dithering;
    if (requested(req.post.requested)) {
        if (req.post.aa_mode != k_keep) l.post_aa = req.post.aa_mode;
        if (req.post.bloom_on == 0) {
            l.bloom = 0.0f;
        } else if (req.post.bloom_on != k_keep) {
            l.bloom = static_cast<float>(req.post.bloom_pct) / 100.0f;
        }
        if (req.post.shader_set == 0) {
            l.shader.clear();
        } else if (req.post.shader_set != k_keep) {
            // The length is bounded by the array size, so a path that fills the array without a
            // terminator is not read past its end.
            l.shader.assign(req.post.shader_path, strnlen(req.post.shader_path, sizeof req.post.shader_path));
        }
    }
    // Comes after the plugin block so that the environment wins over a plugin's mode.
    if (env_aa >= 0) l.post_aa = env_aa;
    return l;
}

void session_host_look() {
    // Both overrides must be read before the merge below, which takes them as arguments.
    settings_take_env<SettingId::render_antialiasing_mode>(&g_video_post_aa_env);
    settings_take_env<SettingId::render_dithering>(&g_video_dithering_env);

    PsxHostEnhRequests req{};
    mod_services().host_enh_requests(&req);
    const PsxHostLook l =
        host_look_merge(g_title_look, g_title_post_look, req, g_video_dithering_env, g_video_post_aa_env);
    g_video_screen = l.screen_kind;
    g_video_scanline_strength = static_cast<float>(l.scanline_strength_pct) / 100.0f;
    g_video_texfilter = l.texture_filter;
    g_video_scanlines = l.scanlines;
    g_video_aa = l.smoothing ? 1 : 0;
    g_video_fmv_filter = l.fmv_filter;
    g_video_dithering = l.dithering;
    g_audio_spu_hq = l.enhanced_audio;
    g_video_post_aa = l.post_aa;
    g_video_bloom = l.bloom;
    g_video_post_shader = l.shader;

    if (requested(req.rewind.requested)) {
        g_rewind_enabled = 1;
        // A depth or interval of zero or less falls back to the same defaults as when rewind is
        // off.
        g_rewind_depth = req.rewind.depth > 0 ? req.rewind.depth : 50;
        g_rewind_interval = req.rewind.interval > 0 ? req.rewind.interval : 15;
    } else {
        g_rewind_enabled = 0;
        g_rewind_depth = 50;
        g_rewind_interval = 15;
    }

    const bool crt = requested(req.crt.requested), image = requested(req.image.requested);
    const bool audio = requested(req.enhanced_audio_requested), rewind = requested(req.rewind.requested);
    if (crt || image || audio || rewind) {
        psx_log_info("host enhancements:%s%s%s%s", crt ? " CRT Filter" : "", image ? " Image Filtering" : "",
                     audio ? " Enhanced Audio" : "", rewind ? " Rewind" : "");
    }

    // Read after the merged filter is stored, so that an environment value can replace it.
    settings_take_env<SettingId::render_texture_filtering>(&g_video_texfilter);
    gr_set_texture_filter(g_mod_texfilter >= 0 ? g_mod_texfilter : g_video_texfilter);
}

void host_look_apply_live() {
    const PsxHostLook l = merge_now();

    const float strength = static_cast<float>(l.scanline_strength_pct) / 100.0f;
    // A strength outside 0 to 1 keeps the previous one: 150 percent gives 1.5 and is ignored.
    if (strength >= 0.0f && strength <= 1.0f) g_video_scanline_strength = strength;
    g_video_scanlines = l.scanlines;
    gl_renderer_set_scanlines(g_video_scanlines ? 1 : 0, g_video_scanline_strength);

    g_video_screen = l.screen_kind;
    gpu_set_screen_kind(static_cast<u32>(l.screen_kind));

    g_video_texfilter = l.texture_filter;
    g_video_aa = l.smoothing ? 1 : 0;
    // While a plugin's filter is in force, the merged one is only stored and does not reach the
    // renderer.
    if (g_mod_texfilter < 0) gr_set_texture_filter(g_video_texfilter);

    g_video_fmv_filter = l.fmv_filter;
    if (g_gl_active) gl_renderer_set_fmv_filter(g_video_fmv_filter);

    g_video_dithering = l.dithering;
    if (g_gl_active) gl_renderer_set_dithering(g_video_dithering);

    g_video_bloom = l.bloom;
    g_video_post_aa = l.post_aa;
    g_video_post_shader = l.shader;
    if (g_gl_active) {
        gl_renderer_set_post_aa(g_video_post_aa);
        gl_renderer_set_bloom(g_video_bloom);
        // The pointer comes from the global string, not from the local merge result, so it
        // outlives this call until the global is next changed.
        gl_renderer_set_post_shader(g_video_post_shader.c_str());
    }
}

// An out-of-range strength is ignored, but the on/off switch still applies. The next
// host_look_apply_live overwrites the switch with the merged value.
int psx_video_set_scanlines(int on, float strength) {
    g_video_scanlines = on != 0;
    if (strength >= 0.0f && strength <= 1.0f) g_video_scanline_strength = strength;
    return gl_renderer_set_scanlines(on ? 1 : 0, g_video_scanline_strength);
}

int psx_video_get_scanlines(float* strength) {
    if (strength) *strength = g_video_scanline_strength;
    return g_video_scanlines ? 1 : 0;
}

// Codes outside 0 to 2 are ignored, so a negative code does not cancel an earlier choice.
void psx_mod_set_texture_filter(int code) {
    if (code < 0 || code > 2) return;
    g_mod_texfilter = code;
    gr_set_texture_filter(code);
}
