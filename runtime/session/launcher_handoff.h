// From the launcher decision to the launcher's outcome: whether the launcher runs, the settings
// record and block it is given, the game description, and what each outcome does (play, quit,
// relaunch of a rebuilt executable, hand-off to another regional build). Main thread only.
#pragma once

#include <string>

#include "runtime/config/user_settings.h"
#include "runtime/session/startup.h"

struct PsxStartupRequest;
struct RecompLauncherCSettings;
class PsxOverlayWorker;

// The texture pack folder the launcher's "HD textures" row chose on Play, empty when the row was
// off; the session start puts it in use when no mod's plugin took a pack of its own.
extern std::string g_launcher_hd_texture_pack;
// Puts g_launcher_hd_texture_pack in use (after the plugins activated); says so on standard output,
// or why not on standard error. False only when a chosen pack cannot be used.
bool psx_launcher_hd_textures_apply();

// Whether the launcher runs: forced by the command line, else unless PSX_NO_LAUNCHER exists (any
// value), the launcher is suppressed, or settings.toml skips it.
bool psx_launcher_wanted(const PsxStartupRequest& req, const PsxStartupValues& v);

// A complete settings record of the live values (every row present), BIOS preference aside.
SettingsValues psx_launcher_record(const PsxStartupValues& v);
// The record into the launcher's block and back again (the conversions of each row).
void psx_launcher_block_from_record(const SettingsValues& s, const PsxStartupValues& v,
                                    RecompLauncherCSettings* b);
void psx_launcher_record_from_block(const RecompLauncherCSettings& b, const PsxStartupValues& v,
                                    SettingsValues* s);

// Runs the launcher when it is wanted and acts on its outcome: empty to go on (play, or the road
// without a launcher), else the process exit code. Every exit joins the overlay worker.
PsxStepResult psx_session_launcher(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0,
                                   PsxOverlayWorker& worker);
