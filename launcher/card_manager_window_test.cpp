// The memory card manager's window, panes and dialogs in a renderer-less ImGui context over the
// test card service: layout read back from ImGui's windows, texts and their colours from the
// rendered draw data, clicks through the mouse.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/card_manager.h"
#include "launcher/card_manager_window.h"
#include "launcher/launcher_pick.h"
#include "launcher/test/card_service_test_util.h"
#include "launcher/test/launcher_frame_probe.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_imgui_text_reader.h"

namespace fs = std::filesystem;
using card_manager_ui::g_state;

namespace {

// Both slots opened on the test service: a.mcd with `a` saves, b.mcd with `b`.
void cmw_open(int a = 3, int b = 1) {
    card_test_reset();
    card_manager_ui::shutdown();
    TestCardService& svc = card_test_service();
    svc.card_files["/cards/a.mcd"] = card_test_saves("a", a);
    svc.card_files["/cards/b.mcd"] = card_test_saves("b", b);
    g_state.api = card_test_api();
    g_state.service = g_state.api->create();
    card_manager_ui::command(RECOMP_CARD_OP_OPEN, 0, 0, 0, "/cards/a.mcd", false, card_manager_ui::k_current_revision);
    card_manager_ui::command(RECOMP_CARD_OP_OPEN, 1, 0, 0, "/cards/b.mcd", false, card_manager_ui::k_current_revision);
    g_state.open = true;
}

size_t cmw_requests(u32 op) {
    size_t n = 0;
    for (const TestCardRequest& r : card_test_service().requests) n += r.op == op;
    return n;
}

// Frames of the manager window alone, each rendered so its texts can be read back.
struct CmwWindow {
    LauncherImguiContext imgui;
    std::vector<ImguiTextRun> runs;
    explicit CmwWindow(float w = 1280, float h = 860) : imgui(w, h) {}
    ~CmwWindow() { card_manager_ui::shutdown(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ImGui::NewFrame();
            card_manager_ui::draw(nullptr);
            ImGui::Render();
            runs = imgui_text_runs();
        }
    }
    const ImguiTextRun* text(const char* t, int nth = 0) const { return imgui_text_find(runs, t, nth); }
    bool has(const char* t) const { return text(t) != nullptr; }
    // A text drawn at full strength (a disabled item's label is dimmed).
    bool enabled(const char* t, int nth = 0) const {
        const ImguiTextRun* r = text(t, nth);
        return r && (r->color >> 24) == 0xFF;
    }
    void press_at(ImVec2 at, int button = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame();
        io.MouseDown[button] = true;
        frame();
        io.MouseDown[button] = false;
        frame();
    }
    // Clicks the label `t` drawn last frame; false when it was not drawn.
    bool click(const char* t, int nth = 0, int button = 0) {
        const ImguiTextRun* r = text(t, nth);
        if (!r) return false;
        press_at(r->centre(), button);
        frame();
        return true;
    }
};

ImGuiWindow* cmw_window(const char* part, int nth = 0) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::strstr(w->Name, part) && nth-- == 0) return w;
    return nullptr;
}

// The panes in window order: pane 0's child, then pane 1's.
ImGuiWindow* cmw_pane(int slot) {
    const ImGuiID id = ImHashData(&slot, sizeof slot, cmw_window("cards_canvas")->ID);
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && w->ChildId == ImHashStr("card_pane", 0, id)) return w;
    return nullptr;
}

