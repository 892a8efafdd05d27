// The hang fixture's cases: one that never ends, one that reports the suite's box switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

TEST(HangFixture, WaitsForever) {
    for (;;) ::pause();
}

TEST(HangFixture, RunsWithTheBoxesOff) {
    const char* boxes = std::getenv("HALCYNE_NO_MESSAGE_BOXES");
    EXPECT_EQ(std::string(boxes ? boxes : "(unset)"), "1");
}
