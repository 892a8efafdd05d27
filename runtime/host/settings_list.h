// Every setting of a run, declared once. A row is
//   X(section, name, type, default, lo, hi, apply, kind, user_key, game_key, env)
// - section, name: the record's field, settings().section.name;
// - type, default: the field's C++ type and its value when no layer sets it;
// - lo, hi: the accepted range of a number (a value outside it is not taken from a file);
// - apply: `live` when a change takes effect while the game runs, `restart` when it waits for
//   the next run;
// - kind: how the files and the environment write the value (SettingKind);
// - user_key, game_key: "table.key" in settings.toml and in game.toml, nullptr when that file
//   has no such key; game.toml's value is the parsed RuntimeConfig member of the row's name;
// - env: the environment variable that overrides it, nullptr when none.
// The order of the rows is the order settings.toml writes its keys in.
// Adding a setting is one row here plus its use.
#pragma once

// clang-format off
#define PSX_SETTINGS_VIDEO(X) \
    X(video, renderer,                i32,    1,     0,    2,       restart, word_renderer, "video.renderer", "video.renderer", nullptr) \
    X(video, window_width,            i32,    1280,  640,  7680,    restart, integer,  "video.window_width", "video.window_width", nullptr) \
    X(video, fov_scale,               double, 1.0,   0,    8,       restart, real,     "video.fov_scale", nullptr, "PSX_GTE_FOV_SCALE") \
    X(video, auto_skip_fmv,           bool,   false, 0,    1,       restart, flag,     "video.auto_skip_fmv", "video.auto_skip_fmv", nullptr) \
    X(video, turbo_loads,             bool,   false, 0,    1,       restart, retired_flag,     "video.turbo_loads", nullptr, nullptr) \
    X(video, fast_boot,               bool,   false, 0,    1,       restart, flag,     "video.fast_boot", "runtime.fast_boot", nullptr) \
    X(video, bios_hle,                bool,   false, 0,    1,       restart, flag,     "video.bios_hle", "runtime.bios_hle", nullptr) \
    X(video, fullscreen,              i32,    0,     0,    2,       live,    fullscreen, "video.fullscreen", nullptr, nullptr) \
    X(video, low_latency_input,       bool,   true,  0,    1,       live,    flag,     "video.low_latency_input", "video.low_latency_input", "PSX_LOW_LATENCY_INPUT") \
    X(video, render_thread,           bool,   false, 0,    1,       restart, switch_not_zero, "video.render_thread", "video.render_thread", "PSX_RENDER_THREAD") \
    X(video, present_thread,          bool,   false, 0,    1,       restart, switch_not_zero, "video.present_thread", "video.present_thread", "PSX_PRESENT_THREAD") \
    X(video, frame_generation,        bool,   false, 0,    1,       live,    switch_not_zero, "video.frame_generation", "video.frame_generation", "PSX_FRAME_GEN") \
    X(video, frame_generation_method, i32,    0,     0,    1,       live,    word_frame_gen_method, nullptr, "video.frame_generation_method", "PSX_FRAME_GEN_METHOD") \
    X(video, vsync,                   i32,    1,     -1,   2,       live,    word_vsync, "video.vsync", "video.vsync", "PSX_VSYNC") \
    X(video, smooth_60fps,            bool,   false, 0,    1,       live,    flag,     nullptr, nullptr, "PSX_SMOOTH_60FPS") \
    X(video, frame_interpolation,     bool,   false, 0,    1,       live,    flag,     "video.frame_interpolation", "video.frame_interpolation", "PSX_FRAME_INTERPOLATION") \
    X(video, frame_interpolation_fps, i32,    0,     0,    1000,    live,    interp_fps, "video.frame_interpolation_fps", "video.frame_interpolation_fps", "PSX_FRAME_INTERPOLATION_FPS") \
    X(video, aspect_ratio_w,          i32,    4,     1,    64,      live,    aspect_w, "video.aspect_ratio", "video.aspect_ratio", nullptr) \
    X(video, aspect_ratio_h,          i32,    3,     1,    64,      live,    aspect_h, "video.aspect_ratio", "video.aspect_ratio", nullptr) \
    X(video, adaptive_view,           bool,   false, 0,    1,       live,    flag,     "video.adaptive_view", nullptr, nullptr)

