// Start-up: settings.toml on top of game.toml, the values mods own forced back, the environment
// overrides, the writable-state folder, game options and the mod runtime.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/common/diag_file.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/game_options.h"
#include "runtime/config/user_settings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/host/controller_options.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
#include "runtime/host/settings_env.h"
#include "runtime/host/sw_present.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

namespace fs = std::filesystem;

i32 psx_hotkey_pad_code(i64 code, i32 fallback) {
    if (code == 0) return 0;
    if ((code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code > 1000) return static_cast<i32>(code);
    return fallback;
}

i32 psx_hotkey_pad_default(int index) {
    static const i32 k_chords[4] = {1272, 2040, 1528, 0};
    if (index < 0 || index > 3) return 0;
    if (index < 3 && g_title_direct_shortcut == index) return title_pad_default(g_title_direct_button);
    return g_title_select_shortcuts ? k_chords[index] : 0;
}

namespace {

void default_rename(const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); }

// The broken file goes over any older ".bad" in one rename, so a failed rename leaves both the
// broken file and the older backup where they were.
void set_aside_broken(const fs::path& settings, PsxRenameFile rename_file) {
    fs::path bad = settings;
    bad += ".bad";
    std::error_code ec;
    rename_file(settings, bad, ec);
    std::string text =
        "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run (renderer, BIOS/disc "
        "paths, everything).\n\n";
    text += ec ? "The broken file was left at:\n" + settings.string() : "The broken file was preserved as:\n" + bad.string();
    text +=
        "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
        "settings.toml will be written).";
    launcher_warning("Settings file ignored", text.c_str());
}

using Id = SettingId;

bool in(const SettingSet& which, SettingId id) { return which.test(static_cast<std::size_t>(id)); }

// What settings.toml asks that this run cannot take is said once and left out of its layer, so
// the record holds what the run uses.
void check_settings_file(SettingsValues& s, const PsxStartupValues& v) {
    if (s.states(Id::video_renderer) && s.values.video.renderer == 2 && !v.offer_vulkan) {
        s.put<Id::video_renderer>(1);
        std::printf(
            "halcyne: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using "
            "OpenGL.\n");
    }
    if (s.states(Id::video_fov_scale)) {
        const double fov = s.values.video.fov_scale;
        if (!std::isfinite(fov) || fov <= 0.0 || fov > 8.0) {
            std::fprintf(stderr, "halcyne: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n", fov);
            s.drop(Id::video_fov_scale);
        }
    }
    // The field of view's variable is read beside its key; the other variables after the clamps.
    settings_read_env(Id::video_fov_scale);
    if (s.states(Id::video_turbo_loads) && s.values.video.turbo_loads)
        std::printf(
            "halcyne: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast Loading "
            "(host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
    s.drop(Id::video_turbo_loads);
    psx_share_pad_deadzone(s);
}

// The rows whose variables this step reads after the clamps, in this order; the field of view's
// is read beside its key. The game.toml step and the machine's bring-up read the other rows'
// variables when they take them.
constexpr SettingId k_after_clamps_rows[] = {Id::video_low_latency_input, Id::video_vsync, Id::video_smooth_60fps,
                                             Id::video_frame_interpolation, Id::video_frame_interpolation_fps};

void read_environment(SettingsValues& out) {
    for (SettingId id : k_after_clamps_rows) settings_read_env(id, out);
}

// Each section's apply: the settings in `which` from the record in force to where the run reads
// them. game.toml's values are the title's: its renderer is not the player's choice, its wheel
// default is not the player's switch and its memory-card folder is already the project's.
void apply_video(const SettingSet& which, const PsxSettingsApply& how, PsxStartupValues& v) {
    const Settings::Video& s = settings().video;
    const bool title = how.layer == SettingsLayer::game_toml;
    if (in(which, Id::video_renderer)) {
        if (!title) v.renderer_from_settings = true;
        g_video_renderer = s.renderer;
    }
    if (in(which, Id::video_window_width)) g_video_win_w = s.window_width;
    if (in(which, Id::video_fov_scale)) g_fov_scale = s.fov_scale;
    if (in(which, Id::video_auto_skip_fmv)) g_auto_skip_fmv = s.auto_skip_fmv ? 1 : 0;
    if (in(which, Id::video_fast_boot)) v.fast_boot = s.fast_boot;
    if (in(which, Id::video_bios_hle)) v.bios_hle = s.bios_hle;
    if (in(which, Id::video_fullscreen)) g_fullscreen = s.fullscreen;
    if (in(which, Id::video_aspect_ratio_w) || in(which, Id::video_aspect_ratio_h)) {
        g_video_aspect_num = s.aspect_ratio_w;
        g_video_aspect_den = s.aspect_ratio_h;
    }
    if (in(which, Id::video_low_latency_input)) g_low_latency_input = s.low_latency_input ? 1 : 0;
    if (in(which, Id::video_render_thread)) g_render_thread = s.render_thread ? 1 : 0;
    if (in(which, Id::video_present_thread)) g_present_thread = s.present_thread ? 1 : 0;
    if (in(which, Id::video_frame_generation)) g_frame_generation = s.frame_generation ? 1 : 0;
    if (in(which, Id::video_frame_generation_method)) g_frame_generation_method = s.frame_generation_method;
    if (in(which, Id::video_vsync)) g_video_vsync = s.vsync;
    if (in(which, Id::video_frame_interpolation)) g_frame_interpolation = s.frame_interpolation ? 1 : 0;
    if (in(which, Id::video_frame_interpolation_fps)) g_frame_interpolation_fps = s.frame_interpolation_fps;
}

void apply_hotkeys(const SettingSet& which) {
    const Settings::Hotkeys& s = settings().hotkeys;
    if (in(which, Id::hotkeys_rewind_pad))
        g_hotkey_pad_rewind = psx_hotkey_pad_code(s.rewind_pad, psx_hotkey_pad_default(0));
    if (in(which, Id::hotkeys_save_state_menu_pad))
        g_hotkey_pad_save_state_menu = psx_hotkey_pad_code(s.save_state_menu_pad, psx_hotkey_pad_default(1));
    if (in(which, Id::hotkeys_fast_forward_speed)) {
        const double speed = s.fast_forward_speed;
        g_fast_forward_preference =
            std::isfinite(speed) ? std::round((speed < 1.0 ? 1.0 : speed > 5.0 ? 5.0 : speed) * 10.0) / 10.0 : 4.0;
    }
    if (in(which, Id::hotkeys_fast_forward_mode)) g_fast_forward_toggle_mode = s.fast_forward_mode ? 1 : 0;
    if (in(which, Id::hotkeys_fast_forward_pad))
        g_hotkey_pad_fast_forward = psx_hotkey_pad_code(s.fast_forward_pad, psx_hotkey_pad_default(2));
    if (in(which, Id::hotkeys_fast_forward_toggle_pad))
        g_hotkey_pad_fast_forward_toggle = psx_hotkey_pad_code(s.fast_forward_toggle_pad, 0);
}

void apply_launcher(const SettingSet& which, PsxStartupValues& v) {
    const Settings::Launcher& s = settings().launcher;
    if (in(which, Id::launcher_skip_launcher)) v.skip_launcher = s.skip_launcher;
    if (in(which, Id::launcher_player_name) && !s.player_name.empty()) v.player_name = s.player_name;
    if (in(which, Id::launcher_lobby_url) && !s.lobby_url.empty()) g_lnch_lobby_url = s.lobby_url;
}

void apply_media(const SettingSet& which, const PsxSettingsApply& how, PsxStartupValues& v) {
    const Settings::Media& s = settings().media;
    const char* argv0 = how.argv0;
    if (PsxStartupRequest* req = how.req) {
        if (in(which, Id::media_bios_path) && !s.bios_path.empty() && !req->bios_chosen) {
            req->bios_path = anchor_on_exe_dir(argv0, s.bios_path).string();
            req->bios_chosen = true;
        }
        if (in(which, Id::media_disc_path) && !req->disc_path)
            v.current_disc = resolve_persisted_disc_path(s.disc_path, how.exe_dir);
        if (in(which, Id::media_disc_selected)) {
            const int n = static_cast<int>(v.discs.size());
            v.disc_selected = s.disc_selected < 1 ? 1 : (n >= 1 && s.disc_selected > n) ? n : s.disc_selected;
            if (!req->disc_path && n > 1)
                v.current_disc =
                    normalize_disc_path_for_launch(resolve_selected_disc(v.discs, v.disc_selected, v.current_disc));
        }
    }
    if (in(which, Id::media_memcard_dir))
        v.memcard_dir = how.layer == SettingsLayer::game_toml ? fs::path(s.memcard_dir)
                                                              : anchor_on_exe_dir(argv0, s.memcard_dir);
    if (in(which, Id::media_card1)) v.card1 = anchor_on_exe_dir(argv0, s.card1);
    if (in(which, Id::media_card2)) v.card2 = anchor_on_exe_dir(argv0, s.card2);
    if (in(which, Id::media_enable1)) v.card1_enabled = s.enable1;
    if (in(which, Id::media_enable2)) v.card2_enabled = s.enable2;
}

void apply_controller(const SettingSet& which, const PsxSettingsApply& how, PsxStartupValues& v) {
    const Settings::Controller& s = settings().controller;
    const bool title = how.layer == SettingsLayer::game_toml;
    if (in(which, Id::controller_multitap)) v.multitap = s.multitap;
    if (in(which, Id::controller_jogcon_force_feedback)) {
        if (title) {
            g_jogcon_ffb = s.jogcon_force_feedback ? 1 : 0;
            if (g_jogcon_ffb)
                std::printf(
                    "halcyne: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player "
                    "setting overrides)\n");
        } else {
            psx_jogcon_ffb_set_player_enabled(s.jogcon_force_feedback ? 1 : 0);
        }
    }
    if (in(which, Id::controller_multitap_analog)) {
        v.multitap_analog = s.multitap_analog;
        (how.multitap_analog ? how.multitap_analog : sio_set_multitap_analog)(s.multitap_analog ? 1 : 0);
    }
    for (int p = 0; p < 2; ++p) {
        if (in(which, k_pad_device_ids[p])) v.pad_device[p] = s.*k_pad_device_fields[p];
        if (in(which, k_pad_mode_ids[p])) v.pad_mode[p] = s.*k_pad_mode_fields[p];
        if (in(which, k_pad_deadzone_ids[p])) v.deadzone[p] = s.*k_pad_deadzone_fields[p];
    }
    // The title's player-1 mode is the one the mode lock and the launcher fall back on.
    if (title && in(which, Id::controller_p1_mode)) v.default_pad_mode = s.p1_mode;
    // The shared deadzone is both players', over their own.
    if (in(which, Id::controller_deadzone)) v.deadzone[0] = v.deadzone[1] = s.deadzone;
}

void apply_game(const SettingSet& which, PsxStartupValues& v) {
    if (in(which, Id::game_language)) v.language = settings().game.language;
}

// Commits, then puts the settings `layer` states, as the record now has them, where the run
// reads them (sections in record order).
void commit_and_apply(SettingsLayer layer, PsxStartupRequest& req, const fs::path& exe_dir, const char* argv0,
                      PsxStartupValues& v) {
    settings_commit();
    const SettingSet& which = settings_layer_values(layer).stated;
    const PsxSettingsApply how{layer, &req, argv0, exe_dir, nullptr};
    for (SettingSection section : {SettingSection::video, SettingSection::hotkeys, SettingSection::launcher,
                                   SettingSection::media, SettingSection::controller, SettingSection::game})
        psx_apply_start_section(section, which, how, v);
}

// The values mods own, forced back in the mods layer; the title's own pad modes when its
// configuration locks them. The lock outranks settings.toml alone (nothing else states the
// modes before the launcher, which keeps them too), so the title's layer states the locked
// values and settings.toml's are left out of its layer.
void lock_controller_and_force_mod_values(PsxStartupValues& v, const PsxStartupValues& title) {
    g_force_digital_pads = 0;
    g_controller_mode_locked = v.lock_mode ? 1 : 0;
    if (g_controller_mode_locked) {
        SettingsValues& game = settings_layer(SettingsLayer::game_toml);
        SettingsValues& file = settings_layer(SettingsLayer::settings_toml);
        for (int p = 0; p < 2; ++p) {
            v.pad_mode[p] = title.pad_mode[p];
            setting_put<i32>(game, k_pad_mode_ids[p], title.pad_mode[p]);
            file.drop(k_pad_mode_ids[p]);
        }
        if (psx_title_forces_digital_pads(v)) {
            g_force_digital_pads = 1;
            v.multitap_analog = false;
            game.put<Id::controller_multitap_analog>(false);
            file.drop(Id::controller_multitap_analog);
            sio_set_multitap_analog(0);
        }
    }
    SettingsValues& mods = settings_layer(SettingsLayer::mods);
    auto force = [&](SettingId id, auto value) { setting_put(mods, id, value); };
    if (g_auto_skip_fmv) {
        std::printf("halcyne: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
        force(Id::video_auto_skip_fmv, false);
    }
    if (g_turbo_loads_enabled) {
        std::printf("halcyne: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
        g_turbo_loads_enabled = 0;
    }
    if (g_frame_interpolation || g_frame_interpolation_fps) {
        std::printf("halcyne: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
        force(Id::video_frame_interpolation, false);
        force(Id::video_frame_interpolation_fps, i32{0});
    }
    if (g_video_aspect_num != 4 || g_video_aspect_den != 3) {
        std::printf("halcyne: widescreen is mod-owned on PSX; clamping display aspect %d:%d -> 4:3\n", g_video_aspect_num,
                    g_video_aspect_den);
        force(Id::video_aspect_ratio_w, i32{4});
        force(Id::video_aspect_ratio_h, i32{3});
    }
}

}  // namespace

void psx_share_pad_deadzone(SettingsValues& layer) {
    if (!layer.states(Id::controller_deadzone)) return;
    for (int p = 0; p < 2; ++p) setting_put<i32>(layer, k_pad_deadzone_ids[p], layer.values.controller.deadzone);
}

bool psx_title_forces_digital_pads(const PsxStartupValues& v) {
    if (!v.lock_mode) return false;
    const SettingsValues& title = settings_layer_values(SettingsLayer::game_toml);
    for (SettingId id : {Id::controller_p1_mode, Id::controller_p2_mode})
        if (!title.states(id) || *setting_field<i32>(title.values, id) != 2) return false;
    return true;
}

void psx_apply_start_section(SettingSection section, const SettingSet& which, const PsxSettingsApply& how,
                             PsxStartupValues& v) {
    switch (section) {
    case SettingSection::video: apply_video(which, how, v); break;
    case SettingSection::hotkeys: apply_hotkeys(which); break;
    case SettingSection::launcher: apply_launcher(which, v); break;
    case SettingSection::media: apply_media(which, how, v); break;
    case SettingSection::controller: apply_controller(which, how, v); break;
    case SettingSection::game: apply_game(which, v); break;
    default: break;
    }
}

void psx_startup_remove_stale_temporaries(const fs::path& exe_dir, const PsxStartupValues& v) {
    // Every folder a durable writer of this program writes into: settings.toml, keybinds.ini and
    // the remembered paths beside the executable; cards, game options and save-state slots in the
    // writable-state folder; bound cards; screenshots; game.toml; the regional selection; the mod
    // store's selection and its derived-disc cache; the debug output folder (the working folder);
    // the debug server's token folder; the diagnostics folder. The freeze watch's dumps go in the
    // working folder.
    // The overlay worker clears the capture store and the data shards, the resident packs their
    // cache.
    std::error_code cwd_error;
    const fs::path working = fs::current_path(cwd_error);
    std::vector<fs::path> folders = {exe_dir,           psx_screenshot_folder(),  HalcyneV4::regional::root(),
                                     exe_dir / "mods", exe_dir / "mods" / "cache", cwd_error ? fs::path() : working};
    // The debug server's token folder; the diagnostics folder.
    folders.push_back(debug_server_token_folder());
    if (const std::string diagnostics = psx_diagnostics_folder_path(); !diagnostics.empty())
        folders.push_back(diagnostics);
    if (!v.memcard_dir.empty()) {
        for (const char* sub : {"", "dazedude", "scph1001"}) folders.push_back(v.memcard_dir / sub);
    }
    for (const fs::path& p : {v.card1, v.card2, v.game_config_path})
        if (p.has_parent_path()) folders.push_back(p.parent_path());
    std::vector<std::string> done;
    for (const fs::path& f : folders) {
        if (f.empty()) continue;
        std::string key = f.lexically_normal().string();
        while (key.size() > 1 && key.back() == '/') key.pop_back();
        if (std::find(done.begin(), done.end(), key) != done.end()) continue;
        done.push_back(key);
        psx_atomic_remove_stale_in(key);
    }
    // The freeze watch's dumps, written by a writer that may run in a fault handler.
    freeze_dump_remove_stale();
}

PsxStepResult psx_startup_user_settings(PsxStartupRequest& req, const char* argv0, PsxStartupValues& v,
                                        PsxRenameFile rename_file) {
    if (!rename_file) rename_file = default_rename;
    if (!v.game_name.empty()) s_picker_game_name = v.game_name;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path settings_path = exe_dir / "settings.toml";
    g_lnch_settings_path = settings_path;
    g_overlay_settings_path = settings_path;
    // Live video changes (the in-game menu, the debug server) store the player's choices there.
    psx_video_set_settings_path(settings_path);
    const PsxStartupValues title = v;
    // A run's layers from settings.toml up start empty; game.toml's is already in, and so are the
    // variables of its rows that the game.toml step read into the command-line layer.
    for (int l = static_cast<int>(SettingsLayer::settings_toml); l < k_settings_layer_count; ++l) {
        SettingsValues& layer = settings_layer(static_cast<SettingsLayer>(l));
        if (static_cast<SettingsLayer>(l) != SettingsLayer::command_line) {
            layer = SettingsValues{};
            continue;
        }
        for (std::size_t i = 0; i < k_setting_count; ++i)
            if (setting_info(static_cast<SettingId>(i)).user_key) layer.drop(static_cast<SettingId>(i));
    }
    {
        HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(settings_path);
        if (file.parse_failed) set_aside_broken(settings_path, rename_file);
        check_settings_file(file.values, v);
        settings_layer(SettingsLayer::settings_toml) = std::move(file.values);
    }
    v.skip_launcher = false;  // only settings.toml skips the launcher
    commit_and_apply(SettingsLayer::settings_toml, req, exe_dir, argv0, v);
    g_offline_pad_count = v.players < 1 ? 1 : v.players > 2 ? 2 : v.players;
    lock_controller_and_force_mod_values(v, title);
    // What the environment sets outranks the forcing, as it always did.
    SettingsValues& given = settings_layer(SettingsLayer::command_line);
    read_environment(given);
    for (std::size_t i = 0; i < k_setting_count; ++i)
        if (given.states(static_cast<SettingId>(i))) settings_layer(SettingsLayer::mods).drop(static_cast<SettingId>(i));
    if (given.states(Id::video_smooth_60fps)) g_smooth_60fps = given.values.video.smooth_60fps ? 1 : 0;
    commit_and_apply(SettingsLayer::mods, req, exe_dir, argv0, v);
    commit_and_apply(SettingsLayer::command_line, req, exe_dir, argv0, v);

    if (req.memcard_dir) {
        fs::path dir(*req.memcard_dir);
        if (!HalcyneV4::host_path_is_absolute(dir)) dir = exe_dir / dir;
        dir = dir.lexically_normal();
        v.card1.clear();
        v.card2.clear();
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "halcyne: cannot create --memcard-dir %s: %s\n", dir.string().c_str(),
                         ec.message().c_str());
            return 1;
        }
        v.memcard_dir = dir;
        std::printf("halcyne: CLI writable-state directory = %s\n", dir.string().c_str());
    }
    if (v.memcard_dir.empty()) v.memcard_dir = exe_dir;
    psx_startup_remove_stale_temporaries(exe_dir, v);

    if (!v.game_config_path.empty()) game_options_setup(v.game_config_path, v.game_id, v.memcard_dir);

    std::string error;
    if (!mod_services().initialize(exe_dir / "mods", v.game_id, v.entry_pc, v.boot_exe, error))
        std::fprintf(stderr, "halcyne: mods unavailable: %s\n", error.c_str());
    return std::nullopt;
}
