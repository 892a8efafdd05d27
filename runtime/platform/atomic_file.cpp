#include "runtime/platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void (*g_psx_file_call_hook)(PsxFileCall call) = nullptr;
bool g_psx_atomic_named_temporaries = false;

// System calls only: the signal-safe writer publishes through it too.
int psx_rename_no_replace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from, to) != 0) return errno;
    ::unlink(from);
    return 0;
}

namespace {

namespace fs = std::filesystem;

enum class Stage { Done, NoFilename, Temporary, Replace };

struct Outcome {
    Stage stage;
    std::string detail;
    int err = 0;
};

Outcome failed(Stage stage, const std::string& what, int err) {
    return {stage, what + ": " + std::strerror(err), err};
}

inline void call(PsxFileCall c) {
    if (g_psx_file_call_hook) g_psx_file_call_hook(c);
}

constexpr std::string_view k_tmp_infix = ".tmp.";
constexpr size_t k_tmp_random = 6;  // mkstemp's XXXXXX

std::string tmp_prefix(const fs::path& target) { return "." + target.filename().string() + std::string(k_tmp_infix); }

// The mode a new file gets from open(..., 0666) under the process's umask, read without
// changing it.
mode_t default_mode() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return 0666 & ~static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// `*done` (when given) receives the bytes written, also when a write fails part-way.
bool write_all(int fd, const void* data, size_t size, size_t* done = nullptr) {
    const char* p = static_cast<const char*>(data);
    if (done) *done = 0;
    while (size > 0) {
        call(PsxFileCall::write);
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        if (done) *done += static_cast<size_t>(n);
    }
    return true;
}

// Gives the written temporary the target's name: over an existing file when `replace`, else
// only where no file is.
int publish(const std::string& tmp, const fs::path& target, bool replace) {
    call(PsxFileCall::publish);
    if (replace) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    return psx_rename_no_replace(tmp.c_str(), target.c_str());
}

// The folder a target's temporary goes in.
fs::path folder_of(const fs::path& target) {
    fs::path dir = target.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

constexpr int k_create_attempts = 8;

// The writer's mark while it works: a lock that ends with it, so another program's start-up
// sweep leaves the file alone until it is renamed or its writer is gone.
void lock(int fd) {
    call(PsxFileCall::lock);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A temporary made without a name in `dir`, locked, then linked as `prefix` and six random
// letters or digits (in *tmp). -1 where the file system or /proc cannot do that.
int unnamed_locked(const fs::path& dir, const std::string& prefix, std::string* tmp) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    lock(fd);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static constexpr char k_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[k_tmp_random];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
        *tmp = prefix;
        for (unsigned char r : random) *tmp += k_letters[r % (sizeof k_letters - 1)];
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp->c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
        if (errno != EEXIST) break;
    }
    ::close(fd);
    return -1;
}

// Creates the temporary for `target` in its folder, with the mode the new file will have.
// `forced_mode` >= 0 gives the new file that mode whatever it replaces.
Outcome make_temporary(const fs::path& target, bool replace, int forced_mode, std::string* tmp, int* fd) {
    if (target.empty() || !target.has_filename())
        return {Stage::NoFilename, "destination has no filename: " + target.string()};
    const fs::path dir = folder_of(target);
    // A replaced file keeps its mode; only a new one asks the umask.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !replace) return failed(Stage::Replace, "cannot create " + target.string(), EEXIST);
    const mode_t mode = forced_mode >= 0                  ? static_cast<mode_t>(forced_mode)
                        : exists && S_ISREG(st.st_mode) ? st.st_mode & 07777
                                                        : default_mode();
    const std::string prefix = (dir / tmp_prefix(target)).string();
    // The name appears only once the writer's lock is on the file: another program's start-up
    // sweep never sees it unmarked.
    call(PsxFileCall::create);
    if (!g_psx_atomic_named_temporaries && (*fd = unnamed_locked(dir, prefix, tmp)) >= 0) {
        ::fchmod(*fd, mode);
        return {Stage::Done, {}};
    }
    // Where the file system makes no unnamed file, the name comes first; a sweep that took the
    // file before the lock was on it leaves it without a name, and a new one is made.
    for (int attempt = 0;; ++attempt) {
        // mkstemp opens a fresh name exclusively, so two writers never share a temporary file.
        *tmp = prefix + std::string(k_tmp_random, 'X');
        if (attempt > 0) call(PsxFileCall::create);
        *fd = ::mkstemp(tmp->data());
        if (*fd < 0) return failed(Stage::Temporary, "cannot create a temporary file in " + dir.string(), errno);
        lock(*fd);
        struct stat mine {};
        if (::fstat(*fd, &mine) == 0 && mine.st_nlink > 0) break;
        ::close(*fd);
        *fd = -1;
        if (attempt + 1 == k_create_attempts)
            return failed(Stage::Temporary, "cannot keep a temporary file in " + dir.string(), ENOENT);
    }
    ::fchmod(*fd, mode);
    return {Stage::Done, {}};
}

// The new name is durable only once the folder entry is on disk.
void sync_folder(const fs::path& dir) {
    call(PsxFileCall::sync_folder);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Syncs and closes the written temporary `fd` and gives it the target's name; the temporary is
// removed on failure. `held` (when given) receives a reference to the file the rename replaced,
// or -1: the caller lets it go, and with it the old file's blocks.
Outcome finish_temporary(int fd, const std::string& tmp, const fs::path& target, bool replace, int* held = nullptr) {
    call(PsxFileCall::sync);
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failed(Stage::Temporary, "cannot write " + tmp, err);
    }
    // The lock stays on a second reference until the temporary has its new name.
    const int mark = ::dup(fd);
    struct MarkGuard {
        int fd;
        ~MarkGuard() {
            if (fd >= 0) ::close(fd);
        }
    } mark_guard{mark};
    call(PsxFileCall::close);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return failed(Stage::Temporary, "cannot close " + tmp, err);
    }
    // A path reference: it opens nothing (no read right needed, no device or pipe), but keeps
    // the replaced inode alive past the rename.
    const int old = held && replace ? ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (const int err = publish(tmp, target, replace)) {
        if (old >= 0) ::close(old);
        ::unlink(tmp.c_str());
        return failed(Stage::Replace, (replace ? "cannot replace " : "cannot create ") + target.string(), err);
    }
    if (held) *held = old;
    sync_folder(folder_of(target));
    return {Stage::Done, {}};
}

