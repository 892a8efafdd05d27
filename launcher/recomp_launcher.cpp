/*
 * Runs the launcher before the game and turns what happened into one of the outcome codes. A run
 * goes to an installed test window first, then to a netplay launch record named in the
 * environment, and only then to the real window. The window path loads settings and key bindings
 * into a model, lets the backend work on that model, and afterwards writes the window size, the
 * caller's settings and the saved settings. A relaunch path outlives the run in a file-level
 * buffer, so the caller asks for it after the run has returned.
 */
#include "launcher/recomp_launcher.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/common/env.h"
#include "runtime/platform/atomic_file.h"

namespace {

std::atomic<RecompLauncherTestWindow> s_test_window{nullptr};
std::atomic<int> s_preserve_sdl{0};
char g_last_relaunch_exe[512];

const char* const k_window_ini = "launcher-window.ini";
const char* const k_no_netplay = "this build of the game cannot start a match it did not negotiate itself; update the game";

// Copies with truncation: the result is NUL-terminated whenever there is room for at least one
// byte, and a null source gives an empty string.
void rl_copy(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The ini path beside the host's configuration file; empty when the folder is too long.
std::string rl_window_ini_path(const RecompLauncherCGameInfo* game) {
    if (!game || !game->config_path || !*game->config_path) return std::string();
    const std::string cfg = game->config_path;
    const size_t a = cfg.rfind('/'), b = cfg.rfind('\\');
    size_t end = std::string::npos;
    // A path may mix both separators, so the later one ends the folder. With "saves/game.ini" the
    // slash is at 5 and the result is "saves/launcher-window.ini"; with no separator the bare file
    // name is used, relative to the current directory.
    if (a != std::string::npos && b != std::string::npos)
        end = a > b ? a : b;
    else
        end = a != std::string::npos ? a : b;
    if (end == std::string::npos) return k_window_ini;
    // 20 is the 19 characters of the ini name plus its NUL, which keeps the whole path within 1024
    // bytes.
    if (end + 1 + 20 > 1024) return std::string();
    return cfg.substr(0, end + 1) + k_window_ini;
}

// Sets the default size first, so a missing file, an empty path or bad values still leave a usable
// width and height.
void rl_read_window_ini(const std::string& path, int* w, int* h) {
    *w = 1100;
    *h = 880;
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return;
    int lw = 0, lh = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "logical_width=", 14) == 0) lw = launcher_window_dimension(line + 14);
        if (std::strncmp(line, "logical_height=", 15) == 0) lh = launcher_window_dimension(line + 15);
    }
    std::fclose(f);
    // Both values must be valid or neither is taken: a width of 1280 with a height of 100 gives
    // 1100 by 880, because 100 parses to 0.
    if (lw != 0 && lh != 0) *w = lw, *h = lh;
}

// The same range that launcher_window_dimension accepts, so a size that is written can be read
// back.
bool rl_dimension_ok(int v) { return v >= 200 && v <= 16384; }

