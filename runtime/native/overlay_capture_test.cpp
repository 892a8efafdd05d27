// The overlay capture store: capture documents, the before-DMA preservation, the commit with its
// content store and history, and autocapture's gates on a fake provider and clock.
#include "runtime/native/overlay_capture.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/video_timing.h"
#include "runtime/native/capture_commit.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/overlay_pipeline.h"

namespace overlay_capture_test {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so a capture compares byte for byte. A file that can't be opened gives an
// empty string, so a comparison with expected text fails instead of crashing.
std::string capture_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bitmap holds one bit per 4-byte word, so one byte covers 32 bytes of RAM. Offset 0x20004
// gives byte 0x1000 and bit 1, which sets 0x02 there.
void exec_word(u32 offset) { g_dirty_ram_exec_pc_bitmap[offset >> 5] |= static_cast<u8>(1u << ((offset >> 2) & 7)); }
// Marks a dispatch entry in both places the document reads: the bitmap shared by all segments, and
// the segment's own bitmap, which starts segment * PSX_WORD_BITMAP_BYTES into the array. Segment 0
// comes out as kuseg and 1 as kseg0.
void entry_word(u32 offset, int segment) {
    g_dirty_ram_dispatch_pc_bitmap[offset >> 5] |= static_cast<u8>(1u << ((offset >> 2) & 7));
    g_dirty_ram_dispatch_seg_bitmap[segment * PSX_WORD_BITMAP_BYTES + (offset >> 5)] |=
        static_cast<u8>(1u << ((offset >> 2) & 7));
}

// Starts each test with no executed code, no dispatch entries, no stored windows and its own
// output folder. The evidence bitmaps and the region floor are globals, so they are cleared or
// restored here to keep one test's marks out of the next test's document.
class Capture : public psx_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        overlay_capture_reset_for_tests();
        std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
        std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
        std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
        saved_floor_ = g_overlay_region_floor;
        // Puts the floor on the boundary between pages 0x97 and 0x98, which the window-splitting
        // test relies on.
        g_overlay_region_floor = 0x98000u;
        dir_ = psx_test::temp_dir("capture");
        ASSERT_EQ(overlay_capture_set_path((dir_ / "overlay_captures.json").c_str()), 1);
    }
    void TearDown() override {
        // Joins the writers first, so no background write from this test is still running when the
        // floor and the machine go back.
        overlay_capture_reset_for_tests();
        g_overlay_region_floor = saved_floor_;
        MachineTest::TearDown();
    }
    // The document of the live evidence over the whole RAM, without widening.
    static std::string live_document() {
        const u32 words = dirty_ram_get_bitmap_word_count();
        std::vector<u32> pages(words);
        // Without widening, just the pages that hold an executed word are marked, so a test can
        // work out its window sizes from the words it set.
        capture_executed_pages(pages.data(), words, g_dirty_ram_exec_pc_bitmap, 0, g_psx_ram_size, false);
        return capture_document(words, pages.data(), g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_seg_bitmap,
                                g_dirty_ram_exec_pc_bitmap, memory_get_ram_ptr());
    }
    // Reduces a document to (load address, size) pairs in document order, so tests can compare
    // whole window lists at once. An empty array gives an empty list.
    static std::vector<std::pair<std::string, int>> windows(const std::string& doc) {
        std::vector<std::pair<std::string, int>> out;
        cJSON* j = cJSON_Parse(doc.c_str());
        // A gtest ASSERT needs a function returning void, so this is an EXPECT, and the loop below
        // guards against the null of a failed parse.
        EXPECT_NE(j, nullptr) << doc.substr(0, 200);
        for (cJSON* w = j ? j->child : nullptr; w; w = w->next)
            out.push_back({cJSON_GetObjectItem(w, "load_addr")->valuestring, cJSON_GetObjectItem(w, "size")->valueint});
        cJSON_Delete(j);
        return out;
    }
    // Makes the store active: the game has started and a CD-ROM block arrived.
    void activate() {
        // Must come before the block: one that arrives before the game has started is not kept and
        // would leave the store inactive. The block's address lies away from the pages the tests
        // mark as executed.
        fntrace_restore_game_started(1);
        const u8 block[4] = {1, 2, 3, 4};
        capture_store_on_dma(0x1F0000u, 4, block);
        ASSERT_TRUE(overlay_capture_active());
    }
    fs::path dir_;
    u32 saved_floor_ = 0;
};

