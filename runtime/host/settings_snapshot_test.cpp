// The record other threads read: a reader sees the record of one commit whole, never part of
// one and part of the next, and never an older one after a newer.
#include "runtime/host/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Commit n states n in three sections, one of them a string, so a torn record shows.
void commit_generation(int n) {
    SettingsValues& live = settings_layer(SettingsLayer::live);
    live.put<SettingId::video_window_width>(n);
    live.put<SettingId::launcher_player_name>(std::to_string(n));
    live.put<SettingId::render_supersampling>(n);
    settings_commit();
}

TEST(SettingsSnapshot, AReaderSeesEachCommitWholeAndInOrder) {
    settings_reset();
    commit_generation(1);
    constexpr int k_commits = 2000;
    std::atomic<bool> reading{false};
    int torn = 0, backwards = 0, seen = 0;
    // The reader reads from before the first of the commits below until it has seen the last, so
    // it reads beside them however the threads are scheduled on a busy machine.
    std::thread reader([&] {
        int last = 0;
        for (;;) {
            const std::shared_ptr<const Settings> s = settings_snapshot();
            const int n = s->video.window_width;
            if (s->launcher.player_name != std::to_string(n) || s->render.supersampling != n) ++torn;
            if (n < last) ++backwards;
            if (n != last) ++seen;
            last = n;
            reading.store(true, std::memory_order_release);
            if (n == k_commits) break;
        }
    });
    while (!reading.load(std::memory_order_acquire)) std::this_thread::yield();
    for (int n = 2; n <= k_commits; ++n) commit_generation(n);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GE(seen, 2);  // the first record and the last
    EXPECT_EQ(settings_snapshot()->video.window_width, k_commits);
    settings_reset();
}

TEST(SettingsSnapshot, ASnapshotKeepsItsRecordAndResetPublishesTheDefaults) {
    settings_reset();
    const std::shared_ptr<const Settings> before = settings_snapshot();
    EXPECT_EQ(before->video.vsync, Settings{}.video.vsync);

    settings_layer(SettingsLayer::live).put<SettingId::video_vsync>(2);
    settings_commit();
    const std::shared_ptr<const Settings> after = settings_snapshot();
    EXPECT_EQ(after->video.vsync, 2);
    EXPECT_EQ(before->video.vsync, Settings{}.video.vsync);
    // A commit that changes nothing keeps the published record.
    settings_commit();
    EXPECT_EQ(settings_snapshot(), after);

    settings_reset();
    EXPECT_EQ(settings_snapshot()->video.vsync, Settings{}.video.vsync);
    EXPECT_EQ(after->video.vsync, 2);
}

}  // namespace