// The caller checks the range first, so each number has at most five digits and the text fits the
// buffer; n is then the exact length to write.
void rl_write_window_ini(const std::string& path, int w, int h) {
    char text[160];
    const int n = std::snprintf(text, sizeof text,
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", w, h);
    // An unwritable file is skipped: the next run falls back to the default size.
    psx_atomic_write_file(path, text, static_cast<size_t>(n), nullptr);
}

// Leaves the outcome beside the launch record, in a file with ".status" appended to its name. A
// null reason means success.
void rl_write_status(const std::string& record, const char* why) {
    std::string text;
    if (!why) {
        text = "{\"ok\":true}\n";
    } else {
        text = "{\"ok\":false,\"why\":\"";
        for (const char* c = why; *c; ++c) {
            // Quotes and backslashes are escaped and control characters become spaces, which keeps
            // the reason a valid one-line JSON string.
            if (*c == '"' || *c == '\\') text += '\\';
            text += static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c;
        }
        text += "\"}\n";
    }
    psx_atomic_write_file(record + ".status", text.data(), text.size(), nullptr);
}

// Settles a negotiated match without opening a window. Each step that fails puts a text in
// `reason`, and an empty `reason` at the end is what counts as success. On failure the settings
// and the output path are left untouched.
int rl_netplay_handoff(const char* value, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                       const char* disc_path, char* out, size_t out_size) {
    char record_path[1024];
    // Copied before the variable is removed, since the pointer may refer to the environment's own
    // storage.
    rl_copy(record_path, sizeof record_path, value);
    // A child process or a later run must not take the same record again.
    psx_env_remove("RECOMP_NETPLAY_LAUNCH");
    char reason[512] = "";
    const RecompLauncherCNetplayCallbacks* np = game ? game->netplay : nullptr;
    RecompLauncherCNetplayLaunch launch;
    std::memset(&launch, 0, sizeof launch);
    if (!np || !np->ingest_launch_record || !np->launch_get) {
        rl_copy(reason, sizeof reason, k_no_netplay);
    } else {
        std::string text;
        FILE* f = std::fopen(record_path, "rb");
        bool read_ok = f != nullptr;
        if (f) {
            // Reading stops soon after the text passes 4 MiB, so an oversized file is detected by
            // its length without being loaded whole.
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= 4194304) text.append(buf, n);
            read_ok = !std::ferror(f);
            std::fclose(f);
        }
        if (!read_ok) {
            rl_copy(reason, sizeof reason, (std::string("cannot read the launch record ") + record_path).c_str());
        } else if (text.empty() || text.size() > 4194304) {
            rl_copy(reason, sizeof reason,
                    (std::string("the launch record ") + record_path + " is empty or too large").c_str());
        } else if (np->ingest_launch_record(np->user, text.c_str(), reason, sizeof reason) != 0) {
            reason[sizeof reason - 1] = '\0';
            if (!reason[0]) rl_copy(reason, sizeof reason, "the game refused the launch record");
        } else {
            // The callback may have written text even though it succeeded; left in place, it would
            // be taken for a failure below.
            reason[0] = '\0';
            if (!np->launch_get(np->user, &launch) || !launch.valid) {
                const char* err = np->last_error ? np->last_error(np->user) : nullptr;
                const bool has = err && *err;
                std::snprintf(reason, sizeof reason, "the game could not settle the match%s%s", has ? ": " : "",
                              has ? err : "");
            }
            // The match starts with the mod selection cleared, or not at all.
            const RecompLauncherCModProvider* mods = game->mod_provider;
            if (!reason[0] && mods && mods->commit_netplay &&
                !mods->commit_netplay(mods->user, disc_path ? disc_path : ""))
                rl_copy(reason, sizeof reason, "the game's mods could not be cleared for the match");
        }
    }
    if (reason[0]) {
        std::fprintf(stderr, "netplay handoff: %s\n", reason);
        if (record_path[0]) rl_write_status(record_path, reason);
        return k_launcher_closed;
    }
    // `np` cannot be null here, because a missing callback table has already set a reason.
    if (np->launch_ack) np->launch_ack(np->user);
    if (settings) settings->netplay_launch = launch;
    if (out && out_size) rl_copy(out, out_size, disc_path);
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record_path, launch.session, launch.seat);
    rl_write_status(record_path, nullptr);
    return k_launcher_play;
}

}  // namespace

// Relies on strtol, which leaves errno alone on success, hence the reset before it. Trailing
// blanks are allowed because lines from fgets keep their newline: "1100\n" gives 1100, while
// "1100px", "199" and an empty text give 0.
int launcher_window_dimension(const char* text) {
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text) return 0;
    for (const char* c = end; *c; ++c)
        if (*c != '\t' && *c != '\n' && *c != '\r' && *c != ' ') return 0;
    return v >= 200 && v <= 16384 ? static_cast<int>(v) : 0;
}

