/*
 * Checks the disc image code against a second implementation of the same formats: a bitwise EDC, a
 * classic P/Q parity routine and a small ISO9660 reader. Sector tests encode single sectors and
 * compare bytes and verdicts; image tests write cue and bin files into a fresh directory, read
 * them back and walk the volume through the reader. expect_track_sound joins the two sides by
 * passing a raw track to both the reference and disc_verify_sector, so a mistake shared by encoder
 * and verifier still shows. Further tests cover rejected input, folder rules and the command line
 * tool, run as a child process.
 */
#include "tools/discimage/disc_image.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace HalcyneV4;

// Deletes what an earlier run left, so a test starts from an empty directory. Because of that, two
// tests must not use the same name.
fs::path test_dir(const std::string& name) {
  const char* env = std::getenv("HALCYNE_TEST_TMP");
  const fs::path p = fs::path(env ? env : fs::temp_directory_path().string()) / ("discimage_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::vector<u8> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::vector<u8>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<u8> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<u8> pattern(std::size_t n, u32 seed) {
  // The standard fixes the output of mt19937, so a size and seed give the same bytes on each call
  // and a test can regenerate its input instead of keeping it.
  std::mt19937 rng(seed);
  std::vector<u8> v(n);
  for (u8& b : v) b = u8(rng());
  return v;
}

// ---- an independent reference of the sector format, written bit by bit ----

u32 ref_edc(const u8* p, std::size_t n) {
  u32 crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0xD8018001 is 0x8001801B with its bits reversed, which fits the shift towards the low bit.
    // Starting from 0 with no final inversion, zero bytes leave the sum at 0.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
  }
  return crc;
}

// The P/Q parity the classic way: multiply-accumulate by alpha per byte, then solve.
struct RefEcc {
  // f multiplies by 2 in GF(256) with the polynomial 0x11D; b undoes i ^ 2i, that is, it divides
  // by 3. For i = 0x80, j is 0x100 ^ 0x11D = 0x1D, so f[0x80] = 0x1D and b[0x9D] = 0x80.
  std::array<u8, 256> f{}, b{};
  RefEcc() {
    for (u32 i = 0; i < 256; ++i) {
      const u32 j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
      f[i] = u8(j);
      b[i ^ j] = u8(i);
    }
  }
  // Works out two parity bytes for each of majors codewords of minors bytes. The low bit of major
  // picks the even or odd byte of a 16-bit word: with the Q arguments, major 3 starts at 1 * 86 +
  // 1 = 87 and steps by 88, wrapping at 52 * 43 = 2236.
  void compute(const u8* src, u32 majors, u32 minors, u32 mult, u32 inc, u8* dest) const {
    const u32 size = majors * minors;
    for (u32 major = 0; major < majors; ++major) {
      u32 index = (major >> 1) * mult + (major & 1);
      u8 a = 0, c = 0;
      for (u32 minor = 0; minor < minors; ++minor) {
        const u8 t = src[index];
        index += inc;
        if (index >= size) index -= size;
        a ^= t;
        c ^= t;
        a = f[a];
      }
      // c is the plain XOR and a the sum weighted by powers of 2. Dividing 2a ^ c by 3 gives the
      // first parity byte; the second is chosen so that the XOR over the whole codeword is 0.
      a = b[f[a] ^ c];
      dest[major] = a;
      dest[major + majors] = a ^ c;
    }
  }
  // Expected P and Q bytes (276) of a Form 1 sector, header zeroed.
  std::vector<u8> parity(const u8* sector) const {
    // Works on a copy, since the header has to be zeroed. P comes before Q because the 2236 bytes
    // Q covers, from offset 12 up to 0x8C8, include the 172 P bytes.
    std::vector<u8> s(sector, sector + k_disc_sector_bytes);
    std::memset(s.data() + 12, 0, 4);
    compute(s.data() + 12, 86, 24, 2, 86, s.data() + 0x81C);
    compute(s.data() + 12, 52, 43, 86, 88, s.data() + 0x8C8);
    return {s.begin() + 0x81C, s.end()};
  }
};

u8 bcd(u32 v) { return u8((v / 10) * 16 + v % 10); }

