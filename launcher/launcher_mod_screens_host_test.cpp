// The mod screens over the mod system's own provider: a package archive installed through the
// built-in browser shows in both lists, its feature is switched on, and PLAY commits a plan that
// carries it; a newer version is rolled back and the unused one removed.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_picker_window.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/mod_launcher.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/test/zip_writer.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;

namespace {

// Reports that no desktop dialog is available, so the picker falls back to the built-in browser.
// That is why the other three entries of the layer can stay null.
int mh_no_dialog() { return 0; }
const PickNativeLayer k_mh_no_desktop = {mh_no_dialog, nullptr, nullptr, nullptr};

// Presses an item of the test window, found by its ID scopes, as navigation would.
void mh_press(std::initializer_list<const char*> path) {
    // The window must have been drawn once, since it is looked up by name. Each piece is hashed
    // with the previous id as its seed, which is how ImGui builds ids from nested scopes.
    // ActivateItem only queues the press, so callers draw further frames before they look at the
    // result.
    ImGuiID id = ImGui::FindWindowByName("test")->ID;
    for (const char* piece : path) id = ImHashStr(piece, 0, id);
    ImGui::ActivateItem(id);
}

// ImGui builds a child window's full name from its parent's name and a suffix, so the child is
// found by a part of it. With several matches the last window wins; with none the answer is 0.
ImGuiID mh_child_id(const char* child, std::initializer_list<const char*> path) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find(child) != std::string::npos) found = w;
    if (!found) return 0;
    ImGuiID id = found->ID;
    for (const char* piece : path) id = ImHashStr(piece, 0, id);
    return id;
}

}  // namespace

