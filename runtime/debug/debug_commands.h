// The handlers of the debug command table, by family; each takes the request's id and line and
// appends its reply (debug_server.h).
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

// Guest memory and registers.
void handle_read_ram(int id, const char* line);
void handle_mem_words(int id, const char* line);
void handle_write_ram(int id, const char* line);
void handle_write_bulk(int id, const char* line);
void handle_get_registers(int id, const char* line);
// Writes guest memory from the request's own fields; null on success, else the error text.
const char* debug_bulk_write(const char* line);

// Input injection and host control.
void handle_press(int id, const char* line);
void handle_set_input(int id, const char* line);
void handle_clear_input(int id, const char* line);
void handle_input_route_stop(int id, const char* line);
void handle_input_route_clear(int id, const char* line);
void handle_input_route_status(int id, const char* line);
void handle_host_mouse(int id, const char* line);
void handle_host_button(int id, const char* line);
void handle_host_key(int id, const char* line);
void handle_host_pause(int id, const char* line);
void handle_menu_host(int id, const char* line);
void handle_debug_key(int id, const char* line);
void handle_runtime_menu(int id, const char* line);

// Run control and the frame records.
void handle_pause(int id, const char* line);
void handle_continue(int id, const char* line);
void handle_step(int id, const char* line);
void handle_run_to_frame(int id, const char* line);
void handle_frame(int id, const char* line);
void handle_record_frame(int id, const char* line);
void handle_record_reads_dump(int id, const char* line);
void handle_record_frame_dump(int id, const char* line);
void handle_get_frame(int id, const char* line);
void handle_history(int id, const char* line);
void handle_first_failure(int id, const char* line);
void handle_get_snapshots(int id, const char* line);
// Whether record `seq` of a ring that has written `total` records into `capacity` slots is still
// held.
bool debug_ring_holds(u64 seq, u64 total, u64 capacity);
// The oldest record number such a ring still holds.
u64 debug_ring_oldest(u64 total, u64 capacity);
// The window of its last `want` records, oldest first: returns the first number and sets `*n` to
// the window's length (at most want, total and capacity).
u64 debug_ring_last(u64 total, u64 capacity, u64 want, u64* n);

// Address fields: hexadecimal text, "0x" optional; false when the field is missing.
bool debug_field_hex(const char* line, const char* key, u32* out);
// Number fields read as text and converted in base 0; false when the field is missing.
bool debug_field_base0(const char* line, const char* key, u64* out);

// Status and feature switches.
void handle_status_ping(int id, const char* line);
void handle_savestate_status(int id, const char* line);
void handle_snapshot_status(int id, const char* line);
void handle_rewind_status(int id, const char* line);
void handle_overlay_status(int id, const char* line);
void handle_turbo_state(int id, const char* line);
void handle_perf(int id, const char* line);
void handle_pace_state(int id, const char* line);
void handle_game_options(int id, const char* line);
void handle_xlate(int id, const char* line);
void handle_latency(int id, const char* line);
void handle_lockstep(int id, const char* line);
void handle_lockstep_func(int id, const char* line);
void handle_netplay_status(int id, const char* line);
void handle_idle_skip(int id, const char* line);
void handle_vsync_query_hle(int id, const char* line);
void handle_data_shards(int id, const char* line);
void handle_warm_cd_route(int id, const char* line);
void handle_kernel_bless(int id, const char* line);
void handle_bios_info(int id, const char* line);
void handle_host_launch_timings(int id, const char* line);
void handle_mod_counters(int id, const char* line);
void handle_mod_cmd(int id, const char* line);
// Guest inspection: GTE registers, snapshot regions and the RAM the frame history kept, event
// control blocks, the saved-register trace, event stepping and the panels' pictures.
void handle_gte_state(int id, const char* line);
void handle_set_snapshot(int id, const char* line);
void handle_read_frame_ram(int id, const char* line);
void handle_evcb_snapshot(int id, const char* line);
void handle_evcb_walk_dump(int id, const char* line);
void handle_sreg_trace_find(int id, const char* line);
void handle_overlay_native_event_granularity(int id, const char* line);
void handle_overlay_image(int id, const char* line);
// Session control: save-state requests, the turbo flag, the input route, the capture mark.
void handle_savestate(int id, const char* line);
void handle_turbo(int id, const char* line);
void handle_input_route_append(int id, const char* line);
void handle_input_route_start(int id, const char* line);
void handle_capture_mark(int id, const char* line);
void handle_resident_events(int id, const char* line);
void handle_resident_status(int id, const char* line);
void handle_func_override(int id, const char* line);
extern int s_turbo_enabled;  // the debug turbo flag

