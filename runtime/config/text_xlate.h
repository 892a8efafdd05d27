// Text translation: re-applies VRAM patches after an upload.
#pragma once

void text_xlate_vram_upload(int x, int y, int w, int h);

struct CPUState;
#include "psx_types.h"
// Applies translations bound to the guest function being dispatched; never changes pc.
void text_xlate_on_dispatch(CPUState* cpu, u32 address);
