// The saves panel: one tile per memory-card slot (picture, switch, name, used blocks, a way to
// choose a card image or create a new one) and, last, the Quick Mods tile.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/card_manager.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_save_row.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_widgets.h"

namespace {

// Tile width in a row of several; a single column may be narrower.
constexpr float k_save_tile_w = 300.0f;
constexpr float k_save_quick_h = 250.0f;
// Bits 0 to 14 of a block mask. The "/ 15" in the slot's label is written out separately and has
// to follow a change here.
constexpr int k_save_blocks = 15;

const char* save_text(const char* text) { return launcher_i18n_text(text); }

// A missing profile counts as no cards, which sends panel_save_draw to the plain save row.
bool save_uses_cards(const LauncherModel* m) { return m->profile && m->profile->save_rule == 2; }

// Bits above the fifteenth are ignored: 0x8007 gives 3.
int save_blocks_used(unsigned mask) {
    int n = 0;
    for (int i = 0; i < k_save_blocks; ++i) n += (mask >> i) & 1u;
    return n;
}

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<std::string>& save_card_patterns() {
    static const std::vector<std::string> s_patterns = {"*.mcd", "*.mcr", "*.mc"};
    return s_patterns;
}

// The chosen file comes back through the callback, which is bound to this slot, and not as a
// return value.
void save_browse(LauncherModel* m, int slot) {
    ui_pick_file(m, k_memcard_picker_title, save_card_patterns(), "PS1 memory card (.mcd .mcr .mc)",
                 memcard_pick_callback(m, slot));
}

void save_new(LauncherModel* m, int slot) {
    PickRequest request;
    request.kind = PickKind::save_file;
    request.title = k_new_memcard_picker_title;
    request.filters = save_card_patterns();
    request.filter_label = "PS1 memory card (.mcd)";
    request.on_pick = new_memcard_pick_callback(m, slot);
    ui_pick(m, std::move(request));
}

void save_block_strip(const LauncherTheme* theme, unsigned mask, float tile_w) {
    // Fifteen squares have 14 gaps of 4 pixels, 56 in all. A width of 281 gives (281 - 56) / 15 =
    // 15 per square; from 326 up the side stays at 18. At 56 or less nothing is drawn.
    const float side = std::min(18.0f, (tile_w - 56.0f) / k_save_blocks);
    if (side <= 0.0f) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Shapes put straight into the draw list do not pick up the style's alpha, so it is applied by
    // hand; this is how the fading of a switched-off slot reaches the squares.
    const float alpha = ImGui::GetStyle().Alpha;
    for (int i = 0; i < k_save_blocks; ++i) {
        const ImVec2 a(p.x + i * (side + 4.0f), p.y), b(a.x + side, a.y + side);
        const bool used = (mask >> i) & 1u;
        list->AddRectFilled(a, b, launcher_color_u32(used ? theme->highlight : theme->panel, alpha), 3.0f);
        list->AddRect(a, b, launcher_color_u32(theme->border, alpha), 3.0f, 0, 1.0f);
    }
    // Draw-list shapes take no room in the layout. This reserves it, and is the item whose lower
    // edge draw_memcard_slot reads to place the buttons.
    ImGui::Dummy(ImVec2(k_save_blocks * side + (k_save_blocks - 1) * 4.0f, side));
}

// Nests two child windows: a transparent outer one that fixes the tile's size and a bordered inner
// one with the contents. Card tiles without `fill` take the second path, where the height follows
// the contents.
void save_tile(LauncherModel* m, const LauncherTheme* theme, int index, bool quick, float width, bool fill) {
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", index);
    std::snprintf(inner, sizeof inner, "mcp%d", index);
    // Meant for the outer child alone. It is popped once that child has begun, so the inner one
    // gets the theme's background, and pushed again before the end so that the colour stack is
    // level inside the child and the last pop matches on both branches.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (quick || fill) {
        const float h = quick ? k_save_quick_h : ImGui::GetContentRegionAvail().y;
        const ImGuiWindowFlags flags =
            k_nav_child | (quick ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        if (ImGui::BeginChild(outer, ImVec2(width, h), false, flags)) {
            ImGui::PopStyleColor();
            if (ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true, flags)) {
                if (quick)
                    draw_quick_mods(m, theme);
                else
                    draw_memcard_slot(m, theme, index);
            }
            ImGui::EndChild();
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        }
        // ImGui wants EndChild after each BeginChild, even one that returned false.
        ImGui::EndChild();
        ImGui::PopStyleColor();
        return;
    }
    if (launcher_compat_begin_child_auto_y(outer, width, false)) {
        ImGui::PopStyleColor();
        if (launcher_compat_begin_child_auto_y(inner, 0.0f, true)) draw_memcard_slot(m, theme, index);
        launcher_compat_end_child_auto_y();
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    }
    launcher_compat_end_child_auto_y();
    ImGui::PopStyleColor();
}

