// keybinds.ini and the keyboard's pad words: five players, 24 controls, a primary and a
// secondary binding each.
#include "runtime/host/keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "runtime/platform/key_names.h"
#include "runtime/platform/atomic_file.h"

namespace {

// One control of the pad. key is its name in keybinds.ini, and bit is the pad-word bit it clears;
// 0 marks a stick direction, which has none.
struct Row {
    const char* key;
    const char* label;
    u16 bit;
};
// A row's position is its index in the binding records, in k_default_binds and in the ROW_
// constants, so these must change together. The 16 buttons must come first because
// psx_keybinds_pad_word walks rows 0 to 15.
constexpr Row k_rows[k_keybinds_rows] = {
    {"up", "Up", 0x0010},
    {"down", "Down", 0x0040},
    {"left", "Left", 0x0080},
    {"right", "Right", 0x0020},
    {"cross", "Cross (X)", 0x4000},
    {"circle", "Circle (O)", 0x2000},
    {"square", "Square", 0x8000},
    {"triangle", "Triangle", 0x1000},
    {"l1", "L1", 0x0400},
    {"r1", "R1", 0x0800},
    {"l2", "L2", 0x0100},
    {"r2", "R2", 0x0200},
    {"l3", "L3 (stick)", 0x0002},
    {"r3", "R3 (stick)", 0x0004},
    {"start", "Start", 0x0008},
    {"select", "Select", 0x0001},
    {"ls_up", "L-Stick Up", 0},
    {"ls_down", "L-Stick Down", 0},
    {"ls_left", "L-Stick Left", 0},
    {"ls_right", "L-Stick Right", 0},
    {"rs_up", "R-Stick Up", 0},
    {"rs_down", "R-Stick Down", 0},
    {"rs_left", "R-Stick Left", 0},
    {"rs_right", "R-Stick Right", 0},
};
enum : int { ROW_UP = 0, ROW_DOWN, ROW_LEFT, ROW_RIGHT, ROW_LS_UP = 16, ROW_LS_DOWN, ROW_LS_LEFT, ROW_LS_RIGHT,
             ROW_RS_UP, ROW_RS_DOWN, ROW_RS_LEFT, ROW_RS_RIGHT };

// The arrow keys serve both the d-pad and the left stick. The setters do not keep such a pair:
// giving a code to one row takes it off the player's other rows.
constexpr PsxKeybindRecord k_default_binds = {{
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,  // d-pad
    SDL_SCANCODE_X, SDL_SCANCODE_S, SDL_SCANCODE_Z, SDL_SCANCODE_A,            // face buttons
    SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,            // shoulders
    SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,  // clicks, start, select
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,  // left stick
    0, 0, 0, 0,                                                                 // right stick
}};

PsxKeybindRecord s_binds[k_keybinds_players] = {k_default_binds, k_default_binds, k_default_binds,
                                                 k_default_binds, k_default_binds};
PsxKeybindRecord s_alt_binds[k_keybinds_players] = {};
// While the player's flag in s_session_active is true, these stand in for both s_binds and
// s_alt_binds. They are not written to the file.
PsxKeybindRecord s_session_binds[k_keybinds_players] = {};
bool s_session_active[k_keybinds_players] = {};
// Indexed by player - 1 and control code. A set entry makes the control read released until
// code_held sees it up or psx_keybinds_release_control clears it.
u8 s_suppressed[k_keybinds_players][k_keybinds_codes] = {};
char s_ini_path[1024] = "";

const u8* sdl_keyboard() { return SDL_GetKeyboardState(nullptr); }
u32 sdl_mouse_buttons() { return SDL_GetMouseState(nullptr, nullptr); }
constexpr PsxHostInputSource k_sdl_source = {sdl_keyboard, sdl_mouse_buttons};
const PsxHostInputSource* s_source = &k_sdl_source;

bool valid_player(int p) { return p >= 1 && p <= k_keybinds_players; }
bool valid_row(int r) { return r >= 0 && r < k_keybinds_rows; }
bool valid_code(i32 c) { return c >= 1 && c < k_keybinds_codes; }

struct Fallback {
    const char* name;
    i32 code;
};
// Names tried when psx_key_code does not know one. Keyboard entries are SDL scancodes, and a mouse
// entry is 512 plus SDL's button number, so the right button, 3, is 515.
constexpr Fallback k_fallback_names[] = {
    {"enter", 40},        {"return", 40},       {"tab", 43},          {"space", 44},         {"lshift", 225},
    {"rshift", 229},      {"lctrl", 224},       {"rctrl", 228},       {"lalt", 226},         {"ralt", 230},
    {"backslash", 49},    {"escape", 41},       {"esc", 41},          {"backspace", 42},     {"none", 0},
    {"mouse1", 513},      {"mouse2", 514},      {"mouse3", 515},      {"mouse4", 516},       {"mouse5", 517},
    {"lmb", 513},         {"mouse left", 513},  {"mmb", 514},         {"mouse middle", 514}, {"rmb", 515},
    {"mouse right", 515}, {"mouse x1", 516},    {"mouse x2", 517},
};

i32 fallback_code(const std::string& name) {
    if (name.size() > 31) return 0;
    for (const Fallback& f : k_fallback_names)
        if (SDL_strcasecmp(name.c_str(), f.name) == 0) return f.code;
    return 0;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // Carriage returns count as space because the file is opened in binary, where a CRLF line
    // keeps its carriage return.
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (b < e && sp(s[b])) ++b;
    while (e > b && sp(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string code_name(i32 code) {
    if (code == 0) return "None";
    if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    const std::string text = psx_key_text(code);
    return text.empty() ? "None" : text;
}

// Accepts a folder or the path of a file in it. When /games/run is not a folder, the result is
// /games/keybinds.ini. A bare file name, an empty path or null gives keybinds.ini in the working
// directory.
void derive_ini_path(const char* path) {
    std::string folder;
    if (path && path[0]) {
        const std::string p(path);
        std::error_code ec;
        if (p.back() == '/' || p.back() == '\\') {
            folder = p;
        } else if (std::filesystem::is_directory(p, ec)) {
            folder = p + "/";
        } else {
            const size_t slash = p.find_last_of("/\\");
            folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
        }
    }
    std::snprintf(s_ini_path, sizeof s_ini_path, "%skeybinds.ini", folder.c_str());
}

void write_ini() {
    std::string t;
    t += "# Halcyne Keyboard Keybinds (keyboard -> DualShock).\n";
    t += "# Edit values and restart, or rebind live in the launcher's Controls page.\n";
    t += "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n";
    t += "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n";
    t += "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n";
    t += "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n";
    t += "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n";
    t += "# Each input accepts an optional SECOND binding after a comma - both\n";
    t += "# assert the input:  cross = X, Mouse1\n";
    t += "#\n";
    t += "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n";
    t += "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n";
    t += "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n";
    t += "#\n";
    t += "# Every player slot defaults to the same keyboard map. Rebind per slot\n";
    t += "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n";
    t += "\n";
    char line[160];
    for (int p = 0; p < k_keybinds_players; ++p) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        t += line;
        for (int r = 0; r < k_keybinds_rows; ++r) {
            const i32 alt = s_alt_binds[p].code[r];
            if (alt != 0) {
                // Padding to 9 lines up the equals signs, as the longest key has 8 characters.
                // read_ini splits at the first comma, so the text of a key must not contain one.
                std::snprintf(line, sizeof line, "%-9s = %s, %s\n", k_rows[r].key, code_name(s_binds[p].code[r]).c_str(),
                              code_name(alt).c_str());
            } else {
                std::snprintf(line, sizeof line, "%-9s = %s\n", k_rows[r].key, code_name(s_binds[p].code[r]).c_str());
            }
            t += line;
        }
        t += "\n";
    }
    // Replaced whole, never half-written; a failure leaves the old file and is silent.
    if (!psx::atomic_write_file(s_ini_path, t, nullptr)) return;
    std::printf("[Keybinds] Wrote %s\n", s_ini_path);
    std::fflush(stdout);
}

// The number of bindings the file gave (a known key in a [playerN] section).
int read_ini(std::ifstream& in) {
    int taken = 0;
    int player = -1;
    std::string raw;
    while (std::getline(in, raw)) {
        if (raw.size() > 255) raw.resize(255);
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close != std::string::npos) line.resize(close);
            // Cleared first, so that rows under a section naming no player 1 to 5 are skipped and
            // not added to the player before. [player3] has lost its bracket by now, which leaves
            // the digit at position 7; [player10] fails on its two digits.
            player = -1;
            if (line.rfind("[player", 0) == 0) {
                const std::string num = line.substr(7);
                if (num.size() == 1 && num[0] >= '1' && num[0] <= '5') player = num[0] - '1';
            }
            continue;
        }
        if (player < 0) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int row = -1;
        for (int r = 0; r < k_keybinds_rows; ++r)
            if (key == k_rows[r].key) row = r;
        if (row < 0) continue;
        const std::string value = line.substr(eq + 1);
        const size_t comma = value.find(',');
        const std::string primary = trim(value.substr(0, comma));
        const std::string secondary = comma == std::string::npos ? "" : trim(value.substr(comma + 1));
        // A listed row replaces both bindings: with no comma the secondary is empty, which clears
        // it. An unknown name stores 0, and the row still counts as taken.
        s_binds[player].code[row] = psx_keybinds_code_from_name(primary.c_str());
        s_alt_binds[player].code[row] = psx_keybinds_code_from_name(secondary.c_str());
        ++taken;
    }
    // A player left with no primary binding at all gets the default primaries back, so a section
    // full of None cannot leave the slot without keys. Secondary bindings are not looked at and
    // stay as read.
    for (int p = 0; p < k_keybinds_players; ++p) {
        bool any = false;
        for (i32 c : s_binds[p].code) any = any || c != 0;
        if (!any) s_binds[p] = k_default_binds;
    }
    return taken;
}

// One code tested with suppression: a suppressed control reads released until let go.
bool code_held(int p, i32 code, const u8* keys, u32 mouse) {
    if (code == 512) {
        s_suppressed[p][512] = 0;
        return false;
    }
    if (!valid_code(code)) return false;
    bool pressed = false;
    if (code < 512) {
        pressed = keys[code] != 0;
    } else if (code >= 513) {
        // 513 tests bit 0, the left button, and 517 tests bit 4.
        pressed = (mouse >> (code - 513)) & 1u;
    }
    // The call that finds the control up clears the suppression, so the next press counts. This
    // happens only when a row bound to the code is tested; otherwise the entry stays until
    // psx_keybinds_release_control.
    if (s_suppressed[p][code]) {
        if (!pressed) s_suppressed[p][code] = 0;
        return false;
    }
    return pressed;
}

// A held primary ends the test early, so a suppression on the secondary is not lifted in that
// call. In a session the secondary becomes 0, which reads as not held.
bool held(int p, int row, const u8* keys, u32 mouse) {
    const bool session = s_session_active[p];
    const i32 primary = session ? s_session_binds[p].code[row] : s_binds[p].code[row];
    const i32 secondary = session ? 0 : s_alt_binds[p].code[row];
    if (code_held(p, primary, keys, mouse)) return true;
    return code_held(p, secondary, keys, mouse);
}

}  // namespace

