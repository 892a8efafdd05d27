/*
 * Pins exact results of the helpers the mods screens share and of the launch commit: clamping,
 * rounding, status texts and caught exceptions. Pure functions run through case tables. The option
 * editor runs in ImGui frames, where a fixture sets mouse and key state in ImGuiIO, draws frame by
 * frame and gathers the editor's return values in one flag. Provider answers come from free
 * functions that read file statics, which a test sets before a call. The provider fixture zeroes
 * the model and restores its default answers before each test, so a test states only what differs.
 */
#include "launcher/launcher_mod_blocks.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

constexpr int64_t k_mbt_min = std::numeric_limits<int64_t>::min();
constexpr int64_t k_mbt_max = std::numeric_limits<int64_t>::max();

// Text that is not wholly a number, such as "12px", and digits beyond 64 bits give the minimum,
// even on the high side: twenty nines in 5..100 give 5, not 100. A number that fits in 64 bits but
// lies outside the range goes to the nearer bound, so 150 gives 100.
TEST(ModBlocks, IntegerParseRules) {
    struct Case {
        const char* text;
        int64_t lo, hi, want;
    };
    const Case cases[] = {
        {"42", 0, 100, 42},
        {"abc", 5, 100, 5},
        {"12px", 5, 100, 5},
        {"99999999999999999999", 5, 100, 5},
        {"-99999999999999999999", 5, 100, 5},
        {"", 0, 100, 0},
        {"", 10, 100, 10},  // empty reads 0, then clamped
        {"", -10, -5, -5},
        {nullptr, 0, 100, 0},
        {"150", 0, 100, 100},
        {"-3", 0, 100, 0},
        {"-9223372036854775808", k_mbt_min, k_mbt_max, k_mbt_min},
        {"9223372036854775807", k_mbt_min, k_mbt_max, k_mbt_max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(mod_integer_parse(c.text, c.lo, c.hi), c.want);
    }
}

// The value is clamped first and then lowered to minimum + k * step. 150 becomes 100 and then 98,
// so a maximum off the grid is not reached. From 3 in steps of 5 the grid is 3, 8, 13, which takes
// 12 to 8. With the lowest 64-bit minimum, 0 lies 2^63 above it; 2^63 mod 1000 is 808, hence -808.
TEST(ModBlocks, SnapToTheStepGridFromTheMinimum) {
    struct Case {
        int64_t value, lo, hi, step, want;
    };
    const Case cases[] = {
        {50, 0, 100, 7, 49},
        {150, 0, 100, 7, 98},
        {-5, 0, 100, 7, 0},
        {12, 3, 100, 5, 8},
        {12, 3, 100, 0, 12},  // a step below 1 counts as 1
        // The whole 64-bit range: value - minimum does not fit a signed number.
        {k_mbt_max, k_mbt_min, k_mbt_max, 2, k_mbt_max - 1},
        {k_mbt_max, k_mbt_min, k_mbt_max, 1, k_mbt_max},
        {0, k_mbt_min, k_mbt_max, 1000, -808},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mod_integer_snap(c.value, c.lo, c.hi, c.step), c.want);
    }
}

// The expected counts equal the number of divisions by ten, whole numbers only, until 1 or less is
// left: 19 goes to 1 in one step, 20 goes to 2 and then 0 in two.
TEST(ModBlocks, DecimalsFromTheDivisor) {
    const std::pair<int64_t, int> cases[] = {{2, 1}, {10, 1}, {19, 1}, {20, 2}, {50, 2}, {100, 2}, {1000, 3}};
    for (const auto& [d, n] : cases) EXPECT_EQ(mod_integer_decimals(d), n) << d;
}