bool utf8_whole(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (!len || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

// A text too wide is cut to whole characters plus "..."; nothing left gives "...".
TEST(CardManagerFit, CutsWholeCharacters) {
    LauncherImguiContext imgui(800, 600);
    ImGui::NewFrame();
    const float glyph = ImGui::CalcTextSize("a").x;
    struct Case {
        std::string text;
        float width;
        std::string want;  // empty: only the rules checked
    };
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string kana = "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89";
    const Case cases[] = {
        {"short", 100 * glyph, "short"},
        {"abcdefghij", 10 * glyph, "abcdefghij"},
        {"abcdefghij", 9 * glyph, "abcdef..."},
        {"abcdefghij", 3 * glyph, "..."},
        {"abcdefghij", 1 * glyph, "..."},
        {accents, 6 * glyph, ""},
        {kana, 5 * glyph, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string got = card_manager_ui::fit(c.text, c.width);
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want) << c.text << " in " << c.width;
        }
        EXPECT_TRUE(utf8_whole(got)) << "cut inside a character: " << c.text;
        if (got != c.text) {
            EXPECT_EQ(got.substr(got.size() - 3), "...");
            EXPECT_EQ(c.text.compare(0, got.size() - 3, got, 0, got.size() - 3), 0) << "a prefix";
        }
    }
    ImGui::EndFrame();
}

// A window narrower than two minimum panes scrolls its canvas; each pane keeps 280 x s of width
// and leaves the scrollbar its room. A wide window shares its width.
TEST(CardManagerWindow, NarrowWindowScrollsAndKeepsPaneWidth) {
    for (float display : {420.0f, 1280.0f}) {
        cmw_open();
        CmwWindow w(display, 700);
        w.frame(4);
        ImGuiWindow* canvas = cmw_window("cards_canvas");
        ASSERT_NE(canvas, nullptr);
        ImGuiWindow* p0 = cmw_pane(0);
        ImGuiWindow* p1 = cmw_pane(1);
        ASSERT_TRUE(p0 && p1);
        const float s = ImGui::GetFontSize() * 0.0625f;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float avail_w = canvas->ContentRegionRect.GetWidth();
        if (display < 500) {
            EXPECT_GT(canvas->ScrollMax.x, 0.0f) << "the canvas scrolls";
            EXPECT_FLOAT_EQ(p0->Size.x, std::floor(280 * s));
            EXPECT_FLOAT_EQ(p1->Size.x, std::floor(280 * s));
            EXPECT_FLOAT_EQ(p0->Size.y, canvas->ContentRegionRect.GetHeight() - style.ScrollbarSize);
        } else {
            EXPECT_EQ(canvas->ScrollMax.x, 0.0f);
            EXPECT_FLOAT_EQ(p0->Size.x, std::floor((avail_w - style.ItemSpacing.x) * 0.5f));
            EXPECT_FLOAT_EQ(p0->Size.y, canvas->ContentRegionRect.GetHeight());
        }
        EXPECT_NEAR(p1->Pos.x - (p0->Pos.x + p0->Size.x), style.ItemSpacing.x, 1.0f);
    }
}

// A narrow pane wraps the footer over several rows and the body gives way, never below 1 pixel.
TEST(CardManagerWindow, NarrowPaneWrapsTheFooter) {
    cmw_open();
    LauncherImguiFrame frame(800, 600);
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Case {
        ImVec2 size;
        int rows;
    };
    const float wide = 2000, narrow = 90;
    for (const Case c : {Case{ImVec2(wide, 400), 1}, Case{ImVec2(narrow, 400), 5}, Case{ImVec2(narrow, 60), 5}}) {
        for (int i = 0; i < 3; ++i) {
            card_manager_ui::pane(0, c.size);
            frame.next();
        }
        card_manager_ui::pane(0, c.size);
        ImGuiWindow* pane = cmw_window("card_pane");
        ImGuiWindow* body = cmw_window("card_body");
        ASSERT_TRUE(pane && body);
        const float inner = pane->ContentRegionRect.GetHeight();
        const float want = std::max(1.0f, inner - c.rows * ImGui::GetFrameHeightWithSpacing() - 2 * style.WindowPadding.y);
        EXPECT_FLOAT_EQ(body->Size.y, want) << c.size.x << " x " << c.size.y;
        if (c.size.y == 60) {
            EXPECT_FLOAT_EQ(body->Size.y, 1.0f);
        }
        frame.next();
    }
}

// A card file name too long for its pane shows as a prefix and "..."; the tooltip names the path.
TEST(CardManagerWindow, LongNameIsFitted) {
    cmw_open();
    const std::string name = "/cards/" + std::string(80, 'n') + ".mcd";
    card_test_service().card_files[name] = card_test_saves("n", 1);
    card_manager_ui::command(RECOMP_CARD_OP_OPEN, 0, 0, 0, name, false, card_manager_ui::k_current_revision);
    CmwWindow w(900, 700);
    w.frame(3);
    const ImguiTextRun* shown = nullptr;
    for (const ImguiTextRun& r : w.runs)
        if (r.text.rfind("nnnn", 0) == 0) shown = &r;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text.substr(shown->text.size() - 3), "...");
    EXPECT_LT(shown->text.size(), name.size());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = shown->centre();
    w.frame(3);
    bool tip = false;
    for (const ImguiTextRun& r : w.runs) tip |= r.text == name;
    EXPECT_TRUE(tip) << "the tooltip shows the whole path";
}

