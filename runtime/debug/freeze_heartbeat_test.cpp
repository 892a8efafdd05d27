// The freeze heartbeat: the wedge classifier and the dump policy over tables of cases, the
// function diversity of the cycle profile, and, with a thread of this test standing still as the
// emulation thread, the heartbeat file, the automatic hard-freeze dump with its stack walk, the
// spin-freeze samples, the busy writer and the fatal dump.
#include "runtime/debug/freeze_heartbeat.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_trace_rings.h"
#include "runtime/debug/guest_cycle_profile.h"

// Where the emulation thread of the dump tests stands: its name must show in the walks.
std::atomic<int> g_hbtest_spin_stop{0};
// noinline keeps this a function with a stack frame of its own; inlined into the thread's lambda,
// its name would be gone from the walks that hbt_walk_names_spinner searches.
__attribute__((noinline)) void hbtest_spinning_emulation_thread() {
    // Relaxed order is enough because the flag publishes no other data; TearDown synchronises
    // through join().
    while (!g_hbtest_spin_stop.load(std::memory_order_relaxed)) {
        // An empty asm with a memory clobber emits no instruction but gives the loop a body the
        // compiler may not remove or reason about.
        asm volatile("" ::: "memory");
    }
}

namespace {

namespace fs = std::filesystem;

// The defaults hold everything but the frame constant, so a case moves just the fields it names.
// The initialiser stops before `output`, which keeps its default of 0.
freeze_window_sample hbt_w(u64 frame, u64 exc_re = 0, u64 insns = 0, u32 fn = 0x80010000u, u32 pc = 0x80010010u) {
    return {frame, exc_re, insns, fn, pc};
}

int hbt_movie_on(u32) { return 1; }

TEST(FreezeClassifier, WindowsGiveTheirKinds) {
    // One row per verdict: the window, the two side inputs of the classifier and the kind expected
    // from them.
    struct Case {
        const char* what;
        std::vector<freeze_window_sample> w;
        int diversity;
        int (*movie)(u32);
        u32 kind;
    };
    std::vector<freeze_window_sample> still, back, storm, slow, moving, spin, waiting;
    // Twenty samples span 19 intervals, which is why the ramps below divide by 19: the last
    // sample, i = 19, then lands exactly on the intended total.
    for (u64 i = 0; i < 20; ++i) {
        // Re-entries, instructions and function all move while the frame stays at 100, so the
        // still frame counter alone must decide for a hard freeze.
        still.push_back(hbt_w(100, i, i * 7, 0x80010000u + static_cast<u32>(i) * 4));
        // The frame falls from 200 to 181. With unsigned frames, a plain last-minus-first would
        // wrap to a huge advance, so this case pins the backwards direction.
        back.push_back(hbt_w(200 - i, i, i));
        storm.push_back(hbt_w(100 + i, i * 20001 * (i ? 1 : 0)));
        // Integer division spreads nine frames over the window: i = 0 gives 100 and i = 19 gives
        // 109. Nine is still slow; the next window, with ten, is not.
        slow.push_back(hbt_w(100 + i * 9 / 19, i, i));
        // i = 19 gives frame 110, an advance of ten, the smallest one here that counts as healthy.
        // Function and counters change too, so it cannot pass for a spin either.
        moving.push_back(hbt_w(100 + i * 10 / 19, i, i * 3, 0x80010000u + static_cast<u32>(i)));
        // The frame advances by 38 in total, well clear of the slow limit, while function, store
        // address and counters never move: that combination is the spin.
        spin.push_back(hbt_w(100 + i * 2));
        // Generated code waiting between dispatches, printing or drawing meanwhile.
        waiting.push_back(hbt_w(100 + i * 2));
        // The output changes once in the window, from 5000 to 5001 at i = 10, and that single step
        // must be enough to rule out a spin.
        waiting.back().output = 5000 + i / 10;
    }
    // The total over the window becomes 380,020, against 19 * 20,000 = 380,000 at the limit.
    storm.back().exc_re = 19ull * 20001 + 1;  // over 20,000 re-entries per frame over 19 frames
    // The spin rows share one window and differ in the side inputs: an unknown diversity (-1) does
    // not prevent the verdict, whereas 9, meaning more than 8 functions, or recent movie decoding
    // does.
    const Case cases[] = {
        {"frame still", still, -1, nullptr, 1},
        {"frame went backwards", back, -1, nullptr, 1},
        {"re-entry storm", storm, -1, nullptr, 2},
        {"nine frames", slow, -1, nullptr, 3},
        {"ten frames, values moving", moving, -1, nullptr, 0},
        {"spinning, 3 functions", spin, 3, nullptr, 5},
        {"spinning, profile unknown", spin, -1, nullptr, 5},
        {"spinning, 9 functions", spin, 9, nullptr, 0},
        {"spinning, movie recently", spin, 3, hbt_movie_on, 0},
        {"the same place, the guest printing or drawing", waiting, 3, nullptr, 0},
        {"one sample", {hbt_w(1)}, -1, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(freeze_wedge_classify(c.w.data(), static_cast<int>(c.w.size()), c.diversity, c.movie), c.kind)
            << c.what;
    // A null window gives no wedge even when the count claims 20 samples.
    EXPECT_EQ(freeze_wedge_classify(nullptr, 20, -1, nullptr), 0u);
    EXPECT_STREQ(freeze_wedge_kind_name(5), "spin_freeze");
    // 9 lies outside the wedge kinds, so the name lookup must fall back instead of returning null.
    EXPECT_STREQ(freeze_wedge_kind_name(9), "unknown");
}

// A profile reader over a table: {fn, flag}; fn 0xFFFFFFFF stands for a sample that is gone.
std::vector<std::pair<u32, u32>> s_hbt_samples;
// The sequence number is the index into the table. On 0, for a sample past the end or marked as
// gone, the outputs are left untouched, so a caller must test the result before using them.
int hbt_reader(u64 seq, u32* fn, u32* flag) {
    if (seq >= s_hbt_samples.size() || s_hbt_samples[seq].first == 0xFFFFFFFFu) return 0;
    *fn = s_hbt_samples[seq].first;
    *flag = s_hbt_samples[seq].second;
    return 1;
}

TEST(FreezeClassifier, FunctionDiversityCountsUpToNine) {
    // Sequences 0 to 5 hold a duplicate (2 twice), a sample flagged as taken in an exception
    // handler (3) and a gone one at sequence 4.
    s_hbt_samples = {{1, 0}, {2, 0}, {2, 0}, {3, 1}, {0xFFFFFFFFu, 0}, {4, 0}};
    EXPECT_EQ(freeze_window_fn_diversity(0, 6, 0, hbt_reader), 3);  // 1, 2, 4; the flagged 3 skipped
    // Starting at sequence 2 drops function 1 and the first 2; the second 2 and the 4 remain.
    EXPECT_EQ(freeze_window_fn_diversity(0, 6, 2, hbt_reader), 2);  // nothing before the oldest
    // The range covers just the gone sample, so there is nothing to judge: the answer is -1 for
    // unknown, not a diversity of 0.
    EXPECT_EQ(freeze_window_fn_diversity(4, 5, 0, hbt_reader), -1);
    s_hbt_samples.clear();
    for (u32 i = 0; i < 12; ++i) s_hbt_samples.push_back({i, 0});
    // Twelve distinct functions still report 9, since the count saturates there.
    EXPECT_EQ(freeze_window_fn_diversity(0, 12, 0, hbt_reader), 9);
    freeze_distinct_set set{};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(freeze_distinct_add(&set, i), 0);
    // 3 is already in the set, so it stays at eight values and the call still answers 0; the next
    // new value is the ninth.
    EXPECT_EQ(freeze_distinct_add(&set, 3), 0);
    EXPECT_EQ(freeze_distinct_add(&set, 8), 1);
    // The set's array has nine places and all are taken, so a further value gets the full answer
    // without being stored.
    EXPECT_EQ(freeze_distinct_add(&set, 99), 1);
}

TEST(FreezeDumpPolicy, OneDumpPerGroupAndEpisode) {
    // The last three fields are running totals of the policy after the step, not changes made by
    // it.
    struct Step {
        const char* what;
        u32 kind;
        int fatal;
        int result;  // -1: no dump granted expected; 0/1 the write's result
        u32 written, failed, suppressed;
    };
    // The rows run in order on one policy, so each depends on the state left by those before it.
    // An episode closes after 20 healthy ticks in a row, split here into 19 and 1.
    const Step steps[] = {
        {"hard freeze: dump", 1, 0, 1, 1, 0, 0},
        {"still frozen: nothing", 1, 0, -1, 1, 0, 0},
        {"spin inside the freeze episode: not counted", 5, 0, -1, 1, 0, 0},
        {"healthy x19", 0, 0, -1, 1, 0, 0},
        {"healthy, episode closes", 0, 0, -1, 1, 0, 0},
        {"hard freeze again: suppressed", 1, 0, -1, 1, 0, 1},
        {"healthy x19", 0, 0, -1, 1, 0, 1},
        {"healthy, closes", 0, 0, -1, 1, 0, 1},
        {"spin in a new episode: its own dump", 5, 0, 1, 2, 0, 1},
        {"fatal pending: nothing", 1, 1, -1, 2, 0, 1},
    };
    freeze_dump_policy p{};
    for (const Step& s : steps) {
        // The text of `what` steers the test: a row whose description contains "x19" is observed
        // 19 times, so renaming such a row changes what is tested.
        const int repeat = std::string(s.what).find("x19") != std::string::npos ? 19 : 1;
        for (int r = 0; r < repeat; ++r) {
            const int granted = freeze_dump_policy_observe(&p, s.kind, s.fatal);
            EXPECT_EQ(granted, s.result >= 0 ? 1 : 0) << s.what;
            // A result is reported for a granted dump alone, in the order observe, write, record;
            // the totals checked below rely on that pairing.
            if (granted) freeze_dump_policy_record_result(&p, s.result);
        }
        EXPECT_EQ(p.automatic_freeze_dumps, s.written) << s.what;
        EXPECT_EQ(p.failed_freeze_dumps, s.failed) << s.what;
        EXPECT_EQ(p.suppressed_freeze_events, s.suppressed) << s.what;
    }
    // Three failed writes give the group up; each failure closes the episode.
    freeze_dump_policy q{};
    // Slow frames belong to the group of wedges other than the hard freeze. No healthy tick comes
    // between the attempts: a failed write closes the episode, so the same kind is granted again
    // at once.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(freeze_dump_policy_observe(&q, 3, 0), 1);
        freeze_dump_policy_record_result(&q, 0);
    }
    EXPECT_EQ(q.failed_freeze_dumps, 3u);
    EXPECT_EQ(q.other_done, 1u);
    // A re-entry storm is a different kind but shares the group that was just given up, so it is
    // refused and counted as suppressed.
    EXPECT_EQ(freeze_dump_policy_observe(&q, 2, 0), 0);
    EXPECT_EQ(q.suppressed_freeze_events, 1u);
    EXPECT_EQ(freeze_dump_policy_observe(&q, 4, 0), 0);  // the fatal kind is never automatic
    EXPECT_EQ(freeze_dump_policy_observe(nullptr, 1, 0), 0);
}

TEST(FreezeDumpPath, NamesLongerThan127AreRefused) {
    // 128 bytes hold a name of 127 characters and its NUL.
    char name[128];
    EXPECT_EQ(freeze_dump_format_path(name, sizeof name, "psx-runtime", 1700000000, 4242, 3), 1);
    EXPECT_STREQ(name, "psx_freeze_dump_psx-runtime_1700000000_4242_3.json");
    // With this label the name needs 16 + 100 + 11 + 5 + 2 + 5 = 139 characters. It must be
    // refused rather than cut, as a cut name would lose the process and sequence number that make
    // it unique.
    const std::string label(100, 'x');
    EXPECT_EQ(freeze_dump_format_path(name, sizeof name, label.c_str(), 1700000000, 4242, 3), 0);
    EXPECT_EQ(freeze_dump_format_path(name, sizeof name, nullptr, 1, 1, 1), 0);
}

// A file that is missing or cannot be opened reads as an empty string, which then fails to parse
// as JSON in the callers.
std::string hbt_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A thread of the test adopted as the emulation thread and spinning in a named function; the
// test folder is the working folder.
struct FreezeDumpTest : ::testing::Test {
    fs::path dir, old;
    std::thread emu;
    void SetUp() override {
        old = fs::current_path();
        dir = halcyne_test::fresh_dir("freeze_dump");
        // The heartbeat and dump functions take no folder and write to the working folder, so the
        // test moves the whole process there; TearDown moves it back.
        fs::current_path(dir);
        debug_probes_start();  // empty rings, whatever earlier tests of the process recorded
        freeze_dump_walk_setup();
        // The generous wait keeps a loaded machine from missing the walk; the thread normally
        // answers long before it.
        freeze_dump_set_walk_wait_for_tests(5000);
        // The previous test's TearDown left the flag at 1; without this reset the new thread would
        // leave its loop at once and there would be nothing to walk.
        g_hbtest_spin_stop.store(0);
        std::atomic<int> adopted{0};
        emu = std::thread([&adopted] {
            // Adoption records the calling thread, so it has to run inside the new thread, not in
            // SetUp.
            freeze_heartbeat_adopt_for_tests("hbtest");
            // This is the last use of `adopted`, a local of SetUp: once it reads 1, SetUp may
            // return and the variable is gone.
            adopted.store(1);
            hbtest_spinning_emulation_thread();
        });
        while (!adopted.load()) std::this_thread::yield();
    }
    void TearDown() override {
        // The flag must be set before join(), or the spinning thread would never end.
        g_hbtest_spin_stop.store(1);
        emu.join();
        freeze_heartbeat_set_paused(0);
        freeze_dump_set_walk_wait_for_tests(0);
        fs::current_path(old);
    }
    // The prefix test leaves out psx_freeze_heartbeat.json, which lies in the same folder.
    // Directory order is unspecified, so tests that use dumps()[0] first assert that there is
    // exactly one.
    std::vector<fs::path> dumps() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) out.push_back(e.path());
        return out;
    }
    // Small, mostly distinct numbers stand in for the machine state. The dump's kind is not an
    // argument; tests set it beforehand with freeze_heartbeat_set_kind.
    int write(i64 wall) { return freeze_dump_write(wall, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 0, 0, 0); }
};

