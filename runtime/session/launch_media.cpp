// What the session boots: the overlay worker joined, the disc resolved, the mod plan committed
// for it, the per-session state reset, the command-line overrides applied, the BIOS resolved,
// checked against the game's original and activated.
#include <SDL.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/host_paths.h"
#include "runtime/config/text_xlate.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/host_look.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/rumble.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/bios_resolve.h"
#include "runtime/session/command_line.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/disc_resolve.h"
#include "runtime/session/launch.h"
#include "runtime/session/launcher_handoff.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

// Brings one session from the launcher's answer to an activated BIOS, then passes it through
// bring-up, window and guest run. The media step commits the mod plan before the session start
// activates plugins, because what those plugins ask for is written to globals that are read back
// straight afterwards. Most of the state here is process-wide and outlives a session, so each
// start first undoes what the previous one left. Each step returns either nothing, to go on, or
// the exit code that ends the launch. This counter tells a first session from a later one in the
// same process.
int g_session_count = 0;

namespace {

// What mods may change during a session and the next session puts back.
struct ModBaseline {
    // Set by the first session start and not cleared here, so the values saved then serve for the
    // rest of the process.
    bool captured = false;
    int vsync = 0;
    int frame_interpolation = 0;
    int frame_interpolation_fps = 0;
    int auto_skip_fmv = 0;
    double guest_frame_period_ms = 0;
    double frame_period_ms = 0;
};
ModBaseline s_baseline;

// The first call saves the globals and later calls put them back. It has to run before plugins
// activate: a first call made later would save a mod's values as the baseline, and a later call
// would wipe the new session's requests.
void capture_or_restore_baseline() {
    if (!s_baseline.captured) {
        // The initializer is positional, so its order must follow the fields of ModBaseline, with
        // the leading true setting the captured flag.
        s_baseline = {true,
                      g_video_vsync,
                      g_frame_interpolation,
                      g_frame_interpolation_fps,
                      g_auto_skip_fmv,
                      g_guest_frame_period_ms,
                      g_frame_period_ms};
        return;
    }
    g_video_vsync = s_baseline.vsync;
    g_frame_interpolation = s_baseline.frame_interpolation;
    g_frame_interpolation_fps = s_baseline.frame_interpolation_fps;
    g_auto_skip_fmv = s_baseline.auto_skip_fmv;
    // The frame periods go back only when the last session's mod changed the vblank rate;
    // otherwise their current values stand. The caller clears this flag right after the call, and
    // clearing it earlier would leave a mod's periods in place.
    if (g_mod_native_vblank_rate) {
        g_guest_frame_period_ms = s_baseline.guest_frame_period_ms;
        g_frame_period_ms = s_baseline.frame_period_ms;
    }
}

}  // namespace

// An override of 0 counts as a request; only negative values leave the setting alone. With both
// players set to mode 2 and overrides 1 and -1, the modes become 1 and 2.
void psx_session_take_mod_pad_modes(PsxStartupValues& v) {
    for (int p = 0; p < 2; ++p)
        if (g_mod_controller_mode_override[p] >= 0) v.pad_mode[p] = g_mod_controller_mode_override[p];
}