// Keeps one option and its output buffer over many frames, since a click or an edit spans several.
// The editor reads option.value and writes to value. Nothing here copies a result back, so a test
// that wants another starting number prints it into option.value itself.
struct ModEditorFixture : ::testing::Test {
    // Zeroed so that slider, display_divisor and the other fields a test leaves alone are 0.
    ModEditorFixture() { std::memset(&option, 0, sizeof option); }
    RecompLauncherCModOption option;
    char value[128] = {};
    LauncherImguiFrame frame;
    // Draws the editor once in each of n new frames. committed is or-ed, so a commit in an earlier
    // frame is still seen at the end; a test has to set it to false before the part it checks.
    void draw_frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame.next();
            committed |= draw_mod_integer_option(option, value, false);
        }
    }
    // Moves the mouse to `at`, then presses and releases there, a frame each.
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        draw_frames(1);
        // Down and up get a frame each because ImGui finds a click by comparing the button with
        // its state in the frame before; set and cleared between two frames it would go unnoticed.
        io.MouseDown[0] = true;
        draw_frames(1);
        io.MouseDown[0] = false;
        draw_frames(1);
    }
    bool committed = false;
};

// Clicks at `at` (ctrl held when asked), types `text` and clicks an empty spot; returns whether
// anything was committed before that last click.
bool mbt_type_into(ModEditorFixture& f, ImVec2 at, bool ctrl, const char* text) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.KeyCtrl = ctrl;
    // KeyMods repeats what KeyCtrl says, and ImGui expects the two to agree, so they are set and
    // cleared together.
    io.KeyMods = ctrl ? ImGuiKeyModFlags_Ctrl : 0;
    f.draw_frames(1);
    io.MouseDown[0] = true;
    f.draw_frames(1);
    io.MouseDown[0] = false;
    io.KeyCtrl = false;
    io.KeyMods = 0;
    f.draw_frames(1);
    // An active ID of 0 would mean that the click missed the field and the typed text has no
    // receiver.
    EXPECT_NE(ImGui::GetActiveID(), 0u);
    f.frame.end();
    // The characters are queued between two frames so that the next one consumes them; queued
    // inside an open frame they could be dropped when it ends.
    for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
    f.frame.begin();
    // Drawn directly, because draw_frames would first move on to another frame and the one holding
    // the characters would pass without an editor.
    f.committed |= draw_mod_integer_option(f.option, f.value, false);
    f.draw_frames(2);
    const bool early = f.committed;

    // A press away from the field takes its focus, which ends the edit and lets the value commit.
    f.click(ImVec2(900.0f, 600.0f));
    return early;
}

// Screen rectangle of the item submitted last, so it has to be read right after a draw. For the
// number field with step buttons that is the whole group: the field and both buttons.
ImRect mbt_last_rect() { return ImGui::GetCurrentContext()->LastItemData.Rect; }

// Typing must not commit, leaving the field must. The 49 also shows that typed text replaces the
// old "14": the digits of 50 mixed into it would give a number above 100 and end as 98.
TEST_F(ModEditorFixture, TypedValueCommitsOnlyWhenEditingEndsSnappedToTheStep) {
    std::snprintf(option.label, sizeof option.label, "%s", "Enemies");
    option.minimum = 0;
    option.maximum = 100;
    option.step = 7;
    for (const auto& [typed, want] : {std::pair<const char*, const char*>{"50", "49"}, {"150", "98"}}) {
        SCOPED_TRACE(typed);
        std::snprintf(option.value, sizeof option.value, "%s", "14");
        value[0] = '\0';
        committed = false;
        draw_frames(1);
        const ImRect field = mbt_last_rect();
        // Ten pixels from the left edge is inside the text part of the group, away from the step
        // buttons at its right end.
        EXPECT_FALSE(mbt_type_into(*this, ImVec2(field.Min.x + 10.0f, field.GetCenter().y), false, typed))
            << "committed while typing";
        EXPECT_TRUE(committed);
        EXPECT_STREQ(value, want);
    }
    // The whole 64-bit range: the step grid counts from -2^63 without overflowing.
    option.minimum = -9223372036854775808.0;
    // This is 2^63, one more than the largest int64_t, so the bound has no exact signed 64-bit
    // form.
    option.maximum = 9223372036854775808.0;
    option.step = 1000;
    std::snprintf(option.value, sizeof option.value, "%s", "1000000");
    value[0] = '\0';
    committed = false;
    draw_frames(1);
    {
        const ImRect field = mbt_last_rect();
        mbt_type_into(*this, ImVec2(field.Min.x + 10.0f, field.GetCenter().y), false, "0");
    }
    EXPECT_TRUE(committed);
    EXPECT_STREQ(value, "-808");
    option.minimum = 0;
    option.maximum = 100;
    option.step = 7;

    // A step button commits at once.
    std::snprintf(option.value, sizeof option.value, "%s", "14");
    committed = false;
    draw_frames(1);
    const ImRect group = mbt_last_rect();
    // Four pixels inside the right edge is the last button of the group. 14 plus one step of 7 is
    // 21, which is on the grid already.
    click(ImVec2(group.Max.x - 4.0f, group.GetCenter().y));  // "+"
    EXPECT_TRUE(committed);
    EXPECT_STREQ(value, "21");
}

