// input.ini: the gamepad-to-pad map with per-device sections keyed by the SDL joystick GUID,
// and the default file written when none exists.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/common/host_paths.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "runtime/platform/atomic_file.h"

namespace {

// Each row serves twice: reset_default_map parses sources into the live map, and
// build_default_text prints the same pair as a line, so a freshly written file and the built-in
// map agree.
struct DefaultSource {
    const char* name;
    const char* sources;
};
// In map order; also the [mapping] lines of the default file.
constexpr DefaultSource k_default_sources[k_controller_map_size] = {
    {"up", "dpup"},           {"down", "dpdown"},         {"left", "dpleft"},
    {"right", "dpright"},     {"cross", "a"},             {"circle", "b"},
    {"square", "x"},          {"triangle", "y"},          {"l1", "leftshoulder"},
    {"r1", "rightshoulder"},  {"l2", "lefttrigger"},      {"r2", "righttrigger"},
    {"l3", "leftstick"},      {"r3", "rightstick"},       {"start", "start"},
    {"select", "back"},       {"ls_up", "lefty-"},        {"ls_down", "lefty+"},
    {"ls_left", "leftx-"},    {"ls_right", "leftx+"},     {"rs_up", "righty-"},
    {"rs_down", "righty+"},   {"rs_left", "rightx-"},     {"rs_right", "rightx+"},
};

struct NamedIndex {
    const char* name;
    i32 index;
};
// The indexes follow SDL_GameControllerButton, because parse_source_list stores SDL's own enum
// value for names absent here. Several names may share a button, as back, view and select do with
// 4.
constexpr NamedIndex k_button_names[] = {
    {"a", 0},          {"b", 1},           {"x", 2},             {"y", 3},
    {"back", 4},       {"view", 4},        {"select", 4},        {"guide", 5},
    {"start", 6},      {"menu", 6},        {"leftstick", 7},     {"rightstick", 8},
    {"leftshoulder", 9}, {"lb", 9},        {"l1", 9},            {"rightshoulder", 10},
    {"rb", 10},        {"r1", 10},         {"dpup", 11},         {"dpadup", 11},
    {"dpdown", 12},    {"dpaddown", 12},   {"dpleft", 13},       {"dpadleft", 13},
    {"dpright", 14},   {"dpadright", 14},
};
// SDL treats triggers as axes, numbered after the four stick axes, so these names yield axis
// sources and not button ones.
constexpr NamedIndex k_trigger_names[] = {
    {"lefttrigger", 4}, {"lt", 4}, {"l2", 4}, {"righttrigger", 5}, {"rt", 5}, {"r2", 5},
};
constexpr NamedIndex k_axis_names[] = {{"leftx", 0}, {"lefty", 1}, {"rightx", 2}, {"righty", 3}};
// A stick direction spelled as a word. Kind 2 is the positive half of an axis and kind 3 the
// negative half; SDL's Y axes grow downwards, so lsup is axis 1 with kind 3.
struct StickDirection {
    const char* name;
    i32 axis;
    i32 kind;
};
constexpr StickDirection k_stick_directions[] = {
    {"lsright", 0, 2}, {"lsleft", 0, 3}, {"lsdown", 1, 2}, {"lsup", 1, 3},
    {"rsright", 2, 2}, {"rsleft", 2, 3}, {"rsdown", 3, 2}, {"rsup", 3, 3},
};

// The compare is exact, so callers lower-case the token first. The result points into a constant
// table, or is null when no row matches.
template <size_t N>
const NamedIndex* find_named(const NamedIndex (&table)[N], const std::string& token) {
    for (const NamedIndex& n : table)
        if (token == n.name) return &n;
    return nullptr;
}

std::string lower_copy(std::string s) {
    // The cast is needed because tolower is undefined for the negative values that bytes above 127
    // take where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Counting '\r' as space lets trim_copy drop the line ending of CRLF files, which matters because
// input.ini is read in binary mode.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// An unknown word returns false and leaves *out as it was, so "enabled = maybe" keeps the reader's
// starting value of true.
bool parse_bool_word(const std::string& value, bool* out) {
    const std::string v = lower_copy(value);
    if (v == "1" || v == "true" || v == "yes" || v == "on") {
        *out = true;
        return true;
    }
    if (v == "0" || v == "false" || v == "no" || v == "off") {
        *out = false;
        return true;
    }
    return false;
}

// Leading white space and a sign, then digits up to the first other character; 0 without any.
// The value is held within the clamp so that long digit runs cannot overflow.
i32 parse_deadzone(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && is_space(value[i])) ++i;
    bool negative = false;
    // The index moves past either sign but just '-' is remembered: "-5" becomes -5 and the final
    // clamp turns it into 0.
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long v = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        v = std::min(v * 10 + (value[i++] - '0'), 1000000LL);
    }
    if (negative) v = -v;
    return static_cast<i32>(std::clamp(v, 0LL, 32767LL));
}

