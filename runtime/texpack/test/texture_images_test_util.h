// Small replacement images for the texture-pack tests and the fuzz seeds: PNG and JPEG written
// by stb_image_write, WebP by libwebp, and bare headers that claim any size.
#pragma once

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "psx_types.h"

namespace texture_images {

using Bytes = std::vector<u8>;

// RGBA pixels whose every channel differs from its neighbours', alpha included.
inline Bytes pattern(int w, int h) {
    Bytes px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<u8>(i * 37 + i / 4 * 11 + 5);
    return px;
}

inline void append(void* context, void* data, int size) {
    Bytes& out = *static_cast<Bytes*>(context);
    out.insert(out.end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
}

inline Bytes png(int w, int h, const Bytes& rgba) {
    Bytes out;
    if (!stbi_write_png_to_func(append, &out, w, h, 4, rgba.data(), w * 4)) throw std::runtime_error("png");
    return out;
}

inline Bytes jpeg(int w, int h, const Bytes& rgba) {
    Bytes out;
    if (!stbi_write_jpg_to_func(append, &out, w, h, 4, rgba.data(), 95)) throw std::runtime_error("jpeg");
    return out;
}

inline Bytes tga(int w, int h, const Bytes& rgba) {
    Bytes out;
    if (!stbi_write_tga_to_func(append, &out, w, h, 4, rgba.data())) throw std::runtime_error("tga");
    return out;
}

inline Bytes webp(int w, int h, const Bytes& rgba, bool lossless = true) {
    u8* data = nullptr;
    const size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data)
                              : WebPEncodeRGBA(rgba.data(), w, h, w * 4, 90.0f, &data);
    if (!n) throw std::runtime_error("webp");
    Bytes out(data, data + n);
    WebPFree(data);
    return out;
}

inline void put_be32(Bytes& b, u32 v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<u8>(v >> s));
}

// A PNG signature and IHDR chunk of an 8-bit RGBA image of any size, and nothing else.
inline Bytes png_header(u32 w, u32 h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    put_be32(b, 13);
    for (const char c : std::string("IHDR")) b.push_back(static_cast<u8>(c));
    put_be32(b, w);
    put_be32(b, h);
    const u8 rest[] = {8, 6, 0, 0, 0};  // depth, RGBA, deflate, no filter method, no interlace
    b.insert(b.end(), rest, rest + 5);
    put_be32(b, 0);  // the CRC is not checked by the header query
    return b;
}

// A JPEG of a frame header and no scan, closed by an end-of-image marker: a reader that decodes it
// hands out samples it never wrote.
inline Bytes jpeg_without_scan(int w, int h) {
    const Bytes jpg = jpeg(w, h, pattern(w, h));
    for (size_t i = 2; i + 1 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) {
            Bytes cut(jpg.begin(), jpg.begin() + static_cast<long>(i));
            cut.push_back(0xFF);
            cut.push_back(0xD9);
            return cut;
        }
    }
    return {};
}

// A RIFF "WEBP" file of one VP8X chunk with the animation flag and a 4 x 4 canvas.
inline Bytes animated_webp_header() {
    Bytes b;
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    auto le32 = [&](u32 v) {
        for (int s = 0; s < 32; s += 8) b.push_back(static_cast<u8>(v >> s));
    };
    tag("RIFF");
    le32(4 + 8 + 10);
    tag("WEBP");
    tag("VP8X");
    le32(10);
    const u8 vp8x[10] = {0x02, 0, 0, 0, 3, 0, 0, 3, 0, 0};  // animation; canvas 4 x 4 (minus one)
    b.insert(b.end(), vp8x, vp8x + 10);
    return b;
}

}  // namespace texture_images
