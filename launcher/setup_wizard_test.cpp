/*
 * Draws the set-up wizard one ImGui frame at a time without a person at the mouse, then checks the
 * texts it drew, the window's size and the launcher model. Each test case builds a fixture,
 * changes the model before or between frames, draws, and then hovers or clicks items by label.
 * Because the wizard reads the model as it draws, a change made by a test shows up only after the
 * next frame. The fixture also points process-wide globals (theme, desktop pick layer, built-in
 * picker) at its own data and resets them on the way out, so fixtures must not overlap.
 */
#include "launcher/setup_wizard.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_frame_probe.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// What the stub desktop layer answers when asked whether it can serve picks. A test sets it to 0
// to send picks to the built-in browser; the fixture's constructor puts it back to 1, since the
// variable outlives each test.
int s_wzt_available = 1;
int wzt_available() { return s_wzt_available; }
// The pick stubs return 0 and leave the output buffer alone, so no path can ever come from the
// desktop layer in these tests.
int wzt_pick_file(const char*, const char* const*, int, const char*, char*, size_t) { return 0; }
int wzt_pick_save(const char*, const char* const*, int, const char*, char*, size_t) { return 0; }
int wzt_pick_folder(const char*, const char*, char*, size_t) { return 0; }
constexpr PickNativeLayer k_wzt_layer = {wzt_available, wzt_pick_file, wzt_pick_save, wzt_pick_folder};

// Stand as job pointers in the model. The tests depend only on whether the pointer is set, because
// no test presses a button that would start a job.
int wzt_job(const char*, char*, size_t, char*, size_t, RecompLauncherCProgress, void*) { return 0; }
int wzt_bios_job(const char*, char*, size_t, RecompLauncherCProgress, void*) { return 0; }

// By default the page lacks just one thing, a disc: the BIOS is marked good and the wizard is open
// at step 1. Tests then add or take away single conditions from there.
struct WizardFixture {
    WizardFixture() : theme(launcher_theme_for_platform("psx")) {
        g_th = &theme;
        ui_pick_set_native_layer(&k_wzt_layer);
        s_wzt_available = 1;
        // The picker is global, so one left open by an earlier test would replace the wizard's
        // page in this one; finishing with no path closes it.
        builtin_picker_finish(nullptr);
        m->profile = &kSystemProfilePsx;
        m->title = "Ostrevan";
        m->media_word = "Disc";
        m->codegen_setup = true;
        m->setup_wizard_open = true;
        // Step 1 is the BIOS and disc page; step 0 is the build-tools page, which has tests of its
        // own below.
        m->setup_wizard_step = 1;
        m->bios_applies = true;
        m->bios_ok = true;
    }
    // The body runs before the members are destroyed, so the text probe is emptied while the ImGui
    // frame still exists, and the globals stop pointing at `theme` before it goes.
    ~WizardFixture() {
        text_probe.take();
        builtin_picker_finish(nullptr);
        ui_pick_set_native_layer(nullptr);
        g_th = nullptr;
    }
    // Sets the model fields as if a disc had already been loaded, without running the launcher's
    // own disc check. The end-to-end test at the bottom avoids this helper so that the real path
    // is taken.
    void media(const char* path, int verdict = 1) {
        m->media_loaded = true;
        safe_copy(m->media_path, path);
        safe_copy(m->media_size_text, "700.00 MB (5600 Mbit)");
        safe_copy(m->disc_serial, "SLUS-00001");
        m->disc_verdict = verdict;
    }
    // Draws into the current frame and keeps just this draw's texts in `text`; whatever was
    // collected before is thrown away first. The probe is left started on return, which is why
    // `next`, `rect`, `hover` and `press` empty it before they move on.
    void draw() {
        text_probe.take();
        text_probe.start();
        draw_setup_wizard_modal(m.get(), &theme);
        text = text_probe.take();
        text_probe.start();
    }
    // Two frames: the popup opens on the first and lays out on the second.
    void show() {
        draw();
        next();
    }
    // Model changes made since the last draw become visible here, and `text` is replaced with the
    // new frame's texts.
    void next() {
        text_probe.take();
        frame.next();
        draw();
    }
    // Null until the wizard has been drawn once. ImGui keeps a window after it closes, so a
    // non-null result does not mean that the wizard is on screen; `Active` tells that.
    ImGuiWindow* window() const { return launcher_probe_window(k_title); }
    // ImGui hashes the whole label, including a part after "##" that is not displayed, so callers
    // must give labels such as "Next##tc_next" in full.
    ImGuiID id(const char* label) const { return launcher_probe_id(window(), label); }
    // Looking for the item draws further frames, so `text` may be overwritten. The result is false
    // when no item with that label was drawn.
    bool rect(const char* label, ImRect* r) {
        text_probe.take();
        return launcher_probe_item_rect(frame, k_title, id(label), [this] { draw(); }, r);
    }
    // The texts shown while the mouse rests on the item.
    std::string hover(const char* label) {
        ImRect r;
        // A missing item gives a text that names it, so a failed expectation prints which label
        // was not found instead of an empty string.
        if (!rect(label, &r)) return "<no " + std::string(label) + ">";
        text_probe.take();
        launcher_probe_hover(frame, r.GetCenter(), 2, [this] { draw(); });
        return text;
    }
    // A mouse click on the item; false when it was not drawn.
    bool press(const char* label) {
        text_probe.take();
        return launcher_probe_click_item(frame, k_title, id(label), [this] { draw(); });
    }
    // Glyph vertices of the wizard drawn in `color`.
    int vertices_in(const LauncherColor& color) const {
        // Converts the theme colour to the packed form ImGui stores in vertices and counts exact
        // matches, so the same colour with another alpha does not count. Child windows have draw
        // lists of their own and are left out.
        const ImU32 want = ImGui::ColorConvertFloat4ToU32(launcher_color(color));
        int n = 0;
        for (const ImDrawVert& v : window()->DrawList->VtxBuffer) n += v.col == want;
        return n;
    }

