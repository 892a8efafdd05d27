// Sequential sector reads per second from a cue/bin image and from an LZMA CHD of the same
// disc, as a multiple of the drive's double speed (2 x 150 sectors per second).
// With --hash: the launcher's SHA-1 and SHA-256 of a 64 MiB image (every loaded medium is hashed)
// against the core CRC-32 of the same buffer; the last line gives the slower of the two.
#include "launcher/launcher_hash.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/isa/digest.h"
#include "tools/bench/bench_report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Handed to posix_spawn in make_chd, so the child process runs with this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// The writer and both readers loop to this same count, so the rates describe the same 20,000
// sectors: 20,000 x 2,352 bytes is 47,040,000 bytes.
constexpr u32 kSectors = 20000;  // about 45 MiB, 4.4 minutes of disc

void write_image(const fs::path& dir) {
    std::ofstream bin(dir / "bench.bin", std::ios::binary);
    std::vector<u8> s(2352);
    // A fixed seed gives every run the same image, so compression and read work stay comparable
    // between runs.
    u32 x = 12345;
    for (u32 lba = 0; lba < kSectors; ++lba) {
        const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(s.data(), sync, 12);
        s[15] = 2;
        // Half-compressible data: runs of repeated bytes and noise, like game files.
        for (u32 i = 16; i < 2352; ++i) {
            // The generator steps for every byte, filler included. The noise uses its top byte
            // because the low bits of such a generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            // Alternates 64-byte runs: odd runs are noise, even runs hold one repeated value. In
            // sector 5, byte 520 lies in run 8, so it becomes 5 + 520 / 256 = 7.
            s[i] = (i / 64) % 2 ? static_cast<u8>(x >> 24) : static_cast<u8>(lba + i / 256);
        }
        bin.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
    // The temporary stream closes at the end of this statement, and bin closes on return, so both
    // files are complete before a reader or chdman opens them.
    std::ofstream(dir / "bench.cue") << "FILE \"bench.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

bool make_chd(const fs::path& dir) {
    std::vector<std::string> args = {"/usr/bin/chdman", "createcd", "-f", "-i", (dir / "bench.cue").string(),
                                      "-o", (dir / "bench.chd").string(), "-c", "cdlz"};
    // These pointers point into the strings of args, which must stay alive and unchanged until the
    // spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Must follow the open of descriptor 1: stderr copies whatever stdout is at that moment. In
    // the reverse order chdman's errors would still reach the caller's stdout.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // The order of the tests matters: pid is valid only when the spawn returned 0, and the exit
    // status has a meaning only after a normal exit. A chdman that is absent, fails or is killed
    // by a signal gives false.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opening the image stays outside the timing. A failed open or any failed sector read gives 0
// instead of a rate over fewer sectors.
double sectors_per_second(const fs::path& image) {
    PS1::ISOReader r;
    if (!r.Open(image.string())) return 0;
    u8 buf[2048];
    auto t0 = std::chrono::steady_clock::now();
    for (u32 lba = 0; lba < kSectors; ++lba) {
        if (!r.ReadSector(lba, buf)) return 0;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return kSectors / s;
}

// The reference: the same bytes read from the same file in 2,352-byte pieces, nothing decoded.
double plain_sectors_per_second(const fs::path& bin) {
    std::FILE* f = std::fopen(bin.c_str(), "rb");
    if (!f) return 0;
    std::vector<u8> buf(2352);
    const auto t0 = std::chrono::steady_clock::now();
    u32 n = 0;
    while (n < kSectors && std::fread(buf.data(), 1, buf.size(), f) == buf.size()) ++n;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fclose(f);
    // Divides the sectors really read, so a file that ends early still gives a true rate. A failed
    // open returned 0 above, which main checks before dividing.
    return n / s;
}

int hash_main() {
    std::vector<u8> buf(size_t(64) << 20);
    u32 x = 12345;
    for (size_t i = 0; i < buf.size(); ++i) {
        x = x * 1103515245u + 12345u;
        buf[i] = (i / 64) % 2 ? static_cast<u8>(x >> 24) : static_cast<u8>(i / 256);
    }
    const double mib = static_cast<double>(buf.size()) / (1 << 20);
    // Volatile, so the compiler has to keep the CRC results and cannot drop the timed calls as
    // unused.
    volatile u32 sink = 0;
    u8 d1[20], d256[32];
    const double crc = bench::best_seconds(3, [&] { sink = sink + crc32_compute(buf.data(), buf.size()); });
    const double sha1 = bench::best_seconds(3, [&] { recompui_sha1_compute(buf.data(), buf.size(), d1); });
    const double sha256 = bench::best_seconds(3, [&] { recompui_sha256_compute(buf.data(), buf.size(), d256); });
    std::printf("halcyne: SHA extensions %s\n", psx_digest_sha_ext() ? "used" : "absent");
    std::printf("halcyne: CRC-32  %8.0f MiB/s\n", mib / crc);
    std::printf("halcyne: SHA-1   %8.0f MiB/s = %.2f x CRC-32 time\n", mib / sha1, sha1 / crc);
    std::printf("halcyne: SHA-256 %8.0f MiB/s = %.2f x CRC-32 time\n", mib / sha256, sha256 / crc);
    if (psx_digest_sha_ext()) {
        // For comparison: the portable code a processor without the extensions runs.
        psx_digest_force_portable(true);
        const double p1 = bench::best_seconds(1, [&] { recompui_sha1_compute(buf.data(), buf.size(), d1); });
        const double p256 = bench::best_seconds(1, [&] { recompui_sha256_compute(buf.data(), buf.size(), d256); });
        // Restores the normal code path. The figures in the last line were taken before the
        // switch, so the portable times never enter it.
        psx_digest_force_portable(false);
        std::printf("halcyne: portable SHA-1 %.0f MiB/s, SHA-256 %.0f MiB/s\n", mib / p1, mib / p256);
    }
    // These are seconds, so the larger value is the slower hash.
    const bool sha1_slower = sha1 > sha256;
    const double slow = sha1_slower ? sha1 : sha256;
    // The ratio here is speed relative to CRC-32, the inverse of the time factors printed above: a
    // hash that takes 4 times as long gives 0.25.
    bench::last_line("bench_disc_read", mib / slow, sha1_slower ? "MiB/s SHA-1 (the slower hash)" : "MiB/s SHA-256 (the slower hash)",
                     "core CRC-32", crc / slow);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::has_flag(argc, argv, "--hash")) return hash_main();
    fs::path dir = fs::temp_directory_path() / "halcyne_bench_disc";
    fs::create_directories(dir);
    write_image(dir);
    // For example, 60,000 sectors/s prints as 60,000 / 300 = 200 x double speed.
    const double double_speed = 2 * 150.0;
    double bin = sectors_per_second(dir / "bench.cue");
    const double plain = plain_sectors_per_second(dir / "bench.bin");
    std::printf("halcyne: cue/bin   %10.0f sectors/s = %7.1f x double speed\n", bin, bin / double_speed);
    std::printf("halcyne: plain read %9.0f sectors/s of the same file\n", plain);
    // The CHD figure is optional: without a working chdman the run still prints its last line and
    // returns 0.
    if (make_chd(dir)) {
        double chd = sectors_per_second(dir / "bench.chd");
        std::printf("halcyne: chd lzma  %10.0f sectors/s = %7.1f x double speed\n", chd, chd / double_speed);
    } else {
        std::printf("halcyne: chd lzma  skipped (chdman createcd failed)\n");
    }
    fs::remove_all(dir);
    // A ratio of 1.0 would mean the reader costs no more than the plain read. It is 0 when the
    // plain read gave no rate, which avoids a division by zero.
    bench::last_line("bench_disc_read", bin, "cue/bin sectors/s", "plain read", plain > 0 ? bin / plain : 0);
    return 0;
}
