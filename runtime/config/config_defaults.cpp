// Placeholder for text translation until it is built: no VRAM patches, no translations bound to guest functions.
#include "runtime/config/text_xlate.h"

void text_xlate_vram_upload(int, int, int, int) {}
void text_xlate_on_dispatch(CPUState*, u32) {}
