// The file system's routines: the sector read, the root directory locator, the path lookup with
// its directory cache, the directory walk, the name compare and the cache insert. Their block
// tables against the generated code and the game tables, then each routine generated and
// interpreted from one snapshot, on data tracks built by the disc tool and a fake drive layer: the
// position routine writes the BCD minute, second and sector of n + 150, the start copies the
// sectors of the test's track at once and answers as scripted, the status answers as scripted (0
// when nothing is left), the prints, waits and recovery calls are logged. The game's string
// routines run as they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/testdata/file_system_blocks.h"
#include "tools/discimage/disc_image.h"

#define FILE_SYSTEM_FUNCTIONS(X) \
    X(80038990) X(80038A2C) X(80038B0C) X(80038BC4) X(80038BD4) X(80038BE8) X(80038C30) X(80038C40) \
    X(80038C48) X(80038E68) X(80038E70) X(80038E8C) X(80038F3C) X(80038F40) X(80038F44) X(80038FF4) \
    X(80039008) X(8003901C) X(80039028) X(80039034) X(80039064) X(800390BC) X(800391D8) X(800391DC) \
    X(8003920C) X(800392C8)
#define FILE_SYSTEM_DECLARE_FN(a) void R_func_##a(CPUState*);
FILE_SYSTEM_FUNCTIONS(FILE_SYSTEM_DECLARE_FN)
#undef FILE_SYSTEM_DECLARE_FN

namespace file_system_test {

using game_test::Snapshot;

const block_tables::Recorded k_file_system_recorded = {
#define FILE_SYSTEM_ENTRY(a) {0x##a##u, R_func_##a},
    FILE_SYSTEM_FUNCTIONS(FILE_SYSTEM_ENTRY)
#undef FILE_SYSTEM_ENTRY
};

TEST(FileSystemBlocks, EachFunctionHasItsRowsAndOneCodeRange) {
    block_tables::check_rows(file_system_blocks::k_functions, k_file_system_recorded);
}

TEST(FileSystemBlocks, EveryBlockSlicesChargesStoresAndLeavesAsItsTableSays) {
    // The frames' ra slots: locator and compare, insert, sector read, walk, lookup.
    block_tables::check_blocks(file_system_blocks::k_functions, k_file_system_recorded,
                               {0x1Cu, 0x20u, 0x28u, 0x44u, 0x54u});
}

constexpr u32 k_read = 0x80038990u, k_root = 0x80038A2Cu, k_lookup = 0x80038B0Cu, k_walk = 0x80039064u,
              k_compare = 0x8003920Cu, k_insert = 0x800392C8u;
constexpr u32 k_print = 0x80017398u, k_position = 0x8001C648u, k_start = 0x8001AA90u, k_status = 0x8001AE40u,
              k_recover = 0x8001C608u, k_other_recover = 0x800186A8u, k_vblank = 0x80017628u, k_strlen = 0x8001C4F8u;
constexpr u32 k_root_known = 0x8003B5A0u, k_next_name = 0x8003B5A4u, k_next_location = 0x8003B5ACu,
              k_next_sum = 0x8003B5B0u, k_filled = 0x8003B5B4u, k_root_sector = 0x8003B5B8u,
              k_root_length = 0x8003B5BCu;
constexpr u32 k_names = 0x8003A6A8u, k_locations = 0x8003AEA8u, k_sums = 0x8003B2A8u, k_last_name = 0x8003AE98u;
constexpr u32 k_cache_end = 0x8003B5C0u;  // the tables and the globals, carried from one lookup to the next
constexpr u32 k_sector_buffer = 0x800393E8u;
constexpr u32 k_gp = 0x8003739Cu, k_sp = 0x801FFF00u;
constexpr u32 k_record = 0x80100000u, k_path = 0x80100100u, k_words = 0x80100200u, k_name = 0x80100300u,
              k_dest = 0x80110000u;
// The lookup's messages.
constexpr u32 k_no_backslash = 0x80037860u, k_root_message = 0x80037890u, k_found = 0x800378ACu,
              k_found_at = 0x800378B8u, k_no_file = 0x800378C8u, k_directory = 0x800378F8u,
              k_no_directory = 0x80037914u, k_too_deep = 0x8003794Cu;

const char* const k_deep7 = "D1/D2/D3/D4/D5/D6/D7";

// The test's volume: files in the root, one and two levels down, a directory of two sectors, seven
// and eight levels of directories.
const HalcyneV4::DiscDataTrack& file_system_disc() {
    static const HalcyneV4::DiscDataTrack track = [] {
        HalcyneV4::DiscImageSpec spec;
        auto add = [&](const std::string& path, u32 size) {
            std::vector<u8> bytes(size);
            for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 13u + path.size());
            spec.files.push_back({path, bytes});
        };
        add("A.BIN", 100);
        add("ZERO.BIN", 0);
        add("BIG.BIN", 0x1000);
        add("ODD.BIN", 0x7FF);
        add("DIR1/B.BIN", 300);
        add("DIR1/SUB/C.BIN", 5000);
        add("ABCD/H.BIN", 10);
        add("ABCDE/G.BIN", 20);
        for (int i = 0; i < 40; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, "MANY/F%02d.BIN", i);
            add(n, 16);
        }
        add(std::string(k_deep7) + "/E.BIN", 8);
        add(std::string(k_deep7) + "/D8/F.BIN", 8);
        return HalcyneV4::disc_build_data_track(spec);
    }();
    return track;
}

