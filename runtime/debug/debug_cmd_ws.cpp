// Widescreen tuning while the game runs: the GTE's dome expansion and its probe, the far-depth
// threshold, the backdrop stretch, its debug selector and margin, the backdrop decision ring,
// native-wide mode, the tagging statistics and the background layer streamer's fresh fix.
// Values out of range are not refused: each owner clamps or ignores them.
#include <cstdlib>
#include <cstring>

#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/interp_ws_sites.h"
#include "runtime/gte/gte.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

// Stands for a missing field where every integer, negative ones included, is a value.
constexpr int k_ws_absent = -123456789;
constexpr int k_ws_probe_slots = 48;

// A hexadecimal text field ("0x" optional); false when missing.
bool wscmd_hex(const char* line, const char* key, u32* out) {
    // Base 16 reads 1F and 0x1F alike as 31. Text with no hexadecimal digits gives 0 and still
    // counts as present; on false, out keeps its old value.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    *out = static_cast<u32>(std::strtoul(text, nullptr, 16));
    return true;
}

void wscmd_tag_object(TextOut& o, const char* name, const WsTagStats& s) {
    char member[256];
    std::snprintf(member, sizeof member,
                  ",\"%s\":{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,\"guard_mismatch\":%llu,"
                  "\"last_tag_frame\":%u,\"last_hit_frame\":%u}",
                  name, static_cast<ull>(s.calls), static_cast<ull>(s.rejected), static_cast<ull>(s.hits),
                  static_cast<ull>(s.stale), static_cast<ull>(s.mismatch), s.last_tag_frame, s.last_hit_frame);
    o.put("%s", member);
}

}  // namespace

void handle_ws_dome(int id, const char* line) {
    // A request with no fields switches the expansion on at 16:9, since all three have working
    // defaults. The reply repeats the numbers asked for, not what the GTE made of them.
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    const int num = json_get_int(line, "num", 16), den = json_get_int(line, "den", 9);
    gte_ws_set_dome_expand(on, num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on, num, den);
}

void handle_ws_dome_probe(int id, const char* line) {
    const int on = json_get_int(line, "on", -1), thr = json_get_int(line, "thr", -1);
    // With on left out or negative the probe is only read. The threshold is passed on just with
    // on, so thr alone has no effect.
    if (on >= 0) gte_dome_probe(on, thr);
    u32 sites[k_ws_probe_slots];
    i32 counts[k_ws_probe_slots], depths[k_ws_probe_slots];
    const int n = gte_dome_probe_dump(sites, counts, depths, k_ws_probe_slots);
    // Largest hit count first; equal counts keep their slot order.
    for (int i = 1; i < n; ++i) {
        const u32 s = sites[i];
        const i32 c = counts[i], d = depths[i];
        int k = i - 1;
        // The strict comparison stops at an equal count. Counts 5, 9, 9 from slots 0, 1, 2 end as
        // slots 1, 2, 0; sites and depths move along with counts so that one index still names one
        // record.
        for (; k >= 0 && counts[k] < c; --k) {
            sites[k + 1] = sites[k];
            counts[k + 1] = counts[k];
            depths[k + 1] = depths[k];
        }
        sites[k + 1] = s;
        counts[k + 1] = c;
        depths[k + 1] = d;
    }
    char text[4096];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[", id, n);
    // An entry takes at most 56 characters, so 48 of them come to 2688 and the list ends by n. The
    // length test keeps room for the closing bracket and brace should the slot count grow.
    for (int i = 0; i < n && o.len < 4016; ++i)
        o.put("%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}", i ? "," : "", sites[i], static_cast<u32>(counts[i]),
              depths[i]);
    o.put("]}");
    debug_server_send_line(text);
}

void handle_ws_far_threshold(int id, const char* line) {
    // The sentinel is needed because -1 is itself a threshold that may be sent. The reply reads
    // the threshold back from the GTE, so it shows what was kept.
    const int t = json_get_int(line, "t", k_ws_absent);
    if (t != k_ws_absent) gte_ws_set_far_threshold(t);
    i32 mn = 0, mx = 0, n = 0, far = 0;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%u,\"sz_far\":%u}",
                          id, gte_ws_get_far_threshold(), mn, mx, static_cast<u32>(n), static_cast<u32>(far));
}

void handle_ws_dbg_stretch(int id, const char* line) {
    const int mode = json_get_int(line, "mode", -1), pct = json_get_int(line, "pct", -1);
    // Choosing a mode, 0 included, also turns the stretch on and sets the phase mode to 1. pct is
    // stored separately and needs no mode.
    if (mode >= 0) {
        g_dbg_mode = mode;
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    if (pct >= 0) g_ws_bd_stretch_pct = pct;
    u32 v = 0;
    // The mask drops the top three bits, so the segment an address is given in plays no part:
    // 0x80123456 and 0x00123456 both store 0x00123456. A bound not sent keeps its value.
    if (wscmd_hex(line, "lo", &v)) g_dbg_lo = v & 0x1FFFFFFFu;
    if (wscmd_hex(line, "hi", &v)) g_dbg_hi = v & 0x1FFFFFFFu;
    if (wscmd_hex(line, "clut", &v)) g_dbg_clut = v & 0xFFFFu;
    GlBackdropDiag bd{};
    gl_renderer_backdrop_diag(&bd);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\","
                          "\"clut\":\"%04x\",\"matched\":%d,\"matched_tagged\":%d,\"applied\":%d}",
                          id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut,
                          static_cast<int>(g_dbg_match_n), static_cast<int>(g_dbg_match_tagged), static_cast<int>(bd.applied));
}

