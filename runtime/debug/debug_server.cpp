// The debug server's lifecycle and the emulation-thread side of its hand-off. The server listens
// on 127.0.0.1 only, and every request must carry the run's token, which start-up writes to an
// owner-only file; the commands themselves run here, inside the poll, between guest steps.
#include "runtime/debug/debug_server.h"

#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_io.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_phase.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/host/session_services.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/savestate/selfcheck.h"

int s_listen = -1;
char s_token[33] = "";

namespace {

namespace fs = std::filesystem;

int s_port = 4370;
int s_client = -1;
int s_listen_err = 0;
CPUState* s_cpu = nullptr;
std::string s_token_path;
int s_quit_requested = 0;

void handle_quit(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    s_quit_requested = 1;
}

constexpr DebugCommand s_commands[] = {
    {"quit", handle_quit},
    // Guest memory and registers.
    {"read_ram", handle_read_ram},
    {"dump_ram", handle_read_ram},
    {"write_ram", handle_write_ram},
    {"write_bulk", handle_write_bulk},
    {"get_registers", handle_get_registers},
    {"mem_words", handle_mem_words},
    // Input injection and host control.
    {"press", handle_press},
    {"set_input", handle_set_input},
    {"clear_input", handle_clear_input},
    {"input_route_stop", handle_input_route_stop},
    {"input_route_clear", handle_input_route_clear},
    {"input_route_status", handle_input_route_status},
    {"host_mouse", handle_host_mouse},
    {"host_button", handle_host_button},
    {"host_key", handle_host_key},
    {"host_pause", handle_host_pause},
    {"menu_host", handle_menu_host},
    {"debug_key", handle_debug_key},
    {"runtime_menu", handle_runtime_menu},
    // Run control and the frame records.
    {"pause", handle_pause},
    {"continue", handle_continue},
    {"step", handle_step},
    {"run_to_frame", handle_run_to_frame},
    {"frame", handle_frame},
    {"record_frame", handle_record_frame},
    {"record_reads_dump", handle_record_reads_dump},
    {"record_frame_dump", handle_record_frame_dump},
    {"get_frame", handle_get_frame},
    {"history", handle_history},
    {"first_failure", handle_first_failure},
    {"get_snapshots", handle_get_snapshots},
    // Status and feature switches.
    {"ping", handle_status_ping},
    {"savestate_status", handle_savestate_status},
    {"snapshot_status", handle_snapshot_status},
    {"rewind_status", handle_rewind_status},
    {"overlay_status", handle_overlay_status},
    {"turbo_state", handle_turbo_state},
    {"perf", handle_perf},
    {"pace_state", handle_pace_state},
    {"game_options", handle_game_options},
    {"xlate", handle_xlate},
    {"latency", handle_latency},
    {"lockstep", handle_lockstep},
    {"lockstep_func", handle_lockstep_func},
    {"netplay_status", handle_netplay_status},
    {"idle_skip", handle_idle_skip},
    {"vsync_query_hle", handle_vsync_query_hle},
    {"data_shards", handle_data_shards},
    {"warm_cd_route", handle_warm_cd_route},
    {"kernel_bless", handle_kernel_bless},
    {"bios_info", handle_bios_info},
    {"host_launch_timings", handle_host_launch_timings},
    {"mod_counters", handle_mod_counters},
    {"mod_cmd", handle_mod_cmd},
    {"resident_events", handle_resident_events},
    {"resident_status", handle_resident_status},
    {"func_override", handle_func_override},
    // The dispatch trace, unknown dispatches and segment misses.
    {"fntrace_clear", handle_fntrace_clear},
    {"fntrace_arm_clear", handle_fntrace_arm_clear},
    {"fntrace_armed", handle_fntrace_armed},
    {"fntrace_dump", handle_fntrace_dump},
    {"unknown_dispatch_log", handle_unknown_dispatch_log},
    {"segment_misses", handle_segment_misses},
    {"dispatch_stats", handle_dispatch_stats},
    {"dispatch_check", handle_dispatch_check},
    {"dispatch_tail", handle_dispatch_tail},
    // The dirty-RAM interpreter.
    {"dirty_ram_stats", handle_dirty_ram_stats},
    {"dirty_ram_unsupported", handle_dirty_ram_unsupported},
    {"dirty_break_state", handle_dirty_break_state},
    {"dirty_break_clear", handle_dirty_break_clear},
    {"dirty_insn_log", handle_dirty_insn_log},
    {"dirty_flow_log", handle_dirty_flow_log},
    {"dirty_block_log", handle_dirty_block_log},
    {"dirty_insn_dump_file", handle_dirty_insn_dump_file},
    {"dirty_block_dump_file", handle_dirty_block_dump_file},
    {"dirty_insn_gate", handle_dirty_insn_gate},
    {"insn_freeze", handle_insn_freeze},
    {"insn_freeze_status", handle_insn_freeze_status},
    {"insn_freeze_target", handle_insn_freeze_target},
    {"insn_freeze_snapshot", handle_insn_freeze_snapshot},
    {"xprobe", handle_xprobe},
    {"xprobe_arm", handle_xprobe_arm},
    {"xprobe_watch", handle_xprobe_watch},
    {"callret_watch", handle_callret_watch},
    {"ra_load_watch", handle_ra_load_watch},
    {"s3_smear_watch", handle_s3_smear_watch},
    // Interrupts, contexts and BIOS calls.
    {"irq_state", handle_irq_state},
    {"imask_trace", handle_imask_trace},
    {"irqctx_ring", handle_irqctx_ring},
    {"thread_ctx_ring", handle_thread_ctx_ring},
    {"evcb_walk_stats", handle_evcb_walk_stats},
    {"chain_trace", handle_chain_trace},
    {"bioscall_dump", handle_bioscall_dump},
    {"hle_dump", handle_hle_dump},
    // Thread-switch and restore traces.
    {"thread_trace_clear", handle_thread_trace_clear},
    {"restore_trace_clear", handle_restore_trace_clear},
    {"thread_trace", handle_thread_trace},
    {"restore_trace", handle_restore_trace},
    {"restore_trace_window", handle_restore_trace_window},
    // Function rings and the saved-register trace.
    {"fn_stats", handle_fn_stats},
    {"fn_clear", handle_fn_clear},
    {"fn_disable", handle_fn_disable},
    {"fn_filter", handle_fn_filter},
    {"fn_entry_tail", handle_fn_entry_tail},
    {"fn_entry_dump", handle_fn_entry_dump},
    {"fn_exit_dump", handle_fn_exit_dump},
    {"call_focus_reset", handle_call_focus_reset},
    {"call_focus_stats", handle_call_focus_stats},
    {"call_focus_dump", handle_call_focus_dump},
    {"sreg_trace_clear", handle_sreg_trace_clear},
    {"sreg_trace_stats", handle_sreg_trace_stats},
    {"sreg_trace_dump", handle_sreg_trace_dump},
    // Probes, the cycle watch, guest TTY and VRAM transfers.
    {"probe_clear", handle_probe_clear},
    {"probe_trace", handle_probe_trace},
    {"pc_probe_clear", handle_pc_probe_clear},
    {"pc_probe_dump", handle_pc_probe_dump},
    {"cyc_watch_clear", handle_cyc_watch_clear},
    {"cyc_watch_dump", handle_cyc_watch_dump},
    {"guest_tty_dump", handle_guest_tty_dump},
    {"a0_history", handle_a0_history},
    {"c0_history", handle_c0_history},
    // The guest cycle profile and the starvation ring.
    {"gcp_ring", handle_gcp_ring},
    {"starv_ring", handle_starv_ring},
    // Memory-write stores, trace ranges, watchpoints, read and register-access traces.
    {"wtrace_clear", handle_wtrace_clear},
    {"wtrace_reset", handle_wtrace_clear},
    {"wtrace_del", handle_wtrace_del},
    {"wtrace_disarm", handle_wtrace_del},
    {"wtrace_disarm_all", handle_wtrace_disarm_all},
    {"wtrace_ranges", handle_wtrace_ranges},
    {"wtrace_stats", handle_wtrace_stats},
    {"wtrace_dump", handle_wtrace_dump},
    {"wtrace_all_reset", handle_wtrace_all_reset},
    {"wtrace_all_stats", handle_wtrace_all_stats},
    {"wtrace_all_dump", handle_wtrace_all_dump},
    {"wtrace_boot_reset", handle_wtrace_boot_clear},
    {"wtrace_boot_stats", handle_wtrace_boot_stats},
    {"wtrace_boot_dump", handle_wtrace_boot_dump},
    {"wtrace_boot_summary", handle_wtrace_boot_summary},
    {"wtrace_trans_reset", handle_wtrace_trans_reset},
    {"wtrace_trans_stats", handle_wtrace_trans_stats},
    {"wtrace_trans_dump", handle_wtrace_trans_dump},
    {"unwatch", handle_unwatch},
    {"rtrace_clear", handle_rtrace_clear},
    {"rtrace_stats", handle_rtrace_stats},
    {"rtrace_ranges", handle_rtrace_ranges},
    {"rtrace_dump", handle_rtrace_dump},
    {"mmio_clear", handle_mmio_clear},
    {"mmio_dump", handle_mmio_dump},
    // The CD-ROM drive, its timing and read log, the disc tray and the load pacing.
    {"cdrom_state", handle_cdrom_state},
    {"cdrom_trace_dump", handle_cdrom_trace_dump},
    {"cdrom_trace_clear", handle_cdrom_trace_clear},
    {"cdrom_command_history", handle_cdrom_command_history},
    {"cdrom_command_history_clear", handle_cdrom_command_history_clear},
    {"cdrom_sector_history", handle_cdrom_sector_history},
    {"cdrom_sector_history_clear", handle_cdrom_sector_history_clear},
    {"cdrom_sector_dump", handle_cdrom_sector_dump},
    {"cdrom_timing", handle_cdrom_timing},
    {"cdrom_timing_dump", handle_cdrom_timing_dump},
    {"cdrom_bursts", handle_cdrom_bursts},
    {"cdrom_instant_rate", handle_cdrom_instant_rate},
    {"cd_overwrite", handle_cd_overwrite},
    {"cd_read_log", handle_cd_read_log},
    {"cd_reinsert", handle_cd_reinsert},
    {"disc_select", handle_disc_select},
    {"disc_tray_log", handle_disc_tray_log},
    {"turbo_loads", handle_turbo_loads},
    {"turbo_audio_sink", handle_turbo_audio_sink},
    {"load_transitions", handle_load_transitions},
    // DMA, root counters and video timing, MDEC and movies.
    {"dma_state", handle_dma_state},
    {"dma_trace_dump", handle_dma_trace_dump},
    {"dma_trace_clear", handle_dma_trace_clear},
    {"dma_cdrom_history", handle_dma_cdrom_history},
    {"dma_hold_stats", handle_dma_hold_stats},
    {"dma_hold_ring", handle_dma_hold_ring},
    {"timers_state", handle_timers_state},
    {"cycles_to_next_event", handle_cycles_to_next_event},
    {"vblank_rate", handle_vblank_rate},
    {"mdec_state", handle_mdec_state},
    {"mdec_trace", handle_mdec_trace},
    {"mdec_trace_clear", handle_mdec_trace_clear},
    {"fmv_state", handle_fmv_state},
    {"fmv_chroma", handle_fmv_chroma},
    // GPU inspection.
    {"gpu_state", handle_gpu_state},
    {"gpu_ring_stats", handle_gpu_ring_stats},
    {"gpu_opcodes", handle_gpu_opcodes},
    {"gpu_frame_dump", handle_gpu_frame_dump},
    {"gp1_dump", handle_gp1_dump},
    {"get_quads", handle_get_quads},
    {"capture_quads", handle_capture_quads},
    // Serial port and pads.
    {"sio_state", handle_sio_state},
    {"pad_status", handle_pad_status},
    {"sio_trace", handle_sio_trace},
    {"sio_irq_dump", handle_sio_irq_dump},
    {"sio_pc_trace", handle_sio_pc_trace},
    {"sio_burst_stats", handle_sio_burst_stats},
    {"sio_arm_audit", handle_sio_arm_audit},
    // The sound processor.
    {"spu_status", handle_spu_status},
    {"spu_voices", handle_spu_voices},
    {"spu_ram", handle_spu_ram},
    {"spu_events", handle_spu_events},
    {"spu_events_reset", handle_spu_events_reset},
    // Renderer switches.
    {"gl_texwin_batch", handle_gl_texwin_batch},
    {"gl_wide_fast", handle_gl_wide_fast},
    {"accurate_blending", handle_accurate_blending},
    {"gl_ws_ablate", handle_gl_ws_ablate},
    {"dithering", handle_dithering},
    {"post_aa", handle_post_aa},
    {"texture_filter", handle_texture_filter},
    {"texture_lod", handle_texture_lod},
    {"scanline", handle_scanline},
    {"bloom", handle_bloom},
    {"render_pass_refuse", handle_render_pass_refuse},
    // Widescreen tuning.
    {"ws_dome", handle_ws_dome},
    {"ws_dome_probe", handle_ws_dome_probe},
    {"ws_far_threshold", handle_ws_far_threshold},
    {"ws_dbg_stretch", handle_ws_dbg_stretch},
    {"ws_backdrop_stretch", handle_ws_backdrop_stretch},
    {"ws_backdrop_margin", handle_ws_backdrop_margin},
    {"ws_backdrop_ring", handle_ws_backdrop_ring},
    {"ws_nw", handle_ws_nw},
    {"ws_tag_stats", handle_ws_tag_stats},
    {"quorl_freshfix", handle_quorl_freshfix},
    // Precision geometry and the GTE's diagnostic rings.
    {"pgxp", handle_pgxp},
    {"geom_correction", handle_geom_correction},
    {"pgxp_shadow", handle_pgxp_shadow},
    {"pgxp_store_ring", handle_pgxp_store_ring},
    {"pgxp_tri_ring", handle_pgxp_tri_ring},
    {"gte_ring_dump", handle_gte_ring_dump},
    {"gte_latch_dump", handle_gte_latch_dump},
    {"gte_intpl_dump", handle_gte_intpl_dump},
    {"gte_frame_stats", handle_gte_frame_stats},
    // The audio trace and the host output.
    {"audio_events", handle_audio_events},
    {"audio_stats", handle_audio_stats},
    {"audio_wav", handle_audio_wav},
    {"sio_ctrl_reg_clear", handle_sio_ctrl_reg_clear},
    {"openxr_stats", handle_openxr_stats},
    {"openxr_views", handle_openxr_views},
    {"openxr_input", handle_openxr_input},
    {"openxr_hands", handle_openxr_hands},
    {"openxr_control", handle_openxr_control},
    {"mc_status", handle_mc_status},
    {"card_buffer_dump", handle_card_buffer_dump},
    {"card_handoff", handle_card_handoff},
    {"card_txn_dump", handle_card_txn_dump},
    {"card_read_summary", handle_card_read_summary},
    {"card_read_summary_reset", handle_card_read_summary_reset},
    {"card_data_writes", handle_card_data_writes},
    {"card_data_writes_reset", handle_card_data_writes_reset},
    {"card_mgr_trace", handle_card_mgr_trace},
    {"card_mgr_clear", handle_card_mgr_clear},
    {"card_trace_dump", handle_card_trace_dump},
    {"display_timing", handle_display_timing},
    {"display_ring_stats", handle_display_ring_stats},
    {"disp_ring", handle_disp_ring},
    {"sp_ring", handle_sp_ring},
    {"video_info", handle_video_info},
    {"frame_timeseries", handle_frame_timeseries},
    {"frame_range", handle_frame_range},
    {"present_shot_seq", handle_present_shot_seq},
    {"present_image_ring_stats", handle_present_image_ring_stats},
    {"gl_interp", handle_gl_interp},
    {"batch_sites", handle_batch_sites},
    {"dynres", handle_dynres},
    {"frame_gen", handle_frame_gen},
    {"render_thread", handle_render_thread},
    {"vk_perf", handle_vk_perf},
    {"hd_uploads", handle_hd_uploads},
    {"fmv_hd", handle_fmv_hd},
    {"render_pass_stats", handle_render_pass_stats},
    // The phase sampler's profiles, freeze and fault diagnosis, and the native code pipeline.
    {"phase_profile", handle_phase_profile},
    {"phase_hot", handle_phase_hot},
    {"stack_profile", handle_stack_profile},
    {"ce_profile", handle_ce_profile},
    {"freeze_check", handle_freeze_check},
    {"irq_exc_stats", handle_irq_exc_stats},
    {"d44_ring", handle_d44_ring},
    {"devtrace_ctl", handle_devtrace_ctl},
    {"devtrace_dump", handle_devtrace_dump},
    {"parity_ctl", handle_parity_ctl},
    {"parity_dump", handle_parity_dump},
    {"capture_freeze", handle_capture_freeze},
    {"event_ring_clear", handle_event_ring_clear},
    {"event_ring_tail", handle_event_ring_tail},
    {"event_ring_dump", handle_event_ring_dump},
    {"host_span_ring", handle_host_span_ring},
    {"host_profile", handle_host_profile},
    {"synth_recurse", handle_synth_recurse},
    {"overlay_rescan", handle_overlay_rescan},
    {"overlay_capture_dump", handle_overlay_capture_dump},
    {"overlay_cps_probe", handle_overlay_cps_probe},
    {"overlay_native_block", handle_overlay_native_block},
    {"overlay_native_on", handle_overlay_native_on},
    {"overlay_native_off", handle_overlay_native_off},
    {"overlay_fp_dump", handle_overlay_fp_dump},
    {"overlay_shadow_detail", handle_overlay_shadow_detail},
    {"overlay_shadow_dump", handle_overlay_shadow_dump},
    {"overlay_diff_on", handle_overlay_diff_on},
    {"overlay_diff_off", handle_overlay_diff_off},
    {"overlay_irq_ratelimit", handle_overlay_irq_ratelimit},
    {"overlay_irq_suppress_on", handle_overlay_irq_suppress_on},
    {"overlay_irq_suppress_off", handle_overlay_irq_suppress_off},
    {"overlay_native_ring", handle_overlay_native_ring},
    {"overlay_candidates", handle_overlay_candidates},
    {"overlay_loader_status", handle_overlay_loader_status},
    {"overlay_dump", handle_overlay_dump},
    {"overlay_static_entries", handle_overlay_static_entries},
    {"autocompile_run", handle_autocompile_run},
    {"autocompile_status", handle_autocompile_status},
    // Trace arming.
    {"wtrace_range", handle_wtrace_range},
    {"wtrace_add", handle_wtrace_add},
    {"wtrace_arm", handle_wtrace_add},
    {"rtrace_arm", handle_rtrace_arm},
    {"pc_probe_arm", handle_pc_probe_arm},
    {"cyc_watch", handle_cyc_watch},
    {"watch", handle_watch},
    {"fntrace_arm", handle_fntrace_arm},
    {"dirty_break_range", handle_dirty_break_range},
    // Guest inspection.
    {"gte_state", handle_gte_state},
    {"set_snapshot", handle_set_snapshot},
    {"read_frame_ram", handle_read_frame_ram},
    {"evcb_snapshot", handle_evcb_snapshot},
    {"evcb_walk_dump", handle_evcb_walk_dump},
    {"sreg_trace_find", handle_sreg_trace_find},
    {"overlay_native_event_granularity", handle_overlay_native_event_granularity},
    {"overlay_image", handle_overlay_image},
    // Serial-port trace windows.
    {"sio_trace_window", handle_sio_trace_window},
    {"sio_irq_window", handle_sio_irq_window},
    {"sio_ctrl_reg_window", handle_sio_ctrl_reg_window},
    {"sio_ctrl_reg_trace", handle_sio_ctrl_reg_trace},
    {"sio_pc_window", handle_sio_pc_window},
    // Session control.
    {"savestate", handle_savestate},
    {"turbo", handle_turbo},
    {"input_route_append", handle_input_route_append},
    {"input_route_start", handle_input_route_start},
    {"capture_mark", handle_capture_mark},
    // The frame trace, captures, and the video, resolution and texture commands.
    {"frame_trace", handle_frame_trace},
    {"screenshot_file", handle_screenshot_file},
    {"screenshot", handle_screenshot},
    {"screenshot_hires", handle_screenshot_hires},
    {"wide_shot", handle_wide_shot},
    {"screenshot_wide_hires", handle_screenshot_wide_hires},
    {"wide_full", handle_wide_full},
    {"dump_buffer", handle_dump_buffer},
    {"host_osd_shot", handle_host_osd_shot},
    {"present_shot", handle_present_shot},
    {"display_ring_get", handle_display_ring_get},
    {"display_ring_aux", handle_display_ring_aux},
    {"present_image_ring_get", handle_present_image_ring_get},
    {"vram_peek", handle_vram_peek},
    {"gl_fbo_peek", handle_gl_fbo_peek},
    {"gl_vram_diff", handle_gl_vram_diff},
    {"video_set", handle_video_set},
    {"dynres_force", handle_dynres_force},
    {"dynres_check", handle_dynres_check},
    {"hd_textures", handle_hd_textures},
    {"post_shader", handle_post_shader},
    {"window_size", handle_window_size},
    {"display_aspect", handle_display_aspect},
    {"ws_aspect", handle_ws_aspect},
    // Widescreen diagnostics, trace ring dumps, renderer statistics and dump arming.
    {"ws_census", handle_ws_census},
    {"ws_hud_mode", handle_ws_hud_mode},
    {"ws_margin", handle_ws_margin},
    {"ws_aspect_cone_site", handle_ws_aspect_cone_site},
    {"ws_ui_groups", handle_ws_ui_groups},
    {"present_ring", handle_present_ring},
    {"gl_present_ring", handle_gl_present_ring},
    {"gl_coh_ring", handle_gl_coh_ring},
    {"gpu_timeline", handle_gpu_timeline},
    {"pgxp_miss_ring", handle_pgxp_miss_ring},
    {"frame_wall_ring", handle_frame_wall_ring},
    {"frame_fingerprint", handle_frame_fingerprint},
    {"nclip_stats", handle_nclip_stats},
    {"frame_perf", handle_frame_perf},
    {"stereo_stats", handle_stereo_stats},
    {"stereo_dump", handle_stereo_dump},
    {"render_pass_dump", handle_render_pass_dump},
    {nullptr, nullptr},
};

// The folder of the token file: $XDG_RUNTIME_DIR/halcyne, else the per-user state folder.
fs::path token_folder() {
    if (const char* run = psx_env_str("XDG_RUNTIME_DIR"); run && run[0] == '/') return fs::path(run) / "halcyne";
    if (const char* state = psx_env_str("XDG_STATE_HOME"); state && state[0] == '/')
        return fs::path(state) / "halcyne";
    const char* home = psx_env_str("HOME");
    return fs::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "state" / "halcyne";
}

}  // namespace

