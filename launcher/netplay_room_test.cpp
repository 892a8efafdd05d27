// The lobby room over the fake host in a renderer-less ImGui context: rows dragged onto rows with
// the mouse and the one request each drop makes, the P2 memory card, the two layouts, the linked
// room, the BIOS line, seat swaps (ImGui's clock advanced through io.DeltaTime) and the game copy
// popup through the launcher frame's own gate.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/test/netplay_lobby_test_util.h"
#include "launcher/test/netplay_screen_test_util.h"

namespace {

using Cb = RecompLauncherCNetplayCallbacks;

// P1 Hana (the host), P2 Gus, P3 free, P4 Tia; S1 Sam, S2 free (spectator base 8).
struct SeatRows {
    // Resets the lobby's own state first, because it outlives a fixture and would carry over from
    // the test before. The draw lambda captures this, so the object has to stay where it was
    // built.
    SeatRows() {
        np_lobby_reset_for_tests();
        seats[0] = lobby_member(0, "Hana");
        seats[0].is_host = 1;
        seats[1] = lobby_member(1, "Gus");
        seats[2] = lobby_member(2, "");
        seats[3] = lobby_member(3, "Tia");
        spectators[0] = lobby_member(8, "Sam");
        spectators[0].is_spectator = 1;
        spectators[1] = lobby_member(9, "");
        // Occupancy follows the name: an empty name is a free seat, so here P3 alone is free among
        // the players. The row code reads these flags and not the name, so a test that renames a
        // seat must set its flag too.
        for (int i = 0; i < 4; ++i) seat_taken[i] = seats[i].name[0] != '\0';
        spectator_taken[0] = true;
        spectator_taken[1] = false;
        screen.draw = [this] { draw(); };
        // Answers that guest cards are allowed, so the card tooltips take their "allowed" branch
        // unless a test changes this.
        screen.host.ints["guest_cards_allowed"] = 1;
    }
    ~SeatRows() { np_lobby_reset_for_tests(); }
    // Sets the flag on one row and clears it on the others. Positions are lobby positions, not
    // array indexes: be(8) marks the first spectator, and a position no row has leaves nobody
    // marked.
    void be(int position) {  // who this player is
        for (auto& r : seats) r.is_self = r.position == position;
        for (auto& r : spectators) r.is_self = r.position == position;
    }
    void draw() {
        // Each view gives its rows, taken flags, row count, first position, spectator flag and
        // label prefix. Row 1 of the second view is therefore position 8 + 1 = 9 and is shown as
        // "S2".
        const LobbySeatView views[2] = {{seats, seat_taken, 4, 0, false, "P"}, {spectators, spectator_taken, 2, 8, true, "S"}};
        const float line_h = ImGui::GetTextLineHeight();
        for (int v = 0; v < 2; ++v) {
            if (!ImGui::BeginTable(v ? "spectators" : "players", 6)) continue;
            ImGuiTable* table = ImGui::GetCurrentTable();
            for (int r = 0; r < views[v].count; ++r) {
                draw_lobby_seat_row(screen.m.get(), screen.theme, &screen.host.table, views[v], r, views, 2, host, line_h);
                // The kick box sits 4 pixels down the row; the handle at the row's start.
                const float top = ImGui::GetItemRectMin().y - 4.0f;
                // The kick box is the last item a row draws, so its rectangle gives the row's
                // place. With the box at y 104 the row starts at 100 and the stored point is at
                // 121, the middle of a 42-pixel row; 10 pixels in from the column's edge is inside
                // the 28-pixel handle. The index is the lobby position, hence slots 8 and 9 for
                // the spectators.
                rows[views[v].first + r] = ImVec2(table->Columns[0].MinX + 10.0f, top + 21.0f);
            }
            ImGui::EndTable();
        }
    }
    // Presses at row `from`'s handle, drags to row `to` and lets go there.
    void drag(int from, int to) {
        // Draws once before reading rows, which draw() fills; without this frame the two points
        // would be unset.
        screen.frame();
        const ImVec2 a = rows[from], b = rows[to];
        screen.mouse(a.x, a.y);
        screen.frame();
        // The press comes one frame after the pointer arrives. The handle lies over the row's
        // selectable, and ImGui needs the hover settled before a press goes to the upper item.
        screen.mouse(a.x, a.y, true);
        screen.frame();
        // A small move with the button held, beyond ImGui's default drag threshold of 6 pixels,
        // turns the press into a drag while the pointer is still on the handle.
        screen.mouse(a.x + 12.0f, a.y + 3.0f, true);
        screen.frame();
        // 60 pixels right of the target's handle point is past its 28-pixel handle, over the row's
        // drop zone. The button stays down for two frames because ImGui delivers a payload on
        // release only if the target had already accepted it in the frame before.
        screen.mouse(b.x + 60.0f, b.y, true);
        screen.frame();
        screen.frame();
        screen.mouse(b.x + 60.0f, b.y);
        screen.frame();
        // Parks the pointer off the screen so that no hover or tooltip reaches the checks that
        // follow.
        screen.mouse(-100, -100);
        screen.frame();
    }
    // The requests made, in order.
    std::vector<std::string> requests() const {
        // Keeps just the calls that ask for a change of seat. Queries the row makes while drawing,
        // such as host_may_spectate, are left out, so the expected lists don't depend on how often
        // a frame asks them.
        std::vector<std::string> out;
        for (const std::string& c : screen.host.calls)
            if (c.rfind("move_member", 0) == 0 || c.rfind("request_seat", 0) == 0 || c.rfind("request_swap", 0) == 0)
                out.push_back(c);
        return out;
    }
    // The card tooltip shown anywhere along P2's name cell, else empty.
    std::string card_tooltip(int position = 1) {
        screen.frame();
        // Sweeps to the right in 4-pixel steps, finer than the 26-pixel card, so the card can't be
        // stepped over. The start is past the drag handle.
        for (float x = rows[position].x + 24.0f; x < rows[position].x + 700.0f; x += 4.0f) {
            screen.mouse(x, rows[position].y);
            // One frame moves the hover and the next one's text is read, so the tooltip belongs to
            // the current pointer position.
            screen.frame();
            const std::string text = screen.frame();
            if (has(text, "memory card") || has(text, "card is in")) {
                screen.mouse(-100, -100);
                // Keeps the point where the card was hit, for a test that wants to click it. When
                // nothing is found, cursor keeps its old value.
                cursor = ImVec2(x, rows[position].y);
                return text;
            }
        }
        screen.mouse(-100, -100);
        return {};
    }

