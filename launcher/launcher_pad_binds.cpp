/*
 * Keeps controller bindings, names and deadzones per pad GUID in an INI file, with an in-memory
 * store for each pad spec. Public calls go through `ensure_init`, which finds or claims the spec's
 * store and loads the file on first use or when the path changes. Edits then change one profile
 * and rewrite the whole file through `write_ini`, so memory and disk move together. Sections the
 * store does not own are read back from the old file and carried over. The `rui_psx_` functions
 * are the same calls with the PlayStation spec filled in.
 */
#include "launcher/launcher_pad_binds.h"

#include <SDL_gamecontroller.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/platform/atomic_file.h"

namespace {

// These names are the keys in the file, and a control's number is its index here. The order must
// match `k_psx_pad_sources` entry for entry; inserting a name in the middle would shift the
// bindings of the controls after it.
const char* const k_psx_pad_controls[k_rui_pad_controls] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right",
};
// SDL's names for buttons and axes. A trailing '-' or '+' picks one half of a stick axis, so
// "lefty-" is the left stick pushed up.
const char* const k_psx_pad_sources[k_rui_pad_controls] = {
    "dpup",      "dpdown",     "dpleft", "dpright", "y",      "b",       "a",      "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start", "back",
    "lefty-",    "lefty+",     "leftx-", "leftx+",  "righty-", "righty+", "rightx-", "rightx+",
};
// Null-terminated, since `pb_read` walks it until the null.
const char* const k_psx_stick_prefixes[] = {"ls_", "rs_", nullptr};
// Written only when the current file has no foreign lines. After that, its comments and the
// "[controller]" section count as foreign themselves and are copied from file to file, so changing
// this text does not alter existing files.
const char k_psx_pad_header[] =
    "; Halcyne input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

}  // namespace

// Filled in by position, so the values must follow the member order of `RuiPadSpec`. The object's
// address also identifies its store: a copy of this spec would get a store of its own.
const RuiPadSpec kPsxPadSpec = {
    k_psx_pad_controls, k_psx_pad_sources, 24, 4, 10, 9, k_psx_pad_header, k_psx_stick_prefixes, 0,
};

