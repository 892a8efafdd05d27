#include "runtime/platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

Outcome write_new(const fs::path& target, const void* data, size_t size, bool replace) {
    if (target.empty() || !target.has_filename())
        return {Stage::NoFilename, "destination has no filename: " + target.string()};
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // A replaced file keeps its mode; only a new one asks the umask.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !replace) return failed(Stage::Replace, "cannot create " + target.string(), EEXIST);
    const mode_t mode = exists && S_ISREG(st.st_mode) ? st.st_mode & 07777 : default_mode();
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

bool psx_atomic_create_file(const fs::path& target, const void* data, size_t size, std::string* error) {
    Outcome r = write_new(target, data, size, false);
    if (r.stage == Stage::Done) return true;
    if (error) *error = std::move(r.detail);
    errno = r.err;
    return false;
}

int psx_atomic_remove_stale(const fs::path& target) {
    if (target.empty() || !target.has_filename()) return 0;
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = tmp_prefix(target);
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + k_tmp_random || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool ours = true;
        for (size_t i = prefix.size(); i < name.size(); ++i) ours = ours && is_alnum(name[i]);
        std::error_code kind;
        if (!ours || !it->is_regular_file(kind)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    if (removed)
        std::fprintf(stderr, "halcyne: removed %d unfinished temporary file%s of %s\n", removed,
                     removed == 1 ? "" : "s", target.string().c_str());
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
