// Serial port 0: the controller and memory-card port, its pads, its cards and their files.
//
// Everything runs on the emulation thread. Diagnostic rings and counters are plain values that
// other threads may read without locks (a record may be torn).
#pragma once

#include <cstddef>

#include "psx_types.h"

// ============================================================================================
// Serial port
// ============================================================================================

inline constexpr u32 SIO_REG_DATA = 0x1F801040u;
inline constexpr u32 SIO_REG_STAT = 0x1F801044u;
inline constexpr u32 SIO_REG_MODE = 0x1F801048u;
inline constexpr u32 SIO_REG_CTRL = 0x1F80104Au;
inline constexpr u32 SIO_REG_BAUD = 0x1F80104Eu;

inline constexpr i32 SIO_BYTE_SHIFT_CYCLES = 1088;
inline constexpr i32 SIO_ACK_DELAY_CYCLES = 170;
inline constexpr i32 SIO_SYNC_PAD_ACK_CYCLES = 1258;
inline constexpr u64 SIO_PRESENT_HOLD_LIMIT = 5644800;

// True while a byte shift or an acknowledge is pending.
extern i32 g_sio_timing_active;

void sio_init();
u32 sio_read(u32 address);
void sio_write(u32 address, u32 value);
void sio_advance(i32 cycles);
void sio_tick(i32 cycles);
// The delayed serial interrupt: pending, and the ticks left before it is raised.
extern i32 sio_irq_pending;
extern i32 sio_irq_countdown;
// A tick of no cycles only counts this countdown down: without it, such a tick changes nothing.
inline bool sio_countdown_armed() { return sio_irq_pending && sio_irq_countdown > 0; }
void sio_tick_quantum();
u32 sio_cycles_to_irq(u32 irq_mask);
// True when a step of any length only counts its call: no shift, acknowledge or interrupt
// countdown is timed, so the port has no event to reach.
bool sio_step_idle();
// sio_step_idle, with the port's own need (sio_cycles_to_irq of its line) in *need.
bool sio_step_idle_need(u32* need);
// A step of fewer than *need cycles (the port's nearest event, as sio_cycles_to_irq of its line)
// only counts the shift and the acknowledge down: nothing of the port is due now and no interrupt
// countdown (which counts reads, not time) is armed. An idle port answers true. *idle: as
// sio_step_idle.
bool sio_step_counts_only(u32* need, bool* idle);
// How many more reads of the status register, or of the interrupt lines through the port's tick,
// change nothing but the access count: 0 while a read counts an interrupt down or clears the
// acknowledge, else the reads left before the debugger's next poll. sio_skip_reads counts n of them.
u32 sio_reads_repeatable();
void sio_skip_reads(u32 n);
void sio_process_byte(u8 b);
void sio_pace_walk(i32 cycles);
int sio_card_protocol_active();
int sio_hold_present_for_card();
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
u16 sio_peek_stat();
u16 sio_peek_ctrl();
u8 sio_peek_rx_data();
i32 sio_peek_ack_visible_reads();
u32 sio_get_seq();

// ============================================================================================
// Controllers
// ============================================================================================

// One port's pad sample from host input; also the unit of netplay input.
struct PsxPadSample {
    u16 buttons;    // active low, console bit order
    u8 stick[4];    // left X, left Y, right X, right Y (NeGcon: twist, analog 3, 1, 2)
    u8 type;        // 0 digital, 1 analog, 2 JogCon, 3 NeGcon; larger means digital
    u8 valid;
};
static_assert(sizeof(PsxPadSample) == 8);
static_assert(offsetof(PsxPadSample, stick) == 2);
static_assert(offsetof(PsxPadSample, type) == 6);

struct PadInputHistory {
    u32 pressed_mask;  // active high, last sample
    u32 generation;    // advanced at every reset; never 0 after the first one
    u32 press_counts[16];
};