// Checks one raw sector against the reference; returns the empty string when it is sound.
std::string ref_check_sector(const u8* s, u32 lba, const RefEcc& ecc) {
  static const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  if (std::memcmp(s, sync, 12)) return "sync";
  // 75 frames make a second and 4500 a minute: LBA 16 is frame 166, hence 00:02:16.
  const u32 f = lba + 150;
  if (s[12] != bcd(f / 4500) || s[13] != bcd(f / 75 % 60) || s[14] != bcd(f % 75)) return "msf";
  if (s[15] != 2) return "mode";
  if (std::memcmp(s + 16, s + 20, 4)) return "subheader";
  if (s[18] & 0x20) return "form 2 in data track";
  u32 stored;
  std::memcpy(&stored, s + 0x818, 4);
  // The sum runs over 2056 bytes: both subheader copies and the user data.
  if (stored != ref_edc(s + 16, 0x818 - 16)) return "edc";
  if (ecc.parity(s) != std::vector<u8>(s + 0x81C, s + k_disc_sector_bytes)) return "ecc";
  return {};
}

// ---- an independent ISO9660 reader over a raw mode-2 track ----

struct IsoEntry {
  // Kept as stored, so files carry ";1" and a directory's own and parent entries are the single
  // bytes 0 and 1.
  std::string id;
  u32 lba = 0, size = 0;
  bool is_dir = false;
};

u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u32 be32(const u8* p) { return u32(p[3]) | u32(p[2]) << 8 | u32(p[1]) << 16 | u32(p[0]) << 24; }

struct IsoReader {
  // A reference, not a copy: the vector must outlive the reader.
  const std::vector<u8>& raw;

  // User data starts 24 bytes in, after 12 sync, 4 header and 8 subheader bytes. The 64-bit bound
  // check turns a wild LBA in a broken volume into an exception, which fails the test instead of
  // reading past the buffer.
  const u8* user(u32 lba) const {
    if ((u64(lba) + 1) * k_disc_sector_bytes > raw.size()) throw std::out_of_range("LBA past the image");
    return raw.data() + std::size_t(lba) * k_disc_sector_bytes + 24;
  }
  // ISO9660 stores these numbers twice, little-endian then big-endian; the first copy is used and
  // the second compared with it.
  IsoEntry record(const u8* r) const {
    IsoEntry e;
    e.lba = le32(r + 2);
    e.size = le32(r + 10);
    e.is_dir = r[25] & 2;
    e.id.assign(reinterpret_cast<const char*>(r + 33), r[32]);
    EXPECT_EQ(be32(r + 6), e.lba);
    EXPECT_EQ(be32(r + 14), e.size);
    return e;
  }
  IsoEntry root() const {
    const u8* pvd = user(16);
    // The literal is split because \x takes as many hex digits as follow, and the C and D of CD001
    // would count as such.
    EXPECT_EQ(0, std::memcmp(pvd, "\x01" "CD001\x01", 7));
    return record(pvd + 156);
  }
  std::vector<IsoEntry> list(const IsoEntry& dir) const {
    std::vector<IsoEntry> out;
    // off counts bytes from the start of the directory; its quotient by 2048 picks the sector and
    // the remainder the place in it. Records do not cross sectors, so a zero length byte means the
    // next one starts at the following boundary: 2000 moves to 2048.
    for (u32 off = 0; off < dir.size;) {
      const u8* r = user(dir.lba + off / 2048) + off % 2048;
      if (r[0] == 0) {  // rest of the sector unused
        off = (off / 2048 + 1) * 2048;
        continue;
      }
      EXPECT_LE(off % 2048 + r[0], 2048u) << "record crosses a sector";
      out.push_back(record(r));
      off += r[0];
    }
    return out;
  }
  // Walks one component at a time from the root. Inner components must match a bare directory
  // name; the last may be a file, stored with ";1", or a directory. An absent component gives
  // nullopt.
  std::optional<IsoEntry> find(const std::string& path) const {
    IsoEntry cur = root();
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = path.find('/', start);
      const bool last = slash == std::string::npos;
      const std::string name = path.substr(start, last ? std::string::npos : slash - start);
      std::optional<IsoEntry> next;
      for (const IsoEntry& e : list(cur))
        if (e.id == (last ? name + ";1" : name) || (last && e.is_dir && e.id == name)) next = e;
      if (!next) return std::nullopt;
      if (last) return next;
      cur = *next;
      start = slash + 1;
    }
  }
  std::vector<u8> contents(const IsoEntry& e) const {
    std::vector<u8> out;
    // A file of 10257 bytes takes six sectors, and the last adds only 17 bytes. An empty file
    // reads no sector at all, so its LBA does not matter.
    for (u32 i = 0; i * 2048u < e.size; ++i) {
      const u8* p = user(e.lba + i);
      out.insert(out.end(), p, p + std::min<u32>(2048, e.size - i * 2048));
    }
    return out;
  }
};