// The dispatch trace, unknown dispatches and segment misses.
void handle_fntrace_clear(int id, const char* line);
void handle_fntrace_arm_clear(int id, const char* line);
void handle_fntrace_armed(int id, const char* line);
void handle_fntrace_dump(int id, const char* line);
void handle_unknown_dispatch_log(int id, const char* line);
void handle_segment_misses(int id, const char* line);
void handle_dispatch_stats(int id, const char* line);
void handle_dispatch_check(int id, const char* line);
void handle_dispatch_tail(int id, const char* line);

// The dirty-RAM interpreter: statistics, the break, logs, the freeze, probes and watches.
void handle_dirty_ram_stats(int id, const char* line);
void handle_dirty_ram_unsupported(int id, const char* line);
void handle_dirty_break_state(int id, const char* line);
void handle_dirty_break_clear(int id, const char* line);
void handle_dirty_insn_log(int id, const char* line);
void handle_dirty_flow_log(int id, const char* line);
void handle_dirty_block_log(int id, const char* line);
void handle_dirty_insn_dump_file(int id, const char* line);
void handle_dirty_block_dump_file(int id, const char* line);
void handle_dirty_insn_gate(int id, const char* line);
void handle_insn_freeze(int id, const char* line);
void handle_insn_freeze_status(int id, const char* line);
void handle_insn_freeze_target(int id, const char* line);
void handle_insn_freeze_snapshot(int id, const char* line);
void handle_xprobe(int id, const char* line);
void handle_xprobe_arm(int id, const char* line);
void handle_xprobe_watch(int id, const char* line);
void handle_callret_watch(int id, const char* line);
void handle_ra_load_watch(int id, const char* line);
void handle_s3_smear_watch(int id, const char* line);

// Interrupts, contexts and BIOS calls.
void handle_irq_state(int id, const char* line);
void handle_imask_trace(int id, const char* line);
void handle_irqctx_ring(int id, const char* line);
void handle_thread_ctx_ring(int id, const char* line);
void handle_evcb_walk_stats(int id, const char* line);
void handle_chain_trace(int id, const char* line);
void handle_bioscall_dump(int id, const char* line);
void handle_hle_dump(int id, const char* line);

// Thread-switch and restore traces.
void handle_thread_trace_clear(int id, const char* line);
void handle_restore_trace_clear(int id, const char* line);
void handle_thread_trace(int id, const char* line);
void handle_restore_trace(int id, const char* line);
void handle_restore_trace_window(int id, const char* line);

// Function rings and the saved-register trace.
void handle_fn_stats(int id, const char* line);
void handle_fn_clear(int id, const char* line);
void handle_fn_disable(int id, const char* line);
void handle_fn_filter(int id, const char* line);
void handle_fn_entry_tail(int id, const char* line);
void handle_fn_entry_dump(int id, const char* line);
void handle_fn_exit_dump(int id, const char* line);
void handle_call_focus_reset(int id, const char* line);
void handle_call_focus_stats(int id, const char* line);
void handle_call_focus_dump(int id, const char* line);
void handle_sreg_trace_clear(int id, const char* line);
void handle_sreg_trace_stats(int id, const char* line);
void handle_sreg_trace_dump(int id, const char* line);

// Probes, the cycle watch, guest TTY and VRAM transfers.
void handle_probe_clear(int id, const char* line);
void handle_probe_trace(int id, const char* line);
void handle_pc_probe_clear(int id, const char* line);
void handle_pc_probe_dump(int id, const char* line);
void handle_cyc_watch_clear(int id, const char* line);
void handle_cyc_watch_dump(int id, const char* line);
void handle_guest_tty_dump(int id, const char* line);
void handle_a0_history(int id, const char* line);
void handle_c0_history(int id, const char* line);