TEST_F(Capture, AGoldenDocumentFieldByField) {
    u8* ram = memory_get_ram_ptr();
    // Fills one page and the 4 bytes after it (4096 + 4 = 4100), so the guard bytes have known
    // contents too.
    for (u32 i = 0; i < 4100; ++i) ram[0x20000 + i] = static_cast<u8>(i * 7);
    exec_word(0x20000);
    exec_word(0x20004);
    // The entries differ in segment, and the word at 0x20010 is never marked as executed, so the
    // test also shows that the dispatch lists don't depend on the executed list.
    entry_word(0x20000, 1);
    entry_word(0x20010, 0);
    const std::string doc = live_document();
    // Compares raw text at both ends, because parsing would hide a change of indentation, field
    // order or final newline.
    ASSERT_EQ(doc.substr(0, 65), "[\n  {\n    \"schema\": \"halcyne overlay capture v3\",\n    \"load_addr\"");
    ASSERT_EQ(doc.substr(doc.size() - 8), "]\n  }\n]\n");
    cJSON* j = cJSON_Parse(doc.c_str());
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(cJSON_GetArraySize(j), 1);
    const cJSON* w = cJSON_GetArrayItem(j, 0);
    auto str = [&](const char* k) { return std::string(cJSON_GetObjectItem(w, k)->valuestring); };
    // Collects the strings of a JSON array. The nodes belong to j, so these helpers must not be
    // used after cJSON_Delete.
    auto list = [](const cJSON* a) {
        std::vector<std::string> v;
        for (const cJSON* e = a->child; e; e = e->next) v.push_back(e->valuestring);
        return v;
    };
    EXPECT_EQ(str("schema"), "halcyne overlay capture v3");
    EXPECT_EQ(str("load_addr"), "0x80020000");
    // The size counts the guard: one 4,096-byte page plus 4 bytes.
    EXPECT_EQ(cJSON_GetObjectItem(w, "size")->valueint, 4100);
    EXPECT_EQ(cJSON_GetObjectItem(w, "guard_bytes")->valueint, 4);
    EXPECT_EQ(str("bytes_b64").substr(0, 8), "AAcOFRwj") << "bytes 0, 7, 14, 21, 28, 35";
    // Base64 turns each started group of 3 bytes into 4 characters: 4,100 bytes make 1,367 groups,
    // so 5,468 characters with padding.
    EXPECT_EQ(str("bytes_b64").size(), 5468u) << "4,100 bytes";
    EXPECT_EQ(list(cJSON_GetObjectItem(w, "executed_pcs")), (std::vector<std::string>{"0x80020000", "0x80020004"}));
    // The combined list gives both entries as 0x80 addresses, while the segment lists keep the
    // address in its own segment: the word at 0x20010 is 0x80020010 here and 0x00020010 under
    // kuseg.
    EXPECT_EQ(list(cJSON_GetObjectItem(w, "dispatch_entry_pcs")), (std::vector<std::string>{"0x80020000", "0x80020010"}));
    const cJSON* seg = cJSON_GetObjectItem(w, "dispatch_entry_segments");
    EXPECT_EQ(list(cJSON_GetObjectItem(seg, "kuseg")), (std::vector<std::string>{"0x00020010"}));
    EXPECT_EQ(list(cJSON_GetObjectItem(seg, "kseg0")), (std::vector<std::string>{"0x80020000"}));
    EXPECT_TRUE(list(cJSON_GetObjectItem(seg, "kseg1")).empty());
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(w, "function_entry_pcs")), 0);
    EXPECT_EQ(list(cJSON_GetObjectItem(w, "seeds")), list(cJSON_GetObjectItem(w, "dispatch_entry_pcs")));
    cJSON_Delete(j);
    // Checks the one-line form of the segment object, including an empty list written as [], which
    // the parsed checks above can't see.
    EXPECT_NE(doc.find("\"dispatch_entry_segments\": {\"kuseg\": [\"0x00020010\"], \"kseg0\": [\"0x80020000\"], \"kseg1\": []},\n"),
              std::string::npos);
}

