// The player-name and report modals, the player menu and the moderation list modal in a
// renderer-less ImGui context against the fake host: clicks go through the mouse, texts are read
// back from ImGui's log.
#include "launcher/netplay_modals.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_view.h"
#include "launcher/recomp_moderation.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/netplay_fake_host_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test builds its own screen: a private ImGui context, a fake host, a model wired to that
// host and a scratch directory for the moderation list and the frame log. Tests set the model's
// fields and the host's canned answers, then drive the modals through click() or call the button
// functions directly. The draw member captures `this`, so a screen must stay where it was built.
struct ModalScreen {
    ModalScreen() : imgui(1280, 720), theme(launcher_theme_for_platform("psx")) {
        // The default member initialisers have run by now, so `dir` already exists and each screen
        // starts with the moderation list of a fresh directory.
        recomp_moderation_load(dir.c_str());
        m = netplay_test_model(&host.table);
        // Building the model may already have called the host. Dropping those records lets the
        // tests compare the call list exactly.
        host.calls.clear();
    }
    ~ModalScreen() {
        // The error_code overload does not throw on a filesystem error, which matters inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One frame of `draw` inside a plain window; returns the texts ImGui logged.
    std::string frame() {
        std::error_code ec;
        // ImGui opens its log file for appending, so without the removal the returned text would
        // also hold earlier frames.
        fs::remove(log_path, ec);
        ImGui::NewFrame();
        // The window covers the whole display from its corner, so everything drawn in it lies at
        // coordinates the mouse can reach.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::LogToFile(-1, log_path.c_str());
        draw();
        // Finishing the log closes the file, which has to happen before it is read back below.
        ImGui::LogFinish();
        ImGui::End();
        ImGui::EndFrame();
        const std::vector<u8> b = halcyne_test::read_bytes(log_path);
        return std::string(b.begin(), b.end());
    }
    // This only writes the input state; ImGui sees it at the next NewFrame, so each call needs a
    // frame() after it. With the default button of -1 no index matches and all three buttons are
    // released.
    void mouse(float x, float y, int button = -1) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        for (int i = 0; i < 3; ++i) io.MouseDown[i] = i == button;
    }
    // Finds the item `label` of window `name` under the mouse and clicks it; false when not found.
    bool click(const char* name, const char* label, int button = 0, int row = -1) {
        // The first frame lets a popup whose flag was just set open and measure its contents; the
        // second draws it at its settled size, so the rectangle read below is the real one.
        frame();
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        if (!w) return false;
        // An item under PushID(row) hashes its label from the row's id.
        const ImGuiID id = row < 0 ? w->GetID(label) : ImHashStr(label, 0, ImHashData(&row, sizeof row, w->ID));
        const ImRect r = w->Rect();
        // The search steps over the window in a grid, 6 pixels across and 4 down, starting 2
        // pixels inside the edge, with one frame per point. It asks ImGui which item is hovered
        // rather than computing a position, so layout changes do not break the tests. An item
        // smaller than a grid step could be missed.
        for (float y = r.Min.y + 2; y < r.Max.y; y += 4)
            for (float x = r.Min.x + 2; x < r.Max.x; x += 6) {
                mouse(x, y);
                frame();
                if (GImGui->HoveredId != id) continue;
                // Press and release each need a frame of their own, because an ImGui button fires
                // on the release over the item and a context menu also opens on release.
                mouse(x, y, button);
                frame();
                mouse(x, y);
                frame();
                return true;
            }
        return false;
    }
    // Members are destroyed in reverse order, so the model goes before the host whose table it was
    // built with, and the ImGui context goes last.
    LauncherImguiContext imgui;
    LauncherTheme theme;
    fs::path dir = halcyne_test::fresh_dir("np_modals");
    std::string log_path = (dir / "frame.txt").string();
    FakeNetplayHost host;
    std::unique_ptr<LauncherModel> m;
    // A test may replace this to draw other items around the modals, as the player menu test does.
    std::function<void()> draw = [this] { draw_netplay_people_modals(m.get(), theme); };
};

}  // namespace

