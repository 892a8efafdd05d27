/*
 * Holds the key codes of eight players in one table, reads and writes them as keybinds.ini, and
 * turns a snapshot of held keys into a pad word. Init settles the path, then either loads the file
 * over the table or writes the table out. Setting and resetting change only memory, so a change
 * reaches the disk at the next save. Public functions map the caller's player number to a row
 * through gk_player, while the section reader yields rows directly. The state is plain statics
 * without a lock.
 */
#include "launcher/keybinds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/key_names.h"
#include "runtime/platform/atomic_file.h"

namespace {

// The position in this list is the button number, and the default codes, the pad bits and the
// columns of s_binds follow the same order. The names are also the keys of the file and must stay
// lower case, because gk_load folds what it reads before comparing.
const char* const s_buttons[k_generic_kb_buttons] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right", "l2", "r2", "l3", "r3",
};
// SDL scancodes: 27 is X, so "a" starts on X, and the two zeros leave l3 and r3 unbound. The first
// two rows of s_binds repeat these numbers, so a change belongs in both places.
const i32 s_default_binds[k_generic_kb_buttons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

const char k_gk_header[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// The pad word's bit per button (-1: not part of it).
const int k_gk_pad_word_bit[k_generic_kb_buttons] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};

// The name must be lower case and shorter than 32 characters, or the folded copy in gk_code can
// never equal it.
struct GkKeyAlias {
    const char* name;
    i32 code;
};
const GkKeyAlias k_gk_key_aliases[] = {
    {"enter", 40},   {"return", 40},     {"tab", 43},    {"space", 44},  {"lshift", 225},  {"rshift", 229},
    {"lctrl", 224},  {"rctrl", 228},     {"backslash", 49}, {"escape", 41}, {"esc", 41}, {"backspace", 42},
};

char s_ini_path[512];
// Rows are players counted from 0. The six rows not listed start as zeros, which means unbound.
i32 s_binds[k_generic_kb_players][k_generic_kb_buttons] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
};
unsigned s_extra_named;  // bit 0: player 3 ... bit 5: player 8

// 2 gives row 1, 8 gives row 7, and 0, 1, 9 or -3 give row 0, so the result can index s_binds
// without a further check.
int gk_player(int player) { return player >= 2 && player <= 8 ? player - 1 : 0; }

bool gk_button(int button) { return button >= 0 && button < k_generic_kb_buttons; }

const char* gk_path() { return s_ini_path[0] ? s_ini_path : "keybinds.ini"; }

// SDL's name where it reads back as the key (a value holds one key, so a comma is a name too),
// else "Scancode <n>"; "None" for 0.
std::string gk_key_name(i32 code) {
    const std::string text = psx_key_text(code, /*comma_ok=*/true);
    return text.empty() ? "None" : text;
}

// An unknown name ends as 0, so a misspelt key unbinds its button instead of keeping the previous
// code.
i32 gk_code(const std::string& value) {
    if (const i32 code = psx_key_code(value.c_str())) return code;
    char low[32];
    size_t n = 0;
    for (; n < value.size() && n + 1 < sizeof low; ++n) low[n] = bind_text::lower(value[n]);
    low[n] = '\0';
    for (const GkKeyAlias& a : k_gk_key_aliases)
        if (std::strcmp(low, a.name) == 0) return a.code;
    return 0;
}

// The player a section names (0-based), or -1: "player1", "player2", "player3".."player8".
int gk_section_player(const std::string& name) {
    if (name == "player1") return 0;
    if (name == "player2") return 1;
    // The exact length keeps "player33" out, and subtracting '1' turns '3' into row 2.
    if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '3' && name[6] <= '8')
        return name[6] - '1';
    return -1;
}

void gk_load(FILE* f) {
    std::string raw;
    // Bindings are dropped while this is -1: before the first section and under a section whose
    // name is not known.
    int player = -1;
    while (bind_text::read_line(f, &raw)) {
        const std::string line = bind_text::trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // For "[player1]" the bracket is at 8, so 7 characters are taken. Without a closing
            // bracket the rest of the line is the name.
            player = gk_section_player(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (player >= 2) s_extra_named |= 1u << (player - 2);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || player < 0) continue;
        std::string key = bind_text::trim(line.substr(0, eq));
        const std::string value = bind_text::trim(line.substr(eq + 1));
        for (char& c : key) c = bind_text::lower(c);
        for (int b = 0; b < k_generic_kb_buttons; ++b)
            if (key == s_buttons[b]) {
                s_binds[player][b] = value.empty() ? 0 : gk_code(value);
                break;
            }
    }
}

