/*
 * Keeps SNES controller mappings in the launcher's config file. Each player has an active button
 * list in the [GamepadMap] section, and each controller can have a profile in a
 * [Controller.<guid>] section; saving copies the active list into the profile and applying copies
 * it back. Lookups read the file afresh, so a write is seen by the next read without any cache to
 * refresh. A separate pass matches connected pads to players and picks their names. The `rui_`
 * functions at the end serve another store, whose path the caller passes, by handing a SNES
 * description to shared code.
 */
#include "launcher/snes_pad_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_ini.h"
#include "launcher/launcher_model.h"

// The order is the file's: entry i is the default for position i of the comma-separated list, so
// moving an entry would change the meaning of saved lists.
const char* const kSnesGamepadDefaultControls[k_snes_order_names] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb",
};
// Turns a row of the controls page into a position in the file's list. Row 4 goes to position 6
// and row 10 to position 5, whose default is "Start". Each position occurs once, so no two rows
// share an entry.
const int kSnesUiToGamepadConfig[k_snes_order_names] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

// Runs parallel to the default tokens below: key i starts with token i. The face buttons cross
// over, "a" with "b" and "x" with "y", because SNES and Xbox-style pads swap those letters; the
// physical position stays the same.
const char* const kSnesPadKeyName[k_snes_order_names] = {
    "up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r",
};
const char* const kSnesPadDefaults[k_snes_order_names] = {
    "dpup", "dpdown", "dpleft", "dpright", "back", "start", "b", "a", "y", "x", "leftshoulder", "rightshoulder",
};
const char kSnesSeed[] =
    "; quillrun input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n\n";

// SDL gamepad buttons 0..14 by the names the file holds.
const char* const k_sp_button_names[15] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "L3", "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
};

struct SpLabel {
    const char* name;
    const char* label;
};
// Both spellings of a shoulder button share a label. Names not listed, such as "A" or "X", are
// shown as they are stored.
const SpLabel k_sp_labels[] = {
    {"L1", "L1"},           {"Lb", "L1"},
    {"R1", "R1"},           {"Rb", "R1"},
    {"L2", "L2"},           {"R2", "R2"},
    {"L3", "L3"},           {"R3", "R3"},
    {"Back", "Back"},       {"Guide", "Guide"},
    {"Start", "Start"},     {"DpadUp", "D-Pad Up"},
    {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
    {"DpadRight", "D-Pad Right"},
};

struct SpToken {
    const char* name;
    const char* token;
};
// Names must be in lower case here, because the lookup lowers its input and then compares exactly.
const SpToken kLegacyToken[19] = {
    {"dpadup", "dpup"},   {"dpaddown", "dpdown"},     {"dpadleft", "dpleft"},    {"dpadright", "dpright"},
    {"a", "a"},           {"b", "b"},                 {"x", "x"},                {"y", "y"},
    {"back", "back"},     {"start", "start"},         {"guide", "guide"},        {"l1", "leftshoulder"},
    {"lb", "leftshoulder"}, {"r1", "rightshoulder"},  {"rb", "rightshoulder"},   {"l2", "lefttrigger"},
    {"r2", "righttrigger"}, {"l3", "leftstick"},      {"r3", "rightstick"},
};

using bind_text::equal_ci;

// Guards the entry points that take a model, so for another system, or a model without a profile,
// they return without touching the file.
bool sp_snes(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "snes") == 0;
}

