// The binding files read back after their writers wrote them: the other consoles' line-keeping
// writers and the launcher's hotkey map over any file (its foreign lines come back byte for byte,
// CRs and all, and the key set reads back in the launcher and the game, wherever else the file
// held it), the launcher's INI upsert with any value (stored exactly or refused), and key codes
// through the keyboard stores and their names.
#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_ini.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/nes_binds.h"
#include "runtime/host/hotkeys.h"
#include "runtime/platform/key_names.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::string text;
    bind_text::read_file(path.c_str(), &text);
    return text;
}

void put_text(const fs::path& path, const std::string& text) {
    write_file(path, std::span<const u8>(reinterpret_cast<const u8*>(text.data()), text.size()));
}

// Whether every line of `before` not picked by `owned` is in `after`, in the same order; for a
// writer that rewrites every line with one line feed (`crs_kept` off), less the CRs ending them.
template <typename Owned>
bool keeps_lines(const std::string& before, const std::string& after, Owned owned, bool crs_kept = true) {
    std::vector<std::string> want = bind_text::split_lines(before), got = bind_text::split_lines(after);
    if (!crs_kept)
        for (auto* lines : {&want, &got})
            for (std::string& l : *lines) strip_trailing_crs(l);
    size_t at = 0;
    for (const std::string& l : want) {
        if (owned(l)) continue;
        while (at < got.size() && got[at] != l) ++at;
        if (at == got.size()) return false;
        ++at;
    }
    return true;
}

// A line as the readers see it: cut where their line buffers end, trimmed of `space` at both ends.
std::string reader_text(const std::string& raw, size_t cut, bool (*space)(char)) {
    std::string t = raw.substr(0, cut);
    size_t b = 0, e = t.size();
    while (b < e && space(t[b])) ++b;
    while (e > b && space(t[e - 1])) --e;
    return t.substr(b, e - b);
}

bool lower_equal(const std::string& a, const char* b) { return bind_text::equal_ci(a, b); }

// How many lines a reader takes as `key` inside sections named `section` (any case; an empty
// section: the whole file), lines cut at `cut` bytes and trimmed of `space`; a section line
// without its "]" changes nothing when `unclosed_ignored`.
int reader_key_lines(const std::string& text, const char* section, const char* key, size_t cut, bool (*space)(char),
                     bool key_any_case, bool unclosed_ignored = false) {
    int n = 0;
    bool in = !*section;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string t = reader_text(text.substr(at, end - at), cut, space);
        at = end + 1;
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t[0] == '[') {
            if (*section) {
                const size_t close = t.find(']');
                if (close == std::string::npos && unclosed_ignored) continue;
                in = lower_equal(t.substr(1, close == std::string::npos ? std::string::npos : close - 1), section);
            }
            continue;
        }
        const size_t eq = t.find('=');
        if (!in || eq == std::string::npos) continue;
        std::string k = t.substr(0, eq);
        while (!k.empty() && bind_text::is_space(k.back())) k.pop_back();
        if (key_any_case ? lower_equal(k, key) : k == key) ++n;
    }
    return n;
}

bool blank(char c) { return bind_text::is_blank(c); }

// No line longer than the readers' line buffers, which cut a longer one where the writers do not.
bool short_lines(const std::string& text) {
    for (const std::string& l : bind_text::split_lines(text))
        if (l.size() >= 255) return false;
    return true;
}

// A PlayStation launcher model over config.ini at `path`, its hotkey map loaded.
std::unique_ptr<LauncherModel> keymap_model(const std::string& path) {
    g_launcher_config_path = path.c_str();
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->profile = &kSystemProfilePsx;
    m->assist_count = k_launcher_assist_keys;
    launcher_binds_load_keymap(m.get());
    return m;
}

// The game's hotkey table holds scancode `code` for `action` (and nothing when no key is held).
bool game_assist_holds(int action, i32 code) {
    u8 keys[SDL_NUM_SCANCODES] = {};
    if (host_keymap_down(action, keys, 0)) return false;
    keys[code] = 1;
    return host_keymap_down(action, keys, 0);
}

}  // namespace

