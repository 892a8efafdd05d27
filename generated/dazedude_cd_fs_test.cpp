// The ROM's CD file system on discs made by the project's disc tool: volume mount, path lookup
// with its directory cache, change directory and the CD device's open, read, first and next
// entry. The drive status runs against the harness's CD drive and the sector read is a reader
// of the disc (except where the routines run through the ROM's own sector read); every step
// runs generated and interpreted from the same state and both must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"
#include "tools/discimage/disc_image.h"

namespace dazedude_cd_fs_test {

namespace {

using namespace bios_harness;
using HalcyneV4::DiscFile;

// These are KSEG1 addresses, the uncached view of the ROM. Their low 29 bits are the keys of the
// dispatch table, so k_mount 0xBFC03404 has the key 0x1FC03404.
constexpr u32 k_mount = 0xBFC03404u, k_lookup = 0xBFC0310Cu, k_open = 0xBFC035B4u, k_read = 0xBFC036E0u;
constexpr u32 k_first = 0xBFC038FCu, k_next = 0xBFC037F0u, k_chdir = 0xBFC03A30u;
// The routines keep their state at fixed low RAM addresses between calls. k_cached holds the path
// table number of the directory now in the directory cache, with 0 for none, and k_search_dir
// holds the same kind of number for a running search.
constexpr u32 k_pt_count = 0x5E30, k_signature = 0x5E34, k_current = 0x5E38, k_cached = 0x5670;
constexpr u32 k_dc_count = 0x566C, k_pattern = 0x5288, k_last_found = 0x52A8, k_search_dir = 0x52A0;
// Scratch places for the arguments, well above the ROM's variables at 0x5208 to 0x5E38, so that
// filling a buffer cannot disturb the caches under test.
constexpr u32 k_fcb = 0x80009000u, k_name = 0x80009100u, k_entry = 0x80009200u, k_buf = 0x8000A000u;

// Directories count from 1, as path table parents do, so n = 0 is not valid. A record holds its
// number at +0, the parent at +4, the extent at +8 and the name at +12. The 45th ends at 0x5674 +
// 45 * 44 = 0x5E30, exactly where k_pt_count lies.
inline u32 pt_record(u32 n) { return 0x5674 + 44 * (n - 1); }  // path table cache, directory n
// Records count from 0, with the extent at +4, the size at +8 and the identifier at +12. Forty of
// them end at 0x52AC + 40 * 24 = 0x566C, which is k_dc_count.
inline u32 dc_record(u32 i) { return 0x52AC + 24 * i; }        // directory cache record i

// Repeatable content that differs by seed and by position. The i >> 8 term makes neighbouring
// 256-byte blocks differ: with seed 1, byte 0 is 13 and byte 256 is 14. Data taken from a
// neighbouring sector therefore fails a comparison; the pattern repeats after 64 KiB.
std::vector<u8> bytes_of(size_t n, u32 seed) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return v;
}

// A disc's 2048-byte sectors, with readers of its ISO 9660 structures.
struct Disc {
    std::vector<u8> sectors;
    std::vector<HalcyneV4::DiscFileExtent> files;

