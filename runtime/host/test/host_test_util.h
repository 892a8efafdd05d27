// Helpers shared by the host tests: a fresh temporary folder per test, captured standard
// streams, environment variables set for one test, and a clock the tests move by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/host/frame_pacer.h"

namespace host_test {

// $HALCYNE_TEST_TMP (else the system's) / <prefix>_<pid>_<test name>, empty.
inline std::filesystem::path fresh_dir(const char* prefix) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
                                (std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct Output {
    std::string out, err;
};
template <typename F>
Output captured(F call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Output o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Sets (or, for null, unsets) variables for the lifetime of the object; the environment cache
// is dropped both ways.
class Env {
public:
    void set(const char* name, const char* value) {
        names_.push_back(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
        psx_env_reset_for_tests();
    }
    ~Env() {
        for (const auto& n : names_) ::unsetenv(n.c_str());
        psx_env_reset_for_tests();
    }

private:
    std::vector<std::string> names_;
};

// A nanosecond clock that only moves when told to. With `read_step` set, every read moves it
// by that many ticks, as a real clock moves while code runs: waits that spin on the clock for
// their last stretch (the frame pacer's) need it to end.
struct ManualClock {
    u64 ticks = 1000000000ull;
    u64 read_step = 0;
    PsxHostClock clock{now, sleep_until, 1000000000ull, this};
    static u64 now(void* self) {
        auto* c = static_cast<ManualClock*>(self);
        const u64 t = c->ticks;
        c->ticks += c->read_step;
        return t;
    }
    static void sleep_until(void* self, u64 t) {
        auto* c = static_cast<ManualClock*>(self);
        if (t > c->ticks) c->ticks = t;
    }
    void advance_ms(double ms) { ticks += static_cast<u64>(ms * 1e6); }
};

}  // namespace host_test
