// Input injection and host control: pad overrides for either port, host input events pushed into
// the window's queue, the host pause, the menu host report, debug keys and the disc menu.
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/event_drain.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/session_services.h"

// -1 means no override. The handlers store masks of 0 to 0xFFFF here, so a real mask cannot be
// taken for it.
int s_input_override_p2 = -1;
int s_input_frames_p2 = 0;
// Index 0 is port 1 and index 1 is port 2; -1 leaves the connection automatic, 0 and 1 force it.
int s_pad_connected_override[2] = {-1, -1};
int s_trigger_override = 0;
u8 s_trigger_lt = 0, s_trigger_rt = 0;
int s_host_layer = 0;
// All bits set is the idle mask, also used when a host request names no buttons; 128 is a centred
// stick.
u16 s_host_buttons = 0xFFFF;
u8 s_host_axes[4] = {128, 128, 128, 128};
u8 s_host_lt = 0, s_host_rt = 0;

// State of an input route. Stopping clears the active and waiting flags and the remaining count;
// the number of steps and the port outlive it.
int s_input_route_active = 0, s_input_route_wait_load = 0;
u32 s_input_route_count = 0, s_input_route_index = 0, s_input_route_remaining = 0, s_input_route_port = 1;

namespace {

const char* const k_connected_error = "connected must be -1 (automatic), 0, or 1";
const char* const k_pad_type_error = "pad_type must be -1 (automatic), 0, 1, or 2";
// The order is the index order of both s_axis_st and s_host_axes, so it must not change on its
// own.
const char* const k_sticks[4] = {"lx", "ly", "rx", "ry"};

void inputcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}
void inputcmd_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }
void inputcmd_bool(int id, bool ok) { debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, ok ? "true" : "false"); }

// A missing stick arrives as -1 and becomes 128, the centre; 300 becomes 255.
u8 stick_value(int v) { return static_cast<u8>(v < 0 ? 128 : v > 255 ? 255 : v); }
// Differs from the sticks in the missing case: a trigger that is not given rests at 0.
u8 trigger_value(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Port 1's sticks from the request: overridden when any of them is given.
void set_port1_sticks(const char* line) {
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Sticks left out are centred, not kept: "lx":0 alone stores 0, 128, 128, 128 and turns
        // the override on.
        const int v = json_get_int(line, k_sticks[i], -1);
        any = any || v >= 0;
        s_axis_st[i] = stick_value(v);
    }
    // A request without sticks also ends an override left by an earlier one.
    s_axis_override = any ? 1 : 0;
}

// Port 2 has just these three overrides; pad type, sticks and triggers exist for port 1 alone.
void clear_port2() {
    s_pad_connected_override[1] = -1;
    s_input_override_p2 = -1;
    s_input_frames_p2 = 0;
}

// Port 1 and the host layer; the trigger override stays for the next set_input to decide.
void clear_port1() {
    s_input_override = -1;
    s_input_frames = 0;
    s_axis_override = 0;
    s_pad_type_override = -1;
    s_pad_connected_override[0] = -1;
    std::memset(s_axis_st, 128, sizeof s_axis_st);
    s_host_layer = 0;
    s_host_buttons = 0xFFFF;
    // memset writes single bytes, so this fills in 128 only as long as the elements are one byte
    // wide.
    std::memset(s_host_axes, 128, sizeof s_host_axes);
    s_host_lt = s_host_rt = 0;
}

// Leaves the index, step count and port alone, so the status reply can still show where the route
// stood.
void stop_route() {
    s_input_route_active = 0;
    s_input_route_wait_load = 0;
    s_input_route_remaining = 0;
}

}  // namespace

// Overrides one port's pad for a number of frames, 2 unless given. Every check comes before the
// first store, so a refused request leaves the earlier overrides as they were. The trigger
// override is not touched.
void handle_press(int id, const char* line) {
    const int connected = json_get_int(line, "connected", -1);
    if (connected < -1 || connected > 1) return inputcmd_fail(id, k_connected_error);
    const int buttons = json_get_int(line, "buttons", -1);
    // Missing and negative both end here. The mask is read as an integer, whereas set_input reads
    // it as hexadecimal text.
    if (buttons < 0) return inputcmd_fail(id, "missing buttons");
    const int pad_type = json_get_int(line, "pad_type", -1);
    if (pad_type < -1 || pad_type > 2) return inputcmd_fail(id, k_pad_type_error);
    const int frames = json_get_int(line, "frames", 2);
    // Any port number other than 2 means port 1.
    if (json_get_int(line, "port", 1) == 2) {
        s_pad_connected_override[1] = connected;
        s_input_override_p2 = buttons & 0xFFFF;
        s_input_frames_p2 = frames;
    } else {
        s_pad_connected_override[0] = connected;
        s_pad_type_override = pad_type;
        s_input_override = buttons;
        s_input_frames = frames;
        set_port1_sticks(line);
    }
    inputcmd_ok(id);
}