    // Builds the data track and keeps just the user data, so that an index into sectors, times
    // 2048, is a logical block address. The extents in files use the same addresses.
    explicit Disc(const std::vector<DiscFile>& f) {
        HalcyneV4::DiscImageSpec spec;
        spec.files = f;
        const auto t = HalcyneV4::disc_build_data_track(spec);
        files = t.files;
        const size_t n = t.raw.size() / HalcyneV4::k_disc_sector_bytes;
        sectors.resize(n * 2048);
        for (size_t i = 0; i < n; ++i) std::memcpy(&sectors[i * 2048], &t.raw[i * HalcyneV4::k_disc_sector_bytes + 24], 2048);
    }
    // The block must lie on the disc, as nothing is checked here. The pointer leads into the very
    // vector the drive is given, so a test that writes through it changes what the ROM will read.
    u8* at(u32 lba) { return &sectors[static_cast<size_t>(lba) * 2048]; }
    // The copy allows any alignment. ISO 9660 stores the descriptor and directory numbers read
    // here in both byte orders with the little-endian half first, and the offsets used point at
    // that half.
    u32 word(u32 lba, u32 off) {
        u32 v;
        std::memcpy(&v, at(lba) + off, 4);
        return v;
    }
    // The path is given without a version, as in "ABC.EXE". An unknown path fails the test but
    // still returns the first extent, since a reference has to refer to something; the disc must
    // therefore have at least one file.
    const HalcyneV4::DiscFileExtent& file(const std::string& path) const {
        for (const auto& f : files)
            if (f.iso_path == path) return f;
        ADD_FAILURE() << path;
        return files.front();
    }
    struct PathRecord {
        u32 lba, parent;
        std::string name;
        u32 offset;  // in the path table's first sector
    };
    // Walks the first sector of the little-endian path table, whose block number is at 0x8C of the
    // volume descriptor in sector 16. Entry 0 is the root, so directory number n is entry n - 1.
    std::vector<PathRecord> path_table() {
        std::vector<PathRecord> v;
        const u32 pt = word(16, 0x8C);
        // A record starts with the length of its name, so a zero there marks the end of the table.
        // The walk also ends with the sector, as the ROM takes no more than that one.
        for (u32 off = 0; off < 2048 && at(pt)[off];) {
            const u8* r = at(pt) + off;
            v.push_back({word(pt, off + 2), static_cast<u32>(r[6] | r[7] << 8), std::string(reinterpret_cast<const char*>(r + 8), r[0]),
                         off});
            // A name of odd length is followed by a padding byte that keeps records on even
            // offsets: "AB" takes 8 + 2 = 10 bytes and "ABC" takes 8 + 3 + 1 = 12.
            off += 8 + r[0] + (r[0] & 1);
        }
        return v;
    }
    // The records of a directory's first sector: identifier, extent, length.
    struct DirRecord {
        std::string id;
        u32 lba, size, offset;
    };
    // Gives the records in disc order, so an index here is the record number the ROM's lookup
    // returns. Record 0 is the directory itself and record 1 its parent, with the one-byte
    // identifiers 0 and 1, so real entries start at 2.
    std::vector<DirRecord> dir(u32 lba) {
        std::vector<DirRecord> v;
        // The first byte of a record is its whole length and leads to the next one. Records do not
        // cross a sector boundary, so a zero length means the rest of the sector is filler.
        for (u32 off = 0; off < 2048 && at(lba)[off]; off += at(lba)[off]) {
            const u8* r = at(lba) + off;
            v.push_back({std::string(reinterpret_cast<const char*>(r + 33), r[32]), word(lba, off + 2), word(lba, off + 10), off});
        }
        return v;
    }
    // Looks for the bare name at any depth and takes the first match, so a test disc needs
    // different names for the directories it asks for.
    u32 dir_lba(const std::string& name) {
        for (const auto& r : path_table())
            if (r.name == name) return r.lba;
        ADD_FAILURE() << name;
        return 0;
    }
    // A missing identifier gives -1 without failing the test, because -1 is also what the ROM's
    // lookup answers and the tests compare the two directly.
    int index_in(u32 dir_lba, const std::string& id) {
        const auto d = dir(dir_lba);
        for (size_t i = 0; i < d.size(); ++i)
            if (d[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // Computes independently what the mount stores at k_signature: the volume space size at 0x50
    // of the descriptor, XORed with the 512 words of the first path table sector.
    u32 signature() {
        const u32 pt = word(16, 0x8C);
        u32 s = word(16, 0x50);
        for (u32 i = 0; i < 512; ++i) s ^= word(pt, 4 * i);
        return s;
    }
};

class CdFs : public RomTest {
protected:
    // A fresh machine with the drive and the disc: the event handles as the CD set-up leaves them.
    void insert(Disc& d, bool stand_in_read = true) {
        // Resets the machine first, so caches and signature from an earlier disc are gone, and a
        // test that relies on them has to mount again.
        fresh();
        h.cd.on = true;
        h.cd.stand_in_read = stand_in_read;
        // The drive keeps a pointer to the vector, not a copy. The disc has to outlive the steps,
        // and later edits to it are seen by the ROM.
        h.cd.sectors = &d.sectors;
        poke(0x4BD4, 0xF1008000u);
        poke(0x4BD8, 0xF1000080u);
        poke(0x4BE0, 0xF1000020u);
    }

    // One call of a routine from the machine's present state: generated, then interpreted from
    // the same state; both must agree. The machine keeps the interpreted run's end state, so steps
    // follow one another. `check` sees the machine after each run.
    Outcome step(u32 entry, const std::function<void()>& args = {}, const std::function<void(bool)>& check = {}) {
        // The defaults are set before args runs, so that a step can still override them.
        cpu.gpr[29] = k_stack;
        cpu.gpr[31] = k_return;
        cpu.pc = 0;
        if (args) args();
        // Taken after args, so the argument registers and the memory it filled belong to the state
        // from which both runs start.
        const Snapshot s = snapshot();
        RunOptions opt;
        opt.on_step = observe;
        restore(s, true);
        const Outcome g = run(true, entry);
        if (check) check(true);
        // Undoes the generated run. Without this the interpreted run would find, for example, the
        // directory already cached and make one sector read fewer.
        restore(s, false);
        const Outcome in = run(false, entry, opt);
        if (check) check(false);
        expect_same(g, in, false);
        EXPECT_TRUE(g.h.returned) << std::hex << entry;
        // The returned outcome is the generated run's, while the machine holds the interpreted
        // run's end state; expect_same has compared the two.
        return g;
    }

    Outcome mount() { return step(k_mount); }
    // start is the number of the record at which the search begins, passed in a0. Passing the last
    // match plus one continues behind it.
    Outcome lookup(const std::string& path, u32 start = 0) {
        return step(k_lookup, [&] {
            poke_text(k_name, path.c_str());
            set(4, start);
            set(5, k_name);
        });
    }
    Outcome open(const std::string& name) {
        return step(k_open, [&] {
            // Clears the whole 44-byte control block, so that a value found there afterwards was
            // written by this open and not left by an earlier one.
            for (u32 i = 0; i < 44; i += 4) poke(k_fcb + i, 0);
            poke_text(k_name, name.c_str());
            set(4, k_fcb);
            set(5, k_name);
            set(6, 1);
        });
    }
    // Works on the control block as the last open or read left it. An open must come first, and
    // the position at +0x10 carries over from read to read.
    Outcome read(u32 count, u32 buffer = k_buf) {
        return step(k_read, [&] {
            set(4, k_fcb);
            set(5, buffer);
            set(6, count);
        });
    }
    // Counts calls, not sectors: one call that fetches 50 sectors counts as one.
    static size_t sector_reads(const Outcome& o) { return o.h.calls_to(k_cd_sector_read).size(); }
    static std::string text(const Outcome& o, u32 a) { return reinterpret_cast<const char*>(o.ptr(a)); }

    std::function<void(u32)> observe;  // interpreted steps: before every instruction
};

// ---- volume mount ----

TEST_F(CdFs, MountFillsThePathTableCacheFromTheFirstPathTableSector) {
    // Directory names of odd and even length, one a level deeper.
    Disc d({{"AB/X.BIN", bytes_of(10, 1)}, {"ABC/Y.BIN", bytes_of(10, 2)}, {"ABC/DE/Z.BIN", bytes_of(10, 3)}});
    insert(d);
    // A value that is not zero, so that the 0 expected below proves the mount wrote it.
    poke(k_cached, 7);
    const auto o = mount();
    EXPECT_EQ(o.v0(), 1u);
    // One read for the volume descriptor in sector 16, one for the path table.
    EXPECT_EQ(sector_reads(o), 2u);
    const auto pt = d.path_table();
    ASSERT_EQ(pt.size(), 4u);
    EXPECT_EQ(o.word(k_pt_count), 4u);
    EXPECT_EQ(o.word(k_cached), 0u) << "the directory cache dropped";
    EXPECT_EQ(o.word(k_signature), d.signature());
    for (u32 n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const u32 r = pt_record(n);
        EXPECT_EQ(o.word(r), n);
        // The root is its own parent, number 1. AB and ABC are numbers 2 and 3 with parent 1, and
        // DE, a level deeper, is number 4 with parent 3.
        EXPECT_EQ(o.word(r + 4), pt[n - 1].parent);
        EXPECT_EQ(o.word(r + 8), pt[n - 1].lba);
        // The root's name is a single zero byte, which a plain C string literal would lose, hence
        // the explicit length.
        const std::string id = n == 1 ? std::string(1, '\0') : pt[n - 1].name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.ptr(r + 12)), id.size()), id);
    }
    // The same disc again: the same signature.
    EXPECT_EQ(mount().word(k_signature), d.signature());
}

TEST_F(CdFs, MountTakesAtMost45DirectoriesAndStopsAtAZeroLengthRecord) {
    std::vector<DiscFile> files;
    char name[16];
    for (int i = 0; i < 45; ++i) {
        std::snprintf(name, sizeof name, "D%02d/F.BIN", i);
        files.push_back({name, bytes_of(4, i)});
    }
    Disc d(files);  // 46 directories with the root
    // The table takes 10 + 45 * 12 = 550 bytes and fits one sector, so it is the cache's 45
    // records that set the limit here and not the end of the sector.
    ASSERT_EQ(d.path_table().size(), 46u);
    insert(d);
    auto o = mount();
    EXPECT_EQ(o.word(k_pt_count), 45u);
    EXPECT_EQ(o.word(pt_record(45)), 45u);
    // Entry 44 is the 45th record, directory D43. D44 is the one left out.
    EXPECT_EQ(o.word(pt_record(45) + 8), d.path_table()[44].lba);

    // A zero-length record after the first 3 records: 3.
    const auto pt = d.path_table();
    // Record 3 starts at 10 + 12 + 12 = 34. Clearing its length leaves the root, D00 and D01 in
    // front of the end mark.
    d.at(d.word(16, 0x8C))[pt[3].offset] = 0;
    insert(d);
    o = mount();
    EXPECT_EQ(o.v0(), 1u);
    EXPECT_EQ(o.word(k_pt_count), 3u);
}

TEST_F(CdFs, MountRefusesAnotherStandardIdentifierAfterOneRead) {
    Disc d({{"A.BIN", bytes_of(10, 1)}});
    // Byte 5 is the last character of the standard identifier, which fills bytes 1 to 5 of the
    // descriptor.
    d.at(16)[5] = '2';  // CD002
    insert(d);
    // Marks in both counters show whether the refused mount touched them. The identifier is
    // checked before the path table is fetched, so nothing has been replaced yet.
    poke(k_pt_count, 9);
    poke(k_cached, 3);
    const auto o = mount();
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(sector_reads(o), 1u);
    EXPECT_EQ(o.word(k_pt_count), 9u) << "the caches as they were";
    EXPECT_EQ(o.word(k_cached), 3u);
}

TEST_F(CdFs, ADifferentDiscGivesADifferentSignature) {
    Disc a({{"A.BIN", bytes_of(10, 1)}});
    Disc b({{"A.BIN", bytes_of(10, 1)}, {"B/C.BIN", bytes_of(10, 2)}});
    insert(a);
    const u32 sa = mount().word(k_signature);
    insert(b);
    const u32 sb = mount().word(k_signature);
    EXPECT_EQ(sa, a.signature());
    EXPECT_EQ(sb, b.signature());
    EXPECT_NE(sa, sb);
}

TEST_F(CdFs, MountFailsWhenThePathTableCannotBeRead) {
    Disc d({{"A.BIN", bytes_of(10, 1)}});
    const u32 size = d.word(16, 0x50);
    // Writes the little-endian path table address byte by byte. The descriptor itself stays valid,
    // so the mount gets as far as its second read before it fails.
    for (int b = 0; b < 4; ++b) d.at(16)[0x8C + b] = static_cast<u8>((size + 5) >> (8 * b));  // past the disc
    insert(d);
    const auto o = mount();
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(sector_reads(o), 2u);
    // The size is stored before the path table is read and XORed in. A failed mount therefore
    // still replaces the old signature, and the value left is not a finished one.
    EXPECT_EQ(o.word(k_signature), size) << "the new descriptor's volume space size";
}

// ---- path lookup ----

class CdLookup : public CdFs {
protected:
    void SetUp() override {
        CdFs::SetUp();
        disc = std::make_unique<Disc>(std::vector<DiscFile>{
            {"A/B/C/D/E/F/G/SEVEN.BIN", bytes_of(100, 1)},
            {"A/B/C/D/E/F/G/H/EIGHT.BIN", bytes_of(100, 2)},
            {"AB/EVEN.BIN", bytes_of(100, 3)},
            {"ABC/ODD.BIN", bytes_of(100, 4)},
            {"FOO.EXE", bytes_of(3000, 5)},
            {"FOO.EXF", bytes_of(10, 6)},
        });
        // FOO.EXF;1 becomes a record named FOO.EXE, without a version.
        Disc& d = *disc;
        // The root's directory record is embedded in the descriptor at offset 156, with its extent
        // 2 bytes in.
        root = d.word(16, 156 + 2);
        for (const auto& r : d.dir(root))
            if (r.id == "FOO.EXF;1") {
                // Shortens the identifier from 9 characters to 7, which cuts off ";1". The
                // record's own length byte stays as it is, so the records behind it do not move.
                // The next line turns the character at index 6 from F to E.
                d.at(root)[r.offset + 32] = 7;
                d.at(root)[r.offset + 33 + 6] = 'E';
            }
        insert(d);
        ASSERT_EQ(mount().v0(), 1u);
    }
    std::unique_ptr<Disc> disc;
    u32 root = 0;
};

TEST_F(CdLookup, PathsResolveThroughThePathTableAndTheDirectoryRecords) {
    Disc& d = *disc;
    const u32 g = d.dir_lba("G");
    const int foo = d.index_in(root, "FOO.EXE;1"), bare = d.index_in(root, "FOO.EXE");
    // A missing record gives -1, and 0 and 1 are the directory's own and its parent's record, so a
    // real file has to be at 2 or higher.
    ASSERT_GE(foo, 2);
    ASSERT_GE(bare, 2);
    struct Case {
        std::string path;
        u32 start;
        u32 dir;   // the directory searched (its own record's extent)
        int want;  // the record, -1 for none
    };
    // A '?' also matches past the end of an identifier, so twenty of them match even the one-byte
    // names, while any other character there fails. A pattern shorter than the identifier fails
    // too. A lone backslash leaves an empty name, which equals record 0, whose identifier is a
    // zero byte.
    const Case cases[] = {
        {"\\A\\B\\C\\D\\E\\F\\G\\SEVEN.BIN;1", 0, g, d.index_in(g, "SEVEN.BIN;1")},  // 7 directories deep
        {"\\AB\\EVEN.BIN;1", 0, d.dir_lba("AB"), 2},                                   // an even name
        {"\\ABC\\ODD.BIN;1", 0, d.dir_lba("ABC"), 2},                                  // an odd one
        {"\\FOO.EXE;1", 0, root, foo},
        {"\\FOO.EXE;?", 0, root, foo},
        {"\\FOO.EXE;?", static_cast<u32>(foo) + 1, root, -1},  // not FOO.EXE: ';' against its end
        {"\\FOO.EXE", 0, root, bare},                          // not FOO.EXE;1
        {"\\foo.exe;1", 0, root, -1},                          // exact: upper case is the caller's
        {"\\", 0, root, 0},                                    // the directory's own record
        {"\\????????????????????", 1, root, 1},                // the parent's
        {"\\????????????????????", 2, root, 2},
        {"\\NONE", 0, root, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto o = lookup(c.path, c.start);
        EXPECT_EQ(static_cast<int>(o.v0()), c.want);
        if (c.want >= 0) {
            EXPECT_EQ(o.word(k_last_found), static_cast<u32>(c.want));
        }
        // Record 0 describes the directory itself, so its extent tells which directory is in the
        // cache, also when the name was not found.
        EXPECT_EQ(o.word(dc_record(0) + 4), c.dir) << "the directory cached";
        EXPECT_EQ(text(o, 0x5208), c.path) << "the path buffer";
    }
}

TEST_F(CdLookup, EightDirectoriesDeepAndMissingDirectoriesFailWithoutARead) {
    // The directories are resolved in the path table cache alone. When that fails the lookup ends
    // before any read, and the cached directory must stay what it was.
    const u32 cached = peek(k_cached);
    for (const char* path : {"\\A\\B\\C\\D\\E\\F\\G\\H\\EIGHT.BIN;1", "\\A\\X\\SEVEN.BIN;1"}) {
        SCOPED_TRACE(path);
        const auto o = lookup(path);
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(sector_reads(o), 0u);
        EXPECT_EQ(o.word(k_cached), cached);
    }
}

TEST_F(CdLookup, OnlyADirectoryNotCachedIsRead) {
    Disc& d = *disc;
    auto o = lookup("\\AB\\EVEN.BIN;1");
    EXPECT_EQ(sector_reads(o), 1u);
    const auto pt = d.path_table();
    u32 ab = 0;
    // The entries count from 0 and the ROM's directory numbers from 1.
    for (u32 n = 0; n < pt.size(); ++n)
        if (pt[n].name == "AB") ab = n + 1;
    EXPECT_EQ(o.word(k_cached), ab) << "its path table number";
    const auto dir = d.dir(d.dir_lba("AB"));
    ASSERT_EQ(o.word(k_dc_count), dir.size());
    for (u32 i = 0; i < dir.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o.word(dc_record(i) + 4), dir[i].lba);
        EXPECT_EQ(o.word(dc_record(i) + 8), dir[i].size);
        // c_str() cuts the identifier at its first zero byte, as text() does on the other side.
        // Record 0, whose name is that zero byte, thus compares as an empty string.
        EXPECT_EQ(text(o, dc_record(i) + 12), dir[i].id.c_str());
    }
    EXPECT_EQ(sector_reads(lookup("\\AB\\NONE")), 0u) << "the cached directory";
    EXPECT_EQ(sector_reads(lookup("\\ABC\\ODD.BIN;1")), 1u);
}

TEST_F(CdLookup, ARelativePathFollowsTheCurrentDirectoryStringAfterItsFirstByte) {
    // The stored string is expected to begin with a backslash. Its first byte is passed over
    // without a check, which the last case below shows.
    poke_text(k_current, "\\ABC");
    auto o = lookup("ODD.BIN;1");
    EXPECT_EQ(o.v0(), 2u);
    EXPECT_EQ(text(o, 0x5208), "\\ABC\\ODD.BIN;1");
    poke_text(k_current, "");
    EXPECT_EQ(static_cast<int>(lookup("FOO.EXE;1").v0()), disc->index_in(root, "FOO.EXE;1")) << "the root";
    poke_text(k_current, "ABC");
    EXPECT_EQ(lookup("ODD.BIN;1").v0(), 0xFFFFFFFFu) << "the first byte is skipped: BC is looked for";
}

TEST_F(CdFs, ADirectoryCachesTheRecordsOfItsFirstSectorUpTo40) {
    struct Case {
        const char* name;
        std::vector<DiscFile> files;
        std::vector<std::string> entries;  // the identifiers of D's records after its own two
        size_t first_sector;               // records in D's first sector
    };
    std::vector<Case> cases(2);
    const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    // 45 files of records of 50 and 52 bytes: 40 records fill the first sector.
    cases[0].name = "45 files";
    cases[0].first_sector = 40;
    // 37 one-character subdirectories, records of 48 bytes, and 8 files: 42 in the first sector.
    cases[1].name = "37 directories and 8 files";
    cases[1].first_sector = 42;
    for (char c : chars) {
        // A file's identifier carries the version ";1", while a directory's, in the second case,
        // is the bare name. The expected entries have to differ in the same way.
        cases[0].files.push_back({std::string("D/") + c, bytes_of(4, c)});
        cases[0].entries.push_back(std::string(1, c) + ";1");
        cases[1].files.push_back({std::string("D/") + c + "/F", bytes_of(4, c)});
        cases[1].entries.push_back(std::string(1, c));
    }
    for (int i = 0; i < 8; ++i)
        for (auto& c : cases) {
            c.files.push_back({std::string("D/A") + char('A' + i), bytes_of(4, i)});
            c.entries.push_back(std::string("A") + char('A' + i) + ";1");
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disc d(c.files);
        const u32 dir = d.dir_lba("D");
        EXPECT_EQ(d.dir(dir).size(), c.first_sector);
        insert(d);
        ASSERT_EQ(mount().v0(), 1u);
        size_t found = 0;
        for (const auto& e : c.entries) {
            SCOPED_TRACE(e);
            const int i = d.index_in(dir, e);  // -1: not in the first sector
            // Two limits meet here. In the first case the sector itself ends after 40 of the 47
            // records; in the second, records 40 and 41 are in the sector but no longer in the
            // cache, so looking them up fails as well.
            const bool cached = i >= 0 && i < 40;
            const auto o = lookup("\\D\\" + e);
            EXPECT_EQ(static_cast<int>(o.v0()), cached ? i : -1);
            EXPECT_EQ(o.word(k_dc_count), 40u);
            found += cached;
        }
        EXPECT_EQ(found, 38u) << "the first 40 records, less the directory's own and its parent's";
    }
}

TEST_F(CdFs, ChangeDirectoryUpperCasesThePathAndMounts) {
    Disc d({{"DATA/SUB1/X.BIN", bytes_of(10, 1)}});
    insert(d);
    auto chdir = [&](const char* path) {
        return step(k_chdir, [&] {
            poke_text(k_name, path);
            set(4, k_fcb);
            set(5, k_name);
        });
    };
    auto o = chdir("\\data\\Sub1");
    EXPECT_EQ(text(o, k_current), "\\DATA\\SUB1");
    EXPECT_EQ(o.v0(), 1u) << "the mount's result";
    EXPECT_EQ(o.word(k_pt_count), 3u);
    EXPECT_EQ(lookup("X.BIN;1").v0(), 2u);
    // The bytes around the letters: '`' and '{' stand just outside a to z, and 0xE1 is 'a' with
    // the top bit set, which a test of the low seven bits would take for a letter. No such
    // directory exists, yet the result is 1, since it reports the mount and not the path.
    o = chdir("a{z`\x80\xe1");
    EXPECT_EQ(text(o, k_current), "A{Z`\x80\xe1") << "only a-z change";
    EXPECT_EQ(o.v0(), 1u);
}

// ---- the CD device ----

class CdDevice : public CdFs {
protected:
    void SetUp() override {
        CdFs::SetUp();
        disc = std::make_unique<Disc>(std::vector<DiscFile>{
            {"ABC.EXE", bytes_of(5000, 1)}, {"ABD.EXE", bytes_of(10, 2)}, {"XYZ.BIN", bytes_of(20, 3)},
            {"SUB/INNER.EXE", bytes_of(30, 4)}});
        root = disc->word(16, 156 + 2);
        insert_mounted();
    }
    // The disc in the drive, mounted as the drive start leaves it.
    void insert_mounted() {
        insert(*disc);
        ASSERT_EQ(mount().v0(), 1u);
    }
    Outcome first(const char* pattern) {
        return step(k_first, [&] {
            poke_text(k_name, pattern);
            set(4, k_fcb);
            set(5, k_name);
            set(6, k_entry);
        });
    }
    // Takes no pattern: pattern, directory and last record found stay in the ROM's variables from
    // first(), so there is a single search at a time and a lookup in between can disturb it.
    Outcome next() {
        return step(k_next, [&] {
            set(4, k_fcb);
            set(5, k_entry);
        });
    }
    std::unique_ptr<Disc> disc;
    u32 root = 0;
};

TEST_F(CdDevice, OpenFindsTheUpperCasedNameWithItsVersion) {
    const auto& f = disc->file("ABC.EXE");
    // Lower case, an explicit version and a leading backslash must all lead to the same record. A
    // version is added just when the name has none.
    for (const char* name : {"abc.exe", "ABC.EXE;1", "\\aBc.ExE"}) {
        SCOPED_TRACE(name);
        const auto o = open(name);
        EXPECT_EQ(o.v0(), 0u);
        // The control block gets the extent at +0x24, the size at +0x20, the position at +0x10,
        // the error at +0x18 and the disc's signature at +0x04, which later reads compare with the
        // disc in the drive.
        EXPECT_EQ(o.word(k_fcb + 0x24), f.lba);
        EXPECT_EQ(o.word(k_fcb + 0x20), f.size);
        EXPECT_EQ(o.word(k_fcb + 0x10), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x04), disc->signature());
        EXPECT_EQ(o.h.calls_to(0xA0, 0x7C).size(), 1u) << "the drive status";
    }
    const auto o = open("missing.exe");
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_fcb + 0x18), 2u);
    // Looks into the stack frame the routine has already released, 64 bytes below the starting
    // stack pointer with the name 16 bytes in. It depends on that frame layout and on nothing
    // having overwritten it since.
    EXPECT_EQ(text(o, k_stack - 64 + 16), "MISSING.EXE;1") << "the name looked up";
}

