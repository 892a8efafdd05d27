/*
 * Draws the game panel in ImGui frames and checks the windows, pictures and texts that come out.
 * Each test builds a GamePanelFixture, which installs the test's picture functions and file
 * dialog, resets the shared globals and fills a model. The test then changes the model or writes
 * pictures under the fixture's folder, draws, and reads back g_artwork, the captured text and the
 * counters. Because the gallery cache, picker state and counters are globals, two fixtures must
 * not be alive at once. The last test swaps the real picture functions back in, so it needs an
 * open platform window.
 */
#include "launcher/panel_game.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_frame_probe.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// Pictures come from their real headers; decoding is counted and stands in a numbered texture.
int s_gpt_decodes = 0;
int s_gpt_frees = 0;
std::vector<std::string> s_gpt_decoded;
// Starts above zero because id 0 means "not loaded", and is not reset between fixtures, so no two
// pictures in a run share an id.
unsigned s_gpt_next_id = 100;
// Counts the call before it checks the size, so a picture that is refused still shows up as a
// decode. Only the header is read, which lets header-only files pass as loaded pictures.
void gpt_load(LauncherTexture* t, const char* path, long long max_pixels) {
    *t = LauncherTexture{};
    ++s_gpt_decodes;
    s_gpt_decoded.push_back(fs::path(path).filename().string());
    int w = 0, h = 0;
    // Widened before multiplying so that large headers do not overflow int. A picture exactly at
    // the limit is accepted; a refused one leaves id 0.
    if (!launcher_texture_info(path, &w, &h) || static_cast<long long>(w) * h > max_pixels) return;
    *t = LauncherTexture{s_gpt_next_id++, w, h};
}
// Counts only textures that were loaded, and clears the id so that a second call on the same
// texture adds nothing.
void gpt_free(LauncherTexture* t) {
    if (t->id) ++s_gpt_frees;
    t->id = 0;
}
const GamePanelPictureOps k_gpt_ops = {launcher_texture_info, gpt_load, gpt_free};

// The desktop dialog stand-in: records titles, answers "cancelled".
std::vector<std::string> s_gpt_dialog_titles;
int gpt_available() { return 1; }
// Returns 0 and leaves the output buffer alone, so a test can check which title was asked for
// without any disc being chosen.
int gpt_pick_file(const char* title, const char* const*, int, const char*, char*, size_t) {
    s_gpt_dialog_titles.push_back(title ? title : "");
    return 0;
}
int gpt_pick_save(const char*, const char* const*, int, const char*, char*, size_t) { return 0; }
int gpt_pick_folder(const char*, const char*, char*, size_t) { return 0; }
constexpr PickNativeLayer k_gpt_layer = {gpt_available, gpt_pick_file, gpt_pick_save, gpt_pick_folder};

void gpt_png(const fs::path& path, int w, int h) {
    // Four bytes per pixel, the same figure that gives the row stride of w * 4 below.
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0x80);
    // A failed ASSERT returns from this helper only; the calling test is marked failed but goes
    // on.
    ASSERT_TRUE(stbi_write_png(path.string().c_str(), w, h, 4, px.data(), w * 4));
}

