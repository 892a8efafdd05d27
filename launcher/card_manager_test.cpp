#include "launcher/card_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/test/card_service_test_util.h"

namespace fs = std::filesystem;
using card_manager_ui::g_state;

namespace {

// The file dialog stand-in: each request answers with the next of `s_cmt_answers` (then cancels).
std::vector<cardpicker::DialogAnswer> s_cmt_answers;
std::vector<cardpicker::DialogAsk> s_cmt_asks;

// A plain function installed through `set_dialog`, so its queue and its record live at file level.
// The question is recorded before the queue is looked at, which makes a dialog count even when it
// has no answer waiting.
cardpicker::DialogAnswer cmt_dialog(const cardpicker::DialogAsk& ask) {
    s_cmt_asks.push_back(ask);
    if (s_cmt_answers.empty()) return {};
    // The answer is copied before the erase, because a reference to the front element would not
    // survive it.
    cardpicker::DialogAnswer a = s_cmt_answers.front();
    s_cmt_answers.erase(s_cmt_answers.begin());
    return a;
}

// Answers are used up in the order they were queued. One may be queued before or after the request
// it belongs to, as long as it is there when `run_pending_pick` asks.
void cmt_answer(const fs::path& path) {
    cardpicker::DialogAnswer a;
    a.status = cardpicker::DialogStatus::chosen;
    a.path = path;
    s_cmt_answers.push_back(a);
}

// A model whose host gives the test service, with card files "/cards/a.mcd" (3 saves) and
// "/cards/b.mcd" (1 save) in its two slots.
struct CardManagerFixture {
    // `g_state` and the service are shared by all tests in the process, so both are brought back
    // to a known start here. The members `svc` and `m` have their initialisers run before this
    // body, so it can use them.
    CardManagerFixture() {
        card_test_reset();
        card_manager_ui::shutdown();
        card_manager_ui::set_dialog(cmt_dialog);
        s_cmt_answers.clear();
        s_cmt_asks.clear();
        svc.card_files["/cards/a.mcd"] = card_test_saves("a", 3);
        svc.card_files["/cards/b.mcd"] = card_test_saves("b", 1);
        // This card sits in neither slot; tests choose it through the file dialog. Its two saves
        // tell it apart from a.mcd with three and b.mcd with one.
        svc.card_files["/cards/c.mcd"] = card_test_saves("c", 2);
        svc.save_files["/saves/in.mcs"] = card_test_saves("in", 1)[0];
        m->card_api = card_test_api();
        paths("/cards/a.mcd", "/cards/b.mcd");
    }
    // The body runs before the members are destroyed, so the model still exists while the manager
    // ends its service and drops what it holds.
    ~CardManagerFixture() {
        card_manager_ui::shutdown();
        card_manager_ui::set_dialog(nullptr);
    }
    // The settings hold paths in fixed arrays, so `sizeof` gives the full array size and
    // `snprintf` cuts and terminates a longer text. An empty string leaves the slot with an empty
    // path. Call it before the manager opens, which is when the paths are read.
    void paths(const char* a, const char* b) {
        std::snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "%s", a);
        std::snprintf(m->settings.memcard_path[1], sizeof m->settings.memcard_path[1], "%s", b);
    }
    // Opening sends one OPEN request for each slot. They are dropped here so that a test sees just
    // the requests it causes itself.
    void open() {
        card_manager_ui::open_manager(m.get());
        svc.requests.clear();
    }
    // Makes slot `slot` dirty: copies the other slot's first save into it.
    void make_dirty(int slot) {
        // The drag is card, index and revision; `1 - slot` names the other slot, which must hold
        // at least one save. With fresh cards, `make_dirty(1)` copies save 0 of a.mcd, so slot 1
        // goes from one save to two. The current revision is passed because the service refuses a
        // stale one.
        card_manager_ui::copy_entry({1 - slot, 0, g_state.cards[1 - slot].revision}, slot);
        // A fatal assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(g_state.cards[slot].dirty);
        svc.requests.clear();
    }
    // Needs at least one request since the list was last cleared, since `back()` on an empty
    // vector is undefined. `open` and `make_dirty` both leave the list empty.
    const TestCardRequest& last() { return svc.requests.back(); }
    TestCardService& svc = card_test_service();
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

}  // namespace

