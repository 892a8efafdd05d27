// What is decided about a shard module before it is opened. Opening runs code (constructors,
// indirect-function resolvers, the constructors of libraries it names), so the file itself is
// read first: the digest our own compile recorded beside it, its exports, its ABI word from the
// code of overlay_abi, and nothing in it that would run during the open (the platform's check,
// which the BIOS module loader makes too).
#define XXH_INLINE_ALL
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/native/shard_loader.h"
#include "runtime/platform/elf_check.h"
#include "runtime/platform/elf_exports.h"
#include "runtime/platform/overlay_posix.h"

namespace {

constexpr char k_chk_digest_head[] = "halcyne shard digest v1 ";


std::string chk_digest_path(const std::string& module_path) {
    const bool so = module_path.size() >= 3 && module_path.compare(module_path.size() - 3, 3, ".so") == 0;
    return (so ? module_path.substr(0, module_path.size() - 3) : module_path) + ".digest";
}

std::string chk_digest_line(const u8* data, size_t size) {
    const XXH128_hash_t h = XXH3_128bits(data, size);
    char text[64];
    std::snprintf(text, sizeof text, "%s%016llx%016llx\n", k_chk_digest_head, static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return text;
}

}  // namespace

bool overlay_module_record_digest(const std::string& module_file, const std::string& module_path) {
    std::vector<u8> bytes;
    if (!psx_elf_file_read(module_file.c_str(), &bytes)) return false;
    const std::string line = chk_digest_line(bytes.data(), bytes.size());
    const std::string target = chk_digest_path(module_path);
    const std::string tmp = target + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool OverlayModuleFacts::has(const char* name) const { return psx_elf_export_find(exports, name) != nullptr; }

const char* overlay_module_file_refusal(const char* path, OverlayModuleFacts* facts) {
    std::vector<u8> bytes;
    if (!psx_elf_file_read(path, &bytes)) return "it cannot be read";
    // The record our compile left beside it.
    const std::string digest_path = chk_digest_path(path);
    const int dfd = ::open(digest_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (dfd < 0) return "no digest was recorded for it by the compile";
    char text[128];
    const ssize_t n = ::read(dfd, text, sizeof text);
    ::close(dfd);
    const std::string want = chk_digest_line(bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(want.size()) || std::memcmp(text, want.data(), want.size()) != 0)
        return "its bytes are not the ones its recorded digest names";
    PsxElfImage im;
    if (const char* why = psx_elf_image_parse(bytes.data(), bytes.size(), &im)) return why;
    if (const char* why = psx_elf_image_runs_code(im)) return why;
    OverlayModuleFacts own;
    OverlayModuleFacts& f = facts ? *facts : own;
    if (!psx_elf_exports_parse(bytes.data(), bytes.size(), &f.exports)) return "it has no export table";
    const PsxElfExport* abi = psx_elf_export_find(f.exports, "overlay_abi");
    f.abi = 0;
    f.abi_read = abi && psx_elf_image_return_word(im, abi->value, &f.abi);
    return nullptr;
}

PsxModule* overlay_module_open_checked(const char* path, std::string* canonical) {
    std::string resolved;
    if (!overlay_module_trusted_quiet(path, &resolved)) return nullptr;
    OverlayModuleFacts facts;
    if (overlay_module_file_refusal(resolved.c_str(), &facts) || !facts.abi_read || facts.abi != PSX_OVERLAY_ABI)
        return nullptr;
    std::string error;
    PsxModule* m = psx_overlay_posix_library_open(resolved.c_str(), &error);
    if (m && canonical) *canonical = resolved;
    return m;
}