// ---- tests ----

TEST(DiscEdc, KnownAnswersAndReference) {
  const std::string check = "123456789";
  EXPECT_EQ(disc_edc(bytes_of(check)), 0x6EC2EDC4u);  // check value of this CRC
  EXPECT_EQ(disc_edc({}), 0u);
  // 2056 and, below, 2332 are the lengths the EDC covers in Form 1 and Form 2 sectors.
  EXPECT_EQ(disc_edc(std::vector<u8>(2056, 0)), 0u);
  const std::vector<u8> data = pattern(2332, 7);
  EXPECT_EQ(disc_edc(data), ref_edc(data.data(), data.size()));
}

// LBA 359849 plus 150 is frame 359999, the last before 80 minutes: 79:59:74. disc_msf_text does
// not add the offset, so 150 reads 00:02:00 there. The failing case reaches frame 450000, minute
// 100, which two BCD digits cannot hold.
TEST(DiscSector, AddressesAreBcdWithTheLeadInOffset) {
  struct Case {
    u32 lba;
    std::array<u8, 3> msf;
  } const cases[] = {{0, {0x00, 0x02, 0x00}},
                     {16, {0x00, 0x02, 0x16}},
                     {4500 - 150, {0x01, 0x00, 0x00}},
                     {359849, {0x79, 0x59, 0x74}}};
  for (const Case& c : cases) {
    u8 msf[3];
    disc_lba_to_bcd_msf(c.lba, msf);
    EXPECT_EQ(std::vector<u8>(msf, msf + 3), std::vector<u8>(c.msf.begin(), c.msf.end())) << c.lba;
  }
  EXPECT_EQ(disc_msf_text(0), "00:00:00");
  EXPECT_EQ(disc_msf_text(150), "00:02:00");
  EXPECT_EQ(disc_msf_text(4500 * 3 + 75 * 7 + 12), "03:07:12");
  u8 msf[3];
  EXPECT_THROW(disc_lba_to_bcd_msf(450000 - 150, msf), std::invalid_argument);
}

TEST(DiscSector, Form1MatchesTheReferenceAndVerifies) {
  const RefEcc ecc;
  const std::vector<u8> user = pattern(2048, 11);
  std::array<u8, k_disc_sector_bytes> s;
  for (u32 lba : {0u, 16u, 1234u, 300000u}) {
    disc_encode_sector(s, lba, DiscSubheader{1, 2, k_xa_submode_data | k_xa_submode_eor, 0}, user);
    EXPECT_EQ(ref_check_sector(s.data(), lba, ecc), "") << lba;
    EXPECT_EQ(disc_verify_sector(s, lba), DiscSectorStatus::ok);
    EXPECT_EQ(0, std::memcmp(s.data() + 24, user.data(), 2048));
    EXPECT_EQ(s[16], 1);
    EXPECT_EQ(s[17], 2);
    EXPECT_EQ(s[18], 0x09);
  }
  // A short payload is zero-padded.
  disc_encode_sector(s, 5, DiscSubheader{}, std::vector<u8>{1, 2, 3});
  EXPECT_EQ(s[24 + 2], 3);
  EXPECT_EQ(s[24 + 3], 0);
  EXPECT_EQ(ref_check_sector(s.data(), 5, ecc), "");
  EXPECT_THROW(disc_encode_sector(s, 5, DiscSubheader{}, std::vector<u8>(2049)), std::invalid_argument);
}