TEST(CardManagerOpen, OpensBothSlotsFromTheModelPaths) {
    CardManagerFixture f;
    // Leftover text, planted to show that a successful open clears the notice.
    g_state.notice = "old";
    card_manager_ui::open_manager(f.m.get());
    EXPECT_TRUE(g_state.open);
    EXPECT_EQ(g_state.notice, "");
    // Fatal on a mismatch, because the loop below indexes both requests.
    ASSERT_EQ(f.svc.requests.size(), 2u);
    for (int slot = 0; slot < 2; ++slot) {
        const TestCardRequest& r = f.svc.requests[slot];
        EXPECT_EQ(r.op, RECOMP_CARD_OP_OPEN);
        EXPECT_EQ(r.card, slot);
        EXPECT_EQ(r.revision, 0u) << "the slot's current revision";
        EXPECT_EQ(r.confirmed, 0u);
        EXPECT_EQ(r.path, slot ? "/cards/b.mcd" : "/cards/a.mcd");
        EXPECT_TRUE(g_state.cards[slot].loaded);
        EXPECT_EQ(g_state.cards[slot].selected, -1);
    }
    EXPECT_EQ(g_state.cards[0].card.saves.size(), 3u);
    EXPECT_EQ(g_state.cards[1].path, "/cards/b.mcd");
    EXPECT_EQ(g_state.api, f.m->card_api);

    // Open already: a second press does nothing; once closed, a new service replaces the old.
    card_manager_ui::open_manager(f.m.get());
    EXPECT_EQ(f.svc.log, "create;");
    // Lowering the flag hides the manager but leaves its service alive, which is why the next open
    // logs a destroy before its create.
    g_state.open = false;
    card_manager_ui::open_manager(f.m.get());
    EXPECT_EQ(f.svc.log, "create;destroy;create;");
    card_manager_ui::shutdown();
    // The second call finds no service left, so the log must not gain another destroy.
    card_manager_ui::shutdown();
    EXPECT_EQ(f.svc.log, "create;destroy;create;destroy;") << "destroyed once per service";
}

// No usable table, a running game or a failing create keep the manager closed; a slot that cannot
// be opened shows why and which file, while the other slot and the manager still open.
TEST(CardManagerOpen, GatesAndFailures) {
    // Each row sets up one obstacle and gives the expected outcome. `creates` counts attempts to
    // make a service: the gates stop before that with 0, while a failing create still counts as 1.
    struct Case {
        const char* what;
        int version;  // 0: no table
        bool running, create_fails;
        const char* path0;
        const char* path1;
        bool open;
        const char* notice;
        int creates;
    };
    const Case cases[] = {
        {"no table", 0, false, false, "/cards/a.mcd", "/cards/b.mcd", false, "", 0},
        {"version 2", 2, false, false, "/cards/a.mcd", "/cards/b.mcd", false, "", 0},
        {"game running", 1, true, false, "/cards/a.mcd", "/cards/b.mcd", false, "", 0},
        {"create fails", 1, false, true, "/cards/a.mcd", "/cards/b.mcd", false, "Cannot create card service", 1},
        {"slot 0 missing", 1, false, false, "/cards/none.mcd", "/cards/b.mcd", true,
         "Cannot open card image: /cards/none.mcd", 1},
        {"slot 1 empty path", 1, false, false, "/cards/a.mcd", "", true, "Cannot open card image: ", 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each row resets the service's counters and `g_state`, so rows cannot
        // affect each other.
        CardManagerFixture f;
        f.m->card_api = c.version ? card_test_api(static_cast<u32>(c.version)) : nullptr;
        f.m->game_running = c.running;
        f.svc.create_fails = c.create_fails;
        f.paths(c.path0, c.path1);
        card_manager_ui::open_manager(f.m.get());
        EXPECT_EQ(g_state.open, c.open) << c.what;
        EXPECT_EQ(g_state.notice, c.notice) << c.what;
        EXPECT_EQ(f.svc.creates, c.creates) << c.what;
        if (c.create_fails) {
            EXPECT_EQ(g_state.service, nullptr) << c.what;
        }
        // The slot checks below need an open manager; for the rows that stay closed no slot was
        // read.
        if (!c.open) continue;
        // Finds the slot that failed. "/cards/none.mcd" is not among the card files, so the answer
        // is slot 0; "/cards/a.mcd" is, so the failure must be in slot 1.
        const int bad = c.path0[0] == '/' && f.svc.card_files.count(c.path0) ? 1 : 0;
        EXPECT_FALSE(g_state.cards[bad].loaded) << c.what;
        EXPECT_EQ(g_state.cards[bad].unavailable, c.notice) << c.what;
        EXPECT_EQ(g_state.cards[bad].path, bad ? c.path1 : c.path0) << c.what;
        EXPECT_TRUE(g_state.cards[1 - bad].loaded) << c.what;
        EXPECT_EQ(f.svc.requests[bad].path, bad ? c.path1 : c.path0) << "an empty path is still sent";
    }
}

// Shutdown ends the service and resets everything; pending callbacks die uncalled.
TEST(CardManagerOpen, ShutdownResetsAndDropsCallbacks) {
    CardManagerFixture f;
    f.open();
    int called = 0;
    // From here each part of the state gets a value other than its default, so a field that
    // shutdown forgot would show in the checks below.
    g_state.cards[0].selected = 2;
    g_state.delete_prompt = {true, true, 0, 1, 5, "x", "y"};
    g_state.save_prompt = {true, false, 1, 9, "/t.mcd"};
    // Two callbacks are now waiting, one in the guard and one in the picker. Both raise the same
    // counter, so a single zero afterwards shows that neither ran.
    g_state.guard = {1, 1, "/p", [&called] { ++called; }, true};
    card_manager_ui::pick(cardpicker::open_card, "/s", [&called](const fs::path&) { ++called; });
    g_state.exit_ready = g_state.details = true;
    card_manager_ui::shutdown();
    EXPECT_EQ(called, 0);
    EXPECT_EQ(f.svc.destroys, 1);
    EXPECT_EQ(g_state.service, nullptr);
    EXPECT_EQ(g_state.api, nullptr);
    for (const cardview::View& v : g_state.cards) {
        EXPECT_EQ(v.selected, -1);
        EXPECT_FALSE(v.loaded);
        EXPECT_TRUE(v.path.empty());
    }
    // The two prompts rest at different defaults: -1 for the card of a delete, 0 for the card of a
    // save.
    EXPECT_EQ(g_state.delete_prompt.card, -1);
    EXPECT_FALSE(g_state.delete_prompt.open);
    EXPECT_EQ(g_state.save_prompt.card, 0);
    EXPECT_TRUE(g_state.save_prompt.target.empty());
    EXPECT_EQ(g_state.guard.kind, 0);
    EXPECT_FALSE(g_state.guard.then);
    EXPECT_FALSE(g_state.picker.pending);
    EXPECT_FALSE(g_state.picker.then);
    EXPECT_FALSE(g_state.exit_ready || g_state.details || g_state.open);
}

TEST(CardCommand, NoServiceAndRefusals) {
    CardManagerFixture f;
    // The exception is caught by hand rather than with `EXPECT_THROW`, because its text is checked
    // as well. The fixture has not opened the manager, so there is no service yet.
    try {
        card_manager_ui::command(RECOMP_CARD_OP_SAVE, 0, 0, 0, "", true, card_manager_ui::k_current_revision);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No card service");
    }
    EXPECT_TRUE(f.svc.requests.empty());
    EXPECT_EQ(f.svc.card_calls, 0);

    f.open();
    // Counts reads so far; the same number after the refusal proves that a failed command does not
    // touch the views.
    const int calls = f.svc.card_calls;
    f.svc.refuse[RECOMP_CARD_OP_IMPORT] = "";
    // The draft is emptied behind the manager's back. Had the refused command read it back, the
    // view would show 0 saves and not 3.
    f.svc.drafts[0].saves.clear();  // would show on a read-back
    try {
        card_manager_ui::command(RECOMP_CARD_OP_IMPORT, 0, 0, 0, "/saves/in.mcs", false,
                                 card_manager_ui::k_current_revision);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "") << "a refusal without text";
    }
    EXPECT_EQ(f.svc.card_calls, calls) << "nothing read back";
    EXPECT_EQ(g_state.cards[0].card.saves.size(), 3u);
    // A message that fills the whole buffer arrives cut, still terminated.
    f.svc.refuse[RECOMP_CARD_OP_IMPORT] = std::string(2000, 'x');
    try {
        card_manager_ui::command(RECOMP_CARD_OP_IMPORT, 0, 0, 0, "", false, card_manager_ui::k_current_revision);
    } catch (const std::runtime_error& e) {
        // 1023 characters and the terminator make up a buffer of 1024 bytes, so the other 977 of
        // the 2000 are lost.
        EXPECT_EQ(std::string(e.what()), std::string(1023, 'x'));
    }
}