    NpScreen screen;
    RecompLauncherCNetplayMember seats[4], spectators[2];
    bool seat_taken[4], spectator_taken[2];
    bool host = true;
    // Screen points of the drag handles, indexed by lobby position and rewritten on each draw.
    ImVec2 rows[16];
    ImVec2 cursor;
};

}  // namespace

TEST(LobbySeatRow, DropsMakeTheOneRequestTheRoomAllows) {
    struct Case {
        const char* what;
        int self;  // this player's position
        int from, to;
        std::vector<const char*> dropped;  // slots the host does not offer
        // What the fake host returns for a slot. Non-zero means refused for move_member,
        // request_swap and request_seat, but yes for host_may_spectate. The cases that list
        // nothing count on requests being accepted and on the host not being allowed to spectate.
        std::vector<std::pair<const char*, int>> answers;
        // The exact calls expected, in order. An empty list means the drop must be ignored or
        // turned down in the launcher, before the host is asked.
        std::vector<std::string> requests;
        // The expected np_status after the drop; an empty string means the drop wrote no message.
        const char* status;
    } cases[] = {
        {"host moves a guest to a free seat", 0, 1, 2, {}, {}, {"move_member(1, 2)"}, ""},
        {"host moves a guest onto a taken seat", 0, 1, 3, {}, {}, {"move_member(1, 3)"}, ""},
        {"host moves a guest into the spectators", 0, 1, 9, {}, {}, {"move_member(1, 9)"}, ""},
        {"host without move_member", 0, 1, 2, {"move_member"}, {}, {}, ""},
        {"host's move refused", 0, 1, 3, {}, {{"move_member", 1}}, {"move_member(1, 3)"}, "Could not move Gus to P4."},
        {"guest drags another player", 1, 3, 2, {}, {}, {}, ""},
        {"guest to a free seat", 1, 1, 2, {}, {}, {"request_seat(2)"}, ""},
        {"guest onto a taken seat", 1, 1, 3, {}, {}, {"request_swap(3)"}, ""},
        {"guest onto a taken seat without swaps", 1, 1, 3, {"request_swap"}, {}, {}, "P4 is taken."},
        {"guest's swap refused", 1, 1, 3, {}, {{"request_swap", 1}}, {"request_swap(3)"},
         "Could not ask Tia to swap seats."},
        {"guest's seat refused", 1, 1, 2, {}, {{"request_seat", 1}}, {"request_seat(2)"},
         "Could not move to P3 (seat refused by the host)."},
        {"guest without seat requests", 1, 1, 2, {"request_seat"}, {}, {}, "Could not move to P3 (seat refused by the host)."},
        {"guest to a free spectator row", 1, 1, 9, {}, {}, {"request_seat(9)"}, ""},
        {"host into the spectators, not allowed", 0, 0, 9, {"host_may_spectate"}, {}, {},
         "This room cannot run the match with the host in the spectator table."},
        {"host into the spectators, refused", 0, 0, 9, {}, {}, {},
         "This room cannot run the match with the host in the spectator table."},
        {"host into the spectators, allowed", 0, 0, 9, {}, {{"host_may_spectate", 1}}, {"move_member(0, 9)"}, ""},
        {"host into the spectators without move_member", 0, 0, 9, {"move_member"}, {{"host_may_spectate", 1}},
         {"request_seat(9)"}, ""},
        {"host to a free seat", 0, 0, 2, {}, {}, {"request_seat(2)"}, ""},
        {"spectating guest onto the host's seat, not allowed", 8, 8, 0, {}, {}, {},
         "This room cannot run the match with the host in the spectator table."},
        {"spectating guest onto the host's seat, allowed", 8, 8, 0, {}, {{"host_may_spectate", 1}},
         {"request_swap(0)"}, ""},
        {"self onto self", 1, 1, 1, {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so neither np_status nor the recorded calls carry over.
        SeatRows t;
        t.be(c.self);
        // Position 0 is Hana, the host, so a case played as anyone else runs with the guest's
        // rights.
        t.host = c.self == 0;
        FakeNetplayHost& host = t.screen.host;
        for (const char* slot : c.dropped) {
            // Dropping a slot leaves it null in the callback table, the state of a host that
            // doesn't offer the feature. A name without a line here would be skipped silently, so
            // a case that drops another slot needs its own line.
            if (!std::strcmp(slot, "move_member")) host.drop(&Cb::move_member);
            if (!std::strcmp(slot, "request_swap")) host.drop(&Cb::request_swap);
            if (!std::strcmp(slot, "request_seat")) host.drop(&Cb::request_seat);
            if (!std::strcmp(slot, "host_may_spectate")) host.drop(&Cb::host_may_spectate);
        }
        for (const auto& [slot, answer] : c.answers) host.ints[slot] = answer;
        t.drag(c.from, c.to);
        EXPECT_EQ(t.requests(), c.requests) << c.what;
        // The message is checked along with the requests because several refusals make no call at
        // all and show themselves just here.
        EXPECT_STREQ(t.screen.m->np_status, c.status) << c.what;
    }
}

TEST(LobbySeatRow, TheP2CardOnlyOnP2OfAPlayStationGame) {
    SeatRows t;
    t.be(0);
    // Gus's launcher can bring a card but he has none, which selects the tooltip for a capable
    // player without a card, as seen by somebody else.
    t.seats[1].card_capable = 1;
    EXPECT_TRUE(has(t.card_tooltip(1), "Gus has no slot-1 memory card to bring.")) << "P2";
    for (int other : {0, 3, 8}) {
        // Position 8 is a spectator and has no entry in seats, so index 0 stands in for it; the
        // spectator's own flag is set on the next line. With the flag set on the row under test,
        // what keeps the card away is the position and not a missing ability.
        t.seats[other == 8 ? 0 : other].card_capable = 1;
        t.spectators[0].card_capable = 1;
        EXPECT_EQ(t.card_tooltip(other), "") << other;
    }
    t.screen.m->profile = nullptr;  // not a PlayStation game
    EXPECT_EQ(t.card_tooltip(1), "");
}

TEST(LobbySeatRow, TheHostTurnsOffACardInUse) {
    SeatRows t;
    t.be(0);
    t.screen.host.ints["guest_cards_allowed"] = 1;
    RecompLauncherCNetplayMember& gus = t.seats[1];
    // All three are needed for a card in use: a launcher that can bring one, a card present, and
    // the offer made. The fourth condition, the host's permission, is set above.
    gus.card_capable = gus.has_card = gus.card_offered = 1;
    t.screen.theme.highlight = {1.0f, 0.0f, 0.0f, 1.0f};  // the palettes give both roles one colour
    const std::string tip = t.card_tooltip(1);
    EXPECT_TRUE(has(tip, "P2's memory card is in: Gus brings their slot-1 card")) << tip;
    EXPECT_TRUE(has(tip, "Click to turn it off.")) << tip;
    {
        // A card in use is drawn in the theme's active accent (its 8th colour, the "accent" member).
        t.screen.frame();
        // The theme colours are packed the way the draw list stores them, so they can be compared
        // with vertex colours directly. The outline carries the plain accent; the fill behind it
        // uses the same colour at a lower alpha and would not match.
        const ImU32 accent = launcher_color_u32(t.screen.theme.accent), title = launcher_color_u32(t.screen.theme.highlight);
        bool drawn_in_accent = false, drawn_in_title = false;
        const ImGuiWindow* w = ImGui::FindWindowByName("screen");
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < w->DrawList->VtxBuffer.Size; ++i) {
            drawn_in_accent = drawn_in_accent || w->DrawList->VtxBuffer[i].col == accent;
            drawn_in_title = drawn_in_title || w->DrawList->VtxBuffer[i].col == title;
        }
        EXPECT_TRUE(drawn_in_accent);
        EXPECT_FALSE(drawn_in_title);
    }
    // Forgets the calls made so far, so that the checks below see what the click alone caused.
    t.screen.host.calls.clear();
    t.screen.mouse(t.cursor.x, t.cursor.y);
    t.screen.frame();
    // Hover, press and release each get a frame, since an ImGui button reports its click on
    // release over the item that took the press.
    t.screen.mouse(t.cursor.x, t.cursor.y, true);
    t.screen.frame();
    t.screen.mouse(t.cursor.x, t.cursor.y);
    t.screen.frame();
    // The host's click withdraws the permission for guest cards. It must not touch Gus's offer,
    // which is his own to change, so set_card_offer stays at zero calls.
    EXPECT_EQ(t.screen.host.calls_of("set_guest_cards_allowed"), (std::vector<std::string>{"set_guest_cards_allowed(0)"}));
    EXPECT_EQ(t.screen.host.count("set_card_offer"), 0);
}

TEST(LobbySeatRow, StatusLatencyAndKickTexts) {
    SeatRows t;
    t.be(1);
    t.host = false;
    // Tia shows two things at once: a known latency and a missing file. With mods reported and a
    // file missing, her status is "Needs files" whether or not she has the game.
    t.seats[3].latency_ms = 48;
    t.seats[3].mods_reported = 1;
    t.seats[3].missing_files = 1;
    safe_copy(t.seats[3].missing_file_keys, "pkg/music");
    const std::string text = t.screen.frame();
    // Each text comes from a different row state: "Waiting" and "Open slot" from free P3, "Open
    // seat" from free S2, "Watching" from Sam.
    for (const char* part : {"P1", "Host", "Open slot", "Waiting", "Needs files", "48 ms", "Watching", "Open seat", "S2"})
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    EXPECT_TRUE(has(text, "—")) << "unknown latency reads as a dash";
    EXPECT_FALSE(has(text, "-1 ms")) << text;
}

TEST(LobbySeatRow, TheStatusTooltipNamesTheBios) {
    struct Case {
        int dazedude, scph;
        const char* tip;
    } cases[] = {{0, 0, "BIOS: SCPH-1001 (no SCPH dump)"}, {0, 1, "BIOS: SCPH-1001"}, {1, 0, "BIOS: DazeDUDE (no SCPH dump)"}};
    for (const Case& c : cases) {
        SeatRows t;
        t.be(0);
        t.seats[1].bios_reported = 1;
        t.seats[1].uses_dazedude = c.dazedude;
        t.seats[1].has_scph_bios = c.scph;
        t.screen.frame();
        std::string tip;
        // Sweeps the whole row in 8-pixel steps, since the status column's place depends on the
        // table layout, and stops at the first BIOS tooltip.
        for (float x = t.rows[1].x; x < t.rows[1].x + 1200.0f && tip.empty(); x += 8.0f) {
            t.screen.mouse(x, t.rows[1].y);
            t.screen.frame();
            const std::string text = t.screen.frame();
            const size_t at = text.find("BIOS: ");
            // Cuts the tooltip's line out of the frame's text. If no newline follows, find returns
            // npos and the length is so large that substr takes everything to the end.
            if (at != std::string::npos) tip = text.substr(at, text.find('\n', at) - at);
        }
        EXPECT_EQ(tip, c.tip);
    }
}

// ---- The room ----

namespace {

struct Room {
    // A room for up to four in which the local player is Gus, a guest. The host is given the
    // address of the vector, so members added or changed later in a test show up in the next
    // frame.
    explicit Room(float width = 1296, float height = 900) : screen(2, width, height) {
        np_lobby_reset_for_tests();
        screen.host.ints["in_lobby"] = 1;
        screen.host.ints["room_max_players"] = 4;
        lobby_offer_members(screen.host, &members);
        members = {lobby_member(0, "Hana"), lobby_member(1, "Gus")};
        members[0].is_host = 1;
        members[1].is_self = 1;
        screen.draw = [this] { draw_lobby(screen.m.get(), &screen.theme); };
    }
    ~Room() { np_lobby_reset_for_tests(); }
    ImGuiWindow* child(const char* name) {
        // Child windows get names built from the parent's name, the given one and an id, hence the
        // substring search. ImGui sets WasActive at the start of the next frame, so a child drawn
        // for the first time is found only after a second frame.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, name) && w->WasActive) return w;
        return nullptr;
    }
    NpScreen screen;
    std::vector<RecompLauncherCNetplayMember> members;
};

}  // namespace

TEST(LobbyRoom, WideAndStackedLayouts) {
    struct Case {
        float avail;
        bool wide;
    } cases[] = {{920, true}, {919, false}};
    for (const Case& c : cases) {
        // The window's padding is added on both sides so that the content area is exactly avail
        // wide. The two cases sit on either side of the switch: 920 is the narrowest wide layout,
        // 919 already stacks.
        Room r(c.avail + 2 * ImGuiStyle().WindowPadding.x);
        r.screen.frame();
        r.screen.frame();
        ImGuiWindow* seats = r.child("lobby_seats");
        ImGuiWindow* side = r.child("lobby_side");
        ASSERT_TRUE(seats && side) << c.avail;
        if (c.wide) {
            // For 920 the seats get 520, the gap 20 and the side column 380, which adds up to the
            // full width.
            EXPECT_EQ(seats->Size.x, c.avail - 400.0f);
            EXPECT_EQ(side->Size.x, 380.0f);
            EXPECT_EQ(side->Pos.x, seats->Pos.x + seats->Size.x + 20.0f) << "the side column after a 20-pixel gap";
        } else {
            EXPECT_EQ(seats->Size.x, c.avail);
            EXPECT_EQ(side->Size.x, c.avail);
            EXPECT_EQ(side->Size.y, 320.0f);
            EXPECT_GT(side->Pos.y, seats->Pos.y + seats->Size.y) << "below the seats";
        }
    }
}

// The theme's 11th colour (titles) is its "highlight" member, the 8th (the active accent) its
// "accent" member: headings in the first, the linked-lobby title in the second.
TEST(LobbyRoom, HeadingsAndTheLinkedTitleInTheirColours) {
    auto colour = [](const LauncherColor& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); };
    // Looks for a vertex of exactly this colour in the window's draw list. A null window counts as
    // not using it.
    auto uses = [](const ImGuiWindow* w, ImU32 col) {
        for (int i = 0; w && i < w->DrawList->VtxBuffer.Size; ++i)
            if (w->DrawList->VtxBuffer[i].col == col) return true;
        return false;
    };
    for (const bool linked : {false, true}) {
        Room r;
        r.screen.theme.highlight = {1.0f, 0.0f, 0.0f, 1.0f};  // the palettes give both roles one colour
        if (linked) r.screen.host.ints["room_layout"] = 1;
        r.screen.frame();
        r.screen.frame();
        const ImU32 title = colour(r.screen.theme.highlight), active = colour(r.screen.theme.accent);
        // If the two colours were equal, the checks below could not tell a heading from the linked
        // title.
        ASSERT_NE(title, active);
        ImGuiWindow* seats = r.child("lobby_seats");
        ImGuiWindow* side = r.child("lobby_side");
        ASSERT_TRUE(seats && side);
        EXPECT_TRUE(uses(seats, title)) << "PLAYERS";
        // The accent colour must show up among the seats in the linked room and be absent in the
        // ordinary one, so one line checks both directions.
        EXPECT_EQ(uses(seats, active), linked) << "PSX-Link lobby";
        EXPECT_TRUE(uses(side, title)) << "CHAT without the chat slots";
    }
}

