// The overlays drawn onto SDL's software renderer: the scale and margin rule, the meter's place,
// the menu over the whole target and the texture cache across renderers.
#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/host/host_osd.h"
#include "runtime/host/host_osd_sdl.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

u32 g_now = 0;
u32 clock_now() { return g_now; }

constexpr u32 k_clear = 0xFF102030u;

struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Target(int w, int h) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
    }
    ~Target() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    void draw() {
        SDL_SetRenderDrawColor(renderer, 0x10, 0x20, 0x30, 0xFF);
        SDL_RenderClear(renderer);
        host_osd_draw_sdl(renderer);
        SDL_RenderPresent(renderer);
    }
    u32 at(int x, int y) const { return static_cast<const u32*>(surface->pixels)[y * (surface->pitch / 4) + x]; }
};

class OsdSdl : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5000;
        host_osd_set_clock_for_tests(clock_now);
        host_osd_reset();
        psx_savestate_menu_set_state(0, 0);
    }
    void TearDown() override {
        psx_savestate_menu_set_state(0, 0);
        host_osd_reset();
        host_osd_set_clock_for_tests(nullptr);
    }
};

TEST_F(OsdSdl, ScaleAndMarginFollowTheTargetHeight) {
    struct Case {
        int w, h, scale, margin;
    } const cases[] = {{600, 400, 1, 8}, {1920, 1080, 2, 16}, {400, 4320, 8, 64}};
    for (const Case& c : cases) {
        int s = 0, m = 0;
        host_osd_layout(c.h, &s, &m);
        EXPECT_EQ(s, c.scale) << c.h;
        EXPECT_EQ(m, c.margin) << c.h;
        Target t(c.w, c.h);
        ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
        host_osd_push("A", 0);
        t.draw();
        // The 24 x 24 text image at (m, m), drawn 24s x 24s.
        const int edge = c.margin + 24 * c.scale;
        EXPECT_EQ(t.at(c.margin, c.margin), 0xFF202020u) << c.h;
        EXPECT_EQ(t.at(edge - 1, edge - 1), 0xFF202020u) << c.h;
        EXPECT_EQ(t.at(edge, edge - 1), k_clear) << c.h;
        EXPECT_EQ(t.at(c.margin - 1, c.margin), k_clear) << c.h;
    }
    // The image's size changes with the text: its texture is remade.
    Target t(640, 480);
    host_osd_push("A", 0);
    t.draw();
    host_osd_push("Quick saved", 0);
    t.draw();
    EXPECT_EQ(t.at(8 + 16 * 11 + 7, 8), 0xFF202020u);
}

TEST_F(OsdSdl, TheMeterSitsRightAndCentred) {
    struct Case {
        int w, h, logical_w, logical_h;
    } const cases[] = {{640, 480, 0, 0}, {1920, 1080, 0, 0}, {800, 600, 1280, 960}};
    for (const Case& c : cases) {
        Target t(c.w, c.h);
        ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
        if (c.logical_w) SDL_RenderSetLogicalSize(t.renderer, c.logical_w, c.logical_h);
        host_osd_show_volume(50, 0);
        t.draw();
        const int W = c.logical_w ? c.logical_w : c.w, H = c.logical_h ? c.logical_h : c.h;
        int s = 0, m = 0;
        host_osd_layout(H, &s, &m);
        // In surface pixels: the logical target is scaled onto the surface.
        const double k = static_cast<double>(c.w) / W;
        const int x0 = static_cast<int>((W - 32 * s - m) * k), y0 = static_cast<int>((H - 240 * s) / 2 * k);
        const int x1 = static_cast<int>((W - m) * k), y1 = static_cast<int>((H + 240 * s) / 2 * k);
        EXPECT_EQ(t.at(x0 + 1, y0 + 1), 0xFFE0E0E0u) << c.w;
        EXPECT_EQ(t.at(x1 - 2, y1 - 2), 0xFFE0E0E0u) << c.w;
        EXPECT_EQ(t.at(x0 - 2, (y0 + y1) / 2), k_clear) << c.w;
        EXPECT_EQ(t.at(x1 + 1, (y0 + y1) / 2), k_clear) << c.w;
        EXPECT_EQ(t.at(x0 + 1, y0 - 2), k_clear) << c.w;
        host_osd_reset();
    }
}

TEST_F(OsdSdl, TheMenuCoversTheTargetAndANewRendererRemakesEveryTexture) {
    Target a(1280, 720);
    ASSERT_NE(a.renderer, nullptr) << SDL_GetError();
    host_osd_push("Saved slot 1", 0);
    host_osd_show_volume(10, 0);
    psx_savestate_menu_set_state(1, 0);
    a.draw();
    // The panel stretched over the whole target: its header corner and its control strip's.
    EXPECT_EQ(a.at(0, 0), 0xFF171B25u);
    EXPECT_EQ(a.at(1279, 719), 0xFF171B25u);
    EXPECT_EQ(a.at(10, 150), 0xFF0F1118u);     // background left of the cards
    EXPECT_EQ(a.at(640, 360), 0xFF191D27u);    // the middle card
    SDL_Texture* before[4];
    for (int i = 0; i < 4; ++i) before[i] = host_osd_sdl_texture(i);
    EXPECT_NE(before[0], nullptr);
    EXPECT_NE(before[1], nullptr);
    EXPECT_EQ(before[2], nullptr);  // no rewind panel
    EXPECT_NE(before[3], nullptr);
    a.draw();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host_osd_sdl_texture(i), before[i]) << i;  // reused

    Target b(640, 480);
    ASSERT_NE(b.renderer, nullptr) << SDL_GetError();
    b.draw();
    for (int i : {0, 1, 3}) {
        EXPECT_NE(host_osd_sdl_texture(i), nullptr) << i;
        EXPECT_NE(host_osd_sdl_texture(i), before[i]) << i;
    }
    EXPECT_EQ(b.at(639, 479), 0xFF171B25u);
    host_osd_draw_sdl(nullptr);  // nothing
    // Released before its renderer goes: nothing cached is left for a renderer made after it.
    host_osd_sdl_release();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host_osd_sdl_texture(i), nullptr) << i;
    b.draw();
    EXPECT_NE(host_osd_sdl_texture(3), nullptr);
}

TEST_F(OsdSdl, DrawingCountsAsThePresent) {
    Target t(640, 480);
    ASSERT_NE(t.renderer, nullptr) << SDL_GetError();
    host_osd_push("x", 100);
    t.draw();
    g_now += 100;
    EXPECT_EQ(host_osd_needs_present(), 1);  // the message just went
    t.draw();
    EXPECT_EQ(t.at(8, 8), k_clear);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

}  // namespace
