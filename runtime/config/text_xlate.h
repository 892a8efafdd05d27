// Text translation: re-applies VRAM patches after an upload.
#pragma once

void text_xlate_vram_upload(int x, int y, int w, int h);