// Falls back to "config.ini" in the working directory when no path is set or it is empty. The
// global is read on each call, so a later change of path takes effect at once.
const char* sp_config_path() {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

// Leading spaces and tabs, trailing tabs, carriage returns and spaces.
std::string_view sp_trim(std::string_view s) {
    // Lines are split at the newline alone, so dropping a trailing carriage return here keeps it
    // out of values in files with Windows line endings.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The whole file; empty when it cannot be read.
std::string sp_read() {
    std::string text;
    bind_text::read_file(sp_config_path(), &text);
    return text;
}

// Expects a line that starts with "[". For "[ab]" the bracket is found at 3, giving the 2
// characters from position 1; without a closing bracket the rest of the line is the name. Spaces
// inside the brackets are kept and would prevent a match.
std::string_view sp_section_name(std::string_view line) {
    const size_t close = line.find(']');
    return line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
}

// The value of the first `key` line inside a section named `section` (both without regard to
// case); false when there is none. Lines starting with "#" are skipped, and with ";" when
// `semicolon_comments` is set.
bool sp_find(const char* section, const char* key, bool semicolon_comments, std::string* value) {
    // `value` is written only on success, so callers must look at the result first. A file that
    // cannot be read looks like an empty one, and nothing is found.
    const std::string text = sp_read();
    bool active = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts: its end becomes the text's size, and the
        // next start lies beyond it, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string_view line = sp_trim(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#' || (semicolon_comments && line[0] == ';')) continue;
        if (line[0] == '[') {
            // Every header decides afresh, so a section that appears twice is searched in both
            // places and the first matching key wins.
            active = equal_ci(sp_section_name(line), section);
            continue;
        }
        if (!active) continue;
        // Splits at the first "=", so a value may itself contain that character.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (!equal_ci(sp_trim(line.substr(0, eq)), key)) continue;
        *value = std::string(sp_trim(line.substr(eq + 1)));
        return true;
    }
    return false;
}

// `player` counts from 0 but the key counts from 1, with the first player's left bare: 0 gives
// "Controls", 1 gives "ControlsP2" and 7 gives "ControlsP8".
void sp_order_key(int player, char* out, size_t size) {
    if (player == 0)
        std::snprintf(out, size, "Controls");
    else
        std::snprintf(out, size, "ControlsP%d", player + 1);
}

// The section depends on the GUID alone and not on the player, so controllers that report the same
// GUID share one profile.
void sp_profile_section(const char* guid, char* out, size_t size) { std::snprintf(out, size, "Controller.%s", guid); }

// An unbound entry stays as an empty field between two commas, which keeps the later names at
// their positions when the list is read back.
std::string sp_join(const SnesGamepadOrder order) {
    std::string t;
    for (int i = 0; i < k_snes_order_names; ++i) {
        if (i) t += ", ";
        t += order[i];
    }
    // 767 characters and a terminator fill the 768-byte buffer that the profile code reads the
    // list into.
    return t.substr(0, 767);
}

int sp_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Source 2 is a gamepad. `p` counts from 0 here and in the two functions below.
bool sp_pad_player(const LauncherModel* m, int p) { return m->settings.input_source[p] == 2; }

// The slot holds the pad's id plus one, so 0 can mean that no pad is held: a pad with id 0 is
// stored as 1.
bool sp_holds(const LauncherModel* m, int p, const LauncherGamepadInfo& pad) {
    return sp_pad_player(m, p) && m->settings.gamepad_slot[p] == static_cast<int>(pad.id) + 1;
}

// Keeps two players with identical controllers from taking the same device, which the GUID alone
// cannot tell apart. Only the first `players` players are looked at.
bool sp_held_by_other(const LauncherModel* m, int players, int self, const LauncherGamepadInfo& pad) {
    for (int q = 0; q < players; ++q)
        if (q != self && sp_holds(m, q, pad)) return true;
    return false;
}

// Accepts the 1-based numbers that the `launcher_binds_` functions take. It must be tested before
// `sp_guid`, which subtracts one and indexes without a check of its own.
bool sp_player(int player) { return player >= 1 && player <= 8; }

const char* sp_guid(const LauncherModel* m, int player) { return m->settings.gamepad_guid[player - 1]; }

}  // namespace

