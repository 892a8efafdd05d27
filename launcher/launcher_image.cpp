#include <stb_image.h>

#include "launcher/launcher_platform.h"

unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height) {
    if (!path || !*path) return nullptr;
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load(path, &w, &h, &comp, 4);
    if (!px) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(px);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return px;
}

void launcher_image_free(unsigned char* pixels) {
    if (pixels) stbi_image_free(pixels);
}