namespace {

// A slot with a null `spec` is free. Nothing locks these, so calls must not overlap between
// threads.
RuiPadStore s_stores[RUI_PAD_MAX_STORES];

using bind_text::copy_out;
using bind_text::lower;
using bind_text::trim;

// A name goes into one line of the file: control characters would break it.
template <size_t N>
void pb_copy_name(char (&dst)[N], const char* src) {
    bind_text::copy(dst, src);
    // The cast matters where char is signed: the bytes of a UTF-8 name are negative there and
    // would all be turned into blanks.
    for (char& c : dst)
        if (c != '\0' && static_cast<unsigned char>(c) < 0x20) c = ' ';
}

bool pb_empty(const char* s) { return !s || !*s; }
int pb_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

std::string pb_lower_cut(const std::string& s, size_t max) {
    std::string out = s.substr(0, max);
    for (char& c : out) c = lower(c);
    return out;
}

// Leading blanks, a sign, digits; 0 without digits. Held within the int range.
int pb_decimal(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && bind_text::is_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    // Once the value has reached INT_MAX no more digits are added, so it stays far inside long
    // long: "99999999999" stops at 9999999999 and is then cut to INT_MAX. The remaining digits are
    // still consumed.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v < INT_MAX) v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(negative ? -v : v);
}

// Clamped because the count bounds loops over arrays of `k_rui_pad_controls` rows.
int pb_count(const RuiPadSpec* spec) { return pb_clamp(spec->control_count, 0, k_rui_pad_controls); }

const char* pb_default(const RuiPadSpec* spec, int i) {
    return spec->default_sources && spec->default_sources[i] ? spec->default_sources[i] : "";
}

void pb_default_map(const RuiPadSpec* spec, char (*map)[48]) {
    // Rows beyond the spec's count are emptied too, so nothing from an earlier map is left in
    // them.
    for (int i = 0; i < k_rui_pad_controls; ++i) map[i][0] = '\0';
    for (int i = 0; i < pb_count(spec); ++i) bind_text::copy(map[i], pb_default(spec, i));
}

// Sends a d-pad direction that points at another direction's default back to its own default,
// while that other direction still has its default (an old capture's mix-up).
bool heal_cardinals(const RuiPadSpec* spec, char (*map)[48]) {
    const int count = pb_count(spec);
    const int start = pb_clamp(spec->heal_start, 0, count);
    // `start` is already inside 0..count, so the range ends up empty, not reversed, for odd spec
    // values.
    const int end = pb_clamp(start + (spec->heal_count > 0 ? spec->heal_count : 0), start, count);
    bool changed = false;
    for (int i = start; i < end; ++i) {
        // An unbound direction is a choice and stays unbound.
        if (!map[i][0] || std::strcmp(map[i], pb_default(spec, i)) == 0) continue;
        for (int j = start; j < end; ++j) {
            if (j == i) continue;
            // With up and down both on "dpdown", up goes back to "dpup". A deliberate swap, up on
            // "dpdown" and down on "dpup", is left alone, because down no longer has its own
            // default.
            if (std::strcmp(map[i], pb_default(spec, j)) == 0 && std::strcmp(map[j], pb_default(spec, j)) == 0) {
                bind_text::copy(map[i], pb_default(spec, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

RuiPadProfile* pb_find(RuiPadStore* st, const char* guid) {
    if (pb_empty(guid)) return nullptr;
    // The comparison is case-sensitive, and GUIDs read from the file are lower-cased first, so
    // callers have to pass them in lower case to find those profiles.
    for (RuiPadProfile& p : st->profiles)
        if (p.used && std::strcmp(p.guid, guid) == 0) return &p;
    return nullptr;
}

// The profile of `guid`, made from the defaults overlaid by "[mapping]" when it is new; null when
// all sixteen are in use.
RuiPadProfile* alloc_map(RuiPadStore* st, const char* guid) {
    if (pb_empty(guid)) return nullptr;
    if (RuiPadProfile* p = pb_find(st, guid)) return p;
    for (RuiPadProfile& p : st->profiles) {
        if (p.used) continue;
        p = RuiPadProfile{};
        p.used = true;
        bind_text::copy(p.guid, guid);
        p.deadzone = st->spec->default_deadzone;
        pb_default_map(st->spec, p.map);
        // Only bound entries of "[mapping]" replace a default: "triangle = b" there gives a new
        // pad "b", while "triangle = none" leaves it the spec's "y".
        for (int i = 0; i < pb_count(st->spec); ++i)
            if (st->base[i][0]) bind_text::copy(p.map[i], st->base[i]);
        return &p;
    }
    return nullptr;
}

void parse_mapping_line(const RuiPadSpec* spec, char (*map)[48], const std::string& key_text,
                        const std::string& value_text) {
    const std::string key = pb_lower_cut(key_text, 31);
    int control = -1;
    for (int i = 0; i < pb_count(spec) && control < 0; ++i)
        if (spec->control_names[i] && key == spec->control_names[i]) control = i;
    // Unknown keys are ignored without an error.
    if (control < 0) return;
    std::string value = value_text.substr(0, 47);
    // A list keeps its first source only: "A, B" becomes "a".
    const size_t comma = value.find(',');
    if (comma != std::string::npos) value.resize(comma);
    value = pb_lower_cut(trim(value), 47);
    // An empty string is the stored form of unbound; `write_ini` turns it back into "none".
    if (value == "none" || value == "disabled") value.clear();
    bind_text::copy(map[control], value.c_str());
}

// Reads the file into the store. True when some line begins with a stick prefix.
bool pb_read(RuiPadStore* st, FILE* f) {
    const RuiPadSpec* spec = st->spec;
    std::string section;
    RuiPadProfile* profile = nullptr;
    bool sticks = false;
    std::string raw;
    while (bind_text::read_line(f, &raw)) {
        const std::string line = trim(raw);
        // Looked for in whatever section the line stands. `ensure_init` uses the answer to rewrite
        // a file that lists no stick controls.
        if (spec->stick_prefixes)
            for (const char* const* p = spec->stick_prefixes; *p; ++p)
                sticks = sticks || line.starts_with(*p);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string name = line.substr(1);
            const size_t close = name.find(']');
            if (close != std::string::npos) name.resize(close);
            section = pb_lower_cut(name, 95);
            // Cleared at every section header, so keys under a foreign section cannot reach the
            // pad before it.
            profile = nullptr;
            // The length test demands at least one character of GUID after "mapping.".
            if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0)
                profile = alloc_map(st, section.substr(8).c_str());
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == "mapping") {
            parse_mapping_line(spec, st->base, key, value);
        } else if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) {
            // Null when the profiles were all taken; that pad's lines are skipped.
            if (!profile) continue;
            const std::string k = pb_lower_cut(key, 31);
            if (k == "deadzone") {
                profile->deadzone = pb_clamp(pb_decimal(value), 0, 100);
            } else if (k == "name_custom") {
                profile->name_custom = pb_decimal(value) != 0 ? 1 : 0;
            } else if (k == "name") {
                // Fills in only a missing name, while "[gamepads]" below overwrites, so the name
                // given there wins whichever section comes first.
                if (!profile->name[0]) pb_copy_name(profile->name, value.c_str());
            } else {
                parse_mapping_line(spec, profile->map, key, value);
            }
        } else if (section == "gamepads") {
            // A pad listed here gets a profile even without a mapping section. `write_ini` puts
            // "[gamepads]" ahead of "[mapping]", so such a profile starts from the plain defaults,
            // and its own section, which lists every control, then replaces them.
            if (RuiPadProfile* p = alloc_map(st, pb_lower_cut(key, 39).c_str())) pb_copy_name(p->name, value.c_str());
        }
    }
    return sticks;
}

// Must cover the sections `write_ini` produces. One missing here would be copied as foreign and
// written again, doubling with each save.
bool pb_owned(const std::string& line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size() || line[at] != '[') return false;
    std::string name = line.substr(at + 1);
    const size_t close = name.find(']');
    if (close != std::string::npos) name.resize(close);
    name = pb_lower_cut(name, name.size());
    return name == "mapping" || name.compare(0, 8, "mapping.") == 0 || name == "gamepads";
}

bool pb_is_section(const std::string& line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at < line.size() && line[at] == '[';
}

// The lines of the current file outside the sections the store owns, blank lines left out.
std::vector<std::string> pb_foreign_lines(const char* path) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(path, "r");
    if (!f) return lines;
    // Starts false, so lines above the first section, such as the header's comments, are kept.
    bool owned = false;
    std::string line;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
        more = c != EOF;
        // Without this, a file ending in a newline would yield one extra empty line.
        if (!more && line.empty()) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Ownership lasts until the next header, so an owned section's comments are dropped along
        // with its keys.
        if (pb_is_section(line)) owned = pb_owned(line);
        // The writer adds its own blank lines between sections; keeping the old ones would make
        // the file grow with every save.
        if (owned || trim(line).empty()) continue;
        lines.push_back(line);
    }
    std::fclose(f);
    return lines;
}

void write_ini(RuiPadStore* st) {
    const RuiPadSpec* spec = st->spec;
    const int count = pb_count(spec);
    int width = spec->key_column;
    // With no column set, the width is that of the longest control name, but at least 11, the
    // length of "name_custom".
    if (width <= 0) {
        width = 11;
        for (int i = 0; i < count; ++i)
            if (spec->control_names[i]) width = std::max<int>(width, static_cast<int>(std::strlen(spec->control_names[i])));
    }
    std::string t;
    // Has to be read before the file is replaced, as these lines are not held in memory.
    const std::vector<std::string> foreign = pb_foreign_lines(st->path);
    if (!foreign.empty()) {
        for (const std::string& line : foreign) t += line + "\n";
        t += "\n";
    } else if (spec->header) {
        t += spec->header;
    }
    // "%-*s = %s": the key padded to the column.
    auto line = [&t, width](const char* key, const std::string& value) {
        t += key;
        // Pads only: a key longer than the column is written in full.
        for (int n = static_cast<int>(std::strlen(key)); n < width; ++n) t += ' ';
        t += " = " + value + "\n";
    };
    bool named = false;
    // Looks for a name first so that no empty "[gamepads]" section is written.
    for (const RuiPadProfile& p : st->profiles) named = named || (p.used && p.name[0]);
    if (named) {
        t += "[gamepads]\n";
        for (const RuiPadProfile& p : st->profiles)
            if (p.used && p.name[0]) t += std::string(p.guid) + " = " + p.name + "\n";
        t += "\n";
    }
    t += "[mapping]\n";
    for (int i = 0; i < count; ++i) line(spec->control_names[i], st->base[i][0] ? st->base[i] : "none");
    t += "\n";
    for (const RuiPadProfile& p : st->profiles) {
        if (!p.used) continue;
        t += std::string("[mapping.") + p.guid + "]\n";
        // Clamped again here because a new profile takes the spec's default deadzone as it is.
        line("deadzone", std::to_string(pb_clamp(p.deadzone, 0, 100)));
        line("name_custom", p.name_custom ? "1" : "0");
        for (int i = 0; i < count; ++i) line(spec->control_names[i], p.map[i][0] ? p.map[i] : "none");
        t += "\n";
    }
    // Replaced whole, never half-written; a failure keeps the old file, silently.
    psx::atomic_write_file(st->path, t, nullptr);
}

RuiPadStore* ensure_init(const RuiPadSpec* spec, const char* path) {
    if (!spec) return nullptr;
    if (pb_empty(path)) path = "input.ini";
    RuiPadStore* st = nullptr;
    // Stores are matched by the spec's address, not its contents.
    for (RuiPadStore& s : s_stores)
        if (s.spec == spec) st = &s;
    if (!st) {
        for (RuiPadStore& s : s_stores)
            if (!s.spec) {
                st = &s;
                break;
            }
        if (!st) {
            std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise RUI_PAD_MAX_STORES\n",
                         static_cast<const void*>(spec));
            return nullptr;
        }
        *st = RuiPadStore{};
        st->spec = spec;
    }
    // The cached state is used as long as the path is the same, so edits made to the file from
    // outside are not seen until `rui_pad_binds_init`.
    if (st->loaded && std::strcmp(st->path, path) == 0) return st;
    bind_text::copy(st->path, path);
    // Everything is reset before reading, or pads from the previous path would show up in the new
    // file.
    pb_default_map(spec, st->base);
    for (RuiPadProfile& p : st->profiles) p = RuiPadProfile{};
    bool exists = false, sticks = false;
    if (FILE* f = std::fopen(st->path, "r")) {
        exists = true;
        sticks = pb_read(st, f);
        std::fclose(f);
    }
    // Runs after the whole file is read, since the check compares directions with each other.
    bool healed = heal_cardinals(spec, st->base);
    // The call stands left of `||` on purpose: the other way round, one healed map would stop the
    // rest from being checked.
    for (RuiPadProfile& p : st->profiles)
        if (p.used) healed = heal_cardinals(spec, p.map) || healed;
    // Written back when the file could not be opened, was healed, or named no stick control. A
    // spec without stick prefixes never reports any, so its file is rewritten on each load.
    if (!exists || healed || !sticks) write_ini(st);
    st->loaded = true;
    return st;
}