// The user sees the stored integer divided by 100: the range 0..1000 reads as 0 to 10, and a typed
// 3.14 is stored as 314.
TEST_F(ModEditorFixture, DivisorSliderShowsDecimalsAndCommitsTheScaledValue) {
    std::snprintf(option.label, sizeof option.label, "%s", "Speed");
    std::snprintf(option.value, sizeof option.value, "%s", "0");
    option.minimum = 0;
    option.maximum = 1000;
    option.step = 1;
    option.slider = 1;
    option.display_divisor = 100;
    draw_frames(1);
    const ImRect bb = mbt_last_rect();
    // Fatal on failure, because the mouse positions below are taken from this rectangle.
    ASSERT_FLOAT_EQ(bb.GetWidth(), 230.0f);
    // Ctrl-click turns the slider into a text field: type 3.14.
    EXPECT_FALSE(mbt_type_into(*this, bb.GetCenter(), true, "3.14")) << "committed while typing";
    EXPECT_TRUE(committed);
    EXPECT_STREQ(value, "314");
    // Dragging past the end clamps to the maximum.
    std::snprintf(option.value, sizeof option.value, "%s", "314");
    committed = false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = bb.GetCenter();
    draw_frames(1);
    io.MouseDown[0] = true;
    draw_frames(1);
    // The press at the centre has grabbed the slider, and it stays held when the mouse leaves it.
    // The commit has to wait for the release.
    io.MousePos = ImVec2(bb.Max.x + 100.0f, bb.GetCenter().y);
    draw_frames(2);
    EXPECT_FALSE(committed) << "committed while dragging";
    io.MouseDown[0] = false;
    draw_frames(2);
    EXPECT_TRUE(committed);
    EXPECT_STREQ(value, "1000");
}

// Permission from the caller is not enough: the option must also have the expected range and step,
// so a step of 10 gets another editor although the slider is allowed.
TEST_F(ModEditorFixture, AudioBufferSliderOnlyWhenAllowed) {
    std::snprintf(option.label, sizeof option.label, "%s", "Audio buffer");
    std::snprintf(option.value, sizeof option.value, "%s", "70");
    option.minimum = 20;
    option.maximum = 180;
    option.step = 5;
    // The audio buffer slider ends with its reset button.
    auto ends_with_audio_reset = [&](bool allow) {
        frame.next();
        // Separate ID scopes keep the widget state of the two variants apart.
        ImGui::PushID(allow ? "a" : "b");
        EXPECT_FALSE(draw_mod_integer_option(option, value, allow));
        const ImGuiID last = ImGui::GetCurrentContext()->LastItemData.ID;
        // ImGui hashes a label together with the ID stack, so the button's ID can be rebuilt only
        // inside the same scopes it was drawn in. GetID submits no item, and the ID of the last
        // one has been saved above.
        ImGui::PushID("##audio_buffer");
        const ImGuiID reset = ImGui::GetID("Reset to Defaults");
        ImGui::PopID();
        ImGui::PopID();
        return last == reset;
    };
    EXPECT_TRUE(ends_with_audio_reset(true));
    EXPECT_FALSE(ends_with_audio_reset(false));
    option.step = 10;
    EXPECT_FALSE(ends_with_audio_reset(true));
}

