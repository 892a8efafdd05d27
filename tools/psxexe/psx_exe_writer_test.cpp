/*
 * Checks the ELF to PS-X EXE conversion from two sides. One test compares an already converted
 * guest program with its ELF, both read from paths supplied as macros; the others build tiny ELFs
 * in memory and pass them to the converter. Expected header offsets and values are written as
 * plain numbers instead of the writer's constants, so a wrong change to a constant makes a test
 * fail. Rejections are told apart by a piece of the exception's text, which ties these tests to
 * the writer's messages.
 */
#include "tools/psxexe/psx_exe_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using HalcyneV4::psxexe_from_elf;

// A file that can't be opened gives an empty vector, which the size assertions in the calling test
// turn into a failure.
std::vector<u8> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// at() makes a read past the end throw, so a short file fails the test instead of reading stray
// memory.
u32 le32(const std::vector<u8>& b, std::size_t off) {
  return u32(b.at(off)) | u32(b.at(off + 1)) << 8 | u32(b.at(off + 2)) << 16 | u32(b.at(off + 3)) << 24;
}

void put16(std::vector<u8>& b, std::size_t off, u16 v) {
  b[off] = u8(v);
  b[off + 1] = u8(v >> 8);
}

void put32(std::vector<u8>& b, std::size_t off, u32 v) {
  for (int i = 0; i < 4; ++i) b[off + i] = u8(v >> (8 * i));
}

// bytes supplies the file size, while memsz is set on its own: a larger memsz gives a zero tail,
// and empty bytes give a segment of bss alone.
struct Seg {
  u32 vaddr;
  std::vector<u8> bytes;
  u32 memsz;
};

// A minimal ELF32 LE MIPS executable: header, program headers, then each segment's bytes.
std::vector<u8> make_elf(u32 entry, const std::vector<Seg>& segs) {
  // Room for all headers is reserved first, so segment bytes can be appended behind them. The
  // section header offset stays 0, which makes the writer find no symbols.
  std::vector<u8> elf(52 + 32 * segs.size(), 0);
  const u8 ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::memcpy(elf.data(), ident, sizeof ident);
  put16(elf, 16, 2);
  put16(elf, 18, 8);
  put32(elf, 20, 1);
  put32(elf, 24, entry);
  put32(elf, 28, 52);
  put16(elf, 40, 52);
  put16(elf, 42, 32);
  put16(elf, 44, u16(segs.size()));
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const std::size_t ph = 52 + 32 * i;
    put32(elf, ph, 1);
    // The current end of the buffer is where this segment's bytes will be appended. With two
    // segments the headers take 116 bytes, so the first starts at 116 and, if it holds 8 bytes,
    // the second at 124.
    put32(elf, ph + 4, u32(elf.size()));
    put32(elf, ph + 8, segs[i].vaddr);
    put32(elf, ph + 12, segs[i].vaddr);
    put32(elf, ph + 16, u32(segs[i].bytes.size()));
    put32(elf, ph + 20, segs[i].memsz);
    elf.insert(elf.end(), segs[i].bytes.begin(), segs[i].bytes.end());
  }
  return elf;
}

TEST(PsxExeGuestProgram, HeaderDescribesTheLinkedElf) {
  const std::vector<u8> elf = read_all(HALCYNE_GUEST_CHECKSUM_ELF);
  const std::vector<u8> exe = read_all(HALCYNE_GUEST_CHECKSUM_EXE);
  // These two stop the test early, since the memcmp and string checks below read the buffers
  // without bounds checks.
  ASSERT_GT(elf.size(), 52u);
  ASSERT_GT(exe.size(), 2048u);
  EXPECT_EQ(0, std::memcmp(exe.data(), "PS-X EXE", 8));
  EXPECT_EQ(le32(exe, 0x10), le32(elf, 24));  // pc = ELF entry
  EXPECT_EQ(le32(exe, 0x18), 0x80010000u);
  const u32 text_size = le32(exe, 0x1C);
  EXPECT_EQ(text_size % 2048, 0u);
  EXPECT_EQ(exe.size(), 2048u + text_size);
  EXPECT_EQ(le32(exe, 0x30), 0x801FFFF0u);
  EXPECT_EQ(le32(exe, 0x34), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(exe.data() + 0x4C),
               "Sony Computer Entertainment Inc. for North America area");

  // The program has a 1 KiB table in bss: the header describes it, behind or over zero padding.
  const u32 bss = le32(exe, 0x28), bss_size = le32(exe, 0x2C);
  EXPECT_GE(bss_size, 1024u);
  // Must stop the test on failure: a lower address would make the unsigned index in the next loop
  // wrap.
  ASSERT_GE(bss, 0x80010000u);
  for (u32 a = bss; a < 0x80010000u + text_size; ++a) ASSERT_EQ(exe[2048 + (a - 0x80010000u)], 0) << a;

  // Every file byte of the ELF's one loadable segment is in the image at its address.
  ASSERT_EQ(le32(elf, 52), 1u);
  const u32 off = le32(elf, 52 + 4), vaddr = le32(elf, 52 + 8), filesz = le32(elf, 52 + 16);
  ASSERT_EQ(vaddr, 0x80010000u);
  // Keeps the comparison below inside the EXE, whose size was checked as 2048 + text_size.
  ASSERT_LE(filesz, text_size);
  EXPECT_EQ(0, std::memcmp(exe.data() + 2048, elf.data() + off, filesz));
  // The first instruction is crt0's: bnez sp.
  EXPECT_EQ(le32(exe, 2048 + (le32(exe, 0x10) - 0x80010000u)) >> 16, 0x17A0u);
}

