/*
 * Exercises the disc tray against the real roster code, using small image files written to a
 * temporary folder. The fixture installs a hook that records its calls, and the tests compare
 * return codes, those calls and the newest log entry. The log total carries over between tests in
 * one process, so checks are made relative to it or to the last entry.
 */
#include "runtime/frame/disc_tray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/cdrom/cdrom.h"

namespace {

namespace fs = std::filesystem;

// Keeps its own copy of the path, so the record does not depend on the pointer given to the hook.
struct HookCall {
    int number;
    std::string path;
};
std::vector<HookCall> g_calls;
void hook(void* ctx, int n, const char* path) {
    EXPECT_EQ(ctx, &g_calls);
    g_calls.push_back({n, path ? path : ""});
}

struct DiscTray : ::testing::Test {
    fs::path dir;
    std::vector<std::string> paths;

    void SetUp() override {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        // A folder of each test's own: CTest runs these side by side, and one test's images must
        // not stand in for another's missing one.
        dir = fs::path(tmp ? tmp : "/tmp") /
              ("disc_tray_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Images left by an earlier run are removed first, so a disc meant to be missing really
        // is.
        fs::remove_all(dir);
        fs::create_directories(dir);
        g_calls.clear();
        // The address of g_calls serves as the context, which lets hook check that it is passed
        // through unchanged.
        psx_disc_tray_set_host_hook(&g_calls, hook);
        psx_disc_tray_reset_session();
    }
    void TearDown() override {
        psx_disc_tray_set_host_hook(nullptr, nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
    }
    // Writes n small raw images (one missing when asked) and sets them as the roster.
    void roster(int n, int selected, int missing = 0) {
        paths.clear();
        for (int i = 1; i <= n; ++i) {
            const fs::path p = dir / ("disc" + std::to_string(i) + ".bin");
            if (i == missing) {
                fs::remove(p);
            } else {
                // Each image is 2352 * 32 = 75264 zero bytes, that is 32 raw CD sectors.
                std::ofstream(p, std::ios::binary) << std::string(2352 * 32, '\0');
            }
            paths.push_back(p.string());
        }
        std::vector<const char*> ptrs;
        // The pointers are taken only once paths is complete, because growing the vector could
        // move the strings they point into.
        for (const std::string& p : paths) ptrs.push_back(p.c_str());
        cdrom_disc_roster_set(ptrs.data(), n, selected);
    }
    // Needs at least one logged event. With a total of 33 the newest entry is at 32 % 32 = 0.
    const PsxDiscTrayEvent& last() {
        const PsxDiscTrayEvent* ring = nullptr;
        const u64 total = psx_disc_tray_log(&ring);
        return ring[(total - 1) % k_disc_tray_log_size];
    }
};

// With one disc the queries report nothing and a numbered target is refused, yet target 0 still
// re-inserts and logs from and to as 0.
TEST_F(DiscTray, OneDiscGame) {
    roster(1, 1);
    EXPECT_EQ(psx_disc_tray_disc_count(), 0);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 0);
    EXPECT_EQ(psx_disc_tray_disc_path(1), nullptr);
    EXPECT_EQ(psx_disc_tray_cycle(2, k_tray_menu), k_tray_no_roster);
    EXPECT_EQ(last().result, 1);
    EXPECT_EQ(psx_disc_tray_cycle(0, k_tray_hotkey_reinsert), k_tray_ok);
    EXPECT_EQ(last().origin, 2);
    EXPECT_EQ(last().from, 0);
    EXPECT_EQ(last().to, 0);
    EXPECT_TRUE(g_calls.empty());
}

// Covers targets on both sides of the range, the mounted disc and a real change. Only the change
// from 2 to 3 reaches the hook.
TEST_F(DiscTray, ThreeDiscs) {
    roster(3, 2);
    EXPECT_EQ(psx_disc_tray_disc_count(), 3);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 2);
    EXPECT_EQ(psx_disc_tray_cycle(4, k_tray_menu), k_tray_out_of_range);
    EXPECT_EQ(psx_disc_tray_cycle(-1, k_tray_menu), k_tray_out_of_range);
    EXPECT_EQ(psx_disc_tray_cycle(2, k_tray_menu), k_tray_ok);
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(psx_disc_tray_cycle(3, k_tray_debug_select), k_tray_ok);
    // ASSERT ends the test here on failure, since the next lines index g_calls[0].
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].number, 3);
    EXPECT_EQ(g_calls[0].path, paths[2]);
    const PsxDiscTrayEvent& e = last();
    EXPECT_EQ(e.requested, 3);
    EXPECT_EQ(e.from, 2);
    EXPECT_EQ(e.to, 3);
    EXPECT_EQ(e.origin, 3);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 3);
    EXPECT_EQ(psx_disc_tray_cycle(0, k_tray_debug_reinsert), k_tray_ok);
    EXPECT_EQ(last().to, 3);
}

TEST_F(DiscTray, MissingImageFailsToOpen) {
    // Disc 1 is mounted and the image of disc 2 is absent, so selecting 2 passes the range check
    // and fails on opening.
    roster(3, 1, 2);
    EXPECT_EQ(psx_disc_tray_cycle(2, k_tray_menu), k_tray_open_failed);
    EXPECT_EQ(last().result, 4);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DiscTray, LogWrapsAfter32) {
    roster(1, 1);
    const PsxDiscTrayEvent* ring = nullptr;
    const u64 before = psx_disc_tray_log(&ring);
    // The targets run from 5 to 37, one more event than the ring holds; the last, 37, has sequence
    // number before + 32.
    for (int i = 0; i < 33; ++i) psx_disc_tray_cycle(5 + i, k_tray_menu);
    EXPECT_EQ(psx_disc_tray_log(nullptr), before + 33);
    const PsxDiscTrayEvent& newest = ring[(before + 32) % 32];
    EXPECT_EQ(newest.seq, before + 32);
    EXPECT_EQ(newest.requested, 37);
    EXPECT_EQ(ring[(before + 31) % 32].requested, 36);
}

// Disc 3 has no image, so its one attempt fails and later polls for 3 return -1 instead of
// retrying. Asking for disc 1 starts a new episode.
TEST_F(DiscTray, AutomaticPollTriesEachDiscOnce) {
    roster(3, 2, 3);
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), -1);  // already mounted: no attempt used
    EXPECT_EQ(psx_disc_tray_auto_poll(3, 0), -1);  // not enabled
    EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), k_tray_open_failed);
    EXPECT_EQ(last().origin, k_tray_auto);
    EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), -1);
    EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), -1);
    EXPECT_EQ(psx_disc_tray_auto_poll(1, 1), k_tray_ok);
    EXPECT_EQ(psx_disc_tray_auto_poll(1, 1), -1);
    psx_disc_tray_reset_session();
    EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), k_tray_open_failed);
}

TEST(DiscTrayNames, ResultsAndOrigins) {
    const char* results[] = {"ok", "no_roster", "out_of_range", "netplay", "open_failed", "unknown"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(psx_disc_tray_result_name(i), results[i]);
    EXPECT_STREQ(psx_disc_tray_result_name(-1), "unknown");
    // Origins start at 1, so both 0 and 7, just outside the range, must give the fallback name.
    const char* origins[] = {"unknown", "menu", "hotkey_reinsert", "debug_select", "debug_reinsert", "debug_menu", "auto", "unknown"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(psx_disc_tray_origin_name(i), origins[i]);
}

}  // namespace
