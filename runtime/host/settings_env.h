// The environment's overrides of the run settings. A row's `env` is the variable that overrides
// it; this is the one reader of those variables, with one rule per kind (SettingKind says which).
#pragma once

#include "runtime/host/settings.h"

// Reads the variable of `id` into `layer` by the row's kind: the row is dropped, then stated when
// the variable is set and holds a text the kind takes. A text the kind refuses is said on the
// kind's line, or in silence for the kinds that say nothing. True when the row is stated.
bool settings_read_env(SettingId id, SettingsValues& layer);
// The same into the command-line layer; the record takes it at the next settings_commit().
bool settings_read_env(SettingId id);

// Reads the variable of `kId` into the command-line layer and, when it states a value, gives it
// to `*out`: for a start-up step that keeps the environment's value where the run reads it.
template <SettingId kId, class Out>
bool settings_take_env(Out* out) {
    if (!settings_read_env(kId)) return false;
    *out = static_cast<Out>(setting_ref<kId>(settings_layer_values(SettingsLayer::command_line).values));
    return true;
}
