/*
 * Draws the card manager as one modal popup with Dear ImGui: a backup section, two card panes side
 * by side, a notice line and the dialogs that ask before a draft is saved, deleted from or
 * dropped. All of it reads and changes the shared `g_state`, so buttons mostly set a request there
 * or call the manager's functions, which talk to the service. The dialogs are drawn last inside
 * the same popup and pick up those requests, one popup at a time. Revisions captured when the user
 * began an action travel with it, so an action on a draft that has since changed is refused.
 * Failures end up as text in the notice.
 */
#include "launcher/card_manager_window.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "launcher/card_manager.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_pick.h"

namespace fs = std::filesystem;

namespace card_manager_ui {
namespace {

// Packed in ImGui's default order with alpha in the top byte, then blue, green and red: red 0x3C,
// green 0xA0 and blue 0x82, fully opaque.
constexpr ImU32 k_used_block = 0xFF82A03Cu;
// A title is also the popup's ID. Opening, testing and beginning a popup must use the same text at
// the same level of the ID stack, or they refer to different popups.
constexpr const char* k_details_title = "Save details";
constexpr const char* k_save_title = "Save Card confirmation";
constexpr const char* k_delete_title = "Delete save from draft";
constexpr const char* k_guard_title = "Unsaved card changes";

ImGuiID s_window_id = 0;  // the manager's popup, as the loop opened it

bool valid_slot(int32_t s) { return s == 0 || s == 1; }

// The sign is tested first, since -1 cast to unsigned would be a huge index. The size is checked
// each time because a command can shorten the list.
bool valid_selection(const cardview::View& v) {
    return v.selected >= 0 && static_cast<uint64_t>(v.selected) < v.card.saves.size();
}

// Leaves out `writable` on purpose of use: a card whose file is read-only can still be changed as
// a draft and saved under another name.
bool editable(const cardview::View& v) { return v.loaded && v.card.structure_ok; }

// Matches the width ImGui gives a button by itself, the label without any "##" part and the frame
// padding on both sides, so wrapping can be worked out before the button is drawn.
float button_width(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// A button that keeps its place when its action is not available.
bool button(const char* label, float width, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    ImGui::EndDisabled();
    return pressed && enabled;
}

// Continues the line when `width` more fits, else starts a new one.
void same_line_if_fits(float width) {
    // The cursor first moves behind the last item so that the space left there can be measured.
    // When it is too small, `NewLine` ends that line and the next item starts below.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// Copies the index, the revision and the names into the prompt, so the dialog keeps showing and
// deleting what was chosen even if the selection moves on. Nothing is sent here, and without a
// valid selection nothing is armed.
void arm_delete(int32_t slot) {
    State& s = g_state;
    const cardview::View& v = s.cards[slot];
    if (!valid_selection(v)) return;
    const cardview::Save& save = v.card.saves[static_cast<size_t>(v.selected)];
    s.delete_prompt = DeletePrompt{true, false, slot, static_cast<uint64_t>(v.selected), v.revision, save.file_name,
                                   save.title};
}

// Sets the request alone. The popup is opened later from the window's own level, because opening
// it inside a context menu or a pane would give it another ID.
void show_details(int32_t slot) {
    g_state.details = true;
    g_state.details_slot = slot;
}

std::string file_name_of(const fs::path& path) { return cardview::utf8_bytes(path.filename()); }

// Paints over the item drawn last, so it must directly follow the Refresh button, whose label
// starts with spaces to leave room. Drawing to the list adds no item, so the hover test after it
// still means the button.
void refresh_icon() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const float font = ImGui::GetFontSize();
    const float r = 0.27f * font;
    const ImVec2 c(min.x + ImGui::GetStyle().FramePadding.x + r, min.y + ImGui::GetFrameHeight() * 0.5f);
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The arc runs from -2.1 to 2.5 radians, 4.6 of the 6.28 in a full circle; the gap of about a
    // quarter turn is where the arrow head goes.
    dl->PathArcTo(c, r, -2.1f, 2.5f, 16);
    dl->PathStroke(col, 0, 1.5f);
    dl->AddTriangleFilled(ImVec2(c.x + r, c.y - r), ImVec2(c.x + r + 2.0f, c.y + 1.0f), ImVec2(c.x - 1.0f, c.y - r),
                          col);
}

// Draws a 16 x 16 icon at double size, one small square for each visible pixel. A save without
// frames shows just the background.
void icon_cell(const cardview::Save& save) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + 32, at.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
    const size_t frames = save.icon_frames.size();
    if (frames) {
        const double period = frames == 2 ? 0.32 : 0.22;
        // The frame follows from the clock, so no animation state is kept. With two frames at 1.0
        // s, 1.0 / 0.32 is 3 after truncation, and 3 % 2 shows frame 1.
        const size_t frame = static_cast<size_t>(ImGui::GetTime() / period) % frames;
        const uint8_t* px = save.icon_frames[frame].data();
        for (int p = 0; p < 256; ++p) {
            uint32_t colour;
            // Copied rather than read through a cast pointer, since the bytes need not be aligned
            // for a 32-bit value.
            std::memcpy(&colour, px + p * 4, 4);
            if ((colour >> 24) == 0) continue;
            // Pixel 37 is column 5 in row 2, so it lands 10 to the right and 4 down.
            const float x = at.x + 2.0f * static_cast<float>(p % 16), y = at.y + 2.0f * static_cast<float>(p / 16);
            dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 2, y + 2), colour);
        }
    }
    // The draw list does not move the layout, so this reserves the cell's space in the table.
    ImGui::Dummy(ImVec2(32, 32));
}

