/*
 * Connects the generic gamepad profile store to one console. The rui_n64_pad_binds_ functions pass
 * their arguments on with kN64PadSpec, which carries the input names, default sources and seed
 * text. The launcher_binds_ functions work on a LauncherModel: they check the console and the
 * player, find the store beside input.cfg, update it and then bring the model into line.
 */
#include "launcher/n64_pad_binds.h"

#include <cstring>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"

namespace {

// Same input order as kN64InputKey, in lower case. The index pairs each name with its default
// below, so "z" at 2 gets "lefttrigger+"; the two lists must change together.
const char* const kN64PadKeyName[18] = {
    "a",      "b",      "z",      "start",   "dpad_up",  "dpad_down",  "dpad_left",  "dpad_right",  "l",
    "r",      "c_up",   "c_down", "c_left",  "c_right",  "stick_up",   "stick_down", "stick_left", "stick_right",
};
// A trailing sign gives the axis direction: c_up is "righty-" and c_down "righty+".
const char* const kN64PadDefaults[18] = {
    "a",       "b",       "lefttrigger+", "start",   "dpup",   "dpdown", "dpleft", "dpright", "leftshoulder",
    "rightshoulder", "righty-", "righty+", "rightx-", "rightx+", "lefty-", "lefty+", "leftx-", "leftx+",
};
const char kN64Seed[] =
    "; tarvik input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n\n";

// One shared buffer: the pointer np_store returns stays usable, but its text is rewritten by the
// next call.
char s_n64_store_path[1024];

bool np_n64(const LauncherModel* m) {
    // Each link may be null, and the id has to match exactly, so "n64x" is refused.
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "n64") == 0;
}

// Players count from 1 here, while the model's arrays are indexed with player - 1.
bool np_player(int player) { return player >= 1 && player <= 8; }

const char* np_store() {
    rui_n64_pad_binds_path(launcher_binds_file_path("input.cfg"), s_n64_store_path, sizeof s_n64_store_path);
    return s_n64_store_path;
}

int np_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Both lists must keep 18 entries, the count given after them.
const RuiPadSpec kN64PadSpec = {
    kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4,
};

void rui_n64_pad_binds_path(const char* cfg_path, char* out, int size) {
    // Keeps the store next to the binding file: input.cfg in a directory leads to input.ini in the
    // same one.
    rui_pad_binds_sibling_path(cfg_path, "input.ini", out, size);
}
void rui_n64_pad_binds_init(const char* path) { rui_pad_binds_init(&kN64PadSpec, path); }
void rui_n64_pad_binds_source(const char* path, const char* guid, int input, char* out, int size) {
    rui_pad_binds_label(&kN64PadSpec, path, guid, input, out, size);
}
void rui_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int sign) {
    rui_pad_binds_set(&kN64PadSpec, path, guid, input, kind, code, sign);
}
void rui_n64_pad_binds_reset(const char* path, const char* guid) { rui_pad_binds_reset(&kN64PadSpec, path, guid); }
void rui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    rui_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone);
}
void rui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    rui_pad_binds_save_profile(&kN64PadSpec, path, guid, name, custom, deadzone);
}
void rui_n64_pad_binds_rename(const char* path, const char* guid, const char* name) {
    rui_pad_binds_rename(&kN64PadSpec, path, guid, name);
}
void rui_n64_pad_binds_delete(const char* path, const char* guid) { rui_pad_binds_delete(&kN64PadSpec, path, guid); }
int rui_n64_pad_binds_known_count(const char* path) { return rui_pad_binds_known_count(&kN64PadSpec, path); }
int rui_n64_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size) {
    return rui_pad_binds_known_at(&kN64PadSpec, path, index, guid_out, guid_size, name_out, name_size);
}
void rui_n64_pad_binds_name(const char* path, const char* guid, char* out, int size) {
    rui_pad_binds_name(&kN64PadSpec, path, guid, out, size);
}
int rui_n64_pad_binds_name_is_custom(const char* path, const char* guid) {
    return rui_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}
int rui_n64_pad_binds_deadzone(const char* path, const char* guid) {
    return rui_pad_binds_deadzone(&kN64PadSpec, path, guid);
}

void launcher_binds_save_n64_gamepad(LauncherModel* m, int player) {
    if (!np_n64(m) || !np_player(player)) return;
    const int p = player - 1;
    const char* guid = m->settings.gamepad_guid[p];
    // A player who is not on a gamepad, or whose pad has no guid, has no profile to save, and the
    // store is left alone.
    if (m->settings.input_source[p] != 2 || !guid[0]) return;
    char name[64];
    if (launcher_binds_name_missing(m->gamepad_name[p]))
        launcher_binds_placeholder_name(guid, name, sizeof name);
    else
        bind_text::copy(name, m->gamepad_name[p]);
    const char* store = np_store();
    // The custom mark is read back and passed on, so saving a renamed pad does not turn its name
    // into an automatic one. A deadzone of 140 is stored as 100.
    rui_n64_pad_binds_save_profile(store, guid, name, rui_n64_pad_binds_name_is_custom(store, guid),
                                   np_clamp(m->settings.deadzone[p], 0, 100));
    // Puts a newly made placeholder into the model as well, so that the launcher and the store
    // agree.
    bind_text::copy(m->gamepad_name[p], name);
    launcher_binds_refresh(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name) {
    if (!np_n64(m) || !np_player(player) || !name || !*name) return;
    const int p = player - 1;
    // Unlike saving, renaming asks only for a guid and does not look at the player's current input
    // source.
    if (!m->settings.gamepad_guid[p][0]) return;
    rui_n64_pad_binds_rename(np_store(), m->settings.gamepad_guid[p], name);
    bind_text::copy(m->gamepad_name[p], name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player) {
    if (!np_n64(m) || !np_player(player)) return;
    char guid[40];
    // A copy is needed because moving a player off the pad empties that player's guid in the
    // model; comparing with the model's own text would then miss later players on the same pad.
    bind_text::copy(guid, m->settings.gamepad_guid[player - 1]);
    if (!guid[0]) return;
    rui_n64_pad_binds_delete(np_store(), guid);
    // Goes through all eight players, not just the one asked for, since several may share the pad.
    // Each match is switched to source 1, the keyboard.
    for (int q = 0; q < 8; ++q)
        if (m->settings.input_source[q] == 2 && std::strcmp(m->settings.gamepad_guid[q], guid) == 0)
            launcher_model_set_source(m, q, 1, 0, nullptr, nullptr);
    // Runs last, once the store and the players' sources have both changed.
    launcher_binds_refresh(m);
}