// Without a selection Export, the copy button, Delete and Details are disabled, Import is not;
// a selected save enables them all. Disabled buttons are still drawn.
TEST(CardManagerWindow, FooterFollowsTheSelection) {
    cmw_open();
    CmwWindow w;
    w.frame(3);
    for (const char* label : {"Export", "Copy to Card 2", "Delete", "Details"}) {
        EXPECT_TRUE(w.has(label)) << label;
        EXPECT_FALSE(w.enabled(label)) << label;
    }
    EXPECT_TRUE(w.enabled("Import"));
    EXPECT_FALSE(w.enabled("Save Card")) << "a clean draft";
    EXPECT_TRUE(w.enabled("Save Card As"));
    ASSERT_TRUE(w.click("a save 1"));
    EXPECT_EQ(g_state.cards[0].selected, 1);
    for (const char* label : {"Export", "Copy to Card 2", "Delete", "Details", "Import"})
        EXPECT_TRUE(w.enabled(label)) << label;
    ASSERT_TRUE(w.click("Copy to Card 2"));
    ASSERT_EQ(cmw_requests(RECOMP_CARD_OP_COPY), 1u);
    EXPECT_EQ(card_test_service().requests.back().index, 1u);
    EXPECT_TRUE(g_state.cards[1].dirty);
    w.frame();
    EXPECT_TRUE(w.has("Memory Card 2  * Unsaved changes"));
    EXPECT_TRUE(w.enabled("Save Card", 1)) << "pane 1's Save Card, now dirty";
}

// A card that fails its structure check can be looked at, not edited: no save buttons, no drag
// out of it, no drop into it, and only Details in the context menu.
TEST(CardManagerWindow, DamagedStructureIsViewOnly) {
    cmw_open(3, 2);
    card_test_service().drafts[1].structure_ok = false;
    card_test_service().drafts[1].dirty = true;
    card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "/b", false, card_manager_ui::k_current_revision);
    ASSERT_FALSE(g_state.cards[1].card.structure_ok);
    CmwWindow w;
    w.frame(3);
    EXPECT_FALSE(w.enabled("Save Card", 1));
    EXPECT_FALSE(w.enabled("Save Card As", 1));
    EXPECT_FALSE(w.enabled("Import", 1));
    ASSERT_TRUE(w.click("b save 0", 0, 1));  // right button: the context menu
    EXPECT_EQ(g_state.cards[1].selected, 0);
    EXPECT_TRUE(w.has("Delete from draft"));
    EXPECT_FALSE(w.enabled("Copy to Card 1", 1)) << "the menu's copy item";
    EXPECT_FALSE(w.enabled("Delete from draft"));
    EXPECT_TRUE(w.enabled("Details", 1)) << "the menu's Details";
    ImGui::GetIO().MousePos = ImVec2(1, 1);
    ImGui::GetIO().MouseDown[0] = true;
    w.frame(2);
    ImGui::GetIO().MouseDown[0] = false;
    w.frame(2);

    // Drags both ways: out of the damaged card, and into it.
    auto drag = [&](const char* from, const char* onto) {
        const ImguiTextRun* a = w.text(from);
        const ImguiTextRun* b = w.text(onto);
        ASSERT_TRUE(a && b);
        const ImVec2 start = a->centre(), end(b->centre().x, b->centre().y + 60);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = start;
        w.frame();
        io.MouseDown[0] = true;
        w.frame();
        for (int i = 1; i <= 6; ++i) {
            io.MousePos = ImVec2(start.x + (end.x - start.x) * i / 6, start.y + (end.y - start.y) * i / 6);
            w.frame();
        }
        io.MouseDown[0] = false;
        w.frame(2);
    };
    drag("b save 1", "a save 0");
    EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_COPY), 0u) << "no drag out of a damaged card";
    drag("a save 2", "b save 0");
    EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_COPY), 0u) << "no drop into it";
    // The same drag between sound cards copies: the drags above did reach the panes.
    card_test_service().drafts[1].structure_ok = true;
    card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "/b", false, card_manager_ui::k_current_revision);
    w.frame(2);
    drag("a save 2", "b save 0");
    ASSERT_EQ(cmw_requests(RECOMP_CARD_OP_COPY), 1u);
    EXPECT_EQ(card_test_service().requests.back().index, 2u);
    EXPECT_EQ(card_test_service().requests.back().arg, 1);
}