// Works in three phases whose order matters: clear what earlier sessions left, activate the
// plugins, then check and apply what they requested. A reset moved below the activation would
// erase the new requests. On failure it returns at once, leaving the resets and any activation
// already done in place.
bool psx_session_start(bool netplay, PsxStartupValues& v) {
    // Whatever a mod or plugin changed in an earlier session.
    mod_services().set_progress_hook(starvation_watchdog_heartbeat);
    psx_audio_sync_set_enabled(0);
    psx_mod_controller_mode_overrides_clear();
    g_direct_shortcut_allowed = 0;
    for (PsxModRumble& r : g_mod_rumble) r = PsxModRumble{};
    g_p1_claimed_buttons = 0;
    psx_rewind_set_title_blocked(0);
    savestate_set_title_blocked(0);
    g_turbo_audio_sink_enabled = g_turbo_audio_sink_config_enabled;
    // Here -1 means that no mod has asked. Zero cannot serve for that, since a wall multiplier of
    // 0 is a real request for uncapped loading.
    g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    g_turbo_load_wall_multiplier = 0;
    // This default of 6 release frames stays in force when a mod asks for a multiplier but gives
    // no frame count.
    g_turbo_load_release_frames = 6;
    g_turbo_loads_enabled = 0;
    mod_services().reset_internal_resolution_request();
    memcard_set_extension_codec(nullptr, nullptr);
    psx_local_mouse_clear();
    psx_keybinds_clear_session_players();

    capture_or_restore_baseline();
    g_mod_native_vblank_rate = 0;
    gr_set_texture_filter(g_video_texfilter);

    g_bezel_path.clear();  // a plugin names its artwork again when it activates
    mod_services().immediate_reset();
    psx_pgxp_session_reset();
    mod_services().reset_host_enh_requests();
    debug_server_request(0);
    mod_services().reset_render_passes();
    if (!mod_services().texture_banks_begin_session(0) || !psx_mod_memory_begin_session(0)) {
        std::fputs("halcyne: cannot reset enhancement resources at session start\n", stderr);
        return false;
    }
    mod_services().immediate_begin_session(netplay ? 1 : 0);
    // From here on, plugins may fill the globals cleared above; the checks below look at the
    // result.
    mod_services().activate_plugins();
    if (const char* e = mod_services().activation_error()) {
        std::fprintf(stderr, "halcyne: %s\n", e);
        return false;
    }
    // A pack chosen in the launcher that cannot be used is said, and the run goes on without it.
    psx_launcher_hd_textures_apply();
    psx_audio_sync_target(v.audio_buffer_ms);
    mod_services().func_override_install();
    // Can only be judged after activation, when it is known what the plugins use in this session.
    if (!mod_services().immediate_session_valid()) {
        std::fputs("halcyne: immediate-selector enhancements are offline-only\n", stderr);
        return false;
    }
    std::string scope, error;
    // Ties save states to the content now active. If the scope cannot be built or is not accepted,
    // the fixed text "invalid" replaces it, so that the previous session's scope does not stay in
    // force.
    if (!mod_services().savestate_scope(scope, error) || !savestate_set_content_scope(scope.c_str())) {
        savestate_set_content_scope("invalid");
        std::fprintf(stderr, "halcyne: cannot establish save-state scope: %s\n", error.c_str());
        return false;
    }
    // The codec was cleared during the resets, so one that is active here was installed during
    // this start.
    if (netplay && memcard_extension_codec_active()) {
        std::fputs("halcyne: selected mod uses extended memory cards, which are unsupported in netplay\n", stderr);
        return false;
    }
    // A plugin that forced a player's controller mode while it activated sets that player's pad.
    psx_session_take_mod_pad_modes(v);
    // A mod's request for load acceleration (set while its plugins activated).
    if (g_mod_load_wall_multiplier >= 0) {
        g_turbo_loads_enabled = 1;
        g_turbo_load_wall_multiplier = g_mod_load_wall_multiplier;
        if (g_mod_load_release_frames >= 0) g_turbo_load_release_frames = g_mod_load_release_frames;
        // The turbo audio sink goes on only for a finite speed-up: a multiplier of 4 turns it on,
        // while 1 and 0 (uncapped) turn it off, whatever the configuration chose.
        g_turbo_audio_sink_enabled = g_mod_load_wall_multiplier > 1 ? 1 : 0;
        if (g_mod_load_wall_multiplier == 0) {
            std::printf("halcyne: mod selected uncapped load acceleration (%d release frames)\n",
                        g_turbo_load_release_frames);
        } else {
            std::printf("halcyne: mod selected %dx load acceleration (%d release frames)\n", g_mod_load_wall_multiplier,
                        g_turbo_load_release_frames);
        }
    }
    return true;
}

