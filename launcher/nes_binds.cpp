/*
 * Holds the bindings of the platform id "nes" in process-wide arrays and mirrors them in
 * keybinds.ini. The first getter or per-key setter loads the file through nes_ensure: defaults
 * first, then whatever the reader finds, or a fresh file when none exists. From then on reads come
 * from memory, and a change updates memory before its key is upserted, so a failed write leaves
 * the new value in force until the next load. The launcher_binds_* camera functions sit on top:
 * they check the model's platform and host-kept flag, pass the path on and refresh the labels.
 */
#include "launcher/nes_binds.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_ini.h"
#include "launcher/launcher_model.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/key_names.h"

// The index here is the button number used by the binding calls, and it also orders the default
// tables and kRunnerOrder, so reordering one means reordering them all.
const char* const kNesKbKeyName[k_nes_buttons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Lower case throughout because the reader lowers a file's key before comparing: an upper-case
// letter here would match nothing.
const char* const kNesCameraKeyName[k_nes_camera_keys] = {
    "look_up", "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle",
};

namespace {

// SDL scancodes in the order of kNesKbKeyName: index 4 is "a", so 29 makes Z the first player's a
// button, and the last entry, 49, is backslash for select.
const i32 kNesDefaultsP1[k_nes_buttons] = {82, 81, 80, 79, 29, 27, 40, 49};
const i32 kNesDefaultsP2[k_nes_buttons] = {26, 22, 4, 7, 14, 15, 49, 229};
const i32 kNesCameraDefaults[k_nes_camera_keys] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// The order of the buttons in a fresh file: a, b, select, start, up, down, left, right.
const int kRunnerOrder[k_nes_buttons] = {4, 5, 7, 6, 0, 1, 2, 3};

i32 s_nes_binds[k_nes_players][k_nes_buttons];
i32 s_nes_camera_binds[k_nes_camera_keys];
// Camera keys met while reading, whatever their value; nes_init writes those still false into the
// file. A key set to "None" therefore counts as present and stays unbound.
bool s_nes_camera_seen[k_nes_camera_keys];
bool s_nes_zapper_mouse = true, s_nes_zapper_crosshair = true;
bool s_nes_binds_init = false;

const char* nes_path(const char* path) { return path && *path ? path : "keybinds.ini"; }

// A full reset, run before each read so that a key dropped from the file returns to its default.
// The zero fill covers players 3 and 4, which have no default table.
void nes_defaults() {
    std::memset(s_nes_binds, 0, sizeof s_nes_binds);
    std::memcpy(s_nes_binds[0], kNesDefaultsP1, sizeof kNesDefaultsP1);
    std::memcpy(s_nes_binds[1], kNesDefaultsP2, sizeof kNesDefaultsP2);
    std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof kNesCameraDefaults);
    std::memset(s_nes_camera_seen, 0, sizeof s_nes_camera_seen);
    s_nes_zapper_mouse = s_nes_zapper_crosshair = true;
}

// The key's text: SDL's name where it reads back as the key (a value here is one key, so a comma
// is a name too), else "Scancode <n>"; "None" for 0 or a mouse button.
std::string nes_key_name(i32 code) {
    const std::string text = psx_key_text(code, /*comma_ok=*/true);
    return text.empty() ? "None" : text;
}

std::string nes_lower(const std::string& s, size_t limit) {
    std::string out = s.substr(0, limit);
    for (char& c : out) c = bind_text::lower(c);
    return out;
}

// The reader trims every line: a line's text begins after any white space.
void nes_write(const char* path, const char* section, const char* key, const std::string& value) {
    launcher_ini_kv_write(nes_path(path), section, key, value.c_str(), IniIndent::white_space);
}

void nes_write_player_key(const char* path, int player, int button) {
    const std::string section = "player" + std::to_string(player + 1);
    nes_write(path, section.c_str(), kNesKbKeyName[button], nes_key_name(s_nes_binds[player][button]));
}

// Sections of the file: 0..3 the players, 4 light gun, 5 camera, -1 anything else. Names in any
// ASCII case, as the writer finds them: a key it wrote into "[Player2]" is read back.
int nes_section(const std::string& name) {
    for (int p = 0; p < k_nes_players; ++p)
        if (bind_text::equal_ci(name, "player" + std::to_string(p + 1))) return p;
    if (bind_text::equal_ci(name, "zapper")) return 4;
    if (bind_text::equal_ci(name, "camera")) return 5;
    return -1;
}

// Applies the file on top of what the arrays hold, so the caller sets the defaults first. A later
// line for the same key overwrites an earlier one, and sections of the same name add up.
void nes_read(FILE* f) {
    // Keys above the first section header belong to nobody and are dropped by the section < 0 test
    // below.
    int section = -1;
    std::string line;
    while (bind_text::read_line(f, &line)) {
        while (!line.empty() && bind_text::is_space(line.back())) line.pop_back();
        size_t b = 0;
        while (b < line.size() && bind_text::is_space(line[b])) ++b;
        line.erase(0, b);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without its ] takes the rest of the line, so "[player2" still opens player
            // 2. An unknown name gives -1, which also ends the section before it; that keeps the
            // gamepad keys from landing in a player's row.
            section = nes_section(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        // The first = splits the line, so "a = =" gives the key "a" and the value "=".
        const size_t eq = line.find('=');
        if (section < 0 || eq == std::string::npos) continue;
        const std::string key = nes_lower(bind_text::trim(line.substr(0, eq)), std::string::npos);
        const std::string value = bind_text::trim(line.substr(eq + 1));
        if (section == 4) {
            // Anything but these three spellings, "on" included, switches it off.
            const std::string v = nes_lower(value, 15);
            const bool on = v == "true" || v == "1" || v == "yes";
            if (key == "mouse") s_nes_zapper_mouse = on;
            if (key == "crosshair") s_nes_zapper_crosshair = on;
        } else if (section == 5) {
            for (int k = 0; k < k_nes_camera_keys; ++k)
                if (key == kNesCameraKeyName[k]) {
                    // An unknown name gives 0, so a misspelt value unbinds the key rather than
                    // keeping its default.
                    s_nes_camera_binds[k] = nes_kb_name_to_scancode(value.c_str());
                    s_nes_camera_seen[k] = true;
                }
        } else {
            for (int i = 0; i < k_nes_buttons; ++i)
                if (key == kNesKbKeyName[i]) s_nes_binds[section][i] = nes_kb_name_to_scancode(value.c_str());
        }
    }
}

// Builds the text from the arrays, so nes_defaults has to run first. Players 3 and 4 get no
// section here.
std::string nes_fresh_file() {
    std::string t =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    for (int p = 0; p < 2; ++p) {
        t += "[player" + std::to_string(p + 1) + "]\n";
        // Walks the file's order, not the array's: the first entry, 4, prints "a = Z" and the
        // fifth, 0, prints "up = Up".
        for (int i : kRunnerOrder) t += std::string(kNesKbKeyName[i]) + " = " + nes_key_name(s_nes_binds[p][i]) + "\n";
        t += "\n";
    }
    t += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    t += std::string("mouse = ") + (s_nes_zapper_mouse ? "true" : "false") + "\n";
    t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    t += std::string("crosshair = ") + (s_nes_zapper_crosshair ? "true" : "false") + "\n\n";
    t += "[camera]\n"
         "# Optional Zorov/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int k = 0; k < k_nes_camera_keys; ++k)
        t += std::string(kNesCameraKeyName[k]) + " = " + nes_key_name(s_nes_camera_binds[k]) + "\n";
    t += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    for (int g = 1; g <= 2; ++g)
        t += "[gamepad" + std::to_string(g) +
             "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    return t;
}

void nes_init(const char* path) {
    nes_defaults();
    const char* file = nes_path(path);
    if (FILE* f = std::fopen(file, "rb")) {
        nes_read(f);
        std::fclose(f);
        // Runs once the read handle is closed, as these writes change the same file.
        for (int k = 0; k < k_nes_camera_keys; ++k)
            if (!s_nes_camera_seen[k]) nes_write(path, "camera", kNesCameraKeyName[k], nes_key_name(s_nes_camera_binds[k]));
    } else {
        std::error_code ec;
        // Only a missing file is created: one that exists but cannot be read is left alone.
        if (!std::filesystem::exists(file, ec) && !ec) {
            std::string error;
            if (!psx::atomic_write_file(file, nes_fresh_file(), &error))
                std::fprintf(stderr, "halcyne: %s not written: %s\n", file, error.c_str());
        }
    }
    // Set on a failed open too, so an unreadable file is not tried again at each get.
    s_nes_binds_init = true;
}

// The path matters only while nothing is loaded; afterwards another path causes no reread, and it
// takes rui_nes_binds_init to load it.
void nes_ensure(const char* path) {
    if (!s_nes_binds_init) nes_init(path);
}

// A null model, profile or id fails the gate instead of being dereferenced, so the launcher calls
// may come before a profile is chosen.
bool nes_gate(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "nes") == 0 && !m->bindings_per_game;
}

}  // namespace

