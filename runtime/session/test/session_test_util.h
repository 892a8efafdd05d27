// Helpers of the session tests: argument vectors, a clean start-up state, environment changes
// that are undone when the test ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/session/command_line.h"

namespace halcyne_test {

// argv for the parser: the program name, then the given arguments.
class Args {
public:
    explicit Args(std::vector<std::string> args) : texts_(std::move(args)) {
        texts_.insert(texts_.begin(), "halcyne");
        for (auto& t : texts_) ptrs_.push_back(t.data());
        ptrs_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return ptrs_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> ptrs_;
};

// Sets (or, with nullopt, unsets) variables for the test and forgets the cached switches;
// everything is put back when it goes out of scope.
class EnvScope {
public:
    EnvScope() = default;
    ~EnvScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        psx_env_reset_for_tests();
    }
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
        psx_env_reset_for_tests();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline void reset_run_modes() {
    g_headless = 0;
    g_headless_opengl = 0;
    g_hidden_window = 0;
}

// Parses with the run-mode flags cleared first; the request starts with netplay defaults.
inline int parse(std::vector<std::string> args, PsxStartupRequest* req, std::string_view regional = {}) {
    reset_run_modes();
    psx_netplay_config_defaults(&req->netplay);
    Args a(std::move(args));
    return psx_parse_command_line(a.argc(), a.argv(), req, regional);
}

}  // namespace halcyne_test
