// State shared by the serial port, pad, card protocol, snapshot and diagnostics sources.
#pragma once

#include "runtime/devices/sio.h"

// ---- Serial port registers and exchange state (sio.cpp) ----
extern u8 sio_tx_data;
extern u8 sio_rx_data;
extern u16 sio_stat;
extern u16 sio_mode;
extern u16 sio_ctrl;
extern u16 sio_baud;
extern i32 active_device;  // 0 none, 1 pad, 2 card
extern i32 selected_slot;
extern i32 sio_shift_active;
extern i32 sio_shift_remaining;
extern u8 sio_shift_byte;
extern i32 sio_shift_ack_irq_en;
extern i32 sio_tx_buffered;
extern u8 sio_tx_buffer;
extern i32 sio_tx_buffer_ack_irq_en;
extern i32 sio_pending_ack;
extern i32 sio_ack_remaining;
extern i32 sio_pending_ack_irq_en;
extern i32 sio_bus_owner;  // 0 none, 1 card, 2 pad, 3 other
extern i32 sio_bus_byte_index;
extern i32 sio_ack_visible_reads;
extern u8 sio_irq_pending_source;
extern u8 sio_irq_pending_slot;
extern u8 sio_irq_pending_delay;
extern u8 sio_irq_pending_mc_state;
extern u32 sio_irq_pending_byte_seq;

inline constexpr i32 SIO_DEV_NONE = 0;
inline constexpr i32 SIO_DEV_PAD = 1;
inline constexpr i32 SIO_DEV_CARD = 2;

// A device's answer to one byte: the received byte, stat bits 0-2, and bit 7 for an acknowledge.
void sio_device_answer(u8 rx, bool ack);
// Forgets the cached PSX_SIO_PAD_SYNC_RX setting so the next transmit reads it again (tests).
void sio_env_cache_reset();
// Clears shift, buffer and acknowledge and the timing flag.
void sio_clear_pacing();

// ---- Pads (pad.cpp) ----
extern u8 pad_connected;
extern u16 pad_buttons[2];
extern u8 pad_stick[2][4];
extern u8 pad_analog[2];
extern u8 pad_analog_device[2];
extern u8 pad_type_req[2];
extern u8 pad_supports_config[2];
extern u8 pad_in_config[2];
extern u8 analog_mode_locked[2];
extern u8 pad_rumble_map[2][6];
extern u8 pad_rumble_small[2];
extern u8 pad_rumble_large[2];
extern u8 pad_jogcon_motor_command[2];
extern u8 pad_jogcon_motor_strength[2];
extern i8 pad_jogcon_last_steering[2];
extern u8 pad_negcon_analog[2][3];
extern PadInputHistory pad_input_history[2];
extern i32 pad_state;  // 0 idle, 1 command expected, 2 reply bytes
extern u32 pad_active_logical;
extern u8 pad_current_cmd;
extern u8 pad_response_idx;
extern u8 pad_response_len;
extern u8 pad_response[34];

void pad_protocol_reset();
void pad_init_ports();
// Generation advanced, counts zeroed, pressed mask from the current button word.
void pad_history_reset(u32 port);

// ---- Card protocol (memcard.cpp) ----
struct McSlotRecord {
    i32 state;
    u8 cmd;
    u16 sector;
    u8 sector_msb;
    u8 sector_lsb;
    u8 data[128];
    i32 data_idx;
    u8 checksum;
    u8 flag;
};

extern i32 mc_state;
extern u32 mc_slot;
extern u8 mc_cmd;
extern u16 mc_sector;
extern u8 mc_sector_msb;
extern u8 mc_sector_lsb;
extern u8 mc_data[128];
extern i32 mc_data_idx;
extern u8 mc_checksum;
extern u8 mc_flag;
extern McSlotRecord mc_slots[2];

inline constexpr i32 MC_STATE_MAX = 22;

// Stores the live transaction into its slot's parked record and clears the live state.
void mc_park_live();
// Clears the transaction fields of a parked record (not its data or FLAG byte).
void mc_clear_parked_txn(McSlotRecord* r);
void mc_init_state();

// ---- Diagnostics (sio_diag.cpp) ----
extern u32 sio_trace_seq;
extern u32 sio_mc_probe_count;
extern u32 sio_mc_ack_count;
extern u32 sio_mc_cmd_count;
extern u32 sio_mc_read_count;
extern u32 sio_mc_read_done;
extern u32 sio_mc_last_caller;
extern u32 sio_mc_abort_count;
extern u32 sio_mc_abort_state;
extern u32 sio_mc_abort_ctrl;
extern u32 sio_mc_max_state;
extern u32 sio_tx_writes;
extern u32 sio_tx_gated;
extern u16 sio_last_ctrl_on_tx;
extern i32 sio_txn_open;
extern int s_card_handoff_armed;

struct SioByteTraceBefore {
    u8 card_state;
    u8 active;
    u32 aborts;
};
void sio_trace_byte(u8 sent, const SioByteTraceBefore& before, u8 answered_by);
void sio_irq_trace_record(u32 i_stat_before, u32 i_stat_after);
void sio_txn_begin();
void sio_txn_note_byte(u8 sent, u8 received, i32 state_before, i32 state_after);
void sio_txn_close(u8 reason, i32 terminal_state);
void sio_handoff_record(u8 kind, u8 byte);
void sio_count_card_abort(u32 ctrl);
// Arming audit for a synchronous pad exchange; the record is chosen by the active device.
void sio_arm_audit_update(i32 device, u16 ctrl, u16 stat_before, u16 stat_after, bool acked,
                          bool armed);
void card_read_summary_add();
void sio_diag_close_open_txn_on_init();
// Diagnostic words of the execution core that the records carry.
u32 sio_diag_guest_fn();
u32 sio_diag_last_store();
u8 sio_diag_guest_byte_7514();