Outcome write_new(const fs::path& target, const void* data, size_t size, bool replace, int forced_mode = -1) {
    std::string tmp;
    int fd = -1;
    Outcome made = make_temporary(target, replace, forced_mode, &tmp, &fd);
    if (made.stage != Stage::Done) return made;
    if (!write_all(fd, data, size)) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failed(Stage::Temporary, "cannot write " + tmp, err);
    }
    return finish_temporary(fd, tmp, target, replace);
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool psx_atomic_write_file(const fs::path& target, const void* data, size_t size, std::string* error) {
    Outcome r = write_new(target, data, size, true);
    if (r.stage == Stage::Done) return true;
    if (error) *error = std::move(r.detail);
    return false;
}

bool psx_atomic_write_file_mode(const fs::path& target, const void* data, size_t size, unsigned mode,
                                std::string* error) {
    Outcome r = write_new(target, data, size, true, static_cast<int>(mode & 07777));
    if (r.stage == Stage::Done) return true;
    if (error) *error = std::move(r.detail);
    return false;
}

bool psx_atomic_create_file(const fs::path& target, const void* data, size_t size, std::string* error) {
    Outcome r = write_new(target, data, size, false);
    if (r.stage == Stage::Done) return true;
    if (error) *error = std::move(r.detail);
    errno = r.err;
    return false;
}

namespace {

constexpr long long k_page = 4096;
constexpr long long k_writeback_stride = 262144;
constexpr size_t k_stdio_buffer = 65536;

// The replaced files' inodes that committed streams hold, let go on a thread of their own: the
// last reference frees the old file's blocks, which on a disk with online discard waits for the
// disk, and that wait need not delay the writer that replaced it. Never destroyed: the thread may
// still run while the process exits.
struct Releaser {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<int> fds;
};
Releaser* s_releaser = nullptr;
std::atomic<pid_t> s_releaser_pid{0};  // the process whose thread serves s_releaser

void release_inode(int fd) {
    if (fd < 0) return;
    static std::once_flag started;
    std::call_once(started, [] {
        auto* r = new Releaser;
        try {
            std::thread([r] {
                std::unique_lock<std::mutex> hold(r->lock);
                for (;;) {
                    r->wake.wait(hold, [r] { return !r->fds.empty(); });
                    std::vector<int> batch;
                    batch.swap(r->fds);
                    hold.unlock();
                    for (int f : batch) ::close(f);
                    hold.lock();
                }
            }).detach();
        } catch (const std::system_error&) {
            delete r;
            return;
        }
        s_releaser = r;
        s_releaser_pid.store(::getpid());
    });
    // A forked child has no such thread (and perhaps a lock its parent's thread held): it lets go
    // at once.
    if (!s_releaser || s_releaser_pid.load() != ::getpid()) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(s_releaser->lock);
        s_releaser->fds.push_back(fd);
    }
    s_releaser->wake.notify_one();
}

