// Replacement sets for HD video tests and the decode benchmark: guest pictures of flat grey
// blocks, index files whose thumbnails are computed from them, and numbered frames.
#pragma once

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_types.h"

namespace fmv_hd_fixture {

constexpr int kGuestW = 320, kGuestH = 240;

// Entry e's guest picture: 16 x 12 blocks of 20 x 20 grey pixels (20..219), each raised by `add`.
inline std::vector<u32> guest_picture(int e, int add) {
    std::vector<u32> px(static_cast<size_t>(kGuestW) * kGuestH);
    for (int y = 0; y < kGuestH; ++y)
        for (int x = 0; x < kGuestW; ++x) {
            const int r = y / 20, c = x / 20;
            const u32 g = static_cast<u32>(20 + ((r * 37 + c * 11 + e * 71) * 13) % 200 + add);
            px[static_cast<size_t>(y) * kGuestW + x] = g << 16 | g << 8 | g;
        }
    return px;
}

inline void put32(std::string& s, u32 v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 255));
}

struct Index {
    int format = 3;
    u32 entries = 0, tw = 16, th = 12, per_entry = 1, rate_num = 0, rate_den = 0;
    u32 crop_w = 0, crop_h = 0, ref_w = 0, ref_h = 0;
    i32 crop_x = -1, crop_y = -1, first_lba = 0, last_lba = 0;
    std::vector<u32> lba;
    std::vector<u8> thumbs;

    // Appends an entry whose thumbnail is the whole picture's cell means (luma 77/150/29).
    void add_guest(const std::vector<u32>& px) {
        for (u32 r = 0; r < th; ++r)
            for (u32 c = 0; c < tw; ++c) {
                const int y0 = static_cast<int>(r * kGuestH / th), y1 = static_cast<int>((r + 1) * kGuestH / th);
                const int x0 = static_cast<int>(c * kGuestW / tw), x1 = static_cast<int>((c + 1) * kGuestW / tw);
                u32 sum = 0, n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const u32 p = px[static_cast<size_t>(y) * kGuestW + x];
                        sum += (77 * (p >> 16 & 255) + 150 * (p >> 8 & 255) + 29 * (p & 255)) / 256;
                        ++n;
                    }
                thumbs.push_back(static_cast<u8>(n ? sum / n : 0));
            }
        ++entries;
    }
    std::string header_only() const {
        std::string s = format == 3 ? "FMVHD003" : "FMVHD002";
        for (u32 v : {entries, tw, th, per_entry, rate_num, rate_den, crop_w, crop_h, ref_w, ref_h}) put32(s, v);
        put32(s, static_cast<u32>(crop_x));
        put32(s, static_cast<u32>(crop_y));
        if (format == 3) {
            put32(s, static_cast<u32>(first_lba));
            put32(s, static_cast<u32>(last_lba));
        }
        return s;
    }
    std::string bytes() const {
        std::string s = header_only();
        s.append(reinterpret_cast<const char*>(thumbs.data()), thumbs.size());
        if (format == 3)
            for (u32 i = 0; i < entries; ++i) put32(s, i < lba.size() ? lba[i] : i);
        return s;
    }
};

// Frame i's flat colour as 0xRRGGBB.
inline u32 frame_colour(int i) {
    return static_cast<u32>((i * 40 + 10) & 255) << 16 | static_cast<u32>((255 - i * 20) & 255) << 8 |
           static_cast<u32>((i * 90) & 255);
}
inline u32 rgb_at(const u8* rgba, size_t index) {
    const u8* p = rgba + index * 4;
    return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
}

// Writes index.bin and `frames` flat-coloured PNG frames of w x h into the movie folder.
inline void write_movie(const std::filesystem::path& dir, const Index& ix, int frames, int w, int h) {
    std::filesystem::create_directories(dir / "frames");
    std::ofstream(dir / "index.bin", std::ios::binary) << ix.bytes();
    std::vector<u8> rgb(static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < frames; ++i) {
        const u32 c = frame_colour(i);
        for (size_t p = 0; p < rgb.size(); p += 3) {
            rgb[p] = static_cast<u8>(c >> 16);
            rgb[p + 1] = static_cast<u8>(c >> 8);
            rgb[p + 2] = static_cast<u8>(c);
        }
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", i);
        stbi_write_png((dir / "frames" / name).c_str(), w, h, 3, rgb.data(), w * 3);
    }
}

}  // namespace fmv_hd_fixture
