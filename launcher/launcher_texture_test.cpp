/*
 * Writes pictures to a fresh directory, loads them through the launcher and reads the pixels back
 * from OpenGL to compare them with the source bytes. The whole run is one test sharing one window,
 * since each texture call needs that window's GL context. It goes from plain loading to colour
 * keys, freeing, the size limit and refused files, and ends with the decoder that returns pixels
 * in memory without a texture.
 */
#include "launcher/launcher_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "launcher/launcher_platform.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// A hidden-enough launcher window whose GL context the textures go to.
struct TextureWindow {
    // Only records whether opening worked, because a constructor cannot use gtest's fatal
    // assertions; the test asserts on `open` before it makes any GL call.
    TextureWindow() {
        launcher_platform_set_quit_sdl(1);
        open = launcher_platform_open(&platform, "textures", 320, 240);
    }
    ~TextureWindow() {
        if (open) launcher_platform_close(&platform);
    }
    LauncherPlatform platform{};
    bool open = false;
};

// Reads level 0 back as RGBA bytes. The buffer is sized from the struct, so its width and height
// must be those of the GL texture.
std::vector<u8> tx_read_back(const LauncherTexture& t) {
    std::vector<u8> px(static_cast<size_t>(t.width) * t.height * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Rows are written without padding, to match the tightly packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

// Alpha is the fourth byte of each pixel, so a 4 x 2 picture gives eight values, row by row from
// the top left.
std::vector<u8> tx_alphas(const std::vector<u8>& px) {
    std::vector<u8> a;
    for (size_t i = 3; i < px.size(); i += 4) a.push_back(px[i]);
    return a;
}

}  // namespace

TEST(LauncherTexture, LoadsKeysAndRefuses) {
    // Declared first so that it is destroyed last, after the locals below it.
    TextureWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    const fs::path dir = halcyne_test::fresh_dir("launcher_textures");

    // Magenta backing, a colour within 8 levels of it, one just outside, and green.
    const u8 picture[4 * 2 * 4] = {255, 0, 255, 255, 250, 5, 250, 255, 247, 0, 255, 255, 0, 255, 0, 255,
                                   255, 0, 255, 255, 255, 8, 255, 255, 255, 0, 246, 255, 255, 0, 255, 255};
    const std::string png = (dir / "flag.png").string();
    // The last argument is the row stride: 4 pixels of 4 bytes make 16.
    ASSERT_TRUE(stbi_write_png(png.c_str(), 4, 2, 4, picture, 16));

    LauncherTexture t{};
    launcher_texture_load(&t, png.c_str());
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    // Exact equality also proves the row order: the picture is neither flipped nor premultiplied
    // on its way to the texture.
    EXPECT_EQ(tx_read_back(t), std::vector<u8>(picture, picture + sizeof picture));
    GLint wrap = 0, filter = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(filter, GL_LINEAR);
    launcher_texture_free(&t);

    // The key is the magenta of the top-left pixel, 255, 0, 255. With tolerance 8, red 247 is
    // exactly 8 away and turns transparent, while blue 246 is 9 away and stays opaque. With 0, and
    // with -5 which counts as 0, only the three exact matches go.
    const struct {
        int tolerance;
        std::vector<u8> alpha;
    } keys[] = {
        {0, {0, 255, 255, 255, 0, 255, 255, 0}},
        {-5, {0, 255, 255, 255, 0, 255, 255, 0}},
        {8, {0, 0, 0, 255, 0, 0, 255, 0}},
    };
    for (const auto& k : keys) {
        LauncherTexture kt{};
        launcher_texture_load_colorkey(&kt, png.c_str(), k.tolerance);
        ASSERT_NE(kt.id, 0u) << k.tolerance;
        EXPECT_EQ(tx_alphas(tx_read_back(kt)), k.alpha) << k.tolerance;
        launcher_texture_free(&kt);
    }

    // Freeing twice deletes once: the second call must not take the name a new texture got.
    LauncherTexture a{};
    launcher_texture_load(&a, png.c_str());
    launcher_texture_free(&a);
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(a.width, 4) << "the size is kept";
    LauncherTexture b{};
    launcher_texture_load(&b, png.c_str());
    launcher_texture_free(&a);
    EXPECT_EQ(glIsTexture(b.id), GL_TRUE);
    launcher_texture_free(&b);

    // 4096 x 4096 is the largest picture; one more column is refused before it is decoded.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    // The driver must accept a side of 4097, so that the refusal below can only come from the
    // pixel limit.
    ASSERT_GE(max_side, 4097);
    // One buffer serves both files: the narrower one just uses less of it. The cast makes the
    // product a size_t before it grows to 67,125,248 bytes.
    std::vector<u8> big(static_cast<size_t>(4097) * 4096 * 4, 0x40);
    const std::string fits = (dir / "fits.tga").string(), over = (dir / "over.tga").string();
    ASSERT_TRUE(stbi_write_tga(fits.c_str(), 4096, 4096, 4, big.data()));
    ASSERT_TRUE(stbi_write_tga(over.c_str(), 4097, 4096, 4, big.data()));
    LauncherTexture large{};
    launcher_texture_load(&large, fits.c_str());
    EXPECT_NE(large.id, 0u);
    EXPECT_EQ(large.width, 4096);
    launcher_texture_free(&large);
    // The struct still holds the 4096 width kept by the free, so the zero width checked below
    // shows that a refused load clears the old size.
    launcher_texture_load(&large, over.c_str());
    EXPECT_EQ(large.id, 0u);
    EXPECT_EQ(large.width, 0);

    // Missing, corrupt and unsupported files give the empty texture; BMP is not among the formats.
    const std::string bmp = (dir / "flag.bmp").string(), junk = (dir / "junk.png").string();
    ASSERT_TRUE(stbi_write_bmp(bmp.c_str(), 4, 2, 4, picture));
    std::ofstream(junk) << "\x89PNG\r\n\x1a\n broken";
    for (const std::string& bad : {(dir / "none.png").string(), junk, bmp, std::string()}) {
        // Starting from nines shows that a failed load writes all three fields, instead of leaving
        // them as they were.
        LauncherTexture e{9, 9, 9};
        launcher_texture_load(&e, bad.c_str());
        EXPECT_EQ(e.id, 0u) << bad;
        EXPECT_EQ(e.width, 0) << bad;
        EXPECT_EQ(e.height, 0) << bad;
    }
    launcher_texture_load(&t, nullptr);
    EXPECT_EQ(t.id, 0u);

    int w = 0, h = 0;
    unsigned char* px = launcher_image_load_rgba(png.c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // Green of the fourth pixel in the top row, the one pure green pixel of the picture.
    EXPECT_EQ(px[4 * 3 + 1], 255);
    launcher_image_free(px);
    // Both size pointers may be null when the caller wants only the pixels.
    px = launcher_image_load_rgba(png.c_str(), nullptr, nullptr);
    EXPECT_NE(px, nullptr);
    launcher_image_free(px);
    EXPECT_EQ(launcher_image_load_rgba(bmp.c_str(), &w, &h), nullptr);
    EXPECT_EQ(launcher_image_load_rgba("", &w, &h), nullptr);
    // Freeing null must be harmless, so callers need not test a failed load first.
    launcher_image_free(nullptr);
    fs::remove_all(dir);
}