TEST_F(Capture, WindowsSplitAtSixtyFourKiBAndTheFloorAndEndWithoutGuardAtTheTop) {
    EXPECT_EQ(live_document(), "[\n\n]\n") << "no executed page: no window";
    // Adjacent executed pages normally share one window, but none may cross a 64 KiB boundary.
    // Page 15 ends at 0x10000, so this page and the next become two windows of 4096 + 4 bytes
    // each.
    exec_word(0xF000);   // pages 15 and 16: across 64 KiB
    exec_word(0x10000);
    exec_word(0x97000);  // pages 0x97 and 0x98: across the floor
    exec_word(0x98000);
    // No bytes follow this page, so its window has no guard and stays at 4,096 bytes.
    exec_word(g_psx_ram_size - 4);  // the last page of RAM
    const auto w = windows(live_document());
    const std::vector<std::pair<std::string, int>> want = {
        {"0x8000F000", 4100}, {"0x80010000", 4100}, {"0x80097000", 4100}, {"0x80098000", 4100},
        {"0x801FF000", 4096}};
    EXPECT_EQ(w, want);
}

TEST_F(Capture, PathsOfSevenHundredSixtySevenBytesAndMore) {
    // One slash and 766 letters make 767 bytes, the longest path accepted; adding one more letter
    // below makes 768.
    const std::string ok = "/" + std::string(766, 'a');
    EXPECT_EQ(overlay_capture_set_path(ok.c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(overlay_capture_set_path((ok + "b").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "halcyne: overlay capture path is too long (768 bytes)\n");
    EXPECT_EQ(capture_commit_path(), ok) << "the refused path changes nothing";
    // The folder forms name the file in the folder, "." when none.
    overlay_capture_set_out_dir(dir_.c_str());
    EXPECT_EQ(capture_commit_path(), (dir_ / "overlay_captures.json").string());
    overlay_capture_init(nullptr);
    EXPECT_EQ(capture_commit_path(), "./overlay_captures.json");
    // As a folder, the same string is too long: 767 bytes plus the 22 of "/overlay_captures.json"
    // is 789. These forms return nothing, so the refusal shows in the unchanged path.
    overlay_capture_set_out_dir(ok.c_str());
    EXPECT_EQ(capture_commit_path(), "./overlay_captures.json") << "too long: nothing changes";
}

TEST_F(Capture, TheWindowTableKeepsOneCopyPerAddress) {
    overlay_capture_set_enabled(1);
    const u8 a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    capture_store_on_dma(0x30000u, 8, a);
    EXPECT_EQ(overlay_capture_count(), 0u) << "before the game starts nothing is kept";
    fntrace_restore_game_started(1);
    capture_store_on_dma(0x30000u, 8, a);
    // The same address and bytes a second time must not take another slot.
    capture_store_on_dma(0x30000u, 8, a);
    EXPECT_EQ(overlay_capture_count(), 1u);
    const u32 crc_a = overlay_capture_get_region_crc(0x30000u, 16);
    const u8 b[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    capture_store_on_dma(0x30000u, 8, b);
    EXPECT_EQ(overlay_capture_count(), 1u);
    EXPECT_NE(overlay_capture_get_region_crc(0x30000u, 16), crc_a) << "the new bytes replaced the copy";
    // Adds 4,096 new addresses to the one already held, 4,097 in all, so the last (0x34000) finds
    // the table full. The first, 0x30004, lies inside the 8-byte block at 0x30000 yet gets its own
    // slot: windows are told apart by start address, not by overlap.
    for (u32 i = 1; i < OVERLAY_CAPTURE_WINDOWS + 1; ++i) capture_store_on_dma(0x30000u + 4 * i, 4, a);
    EXPECT_EQ(overlay_capture_count(), OVERLAY_CAPTURE_WINDOWS) << "the 4,097th address is dropped";
}

TEST_F(Capture, ADmaOverExecutedCodePreservesItThenClearsExactlyThosePages) {
    overlay_capture_set_enabled(1);
    activate();
    exec_word(0x40000);  // the outgoing overlay, page 0x40
    exec_word(0x41000);  // its neighbour, page 0x41
    exec_word(0x50000);  // far away
    capture_store_before_dma(0x80060000u, 0x1000);  // no executed word there
    EXPECT_FALSE(fs::exists(dir_ / "overlay_captures.json")) << "nothing preserved, nothing cleared";
    // The DMA covers page 0x40, and the search is widened to 0x3F through 0x41. Pages 0x40 and
    // 0x41 hold executed words, so one window of 2 * 4096 + 4 = 8196 bytes is kept. The clearing
    // afterwards is not widened.
    capture_store_before_dma(0x80040000u, 0x1000);
    // The file is written on another thread, so reading it before this wait would race with the
    // writer.
    overlay_capture_wait_pending();  // the preserve writer drains its queue
    const std::string doc = capture_read(dir_ / "overlay_captures.json");
    const auto w = windows(doc);
    EXPECT_EQ(w, (std::vector<std::pair<std::string, int>>{{"0x80040000", 8196}})) << "the page and its neighbour";
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x40000 >> 5], 0u) << "the overwritten page's evidence is gone";
    EXPECT_NE(g_dirty_ram_exec_pc_bitmap[0x41000 >> 5], 0u) << "the neighbour's stays";
    EXPECT_NE(g_dirty_ram_exec_pc_bitmap[0x50000 >> 5], 0u);
}

// ---- Commit and history ----

class CaptureCommit : public Capture {
protected:
    // Returns the history as one string per line. No history file gives an empty list, so a test
    // that expects records fails on the count.
    std::vector<std::string> history() {
        std::ifstream in(dir_ / "overlay_captures.addendum.jsonl");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Counts the .json files in the content store. The directory iterator throws when the folder
    // is missing, so call this only after a commit has created it.
    size_t store_files() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_ / "overlay_captures.json.d")) n += e.path().extension() == ".json";
        return n;
    }
};

