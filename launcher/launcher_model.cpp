/*
 * Fills the launcher's model from the host's game description and the saved settings, and hands
 * the edited settings back at the end. launcher_model_init zeroes the model, copies what the host
 * offers, then runs the static helpers, which pull each setting into the range those offers allow.
 * Order matters: the helpers read counts, flags and the system profile that earlier steps stored
 * in the model. Strings, tables and callbacks from the host are mostly kept as pointers, so the
 * model leans on the host's memory while it is in use. launcher_model_commit copies the settings
 * out again.
 */
#include "launcher/launcher_model.h"

#include <SDL_keyboard.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_keybinds.h"

// Each id equals its position in the table, so an index and an id can stand for each other; keep
// that when adding or moving entries. The count 24 is repeated in the profile and in the bind
// order below.
const LauncherPadButton kPsxPadButtons[24] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},           {"Right", 3},          {"Triangle", 4},
    {"Circle", 5},       {"Cross", 6},          {"Square", 7},         {"L1", 8},             {"L2", 9},
    {"R1", 10},          {"R2", 11},            {"L3", 12},            {"R3", 13},            {"Start", 14},
    {"Select", 15},      {"L-Stick Up", 16},    {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23},
};
// A permutation of the 24 ids above, each present once: directions, left stick (16 to 19), Cross,
// Circle, Square, Triangle, right stick (20 to 23), shoulders, Start, Select, then L3 and R3.
// Dropping or repeating an id would leave a button out of the sequence or put it in twice.
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
// With a single listed mode of id 1, lm_pad_modes turns every other saved mode into 1 when analog
// is allowed.
const LauncherPadMode kPsxPadModes[1] = {{1, "Auto", 24}};
// The panel lists carry no count, so the closing nullptr is what marks their end; new names go
// before it.
const char* const kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
const char* const kPanelsSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kPanelsControllerCommon[] = {"controller_config", nullptr};
const char* const kPsxDiscPatterns[4] = {"*.cue", "*.bin", "*.car", "*.chd"};

// Initialised by position, so the values must follow the field order of the struct. The literal
// counts, 24 buttons, 1 pad mode and 4 patterns, sit next to their arrays and have to change
// together with them.
const LauncherSystemProfile kSystemProfilePsx = {
    "psx", "Disc", kPsxPadButtons, 24, "pad.tga", "pad_analog.tga", "pad_digital.tga", 2, kPsxPadModes, 1,
    0, 2, nullptr, 0, 1, nullptr, 0, 0xEC391u, kPanelsDashboardPsx, kPanelsSettingsPsx, kPanelsControllerCommon,
    nullptr, 0, kPsxDiscPatterns, 4, "PlayStation disc images (.cue .bin .car .chd)", nullptr, 1, "brand_psx.tga",
    1, nullptr,
};

namespace {
const LauncherPadButton k_snes_buttons[12] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},  {"B", 4},      {"A", 5},
                                              {"Y", 6},  {"X", 7},    {"L", 8},    {"R", 9},      {"Start", 10}, {"Select", 11}};
const char* const k_snes_patterns[2] = {"*.sfc", "*.smc"};
const char* const k_panels_dashboard_cart[] = {"game", "controller", nullptr};
const char* const k_panels_settings_cart[] = {"video", "audio", "input", "hotkeys", nullptr};
}  // namespace

// The cartridge counterpart: 12 buttons and no pad mode table, which sends lm_pad_modes down its
// last branch. This is also the fallback profile for games that nothing marks as PlayStation.
const LauncherSystemProfile kSystemProfileSnes = {
    "snes", "ROM", k_snes_buttons, 12, "pad_snes.tga", nullptr, nullptr, 1, nullptr, 0,
    0, 1, nullptr, 0, 0, nullptr, 0, 0, k_panels_dashboard_cart, k_panels_settings_cart, kPanelsControllerCommon,
    nullptr, 0, k_snes_patterns, 2, "SNES ROMs (.sfc .smc)", nullptr, 1, "brand_snes.tga",
    0, nullptr,
};