// With room to spare the control starts 260 px after the row's left edge and is 230 px wide. A
// label too long for that column pushes the control to the next line at the left edge. The slider
// labels start with "##" and show no text, so the measured rectangle is the control alone.
TEST(ModBlocks, OptionRowLabelSharesTheLineOnlyWhenWideAndShort) {
    LauncherImguiFrame frame(1280, 720);
    float slider = 0.0f;
    const float x0 = ImGui::GetCursorPosX();
    mod_option_control("Short");
    ImGui::SliderFloat("##c", &slider, 0.0f, 1.0f);
    const ImRect same = ImGui::GetCurrentContext()->LastItemData.Rect;
    EXPECT_FLOAT_EQ(same.GetWidth(), 230.0f);
    // Item rectangles are in screen coordinates and GetCursorPosX counts from the window, so the
    // window position is subtracted.
    EXPECT_FLOAT_EQ(same.Min.x - ImGui::GetWindowPos().x, x0 + 260.0f);
    mod_option_control(std::string(80, 'W').c_str());
    ImGui::SliderFloat("##d", &slider, 0.0f, 1.0f);
    const ImRect below = ImGui::GetCurrentContext()->LastItemData.Rect;
    EXPECT_FLOAT_EQ(below.Min.x - ImGui::GetWindowPos().x, x0);
    // A child 200 px wide cannot hold the usual 230 px; the control must shrink to what is left
    // but keep a positive width.
    ImGui::BeginChild("narrow", ImVec2(200, 200));
    mod_option_control("Short");
    ImGui::SliderFloat("##e", &slider, 0.0f, 1.0f);
    const ImRect narrow = ImGui::GetCurrentContext()->LastItemData.Rect;
    EXPECT_LT(narrow.GetWidth(), 230.0f);
    EXPECT_GE(narrow.GetWidth(), 1.0f);
    ImGui::EndChild();
}

// Starts from a zeroed link; snprintf cuts text that is longer than the field and still terminates
// it.
RecompLauncherCModAuthorLink mbt_link(const char* name, const char* url) {
    RecompLauncherCModAuthorLink l{};
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.url, sizeof l.url, "%s", url);
    return l;
}

TEST(ModBlocks, AuthorLinePieces) {
    // The links stand in another order than the names in the text, so link tells which entry
    // matched and not a running number. "Ann and Bea" splits into bytes 0..3 with link 1, 3..8
    // plain and 8..11 with link 0.
    const RecompLauncherCModAuthorLink links[] = {mbt_link("Bea", "https://b.example"),
                                                  mbt_link("Ann", "https://a.example"), mbt_link("and", ""),
                                                  mbt_link("Ann", "https://later.example")};
    const char* author = "Ann and Bea";
    ModAuthorPiece p[8];
    const int n = mod_author_pieces(author, links, 4, p, 8);
    ASSERT_EQ(n, 3);
    auto text = [&](const ModAuthorPiece& x) { return std::string(author + x.begin, author + x.end); };
    EXPECT_EQ(text(p[0]), "Ann");
    EXPECT_EQ(p[0].link, 1);         // the earlier of two links with the same name
    EXPECT_EQ(text(p[1]), " and ");  // the empty URL leaves "and" plain
    EXPECT_EQ(p[1].link, -1);
    EXPECT_EQ(text(p[2]), "Bea");
    EXPECT_EQ(p[2].link, 0);
    EXPECT_EQ(mod_author_pieces("Solo", nullptr, 0, p, 8), 1);
    EXPECT_EQ(p[0].link, -1);
    EXPECT_EQ(mod_author_pieces("", links, 4, p, 8), 0);
    // Case matters.
    EXPECT_EQ(mod_author_pieces("ann", links, 4, p, 8), 1);

    for (const auto& [url, ok] : {std::pair<const char*, bool>{"https://x", true},
                                  {"http://x", true},
                                  {"javascript:alert(1)", false},
                                  {"file:///etc/passwd", false},
                                  {"HTTPS://x", false},
                                  {"", false}})
        EXPECT_EQ(mod_author_url_allowed(url), ok) << url;

    // Drawn in a frame: links only for http(s) URLs.
    LauncherTheme theme = launcher_theme_for_platform("psx");
    // An empty author is valid input here, and so is a null author together with null links and a
    // null theme.
    LauncherImguiFrame frame;
    const RecompLauncherCModAuthorLink mixed[] = {mbt_link("Ann", "javascript:alert(1)"), mbt_link("Bea", "https://b")};
    draw_linkified_mod_author("Ann and Bea", mixed, 2, &theme);
    draw_linkified_mod_author("", mixed, 2, &theme);
    draw_linkified_mod_author(nullptr, nullptr, 0, nullptr);
}

