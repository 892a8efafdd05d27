// One row of the lobby room's seat and spectator tables: the drop zone that turns a dragged row
// into the right request, the drag handle, the member with flag and menu, the P2 memory card,
// the status, the latency and the kick button.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/netplay_lobby_internal.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"
#include "launcher/recomp_emoji.h"

using namespace netplay_lobby_internal;

namespace {

// Row height in pixels, shared by the table row, the drop zone and the drag handle. The kick box
// fills it exactly: 4 above, 34 for the box, 4 below. The room tests aim at its middle, 21 pixels
// down.
constexpr float k_row_h = 42.0f;
// The type name that ties a drag source to its drop target. Both sides use this constant, so a
// payload of another type is not accepted here.
constexpr const char* k_payload = "NETPLAY_MEMBER_SLOT";
constexpr const char* k_no_host_spectator = "This room cannot run the match with the host in the spectator table.";

// What the helpers need to draw one row, built anew for each row and each frame. It holds
// references into the caller's view and theme, so it must not be kept after draw_lobby_seat_row
// returns. Here r is the row within its table and p the lobby position, view.first + r: the second
// spectator row has r 1 and p 9. The host flag is about the local player; whether the row's member
// is the host is member.is_host.
struct RowCtx {
    LauncherModel* m;
    const LauncherTheme& th;
    const RecompLauncherCNetplayCallbacks* t;
    const LobbySeatView& view;
    int r, p;
    const RecompLauncherCNetplayMember& member;
    bool taken, self, host;
};

// The format gets the name and then the number, and a format with just %s ignores the number. Text
// too long for np_status is cut off.
void sr_status(LauncherModel* m, const char* fmt, const char* a, int n = 0) {
    std::snprintf(m->np_status, sizeof m->np_status, fmt, a, n);
}

// A drop onto a seat or row: a swap with whoever sits there, else a request for it.
void sr_request(const RowCtx& c) {
    // The request slots return 0 when the request went out. Success writes nothing, so np_status
    // keeps what it had. Messages count from the row within its table while the calls take the
    // lobby position: a refusal for the second spectator row says "S2" but request_seat was given
    // 9. A missing request_seat reads the same as a refusal.
    const RecompLauncherCNetplayCallbacks* t = c.t;
    if (c.taken) {
        if (!t->request_swap)
            std::snprintf(c.m->np_status, sizeof c.m->np_status, "%s%d is taken.", c.view.prefix, c.r + 1);
        else if (t->request_swap(t->user, c.p) != 0)
            sr_status(c.m, "Could not ask %s to swap seats.", c.member.name);
    } else if (!t->request_seat || t->request_seat(t->user, c.p) != 0) {
        std::snprintf(c.m->np_status, sizeof c.m->np_status, "Could not move to %s%d (seat refused by the host).",
                      c.view.prefix, c.r + 1);
    }
}

// Calls move_member without a null check, so callers have to test the slot first; both calls in
// sr_drop do.
void sr_move(const RowCtx& c, int from, const char* name) {
    if (c.t->move_member(c.t->user, from, c.p) != 0)
        std::snprintf(c.m->np_status, sizeof c.m->np_status, "Could not move %s to %s%d.", name, c.view.prefix,
                      c.r + 1);
}

// Turns a drop of position f on this row into at most one request. Somebody else's row is a matter
// for the host; the local player's own row becomes a swap or seat request, with extra rules when
// it would put the host among the spectators.
void sr_drop(const RowCtx& c, int f, const LobbySeatView* views, int view_count) {
    const LobbySeatView* from = nullptr;
    for (int i = 0; i < view_count && !from; ++i)
        if (views[i].first <= f && f < views[i].first + views[i].count) from = &views[i];
    // A position in neither table ends the drop here. With players at 0 to 3 and spectators at 8
    // and 9, a value of 5 has no row and must not be used as an index.
    if (!from) return;
    // The payload carries a position and nothing else, so the member is whoever sits there at the
    // moment of the drop, even if the seat changed hands during the drag.
    const RecompLauncherCNetplayMember& dragged = from->members[f - from->first];
    const RecompLauncherCNetplayCallbacks* t = c.t;
    // Guests can't move others, and a host without move_member can't either; both cases end
    // without a message. A taken target makes no difference here, as the host decides what to do
    // with the member sitting there.
    if (!dragged.is_self) {
        if (c.host && f != c.p && t->move_member) sr_move(c, f, dragged.name);
        return;
    }
    if (f == c.p) return;
    // A host that doesn't offer this question counts as answering no.
    const bool may_spectate = t->host_may_spectate && t->host_may_spectate(t->user) != 0;
    // The local host's own row, going into, out of or within the spectators. If allowed,
    // move_member is preferred and the seat request is the fallback. If not, a drop on a spectator
    // row is refused with a message, while returning to a player seat is still an ordinary
    // request.
    if (c.host && (from->spectator || c.view.spectator)) {
        if (may_spectate) {
            if (t->move_member)
                sr_move(c, f, dragged.name);
            else
                sr_request(c);
        } else if (c.view.spectator) {
            safe_copy(c.m->np_status, k_no_host_spectator);
        } else {
            sr_request(c);
        }
        return;
    }
    // A swap moves both players, so a spectating guest taking the host's seat would push the host
    // into the spectators. It is stopped here, before the host is asked.
    if (!c.host && from->spectator && !c.view.spectator && c.taken && c.member.is_host && !may_spectate) {
        // The host would leave the seats for the spectator table.
        safe_copy(c.m->np_status, k_no_host_spectator);
        return;
    }
    sr_request(c);
}

// The first match wins, so the order matters: a host reads "Host" even in the spectator table, and
// a player short of both mods and files reads "Needs mods". The missing counts are ignored until
// mods_reported is set. Each return sets the colour and then gives the word through the comma
// operator.
const char* sr_status_word(const RowCtx& c, const LauncherColor** colour) {
    const RecompLauncherCNetplayMember& mb = c.member;
    const LauncherTheme& th = c.th;
    if (!c.taken) return *colour = &th.text_dim, "Waiting";
    if (mb.is_host) return *colour = &th.ok, "Host";
    if (c.view.spectator) return *colour = &th.text_dim, "Watching";
    if (mb.mods_reported && mb.missing_mods > 0) return *colour = &th.warn, "Needs mods";
    if (mb.mods_reported && mb.missing_files > 0) return *colour = &th.warn, "Needs files";
    if (mb.has_game) return *colour = &th.ok, "Connected";
    return *colour = &th.warn, "Not ready";
}

void sr_drag_handle(const RowCtx& c, const ImVec2& start) {
    const RecompLauncherCNetplayCallbacks* t = c.t;
    // The local player's own row can be dragged if at least one kind of request is possible; other
    // rows need a local host with move_member. This decides just whether a drag can start, and
    // sr_drop applies the rules for the target.
    const bool draggable =
        c.taken && ((c.self && (t->request_seat || t->request_swap || (c.host && t->move_member))) ||
                    (!c.self && c.host && t->move_member));
    // The row's selectable has already moved the cursor down, so it goes back to the cell's start
    // to lay the handle over the drop zone.
    ImGui::SetCursorScreenPos(start);
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28.0f, k_row_h));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec2 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    const ImU32 colour = launcher_color_u32(draggable ? c.th.text_dim : c.th.border);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = -1; i <= 1; ++i)
        dl->AddLine(ImVec2(mid.x - 7.0f, mid.y + 4.0f * i), ImVec2(mid.x + 7.0f, mid.y + 4.0f * i), colour, 1.5f);
    // A handle that can't be used is still drawn, in the border colour, so the columns look alike
    // in every row.
    if (!draggable) return;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        const i32 p = c.p;
        // ImGui copies the bytes, so the address of a local variable is enough. The drop side
        // checks for this same size before it reads them.
        ImGui::SetDragDropPayload(k_payload, &p, sizeof p);
        ImGui::Text("%s%d", c.view.prefix, c.r + 1);
        ImGui::SameLine(0.0f, 28.0f);
        ImGui::TextUnformatted(c.member.name);
        ImGui::SameLine(0.0f, 28.0f);
        lb_colored(c.th.ok, c.member.is_host ? "Host" : c.view.spectator ? "Watching" : "Connected");
        ImGui::EndDragDropSource();
    }
}