using FullMap = std::array<PsxButtonMap, k_controller_map_size>;

PsxButtonMap* entry_named(PsxButtonMap* map, const std::string& name) {
    return psx_controller_map_find(map, name.c_str());
}

// Goes through the same parser as the file's values and replaces each list instead of adding to
// it, so bindings from an earlier load do not survive.
void reset_default_map() {
    for (const DefaultSource& d : k_default_sources) apply_sources_to_map(d.name, d.sources);
}

std::string build_default_text() {
    std::string t;
    t += "; Halcyne input mapping. PSX buttons are active when any listed source is pressed.\n";
    t += "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n";
    t += "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n";
    t += "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n";
    t += "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n";
    t += "; Optional per-device overrides: [mapping.<sdl-guid>].\n";
    t += "\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n";
    for (const DefaultSource& d : k_default_sources) {
        t += d.name;
        t += " = ";
        t += d.sources;
        t += '\n';
    }
    return t;
}

// Reads in one pass, the latest section header deciding where a key goes. Section order therefore
// matters for device maps, but not for the enabled switch.
void read_input_ini(std::ifstream& in) {
    enum class Target { None, Controller, Default, Device };
    Target target = Target::None;
    PsxButtonMap* device_map = nullptr;
    bool enabled = true;
    std::string line;
    while (std::getline(in, line)) {
        // The first ; or # ends the line wherever it stands, even inside a value: "x ; comment"
        // leaves "x".
        const size_t cut = line.find_first_of(";#");
        if (cut != std::string::npos) line.resize(cut);
        line = trim_copy(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = lower_copy(trim_copy(line.substr(1, line.size() - 2)));
            // Reset before the name is judged, so keys under an unknown section are dropped and do
            // not land in the previous one.
            target = Target::None;
            device_map = nullptr;
            if (name == "controller") {
                target = Target::Controller;
            } else if (name == "mapping") {
                target = Target::Default;
            } else if (name.rfind("mapping.", 0) == 0 && name.size() > 8) {
                // The prefix is 8 characters and the name must be longer, so "[mapping.]" selects
                // nothing. The whole header was lower-cased, so lookups need a lower-case GUID.
                const std::string key = name.substr(8);
                auto it = controller_maps_by_guid.find(key);
                // The first section for a GUID copies the default map as it stands at this line: a
                // [mapping] change above is inherited, one below is not. A repeated section
                // continues with the existing copy.
                if (it == controller_maps_by_guid.end()) {
                    FullMap copy;
                    std::copy(std::begin(controller_map), std::end(controller_map), copy.begin());
                    it = controller_maps_by_guid.emplace(key, std::move(copy)).first;
                }
                device_map = it->second.data();
                target = Target::Device;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower_copy(trim_copy(line.substr(0, eq)));
        const std::string value = trim_copy(line.substr(eq + 1));
        switch (target) {
            case Target::Controller:
                if (key == "enabled") {
                    parse_bool_word(value, &enabled);
                } else if (key == "deadzone") {
                    controller_deadzone = parse_deadzone(value);
                }
                break;
            case Target::Default:
                // Assignment replaces the list, so the last line for a key wins, and an empty
                // value or "none" leaves the entry without sources.
                if (PsxButtonMap* e = entry_named(controller_map, key)) e->sources = parse_source_list(value);
                break;
            case Target::Device:
                // device_map is not null here: it is set together with Target::Device, and both
                // are reset at each header.
                if (PsxButtonMap* e = entry_named(device_map, key)) e->sources = parse_source_list(value);
                break;
            case Target::None: break;
        }
    }
    // Applied after the last line, so the switch reaches maps from sections that follow
    // [controller] too.
    if (!enabled) {
        for (PsxButtonMap& e : controller_map) e.sources.clear();
        for (auto& [guid, map] : controller_maps_by_guid)
            for (PsxButtonMap& e : map) e.sources.clear();
    }
}

}  // namespace

std::string trim_copy(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::vector<PsxMapSource> parse_source_list(const std::string& text) {
    std::vector<PsxMapSource> out;
    size_t start = 0;
    // With <=, empty text and a trailing comma get one last empty token, which is skipped; start
    // then passes the size and ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string token = lower_copy(trim_copy(text.substr(start, comma - start)));
        // Advanced before the first continue, since a skipped token would otherwise be read again
        // without end.
        start = comma + 1;
        if (token.empty() || token == "none" || token == "disabled") continue;
        int direction = 0;
        if (token.size() >= 2 && (token.back() == '+' || token.back() == '-')) {
            const unsigned char before = static_cast<unsigned char>(token[token.size() - 2]);
            // A sign counts as a suffix after a letter, digit or underscore. "r2-" becomes "r2"
            // with direction -1, while "lefty--" keeps both signs and matches nothing.
            if (std::isalnum(before) || before == '_') {
                direction = token.back() == '+' ? 1 : -1;
                token.pop_back();
            }
        }
        if (const NamedIndex* b = find_named(k_button_names, token)) {
            out.push_back({1, b->index});
            continue;
        }
        if (const NamedIndex* t = find_named(k_trigger_names, token)) {
            out.push_back({direction < 0 ? 3 : 2, t->index});
            continue;
        }
        if (const NamedIndex* a = find_named(k_axis_names, token)) {
            if (direction != 0) out.push_back({direction < 0 ? 3 : 2, a->index});
            // Also taken when a bare axis was dropped. Without it "leftx" would reach SDL's lookup
            // below, which knows the name, and come out as the positive half.
            continue;
        }
        bool matched = false;
        for (const StickDirection& s : k_stick_directions) {
            if (token == s.name) {
                out.push_back({s.kind, s.axis});
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // Names outside the tables get here, such as misc1, which gives button 15. A token SDL
        // does not know either is dropped and the rest of the list still counts.
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(token.c_str());
        if (button != SDL_CONTROLLER_BUTTON_INVALID) {
            out.push_back({1, static_cast<i32>(button)});
            continue;
        }
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(token.c_str());
        if (axis != SDL_CONTROLLER_AXIS_INVALID) out.push_back({direction < 0 ? 3 : 2, static_cast<i32>(axis)});
    }
    return out;
}

// Changes the default map and not the per-device copies made from it.
void apply_sources_to_map(const char* name, const std::string& text) {
    if (!name) return;
    if (PsxButtonMap* e = psx_controller_map_find(controller_map, name)) e->sources = parse_source_list(text);
}

const std::string& input_ini_default_text() {
    static const std::string text = build_default_text();
    return text;
}

// Defaults go in first, so a missing, unreadable or partial file still ends with a full map.
// Device maps are cleared so that sections since removed from the file do not linger.
void load_input_config_in(const std::string& folder_text) {
    const std::filesystem::path folder(folder_text);
    reset_default_map();
    controller_maps_by_guid.clear();
    const std::filesystem::path path = folder / "input.ini";
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // Tested before ec, because status may set ec for a missing file too. The new file is not read
    // back, as the map already holds its bindings; other errors neither write nor read.
    if (st.type() == std::filesystem::file_type::not_found) {
        // Written whole or not at all; a failure is silent and the defaults stay.
        psx::atomic_write_file(path, input_ini_default_text(), nullptr);
    } else if (!ec) {
        std::ifstream in(path, std::ios::binary);
        if (in) read_input_ini(in);
    }
    psx_keybinds_init(folder.c_str());
}

void load_input_config(const char* exe_path) { load_input_config_in(exe_dir_from_argv(exe_path).string()); }