TEST(PsxExeWriter, LaysOutSegmentsWithGapsAndBss) {
  const std::vector<u8> code(8, 0xAA), data(4, 0xBB);
  // The file bytes end at 0x80010104 and memory at 0x80011100. The first segment's tail and the
  // gap up to 0x80010100 therefore become zero image bytes, and only the memory behind the second
  // segment's data becomes bss.
  const auto elf = make_elf(0x80010004u, {{0x80010000u, code, 16}, {0x80010100u, data, 0x1000}});
  const std::vector<u8> exe = psxexe_from_elf(elf);
  // The 0x104 image bytes pad to one 2048-byte unit behind the header.
  ASSERT_EQ(exe.size(), 2048u + 2048u);
  EXPECT_EQ(le32(exe, 0x10), 0x80010004u);
  EXPECT_EQ(le32(exe, 0x14), 0u);  // no symbol table, so no _gp
  EXPECT_EQ(le32(exe, 0x1C), 2048u);
  EXPECT_EQ(le32(exe, 0x28), 0x80010104u);
  EXPECT_EQ(le32(exe, 0x2C), 0x1000u - 4u);
  EXPECT_EQ(exe[2048], 0xAA);
  EXPECT_EQ(exe[2048 + 7], 0xAA);
  EXPECT_EQ(exe[2048 + 8], 0);  // first segment's zero tail
  EXPECT_EQ(exe[2048 + 0x100], 0xBB);
  EXPECT_EQ(exe[2048 + 0x104], 0);
}

TEST(PsxExeWriter, ImageEndingAtTheRamLimitIsAccepted) {
  // 0x807FF800 + 2048 is exactly 0x80800000, the exclusive limit, so neither the padded image nor
  // the memory end exceeds it.
  const auto elf = make_elf(0x807FF800u, {{0x807FF800u, std::vector<u8>(2048, 1), 2048}});
  EXPECT_EQ(psxexe_from_elf(elf).size(), 4096u);
}

TEST(PsxExeWriter, RejectsBadElves) {
  const std::vector<u8> word(4, 0);
  const auto good = make_elf(0x80010000u, {{0x80010000u, word, 4}});
  // The patched cases start from this ELF, so it must convert; otherwise they could be rejected
  // for a reason other than their patch.
  ASSERT_NO_THROW(psxexe_from_elf(good));
  struct Case {
    const char* what;
    std::vector<u8> elf;
    const char* message;
  };
  // Works on a copy, leaving good intact for the next case. Offsets from 52 on fall in the single
  // program header: 52 + 4 is its file offset and 52 + 16 its file size.
  auto patched = [&](std::size_t off, u32 v) {
    auto e = good;
    put32(e, off, v);
    return e;
  };
  auto big_endian = good;
  big_endian[5] = 2;
  auto huge_phnum = good;
  // 65,535 headers of 32 bytes need over 2 MB, while the file has 88 bytes.
  put16(huge_phnum, 44, 0xFFFF);
  // The expected text also pins which check fires. Segments at 0x00010000 and 0x80010000 stop at
  // the size check, before the window check. In the bss case the padded image ends exactly at the
  // limit, so only the memory end at 0x80800800 can cause the rejection.
  const Case cases[] = {
      {"truncated header", std::vector<u8>(good.begin(), good.begin() + 40), "too small"},
      {"not ELF", patched(0, 0x464C457Eu), "not an ELF"},
      {"big endian", big_endian, "little-endian"},
      {"program headers past the end", huge_phnum, "program headers"},
      {"segment bytes past the end", patched(52 + 4, 0xFFFFFFF0u), "past the end"},
      {"file bytes above memory bytes", patched(52 + 16, 8), "memory bytes"},
      {"outside RAM", make_elf(0x80800000u, {{0x80800000u, word, 4}}), "not in main RAM"},
      {"bad segment", make_elf(0x20000000u, {{0x20000000u, word, 4}}), "not in main RAM"},
      {"padding overflows RAM", make_elf(0x807FFC00u, {{0x807FFC00u, word, 4}}), "overflows main RAM"},
      {"bss overflows RAM", make_elf(0x807FF800u, {{0x807FF800u, word, 0x1000}}), "overflows main RAM"},
      {"segments in two RAM segments",
       make_elf(0x00010000u, {{0x00010000u, word, 4}, {0x80010000u, word, 4}}), "larger than main RAM"},
      {"overlap", make_elf(0x80010000u, {{0x80010000u, word, 8}, {0x80010004u, word, 4}}), "overlap"},
      {"entry outside", make_elf(0x80020000u, {{0x80010000u, word, 4}}), "entry point"},
      {"entry unaligned", make_elf(0x80010002u, {{0x80010000u, word, 4}}), "entry point"},
      {"only bss", make_elf(0x80010000u, {{0x80010000u, {}, 16}}), "no segment holds file bytes"},
  };
  for (const Case& c : cases) {
    try {
      psxexe_from_elf(c.elf);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      // Looks for a fragment, so the addresses and sizes in the message are free to vary.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
