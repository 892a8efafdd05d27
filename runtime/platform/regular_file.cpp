#include "runtime/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

template <typename Bytes>
PsxFileRead read_regular(const char* path, u64 max, Bytes* out) {
    out->clear();
    PsxFileRead why = PsxFileRead::ok;
    u64 size = 0;
    const int fd = psx_open_regular_file(path, &why, &size);
    if (fd < 0) return why;
    if (size > max) {
        ::close(fd);
        return PsxFileRead::too_large;
    }
    out->resize(static_cast<size_t>(size));
    const u64 past = max < (u64{1} << 62) ? max + 1 : max;
    size_t held = 0;
    PsxFileRead result = PsxFileRead::ok;
    for (;;) {
        // One byte past the bound tells a file that grew past it.
        if (held == out->size()) {
            if (held > max) {
                result = PsxFileRead::too_large;
                break;
            }
            out->resize(static_cast<size_t>(std::min<u64>(past, held + std::max<size_t>(held, 4096))));
        }
        const ssize_t n = ::read(fd, out->data() + held, out->size() - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = PsxFileRead::read_failed;
            break;
        }
        if (n == 0) break;
        held += static_cast<size_t>(n);
    }
    ::close(fd);
    if (result != PsxFileRead::ok) {
        out->clear();
        return result;
    }
    out->resize(held);
    return result;
}

}  // namespace

int psx_open_regular_file(const char* path, PsxFileRead* why, u64* size) {
    *why = PsxFileRead::cannot_open;
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Looked at before it is opened: opening some devices does something by itself.
    struct stat named {};
    if (::stat(path, &named) != 0) return -1;
    if (!S_ISREG(named.st_mode)) {
        *why = PsxFileRead::not_a_file;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // What was opened, in case the name was given to something else in between.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *why = PsxFileRead::not_a_file;
        return -1;
    }
    *why = PsxFileRead::ok;
    if (size) *size = static_cast<u64>(opened.st_size);
    return fd;
}

PsxFileRead psx_read_regular_file(const char* path, u64 max, std::string* out) { return read_regular(path, max, out); }

PsxFileRead psx_read_regular_file(const char* path, u64 max, std::vector<u8>* out) {
    return read_regular(path, max, out);
}