// Lists the card's saves with selection, drag source and context menu. Selecting and Details work
// on a card that cannot be edited; dragging, copying, exporting and deleting do not.
void saves_table(int32_t slot, const char* copy_label) {
    State& s = g_state;
    cardview::View& v = s.cards[slot];
    const bool can_edit = editable(v);
    // Keeps one text line free below the table for the hint that an empty card shows, but does not
    // go under 90 pixels.
    const float height = std::max(90.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
    if (!ImGui::BeginTable("saves", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY,
                           ImVec2(0, height)))
        return;
    ImGui::TableSetupColumn("Icon", ImGuiTableColumnFlags_WidthFixed, 38.0f);
    ImGui::TableSetupColumn("Save / PS1 file", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Blocks", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Blocks").x);
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    // At least 36, so the 32 pixel icon fits, and taller when two lines of text need it.
    const float row_height = std::max(36.0f, 2.0f * ImGui::GetTextLineHeightWithSpacing());
    for (size_t k = 0; k < v.card.saves.size(); ++k) {
        const cardview::Save& save = v.card.saves[k];
        // All rows use the same labels for the selectable and the menu, so the index has to keep
        // their IDs apart.
        ImGui::PushID(static_cast<int>(k));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        icon_cell(save);
        ImGui::TableSetColumnIndex(1);
        // Remembered before the selectable moves the cursor; the two text lines are painted at
        // this position afterwards.
        const ImVec2 text_at = ImGui::GetCursorScreenPos();
        const float column_width = ImGui::GetContentRegionAvail().x;
        if (ImGui::Selectable("##save", v.selected == static_cast<int32_t>(k), ImGuiSelectableFlags_SpanAllColumns,
                              ImVec2(0, row_height)))
            v.selected = static_cast<int32_t>(k);
        if (can_edit && ImGui::BeginDragDropSource()) {
            cardview::Drag drag;
            // The payload is copied as raw bytes, padding included, so the whole struct is zeroed
            // before its fields are set.
            std::memset(&drag, 0, sizeof drag);
            drag.card = slot;
            drag.index = k;
            // Ties the drag to the draft as it was when dragging; if the card changes before the
            // drop, the copy is refused.
            drag.revision = v.revision;
            ImGui::SetDragDropPayload(cardview::k_drag_type, &drag, sizeof drag);
            ImGui::TextWrapped("%s", save.title.c_str());
            ImGui::Text("Copy %zu block(s)", save.blocks.size());
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginPopupContextItem("save_actions")) {
            // The menu's actions work on the slot's selection, so a right click must select the
            // row it was made on.
            v.selected = static_cast<int32_t>(k);
            if (ImGui::MenuItem(copy_label, nullptr, false, can_edit)) copy_selected(nullptr, slot);
            if (ImGui::MenuItem("Export", nullptr, false, can_edit)) request_export(slot);
            if (ImGui::MenuItem("Delete from draft", nullptr, false, can_edit)) arm_delete(slot);
            if (ImGui::MenuItem("Details")) show_details(slot);
            ImGui::EndPopup();
        }
        // The two lines over the selectable, clipped to its cell.
        const ImVec4 clip(text_at.x, text_at.y, text_at.x + column_width, text_at.y + row_height);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const std::string title = fit(save.title, column_width);
        const std::string file = fit(save.file_name, column_width);
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), text_at, ImGui::GetColorU32(ImGuiCol_Text), title.c_str(),
                    nullptr, 0.0f, &clip);
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                    ImVec2(text_at.x, text_at.y + ImGui::GetTextLineHeightWithSpacing()),
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), file.c_str(), nullptr, 0.0f, &clip);
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", static_cast<int>(save.blocks.size()));
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// A slot with an error shows that text and nothing else, and one never loaded shows nothing. A
// loaded card gets its state, its messages, the block bar and the table, even when it is damaged.
void status_block(int32_t slot, const char* copy_label) {
    State& s = g_state;
    const cardview::View& v = s.cards[slot];
    if (!v.unavailable.empty()) {
        ImGui::TextWrapped("Unavailable: %s", v.unavailable.c_str());
        return;
    }
    if (!v.loaded) return;
    if (v.card.valid)
        ImGui::TextColored(ImVec4(0.35f, 0.85f, 0.55f, 1.0f), "%s | %d / 15 blocks free", "Valid card",
                           v.card.free_blocks);
    else
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.35f, 1.0f), "%s | %d / 15 blocks free", "Damaged card",
                           v.card.free_blocks);
    if (v.read_only) ImGui::TextDisabled("Disk file is read-only: use Save Card As.");
    for (const std::string& line : v.card.messages) ImGui::TextWrapped("%s", line.c_str());
    for (const std::string& line : v.card.extra_messages) ImGui::TextWrapped("%s", line.c_str());
    // Fifteen cells have 14 gaps of 3 pixels, which is the 42 taken off. With 342 pixels available
    // a cell is (342 - 42) / 15 = 20 wide; the limits are 2 and 22.
    const float cell = std::min(22.0f, std::max(2.0f, (ImGui::GetContentRegionAvail().x - 42.0f) / 15.0f));
    for (int i = 1; i <= 15; ++i) {
        if (i > 1) ImGui::SameLine(0.0f, 3.0f);
        // Blocks are numbered 1 to 15 for the user but stored from 0.
        const bool used = v.card.block_used[i - 1];
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + cell, at.y + cell),
                                                  used ? k_used_block : ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
        // Gives the painted cell an item, without which the hover test below would have nothing to
        // refer to.
        ImGui::Dummy(ImVec2(cell, cell));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Block %d: %s", i, used ? "Used" : "Free / deleted");
    }
    saves_table(slot, copy_label);
    if (v.card.saves.empty() && v.card.valid) ImGui::TextDisabled("No saves. Drop a save from the other card here.");
}

