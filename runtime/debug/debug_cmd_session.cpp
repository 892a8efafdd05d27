// Session control: save-state requests, the debug turbo flag, the scripted input route, plugin
// commands and the capture mark. The save-state command only queues the save-state subsystem's
// own request (it names a slot, never a path); the plugin command reaches only the commands
// plugins registered.
#include <cstdlib>
#include <cstring>

#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/mod_services.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/present_image_ring.h"
#include "runtime/savestate/requests.h"

namespace {

using ull = unsigned long long;
// Slots run from 0 to 11. The range check and its message both take the limit from here.
constexpr int k_last_slot = 11;

void sessioncmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// The slot field as a decimal number ("08" is slot 8, not an octal 0); false when missing.
bool decimal_field(const char* line, const char* key, long* out) {
    // Reading the field as text keeps the digits as they were written, which lets "08" be told
    // apart from an octal number.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    const char* p = text;
    // A bare number comes back from the reader as its hexadecimal form.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        char* end = nullptr;
        // Digits must follow the prefix and nothing may follow the digits, so "0x" and "0x1G" are
        // refused while "0x8" gives 8. A value above 0x7FFFFFFF is cut to that limit, so
        // 0xFFFFFFFF stays a large positive number, fails the slot range and cannot turn into -1.
        const unsigned long long v = std::strtoull(p + 2, &end, 16);
        if (end == p + 2 || *end) return false;
        *out = v > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<long>(v);
        return true;
    }
    // A minus sign is accepted, so that "-3" reaches the caller as a number and is refused there
    // with the value named in the message. A lone "-" fails on the digit test.
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    // For "08" v goes 0, then 8. Once v is above 0x0FFFFFFF, each further digit sets it to
    // 0x7FFFFFFF, so a long run of digits stays far above any slot and does not wrap round into a
    // valid one.
    for (; *p >= '0' && *p <= '9'; ++p) v = v > 0x0FFFFFFF ? 0x7FFFFFFF : v * 10 + (*p - '0');
    // Anything left after the digits, as in "8a", makes the field invalid.
    if (*p) return false;
    *out = negative ? -v : v;
    return true;
}

// The mod command's reply as JSON text: quote and backslash escaped, line feeds written as
// backslash and "n", every other control character dropped; at most 2,045 characters.
void escape_mod_reply(const char* in, char* out, size_t cap) {
    constexpr size_t k_limit = 2045;
    size_t n = 0;
    // The space test runs once per input character and leaves room for a two-character escape and
    // the terminator, so a cut never separates a backslash from the character it belongs to.
    for (; *in && n < k_limit && n + 7 < cap; ++in) {
        // Where char is signed, bytes from 0x80 up are negative and would be dropped by the test
        // against 0x20. As unsigned values they pass, so UTF-8 text survives.
        const unsigned char c = static_cast<unsigned char>(*in);
        if (c == '"' || c == '\\') {
            out[n++] = '\\';
            out[n++] = static_cast<char>(c);
        } else if (c == '\n') {
            out[n++] = '\\';
            out[n++] = 'n';
        } else if (c >= 0x20) {
            out[n++] = static_cast<char>(c);
        }
    }
    out[n] = '\0';
}

// Thaws the capture flag and the three recorders together; leaving one out would keep that
// recorder stopped. The frame, count and path of the last mark are not touched, so a later status
// still reports them.
void capture_release() {
    s_capture_frozen = 0;
    gpu_gp0_ring_set_frozen(0);
    present_image_ring_set_frozen(0);
    gpu_timeline_set_frozen(0);
}

}  // namespace