bool gk_any_bound(int p) {
    for (int b = 0; b < k_generic_kb_buttons; ++b)
        if (s_binds[p][b]) return true;
    return false;
}

}  // namespace

void recompui_keybinds_init(const char* path) {
    const char* slash = nullptr;
    if (path)
        for (const char* c = path; *c; ++c)
            if (*c == '/' || *c == '\\') slash = c;
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    // 498 characters of folder, 12 of "keybinds.ini" and the terminator make 511, which fits the
    // 512 bytes of s_ini_path.
    if (slash && folder <= 498)
        std::snprintf(s_ini_path, sizeof s_ini_path, "%.*skeybinds.ini", static_cast<int>(folder), path);
    else
        std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    // The named sections belong to the file about to be read. The codes are not cleared, so
    // buttons it leaves out keep theirs.
    s_extra_named = 0;
    FILE* f = std::fopen(s_ini_path, "rb");
    if (!f) {
        recompui_keybinds_save();
        return;
    }
    gk_load(f);
    std::fclose(f);
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
}

i32 recompui_keybinds_get_button(int player, int button) {
    return gk_button(button) ? s_binds[gk_player(player)][button] : 0;
}

void recompui_keybinds_set_button(int player, int button, i32 code) {
    if (gk_button(button)) s_binds[gk_player(player)][button] = code;
}

void recompui_keybinds_reset_player(int player) {
    const int p = gk_player(player);
    if (p < 2)
        std::memcpy(s_binds[p], s_default_binds, sizeof s_default_binds);
    else
        std::memset(s_binds[p], 0, sizeof s_binds[p]);
}

void recompui_keybinds_save() {
    if (!s_ini_path[0]) std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");
    std::string t = k_gk_header;
    char line[128];
    for (int p = 0; p < k_generic_kb_players; ++p) {
        // Players 1 and 2 are always written, the others only if the file named them or a button
        // is bound.
        if (p >= 2 && !(s_extra_named & (1u << (p - 2))) && !gk_any_bound(p)) continue;
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        t += line;
        for (int b = 0; b < k_generic_kb_buttons; ++b) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", s_buttons[b], gk_key_name(s_binds[p][b]).c_str());
            t += line;
        }
        t += "\n";
    }
    // Through a temporary file: a crash or a full disk keeps the old bindings.
    if (psx::atomic_write_file(gk_path(), t, nullptr)) std::printf("[Keybinds] Wrote %s\n", s_ini_path);
}

// Points into the live table, so later changes show through it.
const i32* recompui_keybinds_get() { return s_binds[0]; }

int recompui_keybinds_button_count() { return k_generic_kb_buttons; }

const char* recompui_keybinds_button_name(int index) { return gk_button(index) ? s_buttons[index] : "?"; }

u32 recompui_keybinds_read_player(const u8* key_state, int player) {
    if (!key_state) return 0;
    const int p = gk_player(player);
    u32 word = 0;
    for (int b = 0; b < k_generic_kb_buttons; ++b) {
        const i32 code = s_binds[p][b];
        // Skips buttons without a pad bit, where the shift would be negative, and codes that would
        // index outside key_state, since the setter stores any number. With Z held, code 29 is "b"
        // and sets bit 11.
        if (k_gk_pad_word_bit[b] < 0 || code <= 0 || code >= SDL_NUM_SCANCODES) continue;
        if (key_state[code]) word |= 1u << k_gk_pad_word_bit[b];
    }
    return word;
}

void recompui_keybinds_forget_for_tests() {
    s_ini_path[0] = '\0';
    s_extra_named = 0;
    std::memset(s_binds, 0, sizeof s_binds);
    recompui_keybinds_reset_player(1);
    recompui_keybinds_reset_player(2);
}
