/*
 * Holds the keyboard and gamepad bindings in one process-wide table and mirrors it in a text file.
 * The first valid access fills the table with defaults and lays the file's lines over them; after
 * that, reads come from memory. A set or a reset changes the table and rewrites the whole file
 * straight away. The path given to later calls decides where a save goes but does not cause
 * another load; only rui_n64_binds_init reads again.
 */
#include "launcher/n64_binds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

// The position here is the input index used by both default tables and by callers, so Z is 2 in
// all of them. Reordering the names would attach the defaults to other inputs.
const char* const kN64InputKey[k_n64_inputs] = {
    "A",       "B",         "Z",         "START",      "DPAD_UP",  "DPAD_DOWN",  "DPAD_LEFT",  "DPAD_RIGHT",  "L",
    "R",       "C_UP",      "C_DOWN",    "C_LEFT",     "C_RIGHT",  "STICK_UP",   "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
};

namespace {

struct N64Bind {
    int kind;
    int value;
};

using N64Device = N64Bind[k_n64_inputs][k_n64_slots];

constexpr N64Bind k_n64_none{0, -1};

// One row per input in kN64InputKey order, each {slot 0, slot 1}. The third row gives Z scancode
// 225 and, as its second key, 44.
const N64Device kN64DefaultsKb = {
    {{1, 27}, k_n64_none},  {{1, 29}, k_n64_none}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, k_n64_none},
    {{1, 81}, k_n64_none},  {{1, 80}, k_n64_none}, {{1, 79}, k_n64_none},   {{1, 20}, k_n64_none},  {{1, 8}, k_n64_none},
    {{1, 12}, k_n64_none},  {{1, 14}, k_n64_none}, {{1, 13}, k_n64_none},   {{1, 15}, k_n64_none},  {{1, 26}, k_n64_none},
    {{1, 22}, k_n64_none},  {{1, 4}, k_n64_none},  {{1, 7}, k_n64_none},
};
// Opposite directions share an axis and differ in kind: C_UP is {4, 3} and C_DOWN is {3, 3}, which
// are axis 3 minus and plus.
const N64Device kN64DefaultsPad = {
    {{2, 0}, k_n64_none},  {{2, 1}, k_n64_none},  {{3, 4}, {3, 5}},  {{2, 6}, k_n64_none},  {{2, 11}, k_n64_none}, {{2, 12}, k_n64_none},
    {{2, 13}, k_n64_none}, {{2, 14}, k_n64_none}, {{2, 9}, k_n64_none},  {{2, 10}, k_n64_none}, {{4, 3}, k_n64_none},  {{3, 3}, k_n64_none},
    {{4, 2}, k_n64_none},  {{3, 2}, k_n64_none},  {{4, 1}, k_n64_none},  {{3, 1}, k_n64_none},  {{4, 0}, k_n64_none},  {{3, 0}, k_n64_none},
};

// Field words of kinds 1..7.
const char* const k_n64_words[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Every line starts with '#', so the reader skips it. Each save writes this text afresh, and
// comments added to the file by hand are lost.
const char k_n64_header[] =
    "# FenwoldPort input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

N64Device s_n64_binds[k_n64_devices];
// Set even when the file cannot be opened, so a missing file means defaults and is not tried again
// on each access.
bool s_n64_init = false;

const char* nb_path(const char* path) { return path && *path ? path : "input.cfg"; }

void nb_defaults() {
    std::memcpy(s_n64_binds[0], kN64DefaultsKb, sizeof(N64Device));
    std::memcpy(s_n64_binds[1], kN64DefaultsPad, sizeof(N64Device));
}

// A decimal number filling the whole text.
bool nb_number(const char* s, int* out) {
    if (!*s) return false;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // strtol would accept leading blanks and a plus sign; the first-character test refuses them,
    // so " 5" and "+5" fail. A lone "-" fails because nothing was consumed.
    if (*end || v < -2147483647L || v > 2147483647L || !(*s == '-' || (*s >= '0' && *s <= '9'))) return false;
    *out = static_cast<int>(v);
    return true;
}

int nb_input(const std::string& name) {
    for (int i = 0; i < k_n64_inputs; ++i)
        if (name == kN64InputKey[i]) return i;
    return -1;
}

// Applies one line to the table, or ignores it whole when any part is malformed. "pad.Z.1=axis-:3"
// becomes device 1, input 2, slot 1 and the binding {4, 3}.
void nb_parse_line(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string lhs = line.substr(0, eq), field = line.substr(eq + 1);
    // Splitting at the first and last dot leaves any further dot inside the input name, where it
    // matches nothing.
    const size_t d1 = lhs.find('.'), d2 = lhs.rfind('.');
    if (d1 == std::string::npos || d1 == d2) return;
    const std::string dev = lhs.substr(0, d1);
    const int device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    const int input = nb_input(lhs.substr(d1 + 1, d2 - d1 - 1));
    int slot = -1;
    if (device < 0 || input < 0 || !nb_number(lhs.c_str() + d2 + 1, &slot) || slot < 0 || slot > 1) return;
    N64Bind b = k_n64_none;
    if (field != "none") {
        const size_t colon = field.find(':');
        if (colon == std::string::npos) return;
        const std::string word = field.substr(0, colon);
        int kind = 0;
        // Starts at 1, so "none:5" finds no kind and is refused; "none" counts only as the entire
        // field.
        for (int k = 1; k < 8; ++k)
            if (word == k_n64_words[k]) kind = k;
        if (kind == 0 || !nb_number(field.c_str() + colon + 1, &b.value)) return;
        b.kind = kind;
    }
    // Nothing is stored before this point, so a bad line keeps the earlier binding. A good
    // "pad.Z.0=button:4" also drops Z's default second source, axis 5.
    s_n64_binds[device][input][slot] = b;
    // A slot-0 line starts the input afresh: its slot 1 counts only from a later line.
    if (slot == 0) s_n64_binds[device][input][1] = k_n64_none;
}

void nb_load(const char* path) {
    nb_defaults();
    s_n64_init = true;
    // Binary mode keeps any carriage return in the line; nb_parse_line strips it.
    FILE* f = std::fopen(nb_path(path), "rb");
    if (!f) return;
    std::string line;
    while (bind_text::read_line(f, &line)) nb_parse_line(line);
    std::fclose(f);
}

void nb_ensure(const char* path) {
    if (!s_n64_init) nb_load(path);
}

void nb_save(const char* path) {
    std::string text = k_n64_header;
    char line[128];
    // Slot 0 is written before slot 1 because the reader clears slot 1 on meeting a slot-0 line;
    // the reverse order would lose second bindings.
    for (int d = 0; d < k_n64_devices; ++d)
        for (int i = 0; i < k_n64_inputs; ++i)
            for (int s = 0; s < k_n64_slots; ++s) {
                const N64Bind& b = s_n64_binds[d][i][s];
                // A cleared slot is written too, so it stays cleared after the next load.
                if (b.kind >= 1 && b.kind <= 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", d ? "pad" : "kb", kN64InputKey[i], s,
                                  k_n64_words[b.kind], b.value);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", d ? "pad" : "kb", kN64InputKey[i], s);
                text += line;
            }
    std::string error;
    // A failed write is only reported. The table keeps the change, and the next successful save
    // carries it to the file.
    if (!psx::atomic_write_file(nb_path(path), text, &error))
        std::fprintf(stderr, "halcyne: %s not written: %s\n", nb_path(path), error.c_str());
}

}  // namespace

