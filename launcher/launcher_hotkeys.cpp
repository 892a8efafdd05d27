/*
 * Keeps the hotkey labels and PlayStation assist keys in the model in step with the "KeyMap"
 * section of the config file. Setting a key turns it into text, writes that text under the key's
 * file name and updates the matching model field. Loading goes the other way: built-in defaults
 * first, then the file's lines over them in order, so a later line for the same key wins. One
 * index ties together the key names, defaults, display names and labels.
 */
#include "launcher/launcher_hotkeys.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_ini.h"
#include "launcher/launcher_model.h"
#include "runtime/platform/key_names.h"

const char* const kHotkeyKey[k_launcher_hotkeys] = {
    "Fullscreen",     "Reset",         "Pause",       "PauseDimmed", "Turbo",         "WindowBigger", "WindowSmaller",
    "VolumeUp",       "VolumeDown",    "DisplayPerf", "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",
    "Rewind",         "SaveStateMenu", "OpenLauncher", "TurboToggle", "QuickSave",     "QuickLoad",
};
const char* const kHotkeyDef[k_launcher_hotkeys] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "",       "",   "Keypad +", "Keypad -", "F",
    "R",          "",       "",        "",   "F8",  "F7",     "Ctrl+L", "F9",   "F5",       "Shift+F5",
};
const char* const kHotkeyNames[k_launcher_hotkeys] = {
    "Fullscreen",      "Reset",          "Pause",           "Pause (dimmed)",    "Fast-forward",
    "Window bigger",   "Window smaller", "Volume up",       "Volume down",       "FPS readout",
    "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
    "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save",     "Quick load",
};
// These names also occur in kHotkeyKey, so one file line serves both: "Rewind" sets label 14 and
// assist key 0 on loading.
const char* const kPsxAssistKey[k_launcher_assist_keys] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
const i32 kPsxAssistDefault[k_launcher_assist_keys] = {65, 64, 43, 66};  // F8, F7, Tab, F9

// Borrowed pointer: the text behind it must stay alive for as long as it is set.
const char* g_launcher_config_path = nullptr;

namespace {

constexpr char k_section[] = "KeyMap";

using bind_text::equal_ci;
using bind_text::is_blank;

bool hk_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

int hk_assist_count(const LauncherModel* m) {
    // Clamped to the table size, so loops over the defaults stay in bounds: -1 gives 0 and 9 gives
    // 4.
    return m->assist_count < 0 ? 0 : m->assist_count > k_launcher_assist_keys ? k_launcher_assist_keys : m->assist_count;
}

// The game runtime splits a value at ",": a key whose name holds one cannot be stored.
bool hk_storable(const char* name) { return !std::strchr(name, ','); }

// An assist key's value: the key's text, by number where its name holds the "#" that starts a
// comment here; "None" for no key.
std::string hk_assist_text(i32 scancode) {
    std::string text = psx_key_text(scancode);
    if (text.empty()) return "None";
    // The loader cuts a value at "#", so a name holding one would come back empty; scancode 50 is
    // written as "Scancode 50" instead.
    if (text.find('#') != std::string::npos) text = "Scancode " + std::to_string(scancode);
    return text;
}

}  // namespace

const char* launcher_binds_config_path() {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

void launcher_binds_set_hotkey(LauncherModel* m, int index, i32 keycode, u32 modifiers) {
    // An index outside the tables is ignored and leaves file and label as they were.
    if (!m || !m->profile || index < 0 || index >= k_launcher_hotkeys) return;
    char value[96] = "None";
    if (keycode != 0) {
        const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(keycode));
        if (name && *name) {
            // Returns before the write, so the previous binding and its label both stay.
            if (!hk_storable(name)) return;
            // Each mask covers the left and right key, and the prefixes come in a fixed order
            // whichever was pressed first. Left Ctrl with right Shift and F5 gives
            // "Ctrl+Shift+F5". A key without an SDL name skips this and is stored as "None".
            std::snprintf(value, sizeof value, "%s%s%s%s", (modifiers & 0x00C0u) ? "Ctrl+" : "",
                          (modifiers & 0x0300u) ? "Alt+" : "", (modifiers & 0x0003u) ? "Shift+" : "", name);
            // Caps the stored text at 63 characters.
            value[63] = '\0';
        }
    }
    launcher_ini_kv_write(launcher_binds_config_path(), k_section, kHotkeyKey[index], value);
    bind_text::copy(m->hotkey_labels[index], std::strcmp(value, "None") == 0 ? "(unbound)" : value);
}

