// ELF to PS-X EXE: the image is every loadable segment laid out from the lowest address, gaps and
// segment tails zero-filled; zero-fill memory after the last file-backed byte becomes the header's
// bss region instead of padding.
#include "tools/psxexe/psx_exe_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace HalcyneV4 {
namespace {

constexpr u32 k_elf_header_size = 52;
constexpr u32 k_elf_phdr_size = 32;
constexpr u32 k_elf_shdr_size = 40;
constexpr u32 k_elf_sym_size = 16;
constexpr u16 k_elf_type_exec = 2;
constexpr u16 k_elf_machine_mips = 8;
constexpr u32 k_pt_load = 1;
constexpr u32 k_pt_dynamic = 2;
constexpr u32 k_pt_interp = 3;
constexpr u32 k_sht_symtab = 2;
constexpr u32 k_ram_window = 0x800000;

// One loadable program header. After read_segments, filesz is at most memsz, the file bytes lie
// inside the buffer, and the memsz - filesz bytes behind them read as zero.
struct Segment {
  u32 vaddr;
  u32 offset;
  u32 filesz;
  u32 memsz;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("ELF to PS-X EXE: " + what);
}

// Offsets are 64-bit so that sums of 32-bit header fields reach this test without wrapping.
u16 rd16(std::span<const u8> b, u64 off) {
  if (off + 2 > b.size()) fail(fmt::format("read past the end of the file at offset {}", off));
  return u16(b[off] | (b[off + 1] << 8));
}

u32 rd32(std::span<const u8> b, u64 off) {
  if (off + 4 > b.size()) fail(fmt::format("read past the end of the file at offset {}", off));
  return u32(b[off]) | (u32(b[off + 1]) << 8) | (u32(b[off + 2]) << 16) | (u32(b[off + 3]) << 24);
}

// Does no bounds check: callers pass header offsets, and psxexe_from_elf sizes the buffer to hold
// at least the 2048-byte header.
void wr32(std::vector<u8>& b, std::size_t off, u32 v) {
  for (int i = 0; i < 4; ++i) b[off + i] = u8(v >> (8 * i));
}

void check_ident(std::span<const u8> elf) {
  // Must come first: it keeps the identification bytes indexed below, and the fixed ELF header
  // fields read later, inside the buffer.
  if (elf.size() < k_elf_header_size) fail(fmt::format("file of {} bytes is too small", elf.size()));
  if (elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F') fail("not an ELF file");
  if (elf[4] != 1) fail("not a 32-bit ELF file");
  if (elf[5] != 1) fail("not a little-endian ELF file");
  if (elf[6] != 1) fail("unknown ELF version");
  if (rd16(elf, 16) != k_elf_type_exec) fail("not an executable (ELF type is not EXEC)");
  if (rd16(elf, 18) != k_elf_machine_mips) fail("not a MIPS executable");
}

std::vector<Segment> read_segments(std::span<const u8> elf) {
  const u32 phoff = rd32(elf, 28);
  const u16 phentsize = rd16(elf, 42);
  const u16 phnum = rd16(elf, 44);
  if (phnum == 0) fail("no program headers");
  // Larger entries are accepted, since the loop steps by phentsize and reads just the fields it
  // knows.
  if (phentsize < k_elf_phdr_size) fail(fmt::format("program header size {} is too small", phentsize));
  // Summed in 64 bits: in 32 bits, an offset of 0xFFFFFFF0 plus one 32-byte header would wrap to
  // 0x10 and pass.
  if (u64(phoff) + u64(phnum) * phentsize > elf.size())
    fail(fmt::format("program headers at offset {} run past the end of the file", phoff));
  std::vector<Segment> segs;
  for (u32 i = 0; i < phnum; ++i) {
    const u64 p = u64(phoff) + u64(i) * phentsize;
    const u32 type = rd32(elf, p);
    if (type == k_pt_dynamic || type == k_pt_interp) fail("dynamically linked executables are not supported");
    if (type != k_pt_load) continue;
    Segment s{rd32(elf, p + 8), rd32(elf, p + 4), rd32(elf, p + 16), rd32(elf, p + 20)};
    // Dropped before sorting, so an empty segment can't lower the load address or count as an
    // overlap.
    if (s.memsz == 0) continue;
    if (s.filesz > s.memsz)
      fail(fmt::format("segment {} has {} file bytes but only {} memory bytes", i, s.filesz, s.memsz));
    if (u64(s.offset) + s.filesz > elf.size())
      fail(fmt::format("segment {} bytes [{}, {}) run past the end of the file ({} bytes)", i, s.offset,
                       u64(s.offset) + s.filesz, elf.size()));
    if (u64(s.vaddr) + s.memsz > 0x100000000ull)
      fail(fmt::format("segment {} at 0x{:08X} wraps the address space", i, s.vaddr));
    segs.push_back(s);
  }
  if (segs.empty()) fail("no loadable segment");
  // Sorting lets the overlap check compare neighbours alone, and lets the layout take the first
  // segment's address as the load address.
  std::sort(segs.begin(), segs.end(), [](const Segment& a, const Segment& b) { return a.vaddr < b.vaddr; });
  for (std::size_t i = 1; i < segs.size(); ++i) {
    // Segments may touch: one of 8 bytes at 0x80010000 followed by one at 0x80010008 passes.
    if (u64(segs[i - 1].vaddr) + segs[i - 1].memsz > segs[i].vaddr)
      fail(fmt::format("segments at 0x{:08X} and 0x{:08X} overlap", segs[i - 1].vaddr, segs[i].vaddr));
  }
  return segs;
}

// Finds the value of a symbol in .symtab; absent tables or symbols give 0.
u32 find_symbol(std::span<const u8> elf, std::string_view name) {
  const u32 shoff = rd32(elf, 32);
  const u16 shentsize = rd16(elf, 46);
  const u16 shnum = rd16(elf, 48);
  // An ELF without section headers is valid input here; its gp simply becomes 0.
  if (shoff == 0 || shnum == 0) return 0;
  if (shentsize < k_elf_shdr_size) fail(fmt::format("section header size {} is too small", shentsize));
  if (u64(shoff) + u64(shnum) * shentsize > elf.size())
    fail(fmt::format("section headers at offset {} run past the end of the file", shoff));
  for (u32 i = 0; i < shnum; ++i) {
    const u64 sh = u64(shoff) + u64(i) * shentsize;
    if (rd32(elf, sh + 4) != k_sht_symtab) continue;
    const u32 off = rd32(elf, sh + 16), size = rd32(elf, sh + 20), link = rd32(elf, sh + 24);
    // The link is the index of the section holding the names, so it must be in range before it is
    // used to locate that header.
    if (link >= shnum) fail(fmt::format("symbol table links to missing section {}", link));
    const u64 strsh = u64(shoff) + u64(link) * shentsize;
    const u32 stroff = rd32(elf, strsh + 16), strsize = rd32(elf, strsh + 20);
    if (u64(off) + size > elf.size() || u64(stroff) + strsize > elf.size())
      fail("symbol table or its names run past the end of the file");
    // Visits whole 16-byte entries; a shorter remainder at the end of the table is ignored.
    for (u64 s = off; s + k_elf_sym_size <= u64(off) + size; s += k_elf_sym_size) {
      const u32 name_off = rd32(elf, s);
      if (name_off >= strsize) continue;
      const char* str = reinterpret_cast<const char*>(elf.data() + stroff + name_off);
      const std::size_t max_len = strsize - name_off;
      const std::size_t len = strnlen(str, max_len);
      // If len equals max_len, the name has no terminator inside the string table and is skipped.
      // The first match wins, and its value is the word at offset 4 of the entry.
      if (len < max_len && std::string_view(str, len) == name) return rd32(elf, s + 4);
    }
  }
  return 0;
}

// The top three address bits pick the segment: 0x80010000 >> 29 is 4, so KSEG0. Null marks an
// address outside the three accepted ones.
const char* segment_name(u32 addr) {
  switch (addr >> 29) {
    case 0: return "KUSEG";
    case 4: return "KSEG0";
    case 5: return "KSEG1";
    default: return nullptr;
  }
}

// Needs load_address, image_size, text_size and entry_pc filled in. mem_end is the exclusive end
// of all segment memory, 64-bit so that it can't wrap.
void check_window(const PsxExeLayout& l, u64 mem_end) {
  const u32 seg = l.load_address & 0xE0000000u;
  if (!segment_name(l.load_address) || (l.load_address & 0x1FFFFFFFu) >= k_ram_window)
    fail(fmt::format("load address 0x{:08X} is not in main RAM", l.load_address));
  const u64 limit = u64(seg) + k_ram_window;
  // The padded size counts, not just the file bytes: 4 bytes at 0x807FFC00 pad to 2048 and end at
  // 0x80800400, past the limit 0x80800000. An end equal to the limit is accepted.
  if (u64(l.load_address) + l.text_size > limit || mem_end > limit)
    fail(fmt::format("image 0x{:08X}-0x{:08X} overflows main RAM (beyond 0x{:08X})", l.load_address,
                     std::max<u64>(mem_end, u64(l.load_address) + l.text_size), limit));
  // Tested against image_size rather than text_size, so an entry in the final padding or in bss is
  // refused.
  if (l.entry_pc < l.load_address || l.entry_pc >= l.load_address + l.image_size || (l.entry_pc & 3))
    fail(fmt::format("entry point 0x{:08X} is not an aligned address inside the image 0x{:08X}-0x{:08X}",
                     l.entry_pc, l.load_address, l.load_address + l.image_size));
}

}  // namespace

PsxExeLayout psxexe_read_elf_layout(std::span<const u8> elf) {
  check_ident(elf);
  const std::vector<Segment> segs = read_segments(elf);
  PsxExeLayout l;
  l.entry_pc = rd32(elf, 24);
  l.load_address = segs.front().vaddr;
  u64 file_end = l.load_address, mem_end = l.load_address;
  for (const Segment& s : segs) {
    // Without the filesz test, a segment of pure zero memory above the others would push file_end
    // up to its address and turn the gap before it into image bytes.
    if (s.filesz) file_end = std::max<u64>(file_end, u64(s.vaddr) + s.filesz);
    mem_end = std::max<u64>(mem_end, u64(s.vaddr) + s.memsz);
  }
  if (file_end == l.load_address) fail("no segment holds file bytes");
  // Also stops segments placed in different address windows. It bounds both differences to
  // 0x800000, so the narrowing to u32 and the rounding below can't overflow.
  if (mem_end - l.load_address > k_ram_window || file_end - l.load_address > k_ram_window)
    fail(fmt::format("image of {} bytes is larger than main RAM", mem_end - l.load_address));
  l.image_size = u32(file_end - l.load_address);
  // Rounds up to whole 2048-byte units: 0x104 bytes become 2048, and exactly 2048 stay 2048.
  l.text_size = (l.image_size + 2047u) & ~2047u;
  if (mem_end > file_end) {
    // Starts right at the last file byte, so the image's padding may cover the first part of this
    // region; both are zero. With a file end of 0x80010104 and a memory end of 0x80011100, the
    // size is 0xFFC.
    l.bss_address = u32(file_end);
    l.bss_size = u32(mem_end - file_end);
  }
  check_window(l, mem_end);
  l.gp = find_symbol(elf, "_gp");
  return l;
}

std::vector<u8> psxexe_from_elf(std::span<const u8> elf) {
  const PsxExeLayout l = psxexe_read_elf_layout(elf);
  // The zero fill does real work: gaps between segments, segment tails, the final padding and
  // header bytes not written below all rely on it.
  std::vector<u8> exe(k_psxexe_header_size + l.text_size, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  wr32(exe, k_psxexe_off_pc, l.entry_pc);
  wr32(exe, k_psxexe_off_gp, l.gp);
  wr32(exe, k_psxexe_off_load, l.load_address);
  wr32(exe, k_psxexe_off_text_size, l.text_size);
  wr32(exe, k_psxexe_off_bss_addr, l.bss_address);
  wr32(exe, k_psxexe_off_bss_size, l.bss_size);
  wr32(exe, k_psxexe_off_stack_base, k_psxexe_stack_base);
  wr32(exe, k_psxexe_off_stack_offset, 0);
  std::memcpy(exe.data() + k_psxexe_off_marker, k_psxexe_region_marker, sizeof k_psxexe_region_marker - 1);
  // The same buffer yields the same segments as the layout did. load_address is the lowest of
  // them, so the subtraction can't go negative, and each copy ends within image_size.
  for (const Segment& s : read_segments(elf)) {
    // A segment without file bytes can start beyond the padded image, so not even its destination
    // pointer may be formed.
    if (s.filesz == 0) continue;
    std::memcpy(exe.data() + k_psxexe_header_size + (s.vaddr - l.load_address), elf.data() + s.offset, s.filesz);
  }
  return exe;
}

}  // namespace HalcyneV4