// The lobby name follows the player's name only while it is empty or exactly the old name plus "'s
// Lobby". From Bob to Alice, "Bob's Lobby" becomes "Alice's Lobby", a custom name stays, and
// "bob's Lobby" stays too because the comparison respects case.
TEST(NetplayPlayerModal, SavingRenamesALobbyStillNamedAfterTheOldName) {
    const struct {
        const char* lobby;
        const char* after;
    } cases[] = {{"Bob's Lobby", "Alice's Lobby"},
                 {"", "Alice's Lobby"},
                 {"Friday Night", "Friday Night"},
                 {"bob's Lobby", "bob's Lobby"}};
    for (const auto& c : cases) {
        ModalScreen s;
        safe_copy(s.m->netplay_player_name, "Bob");
        safe_copy(s.m->np_host_lobby_name, c.lobby);
        safe_copy(s.m->np_name_edit, "Alice");
        s.m->np_name_modal_open = true;
        ASSERT_TRUE(s.click("Player Name", "Save")) << c.lobby;
        EXPECT_FALSE(s.m->np_name_modal_open);
        EXPECT_STREQ(s.m->netplay_player_name, "Alice");
        EXPECT_STREQ(s.m->np_host_lobby_name, c.after) << c.lobby;
        EXPECT_EQ(s.host.calls_of("set_player_name"), std::vector<std::string>{"set_player_name(\"Alice\")"});
        // The flag is cleared while the popup is being drawn, so it takes one more frame for the
        // popup to see that and close.
        s.frame();
        EXPECT_FALSE(ImGui::FindWindowByName("Player Name")->Active) << "the popup closed";
    }
}

