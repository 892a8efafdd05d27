// The emulated machine brought up in a fixed order once the BIOS is active: memory, the
// renderer back end and GPU with the resolution and look settings, the devices and pads, sound,
// the CD-ROM drive with its mount check, the video standard from the disc's region, the disc
// speed, the memory cards and the exit-time flushes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/common/run_mode.h"
#include "runtime/config/game_options.h"
#include "runtime/config/user_settings.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/ir_presets.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/host/settings_env.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launch.h"
#include "runtime/session/runtime_menu.h"
#include "runtime/session/session_helpers.h"
#include "runtime/session/session_state.h"

namespace {

// The threads' depths, which only act when the variable exists.
void env_integer(const char* name, int* value) {
    // Unset and empty text both leave the caller's value as it was.
    const char* v = psx_env_str(name);
    if (!v || !*v) return;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // When strtol consumes no digit, end still equals v and the old value stays. Parsing stops at
    // the first other character, so "12abc" stores 12 and "abc" stores nothing.
    if (end != v) *value = static_cast<int>(n);
}

// Ids other than 1 and 2 read as software, the same fallback psx_select_renderer_backend uses when
// it picks the back end.
const char* renderer_name(int id) { return id == 2 ? "vulkan" : id == 1 ? "opengl" : "software"; }

}  // namespace

// Records which back end is wanted and has to run before the machine's power-on, because the GPU's
// reset starts it. It reads g_video_renderer (0 software, 1 OpenGL, 2 Vulkan) and the headless
// flags. The dual-raster switch is cleared first on every path, so only the netplay branch with
// OpenGL leaves it on.
void psx_select_renderer_backend(bool netplay) {
    // Dual raster is a netplay session's; a session before this one may have left it on.
    gl_renderer_set_cpu_auth_dual(0);
    if (netplay) {
        // The software rasterizer at 1x owns VRAM in a shared session; OpenGL may still present.
        if (g_video_renderer == 1) {
            // Both calls belong together: back end 1 keeps OpenGL presenting while the dual switch
            // keeps the CPU rasterizer in charge of VRAM. g_video_renderer stays 1, and the early
            // return keeps the software fallback below from replacing the choice.
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_backend(1);
            std::printf("halcyne: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                        "readback)\n");
            std::printf("halcyne: renderer backend requested: opengl (netplay dual-raster)\n");
            return;
        }
        if (g_video_renderer == 2) {
            std::printf("halcyne: netplay \xE2\x80\x94 Vulkan present not yet CPU-auth; using software window (was "
                        "vulkan)\n");
            // The setting itself is changed, not just the back end, so code that reads
            // g_video_renderer later in the session sees software too.
            g_video_renderer = 0;
        }
        // Reached with software chosen from the start and with Vulkan just turned into software.
        gr_set_backend(0);
        std::printf("halcyne: renderer backend requested: software (netplay sim)\n");
        return;
    }
    // Headless without the hidden OpenGL context has nothing to present to, so the back end
    // becomes 0 while g_video_renderer keeps the chosen value. With Vulkan chosen, the report then
    // reads "software (headless)".
    const bool plain_headless = g_headless && !g_headless_opengl;
    // A renderer number outside 0 to 2 falls back to software here.
    const int backend = plain_headless ? 0 : (g_video_renderer == 2 ? 2 : g_video_renderer == 1 ? 1 : 0);
    gr_set_backend(backend);
    const char* suffix = g_headless_opengl                            ? " (hidden context)"
                         : plain_headless && g_video_renderer != 0 ? " (headless)"
                                                                    : "";
    std::printf("halcyne: renderer backend requested: %s%s\n", plain_headless ? "software" : renderer_name(g_video_renderer),
                suffix);
}