// The memory card manager's entry, only where the host gives a card service; not over a running
// game, whose cards are in use.
void save_card_manager_entry(LauncherModel* m) {
    if (!card_manager_ui::offered(m)) return;
    ImGui::BeginDisabled(m->game_running);
    // Kept in a variable so that the manager opens only after the disabled section is closed.
    const bool pressed = ImGui::Button(save_text("Open Memory Card Manager"));
    ImGui::EndDisabled();
    // Asks about the last item, the button, so no other item may come in between. Without the flag
    // a disabled button does not count as hovered.
    if (m->game_running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", save_text("Close the game before editing memory cards."));
    if (pressed) card_manager_ui::open_manager(m);
}

}  // namespace

SaveTileLayout save_tile_layout(int cards, bool quick, float avail_w, float gap) {
    SaveTileLayout out{};
    out.tiles = std::max(0, cards) + (quick ? 1 : 0);
    // With no tiles the clamps below would have an upper limit under their lower one. per_row
    // stays 0 here, so callers must check tiles before dividing by it.
    if (out.tiles == 0) return out;
    // n tiles need n widths and n - 1 gaps, hence the extra gap in the sum. With 620 available and
    // a gap of 8, 628 / 308 gives 2 columns, and a third tile goes to the next row.
    const int columns = std::clamp(static_cast<int>(std::floor((avail_w + gap) / (gap + k_save_tile_w))), 1, out.tiles);
    // Only a single column shrinks: 250 available gives one tile 250 wide.
    out.width = columns == 1 ? std::min(avail_w, k_save_tile_w) : k_save_tile_w;
    out.per_row = std::clamp(static_cast<int>(std::floor((avail_w + gap) / (gap + out.width))), 1, out.tiles);
    return out;
}