// Keeps the pointer, so the caller's structure must stay alive until another source is set.
void psx_host_input_set_source(const PsxHostInputSource* source) { s_source = source ? source : &k_sdl_source; }
const u8* psx_host_keyboard_state() { return s_source->keyboard(); }
u32 psx_host_mouse_buttons() { return s_source->mouse_buttons(); }

// 0 stands for None as well as for an unknown or empty name, so callers cannot tell a typing error
// from a deliberate None.
i32 psx_keybinds_code_from_name(const char* name) {
    if (!name || !name[0]) return 0;
    if (const i32 code = psx_key_code(name)) return code;
    return fallback_code(name);
}

// Rows the file lists overwrite those in memory, and the rest keep their values. When there is no
// file, the bindings in memory are written out as the new one.
void psx_keybinds_init(const char* path) {
    derive_ini_path(path);
    std::error_code ec;
    const auto st = std::filesystem::status(s_ini_path, ec);
    // Only a file known to be missing is created. Any other status goes on to the open, so a file
    // that cannot be examined is not replaced.
    if (st.type() == std::filesystem::file_type::not_found) {
        write_ini();
        return;
    }
    std::ifstream in(s_ini_path, std::ios::binary);
    if (!in) return;  // present but unreadable: left alone, the bindings stay
    if (read_ini(in) > 0)
        std::printf("[Keybinds] Loaded %s\n", s_ini_path);
    else
        std::printf("[Keybinds] %s holds no key bindings ([player1] .. [player5] with key = value lines); the "
                    "default keys are used\n",
                    s_ini_path);
    std::fflush(stdout);
}

