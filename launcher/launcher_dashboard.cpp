/*
 * Arranges the launcher's panels by window width, by whether a save panel is present and by how
 * many players are visible, and draws the box art and the disc verdict that a panel can place
 * inside itself. The layout tells panels how to size themselves through shared globals: it records
 * the window height on entry and raises a fill flag just around the draw that should stretch.
 * Those flags have to be set before a panel draws and lowered afterwards, since they outlive the
 * call. The verdict block reads its state from the model on each draw, and a choice in its disc
 * selector goes straight back to the model.
 */
#include "launcher/launcher_dashboard.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

float g_game_visible_h = 0.0f;
bool g_game_fill_h = false;
bool g_save_fill_h = false;
LauncherTexture g_verdict_ok{}, g_verdict_warn{}, g_verdict_bad{}, g_verdict_none{};
LauncherTexture g_boxart{};

namespace {

const char* dash_text(const char* text) { return launcher_i18n_text(text); }

// Takes the place of a checklist value the model cannot supply, so the row keeps its place.
constexpr const char* k_dash_missing = "\xE2\x80\x94";

void dash_draw(const LauncherPanel* p, LauncherModel* m, const LauncherTheme* theme) {
    if (p) p->draw(m, theme);
}

// Opens a transparent child that grows with its content. The pushed colour stays on ImGui's stack
// until dash_end_natural pops it, so the two calls must be paired on each path.
void dash_begin_natural(const char* id, float width) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    launcher_compat_begin_child_auto_y(id, width, false);
}

void dash_end_natural() {
    launcher_compat_end_child_auto_y();
    ImGui::PopStyleColor();
}

// Besides the id, both sizes must be positive, because callers divide by them to keep the aspect
// ratio.
bool dash_has_texture(const LauncherTexture& t) { return t.id != 0 && t.width > 0 && t.height > 0; }

ImTextureID dash_texture_id(const LauncherTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
}

}  // namespace

void dashboard_picked_disc(LauncherModel* m, const char* path) {
    if (m && path) launcher_model_set_rom(m, path);
}

