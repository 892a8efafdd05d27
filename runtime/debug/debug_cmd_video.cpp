// The presentation settings of a running game: live internal resolution and supersampling,
// dynamic resolution (forcing a level, and checking that stepping the scale leaves VRAM as it
// was), the texture pack's switches and report, the post-effect chain, the window size, the
// display aspect and the widescreen projection aspect.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/common/host_paths.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/debug_video.h"
#include "runtime/enhance/dynres_control.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/video_apply.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gte/gte.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/texpack/hd_textures.h"

namespace fs = std::filesystem;

namespace {

using ull = unsigned long long;

std::string s_shader_folder;  // empty: assets/shaders beside the executable

// Answers a refused request. The text goes between the quotes as it stands, so a caller passes a
// plain literal or text already run through json_escape_string, as handle_hd_textures does.
void video_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// Tells a field that was left out from one sent with the value json_get_int is given as its
// default. Only the null test counts; the text copied into probe is dropped.
bool has_field(const char* line, const char* key) {
    char probe[16];
    return json_get_str(line, key, probe, sizeof probe) != nullptr;
}

// FNV-1a over every VRAM word as the facade reads it, low byte first.
u64 vram_hash() {
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
    u64 h = 0x14650FB0739D0383ull;
    for (u32 y = 0; y < 512; ++y) {
        for (u32 x = 0; x < 1024; ++x) {
            const u16 v = gpu_vram_peek(x, y);
            // Two rounds a word make the result independent of the host's byte order: 0x1234 feeds
            // 0x34, then 0x12. The order of rows, columns and bytes is part of the hash, which
            // handle_dynres_check compares across steps.
            h = (h ^ (v & 0xFFu)) * 0x100000001B3ull;
            h = (h ^ (v >> 8)) * 0x100000001B3ull;
        }
    }
    return h;
}

fs::path shader_folder() {
    if (!s_shader_folder.empty()) return s_shader_folder;
    return exe_dir_from_argv(nullptr) / "assets" / "shaders";
}

// The chain file a request names, confined to the preset folder: a preset name is taken relative
// to it, a full path must lie inside it; links are followed only to files inside it.
bool shader_in_presets(const char* name, std::string* file) {
    std::error_code ec;
    const fs::path root = fs::canonical(shader_folder(), ec);
    if (ec) return false;
    fs::path wanted(name);
    if (wanted.is_relative()) wanted = root / wanted;
    // Resolving before comparing is what the check rests on: a name such as ../other/x turns into
    // its real place, and a link into its target. A file that does not exist fails here as well.
    const fs::path real = fs::canonical(wanted, ec);
    if (ec || !fs::is_regular_file(real, ec)) return false;
    // The comparison goes by path component, not by character: with the root /a/presets,
    // /a/presets/crt/x matches up to the root's end, while /a/presets2/x stops at presets2 and is
    // refused. The caller gets the resolved path, not the name that was sent.
    const auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (r != root.end()) return false;
    *file = real.string();
    return true;
}

}  // namespace

// Null and an empty string both bring back the default folder. The text is copied, so the caller's
// buffer need not outlive the call.
void debug_video_set_shader_folder(const char* folder) { s_shader_folder = folder ? folder : ""; }

void handle_video_set(int id, const char* line) {
    const bool has_ir = has_field(line, "internal_resolution");
    const bool has_ss = has_field(line, "supersample");
    if (!has_ir && !has_ss) return video_fail(id, "video_set needs internal_resolution and/or supersample");
    const int ir = json_get_int(line, "internal_resolution", 0);
    const int ss = json_get_int(line, "supersample", 0);
    // Both values are checked before anything is applied, so a request with one bad value changes
    // nothing. A sent 0 is refused, as it is neither a mode nor a line count.
    if (has_ir && !(ir == 1 || ir == -1 || ir == -2 || (ir >= 2 && ir <= 8640)))
        return video_fail(id, "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)");
    if (has_ss && (ss < 1000 || ss > 4000)) return video_fail(id, "invalid supersample (1000..4000 thousandths)");
    // The reply names the pair asked for, what runs where the request leaves one out.
    const VideoApplied running = psx_video_applied();
    const int wanted_ir = has_ir ? ir : running.internal_resolution;
    const int wanted_ss = has_ss ? ss : running.supersample;
    SettingsValues change;
    if (has_ir) change.put<SettingId::render_internal_resolution>(ir);
    if (has_ss) change.put<SettingId::render_supersample>(ss);
    const int restart = psx_video_apply_live(change);
    i32 applied_ir = 0, applied_ss = 0;
    int live_capable = 0, live_failed = 0;
    psx_video_resolution_applied(&applied_ir, &applied_ss, &live_capable, &live_failed);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"restart\":%u,\"internal_resolution\":%d,\"supersample\":%d,"
        "\"applied_internal_resolution\":%d,\"applied_supersample\":%d,\"live_capable\":%d,\"restart_pending\":%d}\n",
        id, static_cast<unsigned>(restart), wanted_ir, wanted_ss, applied_ir, applied_ss,
        live_capable ? 1 : 0, live_failed ? 1 : 0);
}