// The flags come from sr_card_icon and depend on one another: in_use implies that the card is
// allowed and can be brought. Testing in_use first is what leaves the allowed branch with the
// cards that are not in the match.
void sr_card_tooltip(const RowCtx& c, bool allowed, bool capable, bool can_bring, bool in_use, bool clickable) {
    const char* name = c.member.name;
    if (in_use) {
        ImGui::SetTooltip(
            "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. The "
            "host's slot-2 card is not used.%s",
            name, clickable ? "\nClick to turn it off." : "");
    } else if (allowed) {
        if (!capable)
            ImGui::SetTooltip("%s's launcher cannot bring a memory card (older build).", name);
        else if (can_bring && c.self)
            ImGui::SetTooltip(
                "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for games "
                "like Marrowick where each\nplayer duels from their own card). Click to turn it on.");
        else if (can_bring)
            ImGui::SetTooltip("%s has a memory card but has not offered it. Only %s can turn\nthat on.", name, name);
        else if (c.self)
            ImGui::SetTooltip("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
        else
            ImGui::SetTooltip("%s has no slot-1 memory card to bring.", name);
    } else if (capable) {
        ImGui::SetTooltip("Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.%s",
                          c.host ? "\nClick to allow P2's card." : "");
    } else {
        ImGui::SetTooltip("%s's launcher cannot bring a memory card (older build).", name);
    }
}

void sr_card_icon(const RowCtx& c, float name_top) {
    const RecompLauncherCNetplayCallbacks* t = c.t;
    const RecompLauncherCNetplayMember& mb = c.member;
    // A host without this query counts as allowing guest cards.
    const bool allowed = !t->guest_cards_allowed || t->guest_cards_allowed(t->user) != 0;
    const bool capable = mb.card_capable != 0;
    const bool can_bring = capable && mb.has_card;
    // Each flag narrows the one before: the launcher can bring a card, the player has one, the
    // host allows it and the player offered it.
    const bool in_use = can_bring && allowed && mb.card_offered;
    // P2 can change their own offer whenever they have a card, even while the host forbids guest
    // cards. The host can click to lift the ban or to turn off an offered card. A card that is
    // allowed but not offered does nothing on the host's click, because the offer belongs to its
    // owner.
    const bool clickable = (c.self && can_bring) || (!c.self && c.host && (!allowed || (can_bring && mb.card_offered)));
    ImGui::SameLine(0.0f, 10.0f);
    const float line_h = ImGui::GetTextLineHeight();
    ImGui::SetCursorPosY(name_top + (line_h - 18.0f) * 0.5f);
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26.0f, 18.0f));
    const bool hovered = ImGui::IsItemHovered();
    const bool hot = hovered && clickable;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    constexpr float W = 26.0f, H = 18.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 colour;
    if (in_use) {
        dl->AddRectFilled(a, b, launcher_color_u32(c.th.accent, hovered ? 0.55f : 0.35f), 0.18f * H);
        colour = launcher_color_u32(c.th.accent);
    } else if (can_bring || (!allowed && capable)) {
        colour = launcher_color_u32(hot ? c.th.text : c.th.text_dim);
    } else {
        colour = launcher_color_u32(c.th.border);
    }
    dl->AddRect(a, b, colour, 0.18f * H, 0, 1.5f);
    dl->AddRectFilled(ImVec2(a.x + 0.16f * W, a.y + 0.24f * H), ImVec2(b.x - 0.16f * W, a.y + 0.5f * H), colour,
                      0.09f * H);
    dl->AddRectFilled(ImVec2(a.x + 0.16f * W, b.y - 0.22f * H), ImVec2(a.x + 0.58f * W, b.y - 1.5f), colour);
    // The invisible button reports clicks in every state, so clickable has to be checked again
    // here.
    if (clicked && clickable) {
        if (c.self) {
            // The second argument is 1 only when the local card is known to be there, and the last
            // one reverses the current offer. The slot is not tested because draw_lobby_seat_row
            // draws the card only when it is set.
            t->set_card_offer(t->user, np_local_memcard_has_card(c.m) == 1 ? 1 : 0, mb.card_offered ? 0 : 1);
        } else if (t->set_guest_cards_allowed) {
            // For the host a clickable card is either in use, which sends 0, or forbidden, which
            // gives in_use false and sends 1.
            t->set_guest_cards_allowed(t->user, in_use ? 0 : 1);
        }
    }
    if (hovered) sr_card_tooltip(c, allowed, capable, can_bring, in_use, clickable);
}

