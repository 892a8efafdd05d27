// Placeholder answers of the MDEC until it exists: ports read 0, writes are ignored.
#include "runtime/devices/mdec.h"

u32 mdec_read(u32) { return 0; }
void mdec_write(u32, u32) {}
u64 mdec_get_decode_count() { return 0; }
int mdec_recently_active(int) { return 0; }