void pb_placeholder(const char* guid, char* out, int size) {
    const size_t n = guid ? std::strlen(guid) : 0;
    char buf[64];
    // The last eight characters tell unnamed pads apart: a GUID ending in "68000000" gives
    // "Controller", an ellipsis and those digits. Shorter ids give the bare word.
    if (n >= 8)
        std::snprintf(buf, sizeof buf, "Controller \xE2\x80\xA6%s", guid + n - 8);
    else
        std::snprintf(buf, sizeof buf, "Controller");
    copy_out(out, size, buf);
}

}  // namespace

void rui_pad_binds_init(const RuiPadSpec* spec, const char* path) {
    // Dropping the flag makes `ensure_init` read the file again even when the path is unchanged.
    for (RuiPadStore& s : s_stores)
        if (spec && s.spec == spec) s.loaded = false;
    ensure_init(spec, path);
}

void rui_pad_binds_remember(const RuiPadSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || pb_empty(guid)) return;
    RuiPadProfile* p = alloc_map(st, guid);
    if (!p) return;
    // A name the player gave stays; SDL's placeholder "Gamepad" names nothing.
    if (!pb_empty(name) && std::strcmp(name, "Gamepad") != 0 && !(p->name_custom && p->name[0]))
        pb_copy_name(p->name, name);
    // A negative deadzone means unknown and keeps the stored one.
    if (deadzone >= 0) p->deadzone = deadzone > 100 ? 100 : deadzone;
    write_ini(st);
}

