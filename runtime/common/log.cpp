#include "runtime/common/log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex s_log_mutex;
// The C library takes a size only with a buffer of ours.
char s_stdout_buffer[512];
char s_stderr_buffer[512];
}

void psx_log_init_streams() {
    // Small buffers: a line cut short by a crash loses at most 512 bytes.
    std::setvbuf(stdout, s_stdout_buffer, _IOLBF, sizeof s_stdout_buffer);
    std::setvbuf(stderr, s_stderr_buffer, _IOLBF, sizeof s_stderr_buffer);
}

void psx_log_vwrite(bool to_stderr, const char* tag, const char* fmt, va_list args) {
    // One formatted line per call, written whole so threads never interleave inside a line.
    char buf[2048];
    int n = std::snprintf(buf, sizeof buf, "%s: ", tag);
    if (n < 0) return;
    int m = std::vsnprintf(buf + n, sizeof buf - static_cast<size_t>(n), fmt, args);
    size_t len = static_cast<size_t>(n) + (m < 0 ? 0 : static_cast<size_t>(m));
    if (len > sizeof buf - 2) len = sizeof buf - 2;
    if (len == 0 || buf[len - 1] != '\n') buf[len++] = '\n';
    std::lock_guard<std::mutex> lock(s_log_mutex);
    std::fwrite(buf, 1, len, to_stderr ? stderr : stdout);
}

void psx_log_info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    psx_log_vwrite(false, "halcyne", fmt, args);
    va_end(args);
}

void psx_log_error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    psx_log_vwrite(true, "halcyne", fmt, args);
    va_end(args);
}

void psx_log_tagged(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    psx_log_vwrite(true, tag, fmt, args);
    va_end(args);
}