    // Also the ImGui window name that every lookup uses, so it has to equal the title the wizard
    // opens its popup with.
    static constexpr const char* k_title = "First-run setup";
    // Members are destroyed in reverse order: the model and the text probe go before the ImGui
    // frame, and the scratch folder goes last.
    SetupScratch scratch;
    LauncherTheme theme;
    LauncherImguiFrame frame{1280, 900};
    LauncherFrameText text_probe;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    std::string text;
};

// Each row is one combination of available operations and needs. The heading, one piece of the
// note and a closing button together identify the variant of the page that was chosen.
TEST(LauncherSetupWizard, HeaderAndNoteFollowTheSetUpKind) {
    struct Case {
        const char* name;
        bool generate_op, generation_required, needs_build, prepare_op;
        const char* heading;
        const char* note_part;
        const char* buttons;  // a button the page ends with
    } cases[] = {
        {"setup required", false, false, false, false, "Setup required",
         "Ostrevan needs a Disc to launch. You must legally own the dumps.", "Continue to launcher"},
        {"confirm only", true, false, false, false, "Confirm BIOS and Disc",
         "a Redump-style .cue with sibling .bin tracks so Ostrevan can launch.", "Confirm BIOS and Disc"},
        {"needs build", false, false, true, false, "Rebuild required for this BIOS",
         "Ostrevan was built against a different BIOS.", "Generate & rebuild"},
        {"needs build, prepare op", false, false, true, true, "Prepare this BIOS",
         "This BIOS is not part of the build yet.", "Prepare BIOS"},
        // With a generate step on the page the BIOS row gives way to it.
        {"needs build, generate", true, true, true, false, "Rebuild required for this BIOS",
         "3. Generate from disc", "Quit"},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.m->prepare_generate = c.generate_op ? wzt_job : nullptr;
        f.m->offers_setup = c.generation_required;
        // A BIOS that needs preparing takes both a path and the flag; the remaining rows keep the
        // fixture's accepted BIOS with no path set.
        if (c.needs_build) {
            safe_copy(f.m->bios_path, "/bios/retail.bin");
            f.m->bios_needs_prepare = true;
        }
        f.m->bios_prepare = c.prepare_op ? wzt_bios_job : nullptr;
        f.show();
        EXPECT_TRUE(launcher_probe_has(f.text, c.heading)) << c.name << "\n" << f.text;
        EXPECT_TRUE(launcher_probe_has(f.text, c.note_part)) << c.name << "\n" << f.text;
        EXPECT_TRUE(launcher_probe_has(f.text, c.buttons)) << c.name << "\n" << f.text;
        EXPECT_TRUE(launcher_probe_has(f.text, "1. PlayStation BIOS (optional)")) << c.name;
        // The bottom row's switch back (the BIOS step's own button is "Use DazeDUDE##setup").
        ImRect r;
        // Without its "##setup" suffix the label hashes to a different ID, so this finds the
        // bottom row's button and not the BIOS step's. It is expected in the third and fourth
        // rows; the fifth needs a build too but has a generate step.
        EXPECT_EQ(f.rect("Use DazeDUDE", &r), c.needs_build && !c.generate_op) << c.name;
    }
}