void rui_pad_binds_save_profile(const RuiPadSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || pb_empty(guid)) return;
    RuiPadProfile* p = alloc_map(st, guid);
    if (!p) return;
    // An empty name keeps the old one, though the custom flag is still set from the argument.
    if (!pb_empty(name)) pb_copy_name(p->name, name);
    p->name_custom = custom ? 1 : 0;
    // Here a negative deadzone restores the spec's default, unlike in `rui_pad_binds_remember`,
    // where it changes nothing.
    p->deadzone = pb_clamp(deadzone < 0 ? spec->default_deadzone : deadzone, 0, 100);
    write_ini(st);
}

void rui_pad_binds_rename(const RuiPadSpec* spec, const char* path, const char* guid, const char* name) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || pb_empty(guid) || pb_empty(name)) return;
    RuiPadProfile* p = alloc_map(st, guid);
    if (!p) return;
    pb_copy_name(p->name, name);
    // The flag stops `rui_pad_binds_remember` from replacing this name with the device's own at a
    // later connection.
    p->name_custom = 1;
    write_ini(st);
}

void rui_pad_binds_delete(const RuiPadSpec* spec, const char* path, const char* guid) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || pb_empty(guid)) return;
    // A lookup, not `alloc_map`: deleting an unknown pad must neither create it nor touch the
    // file.
    RuiPadProfile* p = pb_find(st, guid);
    if (!p) return;
    *p = RuiPadProfile{};
    write_ini(st);
}

