// Placeholder answers of the MDEC until it exists: ports read 0, writes are ignored.
#include "runtime/devices/mdec.h"

u32 mdec_read(u32) { return 0; }
void mdec_write(u32, u32) {}
