// The debug server's hooks into the emulation: per guest block, per host frame and after a
// save-state load. They feed the cycle watch, the one-shot dirty-code break, the frame history,
// the display ring and the frame fingerprint ring; each costs a flag test while its probe is off.
// Emulation thread only.
#pragma once

#include "psx_types.h"

struct CPUState;

// The cycle watch's step, then the dirty-code break: 1 when the break fired on `pc`.
int debug_server_dirty_break_maybe_pause(u32 pc, CPUState* cpu);
// Once per host frame, before the frame counter advances: records frame s_frame_count.
void debug_server_record_frame();
// The byte watchpoints; nothing without a persistent client connection, which this server never
// holds.
int debug_server_check_watchpoints();
// After a save-state load: a route waiting for one starts, an armed fingerprint reset happens.
void debug_server_note_savestate_loaded();
// Installs the block hook while a block probe (the cycle watch or the dirty-code break) is armed,
// removes it when none is.
void debug_block_hook_refresh();
// Guest bytes without side effects: RAM and the scratchpad; anything else reads as 0.
u8 debug_peek_byte(u32 addr);

// The frame fingerprint: nine running hashes, and a ring of one entry per recorded frame.
struct DebugFingerprint {
    u64 wr, pc, wc, ws, mmio, mc, sp, sc, qc;
};
struct DebugFingerprintEntry {
    u32 frame;
    DebugFingerprint fp;
    u64 cycle;
};
inline constexpr u64 k_fp_basis = 0x14650FB0739D0383ull;
inline constexpr u32 k_fp_ring_entries = 32768;
extern DebugFingerprint s_fp;
extern DebugFingerprintEntry s_fp_ring[k_fp_ring_entries];
extern u32 s_fp_head;
extern u64 s_fp_total;
extern int s_fp_reset_on_load;
void debug_fingerprint_reset();

// The display ring's switch: PSX_DISPLAY_RING beginning with '0' turns it off (read once, on the
// first recorded frame).
int debug_display_ring_enabled();
// Tests: forget the read switch so the next recorded frame reads it again.
void debug_display_ring_reset_for_tests();
