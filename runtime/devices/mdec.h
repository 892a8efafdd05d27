// MDEC movie decoder: command/data and control/status ports, the DMA side, activity queries,
// the snapshot blob and the diagnostic accessors.
//
// Everything runs on the emulation thread except mdec_recently_active, which the freeze
// heartbeat also calls from its own thread (it reads two plain words).
#pragma once

#include "psx_types.h"

inline constexpr u32 MDEC_REG_DATA = 0x1F801820u;
inline constexpr u32 MDEC_REG_CTRL = 0x1F801824u;

// ---- Ports (from the memory bus) ----
void mdec_write(u32 address, u32 value);
u32 mdec_read(u32 address);

// ---- DMA side ----
void mdec_dma_write_word(u32 word);
// A run of words; returns how many were taken (a new command is not taken while output is
// pending; a decode's own parameters are).
u32 mdec_dma_write_words(const u32* words, u32 count);
u32 mdec_dma_read_word();
u32 mdec_dma_read_words(u32* out, u32 count);
bool mdec_dma_write_ready();
bool mdec_dma_read_ready();
// Nothing decoded waits to be read and nothing is being decoded.
bool mdec_dma_output_idle();
void mdec_debug_dma_in_start(u32 address);
void mdec_debug_dma_in_end(u32 address, u32 words);
void mdec_debug_dma_out_start(u32 address);
void mdec_debug_dma_out_end(u32 address, u32 words);

// ---- Activity ----
bool mdec_recently_active(u32 frames);
u64 mdec_color_age_cycles();
u32 mdec_get_decode_count();

void mdec_init();

// ---- Snapshot (version 2 written; versions 1 and 2 read) ----
inline constexpr u32 MDEC_SNAPSHOT_HEADER_BYTES = 340;
u32 mdec_snapshot_bytes();
void mdec_snapshot_write(u8* out);
int mdec_snapshot_validate(const u8* data, u32 size);
int mdec_snapshot_read(const u8* data, u32 size);

// ---- Diagnostics ----
struct MdecDebugState {
    u32 command;
    u32 expected_halfwords;
    u32 input_count;
    u32 output_size;
    u32 output_pos;
    u32 output_depth;
    u32 output_signed;
    u32 output_bit15;
    u32 busy;
    u32 input_full;
    u32 enable_dma_in;
    u32 enable_dma_out;
    u32 last_status;
    u32 decode_macroblocks;
    u32 decode_blocks;
    u32 decode_stop_reason;
    u32 decode_input_pos;
    u32 decode_input_end;
    u32 dma_in_words;
    u32 dma_out_words;
    u32 dma_read_underflows;
};
static_assert(sizeof(MdecDebugState) == 21 * 4);

struct MdecTraceEvent {
    u64 seq;
    u32 frame;
    u32 kind;  // 1 reset ... 11 read_underflow
    u32 value;
    u32 command;
    u32 input_count;
    u32 expected_halfwords;
    u32 output_size;
    u32 output_pos;
    u32 macroblocks;
    u32 blocks;
    u32 stop_reason;
    u32 underruns;
};
static_assert(sizeof(MdecTraceEvent) == 56);
inline constexpr u32 MDEC_TRACE_ENTRIES = 4096;

void mdec_debug_get_state(MdecDebugState* out);
u64 mdec_debug_get_event_total();
u32 mdec_debug_copy_events(u64 seq_from, u64 seq_to, MdecTraceEvent* out, u32 max);
void mdec_debug_clear();
// Stores a copy of the event under the next number (its seq is overwritten); the decoder records
// nothing yet, so this is the only way events get in.
void mdec_debug_record_event(const MdecTraceEvent& e);