std::filesystem::path debug_server_token_folder() {
    if (const char* given = psx_env_str("PSX_DEBUG_TOKEN_FILE"); given && *given) {
        const fs::path path = given;
        return path.has_parent_path() ? path.parent_path() : fs::path(".");
    }
    return token_folder();
}

namespace {

// A folder only this user can enter: made 0700, or an existing one of ours narrowed to 0700.
bool private_folder(const fs::path& dir, std::string* why) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = dir.string() + ": not a folder of this user";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        *why = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// 16 random bytes as 32 hex digits. A token of digits alone would read back as a number from a
// bare field, so one with a letter is drawn.
bool make_token() {
    for (int tries = 0; tries < 64; ++tries) {
        unsigned char bytes[16];
        size_t got = 0;
        while (got < sizeof bytes) {
            const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            got += static_cast<size_t>(n);
        }
        bool letter = false;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            std::snprintf(s_token + 2 * i, 3, "%02x", bytes[i]);
            letter = letter || (bytes[i] >> 4) > 9 || (bytes[i] & 15) > 9;
        }
        if (letter) return true;
    }
    return false;
}

bool write_token_file(std::string* why) {
    if (!make_token()) {
        *why = std::string("getrandom: ") + std::strerror(errno);
        return false;
    }
    fs::path path;
    if (const char* given = psx_env_str("PSX_DEBUG_TOKEN_FILE"); given && *given) {
        path = given;
        if (path.has_parent_path() && !fs::exists(path.parent_path()) && !private_folder(path.parent_path(), why))
            return false;
    } else {
        const fs::path dir = token_folder();
        if (!private_folder(dir, why)) return false;
        path = dir / ("debug-" + std::to_string(s_port) + ".token");
    }
    const std::string text = std::string(s_token) + "\n";
    if (!psx_atomic_write_file_mode(path, text.data(), text.size(), 0600, why)) return false;
    s_token_path = path.string();
    return true;
}

