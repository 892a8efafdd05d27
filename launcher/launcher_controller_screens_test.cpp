/*
 * Draws the controller screens into a test ImGui screen, finds widgets by the text they drew, and
 * clicks, hovers or types at those places. Each test sets up a fixture's model, passes a draw
 * lambda to ControllerScreen, and compares text, colours and positions with the model and the
 * stored ini text. What is found belongs to a drawn frame, so a change made directly to the model
 * needs another frame before it can be seen. The rename dialog and the selected player tab live in
 * variables outside the model, which the tests read and, for the rename field, also write.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_panels.h"
#include "launcher/test/launcher_controller_test_util.h"

namespace {

// The table of the keyboard and gamepad grids: column by column, row by row.
const char* const k_cs_grid[3][8] = {
    {"Up", "Down", "Left", "Right", "L-Stick Up", "L-Stick Down", "L-Stick Left", "L-Stick Right"},
    {"Cross", "Circle", "Square", "Triangle", "R-Stick Up", "R-Stick Down", "R-Stick Left", "R-Stick Right"},
    {"L1", "L2", "R1", "R2", "Start", "Select", "L3", "R3"},
};

// Same order as the key list in cs_assist_host, and static because the model keeps just a pointer
// to it.
const char* const k_cs_assist_names[4] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

// Speeds are whole tenths: with a scale of 10, the range 10..50 means 1.0x to 5.0x and 20 means
// 2.0x.
void cs_assist_host(LauncherModel* m) {
    m->assist_names = k_cs_assist_names;
    m->assist_count = 4;
    m->assist_pad_capture = -1;
    m->fast_forward_min = 10;
    m->fast_forward_max = 50;
    m->fast_forward_scale = 10;
    m->settings.fast_forward_speed = 20;
    // SDL scancodes for F8, F7, Tab and F9, in the order of the names above.
    const i32 keys[4] = {65, 64, 43, 66};
    // Defaults and current keys start out equal, so a reset has a visible effect on a key just
    // where a test has changed it first.
    for (int i = 0; i < 4; ++i) m->assist_defaults.keys[i] = m->settings.assist_keys[i] = keys[i];
}

// The run right of a grid name (its primary slot), or of that slot (the alternate).
const ImguiTextRun* cs_slot(const ControllerScreen& s, const char* name, int slot) {
    // Gives null when the name was not drawn, which callers have to check before using the run.
    const ImguiTextRun* r = s.find(name);
    return r ? imgui_text_right_of(s.runs, *r, slot) : nullptr;
}

TEST(LauncherControllerPage, KeyboardGridOrderDuplicatesAndClearing) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    // The store counts players from 1, the label arrays from 0: this call shows up in
    // key_labels[0][6].
    launcher_binds_set_button_slot(m, 1, 6, 0, SDL_SCANCODE_SPACE);  // Cross
    launcher_binds_set_button_slot(m, 1, 5, 0, SDL_SCANCODE_SPACE);  // Circle
    launcher_binds_set_button_slot(m, 1, 7, 0, SDL_SCANCODE_F1);  // Square
    // The store keeps a key out of a button's other slot; texts from elsewhere may still repeat.
    std::strcpy(m->key_alt_labels[0][7], "F1");
    ControllerScreen s;
    // The lambda is run again for every frame, so it draws whatever the model holds at that
    // moment.
    auto draw = [&] { draw_controller_config_view(m, &s.theme); };
    s.settle(draw);
    ASSERT_TRUE(s.has("KEYBOARD BINDINGS - PLAYER 1"));
    EXPECT_FALSE(s.has("GAMEPAD BINDINGS - PLAYER 1"));
    // Within a column the cells share one x and go down by more than 10 pixels per row. Between
    // columns a row may differ by 1.5 pixels in height and must lie more than 300 pixels further
    // right.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 8; ++r) {
            SCOPED_TRACE(k_cs_grid[c][r]);
            const ImguiTextRun* cell = s.find(k_cs_grid[c][r]);
            // Stops here if the name is missing, since the comparisons below read through the
            // pointer.
            ASSERT_TRUE(cell);
            const ImguiTextRun* top = s.find(k_cs_grid[c][0]);
            EXPECT_FLOAT_EQ(cell->min.x, top->min.x);
            if (r > 0) {
                EXPECT_GT(cell->min.y, s.find(k_cs_grid[c][r - 1])->min.y + 10.0f);
            }
            if (c > 0) {
                EXPECT_NEAR(cell->min.y, s.find(k_cs_grid[c - 1][r])->min.y, 1.5f);
                EXPECT_GT(cell->min.x, s.find(k_cs_grid[c - 1][r])->min.x + 300.0f);
            }
        }
    const ImU32 warn = s.color(s.theme.warn);
    // Cross and Circle hold Space together. Square warns for another reason: its primary and its
    // own alternate are both F1.
    for (const char* name : {"Cross", "Circle", "Square"}) {
        SCOPED_TRACE(name);
        const ImguiTextRun* primary = cs_slot(s, name, 0);
        ASSERT_TRUE(primary);
        EXPECT_EQ(primary->color, warn);
    }
    EXPECT_EQ(cs_slot(s, "Cross", 0)->text, "Space");
    // Triangle's default key is held once, so it shows that the warning colour is not simply used
    // for every slot.
    EXPECT_NE(cs_slot(s, "Triangle", 0)->color, warn);
    // An empty alternate draws a dim dash, while a primary that was cleared reads "(unbound)", as
    // checked further down.
    const ImguiTextRun* dash = cs_slot(s, "Cross", 1);
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->text, "-");
    EXPECT_EQ(dash->color, s.color(s.theme.text_dim));

    // Each tooltip names the other holders of the same key.
    s.hover(cs_slot(s, "Cross", 0)->centre(), draw);
    EXPECT_TRUE(s.has("Primary bind: Space"));
    EXPECT_TRUE(s.has("Also bound to: Circle"));
    s.hover(cs_slot(s, "Square", 0)->centre(), draw);
    // Square names itself because the second holder of F1 is its own other slot, and hovering the
    // alternate says the same from the other side.
    EXPECT_TRUE(s.has("Also bound to: Square"));
    s.hover(cs_slot(s, "Square", 1)->centre(), draw);
    EXPECT_TRUE(s.has("Alternate bind: F1"));
    EXPECT_TRUE(s.has("Also bound to: Square"));
    s.hover(cs_slot(s, "Triangle", 0)->centre(), draw);
    // The tooltip of the slot hovered before must be gone, and Triangle has no other holder to
    // name.
    EXPECT_FALSE(s.has("Also bound to: Square"));

    // A click arms the capture; right-clicks while it waits change nothing.
    s.click(cs_slot(s, "Cross", 0)->centre(), draw);
    // pad is false here: a click in the keyboard grid waits for a key, not for a gamepad input.
    EXPECT_TRUE(m->capture.active && !m->capture.pad);
    EXPECT_EQ(m->capture.target, 6);
    EXPECT_TRUE(s.has("[ press... ]"));
    EXPECT_TRUE(s.has("Map a key to Cross (Esc cancels, Backspace unbinds)"));
    // The last argument is ImGui's mouse button, 1 being the right one. The same click clears the
    // slot further down, once no capture is waiting.
    s.click(cs_slot(s, "Circle", 0)->centre(), draw, 1);
    EXPECT_STREQ(m->key_labels[0][5], "Space");
    launcher_model_cancel_capture(m);
    // One frame without the capture is drawn first, so the next click meets the grid in its normal
    // state.
    s.frame(draw);
    s.click(cs_slot(s, "Circle", 0)->centre(), draw, 1);
    EXPECT_STREQ(m->key_labels[0][5], "(unbound)");
    EXPECT_TRUE(ctl_has_line(f.keybinds_text(), "circle = None"));
    s.frame(draw);
    EXPECT_EQ(cs_slot(s, "Circle", 0)->text, "(unbound)");
    // Circle gave up Space, which leaves Cross as its single holder, so the warning goes from a
    // slot that was not itself touched.
    EXPECT_NE(cs_slot(s, "Cross", 0)->color, warn) << "the key is held once now";
    // A cleared slot stays cleared by a right-click.
    s.click(cs_slot(s, "Circle", 1)->centre(), draw, 1);
    // A right-click on an empty slot neither fills it nor arms a capture.
    EXPECT_FALSE(m->capture.active);

    // Map-all marks the status line; saving shows the note for 2.5 s.
    ASSERT_TRUE(s.click_text("Map All Bindings", draw));
    // Map-all starts at Up, target 0, as the status line below shows.
    EXPECT_TRUE(m->capture.map_all);
    EXPECT_TRUE(s.has("Map a key to Up (Esc cancels, Backspace unbinds) ? Map All")) << "the dash is outside the font";
    launcher_model_cancel_capture(m);
    ASSERT_TRUE(s.click_text("Save Profile", draw));
    EXPECT_TRUE(s.has("Input Profile Saved!"));
    s.frame(draw, 2.0f);
    EXPECT_TRUE(s.has("Input Profile Saved!"));
    // 2.0 s and 0.6 s add up to 2.6 s, just past the limit, while the check before it still lies
    // within.
    s.frame(draw, 0.6f);
    EXPECT_FALSE(s.has("Input Profile Saved!"));

    // One key on every primary: the list stops before the name that would pass 159 bytes.
    for (int b = 0; b < 24; ++b) std::strcpy(m->key_labels[0][b], "F1");
    s.frame(draw);
    s.hover(cs_slot(s, "Up", 0)->centre(), draw);
    EXPECT_TRUE(s.has("Also bound to: Down, Left, Right, Triangle, Circle, Cross, Square, L1, L2, R1, R2, L3, R3, "
                      "Start, Select, L-Stick Up, L-Stick Down, L-Stick Left, L-Stick Right, R-Stick Up"));
}

TEST(LauncherControllerPage, GamepadGridDeadzoneAndRename) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    ControllerScreen s;
    auto draw = [&] { draw_controller_config_view(m, &s.theme); };
    // A gamepad player without a GUID gets the keyboard grid and no rename.
    m->settings.input_source[0] = 2;
    s.settle(draw);
    EXPECT_TRUE(s.has("KEYBOARD BINDINGS - PLAYER 1"));
    ASSERT_TRUE(s.click_text("Rename Gamepad", draw));
    // The button is drawn and can be clicked, but without a GUID the dialog stays shut.
    EXPECT_FALSE(s_rename_open);

    f.connect(3, "Pad A", k_ctl_guid_a);
    f.pad_player(0, k_ctl_guid_a, "", 3);
    // The name is emptied so that the page has to work one out from the GUID while drawing.
    m->gamepad_name[0][0] = '\0';
    s.frame(draw);
    // The bytes are a UTF-8 ellipsis. The literal is split after them because a hex escape takes
    // in every hex digit that follows, and the "01" would otherwise become part of it.
    EXPECT_STREQ(m->gamepad_name[0], "Controller \xE2\x80\xA6" "01000000") << "hydrated before drawing";
    EXPECT_TRUE(s.has("GAMEPAD BINDINGS - PLAYER 1"));
    EXPECT_EQ(cs_slot(s, "Cross", 0)->text, "a");
    EXPECT_EQ(cs_slot(s, "Up", 0)->text, "dpup");
    // The text "a" is the label in Cross's slot, so this click arms target 6 for the gamepad.
    ASSERT_TRUE(s.click_text("a", draw));
    EXPECT_TRUE(m->capture.active && m->capture.pad);
    EXPECT_FALSE(m->capture.map_all_pad) << "an unopened pad is at rest";
    EXPECT_TRUE(s.has_prefix("[ press a butt")) << "cut to the 140-pixel button";
    EXPECT_TRUE(s.has("Map an input to Cross (Esc cancels, Backspace unbinds)"));
    // The gate is closed by hand to see the other wording: the slot and the status line now ask
    // for a release instead of a press.
    m->capture.map_all_pad = true;
    s.frame(draw);
    EXPECT_TRUE(s.has_prefix("[ release butt"));
    EXPECT_TRUE(s.has("Release Button (Esc cancels, Backspace unbinds)"));
    launcher_model_cancel_capture(m);

    // The deadzone slider offers 0..100 from 51 on, else 0..50: a click at its right end shows which.
    m->settings.deadzone[0] = 70;
    s.frame(draw);
    const ImguiTextRun* dz = s.find("70%");
    ASSERT_TRUE(dz);
    // The value is drawn in the middle of the slider, so 117 pixels right of its centre lies at
    // the right end of the track.
    const ImVec2 right_end(dz->centre().x + 117.0f, dz->centre().y);
    s.click(right_end, draw);
    // From 70 the slider spans 0..100 and its end gives 100. From 40, below, it spans 0..50 and
    // the very same click gives 50.
    EXPECT_EQ(m->settings.deadzone[0], 100);
    // Goes through the model's setter to get back under 51, as the click has just left the value
    // at 100.
    launcher_model_set_deadzone(m, 0, 40);
    s.frame(draw);
    s.click(right_end, draw);
    EXPECT_EQ(m->settings.deadzone[0], 50);

    // Rename: OK stays disabled while the field is empty.
    ASSERT_TRUE(s.click_text("Rename Gamepad", draw));
    EXPECT_TRUE(s_rename_open);
    // Opening the dialog fills the field with the current name, so confirming without typing would
    // keep it.
    EXPECT_STREQ(s_rename_buf, m->gamepad_name[0]);
    EXPECT_TRUE(s.has("Display name for this gamepad:"));
    // The test writes the field's buffer directly. The frame after it lets the dialog see the
    // empty text and disable OK before the click.
    s_rename_buf[0] = '\0';
    s.frame(draw);
    ASSERT_TRUE(s.click_text("OK", draw));
    EXPECT_TRUE(s_rename_open);
    std::strcpy(s_rename_buf, "Desk pad");
    s.frame(draw);
    ASSERT_TRUE(s.click_text("OK", draw));
    EXPECT_FALSE(s_rename_open);
    EXPECT_STREQ(m->gamepad_name[0], "Desk pad");
    // The pad now counts as named by the user, which keeps a live device name from replacing it in
    // the source list.
    EXPECT_EQ(launcher_binds_psx_name_is_custom(k_ctl_guid_a), 1);
    EXPECT_TRUE(ctl_has_line(f.input_text(), std::string(k_ctl_guid_a) + " = Desk pad")) << f.input_text();
    s.frame(draw);
    EXPECT_FALSE(s.has("Display name for this gamepad:"));

    // Save Profile keeps the deadzone with the pad; Delete forgets it.
    ASSERT_TRUE(s.click_text("Save Profile", draw));
    // 50 is what the second slider click left behind.
    EXPECT_TRUE(ctl_has_line(f.input_text(), "deadzone = 50")) << f.input_text();
    ASSERT_TRUE(s.click_text("Delete Gamepad", draw));
    // No trace of the GUID may remain, neither the mapping section nor the name, and the player
    // goes back to the keyboard.
    EXPECT_EQ(f.input_text().find(k_ctl_guid_a), std::string::npos);
    EXPECT_EQ(m->settings.input_source[0], 1);
}

TEST(LauncherSourceList, EntriesLabelsAndTakenPads) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    const std::string ini = launcher_binds_input_ini_path();
    // Both pads are put into the store without being connected, so the list has to mark them
    // "(disconnected)".
    rui_psx_pad_binds_remember(ini.c_str(), k_ctl_guid_a, "Pad One", -1);
    rui_psx_pad_binds_remember(ini.c_str(), k_ctl_guid_b, "Gamepad", -1);
    f.pad_player(1, k_ctl_guid_a, "Pad One", 0);  // player 2 holds pad A
    ControllerScreen s;
    auto draw = [&] { draw_controller_config_view(m, &s.theme); };
    s.settle(draw);
    ASSERT_TRUE(s.click_text("Keyboard", draw)) << "the combo's preview";
    // Pad B was remembered unnamed: the store names it after its GUID (the ellipsis is outside the
    // test font).
    for (const char* entry : {"None", "Pad One (disconnected)", "Controller ?11010000 (disconnected)"})
        EXPECT_TRUE(s.has(entry)) << entry;
    EXPECT_FALSE(s.has("Keyboard + Mouse"));
    // The taken pad is drawn disabled and cannot be chosen.
    EXPECT_LT(s.find("Pad One (disconnected)")->color >> 24, s.find("None")->color >> 24);
    // The click finds its text, so this holds, but the disabled entry ignores it and the source
    // stays at 1, the keyboard.
    ASSERT_TRUE(s.click_text("Pad One (disconnected)", draw));
    EXPECT_EQ(m->settings.input_source[0], 1);
    ASSERT_TRUE(s.click_text("Controller ?11010000 (disconnected)", draw));
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_STREQ(m->settings.gamepad_guid[0], k_ctl_guid_b);
    // The choice is stored by GUID. The id stays 0 because no connected gamepad has that GUID.
    EXPECT_EQ(m->gamepad_id[0], 0);
    EXPECT_STREQ(m->gamepad_name[0], "Controller \xE2\x80\xA6" "11010000");

    // Connected pads: a live name replaces a stored one unless the user named the pad; entries
    // are unique by GUID, and pads named "Gamepad" read "Controller".
    f.connect(3, "Live Name", k_ctl_guid_a);
    f.connect(4, "Gamepad", k_ctl_guid_c);
    // A second pad with the GUID of the first. The PlayStation list keeps one entry for both, with
    // the id of the pad found first, 4.
    f.connect(5, "Gamepad", k_ctl_guid_c);
    LauncherSourceEntry list[k_source_list_max];
    int n = launcher_source_list_build(m, 0, list, k_source_list_max);
    // The two remembered pads come first, then the connected one that the store does not know.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(list[0].label, "Live Name");
    EXPECT_TRUE(list[0].connected);
    EXPECT_EQ(list[0].instance, 3u);
    EXPECT_STREQ(list[1].guid, k_ctl_guid_b);
    EXPECT_FALSE(list[1].connected);
    EXPECT_STREQ(list[2].guid, k_ctl_guid_c);
    EXPECT_EQ(list[2].instance, 4u);
    // Player 2 holds pad A, so it is taken for player 1, index 0, but not for player 2 itself,
    // index 1.
    EXPECT_TRUE(launcher_source_entry_taken(m, 0, list[0]));
    EXPECT_FALSE(launcher_source_entry_taken(m, 1, list[0]));
    rui_psx_pad_binds_rename(ini.c_str(), k_ctl_guid_a, "Mine");
    n = launcher_source_list_build(m, 0, list, k_source_list_max);
    EXPECT_STREQ(list[0].label, "Mine");

    // Other consoles list the connected pads only, numbering identical ones.
    m->profile = &kSystemProfileSnes;
    n = launcher_source_list_build(m, 0, list, k_source_list_max);
    // Three again, but made up differently: the disconnected pad B drops out and both pads with
    // the same GUID are listed.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(list[1].label, "Controller");
    EXPECT_STREQ(list[2].label, "Controller (2)");
    // Equal GUID and name leave the number in the label and the id to tell the two pads apart.
    EXPECT_EQ(list[2].instance, 5u);
}

TEST(LauncherSourceList, ChoosingAPadOfTheFirstOtherConsoleTakesItsProfile) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    m->profile = &kSystemProfileSnes;
    // The section is named after the pad's GUID, "g1", so choosing that pad has a saved profile to
    // load.
    f.scratch.text_file("config.ini", "[Controller.g1]\nControls = Rb, Lb\nDeadzone = 30\n");
    f.connect(7, "Stick", "g1");
    ControllerScreen s;
    // draw_source_selectables draws just the entries, so a caller has to supply the open combo
    // around them.
    auto draw = [&] {
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##src_test", "open")) {
            draw_source_selectables(m, 0);
            ImGui::EndCombo();
        }
    };
    s.frame(draw);
    // The first click opens the combo; its entries exist to be clicked from then on.
    ASSERT_TRUE(s.click_text("open", draw));
    ASSERT_TRUE(s.click_text("Stick", draw));
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_EQ(m->settings.deadzone[0], 30);
    // The controls must occur twice, in the pad's profile and in a copy made by the choice. The
    // first and last finds are equal for a single occurrence, and also when there is none.
    EXPECT_NE(f.config_text().find("Rb, Lb"), f.config_text().rfind("Rb, Lb")) << f.config_text();
}

TEST(LauncherSourceList, MouseEntriesForPlayerOne) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    m->offers_mouse = true;
    ControllerScreen s;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##src_test", "open")) {
            // config_player is read on each frame, so the change to player 2 below takes effect
            // without a new lambda.
            draw_source_selectables(m, m->config_player);
            ImGui::EndCombo();
        }
    };
    s.frame(draw);
    ASSERT_TRUE(s.click_text("open", draw));
    const char* order[] = {"None", "Keyboard + Mouse", "Keyboard", "(no gamepad connected)"};
    // Each entry has to be drawn lower than the one before it in the array.
    for (int i = 1; i < 4; ++i) EXPECT_GT(s.find(order[i])->min.y, s.find(order[i - 1])->min.y) << order[i];
    ASSERT_TRUE(s.click_text("Keyboard + Mouse", draw));
    EXPECT_EQ(m->settings.mouse_enabled, 1);
    m->config_player = 1;
    s.frame(draw);
    ASSERT_TRUE(s.click_text("open", draw));
    // Mouse play is offered to player 1 alone, while the plain keyboard stays available to player
    // 2.
    EXPECT_FALSE(s.has("Keyboard + Mouse"));
    EXPECT_TRUE(s.has("Keyboard"));
}

TEST(LauncherControllerPanel, TabsCardAndPullBack) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    ControllerScreen s;
    auto draw = [&] { panel_controller_draw(m, &s.theme); };
    // A single seat gets its card without any tabs above it.
    m->player_count = 1;
    s.settle(draw);
    EXPECT_FALSE(s.has("PLAYER 1")) << "no tabs for one seat";
    EXPECT_TRUE(s.has("connected"));

    m->player_count = 4;
    // Four seats are shown while the multitap is on; the toggle further down takes two of them
    // away again.
    m->settings.multitap = 1;
    s.settle(draw);
    for (const char* tab : {"PLAYER 1", "PLAYER 2", "PLAYER 3", "PLAYER 4"}) EXPECT_TRUE(s.has(tab)) << tab;
    EXPECT_EQ(s.find("PLAYER 2")->color, s.color(s.theme.text_dim)) << "an unassigned seat looks dim";
    EXPECT_EQ(s.find("PLAYER 1")->color, s.color(s.theme.accent_text));
    ASSERT_TRUE(s.click_text("PLAYER 4", draw));
    // The tab is kept as a zero-based seat, so PLAYER 4 is 3, and config_player below counts the
    // same way.
    EXPECT_EQ(s_player_tab, 3);
    s.settle(draw);  // the seat's card is a new child
    EXPECT_TRUE(s.has("not assigned"));
    EXPECT_EQ(s.find("not assigned")->color, s.color(s.theme.text_dim));
    ASSERT_TRUE(s.click_text("Configure", draw));
    // View 2 is the configuration page, opened for the seat whose tab was selected.
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->config_player, 3);

    // Without the multitap two seats are left: back to the first tab.
    launcher_model_toggle_multitap(m);
    s.settle(draw);
    // Tab 3 no longer exists with two seats, so drawing the panel has to move the selection back
    // to a valid one.
    EXPECT_EQ(s_player_tab, 0);
    EXPECT_FALSE(s.has("PLAYER 3"));
    EXPECT_EQ(s.find("connected")->color, s.color(s.theme.ok));
    ASSERT_TRUE(s.click_text("Auto", draw)) << "the PlayStation's one pad mode";
    EXPECT_EQ(m->settings.pad_mode[0], 1);
    ASSERT_TRUE(s.click_text("PLAYER 2", draw));
    s.settle(draw);
    ASSERT_TRUE(s.click_text("Configure", draw));
    // Configure follows the tab that was clicked just before, not the seat it was last used for.
    EXPECT_EQ(m->config_player, 1);
}

TEST(LauncherHotkeysPanel, OfferedHotkeysAndDuplicates) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    // Gives hotkey 0 the label that hotkey 9 already has, so the panel has one pair of duplicates
    // to mark.
    std::strcpy(m->hotkey_labels[0], "F");  // Fullscreen, like the FPS readout
    ControllerScreen s(1000);
    auto draw = [&] { panel_hotkeys_draw(m, &s.theme); };
    s.settle(draw);
    for (const char* name : {"Fullscreen", "Fast-forward", "Volume up", "Volume down", "FPS readout", "Rewind",
                             "Save states menu", "Fast-forward toggle", "Quick save", "Quick load"})
        EXPECT_TRUE(s.has(name)) << name;
    for (const char* name : {"Reset", "Pause", "Open launcher", "Solar level up"}) EXPECT_FALSE(s.has(name)) << name;
    // Both holders are drawn as an exact "F". The first belongs to Fullscreen and the second to
    // FPS readout, which the tooltips below rely on.
    ASSERT_EQ(imgui_text_count(s.runs, "F"), 2);
    EXPECT_EQ(s.find("F", 0)->color, s.color(s.theme.warn));
    EXPECT_EQ(s.find("F", 1)->color, s.color(s.theme.warn));
    EXPECT_NE(s.find("F9")->color, s.color(s.theme.warn));
    // Three columns at 1000 wide: the first row holds three hotkeys.
    EXPECT_FLOAT_EQ(s.find("Fast-forward")->min.y, s.find("Fullscreen")->min.y);
    EXPECT_FLOAT_EQ(s.find("Volume up")->min.y, s.find("Fullscreen")->min.y);
    s.hover(s.find("F", 0)->centre(), draw);
    EXPECT_TRUE(s.has("Also assigned to FPS readout"));
    s.hover(s.find("F", 1)->centre(), draw);
    EXPECT_TRUE(s.has("Also assigned to Fullscreen"));
    s.click(s.find("F", 1)->centre(), draw);
    EXPECT_TRUE(m->capture.hotkey);
    // An index into the hotkey labels, where Fullscreen is 0.
    EXPECT_EQ(m->capture.hotkey_index, 9);
    EXPECT_TRUE(s.has("[ press... ]"));

    // Without a profile the first eleven are offered.
    m->profile = nullptr;
    s.frame(draw);
    EXPECT_TRUE(s.has("Toggle renderer"));
    EXPECT_TRUE(s.has("Reset"));
    EXPECT_FALSE(s.has("Rewind"));
}

TEST(LauncherInputPanel, MultitapRowsOnlyWhereOffered) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    EXPECT_FALSE(avail_input(m)) << "two players: no multitap";
    // A panel that is not available is left out of the composed settings page, and the lookup
    // gives null.
    EXPECT_EQ(find_composed(kPanelsSettingsPsx, "input", m), nullptr);
    m->player_count = 4;
    ASSERT_TRUE(avail_input(m));
    ControllerScreen s;
    auto draw = [&] { panel_input_draw(m, &s.theme); };
    s.settle(draw);
    EXPECT_TRUE(s.has("Multitap"));
    EXPECT_TRUE(s.has("Multitap analog (hack)"));
    EXPECT_FALSE(s.has("Virtual Stylus"));
    ASSERT_TRUE(s.click_text("Multitap", draw));
    EXPECT_TRUE(launcher_model_multitap_enabled(m));
    s.hover(s.find("Multitap analog (hack)")->centre(), draw, 6);  // after the normal delay
    const ImguiTextRun* tip = nullptr;
    // The tooltip is looked for by its opening words and kept as a whole run, so its width can be
    // measured.
    for (const ImguiTextRun& r : s.runs)
        if (r.text.rfind("Allow DualShock sticks on multitap tap seats", 0) == 0) tip = &r;
    ASSERT_TRUE(tip);
    EXPECT_LE(tip->max.x - tip->min.x, 320.0f) << "wrapped";
    s.hover(s.find("Multitap")->centre(), draw, 6);
    // Cleared so that the tooltip found before cannot satisfy the check below.
    tip = nullptr;
    for (const ImguiTextRun& r : s.runs)
        if (r.text.rfind("Enable SCPH-1070 multitap for 3+", 0) == 0) tip = &r;
    EXPECT_TRUE(tip);
}

TEST(LauncherShortcuts, CardSpeedPresetsAndControllerColumn) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    cs_assist_host(m);
    ControllerScreen s;
    auto draw = [&] { draw_controller_config_view(m, &s.theme); };
    s.settle(draw);
    EXPECT_TRUE(s.has("HOST SHORTCUTS"));
    EXPECT_TRUE(s.has("FAST FORWARD"));
    // 20 tenths, shown as a factor with one decimal.
    EXPECT_TRUE(s.has("2.0x"));
    EXPECT_TRUE(s.has("F8"));
    EXPECT_FALSE(s.has("Controller")) << "player 1 plays the keyboard";
    EXPECT_TRUE(s.has("Controller shortcuts hidden: set Player 1's input source to a gamepad."));

    struct {
        const char* typed;
        int speed;
    } typed[] = {{"7", 50}, {"0.5", 10}, {"3.26", 33}};
    for (const auto& t : typed) {
        char shown[16];
        // The field is found by the number it shows, which changes with each pass: 2.0 first, then
        // 5.0, then 1.0.
        std::snprintf(shown, sizeof shown, "%.1f", m->settings.fast_forward_speed / 10.0f);
        ASSERT_TRUE(s.click_text(shown, draw)) << shown;
        s.type(t.typed, draw);
        EXPECT_EQ(m->settings.fast_forward_speed, t.speed) << t.typed;
        s.click(ImVec2(1270, 890), draw);  // away: the field lets go
    }
    ASSERT_TRUE(s.click_text("5x", draw));
    EXPECT_EQ(m->settings.fast_forward_speed, 50);
    ASSERT_TRUE(s.click_text("2x", draw));
    EXPECT_EQ(m->settings.fast_forward_speed, 20);

    // Player 1 on an unplugged pad; then plugged, with a single-button shortcut.
    f.pad_player(0, k_ctl_guid_a, "Pad A", 0);
    s.frame(draw);
    EXPECT_TRUE(s.has("Controller shortcuts hidden: Player 1's gamepad is not connected."));
    f.connect(3, "Pad A", k_ctl_guid_a);
    // Code 1 is button 0, shown with Select in front because a single button fires together with
    // it. 1003 is a mask with bits 0 and 1, a chord of a and b that needs no Select.
    m->settings.assist_pad_binds[0] = 1;
    m->settings.assist_pad_binds[1] = 1000 + 3;
    s.frame(draw);
    EXPECT_TRUE(s.has("Controller"));
    EXPECT_TRUE(s.has("select + a"));
    EXPECT_TRUE(s.has("a + b"));
    EXPECT_TRUE(s.has("Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                      "without Select."));
    ASSERT_TRUE(s.click_text("a + b", draw));
    EXPECT_TRUE(m->capture.active && m->capture.assist && m->capture.pad);
    // Target 1 is the second shortcut, the one that held the chord, and not a controller button.
    EXPECT_EQ(m->capture.target, 1);
    EXPECT_TRUE(s.has("[ button... ]"));
    EXPECT_TRUE(s.has("Listening... (Esc cancels, Backspace unbinds)"));
}

TEST(LauncherShortcuts, EditorResetRewritesTheKeys) {
    ControllerFixture f;
    LauncherModel* m = f.m.get();
    cs_assist_host(m);
    m->settings.assist_keys[0] = SDL_SCANCODE_F2;
    // The changed key goes into the config file as well as the model, so the reset has to put both
    // right.
    launcher_binds_set_assist_key(m, 0, SDL_SCANCODE_F2);
    // Bit 4 is the Select button, so the default is a mask holding one button. It tests that a
    // reset covers gamepad codes too.
    m->assist_defaults.pads[2] = 1000 + 16;
    ControllerScreen s;
    auto draw = [&] { draw_assist_binding_editor(m, &s.theme); };
    s.settle(draw);
    EXPECT_TRUE(s.has("Press a controller button or chord."));
    EXPECT_TRUE(s.has("F2"));
    ASSERT_TRUE(s.click_text("F2", draw));
    EXPECT_TRUE(s.has("[ press a key... ]"));
    // The click on F2 armed a capture, which is ended here so that the reset is tried with nothing
    // waiting.
    launcher_model_cancel_capture(m);
    ASSERT_TRUE(s.click_text("Reset Host Shortcuts", draw));
    EXPECT_EQ(m->settings.assist_keys[0], 65);
    EXPECT_EQ(m->settings.assist_pad_binds[2], 1016);
    // All four keys are expected in the file, although the test had changed just the first. The
    // file uses its own names for them, such as Turbo for Fast-forward.
    for (const char* line : {"Rewind = F8", "SaveStateMenu = F7", "Turbo = Tab", "TurboToggle = F9"})
        EXPECT_TRUE(ctl_has_line(f.config_text(), line)) << line << "\n" << f.config_text();
    // The flag changes the editor's wording, its heading and its reset button, from the next frame
    // on.
    m->assist_tools_shortcuts = true;
    s.frame(draw);
    EXPECT_TRUE(s.has("ASSIST CONTROLS"));
    EXPECT_TRUE(s.has("Reset Assist Controls"));
}

}  // namespace
