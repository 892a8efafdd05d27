// Placeholder answers of the SPU until it exists: registers read 0 and writes are ignored, except
// that the control register keeps what was written so its interrupt-enable bit can be polled.
#include "runtime/devices/spu.h"

namespace {
u16 s_ctrl_placeholder = 0;
}

u16 spu_read(u32) { return 0; }
void spu_write(u32 address, u16 value) {
    if (address == 0x1F801DAAu) s_ctrl_placeholder = value;
}
u16 spu_ctrl_read() { return s_ctrl_placeholder; }
