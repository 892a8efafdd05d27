// Fixtures shared by the configuration tests: a fresh folder per test and small file writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/bus/test/test_support.h"

namespace config_test {

// Builds the input files of configuration tests: make_exe lays out a PS-X EXE image in memory from
// an ExeSpec, as_string turns it into the string that write_file stores, creating the parent
// folders first.
inline std::filesystem::path fresh_dir() { return halcyne_test::fresh_dir("config"); }

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian whatever the host's byte order; b must already reach at + 4, as the index is not
// checked.
inline void put32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

// A PS-X EXE image: header fields at their offsets, payload of `text_size` bytes (a pattern
// unless `zero_payload`).
struct ExeSpec {
    u32 entry = 0x80010000;
    u32 load = 0x80010000;
    u32 text_size = 0x800;
    u32 bss_address = 0;
    u32 bss_size = 0;
    u32 stack_base = 0x801FFF00;
    bool zero_payload = false;
};

inline std::vector<u8> make_exe(const ExeSpec& s) {
    // The header fills the first 2048 bytes, so the default text_size of 0x800 gives 4096 bytes in
    // all.
    std::vector<u8> b(2048 + static_cast<size_t>(s.text_size), 0);
    const char magic[] = "PS-X EXE";
    for (int i = 0; i < 8; ++i) b[i] = static_cast<u8>(magic[i]);
    put32(b, 0x10, s.entry);
    put32(b, 0x18, s.load);
    put32(b, 0x1C, s.text_size);
    put32(b, 0x28, s.bss_address);
    put32(b, 0x2C, s.bss_size);
    put32(b, 0x30, s.stack_base);
    const char marker[] = "region marker for tests";
    for (size_t i = 0; i + 1 < sizeof marker; ++i) b[0x4C + i] = static_cast<u8>(marker[i]);
    if (!s.zero_payload) {
        // The index counts from the start of the file: byte 2048 gets 2048 * 7 + 1 = 0x3801,
        // stored as 0x01, and the pattern repeats after 256 bytes.
        for (size_t i = 2048; i < b.size(); ++i) b[i] = static_cast<u8>(i * 7 + 1);
    }
    return b;
}

inline std::string as_string(const std::vector<u8>& b) { return std::string(b.begin(), b.end()); }

}  // namespace config_test
