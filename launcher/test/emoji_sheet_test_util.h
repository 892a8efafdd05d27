// Flag sheets for the emoji tests: PNG pictures of 26 x 26 cells with chosen flags opaque red.
#pragma once

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "psx_types.h"

// A w x h sheet (cells of w / 26 x h / 26) in `dir`, the cells of `flags` opaque red.
inline std::string emoji_test_sheet(const std::filesystem::path& dir, const char* name, int w, int h,
                                    std::initializer_list<std::pair<char, char>> flags) {
    std::vector<u8> px(static_cast<size_t>(w) * h * 4, 0);
    const int cw = w / 26, ch = h / 26;
    for (auto [a, b] : flags)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                u8* p = &px[(static_cast<size_t>((a - 'A') * ch + y) * w + (b - 'A') * cw + x) * 4];
                p[0] = 255, p[3] = 255;
            }
    const std::string path = (dir / name).string();
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4));
    return path;
}