namespace {

// Steps 15 to 20: switch overrides, the renderer setters, the report lines.
void apply_look_overrides() {
    using Id = SettingId;
    // The bloom and the chain the environment names stand for every later choice's.
    float bloom = 0.0f;
    if (settings_take_env<Id::render_bloom>(&bloom)) gl_renderer_force_bloom(bloom);
    std::string shader;
    if (settings_take_env<Id::render_post_shader>(&shader)) gl_renderer_force_post_shader(shader.c_str());
    // From here the overrides land in the globals, and a variable that is not set leaves its
    // global alone. The results can be ignored because the setters further down push the globals
    // either way.
    settings_take_env<Id::render_pgxp_depth_buffer>(&g_video_pgxp_depth_buffer);
    settings_take_env<Id::render_pgxp_color_correction>(&g_video_pgxp_color_correction);
    settings_take_env<Id::render_fmv_chroma_smoothing>(&g_video_fmv_chroma);
    settings_take_env<Id::render_accurate_blending>(&g_video_accurate_blending);
    settings_take_env<Id::video_render_thread>(&g_render_thread);
    settings_take_env<Id::video_present_thread>(&g_present_thread);
    settings_take_env<Id::video_frame_generation>(&g_frame_generation);
    settings_take_env<Id::render_scanlines>(&g_video_scanlines);
    settings_take_env<Id::render_pgxp_seam>(&g_video_pgxp_seam);
    settings_take_env<Id::render_texture_lod>(&g_video_texture_lod);
    settings_take_env<Id::render_anisotropic_filtering>(&g_video_aniso);
    settings_take_env<Id::render_pgxp_depth_threshold>(&g_video_pgxp_depth_threshold);
    // The lower bound is applied only when the variable exists, so a value from elsewhere is not
    // touched. With the variable at "0" or "-2" the count becomes 3; with "abc" the earlier value
    // stays unless it is itself below 1.
    if (psx_env_str("PSX_PRESENT_THREAD_SLOTS")) {
        env_integer("PSX_PRESENT_THREAD_SLOTS", &g_present_thread_slots);
        if (g_present_thread_slots < 1) g_present_thread_slots = 3;
    }
    // Same pattern as the slots above, with 2 as the replacement: "0" gives 2, "5" gives 5.
    if (psx_env_str("PSX_RENDER_THREAD_FRAMES")) {
        env_integer("PSX_RENDER_THREAD_FRAMES", &g_render_thread_frames);
        if (g_render_thread_frames < 1) g_render_thread_frames = 2;
    }
    settings_take_env<Id::video_frame_generation_method>(&g_frame_generation_method);
    settings_take_env<Id::render_scanline_strength>(&g_video_scanline_strength);
    // These setters must come after all the overrides they depend on, since each passes the
    // global's value at this moment. An override added below them would reach the global but not
    // the renderer.
    gl_renderer_set_pgxp_depth(g_video_pgxp_depth_buffer);
    gl_renderer_set_fmv_chroma_smoothing(g_video_fmv_chroma);
    gl_renderer_set_texture_lod(g_video_texture_lod, g_video_aniso);
    gl_renderer_set_accurate_blending(g_video_accurate_blending);
    gl_renderer_set_dithering(g_video_dithering);
    gl_renderer_set_pgxp_color_perspective(g_video_pgxp_color_correction);
    gl_renderer_set_pgxp_seam(g_video_pgxp_seam);
    gl_renderer_set_pgxp_depth_threshold(g_video_pgxp_depth_threshold);
    // There is no global behind this option: without the variable the renderer's setter is not
    // called and its own state stands.
    bool batching = false;
    if (settings_take_env<Id::render_texture_window_batching>(&batching))
        gl_renderer_set_texture_window_batching(batching ? 1 : 0);
    // The record in force holds what the environment gave.
    settings_commit();
    gl_renderer_set_scanlines(g_video_scanlines ? 1 : 0, g_video_scanline_strength);

    // The session's one precision decision: settings, the precision mod's requests and the
    // environment overrides merged; the layer shadows guest values while a feature needs it.
    PsxPgxpSettings ps{};
    // The switches are normalised to exactly 0 or 1 before they enter the request. The two _set
    // fields travel beside the tolerance and the position fallback, so the arming step receives
    // the value and its flag separately.
    ps.geometry = g_video_geometry_correction ? 1u : 0u;
    ps.perspective = g_video_perspective_texturing ? 1u : 0u;
    ps.cpu_mode = g_video_pgxp_cpu_mode ? 1u : 0u;
    ps.tolerance = g_video_pgxp_tolerance;
    ps.position_fallback = g_video_pgxp_position_fallback ? 1u : 0u;
    ps.tolerance_set = g_video_pgxp_tolerance_set ? 1u : 0u;
    ps.position_fallback_set = g_video_pgxp_position_fallback_set ? 1u : 0u;
    ps.preserve_projection = g_video_pgxp_preserve_projection ? 1u : 0u;
    ps.mod_only = g_video_pgxp_mod_only ? 1u : 0u;
    // Taken from the live netplay state, not from the startup request that chose the renderer back
    // end.
    ps.shared_session = psx_netplay_active() ? 1u : 0u;
    PsxPgxpArmResult armed{};
    PsxPgxpArmReport report{};
    psx_pgxp_session_arm(&armed, &ps, &report);
    // What was decided is what the session holds from here on.
    g_video_geometry_correction = armed.geometry ? 1 : 0;
    // Only geometry, texturing and CPU mode are written back, so a feature that was asked for but
    // refused reads as off afterwards. The tolerance and fallback globals keep what was requested.
    g_video_perspective_texturing = armed.texture ? 1 : 0;
    g_video_pgxp_cpu_mode = armed.cpu_mode ? 1 : 0;
    // CPU mode on its own prints nothing. The resolution hint is added only when geometry
    // correction is on and the scale is below 2.
    if (armed.geometry || armed.texture)
        std::printf("halcyne: geometry correction %s, perspective texturing %s%s%s%s\n", armed.geometry ? "on" : "off",
                    armed.texture ? "on" : "off", armed.culling ? ", precise culling" : "",
                    report.mod_request ? " (PGXP mod)" : "",
                    armed.geometry && g_video_scale < 2 ? " (needs an internal resolution of 2x or more to be visible)"
                                                        : "");

    // Both renderers get the aspect whichever one is active, so neither depends on the back-end
    // choice made earlier.
    gl_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    vk_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    // Cross-multiplying compares the ratio with 4:3 without division. 16:9 gives 48 against 36 and
    // enters the branch; 4:3 gives 12 against 12 and 8:6 gives 24 against 24, so both skip it. A
    // narrower shape such as 5:4 (15 against 16) enters as well.
    if (g_video_aspect_num * 3 != g_video_aspect_den * 4) {
        // Cleared at every bring-up with a non-4:3 aspect, so an earlier session's engaged state
        // does not carry over to the boot before game entry.
        g_ws_engaged = false;
        std::printf("halcyne: widescreen %d:%d (%s%s%s; engages at game entry)\n", g_video_aspect_num,
                    g_video_aspect_den, g_ws_native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                    g_ws_sprite_anchor_addr ? " + sprite tags" : "", g_ws_hud_sprt_squash ? " + HUD squash" : "");
    }
    gpu_set_screen_kind(static_cast<u32>(g_video_screen));
    if (g_video_scale >= 2 || g_video_texfilter)
        std::printf("halcyne: supersampling %dx (antialiasing %s, texture filter %s)\n", g_video_scale,
                    g_video_aa ? "bilinear" : "nearest", g_video_texfilter ? "bilinear" : "nearest");
    static const char* const k_screens[] = {"raw", "crt", "composite", "trinitron"};
    // Kind 0 is the plain picture and prints nothing. The upper bound keeps the index inside the
    // four names.
    if (g_video_screen > 0 && g_video_screen < 4) std::printf("halcyne: screen-colour model %s\n", k_screens[g_video_screen]);
}

// Step 22: the two players and the pads behind the serial port.
void bring_up_players(const PsxStartupValues& v) {
    for (int p = 0; p < 2; ++p) {
        // The device text and pad mode come from the startup values by player index, and both
        // players are assigned before either serial port is set up below.
        set_player_device(p, v.pad_device[p].c_str(), v.pad_mode[p]);
        g_players[p].deadzone = v.deadzone[p];
    }
    for (u32 port = 0; port < 2; ++port) {
        // The development any-input switch is consulted for port 0 alone; port 1 gets 0.
        const int profile = assert_sio_pad_profile(port, port == 0 ? dev_any_input_enabled() : 0);
        // A port in live pad mode gets a DualShock reset; otherwise its analog state is fixed here
        // from the profile, where 1 means analog and any other value digital.
        if (live_pad_mode(port)) {
            sio_reset_dualshock(port);
        } else {
            sio_set_pad_analog(port, profile == 1 ? 1 : 0, 128, 128, 128, 128);
        }
    }
}

// Step 25: a disc that was found but did not mount.
[[noreturn]] void mount_failed(const std::string& disc_text) {
    // Resolved again only to explain the failure: the result may name another file than the one
    // selected, and may carry a note. A start with an empty disc path does not come here and goes
    // on with an empty drive.
    const HalcyneV4::DiscPathResolution r = HalcyneV4::resolve_disc_path(disc_text);
    std::string msg =
        "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot "
        "with an empty drive.\n\nSelected:\n" +
        disc_text;
    // The mounted path is added only when it differs from the selection, so the message does not
    // show the same path twice.
    if (!r.mount.empty() && r.mount.string() != disc_text) msg += "\nMounted as:\n" + r.mount.string();
    if (!r.note.empty()) msg += "\n\n" + r.note;
    msg += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
           "directly also works.";
    launcher_warning("Disc Could Not Be Mounted", msg.c_str());
    // std::exit runs atexit handlers, but on a first bring-up the flushes below are not registered
    // yet, so cards that have not been set up are not written.
    std::exit(8);
}

// The disc roster's answers for the mod runtime.
int roster_selected() { return cdrom_disc_selected(); }
// Asks the drive for its current selection on each call, so the answer follows a disc swap instead
// of the number known at startup.
const char* roster_path() { return cdrom_disc_roster_path(cdrom_disc_selected()); }

// Adapts the untyped hook signature to psx_disc_inserted_hook. The cast is valid because the
// pointer registered together with this function is a PsxDiscTrayHost.
void disc_inserted_thunk(void* host, int number, const char* path) {
    psx_disc_inserted_hook(static_cast<PsxDiscTrayHost*>(host), number, path);
}

// Handlers given to atexit stay for the life of the process, so this flag keeps a second bring-up
// from adding them again.
bool s_exit_handlers_registered = false;
void exit_flush_cards() { memcard_flush_all(); }
void exit_save_options() { game_options_save_now(); }

}  // namespace