// A payload of the save type but not 24 bytes is ignored; 24 bytes copy.
TEST(CardManagerWindow, DropNeedsTwentyFourBytes) {
    for (int size : {23, 25, 24}) {
        cmw_open();
        CmwWindow w;
        w.frame(3);
        ImGuiWindow* body = nullptr;
        for (ImGuiWindow* win : GImGui->Windows)
            if (win->WasActive && std::strstr(win->Name, "card_body") && win->ParentWindow == cmw_pane(0)) body = win;
        ASSERT_NE(body, nullptr);
        unsigned char bytes[32] = {};
        cardview::Drag drag{1, 0, g_state.cards[1].revision};
        std::memcpy(bytes, &drag, sizeof drag);
        ImGuiIO& io = ImGui::GetIO();
        // A press on the body's background would move the window instead.
        io.ConfigWindowsMoveFromTitleBarOnly = true;
        io.MousePos = ImVec2(body->Pos.x + body->Size.x * 0.5f, body->Pos.y + body->Size.y - 10);
        for (bool down : {true, true, false}) {
            io.MouseDown[0] = down;
            ImGui::NewFrame();
            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceExtern)) {
                ImGui::SetDragDropPayload(cardview::k_drag_type, bytes, static_cast<size_t>(size));
                ImGui::EndDragDropSource();
            }
            card_manager_ui::draw(nullptr);
            ImGui::Render();
        }
        w.frame();
        EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_COPY), size == 24 ? 1u : 0u) << size;
    }
}

// The window's close button with clean drafts closes at once; with a dirty one it asks first.
TEST(CardManagerWindow, CloseButtonGoesThroughTheGuard) {
    for (bool dirty : {false, true}) {
        cmw_open();
        if (dirty) card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0);
        CmwWindow w;
        w.frame(3);
        ImGuiWindow* win = cmw_window(card_manager_ui::k_window_title);
        ASSERT_NE(win, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 close(win->Pos.x + win->Size.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                           win->Pos.y + win->TitleBarHeight() * 0.5f);
        w.press_at(close);
        if (!dirty) {
            EXPECT_FALSE(g_state.open);
            EXPECT_EQ(g_state.guard.kind, 0);
            continue;
        }
        w.frame(2);
        EXPECT_TRUE(g_state.open);
        EXPECT_EQ(g_state.guard.kind, 3);
        EXPECT_TRUE(w.has("Memory Card 1 has unsaved changes.")) << "the unsaved-changes dialog";
        EXPECT_TRUE(w.has("Memory Card 1  * Unsaved changes")) << "the window came back with its draft";
    }
}