TEST(LobbyRoom, OutOfTheRoomOnlyTheLeavingLine) {
    Room r;
    // The room is still being drawn while the host no longer reports one, which is the moment
    // between leaving and the launcher changing its view.
    r.screen.host.ints["in_lobby"] = 0;
    const std::string text = r.screen.frame();
    EXPECT_TRUE(has(text, "Leaving lobby…")) << text;
    EXPECT_FALSE(has(text, "PLAYERS")) << text;
}

TEST(LobbyRoom, LinkedRoomSaysWhenConsoleBIsEmpty) {
    Room r;
    r.screen.host.ints["room_layout"] = 1;
    std::string text = r.screen.frame();
    EXPECT_TRUE(has(text, "PSX-Link lobby")) << text;
    EXPECT_TRUE(has(text, "Console B — Players 3 & 4")) << text;
    EXPECT_TRUE(has(text, "Console B is empty")) << "seats 2 and 3 free";
    // One player at position 2 is enough for console B to count as occupied, although position 3
    // stays free.
    r.members.push_back(lobby_member(2, "Cleo"));
    text = r.screen.frame();
    EXPECT_FALSE(has(text, "Console B is empty")) << text;
}

TEST(LobbyRoom, TheBiosLine) {
    struct Case {
        int host_reported, host_original, host_dazedude, guest_reported, guest_original;
        const char* starts;
        bool error;
    } cases[] = {
        {0, 0, 0, 1, 1, "Host has selected DazeDUDE for this session.", false},
        {1, 1, 0, 1, 1, "All users agree on proprietary BIOS SCPH1001.bin for this session.", false},
        {1, 1, 0, 0, 0, "1 or more users lacks proprietary BIOS, using DazeDUDE", true},
    };
    for (const Case& c : cases) {
        Room r;
        // In the first case the host reports nothing and uses_dazedude is 0, yet the line names
        // DazeDUDE: a host with no report counts as using it, even when the guest has the
        // original. In the third the host has the original, but a guest who reported nothing is
        // enough to fall back.
        r.members[0].bios_reported = c.host_reported;
        r.members[0].has_scph_bios = c.host_original;
        r.members[0].uses_dazedude = c.host_dazedude;
        r.members[1].bios_reported = c.guest_reported;
        r.members[1].has_scph_bios = c.guest_original;
        const std::string text = r.screen.frame();
        EXPECT_TRUE(has(text, c.starts)) << text;
        EXPECT_TRUE(has(text, "Note: Save states are not cross compatible with SCPH1001 and DazeDUDE sessions")) << text;
    }
}