TEST(ModBlocks, SearchAndFeatureOrder) {
    RecompLauncherCModPackage pkg{};
    std::snprintf(pkg.name, sizeof pkg.name, "%s", "Hi-Res Pack");
    std::snprintf(pkg.id, sizeof pkg.id, "%s", "hires");
    std::snprintf(pkg.author, sizeof pkg.author, "%s", "Zed");
    std::snprintf(pkg.description, sizeof pkg.description, "%s", "Sharper Textures for every stage.");
    // A query may run across fields: "pack hires" takes the end of the name and the id, "zed
    // sharper" the author and the start of the description. Punctuation counts, so "stage!" does
    // not match "stage."
    for (const auto& [q, want] : {std::pair<const char*, bool>{"TEXTURES", true},
                                  {"", true},
                                  {nullptr, true},
                                  {"pack hires", true},
                                  {"zed sharper", true},
                                  {"stage!", false},
                                  {"lowres", false}})
        EXPECT_EQ(mod_text_matches(q, pkg), want) << (q ? q : "(null)");

    auto item = [](int i, const char* group, const char* name, const char* pkg_id, const char* feat) {
        ModFeatureListItem it{};
        it.index = i;
        std::snprintf(it.feature.group, sizeof it.feature.group, "%s", group);
        std::snprintf(it.feature.feature_name, sizeof it.feature.feature_name, "%s", name);
        std::snprintf(it.feature.package_id, sizeof it.feature.package_id, "%s", pkg_id);
        std::snprintf(it.feature.feature_id, sizeof it.feature.feature_id, "%s", feat);
        return it;
    };
    std::vector<ModFeatureListItem> list = {
        item(0, "Video", "Widescreen", "b", "x"), item(1, "Audio", "Music", "a", "m"),
        item(2, "Video", "Widescreen", "a", "y"), item(3, "Video", "Widescreen", "a", "x"),
        item(4, "Video", "Blur", "z", "z"),       item(5, "Audio", "Music", "a", "m")};
    // Audio comes before Video and Blur before Widescreen; among the Widescreen rows package a
    // precedes b, and feature x precedes y. Rows 1 and 5 are equal in all four keys, and only the
    // stable sort keeps 1 ahead of 5.
    std::stable_sort(list.begin(), list.end(), mod_feature_less);
    std::vector<int> order;
    for (const auto& it : list) order.push_back(it.index);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 4, 3, 2, 0}));
}

