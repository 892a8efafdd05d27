// CD-ROM drive: the controller's four ports, read streams, XA and CD audio, the disc roster and
// lid, speed controls, the snapshot blob and the diagnostic rings.
#pragma once

#include "psx_types.h"

// ---- Guest ports 0x1F801800-0x1F801803 and device timing ----
u32 cdrom_read(u32 address);
void cdrom_write(u32 address, u32 value);
// Whether a byte access of a port changes nothing in the drive but the index: writes of the index,
// reads of the status and of the interrupt registers. Other reads take from a FIFO; other writes
// issue, acknowledge or set.
bool cdrom_port_access_keeps_state(u32 address, bool write);
u32 cdrom_port_index();
// Cycles until the drive needs service (0xFFFFFFFF for none); bit 2 of the mask is the drive.
u32 cdrom_cycles_to_irq(u32 interrupt_mask);
// Steps the drive by the cycles elapsed since the previous step.
void cdrom_advance(u32 cycles);
// True when cdrom_advance would change nothing whatever the cycles: no command, response, read,
// CD audio, lid cycle or interrupt waits on guest time.
bool cdrom_step_idle();
// A step shorter than cdrom_cycles_to_irq starts nothing its answer does not time: no queued
// command, data end, CD audio or lid change waits. The drive may be reading or have a command
// pending.
bool cdrom_step_counts_only();
void cdrom_tick();

// ---- DMA channel 3 ----
bool cdrom_dma_ready();
// Words cdrom_dma_read hands out one after another from the data FIFO as it holds them now, each
// with cdrom_dma_ready true before it; asks nothing and moves nothing (0: none, or the next word
// would first load the FIFO from the sector ring).
u32 cdrom_dma_words_buffered();
// The next word of the data FIFO; past the end of a sector, its padding byte four times.
u32 cdrom_dma_read();
u32 cdrom_dma_sector_word_count();
// Sector data may still reach the data FIFO: the guest asked for it, and a sector waits in the
// ring or the drive reads.
bool cdrom_dma_data_expected();

// ---- Stream queries ----
i32 cdrom_get_setloc_lba();
i32 cdrom_get_stream_start_lba();
i32 cdrom_get_delivered_lba();
i64 cdrom_get_stream_generation();
int cdrom_xa_stream_active();
int cdrom_fmv_stream_pending();

// ---- Initialisation, disc roster and lid ----
void cdrom_init(const char* image_path);
int cdrom_has_disc();
int cdrom_mounted_sector_count();
int cdrom_mounted_track_count();
void cdrom_disc_roster_set(const char* const* paths, i32 count, i32 selected);
i32 cdrom_disc_roster_count();
const char* cdrom_disc_roster_path(i32 n);
i32 cdrom_disc_selected();
int cdrom_disc_select(i32 n);
void debug_force_cd_reinsert();
void begin_tray_open_cycle();
void process_lid_state();

// ---- Speed controls, warm routes, post-load boost and load queries ----
void cdrom_set_game_speed(i32 divisor);
void cdrom_notify_game_started();
void cdrom_set_speed(i32 divisor);
void cdrom_set_instant_rate(i32 sectors_per_frame);
i32 cdrom_get_instant_rate();
void cdrom_register_warm_route(i32 arm_lba, const i32* lbas, u32 count, i32 sectors_per_frame);
void cdrom_warm_route_set_enabled(i32 enabled);
i32 cdrom_warm_route_stats_json(char* buffer, i32 size);
void cdrom_accelerate_after_savestate();
void cdrom_savestate_boost_vblank();
int cdrom_savestate_cd_wait_active();
int cdrom_savestate_boost_vblanks_remaining();
int cdrom_load_in_progress();
int cdrom_data_read_active();

// Plugin resident reads. The commit callback returns non-zero to accept the completed read.
int cdrom_resident_complete_read(i32 start_lba, i32 count, const u8* last_sector_data,
                                 int (*commit)(void* user), void* user);
int cdrom_resident_feed_sector(i32 lba, const u8* data);

// ---- Snapshot blob ----
u32 cdrom_snapshot_bytes();
// Writes cdrom_snapshot_bytes() bytes.
void cdrom_snapshot_write(u8* buffer);
int cdrom_snapshot_validate(const u8* data, u32 length);
// Non-zero on success; a refused blob changes nothing.
int cdrom_snapshot_read(const u8* data, u32 length);
void cdrom_resync_deadlines_after_restore();

// ---- Diagnostics ----
struct CdTraceRecord {
    u64 seq;
    i32 arg;
    i32 value;
    u32 func_addr;
    u32 store_pc;
    u32 frame;
    u32 i_stat;
    u8 kind;
    u8 flag;
    u8 index_reg;
    u8 stat_reg;
    u8 irq_enable;
    u8 irq_flag;
    u8 param_count;
    u8 response_read;
    u8 response_count;
    u8 fifo_unread;
    u8 request_reg;
    u8 mode_reg;
    u8 pending_cmd;
    u8 pending_active;
    u8 reading;
    u8 read_cmd;
    i32 fifo_pos;
    i32 fifo_len;
    i32 pending_cycles;
    i32 read_delay;
};