void memcard_slot_name(const char* path, int slot, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    const char* name = path ? path : "";
    // Both separators count, so "C:\cards\one.mcd" gives "one.mcd". A path that ends in a
    // separator leaves an empty name and gets the numbered one below.
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    if (*name) {
        // At most 39 characters, or fewer if the buffer is smaller. out_size is at least 1 here,
        // so the subtraction cannot wrap.
        const size_t n = std::min<size_t>({std::strlen(name), 39, out_size - 1});
        std::memcpy(out, name, n);
        out[n] = '\0';
        return;
    }
    std::snprintf(out, out_size, "%s %d", save_text("Memory Card"), slot + 1);
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme* theme, int slot) {
    // The slot indexes the settings arrays below. Leaving before PushID keeps the ID stack level.
    if (!m || !theme || slot < 0 || slot > 1) return;
    ImGui::PushID(slot);
    const bool fill = g_save_fill_h;
    const float tile_w = ImGui::GetContentRegionAvail().x;
    float pic_h = 108.0f, pic_w = 97.46f;
    if (fill) {
        // tile_w * 0.5 * 1.1081081 is the height at which the placeholder is half the tile wide;
        // 110 pixels are held back for the strip and buttons. A tile 280 wide and 400 high gives
        // min(155.1, 290) = 155.1, so about 140 wide.
        pic_h = std::clamp(std::min(tile_w * 0.5f * 1.1081081f, ImGui::GetContentRegionAvail().y - 110.0f), 92.0f, 200.0f);
        pic_w = 0.902439f * pic_h;
    }
    const ImVec2 top = ImGui::GetCursorPos();
    if (g_memcard.id && g_memcard.width > 0 && g_memcard.height > 0)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(g_memcard.id)),
                     ImVec2(pic_h * g_memcard.width / g_memcard.height, pic_h));
    else
        ImGui::Dummy(ImVec2(pic_w, pic_h));
    // The item's edge is in screen coordinates but SetCursorPos counts from the window's scrolled
    // contents, so the window position comes off and the scroll is added.
    const float right_x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() + 14.0f;

    const bool enabled = m->settings.memcard_enabled[slot] > 0;
    ImGui::SetCursorPos(ImVec2(right_x, top.y));
    // Only a copy for the checkbox; the model makes the change. `enabled` keeps its old value, so
    // colours and fading follow in the next frame.
    bool on = enabled;
    if (ImGui::Checkbox(save_text("Enabled"), &on)) launcher_model_toggle_memcard(m, slot);
    ImGui::SetCursorPos(ImVec2(right_x, top.y + ImGui::GetFrameHeight() + 10.0f));
    char name[40];
    memcard_slot_name(m->settings.memcard_path[slot], slot, name, sizeof name);
    ImGui::TextColored(launcher_color(enabled ? theme->highlight : theme->text_dim), "%s", name);
    ImGui::SetCursorPos(ImVec2(right_x, top.y + ImGui::GetFrameHeight() + 10.0f + ImGui::GetTextLineHeight() + 6.0f));
    const unsigned mask = launcher_model_memcard_blocks_used(m, slot);
    ImGui::TextColored(launcher_color(theme->text_dim), "%d / 15", save_blocks_used(mask));

    ImGui::SetCursorPos(ImVec2(top.x, top.y + pic_h + 14.0f));
    // Multiplied into the current alpha so that an outer fade still counts. This only dims a
    // switched-off slot: Browse and New still work.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    save_block_strip(theme, mask, tile_w);
    const float strip_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    // In a filled tile the gap pushes the 32 pixel buttons towards the bottom: with 100 left it is
    // 68, and it does not go under 16.
    const float gap = fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f;
    ImGui::SetCursorPosY(strip_bottom + gap);
    const float g = theme->space_sm;
    // Two buttons and the gap make up the tile: 280 with a gap of 8 gives 136 each.
    const float bw = tile_w * 0.5f - g * 0.5f;
    if (ImGui::Button(save_text("Browse"), ImVec2(bw, 32.0f))) save_browse(m, slot);
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(save_text("New"), ImVec2(bw, 32.0f))) save_new(m, slot);
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void panel_save_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    if (!save_uses_cards(m)) {
        if (launcher_compat_begin_child_auto_y("save", 0.0f, true)) {
            eyebrow_tracked("SAVES");
            draw_save_row(m, theme);
        }
        launcher_compat_end_child_auto_y();
        return;
    }
    save_card_manager_entry(m);
    // The PlayStation has two card slots; the host may offer fewer.
    const int cards = launcher_model_memcard_slot_count(m, 2);
    const bool quick = m->quick_controls;
    const float g = theme->space_sm;
    const SaveTileLayout layout = save_tile_layout(cards, quick, ImGui::GetContentRegionAvail().x, g);
    if (layout.tiles == 0) {
        g_save_fill_h = false;
        return;
    }
    // Can only switch filling off, when 180 pixels or less are left; draw_memcard_slot reads the
    // same global while the tiles are drawn.
    g_save_fill_h = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180.0f;
    const float left = ImGui::GetCursorScreenPos().x;
    float row_bottom = 0.0f;
    for (int i = 0; i < layout.tiles; ++i) {
        // The first tile starts where the cursor is, the others in its row go beside it, and a new
        // row returns to the left edge.
        if (i % layout.per_row != 0)
            ImGui::SameLine(0.0f, g);
        else if (i > 0)
            ImGui::SetCursorScreenPos(ImVec2(left, row_bottom + g));
        // Card tiles come first, so i is also the slot number; the index after the last card is
        // the Quick Mods tile.
        save_tile(m, theme, i, i >= cards, layout.width, g_save_fill_h);
        // The first tile of a row sets the bottom and the rest can only lower it on screen, so the
        // next row clears the tallest tile.
        row_bottom = i % layout.per_row == 0 ? ImGui::GetItemRectMax().y : std::max(row_bottom, ImGui::GetItemRectMax().y);
    }
}