// A provider whose entries answer from file statics.
int s_mbt_install = 1, s_mbt_commit = 1, s_mbt_set = 1;
const char* s_mbt_error = "";
// The text passed to the latest install, commit or option call; each of them overwrites it.
std::string s_mbt_last;
int mbt_install(void*, const char* path) {
    s_mbt_last = path;
    return s_mbt_install;
}
int mbt_commit(void*, const char* disc) {
    s_mbt_last = disc;
    return s_mbt_commit;
}
const char* mbt_error(void*) { return s_mbt_error; }
// Joins the four arguments with "|" so that one comparison checks both their values and their
// order.
int mbt_set_feature_option(void*, const char* p, const char* f, const char* o, const char* v) {
    s_mbt_last = std::string(p) + "|" + f + "|" + o + "|" + v;
    return s_mbt_set;
}
int s_mbt_bios_usable = 1, s_mbt_bios_calls = 0;
// Returns 1 whatever the verdict is; the verdict goes into out->usable, with a message only when
// the BIOS is not usable. The counter lets a test prove that a check was made or skipped.
int mbt_verify_bios(void*, const char*, const char*, RecompLauncherCBiosVerify* out) {
    ++s_mbt_bios_calls;
    out->usable = s_mbt_bios_usable;
    std::snprintf(out->message, sizeof out->message, "%s", s_mbt_bios_usable ? "" : "This BIOS cannot start the mod.");
    return 1;
}

// The model points at the fixture's own provider, so changing an entry of provider in a test takes
// effect at once. Entries not set in SetUp stay null, and bios_applies starts false, so BIOS
// checks happen only where a test turns them on.
struct ModProviderFixture : ::testing::Test {
    void SetUp() override {
        std::memset(model.get(), 0, sizeof *model);
        provider.install = mbt_install;
        provider.commit = mbt_commit;
        provider.error = mbt_error;
        provider.feature_set_option = mbt_set_feature_option;
        model->mod_provider = &provider;
        safe_copy(model->media_path, "/g/disc.cue");
        model->media_loaded = true;
        s_mbt_install = s_mbt_commit = s_mbt_set = s_mbt_bios_usable = 1;
        s_mbt_bios_calls = 0;
        s_mbt_error = "";
    }
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    RecompLauncherCModProvider provider{};
};

// The provider's own error text wins; without an error entry the general text is used, and a null
// model is accepted. A null path from the picker must not reach the provider, which the cleared
// s_mbt_last shows.
TEST_F(ModProviderFixture, ErrorNoteAndInstallCallback) {
    s_mbt_error = "Archive is damaged.";
    mod_note_error(model.get());
    EXPECT_STREQ(model->mod_status_text, "Archive is damaged.");
    provider.error = nullptr;
    mod_note_error(model.get());
    EXPECT_STREQ(model->mod_status_text, "The mod operation failed.");
    mod_note_error(nullptr);
    provider.error = mbt_error;

    const PickCallback install = mod_install_pick_callback(model.get());
    install("/d/pack.zip");
    EXPECT_EQ(s_mbt_last, "/d/pack.zip");
    EXPECT_STREQ(model->mod_status_text, "Package installed. Changes apply when you press PLAY.");
    s_mbt_install = 0;
    s_mbt_error = "Not a mod package.";
    install("/d/other.zip");
    EXPECT_STREQ(model->mod_status_text, "Not a mod package.");
    s_mbt_last.clear();
    install(nullptr);
    EXPECT_TRUE(s_mbt_last.empty());
}

// An empty or null pick sets nothing. The BIOS is checked once more after a successful change when
// a verifier is present; a refused change leaves the count at 1 and shows the provider's error.
TEST_F(ModProviderFixture, TextOptionCallbackRechecksTheBiosOnlyForAMediumDependentVerifier) {
    const PickCallback browse = mod_text_option_pick_callback(model.get(), "pkg", "feat", "script");
    browse("");
    browse(nullptr);
    EXPECT_TRUE(s_mbt_last.empty());
    browse("/s/a.txt");
    EXPECT_EQ(s_mbt_last, "pkg|feat|script|/s/a.txt");
    EXPECT_EQ(s_mbt_bios_calls, 0);
    model->bios_applies = true;
    model->verify_bios_for_media = mbt_verify_bios;
    browse("/s/b.txt");
    EXPECT_EQ(s_mbt_bios_calls, 1);
    s_mbt_set = 0;
    s_mbt_error = "Bad script.";
    browse("/s/c.txt");
    EXPECT_STREQ(model->mod_status_text, "Bad script.");
    EXPECT_EQ(s_mbt_bios_calls, 1);
}