TEST_F(CaptureCommit, TheStoreKeepsEachDocumentOnceAndTheLatestOnlyMovesForward) {
    testing::internal::CaptureStdout();
    // The game name has a space, a dot and a slash. Each must become an underscore, giving the
    // SLUS_900_00_x checked in the record below.
    overlay_capture_configure_history(1, nullptr, "SLUS 900.00/x");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("durable overlay capture history enabled ("), std::string::npos);
    const std::string a = "[\n  {\"a\": 1}\n]\n", b = "[\n  {\"b\": \"x y\"}\n]\n";
    const u64 sa = capture_commit_document(a, "autocap", 5);
    EXPECT_EQ(sa, capture_signature(a.data(), a.size()));
    // A higher sequence with unchanged content returns the same signature and adds neither a store
    // file nor a history record.
    EXPECT_EQ(capture_commit_document(a, "autocap", 6), sa);
    EXPECT_EQ(store_files(), 1u) << "identical documents share one store file";
    EXPECT_EQ(history().size(), 1u) << "the same document twice in a row is one record";
    EXPECT_NE(capture_commit_document(b, "preserve-outgoing", 9), 0u);
    // Sequence 7 finishes after 9, so the latest file keeps b. The commit still succeeds and still
    // enters the history, because repeats are dropped only when they directly follow the same
    // document.
    EXPECT_NE(capture_commit_document(a, "shutdown-or-manual", 7), 0u) << "a lower sequence finishing late";
    EXPECT_EQ(capture_read(dir_ / "overlay_captures.json"), b) << "it does not replace the newer latest file";
    const auto lines = history();
    ASSERT_EQ(lines.size(), 3u) << "A, B, A";
    EXPECT_EQ(lines[1].find("{\"schema\":\"halcyne overlay capture addendum v1\",\"game\":\"SLUS_900_00_x\",\"session\":\""), 0u)
        << lines[1];
    // The record carries its own running number, 2 for the second record, not the 9 passed to the
    // commit.
    EXPECT_NE(lines[1].find("\"sequence\":2,\"reason\":\"preserve-outgoing\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"captures\":[{\"b\":\"x y\"}]}"), std::string::npos) << "minified, strings kept";
    for (const std::string& l : lines) EXPECT_NE(cJSON_Parse(l.c_str()), nullptr) << l;
}

