// The dashboard's controller panel (seat tabs and the player card) and the settings page's
// hotkeys and input panels.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_other_cards.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"

// Zero-based seat of the selected tab. It outlives the frame and may be out of range when the
// number of seats drops, so panel_controller_draw corrects it before use.
int s_player_tab = 0;

namespace {

// Used when the profile lists no modes of its own. The first number is the id stored in pad_mode;
// id 2 also selects the digital picture in pc_pad_picture.
constexpr LauncherPadMode k_pc_builtin_modes[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
constexpr float k_pc_tab_gap = 4.0f;

const char* pc_tr(const char* text) { return launcher_i18n_text(text); }

// Pushes four colours, so each call needs a matching PopStyleColor(4).
void pc_push_faces(const LauncherColor& face, const LauncherColor& hover, const LauncherColor& active,
                   const LauncherColor& text) {
    ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(face));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, launcher_color(hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, launcher_color(active));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(text));
}

// Shares the row equally, up to 120 pixels a tab: with 400 free, four tabs get (400 - 12) / 4 =
// 97, while two would get 198 and are cut to 120. The count n must be at least 1, as it is a
// divisor.
void pc_tabs(LauncherModel* m, const LauncherTheme* theme, int n) {
    const float avail = ImGui::GetContentRegionAvail().x;
    float w = (avail - static_cast<float>(n - 1) * k_pc_tab_gap) / static_cast<float>(n);
    if (w > 120.0f) w = 120.0f;
    for (int i = 0; i < n; ++i) {
        if (i) ImGui::SameLine(0.0f, k_pc_tab_gap);
        // The selected tab has one colour for all its states, so it does not react to the pointer.
        // The others dim their text while the seat has no input source.
        if (i == s_player_tab)
            pc_push_faces(theme->accent, theme->accent, theme->accent, theme->accent_text);
        else
            pc_push_faces(theme->control, theme->control_hover, theme->accent,
                          m->settings.input_source[i] != 0 ? theme->text : theme->text_dim);
        char label[64];
        // ImGui takes the id only from "###" onwards, so a translated label does not change which
        // tab this is.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", pc_tr("PLAYER"), i + 1, i);
        if (ImGui::Button(label, ImVec2(w, 30.0f))) s_player_tab = i;
        // Both branches push four colours, so the count holds even when this press has just
        // changed the selection.
        ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0.0f, theme->space_sm));
}

// A profile without an analog picture gets the general one. Otherwise the digital picture shows
// for mode 2, and also for input source 1 if the profile lists no modes, which is the same case in
// which pc_pad_modes disables Analog.
const LauncherTexture& pc_pad_picture(const LauncherModel* m, int seat) {
    const LauncherSystemProfile* prof = m->profile;
    if (!prof || !prof->pad_analog_picture) return g_pad;
    const bool lists_modes = prof->pad_modes && prof->pad_mode_count > 0;
    if (m->settings.pad_mode[seat] == 2 || (m->settings.input_source[seat] == 1 && !lists_modes)) return g_pad_digital;
    return g_pad_analog;
}