namespace {

// A save with `frames` icon frames, frame f all of colour 0xFF000000 | (f + 1) * 0x10 (red), pixel
// 5 of each frame transparent.
void cmw_icon(cardview::Save& save, int frames) {
    save.icon_frames.assign(static_cast<size_t>(frames), {});
    for (int f = 0; f < frames; ++f)
        for (int p = 0; p < 256; ++p) {
            const uint32_t c = p == 5 ? 0x00FFFFFFu : 0xFF000000u | static_cast<uint32_t>((f + 1) * 0x10);
            std::memcpy(save.icon_frames[f].data() + p * 4, &c, 4);
        }
}

// Which of the frames' colours the last rendered frame drew, and in how many 2 x 2 cells.
int cmw_icon_frame(int frames, int* cells) {
    const ImDrawData* data = ImGui::GetDrawData();
    int seen = -1;
    *cells = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v) {
            const ImDrawVert& a = list->VtxBuffer[v];
            for (int f = 0; f < frames; ++f) {
                if (a.col != (0xFF000000u | static_cast<uint32_t>((f + 1) * 0x10))) continue;
                const ImDrawVert& c = list->VtxBuffer[v + 2];
                if (c.pos.x - a.pos.x == 2 && c.pos.y - a.pos.y == 2) {
                    seen = f;
                    ++*cells;
                    v += 3;
                }
            }
        }
    }
    return seen;
}

}  // namespace

// Two frames alternate every 0.32 s, three step every 0.22 s, one stands still; transparent
// pixels are not drawn.
TEST(CardManagerWindow, IconTiming) {
    struct Case {
        int frames;
        double time;
        int want;
    };
    const Case cases[] = {
        {2, 0.00, 0}, {2, 0.31, 0}, {2, 0.33, 1}, {2, 0.63, 1}, {2, 0.65, 0},
        {3, 0.21, 0}, {3, 0.23, 1}, {3, 0.45, 2}, {3, 0.67, 0},
        {1, 5.00, 0},
    };
    for (const Case& c : cases) {
        cmw_open(1, 0);
        CmwWindow w;
        cmw_icon(g_state.cards[0].card.saves[0], c.frames);
        w.frame(2);
        GImGui->Time = c.time - ImGui::GetIO().DeltaTime;
        w.frame();
        int cells = 0;
        EXPECT_EQ(cmw_icon_frame(c.frames, &cells), c.want) << c.frames << " frames at " << c.time;
        EXPECT_EQ(cells, 255) << "the transparent pixel is skipped";
    }
}

namespace {

// The file dialog of the dialog tests: every request answered with one card path.
cardpicker::DialogAnswer cmw_dialog(const cardpicker::DialogAsk&) {
    cardpicker::DialogAnswer a;
    a.status = cardpicker::DialogStatus::chosen;
    a.path = "/cards/new.mcd";
    return a;
}

struct CmwDialogRun {
    CmwDialogRun() { card_manager_ui::set_dialog(cmw_dialog); }
    ~CmwDialogRun() { card_manager_ui::set_dialog(nullptr); }
};

// Slot 0 dirty: slot 1's first save copied in.
void cmw_dirty0() { card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0); }

int cmw_last(const CmwWindow& w, const char* t) { return imgui_text_count(w.runs, t) - 1; }

}  // namespace

// Save Card asks first; a draft that changed after the question was asked (a save dropped in) is
// refused and nothing is written; an unchanged one is written.
TEST(CardManagerDialogs, SaveConfirmationChecksTheRevision) {
    for (bool changed : {true, false}) {
        cmw_open();
        cmw_dirty0();
        CmwWindow w;
        w.frame(3);
        ASSERT_TRUE(w.click("Save Card"));
        ASSERT_TRUE(w.has("Save Memory Card 1?"));
        EXPECT_TRUE(w.has("/cards/a.mcd"));
        if (changed) card_manager_ui::copy_entry({1, 0, g_state.cards[1].revision}, 0);
        const size_t files = card_test_service().card_files["/cards/a.mcd"].size();
        ASSERT_TRUE(w.click("Save"));
        w.frame();
        EXPECT_FALSE(w.has("Save Memory Card 1?")) << "closed either way";
        EXPECT_FALSE(g_state.save_prompt.open || g_state.save_prompt.shown);
        if (changed) {
            EXPECT_EQ(g_state.notice, "Draft changed after confirmation was opened; review and save again.");
            EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_SAVE), 0u);
            EXPECT_EQ(card_test_service().card_files["/cards/a.mcd"].size(), files) << "nothing written";
        } else {
            EXPECT_EQ(g_state.notice, "Memory Card 1 saved. Backups verified.");
            EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_SAVE), 1u);
            EXPECT_EQ(card_test_service().card_files["/cards/a.mcd"].size(), 4u);
        }
    }
}

