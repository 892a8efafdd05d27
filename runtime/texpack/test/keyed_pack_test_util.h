// Keyed-format packs for the tracking, matching and worker tests: an opened pack without
// replacements over a 1 MiB VRAM image of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace keyed_pack_test {

// A failed create is reported with its message but does not stop the test, which then goes on with
// whatever `pack` holds.
inline KeyedTexturePack* open_pack(const std::filesystem::path& root) {
    KeyedTexturePack* pack = nullptr;
    char error[256] = "";
    EXPECT_EQ(keyed_texture_pack_create(root.c_str(), &pack, error, sizeof error), 1) << error;
    return pack;
}

// Gives each test its own directory, pack and VRAM. Members are initialised in the order of
// declaration, so `dir` has to stay before `pack`, which is opened inside it.
struct PackFixture : ::testing::Test {
    std::filesystem::path dir = halcyne_test::fresh_dir("keyed_pack");
    KeyedTexturePack* pack = open_pack(dir / "pack");
    std::vector<u16> vram = std::vector<u16>(1024 * 512);

    ~PackFixture() override { keyed_texture_pack_destroy(pack); }

    // Does not wrap: x must be below 1024 and y below 512. For example, (3, 2) is word 2 * 1024 +
    // 3 = 2051.
    u16& at(u32 x, u32 y) { return vram[y * 1024 + x]; }
    // Distinct words over a rectangle, different for every `seed`.
    void fill(u32 x, u32 y, u32 w, u32 h, u32 seed) {
        // With seed 1 the first word is 7920, the one to its right 7937 and the one below it 8051.
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c) at(x + c, y + r) = static_cast<u16>(seed * 7919 + r * 131 + c * 17 + 1);
    }
    int upload(u32 x, u32 y, u32 w, u32 h, u32 seed = 1) {
        // VRAM is written first because the tracker is handed the whole image, not the words of
        // the upload.
        fill(x, y, w, h, seed);
        return keyed_texture_pack_track_upload(pack, static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(w),
                                               static_cast<u16>(h), vram.data(), vram.size());
    }
    // Hashes what VRAM holds now, which may differ from what it held when an upload was tracked.
    u64 live_hash(u32 x, u32 y, u32 w, u32 h) const {
        return keyed_texture_hash_rect(vram.data(), vram.size(), static_cast<u16>(x), static_cast<u16>(y),
                                       static_cast<u16>(w), static_cast<u16>(h));
    }
    std::vector<keyed_texture::Rect> upload_rects() const {
        std::vector<keyed_texture::Rect> out;
        for (const keyed_texture::Upload& u : pack->uploads) out.push_back(u.rect);
        return out;
    }
    HdTextureDrawQuery query(u16 texpage_x, u16 texpage_y, u8 depth, u8 u0, u8 u1, u8 v0, u8 v1, u16 clut_x = 0,
                             u16 clut_y = 0) const {
        // The query points into `vram`, so it must not outlive the fixture or a resize of that
        // vector.
        return HdTextureDrawQuery{texpage_x, texpage_y, depth, u0, u1, v0, v1, clut_x, clut_y, vram.data(), vram.size()};
    }
};

}  // namespace keyed_pack_test

namespace keyed_texture {
// Declared in the namespace of Rect so that argument-dependent lookup finds both operators when
// GoogleTest compares and prints rectangles, also inside vectors.
inline bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
}  // namespace keyed_texture