// The caller owns the result and must free it with cJSON_Delete. On a parse failure the
// expectation is recorded with the start of the text and null comes back, hence the ASSERT_NE
// after the calls.
cJSON* hbt_parse(const fs::path& p) {
    const std::string text = hbt_read(p);
    cJSON* j = cJSON_Parse(text.c_str());
    EXPECT_NE(j, nullptr) << p << ": " << text.substr(0, 300);
    return j;
}

// Searches for a part of the symbol, because a C++ name may appear mangled, and in whichever frame
// it stands, because the signal handler's own frames can come first. A null or empty walk gives
// false.
bool hbt_walk_names_spinner(const cJSON* walk) {
    const cJSON* frame = nullptr;
    cJSON_ArrayForEach(frame, walk) {
        const cJSON* sym = cJSON_GetObjectItemCaseSensitive(frame, "symbol");
        if (cJSON_IsString(sym) && std::string(sym->valuestring).find("hbtest_spinning_emulation_thread") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(FreezeDumpTest, AHardFreezeWalksTheEmulationThreadOnce) {
    freeze_heartbeat_set_kind(k_wedge_hard_freeze);
    // Read before the write, since this is the number the coming dump takes and the file name
    // below is built from it.
    const u32 seq = freeze_dump_sequence();
    ASSERT_EQ(write(1700000000), 1);
    const fs::path file =
        dir / ("psx_freeze_dump_hbtest_1700000000_" + std::to_string(::getpid()) + "_" + std::to_string(seq) + ".json");
    cJSON* j = hbt_parse(file);
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind_name")->valuestring, "hard_freeze");
    const cJSON* walk = cJSON_GetObjectItemCaseSensitive(j, "main_stack");
    ASSERT_GT(cJSON_GetArraySize(walk), 0);
    EXPECT_TRUE(hbt_walk_names_spinner(walk));
    const cJSON* first = cJSON_GetArrayItem(walk, 0);
    EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(first, "rva")));
    // A hard freeze is described by one walk in main_stack and leaves the sample list empty; the
    // spin freeze test checks the reverse.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack_samples")), 0);
    // The rings were emptied in SetUp, so the sections fed from them have no entries here.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "frame_history")), 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "sio_pc_trace")), 0);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(j, "caps"), "frames")->valueint, 3600);
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(j, "ram_peeks")));
    cJSON_Delete(j);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "a temporary left: " << e.path();
}