// The match is exact and case-sensitive: "PAL" gives 1, while "pal", an empty region and any other
// name give 0.
int psx_region_is_pal(const std::string& region) { return region == "PAL" ? 1 : 0; }

// Returns 1 when the renderer is refused for netplay or the BIOS ROM does not load, and nullopt
// once every step is done; a disc that does not mount ends the process instead. v is input and
// output: the selected disc, entry_fits_disc and disc_entry_pc are written here. It must also
// outlive the call, because the disc tray keeps pointers into it.
PsxStepResult psx_machine_bring_up(const PsxStartupRequest& req, PsxStartupValues& v, const PsxLaunchMedia& media,
                                   const char* argv0) {
    // 1 to 4 and 21 to 24: the renderer back end (the GPU's reset starts it), then the machine's
    // one power-on: memory, guest time, the GPU and every device, the drive with the disc.
    if (g_headless_opengl) g_video_renderer = 1;
    const bool netplay = req.netplay.enabled != 0;
    // Checked after the hidden-context switch has forced OpenGL, so that mode is judged as
    // renderer 1, and before anything is powered on, so a refusal leaves no machine half started.
    if (netplay && !psx_mod_netplay_renderer_allowed(g_video_renderer)) {
        std::fputs("halcyne: this title's netplay profile requires OpenGL retained textures; select the OpenGL "
                   "renderer\n",
                   stderr);
        return 1;
    }
    psx_select_renderer_backend(netplay);
    PsxPowerOn on;
    on.bios_path = media.bios_path.c_str();
    // A null disc, not an empty string, tells the power-on that there is none. The pointers refer
    // to the strings in media.
    on.disc = media.disc_text.empty() ? nullptr : media.disc_text.c_str();
    on.spu_shadow = g_audio_spu_hq ? 1 : 0;
    // The ROM's own FATAL line names what was wrong with it.
    if (psx_machine_power_on(on) != BiosRomLoad::ok) return 1;
    if (g_audio_spu_hq) std::printf("halcyne: SPU float-shadow enabled (verified-enhancement)\n");

    // 5 to 13: resolution and look.
    session_internal_resolution();
    host_internal_resolution_startup();
    session_host_look();
    mod_services().set_live_applier(host_look_apply_live);
    mod_services().set_resolution_applier(host_resolution_apply_live);
    // The internal resolution and the look are settled first, then the environment overrides;
    // apply_look_overrides reads g_video_scale for its reports.
    gr_set_texture_filter(g_video_texfilter);
    apply_look_overrides();

    // The players.
    bring_up_players(v);

    // 25: the mount check.
    if (!media.disc_text.empty() && !cdrom_has_disc()) mount_failed(media.disc_text);

    // 26: the disc roster.
    if (v.discs.size() >= 2) {
        // The paths are all collected before any pointer is taken. Growing the vector moves its
        // strings, which would leave earlier c_str pointers dangling if both were filled in one
        // loop.
        std::vector<std::string> texts;
        for (const auto& d : v.discs) texts.push_back(normalize_disc_path_for_launch(d).string());
        std::vector<const char*> ptrs;
        for (const auto& t : texts) ptrs.push_back(t.c_str());
        const int index = roster_index_for_disc(v.discs, v.current_disc);
        // The roster index counts from 0 and the selected number from 1, so index 2 becomes disc
        // 3. When the current disc is not in the list the index is negative and the earlier
        // selection stays.
        if (index >= 0) v.disc_selected = index + 1;
        cdrom_disc_roster_set(ptrs.data(), static_cast<i32>(ptrs.size()), v.disc_selected);
        // Registered only with two or more discs; a single-disc game sets neither roster nor
        // resolver here.
        mod_services().set_mounted_disc_resolver(roster_selected, roster_path);
    }

    // 27, 28: the disc tray and warm routes.
    static PsxDiscTrayHost tray;
    // Static, like the tray, because the hook keeps the tray's address after this function
    // returns. The text is a copy since media is read-only here and a swap has to replace it.
    static std::string tray_text;
    tray_text = media.disc_text;
    // Two of these pointers lead into v, so a later swap updates the startup values directly. The
    // settings path is the settings.toml beside the executable. The tray must be filled before its
    // address is handed to the hook.
    tray = {&v.disc_selected, &tray_text, &v.current_disc, exe_dir_from_argv(argv0) / "settings.toml"};
    psx_disc_tray_set_host_hook(&tray, disc_inserted_thunk);
    psx_runtime_menu_init();
    for (const auto& route : v.warm_cd_routes) {
        cdrom_register_warm_route(route.arm_lba, route.lbas.data(), static_cast<u32>(route.lbas.size()),
                                  route.instant_max_per_frame);
        std::printf("halcyne: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", route.arm_lba,
                    route.lbas.size(), route.instant_max_per_frame);
    }

    // 29: the video standard from the disc's region.
    int pal = 0;
    // Without a disc there is no region to read and pal stays 0, as it does for a disc whose
    // region comes back empty.
    if (!media.disc_text.empty()) {
        const HalcyneV4::DiscIdentity id =
            HalcyneV4::identify_disc(media.disc_text, v.game_id, v.disc_crc, v.has_disc_crc, false, nullptr);
        pal = psx_region_is_pal(id.region);
        if (!id.region.empty())
            std::printf("halcyne: disc region %s (serial %s)\n", id.region.c_str(), id.boot_serial.c_str());
    }
    gpu_set_power_on_video_mode(pal);
    // This call takes no argument, so it follows the line that sets the standard.
    sync_guest_cadence_to_video_standard();

    // 30, 31.
    if (req.game_config_path) arm_text_image_guard(v.boot_exe.string(), v.load_address, media.disc_text);
    // game.toml describes one program: a disc that boots another runs as it would without it.
    v.entry_fits_disc = game_config_fits_disc(v.entry_pc, v.load_address, v.discs, media.disc_text);
    if (!v.entry_fits_disc)
        std::printf("halcyne: %s is for another program (entry 0x%08X): this disc boots its own, keeps its own "
                    "save states and plays the boot shell\n",
                    v.game_config_path.string().c_str(), v.entry_pc);
    // Zero means the configured entry is used. With entry_pc 0x80010000 and a fitting disc this is
    // 0; if the disc does not fit, or entry_pc is 0, the address is read from the disc's boot
    // executable.
    v.disc_entry_pc = v.entry_fits_disc && v.entry_pc ? 0u : disc_boot_entry_pc(media.disc_text);
    // The game's text range is the game's only while its executable is the program the disc boots.
    const bool game_exe = disc_boots_generated_game(media.disc_text);
    psx_game_text_set_loaded(game_exe);
    if (!game_exe && !media.disc_text.empty())
        std::printf("halcyne: the disc's boot executable is not the game's: its code runs interpreted\n");
    mod_services().enable_disc_patches();

    // 32: the disc speed.
    int divisor = v.disc_speed == "instant" ? 0 : v.disc_speed == "4x" ? 4 : v.disc_speed == "2x" ? 2 : 1;
    // A negative value means no mod override. Zero has to pass the test because it is the instant
    // speed: a setting of "4x" gives 4, and a mod value of 0 turns that into 0.
    if (g_mod_disc_speed_divisor >= 0) divisor = g_mod_disc_speed_divisor;
    cdrom_set_game_speed(divisor);
    // The mod's rate wins over the configured budget. When neither is above 0 the drive keeps the
    // rate it already has, which the report below reads back.
    if (g_mod_disc_instant_rate > 0) {
        cdrom_set_instant_rate(g_mod_disc_instant_rate);
    } else if (v.instant_budget > 0) {
        cdrom_set_instant_rate(static_cast<i32>(v.instant_budget));
    }
    if (divisor != 1)
        std::printf("halcyne: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                    cdrom_get_instant_rate());

    // 33 to 36: the cards, the debug server, the exit flushes, the game's range.
    const std::string folder = v.memcard_dir.string(), c1 = v.card1.string(), c2 = v.card2.string();
    // An empty path becomes null, and the enabled flag is passed separately, so a slot can be
    // enabled without a path. The named strings above keep these pointers valid through
    // memcard_init_slots.
    const MemcardSlotBinding slots[2] = {{c1.empty() ? nullptr : c1.c_str(), v.card1_enabled ? 1 : 0},
                                         {c2.empty() ? nullptr : c2.c_str(), v.card2_enabled ? 1 : 0}};
    memcard_init_slots(folder.empty() ? nullptr : folder.c_str(), slots);
    debug_server_apply_request(v.debug_port);
    if (!s_exit_handlers_registered) {
        s_exit_handlers_registered = true;
        // Handlers run in reverse order of registration, so at exit the options are saved first
        // and the cards flushed after them.
        std::atexit(exit_flush_cards);
        std::atexit(exit_save_options);
        freeze_heartbeat_start("psx-runtime");
    }
    // Without a game.toml the disc's boot executable marks the game's start.
    if (const u32 entry = psx_game_entry_pc(v)) fntrace_set_game_range(entry);
    return std::nullopt;
}

void psx_disc_inserted_hook(PsxDiscTrayHost* host, int number, const char* path) {
    if (!host || !path) return;
    *host->selected = number;
    *host->disc_text = path;
    *host->disc_path = path;
    // A settings.toml with a syntax error is never overwritten.
    HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(host->settings_path);
    // Only the saving is skipped after a parse failure; the session's disc state above is already
    // updated and the message below still appears. Otherwise the loaded values are changed in two
    // places and written back, which preserves the other settings.
    if (!file.parse_failed) {
        file.values.put<SettingId::media_disc_selected>(number);
        file.values.put<SettingId::media_disc_path>(path);
        HalcyneV4::save_user_settings(host->settings_path, file.values);
    }
    // The longest text, with an 11-character int, takes 26 bytes including the terminator, so 64
    // is enough.
    char text[64];
    std::snprintf(text, sizeof text, "Disc %d inserted", number);
    host_osd_push(text, 2500);
}
