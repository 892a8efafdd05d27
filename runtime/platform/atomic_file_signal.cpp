// The signal-safe file replacement (atomic_file.h): fixed buffers and plain system calls, so it
// works from a fault handler after the heap is gone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/platform/atomic_file.h"

bool psx_atomic_write_file_signal_safe(const char* target, const void* data, size_t size) {
    if (!target || !*target) return false;
    const size_t len = std::strlen(target);
    char tmp[512];
    if (len > 480) return false;
    std::memcpy(tmp, target, len);
    std::memcpy(tmp + len, ".tmp", 5);
    ::unlink(tmp);
    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp, target) != 0) ok = false;
    if (!ok) ::unlink(tmp);
    return ok;
}