TEST(NetplayPlayerModal, RefusedNamesKeepTheModalOpen) {
    ModalScreen s;
    // The fake host now turns the name down, and the zero count at the end shows that a refused
    // name is not passed on to set_player_name.
    s.host.ints["name_rejected"] = 1;
    safe_copy(s.m->np_name_edit, "Rude");
    s.m->np_name_modal_open = true;
    ASSERT_TRUE(s.click("Player Name", "Save"));
    EXPECT_TRUE(s.m->np_name_modal_open);
    EXPECT_STREQ(s.m->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_NE(s.frame().find("That name can't be used."), std::string::npos);
    EXPECT_EQ(s.host.count("set_player_name"), 0);

    // Signed in, the name goes to the account; a refusal there says the same.
    ModalScreen in;
    in.host.ints["signin_available"] = 1;
    in.host.ints["signin_state"] = 2;
    in.host.texts["signed_in_name"] = "Acct";
    in.host.texts["account_handle"] = "acct1";
    // In this test a nonzero answer is a refusal of the display name and 0 accepts it, as the two
    // saves below show.
    in.host.ints["display_name_submit"] = 1;
    safe_copy(in.m->np_name_edit, "New");
    in.m->np_name_modal_open = true;
    const std::string text = in.frame();
    EXPECT_NE(text.find("Signed in as"), std::string::npos) << text;
    EXPECT_NE(text.find("@acct1"), std::string::npos) << text;
    EXPECT_NE(text.find("Display name (other players see this)"), std::string::npos) << text;
    EXPECT_FALSE(np_player_name_save(in.m.get()));
    EXPECT_STREQ(in.m->np_name_error, "That name can't be used. Please pick another one.");
    in.host.ints["display_name_submit"] = 0;
    EXPECT_TRUE(np_player_name_save(in.m.get()));
    EXPECT_EQ(in.host.calls_of("set_player_name").back(), "set_player_name(\"New\")");
    // The effective name still comes from the host's signed-in name, which the fake keeps at
    // "Acct" although "New" was just submitted.
    EXPECT_STREQ(np_effective_name(in.m.get()), "Acct");
}

TEST(NetplayPlayerModal, CancelWithNoNameReturnsToTheDashboard) {
    ModalScreen s;
    // The test starts in the netplay view so that the change to the dashboard is visible. Without
    // a saved name, cancelling leaves that view and clears the prompted flag.
    launcher_model_set_view(s.m.get(), k_view_netplay);
    s.m->np_name_modal_open = s.m->np_name_prompted = true;
    safe_copy(s.m->np_name_edit, "half typed");
    safe_copy(s.m->np_name_error, "old error");
    ASSERT_TRUE(s.click("Player Name", "Cancel"));
    EXPECT_FALSE(s.m->np_name_modal_open);
    EXPECT_FALSE(s.m->np_name_prompted) << "the netplay view may ask again";
    EXPECT_EQ(s.m->view, k_view_dashboard);
    EXPECT_STREQ(s.m->np_name_edit, "");
    EXPECT_STREQ(s.m->np_name_error, "");

    // With a saved name, cancelling only discards the edit: the view and the prompted flag stay,
    // and the edit field goes back to "Bob".
    ModalScreen named;
    safe_copy(named.m->netplay_player_name, "Bob");
    launcher_model_set_view(named.m.get(), k_view_netplay);
    named.m->np_name_modal_open = named.m->np_name_prompted = true;
    np_player_name_cancel(named.m.get());
    EXPECT_TRUE(named.m->np_name_prompted);
    EXPECT_EQ(named.m->view, k_view_netplay);
    EXPECT_STREQ(named.m->np_name_edit, "Bob");
}

TEST(NetplayPlayerModal, SignInStartFailureShowsTheHostsReason) {
    ModalScreen s;
    s.host.ints["signin_available"] = 1;
    // Nonzero makes the start of the sign-in fail. The host has no error text yet, so the modal's
    // own sentence is expected first, then the host's text once there is one.
    s.host.ints["signin_start"] = 1;
    s.m->np_name_modal_open = true;
    const std::string before = s.frame();
    EXPECT_NE(before.find("Sign in with Discord so your name is yours across sessions. Online play requires sign-in; "
                          "LAN does not."),
              std::string::npos)
        << before;
    ASSERT_TRUE(s.click("Player Name", "Sign in with Discord"));
    EXPECT_STREQ(s.m->np_name_error, "Could not start the sign-in.");
    s.host.texts["signin_error"] = "browser missing";
    ASSERT_TRUE(s.click("Player Name", "Sign in with Discord"));
    EXPECT_STREQ(s.m->np_name_error, "browser missing");
    // A start that succeeds also has to wipe the error of the failed attempt before it.
    s.host.ints["signin_start"] = 0;
    ASSERT_TRUE(s.click("Player Name", "Sign in with Discord"));
    EXPECT_STREQ(s.m->np_name_error, "");
    s.host.ints["signin_state"] = 1;
    const std::string waiting = s.frame();
    EXPECT_NE(waiting.find("Waiting for Discord…"), std::string::npos) << waiting;
}

TEST(NetplayReportModal, TheReasonCodeAndTheAnswer) {
    ModalScreen s;
    std::vector<std::string> sent;
    // The callback looks up its answer at call time, so the test can switch from failure to
    // success without installing it again.
    s.host.on(&RecompLauncherCNetplayCallbacks::report_message,
              [&](const char* const* ids, int count, const char* reason, const char* note) {
                  sent.push_back(std::string(ids[0]) + "/" + std::to_string(count) + "/" + reason + "/" + note);
                  return s.host.ints["report_message"];
              });
    safe_copy(s.m->np_report_message_id, "m42");
    safe_copy(s.m->np_report_target, "Eve");
    safe_copy(s.m->np_report_note, "spam links");
    // The list has seven reasons, so index 9 is out of range and the code sent falls back to entry
    // 0, "harassment".
    s.m->np_report_reason = 9;
    s.m->np_report_open = true;
    s.host.ints["report_message"] = -1;
    ASSERT_TRUE(s.click("Report Message", "Send Report"));
    EXPECT_EQ(sent, std::vector<std::string>{"m42/1/harassment/spam links"}) << "a reason past the list is the first";
    EXPECT_TRUE(s.m->np_report_open);
    EXPECT_STREQ(s.m->np_report_error, "Could not send the report. Are you still connected?");
    const std::string text = s.frame();
    // The name follows the heading on its line, 5 pixels on.
    const size_t from = text.find("Reporting a message from"), eve = text.find("Eve");
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(eve, std::string::npos) << text;
    // ImGui's log starts a new line when the text moves down, so no newline between the two texts
    // means they share a line.
    EXPECT_EQ(text.substr(from, eve - from).find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find("Could not send the report."), std::string::npos);

    s.host.ints["report_message"] = 0;
    // Index 4 is the "spam" entry. The note was not set again, so finding it in the second report
    // also shows that a failed send keeps what was typed.
    s.m->np_report_reason = 4;
    ASSERT_TRUE(s.click("Report Message", "Send Report"));
    EXPECT_EQ(sent.back(), "m42/1/spam/spam links");
    EXPECT_FALSE(s.m->np_report_open);
    EXPECT_STREQ(s.m->np_status, "Report sent to the moderation queue.");

    // Without a message id there is nothing to send.
    s.m->np_report_message_id[0] = '\0';
    s.m->np_report_open = true;
    EXPECT_FALSE(np_report_send(s.m.get()));
    // The count stays at two: the send fails before it reaches the host.
    EXPECT_EQ(sent.size(), 2u);
    ASSERT_TRUE(s.click("Report Message", "Cancel"));
    EXPECT_FALSE(s.m->np_report_open);
}

TEST(NetplayPlayerMenu, IgnoreBlockAndReport) {
    ModalScreen s;
    s.m->np_mode = 2;
    // The button gives the menu the last drawn item it attaches to, and drawing the modals after
    // it lets the report modal open from the menu's choice.
    s.draw = [&s] {
        ImGui::Button("Eve");
        np_player_menu(s.m.get(), s.theme, "acc7", "Eve", "m9");
        draw_netplay_people_modals(s.m.get(), s.theme);
    };
    // A failed ASSERT returns only from the lambda, so the failure is recorded while the test body
    // carries on.
    auto open_menu = [&] { ASSERT_TRUE(s.click("screen", "Eve", 1)); };
    auto menu_click = [&](const char* item) {
        ImGuiWindow* popup = nullptr;
        // ImGui generates the window name of a context menu, so the menu is found by its flags
        // instead: an active popup that is not a modal.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) && !(w->Flags & ImGuiWindowFlags_Modal)) popup = w;
        ASSERT_NE(popup, nullptr) << item;
        ASSERT_TRUE(s.click(popup->Name, item)) << item;
    };
    open_menu();
    menu_click("Ignore Player");
    EXPECT_EQ(recomp_moderation_level("acc7"), 1);
    open_menu();
    menu_click("Block Player");
    EXPECT_EQ(recomp_moderation_level("acc7"), 2);
    char label[64];
    recomp_moderation_get(0, nullptr, 0, label, sizeof label, nullptr);
    EXPECT_STREQ(label, "Eve");
    open_menu();
    menu_click("Ignore Player");  // disabled while blocked
    EXPECT_EQ(recomp_moderation_level("acc7"), 2);
    // A disabled item leaves the menu open: a click elsewhere closes it.
    s.mouse(1000, 600, 0);
    s.frame();
    s.mouse(1000, 600);
    s.frame();
    open_menu();
    menu_click("Block Player");
    // The block replaced the earlier ignore, so lifting it gives 0 and not the former level 1.
    EXPECT_EQ(recomp_moderation_level("acc7"), 0) << "unblocking clears entirely";
    open_menu();
    menu_click("Report Message...");
    // Choosing the item only fills in the report and opens its modal; nothing is sent until the
    // modal's own button is pressed.
    EXPECT_TRUE(s.m->np_report_open);
    EXPECT_STREQ(s.m->np_report_message_id, "m9");
    EXPECT_STREQ(s.m->np_report_target, "Eve");

    // A signed-out player has no account to remember.
    ModalScreen out;
    out.m->np_mode = 2;
    out.draw = [&out] {
        ImGui::Button("Anon");
        np_player_menu(out.m.get(), out.theme, "", "Anon", nullptr);
    };
    // An empty account id makes the menu show an explanation in place of the ignore and block
    // items.
    ASSERT_TRUE(out.click("screen", "Anon", 1));
    const std::string text = out.frame();
    EXPECT_NE(text.find("Signed-out players cannot be ignored:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ignore Player"), std::string::npos);
}

TEST(NetplayModerationModal, ListsRemovesAndLeavesAFailedSaveUnsaid) {
    ModalScreen s;
    recomp_moderation_set("a1", "Ann", 1);
    recomp_moderation_set("b2", "Ben", 2);
    s.m->np_moderation_open = true;
    std::string text = s.frame();
    EXPECT_NE(text.find("Ann"), std::string::npos) << text;
    EXPECT_NE(text.find("(blocked)"), std::string::npos) << text;
    // The rows' buttons share the label "Remove", so the row number tells them apart; row 0 is
    // Ann, the first one added.
    ASSERT_TRUE(s.click("Ignored & Blocked", "Remove", 0, 0));
    EXPECT_EQ(recomp_moderation_count(), 1);
    EXPECT_EQ(recomp_moderation_level("a1"), 0);
    EXPECT_EQ(recomp_moderation_level("b2"), 2);

    // A list that cannot be saved is not reported to the player (the change holds for the run).
    std::ofstream(s.dir / "plain") << "x";
    // The path names a regular file where a directory is expected, so the list cannot be written
    // there.
    recomp_moderation_load((s.dir / "plain").c_str());
    // Capturing stderr keeps anything the failed save prints out of the test output.
    testing::internal::CaptureStderr();
    recomp_moderation_set("c3", "Cy", 2);
    testing::internal::GetCapturedStderr();
    text = s.frame();
    EXPECT_EQ(text.find("Could not save"), std::string::npos) << text;
    EXPECT_NE(text.find("Cy"), std::string::npos) << text;
    ASSERT_TRUE(s.click("Ignored & Blocked", "Close"));
    EXPECT_FALSE(s.m->np_moderation_open);
}
