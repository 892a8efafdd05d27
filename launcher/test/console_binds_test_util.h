// Helpers of the other consoles' binding-store tests: a write that fails for any user (root
// included) and the files' lines.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Runs `body` in a child process whose files cannot grow past `limit` bytes, so a whole-file
// write fails the way a full or read-only folder makes it fail. True when `body` returned true.
template <typename Body>
bool console_binds_run_with_failing_writes(Body body, rlim_t limit = 16) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether `text` holds `line` as a whole line.
inline bool console_binds_has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}