// The read-back of both slots after each command.
TEST(CardCommand, ReadBackOfBothSlots) {
    CardManagerFixture f;
    f.open();
    cardview::View& a = g_state.cards[0];
    cardview::View& b = g_state.cards[1];
    // Both slots get a selection, since one command refreshes both views and must judge each
    // selection against its own card.
    b.selected = 0;
    a.selected = 0;
    // Deleting b's last save: its selection goes; a's stays on a card that still has saves.
    card_manager_ui::command(RECOMP_CARD_OP_DELETE, 1, 0, 0, "", true, b.revision);
    EXPECT_EQ(b.selected, -1);
    EXPECT_TRUE(b.card.saves.empty());
    EXPECT_TRUE(b.dirty);
    EXPECT_EQ(a.selected, 0);
    a.selected = 2;
    card_manager_ui::command(RECOMP_CARD_OP_DELETE, 0, 0, 0, "", true, a.revision);
    EXPECT_EQ(a.selected, -1) << "index 2 is past the two saves left";

    // The service's draft is changed directly, so the view learns of it only through the read-back
    // after the next accepted command. Setting a backup folder serves as that command because it
    // leaves the saves alone.
    f.svc.drafts[0].message = "Card has a broken chain";
    f.svc.drafts[0].writable = false;
    f.svc.drafts[0].saves[0].frames = 3;
    // Bit 15 lies past the fifteen blocks, which use bits 0 to 14, and must not reach `block_used`
    // or the free count.
    f.svc.extra_mask = 0x8000;
    // A stale line in the view, to show that the read-back replaces the old messages rather than
    // adding to them.
    a.card.extra_messages = {"stale"};
    card_manager_ui::command(RECOMP_CARD_OP_SET_PRIMARY_BACKUP, 0, 0, 0, "/backups/one", false,
                             card_manager_ui::k_current_revision);
    EXPECT_EQ(a.card.messages, std::vector<std::string>{"Card has a broken chain"});
    EXPECT_TRUE(a.card.extra_messages.empty());
    EXPECT_TRUE(a.read_only);
    EXPECT_FALSE(a.writable);
    // Two saves of one block each are left on the card, so 15 - 2 = 13 blocks are free.
    EXPECT_EQ(a.card.free_blocks, 13);
    EXPECT_TRUE(a.card.block_used[0] && a.card.block_used[1]);
    for (int i = 2; i < 15; ++i) EXPECT_FALSE(a.card.block_used[i]) << "bit 15 is no block: " << i;
    ASSERT_EQ(a.card.saves[0].icon_frames.size(), 3u);
    // Index 1023 is the last byte of the last frame: 16 x 16 pixels of 4 bytes make 1024, so whole
    // frames were copied.
    EXPECT_EQ(a.card.saves[0].icon_frames[2][1023], 0x42);
    EXPECT_EQ(a.card.saves[0].blocks, std::vector<uint32_t>{0u});
    EXPECT_EQ(a.card.saves[0].raw_title, f.svc.drafts[0].saves[0].raw_title);
    EXPECT_EQ(f.svc.backup[0], "/backups/one");

    // A slot the service says nothing about keeps its view; a count without records is no saves.
    f.svc.report_none[1] = true;
    f.svc.report_null_saves = true;
    const uint64_t b_rev = b.revision;
    // A number the view would take over if slot 1 were read anyway; the check below expects the
    // earlier revision instead.
    f.svc.drafts[1].revision = 777;
    card_manager_ui::command(RECOMP_CARD_OP_DISCARD, 0, 0, 0, "", true, card_manager_ui::k_current_revision);
    EXPECT_EQ(b.revision, b_rev);
    EXPECT_TRUE(a.card.saves.empty());
}