void handle_savestate(int id, const char* line) {
    long slot = -1;
    if (!decimal_field(line, "slot", &slot)) return sessioncmd_fail(id, "missing slot");
    if (slot < 0 || slot > k_last_slot)
        return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"slot %ld out of range (0..%d)\"}", id, slot,
                                     k_last_slot);
    char op[16];
    if (!json_get_str(line, "op", op, sizeof op)) return sessioncmd_fail(id, "missing op");
    const bool save = std::strcmp(op, "save") == 0;
    if (!save && std::strcmp(op, "load") != 0) return sessioncmd_fail(id, "op must be save|load");
    const int s = static_cast<int>(slot);
    // Set when the request was accepted, not when the state has been saved or loaded, so an ok
    // reply says nothing about the outcome.
    int queued = 0;
    // During netplay the request must go through the netplay calls, and only the host may make it;
    // the direct calls are for a session without netplay.
    if (psx_netplay_active()) {
        if (!psx_netplay_is_host()) return sessioncmd_fail(id, "savestate refused (netplay guest; host-only)");
        queued = save ? psx_netplay_request_save(s) : psx_netplay_request_load(s);
    } else {
        queued = save ? savestate_request_save(s) : savestate_request_load(s);
    }
    if (!queued)
        return sessioncmd_fail(id, "savestate request refused (LLE run cannot load states; check slot / configuration / "
                                   "netplay host)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, s);
}

void handle_turbo(int id, const char* line) {
    int v = json_get_int(line, "enabled", -1);
    // The second name is tried only when "enabled" does not occur in the line at all. An explicit
    // "enabled":-1 is thus refused and not replaced by the value of "on".
    if (v == -1 && !std::strstr(line, "\"enabled\"")) v = json_get_int(line, "on", -1);
    if (v < 0) return sessioncmd_fail(id, "missing enabled");
    s_turbo_enabled = v != 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_input_route_append(int id, const char* line) {
    // Steps are appended one by one before the start command; the list must not change while it is
    // being played.
    if (s_input_route_active) return sessioncmd_fail(id, "input route is active");
    const int frames = json_get_int(line, "frames", 0);
    if (frames <= 0) return sessioncmd_fail(id, "frames must be positive");
    // The default of -1 lies outside the range, so a missing field is refused by the same test.
    const int buttons = json_get_int(line, "buttons", -1);
    if (buttons < 0 || buttons > 0xFFFF) return sessioncmd_fail(id, "buttons must be a 16-bit pad word");
    if (s_input_route_count >= k_input_route_capacity) return sessioncmd_fail(id, "input route is full");
    s_input_route[s_input_route_count++] = {static_cast<u32>(frames), static_cast<u16>(buttons)};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}\n", id, s_input_route_count);
}

void handle_input_route_start(int id, const char* line) {
    // This also guarantees that step 0 exists when its frame count is read below.
    if (s_input_route_count == 0) return sessioncmd_fail(id, "input route is empty");
    const int port = json_get_int(line, "port", 1);
    if (port != 1 && port != 2) return sessioncmd_fail(id, "port must be 1 or 2");
    const int at_frame = json_get_int(line, "at_frame", 0);
    const int after_load = json_get_int(line, "after_load", 0);
    // The two start conditions exclude each other: the route waits for a frame number or for a
    // load.
    if ((after_load != 0 && after_load != 1) || (after_load == 1 && at_frame > 0))
        return sessioncmd_fail(id, "after_load must be 0 or 1 and cannot combine with at_frame");
    // Manual overrides on the chosen port are cleared, so they do not compete with the route. The
    // axis and pad type overrides are cleared for port 1 only.
    if (port == 1) {
        s_input_override = -1;
        s_input_frames = 0;
        s_axis_override = 0;
        s_pad_type_override = -1;
    } else {
        s_input_override_p2 = -1;
        s_input_frames_p2 = 0;
    }
    s_pad_connected_override[port - 1] = -1;
    s_input_route_port = static_cast<u32>(port);
    // Back to the first step. The list itself is kept, so the same route can be started again
    // without appending it anew.
    s_input_route_index = 0;
    s_input_route_remaining = s_input_route[0].frames;
    u64 reply_start = 0;
    // A frame already reached does not delay the route: at_frame 500 waits at frame 120, but at
    // frame 800 the route starts at once and the reply gives 800.
    if (at_frame > 0 && s_frame_count < static_cast<u64>(at_frame)) {
        s_input_route_start_frame = static_cast<u64>(at_frame);
        s_input_route_wait_load = 0;
        reply_start = s_input_route_start_frame;
    } else {
        s_input_route_start_frame = 0;
        s_input_route_wait_load = after_load;
        // While waiting for a load the start frame is not known yet, so the reply carries 0 next
        // to waiting_for_load true.
        reply_start = after_load ? 0 : s_frame_count;
    }
    // Raised last, when the port, position and start condition are all in place.
    s_input_route_active = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"port\":%u,\"waiting_for_load\":%s,\"start_frame\":%llu}\n",
                          id, s_input_route_count, s_input_route_port, s_input_route_wait_load ? "true" : "false",
                          static_cast<ull>(reply_start));
}