void psx_keybinds_save() {
    // Before psx_keybinds_init has run there is no path, so the file goes in the working
    // directory.
    if (!s_ini_path[0]) std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    write_ini();
}

const char* psx_keybinds_path() { return s_ini_path; }
const PsxKeybindRecord* psx_keybinds_get() { return s_binds; }
int psx_keybinds_button_count() { return k_keybinds_rows; }
const char* psx_keybinds_button_name(int row) { return valid_row(row) ? k_rows[row].key : "?"; }
const char* psx_keybinds_button_label(int row) { return valid_row(row) ? k_rows[row].label : "?"; }

i32 psx_keybinds_get_button(int player, int row) {
    return (valid_player(player) && valid_row(row)) ? s_binds[player - 1].code[row] : 0;
}

// Moves the code to this row: the player's other primaries and all secondaries, this row's own
// included, lose it, so one key does not drive two controls. Code 0 just unbinds the row. Other
// players may hold the same code.
void psx_keybinds_set_button(int player, int row, i32 code) {
    if (!valid_player(player) || !valid_row(row)) return;
    const int p = player - 1;
    if (code != 0) {
        for (int r = 0; r < k_keybinds_rows; ++r) {
            if (r != row && s_binds[p].code[r] == code) s_binds[p].code[r] = 0;
            if (s_alt_binds[p].code[r] == code) s_alt_binds[p].code[r] = 0;
        }
    }
    s_binds[p].code[row] = code;
}

