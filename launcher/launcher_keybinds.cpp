/*
 * Keeps a primary and an alternate code table in memory and mirrors both to an ini text file. The
 * get, set, save and reset calls go through kb_ensure, which loads the tables on first use; each
 * accepted change then rewrites the whole file. Loading starts from the defaults and lays the
 * file's lines over them, so a partial file still gives a full set. Names become codes through the
 * runtime's key names first, then a small fallback table. psx_kb_write_ini loads nothing itself,
 * so it must follow a load or it would write zeros.
 */
#include "launcher/launcher_keybinds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/key_names.h"
#include "runtime/platform/atomic_file.h"

const char* const kPsxKbKeyName[k_psx_kb_controls] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right",
};
// The left stick repeats the codes 82, 81, 80, 79 of the first four controls, so the same code on
// two controls is a normal state. The right stick starts unbound.
const i32 kPsxDefaults[k_psx_kb_controls] = {82, 81, 80, 79, 4,  22, 27,  29, 20, 8,  26, 21,
                                             23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};
const char* const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

namespace {

i32 s_psx_binds[k_psx_kb_players][k_psx_kb_controls];
i32 s_psx_binds_alt[k_psx_kb_players][k_psx_kb_controls];
// Set only at the end of a load, including one that found no file, so a missing file is not looked
// for again on every call.
bool s_psx_binds_init = false;

const char* kb_path(const char* path) { return path && *path ? path : "keybinds.ini"; }

bool kb_in_range(int player, int button) {
    return player >= 0 && player < k_psx_kb_players && button >= 0 && button < k_psx_kb_controls;
}

// Overwrites both rows of the player: the alternates go to 0 along with the primaries returning to
// their defaults.
void kb_defaults(int player) {
    std::memcpy(s_psx_binds[player], kPsxDefaults, sizeof kPsxDefaults);
    std::memset(s_psx_binds_alt[player], 0, sizeof s_psx_binds_alt[player]);
}

void kb_ensure(const char* path) {
    if (!s_psx_binds_init) rui_psx_binds_init(path);
}

std::string kb_code_name(i32 code) {
    // 513 gives index 0, "Mouse1", and 517 gives index 4, "Mouse5"; other codes are named by the
    // runtime, and a code without a name is written as "None".
    if (code >= 513 && code <= 517) return kMouseNames[code - 513];
    const std::string text = psx_key_text(code);
    return text.empty() ? "None" : text;
}

using bind_text::lower;
using bind_text::trim;

i32 kb_code(const std::string& part) {
    if (part.empty()) return 0;
    // A result of 0 means the runtime does not know the name, so the fallback table is asked next.
    // A name unknown to both ends as 0, unbound.
    if (const i32 code = psx_key_code(part.c_str())) return code;
    return psx_kb_name_to_scancode(part.c_str());
}

// The keys that only the PlayStation layout has: a file without any of them is another
// console's keyboard layout under the same name.
bool kb_counts(int control) { return (control >= 4 && control <= 8) || control == 10 || control >= 16; }

// The player of a "[player<n>]" line, 0..4, or -1.
int kb_section_player(const std::string& line) {
    // The caller has already seen '[' at position 0, so the rest starts at 1. A missing ']' is
    // tolerated: the whole rest is then the name.
    std::string name = line.substr(1);
    const size_t close = name.find(']');
    if (close != std::string::npos) name.resize(close);
    if (name.compare(0, 6, "player") != 0 || name.size() < 7 || name[6] < '0' || name[6] > '9') return -1;
    int n = 0;
    // The n <= 5 test stops the loop once the number is too large, so a long row of digits cannot
    // overflow: "player12" goes 1, 12, stop, and gives -1, while "player3" gives 2.
    for (size_t i = 6; i < name.size() && name[i] >= '0' && name[i] <= '9' && n <= 5; ++i) n = n * 10 + (name[i] - '0');
    return n >= 1 && n <= 5 ? n - 1 : -1;
}

}  // namespace

void rui_psx_binds_init(const char* path) {
    path = kb_path(path);
    for (int p = 0; p < k_psx_kb_players; ++p) kb_defaults(p);
    FILE* f = std::fopen(path, "r");
    if (!f) {
        // Writes the defaults just put in the tables. The writer does not call kb_ensure, so this
        // cannot loop back into the load while the flag is still false.
        psx_kb_write_ini(path);
        s_psx_binds_init = true;
        return;
    }
    int player = -1;
    int counted = 0;
    std::string raw;
    while (bind_text::read_line(f, &raw)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // An unknown section gives -1, which makes the loop drop its lines until the next
            // valid section.
            player = kb_section_player(line);
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        for (char& c : key) c = lower(c);
        int control = -1;
        for (int i = 0; i < k_psx_kb_controls && control < 0; ++i)
            if (key == kPsxKbKeyName[i]) control = i;
        if (control < 0) continue;
        const std::string value = trim(line.substr(eq + 1));
        const size_t comma = value.find(',');
        // Without a comma, substr takes the whole value as the primary and the alternate becomes
        // 0. "W, Mouse1" sets both slots, the second to 513.
        s_psx_binds[player][control] = kb_code(trim(value.substr(0, comma)));
        s_psx_binds_alt[player][control] = comma == std::string::npos ? 0 : kb_code(trim(value.substr(comma + 1)));
        // Counts the key, not its value, so a line that sets such a control to "None" still marks
        // the file as a PlayStation one.
        if (kb_counts(control)) ++counted;
    }
    std::fclose(f);
    if (counted == 0) {
        for (int p = 0; p < k_psx_kb_players; ++p) kb_defaults(p);
        psx_kb_write_ini(path);
    } else {
        // A player whose primaries are all 0 gets the default primaries back, while the alternates
        // stay as read. This changes memory only; the file shows it after the next write.
        for (auto& primaries : s_psx_binds) {
            bool any = false;
            for (i32 code : primaries) any = any || code != 0;
            if (!any) std::memcpy(primaries, kPsxDefaults, sizeof kPsxDefaults);
        }
    }
    s_psx_binds_init = true;
}