struct CdCommandRecord {
    u64 seq;
    u64 cycle;
    u32 frame;
    u32 func_addr;
    u32 store_pc;
    u32 i_stat;
    u8 kind;
    u8 command;
    u8 param_count;
    u8 params[16];
    u8 stat;
    u8 request;
    u8 irq_enable;
    u8 irq_flag;
    u8 mode;
    u8 setloc_min, setloc_sec, setloc_sect;
    u8 read_min, read_sec, read_sect;
    u8 read_cmd;
    u8 reading;
    u8 pending_cmd;
    u8 pending_active;
    u8 queued_cmd;
    u8 queued_valid;
    u8 response_count;
    u8 response[16];
    u8 zero[3];
};

struct CdSectorRecord {
    u64 seq;
    i32 lba;
    i32 length;
    u32 frame;
    u8 mode_reg;
    u8 raw_available;
    u8 mode;
    u8 file;
    u8 channel;
    u8 submode;
    u8 coding;
    u8 delivered;
    u8 xa_decoded;
    u8 filtered;
    u16 kept;
    u8 data[128];
};

struct CdTimingRecord {
    u64 seq;
    u64 due_cycle;
    u64 service_cycle;
    u64 arm_cycle;
    u64 exposure_cycle;
    i32 frame;
    i32 lba;
    u8 flags;
};

struct CdReadBurst {
    u32 first_frame;
    u32 last_frame;
    u64 first_tick;
    u64 last_tick;
    u32 sectors;
    u32 rate;
    u32 divisor;
};

struct CdromDebugState {
    u64 trace_seq;
    u8 index, stat, request, irq_enable, irq_flag, mode;
    u8 setloc_min, setloc_sec, setloc_sect;
    u8 pending_cmd;
    u8 queued_cmd;
    u8 queued_valid;
    u8 queued_param_count;
    i32 disc_present;
    i32 param_count;
    i32 response_read;
    i32 response_count;
    i32 fifo_pos;
    i32 fifo_unread;
    i32 fifo_len;
    i32 reading;
    i32 read_min, read_sec, read_sect;
    u8 read_cmd;
    u8 filter_file;
    u8 filter_channel;
    u8 muted;
    i32 read_delay;
    i32 irq_present_cycles;
    i32 pending_active;
    i32 pending_cycles;
    i32 pending_issued;
    i32 disc_speed_divisor;
    u32 i_stat;
    i32 last_sector_lba;
    i32 last_sector_size;
    i32 last_sector_frame;
    u8 last_sector_mode;
    u8 last_sector_raw;
    u64 int1_pended;
    u64 int1_lost;
    u64 ring_starved;
    u64 ring_dropped;
    u64 accel_waits;
    u64 accel_wait_cycles;
    u8 parked_int1;
};

// Metadata that cdrom_debug_copy_last_sector fills (28 bytes).
struct CdLastSectorInfo {
    i32 fifo_unread;
    i32 fifo_pos;
    i32 fifo_len;
    i32 lba;
    i32 size;
    i32 frame;
    u8 mode;
    u8 raw_available;
    u8 pad[2];
};

inline constexpr u32 k_cdrom_trace_capacity = 65536;
inline constexpr u32 k_cdrom_command_history_capacity = 8192;
inline constexpr u32 k_cdrom_sector_history_capacity = 8192;
inline constexpr u32 k_cdrom_timing_capacity = 4096;
inline constexpr u32 k_cdrom_burst_capacity = 128;

u64 cdrom_debug_get_trace(const CdTraceRecord** ring);
u64 cdrom_debug_get_command_history(const CdCommandRecord** ring);
u64 cdrom_debug_get_sector_history(const CdSectorRecord** ring);
void cdrom_debug_clear_trace();
void cdrom_debug_clear_command_history();
void cdrom_debug_clear_sector_history();
CdromDebugState* cdrom_debug_snapshot(CdromDebugState* out);

// The part of the debug state that DMA channel 3 records with each transfer.
struct CdromDebugSnapshot {
    i32 read_pos;        // data FIFO position
    u32 data_available;  // the FIFO has unread bytes
    i32 data_size;       // data FIFO length
    u8 mode;             // mode register
    i32 last_lba;        // last sector read
    i32 last_size;
    u8 last_mode;  // mode byte of the last sector
};
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
u32 cdrom_debug_copy_last_sector(u32 offset, u32 length, u8* dst, CdLastSectorInfo* meta);
i32 cdrom_get_bursts(CdReadBurst* out, i32 max);
u64 cdrom_get_burst_total();
u64 cdrom_timing_total();
int cdrom_timing_record(u64 seq, CdTimingRecord* out);
void cdrom_timing_reset();
i32 cdrom_timing_stats_json(char* buffer, i32 size);
// Interrupts that replaced one still unacknowledged: how many, and the first and last pair.
extern u32 g_cd_overwrite_count, g_cd_overwrite_first_frame, g_cd_overwrite_last_frame;
extern u8 g_cd_overwrite_first_prev, g_cd_overwrite_first_new, g_cd_overwrite_last_prev, g_cd_overwrite_last_new;
u64 cdrom_get_dataready_fires();

// ---- Test seams ----
// The services the drive calls outside itself. The real ones are used unless a test installs
// its own table; null puts them back.
struct CdromServices {
    void (*irq_raise)(int line, int value);
    bool (*dma_transfer_active)();
    void (*cd_audio_push)(const i16* frames, i32 count);
    void (*cd_audio_reset)();
};
void cdrom_set_services(const CdromServices* services);