// Memory-write stores, trace ranges, watchpoint removal, read and register-access traces.
void handle_wtrace_clear(int id, const char* line);
void handle_wtrace_del(int id, const char* line);
void handle_wtrace_disarm_all(int id, const char* line);
void handle_wtrace_ranges(int id, const char* line);
void handle_wtrace_stats(int id, const char* line);
void handle_wtrace_dump(int id, const char* line);
void handle_wtrace_all_reset(int id, const char* line);
void handle_wtrace_all_stats(int id, const char* line);
void handle_wtrace_all_dump(int id, const char* line);
void handle_wtrace_boot_clear(int id, const char* line);
void handle_wtrace_boot_stats(int id, const char* line);
void handle_wtrace_boot_dump(int id, const char* line);
void handle_wtrace_boot_summary(int id, const char* line);
void handle_wtrace_trans_reset(int id, const char* line);
void handle_wtrace_trans_stats(int id, const char* line);
void handle_wtrace_trans_dump(int id, const char* line);
void handle_unwatch(int id, const char* line);
// Arming: trace ranges, the PC probe list, the cycle watch, watchpoints, the function trace and
// the dirty-code break.
void handle_wtrace_range(int id, const char* line);
void handle_wtrace_add(int id, const char* line);
void handle_rtrace_arm(int id, const char* line);
void handle_pc_probe_arm(int id, const char* line);
void handle_cyc_watch(int id, const char* line);
void handle_watch(int id, const char* line);
void handle_fntrace_arm(int id, const char* line);
void handle_dirty_break_range(int id, const char* line);
void handle_rtrace_clear(int id, const char* line);
void handle_rtrace_stats(int id, const char* line);
void handle_rtrace_ranges(int id, const char* line);
void handle_rtrace_dump(int id, const char* line);
void handle_mmio_clear(int id, const char* line);
void handle_mmio_dump(int id, const char* line);

// The CD-ROM drive, its timing and read log, the disc tray and the load pacing.
void handle_cdrom_state(int id, const char* line);
void handle_cdrom_trace_dump(int id, const char* line);
void handle_cdrom_trace_clear(int id, const char* line);
void handle_cdrom_command_history(int id, const char* line);
void handle_cdrom_command_history_clear(int id, const char* line);
void handle_cdrom_sector_history(int id, const char* line);
void handle_cdrom_sector_history_clear(int id, const char* line);
void handle_cdrom_sector_dump(int id, const char* line);
void handle_cdrom_timing(int id, const char* line);
void handle_cdrom_timing_dump(int id, const char* line);
void handle_cdrom_bursts(int id, const char* line);
void handle_cdrom_instant_rate(int id, const char* line);
void handle_cd_overwrite(int id, const char* line);
void handle_cd_read_log(int id, const char* line);
void handle_cd_reinsert(int id, const char* line);
void handle_disc_select(int id, const char* line);
void handle_disc_tray_log(int id, const char* line);
void handle_turbo_loads(int id, const char* line);
void handle_turbo_audio_sink(int id, const char* line);
void handle_load_transitions(int id, const char* line);

// DMA, root counters and video timing, MDEC and movies.
void handle_dma_state(int id, const char* line);
void handle_dma_trace_dump(int id, const char* line);
void handle_dma_trace_clear(int id, const char* line);
void handle_dma_cdrom_history(int id, const char* line);
void handle_dma_hold_stats(int id, const char* line);
void handle_dma_hold_ring(int id, const char* line);
void handle_timers_state(int id, const char* line);
void handle_cycles_to_next_event(int id, const char* line);
void handle_vblank_rate(int id, const char* line);
void handle_mdec_state(int id, const char* line);
void handle_mdec_trace(int id, const char* line);
void handle_mdec_trace_clear(int id, const char* line);
void handle_fmv_state(int id, const char* line);
void handle_fmv_chroma(int id, const char* line);

// GPU inspection.
void handle_gpu_state(int id, const char* line);
void handle_gpu_ring_stats(int id, const char* line);
void handle_gpu_opcodes(int id, const char* line);
void handle_gpu_frame_dump(int id, const char* line);
void handle_gp1_dump(int id, const char* line);
void handle_get_quads(int id, const char* line);
void handle_capture_quads(int id, const char* line);