// Which revision each command carries: the slot's current one, or the one captured when the user
// began (copy, delete, export), even after a read-back changed the slot since.
TEST(CardCommand, RevisionsSent) {
    CardManagerFixture f;
    f.open();
    const uint64_t rev0 = g_state.cards[0].revision, rev1 = g_state.cards[1].revision;
    // With equal revisions the rows below could not tell which slot's number was sent.
    ASSERT_NE(rev0, rev1);
    struct Case {
        RecompCardOp op;
        int card;
        uint64_t arg_revision, sent;
    };
    // The marker for the current revision is replaced by the slot's own number, while a plain
    // value such as 41 goes out untouched. Slot 1 appears in the first row alone, so it does not
    // matter whether that open changes its revision.
    const Case cases[] = {
        {RECOMP_CARD_OP_OPEN, 1, card_manager_ui::k_current_revision, rev1},
        {RECOMP_CARD_OP_SET_SECONDARY_BACKUP, 0, card_manager_ui::k_current_revision, rev0},
        {RECOMP_CARD_OP_DELETE, 0, 41, 41},
    };
    for (const Case& c : cases) {
        // A refusal is acceptable here, since the request is recorded either way and its revision
        // is what counts.
        try {
            card_manager_ui::command(c.op, c.card, 0, 0, "/cards/b.mcd", false, c.arg_revision);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(f.last().revision, c.sent) << c.op;
    }

    // A drag taken before slot 0 changed still carries its revision; the service refuses it.
    const cardview::Drag drag{0, 1, g_state.cards[0].revision};
    card_manager_ui::command(RECOMP_CARD_OP_DELETE, 0, 2, 0, "", true, g_state.cards[0].revision);
    // Makes sure the drag is really out of date; otherwise the refusal checked below would prove
    // nothing.
    ASSERT_NE(g_state.cards[0].revision, drag.revision);
    card_manager_ui::copy_entry(drag, 1);
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_COPY);
    EXPECT_EQ(f.last().revision, drag.revision);
    EXPECT_EQ(f.last().index, 1u);
    EXPECT_EQ(f.last().arg, 1);
    EXPECT_EQ(f.last().confirmed, 0u);
    EXPECT_EQ(f.last().path, "");
    EXPECT_EQ(g_state.notice, "The card changed since the save was chosen.");

    // An export keeps the revision of the view it captured when it was asked for.
    g_state.cards[0].selected = 0;
    // Asking for an export captures the save and its revision and queues the dialog. Nothing is
    // sent until the pick runs.
    card_manager_ui::request_export(0);
    const uint64_t asked_at = g_state.cards[0].revision;
    // This import changes slot 0 between the question and the answer, so the captured revision is
    // stale by the time the file is chosen.
    card_manager_ui::command(RECOMP_CARD_OP_IMPORT, 0, 0, 0, "/saves/in.mcs", false,
                             card_manager_ui::k_current_revision);
    EXPECT_EQ(f.last().revision, asked_at) << "import: the current revision";
    cmt_answer("/out/x.mcs");
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_EXPORT);
    EXPECT_EQ(f.last().revision, asked_at);
    EXPECT_EQ(g_state.notice, "The card changed since the save was chosen.");
    EXPECT_EQ(f.svc.save_files.count("/out/x.mcs"), 0u);
}