TEST_F(CdDevice, OpenMountsAgainOnlyWhenTheShellWasOpened) {
    auto o = open("abc.exe");
    EXPECT_EQ(o.h.calls_to(k_cd_sector_read).size(), 1u) << "no mount: the root directory only";
    // The bit 0x10 reports that the shell was opened; 0x02 alone is the normal state in these
    // tests. A remount drops the directory cache, so the root has to be read again too.
    h.cd.status = 0x12;
    o = open("xyz.bin");
    ASSERT_EQ(o.h.calls_to(k_cd_sector_read).size(), 3u) << "the mount, then the root directory again";
    EXPECT_EQ(o.h.calls_to(k_cd_sector_read)[0].a1, 16u) << "the volume descriptor first";
    EXPECT_EQ(o.v0(), 0u);
    const std::vector<u8> none;  // no disc to mount: 16
    // The status still reports an opened shell, which forces the mount that fails here. Otherwise
    // the open could have been answered from the cached root directory.
    h.cd.sectors = &none;
    o = open("abc.exe");
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_fcb + 0x18), 16u);
}

TEST_F(CdDevice, ReadDeliversWholeSectorsAndClipsTheResultToTheFile) {
    const auto& f = disc->file("ABC.EXE");
    const auto content = bytes_of(5000, 1);
    ASSERT_EQ(open("abc.exe").v0(), 0u);
    // Moves the position straight to the second sector, in place of a seek.
    poke(k_fcb + 0x10, 2048);
    // Fills four sectors with a pattern, so that bytes the read did not write can be told from
    // zeros it did write.
    for (u32 i = 0; i < 0x2000; i += 4) poke(k_buf + i, 0xEEEEEEEEu);
    auto o = read(4096);
    // From 2048 to the file's end at 5000 there are 2952 bytes, although 4096 were asked for and
    // delivered.
    EXPECT_EQ(o.v0(), 2952u);
    EXPECT_EQ(o.word(k_fcb + 0x10), 5000u);
    const auto reads = o.h.calls_to(k_cd_sector_read);
    ASSERT_EQ(reads.size(), 3u) << "the mount's two, then the file's";
    EXPECT_EQ(reads[2].a0, 2u);
    // The sector is the file's extent plus position / 2048 = 1, and the count is 4096 / 2048 = 2.
    // The mount before it serves to compare the disc's signature with the one from the open.
    EXPECT_EQ(reads[2].a1, f.lba + 1);
    EXPECT_EQ(reads[2].a2, k_buf);
    // Buffer bytes 0 to 2951 are the file's; 2952 to 4095 are the zeros that pad its last sector
    // on the disc.
    for (u32 i = 0; i < 4096; ++i)
        if (o.byte(k_buf + i) != (2048 + i < 5000 ? content[2048 + i] : 0)) {
            ADD_FAILURE() << "buffer byte " << i;
            break;
        }
    EXPECT_EQ(o.word(k_buf + 4096), 0xEEEEEEEEu) << "two sectors, no more";
    o = read(2048);
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_fcb + 0x18), 22u) << "the position is not below the size";
}