// Called for taken rows only. The host skips both checks on the game copy. A player with missing
// mods matches neither of them and gets the BIOS line if one was reported.
void sr_status_tooltip(const RowCtx& c) {
    const RecompLauncherCNetplayMember& mb = c.member;
    if (c.view.spectator) {
        ImGui::SetTooltip("Runs the match in sync. Its controllers do not reach the game.");
    } else if (!mb.is_host && !mb.has_game && (!mb.mods_reported || (mb.missing_mods == 0 && mb.missing_files == 0))) {
        ImGui::SetTooltip("Has not selected their copy of the game yet.");
    } else if (!mb.is_host && mb.mods_reported && mb.missing_mods == 0 && mb.missing_files > 0) {
        // The string made for the labels lives until the call ends, which is enough because
        // SetTooltip formats its text at once.
        ImGui::SetTooltip("Has to select: %s", lobby_files_labels(c.m, mb.missing_file_keys).c_str());
    } else if (mb.bios_reported) {
        ImGui::SetTooltip("BIOS: %s%s", mb.uses_dazedude ? "DazeDUDE" : "SCPH-1001", mb.has_scph_bios ? "" : " (no SCPH dump)");
    }
}

// The kick glyph in display form; the font has no boot, so without an emoji glyph it is an "x".
const char* sr_kick_glyph() {
    static const char* const k_boot = "\xF0\x9F\xA5\xBE";
    // Static, so the returned pointer stays valid after the function returns; the next call
    // overwrites the text.
    static char s_shown[16];
    emoji_display(k_boot, s_shown, sizeof s_shown);
    // Text that comes back unchanged means there was no glyph to put in its place.
    return std::strcmp(s_shown, k_boot) == 0 ? "x" : s_shown;
}