ssize_t stdio_write(void* cookie, const char* data, size_t size) {
    return psx_atomic_stream_write(static_cast<PsxAtomicStream*>(cookie), data, size) ? static_cast<ssize_t>(size)
                                                                                      : -1;
}

void drop_stdio(PsxAtomicStream* s) {
    if (!s->stdio) return;
    __fpurge(s->stdio);  // what it still buffers is not wanted
    std::fclose(s->stdio);
    s->stdio = nullptr;
}

}  // namespace

PsxAtomicStream::~PsxAtomicStream() { psx_atomic_stream_abort(this); }

bool psx_atomic_stream_open(PsxAtomicStream* s, const fs::path& target, std::string* error) {
    psx_atomic_stream_abort(s);
    s->written = s->hinted = 0;
    s->err = 0;
    Outcome r = make_temporary(target, true, -1, &s->tmp, &s->fd);
    if (r.stage == Stage::Done) {
        s->target = target.string();
        return true;
    }
    s->fd = -1;
    if (error) *error = std::move(r.detail);
    return false;
}

bool psx_atomic_stream_write(PsxAtomicStream* s, const void* data, size_t size) {
    if (s->fd < 0 && !s->err) s->err = EBADF;
    if (s->err) return false;
    size_t done = 0;
    const bool ok = write_all(s->fd, data, size, &done);
    s->written += static_cast<long long>(done);
    if (!ok) {
        s->err = errno ? errno : EIO;
        return false;
    }
    // The disk starts on whole pages in large strides while the writer goes on, so the commit's
    // sync finds most of the file on its way (a page still being filled would be written twice).
    // Only a hint: the commit's fsync makes the file durable.
    const long long whole = s->written & ~(k_page - 1);
    if (whole - s->hinted >= k_writeback_stride) {
        ::sync_file_range(s->fd, s->hinted, whole - s->hinted, SYNC_FILE_RANGE_WRITE);
        s->hinted = whole;
    }
    return true;
}

std::FILE* psx_atomic_stream_stdio(PsxAtomicStream* s) {
    if (s->stdio || s->fd < 0) return s->stdio;
    static const cookie_io_functions_t k_io = {nullptr, stdio_write, nullptr, nullptr};
    s->stdio = ::fopencookie(s, "wb", k_io);
    // Large blocks pass straight through instead of in stdio's default pieces.
    if (s->stdio) std::setvbuf(s->stdio, nullptr, _IOFBF, k_stdio_buffer);
    return s->stdio;
}

bool psx_atomic_stream_commit(PsxAtomicStream* s, std::string* error) {
    if (s->fd < 0) {
        if (error) *error = "cannot commit " + s->target + ": " + std::strerror(EBADF);
        return false;
    }
    if (s->stdio) {
        const bool flushed = std::fflush(s->stdio) == 0;
        drop_stdio(s);
        if (!flushed && !s->err) s->err = EIO;
    }
    if (s->err) {
        const std::string what = "cannot write " + s->tmp + ": " + std::strerror(s->err);
        psx_atomic_stream_abort(s);
        if (error) *error = what;
        return false;
    }
    int held = -1;
    const int fd = s->fd;
    s->fd = -1;  // finished (or removed) below either way
    Outcome r = finish_temporary(fd, s->tmp, s->target, true, &held);
    if (r.stage != Stage::Done) {
        if (error) *error = std::move(r.detail);
        return false;
    }
    release_inode(held);
    return true;
}

void psx_atomic_stream_abort(PsxAtomicStream* s) {
    drop_stdio(s);
    if (s->fd < 0) return;
    ::close(s->fd);
    ::unlink(s->tmp.c_str());
    s->fd = -1;
}

