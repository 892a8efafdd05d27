// What the fuzz targets share: splitting one input into named files, a scratch folder of the
// process's own, a small reader of script bytes, and a machine with real devices behind the bus.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "psx_types.h"

namespace halcyne_fuzz {

// One input holds several files: parts separated by this line, each part a name line and the
// file's bytes ("disc.cue\n<text>"). The first part is the file the reader is given.
inline constexpr std::string_view k_part_delimiter = "\n--8<--\n";
inline constexpr size_t k_max_parts = 8;

struct Part {
    std::string name;  // safe file name: letters, digits, " ._()-", never "." or ".."
    std::span<const u8> bytes;
};

// Splits an input into at most k_max_parts parts (the last one keeps the rest). A part without a
// usable name line is called "partN" and keeps all its bytes.
std::vector<Part> split_parts(const u8* data, size_t size);

// The inverse, for the seed writer: joins named files into one input.
std::vector<u8> join_parts(const std::vector<std::pair<std::string, std::vector<u8>>>& files);

// A folder of this process, made on first use and removed at exit.
const std::filesystem::path& scratch_root();
// An empty folder inside it, emptied on each call.
const std::filesystem::path& fresh_scratch();

// Writes the parts as files into the fresh scratch folder; returns the path of each, in order.
std::vector<std::filesystem::path> write_parts(const std::vector<Part>& parts);

void write_file(const std::filesystem::path& path, std::span<const u8> bytes);

// Drops the CRs that end a line, as the text readers do.
inline void strip_trailing_crs(std::string& line) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
}

// Reads a script: bytes in order, zeros once it is used up.
class Script {
public:
    explicit Script(std::span<const u8> bytes) : bytes_(bytes) {}
    bool done() const { return pos_ >= bytes_.size(); }
    u8 byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    u16 half() {
        const u8 lo = byte();
        return static_cast<u16>(lo | byte() << 8);
    }
    u32 word() {
        const u16 lo = half();
        return lo | static_cast<u32>(half()) << 16;
    }

private:
    std::span<const u8> bytes_;
    size_t pos_ = 0;
};

// The bus with a zero-filled ROM, guest time at boot, the real devices, every device freshly
// initialised and interrupts masked. The first call loads the ROM; later calls reset the devices.
void reset_machine();

// Runs the devices for `cycles` guest cycles the way the cycle core services them.
void run_devices(u32 cycles);

}  // namespace halcyne_fuzz