i32 nes_kb_name_to_scancode(const char* name) {
    if (!name || !*name) return 0;
    // SDL's own names win; the aliases are tried when that lookup gives 0. "LSHIFT", for instance,
    // lowers to "lshift" and gives 225.
    if (const i32 code = psx_key_code(name)) return code;
    const std::string v = nes_lower(name, 31);
    struct Alias {
        const char* name;
        i32 code;
    };
    static const Alias k_aliases[] = {
        {"enter", 40},  {"return", 40}, {"tab", 43},       {"space", 44},  {"lshift", 225},   {"rshift", 229},
        {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41}, {"esc", 41},       {"backspace", 42},
    };
    for (const Alias& a : k_aliases)
        if (v == a.name) return a.code;
    return 0;
}

void rui_nes_binds_init(const char* path) { nes_init(path); }

i32 rui_nes_binds_get(const char* path, int player, int button) {
    if (player < 0 || player >= k_nes_players || button < 0 || button >= k_nes_buttons) return 0;
    nes_ensure(path);
    return s_nes_binds[player][button];
}

void rui_nes_binds_set(const char* path, int player, int button, i32 code) {
    if (player < 0 || player >= k_nes_players || button < 0 || button >= k_nes_buttons) return;
    nes_ensure(path);
    s_nes_binds[player][button] = code;
    nes_write_player_key(path, player, button);
}