// Each row removes the obstacle that the row before reported. The first has neither disc nor good
// BIOS, and the disc message wins; the second has a disc, and the BIOS message wins over the mount
// check; the third is left with the mount check.
TEST(LauncherSetupWizard, FinishTooltipFirstMatchWins) {
    struct Case {
        bool media, bios_ok, mount_checked;
        const char* tooltip;
    } cases[] = {
        {false, false, true, "Select a Disc first"},
        {true, false, true, "BIOS check required"},
        {true, true, true, "Disc mount / track layout not accepted"},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        if (c.media) f.media(f.scratch.file("disc.cue").c_str());
        f.m->bios_ok = c.bios_ok;
        // This is what brings in the mount check, as `media` never marks a mount as accepted. The
        // last fixture of this test leaves the flag alone and finishes with the same kind of disc.
        f.m->netplay_offered = c.mount_checked;
        f.show();
        const std::string shown = f.hover("Continue to launcher");
        EXPECT_TRUE(launcher_probe_has(shown, c.tooltip)) << c.tooltip << "\n" << shown;
        // Pressing the disabled button changes nothing.
        EXPECT_TRUE(f.press("Continue to launcher"));
        // `press` reports only that the item was found and clicked, which is true of a disabled
        // button as well; the open flag shows that nothing happened.
        EXPECT_TRUE(f.m->setup_wizard_open);
    }
    // Everything in place: the button finishes set-up and the wizard closes.
    WizardFixture f;
    f.media(f.scratch.file("disc.cue").c_str());
    f.show();
    EXPECT_TRUE(f.press("Continue to launcher"));
    EXPECT_FALSE(f.m->setup_wizard_open);
    // The click changes the model while a frame is being drawn, so the popup's disappearance can
    // be seen only in a later frame.
    f.next();
    EXPECT_EQ(f.window() && f.window()->Active, false);
}

// The extension is matched without regard to case but quoted as typed, hence ".BIN" in the first
// warning. Only the last extension counts: "disc.bin.cue" is a cue sheet and gives no warning.
TEST(LauncherSetupWizard, TrackImageWarningKeepsTheTypedExtension) {
    struct Case {
        const char* file;
        const char* warning;
    } cases[] = {{"Track 01.BIN", "You picked a track image (.BIN)."},
                 {"disc.img", "You picked a track image (.img)."},
                 {"disc.cue", nullptr},
                 {"disc.bin.cue", nullptr}};
    for (const Case& c : cases) {
        WizardFixture f;
        f.media(f.scratch.file(c.file).c_str());
        f.show();
        // The one-disc step's note and the dumping tool's link.
        EXPECT_TRUE(launcher_probe_has(f.text, "(.car, e.g. from the Steam Vellum Edition)")) << f.text;
        // The expected text stops at the opening bracket because the link after it is an item of
        // its own, looked up by label below.
        EXPECT_TRUE(launcher_probe_has(f.text, "multitrack discs are often Redump-formatted dumps. You can generate "
                                               "your own from the original disc with redumper ("))
            << f.text;
        ImRect link;
        EXPECT_TRUE(f.rect("Open redumper", &link)) << "the dumping tool's link";
        if (c.warning)
            EXPECT_TRUE(launcher_probe_has(f.text, c.warning)) << c.file << "\n" << f.text;
        else
            EXPECT_FALSE(launcher_probe_has(f.text, "You picked a track image")) << c.file;
    }
}

