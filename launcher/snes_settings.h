// The settings of the first other console, which live in the game runtime's configuration file
// (the game description's configuration path, else "config.ini"): read into the settings block
// before the launcher builds its model, and written back key by key, only what changed, when it
// closes (`launcher_settings_load`, `launcher_settings_save`, declared with the model). Both act
// only when the game description's platform display name is "SUPER NINTENDO" (any case); this
// edition's host describes the PlayStation, so neither touches a file here.
#pragma once

#include <cstddef>

#include "launcher/recomp_launcher_c.h"

// The two of that console's settings that the block has no field of its own for, in its
// other-consoles area.
inline constexpr int k_snes_stretch_to_window = 0;  // other_consoles[]: "IgnoreAspectRatio"
inline constexpr int k_snes_audio_on = 1;           // other_consoles[]: "EnableAudio"

enum class SnesSettingKind { integer, boolean, output_method, text, aspect, vsync };
// Which game description offer a row needs.
enum class SnesSettingOffer { always, shader, aspects, frame_blend, vsync, renderers, msu1, run_ahead, rewind };

struct SnesSetting {
    const char* section;
    const char* key;
    size_t offset;  // of the field in RecompLauncherCSettings
    SnesSettingKind kind;
    int min, max;      // the value kinds
    int text_size;     // text: the field's size with its terminating NUL
    SnesSettingOffer offer;
};

inline constexpr int k_snes_setting_count = 26;
extern const SnesSetting kSettings[k_snes_setting_count];

bool launcher_settings_supported(const RecompLauncherCGameInfo* game);