TEST_F(FreezeDumpTest, ASpinFreezeTakesEightSamples) {
    freeze_heartbeat_set_kind(k_wedge_spin_freeze);
    ASSERT_EQ(write(1700000001), 1);
    ASSERT_EQ(dumps().size(), 1u);
    cJSON* j = hbt_parse(dumps()[0]);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack")), 0);
    const cJSON* samples = cJSON_GetObjectItemCaseSensitive(j, "main_stack_samples");
    ASSERT_EQ(cJSON_GetArraySize(samples), 8);
    const cJSON* walk = nullptr;
    // Each sample is itself an array of frames, and the thread never left its loop, so all of them
    // must name it.
    cJSON_ArrayForEach(walk, samples) EXPECT_TRUE(hbt_walk_names_spinner(walk));
    cJSON_Delete(j);
}

// The sections take the newest records of each ring, oldest first, up to their caps: the thread
// trace wrapped past its cap (its text far beyond the dump's buffer), the frame history with a
// slot overwritten by a later frame, and a few function entries and writes.
TEST_F(FreezeDumpTest, TheSectionsListTheNewestRecordsWithinTheirCaps) {
    debug_probes_start();
    DebugFrameHistory h{};
    for (u32 f = 0; f < 4000; ++f) {
        h.frame = f;
        // i_stat repeats the frame number, so the check below can tell that both fields of an
        // entry come from the same record.
        h.i_stat = f;
        debug_frame_history_append(h);
    }
    // Frame 3990's slot now holds another frame: it is left out.
    const_cast<DebugFrameHistory*>(debug_frame_history_slot(3990))->frame = 3990 + 36000;
    DebugThreadSwitchRecord th{};
    // 70,000 records are 4,464 more than the 65,536 the dump lists, so the oldest must drop out.
    for (u32 i = 0; i < 70000; ++i) {
        th.kind = 8;
        th.frame = i;
        debug_thread_trace_append(th);
    }
    for (u32 i = 0; i < 5; ++i) {
        DebugFnEntryRecord fe{};
        fe.func = 0x80010000u + i * 4;
        ASSERT_TRUE(debug_fn_entry_append(fe));
        DebugWtraceAllEntry w{};
        w.addr = 0x1000u + i;
        ASSERT_TRUE(debug_wtrace_all_append(w));
    }
    // Just the kind is fatal here. No fatal reason is set, so freeze_dump_write still accepts the
    // call.
    freeze_heartbeat_set_kind(k_wedge_fatal);
    ASSERT_EQ(write(1700000003), 1);
    ASSERT_EQ(dumps().size(), 1u);
    cJSON* j = hbt_parse(dumps()[0]);
    ASSERT_NE(j, nullptr);

    const cJSON* frames = cJSON_GetObjectItemCaseSensitive(j, "frame_history");
    // The newest 3,600 of 4,000 frames are 400 to 3999; without the overwritten 3990, 3,599
    // remain.
    ASSERT_EQ(cJSON_GetArraySize(frames), 3599);
    u32 expect = 400;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, frames) {
        // Steps over the missing frame, so that 3989 must be followed directly by 3991.
        if (expect == 3990) ++expect;
        EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(e, "frame")->valueint, static_cast<int>(expect));
        char i_stat[16];
        std::snprintf(i_stat, sizeof i_stat, "0x%08X", expect);
        EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(e, "i_stat")->valuestring, i_stat);
        ++expect;
    }
    // Ending at 4000 shows that the last entry listed was 3999, the newest frame.
    EXPECT_EQ(expect, 4000u);

    const cJSON* threads = cJSON_GetObjectItemCaseSensitive(j, "thread_trace");
    ASSERT_EQ(cJSON_GetArraySize(threads), 65536);
    // Numbering starts at 0, so the first record listed is 4464 and the last 69999.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(threads, 0), "seq")->valuedouble, 70000 - 65536);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(threads, 65535), "seq")->valuedouble, 69999);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(threads, 0), "name")->valuestring, "switch_to");

    const cJSON* fns = cJSON_GetObjectItemCaseSensitive(j, "fn_entry");
    ASSERT_EQ(cJSON_GetArraySize(fns), 5);
    // The last element is the fifth entry, 0x80010000 + 4 * 4, which shows the order is oldest
    // first.
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(fns, 4), "func")->valuestring, "0x80010010");
    const cJSON* writes = cJSON_GetObjectItemCaseSensitive(j, "wtrace_all");
    ASSERT_EQ(cJSON_GetArraySize(writes), 5);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(writes, 0), "addr")->valuestring, "0x00001000");
    for (const char* empty : {"wtrace", "sio_pc_trace", "restore_trace", "dirty_block"})
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, empty)), 0) << empty;
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(j, "ram_peeks"))) << "the CPU block follows";
    cJSON_Delete(j);
    // The next dump of this process starts from empty rings again.
    debug_probes_start();
    // The 70,000 appends advanced this counter; a later test that counts from 0 needs it back
    // there.
    s_thread_trace_seq = 0;
}

