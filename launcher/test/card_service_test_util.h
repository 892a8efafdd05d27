// A host card service for tests: card files and single-save files kept in memory, one draft per
// slot, a new revision for every change, refusals scripted per command, and a record of every
// call. Reached through a RecompCardApi table like a host's.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/recomp_card_api.h"

// A single in-memory service object stands behind a table of plain functions, so the launcher
// calls it as it would a host's. Tests fill the maps of card and save files, script failures, and
// afterwards read the counters, the log and the recorded requests. `execute` changes a slot's
// draft and gives it a new revision; `card` turns that draft into records whose pointers lead into
// the service's own strings and vectors. A caller must therefore fetch the state again after a
// change, both for valid pointers and for the revision that copy, delete and export compare.
struct TestCardSave {
    std::string file_name, title, region = "NTSC-U", game_id = "SLUS-00000", raw_title;
    u64 size_bytes = 8192;
    u32 blocks = 1;
    u32 frames = 1;
    // The icon frames' pixels (256 a frame, packed as ImGui draws them); empty: each frame one
    // grey of its own.
    std::vector<u32> icon;
};

// The path is held as a string of its own, so the entry can still be read after the caller's
// request is gone.
struct TestCardRequest {
    u32 op;
    i32 card, arg;
    u32 confirmed;
    u64 index, revision;
    std::string path;
};

struct TestCardService {
    // A default draft is an empty slot that is otherwise sound. Tests switch single flags to
    // produce an unreadable, damaged or read-only card.
    struct Draft {
        bool loaded = false, dirty = false, writable = true, valid = true, structure_ok = true;
        std::string path, unavailable, message;
        std::vector<TestCardSave> saves;
        u64 revision = 0;
    };
    // What is "on disk".
    std::map<std::string, std::vector<TestCardSave>> card_files;
    // Import reads this map and export writes it, keyed by path. Exporting to a path already
    // present replaces its entry.
    std::map<std::string, TestCardSave> save_files;
    Draft drafts[2];
    std::string backup[2];
    // Both slots draw from this counter, so no two changes share a revision until a reset. The
    // first change gets 101, while an untouched draft has 0.
    u64 next_revision = 100;
    // Scripted answers.
    std::map<u32, std::string> refuse;  // op -> message, until erased
    bool create_fails = false;
    bool report_none[2] = {};
    bool report_null_saves = false;  // a count with no records
    u16 extra_mask = 0;              // or-ed into every used_mask
    // Hand out the records built for a draft's revision again while it stays (as a service that
    // keeps them would); off, every call builds them anew, so tests may change drafts in place.
    bool keep_records = false;
    // The start value is one that no fresh draft has, so the first call builds the records even
    // for revision 0.
    u64 built_revision[2] = {~u64{0}, ~u64{0}};
    // What the launcher did.
    int creates = 0, destroys = 0, card_calls = 0;
    std::string log;  // "create;" and "destroy;" in the order they came
    std::vector<TestCardRequest> requests;
    // The records handed out, valid until the next call.
    RecompCardState states[2] = {};
    std::vector<RecompCardSaveInfo> infos[2];

    void bump(int slot) { drafts[slot].revision = ++next_revision; }
};

// A static inside an inline function is one object for the whole program, so test code and the
// table's functions share the same state.
inline TestCardService& card_test_service() {
    static TestCardService s_service;
    return s_service;
}

// Assigning keeps the object's address, so a service pointer from `create` still works. Records
// handed out earlier must not be used any more.
inline void card_test_reset() { card_test_service() = TestCardService{}; }

// A card file of `n` saves named "<stem>_<i>".
inline std::vector<TestCardSave> card_test_saves(const std::string& stem, int n, u32 frames = 1) {
    std::vector<TestCardSave> out;
    for (int i = 0; i < n; ++i) {
        TestCardSave s;
        // With stem "A" and i = 1 this gives the file name "BASLUS-00000A1" and the title "A save
        // 1".
        s.file_name = "BASLUS-00000" + stem + std::to_string(i);
        s.title = stem + " save " + std::to_string(i);
        // Two extra bytes in front keep the raw title different from the title, so a test can tell
        // which of them was used.
        s.raw_title = "\x82\x60" + s.title;
        s.frames = frames;
        out.push_back(s);
    }
    return out;
}

