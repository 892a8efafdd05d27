// The built-in picker's window over a scratch folder, drawn headless and read back from its
// rendered texts; and the BIOS and disc pick requests over a fake desktop dialog.
#include "launcher/launcher_picker_window.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_requests.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_view.h"
#include "launcher/test/launcher_controller_test_util.h"
#include "launcher/test/launcher_gl_window_test_util.h"
#include "launcher/test/launcher_loop_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/platform/child_process.h"

namespace fs = std::filesystem;

namespace {

struct PickerFixture {
    PickerFixture() {
        dir = halcyne_test::fresh_dir("picker_window");
        for (const char* f : {"b.cue", "A.bin", "track.txt"}) std::ofstream(dir / f) << "x";
        fs::create_directory(dir / "Zeta");
        fs::create_directory(dir / "Other");
        fs::create_directory_symlink(dir / "Other", dir / "Link");
        fs::create_symlink(dir / "gone.bin", dir / "Dangling.bin");
    }
    ~PickerFixture() {
        builtin_picker_finish(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void open(PickKind kind, std::vector<std::string> filters, const char* label = "Disc images") {
        PickRequest r;
        r.kind = kind;
        r.filters = std::move(filters);
        r.filter_label = label;
        r.start_path = dir.string();
        r.on_pick = [this](const char* path) { answer = path ? std::optional<std::string>(path) : std::string("<none>"); };
        open_builtin_picker(nullptr, std::move(r));
        screen.settle(draw);
    }
    // The listing's rows, top to bottom.
    std::vector<std::string> rows() const {
        std::vector<const ImguiTextRun*> found;
        for (const ImguiTextRun& r : screen.runs)
            for (const char* name : {"[Folder] Zeta", "[Folder] Link", "[Folder] Other", "A.bin", "b.cue", "track.txt",
                                     "Dangling.bin"})
                if (r.text == name) found.push_back(&r);
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->min.y < b->min.y; });
        std::vector<std::string> out;
        for (const ImguiTextRun* r : found) out.push_back(r->text);
        return out;
    }
    bool click(const char* label) { return screen.click_text(label, draw); }
    // Clicks into the input beside (or under) the label `label` and types `text`.
    void type_into(const char* label, bool beside, const char* text) {
        const ImguiTextRun* r = screen.find(label);
        ASSERT_NE(r, nullptr) << label;
        const ImVec2 at = beside ? ImVec2(r->max.x + 100.0f, r->centre().y)
                                 : ImVec2(r->min.x + 40.0f, r->max.y + ImGui::GetFrameHeight());
        screen.click(at, draw);
        screen.type(text, draw);
    }
    // Clicks on the header, which leaves any field being edited.
    void leave_fields() { click("Built-in browser (no desktop file-picker service required)"); }
    void key_enter() {
        ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = true;
        screen.frame(draw);
        ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = false;
        screen.frame(draw);
    }
    fs::path dir;
    std::optional<std::string> answer;
    ControllerScreen screen;
    std::function<void()> draw = [this] { draw_builtin_rom_picker_contents(&screen.theme, false); };
};

using Rows = std::vector<std::string>;

TEST(LauncherPickerWindow, ListsFoldersFirstThenMatchingFiles) {
    struct Case {
        PickKind kind;
        std::vector<std::string> filters;
        Rows rows;
    } cases[] = {
        {PickKind::open_file, {"*.cue", "*.bin"}, {"[Folder] Link", "[Folder] Other", "[Folder] Zeta", "A.bin", "b.cue"}},
        {PickKind::open_file, {}, {"[Folder] Link", "[Folder] Other", "[Folder] Zeta", "A.bin", "b.cue", "track.txt"}},
        {PickKind::folder, {}, {"[Folder] Link", "[Folder] Other", "[Folder] Zeta"}},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        f.open(c.kind, c.filters);
        EXPECT_EQ(f.rows(), c.rows);
        EXPECT_TRUE(f.screen.has("Showing: Disc images"));
    }
}

TEST(LauncherPickerWindow, RowsUpAndHomeMoveBetweenFolders) {
    PickerFixture f;
    f.open(PickKind::open_file, {"*.bin"});
    ASSERT_TRUE(f.click("[Folder] Link"));
    EXPECT_EQ(fs::path(g_picker.dir), f.dir / "Link");
    ASSERT_TRUE(f.click("Up"));
    EXPECT_EQ(fs::path(g_picker.dir), f.dir);
    ASSERT_TRUE(f.click("A.bin"));
    EXPECT_EQ(fs::path(g_picker.name), f.dir / "A.bin");
    ASSERT_TRUE(f.click("Up"));
    EXPECT_EQ(g_picker.name[0], '\0') << "leaving a folder drops the selection";
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", "/");
    ASSERT_TRUE(f.click("Up"));
    EXPECT_STREQ(g_picker.dir, "/") << "the root has no parent";

    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home ? old_home : "";
    setenv("HOME", (f.dir / "Zeta").c_str(), 1);
    psx_env_reset_for_tests();
    ASSERT_TRUE(f.click("Home"));
    EXPECT_EQ(fs::path(g_picker.dir), f.dir / "Zeta");
    old_home ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME");
    psx_env_reset_for_tests();

    // A typed folder is taken on Enter; one that does not exist is named as such.
    f.type_into("Folder", true, "/none");
    f.key_enter();
    EXPECT_TRUE(f.screen.has("That folder does not exist or cannot be opened."));
    EXPECT_FALSE(f.screen.has("Unable to open this folder.")) << "the first error stays";
}

TEST(LauncherPickerWindow, SaveArmsOverwriteAndAnEditDisarmsIt) {
    PickerFixture f;
    f.open(PickKind::save_file, {"*.bin"});
    EXPECT_TRUE(f.click("Save here")) << "an empty name";
    EXPECT_TRUE(f.screen.has("Type a file name to save as."));
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "A.bin");
    ASSERT_TRUE(f.click("Save here"));
    EXPECT_TRUE(f.screen.has("That file already exists. Press Overwrite to replace it."));
    EXPECT_FALSE(f.answer);
    f.type_into("Save as", false, "x");
    EXPECT_TRUE(f.screen.has("Save here")) << "the edit disarmed the overwrite";
    EXPECT_STREQ(g_picker.name, "A.binx");
    f.leave_fields();
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "A.bin");
    ASSERT_TRUE(f.click("Save here"));
    ASSERT_TRUE(f.click("Overwrite"));
    ASSERT_TRUE(f.answer);
    EXPECT_EQ(fs::path(*f.answer), f.dir / "A.bin") << "a bare name is saved in the folder shown";
    EXPECT_FALSE(g_picker.open);
    // A missing folder and a folder in the file's place are refused.
    for (const char* name : {"missing/new.bin", "Zeta"}) {
        f.answer.reset();
        f.open(PickKind::save_file, {"*.bin"});
        std::snprintf(g_picker.name, sizeof g_picker.name, "%s", name);
        ASSERT_TRUE(f.click("Save here"));
        ASSERT_TRUE(f.click(g_picker.confirm_overwrite ? "Overwrite" : "Save here"));
        EXPECT_FALSE(f.answer) << name;
    }
}