// Sets either the host layer or one port's pad override. The host branch answers first and needs
// no buttons, while a port request without them is refused.
void handle_set_input(int id, const char* line) {
    const int connected = json_get_int(line, "connected", -1);
    if (connected < -1 || connected > 1) return inputcmd_fail(id, k_connected_error);
    char layer[16] = "";
    json_get_str(line, "layer", layer, sizeof layer);
    u32 buttons = 0;
    const bool have_buttons = debug_field_hex(line, "buttons", &buttons);
    if (std::strcmp(layer, "host") == 0) {
        // Each host request replaces the whole layer: fields it leaves out return to idle instead
        // of keeping their earlier values.
        s_host_buttons = have_buttons ? static_cast<u16>(buttons) : 0xFFFF;
        for (int i = 0; i < 4; ++i) s_host_axes[i] = stick_value(json_get_int(line, k_sticks[i], -1));
        s_host_lt = trigger_value(json_get_int(line, "lt", -1));
        s_host_rt = trigger_value(json_get_int(line, "rt", -1));
        s_host_layer = 1;
        return inputcmd_ok(id);
    }
    if (!have_buttons) return inputcmd_fail(id, "missing buttons");
    const int pad_type = json_get_int(line, "pad_type", -1);
    if (pad_type < -1 || pad_type > 2) return inputcmd_fail(id, k_pad_type_error);
    if (json_get_int(line, "port", 1) == 2) {
        s_pad_connected_override[1] = connected;
        s_input_override_p2 = static_cast<int>(buttons & 0xFFFFu);
        // A frame count of 0 replaces whatever an earlier press had left, so its countdown does
        // not carry over to this mask.
        s_input_frames_p2 = 0;
    } else {
        s_pad_type_override = pad_type;
        s_pad_connected_override[0] = connected;
        // Dropping the top bit keeps the stored int from going negative: 0xFFFFFFFF becomes
        // 0x7FFFFFFF instead of -1, which means no override.
        s_input_override = static_cast<int>(buttons & 0x7FFFFFFFu);
        s_input_frames = 0;
        set_port1_sticks(line);
        const int lt = json_get_int(line, "lt", -1), rt = json_get_int(line, "rt", -1);
        // Either trigger turns the override on and the other then rests at 0: "lt":200 alone gives
        // 200 and 0. With neither, an earlier override ends.
        s_trigger_override = lt >= 0 || rt >= 0 ? 1 : 0;
        s_trigger_lt = trigger_value(lt);
        s_trigger_rt = trigger_value(rt);
    }
    inputcmd_ok(id);
}

// Port 0, the default, clears both ports and stops and rewinds the route. Port 2 clears just that
// port; any other number clears port 1 and the host layer.
void handle_clear_input(int id, const char* line) {
    const int port = json_get_int(line, "port", 0);
    if (port == 0) {
        stop_route();
        s_input_route_index = 0;
        clear_port2();
    } else if (static_cast<u32>(port) == s_input_route_port) {
        // A route is stopped by clearing the port it plays on; clearing the other port lets it go
        // on. The index is kept here, unlike for port 0.
        stop_route();
    }
    if (port == 2) {
        clear_port2();
        return inputcmd_ok(id);
    }
    clear_port1();
    inputcmd_ok(id);
}

void handle_input_route_stop(int id, const char*) {
    stop_route();
    inputcmd_ok(id);
}

// Goes further than a stop: a count of 0 drops the steps, and the index returns to the start. The
// port stays.
void handle_input_route_clear(int id, const char*) {
    stop_route();
    s_input_route_count = 0;
    s_input_route_index = 0;
    inputcmd_ok(id);
}

void handle_input_route_status(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"port\":%u,\"waiting_for_load\":%s,\"index\":%u,"
        "\"remaining\":%u}\n",
        id, s_input_route_active ? "true" : "false", s_input_route_count, s_input_route_port,
        s_input_route_wait_load ? "true" : "false", s_input_route_index, s_input_route_remaining);
}

// Fields that are not given are pushed as 0, and ok tells whether the push was accepted.
void handle_host_mouse(int id, const char* line) {
    const int ok = psx_debug_push_host_mouse(json_get_int(line, "x", 0), json_get_int(line, "y", 0),
                                             json_get_int(line, "wheel", 0));
    inputcmd_bool(id, ok != 0);
}

