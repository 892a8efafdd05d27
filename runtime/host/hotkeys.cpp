/*
 * Keeps one table of key bindings, s_actions, which a load rebuilds and the match, held-key and
 * label functions read. A load runs in a fixed order: clear the table, let the file fill the
 * actions it names, then give defaults to those it left alone. Key events are tested by keycode or
 * scancode and held keys by scancode alone, both under the same modifier rule. Gamepad shortcuts
 * take a separate path: a numeric code is decoded against player 1's pad on each call, and a
 * per-slot bit mask decides whether one button alone is enough.
 */
#include "runtime/host/hotkeys.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include "psx_mod_plugin.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/savestate_presenters.h"
#include "runtime/platform/key_names.h"

// The three nonzero codes below are chords with Back: 1272 - 1000 = 272 = 16 + 256, so button 4
// (Back) with button 8 (right stick).
i32 g_hotkey_pad_rewind = 1272;
i32 g_hotkey_pad_save_state_menu = 2040;
i32 g_hotkey_pad_fast_forward = 1528;
// Zero means no shortcut, since hotkey_shortcut_down answers 0 for it.
i32 g_hotkey_pad_fast_forward_toggle = 0;
// No bit is set at start, so a single-button code needs Back until psx_mod_allow_direct_shortcut
// sets the bit of its slot.
u32 g_direct_shortcut_allowed = 0;
u32 g_p1_claim_latched = 0;
u32 g_p1_claimed_buttons = 0;
int g_rewind_enabled = 0;

namespace {

// The keycode follows the keyboard layout and the scancode the physical key; both are kept so that
// an event can match by either.
struct Binding {
    i32 keycode;
    i32 scancode;
    u32 mods;
};
// A count of 0 with unbound false means the file said nothing about the action, the one state that
// apply_defaults fills.
struct Action {
    Binding b[k_host_action_bindings];
    int count;
    bool unbound;  // the file named the action with nothing usable
};
Action s_actions[k_host_actions];

constexpr u32 k_shift = KMOD_LSHIFT | KMOD_RSHIFT;
constexpr u32 k_ctrl = KMOD_LCTRL | KMOD_RCTRL;
constexpr u32 k_alt = KMOD_LALT | KMOD_RALT;

// Indexed by HostAction, so the order here must follow the enum.
const char* const k_names[k_host_actions] = {
    "Fullscreen", "Turbo",      "VolumeUp",     "VolumeDown", "DisplayPerf", "Rewind",    "SaveStateMenu",
    "Scanlines",  "TurboToggle", "CaptureMark", "OpenLauncher", "QuickSave", "QuickLoad", "AnalogMode"};

struct Default {
    int action;
    SDL_KeyCode key;
    SDL_Scancode sc;
    u32 mods;
};
// Rows of one action are added in this order and host_keymap_label shows the first, so Fullscreen
// is labelled with Alt+Return rather than Ctrl+F.
const Default k_defaults[] = {
    {k_action_fullscreen, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT},
    {k_action_fullscreen, SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL},
    {k_action_turbo, SDLK_TAB, SDL_SCANCODE_TAB, 0},
    {k_action_volume_up, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0},
    {k_action_volume_down, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0},
    {k_action_display_perf, SDLK_f, SDL_SCANCODE_F, 0},
    {k_action_rewind, SDLK_F8, SDL_SCANCODE_F8, 0},
    {k_action_save_state_menu, SDLK_F7, SDL_SCANCODE_F7, 0},
    {k_action_scanlines, SDLK_F6, SDL_SCANCODE_F6, 0},
    {k_action_turbo_toggle, SDLK_F9, SDL_SCANCODE_F9, 0},
    {k_action_capture_mark, SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL},
    {k_action_open_launcher, SDLK_l, SDL_SCANCODE_L, KMOD_LCTRL},
    {k_action_open_launcher, SDLK_F10, SDL_SCANCODE_F10, 0},
    {k_action_quick_save, SDLK_F5, SDL_SCANCODE_F5, 0},
    {k_action_quick_load, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT},
    {k_action_analog_mode, SDLK_F3, SDL_SCANCODE_F3, 0},
};

// Left and right keys of a kind count as the same, and Num Lock and Caps Lock are ignored. An
// extra modifier fails the match, which keeps Ctrl+F (Fullscreen) apart from plain F
// (DisplayPerf).
bool mods_match(u32 a, u32 b) {
    return ((a & k_shift) != 0) == ((b & k_shift) != 0) && ((a & k_ctrl) != 0) == ((b & k_ctrl) != 0) &&
           ((a & k_alt) != 0) == ((b & k_alt) != 0);
}

// Bindings past the limit are dropped silently, so the earliest ones win.
void add(Action& a, const Binding& b) {
    if (a.count < k_host_action_bindings) a.b[a.count++] = b;
}

void apply_defaults() {
    for (int i = 0; i < k_host_actions; ++i) {
        Action& a = s_actions[i];
        // Defaults never mix with keys from the file, and an action the file left unbound stays
        // without a key.
        if (a.count > 0 || a.unbound) continue;
        for (const Default& d : k_defaults)
            if (d.action == i) add(a, Binding{d.key, d.sc, d.mods});
    }
}

const char* const k_space = " \t\r\n";

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(k_space);
    // Blank text must leave here: substr throws when its start is npos.
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(k_space);
    return s.substr(a, b - a + 1);
}