void rui_pad_binds_set(const RuiPadSpec* spec, const char* path, const char* guid, int control, int kind, int code,
                       int sign) {
    RuiPadStore* st = ensure_init(spec, path);
    // Checked before `alloc_map`, so a bad control number leaves no new profile behind.
    if (!st || pb_empty(guid) || control < 0 || control >= pb_count(spec)) return;
    RuiPadProfile* p = alloc_map(st, guid);
    if (!p) return;
    // A `kind` other than 1 (button) or 2 (axis) ends here with the control unbound.
    p->map[control][0] = '\0';
    if (kind == 1) {
        bind_text::copy(p->map[control], SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code)));
    } else if (kind == 2) {
        const char* axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
        char buf[48];
        // The half of the axis is part of the name: "leftx" with sign -1 becomes "leftx-". A sign
        // of zero counts as positive.
        std::snprintf(buf, sizeof buf, "%s%c", axis ? axis : "axis", sign < 0 ? '-' : '+');
        bind_text::copy(p->map[control], buf);
    }
    write_ini(st);
}

void rui_pad_binds_reset(const RuiPadSpec* spec, const char* path, const char* guid) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || pb_empty(guid)) return;
    RuiPadProfile* p = alloc_map(st, guid);
    if (!p) return;
    // Goes back to the spec's defaults without the "[mapping]" overlay a new profile receives.
    // Name, custom flag and deadzone stay.
    pb_default_map(spec, p->map);
    write_ini(st);
}

void rui_pad_binds_label(const RuiPadSpec* spec, const char* path, const char* guid, int control, char* out,
                         int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    RuiPadStore* st = ensure_init(spec, path);
    if (!st) return;
    const char* text = "(unbound)";
    if (control >= 0 && control < pb_count(spec)) {
        // Falls back from the pad's own source to "[mapping]" and then to the spec's default.
        // "(unbound)" remains only when all three are empty or the control is out of range.
        const RuiPadProfile* p = pb_find(st, guid);
        if (p && p->map[control][0])
            text = p->map[control];
        else if (st->base[control][0])
            text = st->base[control];
        else if (*pb_default(spec, control))
            text = pb_default(spec, control);
    }
    copy_out(out, size, text);
}

int rui_pad_binds_known_count(const RuiPadSpec* spec, const char* path) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st) return 0;
    int n = 0;
    // Indexes below this count are valid for `rui_pad_binds_known_at`, as long as no pad is added
    // or deleted in between.
    for (const RuiPadProfile& p : st->profiles) n += p.used ? 1 : 0;
    return n;
}