TEST(CardSave, SaveNowSendsAndNotices) {
    CardManagerFixture f;
    f.open();
    f.make_dirty(1);
    // An empty path saves to the slot's own file with SAVE, and a path given sends SAVE_AS. Both
    // go out as confirmed.
    EXPECT_TRUE(card_manager_ui::save_now(1, ""));
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_SAVE);
    EXPECT_EQ(f.last().confirmed, 1u);
    // Notices count cards from 1, so slot 1 is shown as Memory Card 2.
    EXPECT_EQ(g_state.notice, "Memory Card 2 saved. Backups verified.");
    EXPECT_FALSE(g_state.cards[1].dirty);
    // One save from the file and one copied by `make_dirty`: the draft as a whole reached the disk
    // file.
    EXPECT_EQ(f.svc.card_files["/cards/b.mcd"].size(), 2u);

    // Slot 0 has no unsaved changes here; saving under a new name works without them.
    EXPECT_TRUE(card_manager_ui::save_now(0, "/cards/new.mcd"));
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_SAVE_AS);
    EXPECT_EQ(f.last().path, "/cards/new.mcd");
    EXPECT_EQ(f.last().confirmed, 1u);
    EXPECT_EQ(g_state.notice, "Memory Card 1 saved. Backups verified.");

    // An existing Save As target is refused by the service; nothing is read back.
    f.make_dirty(0);
    // Kept to show that a refused save leaves the view at the same revision, still dirty.
    const uint64_t rev = g_state.cards[0].revision;
    EXPECT_FALSE(card_manager_ui::save_now(0, "/cards/b.mcd"));
    EXPECT_EQ(g_state.notice, "The file already exists: /cards/b.mcd");
    EXPECT_TRUE(g_state.cards[0].dirty);
    EXPECT_EQ(g_state.cards[0].revision, rev);
}

// Save Card As asks for the target and arms the confirmation; the confirmation saves only the
// draft it was armed for.
TEST(CardSave, ConfirmationAgainstTheArmedRevision) {
    CardManagerFixture f;
    f.open();
    f.make_dirty(0);
    // Two steps separate this from a write: the pick supplies the target, and the prompt must then
    // be confirmed.
    card_manager_ui::request_save(0);
    ASSERT_TRUE(g_state.picker.pending);
    EXPECT_EQ(g_state.picker.kind, cardpicker::save_card_as);
    EXPECT_EQ(g_state.picker.start, "/cards/a.mcd");
    cmt_answer("/cards/copy.mcd");
    card_manager_ui::run_pending_pick();
    EXPECT_TRUE(g_state.save_prompt.open);
    EXPECT_FALSE(g_state.save_prompt.shown);
    EXPECT_EQ(g_state.save_prompt.card, 0);
    EXPECT_EQ(g_state.save_prompt.target, "/cards/copy.mcd");
    // The prompt remembers which draft the user was shown; `confirm_save` compares this number
    // with the slot's current one.
    EXPECT_EQ(g_state.save_prompt.revision, g_state.cards[0].revision);

    // Revision r confirmed after the draft moved to r + 1: refused, nothing written.
    f.make_dirty(0);
    card_manager_ui::confirm_save();
    EXPECT_EQ(g_state.notice, "Draft changed after confirmation was opened; review and save again.");
    EXPECT_TRUE(f.svc.requests.empty());
    EXPECT_FALSE(g_state.save_prompt.open);

    // Armed again by hand as open, shown, card, revision and target, this time with the current
    // revision, so the same confirmation goes through.
    g_state.save_prompt = {true, true, 0, g_state.cards[0].revision, "/cards/copy.mcd"};
    card_manager_ui::confirm_save();
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_SAVE_AS);
    EXPECT_EQ(g_state.notice, "Memory Card 1 saved. Backups verified.");
}