// Serial port and pads.
void handle_sio_state(int id, const char* line);
void handle_pad_status(int id, const char* line);
void handle_sio_trace(int id, const char* line);
void handle_sio_irq_dump(int id, const char* line);
void handle_sio_pc_trace(int id, const char* line);
void handle_sio_burst_stats(int id, const char* line);
void handle_sio_arm_audit(int id, const char* line);
void handle_sio_ctrl_reg_clear(int id, const char* line);
// Windows of the serial port's traces around one byte.
void handle_sio_trace_window(int id, const char* line);
void handle_sio_irq_window(int id, const char* line);
void handle_sio_ctrl_reg_window(int id, const char* line);
void handle_sio_ctrl_reg_trace(int id, const char* line);
void handle_sio_pc_window(int id, const char* line);
// The serial port's control-register trace: record n in slot n mod the capacity.
inline constexpr u32 k_sio_ctrl_reg_trace_cap = 65536;
struct DebugSioCtrlRegRecord {
    u64 seq;
    u32 pc, func, value, byte_seq, cpu_pc, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask;
    u8 width, in_exc, ctr;
};
extern DebugSioCtrlRegRecord s_sio_ctrl_reg_trace[k_sio_ctrl_reg_trace_cap];
extern u64 s_sio_ctrl_reg_trace_seq;

// The sound processor.
void handle_spu_status(int id, const char* line);
void handle_spu_voices(int id, const char* line);
void handle_spu_ram(int id, const char* line);
void handle_spu_events(int id, const char* line);
void handle_spu_events_reset(int id, const char* line);
void handle_audio_events(int id, const char* line);
void handle_audio_stats(int id, const char* line);
void handle_audio_wav(int id, const char* line);
struct AudioTraceEvent;
struct AudioTraceStats;
// What the audio commands read of the audio trace; null puts the trace's own functions back.
struct DebugAudioSources {
    u32 (*events_get)(AudioTraceEvent* out, u32 max);
    u64 (*events_total)();
    void (*stats)(AudioTraceStats* out);
    u32 (*tap_rate)(u32 tap);
    i64 (*dump_wav)(u32 tap, const char* path, i64 start, i64 count);
};
void debug_audio_set_sources(const DebugAudioSources* sources);

// Renderer switches.
void handle_gl_texwin_batch(int id, const char* line);
void handle_gl_wide_fast(int id, const char* line);
void handle_accurate_blending(int id, const char* line);
void handle_gl_ws_ablate(int id, const char* line);
void handle_dithering(int id, const char* line);
void handle_post_aa(int id, const char* line);
void handle_texture_filter(int id, const char* line);
void handle_texture_lod(int id, const char* line);
void handle_scanline(int id, const char* line);
void handle_bloom(int id, const char* line);
void handle_render_pass_refuse(int id, const char* line);

// Widescreen tuning.
void handle_ws_dome(int id, const char* line);
void handle_ws_dome_probe(int id, const char* line);
void handle_ws_far_threshold(int id, const char* line);
void handle_ws_dbg_stretch(int id, const char* line);
void handle_ws_backdrop_stretch(int id, const char* line);
void handle_ws_backdrop_margin(int id, const char* line);
void handle_ws_backdrop_ring(int id, const char* line);
void handle_ws_nw(int id, const char* line);
void handle_ws_tag_stats(int id, const char* line);
void handle_quorl_freshfix(int id, const char* line);

// Widescreen diagnostics, trace ring dumps, renderer statistics and dump arming.
void handle_ws_census(int id, const char* line);
void handle_ws_hud_mode(int id, const char* line);
void handle_ws_margin(int id, const char* line);
void handle_ws_aspect_cone_site(int id, const char* line);
void handle_ws_ui_groups(int id, const char* line);
void handle_present_ring(int id, const char* line);
void handle_gl_present_ring(int id, const char* line);
void handle_gl_coh_ring(int id, const char* line);
void handle_gpu_timeline(int id, const char* line);
void handle_pgxp_miss_ring(int id, const char* line);
void handle_frame_wall_ring(int id, const char* line);
void handle_frame_fingerprint(int id, const char* line);
void handle_nclip_stats(int id, const char* line);
void handle_frame_perf(int id, const char* line);
void handle_stereo_stats(int id, const char* line);
void handle_stereo_dump(int id, const char* line);
void handle_render_pass_dump(int id, const char* line);

// Precision geometry and the GTE's diagnostic rings.
void handle_pgxp(int id, const char* line);
void handle_geom_correction(int id, const char* line);
void handle_pgxp_shadow(int id, const char* line);
void handle_pgxp_store_ring(int id, const char* line);
void handle_pgxp_tri_ring(int id, const char* line);
void handle_gte_ring_dump(int id, const char* line);
void handle_gte_latch_dump(int id, const char* line);
void handle_gte_intpl_dump(int id, const char* line);
void handle_gte_frame_stats(int id, const char* line);

