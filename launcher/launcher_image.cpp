// The launcher's own copy of the image decoder, built with only the formats its pictures use; its
// functions stay private to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/launcher_platform.h"
#include "launcher/launcher_texture.h"

namespace {

// Equal to 4096 x 4096. It limits the area, so 8192 x 2048 passes here and is then held to the
// driver's side limit. Decoded to four bytes a pixel, the largest picture takes 64 MiB.
constexpr long long k_max_pixels = 16777216;

// The header's size, read without decoding; false when the file is not a readable picture.
bool li_header(const char* path, int* w, int* h) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    int comp = 0;
    const bool ok = stbi_info_from_file(f, w, h, &comp) != 0;
    std::fclose(f);
    return ok && *w >= 1 && *h >= 1;
}

bool li_size_allowed(int w, int h, long long max_pixels) {
    // Widened before multiplying, because 65536 x 65536 does not fit in an int.
    if (static_cast<long long>(w) * h > max_pixels) return false;
    // Needs a current GL context: if the query stores nothing, the limit stays 0 and the picture
    // is refused.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    return (w > h ? w : h) <= max_side;
}

void li_colour_key(unsigned char* px, int w, int h, int tolerance) {
    // The top-left pixel is the key, so the picture must hold at least one pixel. Matching pixels
    // keep their colour and lose only their alpha.
    const int kr = px[0], kg = px[1], kb = px[2];
    const long long n = static_cast<long long>(w) * h;
    for (long long i = 0; i < n; ++i) {
        unsigned char* p = px + 4 * i;
        const int dr = std::abs(p[0] - kr), dg = std::abs(p[1] - kg), db = std::abs(p[2] - kb);
        // The distance is the largest channel difference. With key (255, 0, 255), a pixel (240,
        // 10, 250) differs by 15, 10 and 5, so its distance is 15 and a tolerance of 24 clears it.
        const int d = dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
        if (d <= tolerance) p[3] = 0;
    }
}

// tolerance < 0: no colour key.
void li_load(LauncherTexture* t, const char* path, int tolerance, long long max_pixels) {
    if (!t) return;
    // Failure is reported as id 0. An earlier id is overwritten without being deleted, so a caller
    // reusing the struct frees it first.
    t->id = 0;
    t->width = t->height = 0;
    if (!path || !*path) return;
    int w = 0, h = 0;
    // Checked from the header, so an oversized picture is refused before memory is spent on
    // decoding it.
    if (!li_header(path, &w, &h) || !li_size_allowed(w, h, max_pixels)) return;
    FILE* f = std::fopen(path, "rb");
    if (!f) return;
    int comp = 0, dw = 0, dh = 0;
    // The final 4 asks for RGBA whatever the file holds, which the colour key and the upload rely
    // on.
    unsigned char* px = stbi_load_from_file(f, &dw, &dh, &comp, 4);
    std::fclose(f);
    if (!px) return;
    // The file may have changed between the two reads: hold the decoded size to the same limits.
    if (dw < 1 || dh < 1 || !li_size_allowed(dw, dh, max_pixels)) {
        stbi_image_free(px);
        return;
    }
    if (tolerance >= 0) li_colour_key(px, dw, dh, tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter expects mipmaps; none are made here, and the texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(px);
    t->id = id;
    t->width = dw;
    t->height = dh;
}

}  // namespace

void launcher_texture_load(LauncherTexture* texture, const char* path) { li_load(texture, path, -1, k_max_pixels); }

void launcher_texture_load_within(LauncherTexture* texture, const char* path, long long max_pixels) {
    li_load(texture, path, -1, max_pixels);
}

void launcher_texture_load_colorkey(LauncherTexture* texture, const char* path, int tolerance) {
    // li_load takes a negative tolerance as "no key", so it is raised to 0, an exact match.
    li_load(texture, path, tolerance < 0 ? 0 : tolerance, k_max_pixels);
}

bool launcher_texture_info(const char* path, int* width, int* height) {
    // Read into locals, so the caller's variables stay untouched on failure.
    int w = 0, h = 0;
    if (!path || !*path || !li_header(path, &w, &h)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

void launcher_texture_free(LauncherTexture* texture) {
    if (!texture || texture->id == 0) return;
    const GLuint id = texture->id;
    glDeleteTextures(1, &id);
    texture->id = 0;
}

// Uses no GL and applies no pixel limit. The caller owns the returned width x height x 4 bytes.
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
    // The decoder is static to this file, so its buffers have to be released through here.
    if (pixels) stbi_image_free(pixels);
}