TEST_F(CaptureCommit, TheStoreKeepsEveryDistinctDocument) {
    // The store is never pruned: what the project's captures were stays whole.
    for (int i = 0; i < 300; ++i) {
        const std::string doc = "[\n  {\"n\": " + std::to_string(i) + "}\n]\n";
        ASSERT_NE(capture_commit_document(doc, "autocap", static_cast<u64>(i + 1)), 0u) << i;
    }
    EXPECT_EQ(store_files(), 300u);
}

TEST_F(CaptureCommit, ASignatureClashTakesTheNextNameAndATornLineIsClosed) {
    overlay_capture_configure_history(1, nullptr, "");
    const std::string a = "[\n]\n";
    const u64 sig = capture_signature(a.data(), a.size());
    char name[40];
    // Store files are named by the signature as 16 uppercase hex digits, so the test can occupy
    // that name in advance.
    std::snprintf(name, sizeof name, "%016llX", static_cast<unsigned long long>(sig));
    fs::create_directories(dir_ / "overlay_captures.json.d");
    // Other content already sits under the name, so the commit must compare contents and move on
    // to the "-1" name; the signature it returns stays the same.
    std::ofstream(dir_ / "overlay_captures.json.d" / (std::string(name) + ".json")) << "something else";
    // Leaves a record without its newline, as an interrupted write would. The next commit has to
    // end that line first, or its own record would be glued to the fragment and neither could be
    // parsed.
    std::ofstream(dir_ / "overlay_captures.addendum.jsonl") << "{\"torn\":";
    EXPECT_EQ(capture_commit_document(a, "autocap", 1), sig);
    EXPECT_EQ(capture_read(dir_ / "overlay_captures.json.d" / (std::string(name) + "-1.json")), a);
    const auto lines = history();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"torn\":");
    EXPECT_NE(lines[1].find("\"game\":\"UNKNOWN\""), std::string::npos);
}

TEST_F(CaptureCommit, AnImmutableCopyGivesVersionTwoAndAnUnwritableOneVersionOne) {
    const fs::path persist = dir_ / "persist";
    fs::create_directories(persist);
    overlay_capture_configure_history(1, persist.c_str(), "G");
    const std::string a = "[\n]\n";
    capture_commit_document(a, "autocap", 1);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_NE(history()[0].find("addendum v2"), std::string::npos);
    // A version 2 record names the immutable copy, a file in the persist folder whose name begins
    // with the game name.
    EXPECT_NE(history()[0].find("\"snapshot\":\"" + persist.string() + "/G_"), std::string::npos) << history()[0];

    // The copy can't be made in this folder. The commit reports that and still records the
    // document, falling back to version 1.
    overlay_capture_configure_history(1, (dir_ / "no" / "such").c_str(), "G");
    // Starts an empty history, so the single record checked below must come from the next commit.
    fs::remove(dir_ / "overlay_captures.addendum.jsonl");
    testing::internal::CaptureStderr();
    capture_commit_document("[1]", "autocap", 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("halcyne: failed to persist overlay capture snapshot"),
              std::string::npos);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_NE(history()[0].find("addendum v1"), std::string::npos);
}

// ---- Autocapture ----

