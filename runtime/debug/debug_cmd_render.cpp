// Renderer switches flipped at run time: each command applies the fields it was given (an
// integer field counts when it is not negative) and answers with the value its owner now holds.
// The GL setters take the context back from a running render thread themselves; the post
// effects' do not, so their commands take it back here first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/host_look.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"

namespace {

using ull = unsigned long long;

// A decimal number after the first colon that follows the quoted key; -1 when the key is missing.
float rendercmd_float(const char* line, const char* key) {
    char quoted[64];
    // The quotes are part of the search text, so a key is not found as the tail of a longer name:
    // looking for "strength" passes over "max_strength".
    std::snprintf(quoted, sizeof quoted, "\"%s\"", key);
    const char* at = std::strstr(line, quoted);
    if (!at) return -1.0f;
    const char* colon = std::strchr(at + std::strlen(quoted), ':');
    if (!colon) return -1.0f;
    // strtof skips leading blanks and stops at the first character that cannot belong to the
    // number, so the rest of the JSON line after the value needs no trimming. Text that is no
    // number gives 0, not the -1 of a missing key.
    return std::strtof(colon + 1, nullptr);
}

void rendercmd_on_reply(int id, int on) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, on); }
void rendercmd_mode_reply(int id, int mode) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, mode); }

}  // namespace

void handle_gl_texwin_batch(int id, const char* line) {
    const int on = json_get_int(line, "on", -1);
    // Any value above zero counts as on, so 2 acts like 1.
    if (on >= 0) gl_renderer_set_texture_window_batching(on != 0);
    rendercmd_on_reply(id, gl_renderer_get_texture_window_batching());
}

void handle_gl_wide_fast(int id, const char* line) {
    const int on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_wide_fast(on != 0);
    rendercmd_on_reply(id, gl_renderer_get_wide_fast());
}

void handle_accurate_blending(int id, const char* line) {
    const int on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_accurate_blending(on != 0);
    rendercmd_on_reply(id, gl_renderer_accurate_blending());
}

void handle_gl_ws_ablate(int id, const char* line) {
    const int mode = json_get_int(line, "mode", -1);
    // The mode is handed over as given, with no upper bound applied here. The reply reads the
    // getter, so a client learns what was taken by comparing it with what it asked for.
    if (mode >= 0) gl_renderer_set_ws_ablate(mode);
    rendercmd_mode_reply(id, gl_renderer_get_ws_ablate());
}

void handle_dithering(int id, const char* line) {
    const int mode = json_get_int(line, "mode", -1);
    if (mode >= 0) gl_renderer_set_dithering(mode);
    rendercmd_mode_reply(id, gl_renderer_dithering());
}

void handle_post_aa(int id, const char* line) {
    const int mode = json_get_int(line, "mode", -1);
    if (mode >= 0) {
        // Only a change needs the context back, so a request without a mode goes straight to the
        // report.
        gl_renderer_render_thread_sync("post_aa");
        gl_renderer_set_post_aa(mode);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"passes\":%llu,\"gpu_us\":%.1f}", id, gl_renderer_post_aa(),
                          static_cast<ull>(gl_renderer_post_aa_passes()), gl_renderer_post_aa_gpu_us());
}

void handle_texture_filter(int id, const char* line) {
    const int mode = json_get_int(line, "mode", -1);
    if (mode >= 0) gr_set_texture_filter(mode);
    rendercmd_mode_reply(id, gr_texture_filter());
}

void handle_texture_lod(int id, const char* line) {
    int mode = json_get_int(line, "mode", -1);
    int aniso = json_get_int(line, "aniso", -1);
    // The setter takes both values at once, so a missing one is filled with the value now held.
    // With mode 2 in force, a request with only aniso 8 sets (2, 8); with neither field given, the
    // setter is not called at all.
    if (mode >= 0 || aniso >= 0) {
        if (mode < 0) mode = gl_renderer_texture_lod();
        if (aniso < 0) aniso = gl_renderer_anisotropy();
        gl_renderer_set_texture_lod(mode, aniso);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
                          gl_renderer_anisotropy());
}

void handle_scanline(int id, const char* line) {
    const int on = json_get_int(line, "on", -1);
    const int pct = json_get_int(line, "pct", -1);
    if (on >= 0 || pct >= 0) {
        float strength = 0.0f;
        // This strength is only scratch for the getter; what matters here is the current on/off
        // state, kept when the request has a pct but no "on".
        const int current = psx_video_get_scanlines(&strength);
        // A strength outside 0..1 keeps the stored one.
        const float wanted = pct >= 0 && pct <= 100 ? static_cast<float>(pct) / 100.0f : -1.0f;
        psx_video_set_scanlines(on >= 0 ? on != 0 : current, wanted);
    }
    // Read back after the change. Adding 0.5 before the cast rounds to the nearest percent, so a
    // product such as 28.99999 is reported as 29, where a plain cast would give 28.
    float strength = 0.0f;
    const int scanlines = psx_video_get_scanlines(&strength);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, scanlines,
                          static_cast<int>(strength * 100.0f + 0.5f));
}

void handle_bloom(int id, const char* line) {
    const float strength = rendercmd_float(line, "strength");
    const float threshold = rendercmd_float(line, "threshold");
    const int time = json_get_int(line, "time", -1);
    // One call below both takes the new values and fills the report, so the sync happens even for
    // a request that changes nothing. Missing fields travel on as -1.
    gl_renderer_render_thread_sync("bloom");
    gl_bloom_debug d{};
    gl_renderer_bloom_debug(strength, threshold, time, &d);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"strength\":%.3f,\"threshold\":%.3f,\"passes\":%llu,\"timed\":%llu,"
                          "\"us_mean\":%.1f,\"gen_timed\":%llu,\"gen_us_mean\":%.1f,\"reused\":%llu}",
                          id, static_cast<double>(d.strength), static_cast<double>(d.threshold),
                          static_cast<ull>(d.passes), static_cast<ull>(d.timed), d.us_mean,
                          static_cast<ull>(d.gen_timed), d.gen_us_mean, static_cast<ull>(d.reused));
}

void handle_render_pass_refuse(int id, const char* line) {
    // The default is 1 here, so a request without "on" switches refusing on; there is no form that
    // only asks. The reply repeats the requested value, while the status is read after the switch.
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    gl_renderer_pass_force_refuse(on);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%u}", id, on, psx_mod_render_pass_status());
}