void pc_pad_modes(LauncherModel* m, const LauncherTheme* theme, int seat) {
    const LauncherSystemProfile* prof = m->profile;
    const bool own = prof && prof->pad_modes && prof->pad_mode_count > 0;
    const LauncherPadMode* modes = own ? prof->pad_modes : k_pc_builtin_modes;
    // At most eight modes are drawn. The count is never below 1, so the division for the width
    // holds: two modes in 204 pixels get 100 each.
    const int count = own ? (prof->pad_mode_count > 8 ? 8 : prof->pad_mode_count) : 2;
    const float w =
        (ImGui::GetContentRegionAvail().x - static_cast<float>(count - 1) * k_pc_tab_gap) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        if (i) ImGui::SameLine(0.0f, k_pc_tab_gap);
        const int id = modes[i].id;
        // Only the built-in Analog choice can be disabled, and only for input source 1. Modes from
        // a profile stay open to every source.
        const bool disabled = !own && id == 1 && m->settings.input_source[seat] == 1;
        // Tested before the selected state, so a seat that still stores mode 1 shows it dimmed and
        // not as the active choice.
        if (disabled)
            pc_push_faces(theme->control, theme->control, theme->control, theme->text_dim);
        else if (m->settings.pad_mode[seat] == id)
            pc_push_faces(theme->accent, theme->accent, theme->accent, theme->accent_text);
        else
            pc_push_faces(theme->control, theme->control_hover, theme->accent, theme->text);
        ImGui::PushID(i);
        ImGui::BeginDisabled(disabled);
        // The model receives the mode's id, not its position in the list; a profile may number its
        // modes differently.
        if (ImGui::Button(pc_tr(modes[i].label), ImVec2(w, 28.0f))) launcher_model_set_pad_mode(m, seat, id);
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

// The seat's state beside "Configure": a hollow dot for an unassigned seat, a filled one otherwise.
void pc_status(const LauncherModel* m, const LauncherTheme* theme, int seat, float row_h) {
    const bool assigned = m->settings.input_source[seat] != 0;
    // Follows the stored input source alone: any value but 0 reads as connected.
    const char* text = pc_tr(assigned ? "connected" : "not assigned");
    const LauncherColor& color = assigned ? theme->ok : theme->text_dim;
    const float line = ImGui::GetTextLineHeight();
    const float room = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Ten pixels for the dot, eight for the gap, then the text, which is why the text is drawn at
    // x + 18. With 200 free and text 62 wide, the content is 80 and starts 60 in.
    const float content = 10.0f + 8.0f + ImGui::CalcTextSize(text).x;
    const float x = at.x + (room - content > 0.0f ? (room - content) * 0.5f : 0.0f);
    const float y = at.y + (row_h - line) * 0.5f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 col = launcher_color_u32(color);
    const ImVec2 centre(x + 5.0f, y + line * 0.5f);
    if (assigned)
        list->AddCircleFilled(centre, 5.0f, col);
    else
        list->AddCircle(centre, 5.0f, col, 0, 1.5f);
    list->AddText(ImVec2(x + 18.0f, y), col, text);
    // Drawing through the draw list takes up no layout space, so this reserves the row. The width
    // is kept at 1 or more.
    ImGui::Dummy(ImVec2(room > 1.0f ? room : 1.0f, row_h));
}

// The names of the hotkeys the profile offers, as a bit mask.
unsigned pc_hotkey_mask(const LauncherModel* m) {
    unsigned mask = m->profile ? m->profile->hotkey_mask : 0x7FFu;
    if (m->offers_solar) mask |= (1u << 11) | (1u << 12) | (1u << 13);
    if (m->offers_return_to_launcher) mask |= 1u << 16;
    return mask;
}

// An empty label and the untranslated "(unbound)" both mean no key, so two unbound hotkeys never
// count as a clash.
bool pc_hotkey_bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

// The first other offered hotkey with the same bound text, or -1.
int pc_hotkey_twin(const LauncherModel* m, unsigned mask, int i) {
    const char* text = m->hotkey_labels[i];
    if (!pc_hotkey_bound(text)) return -1;
    for (int j = 0; j < 20; ++j)
        if (j != i && (mask & (1u << j)) && std::strcmp(m->hotkey_labels[j], text) == 0) return j;
    return -1;
}

// Call it straight after the item it explains, with untranslated text; the translation happens
// here.
void pc_tooltip_normal(const char* text) {
    if (!launcher_compat_item_hovered_normal()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(320.0f);
    ImGui::TextUnformatted(pc_tr(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

// True when panel_input_draw would have at least one checkbox to show. An option added there needs
// its test added here too.
bool avail_input(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

void draw_player_panel(LauncherModel* m, const LauncherTheme* theme, int seat, float width) {
    // Seats run from 0 to 7; anything else would index past the seats this panel supports.
    if (!m || !theme || seat < 0 || seat > 7) return;
    ImGui::PushID(seat);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", seat);
    launcher_compat_begin_child_auto_y(id, width, true);
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s %d", pc_tr("PLAYER"), seat + 1);
    eyebrow_tracked(caption);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Centres the 120 pixel picture: with 300 free it starts 90 in. In a narrower card it stays at
    // the left edge.
    if (avail > 120.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - 120.0f) * 0.5f);
    image_fit(pc_pad_picture(m, seat), 120.0f, 78.0f);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (m->offers_pad_mode && m->analog_allowed) pc_pad_modes(m, theme, seat);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##src", pc_tr(launcher_model_player_src_label(m, seat)))) {
        draw_source_selectables(m, seat);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The button takes half the row less the gap, and pc_status fills what is left: 408 pixels
    // with a gap of 8 give 200 each.
    const float configure_w = (ImGui::GetContentRegionAvail().x - theme->space_sm) * 0.5f;
    if (ImGui::Button(pc_tr("Configure"), ImVec2(configure_w, 32.0f))) launcher_model_open_config(m, seat);
    ImGui::SameLine(0.0f, theme->space_sm);
    pc_status(m, theme, seat, 32.0f);
    if (seat < launcher_model_pak_ports(m)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pak_kind_picker(m, seat, width);
    }
    launcher_compat_end_child_auto_y();
    ImGui::PopID();
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme || m->offers_paks) return;
    const int visible = launcher_model_visible_player_count(m);
    const int n = visible < 1 ? 1 : visible > 8 ? 8 : visible;
    // The count can fall between frames, for example to two seats while tab 3 is selected; the
    // selection then goes back to the first seat. This must happen before the tabs and the card
    // use it.
    if (s_player_tab >= n || s_player_tab < 0) s_player_tab = 0;
    if (visible > 1) pc_tabs(m, theme, n);
    const float gap = theme->space_md;
    const float w = ImGui::GetContentRegionAvail().x;
    // Read after pc_tabs, so a click on a tab changes the card within the same frame.
    const int seat = s_player_tab;
    // A seat with a pak port shows its pak card beside the player card, or below it when narrow.
    const bool pak = seat < launcher_model_pak_ports(m);
    // Two cards need at least 300 pixels each plus the gap: with a gap of 12 they sit side by side
    // from 612 upwards.
    const bool side_by_side = pak && w >= 600.0f + gap;
    const float card_w = side_by_side ? (w - gap) * 0.5f : w;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The wrapping child turns the whole player card into one item, so that SameLine below can
    // place the pak card next to it.
    launcher_compat_begin_child_auto_y("pc", card_w, false);
    draw_player_panel(m, theme, seat, card_w);
    launcher_compat_end_child_auto_y();
    ImGui::PopStyleColor();
    // Looked up after the player card, whose picker may have changed the kind in this frame. Kinds
    // without a body get no card of their own.
    if (pak && kPakKinds[pak_kind_of(m, seat)].body) {
        if (side_by_side)
            ImGui::SameLine(0.0f, gap);
        else
            ImGui::Dummy(ImVec2(0.0f, theme->space_md));
        draw_pak_card(m, theme, seat, card_w);
    }
}

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    launcher_compat_begin_child_auto_y("hotkeys", 0.0f, true);
    eyebrow_tracked("HOTKEYS");
    const unsigned mask = pc_hotkey_mask(m);
    // One column for each full 280 pixels, between 1 and 3: 700 gives 2, and 1000 would still give
    // 3.
    int columns = static_cast<int>(ImGui::GetContentRegionAvail().x / 280.0f);
    columns = columns < 1 ? 1 : columns > 3 ? 3 : columns;
    // A first pass finds the widest offered name. The table then starts every button 16 pixels
    // after that width, so the buttons line up within a column.
    float label_w = 0.0f;
    for (int i = 0; i < 20; ++i) {
        if (!(mask & (1u << i))) continue;
        const float w = ImGui::CalcTextSize(pc_tr(launcher_hotkey_name(i))).x;
        if (w > label_w) label_w = w;
    }
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < 20; ++i) {
            if (!(mask & (1u << i))) continue;
            ImGui::TableNextColumn();
            // The button's id includes the bound text, which two hotkeys may share; the index
            // keeps them apart.
            ImGui::PushID(i);
            const char* name = pc_tr(launcher_hotkey_name(i));
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(launcher_color(theme->text_dim), "%s", name);
            // Makes up the difference to the widest name: if that is 90 and this one is 50, the
            // space is 56.
            ImGui::SameLine(0.0f, label_w + 16.0f - ImGui::CalcTextSize(name).x);
            const bool waiting = m->capture.hotkey && m->capture.hotkey_index == i;
            const char* text = m->hotkey_labels[i];
            // A hotkey waiting for a new key is not checked for clashes, as its old binding is
            // about to be replaced.
            const int twin = waiting ? -1 : pc_hotkey_twin(m, mask, i);
            char label[64];
            std::snprintf(label, sizeof label, "%s##hk", waiting ? pc_tr("[ press... ]") : text[0] ? text : pc_tr("(unbound)"));
            if (waiting) ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(theme->accent));
            if (twin >= 0) ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->warn));
            if (ImGui::Button(label, ImVec2(130.0f, 0.0f))) launcher_model_begin_hk_capture(m, i);
            // Pops exactly what was pushed above. The hover test that follows still refers to the
            // button, because popping a colour adds no item.
            ImGui::PopStyleColor((waiting ? 1 : 0) + (twin >= 0 ? 1 : 0));
            if (twin >= 0 && ImGui::IsItemHovered())
                ImGui::SetTooltip(pc_tr("Also assigned to %s"), pc_tr(launcher_hotkey_name(twin)));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    launcher_compat_end_child_auto_y();
}

