/*
 * Mirrors two memory card drafts held by a host service into one global state and turns user
 * actions into commands on that service. Each successful command copies both slots back, so the
 * views the interface draws follow the service. Actions that need a file queue one dialog request;
 * the frame loop later runs it, and its callback sends the command or arms a prompt or guard.
 * Opening over unsaved changes waits in the guard until it is continued. Revisions taken when an
 * action starts let a save, copy or export be tied to the draft the user saw.
 */
#include "launcher/card_manager.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "launcher/launcher_model.h"

namespace fs = std::filesystem;

namespace {

cardpicker::DialogFn s_dialog = nullptr;

// The length of the valid UTF-8 sequence at the start of `s`, 0 when there is none.
size_t utf8_sequence(const unsigned char* s, size_t n) {
    // Reads the first byte without looking at `n`, so callers must pass at least one byte; both
    // loops below do, as they stop at the end of the text.
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms. A lone
    // continuation byte (80 to BF) or anything above F4 matches no branch and yields 0.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first so a cut-off sequence is never read past its end. Only the
    // second byte has the narrowed range: E0 80 80 fails because 80 is below A0, and ED A0 80,
    // which would be U+D800, fails because A0 is above 9F.
    if (n < len || s[1] < lo || s[1] > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return len;
}

// Steps from sequence to sequence and stops at the first bad one; an empty text is valid.
bool utf8_valid(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0, n = text.size(); i < n;) {
        const size_t len = utf8_sequence(s + i, n - i);
        if (!len) return false;
        i += len;
    }
    return true;
}

// Constructing a std::string from a null pointer is undefined, so null becomes the empty text
// here.
std::string text_of(const char* s) { return s ? std::string(s) : std::string(); }

// Null has to clear the target, since the strings written to are reused and would otherwise keep
// the text of an earlier save.
void assign_text(std::string* out, const char* s) {
    if (s)
        out->assign(s);
    else
        out->clear();
}

bool valid_slot(int32_t card) { return card == 0 || card == 1; }

// Needs a live service and table, which command() checks before it gets here. Text and icon pixels
// are copied into the view, so no pointer into the service's record is kept. If the service
// returns no record, the slot's view stays as it was.
void read_back_slot(int32_t slot) {
    card_manager_ui::State& s = card_manager_ui::g_state;
    const RecompCardState* st = s.api->card(s.service, slot);
    if (!st) return;
    cardview::View& v = s.cards[slot];
    v.path = fs::path(text_of(st->path));
    v.read_only = !st->writable;
    assign_text(&v.unavailable, st->unavailable);
    v.loaded = st->loaded != 0;
    v.dirty = st->dirty != 0;
    v.writable = st->writable != 0;
    v.revision = st->revision;
    v.card.messages.clear();
    v.card.extra_messages.clear();
    v.card.valid = st->valid != 0;
    v.card.structure_ok = st->structure_ok != 0;
    v.card.free_blocks = st->free_blocks;
    if (st->message && st->message[0]) v.card.messages.emplace_back(st->message);
    // Bit b of the mask stands for block b: a mask of 0x5 marks blocks 0 and 2 as used.
    for (int b = 0; b < 15; ++b) v.card.block_used[b] = (st->used_mask >> b) & 1u;
    // A count without records is read as no saves rather than followed. Every read-back replaces
    // the whole list; the saves already there lend their storage to the new ones.
    const uint64_t count = st->saves ? st->save_count : 0;
    v.card.saves.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        const RecompCardSaveInfo& in = st->saves[i];
        cardview::Save& out = v.card.saves[i];
        assign_text(&out.file_name, in.file_name);
        assign_text(&out.title, in.title);
        assign_text(&out.region, in.region);
        assign_text(&out.game_id, in.game_id);
        assign_text(&out.raw_title, in.raw_title);
        out.size_bytes = in.size_bytes;
        out.blocks.assign(in.block_count, 0u);
        // At most three frames are taken whatever count the record gives, and each is copied as
        // 1024 bytes, the exact size of a frame's array in the view.
        const uint32_t frames = in.icon_frame_count < 3 ? in.icon_frame_count : 3;
        out.icon_frames.resize(frames);
        for (uint32_t f = 0; f < frames; ++f) std::memcpy(out.icon_frames[f].data(), in.icon[f], 1024);
    }
    // Drops a selection that now points past the list: with four saves left, index 4 becomes -1
    // while index 3 stays.
    if (v.selected >= static_cast<int64_t>(v.card.saves.size())) v.selected = -1;
}