void launcher_binds_set_assist_key(LauncherModel* m, int index, i32 scancode) {
    // The model's own assist count limits the index as well as the table, so a host offering two
    // keys has indexes 2 and 3 refused.
    if (!m || !hk_psx(m) || index < 0 || index >= k_launcher_assist_keys || index >= m->assist_count) return;
    const std::string value = hk_assist_text(scancode);
    launcher_ini_kv_write(launcher_binds_config_path(), k_section, kPsxAssistKey[index], value.c_str());
    // Updates the setting alone; the hotkey label of the same name follows at the next
    // launcher_binds_load_keymap.
    m->settings.assist_keys[index] = scancode;
}

void launcher_binds_load_keymap(LauncherModel* m) {
    if (!m) return;
    // Defaults go in before the file is opened, so the early returns below leave a complete set.
    for (int i = 0; i < k_launcher_hotkeys; ++i) bind_text::copy(m->hotkey_labels[i], kHotkeyDef[i]);
    const bool psx = hk_psx(m);
    const int assists = psx ? hk_assist_count(m) : 0;
    for (int i = 0; i < assists; ++i) {
        m->settings.assist_keys[i] = kPsxAssistDefault[i];
        m->assist_defaults.keys[i] = kPsxAssistDefault[i];
    }

    std::ifstream in(launcher_binds_config_path(), std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;

    bool in_section = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t b = start, e = end;
        // Advanced before the parsing, so each "continue" below moves on to the next line.
        start = end + 1;
        while (b < e && is_blank(text[b])) ++b;
        while (e > b && (is_blank(text[e - 1]) || text[e - 1] == '\r')) --e;
        if (b == e) continue;
        const std::string line = text.substr(b, e - b);
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without its "]" runs to the line's end: "[KEYMAP" still names the section.
            if (close == std::string::npos) close = line.size();
            in_section = equal_ci(line.substr(1, close - 1), k_section);
            continue;
        }
        if (line[0] == '#' || !in_section) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        size_t ke = eq;
        while (ke > 0 && is_blank(line[ke - 1])) --ke;
        const std::string key = line.substr(0, ke);
        size_t vb = eq + 1;
        while (vb < line.size() && is_blank(line[vb])) ++vb;
        std::string value = line.substr(vb);
        const size_t hash = value.find('#');
        // The comment is cut first and the blanks after: "F8 # note" becomes "F8 " and then "F8".
        if (hash != std::string::npos) value.resize(hash);
        while (!value.empty() && is_blank(value.back())) value.pop_back();

        for (int i = 0; i < k_launcher_hotkeys; ++i) {
            if (!equal_ci(key, kHotkeyKey[i])) continue;
            const bool unbound = value.empty() || equal_ci(value, "None") || equal_ci(value, "(unbound)");
            bind_text::copy(m->hotkey_labels[i], unbound ? "(unbound)" : value.c_str());
            break;
        }
        // The whole value is one key's text: "Ctrl+F8" or a list names none and stays unbound,
        // while SDL's own "Keypad +" and "Scancode <n>" read back.
        for (int i = 0; i < assists; ++i)
            if (equal_ci(key, kPsxAssistKey[i])) m->settings.assist_keys[i] = psx_key_code(value.c_str());
    }
}
