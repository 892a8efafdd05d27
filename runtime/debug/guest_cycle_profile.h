// The guest cycle profile: every sampling period of guest time the core's sample hook stores
// where the guest is into a ring of 524,288 samples, each weighted by the periods it stands for.
// The `gcp_ring` command summarises, exports or ranks it; the freeze heartbeat reads its total.
// The starvation ring beside it is an interface that records nothing.
#pragma once

#include "psx_types.h"

struct gcp_sample {
    u64 cycle;
    u32 frame;
    u32 block;
    u32 fn;
    u32 ra;
    u32 native;
    u32 disp;
    u32 weight;
    u8 phase;
    u8 flags;  // bit 0: an exception handler runs
};

// Reads PSX_GCP_PERIOD (base detected; unset or empty 4,096; 0 idle), installs the hook and
// returns the period.
u32 guest_cycle_profile_install();
void gcp_record(u64 cycle, u32 weight);
u32 guest_cycle_profile_period();
u64 guest_cycle_profile_total();
u32 guest_cycle_profile_capacity();
u64 guest_cycle_profile_oldest();
// 1 with the sample copied while it is held, else 0.
int guest_cycle_profile_get(u64 seq, gcp_sample* out);
// The held samples with frame_lo <= frame <= frame_hi (frame_hi < 0: no bound) as CSV; 0 when the
// file cannot be written.
int guest_cycle_profile_write_csv(const char* path, i64 frame_lo, i64 frame_hi, u64* rows, u64* weight);
// Debug commands.
void handle_gcp_ring(int id, const char* line);
void handle_starv_ring(int id, const char* line);
// Tests: appends a sample as given; forgets every sample.
void guest_cycle_profile_put_for_tests(const gcp_sample& s);
void guest_cycle_profile_reset_for_tests();

// The starvation ring: every recorder is empty and nothing is ever held.
void starvation_watchdog_heartbeat();
void starvation_ring_reset();
u64 starvation_ring_total();
int starvation_ring_get(u64 seq, void* out);
