// halcyne-boot-exe DISC OUT: copies the boot executable that the disc's SYSTEM.CNF names (a cue
// sheet, CHD or raw image, read by the drive's own reader) to OUT and prints its name. The code
// generator reads the user's disc through it. Exit 0 on success, 3 when the disc holds no
// readable PlayStation boot executable, 2 on a usage or write error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/iso_reader.h"
#include "runtime/platform/atomic_file.h"

namespace {

constexpr u64 k_exe_max = 2u * 1024 * 1024 + 2048;  // main RAM plus the header

// The boot file after "cdrom:" in SYSTEM.CNF, without its folders and version; empty when none.
std::string boot_file(PS1::ISOReader& reader) {
    char cnf[2048];
    const u64 n = reader.ReadFile("SYSTEM.CNF", reinterpret_cast<u8*>(cnf), sizeof cnf - 1);
    cnf[n] = '\0';
    for (u64 i = 0; i + 6 <= n; ++i) {
        if (strncasecmp(cnf + i, "cdrom:", 6) != 0) continue;
        u64 j = i + 6;
        std::string name;
        while (j < n && name.size() < 64) {
            const char c = cnf[j++];
            if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            name += c;
        }
        const size_t cut = name.find_last_of("\\/");
        return cut == std::string::npos ? name : name.substr(cut + 1);
    }
    return {};
}

int refuse(const char* why, const char* disc) {
    std::fprintf(stderr, "halcyne-boot-exe: %s: %s\n", disc, why);
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: halcyne-boot-exe DISC OUT\n");
        return 2;
    }
    PS1::ISOReader reader;
    if (!reader.Open(argv[1])) return refuse("not a readable disc image", argv[1]);
    const std::string name = boot_file(reader);
    PS1::ISOFileEntry entry;
    if (name.empty() || !reader.FindFile(name, entry)) return refuse("SYSTEM.CNF names no boot executable on the disc", argv[1]);
    if (entry.size <= 2048 || entry.size > k_exe_max) return refuse("the boot executable has no plausible size", argv[1]);
    std::vector<u8> bytes(entry.size);
    if (reader.ReadFile(name, bytes.data(), bytes.size()) != bytes.size()) return refuse("the boot executable cannot be read", argv[1]);
    if (std::memcmp(bytes.data(), "PS-X EXE", 8) != 0) return refuse("the boot executable is no PS-X EXE", argv[1]);
    std::string error;
    if (!psx_atomic_write_file(argv[2], bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "halcyne-boot-exe: %s: %s\n", argv[2], error.c_str());
        return 2;
    }
    std::printf("%s\n", name.c_str());
    return 0;
}