namespace card_test_internal {

inline void* create() {
    TestCardService& s = card_test_service();
    ++s.creates;
    s.log += "create;";
    // The attempt is counted and logged before this point, so a failed creation shows up in the
    // record as well.
    return s.create_fails ? nullptr : &s;
}

inline void destroy(void* service) {
    // Null or a foreign pointer is ignored and not counted. The service's state is left as it is,
    // so tests can inspect it after the launcher has closed.
    if (service != &card_test_service()) return;
    ++card_test_service().destroys;
    card_test_service().log += "destroy;";
}

inline const RecompCardState* card(void* service, i32 slot) {
    TestCardService& s = *static_cast<TestCardService*>(service);
    ++s.card_calls;
    if (slot < 0 || slot > 1 || s.report_none[slot]) return nullptr;
    const TestCardService::Draft& d = s.drafts[slot];
    // With `keep_records` on, a test that edits a draft in place must also call `bump`, or this
    // returns the old records.
    if (s.keep_records && s.built_revision[slot] == d.revision) return &s.states[slot];
    s.built_revision[slot] = d.revision;
    std::vector<RecompCardSaveInfo>& infos = s.infos[slot];
    // This clears what the previous call left and may move the storage, which is why earlier
    // records end here.
    infos.assign(d.saves.size(), RecompCardSaveInfo{});
    u16 mask = 0;
    int used = 0;
    for (size_t i = 0; i < d.saves.size(); ++i) {
        const TestCardSave& in = d.saves[i];
        RecompCardSaveInfo& out = infos[i];
        // The text pointers are borrowed from the draft, so changing or removing the save leaves
        // them invalid.
        out.file_name = in.file_name.c_str();
        out.title = in.title.c_str();
        out.region = in.region.c_str();
        out.game_id = in.game_id.c_str();
        out.raw_title = in.raw_title.c_str();
        out.size_bytes = in.size_bytes;
        out.block_count = in.blocks;
        out.icon_frame_count = in.frames;
        // All three frames are filled whatever the frame count says. Frame 0 has 0x40 in every
        // byte, frame 1 has 0x41 and frame 2 has 0x42, so a test can tell them apart.
        for (u32 f = 0; f < 3; ++f) std::memset(out.icon[f], static_cast<int>(0x40 + f), sizeof out.icon[f]);
        // Given pixels overwrite the grey. Pixel 300 goes to frame 1 at byte 176, as 300 - 256 =
        // 44 and each pixel takes 4 bytes. Pixels past the third frame are ignored.
        for (size_t p = 0; p < in.icon.size() && p < 3 * 256; ++p) std::memcpy(out.icon[p / 256] + (p % 256) * 4, &in.icon[p], 4);
        // Blocks are handed out in save order from bit 0: saves of 2 and 1 blocks give mask 0x7
        // and leave 12 free. The stop at 15 keeps the free count from going negative.
        for (u32 b = 0; b < in.blocks && used < 15; ++b) mask = static_cast<u16>(mask | (1u << used++));
    }
    RecompCardState& st = s.states[slot];
    st = RecompCardState{};
    st.path = d.path.c_str();
    st.unavailable = d.unavailable.c_str();
    st.message = d.message.c_str();
    st.loaded = d.loaded;
    st.valid = d.valid;
    st.structure_ok = d.structure_ok;
    st.writable = d.writable;
    st.dirty = d.dirty;
    st.free_blocks = 15 - used;
    // The extra bits do not lower `free_blocks`, so a test can make the mask and the count
    // disagree.
    st.used_mask = static_cast<u16>(mask | s.extra_mask);
    st.revision = d.revision;
    st.save_count = d.saves.size();
    st.saves = s.report_null_saves || infos.empty() ? nullptr : infos.data();
    return &st;
}

inline i32 fail(char* error, size_t capacity, const std::string& text) {
    // The text goes through "%s" because a path may contain a percent sign. A message that is too
    // long is cut to the capacity, and the 0 returned below is the failure result for `execute`.
    std::snprintf(error, capacity, "%s", text.c_str());
    return 0;
}

inline i32 execute(void* service, const RecompCardRequest* r, char* error, size_t capacity) {
    TestCardService& s = *static_cast<TestCardService*>(service);
    // Recording comes before every check, so refused and invalid commands are in the list too. The
    // path must not be null, as a string is built from it.
    s.requests.push_back({r->op, r->card, r->arg, r->confirmed, r->index, r->revision, r->path});
    const std::string path = r->path;
    // A scripted refusal wins over the slot check and leaves the drafts untouched. It repeats
    // until the test erases it.
    if (auto it = s.refuse.find(r->op); it != s.refuse.end()) return fail(error, capacity, it->second);
    if (r->card < 0 || r->card > 1) return fail(error, capacity, "No such slot");
    TestCardService::Draft& d = s.drafts[r->card];
    auto stale = [&](const TestCardService::Draft& draft) { return r->revision != draft.revision; };
    switch (r->op) {
        case RECOMP_CARD_OP_OPEN: {
            auto it = s.card_files.find(path);
            if (it == s.card_files.end()) return fail(error, capacity, "Cannot open card image: " + path);
            // The whole draft is replaced, so dirty flags and messages of the previous card go
            // too. This happens only after the file was found; a failed open keeps the old card.
            d = TestCardService::Draft{};
            d.loaded = true;
            d.path = path;
            d.saves = it->second;
            s.bump(r->card);
            return 1;
        }
        case RECOMP_CARD_OP_DISCARD:
            if (d.loaded) d.saves = s.card_files[d.path];
            d.dirty = false;
            s.bump(r->card);
            return 1;
        case RECOMP_CARD_OP_COPY: {
            // Refusing the same slot also means that the append below never copies from the vector
            // it is growing.
            if (r->arg < 0 || r->arg > 1 || r->arg == r->card) return fail(error, capacity, "No such target slot");
            TestCardService::Draft& to = s.drafts[r->arg];
            if (stale(d)) return fail(error, capacity, "The card changed since the save was chosen.");
            if (r->index >= d.saves.size()) return fail(error, capacity, "No such save");
            if (!to.loaded) return fail(error, capacity, "No card in the target slot");
            to.saves.push_back(d.saves[r->index]);
            to.dirty = true;
            // Only the target gets a new revision, so the source's revision still holds and
            // several saves can be copied in a row.
            s.bump(r->arg);
            return 1;
        }
        case RECOMP_CARD_OP_DELETE:
            if (stale(d)) return fail(error, capacity, "The card changed since the save was chosen.");
            if (r->index >= d.saves.size()) return fail(error, capacity, "No such save");
            // Later saves move down by one, so an index chosen earlier could now mean another
            // save. The new revision makes a request that still carries the old one fail.
            d.saves.erase(d.saves.begin() + static_cast<long>(r->index));
            d.dirty = true;
            s.bump(r->card);
            return 1;
        case RECOMP_CARD_OP_IMPORT: {
            auto it = s.save_files.find(path);
            if (it == s.save_files.end()) return fail(error, capacity, "Not a PS1 single save: " + path);
            d.saves.push_back(it->second);
            d.dirty = true;
            s.bump(r->card);
            return 1;
        }
        case RECOMP_CARD_OP_EXPORT:
            if (stale(d)) return fail(error, capacity, "The card changed since the save was chosen.");
            if (r->index >= d.saves.size()) return fail(error, capacity, "No such save");
            // Exporting leaves the draft as it is, so its revision and dirty flag stay.
            s.save_files[path] = d.saves[r->index];
            return 1;
        case RECOMP_CARD_OP_SAVE:
        case RECOMP_CARD_OP_SAVE_AS: {
            const bool as = r->op == RECOMP_CARD_OP_SAVE_AS;
            if (as && s.card_files.count(path)) return fail(error, capacity, "The file already exists: " + path);
            // A plain save goes back to the draft's own path. After a save under a new name the
            // draft takes that path, so the next plain save lands there.
            s.card_files[as ? path : d.path] = d.saves;
            if (as) d.path = path;
            d.dirty = false;
            s.bump(r->card);
            return 1;
        }
        case RECOMP_CARD_OP_SET_PRIMARY_BACKUP:
        case RECOMP_CARD_OP_SET_SECONDARY_BACKUP:
            // The difference of the two command codes is the index, 0 for the primary folder. This
            // relies on the secondary code being exactly one higher.
            s.backup[r->op - RECOMP_CARD_OP_SET_PRIMARY_BACKUP] = path;
            return 1;
        default: return fail(error, capacity, "Unknown command");
    }
}

inline const char* backup_dir(void* service, i32 which) {
    TestCardService& s = *static_cast<TestCardService*>(service);
    // The pointer leads into the stored string and holds until that folder is set again or the
    // service is reset.
    return which == 0 || which == 1 ? s.backup[which].c_str() : nullptr;
}

}  // namespace card_test_internal

// The service's table; `version` other than 1 stands for a table this launcher cannot use.
inline const RecompCardApi* card_test_api(u32 version = 1) {
    static RecompCardApi s_tables[3];
    // Versions 0 and 1 have a table each, and all higher ones share the last. Asking for version 5
    // after version 2 therefore rewrites the table that the first caller still points to.
    RecompCardApi& t = s_tables[version < 3 ? version : 2];
    t = RecompCardApi{version, card_test_internal::create, card_test_internal::destroy, card_test_internal::card,
                      card_test_internal::execute, card_test_internal::backup_dir};
    return &t;
}
