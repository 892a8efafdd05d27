// PLACEHOLDER cycle scale and idle skip until they land: scale 1, idle skipping off.
#include "runtime/core/cycle_scale.h"

void psx_guest_cycle_scale_vblank() {}
bool psx_idle_skip_is_enabled() { return false; }
void psx_idle_note_check(CPUState*, u32) {}

// The start-up configuration is kept as given; nothing acts on it yet.
int g_idle_skip_enabled = 0;
int g_idle_skip_ext = 0;
namespace {
u32 s_gcs_scale = 1;
}
void psx_idle_skip_set_host_writer(void (*)(u32, u32)) {}
void psx_idle_skip_set_store_tracker(i32*, u32*, u32*) {}
void psx_idle_skip_set_store_counter_sites(const u32*, int) {}
int psx_build_idle_wait_configure() { return -1; }
void psx_precise_slice_init_from_env() {}
void psx_guest_cycle_scale_set_gated(int) {}
void psx_guest_cycle_scale_ram_gate_clear() {}
void psx_guest_cycle_scale_set_ram_reader(u32 (*)(u32, u32)) {}
void psx_guest_cycle_scale_ram_gate_add(u32, u32, u32, u32) {}
void psx_guest_cycle_scale_set(u32 scale) { s_gcs_scale = scale < 1 ? 1 : scale > 64 ? 64 : scale; }
u32 psx_guest_cycle_scale_config() { return s_gcs_scale; }