TEST_F(CdDevice, ReadRefusesBadRequestsAndAnotherDisc) {
    struct Case {
        const char* name;
        u32 position, count, status;
        bool other_disc;
        u32 error;
        size_t sector_reads;
    };
    // Arguments are refused with 22 and a changed disc with 16. 0xFFFFF800 is -2048, a multiple of
    // the sector size, so it is the sign alone that makes it fail. Just the last case has to mount
    // in order to find out, hence its two reads.
    const Case cases[] = {
        {"a count off a sector", 0, 100, 0x02, false, 22, 0},
        {"a position off a sector", 100, 2048, 0x02, false, 22, 0},
        {"a negative count", 0, 0xFFFFF800u, 0x02, false, 22, 0},
        {"the shell opened", 0, 2048, 0x12, false, 16, 0},
        {"another disc", 0, 2048, 0x02, true, 16, 2},
    };
    // Holds the same ABC.EXE, so the name and size in the control block would fit; it is the
    // signature that tells the discs apart.
    Disc other({{"ABC.EXE", bytes_of(5000, 1)}, {"NEW.BIN", bytes_of(10, 9)}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        insert_mounted();
        ASSERT_EQ(open("abc.exe").v0(), 0u);
        poke(k_fcb + 0x10, c.position);
        // Set after the open, which has to see the normal status and the first disc.
        h.cd.status = static_cast<u8>(c.status);
        if (c.other_disc) h.cd.sectors = &other.sectors;
        const auto o = read(c.count);
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_EQ(o.h.calls_to(k_cd_sector_read).size(), c.sector_reads);
        EXPECT_EQ(o.word(k_fcb + 0x10), c.position);
    }
}

TEST_F(CdDevice, FirstEntryBuildsTheSearchPatternAndNextEntryWalksTheMatches) {
    const auto recs = disc->dir(root);
    // The directory, its parent, ABC.EXE;1, ABD.EXE;1, SUB and XYZ.BIN;1, numbered 0 to 5. The
    // expected matches below depend on this order.
    ASSERT_EQ(recs.size(), 6u);
    struct Case {
        const char* pattern;
        const char* built;
        std::vector<int> found;  // records, in order
    };
    // A '*' fills the pattern with '?' up to 20 characters and drops what follows it, so "*.EXE"
    // matches everything and "ABC*" becomes ABC and 17 '?'. An empty pattern counts as "*". The
    // search starts at record 1, so the directory's own record is never reported.
    const Case cases[] = {
        {"*.EXE", "????????????????????", {1, 2, 3, 4, 5}},
        {"", "????????????????????", {1, 2, 3, 4, 5}},
        {"ABC*", "ABC?????????????????", {2}},
        {"ab?.exe", "AB?.EXE", {}},  // shorter than the identifiers: ';' against its end
        {"ab?.exe;?", "AB?.EXE;?", {2, 3}},
        {"XYZ.BIN;1", "XYZ.BIN;1", {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        insert(*disc);
        auto o = first(c.pattern);
        EXPECT_EQ(text(o, k_pattern), c.built);
        EXPECT_EQ(o.word(k_search_dir), 1u) << "the root";
        // Runs one round more than there are matches, to see the 0 that ends the search. A pattern
        // without matches gets it from first() itself.
        for (size_t n = 0; n <= c.found.size(); ++n) {
            if (n > 0) o = next();
            if (n == c.found.size()) {
                EXPECT_EQ(o.v0(), 0u) << "no more";
                break;
            }
            const int i = c.found[n];
            SCOPED_TRACE(i);
            // The result is not the entry's address but where the name copy stopped reading. For
            // record 2, "ABC.EXE;1", that is 0x52DC + 12 + 9 + 1 = 0x52F2. What callers can use is
            // that it is not 0.
            EXPECT_EQ(o.v0(), dc_record(i) + 12 + recs[i].id.size() + 1) << "past the copied terminator";
            EXPECT_EQ(text(o, k_entry), recs[i].id);
            EXPECT_EQ(o.word(k_entry + 0x14), 0u);
            EXPECT_EQ(o.word(k_entry + 0x18), recs[i].size);
            EXPECT_EQ(o.word(k_entry + 0x20), recs[i].lba);
            EXPECT_EQ(o.word(k_last_found), static_cast<u32>(i));
            EXPECT_EQ(o.word(0x52A4), 0u) << "the first search flag cleared";
        }
    }
}

TEST_F(CdDevice, AStarPastTwentyCharactersPutsTheTerminatorAtItsPosition) {
    // The star is character 22, already past the 20 that '?' would fill, so none is added and the
    // terminator takes the star's place.
    const auto o = first("ABCDEFGHIJKLMNOPQRSTUV*");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.ptr(k_pattern)), 22), "ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(o.byte(k_pattern + 22), 0u);
}

TEST_F(CdDevice, ASearchEndsWhenTheCacheOrTheDiscChanges) {
    ASSERT_NE(first("*").v0(), 0u);
    ASSERT_NE(next().v0(), 0u);
    // The search's record number refers to the cached directory. Once SUB is cached that number no
    // longer means the root's record, so next() must report the end.
    EXPECT_NE(lookup("\\SUB\\INNER.EXE;1").v0(), 0xFFFFFFFFu);  // another directory cached
    EXPECT_EQ(next().v0(), 0u);

    insert(*disc);
    ASSERT_NE(first("*").v0(), 0u);
    Disc other({{"OTHER.BIN", bytes_of(10, 9)}});
    h.cd.sectors = &other.sectors;
    // The opened shell goes with the exchanged disc; the routine answers it with a mount and finds
    // another signature.
    h.cd.status = 0x12;
    const auto o = next();
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_signature), disc->signature()) << "the first disc's signature back";
    EXPECT_EQ(o.h.calls_to(k_cd_sector_read).size(), 2u) << "the remount, no lookup";
}

