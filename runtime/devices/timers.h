// Root counters: three 16-bit counters at 0x1F801100 + 16 x n, their clock sources, target and
// 0xFFFF interrupts (lines 4, 5, 6), their sync modes (counter 0 with the horizontal blank,
// counter 1 with the vertical blank, counter 2 stopped or free), and their snapshot.
//
// The cycle core steps them lazily with timers_advance and asks timers_cycles_to_irq how far
// the next interrupt is, so that the step lands on it. The counters themselves count only when
// an interrupting event is due or when they are read or written.
#pragma once

#include "psx_types.h"

inline constexpr u32 TIMERS_REG_BASE = 0x1F801100u;
inline constexpr u32 TIMERS_SNAPSHOT_BYTES = 48;

struct RootCounter {
    u16 count;
    u32 mode;
    u16 target;
    u32 toggle;    // 1 after an odd number of interrupts (toggle mode)
    u32 irq_done;  // an interrupt fired since the last mode write
    u8 hold;       // 1 while counter 2 has its second tick at 0 after the target to come
};

extern RootCounter timers[3];
extern u32 timer_frac[3];
extern u64 g_timer_irq_fired[3];
extern const u32 timer_irq[3];

void timers_init();
u32 timers_read(u32 address);
void timers_write(u32 address, u32 value);
void timers_advance(u32 cycles);
u32 timers_cycles_to_irq(u32 interrupt_mask);
void timers_tick(i32 n);

void timers_get_snapshot(u16 count[3], u32 mode_word[3], u16 target[3], u32 toggle[3],
                         u32 fraction[3]);
// Returns 0 and changes nothing when the arrays hold a state the counters never reach.
int timers_set_snapshot(const u16 count[3], const u32 mode_word[3], const u16 target[3],
                        const u32 toggle[3], const u32 fraction[3]);
// The state container's 48-byte root-counter section built from the arrays above.
void timers_snapshot_write(u8 out[TIMERS_SNAPSHOT_BYTES]);
// 1 on success; 0 for any other length or a refused state, with nothing changed.
int timers_snapshot_read(const u8* data, u32 size);
// 1 when timers_snapshot_read would take the section; changes nothing.
int timers_snapshot_validate(const u8* data, u32 size);

void timers_get_debug(u32 counter, u16* count, u16* target, u32* mode, u64* fired);

// Off: every timers_advance counts at once, as the counters were stepped before the lazy count
// (tests compare the two).
void timers_set_lazy_for_tests(bool on);