void draw_dashboard(LauncherModel* m, const LauncherTheme* theme, float window_width) {
    // Read before any child window opens, since inside one this call would return the child's
    // height. It is also set ahead of the early return, so it is fresh even when nothing is drawn.
    g_game_visible_h = ImGui::GetWindowHeight();
    if (!m || !m->profile || !m->profile->dashboard_panels) return;
    const char* const* list = m->profile->dashboard_panels;
    // A lookup can yield null, so each panel is tested before its draw call.
    const LauncherPanel* game = find_composed(list, "game", m);
    const LauncherPanel* controller = find_composed(list, "controller", m);
    const LauncherPanel* save = find_composed(list, "save", m);
    const LauncherPanel* tpak = find_composed(list, "tpak", m);
    const LauncherPanel* identity = find_composed(list, "identity", m);
    const float gap = theme->space_md;

    // The limit is inclusive: 819 gives one column, 820 gives two.
    if (window_width <= 819.0f) {
        bool first = true;
        // Save goes last here. Spacing is added before each panel but the first one present, so an
        // absent panel leaves no double gap.
        for (const LauncherPanel* p : {game, controller, tpak, identity, save}) {
            if (!p) continue;
            if (!first) ImGui::Spacing();
            first = false;
            g_game_fill_h = false;
            p->draw(m, theme);
        }
        return;
    }
    // With a save panel the game column takes its natural height instead of filling the window.
    if (save) {
        g_game_fill_h = false;
        dash_begin_natural("dash_l", 400.0f);
        // The left column is opened even when the game panel is null, which keeps the right column
        // in its position.
        dash_draw(game, m, theme);
        dash_end_natural();
        if (!controller) return;
        ImGui::SameLine(0.0f, gap);
        if (launcher_model_visible_player_count(m) <= 2) {
            dash_begin_natural("dash_r", 0.0f);
            controller->draw(m, theme);
            for (const LauncherPanel* p : {tpak, identity, save}) {
                if (!p) continue;
                ImGui::Dummy(ImVec2(0.0f, gap));
                p->draw(m, theme);
            }
            dash_end_natural();
        } else {
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
            // The floor of 80 keeps the height positive. A zero or negative size would mean
            // something else to BeginChild: filling, or leaving a margin.
            const float right_h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
            if (ImGui::BeginChild("dash_r", ImVec2(0.0f, right_h), false, ImGuiWindowFlags_NoScrollbar | k_nav_child)) {
                // Keeps 300 plus one gap below the controller area. With 700 available and a gap
                // of 12 the controller gets 388; at 412 or less it stays at 100.
                const float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - gap);
                if (ImGui::BeginChild("dash_ctrl", ImVec2(0.0f, ctrl_h), false, k_nav_child)) controller->draw(m, theme);
                // EndChild is due whatever BeginChild returned, unlike EndCombo and EndTable,
                // which follow only a true result.
                ImGui::EndChild();
                for (const LauncherPanel* p : {tpak, identity}) {
                    if (!p) continue;
                    ImGui::Dummy(ImVec2(0.0f, gap));
                    p->draw(m, theme);
                }
                ImGui::Dummy(ImVec2(0.0f, gap));
                // Raised for this one draw, so the save panel sees false in the other layouts.
                g_save_fill_h = true;
                save->draw(m, theme);
                g_save_fill_h = false;
            }
            ImGui::EndChild();
            ImGui::PopStyleColor();
        }
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // Without a save panel both columns take the remaining height, as a child height of 0 means in
    // ImGui, and the game panel is told to fill its column.
    g_game_fill_h = true;
    if (ImGui::BeginChild("dash_l", ImVec2(400.0f, 0.0f), false, k_nav_child)) dash_draw(game, m, theme);
    ImGui::EndChild();
    g_game_fill_h = false;
    if (controller) {
        ImGui::SameLine(0.0f, gap);
        if (ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), false, k_nav_child)) {
            controller->draw(m, theme);
            for (const LauncherPanel* p : {tpak, identity}) {
                if (!p) continue;
                ImGui::Dummy(ImVec2(0.0f, gap));
                p->draw(m, theme);
            }
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

// Fits the art to target_h first and shrinks it to avail_w if that is too wide, keeping its
// proportions. A 1000x500 image with target 300 and width 400 would be 600 wide, so it becomes
// 400x200. The global theme g_th must be set before the call.
void hero_boxart_centered(const LauncherTexture& texture, float target_h, float avail_w) {
    const LauncherTheme& th = *g_th;
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (dash_has_texture(texture)) {
        float w = target_h * texture.width / texture.height, h = target_h;
        if (w > avail_w) {
            w = avail_w;
            h = avail_w * texture.height / texture.width;
        }
        // The cursor has to move before the screen position is read, or the picture would be drawn
        // off centre.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail_w - w) / 2.0f);
        const ImVec2 p0 = ImGui::GetCursorScreenPos(), p1(p0.x + w, p0.y + h);
        list->AddImageRounded(dash_texture_id(texture), p0, p1, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        list->AddRect(p0, p1, launcher_color_u32(th.border), 4.0f, 0, 1.0f);
        // Draw list calls do not advance the layout, so the Dummy claims the picture's area and
        // becomes the last item.
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    // A target of 300 gives a width of 216. If just 100 is available the width drops to 100, but
    // the height stays 300.
    const float w = std::min(avail_w, 0.72f * target_h), h = target_h;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail_w - w) / 2.0f);
    const ImVec2 p0 = ImGui::GetCursorScreenPos(), p1(p0.x + w, p0.y + h);
    list->AddRectFilled(p0, p1, launcher_color_u32(th.card), 6.0f);
    list->AddRect(p0, p1, launcher_color_u32(th.border), 6.0f, 0, 1.0f);
    // A drawn disc case: body, three hinge tabs and the label.
    const float sx = 0.52f * w, sy = 0.5408f * w;
    // Both sides of the case derive from w, so its shape holds when the card is narrowed. At w =
    // 216 and h = 300 it is about 112 by 117, starting about 52 across and 92 down.
    const ImVec2 c0(p0.x + (w - sx) / 2.0f, p0.y + (h - sy) / 2.0f), c1(c0.x + sx, c0.y + sy);
    list->AddRectFilled(c0, c1, launcher_color_u32(th.accent_deep), 0.1f * sx);
    // Each tab is 0.12 of the case wide, so the last ends at 0.80 and the row is symmetric. They
    // start slightly above the top edge and overlap the body.
    for (float at : {0.2f, 0.44f, 0.68f})
        list->AddRectFilled(ImVec2(c0.x + at * sx, c0.y - 0.05f * sy), ImVec2(c0.x + (at + 0.12f) * sx, c0.y + 0.1f * sy),
                            launcher_color_u32(th.accent), 0.03f * sx);
    list->AddRectFilled(ImVec2(c0.x + 0.16f * sx, c0.y + 0.30f * sy), ImVec2(c1.x - 0.16f * sx, c1.y - 0.16f * sy),
                        launcher_color_u32(th.panel), 0.04f * sx);
    ImGui::Dummy(ImVec2(w, h));
}

// The loaded check comes first, so a verdict left in the model is ignored without a disc. The text
// is returned untranslated; draw_verdict_block passes it through dash_text.
const char* dashboard_verdict_heading(const LauncherModel* m) {
    if (!m->media_loaded) return "No disc selected";
    switch (m->disc_verdict) {
    case 1: return "Disc verified";
    case 2: return "Disc verified (warnings)";
    case 3: return "Disc verification failed";
    default: return "Disc not recognized";
    }
}

// Draws heading, disc selector, checklist and notes from top to bottom within width. Both m and
// theme must be non-null, as neither is checked.
void draw_verdict_block(LauncherModel* m, const LauncherTheme* theme, float width) {
    ImVec4 color;
    const LauncherTexture* icon;
    if (!m->media_loaded) {
        color = launcher_color(theme->text_dim);
        icon = &g_verdict_none;
    } else if (m->disc_verdict == 1) {
        color = launcher_color(theme->ok);
        icon = &g_verdict_ok;
    } else if (m->disc_verdict == 2) {
        color = launcher_color(theme->warn);
        icon = &g_verdict_warn;
    } else if (m->disc_verdict == 3) {
        color = ImVec4(0.945f, 0.322f, 0.322f, 1.0f);
        icon = &g_verdict_bad;
    } else {
        // An unknown verdict borrows the neutral icon but keeps the warning colour, which sets it
        // apart from no disc at all.
        color = launcher_color(theme->warn);
        icon = &g_verdict_none;
    }
    const char* heading = dash_text(dashboard_verdict_heading(m));
    const float icon_h = 1.35f * ImGui::GetTextLineHeight();
    const bool has_icon = dash_has_texture(*icon);
    // Without a texture a square of icon_h is assumed, so centring still has a width to work with.
    const float icon_w = has_icon ? icon_h * icon->width / icon->height : icon_h;
    const float unit = icon_w + 6.0f + ImGui::CalcTextSize(heading).x;
    const float start = ImGui::GetCursorPosX();
    // Clamped at zero, so a heading wider than the block starts at its left edge instead of moving
    // further left.
    ImGui::SetCursorPosX(start + std::max(0.0f, (width - unit) / 2.0f));
    if (has_icon) {
        ImGui::Image(dash_texture_id(*icon), ImVec2(icon_w, icon_h));
    } else if (m->media_loaded) {
        state_mark(m->disc_verdict == 1, theme);
    } else {
        // An empty item holds the icon's place, because SameLine below continues from the last
        // item.
        ImGui::Dummy(ImVec2(icon_w, icon_h));
    }
    // The same 6 pixels are counted in unit; change both together or the heading drifts off
    // centre.
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(color, "%s", heading);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));

    const int discs = launcher_model_disc_count(m);
    if (!m->media_locked && discs > 1) {
        ImGui::TextColored(launcher_color(theme->text_dim), "%s", dash_text("Disc Selection"));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::SetNextItemWidth(width);
        const int selected = launcher_model_disc_selected(m);
        // A negative selection means none is chosen and leaves the preview blank.
        const char* preview = selected >= 0 ? launcher_model_disc_label(m, selected) : "";
        if (ImGui::BeginCombo("##disc_selection", preview ? preview : "")) {
            for (int i = 0; i < discs; ++i) {
                // The index separates entries whose labels are equal or empty and would otherwise
                // share an ImGui id.
                ImGui::PushID(i);
                const char* label = launcher_model_disc_label(m, i);
                if (ImGui::Selectable(label ? label : "", i == selected)) launcher_model_select_disc(m, i);
                if (i == selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }

    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
        // The key column fits the translated caption plus 18, but is at least 96: a caption 90
        // wide gives 108.
        const float key_w = std::max(96.0f, ImGui::CalcTextSize(dash_text("ISO header")).x + 18.0f);
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        const bool loaded = m->media_loaded;
        const bool has_serial = m->disc_serial[0] != '\0';
        const bool has_region = loaded && m->disc_region[0] != '\0';
        // A profile with its own verdict rule (the other disc console's) checks the image, not a serial.
        const bool image_rule = m->profile && m->profile->verdict_rule != 0;
        if (!image_rule)
            kv_row("Serial", loaded && has_serial ? m->disc_serial : k_dash_missing, theme, loaded, has_serial);
        kv_row("Region", has_region ? m->disc_region : k_dash_missing, theme, loaded, has_region);
        if (image_rule)
            kv_row("Disc image", loaded ? (m->disc_identified ? "Matches" : "Mismatch") : k_dash_missing, theme, loaded,
                   loaded && m->disc_identified);
        else
            kv_row("ISO header", loaded ? (m->disc_identified ? "OK" : "Mismatch") : k_dash_missing, theme, loaded,
                   loaded && m->disc_identified);
        // The track count netplay checks the disc against; netplay is dormant in this edition, so
        // the row shows only where a build offers it.
        if (m->netplay_offered && loaded && (m->disc_netplay_expect > 0 || m->disc_note[0])) {
            // Sixteen bytes hold any 32-bit int with its sign and terminator. The row can also
            // appear for a note alone, in which case the count is replaced by the missing mark.
            char tracks[16];
            std::snprintf(tracks, sizeof tracks, "%d", m->disc_netplay_expect);
            kv_row("Tracks", m->disc_netplay_expect > 0 ? tracks : k_dash_missing, theme, true, m->disc_netplay_ok != 0);
        }
        ImGui::EndTable();
    }
    // Why a disc is refused: the host's verdict note (for netplay, its note on a disc netplay
    // refuses), and its refusal of the disc named at start.
    const bool refused_note = m->media_loaded && m->disc_note[0] &&
                              (m->netplay_offered ? m->disc_netplay_ok == 0 : m->disc_verdict == 3);
    // The first note needs a loaded disc; the refusal is independent of that and can show with no
    // disc loaded. Unused slots are empty strings, which the loop skips.
    const char* const whys[2] = {refused_note ? m->disc_note : "", m->disc_refusal};
    for (const char* why : whys) {
        if (!*why) continue;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // The wrap position is a window coordinate, hence the cursor's x is added to width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::TextColored(launcher_color(theme->warn), "%s", why);
        ImGui::PopTextWrapPos();
    }
}