// Cancel in the save and delete dialogs changes the request record and nothing else.
TEST(CardManagerDialogs, CancelChangesOnlyTheRequest) {
    cmw_open();
    cmw_dirty0();
    CmwWindow w;
    w.frame(3);
    const size_t requests = card_test_service().requests.size();
    const uint64_t revision = g_state.cards[0].revision;
    ASSERT_TRUE(w.click("Save Card"));
    ASSERT_TRUE(w.click("Cancel"));
    w.frame();
    EXPECT_FALSE(g_state.save_prompt.open);
    EXPECT_FALSE(w.has("Save Memory Card 1?"));
    ASSERT_TRUE(w.click("a save 2"));
    ASSERT_TRUE(w.click("Delete"));
    ASSERT_TRUE(w.has("Delete from Memory Card 1 draft?"));
    EXPECT_TRUE(w.has("BASLUS-00000a2"));
    ASSERT_TRUE(w.click("Cancel"));
    w.frame();
    EXPECT_FALSE(g_state.delete_prompt.open);
    EXPECT_FALSE(w.has("Delete from Memory Card 1 draft?"));
    EXPECT_EQ(card_test_service().requests.size(), requests);
    EXPECT_EQ(g_state.cards[0].revision, revision);
    EXPECT_EQ(g_state.cards[0].selected, 2);
    EXPECT_TRUE(g_state.open);
}

// Delete removes the save named when the dialog was armed, unless the draft changed meanwhile.
TEST(CardManagerDialogs, DeleteChecksTheRevision) {
    for (bool changed : {false, true}) {
        cmw_open();
        CmwWindow w;
        w.frame(3);
        ASSERT_TRUE(w.click("a save 1"));
        ASSERT_TRUE(w.click("Delete"));
        ASSERT_TRUE(w.has("Delete from Memory Card 1 draft?"));
        if (changed) cmw_dirty0();
        ASSERT_TRUE(w.click("Delete", cmw_last(w, "Delete")));
        w.frame();
        EXPECT_FALSE(w.has("Delete from Memory Card 1 draft?"));
        if (changed) {
            EXPECT_EQ(g_state.notice, "Save selection changed; select it again");
            EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_DELETE), 0u);
            continue;
        }
        ASSERT_EQ(cmw_requests(RECOMP_CARD_OP_DELETE), 1u);
        const TestCardRequest& r = card_test_service().requests.back();
        EXPECT_EQ(r.index, 1u);
        EXPECT_EQ(r.confirmed, 1u);
        EXPECT_EQ(g_state.notice, "Save removed from the draft. Use Save Card to write changes.");
        EXPECT_EQ(g_state.cards[0].card.saves.size(), 2u);
    }
}

// Refresh over a dirty draft asks; Keep Editing drops the refresh and keeps window and draft.
TEST(CardManagerDialogs, KeepEditingKeepsTheDraft) {
    cmw_open();
    cmw_dirty0();
    CmwWindow w;
    w.frame(3);
    const size_t opens = cmw_requests(RECOMP_CARD_OP_OPEN);
    ASSERT_TRUE(w.click("Refresh"));
    EXPECT_EQ(g_state.guard.kind, 2);
    ASSERT_TRUE(w.has("Memory Card 1 has unsaved changes."));
    ASSERT_TRUE(w.click("Keep Editing"));
    w.frame();
    EXPECT_EQ(g_state.guard.kind, 0);
    EXPECT_FALSE(w.has("Memory Card 1 has unsaved changes."));
    EXPECT_TRUE(g_state.open);
    EXPECT_TRUE(g_state.cards[0].dirty);
    EXPECT_EQ(g_state.cards[0].card.saves.size(), 4u);
    EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_OPEN), opens);
}