TEST(DiscSector, VerifyNamesEachFault) {
  std::array<u8, k_disc_sector_bytes> good;
  disc_encode_sector(good, 100, DiscSubheader{}, pattern(2048, 3));
  // One flipped bit can break several checks at once, so the table also fixes their order. Byte 20
  // is under the EDC yet must report the subheader; byte 500 and the EDC field at 0x818 are under
  // parity too, yet must report the EDC. 0x81C is the first P byte and 0x92F the last Q byte.
  struct Case {
    std::size_t offset;
    DiscSectorStatus status;
  } const cases[] = {{0, DiscSectorStatus::bad_sync},     {14, DiscSectorStatus::bad_address},
                     {15, DiscSectorStatus::bad_mode},    {20, DiscSectorStatus::bad_subheader},
                     {500, DiscSectorStatus::bad_edc},    {0x818, DiscSectorStatus::bad_edc},
                     {0x81C, DiscSectorStatus::bad_ecc},  {0x92F, DiscSectorStatus::bad_ecc}};
  for (const Case& c : cases) {
    auto s = good;
    s[c.offset] ^= 0x40;
    EXPECT_EQ(disc_verify_sector(s, 100), c.status) << c.offset << ": " << disc_sector_status_text(c.status);
  }
  EXPECT_EQ(disc_verify_sector(good, 101), DiscSectorStatus::bad_address);
  EXPECT_EQ(disc_verify_sector(std::span<const u8>(good.data(), 2340), 100), DiscSectorStatus::bad_size);
  // Recomputing parity mends a parity fault, the header being left out of the code.
  auto s = good;
  s[0x900] ^= 1;
  disc_compute_ecc(s);
  EXPECT_EQ(s, good);
}

TEST(DiscSector, Form2CarriesEdcWithoutParity) {
  const std::vector<u8> user = pattern(2324, 5);
  std::array<u8, k_disc_sector_bytes> s;
  disc_encode_sector(s, 42, DiscSubheader{1, 0, k_xa_submode_audio | k_xa_submode_form2 | k_xa_submode_realtime, 4}, user);
  EXPECT_EQ(disc_verify_sector(s, 42), DiscSectorStatus::ok);
  EXPECT_EQ(0, std::memcmp(s.data() + 24, user.data(), user.size()));
  // In Form 2 the EDC moves to the last four bytes and covers 8 subheader and 2324 user bytes.
  EXPECT_EQ(le32(s.data() + 0x92C), ref_edc(s.data() + 16, 0x92C - 16));
  s[30] ^= 1;
  EXPECT_EQ(disc_verify_sector(s, 42), DiscSectorStatus::bad_edc);
  std::memset(s.data() + 0x92C, 0, 4);  // EDC not computed
  // The flipped data byte is still there; the zero field alone makes the sector pass.
  EXPECT_EQ(disc_verify_sector(s, 42), DiscSectorStatus::ok);
}

// A folder with the guest program, a nested file and files of awkward sizes.
struct GuestFolder {
  // The folder sits one level below the test directory, so a cue and bin written to the parent do
  // not become input when the folder is listed again.
  fs::path root;
  std::vector<u8> exe = read_all(HALCYNE_GUEST_CHECKSUM_EXE);
  std::vector<u8> big = pattern(5 * 2048 + 17, 9);
  GuestFolder(const std::string& name) : root(test_dir(name) / "disc") {
    write_all(root / "PSX.EXE", exe);
    write_all(root / "data" / "big.bin", big);
    write_all(root / "data" / "deep" / "er" / "exact.dat", pattern(2048, 4));
    write_all(root / "empty.txt", {});
  }
};

// ASSERT leaves only this function, at the first bad sector; the calling test goes on.
void expect_track_sound(const std::vector<u8>& raw) {
  ASSERT_EQ(raw.size() % k_disc_sector_bytes, 0u);
  const RefEcc ecc;
  for (u32 lba = 0; lba < raw.size() / k_disc_sector_bytes; ++lba) {
    const u8* s = raw.data() + std::size_t(lba) * k_disc_sector_bytes;
    ASSERT_EQ(ref_check_sector(s, lba, ecc), "") << "LBA " << lba;
    ASSERT_EQ(disc_verify_sector(std::span<const u8>(s, k_disc_sector_bytes), lba), DiscSectorStatus::ok);
  }
}

