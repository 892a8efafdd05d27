// Tests that need a display, a window or an OpenGL context skip without one on a developer's
// machine. Under CI (the variable CI set, as CI and scripts/ci_time.sh do) the test script always
// provides a display (Xvfb), so a missing one there is a broken set-up: the test fails, or a
// broken context set-up would pass CI by skipping every GL test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace display_test {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

inline std::string ci_failure(const std::string& why) {
    return "CI is set and the test script provides a display under CI, so this is a broken display or "
           "OpenGL set-up, not a reason to skip: " + why;
}

}  // namespace display_test

// Skips with `why` (a string), or fails with it under CI. Returns from the calling function.
#define SKIP_OR_FAIL_UNDER_CI(why)                                      \
    do {                                                                \
        const std::string display_why_ = (why);                         \
        if (display_test::under_ci()) {                                 \
            GTEST_FAIL() << display_test::ci_failure(display_why_);     \
        } else {                                                        \
            GTEST_SKIP() << display_why_;                               \
        }                                                               \
    } while (0)
