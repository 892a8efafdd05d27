// The controller configuration page of one player: the input source card with the gamepad's
// profile buttons, and the binding card with the PlayStation's keyboard or gamepad grid or, for
// the other consoles, the generic binding table with Auto Map, then the host shortcut card.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_other_cards.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"
#include "launcher/n64_pad_binds.h"
#include "launcher/snes_pad_binds.h"

// Draws one player's controller page afresh each frame from the launcher model, and sends changes
// back through the launcher_model and launcher_binds calls. A click on a binding button arms a
// capture in m->capture, and the tables show that slot as waiting while the capture stays active.
// The generic table can also arm one capture after another, with its position kept in statics so
// that it survives between frames. Rename texts, dialog flags and message times are static for the
// same reason, one set per profile kind and not per player. The model counts players from 0, the
// binds calls from 1, hence p + 1.
char s_rename_buf[64] = "";
bool s_rename_open = false;
// End time, on ImGui's clock, of the saved message under the gamepad grid. The players share it,
// so changing the player within the 2.5 seconds keeps the message up. At zero no message shows.
double s_profile_saved_until = 0.0;
double s_kb_profile_saved_until = 0.0;
char s_snes_rename_buf[64] = "";
bool s_snes_rename_open = false;
char s_n64_rename_buf[64] = "";
bool s_n64_rename_open = false;
double s_n64_saved_until = 0.0;
// Player whose Auto Map sequence runs, or -1 for none. The sequence moves on only while this
// player's table is drawn, so opening another player's page pauses it and does not end it.
int s_automap_player = -1;