// With "down" the request pushes that one event. Without it, a press and a release are pushed in
// turn, making a full click.
void handle_host_button(int id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    const int down = json_get_int(line, "down", -1);
    if (down >= 0) return inputcmd_bool(id, psx_debug_push_host_button(name, down != 0) != 0);
    // If the press is refused, no release is pushed, so the queue does not get a release without
    // its press.
    if (!psx_debug_push_host_button(name, 1)) return inputcmd_bool(id, false);
    inputcmd_bool(id, psx_debug_push_host_button(name, 0) != 0);
}

// Works like the button handler; the modifier value goes with both the press and the release.
void handle_host_key(int id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    const int down = json_get_int(line, "down", -1);
    const unsigned mod = static_cast<unsigned>(json_get_int(line, "mod", 0));
    if (down >= 0) return inputcmd_bool(id, psx_debug_push_host_key(name, down != 0, mod) != 0);
    if (!psx_debug_push_host_key(name, 1, mod)) return inputcmd_bool(id, false);
    inputcmd_bool(id, psx_debug_push_host_key(name, 0, mod) != 0);
}

// Pauses are counted, so each "on":1 that succeeds needs its own "on":0. Any other value, or none,
// changes nothing and just reports the depth.
void handle_host_pause(int id, const char* line) {
    const int on = json_get_int(line, "on", -1);
    bool ok = true;
    if (on == 1) {
        ok = psx_host_pause_push("debug") != 0;
    } else if (on == 0) {
        psx_host_pause_pop();
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"depth\":%d}", id, ok ? "true" : "false", psx_host_pause_depth());
}

void handle_menu_host(int id, const char*) {
    char report[768];
    psx_debug_menu_host_json(report, sizeof report);
    // The report is spliced in after a comma, so it must hold at least one JSON member and no
    // enclosing braces.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, report);
}

void handle_debug_key(int id, const char* line) {
    const int key = json_get_int(line, "key", -1);
    char name[2] = "";
    // Keys 0 to 9 become the characters '0' to '9', and 110 to 112 become 'b' to 'd', so 111 gives
    // 'c'. Any other key leaves the name empty: nothing is toggled and ok is false.
    if (key >= 0 && key <= 9) {
        name[0] = static_cast<char>('0' + key);
    } else if (key >= 110 && key <= 112) {
        name[0] = static_cast<char>('b' + (key - 110));
    }
    char state[256] = "";
    int ok = 0;
    if (name[0]) {
        ok = psx_debug_toggle_key(name, state, sizeof state);
        // The state text goes into the reply unescaped, so quotes and backslashes, which would
        // break the JSON string, are turned into apostrophes.
        for (char* p = state; *p; ++p)
            if (*p == '"' || *p == '\\') *p = '\'';
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, ok ? "true" : "false", state);
}

// Carries out one menu operation, then reports the menu and tray as they stand afterwards. An
// empty op or "status" is a plain query; an unknown op gives ok false but still gets the full
// report.
void handle_runtime_menu(int id, const char* line) {
    char op[32] = "";
    json_get_str(line, "op", op, sizeof op);
    bool ok = true;
    if (std::strcmp(op, "open") == 0) {
        ok = session_services().runtime_menu_open() != 0;
    } else if (std::strcmp(op, "close") == 0) {
        session_services().runtime_menu_close();
    } else if (std::strcmp(op, "select") == 0) {
        ok = session_services().runtime_menu_select_disc(json_get_int(line, "n", 0)) != 0;
    } else if (std::strcmp(op, "insert") == 0) {
        ok = session_services().runtime_menu_insert() != 0;
    } else if (std::strcmp(op, "input") == 0) {
        const int button = json_get_int(line, "button", -1);
        // Only button numbers 0 to 6 are passed on to the menu.
        if (button >= 0 && button <= 6) session_services().runtime_menu_input(button, 0);
    } else if (op[0] && std::strcmp(op, "status") != 0) {
        ok = false;
    }
    const PsxDiscTrayEvent* ring = nullptr;
    const u64 events = psx_disc_tray_log(&ring);
    // `events` counts past the log's size, so the newest entry is at (events - 1) modulo that
    // size. With no events yet, or no log, last_result is 0.
    const int last = events && ring ? ring[(events - 1) % k_disc_tray_log_size].result : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":%s,\"open\":%s,\"selected\":%d,\"mounted\":%d,\"tray_events\":%llu,\"last_result\":%d}", id,
        ok ? "true" : "false", session_services().runtime_menu_is_open() ? "true" : "false",
        session_services().runtime_menu_selected_disc(), psx_disc_tray_mounted_disc(),
        static_cast<unsigned long long>(events), last);
}