// Closing the launcher or the manager with unsaved drafts: the guard asks for slot 0, then slot 1,
// then lets the close through.
TEST(CardGuard, CloseWalksTheDirtyDrafts) {
    struct Case {
        const char* what;
        bool dirty0, dirty1;
    };
    const Case cases[] = {{"both", true, true}, {"only slot 1", false, true}, {"none", false, false}};
    for (const Case& c : cases) {
        CardManagerFixture f;
        f.open();
        if (c.dirty0) f.make_dirty(0);
        if (c.dirty1) f.make_dirty(1);
        // The manager is hidden while its drafts are still dirty, the case in which a close
        // request has to bring it back.
        g_state.open = false;
        g_state.details = true;
        // True means the close was withdrawn because a draft needs an answer first.
        const bool withdrawn = card_manager_ui::on_close_request();
        EXPECT_EQ(withdrawn, c.dirty0 || c.dirty1) << c.what;
        if (!withdrawn) {
            EXPECT_FALSE(g_state.exit_ready) << "the loop closes as usual";
            EXPECT_EQ(g_state.guard.kind, 0) << c.what;
            continue;
        }
        EXPECT_TRUE(g_state.open) << "the manager comes up to ask";
        // Kind 4 ends in `exit_ready`, the launcher closing. Kind 3, used at the end of this test,
        // closes just the manager.
        EXPECT_EQ(g_state.guard.kind, 4);
        EXPECT_EQ(g_state.guard.card, c.dirty0 ? 0 : 1) << c.what;
        // Plays the user choosing Discard for each card asked about. With both dirty the guard
        // names slot 0, moves to slot 1 once the first draft is discarded, and then sets
        // `exit_ready`; with slot 1 alone it starts there.
        for (int slot = 0; slot < 2; ++slot) {
            if (!g_state.cards[slot].dirty) continue;
            EXPECT_EQ(g_state.guard.card, slot) << c.what;
            EXPECT_FALSE(g_state.exit_ready);
            card_manager_ui::command(RECOMP_CARD_OP_DISCARD, slot, 0, 0, "", true,
                                     card_manager_ui::k_current_revision);
            card_manager_ui::continue_guard();
        }
        EXPECT_TRUE(g_state.exit_ready) << c.what;
        EXPECT_FALSE(g_state.open || g_state.details) << c.what;
        EXPECT_EQ(g_state.guard.kind, 0);
    }
    // Closing the manager window itself with nothing dirty: closed at once, the launcher stays.
    CardManagerFixture f;
    // The loop's fixtures are gone by now, so this one starts from a reset state with two
    // unchanged cards.
    f.open();
    g_state.guard = {3, 0, {}, {}, false};
    card_manager_ui::continue_guard();
    EXPECT_FALSE(g_state.open);
    EXPECT_FALSE(g_state.exit_ready);
    EXPECT_EQ(f.svc.destroys, 0) << "the service outlives the window";
}

TEST(CardGuard, RefreshReadsAgainOrAsks) {
    CardManagerFixture f;
    f.open();
    g_state.cards[0].selected = 1;
    // An unchanged card is read again at once from the same path, and its selection goes because
    // the list may be a different one.
    card_manager_ui::request_refresh(0);
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_OPEN);
    EXPECT_EQ(f.last().path, "/cards/a.mcd");
    EXPECT_EQ(g_state.cards[0].selected, -1);
    EXPECT_EQ(g_state.guard.kind, 0);

    f.make_dirty(1);
    g_state.cards[1].selected = 0;
    card_manager_ui::request_refresh(1);
    EXPECT_TRUE(f.svc.requests.empty()) << "a dirty draft asks first";
    EXPECT_EQ(g_state.guard.kind, 2);
    EXPECT_EQ(g_state.guard.card, 1);
    EXPECT_EQ(g_state.guard.path, "/cards/b.mcd");
    EXPECT_EQ(g_state.cards[1].selected, 0);

    // A failed read: the notice, the selection kept, the guard cleared with its action.
    f.svc.refuse[RECOMP_CARD_OP_OPEN] = "Card file vanished";
    // Runs the read that was waiting. Its failure must not cost the user the draft or the
    // selection.
    card_manager_ui::continue_guard();
    EXPECT_EQ(g_state.notice, "Card file vanished");
    EXPECT_EQ(g_state.cards[1].selected, 0);
    EXPECT_TRUE(g_state.cards[1].unavailable.empty()) << "the slot still holds its draft";
    EXPECT_EQ(g_state.guard.kind, 0);
}

TEST(CardCopy, SelectedAndDropped) {
    CardManagerFixture f;
    f.open();
    card_manager_ui::copy_selected(f.m.get(), 0);
    // Three saves have the indexes 0 to 2, so 3 is the first one out of range. The call before it
    // ran with -1, no selection.
    g_state.cards[0].selected = 3;
    card_manager_ui::copy_selected(f.m.get(), 0);
    EXPECT_TRUE(f.svc.requests.empty()) << "no selection, or one past the saves, sends nothing";
    EXPECT_EQ(g_state.notice, "");

    g_state.cards[1].selected = 0;
    card_manager_ui::copy_selected(f.m.get(), 1);
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_COPY);
    EXPECT_EQ(f.last().card, 1);
    EXPECT_EQ(f.last().arg, 0);
    EXPECT_EQ(f.last().index, 0u);
    EXPECT_EQ(f.last().revision, f.svc.drafts[1].revision);
    EXPECT_EQ(g_state.notice, "Save copied to the other card draft. Use Save Card to write it.");
    // Three saves of its own and the one copied in.
    EXPECT_EQ(g_state.cards[0].card.saves.size(), 4u);
    EXPECT_TRUE(g_state.cards[0].dirty);
    EXPECT_FALSE(g_state.cards[1].dirty) << "the source draft is unchanged";
}