// A failed open: the text to the notice and, for a slot without a draft, to the slot itself so
// its pane shows which file failed and why.
void note_open_failure(int32_t slot, const fs::path& path, const char* what) {
    // A slot that still holds a loaded draft keeps its own path and text; there the failure shows
    // only in the notice.
    card_manager_ui::State& s = card_manager_ui::g_state;
    s.notice = what;
    cardview::View& v = s.cards[slot];
    if (!v.loaded) {
        v.unavailable = what;
        v.path = path;
    }
}

// False for -1 and for any index when the slot has no saves, so callers may index the list
// directly after it.
bool valid_selection(const cardview::View& v) {
    return v.selected >= 0 && static_cast<uint64_t>(v.selected) < v.card.saves.size();
}

}  // namespace

namespace cardview {

std::string utf8_bytes(const fs::path& path) {
    const std::string& raw = path.native();
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0, n = raw.size(); i < n;) {
        const size_t len = utf8_sequence(s + i, n - i);
        if (len) {
            out.append(raw, i, len);
            i += len;
        } else {
            // One replacement character is added per bad byte, and decoding resumes at the next
            // byte. E2 82 followed by "B" therefore gives two replacement characters and then "B".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace cardview

namespace card_manager_ui {

State g_state;

// The version must match exactly; a newer table is refused as well as an older one.
bool offered(const LauncherModel* m) { return m && m->card_api && m->card_api->version == 1; }

void open_manager(LauncherModel* m) {
    State& s = g_state;
    if (s.open || !offered(m) || m->game_running) return;
    s.notice.clear();
    s.exit_ready = false;
    s.details = false;
    // Ends any service left from before, and must run before the two assignments below because it
    // clears both `api` and `service`.
    shutdown();
    s.api = m->card_api;
    s.service = s.api->create ? s.api->create() : nullptr;
    if (!s.service) {
        s.notice = "Cannot create card service";
        return;
    }
    // Slot 1's read-back would wipe what slot 0's failure noted in its view: noted again after.
    bool failed[2] = {};
    std::string why[2];
    fs::path paths[2];
    for (int32_t slot = 0; slot < 2; ++slot) {
        const char* text = m->settings.memcard_path[slot];
        // The length is bounded by the array, so a path that fills it without a terminating zero
        // is still read correctly.
        paths[slot] = fs::path(std::string(text, strnlen(text, sizeof m->settings.memcard_path[slot])));
        try {
            // The slots are opened independently: a failure in one is caught and noted, and the
            // other is still tried.
            command(RECOMP_CARD_OP_OPEN, slot, 0, 0, paths[slot], false, k_current_revision);
            s.cards[slot].selected = -1;
        } catch (const std::exception& e) {
            failed[slot] = true;
            why[slot] = e.what();
            note_open_failure(slot, paths[slot], e.what());
        }
    }
    if (failed[0] && !s.cards[0].loaded) {
        s.cards[0].unavailable = why[0];
        s.cards[0].path = paths[0];
    }
    // Set even when both cards failed to open, so the panes can show what went wrong.
    s.open = true;
}

void shutdown() {
    State& s = g_state;
    void* service = s.service;
    const RecompCardApi* api = s.api;
    // Both pointers are cleared before destroy runs, so a second call finds no service and cannot
    // destroy it twice.
    s.service = nullptr;
    s.api = nullptr;
    if (service && api && api->destroy) api->destroy(service);
    s.cards[0] = cardview::View{};
    s.cards[1] = cardview::View{};
    s.notice.clear();
    s.details = s.open = s.exit_ready = false;
    // Dropped, never called: moved out first so a callback's own captures die after the reset.
    Picker picker = std::move(s.picker);
    Guard guard = std::move(s.guard);
    s.picker = Picker{};
    s.guard = Guard{};
    s.save_prompt = SavePrompt{};
    s.delete_prompt = DeletePrompt{};
}

void command(RecompCardOp op, int32_t card, uint64_t index, int32_t arg, const fs::path& path, bool confirmed,
             uint64_t revision) {
    State& s = g_state;
    if (!s.service || !s.api || !s.api->execute || !s.api->card) throw std::runtime_error("No card service");
    // Linux paths are bytes: the service gets them as they are.
    const std::string bytes = path.native();
    RecompCardRequest request{};
    request.op = op;
    request.card = card;
    request.arg = arg;
    request.confirmed = confirmed ? 1u : 0u;
    request.index = index;
    // The sentinel is replaced by the slot's last read revision; a card number other than 0 or 1
    // has none and sends 0.
    request.revision = revision == k_current_revision ? (valid_slot(card) ? s.cards[card].revision : 0) : revision;
    request.path = bytes.c_str();
    char error[1024] = {};
    if (!s.api->execute(s.service, &request, error, sizeof error)) {
        // Ends the text even if the service filled the whole buffer; if it wrote nothing, the
        // zeroed buffer gives an empty message.
        error[sizeof error - 1] = '\0';
        throw std::runtime_error(error);
    }
    // Reading back uses the service and its table, so it is skipped if the service was ended while
    // the command ran.
    if (!s.service) return;
    // Both slots are read because one command can concern two cards, as a copy does.
    read_back_slot(0);
    read_back_slot(1);
}

// The only command sent as confirmed. Slots count from 0 but the notice counts from 1, so slot 0
// reads "Memory Card 1".
bool save_now(int32_t card, const fs::path& target) {
    State& s = g_state;
    try {
        command(target.empty() ? RECOMP_CARD_OP_SAVE : RECOMP_CARD_OP_SAVE_AS, card, 0, 0, target, true,
                k_current_revision);
        s.notice = "Memory Card " + std::to_string(card + 1) + " saved. Backups verified.";
        return true;
    } catch (const std::exception& e) {
        s.notice = e.what();
        return false;
    }
}

void request_save(int32_t card) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    try {
        // Only queues the dialog. The callback runs later from run_pending_pick, so the revision
        // it stores is the one at the moment the target was chosen, not when the dialog was asked
        // for.
        pick(cardpicker::save_card_as, s.cards[card].path, [card](const fs::path& target) {
            State& st = g_state;
            st.save_prompt.open = true;
            st.save_prompt.shown = false;
            st.save_prompt.card = card;
            st.save_prompt.revision = st.cards[card].revision;
            st.save_prompt.target = target;
        });
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void confirm_save() {
    State& s = g_state;
    // The prompt is taken out of the state first, so it is used up whether the save goes ahead, is
    // refused or fails. Armed at revision 7 with the slot now at 8, it is refused.
    SavePrompt prompt = std::move(s.save_prompt);
    s.save_prompt = SavePrompt{};
    if (!valid_slot(prompt.card)) return;
    if (prompt.revision != s.cards[prompt.card].revision) {
        s.notice = "Draft changed after confirmation was opened; review and save again.";
        return;
    }
    save_now(prompt.card, prompt.target);
}

void request_refresh(int32_t card) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    // Reuses the slot's own path as the file to open. With a dirty draft the guard simply stays
    // set until continue_guard is called.
    s.guard = Guard{2, card, s.cards[card].path, {}, false};
    if (!s.cards[card].dirty) continue_guard();
}

void continue_guard() {
    State& s = g_state;
    const int32_t kind = s.guard.kind;
    // Closing needs both slots clean. With both dirty, the first call stops at slot 0; once that
    // is clean, the next stops at slot 1; a third, with neither dirty, closes. The kind is kept in
    // between so the same guard resumes.
    if (kind == 3 || kind == 4) {
        for (int32_t slot = 0; slot < 2; ++slot)
            if (s.cards[slot].dirty) {
                s.guard.card = slot;
                return;
            }
        s.open = s.details = false;
        s.guard.kind = 0;
        s.exit_ready = kind == 4;
        return;
    }
    // These kinds do not test for a dirty draft here; request_open and request_refresh hold the
    // first call back instead, so calling this goes ahead with the open.
    if (kind != 1 && kind != 2) return;
    // Copied out because the guard is reset before the continuation runs; this also lets the
    // continuation set a guard of its own without losing it.
    const std::function<void()> then = s.guard.then;
    const int32_t card = s.guard.card;
    const fs::path path = s.guard.path;
    if (!valid_slot(card)) {
        s.guard = Guard{};
        return;
    }
    try {
        command(RECOMP_CARD_OP_OPEN, card, 0, 0, path, false, k_current_revision);
    } catch (const std::exception& e) {
        note_open_failure(card, path, e.what());
        // The action failed: its continuation goes with it and the guard does not ask again.
        s.guard = Guard{};
        return;
    }
    s.guard = Guard{};
    // The slot now shows a freshly read list, so an index chosen in the old one no longer applies.
    s.cards[card].selected = -1;
    if (then) then();
}

bool on_close_request() {
    State& s = g_state;
    if (!s.cards[0].dirty && !s.cards[1].dirty) return false;
    // At least one slot is dirty here, so continue_guard cannot finish: it only points the guard
    // at the first dirty slot.
    s.guard = Guard{4, 0, {}, {}, false};
    s.open = true;
    continue_guard();
    return true;
}

void copy_entry(const cardview::Drag& drag, int32_t target) {
    State& s = g_state;
    try {
        // Passes the revision the index was taken at rather than the current one, so the service
        // can tell which state of the draft the index belongs to.
        command(RECOMP_CARD_OP_COPY, drag.card, drag.index, target, fs::path(), false, drag.revision);
        s.notice = "Save copied to the other card draft. Use Save Card to write it.";
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void copy_selected(LauncherModel*, int32_t card) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    const cardview::View& from = s.cards[card];
    if (!valid_selection(from)) return;
    // Index and revision are fixed now and captured by value, since the copy may run only after a
    // file has been chosen and opened in the other slot.
    const cardview::Drag drag{card, static_cast<uint64_t>(from.selected), from.revision};
    const int32_t other = 1 - card;
    if (s.cards[other].loaded) {
        copy_entry(drag, other);
        return;
    }
    request_open(other, [drag, other] { copy_entry(drag, other); });
}

void request_open(int32_t card, std::function<void()> then) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    try {
        pick(cardpicker::open_card, s.cards[card].path, [card, then = std::move(then)](const fs::path& chosen) {
            State& st = g_state;
            // Whether the draft is dirty is tested once a file is chosen, so changes made while
            // the request waited still count. Cancelling the dialog leaves the guard untouched.
            st.guard = Guard{1, card, chosen, then, false};
            if (!st.cards[card].dirty) continue_guard();
        });
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void request_export(int32_t card) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    // A copy, not a reference: the callback needs the revision that goes with `index`, even if the
    // slot is read back before the dialog runs.
    const cardview::View view = s.cards[card];
    if (!valid_selection(view)) return;
    const uint64_t index = static_cast<uint64_t>(view.selected);
    std::string name = view.card.saves[index].file_name;
    if (!utf8_valid(name)) {
        s.notice = "This save's name cannot be used as a file name.";
        return;
    }
    // A name is one path component.
    for (char& c : name)
        if (c == '/') c = '_';
    // Suggests a file beside the card: a save named "A/B" on /cards/one.mcr starts as
    // /cards/A_B.mcs.
    const fs::path start = view.path.parent_path() / fs::path(name + ".mcs");
    try {
        pick(cardpicker::export_save, start, [card, index, view](const fs::path& target) {
            command(RECOMP_CARD_OP_EXPORT, card, index, 0, target, false, view.revision);
            g_state.notice = "MCS exported. No card changed and no backup created.";
        });
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void request_import(int32_t card) {
    if (!valid_slot(card)) return;
    State& s = g_state;
    // This try covers only the queueing; a failed import throws later inside the callback and is
    // caught by run_pending_pick.
    try {
        pick(cardpicker::import_save, s.cards[card].path.parent_path(), [card](const fs::path& source) {
            command(RECOMP_CARD_OP_IMPORT, card, 0, 0, source, false, k_current_revision);
            g_state.notice = "Save imported into the draft. Use Save Card to write changes.";
        });
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void pick(cardpicker::Kind kind, const fs::path& start, std::function<void(const fs::path&)> then) {
    Picker& p = g_state.picker;
    // Throws before changing anything, so the request already waiting keeps its start path and
    // callback.
    if (p.pending) throw std::runtime_error("A file selection is already pending");
    p.pending = true;
    p.kind = kind;
    p.start = start;
    p.then = std::move(then);
}

void run_pending_pick() {
    State& s = g_state;
    if (!s.picker.pending) return;
    // Taken out first: the callback may queue the next request.
    cardpicker::Request request;
    request.kind = static_cast<cardpicker::Kind>(s.picker.kind);
    request.start = std::move(s.picker.start);
    std::function<void(const fs::path&)> then = std::move(s.picker.then);
    s.picker = Picker{};
    try {
        const cardpicker::Result r = cardpicker::choose(request, s_dialog);
        // An empty path without an error means nothing was chosen: the callback is dropped and the
        // notice stays as it was.
        if (!r.error.empty())
            s.notice = r.error;
        else if (!r.path.empty() && then)
            then(r.path);
    } catch (const std::exception& e) {
        s.notice = e.what();
    }
}

void set_dialog(cardpicker::DialogFn dialog) { s_dialog = dialog; }

}  // namespace card_manager_ui