inline constexpr u8 PAD_TYPE_DIGITAL = 0;
inline constexpr u8 PAD_TYPE_ANALOG = 1;
inline constexpr u8 PAD_TYPE_JOGCON = 2;
inline constexpr u8 PAD_TYPE_NEGCON = 3;
inline constexpr u8 PAD_REQ_NONE = 0xFF;
inline constexpr u8 PAD_REQ_TOGGLE = 0xFE;

extern i32 g_pad_legacy_cfg;

void pad_process_byte(u8 b);
void pad_commit_type(u32 port, u8 type);

void sio_set_pad_connected(u32 port, int connected);
void sio_connect_pad(u32 port);
void sio_set_pad_config_capable(u32 port, int capable);
void sio_set_pad_state(u16 buttons);
void sio_set_pad_state_slot(u32 port, u16 buttons);
void sio_set_pad_sticks(u32 port, u8 lx, u8 ly, u8 rx, u8 ry);
void sio_set_pad_negcon(u32 port, u8 a0, u8 a1, u8 a2);
void sio_set_pad_type(u32 port, u8 type, u8 lx, u8 ly, u8 rx, u8 ry);
void sio_set_pad_analog(u32 port, int analog, u8 lx, u8 ly, u8 rx, u8 ry);
void sio_reset_dualshock(u32 port);
void sio_request_pad_type(u32 port, u8 type);
int sio_toggle_pad_mode(u32 port);
void sio_set_legacy_cfg(int legacy);
void sio_netplay_canonicalize_session_pads();
void psx_pad_update_input(u32 port, const PsxPadSample* pad);
void psx_pad_apply_to_sio(u32 port, const PsxPadSample* pad);
void psx_netplay_normalize_pad(PsxPadSample* pad);

int sio_get_pad_connected(u32 port);
u16 sio_get_pad_buttons();
i32 sio_get_pad_buttons_slot(u32 port);
void sio_get_pad_sticks(u32 port, u8 out[4]);
u8 sio_get_pad_analog(u32 port);
void sio_get_pad_negcon(u32 port, u8 out[3]);
int sio_get_pad_mode_locked(u32 port);
int sio_get_pad_config_mode(u32 port);
int sio_get_legacy_cfg();
u8 sio_get_pad_rumble(u32 port, u8* small_motor, u8* large_motor);
u8 sio_get_pad_jogcon_motor(u32 port, u8* command, u8* strength);
int sio_get_resolved_digital_pad(u32 port, PadInputHistory* out);

// Four-port adapter: not part of this edition; the entry points answer "none".
void sio_set_multitap(int on);
void sio_set_multitap_port(int port);
int sio_get_multitap();
int sio_get_multitap_port();
int sio_pad_on_multitap(u32 port);
void sio_set_multitap_analog(int on);
int sio_get_multitap_analog();

// ============================================================================================
// Memory-card protocol
// ============================================================================================

inline constexpr u32 MC_SECTOR_SIZE = 128;
inline constexpr u32 MC_SECTOR_COUNT = 1024;

void mc_process_byte(u8 b);
void mc_load_slot(u32 slot);

// ============================================================================================
// Memory-card image files
// ============================================================================================

inline constexpr u32 MEMCARD_IMAGE_SIZE = 131072;
inline constexpr u32 MEMCARD_EXTENSION_MAX = 131072;
inline constexpr u32 MEMCARD_PATH_MAX = 512;

struct MemcardSlotBinding {
    const char* path;  // null or empty: the default "card%d.mcd" in the folder
    i32 enabled;
};

struct MemcardSummary {
    u32 exists;
    u32 valid;          // a whole image beginning "MC"
    u32 used_entries;
    u32 total_entries;  // always 15
    u8 in_use[15];      // directory sectors 1 to 15
    i64 mtime;
    i64 size;
};

// Extension codec: load gets the file's tail (or none); a negative answer means it could not
// be decoded. save writes the tail to store after the image and answers its length.
using MemcardExtensionLoad = int (*)(int slot, const u8* image, const u8* ext, u32 length);
using MemcardExtensionSave = int (*)(int slot, const u8* image, u8* out, u32 capacity);