TEST(DiscImage, FolderWithGuestProgramReadsBack) {
  // Guards against a missing guest program, which read_all would turn into an empty file that
  // compares equal later.
  ASSERT_GT(read_all(HALCYNE_GUEST_CHECKSUM_EXE).size(), 2048u);
  GuestFolder folder("folder");
  DiscImageSpec spec;
  spec.files = disc_files_from_folder(folder.root);
  const fs::path cue = folder.root.parent_path() / "guest.cue";
  const DiscImageResult r = disc_write_image(spec, cue);
  EXPECT_EQ(read_all(cue), bytes_of("FILE \"guest.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"));
  const std::vector<u8> raw = read_all(folder.root.parent_path() / "guest.bin");
  expect_track_sound(raw);
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].sectors * k_disc_sector_bytes, raw.size());

  const IsoReader iso{raw};
  const u8* pvd = iso.user(16);
  EXPECT_EQ(le32(pvd + 80), raw.size() / k_disc_sector_bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 40), 7), "HALCYNE");
  EXPECT_EQ(0, std::memcmp(pvd + 1024, "CD-XA001", 8));
  EXPECT_EQ(iso.user(17)[0], 255);

  const auto cnf = iso.find("SYSTEM.CNF");
  ASSERT_TRUE(cnf);
  EXPECT_EQ(iso.contents(*cnf), bytes_of("BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n"));
  const auto exe = iso.find("PSX.EXE");
  ASSERT_TRUE(exe);
  EXPECT_EQ(iso.contents(*exe), folder.exe);
  const auto big = iso.find("DATA/BIG.BIN");
  ASSERT_TRUE(big);
  EXPECT_EQ(iso.contents(*big), folder.big);
  const auto exact = iso.find("DATA/DEEP/ER/EXACT.DAT");
  ASSERT_TRUE(exact);
  EXPECT_EQ(iso.contents(*exact), pattern(2048, 4));
  const auto empty = iso.find("EMPTY.TXT");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);

  // The extents the builder reports are the ones the volume holds.
  for (const DiscFileExtent& e : r.files) {
    const auto found = iso.find(e.iso_path);
    ASSERT_TRUE(found) << e.iso_path;
    EXPECT_EQ(found->lba, e.lba);
    EXPECT_EQ(found->size, e.size);
  }
  // The last sector of a file ends the record and the file.
  EXPECT_EQ(raw[std::size_t(big->lba + 5) * k_disc_sector_bytes + 18], 0x89);
  EXPECT_EQ(raw[std::size_t(big->lba) * k_disc_sector_bytes + 18], 0x08);
}

