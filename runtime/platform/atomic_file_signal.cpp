// The signal-safe file replacement (atomic_file.h): fixed buffers and plain system calls, so it
// works from a fault handler after the heap is gone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/platform/atomic_file.h"

void (*g_psx_signal_file_call_hook)(PsxFileCall call) = nullptr;

namespace {

inline void call(PsxFileCall c) {
    if (g_psx_signal_file_call_hook) g_psx_signal_file_call_hook(c);
}

}  // namespace

bool psx_signal_file_open(PsxSignalFile* f, const char* target) {
    if (!f) return false;
    f->fd = -1;
    f->ok = false;
    if (!target || !*target) return false;
    const size_t len = std::strlen(target);
    if (len > 480) return false;
    std::memcpy(f->target, target, len + 1);
    std::memcpy(f->tmp, target, len);
    std::memcpy(f->tmp + len, ".tmp", 5);
    ::unlink(f->tmp);
    call(PsxFileCall::create);
    f->fd = ::open(f->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    f->ok = f->fd >= 0;
    // The writer's mark while it works, which another program's start-up sweep respects.
    if (f->ok) {
        call(PsxFileCall::lock);
        while (::flock(f->fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return f->ok;
}

bool psx_signal_file_write(PsxSignalFile* f, const void* data, size_t size) {
    if (!f || !f->ok) return false;
    const char* p = static_cast<const char*>(data);
    call(PsxFileCall::write);
    while (size > 0) {
        const ssize_t n = ::write(f->fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            f->ok = false;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool psx_signal_file_commit(PsxSignalFile* f) {
    if (!f || f->fd < 0) return false;
    bool ok = f->ok;
    call(PsxFileCall::sync);
    if (ok && ::fsync(f->fd) != 0) ok = false;
    // Renamed while still open, so the writer's lock stays on the temporary until it has its
    // name; the sync above has reported what closing could.
    if (ok) {
        call(PsxFileCall::publish);
        if (::rename(f->tmp, f->target) != 0) ok = false;
    }
    call(PsxFileCall::close);
    ::close(f->fd);
    f->fd = -1;
    if (!ok) ::unlink(f->tmp);
    f->ok = false;
    return ok;
}

bool psx_atomic_write_file_signal_safe(const char* target, const void* data, size_t size) {
    PsxSignalFile f;
    if (!psx_signal_file_open(&f, target)) return false;
    psx_signal_file_write(&f, data, size);
    return psx_signal_file_commit(&f);
}