u64 g_capture_fake_ms = 0;
int g_capture_requests = 0;
int g_capture_accept = 1;
int g_capture_busy = 0;
// The operations are plain function pointers, so their lambdas can't capture and the state lives
// in globals. A request is counted before the answer is given, so refused requests count too.
const CodeProviderOps k_capture_provider = {
    "fake", nullptr, [] { return ++g_capture_requests, g_capture_accept; }, [] { return g_capture_busy; }, nullptr};

// Drives autocapture by hand: time, frame number, dispatch count and instruction count move only
// when a test moves them, so each gate can be reached exactly. The fake clock and provider are
// installed before autocapture is enabled.
class Autocapture : public Capture {
protected:
    void SetUp() override {
        Capture::SetUp();
        g_capture_fake_ms = 100000;
        g_capture_requests = g_capture_busy = 0;
        g_capture_accept = 1;
        overlay_autocapture_set_clock_for_tests([] { return g_capture_fake_ms; });
        overlay_autocapture_set_provider_for_tests(&k_capture_provider);
        saved_frame_ = s_frame_count;
        s_frame_count = 1000;
        // Autocapture works on differences between samples, so both counters start from a known
        // zero.
        g_dirty_window_dispatches = 0;
        g_dirty_ram_insns_run = 0;
        overlay_capture_set_enabled(1);
        overlay_autocapture_set_enabled(1);
    }
    void TearDown() override {
        overlay_autocapture_set_enabled(0);
        s_frame_count = saved_frame_;
        Capture::TearDown();
    }
    // Ticks once at the frame `frames` on and waits for a started writer.
    std::string tick(u64 frames = 1) {
        s_frame_count += frames;
        overlay_autocapture_tick();
        int state = 0;
        // Waits while the write state is 1, a running writer, for about two seconds at most. The
        // result is picked up by the next tick, which is why the tests see "write-join" one tick
        // after a trigger.
        for (int i = 0; i < 2000; ++i) {
            overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
            if (state != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return overlay_autocapture_gate_name();
    }
    u64 saved_frame_ = 0;
};

TEST_F(Autocapture, TheGatesInTheirOrder) {
    EXPECT_EQ(tick(), "disabled") << "before the game proper started";
    activate();
    exec_word(0x40000);
    // Both counts are one below their triggers of 128 dispatches and 100,000 instructions. The
    // sample is still taken, so the next differences are measured from here.
    g_dirty_window_dispatches = 127;
    g_dirty_ram_insns_run = 99999;
    EXPECT_EQ(tick(200), "none");
    EXPECT_EQ(overlay_autocapture_last_insns_delta(), 99999u) << "measured from 0 on the first sample";
    int pending = 0;
    overlay_autocapture_get_gates(nullptr, nullptr, &pending, nullptr, nullptr, nullptr);
    EXPECT_EQ(pending, 0) << "127 dispatches and 99,999 instructions take no snapshot";
    // One frame after the last sample is too soon for another, so this tick measures nothing.
    EXPECT_EQ(tick(), "interval");
    // The total is now 255, but the difference since the last sample is exactly 128. The
    // instruction count has not moved, so dispatches alone are enough to trigger.
    g_dirty_window_dispatches += 128;
    EXPECT_EQ(tick(200), "none");
    overlay_autocapture_get_gates(nullptr, nullptr, &pending, nullptr, nullptr, nullptr);
    EXPECT_EQ(pending, 1) << "128 dispatches: a snapshot is being written";
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x40000 >> 5], 0u) << "a new epoch began";
    EXPECT_EQ(tick(), "write-join");
    EXPECT_EQ(g_capture_requests, 1) << "the written capture goes to the provider";
    u32 triggers = 0;
    overlay_autocapture_get_status(nullptr, &triggers, nullptr);
    EXPECT_EQ(triggers, 1u);
    EXPECT_TRUE(fs::exists(dir_ / "overlay_captures.json"));
}