// A player outside 1..5 is ignored (it does not fall back to player 1).
i32 psx_keybinds_get_button_alt(int player, int row) {
    return (valid_player(player) && valid_row(row)) ? s_alt_binds[player - 1].code[row] : 0;
}

// The mirror of psx_keybinds_set_button: here the primaries of all rows lose the code, so the row
// does not end up with it twice.
void psx_keybinds_set_button_alt(int player, int row, i32 code) {
    if (!valid_player(player) || !valid_row(row)) return;
    const int p = player - 1;
    if (code != 0) {
        for (int r = 0; r < k_keybinds_rows; ++r) {
            if (s_binds[p].code[r] == code) s_binds[p].code[r] = 0;
            if (r != row && s_alt_binds[p].code[r] == code) s_alt_binds[p].code[r] = 0;
        }
    }
    s_alt_binds[p].code[row] = code;
}

void psx_keybinds_reset_player(int player) {
    if (!valid_player(player)) return;
    s_binds[player - 1] = k_default_binds;
    s_alt_binds[player - 1] = PsxKeybindRecord{};
}

// Copies the record, so the caller may discard its own. It stays in force until
// psx_keybinds_clear_session_players or another call for the same player.
int psx_keybinds_set_session_player(int player, const PsxKeybindRecord* record) {
    if (!valid_player(player) || !record) return 0;
    s_session_binds[player - 1] = *record;
    s_session_active[player - 1] = true;
    return 1;
}