void handle_ws_backdrop_stretch(int id, const char* line) {
    const int on = json_get_int(line, "on", -1), pct = json_get_int(line, "pct", -1);
    const int thresh = json_get_int(line, "thresh", -1), mode = json_get_int(line, "mode", -1);
    // Negative means leave alone, as does a missing field, so a request with none of the four only
    // reports. The reply prints the globals as they stand after these stores, with the renderer's
    // diagnostics beside them.
    if (on >= 0) g_ws_bd_stretch_on = on;
    if (pct >= 0) g_ws_bd_stretch_pct = pct;
    if (thresh >= 0) g_ws_bd_phase_thresh = thresh;
    if (mode >= 0) g_ws_bd_phase_mode = mode;
    GlBackdropDiag bd{};
    gl_renderer_backdrop_diag(&bd);
    // No source range of the stretched backdrop is recorded: src_lo and src_hi read 0.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%d,"
                          "\"prims\":%d,\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\","
                          "\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\",\"src_hi\":\"%08x\"}}",
                          id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode,
                          static_cast<int>(bd.applied), static_cast<int>(bd.prims), bd.wide_cur, bd.base, bd.wide_w,
                          bd.off, g_ws_backdrop_lo, g_ws_backdrop_hi, 0u, 0u);
}

void handle_ws_backdrop_margin(int id, const char* line) {
    const int m = json_get_int(line, "m", k_ws_absent);
    if (m != k_ws_absent) g_ws_bd_margin = m;
    const int v = g_ws_bd_margin;
    // The order of the tests matters: -2 has its own meaning and must come before the other
    // negatives. So -2 reads adaptive, -1 whole-row, 0 off and 8 widen-cols.
    const char* mode = v == -2 ? "adaptive" : v < 0 ? "whole-row" : v == 0 ? "off" : "widen-cols";
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, v, mode);
}

void handle_ws_backdrop_ring(int id, const char*) {
    constexpr size_t k_size = 65536;
    DebugReplyText text(k_size);
    if (!text.ok()) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"alloc failed\"}", id);
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,", id);
    // The ring is written straight into the buffer, so its room is worked out by hand: with id 7
    // the head is 18 characters, leaving 65536 - 18 - 4 = 65514. The 4 bytes kept back cover the
    // closing brace and the terminator.
    const int room = static_cast<int>(k_size) - o.len - 4;
    // These characters do not go through put, so len has to be moved by hand, or the closing brace
    // would land over the ring's text.
    o.len += psx_ws_backdrop_ring_json(o.buf + o.len, room);
    o.buf[o.len] = '\0';
    o.put("}");
    text.send();
}

void handle_ws_nw(int id, const char* line) {
    const int on = json_get_int(line, "on", -1), pc = json_get_int(line, "projection_correction", -1);
    if (on >= 0) psx_ws_set_native_wide(on);
    if (pc >= 0) psx_mod_set_native_wide_projection_correction(pc);
    GpuWsDebug w;
    gpu_ws_get_debug(&w);
    u64 vertices = 0;
    // A statement of its own, as it also fills vertices: inside the argument list below, the order
    // of filling and reading it would not be fixed.
    const int correction = gpu_ws_native_wide_projection_correction(&vertices);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,\"projection_correction\":%d,"
                          "\"projection_vertices\":%llu,\"nclip_rescues\":%llu,\"oversize_triangles\":%llu}",
                          id, psx_ws_get_native_wide(), w.mode, w.nw_extra, correction, static_cast<ull>(vertices),
                          static_cast<ull>(gpu_ws_native_wide_nclip_rescues()),
                          static_cast<ull>(gl_renderer_wide_triangle_recovery_count()));
}

void handle_ws_tag_stats(int id, const char*) {
    WsTagStats hud{}, background{}, hud_roles{}, world_roles{};
    gpu_ws_get_tag_stats(&hud, &background);
    // A member added to WsTagStats that changes its size stops the build here, a reminder to look
    // at both calls that fill it.
    static_assert(sizeof(WsTagStats) == 48, "the role statistics share the tag statistics' record");
    gpu_ws_get_role_stats(&hud_roles, &world_roles);
    char text[1536];
    TextOut o{text, sizeof text};
    o.put("{\"id\":%d,\"ok\":true,\"frame\":%llu", id, static_cast<ull>(s_frame_count));
    wscmd_tag_object(o, "hud", hud);
    wscmd_tag_object(o, "background", background);
    wscmd_tag_object(o, "hud_roles", hud_roles);
    wscmd_tag_object(o, "world_roles", world_roles);
    o.put("}");
    debug_server_send_line(text);
}

void handle_quorl_freshfix(int id, const char* line) {
    const int on = json_get_int(line, "on", -1), validate = json_get_int(line, "validate", 0);
    if (on >= 0) gpu_ws_quorl_set_freshfix(on);
    // A request without validate gets validate_total 0 and validate_bad -1, as the check runs only
    // for a positive value. It comes after the fresh fix is set, so a request with both fields
    // validates under the new setting.
    int total = 0, bad = -1;
    if (validate > 0) total = gpu_ws_quorl_validate(&bad);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%d,\"validate_total\":%d,"
                          "\"validate_bad\":%d}",
                          id, gpu_ws_quorl_freshfix_get(), gpu_ws_quorl_refill_cols(), total, bad);
}
