// The launcher's mod screens: the Features and Installed packages screens of the Mods view, the
// option editors of a feature, its Files rows and the Quick Mods list. Every change goes to the
// model's mod provider at once; the screens keep nothing between frames beyond the model's
// selection, search and status line. Main thread, inside an ImGui frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_pick.h"
#include "launcher/recomp_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// The Features screen: the listed features of every package, grouped and searchable, and the
// selected one in detail.
void draw_mod_features(LauncherModel* m, const LauncherTheme* theme);
// Switches one feature on or off; enabling asks for its missing required files.
void change_mod_feature(LauncherModel* m, const RecompLauncherCModFeature* feature, bool enable);

// The Installed packages screen: install, roll back and remove package versions.
void draw_mod_packages(LauncherModel* m, const LauncherTheme* theme);

// The Quick Mods tile: the features marked for quick access, each with its switch.
void draw_quick_mods(LauncherModel* m, const LauncherTheme* theme);

// One option row of a feature, its editor chosen by the option's type; a change is stored
// through the provider at once.
void draw_mod_feature_option(LauncherModel* m, const RecompLauncherCModFeature* feature,
                             const RecompLauncherCModOption* option);
// The binding editor: three slots of "none", "key:N", "mouse:N" or "wheel:up/down" tokens.
// `value` holds `size` bytes (128); true when it changed.
bool draw_mod_binding_option(const RecompLauncherCModOption* option, char* value, size_t size);
// The text editor: the value is stored when the player leaves the field.
bool draw_mod_text_option(LauncherModel* m, const char* package, const char* feature,
                          const RecompLauncherCModOption* option, char* value, size_t size);
// The file picker of a text option a host registered one for; `pending` (may be null) is stored
// first.
void rui_mod_text_browse(const RecompLauncherCModProvider* provider, const char* package, const char* feature,
                         const char* option, const char* title, LauncherModel* m, const char* pending);

// The picker patterns of a resource: its comma-separated list without empty pieces, untrimmed.
std::vector<std::string> mod_resource_patterns(const char* list);
// Opens the file or folder picker of one resource and stores the chosen path; `done` (may be
// empty) gets the path (null when cancelled) and whether the provider took it.
void pick_mod_feature_resource(LauncherModel* m, const char* package, const char* feature,
                               const RecompLauncherCModResource* resource, ModResourceDone done);
// The Files section of a feature's detail: one row per resource it needs.
void draw_mod_feature_files(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModFeature* feature);

// The "Install" button of both mod screens: a package archive goes to the provider.
void draw_mod_install_button(LauncherModel* m);
// A project link from a package manifest: only http and https addresses open; any other is plain
// text. The address is the tooltip.
void draw_mod_source_link(const char* name, const char* url, const LauncherTheme* theme);
// After a mod change: a BIOS whose verdict depends on the content is checked again.
void launcher_mod_refresh_bios(LauncherModel* m);

// Where folder and project URLs go instead of SDL_OpenURL (tests); null restores it. The opener
// answers 0 on success.
void launcher_mod_screens_set_url_opener(int (*opener)(const char* url));
int launcher_mod_open_url(const char* url);
// What the binding editor asks instead of SDL whether the launcher has keyboard focus (tests);
// null restores SDL_GetKeyboardFocus.
void launcher_mod_binding_focus_probe(bool (*has_focus)());
// Asks, one picker after another, for every required resource at or after `start` without a path;
// a cancelled picker ends the walk with a notice.
void prompt_missing_mod_resources(LauncherModel* m, const char* package, const char* feature, int start);