bool starts_nocase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

void read_value(Action& a, std::string value) {
    // Each line starts the action afresh, so when the file names an action twice the last line
    // wins.
    a.count = 0;
    a.unbound = false;
    if (value.size() > 255) value.resize(255);
    size_t start = 0;
    // The test is <= so that an empty value still passes once, as one empty token; after the last
    // token start is size + 1 and the loop ends.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string tok = trim(value.substr(start, comma - start));
        start = comma + 1;
        if (tok.empty() || strcasecmp(tok.c_str(), "(unbound)") == 0 || strcasecmp(tok.c_str(), "None") == 0) continue;
        u32 mods = 0;
        // Prefixes may come in any order: "ctrl+shift+F" sets both flags and leaves "F" for the
        // key lookup.
        for (bool more = true; more;) {
            more = false;
            if (starts_nocase(tok, "Shift+")) {
                mods |= KMOD_LSHIFT;
                tok.erase(0, 6);
                more = true;
            } else if (starts_nocase(tok, "Ctrl+")) {
                mods |= KMOD_LCTRL;
                tok.erase(0, 5);
                more = true;
            } else if (starts_nocase(tok, "Alt+")) {
                mods |= KMOD_LALT;
                tok.erase(0, 4);
                more = true;
            }
        }
        tok = trim(tok);
        const SDL_Keycode key = SDL_GetKeyFromName(tok.c_str());
        if (key != SDLK_UNKNOWN) {
            // If SDL knows no scancode by this name it returns 0; the binding then works for key
            // events but not in host_keymap_down.
            add(a, Binding{key, SDL_GetScancodeFromName(tok.c_str()), mods});
            continue;
        }
        // A key without a name of its own is kept by number ("Scancode <n>"); it matches by
        // scancode whatever the layout gives it.
        if (const i32 sc = psx_key_code(tok.c_str())) {
            SDL_Keycode sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
            // The layout may give this key no symbol; a keycode built from the scancode keeps
            // SDLK_UNKNOWN out of the table, where it would match other symbol-less keys.
            if (sym == SDLK_UNKNOWN) sym = SDL_SCANCODE_TO_KEYCODE(sc);
            add(a, Binding{sym, sc, mods});
            continue;
        }
        std::fprintf(stderr, "host_keymap: unknown key '%s'\n", tok.c_str());
    }
    // A line with no usable key, such as "Rewind =" or an unknown name, turns the action off
    // instead of restoring its default.
    if (a.count == 0) a.unbound = true;
}

void read_file(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    char line[512];
    bool in_keymap = false;
    for (;;) {
        // A line ends at its line feed, as the launcher's reader and writer find it: a NUL byte
        // only ends the text read of it, so nothing after one is read as a line of its own. The
        // rest of an overlong line is dropped.
        size_t len = 0;
        // End of file is tested before a line begins, so a last line without a line feed is still
        // processed.
        int c = std::fgetc(f);
        if (c == EOF) break;
        for (; c != EOF && c != '\n'; c = std::fgetc(f))
            if (len < sizeof line - 1) line[len++] = static_cast<char>(c);
        line[len] = '\0';
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '[') {
            std::string name(p + 1);
            const size_t close = name.find(']');
            if (close != std::string::npos) name.resize(close);
            // The whole section name must match, ignoring case. Entries ahead of the first section
            // are skipped because in_keymap starts false.
            in_keymap = strcasecmp(name.c_str(), "KeyMap") == 0;
            continue;
        }
        if (*p == 0 || *p == '\r' || *p == '\n' || *p == '#' || *p == ';' || !in_keymap) continue;
        // The first '=' splits the line, so "Turbo = =" binds the equals key.
        const char* eq = std::strchr(p, '=');
        if (!eq) continue;
        const std::string name = trim(std::string(p, eq));
        for (int i = 0; i < k_host_actions; ++i) {
            if (strcasecmp(name.c_str(), k_names[i]) == 0) {
                read_value(s_actions[i], trim(eq + 1));
                break;
            }
        }
    }
    std::fclose(f);
}

bool regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* word_for(char c) {
    switch (c) {
        case '"': case '\'': return "APOS";
        case '+': return "PLUS";
        case ',': case '<': return "COMMA";
        case '-': case '_': return "MINUS";
        case '.': case '>': return "DOT";
        case '/': case '?': return "SLASH";
        case ':': case ';': return "SEMI";
        case '=': return "EQUAL";
        case '[': case '{': return "LBRK";
        case '\\': case '|': return "BSLH";
        case ']': case '}': return "RBRK";
        case '`': case '~': return "GRAVE";
        default: return nullptr;
    }
}

// Shortcut codes can name buttons up to 25; those beyond SDL's own range read as not held.
bool button(SDL_GameController* pad, int b) {
    return b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX &&
           SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0;
}

}  // namespace