TEST_F(CdDevice, RegistrationHandsTheDescriptorToTheKernel) {
    const auto o = both(0xBFC030BCu, [&] { h.answer(0xB0, 0x47, {9}); });
    const auto calls = o.h.kernel_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at, 0xB0u);
    EXPECT_EQ(calls[0].fn, 0x47u);
    EXPECT_EQ(calls[0].a0, 0xBFC0A020u);
    // The return address is still the caller's, so the kernel function returns straight there and
    // its result, 9, is also the routine's.
    EXPECT_EQ(calls[0].ra, k_return) << "a tail call";
    EXPECT_EQ(o.v0(), 9u);
    // The descriptor: "cdrom", moving its data itself, read-only.
    auto word = [&](u32 off) { return cpu.read_word(0xBFC0A020u + off); };
    std::string name;
    // The first word is a pointer to the name, which is read up to its zero byte.
    for (u32 a = word(0); cpu.read_byte(a); ++a) name += static_cast<char>(cpu.read_byte(a));
    EXPECT_EQ(name, "cdrom");
    EXPECT_EQ(word(0x04), 0x10u);
    EXPECT_EQ(word(0x14), k_open);
    EXPECT_EQ(word(0x24), k_read);
    EXPECT_EQ(word(0x34), k_first);
    EXPECT_EQ(word(0x38), k_next);
    // Two small routines fill the remaining slots: 0xBFC096CC answers 0 and 0xBFC096D4 answers -1,
    // which the last two checks confirm by running them.
    EXPECT_EQ(word(0x10), 0xBFC096CCu);
    EXPECT_EQ(word(0x1C), 0xBFC096CCu);
    for (u32 off : {0x18u, 0x20u, 0x28u, 0x2Cu, 0x30u, 0x3Cu, 0x40u, 0x44u, 0x48u, 0x4Cu}) EXPECT_EQ(word(off), 0xBFC096D4u) << off;
    EXPECT_EQ(both(0xBFC096CCu, {}).v0(), 0u);
    EXPECT_EQ(both(0xBFC096D4u, {}).v0(), 0xFFFFFFFFu);
}

