// Render passes: the journal and device-read guard the memory bus consults while one runs.
#pragma once

#include "psx_types.h"

// Handed to the render-pass journal for each store made while a pass is active.
struct RenderPassStoreTarget {
    u8* ram;
    u32 ram_size;
    u8* scratchpad;
    u32 scratchpad_size;
    u32 isolated;  // 1 when the store was consumed by cache isolation
    void (*mmio_write)(u32 address, u32 value, u32 width);
};

// True when no pass is active or the address is not a serial-port, CD-ROM, MDEC or SPU register.
bool render_pass_mmio_read_allowed(u32 address, i32 width);
// -1 when carried out (or consumed by isolation), else the refusal reason 0..5.
i32 render_pass_store_to(RenderPassStoreTarget* target, u32 address, u32 value, u32 width);