// Discard clears the slot's selection before the guarded close runs; a refused discard keeps
// the dialog up with the refusal in the notice line.
TEST(CardManagerDialogs, DiscardThenTheGuardedAction) {
    cmw_open();
    cmw_dirty0();
    g_state.cards[0].selected = 1;
    card_test_service().refuse[RECOMP_CARD_OP_DISCARD] = "The card file is locked";
    CmwWindow w;
    w.frame(2);
    g_state.guard = card_manager_ui::Guard{3, 0, {}, {}, false};
    card_manager_ui::continue_guard();
    w.frame(2);
    ASSERT_TRUE(w.click("Discard Changes"));
    w.frame();
    EXPECT_EQ(g_state.notice, "The card file is locked");
    EXPECT_EQ(g_state.guard.kind, 3);
    EXPECT_TRUE(w.has("Memory Card 1 has unsaved changes.")) << "still asking";
    EXPECT_EQ(g_state.cards[0].selected, 1);
    card_test_service().refuse.clear();
    ASSERT_TRUE(w.click("Discard Changes"));
    EXPECT_EQ(g_state.cards[0].selected, -1);
    EXPECT_FALSE(g_state.cards[0].dirty);
    EXPECT_FALSE(g_state.open) << "the close went ahead";
    EXPECT_EQ(card_test_service().requests.back().op, u32{RECOMP_CARD_OP_DISCARD});
    EXPECT_EQ(card_test_service().requests.back().confirmed, 1u);
}

// Save and Continue needs a card it can write in place; Save As and Continue goes through the
// file dialog, and a failure there leaves the dialog up with the notice.
TEST(CardManagerDialogs, SaveAndContinue) {
    for (bool writable : {false, true}) {
        cmw_open();
        cmw_dirty0();
        card_test_service().drafts[0].writable = writable;
        card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "/b", false,
                                 card_manager_ui::k_current_revision);
        CmwWindow w;
        w.frame(2);
        g_state.guard = card_manager_ui::Guard{3, 0, {}, {}, false};
        card_manager_ui::continue_guard();
        w.frame(2);
        ASSERT_TRUE(w.has("Save and Continue"));
        EXPECT_EQ(w.enabled("Save and Continue"), writable);
        ASSERT_TRUE(w.click("Save and Continue"));
        EXPECT_EQ(cmw_requests(RECOMP_CARD_OP_SAVE), writable ? 1u : 0u);
        EXPECT_EQ(g_state.open, !writable);
    }
    CmwDialogRun dialog;
    cmw_open();
    cmw_dirty0();
    CmwWindow w;
    w.frame(2);
    g_state.guard = card_manager_ui::Guard{3, 0, {}, {}, false};
    card_manager_ui::continue_guard();
    w.frame(2);
    card_test_service().refuse[RECOMP_CARD_OP_SAVE_AS] = "The backup folders are not set";
    ASSERT_TRUE(w.click("Save As and Continue"));
    ASSERT_TRUE(g_state.picker.pending);
    card_manager_ui::run_pending_pick();
    w.frame(2);
    EXPECT_EQ(g_state.notice, "The backup folders are not set");
    EXPECT_EQ(g_state.guard.kind, 3);
    EXPECT_TRUE(g_state.open);
    EXPECT_TRUE(w.has("Memory Card 1 has unsaved changes.")) << "still asking";
    EXPECT_TRUE(w.has("The backup folders are not set")) << "the notice line";
    card_test_service().refuse.clear();
    ASSERT_TRUE(w.click("Save As and Continue"));
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(card_test_service().requests.back().path, "/cards/new.mcd");
    EXPECT_EQ(g_state.notice, "Memory Card 1 saved. Backups verified.");
    EXPECT_FALSE(g_state.open);
    w.frame(2);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "closed although cleared between frames";
}

