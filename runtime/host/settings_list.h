// Every setting of a run, declared once. A row is
//   X(section, name, type, default, lo, hi, apply, kind, user_key, game_key, env)
// - section, name: the record's field, settings().section.name;
// - type, default: the field's C++ type and its value when no layer sets it;
// - lo, hi: the accepted range of a number (a value outside it is not taken from a file);
// - apply: `live` when a change takes effect while the game runs, `restart` when it waits for
//   the next run;
// - kind: how the files and the environment write the value (SettingKind);
// - user_key, game_key: "table.key" in settings.toml and in game.toml, nullptr when that file
//   has no such key;
// - env: the environment variable that overrides it, nullptr when none.
// The order of the rows is the order settings.toml writes its keys in.
// Adding a setting is one row here plus its use.
#pragma once

// clang-format off
#define PSX_SETTINGS_VIDEO(X) \
    X(video, renderer,                i32,    1,     0,    2,       restart, word_renderer, "video.renderer", "video.renderer", nullptr) \
    X(video, window_width,            i32,    1280,  640,  7680,    restart, integer,  "video.window_width", "video.window_width", nullptr) \
    X(video, fov_scale,               double, 1.0,   0,    8,       restart, real,     "video.fov_scale", nullptr, "PSX_GTE_FOV_SCALE") \
    X(video, auto_skip_fmv,           bool,   false, 0,    1,       restart, flag,     "video.auto_skip_fmv", nullptr, nullptr) \
    X(video, turbo_loads,             bool,   false, 0,    1,       restart, flag,     "video.turbo_loads", nullptr, nullptr) \
    X(video, fast_boot,               bool,   false, 0,    1,       restart, flag,     "video.fast_boot", nullptr, nullptr) \
    X(video, bios_hle,                bool,   false, 0,    1,       restart, flag,     "video.bios_hle", nullptr, nullptr) \
    X(video, fullscreen,              i32,    0,     0,    2,       live,    fullscreen, "video.fullscreen", nullptr, nullptr) \
    X(video, low_latency_input,       bool,   true,  0,    1,       live,    flag,     "video.low_latency_input", nullptr, "PSX_LOW_LATENCY_INPUT") \
    X(video, render_thread,           bool,   false, 0,    1,       restart, flag,     "video.render_thread", "video.render_thread", nullptr) \
    X(video, present_thread,          bool,   false, 0,    1,       restart, flag,     "video.present_thread", "video.present_thread", nullptr) \
    X(video, frame_generation,        bool,   false, 0,    1,       live,    flag,     "video.frame_generation", "video.frame_generation", nullptr) \
    X(video, frame_generation_method, i32,    0,     0,    1,       live,    word_frame_gen_method, "video.frame_generation_method", "video.frame_generation_method", nullptr) \
    X(video, vsync,                   i32,    1,     -1,   2,       live,    word_vsync, "video.vsync", "video.vsync", "PSX_VSYNC") \
    X(video, frame_interpolation,     bool,   false, 0,    1,       live,    flag,     "video.frame_interpolation", nullptr, "PSX_FRAME_INTERPOLATION") \
    X(video, frame_interpolation_fps, i32,    0,     0,    1000,    live,    interp_fps, "video.frame_interpolation_fps", nullptr, "PSX_FRAME_INTERPOLATION_FPS") \
    X(video, aspect_ratio_w,          i32,    4,     1,    64,      live,    aspect_w, "video.aspect_ratio", nullptr, nullptr) \
    X(video, aspect_ratio_h,          i32,    3,     1,    64,      live,    aspect_h, "video.aspect_ratio", nullptr, nullptr) \
    X(video, adaptive_view,           bool,   false, 0,    1,       live,    flag,     "video.adaptive_view", nullptr, nullptr)

#define PSX_SETTINGS_HOTKEYS(X) \
    X(hotkeys, rewind_pad,              u32,  1272,  0,    2098151, live,    pad_code, "hotkeys.rewind_pad", nullptr, nullptr) \
    X(hotkeys, save_state_menu_pad,     u32,  2040,  0,    2098151, live,    pad_code, "hotkeys.save_state_menu_pad", nullptr, nullptr) \
    X(hotkeys, fast_forward_speed,      double, 4.0,   1,    5,       live,    ff_speed, "hotkeys.fast_forward_speed", nullptr, nullptr) \
    X(hotkeys, fast_forward_mode,       bool, false, 0,    1,       live,    ff_mode,  "hotkeys.fast_forward_mode", nullptr, nullptr) \
    X(hotkeys, fast_forward_pad,        u32,  1528,  0,    2098151, live,    pad_code, "hotkeys.fast_forward_pad", nullptr, nullptr) \
    X(hotkeys, fast_forward_toggle_pad, u32,  0,     0,    2098151, live,    pad_code, "hotkeys.fast_forward_toggle_pad", nullptr, nullptr)