TEST(LobbyRoom, KeepMySeatDeclinesForThirtySeconds) {
    Room r;
    // With the game copy settled the swap question can come up.
    // GameRomNeededUntilLaterAndAgainInTheNextRoom leaves this call out and gets the game copy
    // popup.
    r.screen.make_disc_ready();
    // The request stays pending however often it is answered, so each frame meets it again. That
    // is what lets the test see both the silent declines and the question coming back.
    r.screen.host.on(&Cb::incoming_swap, [](char* name, size_t capacity, i32* position) {
        std::snprintf(name, capacity, "%s", "Rex");
        *position = 3;
        return 1;
    });
    std::string text = r.screen.frame();
    text = r.screen.frame();
    EXPECT_TRUE(has(text, "Rex wants to swap seats with you.")) << text;
    EXPECT_TRUE(has(text, "They are in P4; you would move there.")) << text;
    ASSERT_TRUE(r.screen.click("Swap seats?", "Keep my seat"));
    EXPECT_EQ(r.screen.host.calls_of("answer_swap").front(), "answer_swap(0)");
    r.screen.host.calls.clear();
    text = r.screen.frame();
    EXPECT_TRUE(has(text, "Declining seat requests for another 30 s.")) << text;
    EXPECT_FALSE(has(text, "wants to swap")) << "declined without asking";
    // One frame inside the quiet period gives one decline, sent without showing the popup.
    EXPECT_EQ(r.screen.host.calls_of("answer_swap"), (std::vector<std::string>{"answer_swap(0)"}));
    // A single frame that counts as 20 seconds. The step is then set back to 1/60, so the next
    // frame adds next to nothing and is still inside the 30 seconds.
    ImGui::GetIO().DeltaTime = 20.0f;
    r.screen.frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    text = r.screen.frame();
    EXPECT_TRUE(has(text, "Declining seat requests for another")) << "still inside the 30 s";
    // Ten more seconds, and with the ordinary frames in between the total passes 30.
    ImGui::GetIO().DeltaTime = 10.0f;
    r.screen.frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    // Drops any decline sent before the period ran out. The count of zero at the end then shows
    // that the returned question waits for the player.
    r.screen.host.calls.clear();
    r.screen.frame();
    text = r.screen.frame();
    EXPECT_TRUE(has(text, "Rex wants to swap seats with you.")) << "asked again after 30 s: " << text;
    EXPECT_EQ(r.screen.host.count("answer_swap"), 0);
}