TEST(LauncherPickerWindow, OpenAndFolderConfirmRules) {
    PickerFixture f;
    f.open(PickKind::open_file, {"*.cue", "*.bin"});
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", (f.dir / "track.txt").c_str());
    ASSERT_TRUE(f.click("Use selected file"));
    EXPECT_TRUE(f.screen.has("Select an existing file matching: Disc images"));
    EXPECT_FALSE(f.answer);
    ASSERT_TRUE(f.click("b.cue"));
    ASSERT_TRUE(f.click("Use selected file"));
    ASSERT_TRUE(f.answer);
    EXPECT_EQ(fs::path(*f.answer), f.dir / "b.cue");

    f.answer.reset();
    f.open(PickKind::open_file, {"*.cue"}, "");
    ASSERT_TRUE(f.click("Use selected file"));
    EXPECT_TRUE(f.screen.has("Select an existing file of the right type."));

    f.answer.reset();
    f.open(PickKind::folder, {});
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (f.dir / "missing").c_str());
    f.screen.frame(f.draw);
    EXPECT_TRUE(f.screen.has("Unable to open this folder."));
    ASSERT_TRUE(f.click("Use this folder"));
    EXPECT_TRUE(f.screen.has("Open an existing folder first."));
    EXPECT_FALSE(f.answer);
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (f.dir / "Zeta").c_str());
    ASSERT_TRUE(f.click("Use this folder"));
    ASSERT_TRUE(f.answer);
    EXPECT_EQ(fs::path(*f.answer), f.dir / "Zeta");

    f.answer.reset();
    f.open(PickKind::open_file, {});
    ASSERT_TRUE(f.click("Cancel"));
    EXPECT_EQ(f.answer, std::optional<std::string>("<none>"));
}

