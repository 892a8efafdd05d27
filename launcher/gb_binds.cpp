/*
 * Keeps one table of key codes, by button and slot, and mirrors it in a text file of "key=value"
 * lines. The table is loaded on first use: defaults first, then the file's lines over them, then a
 * pass that leaves each code with a single holder. Changes go to the table first and then rewrite
 * the file. The path is read from only while loading; once the table is loaded, getters answer
 * from memory whatever path they are given.
 */
#include "launcher/gb_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

// These names are part of the keys in the file, so renaming one orphans the lines already saved.
// The order is shared with the defaults: index 4 is "a", with 29 and 13.
const char* const kGbActionName[k_gb_buttons] = {"up", "down", "left", "right", "a", "b", "start", "select"};

namespace {

// 0 means that the slot is unbound, as in the second slot of "start".
const i32 kGbDefaults[k_gb_buttons][k_gb_slots] = {
    {82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229},
};

i32 s_gb_binds[k_gb_buttons][k_gb_slots];
bool s_gb_binds_init = false;

// Button 4, slot 1 gives "keyboard.a.1".
std::string gb_key(int button, int slot) { return std::string("keyboard.") + kGbActionName[button] + "." + std::to_string(slot); }

bool gb_range(int button, int slot) { return button >= 0 && button < k_gb_buttons && slot >= 0 && slot < k_gb_slots; }

// Applies the file's lines over what the table already holds. Unknown keys and malformed values
// are skipped, leaving the slot as it was, and a later line for the same key overwrites an earlier
// one.
void gb_read(FILE* f) {
    std::string line;
    while (bind_text::read_line(f, &line)) {
        size_t b = 0;
        while (b < line.size() && bind_text::is_blank(line[b])) ++b;
        if (b < line.size() && (line[b] == '#' || line[b] == ';')) continue;
        const size_t eq = line.find('=', b);
        if (eq == std::string::npos) continue;
        std::string key = line.substr(b, eq - b);
        while (!key.empty() && bind_text::is_space(key.back())) key.pop_back();
        size_t v = eq + 1;
        while (v < line.size() && bind_text::is_blank(line[v])) ++v;
        std::string value = line.substr(v);
        while (!value.empty() && bind_text::is_space(value.back())) value.pop_back();
        for (int i = 0; i < k_gb_buttons; ++i)
            for (int s = 0; s < k_gb_slots; ++s) {
                if (key != gb_key(i, s)) continue;
                if (value == "none") {
                    s_gb_binds[i][s] = 0;
                } else if (value.rfind("key:", 0) == 0 && value.size() > 4) {
                    char* end = nullptr;
                    const long code = std::strtol(value.c_str() + 4, &end, 10);
                    // strtol itself accepts leading blanks and signs, hence the digit test:
                    // "key:-5" and "key: 5" are both ignored. The end test rejects trailing text,
                    // as in "key:5x".
                    if (*end == '\0' && value[4] >= '0' && value[4] <= '9' && code <= 0x7fffffff)
                        s_gb_binds[i][s] = static_cast<i32>(code);
                }
            }
    }
}

// One holder per code: a slot off its own default wins over one on it, else the first in order.
void gb_resolve() {
    // Say the file only sets keyboard.b.0 to 29, the default of keyboard.a.0. In the first pass
    // a.0 is on its default and is passed over, b.0 is not and becomes the keeper, and a.0 is
    // cleared. The user's choice thus beats an untouched default.
    for (int i = 0; i < k_gb_buttons; ++i)
        for (int s = 0; s < k_gb_slots; ++s) {
            const i32 code = s_gb_binds[i][s];
            if (code == 0) continue;
            int keeper = -1;
            // The second pass takes any holder. The slot being looked at holds the code itself, so
            // a keeper is always found.
            for (int pass = 0; pass < 2 && keeper < 0; ++pass)
                for (int j = 0; j < k_gb_buttons * k_gb_slots && keeper < 0; ++j) {
                    const int bj = j / k_gb_slots, sj = j % k_gb_slots;
                    if (s_gb_binds[bj][sj] != code) continue;
                    const bool custom = code != kGbDefaults[bj][sj];
                    if (pass == 0 ? custom : true) keeper = j;
                }
            for (int j = 0; j < k_gb_buttons * k_gb_slots; ++j)
                if (j != keeper && s_gb_binds[j / k_gb_slots][j % k_gb_slots] == code)
                    s_gb_binds[j / k_gb_slots][j % k_gb_slots] = 0;
        }
}

void gb_init(const char* path) {
    // Keys absent from the file keep these values, as does the whole table when the path is null
    // or empty or the file cannot be opened.
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    if (path && *path)
        if (FILE* f = std::fopen(path, "rb")) {
            gb_read(f);
            std::fclose(f);
        }
    gb_resolve();
    s_gb_binds_init = true;
}

void gb_ensure(const char* path) {
    if (!s_gb_binds_init) gb_init(path);
}

// The reader's key ends at the "=" less its trailing white space.
bool gb_sets_key(const std::string& line, const std::string& key) {
    // The "=" must follow the key directly or after white space, so "keyboard.a.1x=" does not
    // match "keyboard.a.1". Commented lines do not match either and therefore survive a rewrite.
    size_t b = 0;
    while (b < line.size() && bind_text::is_blank(line[b])) ++b;
    if (line.compare(b, key.size(), key) != 0) return false;
    b += key.size();
    while (b < line.size() && bind_text::is_space(line[b])) ++b;
    return b < line.size() && line[b] == '=';
}

// Replaces its own keys in place and keeps the other lines, so comments and foreign settings stay
// in the file.
void gb_write_prefs(const char* path) {
    if (!path || !*path) return;
    std::vector<std::string> lines;
    if (std::string text; bind_text::read_file(path, &text)) {
        lines = bind_text::split_lines(text);
    } else {
        std::error_code ec;
        // A file that is there but cannot be read is not replaced by the sixteen keys alone.
        if (std::filesystem::exists(path, ec) || ec) return;
    }
    for (int i = 0; i < k_gb_buttons; ++i)
        for (int s = 0; s < k_gb_slots; ++s) {
            const std::string key = gb_key(i, s);
            const i32 code = s_gb_binds[i][s];
            // An unbound slot is written as "none" rather than left out; without the line the next
            // load would bring its default back.
            const std::string line = key + (code ? "=key:" + std::to_string(code) : std::string("=none"));
            // The reader keeps a key's last line: the key is left on one, the first.
            bool replaced = false;
            for (auto l = lines.begin(); l != lines.end();) {
                if (!gb_sets_key(*l, key)) {
                    ++l;
                } else if (!replaced) {
                    *l++ = line;
                    replaced = true;
                } else {
                    l = lines.erase(l);
                }
            }
            if (!replaced) lines.push_back(line);
        }
    std::string text;
    for (const std::string& l : lines) bind_text::append_line(&text, l);
    std::string error;
    // A failed write is only reported on stderr; the table keeps the new binds for this run.
    if (!psx::atomic_write_file(path, text, &error)) std::fprintf(stderr, "halcyne: %s not written: %s\n", path, error.c_str());
}

}  // namespace

