// Native-code validity evidence (dirty pages, kernel-bless, the text-image guard) as the
// dispatchers query it.
#pragma once

#include "psx_types.h"

struct psx_game_code_range;

bool dirty_ram_is_dirty(u32 address);
bool dirty_ram_text_native_ok(u32 address);
bool dirty_ram_text_native_ok_ranges_from(const psx_game_code_range* ranges, u32 count, u32 address);
bool dirty_ram_text_native_ok_ranges(const psx_game_code_range* ranges, u32 count);
bool psx_kernel_bless_dispatchable(u32 pc);
bool dirty_ram_text_image_registered();
void dirty_ram_clear_image_baseline();