#define PSX_SETTINGS_LAUNCHER(X) \
    X(launcher, skip_launcher, bool,        false, 0, 1, restart, flag, "launcher.skip_launcher", nullptr, nullptr) \
    X(launcher, player_name,   std::string, "",    0, 0, restart, text, "netplay.player_name", nullptr, nullptr) \
    X(launcher, lobby_url,     std::string, "",    0, 0, restart, text, "netplay.lobby_url", nullptr, nullptr)

#define PSX_SETTINGS_MEDIA(X) \
    X(media, bios_path,     std::string, "",   0, 0,         restart, path,    "bios.path", nullptr, nullptr) \
    X(media, disc_path,     std::string, "",   0, 0,         restart, path,    "disc.path", nullptr, nullptr) \
    X(media, disc_selected, i32,         1,    1, 2147483647, restart, disc_number, "disc.selected", nullptr, nullptr) \
    X(media, memcard_dir,   std::string, "",   0, 0,         restart, path,    "memcard.dir", nullptr, nullptr) \
    X(media, card1,         std::string, "",   0, 0,         restart, path,    "memcard.card1", nullptr, nullptr) \
    X(media, card2,         std::string, "",   0, 0,         restart, path,    "memcard.card2", nullptr, nullptr) \
    X(media, enable1,       bool,        true, 0, 1,         live,    flag,    "memcard.enable1", nullptr, nullptr) \
    X(media, enable2,       bool,        true, 0, 1,         live,    flag,    "memcard.enable2", nullptr, nullptr)

#define PSX_SETTINGS_CONTROLLER(X) \
    X(controller, p1_device,   std::string, "keyboard", 0, 0,     live, text,     "controller.p1_device", nullptr, nullptr) \
    X(controller, p1_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p1_mode", nullptr, nullptr) \
    X(controller, p1_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p1_deadzone", nullptr, nullptr) \
    X(controller, p2_device,   std::string, "none",     0, 0,     live, text,     "controller.p2_device", nullptr, nullptr) \
    X(controller, p2_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p2_mode", nullptr, nullptr) \
    X(controller, p2_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p2_deadzone", nullptr, nullptr) \
    X(controller, p3_device,   std::string, "none",     0, 0,     live, text,     "controller.p3_device", nullptr, nullptr) \
    X(controller, p3_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p3_mode", nullptr, nullptr) \
    X(controller, p3_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p3_deadzone", nullptr, nullptr) \
    X(controller, p4_device,   std::string, "none",     0, 0,     live, text,     "controller.p4_device", nullptr, nullptr) \
    X(controller, p4_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p4_mode", nullptr, nullptr) \
    X(controller, p4_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p4_deadzone", nullptr, nullptr) \
    X(controller, p5_device,   std::string, "none",     0, 0,     live, text,     "controller.p5_device", nullptr, nullptr) \
    X(controller, p5_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p5_mode", nullptr, nullptr) \
    X(controller, p5_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p5_deadzone", nullptr, nullptr) \
    X(controller, multitap,              bool, true,  0, 1,     restart, flag,    "controller.multitap", nullptr, nullptr) \
    X(controller, multitap_analog,       bool, true,  0, 1,     live,    flag,    "controller.multitap_analog", nullptr, nullptr) \
    X(controller, jogcon_force_feedback, bool, false, 0, 1,     live,    flag,    "controller.jogcon_force_feedback", nullptr, nullptr) \
    X(controller, deadzone,              i32,  3277,  0, 32767, live,    integer, "controller.deadzone", nullptr, nullptr)

#define PSX_SETTINGS_GAME(X) \
    X(game, language,            std::string, "en",    0, 0,  restart, text,        "localization.language", nullptr, nullptr) \
    X(game, quendle_mode,        std::string, "stock", 0, 0,  live,    quendle_mode, "quendle_timing.mode", nullptr, nullptr) \
    X(game, quendle_extra_early, i32,         0,       0, 60, live,    integer,     "quendle_timing.extra_early", nullptr, nullptr) \
    X(game, quendle_extra_late,  i32,         0,       0, 60, live,    integer,     "quendle_timing.extra_late", nullptr, nullptr)

// The sections, in the order of the record.
#define PSX_SETTINGS_SECTIONS(S) \
    S(video, Video, PSX_SETTINGS_VIDEO) \
    S(hotkeys, Hotkeys, PSX_SETTINGS_HOTKEYS) \
    S(launcher, Launcher, PSX_SETTINGS_LAUNCHER) \
    S(media, Media, PSX_SETTINGS_MEDIA) \
    S(controller, Controller, PSX_SETTINGS_CONTROLLER) \
    S(game, Game, PSX_SETTINGS_GAME)
// clang-format on