// ---- through the ROM's own sector read and the drive ----

TEST_F(CdFs, OpenAndReadOf100KiBThroughTheSectorRead) {
    const auto content = bytes_of(100 * 1024, 7);
    Disc d({{"SYSTEM.CNF", bytes_of(60, 1)}, {"DATA/BIG.BIN", content}});
    insert(d, false);
    ASSERT_EQ(mount().v0(), 1u);
    const auto o = open("\\data\\big.bin");
    ASSERT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.h.calls_to(0xA0, 0x78).size(), 1u) << "the directory's seek";
    // The 100 KiB end at 0x80059000, clear of the scratch places and of the ROM's variables.
    constexpr u32 buffer = 0x80040000u;
    const auto r = read(100 * 1024, buffer);
    EXPECT_EQ(r.v0(), 100u * 1024);
    // The read's calls: status, the mount's two sector reads, the file's 50 sectors.
    const auto reads = r.h.calls_to(0xA0, 0x7E);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[2].a0, 50u);
    EXPECT_EQ(reads[2].a1, buffer);
    // Read again from the start; each run must fill the buffer itself.
    step(k_read, [&] {
        poke(k_fcb + 0x10, 0);
        for (u32 i = 0; i < content.size(); i += 4) poke(buffer + i, 0);
        set(4, k_fcb);
        set(5, buffer);
        set(6, 100 * 1024);
    }, [&](bool generated) {
        // The mask turns the address into an offset within the 2 MiB of RAM, here 0x40000.
        u8* ram = memory_get_ram_ptr() + (buffer & 0x1FFFFF);
        EXPECT_EQ(std::memcmp(ram, content.data(), content.size()), 0) << (generated ? "generated" : "interpreted");
        std::memset(ram, 0, content.size());
    });
}