TEST_F(FreezeDumpTest, ASecondWriterWhileOneIsBusyGivesUp) {
    // A spin freeze takes eight walks, which keeps the first writer busy while the second call
    // arrives.
    freeze_heartbeat_set_kind(k_wedge_spin_freeze);
    // -1 means the first writer has not returned. The wait below also ends on its result, so it
    // cannot hang if the whole write passes between two looks at the progress flag.
    std::atomic<int> first{-1};
    const u32 seq = freeze_dump_sequence();
    std::thread a([&] { first.store(write(1700000002)); });
    while (!freeze_dump_in_progress() && first.load() < 0) std::this_thread::yield();
    // Both calls use the same wall time, so the sequence number is all that could tell their names
    // apart.
    const int second = write(1700000002);
    a.join();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(freeze_dump_sequence(), seq + 1);  // the refused one took no number
    EXPECT_EQ(dumps().size(), 1u);
}

TEST_F(FreezeDumpTest, TheHeartbeatFileIsRewrittenAndAStillFrameGetsItsDump) {
    // Paused: the ring restarts on every tick and nothing is classified.
    freeze_heartbeat_set_paused(1);
    // 25 ticks are more than the 20 samples a verdict needs, so the absence of a dump is due to
    // the pause and not to a short window.
    for (int i = 0; i < 25; ++i) heartbeat_write();
    cJSON* j = hbt_parse(dir / "psx_freeze_heartbeat.json");
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "backend")->valuestring, "hbtest");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "ring")), 0);
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(j, "fatal")));
    // One dump for a stalled frame counter plus one for the other wedges.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "automatic_freeze_dump_limit")->valueint, 2);
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(j, "cpu")));
    cJSON_Delete(j);
    EXPECT_TRUE(dumps().empty());

    // Running again with the frame counter still, while a reader parses the file the whole time.
    freeze_heartbeat_set_paused(0);
    std::atomic<int> done{0}, reads{0}, torn{0};
    // The paused ticks have already created the file, so the reader finds it from its first pass.
    // A text that does not parse counts as torn: a rewrite must never show a partial file.
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = hbt_read(dir / "psx_freeze_heartbeat.json");
            cJSON* r = cJSON_Parse(text.c_str());
            if (!r) torn.fetch_add(1);
            cJSON_Delete(r);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 19; ++i) heartbeat_write();
    EXPECT_TRUE(dumps().empty());  // 19 samples: not classified yet
    // The first of these ticks supplies the 20th sample and triggers the dump; the other 29 see
    // the same freeze episode and must add none.
    for (int i = 0; i < 30; ++i) heartbeat_write();
    done.store(1);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    j = hbt_parse(dir / "psx_freeze_heartbeat.json");
    ASSERT_NE(j, nullptr);
    // 19 + 30 = 49 samples, still below the ring's 64, so none has been dropped.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "ring")), 49);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "automatic_freeze_dumps")->valueint, 1);
    cJSON_Delete(j);
    const auto files = dumps();
    ASSERT_EQ(files.size(), 1u);
    j = hbt_parse(files[0]);
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind_name")->valuestring, "hard_freeze");
    EXPECT_TRUE(hbt_walk_names_spinner(cJSON_GetObjectItemCaseSensitive(j, "main_stack")));
    // The dump holds the 20 samples present when it was granted, not the 49 of the later
    // heartbeat.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "heartbeat_ring")), 20);
    cJSON_Delete(j);
}