TEST(DiscImage, DirectoriesAndPathTablesAreConsistent) {
  DiscImageSpec spec;
  for (int i = 0; i < 120; ++i) spec.files.push_back({"MANY/FILE_NUMBER_" + std::to_string(i) + ".DAT", {u8(i)}});
  spec.files.push_back({"A/B.TXT", bytes_of("b")});
  spec.files.push_back({"A/C/D.TXT", bytes_of("d")});
  spec.files.push_back({"ZED", bytes_of("z")});
  const DiscDataTrack t = disc_build_data_track(spec);
  expect_track_sound(t.raw);
  const IsoReader iso{t.raw};
  const IsoEntry root = iso.root();
  const std::vector<IsoEntry> top = iso.list(root);
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].id, std::string(1, '\0'));
  EXPECT_EQ(top[1].id, std::string(1, '\1'));
  EXPECT_EQ(top[1].lba, root.lba);  // the root's parent is itself
  EXPECT_EQ(top[2].id, "A");
  EXPECT_EQ(top[3].id, "MANY");
  EXPECT_EQ(top[4].id, "ZED;1");
  const std::vector<IsoEntry> many = iso.list(top[3]);
  ASSERT_EQ(many.size(), 122u);
  EXPECT_GT(top[3].size, 2048u);  // spans sectors without splitting a record
  // Starts at 3 to compare from index 2 on, past the self and parent entries. The order is by
  // bytes, so FILE_NUMBER_1.DAT precedes FILE_NUMBER_10.DAT, '.' being below '0'.
  for (std::size_t i = 3; i < many.size(); ++i) EXPECT_LT(many[i - 1].id, many[i].id);
  for (int i = 0; i < 120; ++i) {
    const auto e = iso.find("MANY/FILE_NUMBER_" + std::to_string(i) + ".DAT");
    ASSERT_TRUE(e);
    EXPECT_EQ(iso.contents(*e), std::vector<u8>{u8(i)});
  }

  // Path tables: root, A, MANY, then C; both byte orders describe the same directories.
  const u8* pvd = iso.user(16);
  const u32 pt_size = le32(pvd + 132);
  const u8* l = iso.user(le32(pvd + 140));
  // The M table is found through a big-endian pointer and holds big-endian numbers, but its rows
  // have the same lengths, so one offset walks both.
  const u8* m = iso.user(be32(pvd + 148));
  struct Row {
    std::string id;
    u32 lba;
    u16 parent;
  };
  std::vector<Row> rows;
  for (u32 off = 0; off < pt_size;) {
    const u8 len = l[off];
    rows.push_back({std::string(reinterpret_cast<const char*>(l + off + 8), len), le32(l + off + 2),
                    u16(l[off + 6] | l[off + 7] << 8)});
    EXPECT_EQ(be32(m + off + 2), rows.back().lba);
    EXPECT_EQ(u16(m[off + 6] << 8 | m[off + 7]), rows.back().parent);
    // An odd id length gets a pad byte: the row of A takes 8 + 1 + 1 = 10 bytes, that of MANY 12.
    off += 8 + len + (len & 1);
  }
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].lba, root.lba);
  EXPECT_EQ(rows[1].id, "A");
  EXPECT_EQ(rows[2].id, "MANY");
  EXPECT_EQ(rows[2].lba, top[3].lba);
  EXPECT_EQ(rows[3].id, "C");
  // Parents are numbered from 1 in table order, so 2 is A.
  EXPECT_EQ(rows[3].parent, 2);
  EXPECT_EQ(rows[3].lba, iso.find("A/C")->lba);
}

TEST(DiscImage, AudioTracksInOneOrSeveralBins) {
  DiscImageSpec spec;
  spec.files.push_back({"PSX.EXE", read_all(HALCYNE_GUEST_CHECKSUM_EXE)});
  spec.audio_tracks.push_back({pattern(2352 * 3 + 100, 1), 150, true});
  spec.audio_tracks.push_back({pattern(2352, 2), 75, false});
  const fs::path dir = test_dir("audio");

  const DiscImageResult one = disc_write_image(spec, dir / "one.cue");
  const u32 n = one.tracks[0].sectors;
  ASSERT_EQ(one.tracks.size(), 3u);
  EXPECT_EQ(one.tracks[1].pregap_lba, n);
  EXPECT_EQ(one.tracks[1].start_lba, n + 150);
  EXPECT_EQ(one.tracks[1].sectors, 4u);
  EXPECT_EQ(one.tracks[2].pregap_lba, n + 154);
  EXPECT_EQ(one.tracks[2].start_lba, n + 154 + 75);
  std::string expect = "FILE \"one.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  expect += "  TRACK 02 AUDIO\r\n    INDEX 00 " + disc_msf_text(n) + "\r\n    INDEX 01 " + disc_msf_text(n + 150) + "\r\n";
  // Track 3 starts at n + 229 on the disc, but its 75 pregap sectors are not stored, so its
  // position in the bin is n + 154.
  expect += "  TRACK 03 AUDIO\r\n    PREGAP 00:01:00\r\n    INDEX 01 " + disc_msf_text(n + 154) + "\r\n";
  EXPECT_EQ(read_all(dir / "one.cue"), bytes_of(expect));
  const std::vector<u8> bin = read_all(dir / "one.bin");
  ASSERT_EQ(bin.size(), std::size_t(n + 154 + 1) * 2352);
  expect_track_sound(std::vector<u8>(bin.begin(), bin.begin() + std::size_t(n) * 2352));
  const auto& pcm1 = spec.audio_tracks[0].pcm;
  EXPECT_EQ(std::vector<u8>(bin.begin() + std::size_t(n) * 2352, bin.begin() + std::size_t(n + 150) * 2352),
            std::vector<u8>(150 * 2352, 0));
  EXPECT_TRUE(std::equal(pcm1.begin(), pcm1.end(), bin.begin() + std::size_t(n + 150) * 2352));
  EXPECT_EQ(bin[std::size_t(n + 150) * 2352 + pcm1.size()], 0);  // padding to a whole sector
  const auto& pcm2 = spec.audio_tracks[1].pcm;
  EXPECT_TRUE(std::equal(pcm2.begin(), pcm2.end(), bin.begin() + std::size_t(n + 154) * 2352));

  spec.layout = DiscBinLayout::bin_per_track;
  const DiscImageResult split = disc_write_image(spec, dir / "two.cue");
  ASSERT_EQ(split.tracks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The layout changes where bytes are stored, not where tracks lie on the disc.
    EXPECT_EQ(split.tracks[i].start_lba, one.tracks[i].start_lba);
    EXPECT_EQ(split.tracks[i].bin_offset, 0u);
  }
  EXPECT_EQ(split.tracks[2].bin, dir / "two (Track 03).bin");
  expect = "FILE \"two (Track 01).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  expect += "FILE \"two (Track 02).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n";
  expect += "FILE \"two (Track 03).bin\" BINARY\r\n  TRACK 03 AUDIO\r\n    PREGAP 00:01:00\r\n    INDEX 01 00:00:00\r\n";
  EXPECT_EQ(read_all(dir / "two.cue"), bytes_of(expect));
  EXPECT_EQ(read_all(dir / "two (Track 01).bin"), std::vector<u8>(bin.begin(), bin.begin() + std::size_t(n) * 2352));
  EXPECT_EQ(read_all(dir / "two (Track 02).bin"),
            std::vector<u8>(bin.begin() + std::size_t(n) * 2352, bin.begin() + std::size_t(n + 154) * 2352));
  EXPECT_EQ(read_all(dir / "two (Track 03).bin"), std::vector<u8>(bin.begin() + std::size_t(n + 154) * 2352, bin.end()));
}