int fuzz_bind_files(const u8* data, size_t size) {
    if (size == 0) return 0;
    // The byte picks the key; the rest is the file, without the NUL, VT and FF bytes that the
    // readers' C strings and trimming see otherwise than the writers.
    const i32 code = SDL_SCANCODE_A + data[0] % 26;
    std::string before(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : before)
        if (c == '\0' || c == '\v' || c == '\f') c = 'x';
    const fs::path& dir = fresh_scratch();

    // Game Boy: runtime_prefs.ini, no sections; the writer owns its sixteen key lines.
    const fs::path gb = dir / "runtime_prefs.ini";
    put_text(gb, before);
    rui_gb_binds_forget_for_tests();
    rui_gb_binds_init(gb.c_str());
    rui_gb_binds_set_slot(gb.c_str(), 4, 0, code);
    std::string after = read_text(gb);
    if (!keeps_lines(before, after, [](const std::string& l) { return l.find("keyboard.") != std::string::npos; }))
        std::abort();
    // However often the file held the key, the next start reads the change.
    rui_gb_binds_forget_for_tests();
    if (rui_gb_binds_get_slot(gb.c_str(), 4, 0) != code) std::abort();

    // Genesis: settings.ini; the writer owns the player's key and pad lines.
    const fs::path gen = dir / "settings.ini";
    put_text(gen, before);
    rui_genesis_binds_forget_for_tests();
    rui_genesis_binds_init(gen.c_str());
    rui_genesis_binds_set_key(gen.c_str(), 0, 0, code);
    after = read_text(gen);
    if (!keeps_lines(before, after, [](const std::string& l) {
            return l.find("key.") != std::string::npos || l.find("pad.") != std::string::npos;
        }))
        std::abort();
    rui_genesis_binds_forget_for_tests();
    if (reader_key_lines(after, "input.p1", "key.Up", 511, blank, false, true) == 1 &&
        rui_genesis_binds_get_key(gen.c_str(), 0, 0) != code)
        std::abort();

    // NES: keybinds.ini through the upsert; player 2's "a", whatever the case of its section.
    const fs::path nes = dir / "keybinds.ini";
    put_text(nes, before);
    rui_nes_binds_forget_for_tests();
    rui_nes_binds_init(nes.c_str());
    rui_nes_binds_set(nes.c_str(), 1, 4, code);
    after = read_text(nes);
    if (!keeps_lines(before, after, [](const std::string& l) { return l.find('=') != std::string::npos; }, false))
        std::abort();
    rui_nes_binds_forget_for_tests();
    if (short_lines(before) && rui_nes_binds_get(nes.c_str(), 1, 4) != code) std::abort();
    rui_nes_binds_forget_for_tests();

    // config.ini: a hotkey and an assist key captured in the launcher, read by the launcher's
    // next start and by the game.
    const fs::path config = dir / "config.ini";
    put_text(config, before);
    const std::string config_path = config.string();
    std::unique_ptr<LauncherModel> m = keymap_model(config_path);
    const SDL_Keycode key = SDLK_a + data[0] % 26;
    launcher_binds_set_hotkey(m.get(), 17, key, 0);  // TurboToggle
    launcher_binds_set_assist_key(m.get(), 0, code);  // Rewind
    after = read_text(config);
    if (!keeps_lines(before, after, [](const std::string& l) { return l.find('=') != std::string::npos; }, false))
        std::abort();
    if (short_lines(before)) {
        m = keymap_model(config_path);
        if (std::string(m->hotkey_labels[17]) != SDL_GetKeyName(key) || m->settings.assist_keys[0] != code) std::abort();
        host_keymap_load(config_path.c_str());
        if (!host_keymap_match_event(k_action_turbo_toggle, key, SDL_GetScancodeFromKey(key), 0) ||
            !game_assist_holds(k_action_rewind, code))
            std::abort();
    }
    g_launcher_config_path = nullptr;
    host_keymap_load("");
    return 0;
}