void handle_dynres_force(int id, const char* line) {
    const int scale = json_get_int(line, "scale", -1);
    if (scale < 0) return video_fail(id, "need scale (0 releases)");
    // A missing scale was refused above, which leaves 0 free to mean release. A negative return is
    // a refusal; any other is the level to report.
    const int level = psx_dynres_force(scale);
    if (level < 0) return video_fail(id, "dynamic resolution is not on");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, level, scale ? 1 : 0);
}

// Runs the comma-separated scale steps in seq, hashing VRAM after each against the hash taken
// before the first, then steps back to the starting level. With seq "1,2" there are three
// comparisons, the last after the step back, so mismatches can exceed the number of entries in
// steps.
void handle_dynres_check(int id, const char* line) {
    char seq[256];
    if (!json_get_str(line, "seq", seq, sizeof seq)) return video_fail(id, "need seq");
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    if (st.ceiling < 2) return video_fail(id, "runtime scale steps are not available");
    const int first = st.level;
    const u64 h0 = vram_hash();
    int mismatches = 0;
    std::string steps = "[";
    // strtok writes into seq, which is this call's own copy. The size test bounds the reply: an
    // entry adds at most 159 characters, so steps holds 4094 or fewer before the closing bracket,
    // and steps left over in seq are not run.
    for (char* tok = std::strtok(seq, ","); tok && steps.size() < 3936; tok = std::strtok(nullptr, ",")) {
        const int to = static_cast<int>(std::strtol(tok, nullptr, 0));
        const int ok = gl_renderer_step_internal_scale_now(to) ? 1 : 0;
        // The stats are read before vram_hash calls into the renderer again, so level, ms and
        // rects are those left by this step. A step that was refused is hashed too.
        gl_renderer_dynres_stats(&st);
        const int same = vram_hash() == h0 ? 1 : 0;
        mismatches += !same;
        char one[160];
        std::snprintf(one, sizeof one, "%s{\"to\":%d,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%d}",
                      steps.size() > 1 ? "," : "", to, ok, st.level, same, st.last_ms,
                      static_cast<int>(st.rects_preserved));
        steps += one;
    }
    steps += "]";
    gl_renderer_step_internal_scale_now(first);
    if (vram_hash() != h0) ++mismatches;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,\"steps\":%s}",
                          id, static_cast<ull>(h0), mismatches, first, steps.c_str());
}

void handle_hd_textures(int id, const char* line) {
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    const bool has_rep = has_field(line, "replacements");
    const bool has_dump = has_field(line, "dump");
    const int rep = json_get_int(line, "replacements", 0);
    const int dump = json_get_int(line, "dump", 0);
    const int reload = json_get_int(line, "reload", 0);
    if (has_rep || has_dump || reload) {
        if ((has_rep && rep != 0 && rep != 1) || (has_dump && dump != 0 && dump != 1))
            return video_fail(id, "replacements and dump must be 0 or 1");
        if (!d.root || !d.root[0]) return video_fail(id, "no texture pack is configured; enable the mod and click Play");
        char err[512] = {};
        // A copy of the root is passed on, so the argument stays valid even if the configure call
        // replaces the text d.root points to.
        const std::string root = d.root;
        int ok = 1;
        if (has_rep) {
            // Configure takes both switches at once, so a request without dump passes the present
            // dump state to keep it. A reload field sent along with replacements is not acted on.
            ok = gpu_hd_textures_configure(root.c_str(), rep, has_dump ? dump : gpu_hd_textures_dump_enabled(), err,
                                           sizeof err);
        } else {
            if (has_dump) gpu_hd_textures_set_dump_enabled(dump);
            if (reload) ok = gpu_hd_textures_reload(err, sizeof err);
        }
        if (!ok) {
            char escaped[1100];
            json_escape_string(escaped, sizeof escaped, err[0] ? err : "texture pack operation failed");
            return video_fail(id, escaped);
        }
        // Taken again so the reply shows the state after the change; the root and diagnostic
        // pointers of the first copy are not used past this point.
        gpu_hd_textures_get_diag(&d);
    }
    // Static, so 12 KB stays off the stack. The two buffers are shared between calls, so the
    // handler must not run on two threads at once.
    static char root_json[8192], diag_json[4096];
    json_escape_string(root_json, sizeof root_json, d.root ? d.root : "");
    json_escape_string(diag_json, sizeof diag_json, d.diagnostic ? d.diagnostic : "");
    const int backend = gr_backend();
    auto yes = [](u32 v) { return v ? "true" : "false"; };
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"root\":\"%s\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%d,"
        "\"backend\":\"%s\",\"replacement_backend_supported\":%s,\"replacement_count\":%llu,\"draw_queries\":%llu,"
        "\"matched_draws\":%llu,\"ready_draws\":%llu,\"applied_draws\":%llu,\"dumped_textures\":%llu,"
        "\"pending_dump_sources\":%llu,\"composition_hits\":%llu,\"composition_builds\":%llu,"
        "\"composition_pixels\":%llu,\"gl_uploads\":%llu,\"gl_evictions\":%llu,\"decoded_images\":%llu,"
        "\"decode_evictions\":%llu,\"decoded_bytes\":%llu,\"diagnostic\":\"%s\"}",
        id, root_json, yes(d.active), yes(d.replacements), yes(d.dump), static_cast<int>(d.format),
        backend == 1 ? "opengl" : backend == 2 ? "vulkan" : "software", yes(backend == 1),
        static_cast<ull>(d.replacement_count), static_cast<ull>(d.draw_queries), static_cast<ull>(d.matched_draws),
        static_cast<ull>(d.ready_draws), static_cast<ull>(d.applied_draws), static_cast<ull>(d.dumped_textures),
        static_cast<ull>(d.pending_dump_sources), static_cast<ull>(d.composition_hits),
        static_cast<ull>(d.composition_builds), static_cast<ull>(d.composition_pixels),
        static_cast<ull>(d.gl_uploads), static_cast<ull>(d.gl_evictions), static_cast<ull>(d.decoded_images),
        static_cast<ull>(d.decode_evictions), static_cast<ull>(d.decoded_bytes), diag_json);
}