void close_listen() {
    if (s_listen != -1) ::close(s_listen);
    s_listen = -1;
}

// The name of the command: "cmd", else the line's first word.
void command_name(const char* line, char* name, size_t cap) {
    if (json_get_str(line, "cmd", name, cap)) return;
    size_t n = 0;
    while (line[n] && line[n] != ' ' && n + 1 < cap) ++n;
    std::memcpy(name, line, n);
    name[n] = '\0';
    while (n > 0 && (name[n - 1] == '\r' || name[n - 1] == ' ')) name[--n] = '\0';
}

void run_command(const char* line) {
    char name[64];
    command_name(line, name, sizeof name);
    const int id = json_get_int(line, "id", 0);
    for (const DebugCommand* c = s_commands; c->name; ++c) {
        if (std::strcmp(c->name, name) != 0) continue;
        ls_suppress_begin();
        c->handler(id, line);
        ls_suppress_end();
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, "unknown command");
}

// After `quit` answered: the reply leaves first (up to 2 s), then the session ends the process
// the normal way; the connection thread is joined by that shutdown, outside any handler.
[[noreturn]] void finish_quit(u64 answered) {
    s_quit_requested = 0;
    if (s_io) {
        std::unique_lock<std::mutex> lock(s_io->mutex);
        s_io->resp_cv.wait_for(lock, std::chrono::seconds(2),
                               [answered] { return s_io->state != 2 || s_io->seq != answered; });
    }
    std::fflush(stdout);
    session_services().end_process("tcp_quit", 0);  // records the exit origin first
    std::_Exit(0);                            // end_process does not return
}