// ---- Pick requests ----

struct PrSeen {
    std::string title, label;
    std::vector<std::string> patterns;
    int calls = 0;
};
PrSeen s_pr_seen;

int pr_available() { return 1; }
int pr_pick_file(const char* title, const char* const* patterns, int count, const char* label, char*, size_t) {
    ++s_pr_seen.calls;
    s_pr_seen.title = title ? title : "";
    s_pr_seen.label = label ? label : "";
    s_pr_seen.patterns.assign(patterns, patterns + count);
    return 0;  // cancelled
}
const PickNativeLayer k_pr_native = {pr_available, pr_pick_file, nullptr, nullptr};

TEST(LauncherPickRequests, BiosRequestTitlesAndPatterns) {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    safe_copy(m->bios_path, "/bios/kept.bin");
    ui_pick_set_native_layer(&k_pr_native);
    static const char* const host[] = {"*.img", nullptr, "*.ROM"};
    struct Case {
        const char* title;
        const char* const* patterns;
        int count;
        const char* label;
        const char* want_title;
        std::vector<std::string> want_patterns;
        const char* want_label;
    } cases[] = {
        {"", nullptr, 0, nullptr, "Select BIOS file", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
        {nullptr, host, 3, nullptr, "Select BIOS file", {"*.img", "*.ROM"}, "BIOS image"},
        {"Choose", host, 3, "Console ROM", "Choose", {"*.img", "*.ROM"}, "Console ROM"},
    };
    for (const Case& c : cases) {
        s_pr_seen = PrSeen{};
        m->bios_patterns = c.patterns;
        m->bios_pattern_count = c.count;
        m->bios_filter_label = c.label;
        request_bios_picker(m.get(), c.title, false);
        EXPECT_EQ(s_pr_seen.calls, 1);
        EXPECT_EQ(s_pr_seen.title, c.want_title);
        EXPECT_EQ(s_pr_seen.patterns, c.want_patterns);
        EXPECT_EQ(s_pr_seen.label, c.want_label);
        EXPECT_STREQ(m->bios_path, "/bios/kept.bin") << "a cancel keeps the choice";
    }
    ui_pick_set_native_layer(nullptr);
}

TEST(LauncherPickRequests, DiscRequestStartsAtTheDiscOrTheHint) {
    const fs::path dir = halcyne_test::fresh_dir("pick_requests");
    std::ofstream(dir / "hint.cue") << "x";
    std::ofstream(dir / "chosen.cue") << "x";
    auto m = std::make_unique<LauncherModel>();
    struct Case {
        const char* media;  // relative to dir, or empty
        const char* hint;   // relative to dir, null: unset
        const char* want;   // relative to dir, or empty
    } cases[] = {
        {"", "hint.cue", "hint.cue"}, {"", ".", ""},   {"", "missing.cue", ""},
        {"", nullptr, ""},            {"chosen.cue", "hint.cue", "chosen.cue"},
    };
    for (const Case& c : cases) {
        safe_copy(m->media_path, c.media[0] ? (dir / c.media).c_str() : "");
        c.hint ? setenv("RECOMP_DISC_HINT", (dir / c.hint).c_str(), 1) : unsetenv("RECOMP_DISC_HINT");
        psx_env_reset_for_tests();
        const PickRequest r = rom_pick_request(m.get(), nullptr, kPsxDiscPatterns, 4, "PlayStation discs", true);
        EXPECT_EQ(r.start_path, c.want[0] ? (dir / c.want).string() : std::string()) << (c.hint ? c.hint : "unset");
        EXPECT_EQ(r.title, "Select game file");
        EXPECT_EQ(r.filters, (std::vector<std::string>{"*.cue", "*.bin", "*.car", "*.chd"}));
        EXPECT_EQ(r.filter_label, "PlayStation discs");
        EXPECT_TRUE(r.embedded);
        EXPECT_FALSE(r.on_pick);
    }
    unsetenv("RECOMP_DISC_HINT");
    psx_env_reset_for_tests();
    const PickRequest bare = rom_pick_request(m.get(), "Disc", nullptr, 3, nullptr, false);
    EXPECT_TRUE(bare.filters.empty()) << "no pattern array lists every file";
    EXPECT_EQ(bare.title, "Disc");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// ---- A player's walk through the built-in browser in the running launcher ----

// With no desktop dialog program to run, a BIOS browse opens the stand-alone browser; the file
// name typed into its focused field and confirmed from the keyboard becomes the model's BIOS.
TEST(LauncherPickerWindow, BiosBrowseWithoutDesktopDialogInTheLoop) {
    const std::string xdotool = psx_find_program("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool (scripts/deps.sh)";
    const fs::path dir = halcyne_test::fresh_dir("picker_loop");
    fs::create_directories(dir / "bios");
    fs::create_directories(dir / "nobin");
    const fs::path bios = dir / "bios" / "scph.bin";
    std::ofstream(bios) << std::string(1024, 'b');

    setenv("LNG_SMOKE_FRAMES", "3000", 1);  // a bound, should the keys go astray
    psx_env_reset_for_tests();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "pickflow", 900, 800)) << "xvfb-run";
    auto m = launcher_test_model("Picker Game", nullptr);
    m->setup_wizard_open = false;

    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "nobin").c_str(), 1);
    request_bios_picker(m.get(), nullptr, false);
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(g_picker.open) << "the built-in browser serves the request";
    EXPECT_FALSE(g_picker.embedded);

    // The name field has the focus: type the file, leave the field with Enter, step down to the
    // confirm button and press it. Every event goes to this window alone, on a display of its own
    // (launcher/CMakeLists.txt): another test's window would take the keyboard focus and with it
    // the keys. The player waits for the loop's frames, not for time, so each key's press and
    // release land in frames of their own however slow a frame is.
    const std::string typed = bios.string();
    int xdotool_failures = 0, frame_waits_missed = 0;
    std::atomic<bool> loop_done{false};
    std::thread player([&] {
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), xdotool);
            const PsxChildResult r = psx_run_capture(args, 256, 20000);
            if (!r.started || r.exit_code != 0) ++xdotool_failures;
            return r.out;
        };
        auto frames = [&](int n) { frame_waits_missed += !launcher_test_wait_frames(n, loop_done); };
        frames(10);  // the browser is up and its field focused
        // Found once, and again should a search fail: it walks every window on the display, and one
        // that another test closes meanwhile makes it fail.
        std::string window;
        for (int tries = 0; tries < 5 && window.empty(); ++tries) {
            const PsxChildResult r = psx_run_capture({xdotool, "search", "--sync", "--name", "^pickflow$"}, 256, 20000);
            if (r.exit_code == 0) window = r.out.substr(0, r.out.find('\n'));
        }
        xdotool_failures += window.empty();
        // A character at a time, each seen by the loop before the next is sent (a press, its
        // text and its release): the display hands keys on when it gets round to them, which on
        // a loaded machine can be frames later.
        auto seen = [&](long long before, long long events) {
            frame_waits_missed += !launcher_test_wait_key_events(before, events, loop_done);
            frames(1);
        };
        for (const char c : typed) {
            const long long before = launcher_loop_key_events();
            run({"type", "--window", window, std::string(1, c)});
            seen(before, 3);
        }
        frames(3);
        // A key is let go as soon as one frame has seen it down: held over frames slower than
        // the key repeat's delay, it would repeat (a second Down steps past the button).
        for (const char* key : {"Return", "Down", "space"}) {
            long long before = launcher_loop_key_events();
            run({"keydown", "--window", window, key});
            seen(before, 1);
            before = launcher_loop_key_events();
            run({"keyup", "--window", window, key});
            seen(before, 1);
            frames(2);
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // the player closes the launcher
    });

    LauncherTheme theme;
    launcher_theme_by_name(&theme, "psx");
    const int outcome = launcher_backend_run(&p, m.get(), &theme);
    loop_done = true;
    player.join();
    EXPECT_EQ(xdotool_failures, 0);
    EXPECT_EQ(frame_waits_missed, 0);
    EXPECT_EQ(outcome, 2);
    EXPECT_STREQ(m->bios_path, typed.c_str());
    EXPECT_FALSE(g_picker.open) << "name field: " << g_picker.name << " message: " << g_picker.message
                                << " dir: " << g_picker.dir;
    unsetenv("LNG_SMOKE_FRAMES");
    psx_env_reset_for_tests();
    builtin_picker_finish(nullptr);
    launcher_platform_close(&p);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The stand-alone browser on screen: across the middle of the window, its title bar is one run
