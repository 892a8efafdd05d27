// The in-game settings menu drawn with ImGui over the running game, in the launcher's theme: a
// section list and the current page's items (two columns on wide windows), a footer with the
// hints, the status line and Resume, and the toast.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/recomp_runtime_ui.h"

namespace {

// alpha_scale multiplies the colour's own alpha and leaves red, green and blue alone, so an
// already translucent theme colour only gets fainter when scaled below 1.
ImVec4 rui_col(const LauncherColor& c, float alpha_scale = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }

bool rui_large(const RecompRuntimeUi* ui) { return (ui->desc.layout_flags & 1u) != 0; }

// Enters a section without moving the focus between the lists.
void rui_enter_keep_focus(RecompRuntimeUi* ui, size_t index) {
    // in_section is saved and written back around the call, so whatever entering a section does to
    // it is undone. Pointing at a section then changes the page without taking the pad or keyboard
    // out of the list it was in.
    const u32 focus = ui->in_section;
    recomp_runtime_ui_enter_section(ui, index);
    ui->in_section = focus;
}

// With one column the list and the page share the same space, so only a click opens a section,
// while hovering just moves the highlight. With two columns, a click or a hover on another section
// shows its page beside the list.
void draw_sections(RecompRuntimeUi* ui, const LauncherTheme& th, bool single_column) {
    for (size_t i = 0; i < ui->section_count; ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool current = i == ui->section;
        const bool clicked = ImGui::Selectable(ui->sections[i], current, 0, ImVec2(0.0f, th.row_height));
        const bool hovered = ImGui::IsItemHovered();
        // This case does not test `current`: in one column the highlighted section must still open
        // when clicked. It calls the plain enter function, whose change of in_section is wanted
        // here because that flag decides whether the page replaces the list.
        if (clicked && single_column)
            recomp_runtime_ui_enter_section(ui, i);
        else if ((clicked || hovered) && !current)
            rui_enter_keep_focus(ui, i);
        ImGui::PopID();
    }
}

// Draws one row per entry of the current page. A Selectable spans the whole row, then label, value
// and help are painted over it through the draw list, and any buttons or edit field are placed on
// top. Mouse actions first set cursor and in_section, then go through the same adjust and folder
// functions that navigation relies on.
void draw_items(RecompRuntimeUi* ui, const LauncherTheme& th, bool large) {
    const float a = large ? 12.0f : 6.0f;
    const size_t rows = recomp_runtime_ui_page_entry_count(ui);
    for (size_t i = 0; i < rows; ++i) {
        char name[96] = "";
        const RecompRuntimeUiItem* item = recomp_runtime_ui_page_entry(ui, i, name, sizeof name);
        // The cursor keeps its value while the focus is in the section list, so it marks a row
        // only when in_section is set.
        const bool selected = ui->in_section && ui->cursor == i;
        // Setting rows share the widget label "##setting", and range rows share "-" and "+". The
        // row index on the ID stack is what keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        if (!item) {
            // An entry with neither an item nor a name draws nothing, but still reaches the PopID
            // below.
            if (name[0]) {
                char label[112];
                std::snprintf(label, sizeof label, "%s  >", name);
                if (ImGui::Selectable(label, selected, 0, ImVec2(0.0f, th.row_height))) {
                    ui->cursor = i;
                    ui->in_section = 1;
                    // Entering the folder replaces the page this loop walks, which makes `rows`
                    // and `i` stale. The function therefore returns at once, after popping the ID
                    // it pushed; the folder's rows appear on the next frame.
                    if (recomp_runtime_ui_enter_folder(ui, i)) {
                        ImGui::PopID();
                        return;
                    }
                } else if (ImGui::IsItemHovered()) {
                    ui->cursor = i;
                    ui->in_section = 1;
                }
            }
            ImGui::PopID();
            continue;
        }
        char value[128];
        recomp_runtime_ui_imgui_value_text(ui, item, value, sizeof value);
        const bool has_help = item->help && item->help[0];
        const float l = th.row_height + (has_help ? th.space_sm : 0.0f);
        // Width of one "-" or "+" button. In the large layout it follows the row height: a row of
        // 100 gives 90, while a row of 80 would give 72 and is raised to 76.
        const float q = large ? std::max(76.0f, 0.9f * l) : 38.0f;
        const bool enabled = recomp_runtime_ui_item_enabled(ui, item) != 0;
        const bool range = item->kind == k_runtime_ui_range;
        // Requiring the selected row limits the edit field to one row, which matters because
        // ui->edit is a single buffer shared by all text items.
        const bool editing = item->kind == k_runtime_ui_text && ui->text_active && selected;
        if (!enabled) ImGui::BeginDisabled();
        // Range and text rows get further widgets on top of the Selectable. Without the overlap
        // flag the row would keep the mouse and those widgets could not be clicked.
        const ImGuiSelectableFlags sflags =
            range || item->kind == k_runtime_ui_text ? k_compat_selectable_allow_overlap : 0;
        if (ImGui::Selectable("##setting", selected, sflags, ImVec2(0.0f, l))) {
            ui->cursor = i;
            ui->in_section = 1;
            // The cursor is set first because the adjust function works on the current item.
            // Clicking a range row only selects it, since a click on the row gives no direction;
            // its value changes through the two buttons.
            if (!range) recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
        } else if (ImGui::IsItemHovered()) {
            ui->cursor = i;
            ui->in_section = 1;
        }
        // The rectangle is read straight after the Selectable because these calls describe the
        // last submitted item. Everything else in the row is positioned from it.
        const ImVec2 r0 = ImGui::GetItemRectMin(), r1 = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 label_col = enabled ? ImGui::GetColorU32(rui_col(th.text))
                                        : ImGui::GetColorU32(rui_col(th.text_dim, 0.65f));
        dl->AddText(ImVec2(r0.x + th.space_md, r0.y + th.space_sm), label_col, item->label ? item->label : "");
        if (!editing) {
            // Room kept for the two buttons, the gap between them and a margin: 2 * 38 + 6 = 82
            // plus space_sm in the normal layout. It is also kept for a disabled range, which has
            // no buttons, so range values stay in line.
            const float t = range ? 2.0f * q + a + th.space_sm : 0.0f;
            const float vw = ImGui::CalcTextSize(value).x;
            const ImU32 vc = selected && enabled ? ImGui::GetColorU32(rui_col(th.highlight))
                                                 : ImGui::GetColorU32(rui_col(th.text_dim));
            dl->AddText(ImVec2(r1.x - th.space_md - vw - t, r0.y + th.space_sm), vc, value);
        }
        if (has_help)
            dl->AddText(ImVec2(r0.x + th.space_md, r0.y + th.space_sm + ImGui::GetTextLineHeight() + 2.0f),
                        ImGui::GetColorU32(rui_col(th.text_dim)), item->help);
        // Remembers where the next row starts, since the controls below move the layout cursor
        // back up into this row.
        const ImVec2 after = ImGui::GetCursorScreenPos();
        if (editing) {
            const float fh = ImGui::GetFrameHeight();
            // In the large layout the field takes 42% of the row within 240 to 520: a row 1000
            // wide gives 420, one 500 wide gives 240 instead of 210.
            const float w = large ? std::clamp(0.42f * (r1.x - r0.x), 240.0f, 520.0f) : 200.0f;
            const float h = large ? std::max(0.72f * l, fh) : fh;
            ImGui::SetCursorScreenPos(ImVec2(r1.x - th.space_md - w, r0.y + (l - h) * 0.5f));
            ImGui::SetNextItemWidth(w);
            // An input field is as tall as its font plus twice the vertical padding, so the
            // padding is worked out from the wanted height: 60 with a font of 36 gives 12. It
            // never goes below zero.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (h - ImGui::GetFontSize()) * 0.5f)));
            // Focus goes to the next widget, the edit field, as long as nothing else is active.
            // This starts typing without a click and does not pull focus away from a control being
            // held.
            if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            const bool enter = ImGui::InputText("##edit", ui->edit, sizeof ui->edit,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
            // Must be read before another widget is submitted, because it refers to the last item.
            const bool mine = ImGui::IsItemActive();
            ImGui::PopStyleVar();
            // Editing ends in three ways: Enter commits the text, Escape drops it, and activating
            // another widget drops it too. The last test needs some other item to be active, so
            // the frames before the field has gained focus do not end the edit. After Enter,
            // text_active is cleared whatever the commit returns.
            if (enter) {
                recomp_runtime_ui_commit_text(ui, item, ui->edit);
                ui->text_active = 0;
            } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
                ui->text_active = 0;
            } else if (!mine && ImGui::IsAnyItemActive()) {
                ui->text_active = 0;
            }
        }
        if (range && enabled) {
            const float bh = large ? std::max(0.72f * l, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
            const float y = r0.y + (l - bh) * 0.5f;
            // Left edge of the "-" button, counted back from the row's right edge over the margin,
            // both buttons and the gap. The "+" button follows at x + q + a.
            const float x = r1.x - th.space_md - 2.0f * q - a;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            if (ImGui::Button("-", ImVec2(q, bh))) {
                ui->cursor = i;
                ui->in_section = 1;
                recomp_runtime_ui_adjust_current(ui, -1, 0, 0);
            }
            ImGui::SetCursorScreenPos(ImVec2(x + q + a, y));
            if (ImGui::Button("+", ImVec2(q, bh))) {
                ui->cursor = i;
                ui->in_section = 1;
                recomp_runtime_ui_adjust_current(ui, 1, 0, 0);
            }
        }
        if (editing || (range && enabled)) {
            // Puts the layout back below the row so the controls do not shift the next one. The
            // empty Dummy gives ImGui an item at that position, which it expects after a manual
            // cursor move.
            ImGui::SetCursorScreenPos(after);
            ImGui::Dummy(ImVec2(0.0f, 0.0f));
        }
        // Uses the value taken before the row was drawn. An action run by this row may change
        // whether the item is enabled, and asking again could leave BeginDisabled and EndDisabled
        // unpaired.
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// Draws the toast centred at the top of the display, sized to its text. It accepts no input or
// focus, so clicks reach what lies beneath. The caller checks visibility first; nothing here
// counts down its time.
void draw_toast(RecompRuntimeUi* ui, const LauncherTheme& th) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    if (d.x <= 0.0f || d.y <= 0.0f) return;
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, th.space_lg), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.92f * ui->opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_window);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_lg, th.space_md));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rui_col(th.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, rui_col(th.highlight, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, rui_col(th.text));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##recomp-runtime-ui-toast", nullptr, flags)) {
        // A title is highlighted, with a separator only when a message follows. Without a title
        // the message stands alone.
        if (ui->toast_title[0]) {
            ImGui::TextColored(rui_col(th.highlight), "%s", ui->toast_title);
            if (ui->toast_message[0]) {
                ImGui::Separator();
                ImGui::TextUnformatted(ui->toast_message);
            }
        } else {
            ImGui::TextUnformatted(ui->toast_message);
        }
    }
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// The status line's time runs on frame time; whole frames come off, the fraction is carried.
void rui_status_tick(RecompRuntimeUi* ui) {
    // At 144 frames per second each call adds about 0.42, so the first two take nothing off and
    // the third reaches 1.25: one frame comes off and 0.25 is carried. At 30 frames per second
    // each call takes two.
    const float frames = ui->status_remainder + 60.0f * ImGui::GetIO().DeltaTime;
    const u32 whole = static_cast<u32>(frames);
    ui->status_remainder = frames - static_cast<float>(whole);
    // The count is unsigned, so the comparison stops it at zero instead of letting it wrap to a
    // huge value.
    ui->status_frames = whole >= ui->status_frames ? 0 : ui->status_frames - whole;
}

}  // namespace