void rui_nes_binds_reset(const char* path, int player) {
    if (player < 0 || player >= k_nes_players) return;
    nes_ensure(path);
    for (int i = 0; i < k_nes_buttons; ++i) {
        // Players 3 and 4 reset to 0, so their section ends up holding eight "None" values.
        s_nes_binds[player][i] = player == 0 ? kNesDefaultsP1[i] : player == 1 ? kNesDefaultsP2[i] : 0;
        nes_write_player_key(path, player, i);
    }
}

void rui_nes_zapper_get(const char* path, int* mouse, int* crosshair) {
    nes_ensure(path);
    if (mouse) *mouse = s_nes_zapper_mouse ? 1 : 0;
    if (crosshair) *crosshair = s_nes_zapper_crosshair ? 1 : 0;
}

// Both switches are written each time, so the caller passes the current state of the one it does
// not change.
void rui_nes_zapper_set(const char* path, int mouse, int crosshair) {
    s_nes_zapper_mouse = mouse != 0;
    s_nes_zapper_crosshair = crosshair != 0;
    nes_write(path, "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
    nes_write(path, "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

i32 rui_nes_camera_bind_get(const char* path, int key) {
    if (key < 0 || key >= k_nes_camera_keys) return 0;
    nes_ensure(path);
    return s_nes_camera_binds[key];
}

void rui_nes_camera_bind_set(const char* path, int key, i32 code) {
    if (key < 0 || key >= k_nes_camera_keys) return;
    nes_ensure(path);
    s_nes_camera_binds[key] = code;
    nes_write(path, "camera", kNesCameraKeyName[key], nes_key_name(code));
}

void rui_nes_camera_bind_reset(const char* path) {
    nes_ensure(path);
    for (int k = 0; k < k_nes_camera_keys; ++k) {
        s_nes_camera_binds[k] = kNesCameraDefaults[k];
        nes_write(path, "camera", kNesCameraKeyName[k], nes_key_name(s_nes_camera_binds[k]));
    }
}

void launcher_binds_refresh_camera(LauncherModel* m) {
    if (!nes_gate(m)) return;
    const char* path = launcher_binds_file_path("keybinds.ini");
    for (int k = 0; k < k_nes_camera_keys; ++k)
        launcher_binds_key_label(rui_nes_camera_bind_get(path, k), m->camera_key_labels[k], 32);
}

void launcher_binds_set_camera(LauncherModel* m, int key, i32 code) {
    if (!nes_gate(m) || key < 0 || key >= k_nes_camera_keys) return;
    // The file keeps key names only: a mouse button would be written as "None" and lost.
    if (code < 0 || code >= SDL_NUM_SCANCODES) return;
    rui_nes_camera_bind_set(launcher_binds_file_path("keybinds.ini"), key, code);
    launcher_binds_key_label(code, m->camera_key_labels[key], 32);
}

void launcher_binds_reset_camera(LauncherModel* m) {
    if (!nes_gate(m)) return;
    rui_nes_camera_bind_reset(launcher_binds_file_path("keybinds.ini"));
    launcher_binds_refresh_camera(m);
}

void rui_nes_binds_forget_for_tests() {
    s_nes_binds_init = false;
    nes_defaults();
}

// Unlike the camera operations it has no model to check, so the caller applies the platform and
// host-kept conditions.
void launcher_binds_set_zapper(int mouse, int crosshair) {
    rui_nes_zapper_set(launcher_binds_file_path("keybinds.ini"), mouse, crosshair);
}
