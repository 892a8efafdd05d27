// Placeholder for text translation until it is built: no VRAM patches are loaded.
#include "runtime/config/text_xlate.h"

void text_xlate_vram_upload(int, int, int, int) {}