// One long test, because each stage works on the state the stage before it left: the installed
// package, then the enabled feature, then the second version.
TEST(LauncherModScreensHost, InstallSwitchAndPlay) {
    halcyne_test::ProgramDir p("lm_mod_screens");
    // A destructor does the clean-up so that it also runs when an ASSERT leaves the test early.
    // The error_code overload reports a failure without throwing.
    struct Cleanup {
        fs::path root;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup{p.root};
    p.game_toml("");
    halcyne_test::TestDisc disc;
    const fs::path cue = disc.write(p.dir / "discs" / "game.cue").cue;
    // The disc's expected identity is set before launcher_model_init, whose verdict on the disc
    // must come out as 1 for PLAY to be reachable later.
    g_lnch_argv0 = p.exe.string();
    g_lnch_expected_serial = "SLUS-90000";
    g_lnch_has_crc = false;

    // Launch overrides another test left would shape the plan.
    psx_mod_launcher_override_clear();
    std::string error;
    // Keeps the start-up output out of the test log. The capture ends before the ASSERT, which
    // could otherwise return with stdout still redirected.
    testing::internal::CaptureStdout();
    // The game id "g" is the one the manifest names under its target, so the package applies to
    // this game.
    const bool initialized = HalcyneV4::mod_runtime_initialize(p.dir / "mods", "g", 0x80010000u, {}, error);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(initialized) << error;

    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    std::memset(&game, 0, sizeof game);
    std::memset(&settings, 0, sizeof settings);
    ae_fill_psx_launcher_game_info(&game, "Ostrevan", "NTSC-U", 2, 0, 0, 0, 1, nullptr, 0);
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &game, cue.c_str());
    ASSERT_EQ(m->disc_verdict, 1) << m->disc_note;
    m->mod_provider = HalcyneV4::mod_runtime_launcher_provider();
    ASSERT_NE(m->mod_provider, nullptr);

    // A package archive as a mod author ships it: one feature writing one disc byte.
    const std::string manifest =
        "format_version = 13\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo Pack\"\nauthor = \"Ann\"\n\n"
        "[[target]]\ngame_id = \"g\"\n"
        "[[feature]]\nid = \"bright\"\nname = \"Brighter Nights\"\ndefault_enabled = false\n"
        "[[patch]]\nfeature = \"bright\"\ntarget = \"disc_user\"\noffset = 100\nexpected = \"00\"\nreplace = \"01\"\n";
    const fs::path archive = p.dir / "downloads" / "demo.psxmod";
    halcyne_test::write_file(archive,
                             HalcyneV4::zip_test::zip({HalcyneV4::zip_test::entry(
                                 "manifest.toml", HalcyneV4::zip_test::text(manifest))}));

    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    ui_pick_set_native_layer(&k_mh_no_desktop);
    LauncherImguiFrame frame(1280, 2400);

    // Install: no desktop dialog here, so the built-in browser serves the request.
    frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    mh_press({"Install .psxmod"});
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Install Mod Package");
    EXPECT_EQ(g_picker.filters, std::vector<std::string>{"*.psxmod"});
    // The player goes to the downloads folder, picks the archive and confirms.
    safe_copy(g_picker.dir, archive.parent_path().c_str());
    const auto browser = [&] { draw_builtin_rom_picker_contents(&theme, false); };
    const std::string listing = frame.text_of(browser);
    EXPECT_NE(listing.find("demo.psxmod"), std::string::npos) << listing;
    // ImGui shows the part before "##" but hashes the whole label, so the id needs the full path
    // as well.
    const std::string row = "demo.psxmod##" + archive.string();
    ImGui::ActivateItem(mh_child_id("##builtin_picker_entries", {row.c_str()}));
    for (int i = 0; i < 2; ++i) frame.text_of(browser);
    EXPECT_STREQ(g_picker.name, archive.c_str());
    mh_press({"Use selected file"});
    for (int i = 0; i < 2; ++i) frame.text_of(browser);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(m->mod_status_text, "Package installed. Changes apply when you press PLAY.");

    const std::string packages = frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    EXPECT_NE(packages.find("Demo Pack\n1.0.0"), std::string::npos) << packages;
    std::string features = frame.text_of([&] { draw_mod_features(m.get(), &theme); });
    EXPECT_NE(features.find("Brighter Nights\nDemo Pack  1.0.0"), std::string::npos) << features;

    // Switch it on in the list.
    // The mod system files a feature without a group under "General".
    const ImGuiID box = mh_child_id("##mod_feature_list", {"General", "demo", "bright", "##enabled"});
    // A 0 here means the list's child window was not found, and activating it would press nothing.
    ASSERT_NE(box, 0u);
    ImGui::ActivateItem(box);
    for (int i = 0; i < 2; ++i) features = frame.text_of([&] { draw_mod_features(m.get(), &theme); });
    EXPECT_NE(features.find("[x]"), std::string::npos) << features;
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    RecompLauncherCModFeature f;
    ASSERT_EQ(provider->feature_count(provider->user), 1);
    ASSERT_TRUE(provider->feature_get(provider->user, 0, &f));
    EXPECT_EQ(f.enabled, 1) << m->mod_status_text;

    // PLAY commits the selection for the chosen disc.
    frame.text_of([&] { draw_footer(m.get(), &theme); });
    mh_press({"##play"});
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_footer(m.get(), &theme); });
    EXPECT_EQ(m->outcome, 1) << m->mod_status_text;
    const auto& state = HalcyneV4::mod_runtime_internal::state();
    EXPECT_TRUE(state.plan_committed);
    // The manifest holds one patch, so the plan must hold exactly one write, tagged with its
    // package and feature.
    ASSERT_EQ(state.committed_plan.writes.size(), 1u);
    EXPECT_EQ(state.committed_plan.writes[0].package, "demo");
    EXPECT_EQ(state.committed_plan.writes[0].feature, "bright");

    // A newer version arrives; the player rolls back to the first, switches everything off and
    // removes the version left unused.
    std::string newer = manifest;
    // The first "1.0.0" in the text is the package version; "format_version = 13" before it does
    // not match.
    newer.replace(newer.find("1.0.0"), 5, "1.1.0");
    const fs::path archive2 = p.dir / "downloads" / "demo-1.1.psxmod";
    halcyne_test::write_file(archive2, HalcyneV4::zip_test::zip({HalcyneV4::zip_test::entry(
                                           "manifest.toml", HalcyneV4::zip_test::text(newer))}));
    frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    mh_press({"Install .psxmod"});
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    ASSERT_TRUE(g_picker.open);
    // Finishes the picker directly, since browsing to a file was covered by the first install.
    builtin_picker_finish(archive2.c_str());
    RecompLauncherCModPackage pkg;
    ASSERT_TRUE(provider->package_get(provider->user, 0, &pkg));
    // Installing the newer version also selects it: the package is still at index 0, now reported
    // as 1.1.0, with both versions installed.
    EXPECT_STREQ(pkg.version, "1.1.0");
    ASSERT_EQ(provider->version_count(provider->user, "demo"), 2);
    frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    ImGui::ActivateItem(mh_child_id("##mod_detail", {"##mod_version"}));
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    // The combo scopes each row by its version index, so the index of 1.0.0 is looked up and no
    // order is assumed.
    int older = -1;
    for (int i = 0; i < 2; ++i) {
        RecompLauncherCModVersion v;
        if (provider->version_get(provider->user, "demo", i, &v) && std::string(v.version) == "1.0.0") older = i;
    }
    ASSERT_GE(older, 0);
    // "##Combo_00" is the name ImGui gives the popup of an outermost combo.
    ImGuiID pick = ImGui::FindWindowByName("##Combo_00")->ID;
    // PushID with an int hashes the bytes of that int, so the same is done here before the label
    // is added.
    pick = ImHashData(&older, sizeof older, pick);
    ImGui::ActivateItem(ImHashStr("1.0.0", 0, pick));
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    ASSERT_TRUE(provider->package_get(provider->user, 0, &pkg));
    EXPECT_STREQ(pkg.version, "1.0.0") << m->mod_status_text;

    frame.text_of([&] { draw_mod_features(m.get(), &theme); });
    mh_press({"Disable all"});
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_features(m.get(), &theme); });
    EXPECT_STREQ(m->mod_status_text, "All mod features disabled. Changes apply on PLAY.");
    ASSERT_TRUE(provider->package_get(provider->user, 0, &pkg));
    // Checked after everything was disabled, because the screen draws no Remove button for a
    // package that is not removable.
    ASSERT_TRUE(pkg.removable);
    frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    ImGui::ActivateItem(mh_child_id("##mod_detail", {"Remove"}));
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    // The confirming button shares its label with the one in the detail pane but has the modal
    // window's id as its seed. It removes the version on display, 1.0.0, so one of the two
    // remains.
    ImGui::ActivateItem(ImHashStr("Remove", 0, ImGui::FindWindowByName("Remove mod package?")->ID));
    for (int i = 0; i < 2; ++i) frame.text_of([&] { draw_mod_packages(m.get(), &theme); });
    EXPECT_EQ(provider->version_count(provider->user, "demo"), 1) << m->mod_status_text;

    // The dialog layer, theme pointer and overrides are process-wide, so they are put back for the
    // tests that follow.
    ui_pick_set_native_layer(nullptr);
    g_th = nullptr;
    psx_mod_launcher_override_clear();
}