TEST(DiscImage, CallerBuiltDataTrackIsWrittenAsGiven) {
  DiscImageSpec spec;
  // Four sectors of zeros reserve room in the volume; the first is then re-encoded in place as
  // Form 2 at the same LBA, which its header must carry.
  spec.files.push_back({"STREAM.STR", std::vector<u8>(4 * 2048)});
  DiscDataTrack data = disc_build_data_track(spec);
  ASSERT_EQ(data.files.size(), 1u);
  const u32 lba = data.files[0].lba;
  const std::vector<u8> samples = pattern(k_disc_form2_bytes, 8);
  disc_encode_sector(std::span<u8, k_disc_sector_bytes>(data.raw.data() + std::size_t(lba) * k_disc_sector_bytes,
                                                        k_disc_sector_bytes),
                     lba, DiscSubheader{1, 1, k_xa_submode_audio | k_xa_submode_form2 | k_xa_submode_realtime, 0},
                     samples);
  const fs::path dir = test_dir("given");
  const DiscImageResult r = disc_write_image(spec, data, dir / "given.cue");
  EXPECT_EQ(r.files[0].lba, lba);
  const std::vector<u8> bin = read_all(dir / "given.bin");
  EXPECT_EQ(bin, data.raw);
  EXPECT_EQ(disc_verify_sector(std::span<const u8>(bin.data() + std::size_t(lba) * k_disc_sector_bytes,
                                                   k_disc_sector_bytes),
                               lba),
            DiscSectorStatus::ok);
  data.raw.pop_back();
  EXPECT_THROW(disc_write_image(spec, data, dir / "bad.cue"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "bad.cue"));
}

