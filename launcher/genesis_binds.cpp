/*
 * Keeps one in-memory table of keyboard codes and gamepad inputs per player and button, and
 * mirrors it into the player sections of a shared ini file. A load puts in the defaults and lays
 * the file over them; the get, set and reset functions trigger that load themselves if none has
 * happened yet. After it, reads come from memory whatever path is passed. A change goes into
 * memory first, then the file is read afresh and merged with that one player's lines, so other
 * content and the other players' sections survive.
 */
#include "launcher/genesis_binds.h"

#include <SDL_gamecontroller.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

// Indexed by button number, in the same order as the default tables below. The names are matched
// with exact case when reading and are written back after "key." and "pad.".
const char* const kGenKeyName[k_genesis_buttons] = {"Up", "Down", "Left", "Right", "A", "B",
                                                    "C",  "Start", "X",   "Y",     "Z", "Mode"};

namespace {

// The sign is -1 or 1 for an axis and 0 for other kinds; the defaults, the parser and the setter
// all hold to that.
struct GenPad {
    int kind;
    int value;
    int sign;
};

const i32 kGenDefaultKeyP1[k_genesis_buttons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const i32 kGenDefaultKeyP2[k_genesis_buttons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// Shared by all players. The values are SDL_GameControllerButton numbers, which genesis_pad_label
// casts back to get a name.
const int kGenDefaultPad[k_genesis_buttons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

i32 s_gen_key[k_genesis_players][k_genesis_buttons];
GenPad s_gen_pad[k_genesis_players][k_genesis_buttons];
bool s_gen_init = false;

// Reading and writing both go through here, so an empty path means the same file for both,
// relative to the working directory.
const char* gen_path(const char* path) { return path && *path ? path : "settings.ini"; }

bool gen_range(int player, int button) {
    return player >= 0 && player < k_genesis_players && button >= 0 && button < k_genesis_buttons;
}

// Players 3 and 4 start with no keyboard keys (code 0) but the same gamepad buttons as the others.
// The caller checks the player number.
void gen_default_player(int p) {
    for (int b = 0; b < k_genesis_buttons; ++b) {
        s_gen_key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
        s_gen_pad[p][b] = GenPad{1, kGenDefaultPad[b], 0};
    }
}

std::string gen_trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && bind_text::is_blank(s[b])) ++b;
    while (e > b && bind_text::is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One line of at most 511 characters; the rest of a longer one is dropped.
bool gen_read_line(FILE* f, std::string* out) { return bind_text::read_line(f, out, 511); }

// Names that match no button are ignored. A key value that is no number becomes 0 through atoi, so
// "key.Down = Return" leaves Down without a key instead of on its default.
void gen_parse(int player, const std::string& key, const std::string& value) {
    for (int b = 0; b < k_genesis_buttons; ++b) {
        if (key == std::string("key.") + kGenKeyName[b]) {
            s_gen_key[player][b] = static_cast<i32>(std::atoi(value.c_str()));
        } else if (key == std::string("pad.") + kGenKeyName[b]) {
            // A value of neither known form ends as kind 0, replacing the default: "hat:1" reads
            // like "none".
            GenPad pad{0, 0, 0};
            if (value.rfind("button:", 0) == 0) {
                pad = GenPad{1, std::atoi(value.c_str() + 7), 0};
            } else if (value.rfind("axis:", 0) == 0) {
                // The sign is the character after the last colon. In "axis:2:-" that is '-', while
                // atoi stops at the colon and gives 2; in "axis:5" the last colon is the one
                // before the number, '5' follows it, and the axis is positive.
                const size_t last = value.rfind(':');
                const bool minus = last + 1 < value.size() && value[last + 1] == '-';
                pad = GenPad{2, std::atoi(value.c_str() + 5), minus ? -1 : 1};
            }
            s_gen_pad[player][b] = pad;
        }
    }
}

void gen_load(const char* path) {
    for (int p = 0; p < k_genesis_players; ++p) gen_default_player(p);
    // Set before the file is opened, so a missing file counts as loaded and the defaults stand
    // without another try at each get.
    s_gen_init = true;
    FILE* f = std::fopen(gen_path(path), "rb");
    if (!f) return;
    // -1 means outside any known player section; settings there are skipped.
    int player = -1;
    std::string line;
    while (gen_read_line(f, &line)) {
        size_t b = 0;
        while (b < line.size() && bind_text::is_blank(line[b])) ++b;
        size_t e = line.size();
        while (e > b && (line[e - 1] == '\t' || line[e - 1] == '\n' || line[e - 1] == '\r' || line[e - 1] == ' ')) --e;
        const std::string text = line.substr(b, e - b);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            // A header without "]" is passed over and leaves the current player as it was, whereas
            // a complete header with another name, such as "[input.p5]", ends the player's
            // section.
            if (close == std::string::npos) continue;
            const std::string name = text.substr(1, close - 1);
            player = -1;
            for (int p = 0; p < k_genesis_players; ++p)
                if (name == "input.p" + std::to_string(p + 1)) player = p;
            continue;
        }
        const size_t eq = text.find('=');
        if (player < 0 || eq == std::string::npos) continue;
        gen_parse(player, gen_trim(text.substr(0, eq)), gen_trim(text.substr(eq + 1)));
    }
    std::fclose(f);
}

void gen_ensure(const char* path) {
    if (!s_gen_init) gen_load(path);
}

// The inverse of the value parsing in gen_parse, giving for example "button:11", "axis:1:-" or
// "none".
std::string gen_pad_field(const GenPad& pad) {
    char text[48];
    if (pad.kind == 1)
        std::snprintf(text, sizeof text, "button:%d", pad.value);
    else if (pad.kind == 2)
        std::snprintf(text, sizeof text, "axis:%d:%c", pad.value, pad.sign < 0 ? '-' : '+');
    else
        std::snprintf(text, sizeof text, "none");
    return text;
}

// Whether `line` (after leading blanks) starts with `prefix`.
bool gen_starts(const std::string& line, const std::string& prefix) {
    size_t b = 0;
    while (b < line.size() && bind_text::is_blank(line[b])) ++b;
    // b is at most the line's size, so compare cannot throw, and a line shorter than the prefix is
    // simply unequal.
    return line.compare(b, prefix.size(), prefix) == 0;
}

// Whether `line` sets `key`: the key after leading blanks, optional blanks, then "=".
bool gen_sets_key(const std::string& line, const std::string& key) {
    size_t b = 0;
    while (b < line.size() && bind_text::is_blank(line[b])) ++b;
    if (line.compare(b, key.size(), key) != 0) return false;
    b += key.size();
    while (b < line.size() && bind_text::is_blank(line[b])) ++b;
    // Asking for "=" here keeps a longer name that begins with the key, such as "key.Upper", from
    // being taken for "key.Up".
    return b < line.size() && line[b] == '=';
}

// Merges the player's 24 lines from memory into the file as it is on disk now. If nothing can be
// written, the change still stands in memory.
void gen_write_player(const char* path, int player) {
    const char* file = gen_path(path);
    std::vector<std::string> lines;
    if (std::string text; bind_text::read_file(file, &text)) {
        lines = bind_text::split_lines(text);
    } else {
        std::error_code ec;
        // A file that is there but cannot be read is not replaced by the player's section alone.
        if (std::filesystem::exists(file, ec) || ec) return;
    }
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    // Keys first, then pads, each in button order; lines missing from the file are added in this
    // order.
    std::vector<std::pair<std::string, std::string>> fresh;  // key, whole line
    char line[128];
    for (int b = 0; b < k_genesis_buttons; ++b) {
        std::snprintf(line, sizeof line, "key.%s = %d", kGenKeyName[b], s_gen_key[player][b]);
        fresh.emplace_back(std::string("key.") + kGenKeyName[b], line);
    }
    for (int b = 0; b < k_genesis_buttons; ++b) {
        std::snprintf(line, sizeof line, "pad.%s = %s", kGenKeyName[b], gen_pad_field(s_gen_pad[player][b]).c_str());
        fresh.emplace_back(std::string("pad.") + kGenKeyName[b], line);
    }
    // A head equal to the line count means that the section was not found.
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (gen_starts(lines[i], header)) {
            head = i;
            break;
        }
    if (head == lines.size()) {
        // An empty line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        for (const auto& f : fresh) lines.push_back(f.second);
    } else {
        // The section runs up to the next line that starts with "[" or to the end of the file.
        size_t end = head + 1;
        while (end < lines.size() && !gen_starts(lines[end], "[")) ++end;
        for (const auto& f : fresh) {
            bool replaced = false;
            for (size_t i = head + 1; i < end && !replaced; ++i)
                if (gen_sets_key(lines[i], f.first)) lines[i] = f.second, replaced = true;
            if (replaced) continue;
            // Step back over the section's closing empty lines so that a new line joins its
            // settings, but never above the header. As end moves along with each insertion, the
            // next missing line lands right after this one.
            size_t last = end;
            while (last > head + 1 && lines[last - 1].empty()) --last;
            lines.insert(lines.begin() + static_cast<long>(last), f.second);
            ++end;
        }
    }
    std::string text;
    for (const std::string& l : lines) bind_text::append_line(&text, l);
    std::string error;
    if (!psx::atomic_write_file(file, text, &error))
        std::fprintf(stderr, "halcyne: %s not written: %s\n", file, error.c_str());
}

}  // namespace

// Loads even if a load has already happened, replacing whatever is in memory.
void rui_genesis_binds_init(const char* path) { gen_load(path); }

i32 rui_genesis_binds_get_key(const char* path, int player, int button) {
    if (!gen_range(player, button)) return 0;
    gen_ensure(path);
    return s_gen_key[player][button];
}

// Any of the three pointers may be null. Out-of-range arguments give zeros without loading the
// file.
int rui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* value, int* sign) {
    GenPad pad{0, 0, 0};
    if (gen_range(player, button)) {
        gen_ensure(path);
        pad = s_gen_pad[player][button];
    }
    if (kind) *kind = pad.kind;
    if (value) *value = pad.value;
    if (sign) *sign = pad.sign;
    return pad.sign;
}

// The code is stored as given, and other buttons that have the same code keep it.
void rui_genesis_binds_set_key(const char* path, int player, int button, i32 code) {
    if (!gen_range(player, button)) return;
    gen_ensure(path);
    s_gen_key[player][button] = code;
    gen_write_player(path, player);
}

void rui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int value, int sign) {
    if (!gen_range(player, button)) return;
    gen_ensure(path);
    // Only the direction of an axis sign counts: -5 is stored as -1, and 0 as 1. For other kinds
    // the sign is dropped.
    s_gen_pad[player][button] = GenPad{kind, value, kind == 2 ? (sign < 0 ? -1 : 1) : 0};
    gen_write_player(path, player);
}

void rui_genesis_binds_reset(const char* path, int player) {
    if (player < 0 || player >= k_genesis_players) return;
    // Needed although this player is overwritten next: without it the flag would stay clear, and
    // the next get would load the file over the reset, losing it if the write had failed.
    gen_ensure(path);
    gen_default_player(player);
    gen_write_player(path, player);
}

// A button SDL has no name for stays "(unbound)", while such an axis is labelled "axis" plus its
// sign. A sign of 0 shows as "+". At most 32 bytes of out are used, however large size is.
void genesis_pad_label(int kind, int value, int sign, char* out, int size) {
    char text[64] = "(unbound)";
    if (kind == 1) {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(value));
        if (name && *name) bind_text::copy(text, name);
    } else if (kind == 2) {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(value));
        std::snprintf(text, sizeof text, "%s%c", name ? name : "axis", sign >= 0 ? '+' : '-');
    }
    bind_text::copy_out(out, size < 32 ? size : 32, text);
}

// With the flag cleared, the next get or set loads from the path it is given.
void rui_genesis_binds_forget_for_tests() {
    s_gen_init = false;
    for (int p = 0; p < k_genesis_players; ++p) gen_default_player(p);
}