// Leaves an empty string for a null item and writes nothing when there is no buffer. Actions and
// texts are settled before the numeric value is read, because they do not use it. A choice without
// labels falls through and is shown as a plain number.
void recomp_runtime_ui_imgui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* out,
                                        size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!item) return;
    if (item->kind == k_runtime_ui_action) {
        std::snprintf(out, size, "OPEN");
        return;
    }
    if (item->kind == k_runtime_ui_text) {
        char text[128] = "";
        recomp_runtime_ui_current_text(ui, item, text, sizeof text);
        std::snprintf(out, size, "%s", text[0] ? text : "(not set)");
        return;
    }
    i32 v = 0;
    if (!recomp_runtime_ui_current_value(ui, item, &v)) {
        std::snprintf(out, size, "Unavailable");
        return;
    }
    if (item->kind == k_runtime_ui_toggle) {
        std::snprintf(out, size, "%s", v ? "On" : "Off");
        return;
    }
    if (item->kind == k_runtime_ui_choice && item->choices && item->choice_count > 0) {
        const char* label = nullptr;
        // With choice_values the first equal entry gives the label: values {1, 2, 4} and v = 4
        // select choices[2]. Without them the distance from min is the index, so min 1 and v = 3
        // also select choices[2].
        if (item->choice_values) {
            for (size_t i = 0; i < item->choice_count && !label; ++i)
                if (item->choice_values[i] == v) label = item->choices[i];
        } else if (v >= item->min && static_cast<size_t>(v - item->min) < item->choice_count) {
            label = item->choices[v - item->min];
        }
        // A value matching no choice, or one whose label is null, reads "Unavailable" rather than
        // showing a bare number.
        std::snprintf(out, size, "%s", label ? label : "Unavailable");
        return;
    }
    // This setting is held in hundredths: 150 is shown as "1.50x".
    if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0)
        std::snprintf(out, size, "%.2fx", static_cast<double>(v) / 100.0);
    else
        std::snprintf(out, size, "%d", static_cast<int>(v));
}