int memcard_init_slots(const char* folder, const MemcardSlotBinding* bindings);
int memcard_init(const char* folder);
int memcard_read_sector(u32 slot, u32 sector, u8* out);
int memcard_write_sector(u32 slot, u32 sector, const u8* data);
int memcard_is_present(u32 slot);
void memcard_flush(u32 slot);
void memcard_flush_all();
int memcard_last_flush_result(u32 slot);
void memcard_set_extension_codec(MemcardExtensionLoad load, MemcardExtensionSave save);
int memcard_extension_codec_active();
void memcard_format(u8* image);
int memcard_format_file(const char* path);
int recompui_memcard_format_file(const char* path);
int memcard_summary_path(const char* path, MemcardSummary* out);
int memcard_export_raw(u32 slot, u8* out);
int memcard_import_raw(u32 slot, const u8* image);
void memcard_rebind_paths(const char* path1, const char* path2);
int memcard_rebind_path(u32 slot, const char* path);
int memcard_rebind_dir(const char* folder);
void memcard_reload_bound();
void memcard_ensure_dir(const char* folder);

// ============================================================================================
// Snapshot
// ============================================================================================

inline constexpr u32 SIO_SNAPSHOT_SIZE = 565;

u32 sio_snapshot_bytes();
int sio_snapshot_write(u8* buffer);
int sio_snapshot_validate(const u8* data, u32 length);
int sio_snapshot_read(const u8* data, u32 length);
void sio_snapshot_section_ends(u32 ends[5]);

// ============================================================================================
// Diagnostics
// ============================================================================================

inline constexpr u32 SIO_TRACE_CAP = 1u << 20;
inline constexpr u32 SIO_IRQ_TRACE_CAP = 1u << 20;
inline constexpr u32 SIO_TXN_CAP = 1u << 16;
inline constexpr u32 SIO_HANDOFF_CAP = 256;
inline constexpr u32 CARD_READ_SUMMARY_CAP = 32;
inline constexpr u32 CARD_DATA_WRITES_CAP = 4096;

struct SioTraceRecord {
    u32 seq;
    u8 sent;
    u8 received;
    u8 card_state_before;
    u8 card_state_after;
    u8 active_before;
    u8 answered_by;  // 0 none, 1 pad, 2 card
    u16 ctrl;
    u32 guest_fn;
    u8 abort_counted;
    u8 countdown;
    u8 in_exception;
    u8 guest_byte_7514;
    u32 guest_sr;
    u8 parked_state[2];
};

struct SioIrqRecord {
    u32 seq;
    u32 byte_seq;
    u32 i_stat_before;
    u32 i_stat_after;
    u32 card_state;
    u32 active_device;
    u32 ctrl;
    u32 guest_fn;
    u32 guest_byte_7514;
    u8 source;  // 1 card, 2 pad
    u8 slot;
    u8 delay;
};

enum SioTxnEnd : u8 {
    SIO_TXN_OPEN = 0,
    SIO_TXN_SUCCESS = 1,
    SIO_TXN_ABORT_RESELECT = 2,
    SIO_TXN_ABORT_RESET = 3,
    SIO_TXN_ABORT_SLOT = 4,
    SIO_TXN_ABORT_BAD_CMD = 5,
    SIO_TXN_ABORT_OTHER = 6,
};
// "open", "success", "abort_reselect", ... for an end reason; "?" for an unknown one.
const char* sio_txn_end_name(u32 reason);

struct SioCardTxnRecord {
    u32 seq;
    u32 byte_seq_open;
    u32 byte_seq_last;
    u32 fn_open;
    u32 fn_close;
    u8 slot;
    u8 cmd;
    i16 sector;
    u16 acked_addresses;
    u8 terminal_state;
    u8 end_reason;
    u16 byte_count;
    u8 sent[256];
    u8 received[256];
};

