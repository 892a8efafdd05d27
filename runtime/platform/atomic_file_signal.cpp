// The signal-safe file replacement (atomic_file.h): fixed buffers and plain system calls, so it
// works from a fault handler after the heap is gone.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/platform/atomic_file.h"

void (*g_psx_signal_file_call_hook)(PsxFileCall call) = nullptr;

namespace {

inline void call(PsxFileCall c) {
    if (g_psx_signal_file_call_hook) g_psx_signal_file_call_hook(c);
}

constexpr char k_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int k_attempts = 100;
std::atomic<unsigned> s_names{0};

// Six letters or digits, from the kernel's random bytes, or where it has none yet from the
// process, a count and the clock.
void random_letters(char* out) {
    unsigned char r[6];
    if (::getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long x = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                               (static_cast<unsigned long long>(s_names.fetch_add(1)) << 32) ^
                               static_cast<unsigned long long>(now.tv_nsec);
        for (unsigned char& b : r) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    for (int i = 0; i < 6; ++i) out[i] = k_letters[r[i] % (sizeof k_letters - 1)];
}

// Puts the temporary's name for a new attempt in f->tmp: the target's folder, then "." and its
// file name, ".tmp." and six random letters or digits (the other durable writers' pattern, which
// every start-up sweep knows). `folder_len` is the folder's length with its separator.
void name_temporary(PsxSignalFile* f, size_t folder_len) {
    const size_t len = std::strlen(f->target);
    char* p = f->tmp;
    std::memcpy(p, f->target, folder_len);
    p += folder_len;
    *p++ = '.';
    std::memcpy(p, f->target + folder_len, len - folder_len);
    p += len - folder_len;
    std::memcpy(p, ".tmp.", 5);
    p += 5;
    random_letters(p);
    p[6] = '\0';
}

// The writer's mark while it works, which another program's start-up sweep respects.
void lock(int fd) {
    call(PsxFileCall::lock);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// "/proc/self/fd/N" for the link of an unnamed file.
void self_fd_path(int fd, char* out) {
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(fd);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    std::memcpy(out, "/proc/self/fd/", 14);
    for (int i = 0; i < n; ++i) out[14 + i] = digits[n - 1 - i];
    out[14 + n] = '\0';
}

// A temporary made without a name in the folder, locked, then linked under a fresh name; -1
// where the file system or /proc cannot do that.
int unnamed_locked(PsxSignalFile* f, size_t folder_len) {
    char folder[sizeof f->target];
    if (folder_len == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        std::memcpy(folder, f->target, folder_len);
        folder[folder_len] = '\0';
    }
    const int fd = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    lock(fd);
    char self[32];
    self_fd_path(fd, self);
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        name_temporary(f, folder_len);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, f->tmp, AT_SYMLINK_FOLLOW) == 0) return fd;
        if (errno != EEXIST) break;
    }
    ::close(fd);
    return -1;
}

// Where no unnamed file can be made, a fresh name is created exclusively; a sweep that took it
// before the lock was on leaves it without a name, and another is made.
int named_locked(PsxSignalFile* f, size_t folder_len) {
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        if (attempt > 0) call(PsxFileCall::create);
        name_temporary(f, folder_len);
        const int fd = ::open(f->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        lock(fd);
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && mine.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

bool open_signal_file(PsxSignalFile* f, const char* target, bool replace) {
    if (!f) return false;
    f->fd = -1;
    f->ok = false;
    f->replace = replace;
    f->tmp[0] = '\0';
    if (!target || !*target) return false;
    const size_t len = std::strlen(target);
    if (len > 480 || target[len - 1] == '/') return false;
    std::memcpy(f->target, target, len + 1);
    const char* slash = std::strrchr(f->target, '/');
    const size_t folder_len = slash ? static_cast<size_t>(slash - f->target) + 1 : 0;
    call(PsxFileCall::create);
    // A temporary of this writer's own: another writer of the same target (another program in
    // the same folder) never opens, removes or publishes it.
    f->fd = g_psx_atomic_named_temporaries ? -1 : unnamed_locked(f, folder_len);
    if (f->fd < 0) f->fd = named_locked(f, folder_len);
    f->ok = f->fd >= 0;
    if (!f->ok) f->tmp[0] = '\0';
    return f->ok;
}

// Gives the temporary the target's name: over an existing file when the writer replaces, else
// only where no file is.
bool publish(const PsxSignalFile* f) {
    if (f->replace) return ::rename(f->tmp, f->target) == 0;
    return psx_rename_no_replace(f->tmp, f->target) == 0;
}

}  // namespace

bool psx_signal_file_open(PsxSignalFile* f, const char* target) { return open_signal_file(f, target, true); }

bool psx_signal_file_open_new(PsxSignalFile* f, const char* target) { return open_signal_file(f, target, false); }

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
        ok = publish(f);
    }
    call(PsxFileCall::close);
    ::close(f->fd);
    f->fd = -1;
    if (!ok) ::unlink(f->tmp);  // this writer's own temporary, never another's
    f->ok = false;
    return ok;
}

bool psx_atomic_write_file_signal_safe(const char* target, const void* data, size_t size) {
    PsxSignalFile f;
    if (!psx_signal_file_open(&f, target)) return false;
    psx_signal_file_write(&f, data, size);
    return psx_signal_file_commit(&f);
}