// Must be called inside an ImGui frame. It handles clicks as it draws, so the model can change
// partway through: a page, a value or the open state. A closed menu still shows its toast.
extern "C" void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui) {
    if (!ui || !ImGui::GetCurrentContext()) return;
    // The theme is filled anew on each call, so the large layout can multiply its metrics in place
    // without the scaling building up from frame to frame.
    LauncherTheme th;
    launcher_theme_by_name(&th, ui->desc.platform);
    if (!ui->open) {
        if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 d = io.DisplaySize;
    if (d.x <= 0.0f || d.y <= 0.0f) return;
    // Holds the shorter side of the display, which the large layout's sizes are based on.
    const float big = std::min(d.x, d.y);
    // The background list lies behind all ImGui windows, so this darkens the game but not the
    // menu. Adding 0.5 rounds to the nearest step: a dim of 0.5 gives an alpha of 128.
    ImGui::GetBackgroundDrawList()->AddRectFilled(
        ImVec2(0, 0), d, IM_COL32(0, 0, 0, static_cast<int>(255.0f * ui->dim + 0.5f)));

    const bool large = rui_large(ui);
    ImVec2 size;
    float threshold;
    if (large) {
        // Chooses the factor that brings a row to 8.5% of the shorter side, within 92 to 124, and
        // applies it to the other metrics to keep their proportions. At 1080 the 91.8 is raised to
        // 92; at 1440 the row is 122.4.
        const float k = std::clamp(0.085f * big, 92.0f, 124.0f) / th.row_height;
        for (float* metric : {&th.space_sm, &th.space_md, &th.space_lg, &th.radius_frame, &th.radius_window, &th.row_height})
            *metric *= k;
        const float margin = std::max(20.0f, 0.025f * big);
        size = ImVec2(std::min(d.x - 2.0f * margin, d.x), std::min(d.y - 2.0f * margin, d.y));
        threshold = 900.0f;
    } else {
        // At most 780 by 680, with 24 pixels left free on each side of a smaller display. The
        // threshold is compared with the window's width, so two columns need a display at least
        // 688 wide.
        size = ImVec2(std::min(d.x - 48.0f, 780.0f), std::min(d.y - 48.0f, 680.0f));
        threshold = 640.0f;
    }
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float bar = large ? std::max(30.0f, 1.5f * th.space_lg) : style.ScrollbarSize;
    const float grab = large ? std::max(30.0f, 1.5f * th.space_lg) : style.GrabMinSize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_window);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, th.radius_frame);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, th.radius_frame);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_lg, th.space_lg));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(th.space_sm, th.space_sm));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
    // Opacity fades only the window and panel backgrounds; text, borders and buttons keep their
    // theme alpha and stay readable.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rui_col(th.bg, 0.98f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, rui_col(th.panel, 0.96f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, rui_col(th.border));
    ImGui::PushStyleColor(ImGuiCol_Text, rui_col(th.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, rui_col(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_Header, rui_col(th.control_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, rui_col(th.card));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, rui_col(th.accent_deep));
    ImGui::PushStyleColor(ImGuiCol_Button, rui_col(th.control));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rui_col(th.control_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, rui_col(th.accent_deep));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    // The model's own navigation drives the cursor, except while text is typed.
    if (!ui->text_active) flags |= ImGuiWindowFlags_NoNavInputs;
    if (ImGui::Begin("##recomp-runtime-ui", nullptr, flags)) {
        if (large) {
            const float target = std::clamp(0.036f * big, 34.0f, 48.0f);
            // Built from the font itself rather than the current font size, so a window scale
            // already in force is not counted again. At 1080 the target is 38.88, and a base of 16
            // gives a scale of 2.43.
            const float base = ImGui::GetFont()->FontSize * ImGui::GetFont()->Scale * io.FontGlobalScale;
            ImGui::SetWindowFontScale(base > 0.0f ? std::clamp(target / base, 1.0f, 4.0f) : 1.0f);
        }
        const ImGuiStyle& st = ImGui::GetStyle();
        ImGui::TextColored(rui_col(th.highlight), "%s", ui->desc.title ? ui->desc.title : "Settings");
        if (ui->desc.subtitle && ui->desc.subtitle[0]) {
            ImGui::SameLine();
            ImGui::SetCursorPosX(ImGui::GetWindowWidth() - st.WindowPadding.x - ImGui::CalcTextSize(ui->desc.subtitle).x);
            ImGui::TextDisabled("%s", ui->desc.subtitle);
        }
        ImGui::Separator();

        const float w = ImGui::GetContentRegionAvail().x;
        const float resume_w = ImGui::CalcTextSize("Resume").x + 2.0f * th.space_lg;
        // The Resume button takes at most 40% of the width, so the hint beside it keeps its share
        // in a narrow window.
        const float dw = large ? std::min(0.4f * w, std::max(320.0f, resume_w)) : std::min(0.4f * w, resume_w);
        const float bh = large ? std::max(0.82f * th.row_height, ImGui::GetFrameHeight()) : 0.0f;
        char hint[192];
        if (large)
            std::snprintf(hint, sizeof hint, "Tap a section or setting");
        else
            std::snprintf(hint, sizeof hint, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                          ui->desc.accept_label ? ui->desc.accept_label : "Select",
                          ui->desc.back_label ? ui->desc.back_label : "Back");
        const float u = std::max(1.0f, w - dw - st.ItemSpacing.x);
        const bool status = ui->status_frames > 0;
        // The footer is measured before the lists are drawn because they get the height it leaves
        // over. The wrap width u is also the footer's width, so the measured line breaks match the
        // drawn ones.
        float f = ImGui::CalcTextSize(hint, nullptr, false, u).y;
        if (status) f += st.ItemSpacing.y + ImGui::CalcTextSize(ui->status, nullptr, false, u).y;
        f = std::max(f, large ? bh : ImGui::GetFrameHeight());
        // Kept at 1 or more because BeginChild reads a zero or negative size as "use the remaining
        // space", which would push the footer out.
        const float h = std::max(1.0f, ImGui::GetContentRegionAvail().y - (th.space_lg + f + 2.0f));

        char title[256] = "";
        recomp_runtime_ui_page_title(ui, title, sizeof title);
        if (ImGui::GetWindowWidth() >= threshold) {
            const float sw = large ? std::clamp(0.2f * ImGui::GetWindowWidth(), 280.0f, 520.0f) : 190.0f;
            if (ImGui::BeginChild("##sections", ImVec2(sw, h), true)) draw_sections(ui, th, false);
            ImGui::EndChild();
            ImGui::SameLine();
            if (ImGui::BeginChild("##items", ImVec2(0.0f, h), true)) {
                // The section list stays visible in this layout, so a Back button is needed only
                // inside a folder. Leaving happens before draw_items, which then already lists the
                // parent page.
                if (ui->folder[0]) {
                    if (ImGui::SmallButton("< Back")) recomp_runtime_ui_leave_folder(ui);
                    ImGui::SameLine();
                }
                ImGui::TextColored(rui_col(th.highlight), "%s", title);
                ImGui::Separator();
                draw_items(ui, th, large);
            }
            ImGui::EndChild();
        } else {
            if (ImGui::BeginChild("##content", ImVec2(0.0f, h), true)) {
                // One column shows either the page or the section list, chosen by in_section. Back
                // climbs one folder at a time and returns to the sections only from the section's
                // top page.
                if (ui->in_section) {
                    if (ImGui::SmallButton("< Back")) {
                        if (ui->folder[0])
                            recomp_runtime_ui_leave_folder(ui);
                        else
                            recomp_runtime_ui_leave_section(ui);
                    }
                    ImGui::SameLine();
                    ImGui::TextColored(rui_col(th.highlight), "%s", title);
                    ImGui::Separator();
                    draw_items(ui, th, large);
                } else {
                    draw_sections(ui, th, true);
                }
            }
            ImGui::EndChild();
        }

        ImGui::Separator();
        if (ImGui::BeginChild("##footer", ImVec2(u, f), false,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextDisabled("%s", hint);
            if (ui->status_frames > 0) {
                ImGui::TextColored(rui_col(th.highlight), "%s", ui->status);
                // The time is taken off after the text is drawn, so the last frame is still shown.
                // It runs only here, which means a status does not age while the menu is closed.
                rui_status_tick(ui);
            }
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        ImGui::SameLine();
        // Closing only changes the model; the rest of this frame still runs, so End and the pops
        // below stay balanced.
        if (ImGui::Button("Resume", ImVec2(dw, bh))) recomp_runtime_ui_close(ui);
    }
    ImGui::End();
    // These counts must equal the pushes above, eleven colours and seven variables; change them
    // together.
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(7);
    // Comes after the pops, so the toast does not inherit the menu's styles. With the large layout
    // it still uses the enlarged metrics held in th.
    if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
}