// The hardware event ring's file dump, the host span ring and the host profile.
void handle_event_ring_dump(int id, const char* line);
void handle_host_span_ring(int id, const char* line);
void handle_host_profile(int id, const char* line);

// The OpenXR session: status, views, input, hands and the enable/recentre request.
void handle_openxr_stats(int id, const char* line);
void handle_openxr_views(int id, const char* line);
void handle_openxr_input(int id, const char* line);
void handle_openxr_hands(int id, const char* line);
void handle_openxr_control(int id, const char* line);
struct PsxOpenXrStats;
struct PsxOpenXrInputSnapshot;
struct PsxOpenXrHands;
// What the OpenXR commands read and call; null puts the layer's own functions back.
struct DebugOpenXrSources {
    void (*stats)(PsxOpenXrStats* out);
    void (*input)(PsxOpenXrInputSnapshot* out);
    int (*hands)(PsxOpenXrHands* out);
    void (*recenter)();
    int (*enable)(int enable);
};
void debug_openxr_set_sources(const DebugOpenXrSources* sources);

// The memory cards: images, hand-offs, transactions, reads, data writes and the card-manager
// trace.
void handle_mc_status(int id, const char* line);
void handle_card_buffer_dump(int id, const char* line);
void handle_card_handoff(int id, const char* line);
void handle_card_txn_dump(int id, const char* line);
void handle_card_read_summary(int id, const char* line);
void handle_card_read_summary_reset(int id, const char* line);
void handle_card_data_writes(int id, const char* line);
void handle_card_data_writes_reset(int id, const char* line);
void handle_card_mgr_trace(int id, const char* line);
void handle_card_mgr_clear(int id, const char* line);
void handle_card_trace_dump(int id, const char* line);
inline constexpr u32 k_card_mgr_trace_cap = 65536;
inline constexpr u32 k_card_mgr_watch_words = 24;
// One call of the game's card manager; `seq` is the record's own number.
struct DebugCardMgrRecord {
    u64 seq;
    u32 source, repeat, frame, func, pc, ra, a0, a1, a2, a3, v0, t0, t1;
    u32 watched[k_card_mgr_watch_words];
};
extern DebugCardMgrRecord s_card_mgr_trace[k_card_mgr_trace_cap];
extern u64 s_card_mgr_trace_seq;

// One record of the frame history, as the frame recorder writes it: 920 bytes, the record of
// frame f in slot f mod the ring's capacity.
struct DebugFrameHistory {
    u32 frame;
    i32 verify_pass;  // -1: not verified
    i32 diff_count;   // 0: no verifier runs
    u32 gpr[32];
    u32 hi, lo;
    u32 cop0_sr, cop0_cause, cop0_epc, i_stat, i_mask;
    u16 disp_x, disp_y, disp_w, disp_h;
    u8 disp_disabled;
    u16 pad_buttons, sio_stat, sio_ctrl;
    u32 dispatch_count;
    u64 total_dispatches;  // the host frame counter when it was recorded
    u8 reserved0[32];
    char last_func[32];
    u32 snapshot_addrs[4];
    u8 snapshot_bytes[4][128];  // of each active snapshot region, else zeros
    u8 reserved1[128];
};
static_assert(sizeof(DebugFrameHistory) == 920, "the frame history ring's record size");
// The slot of frame `frame` (its record may hold an older frame); null before the ring exists.
const DebugFrameHistory* debug_frame_history_slot(u64 frame);
// Records the next frame; the frame recorder's only way in.
void debug_frame_history_append(const DebugFrameHistory& record);

// Display timing, video set-up, screenshots, present images and the history rings.
void handle_display_timing(int id, const char* line);
void handle_display_ring_stats(int id, const char* line);
void handle_disp_ring(int id, const char* line);
void handle_sp_ring(int id, const char* line);
void handle_video_info(int id, const char* line);
void handle_frame_timeseries(int id, const char* line);
void handle_frame_range(int id, const char* line);
void handle_present_shot_seq(int id, const char* line);
void handle_present_image_ring_stats(int id, const char* line);
// The display ring of the frame recorder; its pixels exist once the recorder allocated them.
inline constexpr u32 k_disp_ring_slots = 64;
struct GpuDisplayInfo;
struct DebugDisplayRingSlot {
    u32 frame;
    u8 valid;
    u16 display_x, display_y, width, height;
    u8 disabled, depth24;
    u8* vram;  // this slot's 1 MiB copy in s_disp_ring_px
};
extern DebugDisplayRingSlot s_disp_ring[k_disp_ring_slots];
extern u8* s_disp_ring_px;

