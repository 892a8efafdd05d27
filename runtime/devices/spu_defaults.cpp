// PLACEHOLDER SPU until it lands: the control register reads 0 (interrupt disabled).
#include "runtime/devices/spu.h"

u16 spu_ctrl_read() { return 0; }
