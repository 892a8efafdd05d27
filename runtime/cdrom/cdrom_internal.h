// Drive state shared by the drive's source files (registers and commands, read streams, audio,
// roster and lid, snapshot, diagnostics). Everything runs on the emulation thread.
#pragma once

#include <initializer_list>

#include "psx_cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cdrom/iso_reader_c.h"
#include "runtime/bus/video_timing.h"

namespace cdrom_internal {

// ---- Constants ----
inline constexpr u32 k_slot_bytes = 2340;
inline constexpr u32 k_raw_bytes = 2352;
inline constexpr u32 k_data_bytes = 2048;
inline constexpr i32 k_ring_slots = 8;
inline constexpr i32 k_sector_1x = 451584;
inline constexpr i32 k_sector_2x = 225792;
inline constexpr i32 k_frame_cycles = 564480;
inline constexpr i32 k_min_delay = 500;
// The lead-out beyond a disc's last track: 90 seconds at the least.
inline constexpr i32 k_lead_out_sectors = 6750;
inline constexpr i32 k_irq_present_delay = 5000;
// The controller's main loop and its service of the drive, in cycles of its clock; the clock's
// phase repeats after their least common multiple.
inline constexpr u64 k_controller_loop_pass = 12000;
inline constexpr u64 k_controller_service_period = k_sector_2x;
inline constexpr u64 k_controller_clock_cycle = 28224000;
static_assert(k_controller_clock_cycle % k_controller_loop_pass == 0 &&
              k_controller_clock_cycle % k_controller_service_period == 0);
inline constexpr i32 k_parked_present_delay = 500;
inline constexpr u64 k_lid_open_cycles = 67737600;
inline constexpr i32 k_warm_slots = 16;
inline constexpr i32 k_warm_max_entries = 64;
inline constexpr i32 k_roster_slots = 8;
inline constexpr i32 k_roster_path_max = 1024;  // including the terminator

// ---- Types ----
struct CdSectorSlot {
    u8 data[k_slot_bytes];
    i32 length;
    i32 position;
};

struct CdQueuedCommand {
    u8 command;
    u8 parameters[16];
    i32 parameter_count;
    i32 valid;
};

struct CdPendingResponse {
    u8 command;
    i32 active;
    i32 issued;
    u64 due;
};

struct CdLidState {
    u64 close_cycle;
    u8 lid_open;
    u8 shell_open_latch;
};

struct CdWarmRoute {
    i32 arm_lba;
    i32 lbas[k_warm_max_entries];
    i32 count;
    i32 sectors_per_frame;
};

struct CdSectorInfo {
    u8 mode;
    u8 file;
    u8 channel;
    u8 submode;
    u8 coding;
    u8 delivered;
    u8 xa_decoded;
    u8 filtered;
};

struct CdProbe {
    u64 count;
    u64 cycles;
};

// ---- Registers and FIFOs ----
extern u8 index_reg, stat_reg, request_reg, irq_enable, irq_flag;
extern u8 param_fifo[16];
extern i32 param_count;
extern u8 response_fifo[16];
extern i32 response_count, response_read;
extern u8 mode_reg, filter_file, filter_channel, cd_muted;
extern u8 cd_pending_vol[4], cd_decode_vol[4];
extern u8 seek_min, seek_sec, seek_sect;
extern i32 s_setloc_lba, setloc_pending, setloc_seek_far;
extern i64 s_stream_generation;
extern u64 cdrom_irq_present_due;
extern i32 cdrom_irq_generation, cdrom_intc_request_latched, cdrom_intc_latched_generation;
// The posted interrupt is a command's first response: the controller stays busy until it shows.
extern u8 first_response_posted;
// The cycle the controller's own clock counts from (its start); its loops run in step with it.
extern u64 s_controller_clock_origin;
extern CdQueuedCommand queued_cmd;
extern CdPendingResponse pending;
extern CdProbe s_probe_motor, s_probe_stop, s_probe_pause, s_probe_seek, s_probe_read_start;

// ---- Read stream ----
extern CdSectorSlot s_sector_ring[k_ring_slots];
extern i32 s_ring_write, s_ring_read;
extern CdSectorSlot s_data_fifo;
extern u64 s_ring_starved, s_ring_dropped;
extern i32 read_min, read_sec, read_sect;
extern i32 reading;
extern u8 read_cmd;
extern i32 read_delay;
extern u64 s_cd_timing_next_due;
extern u8 last_sector_buffer[k_slot_bytes];
extern i32 last_sector_lba, last_sector_size, last_sector_frame;
extern u8 last_sector_mode, last_sector_have_raw, last_sector_raw_mode, last_sector_xa_file,
    last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding, last_sector_header_stale;
extern u8 pending_dataready, pending_dataready_stat;
extern i32 pending_dataready_slot;
extern u64 pending_present_due;
extern i32 s_accel_block_accum;
extern u64 s_accel_consumer_waits, s_accel_consumer_wait_cycles;
extern u64 s_dataready_fires, s_int1_pended, s_int1_lost;

// ---- Audio ----
extern i32 xa_stream_active;
extern u8 xa_stream_file, xa_stream_channel, xa_stream_coding;
extern i32 xa_hist_l[2], xa_hist_r[2];
extern i32 xa_data_end_pending;
extern i32 cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_data_end_pending;
extern u64 cdda_sectors_played;

// ---- Drive, roster, lid, speed ----
extern IsoHandle iso_handle;
extern i32 g_disc_speed_divisor, g_game_divisor, g_instant_max_per_frame;
extern CdLidState s_lid;
extern i32 s_lid_irq_pending;
extern char s_disc_roster[k_roster_slots][k_roster_path_max];
extern i32 s_disc_roster_count, s_disc_selected;
extern CdWarmRoute s_warm_routes[k_warm_slots];
extern i32 s_warm_routes_count, s_warm_route_configured, s_warm_route_enabled, s_warm_route_armed,
    s_warm_route_armed_lba, s_warm_route_active, s_warm_route_active_index, s_warm_route_next,
    s_warm_route_last_lba;
extern u64 s_warm_route_matches, s_warm_route_mismatches, s_warm_route_sectors, s_warm_route_consumer_waits,
    s_warm_route_consumer_wait_cycles;
extern i32 s_savestate_cd_boost_vblanks;

// ---- Diagnostics ----
extern u64 s_cd_timing_total;
extern i64 s_cd_timing_irq_seq, s_cd_timing_pending_seq;
extern u64 s_cd_timing_stream_starts;

// ---- Helpers ----
inline u64 now() { return psx_cycle_count; }
inline u8 to_bcd(i32 v) {
    const u32 x = v < 0 ? 0u : static_cast<u32>(v);
    return static_cast<u8>(((x / 10) % 10) << 4 | (x % 10));
}
inline i32 from_bcd(u8 v) { return (v >> 4) * 10 + (v & 0x0F); }
// Cycles from now to a cycle, clamped to 0..0x7FFFFFFF.
inline i32 cycles_until(u64 at) {
    const u64 t = now();
    if (at <= t) return 0;
    const u64 d = at - t;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(d);
}
// Cycles the controller's clock has counted.
inline u64 controller_clock() { return now() - s_controller_clock_origin; }
inline i32 read_lba() { return read_sect + read_min * 4500 + read_sec * 75 - 150; }
inline bool fifo_unread() { return s_data_fifo.length > 0 && s_data_fifo.position < s_data_fifo.length; }
inline bool disc_present() { return iso_handle != nullptr && !s_lid.lid_open; }
// A posted answer (its flag and response bytes) shows in the registers when its interrupt is
// raised; until then the guest sees neither.
inline bool answer_hidden() { return irq_flag != 0 && now() < cdrom_irq_present_due; }

// Services (test seams).
void svc_irq_raise(int line, int value);
bool svc_dma_active();
void svc_cd_audio_push(const i16* frames, i32 count);
void svc_cd_audio_reset();

// Registers and commands (cdrom.cpp).
void response_clear();
void response_push(u8 b);
void respond(std::initializer_list<u8> bytes);
void post_irq(u8 n);
void fire_cdrom_irq();
void present_cdrom_irq();
void exec_command(u8 command);
void process_pending();
void run_queued_command();

// Read streams (cdrom_stream.cpp).
void stop_read();
void drop_parked_int1();
void start_read_stream(u8 command);
int read_continues_current_stream();
int read_sector_at_with_raw(i32 minute, i32 second, i32 sector, const u8* raw, CdSectorInfo* info_out);
int deliver_read_sector_with_raw(const u8* raw);
void advance_read_position();
// The read position lies on the disc or in its lead-out, where a seek finds a track.
bool seek_target_on_disc();
void fifo_load_after_delivery(i32 slot);
void request_register_write(u8 value);
i32 sector_period();
bool warm_route_active_now();
i32 warm_route_period();

// Audio (cdrom_audio.cpp).
void xa_reset();
void stop_cdda();
void start_cdda(i32 lba, i32 track);
int maybe_deliver_xa_audio(const u8* raw, i32 lba, CdSectorInfo* info);
void process_cdda_stream(i32 elapsed);

// Drive (cdrom_drive.cpp).
void warm_route_track_setloc(i32 target);
void warm_route_disarm();
void record_read_burst();
i32 speed_delay(i32 base);
// Cycles the seek from the read position to the Setloc target takes: within 16 sectors the
// head reads on to the target in a sector period; farther it jumps, in a time that grows with
// the distance.
i32 setloc_seek_time();

// Diagnostics (cdrom_diag.cpp).
void trace_cdrom(u8 kind, i32 arg, i32 value, u8 flag);
void record_command_history(u8 kind, u8 command, const u8* params, i32 count);
void record_sector_history(i32 lba, i32 length, u8 mode, u8 raw, const u8* data, const CdSectorInfo& info);
// Opens a timing record for a due sector; returns its sequence.
i64 timing_open(u64 due, u64 service, i32 lba);
void timing_mark(i64 seq, u8 flags);
void timing_set_arm(i64 seq, u64 cycle);
void timing_mark_exposed_newest(u64 cycle);
void diag_reset_all();
void bisect_line(const char* tag, u8 command, const u8* params, i32 count, i32 tracks, i32 td_lba);

}  // namespace cdrom_internal