// The four pad rows share one kind and one range, so a change to the code's bound has to be made
// in all four or they stop accepting the same values. 0 lies inside the range and is the toggle's
// default, so a row must not treat it as out of bounds. No row has a game key or a variable, which
// means neither game.toml nor the environment can state a hotkey. fast_forward_mode is a plain
// bool in the record, yet it has its own kind, because the kind and not the C++ type settles how
// the file spells it. A file's speed of 0.5 is below 1 and is not taken.
#define PSX_SETTINGS_HOTKEYS(X) \
    X(hotkeys, rewind_pad,              u32,  1272,  0,    2098151, live,    pad_code, "hotkeys.rewind_pad", nullptr, nullptr) \
    X(hotkeys, save_state_menu_pad,     u32,  2040,  0,    2098151, live,    pad_code, "hotkeys.save_state_menu_pad", nullptr, nullptr) \
    X(hotkeys, fast_forward_speed,      double, 4.0,   1,    5,       live,    ff_speed, "hotkeys.fast_forward_speed", nullptr, nullptr) \
    X(hotkeys, fast_forward_mode,       bool, false, 0,    1,       live,    ff_mode,  "hotkeys.fast_forward_mode", nullptr, nullptr) \
    X(hotkeys, fast_forward_pad,        u32,  1528,  0,    2098151, live,    pad_code, "hotkeys.fast_forward_pad", nullptr, nullptr) \
    X(hotkeys, fast_forward_toggle_pad, u32,  0,     0,    2098151, live,    pad_code, "hotkeys.fast_forward_toggle_pad", nullptr, nullptr)

// The record's section and the file's table are independent: player_name is read as
// settings().launcher.player_name but sits under netplay in settings.toml. Moving or renaming a
// field therefore leaves the player's file readable, while editing the key string makes a value
// already saved under the old key go unread. The bounds of the two strings are 0, 0 because lo and
// hi apply to numbers; they are placeholders that keep the column count and put no limit on
// length. Both strings default to empty, so code that uses them has to handle a player who has
// given no name or address.
#define PSX_SETTINGS_LAUNCHER(X) \
    X(launcher, skip_launcher, bool,        false, 0, 1, restart, flag, "launcher.skip_launcher", nullptr, nullptr) \
    X(launcher, player_name,   std::string, "",    0, 0, restart, optional_text, "netplay.player_name", nullptr, nullptr) \
    X(launcher, lobby_url,     std::string, "",    0, 0, restart, optional_text, "netplay.lobby_url", nullptr, nullptr)

// A card's path and its switch differ in when they apply: enable1 and enable2 act during the run,
// while memcard_dir, card1 and card2 wait for the next one, so code must not expect a new path to
// be picked up when a card is switched on. memcard_dir is the one row here that a title can state
// too, and its table differs by file: memcard.dir for the player, runtime.memcard_dir for
// game.toml. disc_selected counts from 1 up to the largest i32; a 0 in the file is below lo and is
// not taken, so the row keeps its default of 1 unless another layer states it.
#define PSX_SETTINGS_MEDIA(X) \
    X(media, bios_path,     std::string, "",   0, 0,         restart, path,    "bios.path", nullptr, nullptr) \
    X(media, disc_path,     std::string, "",   0, 0,         restart, path,    "disc.path", nullptr, nullptr) \
    X(media, disc_selected, i32,         1,    1, 2147483647, restart, disc_number, "disc.selected", nullptr, nullptr) \
    X(media, memcard_dir,   std::string, "",   0, 0,         restart, path,    "memcard.dir", "runtime.memcard_dir", nullptr) \
    X(media, card1,         std::string, "",   0, 0,         restart, path,    "memcard.card1", nullptr, nullptr) \
    X(media, card2,         std::string, "",   0, 0,         restart, path,    "memcard.card2", nullptr, nullptr) \
    X(media, enable1,       bool,        true, 0, 1,         live,    flag,    "memcard.enable1", nullptr, nullptr) \
    X(media, enable2,       bool,        true, 0, 1,         live,    flag,    "memcard.enable2", nullptr, nullptr)

