// Instruction cache model: 4 KiB direct-mapped, 256 lines of four words, tags holding full
// virtual addresses. A miss charges the fetch cost; stores made while the cache is isolated
// write tags instead of memory.
#pragma once

#include "psx_cpu.h"

extern u32 g_psx_icache_tv[1024];  // tag per cached word; bit 1 set (or 1) = invalid
extern i32 g_psx_icache_active;    // -1 unresolved, 0 off, 1 on

bool psx_icache_enabled();
void psx_icache_reset();
void psx_icache_fetch(CPUState* cpu, u32 pc);
void psx_icache_fetch_miss(CPUState* cpu, u32 pc);
void psx_icache_fetch_fn(CPUState* cpu, u32 pc);
void psx_icache_isc_store(u32 cache_control, u32 address, u32 value);
bool psx_icache_shadow_record_begin();
bool psx_icache_shadow_replay_begin();
void psx_icache_shadow_replay_end();
void psx_icache_shadow_abort();

// Forgets the cached PSX_ICACHE switch (tests).
void psx_icache_reset_switch_for_tests();