// Runs its numbered steps in order and stops at the first failure with that step's exit code: 10
// for the mod commit, 9 for BIOS activation, the disc validation's own code for a disc, and 1 for
// the others. The fields of out are filled along the way, so they are complete only when the
// result is empty.
PsxStepResult psx_launch_media(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0,
                               PsxOverlayWorker& worker, PsxLaunchMedia* out, const PsxLaunchMediaServices& services) {
    // The replacement commit is used for offline launches only; a netplay launch goes through
    // netplay_commit_mods whatever is passed here.
    const auto commit_mods = services.commit_mods ? services.commit_mods : mod_services().commit;
    const auto activate_bios = services.activate_bios ? services.activate_bios : validate_bios_for_launch;

    // 1. The worker: a failure of any kind ends the run here, never in std::terminate.
    if (worker.started()) {
        try {
            if (psx_overlay_worker_join_reporting(worker)) return 1;
        } catch (...) {
            std::fputs("halcyne: overlay cache init failed: unknown error\n", stderr);
            return 1;
        }
    }

    // 2. The disc.
    if (req.disc_path || req.game_config_path || !v.current_disc.empty()) {
        v.current_disc = resolve_disc_for_runtime(v.current_disc, req.disc_path ? req.disc_path->c_str() : nullptr,
                                                  v.game_id, argv0);
        // No usable disc: the validation's own code (a refused "--disc" never boots an empty drive).
        if (v.current_disc.empty()) {
            if (req.game_config_path) std::fputs("halcyne: no disc image selected; exiting.\n", stderr);
            return g_disc_failure_code;
        }
    }

    // 3. The mod plan for that disc, its boot-executable patches bound to the program the disc
    // boots (game.toml's only when that program is the disc's).
    {
        const std::string disc = v.current_disc.string();
        const bool fits = game_config_fits_disc(v.entry_pc, v.load_address, v.discs, disc);
        // A configured entry address of 0 counts as not given, so the address is then read from
        // the disc itself, as it is when the configuration does not fit this disc.
        mod_services().set_game_entry(fits && v.entry_pc ? v.entry_pc : disc_boot_entry_pc(disc));
        HalcyneV4::HostLaunchTimingScope scope(HalcyneV4::k_launch_stage_runtime_commit);
        std::string error;
        const bool netplay = req.netplay.enabled != 0;
        const bool ok = netplay ? netplay_commit_mods(v.current_disc, error) : commit_mods(v.current_disc, error, 1);
        scope.set_ok(ok);
        if (!ok) {
            const char* what = !netplay                       ? "cannot launch with selected mods"
                               : g_netplay_content_negotiation ? "cannot apply netplay mods"
                                                               : "cannot clear mods for netplay";
            std::fprintf(stderr, "halcyne: %s: %s\n", what, error.c_str());
            return 10;
        }
    }

    // 4, 5.
    if (!psx_session_start(req.netplay.enabled != 0, v)) {
        SDL_Quit();
        return 1;
    }
    text_xlate_set_language(v.language.c_str());

    // 6. What the command line says outranks the launcher.
    if (req.debug_port >= 0) v.debug_port = req.debug_port;
    if (req.renderer_choice >= 0) g_video_renderer = req.renderer_choice;
    if (req.window_title) v.window_title = *req.window_title;
    if (req.memcard_dir) {
        std::filesystem::path dir = *req.memcard_dir;
        // A relative folder is taken from the executable's folder, not the working folder:
        // "cards/../saves" for a program in /opt/game becomes /opt/game/saves.
        if (dir.is_relative()) dir = exe_dir_from_argv(argv0) / dir;
        v.memcard_dir = dir.lexically_normal();
        // Card paths settled earlier are dropped, so that they do not stand beside the folder just
        // named.
        v.card1.clear();
        v.card2.clear();
    }

    // 7, 8.
    out->bios_path = resolve_bios_for_runtime(req.bios_path.c_str(), argv0, req.bios_chosen);
    if (out->bios_path.empty()) {
        std::fputs("halcyne: no BIOS selected; exiting.\n", stderr);
        return 1;
    }
    out->bios_text = out->bios_path.string();
    out->disc_text = v.current_disc.empty() ? std::string() : session_disc_path(v.current_disc);

    // 9. Session resets: a new execution for the VR readiness receipt, no disc resolver of an
    // earlier machine until the drive is up again.
    psx_video_machine_start_reset();
    openxr_ready_note_machine_start();
    mod_services().set_mounted_disc_resolver(nullptr, nullptr);
    psx_disc_tray_reset_session();

    // 10.
    std::string error;
    if (!HalcyneV4::required_original_disc_matches(v.current_disc, &error)) {
        std::fprintf(stderr, "halcyne: %s\n", error.c_str());
        return 1;
    }

    // 11, 12.
    ++g_session_count;
    out->rematch = g_session_count >= 2;
    const char* rematch = out->rematch ? " (rematch)" : "";
    std::printf("halcyne runtime: loading BIOS from %s%s\n", out->bios_text.c_str(), rematch);
    psx_cycles_reset_for_boot();
    starvation_ring_reset();
    present_session_reset();
    psx_netplay_cold_reset();
    s_frame_count = 0;
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    // Nesting depths must start at 0: a depth left by an earlier run would be added to that of the
    // new guest's calls.
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;

    // 13, 14.
    if (!activate_bios(out->bios_path)) {
        std::fprintf(stderr, "halcyne: BIOS activate failed for %s%s\n", out->bios_text.c_str(), rematch);
        return 9;
    }
    if (out->rematch) {
        // Either the active BIOS or its image description may be null; the line below then prints
        // "?" and zeros.
        const psx_bios_image_desc* img = psx_bios_active ? psx_bios_active->image : nullptr;
        std::printf("halcyne: rematch BIOS activated id=%s bundled=%d deliver_event_ret=0x%x shell_entry=0x%x\n",
                    img && img->image_id ? img->image_id : "?", img ? static_cast<int>(img->bundled) : 0,
                    img ? img->deliver_event_ret : 0u, img ? img->shell_entry_phys : 0u);
        std::fflush(stdout);
    }
    return std::nullopt;
}

int psx_session_launch(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0, PsxOverlayWorker& worker) {
    PsxLaunchMedia media;
    // The test is whether a code is present, not its value, so a step that returns 0 also ends the
    // launch here.
    if (PsxStepResult rc = psx_launch_media(req, v, argv0, worker, &media)) return *rc;
    if (PsxStepResult rc = psx_machine_bring_up(req, v, media, argv0)) return *rc;
    if (PsxStepResult rc = psx_session_window(v, argv0)) return *rc;
    // The context outlives the run: the bus and the interrupt code keep pointers into it.
    static CPUState cpu;
    return psx_guest_run(&cpu, v, req.netplay, argv0);
}