int fuzz_ini_value(const u8* data, size_t size) {
    // The value, a NUL, then the file.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string value = input.substr(0, nul);
    const std::string before = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const fs::path path = fresh_scratch() / "config.ini";
    put_text(path, before);
    const bool stored = launcher_ini_kv_write(path.c_str(), "KeyMap", "Rewind", value.c_str());
    const std::string after = read_text(path);
    bool exact = 9 + value.size() <= 767;
    for (char c : value) exact = exact && c != '\r' && c != '\n' && c != '\v' && c != '\f';
    if (stored != exact) std::abort();
    if (!stored) {
        if (after != before) std::abort();
        return 0;
    }
    // The key's line holds the value byte for byte, and the file's readers, which trim a line's
    // ends, take it as the value without its end blanks; every other line comes back as it was.
    const std::vector<std::string> lines = bind_text::split_lines(after);
    const std::string line = "Rewind = " + value;
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) std::abort();
    if (bind_text::trim(line.substr(line.find('=') + 1)) != bind_text::trim(value)) std::abort();
    if (!keeps_lines(before, after, [](const std::string& l) {
            std::string lower = l;
            for (char& c : lower) c = bind_text::lower(c);
            return lower.find("rewind") != std::string::npos;
        }, false))
        std::abort();
    return 0;
}

int fuzz_key_names(const u8* data, size_t size) {
    // A text names the key whose text names it again.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    if (text.find('\0') == std::string::npos)
        if (const i32 code = psx_key_code(text.c_str()))
            if (psx_key_code(psx_key_text(code).c_str()) != code) std::abort();
    // Pairs of bytes are key codes, bound in the three keyboard stores, written and read again by
    // fresh stores.
    std::vector<i32> codes;
    for (size_t i = 0; i + 1 < size && codes.size() < 16; i += 2) {
        const i32 c = (data[i] | data[i + 1] << 8) % SDL_NUM_SCANCODES;
        if (c != 0 && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    }
    const fs::path& dir = fresh_scratch();
    const std::string launcher = (dir / "launcher_keybinds.ini").string();
    rui_psx_binds_forget_for_tests();
    for (size_t i = 0; i < codes.size(); ++i) rui_psx_binds_set_slot(launcher.c_str(), 0, static_cast<int>(i), 0, codes[i]);
    rui_psx_binds_forget_for_tests();
    for (size_t i = 0; i < codes.size(); ++i)
        if (rui_psx_binds_get_slot(launcher.c_str(), 0, static_cast<int>(i), 0) != codes[i]) std::abort();
    rui_psx_binds_forget_for_tests();

    const std::string generic = (dir / "generic" / "x").string();
    fs::create_directories(dir / "generic");
    recompui_keybinds_forget_for_tests();
    recompui_keybinds_init(generic.c_str());
    for (size_t i = 0; i < codes.size(); ++i) recompui_keybinds_set_button(1, static_cast<int>(i), codes[i]);
    recompui_keybinds_save();
    recompui_keybinds_forget_for_tests();
    recompui_keybinds_init(generic.c_str());
    for (size_t i = 0; i < codes.size(); ++i)
        if (recompui_keybinds_get_button(1, static_cast<int>(i)) != codes[i]) std::abort();
    recompui_keybinds_forget_for_tests();

    if (!game_store_keeps(codes)) std::abort();

    // The NES players' keys, and the first four as config.ini's assist keys, in the launcher and
    // the game.
    const std::string nes = (dir / "nes" / "keybinds.ini").string();
    fs::create_directories(dir / "nes");
    rui_nes_binds_forget_for_tests();
    for (size_t i = 0; i < codes.size(); ++i) rui_nes_binds_set(nes.c_str(), static_cast<int>(i / 8), static_cast<int>(i % 8), codes[i]);
    rui_nes_binds_forget_for_tests();
    for (size_t i = 0; i < codes.size(); ++i)
        if (rui_nes_binds_get(nes.c_str(), static_cast<int>(i / 8), static_cast<int>(i % 8)) != codes[i]) std::abort();
    rui_nes_binds_forget_for_tests();

    const std::string config = (dir / "config.ini").string();
    const int assist_action[k_launcher_assist_keys] = {k_action_rewind, k_action_save_state_menu, k_action_turbo,
                                                       k_action_turbo_toggle};
    const size_t assists = std::min<size_t>(codes.size(), k_launcher_assist_keys);
    std::unique_ptr<LauncherModel> m = keymap_model(config);
    for (size_t i = 0; i < assists; ++i) launcher_binds_set_assist_key(m.get(), static_cast<int>(i), codes[i]);
    m = keymap_model(config);
    host_keymap_load(config.c_str());
    for (size_t i = 0; i < assists; ++i)
        if (m->settings.assist_keys[i] != codes[i] || !game_assist_holds(assist_action[i], codes[i])) std::abort();
    g_launcher_config_path = nullptr;
    host_keymap_load("");
    return 0;
}

}  // namespace halcyne_fuzz