TEST_F(FreezeDumpTest, AfterAPauseTheRingListsTheSamplesTakenSince) {
    // Paused ticks move the ring's head and restart its count; the listed samples are the newest.
    const u64 saved = s_frame_count;
    freeze_heartbeat_set_paused(1);
    // Frames 100 to 109 mark the paused ticks; one of them in the final list would mean it was
    // read from the wrong place in the ring.
    for (int i = 0; i < 10; ++i) {
        s_frame_count = 100 + static_cast<u64>(i);
        heartbeat_write();
    }
    freeze_heartbeat_set_paused(0);
    for (int i = 0; i < 5; ++i) {
        s_frame_count = 500 + static_cast<u64>(i);
        heartbeat_write();
    }
    // Restored before the first assertion, because a failing ASSERT returns from the test and
    // would leave the changed counter to later ones.
    s_frame_count = saved;
    cJSON* j = hbt_parse(dir / "psx_freeze_heartbeat.json");
    ASSERT_NE(j, nullptr);
    const cJSON* ring = cJSON_GetObjectItemCaseSensitive(j, "ring");
    // Just frames 500 to 504 may be listed, oldest first.
    ASSERT_EQ(cJSON_GetArraySize(ring), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(ring, i), "frame")->valuedouble, 500.0 + i) << i;
    cJSON_Delete(j);
}