// ---- every key against the interpreter ----

bool is_cd_key(u32 key) {
    // These keys lie inside the first range, so they have to be taken out by name.
    static const std::set<u32> guards = {0x1FC03A88u, 0x1FC03AE4u, 0x1FC03B00u, 0x1FC03B20u, 0x1FC03B34u, 0x1FC03B4Cu};
    return ((key >= 0x1FC03000u && key < 0x1FC03D0Cu) || (key >= 0x1FC096CCu && key < 0x1FC096DCu)) && !guards.count(key);
}

// Every key of these routines, from the first state an interpreted scenario reaches it in, run
// generated and interpreted: registers, COP0, RAM and the stand-ins' calls must agree. (The
// division guards stop the run: CdRead.AResumeAtADivisionGuardStopsAtItsBreak.)
TEST_F(CdFs, EveryKeyMatchesTheInterpreterFromTheScenarios) {
    std::map<u32, Snapshot> kept;
    // Sees the address before every interpreted instruction. A snapshot is taken just at addresses
    // the dispatch table knows, and just the first time, so that each key is kept with the state
    // in which it was first reached.
    observe = [&](u32 pc) {
        const u32 key = pc & 0x1FFFFFFFu;
        if (is_cd_key(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, snapshot());
    };
    Disc a({{"A/B/C/D/E/F/G/SEVEN.BIN", bytes_of(100, 1)}, {"A/B/C/D/E/F/G/H/EIGHT.BIN", bytes_of(100, 2)},
            {"AB/EVEN.BIN", bytes_of(100, 3)}, {"ABC/ODD.BIN", bytes_of(100, 4)}, {"ABC.EXE", bytes_of(5000, 5)},
            {"XYZ.BIN", bytes_of(9000, 6)}});
    Disc b({{"OTHER.BIN", bytes_of(10, 7)}});
    Disc wrong_id = a, no_table = a;
    // Damages the standard identifier, so the mount stops after the descriptor.
    wrong_id.at(16)[3] = 'X';
    // The top byte of the little-endian path table address, which puts the table far beyond the
    // disc.
    no_table.at(16)[0x8F] = 0x7F;
    const std::vector<u8> none;
    auto args = [&](u32 a0, u32 a1, u32 a2) {
        // Captures by value, because the returned function runs after a0, a1 and a2 are gone.
        return [=, this] {
            set(4, a0);
            set(5, a1);
            set(6, a2);
        };
    };

    // The whole file system through the ROM's sector read and the drive.
    insert(a, false);
    mount();
    for (const char* path : {"\\", "\\AB\\EVEN.BIN;1", "\\AB\\NONE", "\\A\\B\\C\\D\\E\\F\\G\\SEVEN.BIN;1",
                             "\\A\\B\\C\\D\\E\\F\\G\\H\\EIGHT.BIN;1", "\\A\\X\\Y", "\\ABC.EXE;?"})
        lookup(path);
    poke_text(k_current, "\\ABC");
    lookup("ODD.BIN;1");
    // Back to the root, where the following opens expect their files.
    poke_text(k_current, "");
    open("XYZ.BIN;1");
    read(2048);
    open("none");
    open("abc.exe");
    poke(k_fcb + 0x10, 2048);
    read(4096);  // clipped to the file's end
    read(2048);
    read(100);
    for (const char* pattern : {"*.EXE", "", "ab?", "ABCDEFGHIJKLMNOPQRSTUV*", "XYZ.BIN;1"}) {
        step(k_first, [&] {
            poke_text(k_name, pattern);
            args(k_fcb, k_name, k_entry)();
        });
        step(k_next, args(k_fcb, k_entry, 0));
    }
    lookup("\\AB\\EVEN.BIN;1");
    step(k_next, args(k_fcb, k_entry, 0));  // the search ended with another directory cached
    poke_text(k_name, "\\ab\\c\x80");
    step(k_chdir, args(k_fcb, k_name, 0));

    // The shell opened, other discs, discs that cannot be mounted.
    insert(a);
    mount();
    open("abc.exe");
    h.cd.status = 0x12;
    open("abc.exe");
    read(2048);
    h.cd.status = 0x02;
    h.cd.sectors = &b.sectors;
    read(2048);
    // Gives the control block the new disc's signature so that the read gets past the disc check.
    // Sector 9999 is beyond the disc, which leads into the branch for a sector read that falls
    // short.
    poke(k_fcb + 4, b.signature());
    poke(k_fcb + 0x24, 9999);
    read(2048);  // a short sector read
    h.cd.sectors = &a.sectors;
    step(k_first, [&] {
        poke_text(k_name, "*");
        args(k_fcb, k_name, k_entry)();
    });
    h.cd.status = 0x12;
    h.cd.sectors = &b.sectors;
    step(k_next, args(k_fcb, k_entry, 0));  // another disc
    h.cd.sectors = &none;
    step(k_next, args(k_fcb, k_entry, 0));  // no disc
    open("abc.exe");
    read(2048);
    step(k_first, args(k_fcb, k_name, k_entry));
    h.cd.status = 0x02;
    read(2048);                  // no volume to mount
    lookup("\\AB\\EVEN.BIN;1");  // the directory cannot be read
    for (Disc* d : {&wrong_id, &no_table}) {
        h.cd.sectors = &d->sectors;
        mount();
    }

    // The sector read's failures and the drive status's, against a scripted kernel.
    const std::vector<std::function<void()>> scripts = {
        [&] { h.answer(0xA0, 0x78, {1}); h.answer(0xB0, 0x0B, {0, 1}); },
        [&] { h.answer(0xA0, 0x78, {1}); h.answer(0xA0, 0x7E, {1}); h.answer(0xB0, 0x0B, {1, 0, 0, 1}); },
        [&] {
            for (int i = 0; i < 10; ++i) {
                h.answer(0xA0, 0x78, {1});
                h.answer(0xA0, 0x7E, {1});
                h.answer(0xB0, 0x0B, {1, 0, 1});
            }
        },
        [&] {},
        [&] { h.answer(0xA0, 0x78, {1}); h.answer(0xB0, 0x0B, {1}); },
    };
    for (const auto& script : scripts) {
        insert(a);
        // With the drive off, the kernel calls take the queued answers, and the ROM's own sector
        // read has to deal with them.
        h.cd.on = false;
        h.cd.stand_in_read = false;
        // Asks for one sector, number 20. The script runs inside args, before the snapshot, so
        // both runs meet the same answers.
        step(0xBFC03A78u, [&] {
            args(1, 20, k_buf)();
            script();
        });
    }
    insert(a);
    h.cd.on = false;
    step(0xBFC03000u);
    h.answer(0xA0, 0x7C, {1});
    h.answer(0xB0, 0x0B, {0, 1});
    step(0xBFC03000u);
    step(0xBFC03CECu, args(k_buf, k_buf + 1, 0));
    step(0xBFC030BCu);
    step(0xBFC096CCu);
    step(0xBFC096D4u);
    // The observer refers to the local map kept, so it is removed once the scenarios are done.
    observe = nullptr;

    // Starts both versions in the middle of a routine, from the state the scenario had there.
    // Adding 0xA0000000 turns the key back into the ROM address.
    for (const auto& [key, snap] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        restore(snap, true);
        const auto g = run(true, key | 0xA0000000u);
        restore(snap, false);
        const auto in = run(false, key | 0xA0000000u);
        expect_same(g, in, false);
        // The first key recorded must be the one asked for, which shows that the generated code
        // can really be entered there. No record at all gives 0 and fails.
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
    }
    // The check in the other direction: the loop above covers what the scenarios reached, this one
    // goes through the dispatch table and reports a key they missed, which needs a new scenario.
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (!is_cd_key(key)) continue;
        ++keys;
        EXPECT_TRUE(kept.count(key)) << "no scenario reaches 0x" << std::hex << key;
    }
    // Entries and resume points: drive status 1 + 14, registration 1, append 1 + 4, lookup 1 + 46,
    // mount 1 + 21, open 1 + 19, read 1 + 17, next 1 + 13, first 1 + 23, change directory 1 + 5,
    // sector read 1 + 45 less the 6 guards, last error 1, the two answer routines.
    EXPECT_EQ(keys, 215u);
}

}  // namespace

}  // namespace dazedude_cd_fs_test