namespace {

// When this process started (seconds since the epoch): a temporary written before it cannot be
// a write of this process in flight. The kernel records the start in clock ticks since boot;
// the boot time it gives in /proc/stat is cut to whole seconds, which put the start up to a
// second early, so a temporary of a run killed just before this one looked like our own. The
// start is placed on the real-time clock through the boot-time clock instead, rounded up to the
// next tick so that nothing of a run that ended before it counts as ours. The first call's clock
// when the records cannot be read.
double process_start_time() {
    static const double start = [] {
        timespec real{}, boot{};
        ::clock_gettime(CLOCK_REALTIME, &real);
        ::clock_gettime(CLOCK_BOOTTIME, &boot);
        const double now = static_cast<double>(real.tv_sec) + real.tv_nsec * 1e-9;
        const double since_boot = static_cast<double>(boot.tv_sec) + boot.tv_nsec * 1e-9;
        unsigned long long ticks = 0;
        if (std::FILE* f = std::fopen("/proc/self/stat", "r")) {
            char buf[1024];
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            buf[n] = '\0';
            // Field 22 (starttime) counts from the field after the command's closing parenthesis.
            const char* p = std::strrchr(buf, ')');
            for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
            if (p) ticks = std::strtoull(p + 1, nullptr, 10);
        }
        const long hz = ::sysconf(_SC_CLK_TCK);
        if (!ticks || hz <= 0) return now;
        const double started = static_cast<double>(ticks + 1) / static_cast<double>(hz);
        if (started > since_boot) return now;
        return now - (since_boot - started);
    }();
    return start;
}

// A temporary of this program: "." + a file name + ".tmp." + six letters or digits, with no
// other part; `of` (when not empty) is the one file name it must belong to.
bool is_temporary_name(const std::string& name, const std::string& of) {
    const size_t infix = k_tmp_infix.size();
    if (name.size() < 1 + 1 + infix + k_tmp_random || name[0] != '.') return false;
    const size_t at = name.size() - k_tmp_random - infix;
    if (name.compare(at, infix, k_tmp_infix) != 0) return false;
    for (size_t i = name.size() - k_tmp_random; i < name.size(); ++i)
        if (!is_alnum(name[i])) return false;
    return of.empty() || (at - 1 == of.size() && name.compare(1, at - 1, of) == 0);
}

// Removes the temporaries in `dir` (the names `ours` takes) older than this process.
template <typename Ours>
int remove_temporaries(const fs::path& dir, Ours ours) {
    const double start = process_start_time();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!ours(name)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const double written = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
        if (written >= start) continue;  // perhaps a write in flight
        // Its writer's lock: a program still writing it (started before this one, or slow to
        // rename) keeps it. One that cannot be looked at is kept too.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

void log_removed(int removed, const fs::path& what) {
    if (removed)
        std::fprintf(stderr, "halcyne: removed %d unfinished temporary file%s of %s\n", removed,
                     removed == 1 ? "" : "s", what.string().c_str());
}

}  // namespace

int psx_atomic_remove_stale(const fs::path& target) {
    if (target.empty() || !target.has_filename()) return 0;
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string of = target.filename().string();
    const int removed = remove_temporaries(dir, [&of](const std::string& name) { return is_temporary_name(name, of); });
    log_removed(removed, target);
    return removed;
}

int psx_atomic_remove_stale_in(const fs::path& folder) {
    if (folder.empty()) return 0;
    const int removed = remove_temporaries(folder, [](const std::string& name) { return is_temporary_name(name, {}); });
    log_removed(removed, folder);
    return removed;
}

int psx_signal_file_remove_stale_in(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    if (folder.empty() || prefix.empty()) return 0;
    const std::string tail = std::string(suffix) + ".tmp";
    const int removed = remove_temporaries(folder, [&](const std::string& name) {
        return name.size() > prefix.size() + tail.size() && name.compare(0, prefix.size(), prefix) == 0 &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    });
    log_removed(removed, folder);
    return removed;
}

namespace psx {

bool atomic_write_file(const fs::path& destination, std::string_view bytes, std::string* error) {
    Outcome r = write_new(destination, bytes.data(), bytes.size(), true);
    const char* text = nullptr;
    switch (r.stage) {
        case Stage::Done: return true;
        case Stage::NoFilename: text = "destination has no filename"; break;
        case Stage::Temporary: text = "temporary write failed"; break;
        case Stage::Replace: text = "atomic replace failed"; break;
    }
    if (error) *error = text;
    return false;
}

}  // namespace psx
