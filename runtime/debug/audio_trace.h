// Audio trace rings fed by the SPU and the DMA.
#pragma once

#include "psx_types.h"

// Audio event kinds.
enum : u32 { AUDIO_EV_REG = 1, AUDIO_EV_CD_PUSH = 7 };

void audio_trace_event(u32 kind, i32 a, u32 b);
// Taps: 0 "spu_out", 1 "cd_in", 3 voice sums.
void audio_trace_pcm(u32 tap, const i16* frames, i32 count);