// A directory record as the walk sees it.
struct FileSystemRecord {
    std::string id;
    u32 extent, size, sector, offset;  // where the record is: the directory's nth sector, its offset
};

class FileSystem : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        disc_ = file_system_disc().raw;
        stand_in(k_position, [this](CPUState& c) {
            const u32 n = c.gpr[4] + 150;
            auto bcd = [](u32 v) { return static_cast<u8>((v / 10) << 4 | v % 10); };
            psx_write_byte(c.gpr[5], bcd(n / 75 / 60));
            psx_write_byte(c.gpr[5] + 1, bcd(n / 75 % 60));
            psx_write_byte(c.gpr[5] + 2, bcd(n % 75));
            note("position %u", c.gpr[4]);
        });
        stand_in(k_start, [this](CPUState& c) {
            auto from_bcd = [](u32 b) { return (b >> 4) * 10 + (b & 15); };
            const u32 p = c.gpr[4];
            const u32 sector = (from_bcd(psx_read_byte(p)) * 60 + from_bcd(psx_read_byte(p + 1))) * 75 +
                               from_bcd(psx_read_byte(p + 2)) - 150;
            note("start %u at %u into %08x mode %02x", c.gpr[5], sector, c.gpr[6], c.gpr[7]);
            const u32 answer = take(starts_, 1);
            if (answer != 0)
                for (u32 i = 0; i < 2048 * c.gpr[5]; ++i) psx_write_byte(c.gpr[6] + i, disc_byte(2048 * sector + i));
            c.gpr[2] = answer;
        });
        stand_in(k_status, [this](CPUState& c) {
            note("status");
            c.gpr[2] = take(statuses_, 0);
        });
        stand_in(k_recover, [this](CPUState&) { note("recover"); });
        stand_in(k_other_recover, [this](CPUState& c) { note("recover2 %u", c.gpr[4]); });
        stand_in(k_vblank, [this](CPUState& c) { note("vblank %u", c.gpr[4]); });
        stand_in(k_print, [this](CPUState& c) {
            const u32 f = c.gpr[4];
            if (f == k_root_message) {
                note("print %08x %u", f, c.gpr[5]);
            } else if (f == k_found_at) {
                note("print %08x %u %u", f, c.gpr[5], c.gpr[6]);
            } else if (f == k_directory) {
                note("print %08x %s %u", f, guest_string(c.gpr[5]).c_str(), c.gpr[6]);
            } else {
                note("print %08x %s", f, guest_string(c.gpr[5]).c_str());
            }
        });
    }

    static u32 take(std::vector<u32>& script, u32 otherwise) {
        if (script.empty()) return otherwise;
        const u32 v = script.front();
        script.erase(script.begin());
        return v;
    }
    u8 disc_byte(u32 offset) const {
        const size_t at = static_cast<size_t>(offset / 2048) * 2352 + 24 + offset % 2048;
        return at < disc_.size() ? disc_[at] : 0;
    }
    void put_disc_byte(u32 offset, u8 v) { disc_[static_cast<size_t>(offset / 2048) * 2352 + 24 + offset % 2048] = v; }
    u32 disc_word(u32 offset) const {
        return disc_byte(offset) | disc_byte(offset + 1) << 8 | disc_byte(offset + 2) << 16 |
               static_cast<u32>(disc_byte(offset + 3)) << 24;
    }
    // The records of the directory at `extent`, of `size` bytes.
    std::vector<FileSystemRecord> records(u32 extent, u32 size) const {
        std::vector<FileSystemRecord> out;
        for (u32 s = 0; s < size / 2048; ++s)
            for (u32 o = 0; o < 2048;) {
                const u32 at = 2048 * (extent + s) + o, length = disc_byte(at);
                if (length == 0) break;
                FileSystemRecord r{"", disc_word(at + 2), disc_word(at + 10), s, o};
                for (u32 i = 0; i < disc_byte(at + 32); ++i) r.id.push_back(static_cast<char>(disc_byte(at + 33 + i)));
                out.push_back(r);
                o += length;
            }
        return out;
    }
    // The record of `path` ('/' between components, the file with its ";1").
    FileSystemRecord find(const std::string& path) const {
        FileSystemRecord dir{"", disc_word(2048 * 16 + 158), disc_word(2048 * 16 + 166), 0, 0};
        size_t from = 0;
        while (true) {
            const size_t slash = path.find('/', from);
            const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            bool found = false;
            for (const FileSystemRecord& r : records(dir.extent, dir.size))
                if (r.id == part) {
                    dir = r;
                    found = true;
                    break;
                }
            EXPECT_TRUE(found) << path;
            if (!found || slash == std::string::npos) return dir;
            from = slash + 1;
        }
    }
    u32 root_extent() const { return disc_word(2048 * 16 + 158); }

    static std::string guest_string(u32 at) {
        std::string s;
        for (u8 b; (b = static_cast<u8>(psx_read_byte(at))) != 0 && s.size() < 256; ++at) s.push_back(static_cast<char>(b));
        return s;
    }
    static void put_string(u32 at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) psx_write_byte(at + static_cast<u32>(i), i < s.size() ? static_cast<u8>(s[i]) : 0);
    }
    template <typename... A>
    void note(const char* f, A... a) {
        char buf[320];
        std::snprintf(buf, sizeof buf, f, a...);
        log_.push_back(buf);
    }
    size_t count_of(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& e : log_) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> starts() const {
        std::vector<std::string> s;
        for (const std::string& e : log_)
            if (e.rfind("start", 0) == 0) s.push_back(e);
        return s;
    }
    static std::string start_of(u32 sector, u32 dest = k_sector_buffer, u32 count = 1) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "start %u at %u into %08x mode 80", count, sector, dest);
        return buf;
    }

    // Both runs from one snapshot, the cache carried in and the scripts set by `setup`; the logs
    // must match.
    Snapshot twice(u32 at, const std::function<void()>& setup) {
        auto run_one = [&](bool generated) {
            fresh([&] {
                log_.clear();
                starts_.clear();
                statuses_.clear();
                cpu.gpr[28] = k_gp;
                cpu.gpr[29] = k_sp;
                if (!cache_.empty())
                    for (u32 i = 0; i < cache_.size(); ++i) psx_write_byte(k_names + i, cache_[i]);
                setup();
            });
            return run(generated, at);
        };
        const Snapshot g = run_one(true);
        const std::vector<std::string> g_log = log_;
        const Snapshot in = run_one(false);
        expect_same(g, in);
        EXPECT_EQ(g_log, log_) << "the fake layer saw the same calls";
        EXPECT_EQ(g.cpu.pc, k_return);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
        return g;
    }
    // A lookup of `path`, the cache as the last lookup left it (`carry`) or as the image has it.
    Snapshot lookup(const std::string& path) {
        const Snapshot g = twice(k_lookup, [&] {
            put_string(k_path, path);
            psx_write_word(k_record, 0xEEEEEEEEu);
            psx_write_word(k_record + 4, 0xEEEEEEEEu);
            cpu.gpr[4] = k_record;
            cpu.gpr[5] = k_path;
        });
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << "s" << r - 16 << " kept";
        EXPECT_EQ(g.cpu.gpr[30], 0x00101E00u) << "fp kept";
        return g;
    }
    void carry(const Snapshot& g) { cache_.assign(g.ram.begin() + (k_names & g_psx_ram_mask), g.ram.begin() + (k_cache_end & g_psx_ram_mask)); }
    static std::string slot_name(const Snapshot& g, u32 slot) {
        return reinterpret_cast<const char*>(g.ram.data() + ((k_names + 16 * slot) & g_psx_ram_mask));
    }
    static u32 entries(const Snapshot& g) { return (word(g, k_next_name) - k_names) / 16; }
    static u8 filled(const Snapshot& g) { return g.ram[k_filled & g_psx_ram_mask]; }
    // The path sum of a component: its bytes as little-endian words, the last one padded.
    static u32 sum_of(const std::string& name) {
        u32 s = 0;
        for (size_t i = 0; i < name.size(); ++i) s += static_cast<u32>(static_cast<u8>(name[i])) << (8 * (i % 4));
        return s;
    }

    std::vector<u8> disc_, cache_;
    std::vector<std::string> log_;
    std::vector<u32> starts_, statuses_;
};

