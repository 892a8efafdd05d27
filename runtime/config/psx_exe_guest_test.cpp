// The parser against an executable made by the guest toolchain (not by hand).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/config/psx_exe.h"

namespace {

std::vector<u8> slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error, so callers check the size
    // or the parse result.
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Built byte by byte, so the result does not depend on the host's byte order; `at + 3` must lie
// inside `b`.
u32 le32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}

}  // namespace

TEST(PsxExeGuest, ToolchainExecutableParsesToItsElfLayout) {
    std::vector<u8> elf = slurp(HALCYNE_GUEST_CHECKSUM_ELF);
    // A 32-bit ELF header is 52 bytes long and holds its entry address at offset 24, so this check
    // also covers the read below.
    ASSERT_GE(elf.size(), 52u);
    const u32 elf_entry = le32(elf, 24);

    std::string error;
    auto exe = Halcyne::PS1ExeParser::parse_file(HALCYNE_GUEST_CHECKSUM_EXE, error);
    ASSERT_TRUE(exe.has_value()) << error;
    // Compared by length, because the eight characters fill the field and leave no room for a zero
    // byte.
    EXPECT_EQ(std::memcmp(exe->header.magic, "PS-X EXE", 8), 0);
    EXPECT_EQ(exe->header.entry_point, elf_entry);
    EXPECT_EQ(exe->header.load_address, 0x80010000u);
    EXPECT_EQ(exe->header.text_size % 2048, 0u);
    EXPECT_EQ(exe->text.size(), exe->header.text_size);
    EXPECT_EQ(exe->header.stack_base, 0x801FFFF0u);
    EXPECT_NE(std::strstr(exe->header.marker, "Sony Computer Entertainment Inc."), nullptr);

    // The same bytes through the buffer entry give the same header.
    auto again = Halcyne::PS1ExeParser::parse_buffer(slurp(HALCYNE_GUEST_CHECKSUM_EXE), error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(std::memcmp(&again->header, &exe->header, sizeof exe->header), 0);
    EXPECT_EQ(again->text, exe->text);
}
