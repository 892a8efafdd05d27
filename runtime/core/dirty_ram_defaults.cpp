// PLACEHOLDER validity evidence until stores are tracked: no RAM code has ever changed, so every
// text and kernel check passes and nothing is dirty. The real module replaces these lines.
#include "runtime/core/dirty_ram.h"

bool dirty_ram_is_dirty(u32) { return false; }
bool dirty_ram_text_native_ok(u32) { return true; }
bool dirty_ram_text_native_ok_ranges_from(const psx_game_code_range*, u32, u32) { return true; }
bool dirty_ram_text_native_ok_ranges(const psx_game_code_range*, u32) { return true; }
bool psx_kernel_bless_dispatchable(u32) { return true; }
bool dirty_ram_text_image_registered() { return false; }
void dirty_ram_clear_image_baseline() {}