// Most significant byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
void gpt_be32(std::string& out, u32 v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// A PNG that declares `w` x `h` RGBA pixels and holds no image data: enough for the header
// reader, never for a decoder.
void gpt_png_header_only(const fs::path& path, u32 w, u32 h) {
    // The chunk type goes into the body because a PNG checksum covers type and data, but not the
    // length in front of them.
    std::string body = "IHDR";
    gpt_be32(body, w);
    gpt_be32(body, h);
    // The explicit length keeps the zero bytes; taken from the literal alone, the string would end
    // at the first of them. With it the data is 4 + 4 + 5 = 13 bytes, the length written below.
    body += std::string("\x08\x06\x00\x00\x00", 5);
    std::string file = "\x89PNG\r\n\x1a\n";
    gpt_be32(file, 13);
    file += body;
    gpt_be32(file, crc32_compute(body.data(), body.size()));
    gpt_be32(file, 0);
    file += "IEND";
    gpt_be32(file, crc32_compute("IEND", 4));
    // Binary mode keeps the line-end bytes of the signature as they are. The temporary stream
    // closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << file;
}

// Owns the ImGui frame, theme and model of one test. Members are built before the constructor body
// runs, so the ImGui style that visible() reads already exists there, and they are destroyed after
// the destructor body, so globals pointing at them can be cleared first.
struct GamePanelFixture {
    GamePanelFixture() : theme(launcher_theme_for_platform("psx")) {
        g_th = &theme;
        game_panel_set_picture_ops(&k_gpt_ops);
        ui_pick_set_native_layer(&k_gpt_layer);
        s_gpt_dialog_titles.clear();
        s_gpt_decodes = s_gpt_frees = 0;
        s_gpt_decoded.clear();
        g_native_picker_failed = false;
        builtin_picker_finish(nullptr);
        game_panel_release_artwork();
        g_boxart = LauncherTexture{};
        root = halcyne_test::fresh_dir("game_panel");
        m->profile = &kSystemProfilePsx;
        m->media_word = "Disc";
        // The one place where the model is given root, under which game_dir makes the picture
        // folders. The characters live in the member root_text, so the pointer stays good after
        // this statement.
        m->locked_media_label = root_text.assign(root.string()).c_str();
        m->media_loaded = true;
        safe_copy(m->media_path, "/games/ostrevan.cue");
        safe_copy(m->media_file_label, "ostrevan.cue");
        m->disc_verdict = 1;
        // Ample height: 900 before the cap means the picture gets its full 368.
        visible(900.0f);
    }
    ~GamePanelFixture() {
        frame_text.take();
        builtin_picker_finish(nullptr);
        // Must come before the picture functions are restored: ids handed out by gpt_load name no
        // real texture and have to go back through gpt_free.
        game_panel_release_artwork();
        game_panel_set_picture_ops(nullptr);
        ui_pick_set_native_layer(nullptr);
        g_native_picker_failed = false;
        g_boxart = LauncherTexture{};
        g_game_visible_h = 0.0f;
        // The theme is a member and dies after this body, so the global must not keep pointing at
        // it.
        g_th = nullptr;
    }
    // The dashboard height that gives the picture height `r` (before its cap) with this model.
    float visible_for(float r) const {
        // Repeats the room the panel keeps for everything but the picture, so the two must change
        // together. With one disc and a working desktop dialog, visible_for(96) is 96 + 372 = 468
        // plus the vertical window padding. The room for a BIOS notice is left out on purpose of
        // the sum; a test that shows the notice subtracts it itself.
        float reserved = 372.0f + (launcher_model_disc_count(m.get()) > 1 ? 62.0f : 0.0f);
        if (g_native_picker_failed || !launcher_native_file_picker_available()) reserved += 84.0f;
        return r + reserved + 2.0f * ImGui::GetStyle().WindowPadding.y;
    }
    // Works from the model as it is now; a disc count or picker failure set afterwards does not
    // change the height.
    void visible(float r) { g_game_visible_h = visible_for(r); }
    void serial(const char* s) { safe_copy(m->disc_serial, s); }
    fs::path game_dir(const char* s) {
        fs::create_directories(root / s);
        return root / s;
    }
    // One frame of the panel; its texts are kept in `text`.
    void draw() {
        // Drops whatever was captured earlier, so `text` holds this one call's output. A new
        // capture is running on return, which is why next, press and the destructor begin with a
        // take.
        frame_text.take();
        frame_text.start();
        draw_game_panel(m.get(), &theme, false);
        text = frame_text.take();
        frame_text.start();
    }
    void next() {
        frame_text.take();
        frame.next();
        draw();
    }
    // ImGui names a child window after its parent, a slash, its own name and a hashed ID, so this
    // piece finds the panel without knowing the hash.
    ImGuiWindow* panel() const { return launcher_probe_window("/game_"); }
    ImGuiID id(const char* label) const { return launcher_probe_id(panel(), label); }
    // The label's ID is looked up in the existing panel window, so the panel must have been drawn
    // once before. The panel is drawn again for the frames the click takes.
    void press(const char* label) {
        frame_text.take();
        EXPECT_TRUE(launcher_probe_click_item(frame, "/game_", id(label), [this] { draw(); })) << label;
    }
    bool image(unsigned tex, ImRect* r) const { return launcher_probe_image_rect(panel(), tex, r); }

    LauncherTheme theme;
    LauncherImguiFrame frame{1280, 1000};
    LauncherFrameText frame_text;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    fs::path root;
    std::string root_text;
    std::string text;
};

TEST(LauncherGamePanel, CarouselCountsAndWrapsBothWays) {
    GamePanelFixture f;
    f.serial("SLUS-00001");
    const fs::path dir = f.game_dir("SLUS-00001");
    // Written first and also first by alphabet, so front.png leading the list below shows the
    // gallery's own ordering.
    gpt_png(dir / "back.png", 40, 30);
    gpt_png(dir / "front.png", 30, 40);
    f.draw();
    ASSERT_EQ(g_artwork.textures.size(), 2u);
    const unsigned front = g_artwork.textures[0].id, back = g_artwork.textures[1].id;
    EXPECT_EQ(fs::path(g_artwork.paths[0]).filename(), "front.png");
    ImRect r;
    EXPECT_TRUE(f.image(front, &r));
    EXPECT_FALSE(f.image(back, &r));
    EXPECT_TRUE(launcher_probe_has(f.text, "1 / 2")) << f.text;

    // Two pictures make each button wrap once: next goes from index 0 to 1 and back to 0, previous
    // from 0 to 1 and back to 0. The counter shows index + 1.
    struct Step {
        const char* button;
        unsigned shown;
        const char* counter;
    } steps[] = {{"##cover_next", back, "2 / 2"},
                 {"##cover_next", front, "1 / 2"},
                 {"##cover_previous", back, "2 / 2"},
                 {"##cover_previous", front, "1 / 2"}};
    for (const Step& s : steps) {
        f.press(s.button);
        f.next();  // the press lands after this frame's picture: the next frame shows it
        EXPECT_TRUE(f.image(s.shown, &r)) << s.button << " " << s.counter;
        EXPECT_TRUE(launcher_probe_has(f.text, s.counter)) << f.text;
    }
    // Listed once for this disc: no further decoding while frames go by.
    EXPECT_EQ(s_gpt_decodes, 2);

    // The enlarged view opens from the picture and closes again.
    f.press("##enlarge_cover");
    EXPECT_TRUE(g_artwork.open);
    // The popup's window is looked up only after one more frame has drawn it.
    f.next();
    ImGuiWindow* popup = launcher_probe_window("Cover gallery");
    ASSERT_NE(popup, nullptr);
    // 80% of the 1280 wide frame is 1024 pixels, and 85% of its 1000 height is 850.
    EXPECT_NEAR(popup->Size.x, 0.80f * 1280.0f, 1.0f);
    EXPECT_NEAR(popup->Size.y, 0.85f * 1000.0f, 1.0f);
    EXPECT_TRUE(launcher_probe_image_rect(popup, front, &r));
    // The Close button is in the popup, not in the panel window that press searches, so the
    // capture is ended and the click made by hand.
    f.frame_text.take();
    EXPECT_TRUE(launcher_probe_click_item(f.frame, "Cover gallery", launcher_probe_id(popup, "Close"), [&f] { f.draw(); }));
    EXPECT_FALSE(g_artwork.open);
}

TEST(LauncherGamePanel, PictureHeightLimitsAndWidth) {
    // The cases sit on the limits: 500 is cut to 368, 96 is still drawn and 95 is not. The 4000 x
    // 100 picture would be 12000 wide at height 300, so there the width decides.
    struct Case {
        float r;          // the picture height before its cap
        int w, h;         // one picture's size
        bool drawn;
        float want_h;     // 0: the panel's full width instead
    } cases[] = {
        {500.0f, 100, 1000, true, 368.0f},
        {200.0f, 100, 1000, true, 200.0f},
        {96.0f, 100, 1000, true, 96.0f},
        {95.0f, 100, 1000, false, 0.0f},
        {300.0f, 4000, 100, true, 0.0f},  // one wide picture: no arrows, the whole width
    };
    for (const Case& c : cases) {
        // A new fixture for each case empties the cache and zeroes the decode count.
        GamePanelFixture f;
        f.serial("SLUS-00002");
        gpt_png(f.game_dir("SLUS-00002") / "front.png", c.w, c.h);
        f.visible(c.r);
        f.draw();
        ImRect rect;
        // The empty check comes first, so textures[0] is not read when nothing was loaded.
        const bool drawn = !g_artwork.textures.empty() && f.image(g_artwork.textures[0].id, &rect);
        EXPECT_EQ(drawn, c.drawn) << c.r;
        if (!c.drawn) {
            // Too short: the cache is not even built.
            EXPECT_TRUE(g_artwork.key.empty());
            EXPECT_EQ(s_gpt_decodes, 0);
            continue;
        }
        if (c.want_h > 0.0f) {
            EXPECT_FLOAT_EQ(rect.GetHeight(), c.want_h) << c.r;
        } else {
            EXPECT_FLOAT_EQ(rect.GetWidth(), f.panel()->ContentRegionRect.GetWidth()) << c.r;
            EXPECT_FALSE(launcher_probe_has(f.text, "1 / 1"));
        }
    }
}

TEST(LauncherGamePanel, ShortPanelLeavesTheCacheAlone) {
    GamePanelFixture f;
    f.serial("SLUS-00003");
    gpt_png(f.game_dir("SLUS-00003") / "front.png", 30, 40);
    f.draw();
    ASSERT_EQ(g_artwork.key, "SLUS-00003");
    f.serial("SLUS-00004");
    gpt_png(f.game_dir("SLUS-00004") / "front.png", 30, 40);
    // 50 is under the 96 minimum, so the new serial goes unnoticed: the old key and its picture
    // stay, with nothing decoded or freed.
    f.visible(50.0f);
    f.next();
    EXPECT_EQ(g_artwork.key, "SLUS-00003");
    EXPECT_EQ(s_gpt_decodes, 1);
    EXPECT_EQ(s_gpt_frees, 0);
    f.visible(300.0f);
    f.next();
    EXPECT_EQ(g_artwork.key, "SLUS-00004");
    // The old picture is freed once the panel is tall enough again and the key changes.
    EXPECT_EQ(s_gpt_frees, 1);
}

TEST(LauncherGamePanel, PixelBudgetSkipsUndecoded) {
    struct Case {
        std::vector<std::pair<const char*, std::pair<u32, u32>>> files;
        std::vector<const char*> kept;
        // Calls to the load function. 8192 x 4096 is 33554432, the whole budget, so the first case
        // stops at one. 4096 x 4096 is half of it: in the second case front.png leaves 16777216,
        // back.png is too big for that, and disc.png uses it up.
        int decodes;
    } cases[] = {
        // Exactly the budget, then nothing more fits: the second is never decoded.
        {{{"front.png", {8192, 4096}}, {"back.png", {8192, 4096}}}, {"front.png"}, 1},
        // A picture that does not fit is skipped; a later one that fits is still taken.
        {{{"front.png", {4096, 4096}}, {"back.png", {8192, 4096}}, {"disc.png", {4096, 4096}}},
         {"front.png", "disc.png"},
         2},
    };
    for (const Case& c : cases) {
        GamePanelFixture f;
        f.serial("SLUS-00005");
        const fs::path dir = f.game_dir("SLUS-00005");
        for (const auto& [name, size] : c.files) gpt_png_header_only(dir / name, size.first, size.second);
        f.draw();
        // Every decoded picture fitted: what was decoded is what was kept.
        EXPECT_EQ(s_gpt_decoded, std::vector<std::string>(c.kept.begin(), c.kept.end()));
        ASSERT_EQ(g_artwork.textures.size(), c.kept.size());
        EXPECT_EQ(s_gpt_decodes, c.decodes);
        long long total = 0;
        for (const LauncherTexture& t : g_artwork.textures) total += static_cast<long long>(t.width) * t.height;
        EXPECT_LE(total, k_artwork_pixel_budget);
        // Skipped files stay listed in paths, so after a skip an index into textures is no index
        // into paths.
        EXPECT_EQ(g_artwork.paths.size(), c.files.size());
    }
}

TEST(LauncherGamePanel, FallsBackToBoxArtThenPlaceholder) {
    GamePanelFixture f;
    f.serial("SLUS-09999");  // no folder
    // Id 77 is below the range gpt_load hands out, so it cannot be mistaken for a gallery picture.
    g_boxart = LauncherTexture{77, 100, 140};
    f.draw();
    ImRect r;
    EXPECT_TRUE(f.image(77, &r));
    EXPECT_FALSE(launcher_probe_has(f.text, " / "));
    EXPECT_FALSE(launcher_probe_has(f.text, "No readable cover images"));

    g_boxart = LauncherTexture{};
    f.next();
    EXPECT_TRUE(launcher_probe_has(f.text, "No readable cover images in this folder.")) << f.text;
    // The verdict and the file follow in either case.
    EXPECT_TRUE(launcher_probe_has(f.text, "Disc verified")) << f.text;
    EXPECT_TRUE(launcher_probe_has(f.text, "ostrevan.cue")) << f.text;
}

TEST(LauncherGamePanel, DiscButtonsTitlesLockAndBuiltInFallback) {
    GamePanelFixture f;
    RecompLauncherCDiscEntry discs[2] = {{1, nullptr, ""}, {2, nullptr, ""}};
    f.m->discs = discs;
    f.m->disc_count = 2;
    // Counts from 0: 1 selects the second entry, hence "Disc 2" on the button and in the dialog
    // title.
    f.m->disc_selected = 1;
    f.draw();
    EXPECT_TRUE(launcher_probe_has(f.text, "Browse For Disc 2")) << f.text;
    f.press("Browse For Disc 2");
    ASSERT_EQ(s_gpt_dialog_titles.size(), 1u);
    EXPECT_EQ(s_gpt_dialog_titles[0], "Select Disc 2");
    // A cancelled dialog is not a failed one, so the built-in browser stays closed.
    EXPECT_FALSE(g_picker.open);

    // After the desktop dialog failed once, the built-in browser is offered and opens directly.
    g_native_picker_failed = true;
    f.next();
    EXPECT_TRUE(launcher_probe_has(f.text, "The desktop file picker could not run.")) << f.text;
    f.press("Browse For Disc (built-in)");
    EXPECT_TRUE(g_picker.open);
    EXPECT_FALSE(g_picker.embedded);
    EXPECT_STREQ(g_picker.title, "Select Disc");
    // Still one title: the desktop dialog was not asked again.
    EXPECT_EQ(s_gpt_dialog_titles.size(), 1u);
    builtin_picker_finish("/games/ostrevan_disc2.cue");

    f.m->media_locked = true;
    f.next();
    EXPECT_TRUE(launcher_probe_has(f.text, "This disc was chosen before the game started.")) << f.text;
    // The picker failure is still set, so this covers the numbered button and the built-in one
    // alike.
    EXPECT_FALSE(launcher_probe_has(f.text, "Browse For"));
}

TEST(LauncherGamePanel, SetupErrorIsShownInWarning) {
    GamePanelFixture f;
    safe_copy(f.m->status_text, "Disc prepare failed.");
    f.draw();
    EXPECT_TRUE(launcher_probe_has(f.text, "Disc prepare failed.")) << f.text;
}

// A BIOS file the host names and that is missing: the panel keeps 110 pixels for its notice (so a
// picture that just fitted no longer does) and says what is required and where to choose it.
TEST(LauncherGamePanel, MissingNamedBiosIsNoticedAndGetsItsRoom) {
    GamePanelFixture f;
    f.serial("SLUS-00009");
    gpt_png(f.game_dir("SLUS-00009") / "front.png", 30, 40);
    // Worked out without the BIOS notice, so the notice's 110 pixels come off this and leave 40,
    // under the minimum of 96.
    f.visible(150.0f);
    f.m->bios_named_file = "SCPH1001.BIN";
    f.m->bios_applies = true;
    f.m->bios_ok = false;
    safe_copy(f.m->bios_message, "No BIOS file found.");
    f.draw();
    EXPECT_TRUE(g_artwork.textures.empty()) << "150 - 110 leaves no room for the picture";
    EXPECT_TRUE(launcher_probe_has(f.text, "SCPH1001.BIN required")) << f.text;
    EXPECT_TRUE(launcher_probe_has(f.text, "No BIOS file found.")) << f.text;
    EXPECT_TRUE(launcher_probe_has(f.text, "Select it in Settings > System.")) << f.text;
    f.m->bios_ok = true;
    // With the notice gone the full 150 is back and the picture loads in this frame.
    f.next();
    EXPECT_FALSE(g_artwork.textures.empty());
    EXPECT_FALSE(launcher_probe_has(f.text, "required")) << f.text;
}

TEST(LauncherGamePanel, RealPicturesLoadOnceAndAreFreed) {
    LauncherPlatform platform{};
    launcher_platform_set_quit_sdl(1);
    const bool open = launcher_platform_open(&platform, "game panel", 320, 240);
    ASSERT_TRUE(open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    {
        // Lives in an inner block so that its destructor, which releases artwork, runs before the
        // platform is closed.
        GamePanelFixture f;
        // Undoes the constructor's choice, so the gallery decodes and uploads for real.
        game_panel_set_picture_ops(nullptr);
        f.serial("SLUS-00006");
        const fs::path dir = f.game_dir("SLUS-00006");
        gpt_png(dir / "front.png", 30, 40);
        gpt_png(dir / "back.png", 40, 30);
        std::ofstream(dir / "disc.png", std::ios::binary) << "not a picture";
        f.draw();
        ASSERT_EQ(g_artwork.textures.size(), 2u);  // the unreadable one is skipped
        EXPECT_NE(g_artwork.textures[0].id, 0u);
        EXPECT_EQ(g_artwork.textures[0].width, 30);
        EXPECT_EQ(g_artwork.textures[1].height, 30);
        // The loader's own limit is the one it is given.
        LauncherTexture t{};
        // 30 x 40 is 1200 pixels: a limit of 1199 refuses the picture and 1200 takes it.
        launcher_texture_load_within(&t, (dir / "front.png").string().c_str(), 1199);
        EXPECT_EQ(t.id, 0u);
        launcher_texture_load_within(&t, (dir / "front.png").string().c_str(), 1200);
        EXPECT_NE(t.id, 0u);
        // This texture is not in the gallery's cache, so the release below would not free it.
        launcher_texture_free(&t);
        game_panel_release_artwork();
        EXPECT_TRUE(g_artwork.textures.empty());
        EXPECT_TRUE(g_artwork.key.empty());
    }
    launcher_platform_close(&platform);
}

}  // namespace