TEST(LobbyRoom, ASwapRequestWithoutAPlaceShowsOnlyTheQuestion) {
    Room r;
    r.screen.make_disc_ready();
    // Reports a request but fills in neither name nor position, so the popup must fall back to
    // "Another player" and leave out the line about places.
    r.screen.host.on(&Cb::incoming_swap, [](char*, size_t, i32*) { return 1; });
    r.screen.frame();
    const std::string text = r.screen.frame();
    EXPECT_TRUE(has(text, "Another player wants to swap seats with you.")) << text;
    EXPECT_FALSE(has(text, "They are")) << text;
}

TEST(LobbyRoom, GameRomNeededUntilLaterAndAgainInTheNextRoom) {
    Room r;
    r.screen.m->title = "Marrowick";
    r.screen.m->setup_wizard_open = false;
    // g_th is a global that points into this test's room, so it is cleared at the end, before the
    // room and its theme go away.
    g_th = &r.screen.theme;
    // Draws the launcher's whole frame in place of the room alone, because the change of view and
    // the end of "Later" are decided there.
    r.screen.draw = [&r] { draw_ui(r.screen.m.get(), &r.screen.theme, 1280.0f); };
    std::string text = r.screen.frame();
    text = r.screen.frame();
    EXPECT_EQ(r.screen.m->view, 7) << "the launcher shows the room while the host reports one";
    EXPECT_TRUE(has(text, "Every player runs the match from their own copy of Marrowick.")) << text;
    ASSERT_TRUE(r.screen.click("Game ROM needed", "Later"));
    r.screen.frame();
    EXPECT_FALSE(has(r.screen.frame(), "Every player runs the match")) << "Later holds";
    // Leaves the settings popup marked open to prove that leaving the room closes it.
    r.screen.m->np_lobby_settings_open = true;
    r.screen.host.ints["in_lobby"] = 0;
    r.screen.frame();
    EXPECT_EQ(r.screen.m->view, 3) << "out of the room, back to the netplay view";
    EXPECT_FALSE(r.screen.m->np_lobby_settings_open);
    // Entering a room again must forget the "Later" given in the one before.
    r.screen.host.ints["in_lobby"] = 1;
    r.screen.frame();
    text = r.screen.frame();
    EXPECT_EQ(r.screen.m->view, 7);
    EXPECT_TRUE(has(text, "Every player runs the match from their own copy")) << "asked again in the next room";
    g_th = nullptr;
}