// Shows the two backup folders and lets the user change them. The folders belong to the service,
// not to a slot, so both commands are sent with card 0.
void backup_rows(LauncherModel* m) {
    State& s = g_state;
    ImGui::TextWrapped(
        "Choose two folders on different local drives. Opening cards creates no backups. Existing backup versions "
        "are verified and reused.");
    static const char* const k_labels[2] = {"Primary", "Secondary"};
    for (int i = 0; i < 2; ++i) {
        ImGui::PushID(i);
        // Asked again on each frame, so a changed folder shows at once. A missing service, table
        // or function, and a null or empty answer, all read as "Not configured".
        const char* dir = s.service && s.api && s.api->backup_dir ? s.api->backup_dir(s.service, i) : nullptr;
        ImGui::TextWrapped("%s: %s", k_labels[i], dir && dir[0] ? dir : "Not configured");
        if (ImGui::Button("Choose backup folder")) {
            // The callback may run after this function has returned, so it captures the row by
            // value and reaches the state through the global. A null folder changes nothing.
            ui_pick_folder(m, "Memory card backup folder", [i](const char* folder) {
                if (!folder) return;
                // Linux paths are bytes: the folder goes to the service as it came.
                try {
                    command(i == 0 ? RECOMP_CARD_OP_SET_PRIMARY_BACKUP : RECOMP_CARD_OP_SET_SECONDARY_BACKUP, 0, 0, 0,
                            fs::path(std::string(folder)), false, k_current_revision);
                } catch (const std::exception& e) {
                    g_state.notice = e.what();
                }
            });
        }
        ImGui::PopID();
    }
}