int rui_pad_binds_known_at(const RuiPadSpec* spec, const char* path, int index, char* guid_out, int guid_size,
                           char* name_out, int name_size) {
    RuiPadStore* st = ensure_init(spec, path);
    if (!st || index < 0) return 0;
    for (const RuiPadProfile& p : st->profiles) {
        // Free slots are skipped before `index` is touched, so it counts used profiles only. With
        // index 1 the first used one lowers it to 0 and is passed over, and the second is
        // returned.
        if (!p.used || index-- > 0) continue;
        copy_out(guid_out, guid_size, p.guid);
        if (p.name[0] && std::strcmp(p.name, "Gamepad") != 0)
            copy_out(name_out, name_size, p.name);
        else
            pb_placeholder(p.guid, name_out, name_size);
        return 1;
    }
    return 0;
}

void rui_pad_binds_name(const RuiPadSpec* spec, const char* path, const char* guid, char* out, int size) {
    // Cleared first, so an unknown pad or a missing store yields an empty string. No placeholder
    // is made up here, unlike in `rui_pad_binds_known_at`.
    copy_out(out, size, "");
    RuiPadStore* st = ensure_init(spec, path);
    if (!st) return;
    if (const RuiPadProfile* p = pb_find(st, guid)) copy_out(out, size, p->name);
}

int rui_pad_binds_name_is_custom(const RuiPadSpec* spec, const char* path, const char* guid) {
    RuiPadStore* st = ensure_init(spec, path);
    const RuiPadProfile* p = st ? pb_find(st, guid) : nullptr;
    return p ? p->name_custom : 0;
}

int rui_pad_binds_deadzone(const RuiPadSpec* spec, const char* path, const char* guid) {
    RuiPadStore* st = ensure_init(spec, path);
    // No store also happens with a valid spec, when the slots have run out; its default still
    // applies then.
    if (!st) return spec ? spec->default_deadzone : 0;
    const RuiPadProfile* p = pb_find(st, guid);
    return p ? pb_clamp(p->deadzone, 0, 100) : spec->default_deadzone;
}

void rui_pad_binds_sibling_path(const char* path, const char* name, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (pb_empty(name)) return;
    size_t folder = 0;
    // Both separators count. For "cfg/input.ini" the slash at index 3 sets `folder` to 4, which
    // keeps "cfg/"; without a separator it stays 0 and the result is the bare name.
    if (path)
        for (size_t i = 0; path[i]; ++i)
            if (path[i] == '/' || path[i] == '\\') folder = i + 1;
    const std::string joined = std::string(path ? path : "", folder) + name;
    copy_out(out, size, joined.c_str());
}

// From here on the calls share the one store of `kPsxPadSpec`, so switching between two paths
// reloads it each time.
void rui_psx_pad_binds_init(const char* path) { rui_pad_binds_init(&kPsxPadSpec, path); }
void rui_psx_pad_binds_label(const char* path, const char* guid, int control, char* out, int size) {
    rui_pad_binds_label(&kPsxPadSpec, path, guid, control, out, size);
}
void rui_psx_pad_binds_set(const char* path, const char* guid, int control, int kind, int code, int sign) {
    rui_pad_binds_set(&kPsxPadSpec, path, guid, control, kind, code, sign);
}
void rui_psx_pad_binds_reset(const char* path, const char* guid) { rui_pad_binds_reset(&kPsxPadSpec, path, guid); }
void rui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    rui_pad_binds_remember(&kPsxPadSpec, path, guid, name, deadzone);
}
void rui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    rui_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, custom, deadzone);
}
void rui_psx_pad_binds_rename(const char* path, const char* guid, const char* name) {
    rui_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}
void rui_psx_pad_binds_delete(const char* path, const char* guid) { rui_pad_binds_delete(&kPsxPadSpec, path, guid); }
int rui_psx_pad_binds_known_count(const char* path) { return rui_pad_binds_known_count(&kPsxPadSpec, path); }
int rui_psx_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size) {
    return rui_pad_binds_known_at(&kPsxPadSpec, path, index, guid_out, guid_size, name_out, name_size);
}
void rui_psx_pad_binds_name(const char* path, const char* guid, char* out, int size) {
    rui_pad_binds_name(&kPsxPadSpec, path, guid, out, size);
}
int rui_psx_pad_binds_name_is_custom(const char* path, const char* guid) {
    return rui_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}
int rui_psx_pad_binds_deadzone(const char* path, const char* guid) {
    return rui_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}

void rui_pad_binds_forget_for_tests() {
    // Frees every slot, so the next call claims a store and reads its file afresh. Files on disk
    // are not touched.
    for (RuiPadStore& s : s_stores) s = RuiPadStore{};
}