// Copying to an empty slot asks for its card file first; the copy follows the open.
TEST(CardCopy, EmptyTargetOpensFirst) {
    for (bool open_fails : {false, true}) {
        CardManagerFixture f;
        // The service has no none.mcd, so slot 1 comes up unavailable while slot 0 loads.
        f.paths("/cards/a.mcd", "/cards/none.mcd");
        f.open();
        ASSERT_FALSE(g_state.cards[1].loaded);
        g_state.cards[0].selected = 2;
        card_manager_ui::copy_selected(f.m.get(), 0);
        // The copy sends nothing yet; it waits as the follow-up of the open dialog.
        EXPECT_TRUE(f.svc.requests.empty());
        ASSERT_TRUE(g_state.picker.pending);
        // Set after the manager opened, so it affects the chosen file alone and not the first
        // reading of slot 0.
        if (open_fails) f.svc.refuse[RECOMP_CARD_OP_OPEN] = "Not a memory card image";
        cmt_answer("/cards/c.mcd");
        card_manager_ui::run_pending_pick();
        ASSERT_EQ(s_cmt_asks.size(), 1u);
        EXPECT_EQ(s_cmt_asks[0].title, "Open Card");
        EXPECT_EQ(s_cmt_asks[0].start_folder, "/cards") << "at the empty slot's own path";
        EXPECT_EQ(s_cmt_asks[0].start_name, "none.mcd");
        ASSERT_GE(f.svc.requests.size(), 1u);
        EXPECT_EQ(f.svc.requests[0].op, RECOMP_CARD_OP_OPEN);
        EXPECT_EQ(f.svc.requests[0].card, 1);
        EXPECT_EQ(f.svc.requests[0].path, "/cards/c.mcd");
        if (open_fails) {
            EXPECT_EQ(f.svc.requests.size(), 1u) << "no copy after a failed open";
            EXPECT_EQ(g_state.notice, "Not a memory card image");
            EXPECT_EQ(g_state.cards[1].unavailable, "Not a memory card image");
            // The slot names the file that was tried, although it could not be opened.
            EXPECT_EQ(g_state.cards[1].path, "/cards/c.mcd");
            EXPECT_EQ(g_state.guard.kind, 0);
            continue;
        }
        ASSERT_EQ(f.svc.requests.size(), 2u);
        EXPECT_EQ(f.svc.requests[1].op, RECOMP_CARD_OP_COPY);
        EXPECT_EQ(f.svc.requests[1].index, 2u);
        EXPECT_EQ(f.svc.requests[1].arg, 1);
        // c.mcd has two saves and the copy adds a third; the selected index 2 survived the open in
        // between.
        EXPECT_EQ(g_state.cards[1].card.saves.size(), 3u);
        EXPECT_EQ(g_state.cards[1].selected, -1);
        EXPECT_EQ(g_state.notice, "Save copied to the other card draft. Use Save Card to write it.");
    }
}

// Open Card over a dirty draft waits for the guard; a second dialog while one waits is refused.
TEST(CardCopy, OpenOverADirtyDraftAndAPendingPick) {
    CardManagerFixture f;
    f.open();
    f.make_dirty(0);
    int ran = 0;
    // The callback is what should follow a successful open. It must wait for the dialog and then
    // for the guard.
    card_manager_ui::request_open(0, [&ran] { ++ran; });
    card_manager_ui::request_import(1);
    EXPECT_EQ(g_state.notice, "A file selection is already pending");
    EXPECT_EQ(g_state.picker.kind, cardpicker::open_card) << "the first request stays";
    cmt_answer("/cards/c.mcd");
    // The file is chosen, but slot 0 is dirty, so the path and the callback move into the guard
    // and no OPEN is sent.
    card_manager_ui::run_pending_pick();
    EXPECT_TRUE(f.svc.requests.empty());
    EXPECT_EQ(g_state.guard.kind, 1);
    EXPECT_EQ(g_state.guard.card, 0);
    EXPECT_EQ(g_state.guard.path, "/cards/c.mcd");
    EXPECT_FALSE(g_state.guard.shown);
    // The same two calls as the guard's Discard button: first the draft is thrown away, then the
    // waiting open continues.
    card_manager_ui::command(RECOMP_CARD_OP_DISCARD, 0, 0, 0, "", true, card_manager_ui::k_current_revision);
    card_manager_ui::continue_guard();
    EXPECT_EQ(f.last().path, "/cards/c.mcd");
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(g_state.cards[0].card.saves.size(), 2u);
}

TEST(CardTransfer, ExportAndImport) {
    CardManagerFixture f;
    f.open();
    g_state.cards[0].selected = 1;
    card_manager_ui::request_export(0);
    ASSERT_TRUE(g_state.picker.pending);
    EXPECT_EQ(g_state.picker.kind, cardpicker::export_save);
    // The suggested file is the card's folder, the save's own file name and the .mcs ending.
    EXPECT_EQ(g_state.picker.start, "/cards/BASLUS-00000a1.mcs");
    cmt_answer("/out/one.mcs");
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_EXPORT);
    EXPECT_EQ(f.last().index, 1u);
    EXPECT_EQ(f.last().confirmed, 0u);
    EXPECT_EQ(f.svc.save_files["/out/one.mcs"].title, "a save 1");
    EXPECT_EQ(g_state.notice, "MCS exported. No card changed and no backup created.");
    EXPECT_FALSE(g_state.cards[0].dirty);

    card_manager_ui::request_import(1);
    EXPECT_EQ(g_state.picker.kind, cardpicker::import_save);
    EXPECT_EQ(g_state.picker.start, "/cards");
    cmt_answer("/out/one.mcs");
    // Read before the pick runs, because the import itself changes the draft.
    const uint64_t rev1 = g_state.cards[1].revision;
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(s_cmt_asks.back().title, "Import PS1 save");
    EXPECT_EQ(f.last().op, RECOMP_CARD_OP_IMPORT);
    EXPECT_EQ(f.last().card, 1);
    EXPECT_EQ(f.last().revision, rev1);
    EXPECT_EQ(g_state.notice, "Save imported into the draft. Use Save Card to write changes.");
    ASSERT_EQ(g_state.cards[1].card.saves.size(), 2u);
    EXPECT_TRUE(g_state.cards[1].dirty);

    // A file the service refuses: its message, not the success notice.
    cmt_answer("/out/none.mcs");
    card_manager_ui::request_import(1);
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(g_state.notice, "Not a PS1 single save: /out/none.mcs");
}

