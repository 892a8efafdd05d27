// The mouse-and-keyboard plugin's settings: the [mkb] and [mkb_bindings] sections of the
// launcher's settings file, the launcher's key names turned into binding tokens, the three
// integer options and the 20 binding rows, each taken from the launcher file, else the package
// option, else the default.
#pragma once

#include <cstddef>
#include <string>

#include "game/ovq_mkb_input.h"
#include "psx_types.h"

inline constexpr const char* k_osrv_mkb_package = "osrv.input.mouse-keyboard";
inline constexpr const char* k_osrv_mkb_feature = "mouse-keyboard";
inline constexpr int k_osrv_mkb_launcher_bindings = 32;

struct OsrvMkbLauncherSettings {
    int loaded;  // read at this activation (also when the file did not open)
    i32 look_present, look;
    i32 aim_present, aim;
    i32 zoom_present, zoom;
    i32 binding_count;
    struct {
        char key[48];
        char value[192];
    } bindings[k_osrv_mkb_launcher_bindings];
};

struct OsrvMkbActionRow {
    const char* name;
    const char* default_tokens;
};
// In row order.
extern const OsrvMkbActionRow k_osrv_mkb_actions[k_mkb_actions];

// Fills the record from the file; zeroed when the path is missing or the file does not open.
void osrv_mkb_settings_read(OsrvMkbLauncherSettings* record, const char* path);
// look_sensitivity, aim_sensitivity or aimed_zoom (any case); 0 and not present otherwise.
i32 osrv_mkb_settings_integer(const OsrvMkbLauncherSettings* record, const char* name, int* present);
// The canonical tokens of the first [mkb_bindings] entry of that name, joined with ','. False when
// there is no such entry or the tokens do not fit `capacity`.
bool osrv_mkb_settings_binding_tokens(const OsrvMkbLauncherSettings* record, const char* name, char* out,
                                      size_t capacity);
// Parses a whole token list ("key:26,mouse:1", at most three tokens); false changes nothing.
bool osrv_mkb_parse_binding(const char* text, OsrvMkbBindingRow* row);

// False when the game was not started by the launcher (RECOMPLAUNCHER unset, empty or "0");
// otherwise the settings file's path, empty when none can be named.
bool osrv_mkb_launcher_settings_path(std::string* path);
// Rebuilds the record for this activation.
void load_launcher_settings(OsrvMkbLauncherSettings* record);
// The launcher value in range, else the package option in range, else the default.
int integer_option(const OsrvMkbLauncherSettings* record, const char* name, int fallback, int minimum, int maximum);
// The 20 rows from the launcher's tokens, the package options and the defaults, in that order.
void refresh_bindings(const OsrvMkbLauncherSettings* record, OsrvMkbBindingRow rows[k_mkb_actions]);
