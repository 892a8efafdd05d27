// Interrupt controller: the IP2 mirror in CAUSE, the vertical blank with its memory-card hold,
// the SPU sample event, and the estimate of the next interrupt. I_STAT and I_MASK are held by the
// memory bus (bus.cpp), which also gives their registers their write semantics.
#pragma once

#include "psx_types.h"
#include "runtime/bus/exec_context.h"

extern u32 i_stat;  // pending interrupt bits 0-10
extern u32 i_mask;  // enabled interrupt bits 0-10
extern u32 cycles_since_vblank;
extern i32 last_sio_seq_seen;
extern u64 last_sio_progress_cycle;
extern u32 dispatch_count;  // interrupt checks since the last vblank

// Sets bit `line` of I_STAT; delivery happens at the next interrupt check.
void psx_irq_raise(int line, int aux);
void psx_irq_refresh_cause_ip2();
void psx_irq_set_cause_ptr(u32* cause);
u32 interrupts_cycles_to_vblank();
u32 interrupts_get_cycles_since_vblank();
void interrupts_set_cycles_since_vblank(u32 cycles);
void interrupts_advance_cycles(u32 n);
void interrupts_service_scheduled_events();
u32 cycles_to_next_event();
extern u64 g_vblank_raise_count;  // vblanks raised by the cycle-paced service
void psx_set_midframe_audio_pump(void (*pump)());
u32 psx_spu_sample_event_cycles_to_next();
// The first sample-frame start after cycle `pos`, or all-ones while the event is not armed.
u64 psx_spu_sample_event_next_at(u64 pos);
void psx_spu_sample_event_service();
// What the controller asks of the board's devices and of the CPU: the serial port's card traffic
// and progress (they hold the vertical blank back), the SPU's control word (its sample event), the
// GPU's vertical blank and its deferred present, each device's nearest interrupt under a mask, the
// serial port's view of an I_MASK write, and the CPU's exception state, reset with the controller
// (restore: after a state load, keeping the counters).
struct PsxIrqBoard {
    int (*sio_card_protocol_active)();
    u32 (*sio_seq)();
    u16 (*spu_ctrl)();
    void (*gpu_vblank)();
    void (*gpu_vblank_clear_deferred_present)();
    u32 (*timers_to_irq)(u32 mask);
    u32 (*cdrom_to_irq)(u32 mask);
    u32 (*dma_to_irq)(u32 mask);
    u32 (*sio_to_irq)(u32 mask);
    void (*mask_written)(u32 old_mask, u32 new_mask);
    void (*cpu_reset)(bool restore);
};
// The board wires its devices (none before: nothing pending, nothing follows the controller).
void psx_irq_set_board(const PsxIrqBoard* board);
// An I_MASK write, for the serial port.
void psx_irq_note_mask_write(u32 old_mask, u32 new_mask);
void interrupts_init();
void interrupts_resync_after_restore();
u64 interrupts_cosim_hash(u64 h);
void interrupts_cosim_dump(u32* since_vblank, u32* in_exception);
// Reads the serial port's sequence number and notes progress (before every vblank service).
void interrupts_update_sio_progress();
// Forgets the cached PSX_SPU_SAMPLE_EVENTS value (tests).
void psx_irq_reset_switches();

