#include "runtime/platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

void (*g_psx_file_call_hook)(PsxFileCall call) = nullptr;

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

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        call(PsxFileCall::write);
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Gives the written temporary the target's name: over an existing file when `replace`, else
// only where no file is (a rename that never replaces, or a hard link where the file system
// lacks that rename).
int publish(const std::string& tmp, const fs::path& target, bool replace) {
    call(PsxFileCall::publish);
    if (replace) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(tmp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(tmp.c_str());
    return 0;
}

// `forced_mode` >= 0 gives the new file that mode whatever it replaces.
Outcome write_new(const fs::path& target, const void* data, size_t size, bool replace, int forced_mode = -1) {
    if (target.empty() || !target.has_filename())
        return {Stage::NoFilename, "destination has no filename: " + target.string()};
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // A replaced file keeps its mode; only a new one asks the umask.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !replace) return failed(Stage::Replace, "cannot create " + target.string(), EEXIST);
    const mode_t mode = forced_mode >= 0                  ? static_cast<mode_t>(forced_mode)
                        : exists && S_ISREG(st.st_mode) ? st.st_mode & 07777
                                                        : default_mode();
    // mkstemp opens a fresh name exclusively, so two writers never share a temporary file.
    std::string tmpl = (dir / (tmp_prefix(target) + std::string(k_tmp_random, 'X'))).string();
    call(PsxFileCall::create);
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failed(Stage::Temporary, "cannot create a temporary file in " + dir.string(), errno);
    ::fchmod(fd, mode);

    const auto sync = [fd] {
        call(PsxFileCall::sync);
        return ::fsync(fd) == 0;
    };
    if (!write_all(fd, data, size) || !sync()) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return failed(Stage::Temporary, "cannot write " + tmpl, err);
    }
    call(PsxFileCall::close);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return failed(Stage::Temporary, "cannot close " + tmpl, err);
    }
    if (const int err = publish(tmpl, target, replace)) {
        ::unlink(tmpl.c_str());
        return failed(Stage::Replace, (replace ? "cannot replace " : "cannot create ") + target.string(), err);
    }
    // The new name is durable only once the folder entry is on disk.
    call(PsxFileCall::sync_folder);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {Stage::Done, {}};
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

// Removes the temporaries in `dir` (of the file `of`, or of any file) older than this process.
int remove_temporaries(const fs::path& dir, const std::string& of) {
    const double start = process_start_time();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary_name(name, of)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const double written = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
        if (written >= start) continue;  // perhaps a write in flight
        if (::unlink(it->path().c_str()) == 0) ++removed;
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
    const int removed = remove_temporaries(dir, target.filename().string());
    log_removed(removed, target);
    return removed;
}

int psx_atomic_remove_stale_in(const fs::path& folder) {
    if (folder.empty()) return 0;
    const int removed = remove_temporaries(folder, {});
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
