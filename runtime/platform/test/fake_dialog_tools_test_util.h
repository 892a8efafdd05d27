// Stand-in dialog programs for tests: a folder that replaces $PATH while the object lives, with
// small scripts named like the real tools in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A folder that stands in for $PATH while the test runs, with fake dialog programs in it. The
// stand-ins answer at once, so the suite's unattended switch, which keeps the desktop's dialogs
// away, is lifted while they stand.
class FakeDialogTools {
public:
    explicit FakeDialogTools(const std::filesystem::path& dir) : dir_(dir) {
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        if (old) old_path_ = old;
        ::setenv("PATH", dir_.c_str(), 1);
        const char* unattended = std::getenv("HALCYNE_UNATTENDED");
        had_unattended_ = unattended != nullptr;
        if (unattended) old_unattended_ = unattended;
        ::unsetenv("HALCYNE_UNATTENDED");
    }
    ~FakeDialogTools() {
        if (had_path_)
            ::setenv("PATH", old_path_.c_str(), 1);
        else
            ::unsetenv("PATH");
        if (had_unattended_) ::setenv("HALCYNE_UNATTENDED", old_unattended_.c_str(), 1);
    }
    // A program that writes each argument on its own line to <name>.args, prints `answer`
    // and exits with `code`.
    void add(const std::string& name, const std::string& answer, int code) {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / (name + ".args")).string()
                         << "'\nprintf '%s\\n' '" << answer << "'\nexit " << code << "\n";
        ::chmod(p.c_str(), 0755);
    }
    std::string args(const std::string& name) const {
        std::ifstream in(dir_ / (name + ".args"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path dir_;
    bool had_path_ = false;
    std::string old_path_;
    bool had_unattended_ = false;
    std::string old_unattended_;
};

