// The texture-pack session for the tests: a VRAM image of the test's own bound through the
// machine's slot, a 4-bit texture uploaded into it through the GPU's reports, and pack folders of
// either format that replace it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/texpack/hd_texture_pack.h"
#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/keyed_texture_names.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace texpack_session_test {

namespace fs = std::filesystem;

// The texture: 16 x 16 texels of 4 bits (4 words a line) at VRAM (640, 0), page 10; its palette
// of 16 words at (0, 480).
inline constexpr u32 k_tex_x = 640, k_tex_y = 0, k_tex_w = 4, k_tex_h = 16;
inline constexpr u32 k_clut_x = 0, k_clut_y = 480;
inline constexpr u16 k_texpage = 10;  // 4-bit, x 640, y 0

inline void write_file(const fs::path& path, const std::vector<u8>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// One colour over the whole image.
inline std::vector<u8> solid_png(int w, int h, u8 r, u8 g, u8 b, u8 a = 255) {
    std::vector<u8> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return texture_images::png(w, h, px);
}

struct SessionFixture : ::testing::Test {
    fs::path dir = halcyne_test::fresh_dir("texpack_session");
    std::vector<u16> vram = std::vector<u16>(1024 * 512);

    SessionFixture() {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_suppress_dumps(0);
        gpu_hd_textures_set_vram(vram.data());
    }
    ~SessionFixture() override {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_set_vram(nullptr);
    }

    u16& at(u32 x, u32 y) { return vram[(y % 512) * 1024 + x % 1024]; }
    // Words put into VRAM the way the GPU reports a CPU upload.
    void upload(u32 x, u32 y, u32 w, u32 h, u32 seed) {
        gpu_hd_textures_begin_upload(int(x), int(y), int(w), int(h));
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; c < w; ++c) at(x + c, y + r) = static_cast<u16>(seed * 7919 + r * 131 + c * 17 + 1);
        gpu_hd_textures_track_upload(int(x), int(y), int(w), int(h));
    }
    void palette() {
        for (u32 i = 0; i < 16; ++i) at(k_clut_x + i, k_clut_y) = static_cast<u16>(i ? 0x1000 + i * 0x421 : 0);
    }
    void upload_texture(u32 seed = 1) {
        palette();
        upload(k_tex_x, k_tex_y, k_tex_w, k_tex_h, seed);
    }
    // The keyed-format name of the region (texels) of the texture and palette now in VRAM.
    std::string keyed_name_now(u16 x = 0, u16 y = 0, u16 w = 16, u16 h = 16, bool semi = false) {
        KeyedTextureKey key{};
        key.kind = k_keyed_kind_texupload;
        key.mode = k_keyed_mode_p4;
        key.hash = keyed_texture_hash_rect(vram.data(), vram.size(), k_tex_x, k_tex_y, k_tex_w, k_tex_h);
        key.palette_hash = keyed_texture_hash_words_le(vram.data() + k_clut_y * 1024 + k_clut_x, 16);
        key.source_width = k_tex_w;
        key.source_height = k_tex_h;
        key.offset_x = x;
        key.offset_y = y;
        key.width = w;
        key.height = h;
        key.palette_max = 15;
        key.semitransparent = semi ? 1 : 0;
        char name[256];
        EXPECT_EQ(keyed_texture_format_name(&key, name, sizeof name), 1);
        return name;
    }
    // The same for the texture as `upload_texture(seed)` puts it there.
    std::string keyed_name(u32 seed, u16 x = 0, u16 y = 0, u16 w = 16, u16 h = 16, bool semi = false) {
        const std::vector<u16> saved(vram);
        palette();
        for (u32 r = 0; r < k_tex_h; ++r)
            for (u32 c = 0; c < k_tex_w; ++c)
                at(k_tex_x + c, k_tex_y + r) = static_cast<u16>(seed * 7919 + r * 131 + c * 17 + 1);
        const std::string name = keyed_name_now(x, y, w, h, semi);
        vram = saved;
        return name;
    }
    // The hash-named file name of the texture as uploaded with `seed`.
    std::string hash_name(u32 seed) {
        std::vector<u16> words(k_tex_w * k_tex_h);
        for (u32 r = 0; r < k_tex_h; ++r)
            for (u32 c = 0; c < k_tex_w; ++c) words[r * k_tex_w + c] = static_cast<u16>(seed * 7919 + r * 131 + c * 17 + 1);
        std::vector<u16> saved(vram);
        palette();
        const u32 pal = hd_texture_hash_clut(vram.data(), vram.size(), k_clut_x, k_clut_y, 0);
        vram = saved;
        char name[32];
        std::snprintf(name, sizeof name, "%08x-%08x.png", hd_texture_crc32_words_le(words.data(), words.size()), pal);
        return name;
    }
    int configure(const fs::path& folder, int replacements = 1, int dump = 0, std::string* error = nullptr) {
        char text[512] = "untouched";
        const int r = gpu_hd_textures_configure(folder.c_str(), replacements, dump, text, sizeof text);
        if (error) *error = text;
        return r;
    }
    int acquire(GpuHdTextureImage& image, int u0 = 0, int v0 = 0, int u1 = 15, int v1 = 15, u32 window = 0,
                u16 texpage = k_texpage) {
        const int uv[4] = {u0, v0, u1, v1};
        return gpu_hd_textures_acquire_draw(texpage, k_clut_x, k_clut_y, uv, window, 0, &image);
    }
    GpuHdTextureDiag diag() {
        GpuHdTextureDiag d{};
        gpu_hd_textures_get_diag(&d);
        return d;
    }
};

}  // namespace texpack_session_test
