// SPU register file: the entry points the memory bus reaches.
#pragma once

#include "psx_types.h"

u16 spu_read(u32 address);
void spu_write(u32 address, u16 value);

// CD-audio input: interleaved left/right 44,100 Hz frames appended to the SPU's CD ring, and
// the ring emptied.
void spu_cd_audio_push(const i16* frames, i32 n);
void spu_cd_audio_reset();
