// Every piece of device state survives a save and a load: the walk is saved, then each field in
// turn is disturbed and the state loaded again, and every field of every device must read as it
// did at the save. A field the snapshots forget stays disturbed and names itself. Fields that are
// not machine state (statistics, host caches, diagnostics) stand in the table with the reason, so
// a new field has to be placed on one side or the other; the structures' members are checked
// against their size so a member added without a row fails too.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/icache.h"
#include "runtime/bus/irq.h"
#include "runtime/devices/dma_internal.h"
#include "runtime/devices/mdec_internal.h"
#include "runtime/devices/sio_internal.h"
#include "runtime/devices/spu_internal.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/savestate/test/state_machine.h"

using namespace state_test;
using namespace cdrom_internal;
using namespace spu_internal;

namespace {

// One field: `count` elements of `bytes` bytes, `stride` apart (a member of every element of an
// array of structures). `not_state` says why a field is not saved; null for machine state.
struct Field {
    const char* device;
    std::string name;
    // Points into the live machine and owns nothing. Reading or changing a row therefore acts on
    // the current state, and a row stays good just as long as the object it points into stays
    // where it is.
    u8* at;
    // Element i occupies `bytes` bytes from at + i * stride. align is the alignment of the
    // innermost element type and serves covers alone, to tell padding from an unlisted member.
    size_t bytes, count, stride, align;
    const char* not_state;
};

// Turns a variable of any rank into one row: a u16 x[2][3] gives six elements of 2 bytes, 2 apart,
// and a scalar gives one. v has to be a real array to be covered whole, since for a pointer T is
// the pointer type and the row would watch the pointer alone, as the rows for mdec.params and
// mdec.output do.
template <typename T>
Field field(const char* device, const char* name, T& v, const char* not_state = nullptr) {
    using E = std::remove_all_extents_t<T>;
    return {device, name, reinterpret_cast<u8*>(&v), sizeof(E), sizeof(T) / sizeof(E), sizeof(E), alignof(E),
            not_state};
}
// The member `m` of every element of the array `a`.
#define F(dev, v, ...) field(dev, #v, v, ##__VA_ARGS__)
// a must be an array of structures, because its declared type with the extents removed supplies
// the structure whose member is taken. The ## before __VA_ARGS__ drops the comma when no reason is
// passed.
#define FM(dev, a, m, ...) member(dev, #a "[]." #m, a, &std::remove_all_extents_t<decltype(a)>::m, ##__VA_ARGS__)

// Unlike field, this does not split an array member: bytes is the size of the whole member and
// count is the number of structures. Eight structures with a u16 d[4] give eight elements of 8
// bytes, sizeof(S) apart, while align stays that of u16.
template <typename S, size_t N, typename M>
Field member(const char* device, const char* name, S (&a)[N], M S::*m, const char* not_state = nullptr) {
    using E = std::remove_all_extents_t<M>;
    Field f{device, name, reinterpret_cast<u8*>(&(a[0].*m)), sizeof(M), N, sizeof(S), alignof(E), not_state};
    return f;
}

// Any non-null reason keeps a row out of the restore check, whatever its text says; the row still
// counts in covers. Moving a field from one side to the other is a matter of adding or removing
// this argument.
const char* const k_stat = "statistics";
const char* const k_diag = "diagnostic record";
const char* const k_host = "host configuration or host-side cache";
const char* const k_ws = "widescreen presentation bookkeeping, reset on a restore";

// cpu is taken by reference because the rows point into it: it has to be the same object that the
// loads write to. The order of the rows is also the order in which the test disturbs them.
// Variables outside the structures given to covers have no size check, so a new one needs its row
// added here by hand.
std::vector<Field> device_fields(CPUState& cpu) {
    std::vector<Field> t;
    auto add = [&](std::initializer_list<Field> l) { t.insert(t.end(), l); };
    // ---- CPU and GTE (the GTE's registers are the coprocessor 2 words) ----
    add({F("cpu", cpu.gpr), F("cpu", cpu.pc), F("cpu", cpu.hi), F("cpu", cpu.lo), F("cpu", cpu.cop0),
         F("gte", cpu.cop2_data), F("gte", cpu.cop2_ctrl), F("cpu", cpu.muldiv_ready_cycle),
         F("gte", cpu.gte_ready_cycle), F("cpu", cpu.load_latency), F("cpu", cpu.load_latency_sink),
         F("cpu", cpu.load_countdown_reg), F("cpu", cpu.prev_pending_load_reg), F("cpu", cpu.pending_load_reg),
         F("cpu", cpu.pending_load_latency)});
    // ---- Memories, interrupts, caches ----
    t.push_back({"ram", "main RAM", memory_get_ram_ptr(), 1, memory_get_ram_bytes(), 1, 1, nullptr});
    // RAM and scratchpad are reached through pointers, so their rows are written out; F would
    // measure the pointer. One-byte elements make disturb change every byte of them.
    t.push_back({"ram", "scratchpad", memory_get_scratchpad_ptr(), 1, 1024, 1, 1, nullptr});
    add({F("irq", i_stat), F("irq", i_mask), F("irq", cycles_since_vblank), F("icache", g_psx_icache_tv),
         F("dirty", dirty_ram_bitmap)});
    // ---- GPU ----
    add({F("gpu", vram), F("gpu", texpage_x), F("gpu", texpage_y), F("gpu", semi_transparency),
         F("gpu", texpage_colors), F("gpu", dither_enabled), F("gpu", draw_to_display), F("gpu", texture_disable),
         F("gpu", texture_window_value), F("gpu", set_mask_bit), F("gpu", check_mask_bit), F("gpu", rect_flip_x),
         F("gpu", rect_flip_y), F("gpu", interlace_field), F("gpu", reverse_flag), F("gpu", draw_area_left),
         F("gpu", draw_area_top), F("gpu", draw_area_right), F("gpu", draw_area_bottom), F("gpu", draw_offset_x),
         F("gpu", draw_offset_y), F("gpu", hres1), F("gpu", hres2), F("gpu", vres), F("gpu", video_mode),
         F("gpu", display_depth), F("gpu", vertical_interlace), F("gpu", display_disabled), F("gpu", irq1_flag),
         F("gpu", dma_direction), F("gpu", lcf), F("gpu", display_area_x), F("gpu", display_area_y),
         F("gpu", h_display_x1), F("gpu", h_display_x2), F("gpu", v_display_y1), F("gpu", v_display_y2),
         F("gpu", gpuread_latch), F("gpu", gp0_state), F("gpu", gp0_cmd_buf), F("gpu", gp0_words_collected),
         F("gpu", gp0_words_needed), F("gpu", gp0_next_source_addr), F("gpu", gp0_cmd_source_addr),
         F("gpu", polyline_color), F("gpu", polyline_prev_c), F("gpu", polyline_prev_x), F("gpu", polyline_prev_y),
         F("gpu", polyline_semi_trans), F("gpu", polyline_has_prev), F("gpu", vram_write_x), F("gpu", vram_write_y),
         F("gpu", vram_write_w), F("gpu", vram_write_h), F("gpu", vram_write_col), F("gpu", vram_write_row),
         F("gpu", vram_write_remaining), F("gpu", vram_read_active), F("gpu", vram_read_x), F("gpu", vram_read_y),
         F("gpu", vram_read_w), F("gpu", vram_read_h), F("gpu", vram_read_col), F("gpu", vram_read_row),
         F("gpu", s_d24_upload_x1), F("gpu", s_d24_present_hold), F("gpu", s_d24_prev_disp_h),
         F("gpu", s_d24_present_skip)});
    // Rows with a reason are neither disturbed nor compared, so a load may leave them at any
    // value. vram_write_pixels stands here although the other vram_write fields above are machine
    // state: the prefix of a name does not decide its side.
    add({F("gpu", vram_write_pixels, k_ws), F("gpu", ws_fb_base, k_ws), F("gpu", ws_fb_n, k_ws),
         F("gpu", gpustat_poll_count, "status-poll heuristic of the host, counts afresh"),
         F("gpu", gp0_write_count, k_stat), F("gpu", gp0_opcode_count, k_stat), F("gpu", gp0_nop_count, k_stat),
         F("gpu", gp0_fill_count, k_stat), F("gpu", gp0_draw_count, k_stat), F("gpu", gp0_env_count, k_stat),
         F("gpu", gp0_copy_count, k_stat), F("gpu", gp1_unknown_count, k_stat), F("gpu", g_doff_min_this, k_ws),
         F("gpu", g_doff_max_this, k_ws), F("gpu", g_doff_cnt_this, k_ws), F("gpu", g_doff_min_last, k_ws),
         F("gpu", g_doff_max_last, k_ws), F("gpu", g_doff_cnt_last, k_ws), F("gpu", s_bg_phase_frame, k_ws),
         F("gpu", s_bg_phase_over, k_ws), F("gpu", s_pollhack_vblanks, k_stat), F("gpu", a0_capture_slot, k_diag),
         F("gpu", c0_capture_slot_fwd, k_diag), F("gpu", sq_cap_armed, k_diag)});
    // ---- Root counters ----
    add({FM("timers", timers, count), FM("timers", timers, mode), FM("timers", timers, target),
         FM("timers", timers, toggle), FM("timers", timers, irq_done), FM("timers", timers, hold),
         F("timers", timer_frac), F("timers", g_timer_irq_fired, k_stat)});
    // ---- DMA ----
    add({FM("dma", s_dma.channels, madr), FM("dma", s_dma.channels, bcr), FM("dma", s_dma.channels, chcr),
         F("dma", s_dma.dpcr), F("dma", s_dma.dicr), FM("dma", s_dma.mdec_async, active),
         FM("dma", s_dma.mdec_async, started), FM("dma", s_dma.mdec_async, total_words),
         FM("dma", s_dma.mdec_async, remaining_words), FM("dma", s_dma.mdec_async, cycles_accum),
         FM("dma", s_dma.mdec_async, start_address), F("dma", s_dma.cdrom_async.active),
         F("dma", s_dma.cdrom_async.started), F("dma", s_dma.cdrom_async.total_words),
         F("dma", s_dma.cdrom_async.remaining_words), F("dma", s_dma.cdrom_async.cycles_accum),
         F("dma", s_dma.cdrom_async.start_address), FM("dma", s_dma.delayed_complete, pending),
         FM("dma", s_dma.delayed_complete, words), FM("dma", s_dma.delayed_complete, cycles_left),
         F("dma", gpu_linked_list.active), F("dma", gpu_linked_list.phase), F("dma", gpu_linked_list.emit),
         F("dma", gpu_linked_list.aborted), F("dma", gpu_linked_list.start_address),
         F("dma", gpu_linked_list.node_address), F("dma", gpu_linked_list.next_address),
         F("dma", gpu_linked_list.node_words), F("dma", gpu_linked_list.word_index),
         F("dma", gpu_linked_list.countdown), F("dma", gpu_linked_list.nodes_walked),
         F("dma", gpu_linked_list.node_limit), F("dma", gpu_linked_list.words_walked),
         F("dma", gpu_linked_list.ot_rank)});
    // ---- MDEC ----
    add({F("mdec", mdec.command), F("mdec", mdec.expected_halfwords), F("mdec", mdec.input_count),
         F("mdec", mdec.params, "buffer pointer (its contents are saved)"),
         F("mdec", mdec.params_capacity, "buffer capacity"), F("mdec", mdec.output, "buffer pointer (its contents are saved)"),
         F("mdec", mdec.output_size), F("mdec", mdec.output_pos), F("mdec", mdec.output_capacity, "buffer capacity"),
         F("mdec", mdec.luma_quant), F("mdec", mdec.chroma_quant), F("mdec", mdec.idct_scale),
         F("mdec", mdec.output_bit15), F("mdec", mdec.output_signed), F("mdec", mdec.output_depth),
         F("mdec", mdec.current_block), F("mdec", mdec.busy), F("mdec", mdec.input_full),
         F("mdec", mdec.enable_dma_in), F("mdec", mdec.enable_dma_out), F("mdec", mdec.last_status),
         F("mdec", mdec.decode_macroblocks), F("mdec", mdec.decode_blocks), F("mdec", mdec.decode_stop_reason),
         F("mdec", mdec.decode_input_pos), F("mdec", mdec.decode_input_end), F("mdec", mdec.dma_in_words),
         F("mdec", mdec.dma_out_words), F("mdec", mdec.dma_read_underflows)});
    // ---- SPU ----
    add({F("spu", spu_regs), F("spu", spu_ram), F("spu", transfer_addr), F("spu", spu_internal::irq_flag), F("spu", kon_latch),
         F("spu", koff_latch), F("spu", endx_latch), F("spu", key_on_count), F("spu", capture_pos),
         FM("spu", voices, active), FM("spu", voices, cur_addr), FM("spu", voices, repeat_addr),
         FM("spu", voices, bank), FM("spu", voices, next_bank), FM("spu", voices, samples),
         FM("spu", voices, history), FM("spu", voices, sample_idx), FM("spu", voices, phase), FM("spu", voices, s1),
         FM("spu", voices, s2), FM("spu", voices, flags), FM("spu", voices, env), FM("spu", voices, env_counter),
         FM("spu", voices, env_phase), FM("spu", sweep_voice_env, level), FM("spu", sweep_voice_env, counter),
         FM("spu", sweep_main_env, level), FM("spu", sweep_main_env, counter), F("spu", noise_timer),
         F("spu", noise_lfsr), F("spu", rev_cur), F("spu", rev_phase), F("spu", rev_in_hold_l),
         F("spu", rev_in_hold_r), F("spu", rev_out_l), F("spu", rev_out_r), F("spu", private_regs),
         F("spu", private_modes), F("spu", private_enabled), F("spu", s_clock), F("spu", s_clock_valid),
         F("spu", cd_frame_count)});
    add({F("spu", sample_bank_epoch, k_host), F("spu", render_frames, k_stat), F("spu", nonzero_frames, k_stat),
         F("spu", last_peak, k_stat), F("spu", peak, k_stat), F("spu", cd_push_frames, k_stat),
         F("spu", cd_overflow_frames, k_stat), F("spu", cd_underflow_frames, k_stat)});
    // ---- Serial port, pads, memory cards ----
    add({F("sio", sio_tx_data), F("sio", sio_rx_data), F("sio", sio_stat), F("sio", sio_mode), F("sio", sio_ctrl),
         F("sio", sio_baud), F("sio", active_device), F("sio", selected_slot), F("sio", sio_shift_active),
         F("sio", sio_shift_remaining), F("sio", sio_shift_byte), F("sio", sio_shift_ack_irq_en),
         F("sio", sio_tx_buffered), F("sio", sio_tx_buffer), F("sio", sio_tx_buffer_ack_irq_en),
         F("sio", sio_pending_ack), F("sio", sio_ack_remaining), F("sio", sio_pending_ack_irq_en),
         F("sio", sio_bus_owner), F("sio", sio_bus_byte_index), F("sio", sio_ack_visible_reads),
         F("sio", sio_irq_pending), F("sio", sio_irq_countdown), F("sio", sio_irq_pending_source),
         F("sio", sio_irq_pending_slot), F("sio", sio_irq_pending_delay), F("sio", sio_irq_pending_mc_state),
         F("sio", sio_irq_pending_byte_seq), F("pad", pad_analog), F("pad", pad_type_req),
         F("pad", pad_in_config), F("pad", analog_mode_locked), F("pad", pad_rumble_map),
         F("pad", pad_state), F("pad", pad_current_cmd), F("pad", pad_response_idx),
         F("pad", pad_response_len), F("card", mc_state), F("card", mc_slot),
         F("card", mc_cmd), F("card", mc_sector), F("card", mc_sector_msb), F("card", mc_sector_lsb),
         F("card", mc_data), F("card", mc_data_idx), F("card", mc_checksum), F("card", mc_flag),
         FM("card", mc_slots, state), FM("card", mc_slots, cmd), FM("card", mc_slots, sector),
         FM("card", mc_slots, sector_msb), FM("card", mc_slots, sector_lsb), FM("card", mc_slots, data),
         FM("card", mc_slots, data_idx), FM("card", mc_slots, checksum), FM("card", mc_slots, flag)});
    // A reply of up to 8 bytes is kept; a longer one starts its exchange again.
    t.push_back({"pad", "pad_response[0..7]", pad_response, 1, 8, 1, 1, nullptr});
    // This row starts at the byte where the one before ends, so together they span pad_response
    // once. The kept length 8 appears in both rows and has to change in both. sizeof needs the
    // array itself here, with at least 8 bytes, or the unsigned count would wrap.
    t.push_back({"pad", "pad_response[8..]", pad_response + 8, 1, sizeof pad_response - 8, 1, 1,
                 "a reply longer than 8 bytes starts again after a load"});
    const char* const k_input = "the host's input, sampled afresh";
    add({F("pad", pad_connected, k_host), F("pad", pad_buttons, k_input), F("pad", pad_stick, k_input),
         F("pad", pad_analog_device, k_host), F("pad", pad_supports_config, k_host),
         F("pad", pad_rumble_small, k_input), F("pad", pad_rumble_large, k_input),
         F("pad", pad_jogcon_motor_command, k_input), F("pad", pad_jogcon_motor_strength, k_input),
         F("pad", pad_jogcon_last_steering, k_input), F("pad", pad_negcon_analog, k_input),
         F("pad", pad_input_history, k_input), F("pad", pad_active_logical, "follows sio selected_slot on a load"), F("sio", sio_trace_seq, k_diag), F("sio", sio_mc_probe_count, k_stat),
         F("sio", sio_mc_ack_count, k_stat), F("sio", sio_mc_cmd_count, k_stat), F("sio", sio_mc_read_count, k_stat),
         F("sio", sio_mc_read_done, k_stat), F("sio", sio_mc_last_caller, k_diag),
         F("sio", sio_mc_abort_count, k_stat), F("sio", sio_mc_abort_state, k_diag),
         F("sio", sio_mc_abort_ctrl, k_diag), F("sio", sio_mc_max_state, k_stat), F("sio", sio_tx_writes, k_stat),
         F("sio", sio_tx_gated, k_stat), F("sio", sio_last_ctrl_on_tx, k_diag), F("sio", sio_txn_open, k_diag),
         F("sio", s_card_handoff_armed, k_diag)});
    // ---- CD-ROM drive ----
    add({F("cdrom", index_reg), F("cdrom", stat_reg), F("cdrom", request_reg), F("cdrom", irq_enable),
         F("cdrom", cdrom_internal::irq_flag), F("cdrom", param_fifo), F("cdrom", param_count),
         F("cdrom", response_fifo), F("cdrom", response_count), F("cdrom", response_read), F("cdrom", mode_reg),
         F("cdrom", filter_file), F("cdrom", filter_channel), F("cdrom", cd_muted), F("cdrom", cd_pending_vol),
         F("cdrom", cd_decode_vol), F("cdrom", seek_min), F("cdrom", seek_sec), F("cdrom", seek_sect),
         F("cdrom", s_setloc_lba), F("cdrom", setloc_pending), F("cdrom", setloc_seek_far),
         F("cdrom", cdrom_irq_present_due), F("cdrom", cdrom_irq_generation), F("cdrom", cdrom_intc_request_latched),
         F("cdrom", cdrom_intc_latched_generation), F("cdrom", queued_cmd.command), F("cdrom", queued_cmd.parameters),
         F("cdrom", queued_cmd.parameter_count), F("cdrom", queued_cmd.valid), F("cdrom", pending.command),
         F("cdrom", pending.active), F("cdrom", pending.issued), F("cdrom", pending.due),
         FM("cdrom", s_sector_ring, data), FM("cdrom", s_sector_ring, length), FM("cdrom", s_sector_ring, position),
         F("cdrom", s_ring_write), F("cdrom", s_ring_read), F("cdrom", s_data_fifo.data),
         F("cdrom", s_data_fifo.length), F("cdrom", s_data_fifo.position), F("cdrom", read_min),
         F("cdrom", read_sec), F("cdrom", read_sect), F("cdrom", reading), F("cdrom", read_cmd),
         F("cdrom", read_delay), F("cdrom", s_cd_timing_next_due), F("cdrom", last_sector_buffer),
         F("cdrom", last_sector_lba), F("cdrom", last_sector_size), F("cdrom", last_sector_frame),
         F("cdrom", last_sector_mode), F("cdrom", last_sector_have_raw), F("cdrom", last_sector_raw_mode),
         F("cdrom", last_sector_xa_file), F("cdrom", last_sector_xa_channel), F("cdrom", last_sector_xa_submode),
         F("cdrom", last_sector_xa_coding), F("cdrom", last_sector_header_stale), F("cdrom", pending_dataready),
         F("cdrom", pending_dataready_stat), F("cdrom", pending_dataready_slot), F("cdrom", pending_present_due),
         F("cdrom", xa_stream_active), F("cdrom", xa_stream_file), F("cdrom", xa_stream_channel),
         F("cdrom", xa_stream_coding), F("cdrom", xa_hist_l), F("cdrom", xa_hist_r), F("cdrom", xa_data_end_pending),
         F("cdrom", cdda_playing), F("cdrom", cdda_track), F("cdrom", cdda_lba), F("cdrom", cdda_delay),
         F("cdrom", cdda_data_end_pending), F("cdrom", s_lid.close_cycle), F("cdrom", s_lid.lid_open),
         F("cdrom", s_lid.shell_open_latch), F("cdrom", s_lid_irq_pending)});
    // Related names are split between the two lists: s_cd_timing_next_due is compared above, while
    // s_cd_timing_total and the sequence numbers here are not. In the same way the ring's slots
    // and its two indices are state, but its starved and dropped counts are statistics.
    add({F("cdrom", s_stream_generation, k_host), F("cdrom", s_probe_motor, k_stat), F("cdrom", s_probe_stop, k_stat),
         F("cdrom", s_probe_pause, k_stat), F("cdrom", s_probe_seek, k_stat), F("cdrom", s_probe_read_start, k_stat),
         F("cdrom", s_ring_starved, k_stat), F("cdrom", s_ring_dropped, k_stat),
         F("cdrom", s_accel_block_accum, k_host), F("cdrom", s_accel_consumer_waits, k_stat),
         F("cdrom", s_accel_consumer_wait_cycles, k_stat), F("cdrom", s_dataready_fires, k_stat),
         F("cdrom", s_int1_pended, k_stat), F("cdrom", s_int1_lost, k_stat), F("cdrom", cdda_sectors_played, k_stat),
         F("cdrom", g_disc_speed_divisor, k_host), F("cdrom", g_game_divisor, k_host),
         F("cdrom", g_instant_max_per_frame, k_host), F("cdrom", s_disc_roster_count, k_host),
         F("cdrom", s_disc_selected, k_host), F("cdrom", s_warm_routes_count, k_host),
         F("cdrom", s_warm_route_configured, k_host), F("cdrom", s_warm_route_enabled, k_host),
         F("cdrom", s_warm_route_armed, k_host), F("cdrom", s_warm_route_armed_lba, k_host),
         F("cdrom", s_warm_route_active, k_host), F("cdrom", s_warm_route_active_index, k_host),
         F("cdrom", s_warm_route_next, k_host), F("cdrom", s_warm_route_last_lba, k_host),
         F("cdrom", s_warm_route_matches, k_stat), F("cdrom", s_warm_route_mismatches, k_stat),
         F("cdrom", s_warm_route_sectors, k_stat), F("cdrom", s_warm_route_consumer_waits, k_stat),
         F("cdrom", s_warm_route_consumer_wait_cycles, k_stat), F("cdrom", s_savestate_cd_boost_vblanks, k_host),
         F("cdrom", s_cd_timing_total, k_stat), F("cdrom", s_cd_timing_irq_seq, k_diag),
         F("cdrom", s_cd_timing_pending_seq, k_diag), F("cdrom", s_cd_timing_stream_starts, k_stat)});
    return t;
}

// The bytes of a field, element by element.
std::vector<u8> bytes_of(const Field& f) {
    // The gaps between elements are left out, so element i starts at i * bytes in the copy
    // whatever the stride. For 24 elements of 2 bytes in structures of 64 the copy has 48 bytes,
    // not 1536.
    std::vector<u8> out;
    out.reserve(f.bytes * f.count);
    for (size_t i = 0; i < f.count; ++i) out.insert(out.end(), f.at + i * f.stride, f.at + i * f.stride + f.bytes);
    return out;
}
// Compares the live field with a copy that bytes_of made for the same row: live elements lie
// stride apart, copied ones bytes apart. The length of b is not checked, so a copy of another row
// could be read past its end.
bool same(const Field& f, const std::vector<u8>& b) {
    for (size_t i = 0; i < f.count; ++i)
        if (std::memcmp(f.at + i * f.stride, b.data() + i * f.bytes, f.bytes) != 0) return false;
    return true;
}
// A small change that keeps most values in their range: the lowest bit of every element.
void disturb(const Field& f) {
    // Flips one bit in the first byte of each element, which holds the lowest bits on a
    // little-endian host. A row from member gets one flip per structure, so of an array member the
    // first entry alone changes. Because it is an XOR, a second call undoes the first; the end of
    // the test relies on that.
    for (size_t i = 0; i < f.count; ++i) f.at[i * f.stride] ^= 1;
}

// The rows of a structure object cover all of it but its padding.
::testing::AssertionResult covers(const std::vector<Field>& t, const char* what, const void* object, size_t size) {
    // object and size mark a window of memory, and rows are matched to it by address, not by
    // device or name. Rows with a reason count like the others, since the question is whether a
    // member was placed at all.
    const u8* base = static_cast<const u8*>(object);
    struct Span {
        size_t begin, end, align;
    };
    std::vector<Span> spans;
    for (const Field& f : t) {
        for (size_t i = 0; i < f.count; ++i) {
            const u8* at = f.at + i * f.stride;
            if (at < base || at >= base + size) continue;
            const size_t off = static_cast<size_t>(at - base);
            spans.push_back({off, off + f.bytes, f.align});
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    size_t at = 0;
    for (const Span& s : spans) {
        // at is the end of what is covered so far. A gap counts as padding when rounding at up to
        // the next field's alignment lands on that field. From 5 to a 4-aligned field at 8, both
        // sides give 8 and it passes; from 4 to such a field at 12 they give 4 and 12, so bytes
        // 4..12 are reported.
        if (s.begin > at && (s.begin + s.align - 1) / s.align * s.align != (at + s.align - 1) / s.align * s.align)
            return ::testing::AssertionFailure() << what << ": bytes " << at << ".." << s.begin << " have no row";
        at = std::max(at, s.end);
    }
    // Up to 7 bytes after the last row pass as tail padding, which is as much as 8-byte alignment
    // can need: a size of 24 with rows up to 20 passes, with rows up to 16 it fails. With no
    // matching row at is still 0, so an object of 8 bytes or more fails here.
    if (at < size && size - at >= 8) return ::testing::AssertionFailure() << what << ": bytes " << at << ".." << size << " have no row";
    return ::testing::AssertionSuccess();
}

class StateRoundTrip : public StateMachine {};

TEST_F(StateRoundTrip, EveryDeviceFieldIsRestoredAfterItWasDisturbed) {
    start_walk(20);
    // The one image for every load below, so all comparisons refer to the same moment. It is taken
    // before the two ready cycles are raised, which changes the live CPU and not the image.
    const std::vector<u8> state = capture();
    // A result ready in the past is ready now: the state keeps it as "no delay".
    cpu.muldiv_ready_cycle = std::max(cpu.muldiv_ready_cycle, psx_cycle_count);
    // With the clock at 1000, a ready cycle of 900 becomes 1000 and one of 1010 stays. Without
    // this the first comparison would fail for a past value, which does not come back as the old
    // number.
    cpu.gte_ready_cycle = std::max(cpu.gte_ready_cycle, psx_cycle_count);
    // Built once and used across all loads, which requires that a load writes into the existing
    // memories: if RAM or scratchpad moved, their rows would point at the old place.
    const std::vector<Field> table = device_fields(cpu);

    // Each structure's members all have a row (a member added later must be placed).
    EXPECT_TRUE(covers(table, "DmaControllerState", &s_dma, sizeof s_dma));
    EXPECT_TRUE(covers(table, "GpuLinkedListWalker", &gpu_linked_list, sizeof gpu_linked_list));
    EXPECT_TRUE(covers(table, "MdecState", &mdec, sizeof mdec));
    // One element stands for the whole array, since the elements share a type; the rows' later
    // elements fall outside the window and are skipped. The same holds for timers, mc_slots and
    // s_sector_ring below.
    EXPECT_TRUE(covers(table, "SpuVoice", &voices[0], sizeof voices[0]));
    EXPECT_TRUE(covers(table, "RootCounter", &timers[0], sizeof timers[0]));
    EXPECT_TRUE(covers(table, "McSlotRecord", &mc_slots[0], sizeof mc_slots[0]));
    EXPECT_TRUE(covers(table, "CdQueuedCommand", &queued_cmd, sizeof queued_cmd));
    EXPECT_TRUE(covers(table, "CdPendingResponse", &pending, sizeof pending));
    EXPECT_TRUE(covers(table, "CdLidState", &s_lid, sizeof s_lid));
    EXPECT_TRUE(covers(table, "CdSectorSlot", &s_sector_ring[0], sizeof s_sector_ring[0]));
    // The window runs from muldiv_ready_cycle to the end of cpu, so members declared before it are
    // outside this check.
    EXPECT_TRUE(covers(table, "CPUState timing tail", &cpu.muldiv_ready_cycle,
                       sizeof cpu - offsetof(CPUState, muldiv_ready_cycle)));

    // Pointers into table, which is const and no longer grows, so they stay good. at_save runs
    // parallel: entry j belongs to saved[j].
    std::vector<const Field*> saved;
    for (const Field& f : table)
        if (!f.not_state) saved.push_back(&f);
    std::vector<std::vector<u8>> at_save;
    for (const Field* f : saved) at_save.push_back(bytes_of(*f));

    // A plain load gives back what was saved; only the GTE's derived data registers take their
    // canonical form (as every GTE read gives them).
    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), k_bios, k_entry, &cpu), 1u);
    // This pass comes before anything is disturbed, so it separates fields that a load itself
    // alters from those it forgets: a forgotten field still holds its value here and passes.
    for (size_t j = 0; j < saved.size(); ++j) {
        // The name is the source text that F makes of its argument, so renaming that variable or
        // its row has to be repeated here for the exception to apply.
        if (saved[j]->name != "cpu.cop2_data") {
            EXPECT_TRUE(same(*saved[j], at_save[j])) << "a load changes " << saved[j]->name;
        }
        // What the load produced becomes the reference. For cpu.cop2_data that is the canonical
        // form, which later loads must repeat; for a row that failed above it stops the same
        // difference from being reported in every later pass.
        at_save[j] = bytes_of(*saved[j]);
    }

    // One row per pass, each with a full load, so a failure points to a single field. EXPECT lets
    // the remaining rows run after a failure; a refused load ends the test, as nothing after it
    // could be compared.
    for (size_t i = 0; i < saved.size(); ++i) {
        const Field& f = *saved[i];
        // The load then runs on a machine with this one field wrong, so it also shows whether
        // restoring depends on a live value instead of the image.
        disturb(f);
        ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), k_bios, k_entry, &cpu), 1u);
        EXPECT_TRUE(same(f, at_save[i])) << f.device << " " << f.name << " is not restored";
        // Looks for side effects: a field that was not touched but comes back different because of
        // the changed one. Row i is skipped as it was judged above, and the first hit ends the
        // search, which keeps the report to one such line per pass.
        for (size_t j = 0; j < saved.size(); ++j) {
            if (j == i || same(*saved[j], at_save[j])) continue;
            ADD_FAILURE() << "after disturbing " << f.name << ", " << saved[j]->device << " " << saved[j]->name
                          << " differs from the save";
            break;
        }
        // A row left changed would differ in the side-effect search of every later pass. The
        // second flip brings back the saved value when the load left the field alone.
        if (!same(f, at_save[i])) disturb(f);  // put it back for the rows after it
    }
}

}  // namespace