// ---- The sector read and the root directory locator ----

TEST_F(FileSystem, SectorReadWaitsOnTheStatusAndStartsAgainUntilTheDataIsIn) {
    struct Case {
        const char* what;
        std::vector<u32> starts, statuses;
        std::vector<std::string> log;
    };
    const std::string start = start_of(30, k_dest, 2);
    const std::vector<std::string> refused = {"recover", "recover2 0", "vblank 0", "vblank 0", "vblank 0"};
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Case cases[] = {
        {"running, then done", {1}, {3, 2, 1, 0}, {"position 30", start, "status", "status", "status", "status"}},
        {"failed, then done", {1, 1}, {1, 0xFFFFFFFFu, 0}, {"position 30", start, "status", "status", start, "status"}},
        {"refused twice", {0, 0, 1}, {0},
         join({{"position 30", start}, refused, {start}, refused, {start, "status"}})},
        {"a failure after a refusal", {0, 1, 1}, {0xFFFFFFFFu, 0},
         join({{"position 30", start}, refused, {start, "status", start, "status"}})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot g = twice(k_read, [&] {
            starts_ = k.starts;
            statuses_ = k.statuses;
            cpu.gpr[4] = 2;
            cpu.gpr[5] = 30;
            cpu.gpr[6] = k_dest;
        });
        EXPECT_EQ(log_, k.log);
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        for (u32 i = 0; i < 4096; i += 511) EXPECT_EQ(g.ram[(k_dest + i) & g_psx_ram_mask], disc_byte(2048 * 30 + i));
        EXPECT_EQ(g.cpu.gpr[16], 0x00101000u);
        EXPECT_EQ(g.cpu.gpr[17], 0x00101100u);
    }
}

TEST_F(FileSystem, RootLocatorTakesTheExtentAndTheLengthInWholeSectors) {
    for (const auto& [length, sectors] : {std::pair{2048u, 1u}, {6144u, 3u}, {2047u, 0u}, {0x80000000u, 0xFFF00000u}}) {
        SCOPED_TRACE(length);
        for (u32 i = 0; i < 4; ++i) {
            put_disc_byte(2048 * 16 + 158 + i, static_cast<u8>(22u >> (8 * i)));
            put_disc_byte(2048 * 16 + 166 + i, static_cast<u8>(length >> (8 * i)));
        }
        const Snapshot g = twice(k_root, [&] {
            cpu.gpr[4] = k_words;
            cpu.gpr[5] = k_words + 4;
        });
        EXPECT_EQ(starts(), std::vector<std::string>{start_of(16)});
        EXPECT_EQ(word(g, k_words), 22u);
        EXPECT_EQ(word(g, k_words + 4), sectors) << "shifted as a signed value";
    }
}

// ---- The path lookup ----

TEST_F(FileSystem, FirstLookupLocatesTheRootAndFillsTheCacheTheSecondReadsNothing) {
    const FileSystemRecord a = find("A.BIN;1");
    Snapshot g = lookup("\\A.BIN;1");
    EXPECT_EQ(g.cpu.gpr[2], k_record);
    EXPECT_EQ(word(g, k_record), a.extent);
    EXPECT_EQ(word(g, k_record + 4), 100u);
    EXPECT_EQ(starts(), (std::vector<std::string>{start_of(16), start_of(root_extent())}));
    std::vector<std::string> prints;
    for (const std::string& e : log_)
        if (e.rfind("print", 0) == 0) prints.push_back(e);
    char m1[64], m3[64];
    std::snprintf(m1, sizeof m1, "print 80037890 %u", root_extent());
    std::snprintf(m3, sizeof m3, "print 800378b8 %u 100", a.extent);
    EXPECT_EQ(prints, (std::vector<std::string>{m1, "print 800378ac \\A.BIN;1", m3}));
    EXPECT_EQ(entries(g), 1u);
    EXPECT_EQ(slot_name(g, 0), "A.BIN;1");
    EXPECT_EQ(word(g, k_locations), a.extent);
    EXPECT_EQ(word(g, k_locations + 4), 100u) << "a file's length in bytes";
    EXPECT_EQ(word(g, k_sums), 0u);
    EXPECT_EQ(word(g, k_next_location), k_locations + 8);
    EXPECT_EQ(word(g, k_next_sum), k_sums + 4);
    EXPECT_EQ(filled(g), 1u);
    EXPECT_EQ(word(g, k_root_known), 1u);
    EXPECT_EQ(word(g, k_root_sector), root_extent());
    EXPECT_EQ(word(g, k_root_length), 1u);

    carry(g);
    g = lookup("\\A.BIN;1");
    EXPECT_TRUE(log_.empty()) << "no read and no message";
    EXPECT_EQ(g.cpu.gpr[2], k_record);
    EXPECT_EQ(word(g, k_record), a.extent);
    EXPECT_EQ(word(g, k_record + 4), 100u);
    EXPECT_EQ(entries(g), 1u);
}

TEST_F(FileSystem, TwoLevelPathFromTheDiscThenFromTheCache) {
    const FileSystemRecord dir = find("DIR1"), b = find("DIR1/B.BIN;1");
    Snapshot g = lookup("\\DIR1\\B.BIN;1");
    EXPECT_EQ(g.cpu.gpr[2], k_record);
    EXPECT_EQ(word(g, k_record), b.extent);
    EXPECT_EQ(word(g, k_record + 4), 300u);
    EXPECT_EQ(starts(), (std::vector<std::string>{start_of(16), start_of(root_extent()), start_of(dir.extent)}));
    char m[64];
    std::snprintf(m, sizeof m, "print 800378f8 DIR1 %u", dir.extent);
    EXPECT_EQ(count_of(m), 1u);
    ASSERT_EQ(entries(g), 2u);
    EXPECT_EQ(slot_name(g, 0), "DIR1");
    EXPECT_EQ(word(g, k_locations), dir.extent);
    EXPECT_EQ(word(g, k_locations + 4), 1u) << "a directory's length in sectors";
    EXPECT_EQ(word(g, k_sums), 0u);
    EXPECT_EQ(slot_name(g, 1), "B.BIN;1");
    EXPECT_EQ(word(g, k_sums + 4), sum_of("DIR1"));
    EXPECT_EQ(filled(g), 1u);

    carry(g);
    g = lookup("\\DIR1\\B.BIN;1");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(word(g, k_record), b.extent);
    EXPECT_EQ(word(g, k_record + 4), 300u);
    EXPECT_EQ(entries(g), 2u);

    // Three levels from there: the first directory from the cache, the second and the file from the disc.
    const FileSystemRecord sub = find("DIR1/SUB"), c = find("DIR1/SUB/C.BIN;1");
    carry(g);
    g = lookup("\\DIR1\\SUB\\C.BIN;1");
    EXPECT_EQ(starts(), (std::vector<std::string>{start_of(dir.extent), start_of(sub.extent)}));
    EXPECT_EQ(word(g, k_record), c.extent);
    EXPECT_EQ(word(g, k_record + 4), 5000u);
    ASSERT_EQ(entries(g), 4u);
    EXPECT_EQ(slot_name(g, 2), "SUB");
    EXPECT_EQ(word(g, k_sums + 8), sum_of("DIR1"));
    EXPECT_EQ(slot_name(g, 3), "C.BIN;1");
    EXPECT_EQ(word(g, k_sums + 12), sum_of("DIR1") + sum_of("SUB"));
}

TEST_F(FileSystem, SevenDirectoriesAndAFileAreAcceptedAnEighthIsTooDeep) {
    Snapshot g = lookup("\\D1\\D2\\D3\\D4\\D5\\D6\\D7\\E.BIN;1");
    EXPECT_EQ(g.cpu.gpr[2], k_record);
    EXPECT_EQ(word(g, k_record), find(std::string(k_deep7) + "/E.BIN;1").extent);
    EXPECT_EQ(word(g, k_record + 4), 8u);
    EXPECT_EQ(entries(g), 8u);

    g = lookup("\\D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\F.BIN;1");
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(word(g, k_record), 0xEEEEEEEEu);
    EXPECT_EQ(count_of("print 800378f8"), 8u) << "the eighth directory is found first";
    EXPECT_EQ(log_.back(), "print 8003794c \\D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\F.BIN;1");
    EXPECT_EQ(entries(g), 8u);
}

TEST_F(FileSystem, FailedLookups) {
    struct Case {
        std::string path;
        u32 result, message;
        size_t reads;
        u32 entries;
    };
    const Case cases[] = {
        {"A.BIN;1", 0, k_no_backslash, 0, 0},
        {"\\ZERO.BIN;1", 0, k_no_file, 2, 0},   // a size of 0 is not found
        {"\\A.BIN", 0, k_no_file, 2, 0},        // the version suffix is part of the name
        {"\\NONE.BIN;1", 0, k_no_file, 2, 0},
        {"\\NODIR\\A.BIN;1", 0xFFFFFFFFu, k_no_directory, 2, 0},
        {"\\DIR1\\NODIR\\A.BIN;1", 0xFFFFFFFFu, k_no_directory, 3, 1},  // DIR1 stays in the cache
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const Snapshot g = lookup(k.path);
        EXPECT_EQ(g.cpu.gpr[2], k.result);
        char m[320];
        std::snprintf(m, sizeof m, "print %08x %s", k.message, k.path.c_str());
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.back(), m);
        EXPECT_EQ(starts().size(), k.reads);
        EXPECT_EQ(word(g, k_record), 0xEEEEEEEEu) << "the record is written only on success";
        EXPECT_EQ(entries(g), k.entries);
        EXPECT_EQ(filled(g), k.entries) << "a failed first lookup of a file leaves the flag 0";
        EXPECT_EQ(word(g, k_root_known), k.reads ? 1u : 0u);
    }
}

