// Placeholder answers of the native overlay pipeline until it exists: no shard, no watched code.
#include "runtime/native/overlay_loader.h"

void (*g_overlay_flush_pending_cycles)() = nullptr;

void overlay_loader_note_code_write() {}
void overlay_loader_active_write_check(u32, u32) {}