void sr_kick(const RowCtx& c) {
    const RecompLauncherCNetplayCallbacks* t = c.t;
    const float cell = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorPos();
    // Centres the 34-pixel box in the cell, so a 54-pixel cell leaves 10 on each side.
    ImGui::SetCursorPos(ImVec2(at.x + (cell - 34.0f) * 0.5f, at.y + 4.0f));
    const char* glyph = sr_kick_glyph();
    const ImVec2 gs = ImGui::CalcTextSize(glyph);
    const bool live = c.taken && c.host && !c.member.is_host && t->kick_member;
    if (live) {
        if (ImGui::Button("##kick", ImVec2(34.0f, 34.0f))) t->kick_member(t->user, c.p);
    } else {
        // Takes the same space as the button, so the row keeps its layout and the rectangle read
        // below is valid in both cases.
        ImGui::Dummy(ImVec2(34.0f, 34.0f));
    }
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 g(a.x + (34.0f - gs.x) * 0.5f, a.y + (34.0f - gs.y) * 0.5f);
    if (live) {
        dl->AddText(g, launcher_color_u32(c.th.text), glyph);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Kick player");
        return;
    }
    dl->AddRect(a, b, launcher_color_u32(c.th.border), ImGui::GetStyle().FrameRounding, 0, 1.0f);
    dl->AddText(g, ImGui::GetColorU32(ImGuiCol_TextDisabled), glyph);
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    // The reasons go from general to particular, so a guest reads that only the host can kick,
    // whoever sits in the row. The last one remains for a host facing an ordinary guest when
    // kick_member is missing.
    if (!c.host)
        ImGui::SetTooltip("Only the host can kick");
    else if (!c.taken)
        ImGui::SetTooltip("%s", c.view.spectator ? "Open seat" : "Open slot");
    else if (c.member.is_host)
        ImGui::SetTooltip("Cannot kick the host");
    else
        ImGui::SetTooltip("Kick unavailable");
}

}  // namespace

