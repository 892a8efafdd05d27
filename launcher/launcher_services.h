// Small services of the launcher library: its command-line options, the game version text, the
// file-picker descriptions of mod text options, the interface language and the rules that decide
// which mod packages and features the mods screens list. Main thread only.
#pragma once

#include "launcher/recomp_launcher_c.h"

// The library's own options, taken out of argv: 0 none, 1 "--launcher", 2 "--no-launcher" or
// "--skip-launcher"; the last one wins and a bare "--" ends the options. This program's host parses
// its own command line instead.
int recomp_launcher_parse_cli_args(int* argc, char** argv);
bool recomp_launcher_cli_should_skip(int mode, bool skip_by_default);

// Up to 127 characters; null stores an empty text. The getter never returns null.
void recomp_launcher_set_game_version(const char* text);
const char* recomp_launcher_get_game_version();

// The registry of mod text-path descriptions, keyed by provider (by identity), package, feature
// (null or empty for a package option) and option. A null record removes the key. At most 128 keys.
bool recomp_launcher_register_mod_text_path_v1(const RecompLauncherCModProvider* provider, const char* package,
                                               const char* feature, const char* option,
                                               const RecompLauncherCModTextPath* record);
bool recomp_launcher_get_mod_text_path_v1(const RecompLauncherCModProvider* provider, const char* package,
                                          const char* feature, const char* option, RecompLauncherCModTextPath* out);
void recomp_launcher_unregister_mod_text_paths(const RecompLauncherCModProvider* provider);
// Stores a picked path (under 128 characters) into a mod's option through the provider.
bool launcher_mod_text_path_set(const RecompLauncherCModProvider* provider, const char* package, const char* feature,
                                const char* option, const char* path);

// The interface language and the translation of a visible text (this edition has none).
const char* launcher_i18n_language();
const char* launcher_i18n_text(const char* text);

// What the mods screens list. A null provider conceals nothing.
bool launcher_mod_feature_concealed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature);
bool launcher_mod_feature_listed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature);
bool launcher_mod_package_listed(const RecompLauncherCModProvider* provider, const char* package);
int launcher_mod_listed_feature_count(const RecompLauncherCModProvider* provider);