// With one of three discs located the line is a warning and the search can run. With none there is
// nothing to search from, and with all three there is nothing left to find, so in both cases the
// button does nothing.
TEST(LauncherSetupWizard, SeveralDiscsLocatedLineAndFindOthers) {
    struct Case {
        int located;
        bool warn, find_enabled;
    } cases[] = {{1, true, true}, {0, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        WizardFixture f;
        // The model is given this array rather than owning the entries, so the array has to stay
        // alive for every frame drawn in the loop body.
        RecompLauncherCDiscEntry discs[3] = {{1, nullptr, ""}, {2, nullptr, ""}, {3, nullptr, ""}};
        f.m->discs = discs;
        f.m->disc_count = 3;
        for (int i = 0; i < c.located; ++i)
            safe_copy(f.m->disc_paths[i], f.scratch.file("Ostrevan (Disc " + std::to_string(i + 1) + ").cue").c_str());
        f.show();
        const std::string located = std::to_string(c.located) + " of 3 located";
        EXPECT_TRUE(launcher_probe_has(f.text, located.c_str())) << f.text;
        // Nothing else on this page is drawn in the warning colour.
        EXPECT_EQ(f.vertices_in(f.theme.warn) > 0, c.warn) << c.located;
        EXPECT_TRUE(f.press("Find other discs"));
        // A click on a disabled button also counts as a press, so the job message is what tells a
        // search that ran from one that did not. When it runs it finds nothing, because only disc
        // 1 exists in the scratch folder.
        EXPECT_EQ(f.m->job_message[0] != '\0', c.find_enabled) << c.located;
        if (c.find_enabled) {
            EXPECT_TRUE(launcher_probe_has(f.m->job_message, "No sibling disc images found")) << f.m->job_message;
        }
        if (c.located == 1) {
            // The "(?)" at the end of the located line, just above the disc list, explains the dumps.
            ImGuiWindow* list = launcher_probe_window("setup_discs");
            ASSERT_NE(list, nullptr);
            const float line = ImGui::GetTextLineHeightWithSpacing();
            const float top = list->Pos.y;
            bool shown = false;
            // The mark has no label to look up, so the mouse sweeps the strip above the list until
            // the help text appears: 2.5 lines high in quarter-line steps, about ten rows, with a
            // stop every 6 pixels across the window.
            for (float y = top - 2.5f * line; y < top && !shown; y += line * 0.25f)
                for (float x = f.window()->Pos.x; x < f.window()->Pos.x + f.window()->Size.x && !shown; x += 6.0f) {
                    launcher_probe_hover(f.frame, ImVec2(x, y), 2, [&f] { f.draw(); });
                    shown = launcher_probe_has(f.text, "Redump-style dumps are the usual source; you can make your "
                                                       "own from the original disc with redumper (");
                }
            EXPECT_TRUE(shown);
        }
        if (c.located == 0) {
            const std::string shown = f.hover("Find other discs");
            EXPECT_TRUE(launcher_probe_has(shown, "Pick one disc first, then this looks for the rest.")) << shown;
        }
    }
}

// When generation is required there is no button to finish with; the wizard closes by itself in
// the first frame that finds the generation done. With outcome 3 it stays open even then.
TEST(LauncherSetupWizard, GenerationRequiredFinishesByItselfUnlessRelaunching) {
    for (int outcome : {0, 3}) {
        WizardFixture f;
        f.media(f.scratch.file("disc.cue").c_str());
        f.m->prepare_generate = wzt_job;
        f.m->offers_setup = true;
        f.m->setup_generated = false;
        f.show();
        EXPECT_TRUE(f.m->setup_wizard_open) << "generation still to do";
        EXPECT_FALSE(launcher_probe_has(f.text, "Continue to launcher"));
        f.m->setup_generated = true;
        f.m->outcome = outcome;
        f.next();
        EXPECT_EQ(f.m->setup_wizard_open, outcome == 3) << outcome;
    }
}

TEST(LauncherSetupWizard, BuildToolsPageLabels) {
    struct Case {
        bool update;
        const char* heading;
        const char* checkbox;
        const char* next;
        bool skip;
    } cases[] = {
        {true, "Toolchain update", "Download toolchain update##tc", "Update##tc_next", true},
        {false, "Build tools", "Download latest portable toolchain##tc", "Next##tc_next", false},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.m->offers_toolchain = true;
        f.m->setup_wizard_step = 0;
        f.m->toolchain_ready = c.update;
        // An offered update is what makes the page skippable. Without usable tools, as in the
        // second row, there is no skip button, though both rows show the two versions.
        f.m->toolchain_update_offered = c.update;
        f.m->toolchain_auto_download = true;
        safe_copy(f.m->toolchain_current, "1.0.15");
        safe_copy(f.m->toolchain_available, "1.0.16");
        f.show();
        EXPECT_TRUE(launcher_probe_has(f.text, c.heading)) << f.text;
        EXPECT_TRUE(launcher_probe_has(f.text, "Installed: 1.0.15   Latest: 1.0.16")) << f.text;
        ImRect r;
        EXPECT_TRUE(f.rect(c.checkbox, &r)) << c.checkbox;
        EXPECT_TRUE(f.rect(c.next, &r)) << c.next;
        EXPECT_EQ(f.rect("Skip for now##tc_skip", &r), c.skip);
        EXPECT_TRUE(f.rect("Quit", &r));
        if (c.skip) {
            EXPECT_TRUE(f.press("Skip for now##tc_skip"));
            // Skipping both moves on to the BIOS and disc page and records the refusal in the
            // model.
            EXPECT_EQ(f.m->setup_wizard_step, 1);
            EXPECT_TRUE(f.m->toolchain_update_skipped);
        }
    }
}

// An error must survive redrawing while the automatic download is on. It is cleared by the click
// that switches the download from off to on, not by the switch merely being on.
TEST(LauncherSetupWizard, RefusedToolchainPackStaysOnShow) {
    WizardFixture f;
    f.m->offers_toolchain = true;
    f.m->setup_wizard_step = 0;
    f.m->toolchain_auto_download = true;
    safe_copy(f.m->status_text, "The downloaded toolchain pack does not match its published digest.");
    f.show();
    f.next();
    EXPECT_TRUE(launcher_probe_has(f.text, "does not match its published digest")) << f.text;
    // Switching the download on (after a "select a zip" error) clears the error.
    f.m->toolchain_auto_download = false;
    safe_copy(f.m->status_text, "Select a build-tools archive, or enable automatic download.");
    f.next();
    EXPECT_TRUE(f.press("Download latest portable toolchain##tc"));
    EXPECT_TRUE(f.m->toolchain_auto_download);
    EXPECT_EQ(f.m->status_text[0], '\0');
}

TEST(LauncherSetupWizard, EmbeddedPickerWidensTheWindowQuitAndProgress) {
    WizardFixture f;
    f.show();
    ASSERT_NE(f.window(), nullptr);
    EXPECT_FLOAT_EQ(f.window()->Size.x, 640.0f);
    // The stub layer says it is available, so the request goes there, gets 0 back and leaves the
    // built-in picker closed.
    request_disc_slot_picker(f.m.get(), 0);  // the desktop layer answers; nothing opens
    EXPECT_FALSE(g_picker.open);
    PickRequest request;
    request.embedded = true;
    request.title = "Select Disc 1";
    open_builtin_picker(f.m.get(), std::move(request));
    // Two frames again, so that the width is read after the window has been laid out with the
    // picker in it.
    f.next();
    f.next();
    EXPECT_FLOAT_EQ(f.window()->Size.x, 720.0f);
    // The embedded picker takes the place of the page rather than sitting beside it: neither the
    // heading nor Quit is drawn until it finishes.
    EXPECT_FALSE(launcher_probe_has(f.text, "Setup required")) << f.text;
    EXPECT_FALSE(launcher_probe_has(f.text, "Quit")) << f.text;
    builtin_picker_finish(nullptr);
    f.next();
    f.next();
    EXPECT_FLOAT_EQ(f.window()->Size.x, 640.0f);
    EXPECT_TRUE(f.press("Quit"));
    EXPECT_EQ(f.m->outcome, 2);

    // A running job shows the progress window instead, whether or not the wizard is open.
    f.m->setup_wizard_open = false;
    f.m->job_running = true;
    safe_copy(f.m->job_title, "Preparing disc");
    f.show();
    // Looked up by its own title, since the fixture's `window` finds only the wizard. The
    // collected text covers the whole draw and so includes this window.
    ImGuiWindow* progress = launcher_probe_window("Setup progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_FLOAT_EQ(progress->Size.x, 480.0f);
    EXPECT_TRUE(launcher_probe_has(f.text, "Preparing disc")) << f.text;
    f.m->job_running = false;
    f.m->codegen_setup = true;
    f.next();
    EXPECT_FALSE(launcher_probe_has(f.text, "Preparing disc"));
}

TEST(LauncherSetupWizard, FirstRunThroughTheEmbeddedBrowser) {
    WizardFixture f;
    // Has to follow the fixture's construction, which sets the flag back to 1.
    s_wzt_available = 0;  // no desktop dialog program: the built-in browser serves every pick
    const std::string disc = f.scratch.file("games/Ostrevan.cue", 64);
    // The track file lies beside the cue sheet and holds 2352 * 16 = 37632 bytes, sixteen raw CD
    // sectors.
    f.scratch.file("games/Ostrevan.bin", 2352 * 16);
    f.show();
    EXPECT_TRUE(launcher_probe_has(f.text, "Setup required")) << f.text;
    ASSERT_TRUE(f.press("Browse Disc##setup"));
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.embedded);
    f.next();
    f.next();
    EXPECT_FLOAT_EQ(f.window()->Size.x, 720.0f);
    EXPECT_TRUE(launcher_probe_has(f.text, "Select Disc (.cue/.bin/.car/.chd)")) << f.text;

    // The player goes to the disc's folder, picks the file and confirms: the browser answers
    // inside the wizard.
    safe_copy(g_picker.dir, (f.scratch.dir / "games").c_str());
    f.next();
    // The row shows the bare file name, while the full path after "##" is part of its ID, so the
    // lookup needs both.
    const std::string row = "Ostrevan.cue##" + disc;
    ImGuiWindow* list = launcher_probe_window("##builtin_picker_entries");
    ASSERT_NE(list, nullptr);
    // The entry list is a window of its own, which `press` does not search, so the probe is
    // emptied by hand and the click is aimed at the list directly.
    f.text_probe.take();
    ASSERT_TRUE(launcher_probe_click_item(f.frame, "##builtin_picker_entries", launcher_probe_id(list, row.c_str()),
                                          [&f] { f.draw(); }));
    // A click on a row only selects it, storing the full path; the picker closes and the disc slot
    // is filled when the choice is confirmed.
    EXPECT_STREQ(g_picker.name, disc.c_str());
    ASSERT_TRUE(f.press("Use selected file"));
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(f.m->media_path, disc.c_str());
    f.next();
    f.next();
    EXPECT_FLOAT_EQ(f.window()->Size.x, 640.0f);
    EXPECT_TRUE(launcher_probe_has(f.text, "Disc verified")) << f.text;
    EXPECT_TRUE(launcher_probe_has(f.text, disc.c_str())) << f.text;
    ASSERT_TRUE(f.press("Continue to launcher"));
    EXPECT_FALSE(f.m->setup_wizard_open);
    // The choice is remembered for the next start.
    EXPECT_EQ(SetupScratch::read(f.scratch.dir / "exe" / "disc.cfg").rfind(disc, 0), 0u);
}

}  // namespace