// of the title colour, 720 pixels wide with the border's ends.
TEST(LauncherPickerWindow, StandAloneBrowserOnScreenIs720Wide) {
    LauncherGlWindow win("pickshot", 1000, 760);
    ASSERT_TRUE(win.open) << "xvfb-run";
    ImGui::GetStyle().WindowRounding = 0.0f;
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    m->title = "Shot Game";
    PickRequest r;
    r.title = "Select BIOS file";
    open_builtin_picker(m.get(), std::move(r));
    const std::vector<unsigned char> px = win.frames([&](float w) { draw_ui(m.get(), &theme, w); });
    const int w = win.width, h = win.height;
    const ImVec4 title = ImGui::GetStyle().Colors[ImGuiCol_TitleBgActive];
    auto is_title = [&](int x, int y) {
        const unsigned char* c = &px[(static_cast<size_t>(y) * w + x) * 4];
        return std::abs(c[0] - title.x * 255) < 4 && std::abs(c[1] - title.y * 255) < 4 && std::abs(c[2] - title.z * 255) < 4;
    };
    int run = 0;
    for (int y = h - 1; y >= 0 && run == 0; --y) {  // rows bottom up: the title bar is met from above
        if (!is_title(w / 2, y)) continue;
        int x0 = w / 2, x1 = w / 2;
        while (x0 > 0 && is_title(x0 - 1, y)) --x0;
        while (x1 + 1 < w && is_title(x1 + 1, y)) ++x1;
        run = x1 - x0 + 1;
        EXPECT_NEAR((x0 + x1 + 1) * 0.5f, w * 0.5f, 1.0f) << "centred";
    }
    const float border = ImGui::GetStyle().PopupBorderSize;  // drawn over the bar's two ends
    EXPECT_NEAR(run + 2.0f * border, k_picker_window_w, 1.0f);
    builtin_picker_finish(nullptr);
    g_th = nullptr;
}

}  // namespace