namespace {

// Widths in pixels at the default layout. A PlayStation keyboard cell holds two key buttons with a
// gap of 6, so 2 * 112 + 6 = 230 after the name column.
constexpr float k_cc_key_w = 112.0f;
constexpr float k_cc_pad_w = 140.0f;
constexpr float k_cc_save_w = 120.0f;
constexpr float k_cc_delete_w = 130.0f;
constexpr double k_cc_saved_secs = 2.5;
constexpr float k_cc_one_slot_w = 160.0f;
constexpr float k_cc_two_slot_w = 118.0f;

// Some of the translated strings serve as printf formats, so a translation has to keep the same
// placeholders in the same order.
const char* cc_tr(const char* text) { return launcher_i18n_text(text); }

// A missing profile or id counts as another console, which leads to the generic binding card
// instead of the PlayStation grids.
bool cc_psx(const LauncherModel* m) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// Both parts are needed: source 2 without a chosen GUID still counts as a keyboard player, which
// keeps the gamepad profile buttons disabled and selects the key bindings.
bool cc_pad_player(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.gamepad_guid[p][0];
}

// Gives "?" for an index outside the profile, so callers may loop over the full 24 slots or pass
// -1. The cap of 23 matches the 24 label slots that the loops here walk, even if a profile claims
// more buttons.
const char* cc_button_name(const LauncherModel* m, int b) {
    if (!m->profile || b < 0 || b > 23 || b >= m->profile->button_count) return "?";
    return cc_tr(m->profile->buttons[b].name);
}

// An empty label and the literal "(unbound)" both mean no binding. The comparison uses the
// untranslated text, so the labels in the model must not be passed through cc_tr first.
bool cc_bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

// Name width plus room: the controls of a grid column line up behind it.
float cc_name_column(const LauncherModel* m) {
    // Measures the translated names in the current font, so the column follows language and font
    // size. A widest name of 60 gives 80 and is raised to 90; one of 100 gives 120.
    float widest = 0.0f;
    for (int b = 0; b < 24; ++b) {
        const float w = ImGui::CalcTextSize(cc_button_name(m, b)).x;
        if (w > widest) widest = w;
    }
    return widest + 20.0f > 90.0f ? widest + 20.0f : 90.0f;
}

void cc_name_cell(const LauncherModel* m, const LauncherTheme* theme, int b, float column) {
    const char* name = cc_button_name(m, b);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", name);
    // Pads the name out to the column width: a name 45 wide in a column of 120 leaves a gap of 75.
    // The minimum of 6 keeps an over-long name from touching its button.
    const float gap = column - ImGui::CalcTextSize(name).x;
    ImGui::SameLine(0.0f, gap > 6.0f ? gap : 6.0f);
}

void cc_saved_line(const LauncherTheme* theme, double until) {
    if (ImGui::GetTime() < until) ImGui::TextColored(launcher_color(theme->highlight), "%s", cc_tr("Input Profile Saved!"));
}

// Empty for a single capture, so the prompts can append it without a case of their own.
const char* cc_map_all_suffix(const LauncherModel* m) { return m->capture.map_all ? " \xE2\x80\x94 Map All" : ""; }

// A capture started while a button is still held waits until the pad is released, so the
// button left over from navigating is not taken as the binding.
void cc_hold_gate(LauncherModel* m, int p) {
    // Must run after the capture is armed, because it tests c.active. A gamepad id of 0 is never
    // held back, since there is no pad to ask about.
    LauncherCaptureState& c = m->capture;
    if (c.active && m->gamepad_id[p] != 0 && !launcher_input_gamepad_at_rest(static_cast<u32>(m->gamepad_id[p])))
        c.map_all_pad = true;
}

// The buttons besides (b, slot) whose binding text is `text`: every other button's same slot
// and every button's other slot, in button order, cut at 159 bytes.
void cc_also_bound(const LauncherModel* m, int p, int b, int slot, const char* text, char (&out)[160]) {
    out[0] = '\0';
    size_t n = 0;
    for (int q = 0; q < 24; ++q) {
        const char* same = slot == 0 ? m->key_labels[p][q] : m->key_alt_labels[p][q];
        const char* other = slot == 0 ? m->key_alt_labels[p][q] : m->key_labels[p][q];
        // The button itself is skipped for its same slot, which is the slot being described, but
        // not for its other slot: a key that is both primary and alternate of one button lists
        // that button.
        if (!((q != b && std::strcmp(same, text) == 0) || std::strcmp(other, text) == 0)) continue;
        const char* name = cc_button_name(m, q);
        // The separator takes two bytes from the second name on. Names go in whole or not at all:
        // at 150 bytes, ", Select" fits and makes 158, while a following ", Up" would make 162 and
        // ends the list.
        const size_t add = std::strlen(name) + (n ? 2 : 0);
        if (n + add > sizeof out - 1) break;
        std::snprintf(out + n, sizeof out - n, "%s%s", n ? ", " : "", name);
        n += add;
    }
}

// Counts both slots of the 24 buttons, the asking slot included. One therefore means a unique key,
// and two or more means that it is shared.
int cc_count_text(const LauncherModel* m, int p, const char* text) {
    int count = 0;
    for (int q = 0; q < 24; ++q)
        count += (std::strcmp(m->key_labels[p][q], text) == 0) + (std::strcmp(m->key_alt_labels[p][q], text) == 0);
    return count;
}

void cc_key_slot(LauncherModel* m, const LauncherTheme* theme, int p, int b, int slot) {
    LauncherCaptureState& c = m->capture;
    const char* text = slot == 0 ? m->key_labels[p][b] : m->key_alt_labels[p][b];
    // A pad capture or one for the assist shortcuts can carry the same target number, so both are
    // ruled out before this slot is shown as waiting.
    const bool waiting = c.active && !c.pad && !c.assist && c.target == b && c.slot == slot;
    const bool bound = cc_bound(text);
    // Unbound slots are left out first, or the many "(unbound)" labels would match each other and
    // all turn yellow.
    const bool twice = bound && cc_count_text(m, p, text) >= 2;
    const char* shown = waiting ? cc_tr("[ press... ]") : bound ? text : slot == 0 ? cc_tr("(unbound)") : "-";
    char label[64];
    // The part after ## is not displayed but keeps the primary and alternate buttons apart when
    // they show the same text. The button index comes from the PushID in cc_bind_table.
    std::snprintf(label, sizeof label, "%s##k%d", shown, slot);
    int colors = 0;
    if (waiting) {
        ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(theme->accent));
        ++colors;
    } else if (twice || (!bound && slot == 1)) {
        // Only an empty alternate is dimmed; an unbound primary keeps the normal text colour. The
        // counter makes the pop below match whichever push took place, or none.
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(twice ? theme->warn : theme->text_dim));
        ++colors;
    }
    const bool clicked = ImGui::Button(label, ImVec2(k_cc_key_w, 0.0f));
    ImGui::PopStyleColor(colors);
    if (clicked) {
        // Clearing map_all makes this a capture of one slot. Left set, a click in the middle of
        // Map All would carry the old mode into the new capture.
        c.map_all = false;
        launcher_model_begin_capture_slot(m, b, slot);
    }
    const bool hovered = ImGui::IsItemHovered();
    // Right-click stores 0, the value for no binding. It is ignored while a capture is active and
    // on a slot that is already empty.
    if (hovered && !c.active && bound && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
    if (hovered && !clicked) {
        const char* kind = cc_tr(slot == 0 ? "Primary" : "Alternate");
        const char* value = bound ? text : cc_tr("(unbound)");
        if (twice) {
            char also[160];
            cc_also_bound(m, p, b, slot, text, also);
            ImGui::SetTooltip(cc_tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click "
                                    "to clear"),
                              kind, value, also);
        } else {
            ImGui::SetTooltip(cc_tr("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear"), kind,
                              value);
        }
    }
}

