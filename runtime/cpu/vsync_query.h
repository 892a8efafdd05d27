// The VSync-query fast path: a host replay of the game's vertical-blank counter query that
// performs the routine's loads, stores, fetches and charges, and may skip guest time to the next
// device event while a CD-ROM load is in progress.
#pragma once

#include "psx_cpu.h"

void psx_vsync_query_hle_configure(u32 routine, u32 counter_addr, u32 gpustat_ptr_addr, u32 timer1_ptr_addr,
                                   u32 timer1_cache_addr);
bool psx_vsync_query_hle_try(CPUState* cpu, u32 address);
// The routine the fast path stands for (0: none), which psx_vsync_query_hle_try answers.
extern u32 g_psx_vsync_query_routine;
bool psx_vsync_query_hle_enter(CPUState* cpu, u32 routine, u32 counter_addr, u32 gpustat_ptr_addr,
                               u32 timer1_ptr_addr, u32 timer1_cache_addr);
bool psx_vsync_query_hle_set_enabled(bool on);
bool psx_vsync_query_hle_set_horizon_enabled(bool on);
bool psx_vsync_query_hle_set_extra_horizon_enabled(bool on);
bool psx_vsync_query_hle_set_horizon_any(bool on);
void psx_vsync_query_hle_add_event_horizon_site(u32 return_address);
void psx_vsync_query_hle_add_extra_event_horizon_site(u32 return_address);
i32 psx_vsync_query_hle_stats_json(char* buffer, i32 size);
void psx_vsync_query_hle_horizon_totals(u64* hits, u64* cycles);
// Puts every switch, site list, configuration value and statistic back to its initial state.
void psx_vsync_query_hle_reset();