#define PSX_SETTINGS_CONTROLLER(X) \
    X(controller, p1_device,   std::string, "keyboard", 0, 0,     live, text,     "controller.p1_device", "controller.p1_device", nullptr) \
    X(controller, p1_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p1_mode", "controller.p1_mode", nullptr) \
    X(controller, p1_deadzone, i32,         3277,       0, 32767, live, integer,  "controller.p1_deadzone", nullptr, nullptr) \
    X(controller, p2_device,   std::string, "none",     0, 0,     live, text,     "controller.p2_device", "controller.p2_device", nullptr) \
    X(controller, p2_mode,     i32,         1,          1, 2,     live, pad_mode, "controller.p2_mode", "controller.p2_mode", nullptr) \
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
    X(controller, multitap,              bool, true,  0, 1,     restart, flag,    "controller.multitap", "controller.multitap", nullptr) \
    X(controller, multitap_analog,       bool, true,  0, 1,     live,    flag,    "controller.multitap_analog", "controller.multitap_analog", nullptr) \
    X(controller, jogcon_force_feedback, bool, false, 0, 1,     live,    flag,    "controller.jogcon_force_feedback", "controller.experimental_jogcon_force_feedback", nullptr) \
    X(controller, deadzone,              i32,  3277,  0, 32767, live,    deadzone_all, "controller.deadzone", "controller.deadzone", nullptr)

// Each row has the same key in both files, so the player and the title can both state it; which
// value wins comes from the order of the layers, not from this table. A number outside the range
// is dropped and not cut to the nearest bound: extra_early = 61 in a file does not become 60, it
// leaves the row as the other layers or the default of 0 have it. The three quendle rows are live,
// so their users must read the record again during the run instead of keeping a copy from
// start-up, whereas language may be read once.
#define PSX_SETTINGS_GAME(X) \
    X(game, language,            std::string, "en",    0, 0,  restart, text,        "localization.language", "localization.language", nullptr) \
    X(game, quendle_mode,        std::string, "stock", 0, 0,  live,    quendle_mode, "quendle_timing.mode", "quendle_timing.mode", nullptr) \
    X(game, quendle_extra_early, i32,         0,       0, 60, live,    integer,     "quendle_timing.extra_early", "quendle_timing.extra_early", nullptr) \
    X(game, quendle_extra_late,  i32,         0,       0, 60, live,    integer,     "quendle_timing.extra_late", "quendle_timing.extra_late", nullptr)

// game.toml's run settings. Each value is what the title asks for; nothing else states them yet.
#define PSX_SETTINGS_RENDER(X) \
    X(render, supersampling,                i32,    1,      1,      32,     restart, integer,     nullptr, "video.supersampling", nullptr) \
    X(render, depth24_trailing_margin,      i32,    8,      0,      64,     restart, integer,     nullptr, "video.depth24_trailing_margin", nullptr) \
    X(render, internal_resolution,          i32,    0,      -2,     8640,   restart, resolution,  nullptr, "video.internal_resolution", "PSX_INTERNAL_RESOLUTION") \
    X(render, dynamic_resolution,           bool,   false,  0,      1,      restart, switch_not_zero,        nullptr, "video.dynamic_resolution", "PSX_DYNRES") \
    X(render, dynamic_resolution_min,       i32,    720,    -1,     8640,   restart, resolution,  nullptr, "video.dynamic_resolution_min", "PSX_DYNRES_MIN") \
    X(render, resolution_reference_lines,   i32,    240,    120,    1024,   restart, integer,     nullptr, "video.resolution_reference_lines", nullptr) \
    X(render, match_display_max_lines,      i32,    0,      0,      8640,   restart, lines,       nullptr, "video.match_display_max_lines", nullptr) \
    X(render, supersample_disable_at_lines, i32,    0,      0,      8640,   restart, lines,       nullptr, "video.supersample_disable_at_lines", nullptr) \
    X(render, antialiasing,                 bool,   true,   0,      1,      live,    flag,        nullptr, "video.antialiasing", nullptr) \
    X(render, antialiasing_mode,            i32,    0,      0,      2,      live,    post_aa_word,   nullptr, "video.antialiasing_mode", "PSX_AA_MODE") \
    X(render, bloom,                        float,  0.0f,   0,      2,      live,    real_cut,        nullptr, "video.bloom", "PSX_BLOOM") \
    X(render, post_shader,                  std::string, "", 0,     0,      restart, path,        nullptr, "video.post_shader", "PSX_POST_SHADER") \
    X(render, supersample,                  i32,    1000,   1000,   4000,   restart, thousandths, nullptr, "video.supersample", "PSX_SUPERSAMPLE") \
    X(render, texture_filtering,            i32,    0,      0,      3,      live,    texture_filter,   nullptr, "video.texture_filtering", "PSX_TEXTURE_FILTER") \
    X(render, fmv_filter,                   i32,    0,      0,      3,      live,    game_word,   nullptr, "video.fmv_filter", nullptr) \
    X(render, geometry_correction,          bool,   false,  0,      1,      restart, flag,        nullptr, "video.geometry_correction", nullptr) \
    X(render, perspective_texturing,        bool,   false,  0,      1,      restart, flag,        nullptr, "video.perspective_texturing", nullptr) \
    X(render, pgxp_cpu_mode,                bool,   false,  0,      1,      restart, flag,        nullptr, "video.pgxp_cpu_mode", nullptr) \
    X(render, pgxp_tolerance,               double, 0.5,    -1e308, 1e308,  restart, real_leading,        nullptr, "video.pgxp_tolerance", nullptr) \
    X(render, pgxp_position_fallback,       bool,   true,   0,      1,      restart, flag,        nullptr, "video.pgxp_position_fallback", nullptr) \
    X(render, pgxp_preserve_projection,     bool,   false,  0,      1,      restart, flag,        nullptr, "video.pgxp_preserve_projection", nullptr) \
    X(render, pgxp_mod_only,                bool,   false,  0,      1,      restart, flag,        nullptr, "video.pgxp_mod_only", nullptr) \
    X(render, pgxp_depth_buffer,            bool,   false,  0,      1,      restart, switch_not_zero, nullptr, "video.pgxp_depth_buffer", "PSX_PGXP_DEPTH") \
    X(render, pgxp_color_correction,        bool,   false,  0,      1,      restart, switch_not_zero, nullptr, "video.pgxp_color_correction", "PSX_PGXP_COLOR") \
    X(render, pgxp_seam,                    i32,    0,      0,      2,      restart, game_word,   nullptr, "video.pgxp_seam", "PSX_PGXP_SEAM") \
    X(render, pgxp_depth_threshold,         double, 4096.0, -1e308, 1e308,  restart, real_leading,        nullptr, "video.pgxp_depth_threshold", "PSX_PGXP_DEPTH_THRESHOLD") \
    X(render, fmv_chroma_smoothing,         bool,   false,  0,      1,      live,    switch_not_zero, nullptr, "video.fmv_chroma_smoothing", "PSX_FMV_CHROMA") \
    X(render, texture_lod,                  i32,    0,      0,      1,      restart, game_word,   nullptr, "video.texture_lod", "PSX_TEXTURE_LOD") \
    X(render, anisotropic_filtering,        i32,    1,      1,      16,     restart, integer,     nullptr, "video.anisotropic_filtering", "PSX_ANISO") \
    X(render, accurate_blending,            bool,   true,   0,      1,      restart, switch_not_zero, nullptr, "video.accurate_blending", "PSX_ACCURATE_BLENDING") \
    X(render, dithering,                    i32,    1,      0,      2,      live,    dither_level,   nullptr, "video.dithering", "PSX_DITHERING") \
    X(render, scanline_strength,            double, 0.5,    0,      1,      live,    real_leading,        nullptr, "video.scanline_strength", "PSX_SCANLINE_STRENGTH") \
    X(render, scanlines,                    bool,   false,  0,      1,      live,    switch_not_zero, nullptr, "video.scanlines", "PSX_SCANLINES") \
    X(render, crt_filter,                   i32,    0,      0,      3,      live,    game_word,   nullptr, "video.crt_filter", nullptr) \
    X(render, texture_window_batching,      bool,   false,  0,      1,      restart, switch_not_zero, nullptr, "video.texture_window_batching", "PSX_GL_TEXWIN_BATCH")

// These rows have no key in settings.toml, so the player's file cannot state them; the title can,
// and the environment can override the two idle rows. Each variable states its own row alone:
// PSX_IDLE_SKIP leaves idle_skip_store_counters as it was, and PSX_IDLE_SKIP_EXT does not turn
// idle_skip on. turbo_audio_sink has no variable, so settings_read_env() returns false for it and
// states nothing. The kind is part of what a variable accepts: replacing switch_leading_one with
// switch_not_zero, the kind of most other switches that have a variable, would put the same text
// under another rule, even though both fill a bool.
#define PSX_SETTINGS_PACING(X) \
    X(pacing, turbo_audio_sink,         bool, false, 0, 1, restart, flag,        nullptr, "runtime.turbo_audio_sink", nullptr) \
    X(pacing, idle_skip,                bool, false, 0, 1, restart, switch_leading_one, nullptr, "runtime.idle_skip", "PSX_IDLE_SKIP") \
    X(pacing, idle_skip_store_counters, bool, false, 0, 1, restart, switch_leading_one, nullptr, "runtime.idle_skip_store_counters", "PSX_IDLE_SKIP_EXT")

// The scale is a whole number from 1 to 64 and its default of 1 is also the lowest value, so a 0
// in game.toml is not taken and cannot reach code that multiplies or divides by it. For the
// variable, what happens outside lo and hi is up to the kind and cannot be read off the columns:
// the tests show PSX_BLOOM=9 cut to 2, while PSX_SUPERSAMPLE=5 is refused. Check the rule of
// cycle_scale before changing its range. The gated and batch rows are separate switches; setting
// one of them leaves the scale itself at its own value.
#define PSX_SETTINGS_TIMING(X) \
    X(timing, guest_cycle_scale,       i32,  1,     1, 64, restart, cycle_scale, nullptr, "timing.guest_cycle_scale", "PSX_GUEST_CYCLE_SCALE") \
    X(timing, guest_cycle_scale_gated, bool, false, 0, 1,  restart, flag,        nullptr, "timing.guest_cycle_scale_gated", nullptr) \
    X(timing, guest_cycle_scale_batch, bool, false, 0, 1,  restart, switch_leading_one, nullptr, "timing.guest_cycle_scale_batch", "PSX_GCS_BATCH")

// A section needs its own list even for one row, since PSX_SETTINGS_SECTIONS passes the list's
// name on as a macro; a list that is not named there adds no rows to anything built from the
// sections. To add a second row, end this one with a backslash and leave the new last row without
// one. Do not put a // comment inside a list: lines are joined before comments are removed, so it
// would swallow every row after it. Section and name together also form the row's SettingId, as in
// render_bloom, so renaming either one changes the id its users write.
#define PSX_SETTINGS_AUDIO(X) \
    X(audio, spu_hq, bool, false, 0, 1, restart, flag, nullptr, "audio.spu_hq", nullptr)

// The title's pad policy and shortcuts, beside the player's controller rows.
#define PSX_SETTINGS_INPUT(X) \
    X(input, select_shortcuts,       bool,        true,  0, 1,     restart, flag,    nullptr, "controller.select_shortcuts", nullptr) \
    X(input, direct_shortcut,        std::string, "",    0, 0,     restart, text,    nullptr, "controller.direct_shortcut", nullptr) \
    X(input, direct_shortcut_button, std::string, "",    0, 0,     restart, text,    nullptr, "controller.direct_shortcut_button", nullptr) \
    X(input, lock_mode,              bool,        false, 0, 1,     restart, flag,    nullptr, "controller.lock_mode", nullptr) \
    X(input, lock_device,            bool,        false, 0, 1,     restart, flag,    nullptr, "controller.lock_device", nullptr) \
    X(input, anti_deadzone,          i32,         0,     0, 32767, live,    integer, nullptr, "controller.anti_deadzone", nullptr) \
    X(input, multitap_port,          i32,         1,     1, 2,     restart, integer, nullptr, "controller.multitap_port", nullptr) \
    X(input, legacy_pad_config,      bool,        false, 0, 1,     restart, flag,    nullptr, "controller.legacy_pad_config", nullptr) \
    X(input, experimental_jogcon_force_feedback_invert, bool, false, 0, 1, live, flag, nullptr, "controller.experimental_jogcon_force_feedback_invert", nullptr)

// A shared session's local view, as the title describes it (its values are the words as written,
// in lower case; "" is the default view).
#define PSX_SETTINGS_NETPLAY_VIEW(X) \
    X(netplay_view, local_viewport,          std::string, "",    0, 0, restart, game_word, nullptr, "netplay.local_viewport", nullptr) \
    X(netplay_view, local_viewport_aspect,   std::string, "",    0, 0, restart, game_word, nullptr, "netplay.local_viewport_aspect", nullptr) \
    X(netplay_view, local_viewport_renderer, std::string, "",    0, 0, restart, game_word, nullptr, "netplay.local_viewport_renderer", nullptr) \
    X(netplay_view, content_negotiation,     bool,        false, 0, 1, restart, flag,      nullptr, "netplay.content_negotiation", nullptr)

// The overlay worker's native pipeline; an empty command is the tier's own.
#define PSX_SETTINGS_OVERLAY(X) \
    X(overlay, overlay_cache,               bool,        false, 0, 1, restart, flag, nullptr, "runtime.overlay_cache", nullptr) \
    X(overlay, overlay_backend,             std::string, "",    0, 0, restart, text, nullptr, "runtime.overlay_backend", nullptr) \
    X(overlay, overlay_autocompile_cmd,     std::string, "",    0, 0, restart, text, nullptr, "runtime.overlay_autocompile_cmd", nullptr) \
    X(overlay, overlay_autocompile_cmd_tcc, std::string, "",    0, 0, restart, text, nullptr, "runtime.overlay_autocompile_cmd_tcc", nullptr) \
    X(overlay, overlay_capture_history,     bool,        false, 0, 1, restart, flag, nullptr, "runtime.overlay_capture_history", nullptr) \
    X(overlay, overlay_capture_persist_dir, std::string, "",    0, 0, restart, path, nullptr, "runtime.overlay_capture_persist_dir", nullptr)

// instant_max_per_frame 0: no instant budget.
#define PSX_SETTINGS_MACHINE(X) \
    X(machine, disc_speed,            std::string, "",   0, 0,     restart, text,    nullptr, "runtime.disc_speed", nullptr) \
    X(machine, instant_max_per_frame, u32,         0,    0, 4096,  restart, integer, nullptr, "runtime.instant_max_per_frame", nullptr) \
    X(machine, bios_hle_keep_intro,   bool,        false, 0, 1,    restart, switch_not_zero, nullptr, "runtime.bios_hle_keep_intro", "PSX_BIOS_HLE_KEEP_INTRO") \
    X(machine, dazedude,              bool,        true, 0, 1,     restart, flag,    nullptr, "runtime.dazedude", nullptr) \
    X(machine, hle_scheduler,         bool,        true, 0, 1,     restart, switch_given_not_zero,    nullptr, "runtime.hle_scheduler", "PSX_HLE_SCHEDULER") \
    X(machine, debug_port,            i32,         4370, 0, 65535, restart, integer, nullptr, "runtime.debug_port", nullptr)

// The sections, in the order of the record.
#define PSX_SETTINGS_SECTIONS(S) \
    S(video, Video, PSX_SETTINGS_VIDEO) \
    S(hotkeys, Hotkeys, PSX_SETTINGS_HOTKEYS) \
    S(launcher, Launcher, PSX_SETTINGS_LAUNCHER) \
    S(media, Media, PSX_SETTINGS_MEDIA) \
    S(controller, Controller, PSX_SETTINGS_CONTROLLER) \
    S(game, Game, PSX_SETTINGS_GAME) \
    S(render, Render, PSX_SETTINGS_RENDER) \
    S(pacing, Pacing, PSX_SETTINGS_PACING) \
    S(timing, Timing, PSX_SETTINGS_TIMING) \
    S(audio, Audio, PSX_SETTINGS_AUDIO) \
    S(machine, Machine, PSX_SETTINGS_MACHINE) \
    S(input, Input, PSX_SETTINGS_INPUT) \
    S(netplay_view, NetplayView, PSX_SETTINGS_NETPLAY_VIEW) \
    S(overlay, Overlay, PSX_SETTINGS_OVERLAY)
// clang-format on
