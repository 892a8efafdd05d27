// Placeholder answers of the SPU until it exists: registers read 0, writes are ignored.
#include "runtime/devices/spu.h"

u16 spu_read(u32) { return 0; }
void spu_write(u32, u16) {}
void spu_cd_audio_push(const i16*, i32) {}
void spu_cd_audio_reset() {}