int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                               const char*, const char* disc_path, char* result, size_t result_size) {
    if (RecompLauncherTestWindow w = s_test_window.load())
        return w(title, settings, game, disc_path, result, result_size);

    // Cleared so that a path from an earlier run is not reported after this one.
    g_last_relaunch_exe[0] = '\0';
    if (launcher_file_picker_selftest()) return k_launcher_window_failed;
    if (const char* np = psx_env_str("RECOMP_NETPLAY_LAUNCH"); np && *np)
        return rl_netplay_handoff(np, settings, game, disc_path, result, result_size);
    launcher_boot_timing_mark("rui:run_window:enter");

    const std::string ini = rl_window_ini_path(game);
    int w = 1100, h = 880;
    rl_read_window_ini(ini, &w, &h);

    LauncherPlatform platform;
    if (!launcher_platform_open(&platform, title ? title : "Launcher", w, h)) return k_launcher_window_failed;

    // The model is large (its label tables alone are tens of kilobytes): it lives on the heap.
    auto model = std::make_unique<LauncherModel>();
    launcher_platform_set_icon(&platform, game ? game->icon_path : nullptr);
    // Over a running game the load is skipped and the caller's current settings go into the model
    // as they are.
    if (!game || !game->game_running) launcher_settings_load(settings, game);
    launcher_model_init(model.get(), settings, game, disc_path);
    model->snes_layout = game && game->system_name && strncasecmp(game->system_name, "SUPER NINTENDO", 14) == 0;
    launcher_binds_load(model.get(), game ? game->config_path : nullptr, game ? game->keybinds_path : nullptr);
    // Taken after loading and before the backend runs, so the save step receives the state from
    // before the player's changes along with the final one.
    auto snapshot = std::make_unique<RecompLauncherCSettings>(model->settings);
    launcher_boot_timing_mark("rui:model+binds_ready");

    const LauncherTheme theme = launcher_theme_for_platform(game ? game->platform_code : nullptr);
    const int outcome = launcher_backend_run(&platform, model.get(), &theme);
    // A set-up job may still be writing files: the launcher ends only after its worker has.
    launcher_jobs_join();

    // The size has to be read before the platform is closed. One outside the range is not written,
    // and the earlier file stays.
    if (!ini.empty() && rl_dimension_ok(platform.logical_width) && rl_dimension_ok(platform.logical_height))
        rl_write_window_ini(ini, platform.logical_width, platform.logical_height);
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("rui:platform_closed");

    // Returns before the commit and the save, so changes made in the window reach neither the
    // caller's settings nor the saved ones, and `result` is not written.
    if (model->regional_handoff) return k_launcher_regional;
    launcher_model_commit(model.get(), settings);
    launcher_settings_save(&model->settings, snapshot.get(), game);

    // The backend has its own numbering: 1 is play and 3 is relaunch, and both need a media path.
    // Anything else ends as closed, so backend outcome 1 must not be returned directly, as it
    // would read as k_launcher_closed.
    if (outcome == 1 || outcome == 3) {
        if (result && result_size) {
            const char* media = launcher_model_effective_rom_path(model.get());
            rl_copy(result, result_size, media && *media ? media : disc_path);
        }
        if (outcome == 1) return k_launcher_play;
        // With no path in the model the buffer stays empty, and recomp_launcher_relaunch_exe then
        // returns 0 even though the outcome is a relaunch.
        if (model->relaunch_exe[0]) rl_copy(g_last_relaunch_exe, sizeof g_last_relaunch_exe, model->relaunch_exe);
        return k_launcher_relaunch;
    }
    // Without a launch, no match record may remain in the settings for the caller to pick up.
    if (settings) std::memset(&settings->netplay_launch, 0, sizeof settings->netplay_launch);
    return k_launcher_closed;
}

int recomp_launcher_relaunch_exe(char* buffer, size_t size) {
    if (!buffer || size == 0 || !g_last_relaunch_exe[0]) return 0;
    rl_copy(buffer, size, g_last_relaunch_exe);
    return 1;
}

// Keeps the flag for later queries, normalised to 0 or 1, and passes the platform layer the
// opposite sense: preserving SDL means not quitting it.
void recomp_launcher_set_preserve_sdl(int preserve) {
    s_preserve_sdl.store(preserve ? 1 : 0);
    launcher_platform_set_quit_sdl(!preserve);
}
int recomp_launcher_preserve_sdl() { return s_preserve_sdl.load(); }

void recomp_launcher_set_test_window(RecompLauncherTestWindow window) { s_test_window.store(window); }