// The fatal end comes while the heartbeat writes a spin-freeze dump (its walks slowed: this
// thread, the emulation thread, holds the walk's signal back): the fatal dump waits for it and is
// still written, once, after it.
TEST(FreezeFatalDump, OnTheEmulationThreadItHasNoWalksAndABusyWriterDoesNotLoseIt) {
    const fs::path old = fs::current_path(), dir = halcyne_test::fresh_dir("freeze_fatal");
    fs::current_path(dir);
    freeze_dump_walk_setup();
    freeze_heartbeat_adopt_for_tests("hbfatal");
    // With the signal blocked a walk gets no answer, so each runs into this wait; that holds the
    // writer busy long enough for the fatal dump to meet it.
    freeze_dump_set_walk_wait_for_tests(300);
    sigset_t walk, saved;
    sigemptyset(&walk);
    sigaddset(&walk, SIGRTMIN + 3);
    // The mask belongs to this thread, the one adopted as the emulation thread, and must be in
    // place before the writer starts sending walk signals.
    pthread_sigmask(SIG_BLOCK, &walk, &saved);
    freeze_heartbeat_set_kind(k_wedge_spin_freeze);
    std::atomic<int> automatic{-1};
    std::thread writer(
        [&] { automatic.store(freeze_dump_write(1700000010, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 0, 0, 0)); });
    while (!freeze_dump_in_progress() && automatic.load() < 0) std::this_thread::yield();
    EXPECT_STREQ(freeze_dump_fatal_file(), "");
    freeze_dump_fatal("test");
    freeze_dump_fatal("again");  // once per process
    writer.join();
    // The signal stays blocked until the writer has finished, so none of its walks can be answered
    // early; one still pending is delivered here.
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    freeze_dump_set_walk_wait_for_tests(0);
    EXPECT_EQ(automatic.load(), 1);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("psx_freeze_dump_hbfatal_", 0) == 0) files.push_back(e.path());
    ASSERT_EQ(files.size(), 2u);
    int fatal = 0;
    for (const fs::path& file : files) {
        cJSON* j = hbt_parse(file);
        ASSERT_NE(j, nullptr);
        if (std::string(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind_name")->valuestring) == "spin_freeze") {
            // Walks that got no answer still take their place in the list, so it has eight entries
            // even now.
            EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack_samples")), 8);
        } else {
            ++fatal;
            // The fatal halt's box names it.
            EXPECT_TRUE(fs::equivalent(fs::path(freeze_dump_fatal_file()), file)) << freeze_dump_fatal_file();
            EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind")->valueint, 4);
            EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind_name")->valuestring, "fatal");
            // The thread to be walked is the one writing this dump, so both walk sections are
            // empty.
            EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack")), 0);
            EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack_samples")), 0);
        }
        cJSON_Delete(j);
    }
    EXPECT_EQ(fatal, 1);
    // With a fatal reason set, no automatic dump is written any more.
    g_psx_fatal_reason.store("test");
    freeze_heartbeat_set_kind(k_wedge_hard_freeze);
    EXPECT_EQ(freeze_dump_write(1700000011, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 0, 0, 0), 0);
    // This counts everything in the folder, so the refused write may not leave a temporary either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    // The heartbeat quotes the fatal reason once there is one.
    g_psx_fatal_reason.store("a \"quoted\"\treason");
    heartbeat_write();
    cJSON* j = hbt_parse(dir / "psx_freeze_heartbeat.json");
    ASSERT_NE(j, nullptr);
    // The quotes survive through JSON escaping, while the tab comes back as a space.
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "fatal")->valuestring, "a \"quoted\" reason");
    cJSON_Delete(j);
    // The reason is global to the process; left set, it would make later dump writes return 0.
    g_psx_fatal_reason.store(nullptr);
    fs::current_path(old);
}