struct SioCardHandoffRecord {
    u8 kind;  // 1 read ended after 3 bytes, 2/3 SIO enabled/disabled in I_MASK, 4 command byte,
              // 5 card acknowledge interrupt
    u8 byte;
    u16 i_mask;
    u32 last_store;
    u32 guest_fn;
    u16 ctrl;
    u16 stat;
    u32 card_state;
    u64 cycle;
};

struct SioArmAuditRecord {
    i32 exchanges;
    i32 armed;
    i32 no_ack;
    i32 irq_disabled;
    u16 ctrl;
    u16 stat_before;
    u16 stat_after;
    i32 countdown;
};

struct card_read_summary_record {
    u64 seq;
    u64 cycle;
    u32 guest_fn;
    u32 last_store;
    u16 sector;
    u8 slot;
    u8 cmd;
    u8 checksum;
    u8 data_idx;
    u32 dest;
    u8 data[16];
};

struct CardDataWriteRecord {
    u64 seq;
    u64 cycle;
    u32 address;
    u32 last_store;
    u32 guest_fn;
    u32 value;
    u16 card_state;
    u8 data_idx;
    u8 width;
    u8 slot;
};

// This edition keeps no burst statistics; the getter zero-fills the record.
struct SioBurstStats {
    u64 bursts;
    u64 bytes;
    u64 longest;
    u64 last_cycle;
};

u32 sio_get_trace(const SioTraceRecord** ring, u32* index);
u32 sio_get_irq_ring(const SioIrqRecord** ring, u32* index);
u32 sio_get_card_txns(const SioCardTxnRecord** ring, u32* index, i32* open);
const SioCardTxnRecord* sio_get_card_txn_live();
const SioCardHandoffRecord* sio_get_card_handoff(u32* index, u32* count);
u32 sio_card_handoff_cap();
int sio_card_handoff_armed();
void sio_card_arm_audit_record(int type, u16 ctrl, u16 stat_before, u16 stat_after, int armed,
                               i32 countdown);
void sio_get_card_arm_audit(u32 out[21]);
i32 sio_get_card_arm_countdown_after();
u32 sio_get_mc_probe_count();
u32 sio_get_mc_ack_count();
u32 sio_get_mc_cmd_count();
u32 sio_get_mc_read_count();
u32 sio_get_mc_read_done();
u32 sio_get_mc_last_caller();
u32 sio_get_mc_abort_count();
u32 sio_get_mc_abort_state();
u32 sio_get_mc_abort_ctrl();
u32 sio_get_mc_max_state();
u32 sio_get_tx_writes();
u32 sio_get_tx_gated();
u16 sio_get_last_ctrl_on_tx();
void sio_get_pace_state(i64 out[16]);
u64 sio_get_advance_called();
u64 sio_get_advance_with_work();
void sio_get_freeze_diag(i32* countdown_pending, i32* countdown, u16* stat, u16* ctrl,
                         i32* card_active);
void sio_get_burst_stats(SioBurstStats* out);

u32 card_read_summary_get(const card_read_summary_record** records);
void card_read_summary_reset();
void card_read_summary_set_dest(u32 dest);

void card_data_writes_arm(u8 byte, u8 card_state, u8 data_idx, u8 slot);
// Whether a capture is armed (the bus's watch bit k_psx_watch_card_data goes with it).
extern bool g_card_data_writes_armed;
// The bus hands it every guest store into RAM while armed (RAM offset, value, width 1, 2 or 4).
void card_data_writes_note(u32 address, u32 value, u32 width);
u32 card_data_writes_get(const CardDataWriteRecord** ring, u64* seq, u32* head);
void card_data_writes_reset();

int memcard_debug_info(u32 slot, const char** path, u8 first_bytes[2], i32* present, i32* dirty);
u32 memcard_debug_read_buffer(u32 slot, u32 offset, u8* dst, u32 length);