// Renderer and presentation status.
void handle_gl_interp(int id, const char* line);
void handle_batch_sites(int id, const char* line);
void handle_dynres(int id, const char* line);
void handle_frame_gen(int id, const char* line);
void handle_render_thread(int id, const char* line);
void handle_vk_perf(int id, const char* line);
void handle_hd_uploads(int id, const char* line);
void handle_fmv_hd(int id, const char* line);
void handle_render_pass_stats(int id, const char* line);

// Where "render_pass_stats" reads the statistics record; null puts the render passes' own back.
void debug_render_pass_set_source(void (*stats)(RenderPassStats* out));

// The phase sampler's profiles, freeze and fault diagnosis, and the native code pipeline.
void handle_phase_profile(int id, const char* line);
void handle_phase_hot(int id, const char* line);
void handle_stack_profile(int id, const char* line);
void handle_ce_profile(int id, const char* line);
void handle_freeze_check(int id, const char* line);
void handle_irq_exc_stats(int id, const char* line);
void handle_d44_ring(int id, const char* line);
void handle_devtrace_ctl(int id, const char* line);
void handle_devtrace_dump(int id, const char* line);
void handle_parity_ctl(int id, const char* line);
void handle_parity_dump(int id, const char* line);
void handle_capture_freeze(int id, const char* line);
void handle_event_ring_clear(int id, const char* line);
void handle_event_ring_tail(int id, const char* line);
void handle_synth_recurse(int id, const char* line);
extern u32 g_capture_freeze_frame;  // the frame "capture_freeze" marks; 0 none
void handle_overlay_rescan(int id, const char* line);
void handle_overlay_capture_dump(int id, const char* line);
void handle_overlay_cps_probe(int id, const char* line);
void handle_overlay_native_block(int id, const char* line);
void handle_overlay_native_on(int id, const char* line);
void handle_overlay_native_off(int id, const char* line);
void handle_overlay_fp_dump(int id, const char* line);
void handle_overlay_shadow_detail(int id, const char* line);
void handle_overlay_shadow_dump(int id, const char* line);
void handle_overlay_diff_on(int id, const char* line);
void handle_overlay_diff_off(int id, const char* line);
void handle_overlay_irq_ratelimit(int id, const char* line);
void handle_overlay_irq_suppress_on(int id, const char* line);
void handle_overlay_irq_suppress_off(int id, const char* line);
void handle_overlay_native_ring(int id, const char* line);
void handle_overlay_candidates(int id, const char* line);
void handle_overlay_loader_status(int id, const char* line);
void handle_overlay_dump(int id, const char* line);
void handle_overlay_static_entries(int id, const char* line);
void handle_autocompile_run(int id, const char* line);
void handle_autocompile_status(int id, const char* line);

// The frame trace; captures of the displayed picture, the renderers' buffers and VRAM; the video,
// resolution, texture-pack, post-effect, window and aspect commands.
void handle_frame_trace(int id, const char* line);
void handle_screenshot_file(int id, const char* line);
void handle_screenshot(int id, const char* line);
void handle_screenshot_hires(int id, const char* line);
void handle_wide_shot(int id, const char* line);
void handle_screenshot_wide_hires(int id, const char* line);
void handle_wide_full(int id, const char* line);
void handle_dump_buffer(int id, const char* line);
void handle_host_osd_shot(int id, const char* line);
void handle_present_shot(int id, const char* line);
void handle_display_ring_get(int id, const char* line);
void handle_display_ring_aux(int id, const char* line);
void handle_present_image_ring_get(int id, const char* line);
void handle_vram_peek(int id, const char* line);
void handle_gl_fbo_peek(int id, const char* line);
void handle_gl_vram_diff(int id, const char* line);
void handle_video_set(int id, const char* line);
void handle_dynres_force(int id, const char* line);
void handle_dynres_check(int id, const char* line);
void handle_hd_textures(int id, const char* line);
void handle_post_shader(int id, const char* line);
void handle_window_size(int id, const char* line);
void handle_display_aspect(int id, const char* line);
void handle_ws_aspect(int id, const char* line);