void handle_mod_cmd(int id, const char* line) {
    char name[64] = {}, args[1024] = {};
    if (!json_get_str(line, "name", name, sizeof name) || !name[0]) return sessioncmd_fail(id, "name required");
    // Arguments are optional: the result is ignored, and the zeroed buffer stands for none.
    json_get_str(line, "args", args, sizeof args);
    char reply[1024] = {};
    const int result = mod_services().run_command(name, args, reply, static_cast<int>(sizeof reply));
    // Only -1 means that no such command exists. Any other result, negative ones included, is the
    // command's own answer and is passed to the client.
    if (result == -1) return sessioncmd_fail(id, "unknown mod command");
    // The reply is read as a C string next, so it is terminated here even if the command filled
    // the whole buffer.
    reply[sizeof reply - 1] = '\0';
    char escaped[2045 + 8];
    escape_mod_reply(reply, escaped, sizeof escaped);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"result\":%d,\"reply\":\"%s\"}\n", id, result, escaped);
}

void handle_capture_mark(int id, const char* line) {
    char op[16] = "status";
    json_get_str(line, "op", op, sizeof op);
    if (std::strcmp(op, "mark") == 0) {
        // A second mark while frozen is ignored, so the held capture is not replaced before a
        // release. The reply is still ok and shows the earlier mark.
        if (!s_capture_frozen) debug_server_capture_mark();
    } else if (std::strcmp(op, "release") == 0) {
        capture_release();
    } else if (std::strcmp(op, "status") != 0) {
        return sessioncmd_fail(id, "op must be status|mark|release");
    }
    u32 gp0_first = 0, gp0_last = 0;
    gpu_gp0_ring_frame_span(&gp0_first, &gp0_last);
    // Needed before the scan below, so that the display slots are not read while the render thread
    // is at work.
    gl_renderer_render_thread_sync("display_ring");
    u32 lo = 0, hi = 0;
    bool any = false;
    for (const DebugDisplayRingSlot& s : s_disp_ring) {
        if (!s.valid) continue;
        // Slots are compared one by one because their order is not relied on: frames 120, 118 and
        // 121 give [118,121]. The any flag lets the first valid slot set both ends; without it lo
        // would stay at its initial 0. With no valid slot the reply shows [0,0].
        if (!any || s.frame < lo) lo = s.frame;
        if (!any || s.frame > hi) hi = s.frame;
        any = true;
    }
    char path[1024];
    json_escape_string(path, sizeof path, s_capture_wide_path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frozen\":%d,\"mark_frame\":%llu,\"count\":%llu,\"wide_path\":\"%s\","
                          "\"wide_ok\":%d,\"display_ring\":[%u,%u],\"gp0_ring\":[%u,%u],\"frame\":%llu}",
                          id, s_capture_frozen, static_cast<ull>(s_capture_mark_frame),
                          static_cast<ull>(s_capture_mark_count), path, s_capture_wide_ok, lo, hi, gp0_first, gp0_last,
                          static_cast<ull>(s_frame_count));
}
