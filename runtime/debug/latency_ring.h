// The input-to-present latency ring: each host frame from its input sample through frame pacing
// to the end of its buffer swap, in the host counter's ticks. The host frame opens entries and
// marks pacing; the presenters mark the swap from whichever thread swaps. Lock-free: each stamp is
// one atomic store, readers check the entry's frame number.
#pragma once

#include "psx_types.h"

inline constexpr u32 k_latency_ring = 4096;

// (latency_ring_frame_begin, _mark, _restamp_input, _set_backend and _set_present_mode are
// declared with the host frame's hooks in debug_server.h.)
// Mean, extremes and percentiles of four intervals over the last `window` frames (<= 0: 240).
int latency_ring_summary_json(char* buf, int size, int window);
// The last `count` frames (<= 0: 120) in microseconds relative to the first one's input.
int latency_ring_dump_json(char* buf, int size, int count);
// Tests: the counter the stamps read (null: the host counter, whose frequency stays the tick).
void latency_ring_set_counter_for_tests(u64 (*counter)());