// The bindable buttons in three columns of eight, in the pad's layout order: each cell holds the
// button's name and then `slots(b)`, `slots_w` wide.
template <typename Slots>
void cc_bind_table(const char* id, LauncherModel* m, const LauncherTheme* theme, float slots_w, Slots slots) {
    const float column = cc_name_column(m);
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit)) return;
    for (int col = 0; col < 3; ++col)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, slots_w + column + 16.0f);
    // The order table is read column by column: column 1, row 2 takes entry 1 * 8 + 2 = 10. The
    // table thus needs 24 entries, and moving one changes only the place of a button, not its
    // index.
    for (int row = 0; row < 8; ++row) {
        ImGui::TableNextRow();
        for (int col = 0; col < 3; ++col) {
            ImGui::TableSetColumnIndex(col);
            const int b = kPsxGamepadBindOrder[col * 8 + row];
            // The button index scopes the IDs of the slots, since many cells can show the same
            // label, such as "(unbound)".
            ImGui::PushID(b);
            cc_name_cell(m, theme, b, column);
            slots(b);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// The width of a right-aligned button: its layout width, wider when the label needs it in the
// font in use (a translation, a larger font).
float cc_fitted_w(const char* label, float layout_w) {
    // The final true leaves out a ## suffix when measuring. With text 130 wide and padding of 4 on
    // each side the button needs 138, so a layout width of 120 gives way to 138, while 140 would
    // stay.
    return std::max(layout_w, ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// Under a grid: map all, reset, and the save of the player's keyboard or gamepad profile.
void cc_grid_buttons(LauncherModel* m, int p, bool pad, double* saved_until) {
    if (ImGui::Button(cc_tr("Map All Bindings"))) {
        // The gate comes second because it acts only on an active capture. Keyboard players skip
        // it, as they have no pad to release.
        launcher_model_begin_map_all(m);
        if (pad) cc_hold_gate(m, p);
    }
    ImGui::SameLine();
    if (ImGui::Button(cc_tr("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
    const char* save_label = cc_tr("Save Profile");
    const float save_w = cc_fitted_w(save_label, k_cc_save_w);
    // The offset counts from the window's left edge, so the right content edge less the button
    // width puts the button flush right.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - save_w);
    if (ImGui::Button(save_label, ImVec2(save_w, 0.0f))) {
        if (pad)
            launcher_binds_save_psx_gamepad(m, p + 1);
        else
            launcher_binds_save_psx_keyboard(m, p + 1);
        *saved_until = ImGui::GetTime() + k_cc_saved_secs;
    }
}

void cc_keyboard_grid(LauncherModel* m, const LauncherTheme* theme, int p) {
    const LauncherCaptureState& c = m->capture;
    ImGui::TextColored(launcher_color(theme->highlight), cc_tr("KEYBOARD BINDINGS - PLAYER %d"), p + 1);
    ImGui::SameLine();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s",
                       cc_tr("  (click to rebind, right-click to clear; yellow = bound more than once)"));
    ImGui::Spacing();
    cc_bind_table("psx_key_binds", m, theme, 2.0f * k_cc_key_w + 6.0f, [&](int b) {
        cc_key_slot(m, theme, p, b, 0);
        ImGui::SameLine(0.0f, 6.0f);
        cc_key_slot(m, theme, p, b, 1);
    });
    ImGui::Spacing();
    cc_grid_buttons(m, p, false, &s_kb_profile_saved_until);
    // The test leaves out pad and assist captures, so this prompt appears only for captures that
    // belong to the keyboard grid.
    if (c.active && !c.pad && !c.assist)
        ImGui::TextColored(launcher_color(theme->warn), cc_tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
                           cc_tr(c.slot == 1 ? "an alternate key / mouse button" : "a key"),
                           cc_button_name(m, c.target), cc_map_all_suffix(m));
    cc_saved_line(theme, s_kb_profile_saved_until);
}

void cc_pad_grid(LauncherModel* m, const LauncherTheme* theme, int p) {
    LauncherCaptureState& c = m->capture;
    ImGui::TextColored(launcher_color(theme->highlight), cc_tr("GAMEPAD BINDINGS - PLAYER %d"), p + 1);
    ImGui::Spacing();
    cc_bind_table("psx_pad_binds", m, theme, k_cc_pad_w, [&](int b) {
        // Slots play no part here: this grid shows a single gamepad binding per button, so the
        // target alone identifies the cell.
        const bool waiting = c.active && c.pad && !c.assist && c.target == b;
        const char* text = m->pad_labels[p][b];
        const char* shown = waiting ? cc_tr(c.map_all_pad ? "[ release button... ]" : "[ press a button... ]")
                                    : text[0] ? text : cc_tr("(unbound)");
        char label[64];
        std::snprintf(label, sizeof label, "%s##pad", shown);
        if (waiting) ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(theme->accent));
        const bool clicked = ImGui::Button(label, ImVec2(k_cc_pad_w, 0.0f));
        if (waiting) ImGui::PopStyleColor();
        if (clicked) {
            // Both flags are cleared before arming, and the gate runs last. Clearing afterwards
            // would wipe the wait for release that cc_hold_gate has just set, and the button used
            // to click could become the binding.
            c.map_all = c.map_all_pad = false;
            launcher_model_begin_pad_capture(m, b);
            cc_hold_gate(m, p);
        }
    });
    ImGui::Spacing();
    cc_grid_buttons(m, p, true, &s_profile_saved_until);
    if (c.active && c.pad && !c.assist) {
        // While the gate is set the prompt asks for a release; the name of the target appears once
        // the gate is down.
        if (c.map_all_pad)
            ImGui::TextColored(launcher_color(theme->warn), cc_tr("Release Button (Esc cancels, Backspace unbinds)%s"),
                               cc_map_all_suffix(m));
        else
            ImGui::TextColored(launcher_color(theme->warn), cc_tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"),
                               cc_button_name(m, c.target), cc_map_all_suffix(m));
    }
    cc_saved_line(theme, s_profile_saved_until);
}

// A controller's rename dialog: a modal centred on the viewport with a 63-character field where
// Enter confirms; OK is disabled while the name is empty. `rename` gets the confirmed name.
template <typename Rename>
void cc_rename_popup(const char* title, const char* prompt, const char* field, char (&buf)[64], bool* open,
                     Rename rename) {
    // The flag outlives the click that set it, so the popup is opened here, in the same ID scope
    // as BeginPopupModal. The title doubles as the popup's ID and has to be identical in the three
    // calls.
    if (*open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half centres the window on that point. The condition applies it on
    // appearing, so the user can drag the dialog afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(cc_tr(prompt));
    ImGui::SetNextItemWidth(320.0f);
    // With this flag the field returns true on Enter and not on each edit; buf still follows the
    // typing, which the empty test below relies on.
    const bool enter = ImGui::InputText(field, buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button(cc_tr("Cancel"), ImVec2(120.0f, 0.0f))) {
        *open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool empty = buf[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool ok = ImGui::Button(cc_tr("OK"), ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Enter does not pass through the disabled OK button, so the empty test is repeated here. An
    // empty name leaves the dialog open.
    if ((ok || enter) && !empty) {
        rename(buf);
        *open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void cc_rename_dialog(LauncherModel* m, int p) {
    // The captures are by reference, which is enough because cc_rename_popup calls the function
    // before it returns and never stores it.
    cc_rename_popup("Rename Gamepad", "Display name for this gamepad:", "##rename_pad", s_rename_buf, &s_rename_open,
                    [&](const char* name) { launcher_binds_rename_psx_gamepad(m, p + 1, name); });
}

void cc_tooltip(const char* text) {
    // Works on the item drawn just before, so it must follow its button directly. The flag lets
    // the tip explain a button that is greyed out for a keyboard player.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", cc_tr(text));
}

constexpr const char* k_cc_store_tip =
    "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

// The first and second other consoles' gamepad-profile buttons, on the source card's line.
void cc_console_profile_buttons(LauncherModel* m, const LauncherTheme* theme, int p, LauncherBindsPlatform platform) {
    const bool n64 = platform == LauncherBindsPlatform::n64;
    ImGui::SameLine();
    ImGui::BeginDisabled(!cc_pad_player(m, p));
    if (ImGui::Button(cc_tr("Save Profile"))) {
        if (n64) {
            launcher_binds_save_n64_gamepad(m, p + 1);
            s_n64_saved_until = ImGui::GetTime() + k_cc_saved_secs;
        } else {
            launcher_binds_save_snes_gamepad(m, p + 1);
        }
    }
    cc_tooltip(k_cc_store_tip);
    ImGui::SameLine();
    // References select the text and flag of the console in use, so a dialog opened for one never
    // shows the other's name or state.
    char (&buf)[64] = n64 ? s_n64_rename_buf : s_snes_rename_buf;
    bool& open = n64 ? s_n64_rename_open : s_snes_rename_open;
    if (ImGui::Button(cc_tr(n64 ? "Rename Gamepad" : "Rename"))) {
        // The field starts with the current name, cut to 63 characters by the buffer size.
        std::snprintf(buf, sizeof buf, "%s", m->gamepad_name[p]);
        open = true;
    }
    const char* delete_label = cc_tr(n64 ? "Delete Gamepad" : "Delete Profile");
    const float delete_w = cc_fitted_w(delete_label, k_cc_delete_w);
    // An offset of 0 means to ImGui "right after the previous item". When the button is wider than
    // the card, a negative offset is thus replaced by plain placement on the same line.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - delete_w, 0.0f));
    if (ImGui::Button(delete_label, ImVec2(delete_w, 0.0f))) {
        if (n64)
            launcher_binds_delete_n64_gamepad(m, p + 1);
        else
            launcher_binds_delete_snes_gamepad(m, p + 1);
    }
    cc_tooltip(n64 ? "Forget this controller's saved mapping, name and deadzone."
                   : "Forget this controller's saved profile. The mapping in use is not changed.");
    // The disabled range ends before the dialog, which has its own enabled state for OK.
    ImGui::EndDisabled();
    if (n64) {
        cc_saved_line(theme, s_n64_saved_until);
        cc_rename_popup("Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", buf, &open,
                        [&](const char* name) { launcher_binds_rename_n64_gamepad(m, p + 1, name); });
    } else {
        cc_rename_popup("Rename Controller", "Display name for this controller:", "##snes_rename_pad", buf, &open,
                        [&](const char* name) { launcher_binds_rename_snes_gamepad(m, p + 1, name); });
    }
}

// ---- The generic binding card (every profile but "psx") ----

// The stores that keep gamepad bindings for this table.
bool gb_pad_store(const LauncherModel* m, LauncherBindsPlatform platform) {
    // With per-game bindings the pad bindings come from the settings, whatever the console.
    // Otherwise the four consoles listed qualify; on the rest a gamepad player still sees the
    // keyboard bindings.
    return m->bindings_per_game || platform == LauncherBindsPlatform::snes || platform == LauncherBindsPlatform::n64 ||
           platform == LauncherBindsPlatform::genesis || platform == LauncherBindsPlatform::gba;
}

// Zero without a profile, and at most 24, the number of label slots that this page walks per
// player.
int gb_button_count(const LauncherModel* m) { return m->profile ? std::clamp(m->profile->button_count, 0, 24) : 0; }

// The ending of an Auto Map sequence: by its last button, Escape or "Cancel Auto Map".
void gb_automap_end(LauncherModel* m) {
    // Index and player are reset together, since either one at -1 stops the sequence. A capture
    // still waiting is cancelled too, or the next key press would still be bound.
    s_automap_i = -1;
    s_automap_player = -1;
    launcher_model_cancel_capture(m);
}

// Once a frame while this player's sequence runs and no capture waits: the next button's capture
// is armed, for a gamepad player only once the pad is released.
void gb_automap_step(LauncherModel* m, int p, bool pad, int count) {
    if (s_automap_i < 0 || s_automap_player != p) return;
    // Tested before the check for a waiting capture, so Escape ends the whole sequence and not
    // just the current button. The false turns off key repeat.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        gb_automap_end(m);
        return;
    }
    if (m->capture.active) return;
    // s_automap_i is the next button to arm. With 8 buttons, arming number 7 moves it to 8, and
    // the sequence ends here once that last capture is over. A count of 0 ends it at once.
    if (s_automap_i >= count) {
        gb_automap_end(m);
        return;
    }
    if (pad) {
        // Returning without moving the index tries the same button again next frame. Without this
        // wait, a button held from the previous capture could be taken for the next one.
        if (m->gamepad_id[p] != 0 && !launcher_input_gamepad_at_rest(static_cast<u32>(m->gamepad_id[p]))) return;
        launcher_model_begin_pad_capture(m, s_automap_i);
    } else {
        launcher_model_begin_capture_slot(m, s_automap_i, 0);
    }
    ++s_automap_i;
}

// One binding button of the table: a key slot, or a gamepad slot for gamepad players.
void gb_slot(LauncherModel* m, const LauncherTheme* theme, int p, int b, int slot, bool pad, float width) {
    LauncherCaptureState& c = m->capture;
    char text[32];
    // Per-game bindings are read from the settings and formatted here. They have no alternate, and
    // the slot is not looked at because the card then draws slot 0 alone.
    if (m->bindings_per_game) {
        if (pad)
            settings_pad_label(m->settings.pad_binds[p][b], text, sizeof text);
        else
            launcher_binds_key_label(m->settings.key_binds[p][b], text, sizeof text);
    } else {
        const char* stored = pad ? (slot == 0 ? m->pad_labels[p][b] : m->pad_alt_labels[p][b])
                                 : (slot == 0 ? m->key_labels[p][b] : m->key_alt_labels[p][b]);
        std::snprintf(text, sizeof text, "%s", stored[0] ? stored : cc_tr("(unbound)"));
    }
    // c.pad has to agree as well, or a keyboard capture would light up the gamepad slot with the
    // same button and slot numbers.
    const bool waiting = c.active && !c.assist && c.pad == pad && c.target == b && c.slot == slot;
    char label[64];
    const char* shown = waiting ? cc_tr(pad ? "[ press a button... ]" : "[ press a key... ]") : text;
    std::snprintf(label, sizeof label, "%s##%c%d", shown, pad ? 'p' : 'k', slot);
    if (waiting) ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(theme->accent));
    const bool clicked = ImGui::Button(label, ImVec2(width, 0.0f));
    if (waiting) ImGui::PopStyleColor();
    if (clicked) {
        c.map_all = false;
        // Runs first for gamepads too, because it is the call that receives the slot number; the
        // pad capture takes only a button.
        launcher_model_begin_capture_slot(m, b, slot);
        // An armed capture turns into a gamepad one; slot 0 arms it straight.
        if (pad) launcher_model_begin_pad_capture(m, slot == 0 ? b : -1);
    }
    if (slot == 1 && ImGui::IsItemHovered() && !clicked)
        ImGui::SetTooltip(cc_tr("%s binding. Both inputs can be used independently."), cc_tr("Alternate"));
}

void cc_generic_card(LauncherModel* m, const LauncherTheme* theme, int p) {
    const LauncherCaptureState& c = m->capture;
    const LauncherBindsPlatform platform = launcher_binds_platform(m);
    // Called before any label is read, so whatever it updates is already in this frame's table.
    launcher_binds_refresh(m);
    const int count = gb_button_count(m);
    const bool pad_store = gb_pad_store(m, platform);
    const bool pad = pad_store && cc_pad_player(m, p);
    const bool gba_pad = pad && platform == LauncherBindsPlatform::gba && !m->bindings_per_game;
    const int profile_slots = std::clamp(m->profile ? m->profile->binding_slots : 1, 1, 2);
    // Gamepad players on gba get two slots whatever the profile says, unless bindings are per
    // game, which always means one. Otherwise the profile decides, held to 1 or 2.
    const int slots = gba_pad ? 2 : m->bindings_per_game ? 1 : profile_slots;
    // Stepping before the table is drawn lets a newly armed slot show as waiting in the same
    // frame.
    gb_automap_step(m, p, pad, count);

    ImGui::TextColored(launcher_color(theme->highlight),
                       cc_tr(!m->bindings_per_game && !pad_store ? "KEYBOARD BINDINGS - PLAYER %d"
                                                                 : "INPUT BINDINGS - PLAYER %d"),
                       p + 1);
    ImGui::Spacing();
    float widest = 0.0f;
    for (int b = 0; b < count; ++b) widest = std::max(widest, ImGui::CalcTextSize(cc_button_name(m, b)).x);
    const float column = std::max(70.0f, widest + 20.0f);
    const float slot_w = slots == 1 ? k_cc_one_slot_w : k_cc_two_slot_w;
    // With a name column of 90 a cell is 90 + 160 + 16 = 266 wide for one slot and 90 + 236 + 6 +
    // 16 = 348 for two.
    const float cell = slots == 1 ? column + k_cc_one_slot_w + 16.0f : column + 2.0f * k_cc_two_slot_w + 6.0f + 16.0f;
    // The division drops the fraction: 1000 pixels hold three cells of 266 or two of 348. The
    // lower bound of 1 keeps a narrow window from giving zero columns, which would break the
    // modulo below.
    const int columns = std::clamp(static_cast<int>(ImGui::GetContentRegionAvail().x / cell), 1, 4);
    if (count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int col = 0; col < columns; ++col)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
        for (int b = 0; b < count; ++b) {
            // Buttons run along the rows here, in index order, unlike the column order of the
            // PlayStation grids.
            if (b % columns == 0) ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(b % columns);
            ImGui::PushID(b);
            cc_name_cell(m, theme, b, column);
            gb_slot(m, theme, p, b, 0, pad, slot_w);
            if (slots == 2) {
                ImGui::SameLine(0.0f, 6.0f);
                gb_slot(m, theme, p, b, 1, pad, slot_w);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    const bool running = s_automap_i >= 0 && s_automap_player == p;
    if (running) {
        if (ImGui::Button(cc_tr("Cancel Auto Map"))) gb_automap_end(m);
    } else if (ImGui::Button(cc_tr("Auto Map All"))) {
        // A capture from a single click is dropped first, so that the sequence starts clean.
        // Nothing is armed yet: gb_automap_step does that on the next frame.
        launcher_model_cancel_capture(m);
        s_automap_player = p;
        s_automap_i = 0;
    }
    ImGui::SameLine();
    if (ImGui::Button(cc_tr("Reset to Defaults"))) {
        // Mind the player number: the model call takes it from 0, the binds call from 1.
        if (m->bindings_per_game)
            launcher_model_reset_player_bindings(m, p);
        else
            launcher_binds_reset_player(m, p + 1);
    }
    // Read again and not taken from running, because the buttons above may have started or ended
    // the sequence in this frame.
    if (s_automap_i >= 0 && s_automap_player == p) {
        if (c.active)
            ImGui::TextColored(launcher_color(theme->warn), cc_tr("Auto Map %d/%d - press %s%s"), s_automap_i, count,
                               cc_button_name(m, s_automap_i - 1), pad ? cc_tr(" on the controller") : "");
        else if (pad)
            ImGui::TextColored(launcher_color(theme->warn), "%s",
                               cc_tr("Auto Map - release the controller to continue"));
    }
    if (c.active && !c.assist)
        ImGui::TextColored(launcher_color(theme->warn), "%s", cc_tr("Listening... (Esc cancels, Backspace unbinds)"));
}

void cc_source_card(LauncherModel* m, const LauncherTheme* theme, int p, bool psx) {
    launcher_compat_begin_child_auto_y("cfg_src", 0.0f, true);
    ImGui::TextColored(launcher_color(theme->highlight), "%s %d", cc_tr("CONTROLLER - PLAYER"), p + 1);
    ImGui::Spacing();
    row_label("Input source", theme);
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##csrc", cc_tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    if (psx) {
        ImGui::SameLine();
        ImGui::BeginDisabled(!cc_pad_player(m, p));
        if (ImGui::Button(cc_tr("Rename Gamepad"))) {
            // The dialog edits a copy, so Cancel leaves the stored name as it was.
            std::snprintf(s_rename_buf, sizeof s_rename_buf, "%s", m->gamepad_name[p]);
            s_rename_open = true;
        }
        const char* delete_label = cc_tr("Delete Gamepad");
        const float delete_w = cc_fitted_w(delete_label, k_cc_delete_w);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - delete_w);
        if (ImGui::Button(delete_label, ImVec2(delete_w, 0.0f)))
            launcher_binds_delete_psx_gamepad(m, p + 1);
        ImGui::EndDisabled();
        cc_rename_dialog(m, p);
    } else if (const LauncherBindsPlatform platform = launcher_binds_platform(m);
               platform == LauncherBindsPlatform::snes || platform == LauncherBindsPlatform::n64) {
        cc_console_profile_buttons(m, theme, p, platform);
    }
    row_label("Deadzone", theme);
    ImGui::SetNextItemWidth(240.0f);
    // A stored value of 51 or more widens the range to 100, so that it can be shown and adjusted:
    // 30 gives a range of 0 to 50, 60 gives 0 to 100. The slider edits a local copy, and the model
    // call stores it.
    int dz = m->settings.deadzone[p];
    if (ImGui::SliderInt("##dz", &dz, 0, dz >= 51 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(m, p, dz);
    launcher_compat_end_child_auto_y();
}

}  // namespace

void draw_controller_config_view(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // An out-of-range player is pulled into 0 to 7 for this draw; the model's own value is left
    // alone.
    const int p = m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player;
    const bool psx = cc_psx(m);
    // Runs before the source card, which shows the player's name and copies it into the rename
    // field. A name that is already present skips the call.
    if (psx && cc_pad_player(m, p) && !m->gamepad_name[p][0]) launcher_binds_hydrate_psx_pad_names(m);
    cc_source_card(m, theme, p, psx);
    // The pak, mouse, motion and camera cards (their gates stay shut for the PlayStation).
    draw_config_accessory_cards(m, theme);
    // Hiding the bindings also leaves out the zapper and assist shortcut cards that follow, not
    // just the binding card.
    if (m->hide_bindings) return;
    launcher_compat_begin_child_auto_y("cfg_binds", 0.0f, true);
    if (!psx)
        cc_generic_card(m, theme, p);
    else if (cc_pad_player(m, p))
        cc_pad_grid(m, theme, p);
    else
        cc_keyboard_grid(m, theme, p);
    launcher_compat_end_child_auto_y();
    draw_zapper_card(m, theme);
    // Both the count and the name list are required, so a count without names draws no card.
    if (m->assist_count > 0 && m->assist_names) draw_assist_shortcut_card(m, theme);
}

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* theme) { draw_controller_config_view(m, theme); }