void snes_gamepad_read_config_order(int player, SnesGamepadOrder out) {
    // Defaults go in first and are then overwritten from the left, so a list that is too short
    // keeps the defaults for its missing tail. In "A, , B" the second entry becomes unbound, the
    // third is "B", and entries four to twelve stay default. A player out of range gets plain
    // defaults.
    for (int i = 0; i < k_snes_order_names; ++i) bind_text::copy(out[i], kSnesGamepadDefaultControls[i]);
    if (player < 0 || player > 7) return;
    char key[32];
    sp_order_key(player, key, sizeof key);
    std::string value;
    if (!sp_find("GamepadMap", key, false, &value)) return;
    // Drops a trailing remark, so "A, B # mine" is read as two names. The line scan skips only
    // whole comment lines and leaves this to the reader.
    const size_t hash = value.find('#');
    if (hash != std::string::npos) value.resize(hash);
    size_t at = 0;
    for (int i = 0; i < k_snes_order_names; ++i) {
        size_t comma = value.find(',', at);
        const std::string piece(
            sp_trim(std::string_view(value).substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        bind_text::copy(out[i], piece.c_str());
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
}

// Writes the whole list, so positions that came from the defaults are spelled out in the file from
// then on.
void snes_gamepad_write_config_order(int player, const SnesGamepadOrder order) {
    if (player < 0 || player > 7) return;
    char key[32];
    sp_order_key(player, key, sizeof key);
    launcher_ini_kv_write(sp_config_path(), "GamepadMap", key, sp_join(order).c_str());
}

void snes_gamepad_label(const char* name, char* out, int size) {
    if (!name || !*name) {
        bind_text::copy_out(out, size, "(unbound)");
        return;
    }
    const char* text = name;
    for (const SpLabel& l : k_sp_labels)
        if (equal_ci(name, l.name)) {
            text = l.label;
            break;
        }
    // The label gets at most 32 bytes however large the caller's buffer is.
    bind_text::copy_out(out, size < 32 ? size : 32, text);
}

// Changes one entry by reading the player's list, replacing the name and writing the list back.
// Kind 0 clears the row, kind 1 takes a button number and kind 2 an axis. Unusable input returns
// before the file is read or written.
void snes_gamepad_set_button(LauncherModel* m, int player, int row, int kind, int value, int sign) {
    if (!sp_snes(m) || player < 0 || player > 7 || row < 0 || row >= k_snes_order_names) return;
    const char* name = nullptr;
    if (kind == 0) {
        name = "";
    } else if (kind == 1) {
        if (value < 0 || value > 14) return;
        name = k_sp_button_names[value];
    } else if (kind == 2) {
        // Of the axes only the triggers, SDL axes 4 and 5, can be bound, and not in the negative
        // direction; stick movement is refused.
        if (sign < 0 || (value != 4 && value != 5)) return;
        name = value == 4 ? "L2" : "R2";
    } else {
        return;
    }
    SnesGamepadOrder order;
    snes_gamepad_read_config_order(player, order);
    // Binding button 0 on row 4 puts "A" at position 6 of the list, not at position 4.
    bind_text::copy(order[kSnesUiToGamepadConfig[row]], name);
    snes_gamepad_write_config_order(player, order);
    // Refreshes the one label that changed, so the page matches the file without another read.
    snes_gamepad_label(name, m->pad_labels[player][row], sizeof m->pad_labels[player][row]);
}

// Resets the active list only. The controller's profile stays as it was, and so do the labels in
// the model until they are filled again.
void snes_gamepad_reset_player(int player) {
    if (player < 0 || player > 7) return;
    SnesGamepadOrder order;
    for (int i = 0; i < k_snes_order_names; ++i) bind_text::copy(order[i], kSnesGamepadDefaultControls[i]);
    snes_gamepad_write_config_order(player, order);
}

// Reads the list once and hands it out by page row, so row 11 shows what position 4 holds.
void snes_gamepad_fill_pad_labels(LauncherModel* m, int player) {
    if (!m || player < 0 || player > 7) return;
    SnesGamepadOrder order;
    snes_gamepad_read_config_order(player, order);
    for (int r = 0; r < k_snes_order_names; ++r)
        snes_gamepad_label(order[kSnesUiToGamepadConfig[r]], m->pad_labels[player][r], sizeof m->pad_labels[player][r]);
}

bool snes_profile_get(const char* guid, const char* key, char* out, int size) {
    // Cleared before any check, so the caller has an empty string, not old content, after a
    // failure.
    if (out && size > 0) out[0] = '\0';
    if (!guid || !*guid || !key || !out || size <= 0) return false;
    char section[96];
    sp_profile_section(guid, section, sizeof section);
    std::string value;
    if (!sp_find(section, key, true, &value)) return false;
    bind_text::copy_out(out, size, value.c_str());
    // An empty value counts as missing. Deleting a profile relies on this, since it blanks the
    // values.
    return out[0] != '\0';
}

// Makes the profile of the player's controller the active set-up. Without stored controls the
// player's current mapping is kept, so a controller with no profile does not wipe it.
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player) {
    if (!sp_snes(m) || !sp_player(player) || !sp_guid(m, player)[0]) return;
    const int p = player - 1;
    const char* guid = sp_guid(m, player);
    char controls[768];
    if (snes_profile_get(guid, "Controls", controls, sizeof controls)) {
        char key[32];
        sp_order_key(p, key, sizeof key);
        // Copied as text without being parsed; names are interpreted when the list is next read.
        launcher_ini_kv_write(sp_config_path(), "GamepadMap", key, controls);
    }
    char deadzone[32];
    // Used when the profile has no number, and it replaces the player's present deadzone in that
    // case too. Stored numbers are held to 0..100: "250" gives 100, "-5" gives 0 and "12abc" gives
    // 12.
    int dz = 10;
    if (snes_profile_get(guid, "Deadzone", deadzone, sizeof deadzone)) {
        char* end = nullptr;
        const long v = std::strtol(deadzone, &end, 10);
        // Not a number at all counts as missing.
        if (end != deadzone) dz = static_cast<int>(v < 0 ? 0 : v > 100 ? 100 : v);
    }
    m->settings.deadzone[p] = dz;
    char name[64];
    if (snes_profile_get(guid, "Name", name, sizeof name)) bind_text::copy(m->gamepad_name[p], name);
    // Comes last, once the file and the model both hold the profile's values.
    reload_player_display(m, player);
}

// Takes the mapping from the player's active list in the file, not from the labels in the model,
// so button changes must have been written before this is called.
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player) {
    if (!sp_snes(m) || !sp_player(player) || !sp_guid(m, player)[0]) return;
    const int p = player - 1;
    char section[96];
    sp_profile_section(sp_guid(m, player), section, sizeof section);
    SnesGamepadOrder order;
    snes_gamepad_read_config_order(p, order);
    const char* path = sp_config_path();
    launcher_ini_kv_write(path, section, "Controls", sp_join(order).c_str());
    char dz[16];
    std::snprintf(dz, sizeof dz, "%d", sp_clamp(m->settings.deadzone[p], 0, 100));
    launcher_ini_kv_write(path, section, "Deadzone", dz);
    // An empty name is not written, which leaves a name already in the profile as it is.
    if (m->gamepad_name[p][0]) launcher_ini_kv_write(path, section, "Name", m->gamepad_name[p]);
}

// Updates the file and the model together. An empty name is refused, since in the file it would
// read as no name at all.
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name) {
    if (!sp_snes(m) || !sp_player(player) || !sp_guid(m, player)[0] || !name || !*name) return;
    char section[96];
    sp_profile_section(sp_guid(m, player), section, sizeof section);
    launcher_ini_kv_write(sp_config_path(), section, "Name", name);
    launcher_ini_kv_write(sp_config_path(), section, "NameCustom", "1");
    bind_text::copy(m->gamepad_name[player - 1], name);
}