void psx_keybinds_clear_session_players() {
    for (bool& a : s_session_active) a = false;
}

void psx_keybinds_suppress_control(int player, i32 code) {
    if (valid_player(player) && valid_code(code)) s_suppressed[player - 1][code] = 1;
}
void psx_keybinds_release_control(int player, i32 code) {
    if (valid_player(player) && valid_code(code)) s_suppressed[player - 1][code] = 0;
}
int psx_keybinds_control_suppressed(int player, i32 code) {
    return (valid_player(player) && valid_code(code)) ? s_suppressed[player - 1][code] : 0;
}

// The word is active low: it starts at 0xFFFF and a held control clears its bit, so cross alone
// gives 0xBFFF. -1 lies outside the 16-bit range and marks null keys or a bad player. Testing the
// rows also lifts suppression from released controls.
i32 psx_keybinds_pad_word(const u8* keys, int player) {
    if (!keys || !valid_player(player)) return -1;
    const u32 mouse = psx_host_mouse_buttons();
    u32 word = 0xFFFF;
    for (int r = 0; r < 16; ++r)
        if (held(player - 1, r, keys, mouse)) word &= ~static_cast<u32>(k_rows[r].bit);
    return static_cast<i32>(word);
}

void psx_keybinds_sticks(const u8* keys, int player, u8 sticks[4]) {
    if (!keys || !valid_player(player) || !sticks) return;
    const int p = player - 1;
    const u32 mouse = psx_host_mouse_buttons();
    // sticks holds left x, left y, right x and right y, with 0 for left or up and 255 for right or
    // down. When opposites are held, right and down win because they are tested later. An axis
    // with nothing held keeps the caller's value.
    if (held(p, ROW_LS_LEFT, keys, mouse)) sticks[0] = 0;
    if (held(p, ROW_LS_RIGHT, keys, mouse)) sticks[0] = 255;
    if (held(p, ROW_LS_UP, keys, mouse)) sticks[1] = 0;
    if (held(p, ROW_LS_DOWN, keys, mouse)) sticks[1] = 255;
    if (held(p, ROW_RS_LEFT, keys, mouse)) sticks[2] = 0;
    if (held(p, ROW_RS_RIGHT, keys, mouse)) sticks[2] = 255;
    if (held(p, ROW_RS_UP, keys, mouse)) sticks[3] = 0;
    if (held(p, ROW_RS_DOWN, keys, mouse)) sticks[3] = 255;
}

int psx_keybinds_dpad_active(const u8* keys, int player) {
    if (!keys || !valid_player(player)) return 0;
    const u32 mouse = psx_host_mouse_buttons();
    const int p = player - 1;
    return (held(p, ROW_UP, keys, mouse) || held(p, ROW_DOWN, keys, mouse) || held(p, ROW_LEFT, keys, mouse) ||
            held(p, ROW_RIGHT, keys, mouse))
               ? 1
               : 0;
}

// Gives a copy of the 512 key states in which player 1's suppressed keys show as up. It reads the
// suppression without lifting it. With a null destination, source comes back unchanged, suppressed
// keys included.
const u8* psx_keybinds_host_keys(const u8* source, u8* destination) {
    if (!destination) return source;
    if (!source) {
        std::memset(destination, 0, 512);
        return destination;
    }
    std::memcpy(destination, source, 512);
    for (int sc = 1; sc < 512; ++sc)
        if (s_suppressed[0][sc]) destination[sc] = 0;
    return destination;
}