TEST_F(FileSystem, AnEntryWithAnotherParentSumIsNotTaken) {
    carry(lookup("\\DIR1\\B.BIN;1"));
    const Snapshot g = lookup("\\B.BIN;1");
    EXPECT_EQ(g.cpu.gpr[2], 0u) << "the root has no B.BIN";
    EXPECT_EQ(starts(), std::vector<std::string>{start_of(root_extent())}) << "searched on the disc";
    EXPECT_EQ(log_.back(), "print 800378c8 \\B.BIN;1");
}

TEST_F(FileSystem, PathSumsOfFourAndFiveByteNames) {
    EXPECT_EQ(sum_of("ABCDE"), 0x44434241u + 0x45u);
    carry(lookup("\\ABCD\\H.BIN;1"));
    const Snapshot g = lookup("\\ABCDE\\G.BIN;1");
    EXPECT_EQ(word(g, k_record), find("ABCDE/G.BIN;1").extent);
    ASSERT_EQ(entries(g), 4u);
    EXPECT_EQ(word(g, k_sums + 4), 0x44434241u) << "H.BIN under ABCD";
    EXPECT_EQ(slot_name(g, 3), "G.BIN;1");
    EXPECT_EQ(word(g, k_sums + 12), 0x44434241u + 0x45u);
    EXPECT_EQ(count_of("start"), 2u) << "the root read once more for ABCDE, then ABCDE";
}