// Blanks the values rather than removing the section. Empty values read as missing, so the profile
// no longer counts as existing. The player's active list and the model are left alone.
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player) {
    if (!sp_snes(m) || !sp_player(player) || !sp_guid(m, player)[0]) return;
    char section[96];
    sp_profile_section(sp_guid(m, player), section, sizeof section);
    const char* path = sp_config_path();
    launcher_ini_kv_write(path, section, "Controls", "");
    launcher_ini_kv_write(path, section, "Name", "");
    launcher_ini_kv_write(path, section, "Deadzone", "");
    launcher_ini_kv_write(path, section, "NameCustom", "0");
}

// Stored controls or a name are enough; a section with just a deadzone does not count as a
// profile.
bool launcher_binds_snes_profile_exists(const LauncherModel* m, int player) {
    if (!sp_snes(m) || !sp_player(player) || !sp_guid(m, player)[0]) return false;
    char value[768];
    return snes_profile_get(sp_guid(m, player), "Controls", value, sizeof value) ||
           snes_profile_get(sp_guid(m, player), "Name", value, sizeof value);
}

// Works in three passes: give pads to players without one, follow pads that left or came back,
// then settle the names. Without a pad list the first two are skipped and only names from profiles
// are applied.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!sp_snes(m)) return;
    const int players = sp_clamp(m->player_count, 0, 8);
    if (players == 0) return;
    if (count < 0) count = 0;
    if (pads) {
        // Players without a controller take the first free pad that has a GUID, and its profile.
        for (int p = 0; p < players; ++p) {
            if (!sp_pad_player(m, p) || m->settings.gamepad_guid[p][0]) continue;
            for (int i = 0; i < count; ++i) {
                // A pad without a GUID is passed over, because the GUID is what its profile is
                // stored under.
                if (!pads[i].guid[0] || sp_held_by_other(m, players, p, pads[i])) continue;
                launcher_model_set_source(m, p, 2, static_cast<int>(pads[i].id), pads[i].name, pads[i].guid);
                // Comes after the source is set, because it returns at once while the player has
                // no GUID. It counts players from 1, hence the added one.
                launcher_binds_apply_snes_pad_profile(m, p + 1);
                break;
            }
        }
        // Players with a controller: a pad that went away is let go, and its GUID taken back when
        // it comes again.
        for (int p = 0; p < players; ++p) {
            if (!sp_pad_player(m, p) || !m->settings.gamepad_guid[p][0]) continue;
            const int handle = m->settings.gamepad_slot[p];
            bool present = false;
            // The handle is an id plus one, so handle 3 is present when a pad with id 2 is listed.
            // Handle 0 matches nothing and goes straight on to the search by GUID.
            for (int i = 0; i < count && !present; ++i) present = handle && static_cast<int>(pads[i].id) + 1 == handle;
            if (present) continue;
            // Only the slot is cleared; the GUID stays, and by it the player gets the controller
            // back in a later call. If no free pad matches, the slot remains 0.
            m->settings.gamepad_slot[p] = 0;
            for (int i = 0; i < count; ++i) {
                if (std::strcmp(pads[i].guid, m->settings.gamepad_guid[p]) != 0 ||
                    sp_held_by_other(m, players, p, pads[i]))
                    continue;
                m->settings.gamepad_slot[p] = static_cast<int>(pads[i].id) + 1;
                // The id is kept bare here, while the slot above carries the extra one.
                m->gamepad_id[p] = static_cast<int>(pads[i].id);
                break;
            }
        }
    }
    // Names: the profile's wins over the pad's.
    for (int p = 0; p < players; ++p) {
        if (!sp_pad_player(m, p) || !m->settings.gamepad_guid[p][0]) continue;
        char name[64];
        if (snes_profile_get(m->settings.gamepad_guid[p], "Name", name, sizeof name)) {
            bind_text::copy(m->gamepad_name[p], name);
            continue;
        }
        if (!pads) continue;
        // The pad the player holds, else the first one with its GUID that nobody else holds: two
        // players on the same kind of controller keep their own pads.
        const LauncherGamepadInfo* pick = nullptr;
        for (int i = 0; i < count && !pick; ++i)
            if (sp_holds(m, p, pads[i]) && std::strcmp(pads[i].guid, m->settings.gamepad_guid[p]) == 0) pick = &pads[i];
        for (int i = 0; i < count && !pick; ++i)
            if (std::strcmp(pads[i].guid, m->settings.gamepad_guid[p]) == 0 &&
                !sp_held_by_other(m, players, p, pads[i]))
                pick = &pads[i];
        // No connected pad fits, so the name already in the model stays.
        if (!pick) continue;
        bind_text::copy(m->gamepad_name[p], pick->name);
        m->gamepad_id[p] = static_cast<int>(pick->id);
    }
}