i32 rui_psx_binds_get(const char* path, int player, int button) {
    kb_ensure(path);
    return kb_in_range(player, button) ? s_psx_binds[player][button] : 0;
}

i32 rui_psx_binds_get_slot(const char* path, int player, int button, int slot) {
    kb_ensure(path);
    if (!kb_in_range(player, button)) return 0;
    return slot == 1 ? s_psx_binds_alt[player][button] : s_psx_binds[player][button];
}

void rui_psx_binds_set(const char* path, int player, int button, i32 code) {
    rui_psx_binds_set_slot(path, player, button, 0, code);
}

void rui_psx_binds_set_slot(const char* path, int player, int button, int slot, i32 code) {
    kb_ensure(path);
    if (!kb_in_range(player, button)) return;
    i32& mine = slot == 1 ? s_psx_binds_alt[player][button] : s_psx_binds[player][button];
    i32& other = slot == 1 ? s_psx_binds[player][button] : s_psx_binds_alt[player][button];
    // One control never holds the same code twice. With 26 as primary, setting the alternate to 26
    // moves it: the primary becomes 0 and the alternate 26. Other controls are not checked and may
    // share the code.
    if (code != 0 && other == code) other = 0;
    mine = code;
    psx_kb_write_ini(kb_path(path));
}

void rui_psx_binds_save(const char* path) {
    kb_ensure(path);
    psx_kb_write_ini(kb_path(path));
}

void rui_psx_binds_reset(const char* path, int player) {
    kb_ensure(path);
    if (player < 0 || player >= k_psx_kb_players) return;
    kb_defaults(player);
    psx_kb_write_ini(kb_path(path));
}

void psx_kb_write_ini(const char* path) {
    std::string t =
        "# Halcyne Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Written by videva-vi's launcher (psx_keybinds-compatible format);\n"
        "# also read/regenerated by the game's own runtime. Edit values and\n"
        "# restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names, or \"None\" to leave an input unbound.\n"
        "\n";
    char line[160];
    for (int p = 0; p < k_psx_kb_players; ++p) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        t += line;
        for (int c = 0; c < k_psx_kb_controls; ++c) {
            const i32 alt = s_psx_binds_alt[p][c];
            // An unbound alternate is left out, which the reader takes as 0 again. An unbound
            // primary is still written, as "None", so the alternate keeps its place after the
            // comma.
            if (alt != 0)
                std::snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxKbKeyName[c],
                              kb_code_name(s_psx_binds[p][c]).c_str(), kb_code_name(alt).c_str());
            else
                std::snprintf(line, sizeof line, "%-9s = %s\n", kPsxKbKeyName[c], kb_code_name(s_psx_binds[p][c]).c_str());
            t += line;
        }
        t += "\n";
    }
    // Replaced whole, never half-written; a failure keeps the old file, silently.
    psx::atomic_write_file(kb_path(path), t, nullptr);
}

i32 psx_kb_name_to_scancode(const char* name) {
    struct Fallback {
        const char* name;
        i32 code;
    };
    static const Fallback k_fallback[] = {
        {"enter", 40},   {"return", 40},    {"tab", 43},    {"space", 44},     {"lshift", 225},     {"rshift", 229},
        {"lctrl", 224},  {"rctrl", 228},    {"lalt", 226},  {"ralt", 230},     {"backslash", 49},   {"escape", 41},
        {"esc", 41},     {"backspace", 42}, {"none", 0},    {"mouse1", 513},   {"mouse2", 514},     {"mouse3", 515},
        {"mouse4", 516}, {"mouse5", 517},   {"lmb", 513},   {"mmb", 514},      {"rmb", 515},
    };
    if (!name) return 0;
    // Longer names are cut at 31 characters; the table's names are far shorter, so a cut name
    // matches none of them.
    char folded[32];
    size_t n = 0;
    for (; n < sizeof folded - 1 && name[n]; ++n)
        folded[n] = lower(name[n]);
    folded[n] = '\0';
    for (const Fallback& f : k_fallback)
        if (std::strcmp(folded, f.name) == 0) return f.code;
    return 0;
}

// Drops only the flag. The tables keep their old values until the next load, which resets every
// player before it reads the file.
void rui_psx_binds_forget_for_tests() { s_psx_binds_init = false; }
