// The session's side of the launcher: what start-up hands the launcher, and the callbacks the
// launcher asks to judge what the player picks.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"

struct RecompLauncherCDiscVerify;

extern std::filesystem::path g_lnch_settings_path;  // settings.toml the launcher saves to
extern std::string g_lnch_lobby_url;
extern std::string g_lnch_argv0;                    // the program's own path
extern std::string g_lnch_expected_serial;
extern u32 g_lnch_expected_crc;
extern bool g_lnch_has_crc;

// Judges a disc image for the launcher: 0 for an empty path or no record; otherwise fills the
// record (verdict 1 accepted, 2 accepted with a note, 3 rejected) and returns 1.
int ae_disc_verify(const char* path, RecompLauncherCDiscVerify* record);
