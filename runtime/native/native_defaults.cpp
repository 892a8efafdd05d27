// Placeholder answers of the native overlay pipeline until it exists: no shard, no watched code.
#include "runtime/native/overlay_loader.h"

void (*g_overlay_flush_pending_cycles)() = nullptr;

void overlay_loader_note_code_write() {}
void overlay_loader_active_write_check(u32, u32) {}

u32 g_call_unit_depth = 0;
void overlay_loader_shadow_scheduler_escape_fixup() {}
void overlay_loader_shadow_escape_fixup(u64) {}
int overlay_loader_shadow_native_thread_switch_bail() { return 0; }
// No auto-capture and no code provider yet.
void overlay_autocapture_tick() {}
const CodeProviderOps* code_provider_active() { return nullptr; }
