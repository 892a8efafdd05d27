// The hang fixture's cases: one that never ends, one that reports the suite's unattended switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

TEST(HangFixture, WaitsForever) {
    for (;;) ::pause();
}

TEST(HangFixture, RunsUnattended) {
    const char* unattended = std::getenv("HALCYNE_UNATTENDED");
    EXPECT_EQ(std::string(unattended ? unattended : "(unset)"), "1");
}
