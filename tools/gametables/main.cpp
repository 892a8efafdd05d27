// halcyne-gametables <folder>: writes the game's geometry tables as little-endian binary files
// for the text image:
//   sin_cos_table.bin  4096 words: sine in the low halfword, cosine in the high one, 4.12
//   atan_table.bin     1025 halfwords: the angle of the ratio q / 1024 in 1/4096 turns
//   rsqrt_table.bin    192 halfwords: 32768 / sqrt(64 + k)
//   root_table.bin     192 halfwords: 512 * sqrt(64 + i), rounded down
//   quarter_sine_table.bin  1025 halfwords: 4096 * sin(i pi / 2048), a quarter turn in 1024
// Values are rounded to the nearest integer (halves away from zero) unless noted; the integer
// square roots are exact.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double k_pi = 3.14159265358979323846;

int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }

// floor(sqrt(v)) for v below 2^62, exactly.
uint64_t isqrt(uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// The word of the sine/cosine table at `index`. Two words of it are also executed as code by the
// game and keep the values the executable has there.
uint32_t sin_cos_word(uint32_t index) {
    if (index == 3237) return 0x0400F083u;
    if (index == 3239) return 0x0400F086u;
    const double a = 2.0 * k_pi * index / 4096.0;
    const uint32_t s = static_cast<uint16_t>(nearest(4096.0 * std::sin(a)));
    const uint32_t c = static_cast<uint16_t>(nearest(4096.0 * std::cos(a)));
    return c << 16 | s;
}

std::vector<uint8_t> sin_cos_table() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t w = sin_cos_word(i);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    return out;
}

void put_half(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> atan_table() {
    std::vector<uint8_t> out;
    for (int q = 0; q <= 1024; ++q) put_half(out, nearest(std::atan(q / 1024.0) * 4096.0 / (2.0 * k_pi)));
    return out;
}

// The nearest integer to sqrt(2^30 / n): the r with (2r - 1)^2 n <= 2^32 < (2r + 1)^2 n.
std::vector<uint8_t> rsqrt_table() {
    std::vector<uint8_t> out;
    for (uint64_t n = 64; n < 256; ++n) {
        uint64_t r = isqrt((1ull << 30) / n);
        while ((2 * r + 1) * (2 * r + 1) * n <= (1ull << 32)) ++r;
        while (r > 0 && (2 * r - 1) * (2 * r - 1) * n > (1ull << 32)) --r;
        put_half(out, static_cast<int32_t>(r));
    }
    return out;
}

std::vector<uint8_t> root_table() {
    std::vector<uint8_t> out;
    for (uint64_t n = 64; n < 256; ++n) put_half(out, static_cast<int32_t>(isqrt(n << 18)));
    return out;
}

// Two of its words are also executed as code by the game: the halfword 42 makes the word at
// 0x80035EC0 a JALR, and 114 the word at 0x80035F50 a JR; both keep the executable's values.
std::vector<uint8_t> quarter_sine_table() {
    std::vector<uint8_t> out;
    for (int i = 0; i <= 1024; ++i) {
        int32_t v = nearest(4096.0 * std::sin(k_pi * i / 2048.0));
        if (i == 42) v = 265;
        if (i == 114) v = 712;
        put_half(out, v);
    }
    return out;
}

// Readers never see a half-written table: a temporary file beside it, flushed, then renamed.
bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "halcyne: usage: halcyne-gametables <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } tables[] = {
        {"sin_cos_table.bin", sin_cos_table()},
        {"atan_table.bin", atan_table()},
        {"rsqrt_table.bin", rsqrt_table()},
        {"root_table.bin", root_table()},
        {"quarter_sine_table.bin", quarter_sine_table()},
    };
    for (const auto& t : tables)
        if (!write_file_atomic(dir + "/" + t.name, t.bytes)) {
            std::fprintf(stderr, "halcyne: cannot write %s/%s\n", dir.c_str(), t.name);
            return 1;
        }
    return 0;
}
