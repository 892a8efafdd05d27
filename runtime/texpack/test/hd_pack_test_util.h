// Hash-named packs for the tests: folders of replacement files written by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/texpack/hd_texture_pack.h"
#include "runtime/texpack/hd_texture_pack_state.h"

namespace hd_pack_test {

inline void write(const std::filesystem::path& path, const std::string& bytes = {}) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void write(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    write(path, std::string(bytes.begin(), bytes.end()));
}

// The opened pack, or none with the message in `error`.
inline HdTexturePack* open(const std::filesystem::path& root, std::string* error = nullptr) {
    HdTexturePack* pack = nullptr;
    char text[256] = "x";
    const int r = hd_texture_pack_create(root.c_str(), &pack, text, sizeof text);
    if (error) *error = text;
    EXPECT_EQ(r == 1, pack != nullptr);
    return pack;
}

// A pack of one replacement file over a VRAM image of the test's own.
struct HdPackFixture : ::testing::Test {
    std::filesystem::path dir = halcyne_test::fresh_dir("hd_pack");
    HdTexturePack* pack = nullptr;
    std::vector<u16> vram = std::vector<u16>(1024 * 512);

    ~HdPackFixture() override { hd_texture_pack_destroy(pack); }

    // Opens the pack with these files (empty unless given) in its root.
    void open_with(const std::vector<std::string>& files) {
        for (const std::string& f : files) write(dir / "pack" / f);
        pack = open(dir / "pack");
        ASSERT_NE(pack, nullptr);
    }
    u16& at(u32 x, u32 y) { return vram[(y & 511) * 1024 + (x & 1023)]; }
    // Words of an upload, different for every `seed`.
    static std::vector<u16> words_for(u32 w, u32 h, u32 seed) {
        std::vector<u16> words(static_cast<size_t>(w) * h);
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c) words[r * w + c] = static_cast<u16>(seed * 7919 + r * 131 + c * 17 + 1);
        return words;
    }
    static u32 crc_for(u32 w, u32 h, u32 seed) {
        const std::vector<u16> words = words_for(w, h, seed);
        return hd_texture_crc32_words_le(words.data(), words.size());
    }
    // Puts the words of `seed` into the rectangle (wrapping) and tracks them; the upload's CRC.
    u32 upload(u32 x, u32 y, u32 w, u32 h, u32 seed = 1) {
        const std::vector<u16> words = words_for(w, h, seed);
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c) at(x + c, y + r) = words[r * w + c];
        u32 crc = 0;
        EXPECT_EQ(hd_texture_pack_track_upload(pack, x, y, w, h, words.data(), words.size(), &crc), 1);
        return crc;
    }
};

inline std::string hex_key(u32 texture, u32 palette) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x-%08x.png", texture, palette);
    return name;
}

}  // namespace hd_pack_test
