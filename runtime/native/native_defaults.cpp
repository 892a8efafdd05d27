// PLACEHOLDER native overlay pipeline until it lands: no shards, no shadow runs.
#include "runtime/native/overlay_loader.h"

u32 g_call_unit_depth = 0;
void overlay_loader_shadow_scheduler_escape_fixup() {}
void overlay_loader_shadow_escape_fixup(u64) {}
int overlay_loader_shadow_native_thread_switch_bail() { return 0; }