void panel_input_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    launcher_compat_begin_child_auto_y("input", 0.0f, true);
    eyebrow_tracked("INPUT");
    // Tells the later checkboxes whether something stands above them, so that the gap appears only
    // between two rows and never at the top.
    bool drawn = false;
    if (launcher_model_multitap_available(m)) {
        const bool on = launcher_model_multitap_enabled(m);
        // The model offers a toggle and not a setter, so the checkbox works on a copy and the
        // toggle runs only when the copy really differs.
        bool v = on;
        if (ImGui::Checkbox(pc_tr("Multitap"), &v) && v != on) launcher_model_toggle_multitap(m);
        pc_tooltip_normal("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
                          "controller ports. Netplay lobbies with 3 or more players always use multitap.");
        drawn = true;
    }
    if (launcher_model_multitap_analog_available(m)) {
        if (drawn) ImGui::Dummy(ImVec2(0.0f, theme->space_sm));
        const bool on = launcher_model_multitap_analog_enabled(m);
        bool v = on;
        if (ImGui::Checkbox(pc_tr("Multitap analog (hack)"), &v) && v != on) launcher_model_toggle_multitap_analog(m);
        pc_tooltip_normal("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect "
                          "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
        drawn = true;
    }
    if (launcher_model_virtual_stylus_available(m)) {
        if (drawn) ImGui::Dummy(ImVec2(0.0f, theme->space_sm));
        const bool on = launcher_model_virtual_stylus_enabled(m);
        bool v = on;
        if (ImGui::Checkbox(pc_tr("Virtual Stylus"), &v) && v != on) launcher_model_toggle_virtual_stylus(m);
    }
    launcher_compat_end_child_auto_y();
}