// Save names are card bytes: one that is not UTF-8 names no file; a "/" cannot leave the folder.
TEST(CardTransfer, ExportNames) {
    CardManagerFixture f;
    // The names are changed before the manager opens, since opening copies the card's saves into
    // the draft.
    f.svc.card_files["/cards/a.mcd"][0].file_name = "BA\xff\xfe";
    f.svc.card_files["/cards/a.mcd"][1].file_name = "../../etc/x";
    f.open();
    g_state.cards[0].selected = 0;
    card_manager_ui::request_export(0);
    EXPECT_EQ(g_state.notice, "This save's name cannot be used as a file name.");
    EXPECT_FALSE(g_state.picker.pending);
    g_state.cards[0].selected = 1;
    card_manager_ui::request_export(0);
    // Each "/" becomes "_" and the dots stay, so "../../etc/x" turns into ".._.._etc_x", a single
    // name inside the card's folder.
    EXPECT_EQ(g_state.picker.start, "/cards/.._.._etc_x.mcs");
}

TEST(CardPick, PendingRequestRuns) {
    CardManagerFixture f;
    int calls = 0;
    fs::path got;
    // Counts its calls and keeps the path, so the test can tell a callback that was not run from
    // one given the wrong file.
    auto remember = [&](const fs::path& p) {
        ++calls;
        got = p;
    };
    card_manager_ui::pick(cardpicker::import_save, "/a", remember);
    // `pick` itself throws while another request waits. The request functions turn that into a
    // notice, as the import over a pending open shows.
    EXPECT_THROW(card_manager_ui::pick(cardpicker::open_card, "/b", remember), std::runtime_error);
    EXPECT_EQ(g_state.picker.start, "/a") << "the first request stays";

    // Cancel: nothing happens, the request is gone.
    g_state.notice = "kept";
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(g_state.notice, "kept");
    EXPECT_FALSE(g_state.picker.pending);
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(s_cmt_asks.size(), 1u) << "nothing pending, no dialog";

    cardpicker::DialogAnswer failed;
    failed.status = cardpicker::DialogStatus::failed;
    failed.code = 7;
    s_cmt_answers.push_back(failed);
    card_manager_ui::pick(cardpicker::import_save, "/a", remember);
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(g_state.notice, "The file dialog failed (code 7). No card was changed.");
    EXPECT_EQ(calls, 0);

    // A throwing callback: its message is the notice; a callback may queue the next request.
    cmt_answer("/x.mcs");
    // The inner `pick` would throw if the running request still counted as pending, so the request
    // must be cleared before its callback runs. The throw after it shows that the newly queued
    // request survives a failing callback.
    card_manager_ui::pick(cardpicker::import_save, "/a", [&](const fs::path& p) {
        remember(p);
        card_manager_ui::pick(cardpicker::open_card, "/next", remember);
        throw std::runtime_error("callback failed");
    });
    card_manager_ui::run_pending_pick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "/x.mcs");
    EXPECT_EQ(g_state.notice, "callback failed");
    EXPECT_TRUE(g_state.picker.pending);
    EXPECT_EQ(g_state.picker.start, "/next");
}

// Valid UTF-8 passes unchanged, and each byte that belongs to no valid sequence becomes U+FFFD,
// which is EF BF BD. The replacement is per byte: the three bytes of an encoded surrogate give
// three marks, the two of a cut sequence give two.
TEST(CardView, Utf8BytesShowsInvalidSequences) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/cards/\xc3\xa9t\xc3\xa9.mcd", "/cards/\xc3\xa9t\xc3\xa9.mcd"},
        {"/cards/\xff.mcd", "/cards/\xef\xbf\xbd.mcd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},              // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
        {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},
        {"\xe3\x81", "\xef\xbf\xbd\xef\xbf\xbd"},  // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(cardview::utf8_bytes(fs::path(c.in)), c.out) << c.in;
    // A new view has no selection, which is -1, since 0 would mean the first save.
    const cardview::View v;
    EXPECT_EQ(v.selected, -1);
    EXPECT_EQ(v.revision, 0u);
}