// Whether another of the window's popups is up: two at one level would close each other in turn
// every frame, so a request waits for the one shown to finish.
bool other_popup_up(const char* title) {
    // Without the any-level flag ImGui looks at the current popup level alone, so the manager's
    // own popup, one level up, does not count as another.
    return !ImGui::IsPopupOpen(title) && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

void details_popup() {
    State& s = g_state;
    if (!s.details) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The size is set just when the popup opens, which leaves the user free to resize it
    // afterwards.
    if (!ImGui::IsPopupOpen(k_details_title) && !other_popup_up(k_details_title)) {
        ImGui::OpenPopup(k_details_title);
        ImGui::SetNextWindowSize(ImVec2(std::min(display.x - 40, 700.0f), std::min(display.y - 40, 570.0f)));
    }
    // Passing the flag gives the popup a close button that clears `details` by itself.
    if (!ImGui::BeginPopupModal(k_details_title, &s.details, 0)) return;
    const int32_t slot = valid_slot(s.details_slot) ? s.details_slot : 0;
    const cardview::View& v = s.cards[slot];
    // Checked on each frame, since a command can drop the selection while the popup is up. The
    // popup then stays with its Close button and no save data.
    if (valid_slot(s.details_slot) && valid_selection(v)) {
        const cardview::Save& save = v.card.saves[static_cast<size_t>(v.selected)];
        ImGui::TextWrapped("%s", save.title.c_str());
        ImGui::Separator();
        ImGui::Text("Memory Card: %d", slot + 1);
        ImGui::TextWrapped("Path: %s", cardview::utf8_bytes(v.path).c_str());
        ImGui::Text("PS1 file: %s", save.file_name.c_str());
        ImGui::Text("Game ID: %s", save.game_id.c_str());
        ImGui::Text("Region: %s", save.region.c_str());
        ImGui::Text("Size: %zu bytes | %zu blocks | %zu icon frames", static_cast<size_t>(save.size_bytes),
                    save.blocks.size(), save.icon_frames.size());
        ImGui::Text("Structure: %s",
                    v.card.structure_ok ? "Valid chain and directory" : "Card has errors / unsupported features");
        ImGui::TextDisabled("PS1 cards do not store per-save modification dates.");
        if (ImGui::CollapsingHeader("Raw Shift-JIS title (unchanged)")) ImGui::TextWrapped("%s", save.raw_title.c_str());
    }
    if (ImGui::Button("Close")) s.details = false;
    // A modal left on the stack undrawn would block every window under it.
    if (!s.details) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Opens `title` for a request not yet shown (or whose popup went away with its parent). A width
// holds while the popup sizes itself to its contents' height.
void open_once(const char* title, bool requested, bool* shown, float width) {
    // `shown` alone is not enough: when the parent popup closes, its children go too, and the
    // request has to open its dialog again. While another dialog is up the request stays set and
    // is tried again on the next frame.
    if (requested && !(*shown && ImGui::IsPopupOpen(title)) && !other_popup_up(title)) {
        ImGui::OpenPopup(title);
        *shown = true;
    }
    if (width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
}

// Asks before a draft is written. An empty target means the slot's own file, so that path is
// shown; otherwise the chosen Save As target is.
void save_dialog() {
    State& s = g_state;
    SavePrompt& sp = s.save_prompt;
    const float display_w = ImGui::GetIO().DisplaySize.x;
    open_once(k_save_title, sp.open, &sp.shown, std::min(display_w - 32, 600.0f));
    if (!sp.shown && !sp.open) return;
    if (!ImGui::BeginPopupModal(k_save_title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int32_t card = valid_slot(sp.card) ? sp.card : 0;
    ImGui::Text("Save Memory Card %d?", card + 1);
    const fs::path& where = sp.target.empty() ? s.cards[card].path : sp.target;
    ImGui::TextWrapped("%s", cardview::utf8_bytes(where).c_str());
    ImGui::TextWrapped(
        "Write this complete card draft after validation and verified backups? Existing Save As targets are never "
        "overwritten.");
    if (ImGui::Button("Cancel")) sp.open = false;
    ImGui::SameLine();
    // Clears the prompt whether the save works or not, so the dialog closes and the outcome is
    // read in the notice.
    if (ImGui::Button("Save")) confirm_save();
    // Tested after both buttons, while still inside the popup, because `CloseCurrentPopup` acts on
    // the popup being drawn.
    if (!s.save_prompt.open) {
        s.save_prompt.shown = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Confirms the delete that `arm_delete` prepared. It changes the draft alone, and a failure is
// reported in the notice after the dialog has closed.
void delete_dialog() {
    State& s = g_state;
    DeletePrompt& dp = s.delete_prompt;
    open_once(k_delete_title, dp.open, &dp.shown, 0);
    if (!dp.shown && !dp.open) return;
    if (!ImGui::BeginPopupModal(k_delete_title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Delete from Memory Card %d draft?", dp.card + 1);
    ImGui::TextWrapped("%s\n%s", dp.title.c_str(), dp.file_name.c_str());
    ImGui::TextWrapped("The disk file stays unchanged until Save Card.");
    if (ImGui::Button("Cancel")) dp.open = false;
    ImGui::SameLine();
    if (ImGui::Button("Delete")) {
        // The request is copied and the prompt lowered before anything can throw, so a refused
        // delete does not leave the dialog open.
        const DeletePrompt request = dp;
        dp.open = false;
        try {
            // If the prompt was armed at revision 5 and the draft is now at 6, the index may mean
            // another save, so no command is sent.
            if (!valid_slot(request.card) || request.revision != s.cards[request.card].revision)
                throw std::runtime_error("Save selection changed; select it again");
            command(RECOMP_CARD_OP_DELETE, request.card, request.index, 0, fs::path(), true, request.revision);
            s.notice = "Save removed from the draft. Use Save Card to write changes.";
        } catch (const std::exception& e) {
            s.notice = e.what();
        }
    }
    if (!s.delete_prompt.open) {
        s.delete_prompt.shown = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Asks what to do with an unsaved draft that stands in the way of opening, refreshing or closing.
// The waiting action stays in `s.guard`; three buttons lead to `continue_guard`, and Keep Editing
// drops the action.
void guard_dialog() {
    State& s = g_state;
    Guard& gd = s.guard;
    const float display_w = ImGui::GetIO().DisplaySize.x;
    open_once(k_guard_title, gd.kind != 0, &gd.shown, std::min(display_w - 32, 650.0f));
    if (!gd.shown) return;
    if (!ImGui::BeginPopupModal(k_guard_title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (gd.kind != 0) {
        const int32_t g = valid_slot(gd.card) ? gd.card : 0;
        const cardview::View& v = s.cards[g];
        ImGui::Text("Memory Card %d has unsaved changes.", g + 1);
        ImGui::TextWrapped("%s", cardview::utf8_bytes(v.path).c_str());
        ImGui::TextWrapped("Save the draft before closing or opening another card?");
        if (ImGui::Button("Keep Editing")) {
            // The waiting action (and what it holds) goes now.
            Guard dropped = std::move(s.guard);
            // A fresh guard has kind 0, which makes the test at the end of this function close the
            // popup in the same frame.
            s.guard = Guard{};
        }
        ImGui::SameLine();
        if (ImGui::Button("Discard Changes")) {
            try {
                // The order matters: if the discard throws, the selection stays and the waiting
                // action does not run over a draft that still exists.
                command(RECOMP_CARD_OP_DISCARD, g, 0, 0, fs::path(), true, k_current_revision);
                s.cards[g].selected = -1;
                continue_guard();
            } catch (const std::exception& e) {
                s.notice = e.what();
            }
        }
        ImGui::SameLine();
        const bool can_save = v.loaded && v.card.structure_ok && v.writable;
        // `save_now` runs only when the button was pressed, and the guard goes on only when the
        // save worked; after a failure the dialog stays with its question.
        if (button("Save and Continue", button_width("Save and Continue"), can_save) && save_now(g, fs::path()))
            continue_guard();
        if (ImGui::Button("Save As and Continue")) {
            try {
                // This just queues the file dialog, and the guard keeps waiting meanwhile.
                // Cancelling leaves the question up; a chosen file is saved first and the guard
                // continues after that.
                pick(cardpicker::save_card_as, v.path, [g](const fs::path& chosen) {
                    State& st = g_state;
                    try {
                        command(RECOMP_CARD_OP_SAVE_AS, g, 0, 0, chosen, true, k_current_revision);
                        st.notice = "Memory Card " + std::to_string(g + 1) + " saved. Backups verified.";
                        continue_guard();
                    } catch (const std::exception& e) {
                        st.notice = e.what();
                    }
                });
            } catch (const std::exception& e) {
                s.notice = e.what();
            }
        }
    }
    // Reads the state again, because `continue_guard` may have armed the guard for the other card.
    // In that case the kind is not 0 and the popup stays up to ask about that one.
    if (s.guard.kind == 0) {
        s.guard.shown = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// Shortens a text from its end until it fits with "..." added. A text that fits comes back
// unchanged, and when not even one character fits the result is "..." alone, even if that is wider
// than asked.
std::string fit(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str(), nullptr, false).x <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        const std::string shown = cut + "...";
        if (ImGui::CalcTextSize(shown.c_str(), nullptr, false).x <= width) return shown;
        // Drop the last character: its last byte and the continuation bytes before it.
        size_t n = cut.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
        // Cuts whole UTF-8 characters. For "ab" and a three-byte character, `n` starts at 4, steps
        // back over two continuation bytes to 2, and "ab" remains.
        cut.resize(n);
    }
    return "...";
}

// Draws one card: a scrolling body with its title, file buttons and status, and a footer of
// actions below it. The body is also the place where saves from the other card are dropped.
void pane(int32_t slot, ImVec2 size) {
    if (!valid_slot(slot)) return;
    State& s = g_state;
    const char* copy_label = slot == 0 ? "Copy to Card 2" : "Copy to Card 1";
    const ImGuiStyle& style = ImGui::GetStyle();
    // Both panes use the same labels and child names, so the slot number keeps their IDs apart.
    ImGui::PushID(slot);
    ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar);
    const float w0 = ImGui::GetContentRegionAvail().x;

    // The footer's rows, known before the body takes its height.
    const char* const footer[5] = {"Export", "Import", copy_label, "Delete", "Details"};
    // Repeats the wrapping of the real buttons. With 200 pixels, buttons of 60 and a spacing of 8,
    // three take 196; the fourth would need 264 and starts row 2.
    int rows = 1;
    float x = 0;
    for (const char* label : footer) {
        const float w = button_width(label);
        if (x != 0 && x + style.ItemSpacing.x + w > w0) {
            ++rows;
            x = w;
        } else {
            x += w + (x != 0 ? style.ItemSpacing.x : 0.0f);
        }
    }
    const float footer_h = static_cast<float>(rows) * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;

    // Held at 1 or more because ImGui gives a child height of zero or below another meaning,
    // counted from the space left.
    ImGui::BeginChild("card_body", ImVec2(0, std::max(1.0f, ImGui::GetContentRegionAvail().y - footer_h)), false, 0);
    cardview::View& v = s.cards[slot];
    const bool can_edit = editable(v);
    ImGui::Text("Memory Card %d%s", slot + 1, v.dirty ? "  * Unsaved changes" : "");
    {
        const std::string name = file_name_of(v.path);
        const std::string shown = fit(name.empty() ? std::string("No card selected") : name,
                                      ImGui::GetContentRegionAvail().x);
        ImGui::TextUnformatted(shown.c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", cardview::utf8_bytes(v.path).c_str());
    }
    // `h` holds the available width; buttons are narrowed to it when the pane is smaller than
    // their label.
    const float h = ImGui::GetContentRegionAvail().x;
    if (ImGui::Button("Open Card", ImVec2(std::min(button_width("Open Card"), h), 0))) request_open(slot, nullptr);
    same_line_if_fits(button_width("   Refresh"));
    if (ImGui::Button("   Refresh")) request_refresh(slot);
    refresh_icon();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Read the card again. No backup is created.");
    {
        const float w = std::min(button_width("Save Card"), h);
        same_line_if_fits(w);
        // Needs changes to write and a file that can be written. Pressing it arms the prompt with
        // the current revision and an empty target, so the write waits for the confirmation.
        if (button("Save Card", w, v.dirty && v.loaded && v.card.structure_ok && v.writable))
            s.save_prompt = SavePrompt{true, false, slot, v.revision, fs::path()};
    }
    {
        const float w = std::min(button_width("Save Card As"), h);
        same_line_if_fits(w);
        // Offered for a card without changes or with a read-only file as well, since it writes to
        // another file.
        if (button("Save Card As", w, can_edit)) request_save(slot);
    }
    status_block(slot, copy_label);
    ImGui::EndChild();

    if (can_edit) {
        // The body child just ended is the last item.
        const ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (ImGui::BeginDragDropTargetCustom(rect, ImGui::GetID("card_body_drop"))) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(cardview::k_drag_type)) {
                // The type name matched, but the bytes are copied into a struct, so their size
                // must match too before the copy.
                if (payload->DataSize == static_cast<int>(sizeof(cardview::Drag))) {
                    cardview::Drag drag;
                    std::memcpy(&drag, payload->Data, sizeof drag);
                    copy_entry(drag, slot);
                }
            }
            ImGui::EndDragDropTarget();
        }
    }

    // The footer, wrapped where its rows were counted.
    const bool selection = valid_selection(v);
    for (int i = 0; i < 5; ++i) {
        const float w = std::min(button_width(footer[i]), w0);
        if (i > 0) same_line_if_fits(w);
        // Import needs no selection, Details needs nothing but one, and Export, Copy and Delete
        // need both a selection and an editable card.
        const bool enabled = i == 1 ? can_edit : i == 4 ? selection : selection && can_edit;
        if (!button(footer[i], w, enabled)) continue;
        switch (i) {
            case 0: request_export(slot); break;
            case 1: request_import(slot); break;
            case 2: copy_selected(nullptr, slot); break;
            case 3: arm_delete(slot); break;
            default: show_details(slot); break;
        }
    }
    ImGui::EndChild();
    ImGui::PopID();
}

// True while the manager's popup is open with nothing on top of it; any dialog or menu above makes
// the stack deeper. It reads ImGui's internal popup stack and gives false without a context or
// before the manager was first drawn.
bool only_popup() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && s_window_id && g->OpenPopupStack.Size == 1 && g->OpenPopupStack[0].PopupId == s_window_id;
}

// Call it inside the manager's popup, since the dialogs are its children. When several requests
// are set at once, the order here decides which opens first, and the others wait.
void dialogs() {
    save_dialog();
    delete_dialog();
    guard_dialog();
}

// Runs once per frame and keeps the popup in step with `s.open`: it opens the popup when the flag
// is set and closes it when the flag has gone.
void draw(LauncherModel* m) {
    State& s = g_state;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
    if (!s.open) {
        // Cleared outside a frame (a file dialog's callback): the modal goes too.
        if (ImGui::IsPopupOpen(k_window_title) && ImGui::BeginPopupModal(k_window_title, nullptr, flags)) {
            // A popup can close itself only between its begin and its end, so it is entered once
            // more for that.
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // Sizes scale with the font: 16 pixels give 1, and 24 give 1.5, so the starting width of 1280
    // becomes 1920 unless the display is smaller.
    const float sc = ImGui::GetFontSize() * 0.0625f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Taken at the same ID level as the `OpenPopup` below, so it equals the ID on the popup stack
    // that `only_popup` compares it with.
    s_window_id = ImGui::GetID(k_window_title);
    if (!ImGui::IsPopupOpen(k_window_title)) {
        ImGui::OpenPopup(k_window_title);
        ImGui::SetNextWindowSize(
            ImVec2(std::min(display.x - 24, 1280 * sc), std::min(display.y - 24, 840 * sc)));
    }
    // The minimum is limited by the display too, so it cannot exceed the maximum: on a display 500
    // wide at scale 1, both are 476.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(std::min(display.x - 24, 620 * sc), std::min(display.y - 24, 330 * sc)),
        ImVec2(display.x - 24, display.y - 24));
    bool keep_open = true;
    const bool shown = ImGui::BeginPopupModal(k_window_title, &keep_open, flags);
    if (!shown) {
        // The title bar's close button makes the begin call return false with the flag lowered.
        // Kind 3 then asks about unsaved drafts first; while `s.open` remains set, the next frame
        // opens the popup again with the question.
        if (!keep_open) {
            s.guard = Guard{3, 0, fs::path(), {}, false};
            continue_guard();
        }
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::TextWrapped("Drag or copy saves between card drafts. Disk files change only when you choose Save Card.");
    if (ImGui::CollapsingHeader("Backup locations (required before Save)")) backup_rows(m);

    const float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() -
                                               style.ItemSpacing.y);
    if (ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Two panes need 560 scaled pixels and the spacing. With 400 available, scale 1 and
        // spacing 8 the total is 568, so each pane is 280 wide, the canvas scrolls sideways, and
        // the scrollbar's height comes off the panes.
        const float total = std::max(560 * sc + style.ItemSpacing.x, avail.x);
        const float pane_h = std::max(60.0f, total > avail.x ? avail.y - style.ScrollbarSize : avail.y);
        const float pane_w = (total - style.ItemSpacing.x) * 0.5f;
        pane(0, ImVec2(pane_w, pane_h));
        ImGui::SameLine(0.0f, style.ItemSpacing.x);
        pane(1, ImVec2(pane_w, pane_h));
    }
    // Stands outside the condition because ImGui wants this call even when `BeginChild` returned
    // false.
    ImGui::EndChild();

    if (!s.notice.empty()) {
        // Shown as one shortened line, because the canvas left room for just that; the tooltip has
        // the full text.
        const std::string line = fit(s.notice, ImGui::GetContentRegionAvail().x);
        ImGui::TextUnformatted(line.c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.notice.c_str());
    }
    details_popup();
    dialogs();
    // An answer in the dialogs may have closed the manager during this frame, so the popup is
    // closed before it ends rather than on the next call.
    if (!s.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace card_manager_ui