void host_keymap_load(const char* path) {
    for (Action& a : s_actions) a = Action{};
    if (path && *path) read_file(path);
    apply_defaults();
}

void load_host_keymap(const char* exe_path) {
    std::string chosen;
    if (exe_path && *exe_path) {
        std::error_code ec;
        // Asks the system for the running executable's real path; exe_path is only the fallback
        // when that link can't be read.
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) exe = std::filesystem::absolute(exe_path, ec);
        const std::string beside = (exe.parent_path() / "config.ini").string();
        if (regular_file(beside)) chosen = beside;
    }
    if (chosen.empty() && regular_file("config.ini")) chosen = "config.ini";
    host_keymap_load(chosen.c_str());
}

bool host_keymap_match_event(int action, i32 keycode, i32 scancode, u32 modifiers) {
    if (action < 0 || action >= k_host_actions) return false;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; ++i) {
        const Binding& b = a.b[i];
        // A scancode below 1 means the caller has none, so the keycode alone decides.
        const bool key = scancode >= 1 ? (b.keycode == keycode || b.scancode == scancode) : b.keycode == keycode;
        if (key && mods_match(b.mods, modifiers)) return true;
    }
    return false;
}

bool host_keymap_match(int action, i32 keycode, u32 modifiers) {
    return host_keymap_match_event(action, keycode, 0, modifiers);
}

bool host_keymap_down(int action, const u8* keys, u32 modifiers) {
    if (!keys || action < 0 || action >= k_host_actions) return false;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; ++i) {
        const i32 sc = a.b[i].scancode;
        // Scancode 0 stands for no physical key, and 511 is the last index of the state array.
        if (sc >= 1 && sc <= 511 && keys[sc] && mods_match(a.b[i].mods, modifiers)) return true;
    }
    return false;
}

void host_keymap_label(int action, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    if (action < 0 || action >= k_host_actions) return;
    const Action& a = s_actions[action];
    if (a.count == 0) {
        // After a load every action has a binding or is unbound, so these fixed labels serve only
        // calls made before the first load.
        if (!a.unbound && action == k_action_rewind) std::snprintf(buffer, size, "F8");
        if (!a.unbound && action == k_action_save_state_menu) std::snprintf(buffer, size, "F7");
        return;
    }
    std::string text;
    if (a.b[0].mods & k_ctrl) text += "Ctrl+";
    if (a.b[0].mods & k_alt) text += "Alt+";
    if (a.b[0].mods & k_shift) text += "Shift+";
    const char* name = SDL_GetKeyName(a.b[0].keycode);
    if (!name || !*name) {
        text += "?";
    } else if (name[1] == 0 && word_for(name[0])) {
        text += word_for(name[0]);
    } else {
        for (const char* p = name; *p; ++p) {
            const char c = *p;
            if (c >= 'a' && c <= 'z') {
                text += static_cast<char>(c - 'a' + 'A');
            } else if (c >= ' ' && c <= 'Z') {
                text += c;
            } else {
                text += '?';
            }
        }
    }
    std::snprintf(buffer, size, "%s", text.c_str());
}

int hotkey_shortcut_down(int slot, i32 code) {
    SDL_GameController* pad = g_players[0].gamepad;
    if (!pad || code <= 0) return 0;
    const bool back = button(pad, SDL_CONTROLLER_BUTTON_BACK);
    // Codes 1 to 26 mean Back plus button code - 1; 27 to 99 are never down.
    if (code <= 99) return back && code - 1 <= 25 && button(pad, code - 1) ? 1 : 0;
    if (code <= 111) {
        if (!back) return 0;
        // Two codes share each axis: 100 and 101 both give axis 0, and 110 and 111 give axis 5.
        const int v = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(code / 2 - 50));
        return (code & 1) ? (v > 16000 ? 1 : 0) : (v < -16000 ? 1 : 0);
    }
    // Keeps the mask below nonzero: the smallest code that passes, 1001, gives mask 1, which is
    // button 0.
    if (code <= 1000) return 0;
    const u32 mask = static_cast<u32>(code - 1000);
    if (mask >> 26) return 0;  // no such buttons
    for (int b = 0; b < 26; ++b)
        if ((mask & (1u << b)) && !button(pad, b)) return 0;
    // Clearing the lowest set bit leaves something only for two or more buttons, and such a chord
    // needs neither Back nor permission.
    if ((mask & (mask - 1)) != 0) return 1;
    bool direct = slot >= 0 && slot <= 3 && (g_direct_shortcut_allowed & (1u << slot));
    // Rewind by one button also needs rewind enabled and the title not blocked; otherwise it still
    // works together with Back.
    if (slot == 0) direct = direct && g_rewind_enabled && !savestate_presenters().rewind_title_blocked();
    return direct || back ? 1 : 0;
}

// Returns 1 when the slot is accepted. Slots above 3 are refused before the shift, and repeating a
// call changes nothing.
int psx_mod_allow_direct_shortcut(u32 slot) {
    if (slot > 3) return 0;
    g_direct_shortcut_allowed |= 1u << slot;
    return 1;
}