void rui_gb_binds_init(const char* path) { gb_init(path); }

// 0 answers both an unbound slot and a button or slot out of range.
i32 rui_gb_binds_get_slot(const char* path, int button, int slot) {
    if (!gb_range(button, slot)) return 0;
    gb_ensure(path);
    return s_gb_binds[button][slot];
}

i32 rui_gb_binds_get(const char* path, int button) { return rui_gb_binds_get_slot(path, button, 0); }

// Takes the code away from any other slot before assigning it: setting "b" to 29 unbinds "a" if it
// held 29. Code 0 just unbinds the slot. Loading comes first, because the write below saves the
// whole table, not one slot.
void rui_gb_binds_set_slot(const char* path, int button, int slot, i32 code) {
    if (!gb_range(button, slot) || code < 0 || code >= 512) return;
    gb_ensure(path);
    if (code != 0)
        for (int i = 0; i < k_gb_buttons; ++i)
            for (int s = 0; s < k_gb_slots; ++s)
                if (s_gb_binds[i][s] == code) s_gb_binds[i][s] = 0;
    s_gb_binds[button][slot] = code;
    gb_write_prefs(path);
}

void rui_gb_binds_set(const char* path, int button, i32 code) { rui_gb_binds_set_slot(path, button, 0, code); }

void rui_gb_binds_reset(const char* path) {
    // Marks the table as loaded. Otherwise a later read would load the file and, had the write
    // failed, bring the old binds back.
    gb_ensure(path);
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    gb_write_prefs(path);
}

void rui_gb_binds_forget_for_tests() {
    // The next access loads from the path it is given, as on a first start.
    s_gb_binds_init = false;
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
}
