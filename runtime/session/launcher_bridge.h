// The session's side of the launcher: what start-up hands the launcher, the game description it
// fills, and the callbacks through which the launcher asks the session to judge what the player
// picks (a BIOS, a disc, a memory card) and to run the set-up jobs (preparing a BIOS, converting
// a disc dump). Verification runs on the main thread, the jobs on the launcher's job thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_types.h"

struct RecompLauncherCDiscVerify;
struct RecompLauncherCBiosVerify;
struct RecompLauncherCMemcard;
struct RecompLauncherCGameInfo;
struct RecompLauncherCNetplayLaunch;

extern std::filesystem::path g_lnch_settings_path;  // settings.toml the launcher saves to
extern std::string g_lnch_lobby_url;
extern std::string g_lnch_argv0;                    // the program's own path
extern std::string g_lnch_expected_serial;
extern u32 g_lnch_expected_crc;
extern bool g_lnch_has_crc;
extern bool g_lnch_can_regen;           // the build can generate and rebuild itself
extern bool g_lnch_netplay_available;   // the launcher offers netplay (never in this edition)
extern std::string g_rui_keybinds_path;    // keybinds.ini beside the program
extern std::string g_rui_config_ini_path;  // config.ini beside the program
extern bool g_session_netplay_disc_ok;

// What the launcher calls the game for a disc: game.toml's name for a disc of game.toml's program
// (its entry and load address, its disc list), else the disc's boot file, else the disc file's
// stem. Its window reads "<name> - Launcher", "PSX - Launcher" for an empty name.
struct LauncherNameRule {
    std::string game_name;
    u32 entry_pc = 0, load_address = 0;
    std::vector<std::filesystem::path> discs;
};
extern LauncherNameRule g_lnch_name_rule;
std::string launcher_shown_name(const LauncherNameRule& rule, const std::filesystem::path& disc);
std::string launcher_window_title(const std::string& shown_name);

// "Software", "OpenGL (Recommended)", "Vulkan".
extern const char* const kPsxRendererLabels[3];
// "Rewind", "Save states", "Fast-forward", "Fast-forward toggle".
extern const char* const kPsxHostShortcutLabels[4];

// Keeps keybinds.ini and config.ini of the executable's folder for the description.
void ae_rui_set_sidecar_paths(const char* argv0);

// Fills the game description for the launcher (the caller zeroes it first). Null or empty title
// and region give null fields; a null list or a count below 1 gives no languages.
void ae_fill_psx_launcher_game_info(RecompLauncherCGameInfo* game, const char* title, const char* region_label,
                                    int players, int vulkan_available, int pad_mode_locked, int device_locked,
                                    int default_pad_mode, const char* const* languages, int language_count);

// Judges a BIOS path (empty: the default BIOS) for the launcher: 0 only without a record;
// otherwise fills it and returns 1.
int ae_bios_verify(const char* path, RecompLauncherCBiosVerify* record);
// Builds the back end of a known retail image (a launcher job): 1 when ready, else 0 with a text.
int ae_bios_prepare(const char* path, char* error, size_t error_size, void (*progress)(void*, float, const char*),
                    void* user);
// The builder's progress callback: forwards to the launcher's progress function in `relay`.
struct AeBiosPrepareRelay {
    void (*progress)(void* user, float fraction, const char* text);
    void* user;
};
void ae_bios_prepare_progress(void* relay, float fraction, const char* text);

// Judges a disc image for the launcher: 0 for an empty path or no record; otherwise fills the
// record (verdict 1 accepted, 2 accepted with a note, 3 rejected) and returns 1.
int ae_disc_verify(const char* path, RecompLauncherCDiscVerify* record);
// How many disc images the verification read (the rest came from the run's cache).
u64 ae_disc_verify_reads();

// Converts a 2448-byte/sector dump with tools/prepare_disc.py (a launcher job): 1 with the
// prepared image's mount path in `out`, else 0 with a text.
int ae_prepare_disc(const char* source, char* out, size_t out_size, char* error, size_t error_size);
// The folder at or one above the executable's that holds tools/prepare_disc.py, or empty.
std::filesystem::path ae_prepare_disc_root(const std::filesystem::path& exe_dir);
// The interpreter the conversion script runs under (tests substitute their own); null restores
// "/usr/bin/python3".
void ae_prepare_disc_set_interpreter(const char* path);

// A memory card's summary: 1 with the record filled; 0 for an empty path, no record or a card
// that cannot be summarised.
int ae_memcard_inspect(const char* path, RecompLauncherCMemcard* record);

// The launcher's vsync code (1 on, 2 off, 3 adaptive, 4 variable refresh) of a host swap interval
// (1, 0, -1, 2); any other interval reads as on.
i32 psx_launcher_vsync_code(i32 swap);
// The swap interval of a launcher vsync code; false, `swap` unchanged, for a code outside 1..4.
bool psx_launcher_swap_interval(i32 code, i32* swap);

// Whether a netplay launch record names a relay-hub match.
bool ae_np_launch_is_ice_hub(const RecompLauncherCNetplayLaunch* launch);

namespace HalcyneV4 {
// A device text as the launcher's input source: 0 none (empty, "none"), 1 "keyboard", 2 a
// gamepad; blanks around it and letter case do not count.
int launcher_source_from_device(const std::string& device);
}  // namespace HalcyneV4