void poll_pending() {
    starvation_watchdog_heartbeat();
    if (!s_io || s_in_command) return;
    char line[8192];
    u64 taken = 0;
    {
        std::lock_guard<std::mutex> lock(s_io->mutex);
        if (s_io->state != 1 || s_io->taken_seq == s_io->seq) return;
        std::snprintf(line, sizeof line, "%s", s_io->req);
        taken = s_io->taken_seq = s_io->seq;
    }
    s_resp_len = 0;
    s_in_command = 1;
    if (line[0]) run_command(line);
    s_in_command = 0;
    {
        std::lock_guard<std::mutex> lock(s_io->mutex);
        if (s_io->state == 1 && s_io->seq == taken) {
            s_io->state = 2;
            s_io->resp_cv.notify_all();
        }
    }
    if (s_quit_requested) finish_quit(taken);
}

}  // namespace

const DebugCommand* debug_server_commands() { return s_commands; }

void debug_server_apply_request(int port) {
    const bool running = s_listen != -1;
    const char* env = psx_env_str("PSX_DEBUG_SERVER");
    const bool on = env && std::strcmp(env, "1") == 0, off = env && std::strcmp(env, "0") == 0;
    const bool want = on || (!off && debug_server_requested());
    if (want && !running) debug_server_init(port);
    if (!want && running) debug_server_shutdown();
}