namespace {

// The desktop's folder dialog of the backup rows: answers `s_cmw_folder` (null: cancelled).
const char* s_cmw_folder = nullptr;
std::string s_cmw_folder_title;
int cmw_available() { return 1; }
int cmw_pick_folder(const char* title, const char*, char* buffer, size_t size) {
    s_cmw_folder_title = title ? title : "";
    if (!s_cmw_folder) return 0;
    std::snprintf(buffer, size, "%s", s_cmw_folder);
    return 1;
}
const PickNativeLayer k_cmw_layer = {cmw_available, nullptr, nullptr, cmw_pick_folder};

}  // namespace

// The backup rows show the service's folders ("Not configured" without one); a chosen folder goes
// to the service for its row, a cancel sends nothing, and a refusal lands in the notice line.
TEST(CardManagerWindow, BackupFolderRows) {
    cmw_open();
    ui_pick_set_native_layer(&k_cmw_layer);
    CmwWindow w;
    w.frame(2);
    ASSERT_TRUE(w.click("Backup locations (required before Save)"));
    EXPECT_TRUE(w.has("Primary: Not configured"));
    EXPECT_TRUE(w.has("Secondary: Not configured"));
    const size_t before = card_test_service().requests.size();
    s_cmw_folder = nullptr;
    ASSERT_TRUE(w.click("Choose backup folder", 1));
    EXPECT_EQ(s_cmw_folder_title, "Memory card backup folder");
    EXPECT_EQ(card_test_service().requests.size(), before) << "a cancel sends nothing";
    s_cmw_folder = "/backups/second";
    ASSERT_TRUE(w.click("Choose backup folder", 1));
    ASSERT_EQ(card_test_service().requests.size(), before + 1);
    const TestCardRequest& r = card_test_service().requests.back();
    EXPECT_EQ(r.op, u32{RECOMP_CARD_OP_SET_SECONDARY_BACKUP});
    EXPECT_EQ(r.path, "/backups/second");
    EXPECT_EQ(r.confirmed, 0u);
    w.frame();
    EXPECT_TRUE(w.has("Secondary: /backups/second"));
    EXPECT_TRUE(g_state.notice.empty()) << "success leaves the notice alone";
    card_test_service().refuse[RECOMP_CARD_OP_SET_PRIMARY_BACKUP] = "Both folders are on one drive";
    ASSERT_TRUE(w.click("Choose backup folder", 0));
    EXPECT_EQ(g_state.notice, "Both folders are on one drive");
    w.frame();
    EXPECT_TRUE(w.has("Primary: Not configured"));
    EXPECT_TRUE(w.has("Both folders are on one drive")) << "the notice line";
    ui_pick_set_native_layer(nullptr);
    s_cmw_folder = nullptr;
}

// A request that comes while another popup of the window is up waits for it: the details popup
// stays while a launcher close asks about a dirty draft, and the question follows its Close.
TEST(CardManagerDialogs, OnePopupAtATime) {
    cmw_open();
    cmw_dirty0();
    g_state.cards[0].selected = 0;
    g_state.details = true;
    g_state.details_slot = 0;
    CmwWindow w;
    w.frame(3);
    ASSERT_TRUE(w.has("Memory Card: 1"));
    ASSERT_TRUE(card_manager_ui::on_close_request());
    for (int i = 0; i < 4; ++i) {
        w.frame();
        EXPECT_TRUE(w.has("Memory Card: 1")) << "frame " << i;
        EXPECT_FALSE(w.has("Memory Card 1 has unsaved changes.")) << "frame " << i;
    }
    ASSERT_TRUE(w.click("Close"));
    w.frame();
    EXPECT_FALSE(w.has("Memory Card: 1"));
    EXPECT_TRUE(w.has("Memory Card 1 has unsaved changes."));
    EXPECT_EQ(g_state.guard.kind, 4);
}