void rui_n64_binds_init(const char* path) { nb_load(path); }

void rui_n64_binds_get(const char* path, int device, int input, int slot, int* kind, int* value) {
    N64Bind b = k_n64_none;
    // Arguments out of range skip the load as well and give {0, -1}. Either output pointer may be
    // null.
    if (device >= 0 && device < k_n64_devices && input >= 0 && input < k_n64_inputs && slot >= 0 &&
        slot < k_n64_slots) {
        nb_ensure(path);
        b = s_n64_binds[device][input][slot];
    }
    if (kind) *kind = b.kind;
    if (value) *value = b.value;
}

void rui_n64_binds_set(const char* path, int device, int input, int slot, int kind, int value) {
    if (device < 0 || device >= k_n64_devices || input < 0 || input >= k_n64_inputs || slot < 0 ||
        slot >= k_n64_slots)
        return;
    // Loading comes first because the save writes the whole table; otherwise a first call would
    // replace the file's other bindings.
    nb_ensure(path);
    // Clearing ignores the given value and stores -1, the same pair a reload of "none" gives.
    // Other kinds are stored unchecked, and nb_save writes those outside 1..7 as "none".
    s_n64_binds[device][input][slot] = kind == 0 ? k_n64_none : N64Bind{kind, value};
    nb_save(path);
}

void rui_n64_binds_reset_device(const char* path, int device) {
    if (device < 0 || device >= k_n64_devices) return;
    nb_ensure(path);
    // Only this device's block is replaced; the other device goes back to the file with its
    // current bindings.
    std::memcpy(s_n64_binds[device], device == 0 ? kN64DefaultsKb : kN64DefaultsPad, sizeof(N64Device));
    nb_save(path);
}

void rui_n64_binds_label(int kind, int value, char* out, int size) {
    static const char* const k_buttons[15] = {"A",  "B",  "X",  "Y",  "Back",     "Guide",      "Start",      "L3",
                                              "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    // Axes 4 and 5 are the triggers and read the same in both tables; only the stick axes 0 to 3
    // change with direction.
    static const char* const k_axes_plus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                               "R-Stick Down",  "LT",           "RT"};
    static const char* const k_axes_minus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                                "R-Stick Up",   "LT",         "RT"};
    // Declared outside the switch because t may point into it until the final copy.
    char text[64];
    // A dash in UTF-8, left in place for kind 0 and for unknown kinds.
    const char* t = "\xE2\x80\x94";
    switch (kind) {
    case 1: {
        const char* name =
            value > 0 && value < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(value)) : nullptr;
        // SDL returns an empty string for a scancode without a name, so that case falls back to
        // the number, as in "Key 600" for one out of range.
        if (name && *name) {
            t = name;
        } else {
            std::snprintf(text, sizeof text, "Key %d", value);
            t = text;
        }
        break;
    }
    case 2: t = value >= 0 && value < 15 ? k_buttons[value] : "Button"; break;
    case 3: t = value >= 0 && value < 6 ? k_axes_plus[value] : "Axis+"; break;
    case 4: t = value >= 0 && value < 6 ? k_axes_minus[value] : "Axis-"; break;
    case 5: std::snprintf(text, sizeof text, "Btn %d", value), t = text; break;
    case 6: std::snprintf(text, sizeof text, "Axis %d+", value), t = text; break;
    case 7: std::snprintf(text, sizeof text, "Axis %d-", value), t = text; break;
    default: break;
    }
    bind_text::copy_out(out, size, t);
}

void rui_n64_binds_forget_for_tests() {
    s_n64_init = false;
    nb_defaults();
}
