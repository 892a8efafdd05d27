// Helpers of the other consoles' binding-store tests: a write that fails for any user (root
// included) and the files' lines.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"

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

// A comment line whose "#", NUL and padding fill a line reader's buffer of `buffer` bytes, then
// `line`: one line for a reader that ends lines at their line feeds (as the writers do), two for
// one that took the text's end for the line's.
inline std::string console_binds_behind_a_nul(size_t buffer, const std::string& line) {
    return "#" + std::string(1, '\0') + std::string(buffer - 3, ' ') + line;
}

// Lines of other programs that a line-keeping writer must give back exactly, CRs and all.
inline const std::vector<std::string>& console_binds_awkward_lines() {
    static const std::vector<std::string> lines = {"x\r", "x\r\r", "\r", "a\rb", "name = x\r", "# c\r",
                                                   "tab\there", "\xff\xfe", "k=v;x", "="};
    return lines;
}

// The files with one awkward line each: after its own line feed (CR LF) or as the unended last
// line. `head` comes first.
inline std::vector<std::string> console_binds_awkward_files(const std::string& head) {
    std::vector<std::string> files;
    for (const std::string& l : console_binds_awkward_lines()) {
        files.push_back(head + l + "\r\n");
        files.push_back(head + l);
    }
    return files;
}

// Whether every line of `before` (as a writer reads it) is in `after` in the same order, the
// lines the writer set between them.
inline bool console_binds_keeps_lines(const std::string& before, const std::string& after) {
    const std::vector<std::string> want = bind_text::split_lines(before), got = bind_text::split_lines(after);
    size_t at = 0;
    for (const std::string& l : got)
        if (at < want.size() && l == want[at]) ++at;
    return at == want.size();
}
