#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/recomp_runtime_ui.h"
#include "runtime/isa/digest.h"

namespace {

constexpr u32 k_accent = 0xFF2D7CFFu, k_selection = 0xFF202C45u, k_line = 0xFF283147u, k_panel_bg = 0xFF10151Cu;

struct Picture {
    int w, h, stride_px;
    std::vector<u32> px;
    Picture(int width, int height, u32 fill = k_panel_bg, int pad = 0)
        : w(width), h(height), stride_px(width + pad), px(static_cast<size_t>(stride_px) * height, fill) {}
    u32 at(int x, int y) const { return px[static_cast<size_t>(y) * stride_px + x]; }
    void render(RecompRuntimeUi* ui) { recomp_runtime_ui_render_argb8888(ui, px.data(), w, h, stride_px * 4); }
    u32 hash() const { return crc32_compute(px.data(), px.size() * 4); }
};

i32 s_value = 1;

struct Fixture {
    std::vector<RecompRuntimeUiItem> items;
    RecompRuntimeUi* ui = nullptr;
    explicit Fixture(std::vector<RecompRuntimeUiItem> list, const char* title = "Game menu", const char* subtitle = "Mounted: Disc 1")
        : items(std::move(list)) {
        RecompRuntimeUiDesc d{};
        d.title = title;
        d.subtitle = subtitle;
        d.items = items.data();
        d.item_count = items.size();
        d.platform = "psx";
        d.get = [](void*, const RecompRuntimeUiItem*, i32* out) {
            *out = s_value;
            return 1;
        };
        ui = recomp_runtime_ui_create(&d);
    }
    ~Fixture() { recomp_runtime_ui_destroy(ui); }
};

RecompRuntimeUiItem row(const char* label, const char* section, u32 kind, const char* help = nullptr) {
    RecompRuntimeUiItem it{};
    it.id = label;
    it.label = label;
    it.section = section;
    it.kind = kind;
    it.help = help;
    it.max = 9;
    return it;
}

std::vector<RecompRuntimeUiItem> game_items() {
    return {row("Fullscreen", "Display", k_runtime_ui_toggle, "Choose windowed or fullscreen output."),
            row("Resume game", "System", k_runtime_ui_action), row("Quit game", "System", k_runtime_ui_action),
            row("Renderer", "Graphics", k_runtime_ui_range), row("Scanline depth", "Graphics/Advanced", k_runtime_ui_range)};
}

TEST(RuntimeUiRender, GoldenFramesAtBothUnits) {
    Fixture f(game_items());
    recomp_runtime_ui_open(f.ui);
    Picture small(320, 223);
    small.render(f.ui);  // u 1: panel 244 wide from x 38
    EXPECT_EQ(small.at(38, 6), k_accent);
    EXPECT_EQ(small.at(37, 6), 0xFF070A0Du);
    EXPECT_EQ(small.at(38 + 243, 6), k_accent);
    EXPECT_EQ(small.at(42, 38 - 3), k_selection);  // the first section highlighted
    EXPECT_EQ(small.hash(), 0x1B21F0B9u);

    recomp_runtime_ui_open_section(f.ui, "Graphics");
    recomp_runtime_ui_set_status(f.ui, "Saved");
    Picture large(640, 480);
    large.render(f.ui);  // u 2: panel 488 wide from x 76, title at y 28
    EXPECT_EQ(large.at(76, 12), k_accent);
    EXPECT_EQ(large.at(76 + 487, 12), k_accent);
    EXPECT_EQ(large.at(76 + 488, 12), 0xFF070A0Du);
    EXPECT_EQ(large.at(94, 28), k_accent);  // the top of the "G"
    EXPECT_NE(large.at(94, 26), k_accent);
    EXPECT_EQ(large.at(92, 60), k_line);  // the separator at 30u
    EXPECT_EQ(large.hash(), 0x2C22E9DAu);
    EXPECT_EQ(f.ui->status_frames, 179u);  // one rendered frame
}

TEST(RuntimeUiRender, NarrowImageAndTwoLineHeader) {
    Fixture f(game_items(), "A rather long menu title", "Mounted: Disc 1 of 3");
    recomp_runtime_ui_open(f.ui);
    Picture narrow(200, 224);
    narrow.render(f.ui);  // panel W - 12u = 188 wide from x 6
    EXPECT_EQ(narrow.at(6, 6), k_accent);
    EXPECT_EQ(narrow.at(6 + 187, 6), k_accent);
    EXPECT_EQ(narrow.at(14, 40), k_line);  // the separator moved down to 40u
    EXPECT_NE(narrow.at(14, 30), k_line);
    EXPECT_EQ(narrow.at(10, 48 - 3), k_selection);  // and the list to 48u

    Fixture one_line(game_items());
    recomp_runtime_ui_open(one_line.ui);
    Picture wide(200, 224);
    wide.render(one_line.ui);
    EXPECT_EQ(wide.at(14, 30), k_line);
}

TEST(RuntimeUiRender, ScrollsOneRowPastTheLastVisible) {
    std::vector<RecompRuntimeUiItem> many;
    for (int i = 0; i < 14; ++i) many.push_back(row("Item", "List", k_runtime_ui_range));
    Fixture f(many);
    recomp_runtime_ui_open_section(f.ui, "List");
    // u 1 at height 224: rows from 38, (224 - 34 - 38) / 15 = 10 visible.
    f.ui->cursor = 9;
    Picture a(320, 224);
    a.render(f.ui);
    EXPECT_EQ(a.at(42, 38 + 9 * 15 - 3), k_selection);
    f.ui->cursor = 10;
    Picture b(320, 224);
    b.render(f.ui);
    EXPECT_EQ(b.at(42, 38 + 9 * 15 - 3), k_selection);  // still the last visible row
    EXPECT_NE(b.at(42, 38 + 8 * 15 - 3), k_selection);
    // The first row shown is now row 1: the picture equals a 13-row list with row 9 selected.
    std::vector<RecompRuntimeUiItem> fewer(many.begin() + 1, many.end());
    Fixture g(fewer);
    recomp_runtime_ui_open_section(g.ui, "List");
    g.ui->cursor = 9;
    Picture c(320, 224);
    c.render(g.ui);
    EXPECT_EQ(b.px, c.px);
}

TEST(RuntimeUiRender, TextSkipsHighBytesAndUsesCapitals) {
    Fixture plain({row("x", "S", k_runtime_ui_action)}, "GAME", "");
    Fixture mixed({row("x", "S", k_runtime_ui_action)}, "g\xC3\xA9\xC3\xA9" "ame", "");
    Fixture odd({row("x", "S", k_runtime_ui_action)}, "GA\"E", "");
    recomp_runtime_ui_open(plain.ui);
    recomp_runtime_ui_open(mixed.ui);
    recomp_runtime_ui_open(odd.ui);
    // "ga" + two skipped characters + "me" reads "GAME"; the unknown '"' draws the fallback glyph.
    Picture a(320, 224), b(320, 224), c(320, 224);
    a.render(plain.ui);
    b.render(mixed.ui);
    c.render(odd.ui);
    EXPECT_EQ(a.px, b.px);
    EXPECT_NE(a.px, c.px);
    // The fallback glyph's top row 0E and third row 02 at column 3 of the third character.
    const int x = 38 + 8 + 12;
    EXPECT_EQ(c.at(x + 1, 14), k_accent);
    EXPECT_EQ(c.at(x + 3, 16), k_accent);
    EXPECT_NE(c.at(x + 1, 16), k_accent);
}

TEST(RuntimeUiRender, ToastKeepsEightLines) {
    const std::string nine = "AA\nAA\nAA\nAA\nAA\nAA\nAA\nBBBBBB\nCCCCCCCCCC\n";
    Fixture f({row("x", "S", k_runtime_ui_action)});
    struct Case {
        const char* title;
        int box_w;
    };
    // Without a title lines 1-8 are drawn (widest "BBBBBB"); with one, the title and lines 1-7.
    const Case cases[] = {{"", 6 * 6 + 8}, {"T", 2 * 6 + 8}};
    for (const Case& c : cases) {
        recomp_runtime_ui_set_toast(f.ui, c.title, nine.c_str());
        Picture p(320, 224, 0xFF000000u);
        p.render(f.ui);  // closed: the toast alone
        const int x = (320 - c.box_w) / 2;
        const int bottom = 4 + 9 * 8 + 6 - 1;
        EXPECT_EQ(p.at(x, 4), k_accent) << c.title;
        EXPECT_EQ(p.at(x + c.box_w - 1, bottom), k_accent) << c.title;
        EXPECT_EQ(p.at(x + c.box_w, bottom), 0xFF000000u) << c.title;
        EXPECT_EQ(p.at(x, bottom + 1), 0xFF000000u) << c.title;
    }
    // The panel colour at alpha 230 over black: (230 * c) / 255 per channel.
    Picture p(320, 224, 0xFF000000u);
    p.render(f.ui);
    const u32 expect = 0xFF000000u | (230u * 0x12 / 255) << 16 | (230u * 0x17 / 255) << 8 | (230u * 0x25 / 255);
    EXPECT_EQ(p.at(160, 6), expect);
}

TEST(RuntimeUiRender, BlendAndUntouchedCases) {
    Fixture f({row("x", "S", k_runtime_ui_action)});
    Picture closed(64, 64, 0xFF123456u, 3);
    closed.render(f.ui);
    EXPECT_EQ(closed.px, std::vector<u32>(closed.px.size(), 0xFF123456u));  // closed, no toast

    recomp_runtime_ui_open(f.ui);
    Picture refused(64, 64, 0xFF123456u);
    recomp_runtime_ui_render_argb8888(f.ui, refused.px.data(), 64, 64, 64 * 4 - 1);  // stride below the width
    recomp_runtime_ui_render_argb8888(f.ui, nullptr, 64, 64, 64 * 4);
    recomp_runtime_ui_render_argb8888(f.ui, refused.px.data(), 0, 64, 64 * 4);
    EXPECT_EQ(refused.px, std::vector<u32>(refused.px.size(), 0xFF123456u));

    struct Case {
        float dim;
        u32 under, expect;
    };
    const Case cases[] = {
        {150.0f / 255.0f, 0xFFFFFFFFu, 0xFF7D7D7Du},  // alpha 130: 125 * 255 / 255
        {150.0f / 255.0f, 0x00102030u, 0xFF070F17u},  // integer division; alpha forced to FF
        {1.0f, 0xFFFFFFFFu, 0xFF232323u},             // alpha 220
        {0.0f, 0xFF808080u, 0xFF808080u},
    };
    for (const Case& c : cases) {
        recomp_runtime_ui_set_backdrop(f.ui, c.dim, 1.0f);
        Picture p(320, 224, c.under, 2);
        p.render(f.ui);
        EXPECT_EQ(p.at(0, 0), c.expect) << c.dim;
        EXPECT_EQ(p.px[320], c.under);  // the stride's padding is never written
    }
}

}  // namespace