// Ties together the key names, default tokens and seed text for the shared store. The first two
// must both have `k_snes_order_names` entries in matching order.
const RuiPadSpec kSnesPadSpec = {
    kSnesPadKeyName, kSnesPadDefaults, k_snes_order_names, 4, 10, 0, kSnesSeed, nullptr, 0,
};

// This and the following wrappers add the SNES description and pass everything else through
// unchanged. They use the caller's path, not the config file that the code above reads.
void rui_snes_pad_binds_init(const char* path) { rui_pad_binds_init(&kSnesPadSpec, path); }
void rui_snes_pad_binds_label(const char* path, const char* guid, int control, char* out, int size) {
    rui_pad_binds_label(&kSnesPadSpec, path, guid, control, out, size);
}
void rui_snes_pad_binds_set(const char* path, const char* guid, int control, int kind, int code, int sign) {
    rui_pad_binds_set(&kSnesPadSpec, path, guid, control, kind, code, sign);
}
void rui_snes_pad_binds_reset(const char* path, const char* guid) { rui_pad_binds_reset(&kSnesPadSpec, path, guid); }
void rui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    rui_pad_binds_remember(&kSnesPadSpec, path, guid, name, deadzone);
}
void rui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    rui_pad_binds_save_profile(&kSnesPadSpec, path, guid, name, custom, deadzone);
}
void rui_snes_pad_binds_rename(const char* path, const char* guid, const char* name) {
    rui_pad_binds_rename(&kSnesPadSpec, path, guid, name);
}
void rui_snes_pad_binds_delete(const char* path, const char* guid) { rui_pad_binds_delete(&kSnesPadSpec, path, guid); }
int rui_snes_pad_binds_known_count(const char* path) { return rui_pad_binds_known_count(&kSnesPadSpec, path); }
int rui_snes_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                                int name_size) {
    return rui_pad_binds_known_at(&kSnesPadSpec, path, index, guid_out, guid_size, name_out, name_size);
}
void rui_snes_pad_binds_name(const char* path, const char* guid, char* out, int size) {
    rui_pad_binds_name(&kSnesPadSpec, path, guid, out, size);
}
int rui_snes_pad_binds_name_is_custom(const char* path, const char* guid) {
    return rui_pad_binds_name_is_custom(&kSnesPadSpec, path, guid);
}
int rui_snes_pad_binds_deadzone(const char* path, const char* guid) {
    return rui_pad_binds_deadzone(&kSnesPadSpec, path, guid);
}

// Gives the index into the store's key names for a row of the controls page, or -1 for a row out
// of range. Row 4 gives 6, the key "a"; row 11 gives 4, the key "select".
int rui_snes_pad_binds_index_from_ui(int row) {
    static const int kUiToStore[k_snes_order_names] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return row >= 0 && row < k_snes_order_names ? kUiToStore[row] : -1;
}

// Translates a name from the config file's list into the store's token, ignoring case: "DpadUp"
// gives "dpup", and "Lb" and "L1" both give "leftshoulder". Null and unknown names give null. The
// result points into a static table, so the caller must not free it.
const char* rui_snes_pad_binds_legacy_token(const char* name) {
    if (!name) return nullptr;
    const size_t n = std::strlen(name);
    // 23 characters and the terminator fill the buffer below; longer names cannot match an entry
    // anyway.
    if (n > 23) return nullptr;
    char low[24];
    // Runs up to and including the terminator, so the lowered copy is a complete string.
    for (size_t i = 0; i <= n; ++i) low[i] = bind_text::lower(name[i]);
    for (const SpToken& t : kLegacyToken)
        if (std::strcmp(low, t.name) == 0) return t.token;
    return nullptr;
}