void draw_lobby_seat_row(LauncherModel* m, const LauncherTheme& th, const RecompLauncherCNetplayCallbacks* t,
                         const LobbySeatView& view, int r, const LobbySeatView* views, int view_count, bool local_host,
                         float line_height) {
    const RecompLauncherCNetplayMember& mb = view.members[r];
    const bool taken = view.taken[r];
    // The values must follow the order of RowCtx's fields. The self flag also requires a taken
    // seat, so a flag left on an empty row does not make it the local player's.
    const RowCtx c{m, th, t, view, r, view.first + r, mb, taken, taken && mb.is_self != 0, local_host};
    const float pad = (k_row_h - line_height) * 0.5f;
    ImGui::TableNextRow(0, k_row_h);
    // The widgets use the same labels in each row, so the lobby position keeps their ids apart.
    ImGui::PushID(c.p);

    // 0: the drop zone across the row, then the handle over it.
    ImGui::TableSetColumnIndex(0);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Covers all columns so that a drop anywhere on the row counts. Allowing overlap lets the
    // handle, the card and the kick button drawn later still receive the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0.0f, k_row_h));
    // The drop target attaches to the last item, so this block has to come straight after the
    // selectable and before the handle.
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(k_payload)) {
            // The size is checked before the bytes are copied, and a payload of another size is
            // ignored.
            if (payload->DataSize == static_cast<int>(sizeof(i32)) && view_count > 0) {
                i32 f;
                std::memcpy(&f, payload->Data, sizeof f);
                sr_drop(c, f, views, view_count);
            }
        }
        ImGui::EndDragDropTarget();
    }
    sr_drag_handle(c, start);

    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    ImGui::Text("%s%d", view.prefix, r + 1);

    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    // Remembered for the card, which is placed after the flag, the name and the menu have moved
    // the cursor.
    const float name_top = ImGui::GetCursorPosY();
    if (taken) {
        np_draw_country_flag(th, mb.country);  // keeps the line when it draws a flag
        char shown[128];
        emoji_display(mb.name, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (!c.self) np_player_menu(m, th, mb.account_id, mb.name, nullptr);
        // A free seat has nobody to bring a card.
        if (!view.spectator && c.p == 1 && t->set_card_offer && np_local_memcard_has_card(m) != -1)
            sr_card_icon(c, name_top);
    } else {
        lb_colored(th.text_dim, view.spectator ? "Open seat" : "Open slot");
    }

    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    const LauncherColor* colour = &th.text;
    const char* word = sr_status_word(c, &colour);
    lb_colored(*colour, word);
    // The hover test refers to the status word just drawn, so nothing may be drawn between the
    // two.
    if (taken && ImGui::IsItemHovered()) sr_status_tooltip(c);

    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    // No number for a free seat, for the local player's own row or for a negative latency, which
    // stands for unknown. A latency of 0 is still shown as "0 ms".
    if (!taken || c.self || mb.latency_ms < 0)
        lb_colored(th.text_dim, "—");
    else
        ImGui::Text("%d ms", mb.latency_ms);

    ImGui::TableSetColumnIndex(5);
    // Drawn last in the row. The room tests take the row's place from this box's rectangle, so an
    // item added after it would shift the points they use.
    sr_kick(c);
    ImGui::PopID();
}
