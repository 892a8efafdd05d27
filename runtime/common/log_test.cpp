#include "runtime/common/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Bytes that reach a pipe from a child whose stream is set up as the program sets it up and
// that writes `len` bytes without a line end, then ends without flushing.
std::string bytes_reaching_pipe(bool to_stderr, size_t len) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], to_stderr ? 2 : 1);
        psx_log_init_streams();
        std::string text(len, 'x');
        std::fwrite(text.data(), 1, text.size(), to_stderr ? stderr : stdout);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got;
}

}  // namespace

// Both streams are line-buffered through 512-byte buffers: a longer line without its end reaches
// the reader in 512-byte pieces, so a crash loses at most the last piece.
TEST(LogStreams, LineBufferedThroughFiveHundredTwelveBytes) {
    for (bool to_stderr : {false, true}) {
        EXPECT_EQ(bytes_reaching_pipe(to_stderr, 600).size(), 512u) << (to_stderr ? "stderr" : "stdout");
        EXPECT_EQ(bytes_reaching_pipe(to_stderr, 100).size(), 0u) << (to_stderr ? "stderr" : "stdout");
    }
}