void handle_post_shader(int id, const char* line) {
    char path[512];
    if (json_get_str(line, "path", path, sizeof path) && path[0]) {
        // The socket names a chain; only the preset folder's files reach the shader compiler.
        std::string file;
        if (!shader_in_presets(path, &file)) return video_fail(id, "post shader not in the shader preset folder");
        gl_renderer_set_post_shader(file.c_str());
    }
    char members[1536];
    // members receives ready-made JSON members without braces, placed after loaded in the reply. A
    // path sent in the same request has already been applied if this refuses.
    const int n = gl_renderer_post_shader_debug(members, sizeof members);
    if (n <= 0) return video_fail(id, "post shader diagnostics exceed response capacity");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"loaded\":%d,%s}", id, gl_renderer_post_shader_loaded(), members);
}

void handle_window_size(int id, const char* line) {
    const int w = json_get_int(line, "w", -1), h = json_get_int(line, "h", -1);
    // A missing side reads as -1 and fails the lower bound. The range tests run first, so
    // psx_debug_window_size sees only sides of 64 to 16384.
    if (w < 64 || h < 64 || w > 16384 || h > 16384 || !psx_debug_window_size(w, h))
        return video_fail(id, "need a window and 64<=w,h<=16384");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%d,\"h\":%d}", id, w, h);
}

void handle_display_aspect(int id, const char* line) {
    const int num = json_get_int(line, "num", -1), den = json_get_int(line, "den", -1);
    const int adaptive = json_get_int(line, "adaptive", 0) ? 1 : 0;
    const char* refused = "invalid display aspect (4:3 or wider, terms 1..99)";
    if (adaptive) {
        // In adaptive mode 0 is let through for either term and the ratio test is skipped; only
        // negatives, which would wrap in the cast to u32, are stopped here.
        if (num < 0 || den < 0 || !psx_debug_display_aspect(static_cast<u32>(num), static_cast<u32>(den), 1))
            return video_fail(id, refused);
    } else {
        // Cross-multiplied to stay in integers: 16:9 gives 48 against 36 and passes, 4:3 gives 12
        // against 12 and passes, 5:4 gives 15 against 16 and is refused. The bound of 99 comes
        // first and keeps the products small.
        if (num < 1 || num > 99 || den < 1 || den > 99 || num * 3 < den * 4) return video_fail(id, refused);
        if (!psx_debug_display_aspect(static_cast<u32>(num), static_cast<u32>(den), 0)) return video_fail(id, refused);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, num, den, adaptive);
}

void handle_ws_aspect(int id, const char* line) {
    const int num = json_get_int(line, "num", -1), den = json_get_int(line, "den", -1);
    if (num <= 0 || den <= 0) return video_fail(id, "need num>0 den>0 (4 3 = squash off)");
    gte_set_display_aspect(num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}