// ---- The directory walk ----

TEST_F(FileSystem, WalkFindsRecordsInEitherSectorAndGivesTheirSizesAndSectors) {
    const FileSystemRecord many = find("MANY");
    ASSERT_EQ(many.size, 4096u) << "a directory of two sectors";
    const std::vector<FileSystemRecord> rs = records(many.extent, many.size);
    const FileSystemRecord* second = nullptr;
    for (const FileSystemRecord& r : rs)
        if (r.sector == 1) {
            second = &r;
            break;
        }
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->offset, 0u);
    const FileSystemRecord big = find("BIG.BIN;1"), odd = find("ODD.BIN;1"), root = find("MANY/\x01");
    struct Case {
        std::string name;
        u32 dir, sectors;
        u32 size, extent, length;
        size_t reads;
    };
    const u32 r = root_extent();
    const Case cases[] = {
        {second->id, many.extent, 2, 16, second->extent, 0, 2},
        {"BIG.BIN;1", r, 1, 0x1000, big.extent, 2, 1},
        {"ODD.BIN;1", r, 1, 0x7FF, odd.extent, 0, 1},
        {"", many.extent, 2, 4096, many.extent, 2, 1},    // "." copies to ""
        {"\x01", many.extent, 2, 2048, root.extent, 1, 1},  // ".." to "\x01"
        {"ZERO.BIN;1", r, 1, 0, find("ZERO.BIN;1").extent, 0, 1},  // found, and 0 like a miss
        {"ODD.BIN", r, 1, 0, r, 1, 1},
        {"ODD.BIN;2", r, 1, 0, r, 1, 1},
        {"NONE", many.extent, 2, 0, many.extent, 2, 2},
        {"A.BIN;1", r, 0, 0, r, 0, 0},  // no sectors: nothing read
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Snapshot g = twice(k_walk, [&] {
            psx_write_word(k_words, k.dir);
            psx_write_word(k_words + 4, k.sectors);
            put_string(k_name, k.name);
            cpu.gpr[4] = k_words;
            cpu.gpr[5] = k_words + 4;
            cpu.gpr[6] = k_name;
        });
        EXPECT_EQ(g.cpu.gpr[2], k.size);
        EXPECT_EQ(word(g, k_words), k.extent);
        EXPECT_EQ(word(g, k_words + 4), k.length);
        std::vector<std::string> want;
        for (size_t i = 0; i < k.reads; ++i) want.push_back(start_of(k.dir + static_cast<u32>(i)));
        EXPECT_EQ(starts(), want);
        for (u32 s = 16; s <= 23; ++s) EXPECT_EQ(g.cpu.gpr[s], 0x00100000u + 0x100u * s);
    }
}