void debug_server_init(int port) {
    if (s_listen != -1) return;
    if (port > 0) s_port = port;
    s_listen_err = 0;
    debug_probes_arm_from_env();

    s_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s_listen < 0) {
        s_listen_err = errno;
        s_listen = -1;
        std::printf("halcyne: debug server socket() FAILED\n");
        debug_server_shutdown();
        return;
    }
    // Linux never lets two listeners share a port; without this a restart fails while closed
    // connections linger.
    const int one = 1;
    if (::setsockopt(s_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        s_listen_err = errno;
        std::printf("halcyne: debug server exclusive socket option FAILED (%d)\n", s_listen_err);
        close_listen();
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u16>(s_port));
    if (::bind(s_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        s_listen_err = errno;
        std::printf("halcyne: debug server bind(%d) FAILED\n", s_port);
        close_listen();
        debug_server_shutdown();
        return;
    }
    if (::listen(s_listen, 16) != 0) {
        s_listen_err = errno;
        close_listen();
        return;
    }
    std::string why;
    if (!write_token_file(&why)) {
        std::printf("halcyne: debug server token file FAILED (%s)\n", why.c_str());
        close_listen();
        debug_server_shutdown();
        return;
    }
    std::printf("halcyne: debug server LISTENING on 127.0.0.1:%d\n", s_port);
    std::printf("halcyne: debug server token in %s\n", s_token_path.c_str());
    std::fflush(stdout);
    phase_sampler_start_once();

    s_io = new DebugIo();
    s_resp_buf = static_cast<char*>(std::malloc(65536));
    s_resp_cap = s_resp_buf ? 65536 : 0;
    s_resp_len = 0;
    if (!s_resp_buf) {
        debug_server_shutdown();
        return;
    }
    s_io_running = 1;
    try {
        s_io->thread = std::thread(io_thread_main);
    } catch (const std::system_error&) {
        s_io_running = 0;
        debug_server_shutdown();
        return;
    }
    debug_probes_start();
    debug_recorders_install();
    g_psx_debug_hooks.poll = poll_pending;
    g_psx_debug_hooks.server_port = [] { return s_listen != -1 ? s_port : -1; };
}

void debug_server_shutdown() {
    s_io_running = 0;
    if (s_io && s_io->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s_io->mutex);
            s_io->resp_cv.notify_all();
        }
        s_io->thread.join();
    }
    g_psx_debug_hooks.poll = nullptr;
    g_psx_debug_hooks.server_port = PsxDebugHooks{}.server_port;
    debug_recorders_remove();
    close_listen();
    if (s_client != -1) ::close(s_client);
    s_client = -1;
    delete s_io;
    s_io = nullptr;
    std::free(s_resp_buf);
    s_resp_buf = nullptr;
    s_resp_len = s_resp_cap = 0;
    if (!s_token_path.empty()) {
        ::unlink(s_token_path.c_str());
        s_token_path.clear();
    }
    std::memset(s_token, 0, sizeof s_token);
}

void debug_server_get_status(int* running, int* port, int* last_error) {
    if (running) *running = s_listen != -1 ? 1 : 0;
    if (port) *port = s_port;
    if (last_error) *last_error = s_listen_err;
}

int debug_server_is_connected() { return s_client != -1 ? 1 : 0; }

void debug_server_set_cpu(CPUState* cpu) {
    s_cpu = cpu;
    debug_cpu_ptr = cpu;
    if (cpu) guest_cycle_profile_install();
}

u32 debug_guest_ra() { return s_cpu ? s_cpu->gpr[31] : 0; }
u32 debug_guest_sp() { return s_cpu ? s_cpu->gpr[29] : 0; }

const char* debug_server_token_path() { return s_token_path.c_str(); }

bool debug_token_matches(const char* text) {
    if (!s_token[0] || !text) return false;
    // Every byte is looked at whatever differs, so the time taken tells nothing of the token.
    const size_t len = std::strlen(text);
    unsigned diff = len != 32 ? 1u : 0u;
    for (size_t i = 0; i < 32; ++i)
        diff |= static_cast<unsigned char>(s_token[i]) ^ static_cast<unsigned char>(i < len ? text[i] : 0);
    return diff == 0;
}
