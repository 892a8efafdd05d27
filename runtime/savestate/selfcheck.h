// Determinism self-check (PSX_RB_SELFCHECK): at intervals it snapshots the machine at a safe
// block edge, records the pads and per-part digests for a span of frames, then reloads the
// snapshot for warm-up and three counted replays fed the recorded pads, and reports per window
// on standard error whether the replays repeat. Emulation thread only.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct CPUState;
struct PsxPadSample;

// Reads PSX_RB_SELFCHECK*, arms the check and installs its machine hooks.
void psx_selfcheck_init(CPUState* cpu, u32 bios_checksum, u32 entry_pc);
int psx_selfcheck_defer_present();  // from arming to the end of the window
int psx_selfcheck_resim_active();   // recording or replaying: renderers and audio hold back
int psx_selfcheck_input_locked();   // the host stops sampling devices
int psx_selfcheck_replay_input();   // the host applies no pads; the check applies the recorded ones
// The applied pad of a port while arming or recording.
void psx_selfcheck_note_pad(u32 port, u16 buttons, u8 lx, u8 ly, u8 rx, u8 ry, u8 type);
// 1 and a pseudo-random active-low button word while mash is on and no replay runs.
int psx_selfcheck_mash_override(u16* word);
// At a block edge: takes the window's snapshot or reloads it.
void psx_selfcheck_poll_edge(CPUState* cpu, u32 check_pc);
void psx_selfcheck_flush_load();  // a reload asked for after the present
// Once per host frame without netplay; `hold` while more than two offline pads wait for the
// multitap.
void psx_selfcheck_finish_frame(int hold);

// What the check needs of the machine; the machine's by default. A test installs scripted
// stand-ins (null puts the machine's back); `resume_at` of the machine never returns.
struct SelfcheckOps {
    int (*hle_scheduler)();
    int (*netplay_active)();
    int (*game_started)();
    int (*display_depth24)();
    int (*savestate_pending)();
    int (*idle_skip_on)();
    void (*idle_skip_off)();
    void (*overlay_freeze)(int frozen);
    void (*top_level_resume_clear)();
    int (*dispatchable)(u32 pc);
    u32 (*last_irq_check_pc)();
    u32 (*compiled_irq_resume_pc)();
    u32 (*ram_size)();
    u32 (*save)(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** out, size_t* length);
    u32 (*load)(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu);
    // A raw copy into a buffer that only grows, and its quiet restore: the undo of a failed load.
    u32 (*capture)(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity,
                   size_t* length);
    u32 (*restore)(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu);
    void (*after_load)(CPUState* cpu, u32 cycles_since_vblank);  // clocks, interrupts, devices
    void (*resume_at)(u32 pc);
    void (*apply_pad)(u32 port, const PsxPadSample* pad);
    u64 (*cycle_count)();
    u32 (*cycles_since_vblank)();
    u64 (*host_frame)();
    void (*set_host_frame)(u64 frame);
    void (*log_vblank_irqctx)(const char* label);
};
void psx_selfcheck_set_ops(const SelfcheckOps* ops);
const SelfcheckOps& psx_selfcheck_machine_ops();
// Back to off with every counter cleared (tests).
void psx_selfcheck_reset_for_tests();
