// Commits from three threads at once (the preserve writer, the autocapture writer and the
// shutdown do this): the history keeps whole lines with strictly increasing sequence numbers.
// Also built with ThreadSanitizer.
#include <cJSON.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/native/capture_commit.h"
#include "runtime/native/overlay_pipeline.h"

namespace capture_commit_threads_test {
namespace {

TEST(CaptureCommitThreads, ThreeThreadsLeaveWholeLinesInSequence) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("commit_threads");
    capture_commit_reset_for_tests();
    capture_commit_set_path((dir / "overlay_captures.json").string());
    overlay_capture_configure_history(1, nullptr, "G");
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) capture_commit_document("[" + std::to_string(t * 100 + i) + "]", "autocap", 1);
        });
    for (std::thread& t : threads) t.join();
    std::ifstream in(dir / "overlay_captures.addendum.jsonl");
    int lines = 0, last = 0;
    for (std::string l; std::getline(in, l); ++lines) {
        cJSON* j = cJSON_Parse(l.c_str());
        ASSERT_NE(j, nullptr) << l;
        const int seq = cJSON_GetObjectItem(j, "sequence")->valueint;
        EXPECT_GT(seq, last);
        last = seq;
        cJSON_Delete(j);
    }
    EXPECT_EQ(lines, 60);
    capture_commit_reset_for_tests();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace capture_commit_threads_test