TEST(DiscImage, RejectsBadSpecsAndWritesNothing) {
  const fs::path dir = test_dir("reject");
  struct Case {
    const char* what;
    std::vector<DiscFile> files;
    std::string volume_id;
    const char* message;
  } const cases[] = {
      {"lower case", {{"psx.exe", {}}}, "HALCYNE", "may only hold"},
      {"two dots", {{"A.B.C", {}}}, "HALCYNE", "one '.'"},
      {"dot in directory", {{"A.B/C", {}}}, "HALCYNE", "may only hold"},
      {"empty component", {{"A//C", {}}}, "HALCYNE", "1 to 31"},
      {"leading slash", {{"/C", {}}}, "HALCYNE", "1 to 31"},
      {"long name", {{std::string(31, 'A'), {}}}, "HALCYNE", "1 to 30"},
      {"too deep", {{"A/B/C/D/E/F/G/H/I/J", {}}}, "HALCYNE", "deeper than 8"},
      {"twice", {{"A", {}}, {"A", {}}}, "HALCYNE", "appears twice"},
      {"file then dir", {{"A", {}}, {"A/B", {}}}, "HALCYNE", "is a file"},
      {"dir then file", {{"A/B", {}}, {"A", {}}}, "HALCYNE", "appears twice"},
      {"volume id", {{"A", {}}}, "halcyne", "volume id"},
      {"empty volume id", {{"A", {}}}, "", "volume id"},
  };
  for (const Case& c : cases) {
    DiscImageSpec spec;
    spec.files = c.files;
    spec.volume_id = c.volume_id;
    try {
      disc_write_image(spec, dir / "x.cue");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  DiscImageSpec spec;
  spec.files.push_back({"A", {1}});
  spec.audio_tracks.push_back({});
  EXPECT_THROW(disc_write_image(spec, dir / "x.cue"), std::runtime_error);
  spec.audio_tracks.clear();
  EXPECT_THROW(disc_write_image(spec, dir / "a\"b.cue"), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(DiscImage, FolderRules) {
  const fs::path dir = test_dir("folder_rules");
  // A root with one executable of another name boots it; a given SYSTEM.CNF is kept as it is.
  write_all(dir / "one" / "game.exe", {1, 2, 3});
  std::vector<DiscFile> files = disc_files_from_folder(dir / "one");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].iso_path, "GAME.EXE");
  EXPECT_EQ(files[1].iso_path, "SYSTEM.CNF");
  EXPECT_EQ(files[1].bytes, bytes_of(disc_system_cnf_text("GAME.EXE")));
  write_all(dir / "one" / "SYSTEM.CNF", bytes_of("BOOT=cdrom:\\GAME.EXE;1\n"));
  files = disc_files_from_folder(dir / "one");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].bytes, bytes_of("BOOT=cdrom:\\GAME.EXE;1\n"));

  // Two executables in the root leave the choice open, and the PSX.EXE in the subfolder does not
  // settle it.
  write_all(dir / "two" / "a.exe", {});
  write_all(dir / "two" / "b.exe", {});
  write_all(dir / "two" / "sub" / "psx.exe", {});
  EXPECT_THROW(disc_files_from_folder(dir / "two"), std::runtime_error);
  EXPECT_THROW(disc_files_from_folder(dir / "missing"), std::runtime_error);

  write_all(dir / "link" / "PSX.EXE", {});
  // PSX.EXE is present, so the link is the sole ground for refusal; its target is not opened.
  fs::create_symlink("/etc/hostname", dir / "link" / "HOST");
  EXPECT_THROW(disc_files_from_folder(dir / "link"), std::runtime_error);
}

// Gives the exit code, or -1 when the program cannot be started or ends by a signal. posix_spawn
// does not search PATH, so args[0] must be a path. The argv pointers refer into args, which
// outlives the call.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(DiscImage, CommandLineTool) {
  GuestFolder folder("cli");
  const fs::path cue = folder.root.parent_path() / "cli.cue";
  ASSERT_EQ(run({HALCYNE_MKDISC, folder.root.string(), cue.string()}), 0);
  const std::vector<u8> raw = read_all(folder.root.parent_path() / "cli.bin");
  expect_track_sound(raw);
  const IsoReader iso{raw};
  const auto exe = iso.find("PSX.EXE");
  ASSERT_TRUE(exe);
  EXPECT_EQ(iso.contents(*exe), folder.exe);
  // Same input, same image.
  DiscImageSpec spec;
  spec.files = disc_files_from_folder(folder.root);
  // The tool's bin must match a track built in this process, so a value that changes from run to
  // run, such as the time, must not enter the volume.
  EXPECT_EQ(disc_build_data_track(spec).raw, raw);

  EXPECT_EQ(run({HALCYNE_MKDISC, (folder.root / "nothing").string(), cue.string()}), 1);
  EXPECT_EQ(run({HALCYNE_MKDISC, folder.root.string()}), 2);
}

}  // namespace