namespace {

// Expects lo <= hi. Callers that derive hi from a count, such as count - 1, first make sure the
// count is above zero.
int lm_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
float lm_clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
bool lm_flag(i32 v) { return v != 0; }
bool lm_empty(const char* s) { return !s || !*s; }

// Folds ASCII letters only, so the result does not depend on the locale. The loop stops at the
// shorter string, and the final comparison then rejects a mere prefix: "GAME BOY" against "GAME
// BOY COLOR" ends on a terminator versus a space and gives false.
bool lm_equal_ci(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return *a == *b;
}

// Tests a path by really opening it for reading, so a file that exists but can't be read counts as
// absent. Null and empty paths give false without touching the disk.
bool lm_opens(const char* path) {
    if (lm_empty(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool lm_in(int v, const int* list, int n) {
    for (int i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

// A recognised console name decides alone, whatever the feature flags say: "Nintendo 64" gives the
// SNES profile even if a BIOS is required. Only a missing or unrecognised name falls through to
// the flags. Never returns null, so later code uses the profile unchecked.
const LauncherSystemProfile* lm_choose_profile(const RecompLauncherCGameInfo* g) {
    if (!g) return &kSystemProfileSnes;
    if (!lm_empty(g->system_name)) {
        // The library's console names in its order; only the PlayStation has its own profile here,
        // the others take the fallback.
        static const char* const k_names[] = {"PHILIPS CD-I",     "PLAYSTATION",    "SUPER NINTENDO",
                                              "NINTENDO 64",      "SEGA GENESIS",   "GAME BOY ADVANCE",
                                              "NINTENDO ENTERTAINMENT SYSTEM", "FAMICOM", "FAMICOM DISK SYSTEM",
                                              "GAME BOY COLOR",   "GAME BOY",       "NINTENDO DS",
                                              "MASTER SYSTEM",    "VIRTUAL BOY"};
        // The exact strcmp is enough because it looks at the table's own spelling, not at the
        // host's, which has already matched without regard to case.
        for (const char* n : k_names)
            if (lm_equal_ci(g->system_name, n))
                return std::strcmp(n, "PLAYSTATION") == 0 ? &kSystemProfilePsx : &kSystemProfileSnes;
    }
    // Without a usable name, any one of these offers is taken as the sign of a PlayStation game.
    if (g->offers_pad_mode || g->offers_window_size || g->offers_renderer_choice || g->requires_bios ||
        g->offers_internal_resolution)
        return &kSystemProfilePsx;
    return &kSystemProfileSnes;
}

// Keeps pointer and count consistent: either both are usable or they become null and 0. Readers
// can therefore test the count alone before indexing. Only the pointer is taken, so the host's
// array has to outlive the model.
template <typename T>
void lm_list(const T* list, i32 count, const T** out, int* out_count) {
    if (list && count > 0) {
        *out = list;
        *out_count = count;
    } else {
        *out = nullptr;
        *out_count = 0;
    }
}

// Needs a non-null g and a model that is already zeroed, since some fields are written only when
// the host offers them. Host integers become bools through lm_flag, and counts are bounded here so
// that later loops can trust them as limits.
void lm_copy_host(LauncherModel* m, const RecompLauncherCGameInfo* g) {
    m->title = lm_empty(g->title) ? "Unknown Game" : g->title;
    m->region_label = g->region_label ? g->region_label : "";
    m->system_name = g->system_name;
    m->media_sidecar_path = g->media_sidecar_path;
    m->offers_widescreen = lm_flag(g->offers_widescreen);
    m->offers_msu1 = lm_flag(g->offers_msu1);
    m->msu1_note = g->msu1_note;
    m->msu1_patch_path = g->msu1_patch_path;
    m->has_native_save = g->native_save_path || g->native_save_path_for;
    m->native_save_path = g->native_save_path;
    m->native_save_path_for = g->native_save_path_for;
    m->native_save_user = g->native_save_user;
    m->offers_solar = lm_flag(g->offers_solar);
    m->game_running = lm_flag(g->game_running);
    m->offers_return_to_launcher = lm_flag(g->offers_return_to_launcher);
    m->offers_integer_scale = lm_flag(g->offers_integer_scale);
    m->offers_hdpack = lm_flag(g->offers_hdpack);
    m->password_text_path = g->password_text_path;
    m->password_text_label = g->password_text_label;
    m->password_record_path = g->password_record_path;
    m->password_record_label = g->password_record_label;
    m->password_record_size = g->password_record_size;
    m->password_record_offset = g->password_record_offset;
    m->offers_zapper = lm_flag(g->offers_zapper);
    m->verify_disc = g->verify_disc;
    m->game_has_save = g->game_has_save;
    m->memcard_inspect = g->memcard_inspect;
    m->verify_bios = g->verify_bios;
    m->verify_bios_for_media = g->verify_bios_for_media;
    m->verify_bios_user = g->verify_bios_user;
    m->host_persists_media = lm_flag(g->host_persists_media);
    m->persist_setup = g->persist_setup;
    m->persist_setup_discs = g->persist_setup_discs;
    m->persist_user = g->persist_user;
    m->prepare_disc = g->prepare_disc;
    m->prepare_generate = g->prepare_generate;
    m->bios_prepare = g->bios_prepare;
    m->bios_prepare_title = g->bios_prepare_title;
    m->bios_prepare_note = g->bios_prepare_note;
    m->bios_prepare_button = g->bios_prepare_button;
    m->bios_prepare_running_text = g->bios_prepare_running_text;
    m->bios_prepare_done_text = g->bios_prepare_done_text;
    m->rebuild = g->rebuild;
    m->pgo_optimize = g->pgo_optimize;
    m->fmv_timing_optimize = g->fmv_timing_optimize;
    m->generate_label = g->generate_label;
    m->generate_note = g->generate_note;
    m->generate_title = g->generate_title;
    m->generate_progress_text = g->generate_progress_text;
    m->generate_done_text = g->generate_done_text;
    m->rebuild_progress_text = g->rebuild_progress_text;
    m->rebuild_exit_text = g->rebuild_exit_text;
    m->pgo_progress_text = g->pgo_progress_text;
    m->pgo_exit_text = g->pgo_exit_text;
    m->fmv_progress_text = g->fmv_progress_text;
    m->fmv_exit_text = g->fmv_exit_text;
    m->offers_generate = lm_flag(g->offers_generate);
    m->build_after_prepare = lm_flag(g->build_after_prepare);
    m->relaunch_after_build = lm_flag(g->relaunch_after_build);
    m->offers_setup = lm_flag(g->offers_setup);
    m->offers_toolchain = lm_flag(g->offers_toolchain);
    // The callbacks are taken over only with the offer. Otherwise they stay null from the initial
    // clearing, even if the host filled them in.
    if (m->offers_toolchain) {
        m->toolchain_is_ready = g->toolchain_is_ready;
        m->ensure_toolchain = g->ensure_toolchain;
        m->toolchain_update_available = g->toolchain_update_available;
        m->toolchain_repair_note = g->toolchain_repair_note;
    }

    m->boxart_path = g->boxart_path;
    m->pak_port_count = lm_clamp(g->pak_port_count, 0, 4);
    m->tpak_inspect = g->tpak_inspect;
    lm_list(g->audio_rates, g->audio_rate_count, &m->audio_rates, &m->audio_rate_count);
    m->renderer_labels = g->renderer_labels;
    // The labels decide whether there is a list at all; without them the count is 0 whatever the
    // host passed. The ids don't take part in this test, so a positive count says nothing about
    // renderer_ids.
    m->renderer_count = g->renderer_labels && g->renderer_count > 0 ? g->renderer_count : 0;
    m->renderer_ids = g->renderer_ids;
    m->renderer_note = g->renderer_note;
    m->resolution_labels = g->resolution_labels;
    m->resolution_values = g->resolution_values;
    // Labels and values are parallel arrays, so both must be present. lm_display reads
    // resolution_values[0] as soon as this count is positive.
    m->resolution_count = g->resolution_labels && g->resolution_values && g->resolution_count > 0 ? g->resolution_count : 0;
    m->resolution_note = g->resolution_note;
    m->offers_render_pipeline = lm_flag(g->offers_render_pipeline);
    m->offers_render_thread = lm_flag(g->offers_render_thread);
    m->offers_hd_textures = lm_flag(g->offers_hd_textures);
    m->hide_bindings = lm_flag(g->hide_bindings);
    m->offers_mouse = lm_flag(g->offers_mouse);
    m->offers_gyro = lm_flag(g->offers_gyro);
    m->offers_sharp_fractional = lm_flag(g->offers_sharp_fractional);
    m->hide_linear_filter = lm_flag(g->hide_linear_filter);
    m->offers_affine_filter = lm_flag(g->offers_affine_filter);
    m->offers_frame_blend = lm_flag(g->offers_frame_blend);
    m->offers_run_ahead = lm_flag(g->offers_run_ahead);
    m->offers_shader = lm_flag(g->offers_shader);

    // The offer needs both the flag and a callback table. The table pointer itself is stored
    // further down regardless of the flag, so a non-null netplay does not mean that it is offered.
    m->netplay_offered = g->netplay_available && g->netplay;
    m->netplay_view_changed = g->netplay_view_changed;
    lm_list(g->netplay_modes, lm_clamp(g->netplay_mode_count, 0, 16), &m->netplay_modes, &m->netplay_mode_count);
    m->codegen_setup = lm_flag(g->codegen_setup);
    m->netplay = g->netplay;
    m->card_api = g->card_api;
    m->mod_provider = g->mod_provider;

    m->offers_rom_patch = lm_flag(g->offers_rom_patch);
    m->rom_patch_note = g->rom_patch_note;
    m->rom_patch_cache_dir = g->rom_patch_cache_dir;
    m->rom_patch_expected_sha1 = g->rom_patch_expected_sha1;

    lm_list(g->view_mode_labels, g->view_mode_count, &m->view_mode_labels, &m->view_mode_count);
    m->aspect_experimental = lm_flag(g->aspect_experimental);
    m->aspect_note = g->aspect_note;
    m->aspect_note_alt = g->aspect_note_alt;
    m->offers_adaptive_view = lm_flag(g->offers_adaptive_view);
    lm_list(g->display_layout_labels, g->display_layout_count, &m->display_layout_labels, &m->display_layout_count);
    m->assist_tools_shortcuts = lm_flag(g->assist_tools_shortcuts);
    m->assist_title = g->assist_title;
    m->offers_virtual_stylus = lm_flag(g->offers_virtual_stylus);
    m->bindings_per_game = lm_flag(g->bindings_per_game);
    m->assist_names = g->assist_names;
    m->assist_count = lm_clamp(g->assist_count, 0, 16);
    // Turns the host's 1-based action number into an index, with -1 for none. With 4 assists,
    // action 3 becomes 2, while 0 and 5 both become -1. It compares against the clamped
    // assist_count, which must be set first.
    m->assist_pad_capture = g->assist_pad_capture_action >= 1 && g->assist_pad_capture_action <= m->assist_count
                                ? g->assist_pad_capture_action - 1
                                : -1;
    m->assist_note = g->assist_note;
    // The minimum comes first because the maximum is measured against it, which keeps min <= max
    // for the later clamp. A host giving 0 and 8 gets 2 to 8; one giving 4 and 3 gets 4 to 4.
    m->fast_forward_min = g->fast_forward_min <= 0 ? 2 : g->fast_forward_min;
    m->fast_forward_max = g->fast_forward_max > m->fast_forward_min ? g->fast_forward_max : m->fast_forward_min;
    m->fast_forward_scale = g->fast_forward_scale >= 1 && g->fast_forward_scale <= 1000 ? g->fast_forward_scale : 1;
    // Zero means the host left it open and gives two players. Other values are clamped, so -1
    // becomes 1 and 12 becomes 8.
    m->player_count = g->player_count == 0 ? 2 : lm_clamp(g->player_count, 1, 8);
    m->memcard_slots = g->memcard_slots;
    m->rom_crc32 = g->rom_crc32;
    m->has_rom_crc32 = lm_flag(g->has_rom_crc32);
    m->rom_sha256 = g->rom_sha256;
    m->has_rom_sha256 = g->has_rom_sha256;
    m->rom_sha1 = g->rom_sha1;
    m->has_rom_sha1 = g->has_rom_sha1;
    lm_list(g->accepted_roms, g->accepted_rom_count, &m->accepted_roms, &m->accepted_rom_count);
    m->rom_requirement_note = g->rom_requirement_note;
    m->rom_probe = g->rom_probe;
    m->rom_probe_user = g->rom_probe_user;

    m->offers_pad_mode = lm_flag(g->offers_pad_mode);
    m->analog_allowed = lm_flag(g->analog_allowed);
    m->forced_pad_mode = lm_clamp(g->forced_pad_mode, 0, 2);
    m->offers_paks = lm_flag(g->offers_paks);
    m->aspect_mask = g->aspect_mask;
    m->offers_window_size = lm_flag(g->offers_window_size);
    m->offers_renderer_choice = lm_flag(g->offers_renderer_choice);
    m->offers_internal_resolution = lm_flag(g->offers_internal_resolution);
    m->offers_antialiasing = lm_flag(g->offers_antialiasing);
    m->offers_texture_filter = lm_flag(g->offers_texture_filter);
    // All three parts must be there or none is taken. A count left at 0 makes lm_display treat the
    // texture filter as a plain on/off switch.
    if (g->texture_filter_labels && g->texture_filter_values && g->texture_filter_count > 0) {
        m->texture_filter_labels = g->texture_filter_labels;
        m->texture_filter_values = g->texture_filter_values;
        m->texture_filter_count = g->texture_filter_count;
    }
    m->offers_fmv_filter = lm_flag(g->offers_fmv_filter);
    m->offers_screen_kind = lm_flag(g->offers_screen_kind);
    m->offers_scanlines = lm_flag(g->offers_scanlines);
    lm_list(g->media_patterns, g->media_pattern_count, &m->media_patterns, &m->media_pattern_count);
    m->media_filter_label = g->media_filter_label;
    m->offers_frame_interp = lm_flag(g->offers_frame_interp);
    m->offers_audio_rate = lm_flag(g->offers_audio_rate);
    m->offers_rewind = lm_flag(g->offers_rewind);
    m->offers_vsync = lm_flag(g->offers_vsync);
    m->offers_vrr = lm_flag(g->offers_vrr);
    m->offers_skip_fmv = lm_flag(g->offers_skip_fmv);
    m->bios_applies = lm_flag(g->requires_bios);
    m->builtin_bios_label = g->builtin_bios_label;
    lm_list(g->bios_patterns, g->bios_pattern_count, &m->bios_patterns, &m->bios_pattern_count);
    m->bios_filter_label = g->bios_filter_label;
    m->coarse_deadzone = lm_flag(g->coarse_deadzone);
    m->offers_identity = lm_flag(g->offers_identity);
    m->identity_note = g->identity_note;
    m->media_word = lm_empty(g->media_word) ? "ROM" : g->media_word;
    lm_list(g->languages, g->language_count, &m->languages, &m->language_count);

    m->discs = g->discs;
    // Counts the leading discs that have a path, at most 8, and stops at the first empty one. With
    // paths at positions 0, 1 and 3 the count is 2, so the last is not reached.
    int n = 0;
    if (g->discs)
        while (n < 8 && n < g->disc_count && !lm_empty(g->discs[n].path)) ++n;
    m->disc_count = n;
}

// Repairs saved values that don't fit this game. It reads the netplay, disc, ROM patch and
// fast-forward fields, so it has to run after lm_copy_host; without a host it works with the
// starting values set in launcher_model_init.
void lm_normalise_settings(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    if (s.netplay_mode < 0 || s.netplay_mode >= m->netplay_mode_count) s.netplay_mode = 0;
    // The setting is 1-based and the model's index 0-based. With two discs, a saved 2 selects
    // index 1, a saved 5 is held at 1 and an unset 0 selects the first. No discs gives -1, which
    // also avoids clamping to an upper bound of -1.
    m->disc_selected = m->disc_count == 0 ? -1 : lm_clamp(s.selected_disc - 1, 0, m->disc_count - 1);
    static const int k_depths[] = {50, 100, 150, 200};
    if (!lm_in(s.rewind_depth, k_depths, 4)) s.rewind_depth = 50;
    // A run starts from one of the short intervals: 30, which the cycle offers, comes back as 15.
    static const int k_intervals[] = {1, 4, 8, 12, 15};
    if (!lm_in(s.rewind_interval, k_intervals, 5)) s.rewind_interval = 15;
    // When the game doesn't offer patching, the paths and checksums are wiped along with the
    // switch, and launcher_model_commit writes that back. When it does, only a switch that is on
    // without a patch path is turned off.
    if (!m->offers_rom_patch) {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
    } else if (s.rom_patch_enabled && !s.rom_patch_path[0]) {
        s.rom_patch_enabled = 0;
    }
    s.fast_forward_mode = s.fast_forward_mode ? 1 : 0;
    // Zero or less counts as unset and takes the minimum. With a range of 2 to 8, a saved 0
    // becomes 2 and a saved 20 becomes 8.
    s.fast_forward_speed = s.fast_forward_speed <= 0 ? m->fast_forward_min
                                                     : lm_clamp(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
}

// Records the bindings a reset goes back to. A host that gives both tables supplies them, and they
// also fill bindings saved as 0, which here means unset. If either table is missing, neither is
// used.
void lm_assist_defaults(LauncherModel* m, const RecompLauncherCGameInfo* g) {
    RecompLauncherCSettings& s = m->settings;
    if (g && g->assist_key_table && g->assist_pad_table) {
        // Copies as many bytes as the model's own array holds, not assist_count entries, so the
        // host's table must be at least that large.
        std::memcpy(m->assist_defaults.keys, g->assist_key_table, sizeof m->assist_defaults.keys);
        std::memcpy(m->assist_defaults.pads, g->assist_pad_table, sizeof m->assist_defaults.pads);
        for (int i = 0; i < m->assist_count; ++i) {
            if (s.assist_keys[i] == 0) s.assist_keys[i] = m->assist_defaults.keys[i];
            if (s.assist_pad_binds[i] == 0) s.assist_pad_binds[i] = m->assist_defaults.pads[i];
        }
    } else {
        // A later reset restores what the launcher started with.
        std::memcpy(m->assist_defaults.keys, s.assist_keys, sizeof m->assist_defaults.keys);
        std::memcpy(m->assist_defaults.pads, s.assist_pad_binds, sizeof m->assist_defaults.pads);
    }
}

void lm_normalise_more(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    if (m->offers_sharp_fractional) {
        s.linear_filtering = s.linear_filtering ? 1 : 0;
        // The two filters exclude each other and linear wins: if both were saved as on, sharp is
        // cleared. Linear filtering is reduced to 0 or 1 first because this line tests it.
        s.sharp_fractional = s.linear_filtering ? 0 : (s.sharp_fractional ? 1 : 0);
    }
    if (m->offers_frame_blend) s.frame_blend = s.frame_blend ? 1 : 0;
    if (m->offers_run_ahead) s.run_ahead = lm_clamp(s.run_ahead, 0, 4);
    // Launch data held in the incoming settings is dropped, so each start of the launcher begins
    // with an empty block.
    std::memset(&s.netplay_launch, 0, sizeof s.netplay_launch);
    safe_copy(m->netplay_player_name, s.netplay_name);
    // The name in the settings has priority; the host's saved name is asked for only when that one
    // is empty, and both may leave it empty. This must come before lm_netplay, which builds the
    // lobby name from it.
    if (!m->netplay_player_name[0] && np_available(m) && m->netplay->saved_player_name) {
        const char* saved = m->netplay->saved_player_name(m->netplay->user);
        if (saved) std::snprintf(m->netplay_player_name, sizeof m->netplay_player_name, "%s", saved);
    }
    m->netplay_player_name[sizeof m->netplay_player_name - 1] = '\0';
}

// The netplay screens' defaults, and what the host's table tells about this game at start.
void lm_netplay(LauncherModel* m, const RecompLauncherCGameInfo* g) {
    // These defaults are set before the availability check, so the fields hold usable values even
    // when netplay can't be used. -1 for the lobby means none is selected, and -1 for
    // np_rollback_allowed means the host gave no answer.
    m->np_selected_lobby = -1;
    m->np_input_delay = 6;
    m->np_input_prediction = 10;
    m->np_rollback = true;
    m->np_rollback_allowed = -1;
    safe_copy(m->np_preferred_port, "7777");
    safe_copy(m->np_advertised_ip, "Detecting...");
    safe_copy(m->np_direct_port, "7777");
    if (m->netplay_player_name[0])
        std::snprintf(m->np_host_lobby_name, sizeof m->np_host_lobby_name, "%s's Lobby", m->netplay_player_name);
    if (!np_available(m)) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (t->lobby_server_address) {
        const char* url = t->lobby_server_address(t->user);
        if (url) std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "%s", url);
    }
    m->np_host_max_players = launcher_model_netplay_room_max_players(m, 0);
    // The answer depends on the player count, so that must be final by now. Only an explicit 0
    // switches rollback off; a missing callback leaves it on.
    if (t->rollback_allowed) {
        m->np_rollback_allowed = t->rollback_allowed(t->user, m->player_count);
        if (m->np_rollback_allowed == 0) m->np_rollback = false;
    }
    // Back from a shared session that is still in its lobby: the room again, with its settings.
    if (t->in_lobby && t->in_lobby(t->user) != 0) {
        launcher_model_set_view(m, 3);  // the netplay view
        if (g && g->netplay_room_hint) safe_copy(m->np_lan_host, g->netplay_room_hint);
        if (t->rollback_enabled) m->np_rollback = t->rollback_enabled(t->user) != 0;
        if (t->input_delay) {
            const int delay = t->input_delay(t->user);
            // Delays below 2 are replaced by the default, not raised to 2: a reported 1 becomes 6,
            // while 3 stays 3.
            m->np_input_delay = delay < 2 ? 6 : delay;
        }
    }
}

// Three cases, applied to all 8 player entries. Without analog, the host's forced mode overrides
// what was saved. With a mode table, an id not in it becomes the first listed one. With neither, 0
// becomes 1, and input source 1 then sets mode 2 whatever was saved.
void lm_pad_modes(LauncherModel* m) {
    if (!m->offers_pad_mode) return;
    RecompLauncherCSettings& s = m->settings;
    const LauncherSystemProfile* p = m->profile;
    for (int i = 0; i < 8; ++i) {
        if (!m->analog_allowed) {
            s.pad_mode[i] = m->forced_pad_mode;
        } else if (p->pad_modes && p->pad_mode_count > 0) {
            bool listed = false;
            for (int k = 0; k < p->pad_mode_count; ++k) listed = listed || p->pad_modes[k].id == s.pad_mode[i];
            if (!listed) s.pad_mode[i] = p->pad_modes[0].id;
        } else {
            if (s.pad_mode[i] == 0) s.pad_mode[i] = 1;
            if (s.input_source[i] == 1) s.pad_mode[i] = 2;
        }
    }
}

// Fits the display settings to what the game offers. Most values are checked only when their
// option is offered, so settings for options this game lacks pass through unchanged. It reads the
// profile, which must be chosen beforehand.
void lm_display(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    // Host view modes take precedence, and the setting is then an index into their labels. The
    // aspect mask counts only when there are none; with neither, the saved value is kept.
    if (m->view_mode_count > 0) {
        s.display_aspect = lm_clamp(s.display_aspect, 0, m->view_mode_count - 1);
    } else if (m->aspect_mask != 0) {
        if (s.display_aspect <= 0) {
            s.display_aspect = 0;
        } else {
            // Bit n of the mask permits aspect n, and values above 2 are treated as 2. With mask
            // 3, a saved 5 becomes 2, bit 2 is not set, and the result falls back to 1. With mask
            // 1 the same value ends at 0. Aspect 0 is accepted without looking at its bit.
            const int c = s.display_aspect < 2 ? s.display_aspect : 2;
            if (m->aspect_mask & (1 << c))
                s.display_aspect = c;
            else if (s.display_aspect == 1)
                s.display_aspect = 0;
            else
                s.display_aspect = (m->aspect_mask & 2) ? 1 : 0;
        }
    }
    s.display_layout = m->display_layout_count > 0 && s.display_layout >= 0
                           ? lm_clamp(s.display_layout, 0, m->display_layout_count - 1)
                           : 0;
    static const int k_widths[] = {960, 1280, 1600, 1920};
    if (m->offers_window_size && !lm_in(s.window_width, k_widths, 4)) s.window_width = 960;
    if (m->offers_internal_resolution) {
        s.supersampling = lm_clamp(s.supersampling, 1, 4);
        // The setting holds one of the host's values, not an index, so an unlisted one is replaced
        // by the first entry.
        if (m->resolution_count > 0 && !lm_in(s.internal_resolution, m->resolution_values, m->resolution_count))
            s.internal_resolution = m->resolution_values[0];
    }
    if (m->offers_screen_kind) {
        const int kinds = m->profile->screen_kind_count > 0 ? m->profile->screen_kind_count : 4;
        s.screen_kind = lm_clamp(s.screen_kind, 0, kinds - 1);
    }
    if (m->offers_texture_filter) {
        if (m->texture_filter_count > 0) {
            if (!lm_in(s.texture_filter, m->texture_filter_values, m->texture_filter_count))
                s.texture_filter = m->texture_filter_values[0];
        } else {
            s.texture_filter = s.texture_filter ? 1 : 0;
        }
    }
    if (m->offers_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_model_apply_renderer_settings(m);
    static const int k_fps[] = {90, 120, 144, 165, 240};
    if (m->offers_frame_interp && s.interpolation_fps != 0 && !lm_in(s.interpolation_fps, k_fps, 5))
        s.interpolation_fps = 0;
    // Offering vrr opens one more value: a saved 4 stays when it is offered and becomes 1 when it
    // isn't. Zero and negative values become 1 as well.
    if (m->offers_vsync && (s.vsync <= 0 || s.vsync > (m->offers_vrr ? 4 : 3))) s.vsync = 1;
    if (m->language_count > 0) s.language_index = lm_clamp(s.language_index, 0, m->language_count - 1);
}

void lm_input(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    if (m->coarse_deadzone) {
        // Integer division rounds down to a step of 5 before the clamp: 23 becomes 20 and 58
        // becomes 50. The second entry's own value is overwritten with the first one's.
        const int d = lm_clamp(s.deadzone[0] / 5 * 5, 0, 50);
        s.deadzone[0] = s.deadzone[1] = d;
    }
    if (m->offers_mouse) {
        // A sensitivity of zero or less is the sign that the mouse was never set up, so the whole
        // group gets its defaults, including the input source. Once it is positive, only the range
        // is enforced and the user's other choices stay.
        if (s.mouse_sensitivity <= 0.0f) {
            s.input_source[0] = 1;
            s.mouse_enabled = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_binds[0] = 0;
            s.mouse_binds[1] = 2;
            s.mouse_binds[2] = -1;
        } else {
            s.mouse_sensitivity = lm_clampf(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    if (m->offers_gyro)
        s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : lm_clampf(s.gyro_sensitivity, 0.25f, 4.0f);
    if (m->profile->offers_ws_cells) s.ws_cells = s.ws_cells == 0 ? 8 : lm_clamp(s.ws_cells, 1, 16);
}

// Picks the medium to start from. A locked one is used exactly as passed. Otherwise a path that
// can't be opened is replaced by one remembered in a sidecar file, and if none is found the
// original path still goes to launcher_model_set_rom.
void lm_media(LauncherModel* m, const RecompLauncherCGameInfo* g, const char* disc_path) {
    if (g && g->media_locked) {
        launcher_model_set_rom(m, disc_path);
        m->media_locked = true;
    } else {
        // chosen may point into this buffer, so the launcher_model_set_rom call has to stay inside
        // the same block.
        char cached[1024];
        const char* sidecar = m->media_sidecar_path && *m->media_sidecar_path ? m->media_sidecar_path : "rom.cfg";
        const char* chosen = disc_path;
        // A disc the host refused at start-up is not replaced by a remembered one: that one would
        // be shown verified and played in the refused one's place.
        const bool refused = g && g->disc_refusal && *g->disc_refusal;
        if (!lm_opens(disc_path) && !refused) {
            // Tries the host's own sidecar first, then the two common names. The comparisons keep
            // a file from being read twice: with no host sidecar, the first try is already rom.cfg
            // and only disc.cfg remains.
            if (lm_try_cached_rom_name(sidecar, cached) ||
                (std::strcmp(sidecar, "rom.cfg") != 0 && lm_try_cached_rom_name("rom.cfg", cached)) ||
                (std::strcmp(sidecar, "disc.cfg") != 0 && lm_try_cached_rom_name("disc.cfg", cached)))
                chosen = cached;
        }
        launcher_model_set_rom(m, chosen);
        m->media_locked = false;
    }
    m->locked_media_label = g ? g->locked_media_label : nullptr;
    m->quick_controls = g && g->quick_controls;
    safe_copy(m->disc_refusal, g && g->disc_refusal ? g->disc_refusal : "");
}

void lm_memcards(LauncherModel* m) {
    for (int slot = 0; slot < 2; ++slot) lm_inspect_memcard(m, slot);
}

// Version texts are asked for only once the toolchain reports ready. If it doesn't, both are
// emptied and the host's repair note is taken, if there is one. The wizard then begins at step 1
// or 0 accordingly.
void lm_toolchain(LauncherModel* m) {
    if (!m->offers_toolchain) return;
    if (m->toolchain_is_ready && m->toolchain_is_ready()) {
        m->toolchain_ready = true;
        if (m->toolchain_update_available &&
            m->toolchain_update_available(m->toolchain_current, sizeof m->toolchain_current, m->toolchain_available,
                                          sizeof m->toolchain_available))
            m->toolchain_update_offered = true;
        // The host's callback fills these buffers, so the last byte is set here instead of relying
        // on it to terminate the text.
        m->toolchain_current[sizeof m->toolchain_current - 1] = '\0';
        m->toolchain_available[sizeof m->toolchain_available - 1] = '\0';
    } else {
        m->toolchain_current[0] = m->toolchain_available[0] = '\0';
        if (m->toolchain_repair_note) safe_copy(m->toolchain_note, m->toolchain_repair_note());
    }
    m->setup_wizard_step = m->toolchain_ready ? 1 : 0;
}

// Gives the first button_count entries a text to show, at most 24. A key code of 0 means no key,
// and SDL returns an empty name for a code it can't name; both end as "(unbound)". Hotkey labels
// start empty.
void lm_default_labels(LauncherModel* m) {
    const int n = m->profile->button_count < 24 ? m->profile->button_count : 24;
    for (int i = 0; i < n; ++i) {
        const int code = kPsxDefaults[i];  // the labels before the bindings load
        const char* name = code ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
        safe_copy(m->key_labels[0][i], name && *name ? name : "(unbound)");
        safe_copy(m->key_labels[1][i], "(unbound)");
        safe_copy(m->pad_labels[0][i], "(unbound)");
        safe_copy(m->pad_labels[1][i], "(unbound)");
    }
    for (auto& label : m->hotkey_labels) label[0] = '\0';
}

}  // namespace

// Rebuilds the model from nothing; whatever it held before is overwritten without being freed.
// settings and g may each be null. A null settings leaves zeros, which the helpers turn into
// working defaults, such as a rewind depth of 50.
void launcher_model_init(LauncherModel* m, const RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* g,
                         const char* disc_path) {
    if (!m) return;
    // Clears raw bytes, so the model must stay a plain struct: a member with a constructor or
    // owned memory would be corrupted here. Later steps rely on untouched fields being 0 or null.
    std::memset(m, 0, sizeof *m);
    // Paths are UTF-8 bytes here: there is no process code page to warn about.
    m->title = "Unknown Game";
    m->region_label = "";
    m->media_word = "ROM";
    m->assist_pad_capture = -1;
    m->fast_forward_min = 2;
    m->fast_forward_max = 2;
    m->fast_forward_scale = 1;
    m->player_count = 2;
    if (g) lm_copy_host(m, g);
    if (settings) m->settings = *settings;
    lm_normalise_settings(m);
    lm_assist_defaults(m, g);
    lm_normalise_more(m);
    // A copy of the host's defaults, taken as they are: none of the range checks applied to the
    // live settings touch it.
    if (g && g->default_settings) {
        m->defaults = *g->default_settings;
        m->has_defaults = true;
    }
    RecompLauncherCSettings& s = m->settings;
    s.adaptive_view = m->offers_adaptive_view && s.adaptive_view ? 1 : 0;
    for (i32& e : s.memcard_enabled) e = e >= 0 ? 1 : 0;
    // Has to precede the pad, display and input steps below, which dereference m->profile without
    // a check.
    m->profile = lm_choose_profile(g);
    m->player_count = lm_clamp(m->player_count, 1, 8);
    lm_pad_modes(m);
    lm_display(m);
    lm_input(m);
    lm_media(m, g, disc_path);
    launcher_model_password_reload(m);
    lm_memcards(m);
    m->view = 0;
    m->outcome = 0;
    m->config_player = 0;
    if (!g || !m->offers_toolchain) {
        m->offers_toolchain = false;
        m->toolchain_is_ready = nullptr;
        m->ensure_toolchain = nullptr;
        m->toolchain_update_available = nullptr;
        m->toolchain_repair_note = nullptr;
    }
    // The host hands over the BIOS it starts from (empty: DazeDUDE).
    safe_copy(m->bios_path, m->settings.bios_path);
    launcher_model_refresh_bios_status(m);
    // Comes after the media and BIOS steps because it tests their results. The wizard opens if no
    // medium is loaded, its size is unknown, a needed BIOS is neither good nor merely awaiting
    // preparation, or the host asks for setup.
    if (m->codegen_setup &&
        (!m->media_loaded || std::strcmp(m->media_size_text, "--") == 0 ||
         (m->bios_applies && !m->bios_ok && !m->bios_needs_prepare) || (g && g->setup_required)))
        m->setup_wizard_open = true;
    lm_toolchain(m);
    lm_default_labels(m);
    lm_netplay(m, g);
}

// The BIOS path lives in a separate model field after start-up, so it is copied over the one
// inside the settings; without this the caller would get the path from before any change. With
// null settings, only the ROM is remembered.
void launcher_model_commit(LauncherModel* m, RecompLauncherCSettings* settings) {
    if (!m) return;
    if (settings) {
        *settings = m->settings;
        safe_copy(settings->bios_path, m->bios_path);
    }
    lm_persist_cart_rom(m);
}

