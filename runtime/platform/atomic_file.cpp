#include "runtime/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

enum class Stage { Done, NoFilename, Temporary, Replace };

struct Outcome {
    Stage stage;
    std::string detail;
};

Outcome failed(Stage stage, const std::string& what, int err) {
    return {stage, what + ": " + std::strerror(err)};
}

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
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

Outcome replace(const std::filesystem::path& target, const void* data, size_t size) {
    if (target.empty() || !target.has_filename())
        return {Stage::NoFilename, "destination has no filename: " + target.string()};
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // mkstemp opens a fresh name exclusively, so two writers never share a temporary file.
    std::string tmpl = (dir / ("." + target.filename().string() + ".tmp.XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failed(Stage::Temporary, "cannot create a temporary file in " + dir.string(), errno);
    ::fchmod(fd, 0644);

    if (!write_all(fd, data, size) || ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return failed(Stage::Temporary, "cannot write " + tmpl, err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return failed(Stage::Temporary, "cannot close " + tmpl, err);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return failed(Stage::Replace, "cannot replace " + target.string(), err);
    }
    // The rename is durable only once the folder entry is on disk.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {Stage::Done, {}};
}

}  // namespace

bool psx_atomic_write_file(const std::filesystem::path& target, const void* data, size_t size,
                           std::string* error) {
    Outcome r = replace(target, data, size);
    if (r.stage == Stage::Done) return true;
    if (error) *error = std::move(r.detail);
    return false;
}

namespace psx {

bool atomic_write_file(const std::filesystem::path& destination, std::string_view bytes, std::string* error) {
    Outcome r = replace(destination, bytes.data(), bytes.size());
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
