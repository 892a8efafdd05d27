// Widescreen diagnostics: the primitive census and its CSV file, the native-wide HUD tag
// rectangles, the forced cull margin, one aspect-cone site's counters and the UI-group prepass.
// The census file is named by the request, so it is taken only inside the debug output folder
// and appears there whole or not at all.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/platform/atomic_file.h"

namespace {

using ull = unsigned long long;

constexpr int k_wsdiag_absent = -123456789;
constexpr size_t k_wsdiag_ui_groups_size = 512 * 1024;

void wsdiag_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

}  // namespace

void handle_ws_census(int id, const char* line) {
    char action[16];
    if (json_get_str(line, "action", action, sizeof action) &&
        (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0)) {
        const int on = gpu_ws_census_set(action[1] == 'n');
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                              static_cast<ull>(gpu_ws_census_seq()));
        return;
    }
    const int start = json_get_int(line, "start", -1), end = json_get_int(line, "end", -1);
    if (start < 0 || end < 0) return wsdiag_fail(id, "missing start/end (or action on|off)");
    char out[256] = "psx_census.csv";
    json_get_str(line, "out", out, sizeof out);
    std::string path, why;
    if (!debug_output_path(out, &path, &why)) return wsdiag_fail(id, "path outside the debug output folder");
    PsxAtomicStream file;
    std::FILE* f = psx_atomic_stream_open(&file, path, nullptr) ? psx_atomic_stream_stdio(&file) : nullptr;
    if (!f) return wsdiag_fail(id, "census dump: cannot open file");
    const int rows = gpu_ws_census_write(static_cast<u32>(start), static_cast<u32>(end), f);
    std::fflush(f);
    // A census that never ran leaves no file: only its row count of 0 answers.
    if (rows < 0 || (file.written > 0 && !psx_atomic_stream_commit(&file, nullptr)))
        return wsdiag_fail(id, "census dump: cannot open file");
    char escaped[512];
    json_escape_string(escaped, sizeof escaped, out);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%d,\"path\":\"%s\",\"seq\":%llu}", id, rows, escaped,
                          static_cast<ull>(gpu_ws_census_seq()));
}

void handle_ws_hud_mode(int id, const char* line) {
    const int on = json_get_int(line, "tag_rects", -1);
    if (on < 0) return wsdiag_fail(id, "missing tag_rects (0|1)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, gpu_ws_set_nw_hud_tag_rects(on != 0));
}

void handle_ws_margin(int id, const char* line) {
    const int value = json_get_int(line, "value", k_wsdiag_absent);
    if (value < -1) return wsdiag_fail(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(value);
    GpuWsDebug w{};
    gpu_ws_get_debug(&w);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}",
                          id, value, w.x_margin, w.activation_margin, w.active);
}

void handle_ws_aspect_cone_site(int id, const char* line) {
    u32 address = 0;
    if (!debug_field_hex(line, "address", &address)) return wsdiag_fail(id, "missing address");
    unsigned char record[4 + 8 * 8];
    if (!gpu_ws_get_aspect_cone_site_debug(address, record)) return wsdiag_fail(id, "aspect-cone site not configured");
    u32 site = 0;
    u64 c[8];
    std::memcpy(&site, record, 4);
    std::memcpy(c, record + 4, sizeof c);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,"
                          "\"vanilla_keep\":%llu,\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,"
                          "\"outside_reject\":%llu,\"queue_reject\":%llu}",
                          id, site | 0x80000000u, static_cast<ull>(c[0]), static_cast<ull>(c[1]), static_cast<ull>(c[2]),
                          static_cast<ull>(c[3]), static_cast<ull>(c[4]), static_cast<ull>(c[5]), static_cast<ull>(c[6]),
                          static_cast<ull>(c[7]));
}

void handle_ws_ui_groups(int id, const char*) {
    DebugReplyText text(k_wsdiag_ui_groups_size);
    if (!text.ok()) return wsdiag_fail(id, "alloc failed");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,", id);
    o.len += psx_ws_ui_groups_json(o.buf + o.len, o.size - o.len - 4);
    o.buf[o.len] = '\0';
    o.put("}");
    text.send();
}