// An identifier of 200 bytes overruns the 16-byte copy into the saved registers and the caller's
// frame: both runs overwrite alike and return through the ra the identifier left.
TEST_F(FileSystem, ATwoHundredByteIdentifierOverwritesTheFrameAlike) {
    const FileSystemRecord dir = find("DIR1");
    std::vector<u8> id(200);
    for (u32 i = 0; i < 200; ++i) id[i] = static_cast<u8>('A' + i % 26);
    auto put32 = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; ++i) id[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put32(0x44 - 0x10, k_return);  // the saved ra
    put32(0x50 - 0x10, k_name);    // the name, saved in the caller's area
    const u32 at = 2048 * dir.extent;
    for (u32 i = 0; i < 2048; ++i) put_disc_byte(at + i, 0);
    const u32 length = 33 + 200 + 1;
    put_disc_byte(at, static_cast<u8>(length));
    put_disc_byte(at + 2, 0x33);
    put_disc_byte(at + 10, 0x44);
    put_disc_byte(at + 32, 200);
    for (u32 i = 0; i < 200; ++i) put_disc_byte(at + 33 + i, id[i]);
    const Snapshot g = twice(k_walk, [&] {
        psx_write_word(k_words, dir.extent);
        psx_write_word(k_words + 4, 1);
        put_string(k_name, "NOPE");
        cpu.gpr[4] = k_words;
        cpu.gpr[5] = k_words + 4;
        cpu.gpr[6] = k_name;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    u32 s0;
    std::memcpy(&s0, id.data() + 0x10, 4);
    EXPECT_EQ(g.cpu.gpr[16], s0) << "s0 restored from the identifier's bytes";
    const u32 frame = k_sp - 0x48;
    EXPECT_EQ(g.ram[(frame + 0x10 + 199) & g_psx_ram_mask], id[199]);
    EXPECT_EQ(g.ram[(frame + 0x10 + 200) & g_psx_ram_mask], 0u) << "the copy's end mark";
}

// ---- The name compare and the cache insert ----

TEST_F(FileSystem, NameCompareCases) {
    struct Case {
        std::string a, b;
        u32 result;
    };
    const Case cases[] = {
        {"A.BIN;1", "A.BIN;1", 1}, {"", "", 1},           {"ABCDEFGH", "ABCDEFGH", 1},
        {"A.BIN;1", "A.BIN;2", 0}, {"ABCDEFGH", "ABCDEFGX", 0}, {"ABCD", "ABCDE", 0},
        {"XBCDE", "ABCDE", 0},     {"ABC", "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a + " / " + k.b);
        const Snapshot g = twice(k_compare, [&] {
            put_string(k_name, k.a);
            put_string(k_name + 0x20, k.b);
            cpu.gpr[4] = k_name;
            cpu.gpr[5] = k_name + 0x20;
        });
        EXPECT_EQ(g.cpu.gpr[2], k.result);
    }
}

// Names of 0, 3, 4, 5 and 15 bytes: the word and byte copies show in the cycles (the string length
// stood in, so that only the insert's blocks count).
TEST_F(FileSystem, InsertCopiesWholeWordsThenBytesAndAZero) {
    stand_in(k_strlen, [](CPUState& c) { c.gpr[2] = static_cast<u32>(guest_string(c.gpr[4]).size()); });
    for (const auto& [length, words, bytes] :
         {std::tuple{0u, 0u, 0u}, {3u, 0u, 3u}, {4u, 1u, 0u}, {5u, 1u, 1u}, {15u, 3u, 3u}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string("ABCDEFGHIJKLMNO").substr(0, length);
        const Snapshot g = twice(k_insert, [&] {
            for (u32 i = 0; i < 16; ++i) psx_write_byte(k_names + i, 0xAA);
            put_string(k_name, name);
            psx_write_word(k_words, 1234);
            psx_write_word(k_words + 4, 56);
            cpu.gpr[4] = k_name;
            cpu.gpr[5] = k_words;
            cpu.gpr[6] = 0x12345678u;
        });
        const u64 cycles = 13 + 4 + (words ? 9 * words + 1 : 0) + 4 + (bytes ? 1 + 8 * bytes : 0) + 38 + 17;
        EXPECT_EQ(g.cycles, cycles);
        EXPECT_EQ(slot_name(g, 0), name);
        EXPECT_EQ(g.ram[(k_names + length + 1) & g_psx_ram_mask], length == 15 ? 0u : 0xAAu) << "one zero byte after";
        EXPECT_EQ(word(g, k_locations), 1234u);
        EXPECT_EQ(word(g, k_locations + 4), 56u);
        EXPECT_EQ(word(g, k_sums), 0x12345678u);
        EXPECT_EQ(word(g, k_next_name), k_names + 16);
    }
}

// The 127th insert leaves the next name slot at the last one; the 128th fills it and points all
// three back to the tables' starts. An insert from the next location slot itself keeps its words.
TEST_F(FileSystem, TheHundredTwentyEighthInsertWrapsTheSlots) {
    for (u32 filled_slots : {126u, 127u}) {
        SCOPED_TRACE(filled_slots);
        const u32 location = k_locations + 8 * filled_slots;
        const Snapshot g = twice(k_insert, [&] {
            psx_write_word(k_next_name, k_names + 16 * filled_slots);
            psx_write_word(k_next_location, location);
            psx_write_word(k_next_sum, k_sums + 4 * filled_slots);
            put_string(k_name, "LAST.BIN;1");
            psx_write_word(location, 77);
            psx_write_word(location + 4, 88);
            cpu.gpr[4] = k_name;
            cpu.gpr[5] = location;
            cpu.gpr[6] = 9;
        });
        EXPECT_EQ(slot_name(g, filled_slots), "LAST.BIN;1");
        EXPECT_EQ(word(g, location), 77u);
        EXPECT_EQ(word(g, location + 4), 88u);
        EXPECT_EQ(word(g, k_sums + 4 * filled_slots), 9u);
        if (filled_slots == 126) {
            EXPECT_EQ(word(g, k_next_name), k_last_name);
            EXPECT_EQ(word(g, k_next_location), location + 8);
            EXPECT_EQ(word(g, k_next_sum), k_sums + 4 * 127);
        } else {
            EXPECT_EQ(word(g, k_next_name), k_names);
            EXPECT_EQ(word(g, k_next_location), k_locations);
            EXPECT_EQ(word(g, k_next_sum), k_sums);
        }
    }
}

}  // namespace file_system_test
