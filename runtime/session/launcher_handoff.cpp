/*
 * Runs the launcher window before a session starts and carries its answer back into the startup
 * values. The live settings become a record, a table of rows turns the record into the launcher's
 * flat C block, and after the window closes the same table turns the block back into the record.
 * On Play the record becomes the launcher settings layer, is copied to the globals and startup
 * values, and is saved to settings.toml. Closing the window saves the record too, but ends the
 * program. The steps depend on their order, since later ones read the disc, BIOS and global values
 * that earlier ones settle.
 */
#include "runtime/session/launcher_handoff.h"

#include "runtime/frame/pad_sampling.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/codegen_launch.h"

#include <SDL.h>

#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "launcher/launcher_boot_timing.h"
#include "launcher/recomp_launcher.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/game_toml_upsert.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_module.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/bios_resolve.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launch.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/regional.h"
#include "runtime/session/remembered_paths.h"
#include "runtime/session/session_state.h"
#include "runtime/texpack/hd_textures.h"

namespace fs = std::filesystem;


// Empty means the launcher asked for no pack. psx_session_launcher sets it on each answered
// window, and psx_launcher_hd_textures_apply reads it afterwards.
std::string g_launcher_hd_texture_pack;

namespace {

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator, so an 8-byte field takes at most 7 bytes of text and
    // the rest is cut.
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

template <size_t N>
std::string text_of(const char (&field)[N]) {
    // The length is bounded by the array, so a field filled to its last byte without a terminator
    // is still read within bounds.
    return std::string(field, strnlen(field, N));
}

bool exists_any(const fs::path& p) {
    // The error_code overload keeps a failed lookup from throwing; such a path simply counts as
    // missing.
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

// The file's weakly canonical form, its absolute form when that fails.
fs::path canonical_or_absolute(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    if (!ec) return c;
    c = HalcyneV4::host_absolute(p, ec);
    // When both forms fail the path comes back as it was given, so callers get no empty path for a
    // nonempty one.
    return ec ? p : c;
}

// A launcher BIOS text as the path stored: resolved, canonical when the file exists.
fs::path stored_bios(const std::string& text, const char* argv0) {
    // A file that is missing keeps its resolved path rather than becoming empty; callers that need
    // an existing file have to test for it themselves.
    fs::path p = resolve_bios_path(text.c_str(), argv0);
    return exists_any(p) ? canonical_or_absolute(p) : p;
}

// A device text that names one gamepad rather than any.
bool names_specific_pad(const std::string& device) {
    // The lower-cased copy serves the comparison only, so "Auto" and "AUTO" both count as any
    // gamepad while the stored text keeps its case.
    std::string d;
    for (char c : device) d += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return HalcyneV4::launcher_source_from_device(device) == 2 && d != "auto" && d != "gamepad" && d != "controller";
}

int language_index(const PsxStartupValues& v, const std::string& code) {
    for (size_t i = 0; i < v.languages.size(); ++i)
        if (v.languages[i].code == code) return static_cast<int>(i);
    // An unknown code, or a game with no language list, selects index 0. On the way back an index
    // outside the list is ignored, so an empty list leaves the stored language alone.
    return 0;
}

bool retail_bios_usable(const char* argv0) {
    // One of three conditions is enough: a selectable BIOS, no seeded BIOS at all, or module
    // support beside the executable. When this is false, the hand-off neither looks for a BIOS
    // preference nor keeps one the launcher returns.
    return psx_bios_has_selectable() || psx_bios_registry_seeded_count() == 0 ||
           psx_bios_module_supported(exe_dir_from_argv(argv0).string().c_str());
}

void join_worker(PsxOverlayWorker& worker) {
    // A worker that was not started has nothing to join, so the paths that leave the program can
    // call this unconditionally.
    if (!worker.started()) return;
    // A failure is logged and swallowed here so that the caller still reaches its SDL_Quit and its
    // own exit code.
    try {
        psx_overlay_worker_join_reporting(worker);
    } catch (...) {
        std::fputs("halcyne: overlay cache init failed: unknown error\n", stderr);
    }
}

// The launcher's choices become its layer and the values in force (after Play). For this run
// they outrank what the command line, the environment and the mods' forcing said of the same
// rows, as the launcher's choice always did.
void apply_launcher_choices(const SettingsValues& choices, PsxStartupValues& v) {
    settings_layer(SettingsLayer::launcher) = choices;
    for (SettingsLayer l : {SettingsLayer::command_line, SettingsLayer::mods}) {
        SettingsValues& layer = settings_layer(l);
        // Only the bits of rows the launcher states are cleared. A row that the command line or a
        // mod states and the launcher does not keeps its place in that layer.
        layer.stated &= ~choices.stated;
    }
    // The commit has to come after the layer edits and before settings() is read, since the copies
    // below take the merged values and not the raw choices.
    settings_commit();
    const Settings& s = settings();
    g_video_renderer = s.video.renderer;
    g_render_thread = s.video.render_thread ? 1 : 0;
    g_present_thread = s.video.present_thread ? 1 : 0;
    g_frame_generation = s.video.frame_generation ? 1 : 0;
    g_video_vsync = s.video.vsync;
    g_frame_interpolation = s.video.frame_interpolation ? 1 : 0;
    g_frame_interpolation_fps = s.video.frame_interpolation_fps;
    v.fast_boot = s.video.fast_boot;
    v.bios_hle = s.video.bios_hle;
    g_fullscreen = s.video.fullscreen;
    g_video_aspect_num = s.video.aspect_ratio_w;
    g_video_aspect_den = s.video.aspect_ratio_h;
    g_hotkey_pad_rewind = static_cast<i32>(s.hotkeys.rewind_pad);
    g_hotkey_pad_save_state_menu = static_cast<i32>(s.hotkeys.save_state_menu_pad);
    g_hotkey_pad_fast_forward = static_cast<i32>(s.hotkeys.fast_forward_pad);
    g_hotkey_pad_fast_forward_toggle = static_cast<i32>(s.hotkeys.fast_forward_toggle_pad);
    g_fast_forward_preference = s.hotkeys.fast_forward_speed;
    g_fast_forward_toggle_mode = s.hotkeys.fast_forward_mode ? 1 : 0;
    // Taken from the merged record like the rest; psx_launcher_record uses 0 for a width that no
    // layer named, which leaves the size to the window.
    g_video_win_w = s.video.window_width;
    // Both belong to mods now; a mod turns load acceleration on again at session start.
    g_turbo_loads_enabled = 0;
    g_auto_skip_fmv = 0;
    v.skip_launcher = s.launcher.skip_launcher;
    v.player_name = s.launcher.player_name;
    v.multitap = s.controller.multitap;
    v.multitap_analog = s.controller.multitap_analog;
}

// The refusal of the disc named on the command line as the launcher shows it ("title\n\ntext"),
// or empty when the launcher can take the disc. The log gets the line the road without the
// launcher writes.
std::string launcher_disc_refusal(const fs::path& given, const fs::path& disc, const std::string& game_id) {
    // An image that cannot be opened and one that opens without a header both lead to a refusal;
    // an image with a header leaves the refusal blank.
    const DiscImageCheck check = validate_disc_image(disc, game_id);
    DiscRefusal refusal;
    if (!check.opened) {
        refusal = disc_refusal_for_given(given, disc, check, true);
    } else if (!check.header_found) {
        // The launcher does not take a disc without a file system, whatever the strict switch says.
        refusal = disc_refusal_for_given(given, disc, check, true);
        // The path is added only when the text does not show it yet, so the player sees it once
        // whichever wording disc_refusal_for_given chose.
        if (refusal.text.find("\n\nSelected path:\n") == std::string::npos)
            refusal.text += "\n\nSelected path:\n" + disc.string();
    }
    // A blank title means there is nothing to refuse. Nothing is logged then, and the caller
    // passes null to the launcher.
    if (refusal.title.empty()) return {};
    std::fprintf(stderr, "%s: %s\n", refusal.title.c_str(), refusal.text.c_str());
    std::fflush(stderr);
    return refusal.title + "\n\n" + refusal.text;
}

// How a row travels in the launcher's block.
enum class BlockCode : u8 {
    number,           // the value itself (a flag 0 / 1)
    shown,            // into the block only: the caller takes the launcher's answer
    renderer,         // software only when settings.toml chose it, Vulkan only when offered
    width,            // the width and the window scale it gives
    aspect,           // 0 4:3, 1 16:9, 2 21:9; the width's row carries the pair
    vsync,            // the launcher's codes; an unknown code leaves the value
    assist_pad,       // a chord code validated against its slot's default
    ff_tenths,        // the speed in tenths
    text,             // a C string
    shown_text,       // a C string into the block only
    card_enabled,     // 1 on, -1 off
    deadzone,         // percent of the full stick
    language,         // the index in the game's list; one out of range leaves the value
    device,           // the input source and the named gamepad
    pad_mode,         // the mods layer's, else the block's unless the title locks the modes
    multitap_analog,  // off while the title's lock holds the pads digital
};

// Ties one setting to one member of the launcher's block. The code picks the conversion in both
// directions, so a new code needs a case in both switches below.
struct BlockRow {
    SettingId id;
    std::size_t offset, size;  // the member in RecompLauncherCSettings
    BlockCode code;
    int slot;  // the player or the assist slot
};

// Expands to two initialisers, the offset and the size, which fill the two middle fields of a
// BlockRow.
#define PSX_BLOCK(member) offsetof(RecompLauncherCSettings, member), sizeof(RecompLauncherCSettings::member)
// The same for one element of an array member: index 1 of memcard_path gives the array's offset
// plus the size of one path field, and that element's size.
#define PSX_BLOCK_AT(member, i) \
    offsetof(RecompLauncherCSettings, member) + (i) * sizeof(RecompLauncherCSettings::member[0]), \
        sizeof(RecompLauncherCSettings::member[0])
// The single list behind both conversions. Rows recorded for the launcher but absent here, such as
// fast boot, the BIOS HLE switch and the lobby address, pass through the window unchanged because
// neither loop touches them.
constexpr BlockRow k_block_rows[] = {
    {SettingId::video_renderer, PSX_BLOCK(renderer_index), BlockCode::renderer, 0},
    {SettingId::video_window_width, PSX_BLOCK(window_width), BlockCode::width, 0},
    {SettingId::video_fullscreen, PSX_BLOCK(fullscreen), BlockCode::number, 0},
    {SettingId::video_aspect_ratio_w, PSX_BLOCK(display_aspect), BlockCode::aspect, 0},
    {SettingId::video_vsync, PSX_BLOCK(vsync), BlockCode::vsync, 0},
    {SettingId::video_render_thread, PSX_BLOCK(render_pipeline), BlockCode::number, 0},
    {SettingId::video_present_thread, PSX_BLOCK(present_thread), BlockCode::number, 0},
    {SettingId::video_frame_generation, PSX_BLOCK(frame_generation), BlockCode::number, 0},
    {SettingId::video_frame_interpolation, PSX_BLOCK(frame_interpolation), BlockCode::number, 0},
    {SettingId::video_frame_interpolation_fps, PSX_BLOCK(interpolation_fps), BlockCode::number, 0},
    {SettingId::video_auto_skip_fmv, PSX_BLOCK(skip_fmv), BlockCode::number, 0},
    {SettingId::video_turbo_loads, PSX_BLOCK(turbo_loads), BlockCode::number, 0},
    {SettingId::hotkeys_rewind_pad, PSX_BLOCK_AT(assist_pad_binds, 0), BlockCode::assist_pad, 0},
    {SettingId::hotkeys_save_state_menu_pad, PSX_BLOCK_AT(assist_pad_binds, 1), BlockCode::assist_pad, 1},
    {SettingId::hotkeys_fast_forward_pad, PSX_BLOCK_AT(assist_pad_binds, 2), BlockCode::assist_pad, 2},
    {SettingId::hotkeys_fast_forward_toggle_pad, PSX_BLOCK_AT(assist_pad_binds, 3), BlockCode::assist_pad, 3},
    {SettingId::hotkeys_fast_forward_speed, PSX_BLOCK(fast_forward_speed), BlockCode::ff_tenths, 0},
    {SettingId::hotkeys_fast_forward_mode, PSX_BLOCK(fast_forward_mode), BlockCode::number, 0},
    {SettingId::launcher_skip_launcher, PSX_BLOCK(skip_launcher), BlockCode::number, 0},
    {SettingId::launcher_player_name, PSX_BLOCK(netplay_name), BlockCode::text, 0},
    {SettingId::game_language, PSX_BLOCK(language_index), BlockCode::language, 0},
    {SettingId::media_bios_path, PSX_BLOCK(bios_path), BlockCode::shown_text, 0},
    {SettingId::media_card1, PSX_BLOCK_AT(memcard_path, 0), BlockCode::text, 0},
    {SettingId::media_card2, PSX_BLOCK_AT(memcard_path, 1), BlockCode::text, 1},
    {SettingId::media_enable1, PSX_BLOCK_AT(memcard_enabled, 0), BlockCode::card_enabled, 0},
    {SettingId::media_enable2, PSX_BLOCK_AT(memcard_enabled, 1), BlockCode::card_enabled, 1},
    {SettingId::media_disc_selected, PSX_BLOCK(selected_disc), BlockCode::shown, 0},
    {SettingId::controller_p1_device, PSX_BLOCK_AT(input_source, 0), BlockCode::device, 0},
    {SettingId::controller_p2_device, PSX_BLOCK_AT(input_source, 1), BlockCode::device, 1},
    {SettingId::controller_p1_mode, PSX_BLOCK_AT(pad_mode, 0), BlockCode::pad_mode, 0},
    {SettingId::controller_p2_mode, PSX_BLOCK_AT(pad_mode, 1), BlockCode::pad_mode, 1},
    {SettingId::controller_p1_deadzone, PSX_BLOCK_AT(deadzone, 0), BlockCode::deadzone, 0},
    {SettingId::controller_p2_deadzone, PSX_BLOCK_AT(deadzone, 1), BlockCode::deadzone, 1},
    {SettingId::controller_multitap, PSX_BLOCK(multitap), BlockCode::number, 0},
    {SettingId::controller_multitap_analog, PSX_BLOCK(multitap_analog), BlockCode::multitap_analog, 0},
};
#undef PSX_BLOCK_AT
#undef PSX_BLOCK

// The pointer is formed for text rows too, but the caller writes through it only in the cases
// whose member is an i32.
i32* block_i32(RecompLauncherCSettings* b, const BlockRow& r) {
    return reinterpret_cast<i32*>(reinterpret_cast<char*>(b) + r.offset);
}
i32 block_i32(const RecompLauncherCSettings& b, const BlockRow& r) {
    // It copies four bytes whatever the row's size. For a text row these are just its first
    // characters, and the text cases ignore the number.
    i32 v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(&b) + r.offset, sizeof v);
    return v;
}
char* block_text(RecompLauncherCSettings* b, const BlockRow& r) { return reinterpret_cast<char*>(b) + r.offset; }
std::string block_text(const RecompLauncherCSettings& b, const BlockRow& r) {
    const char* p = reinterpret_cast<const char*>(&b) + r.offset;
    // The row's size bounds the scan, so the text does not need a terminator to be read within its
    // field.
    return std::string(p, strnlen(p, r.size));
}
void put_block_text(RecompLauncherCSettings* b, const BlockRow& r, const std::string& text) {
    char* field = block_text(b, r);
    // Cuts as put_text does, but takes the limit from the row, since the field's size is not known
    // from its type here.
    const size_t n = text.size() < r.size - 1 ? text.size() : r.size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool psx_launcher_hd_textures_apply() {
    // True means the caller may go on, which includes having nothing to do. False is kept for a
    // chosen pack that is missing or could not be configured.
    if (g_launcher_hd_texture_pack.empty()) return true;
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // A root already in force wins over the launcher's folder. That is reported on stdout but
    // counts as success, because the session does have a pack.
    if (diag.root && *diag.root) {
        std::printf("halcyne: HD textures: a mod's pack %s is in use; the launcher's %s is not\n", diag.root,
                    g_launcher_hd_texture_pack.c_str());
        std::fflush(stdout);
        return true;
    }
    std::error_code ec;
    // The folder can vanish between the choice and this call, so it is tested again; the
    // error_code form turns a failed lookup into the same message.
    if (!fs::is_directory(g_launcher_hd_texture_pack, ec)) {
        std::fprintf(stderr, "halcyne: HD textures: the pack folder %s chosen in the launcher is not there\n",
                     g_launcher_hd_texture_pack.c_str());
        return false;
    }
    char error[512] = {};
    if (!gpu_hd_textures_configure(g_launcher_hd_texture_pack.c_str(), 1, 0, error, sizeof error)) {
        std::fprintf(stderr, "halcyne: HD textures: %s\n", error);
        return false;
    }
    std::printf("halcyne: HD textures: %s (replacements on, dumping off; chosen in the launcher)\n",
                g_launcher_hd_texture_pack.c_str());
    std::fflush(stdout);
    return true;
}

bool psx_launcher_wanted(const PsxStartupRequest& req, const PsxStartupValues& v) {
    // Forcing the launcher is tested first, so it beats the environment variable, the command
    // line's switch and the saved skip setting. Without it, any one of those three is enough to
    // skip the window.
    if (req.launcher_forced) return true;
    return !psx_env_str("PSX_NO_LAUNCHER") && !req.launcher_off && !v.skip_launcher;
}

SettingsValues psx_launcher_record(const PsxStartupValues& v) {
    using Id = SettingId;
    // Every row the launcher shows; the others keep their defaults. The record in force gives
    // the values: the title's shortcuts and mode lock are its layer, a mod's forced mode the
    // mods layer.
    SettingsValues s;
    // Both halves of the aspect ratio are taken here, although the block carries them as one code.
    for (Id id : {Id::video_renderer, Id::video_fullscreen, Id::video_aspect_ratio_w, Id::video_aspect_ratio_h,
                  Id::video_vsync, Id::video_render_thread, Id::video_present_thread, Id::video_frame_generation,
                  Id::video_frame_interpolation, Id::video_frame_interpolation_fps, Id::video_auto_skip_fmv,
                  Id::video_turbo_loads, Id::video_fast_boot, Id::video_bios_hle, Id::hotkeys_rewind_pad,
                  Id::hotkeys_save_state_menu_pad, Id::hotkeys_fast_forward_pad, Id::hotkeys_fast_forward_toggle_pad,
                  Id::hotkeys_fast_forward_speed, Id::hotkeys_fast_forward_mode, Id::launcher_skip_launcher,
                  Id::launcher_player_name, Id::launcher_lobby_url, Id::media_enable1, Id::media_enable2,
                  Id::controller_p1_device, Id::controller_p1_mode, Id::controller_p1_deadzone,
                  Id::controller_p2_device, Id::controller_p2_mode, Id::controller_p2_deadzone,
                  Id::controller_multitap, Id::controller_multitap_analog, Id::game_language})
        s.put_from(id, settings());
    // The width is the window's only when a layer names one; 0 lets the window pick.
    s.put<Id::video_window_width>(settings_source_of(Id::video_window_width) != SettingsLayer::defaults
                                      ? settings().video.window_width
                                      : 0);
    // Resolved at the hand-off, not settings' values: the BIOS the launcher starts from (filled
    // in below), the disc in use, its number within the game's discs and the cards' files
    // within the writable-state folder.
    s.put<Id::media_bios_path>(std::string());
    s.put<Id::media_disc_path>(v.current_disc.string());
    s.put<Id::media_disc_selected>(v.disc_selected);
    // An empty card path falls back to a fixed name in this folder, so the launcher always shows a
    // file for both slots: with the folder "saves", slot 1 becomes saves/card1.mcd.
    const fs::path dir = v.memcard_dir;
    s.put<Id::media_card1>((v.card1.empty() ? dir / "card1.mcd" : v.card1).string());
    s.put<Id::media_card2>((v.card2.empty() ? dir / "card2.mcd" : v.card2).string());
    return s;
}

void psx_launcher_block_from_record(const SettingsValues& record, const PsxStartupValues& v,
                                    RecompLauncherCSettings* b) {
    // Only members named by the table, plus window_scale and gamepad_guid, are written. The caller
    // has to zero the block first and fill the remaining members itself.
    const Settings& s = record.values;
    for (const BlockRow& r : k_block_rows) {
        i32* out = block_i32(b, r);
        switch (r.code) {
        case BlockCode::number:
        case BlockCode::shown:
        case BlockCode::pad_mode:
        case BlockCode::multitap_analog: *out = setting_number(s, r.id); break;
        case BlockCode::renderer: {
            // Software only when settings.toml asked for it; anything else the launcher cannot show is OpenGL.
            const int top = 1 + (g_launcher_vulkan_available ? 1 : 0);
            // The upper limit is 2 with Vulkan and 1 without. A stored 2 without Vulkan is shown
            // as 1, and a 0 that did not come from settings.toml is also shown as 1.
            const i32 n = s.video.renderer;
            *out = n >= 0 && n <= top && (n != 0 || v.renderer_from_settings) ? n : 1;
            break;
        }
        case BlockCode::width:
            *out = s.video.window_width;
            // Whole multiples of 320: a width of 960 gives scale 3, 1000 also gives 3, and the 0
            // that leaves the size to the window gives 0.
            b->window_scale = s.video.window_width / 320;
            break;
        case BlockCode::aspect: {
            // Every pair other than 16:9 and 21:9 is shown as code 0. Since code 0 returns as 4:3,
            // such a pair does not survive an answered launcher window.
            const i32 w = s.video.aspect_ratio_w, h = s.video.aspect_ratio_h;
            *out = w == 16 && h == 9 ? 1 : w == 21 && h == 9 ? 2 : 0;
            break;
        }
        case BlockCode::vsync: *out = psx_launcher_vsync_code(s.video.vsync); break;
        case BlockCode::assist_pad:
            *out = psx_hotkey_pad_code(*setting_field<u32>(s, r.id), psx_hotkey_pad_default(r.slot));
            break;
        case BlockCode::ff_tenths: {
            // A speed of 2.5 travels as 25. A value that is not finite cannot be rounded to an
            // integer, so it is replaced with 40, which is 4.0.
            const double speed = *setting_field<double>(s, r.id);
            *out = std::isfinite(speed) ? static_cast<i32>(std::lround(speed * 10.0)) : 40;
            break;
        }
        case BlockCode::text:
        case BlockCode::shown_text: put_block_text(b, r, *setting_field<std::string>(s, r.id)); break;
        case BlockCode::card_enabled: *out = *setting_field<bool>(s, r.id) ? 1 : -1; break;
        // Adding half of 32767 rounds to the nearest percent. The way back truncates 24 percent to
        // 7864, and plain division would turn 7864 into 23, losing a point on every run; with the
        // rounding it stays 24.
        case BlockCode::deadzone: *out = (*setting_field<i32>(s, r.id) * 100 + 16383) / 32767; break;
        case BlockCode::language: *out = language_index(v, s.game.language); break;
        case BlockCode::device: {
            const std::string& device = *setting_field<std::string>(s, r.id);
            *out = HalcyneV4::launcher_source_from_device(device);
            // A general text such as "auto" empties the name field, so the launcher does not show
            // an earlier pad as the chosen one.
            put_text(b->gamepad_guid[r.slot], names_specific_pad(device) ? device : std::string());
            break;
        }
        }
    }
}

void psx_launcher_record_from_block(const RecompLauncherCSettings& b, const PsxStartupValues& v, SettingsValues* s) {
    // The record passed in still holds the values from before the window, so a case that writes
    // nothing keeps the old setting.
    for (const BlockRow& r : k_block_rows) {
        const i32 in = block_i32(b, r);
        switch (r.code) {
        case BlockCode::number:
        case BlockCode::renderer:
        case BlockCode::width: setting_put_number(*s, r.id, in); break;
        case BlockCode::shown:
        // Copying these rows back would let the block's starting values overwrite answers that the
        // hand-off works out from the result text and the retail BIOS check.
        case BlockCode::shown_text: break;  // the caller takes the launcher's disc and BIOS
        case BlockCode::aspect:
            // Code 1 gives 16:9, 2 gives 21:9, and everything else gives 4:3. Both halves are
            // written together so the pair cannot mix two ratios.
            s->put<SettingId::video_aspect_ratio_w>(in == 1 ? 16 : in == 2 ? 21 : 4);
            s->put<SettingId::video_aspect_ratio_h>(in == 1 || in == 2 ? 9 : 3);
            break;
        case BlockCode::vsync: {
            // The variable starts from the stored interval, so a code that
            // psx_launcher_swap_interval does not know writes the old value back.
            i32 swap = s->values.video.vsync;
            psx_launcher_swap_interval(in, &swap);
            s->put<SettingId::video_vsync>(swap);
            break;
        }
        case BlockCode::assist_pad:
            setting_put<u32>(*s, r.id, static_cast<u32>(psx_hotkey_pad_code(in, psx_hotkey_pad_default(r.slot))));
            break;
        // The division is by 10.0 to keep the fraction: 25 becomes 2.5 before
        // psx_fast_forward_preference has its say.
        case BlockCode::ff_tenths: setting_put<double>(*s, r.id, psx_fast_forward_preference(in / 10.0)); break;
        case BlockCode::text: setting_put<std::string>(*s, r.id, block_text(b, r)); break;
        // Only a positive number switches the card on; 0 counts as off along with -1.
        case BlockCode::card_enabled: setting_put<bool>(*s, r.id, in > 0); break;
        case BlockCode::deadzone: setting_put<i32>(*s, r.id, in * 32767 / 100); break;
        case BlockCode::language:
            // The sign is tested before the cast, because a negative index cast to size_t would
            // become a huge number.
            if (in >= 0 && static_cast<size_t>(in) < v.languages.size())
                s->put<SettingId::game_language>(v.languages[static_cast<size_t>(in)].code);
            break;
        case BlockCode::device: {
            // Starts from the stored text, so a source code other than 0, 1 or 2 leaves the device
            // as it was.
            std::string device = *setting_field<std::string>(s->values, r.id);
            if (in == 1) {
                device = "keyboard";
            } else if (in == 0) {
                device = "none";
            } else if (in == 2) {
                const std::string name = text_of(b.gamepad_guid[r.slot]);
                // A named pad replaces the text. Without a name, a text that already means a
                // gamepad, such as "auto", is kept, and "gamepad" is written only when the player
                // moved here from another kind of source.
                if (!name.empty())
                    device = name;
                else if (HalcyneV4::launcher_source_from_device(device) != 2)
                    device = "gamepad";
            }
            setting_put<std::string>(*s, r.id, std::move(device));
            break;
        }
        case BlockCode::pad_mode: {
            // A mod's mode comes first, then the launcher's if the title does not lock the modes.
            // Under a lock without a mod's mode nothing is written and the record keeps its value.
            const SettingsValues& mods = settings_layer_values(SettingsLayer::mods);
            if (mods.states(r.id))
                setting_put<i32>(*s, r.id, *setting_field<i32>(mods.values, r.id));
            else if (!v.lock_mode)
                setting_put<i32>(*s, r.id, in);
            break;
        }
        case BlockCode::multitap_analog:
            setting_put<bool>(*s, r.id, in != 0 && !psx_title_forces_digital_pads(v));
            break;
        }
    }
}

PsxStepResult psx_session_launcher(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0,
                                   PsxOverlayWorker& worker) {
    // An empty result tells the caller to carry on with the session, while a number is the exit
    // code to end with. Skipping the launcher therefore returns nothing and leaves SDL untouched.
    if (!psx_launcher_wanted(req, v)) return std::nullopt;

    // 1, 2.
    launcher_boot_timing_mark("host:before_sdl_init");
    // A failed start of SDL is not fatal here: the launcher is passed over and the session goes on
    // with the values it already has.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return std::nullopt;
    // Without a display the launcher would wait unseen for a choice nobody can make.
    if (const char* none = psx_session_no_display_driver()) {
        std::fprintf(stderr, "SDL_CreateWindow failed: no display to show it on (SDL fell back to its %s video "
                             "driver; run with --headless to go without a window)\n",
                     none);
        SDL_Quit();
        return 11;
    }
    launcher_boot_timing_mark("host:after_sdl_init");
    recomp_launcher_set_preserve_sdl(1);
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const bool retail_ok = retail_bios_usable(argv0);

    // 3, 5: the record of the live values.
    SettingsValues rec = psx_launcher_record(v);
    // These globals have to be set before the description is filled, which reads g_lnch_argv0 for
    // the icon path, and before the window runs with its verify callbacks.
    g_lnch_argv0 = argv0 ? argv0 : "";
    g_lnch_expected_serial = v.game_id;
    g_lnch_expected_crc = v.disc_crc;
    g_lnch_has_crc = v.has_disc_crc;

    // 4: the BIOS preference.
    std::string pref;
    // What counts is that the file exists. Even if its path no longer leads anywhere, it holds
    // back the automatic search below.
    const bool have_bios_cfg = exists_any(sidecar_cfg_path(argv0, "bios.cfg"));
    // A BIOS chosen for this run comes before the remembered one, and neither is read when a
    // retail BIOS cannot be used.
    if (req.bios_chosen && retail_ok && !req.bios_path.empty())
        pref = req.bios_path;
    else if (retail_ok && have_bios_cfg)
        pref = read_cached_path(argv0, "bios.cfg").string();
    if (!pref.empty()) {
        const fs::path p = resolve_bios_path(pref.c_str(), argv0);
        // A path whose file is gone becomes empty, which lets the search below run if there is no
        // bios.cfg.
        pref = exists_any(p) ? canonical_or_absolute(p).string() : std::string();
    }
    if (retail_ok && pref.empty() && !have_bios_cfg) {
        const fs::path found = discover_retail_bios_near(argv0);
        if (!found.empty()) {
            pref = found.string();
            // Remembering the find creates the state the search tests for, so later starts read
            // the path instead of searching again.
            write_cached_path(argv0, "bios.cfg", found);
            std::fprintf(stderr, "halcyne: setup adopted retail BIOS %s\n", pref.c_str());
        }
    }
    rec.values.media.bios_path = pref;
    ae_rui_set_sidecar_paths(argv0);

    // 6: a "--disc" given that exists is the disc the launcher shows; one that does not leaves the
    // disc it would show without it (the remembered one). A refused one is said as the road
    // without the launcher says it, in the log and the launcher, and the launcher shows no disc
    // until another is chosen.
    std::string disc_refusal;
    if (req.disc_path) {
        // The normalised path is used for the launch, while the refusal is also given the text as
        // the player typed it.
        const fs::path d = normalize_disc_path_for_launch(*req.disc_path);
        if (exists_any(d)) {
            disc_refusal = launcher_disc_refusal(*req.disc_path, d, v.game_id);
            // Set even for a refused disc. The check in step 12 then empties the text handed to
            // the window, which is how the launcher comes to show no disc.
            v.current_disc = d;
            rec.values.media.disc_path = d;
        }
    }

    // 7, 8. A disc that boots another program than game.toml's is named by its own boot file, not
    // by the game's name; so is one the player picks in the launcher.
    g_lnch_name_rule = LauncherNameRule{v.game_name, v.entry_pc, v.load_address, v.discs};
    // Has to follow step 6, because the name shown depends on which disc is now current.
    const std::string shown_name = launcher_shown_name(g_lnch_name_rule, v.current_disc);
    const std::string title = launcher_window_title(shown_name);
    RecompLauncherCSettings block;
    // The conversion fills only the members its table covers, so without this the launcher would
    // read stray values in the others.
    std::memset(&block, 0, sizeof block);
    psx_launcher_block_from_record(rec, v, &block);
    block.audio_freq = 44100;
    block.volume = host_volume_get();

    // 9: the description, with the roster when the game has several discs.
    std::vector<std::string> roster;
    std::vector<RecompLauncherCDiscEntry> entries;
    // A roster is built only from two discs up; a game with one leaves the entries empty and the
    // launcher gets null and 0.
    if (v.discs.size() >= 2) {
        for (const fs::path& d : v.discs) roster.push_back(normalize_disc_path_for_launch(d).string());
        // A second loop on purpose: the entries keep pointers into the roster's strings, and
        // growing the roster while taking them could move those strings. The numbers start at 1,
        // as selected_disc does on return.
        for (size_t i = 0; i < roster.size(); ++i)
            entries.push_back({static_cast<i32>(i + 1), nullptr, roster[i].c_str()});
    }
    // Holds pointers to the labels inside v.languages, so that list must not change until the
    // window has returned.
    std::vector<const char*> languages;
    for (const auto& l : v.languages) languages.push_back(l.label.c_str());
    const std::string region = !v.region.empty() ? v.region : region_label_from_serial(v.game_id);
    RecompLauncherCGameInfo game;
    std::memset(&game, 0, sizeof game);
    ae_fill_psx_launcher_game_info(&game, shown_name.empty() ? nullptr : shown_name.c_str(), region.c_str(),
                                   v.players, g_launcher_vulkan_available, v.lock_mode ? 1 : 0, v.lock_device ? 1 : 0,
                                   v.default_pad_mode, languages.empty() ? nullptr : languages.data(),
                                   static_cast<int>(languages.size()));
    game.discs = entries.empty() ? nullptr : entries.data();
    game.disc_refusal = disc_refusal.empty() ? nullptr : disc_refusal.c_str();
    game.disc_count = static_cast<i32>(entries.size());

    // 10.
    if (!ae_prepare_disc_root(exe_dir).empty()) {
        // The conversion is offered only when ae_prepare_disc_root finds a folder; otherwise the
        // callback and its texts stay null from the memset.
        game.prepare_disc = ae_prepare_disc;
        game.generate_label = "Convert 2448-byte dump\xE2\x80\xA6";
        game.generate_note =
            "If you have a 2448-byte/sector Qorv ISO dump, convert it to a MODE2/2352 .bin/.cue under qorv/ (same as "
            "tools/prepare_disc.py).";
    }

    // 11: the BIOS the launcher starts from.
    bool bios_usable = false;
    RecompLauncherCBiosVerify bv{};
    if (!rec.values.media.bios_path.empty()) {
        const std::string text = rec.values.media.bios_path;
        // Both the call and its usable flag have to agree. A path that passes is stored in its
        // resolved form, and one that fails is cleared so the launcher does not start from it.
        if (ae_bios_verify(text.c_str(), &bv) && bv.usable) {
            rec.values.media.bios_path = stored_bios(text, argv0).string();
            bios_usable = true;
        } else {
            rec.values.media.bios_path.clear();
        }
    }
    // With no path left, an empty text is verified instead, and that answer alone decides whether
    // the setup has a BIOS to work with.
    if (rec.values.media.bios_path.empty()) bios_usable = ae_bios_verify("", &bv) && bv.usable;
    // The block was filled before this step, so the path is written again to carry the resolved or
    // cleared text.
    put_text(block.bios_path, rec.values.media.bios_path);

    // 12: the disc the launcher starts from.
    std::string disc_text = v.current_disc.string();
    // Setup is assumed to be needed, and is lifted only when the disc opens with a header and the
    // BIOS is usable as well.
    game.setup_required = 1;
    if (!disc_text.empty() && exists_any(v.current_disc)) {
        const DiscImageCheck c = validate_disc_image(v.current_disc, v.game_id);
        if (c.opened && c.header_found)
            game.setup_required = bios_usable ? 0 : 1;
        else
            disc_text.clear();
    } else {
        disc_text.clear();
    }

    // 13, 14: the code pipeline's jobs, then the BIOS preparation when none was installed.
    psx_game_codegen_setup_apply(&game);
    // Read after the setup call, which gets the description to fill in and may install these jobs.
    const bool generate = game.prepare_generate || game.rebuild;
    g_lnch_can_regen = generate || psx_bios_registry_seeded_count() == 0;
    const bool modules = psx_bios_module_supported(exe_dir.string().c_str()) != 0;
    // Replaces the value the description was filled with. The conditional applies to the whole
    // chain of ors, so any one of the three gives 1.
    game.requires_bios = psx_bios_has_selectable() || g_lnch_can_regen || modules ? 1 : 0;
    // The BIOS preparation takes its place only when the build can compile modules and no generate
    // or rebuild job is offered.
    if (modules && !generate) {
        game.bios_prepare = ae_bios_prepare;
        game.bios_prepare_button = "Prepare BIOS";
        game.bios_prepare_title = "Prepare this BIOS";
        game.bios_prepare_note =
            "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
            "machine, once (about a minute); no disc or rebuild is needed. Or use DazeDUDE to play now.";
        game.bios_prepare_running_text = "Compiling your BIOS for this build\xE2\x80\xA6";
        game.bios_prepare_done_text = "BIOS ready \xE2\x80\x94 continue to the launcher.";
    }

    // 15.
    launcher_boot_timing_mark("host:setup_checks_done");
    char result[1024];
    std::memset(result, 0, sizeof result);
    launcher_boot_timing_mark("host:before_run_window");
    // The block goes both ways: it holds the starting values before the call and the player's
    // choices after it. The game struct points into locals of this function, which therefore have
    // to live until it returns.
    const int outcome = recomp_launcher_run_window(title.c_str(), &block, &game, exe_dir.string().c_str(),
                                                   disc_text.c_str(), result, sizeof result);
    launcher_boot_timing_mark("host:after_run_window");
    // Ends the text inside the buffer whatever the launcher wrote, since the code below reads it
    // as a C string.
    result[sizeof result - 1] = '\0';

    if (outcome == k_launcher_regional) {
        // The worker is joined before SDL is shut down and control passes on, as on the other
        // paths that leave after the window.
        join_worker(worker);
        SDL_Quit();
        return HalcyneV4::regional::handoff();
    }
    if (outcome == k_launcher_relaunch) {
        std::fputs("halcyne: relaunch after generate/rebuild\n", stdout);
        std::fflush(stdout);
        join_worker(worker);
        // The launcher's disc is preferred, and the current one stands in when it returned no
        // path.
        const std::string target = result[0] ? std::string(result) : v.current_disc.string();
        psx_game_codegen_relaunch_or_exit(target.c_str());
        SDL_Quit();
        return 1;
    }
    // Any other outcome goes on as if there had been no launcher: the block is ignored and nothing
    // is saved.
    if (outcome != k_launcher_play && outcome != k_launcher_closed) return std::nullopt;

    psx_launcher_record_from_block(block, v, &rec);
    // The volume is applied for Play and for a closed window alike, since both get past the test
    // above.
    host_volume_set(block.volume);
    // The HD textures row: the run uses the folder while the row is on.
    g_launcher_hd_texture_pack.clear();
    // The folder is taken only for Play with the row switched on; the clear before it makes every
    // other case mean no pack.
    if (outcome == k_launcher_play && block.hdpack_enabled) g_launcher_hd_texture_pack = text_of(block.hdpack_dir);
    const std::string chosen_bios = text_of(block.bios_path);
    if (retail_ok && !chosen_bios.empty()) {
        rec.put<SettingId::media_bios_path>(stored_bios(chosen_bios, argv0).string());
    } else {
        // The row is dropped and its value cleared, so neither the saved record nor the test in
        // step 3 finds the path this run started from.
        rec.drop(SettingId::media_bios_path);
        rec.values.media.bios_path.clear();
    }
    if (outcome == k_launcher_play) {
        if (result[0]) rec.values.media.disc_path = result;
        if (v.discs.size() > 1 && block.selected_disc > 0) {
            // A number beyond the list is pulled back to the last disc: 5 in a game of 3 discs
            // becomes 3.
            const int n = block.selected_disc > static_cast<int>(v.discs.size()) ? static_cast<int>(v.discs.size())
                                                                                : block.selected_disc;
            rec.values.media.disc_selected = n;
            v.disc_selected = n;
            // A path returned by the launcher outranks the disc number, which is turned into a
            // path only when no path came back.
            if (!result[0]) rec.values.media.disc_path = resolve_selected_disc(v.discs, n, v.current_disc).string();
        }
    }
    const fs::path settings_path = exe_dir / "settings.toml";
    if (outcome == k_launcher_closed) {
        // Changed settings are kept even though no session follows. The layers and globals are
        // left alone, because the program ends here with code 0.
        HalcyneV4::save_user_settings(settings_path, rec);
        std::fputs("halcyne: launcher closed; exiting.\n", stdout);
        std::fflush(stdout);
        join_worker(worker);
        SDL_Quit();
        return 0;
    }

    // Play. 1: a netplay hand-off.
    const RecompLauncherCNetplayLaunch& np = block.netplay_launch;
    if (np.valid) {
        req.netplay.enabled = 1;
        req.netplay.slot = np.seat;
        req.netplay.slots = np.slots;
        req.netplay.input_player = np.input_player;
        req.netplay.input_delay = np.delay;
        req.netplay.prediction = np.prediction;
        // The transport is only ever switched on here; without the relay flag the request keeps
        // what it already had.
        if (np.force_relay) req.netplay.transport = 1;
        req.netplay.session_id = np.session;
        psx_netplay_set_address(req.netplay.bind, text_of(np.bind).c_str());
        psx_netplay_set_address(req.netplay.peer, text_of(np.peer).c_str());
        std::printf("halcyne: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", np.seat,
                    np.slots, np.seat_mask, req.netplay.bind, req.netplay.peer, np.session);
        g_netplay_from_lobby = 1;
    } else {
        // Written in both branches so that an offline start does not keep a mark left by an
        // earlier lobby hand-off.
        g_netplay_from_lobby = 0;
    }

    // 2.
    apply_launcher_choices(rec, v);
    sio_set_multitap_analog(rec.values.controller.multitap_analog ? 1 : 0);
    // A title that forces digital pads has already turned this value off in the record, and
    // writing it out would replace the file's own setting with the forced one.
    if (req.game_config_path && !v.game_config_path.empty() && !psx_title_forces_digital_pads(v))
        HalcyneV4::upsert_game_toml_controller_bool(v.game_config_path, "multitap_analog",
                                                    rec.values.controller.multitap_analog);

    // 3: the BIOS counts as chosen exactly when the launcher returned one.
    if (rec.states(SettingId::media_bios_path) && !rec.values.media.bios_path.empty()) {
        req.bios_path = rec.values.media.bios_path;
        req.bios_chosen = true;
        write_cached_path(argv0, "bios.cfg", rec.values.media.bios_path);
    } else {
        // Writing an empty path replaces the remembered choice; otherwise the next start would
        // bring back the BIOS the player has just given up.
        write_cached_path(argv0, "bios.cfg", fs::path());
        req.bios_chosen = false;
        req.bios_path = "bios/dazedude.bin";
    }

    // 4: the disc.
    if (rec.states(SettingId::media_disc_path) && !rec.values.media.disc_path.empty()) {
        v.current_disc = normalize_disc_path_for_launch(rec.values.media.disc_path);
        // The record gets the normalised path as well, so settings.toml and disc.cfg name the disc
        // in the same way.
        rec.values.media.disc_path = v.current_disc.string();
        write_cached_path(argv0, "disc.cfg", v.current_disc);
        // The launcher's choice outranks the command line's.
        if (req.disc_path) req.disc_path = v.current_disc.string();
    }

    // 5: cards, language and players.
    v.card1 = anchor_on_exe_dir(argv0, rec.values.media.card1);
    v.card2 = anchor_on_exe_dir(argv0, rec.values.media.card2);
    v.card1_enabled = rec.values.media.enable1;
    v.card2_enabled = rec.values.media.enable2;
    v.language = rec.values.game.language;
    for (int p = 0; p < 2; ++p) {
        // The field tables are indexed by player, so p = 0 reads the first player's device, mode
        // and dead zone and p = 1 the second's.
        v.pad_device[p] = (rec.values.controller.*k_pad_device_fields[p]);
        v.pad_mode[p] = (rec.values.controller.*k_pad_mode_fields[p]);
        v.deadzone[p] = (rec.values.controller.*k_pad_deadzone_fields[p]);
    }

    // 6.
    HalcyneV4::save_user_settings(settings_path, rec);
    return std::nullopt;
}