TEST_F(ModProviderFixture, LaunchCommit) {
    EXPECT_TRUE(mod_commit_launch(nullptr));
    EXPECT_TRUE(mod_commit_launch(model.get()));
    EXPECT_EQ(s_mbt_last, "/g/disc.cue");
    s_mbt_commit = 0;
    s_mbt_error = "Two mods replace the same file.";
    EXPECT_FALSE(mod_commit_launch(model.get()));
    EXPECT_STREQ(model->mod_status_text, "Two mods replace the same file.");
    s_mbt_commit = 1;
    model->bios_applies = true;
    model->verify_bios_for_media = mbt_verify_bios;
    s_mbt_bios_usable = 0;
    // bios_path is still empty here, so the check is skipped and the launch goes through although
    // the verifier would answer "not usable".
    s_mbt_bios_calls = 0;
    EXPECT_TRUE(mod_commit_launch(model.get())) << "the built-in DazeDUDE is not checked again";
    EXPECT_EQ(s_mbt_bios_calls, 0);
    safe_copy(model->bios_path, "/bios/retail.bin");
    EXPECT_FALSE(mod_commit_launch(model.get()));
    EXPECT_STREQ(model->mod_status_text, "This BIOS cannot start the mod.");
    s_mbt_bios_usable = 1;
    EXPECT_TRUE(mod_commit_launch(model.get()));
    // Without a provider the chosen BIOS is still checked, by its file alone without a verifier.
    model->mod_provider = nullptr;
    s_mbt_bios_usable = 0;
    EXPECT_FALSE(mod_commit_launch(model.get()));
    // Without a verifier the path itself is looked up; the test relies on /bios/retail.bin not
    // existing on the machine.
    model->verify_bios_for_media = nullptr;
    EXPECT_FALSE(mod_commit_launch(model.get())) << "no such file";
    EXPECT_STREQ(model->mod_status_text, "BIOS file not found.");
    model->bios_path[0] = '\0';
}

int s_mbt_throw = 0;
// Fails in the way s_mbt_throw selects: 1 a message, 2 an empty message, 3 a thrown int that is no
// std::exception, 4 a message longer than the error buffer. Other values return 77.
uint64_t mbt_revision(void*) {
    if (s_mbt_throw == 1) throw std::runtime_error("index unreadable");
    if (s_mbt_throw == 2) throw std::runtime_error("");
    if (s_mbt_throw == 3) throw 5;
    if (s_mbt_throw == 4) throw std::runtime_error(std::string(3000, 'r'));
    return 77;
}

TEST(ModBlocks, RevisionReadCatchesEveryException) {
    RecompLauncherCModProvider p{};
    p.preparation_supported = 1;
    // The slot is untyped, and read_revision casts it back to uint64_t (*)(void*), so the function
    // stored here must have exactly that signature.
    p.unused_32 = reinterpret_cast<const void*>(&mbt_revision);
    // An empty message falls back to the general text, and 3000 characters are cut to 1023, which
    // leaves room for the terminator in the 1024-byte buffer.
    const std::pair<int, std::string> cases[] = {{1, "index unreadable"},
                                                 {2, "The mod operation failed."},
                                                 {3, "The mod preparation callback raised an exception."},
                                                 {4, std::string(1023, 'r')}};
    for (const auto& [kind, want] : cases) {
        // A new record for each kind, because read_revision sets failed but does not clear it.
        LauncherModPreparation prep;
        s_mbt_throw = kind;
        uint64_t rev = 1;
        EXPECT_FALSE(prep.read_revision(&p, &rev));
        EXPECT_TRUE(prep.failed);
        EXPECT_EQ(std::string(prep.prep_error), want);
    }
    s_mbt_throw = 0;
    LauncherModPreparation prep;
    uint64_t rev = 0;
    EXPECT_TRUE(prep.read_revision(&p, &rev));
    EXPECT_EQ(rev, 77u);
    EXPECT_FALSE(prep.failed);
}

}  // namespace