// Two runs in one working folder whose fatal dumps come in the same second, each with its first
// sequence number: every dump has a name of its own (its process is in it), and each one said
// written is there, whole.
TEST(FreezeFatalDump, TwoProcessesDumpingInOneSecondLeaveBothFiles) {
    const fs::path old = fs::current_path(), dir = halcyne_test::fresh_dir("freeze_two");
    fs::current_path(dir);
    freeze_heartbeat_adopt_for_tests("hbtwo");  // this thread stands for the emulation thread: no walks
    // The pipe is a starting gate: both children block in read() until the parent closes the last
    // write end, which brings their writes as close together as possible.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t runs[2];
    for (int i = 0; i < 2; ++i) {
        // Both children copy the parent's label and sequence counter, and the wall time is fixed,
        // so the process number is the one part of the names that differs.
        runs[i] = ::fork();
        ASSERT_GE(runs[i], 0);
        if (runs[i] == 0) {
            ::close(go[1]);
            char c;
            // read() returns 0 at end of file, which needs every write end closed; that is why the
            // child closes its own copy first. Any other result ends the child with code 3.
            if (::read(go[0], &c, 1) != 0) ::_exit(3);  // both go when the pipe closes
            // Standard error goes to a file per child, so the parent can compare the name each one
            // announced with the files really there.
            const int said = ::open(("said" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(said, 2);
            freeze_heartbeat_set_kind(k_wedge_fatal);
            ::_exit(freeze_dump_write(1700000030, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 0, 0, 0) == 1 ? 0 : 1);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t run : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a dump was not written";
    }
    std::vector<std::string> dumps;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("psx_freeze_dump_hbtwo_1700000030_", 0) == 0)
            dumps.push_back(e.path().filename().string());
    EXPECT_EQ(dumps.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string said = hbt_read(dir / ("said" + std::to_string(i)));
        const std::string head = "halcyne: freeze report (fatal) written to the working folder as ";
        // Asserted before the cut below, which relies on the text starting with exactly this head;
        // the name then runs to the end of the line.
        ASSERT_EQ(said.rfind(head, 0), 0u) << said;
        const std::string name = said.substr(head.size(), said.find('\n') - head.size());
        // The announced name must be among the files found, and parsing it next shows that neither
        // process damaged the other's dump.
        EXPECT_NE(std::find(dumps.begin(), dumps.end(), name), dumps.end()) << name;
        cJSON* j = hbt_parse(dir / name);
        ASSERT_NE(j, nullptr);
        EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(j, "wedge_kind_name")->valuestring, "fatal");
        cJSON_Delete(j);
    }
    fs::current_path(old);
}

}  // namespace