TEST_F(Autocapture, ARefusedRequestIsRetriedAndTheSameCaptureAgainIsFutile) {
    activate();
    exec_word(0x40000);
    g_capture_accept = 0;
    // Exactly 100,000 instructions with no dispatches: the other trigger on its own.
    g_dirty_ram_insns_run = 100000;
    EXPECT_EQ(tick(200), "none");
    EXPECT_EQ(tick(), "write-join");
    EXPECT_EQ(g_capture_requests, 1);
    u32 attempts = 0;
    int provider_pending = 0;
    for (u32 n = 1; n <= 12; ++n) {
        overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &provider_pending, &attempts);
        EXPECT_EQ(attempts, n);
        // The wait grows by 6 frames with each refusal and stops at 60: 6 after the first, 12
        // after the second, 60 from the tenth on. The two ticks below check the frame before the
        // deadline and the deadline itself.
        const u64 delay = std::min<u64>(6 * n, 60);
        EXPECT_EQ(tick(delay - 1), "provider-pending");
        EXPECT_EQ(g_capture_requests, static_cast<int>(n)) << "not before " << delay << " frames";
        tick(1);
        EXPECT_EQ(g_capture_requests, static_cast<int>(n + 1));
    }
    g_capture_accept = 1;
    // Thirteen requests have been refused by now, so the wait is at its cap of 60 frames, and this
    // tick makes the one that is accepted.
    tick(60);
    u32 backoff = 0, futile = 0;
    overlay_autocapture_get_futility(&backoff, &futile);
    EXPECT_EQ(futile, 0u) << "the first request is never futile";
    EXPECT_EQ(backoff, 1u);

    // The same RAM and evidence again: the same signature with no new candidate.
    exec_word(0x40000);
    // Each repeat of an unchanged capture doubles the backoff: 1, 2, 4, 8.
    for (u32 want : {2u, 4u, 8u}) {
        g_dirty_ram_insns_run += 100000;
        // Clock and frames jump far ahead so that the growing backoff doesn't hold back the next
        // sample.
        g_capture_fake_ms += 1000000;
        tick(100000);
        EXPECT_EQ(tick(), "write-join");
        overlay_autocapture_get_futility(&backoff, &futile);
        EXPECT_EQ(backoff, want);
        // Taking a snapshot cleared the evidence, so the word is marked again to make the next
        // document identical.
        exec_word(0x40000);
    }
    EXPECT_EQ(futile, 3u);
}

TEST_F(Autocapture, AFailedWriteIsRetriedAndHandedToThePreserveWriterAtShutdown) {
    activate();
    exec_word(0x40000);
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    // A path below a plain file fails whatever the user's permissions, so each attempt to write
    // fails in the same way.
    ASSERT_EQ(overlay_capture_set_path((dir_ / "plain" / "c.json").c_str()), 1);  // nothing can be written there
    g_dirty_ram_insns_run = 100000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(200), "none");
    EXPECT_EQ(tick(), "write-join");
    u32 job_attempts = 0;
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, &job_attempts, nullptr, nullptr);
    EXPECT_EQ(job_attempts, 1u);
    // The gate reads "write-retry" both while the job waits and on the tick that starts it again.
    // Five frames after the failure it still waits, the sixth starts the writer, and the tick
    // after that joins it as attempt 2.
    EXPECT_EQ(tick(5), "write-retry");
    EXPECT_EQ(tick(1), "write-retry") << "retried 6 frames later";
    EXPECT_EQ(tick(), "write-join");
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, &job_attempts, nullptr, nullptr);
    EXPECT_EQ(job_attempts, 2u);
    // Gives the job that still can't be written to the preserve writer, which fails on the same
    // path and reports the loss. The job is then dropped, so nothing stays pending.
    overlay_capture_wait_pending();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("halcyne: ERROR: outgoing overlay snapshot could not be retained after shutdown retries"),
              std::string::npos)
        << said;
    // Starts at 1 so that the 0 expected below has to come from the call.
    int pending = 1;
    overlay_autocapture_get_gates(nullptr, nullptr, &pending, nullptr, nullptr, nullptr);
    EXPECT_EQ(pending, 0);
}

}  // namespace
}  // namespace overlay_capture_test
