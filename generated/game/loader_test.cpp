// The disc path builder, the whole-file loader and its read callbacks: their block tables against
// the generated code and the game tables, then each routine generated and interpreted from one
// snapshot on a fake disc layer: the file lookup answers from a table of files, the sector read
// copies sectors of a data track built by the disc tool and completes at once by running the installed
// callback as a nested guest call, the position routine writes the BCD minute, second and sector
// of n + 150, and the prints, waits and recovery calls are logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/testdata/loader_blocks.h"
#include "tools/discimage/disc_image.h"

// One entry for each generated function, its address in bare hex so that the token can be pasted
// both into a function name and into a number: 80037980 gives R_func_80037980 and 0x80037980u. The
// declarations and the address table below both expand this list, so an address added here reaches
// both.
#define LOADER_FUNCTIONS(X) \
    X(80037980) X(80037984) X(800379B8) X(800379E8) X(800379F0) X(80037A10) X(80037A1C) X(80037A20) \
    X(80037A24) X(80037A4C) X(80037A58) X(80037A80) X(80037A94) X(80037AB0) X(80037AE4) X(80037AF4) \
    X(80037B14) X(80037B48) X(80037B4C) X(80037B78) X(80037B94) X(80037B98) X(80037BAC) X(80037BB0) \
    X(80037BBC) X(80037BDC) X(80037C0C) X(80037C18) X(80037CA0) \
    X(80037CC4) X(80037CD4) X(80037D04) X(80037D08) X(80037D10) X(80037D2C) X(80037D34) X(80037D58) \
    X(80037D64) X(80037D68) X(80037D98) X(80037D9C) X(80037DA4) X(80037DC8) X(80037DF8) X(80037E28) \
    X(80037E2C) X(80037E40) X(80037E58) X(80037E8C) X(80037EBC) X(80037EEC) X(80037F1C) X(80037F38) \
    X(80037F4C) X(80037F50) X(80037F70) X(80037F7C) X(80037F9C) X(80037FAC) X(80037FDC) X(80037FE0) \
    X(80037FE8) X(8003800C) X(80038010) X(80038018) X(80038028) X(80038038) X(8003803C) X(8003806C) \
    X(80038084) X(8003809C) X(800380B8) X(800380CC) X(800380F8) X(800380FC) X(80038108)
#define LOADER_DECLARE_FN(a) void R_func_##a(CPUState*);
// Declared at global scope, before the namespace opens, because a declaration inside the namespace
// would name different functions and not link to the generated ones.
LOADER_FUNCTIONS(LOADER_DECLARE_FN)
#undef LOADER_DECLARE_FN

namespace whole_file_loader_test {

using game_test::Snapshot;

// Pairs each guest address with its generated function; both block table tests compare against it.
const block_tables::Recorded k_loader_recorded = {
#define LOADER_ENTRY(a) {0x##a##u, R_func_##a},
    LOADER_FUNCTIONS(LOADER_ENTRY)
#undef LOADER_ENTRY
};

TEST(LoaderBlocks, EachFunctionHasItsRowsAndOneCodeRange) {
    block_tables::check_rows(loader_blocks::k_functions, k_loader_recorded);
}

TEST(LoaderBlocks, EveryBlockSlicesChargesStoresAndLeavesAsItsTableSays) {
    block_tables::check_blocks(loader_blocks::k_functions, k_loader_recorded, {0x10u});  // the callbacks' ra
}

constexpr u32 k_builder = 0x80037980u, k_loader = 0x80037A94u, k_whole_cb = 0x80038084u, k_sector_cb = 0x80038108u;
// The loader's state words. k_sector_buffer holds exactly one 2,048-byte sector: 0x800393E8 +
// 0x800 is 0x80039BE8, which is k_dest, so a byte written past the buffer lands in the destination
// pointer.
constexpr u32 k_dest = 0x80039BE8u, k_count = 0x80039BECu, k_busy = 0x80039BF0u, k_pos = 0x80039BF4u,
              k_prev = 0x80039BF8u, k_sector_buffer = 0x800393E8u, k_cb_word = 0x8002F70Cu;
constexpr u32 k_print = 0x80017398u, k_lookup = 0x80038B0Cu, k_to_pos = 0x8001C648u, k_install = 0x8001AEB0u,
              k_start = 0x8001AA90u, k_recover = 0x8001C608u, k_other_recover = 0x800186A8u, k_vblank = 0x80017628u,
              k_alloc = 0x80038288u, k_release = 0x800384DCu;
// k_event_return is the ra handed to a callback run from inside the sector read, which keeps that
// nested call's end apart from the end of the routine under test.
constexpr u32 k_gp = 0x8003739Cu, k_sp = 0x801FFF00u, k_event_return = 0x80001F40u;
constexpr u32 k_name = 0x80100000u, k_buffer = 0x80110000u, k_size_word = 0x80104000u, k_heap_block = 0x80120000u;
// Sector 24 is 24 + 150 = 174 sectors from the start of the disc's time count, so its position is
// minute 0, second 2, sector 24. The cases that write k_pos by hand use those three BCD bytes.
constexpr u32 k_first_sector = 24, k_old_callback = 0x8001AD00u;

// The test's disc: a data track with one file of each size the cases load, its contents a pattern.
const HalcyneV4::DiscDataTrack& loader_disc() {
    // Built on first use and then shared by all the cases, so a file keeps its sector from one run
    // to the next.
    static const HalcyneV4::DiscDataTrack track = [] {
        HalcyneV4::DiscImageSpec spec;
        for (u32 size : {0u, 1u, 2047u, 2048u, 5000u, 3u, 100u, 4096u, 2100u}) {
            std::vector<u8> bytes(size);
            // i * 7 alone repeats every 256 bytes and would make all sectors of a file alike; the
            // (i >> 11) * 13 term shifts each sector, so a read of the wrong one shows. In the
            // 5,000-byte file byte 0 is 136 and byte 2048 is 149.
            for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>((i * 7u + size + (i >> 11) * 13u) & 0xFFu);
            spec.files.push_back({"F" + std::to_string(size) + ".BIN", bytes});
        }
        return HalcyneV4::disc_build_data_track(spec);
    }();
    return track;
}

// The user byte `offset` of the track's Form 1 data (0 past its end).
u8 loader_disc_byte(u32 offset) {
    const std::vector<u8>& raw = loader_disc().raw;
    // Each raw sector is 2,352 bytes, with 24 bytes of sync, header and subheader before its 2,048
    // user bytes. Offset 2048 therefore maps to 2352 + 24 = 2376.
    const size_t at = static_cast<size_t>(offset / 2048) * 2352 + 24 + offset % 2048;
    return at < raw.size() ? raw[at] : 0;
}

// The first sector of the file of `size` bytes.
u32 loader_file_sector(u32 size) {
    // A size that loader_disc does not list ends up as sector 0, so a new case has to add its size
    // to that list first.
    for (const HalcyneV4::DiscFileExtent& f : loader_disc().files)
        if (f.iso_path == "F" + std::to_string(size) + ".BIN") return f.lba;
    return 0;
}

// The fake disc layer and its log, host state reset by each run's setup.
class WholeFileLoader : public game_test::GameTest {
protected:
    // What the lookup reports on a hit: it stores the sector and then the size as two consecutive
    // words at a0.
    struct File {
        u32 sector, size;
    };
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_lookup, [this](CPUState& c) {
            const std::string path = guest_string(c.gpr[5]);
            note("lookup %s", path);
            // Scripted misses come before the file table and alternate the two failure answers by
            // the parity of the count left. With misses_ at 2 the first lookup answers 0, the
            // second -1, and the third reaches the table.
            if (misses_ > 0) {
                c.gpr[2] = (misses_-- & 1) ? 0xFFFFFFFFu : 0u;
                return;
            }
            auto it = files_.find(path);
            if (it == files_.end()) {
                c.gpr[2] = 0;
                return;
            }
            psx_write_word(c.gpr[4], it->second.sector);
            psx_write_word(c.gpr[4] + 4, it->second.size);
            c.gpr[2] = 1;
        });
        stand_in(k_to_pos, [this](CPUState& c) {
            // The 150 added here is taken off again in start(), so a position survives the round
            // trip. Sector 24 gives 174, written as bytes 00 02 24 in BCD.
            const u32 n = c.gpr[4] + 150;
            auto bcd = [](u32 v) { return static_cast<u8>((v / 10) << 4 | v % 10); };
            psx_write_byte(c.gpr[5], bcd(n / 75 / 60));
            psx_write_byte(c.gpr[5] + 1, bcd(n / 75 % 60));
            psx_write_byte(c.gpr[5] + 2, bcd(n % 75));
            note("position %u", c.gpr[4]);
        });
        stand_in(k_install, [this](CPUState& c) {
            // The previous callback is read before the word is overwritten and goes back in v0;
            // the loader depends on that answer to restore the old callback when its read is done.
            c.gpr[2] = psx_read_word(k_cb_word);
            psx_write_word(k_cb_word, c.gpr[4]);
            note("install %08x", c.gpr[4]);
        });
        stand_in(k_start, [this](CPUState& c) { start(c); });
        // Three argument registers are logged whatever the message uses, so the later ones may
        // hold leftovers. Tests that care only about the message or its first argument compare a
        // prefix of the line.
        stand_in(k_print, [this](CPUState& c) { note("print %08x %08x %08x", c.gpr[4], c.gpr[5], c.gpr[6]); });
        stand_in(k_recover, [this](CPUState&) { note("recover"); });
        stand_in(k_other_recover, [this](CPUState& c) { note("recover2 %u", c.gpr[4]); });
        stand_in(k_vblank, [this](CPUState& c) { note("vblank %u", c.gpr[4]); });
        stand_in(k_alloc, [this](CPUState& c) {
            note("alloc %u", c.gpr[4]);
            c.gpr[2] = alloc_answer_;
        });
        stand_in(k_release, [this](CPUState& c) { note("release %08x", c.gpr[4]); });
    }

    static std::string guest_string(u32 at) {
        std::string s;
        // Stops only at a zero byte, so the guest string must be terminated.
        for (u8 b; (b = static_cast<u8>(psx_read_byte(at))) != 0; ++at) s.push_back(static_cast<char>(b));
        return s;
    }
    template <typename... A>
    void note(const char* f, A... a) {
        char buf[256];
        std::snprintf(buf, sizeof buf, f, a...);
        log_.push_back(buf);
    }
    // A std::string cannot go through snprintf's variable arguments. This overload wins over the
    // template for a string argument and passes its characters on.
    void note(const char* f, const std::string& s) { note(f, s.c_str()); }

    // The sector read: refused or started as scripted; a started read copies its sectors and
    // completes with the next scripted status (2 when none is left).
    void start(CPUState& c) {
        const u32 count = c.gpr[5], buffer = c.gpr[6];
        auto from_bcd = [](u32 b) { return (b >> 4) * 10 + (b & 15); };
        const u32 p = c.gpr[4];
        // Undoes the position routine: bytes 00 02 24 give (0 * 60 + 2) * 75 + 24 - 150 = 24.
        const u32 sector = (from_bcd(psx_read_byte(p)) * 60 + from_bcd(psx_read_byte(p + 1))) * 75 +
                           from_bcd(psx_read_byte(p + 2)) - 150;
        note("start %u sectors at %u into %08x", count, sector, buffer);
        u32 answer = 1;
        // Each scripted answer is used once, in order, and restarts made by a callback draw from
        // the same list. Once it is empty, reads are accepted.
        if (!start_answers_.empty()) {
            answer = start_answers_.front();
            start_answers_.erase(start_answers_.begin());
        }
        // The answer is tested as signed, so both 0 and 0xFFFFFFFF refuse the read: nothing is
        // copied and no callback runs. With complete_ off, an accepted read also stops here.
        if (static_cast<int32_t>(answer) > 0 && complete_) {
            for (u32 i = 0; i < 2048 * count; ++i) psx_write_byte(buffer + i, loader_disc_byte(2048 * sector + i));
            u32 status = 2;
            if (!statuses_.empty()) {
                status = statuses_.front();
                statuses_.erase(statuses_.begin());
            }
            // The callback runs before the start call returns to the guest, so any wait that
            // follows finds the read already finished.
            complete(status);
        }
        c.gpr[2] = answer;
    }
    // The completion: the installed callback as a nested guest call, the registers kept around it.
    void complete(u32 status) {
        // The read is a plain call to the guest code that made it, so the callback's register
        // changes must not leak into the caller. Only the general registers, hi and lo are put
        // back; the rest of the CPU state stays as the callback left it.
        const CPUState saved = cpu;
        cpu.gpr[4] = status;
        cpu.gpr[31] = k_event_return;
        u32 loads = 0;
        // The callback is taken from the installed word at this moment and runs on the same engine
        // as the outer run, which is why generated_ has to be set before the run starts.
        advance(generated_, psx_read_word(k_cb_word), k_event_return, loads);
        std::memcpy(cpu.gpr, saved.gpr, sizeof cpu.gpr);
        cpu.hi = saved.hi;
        cpu.lo = saved.lo;
        // Interpreted runs only: the range of the game text is marked dirty again after the nested
        // call. The mask turns the 0x80000000-based address into a physical one.
        if (!generated_) dirty_ram_span_set(game_test::k_text & 0x1FFFFFFFu, (game_test::k_text & 0x1FFFFFFFu) + game_test::k_text_size);
    }

    // Both runs from one snapshot, each with the fake layer reset by `script`; the logs must match.
    Snapshot twice(u32 at, const std::function<void()>& setup, u32 stop = k_return) {
        auto run_one = [&](bool generated) {
            // Scripts are consumed as a run goes on, so they are reset inside the snapshot setup
            // for both runs. The defaults come first, then the case's setup overrides them; setup
            // runs twice and must produce the same state each time.
            fresh([&] {
                log_.clear();
                files_.clear();
                misses_ = 0;
                start_answers_.clear();
                statuses_.clear();
                complete_ = true;
                alloc_answer_ = k_heap_block;
                cpu.gpr[28] = k_gp;
                cpu.gpr[29] = k_sp;
                psx_write_word(k_cb_word, k_old_callback);
                setup();
            });
            generated_ = generated;
            return run(generated, at, stop);
        };
        const Snapshot g = run_one(true);
        // Copied now because the second run clears log_. After twice() returns, log_ holds the
        // interpreted run's calls, and those are what the tests inspect.
        const std::vector<std::string> g_log = log_;
        const Snapshot in = run_one(false);
        expect_same(g, in);
        EXPECT_EQ(g_log, log_) << "the fake layer saw the same calls";
        return g;
    }

    // A loader call: a0 the name, a1 the size word, a2 the buffer.
    Snapshot load(const char* name, u32 size_word, u32 buffer, const std::function<void()>& more = [] {}) {
        return twice(k_loader, [&] {
            // No terminator is written: the name ends at the zero that the snapshot's RAM already
            // holds there. The empty-name path cases rest on the same zero.
            for (u32 i = 0; name[i]; ++i) psx_write_byte(k_name + i, static_cast<u8>(name[i]));
            cpu.gpr[4] = k_name;
            cpu.gpr[5] = size_word;
            cpu.gpr[6] = buffer;
            more();
        });
    }
    static std::string bytes(const Snapshot& o, u32 at, u32 n) {
        // Reads the RAM saved in the snapshot, not live memory, which by now belongs to the
        // interpreted run.
        return std::string(reinterpret_cast<const char*>(o.ram.data() + (at & g_psx_ram_mask)), n);
    }
    static std::string disc_bytes(u32 sector, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; ++i) s.push_back(static_cast<char>(loader_disc_byte(2048 * sector + i)));
        return s;
    }
    size_t count_of(const std::string& prefix) const {
        size_t n = 0;
        // Matches by prefix, so "recover" also counts "recover2" lines. A count of 2 after two
        // recoveries thus shows that the second recovery routine was not called.
        for (const std::string& e : log_) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> log_;
    std::map<std::string, File> files_;
    int misses_ = 0;
    std::vector<u32> start_answers_, statuses_;
    bool complete_ = true, generated_ = true;
    u32 alloc_answer_ = k_heap_block;
};

// The path builder with the game's string routines, the warning logged.
TEST_F(WholeFileLoader, PathBuilderCases) {
    struct Case {
        std::string name;
        u32 flag;
        std::string path;
        size_t warnings;
    };
    const std::string long125(125, 'a'), long126(126, 'b'), long130(130, 'C');
    // A set flag adds the DATA directory. Bytes from 0x61 up lose 0x20 with no stop at z: 0x7B
    // becomes 0x5B and 0xE9 becomes 0xC9, while 0x60 and the digits stay. The literals are split
    // because a hex escape would swallow the digits after it. One warning is printed for each
    // character past 128: 126 letters make 1 + 126 + 2 = 129 and one warning, 130 make 133 and
    // five, and the path is still written whole.
    const Case cases[] = {
        {"\\mode.bin", 0, "\\MODE.BIN;1", 0},
        {"Mode", 1, "\\DATA\\MODE;1", 0},
        {"", 0, "\\;1", 0},
        {"", 1, "\\DATA\\;1", 0},
        {"az{\xE9" "09AZ`", 0, "\\AZ[\xC9" "09AZ`;1", 0},
        {long125, 0, "\\" + std::string(125, 'A') + ";1", 0},
        {long126, 0, "\\" + std::string(126, 'B') + ";1", 1},
        {long130, 0, "\\" + long130 + ";1", 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.size());
        const u32 dest = 0x80108000u;
        const Snapshot g = twice(k_builder, [&] {
            for (u32 i = 0; i < k.name.size(); ++i) psx_write_byte(k_name + i, static_cast<u8>(k.name[i]));
            cpu.gpr[4] = dest;
            cpu.gpr[5] = k_name;
            cpu.gpr[6] = k.flag;
        });
        EXPECT_EQ(g.cpu.gpr[2], dest);
        // One byte more than the path is compared, so the terminator is checked too.
        EXPECT_EQ(bytes(g, dest, static_cast<u32>(k.path.size() + 1)), k.path + '\0');
        EXPECT_EQ(count_of("print"), k.warnings);
        for (const std::string& e : log_) {
            if (e.rfind("print", 0) == 0) {
                EXPECT_EQ(e, "print 800373b0 80100000 00000080");
            }
        }
        // A fresh run seeds register r with 0x00100000 + 0x100 * r, so s0 starts as 0x00101000.
        // Finding the seeds again proves that the saved registers were restored.
        for (u32 r = 16; r <= 21; ++r) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << "s" << r - 16 << " kept";
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

// An empty name, flag 0, the string routines stood in: the builder's own blocks cost 64 cycles.
TEST_F(WholeFileLoader, PathBuilderChargesSixtyFourCyclesForAnEmptyName) {
    auto put = [](u32 at, const std::string& s) {
        for (u32 i = 0; i <= s.size(); ++i) psx_write_byte(at + i, i < s.size() ? static_cast<u8>(s[i]) : 0);
    };
    // Host versions of the copy, append and length routines, so the cycle count is left with the
    // builder's own blocks. They capture put by reference and may be called only while this test
    // body runs.
    stand_in(0x8001C5B8u, [&](CPUState& c) { put(c.gpr[4], guest_string(c.gpr[5])); });
    stand_in(0x8001C438u, [&](CPUState& c) { put(c.gpr[4], guest_string(c.gpr[4]) + guest_string(c.gpr[5])); });
    stand_in(0x8001C4F8u, [&](CPUState& c) { c.gpr[2] = static_cast<u32>(guest_string(c.gpr[4]).size()); });
    const Snapshot g = twice(k_builder, [&] {
        cpu.gpr[4] = 0x80108000u;
        cpu.gpr[5] = k_name;
        cpu.gpr[6] = 0;
    });
    EXPECT_EQ(g.cycles, 64u);
    // The explicit length 4 keeps the terminator in the expected string.
    EXPECT_EQ(bytes(g, 0x80108000u, 4), std::string("\\;1\0", 4));
}

// Files of 0, 1, 2,047, 2,048 and 5,000 bytes, into the caller's buffer (the size word given) and
// into one the loader allocates (no size word).
TEST_F(WholeFileLoader, LoadsFilesOfEverySizeIntoAGivenOrAllocatedBuffer) {
    for (u32 size : {0u, 1u, 2047u, 2048u, 5000u})
        for (bool given : {true, false}) {
            SCOPED_TRACE(testing::Message() << size << (given ? " given" : " allocated"));
            const u32 buffer = given ? k_buffer : k_heap_block, first = loader_file_sector(size);
            const Snapshot g = load("data.bin", given ? k_size_word : 0, given ? k_buffer : 0, [&] {
                files_["\\DATA.BIN;1"] = {first, size};
                // A marker that shows whether the size word was written: it must survive when the
                // loader is given no size word.
                psx_write_word(k_size_word, 0xEEEEEEEEu);
                // Guard bytes just past the file. The loader ends the data with one zero, so the
                // first guard turns to 0 and the next must stay 0xAA; a whole-sector tail copied
                // straight into the buffer would wipe them.
                for (u32 i = 0; i < 8; ++i) psx_write_byte(buffer + size + i, 0xAA);
            });
            EXPECT_EQ(g.cpu.gpr[2], buffer);
            EXPECT_EQ(bytes(g, buffer, size), disc_bytes(first, size));
            EXPECT_EQ(g.ram[(buffer + size) & g_psx_ram_mask], 0u) << "the byte after the file";
            EXPECT_EQ(g.ram[(buffer + size + 1) & g_psx_ram_mask], 0xAAu) << "and nothing further";
            EXPECT_EQ(word(g, k_size_word), given ? size : 0xEEEEEEEEu);
            EXPECT_EQ(count_of("alloc"), given ? 0u : 1u);
            if (!given) {
                // The allocation asks for one byte more than the file, for the closing zero. The
                // fixed index also pins it as the third logged call.
                EXPECT_EQ(log_[2], "alloc " + std::to_string(size + 1));
            }
            std::vector<std::string> starts;
            for (const std::string& e : log_)
                if (e.rfind("start", 0) == 0) starts.push_back(e);
            char a[80], b[80];
            std::snprintf(a, sizeof a, "start %u sectors at %u into %08x", size >> 11, first, buffer);
            std::snprintf(b, sizeof b, "start 1 sectors at %u into %08x", first + (size >> 11), k_sector_buffer);
            // Whole sectors go straight to the buffer and a remainder goes through the sector
            // buffer. For 5,000 bytes that is 2 sectors at first, then 1 at first + 2 for the last
            // 904 bytes. 2,048 bytes need no second read, while an empty file still reads one
            // sector.
            std::vector<std::string> want;
            if (size >> 11) want.push_back(a);
            if (size % 2048) want.push_back(b);
            if (size == 0) want.push_back(b);
            EXPECT_EQ(starts, want);
            EXPECT_EQ(word(g, k_busy), 0u);
            EXPECT_EQ(word(g, k_cb_word), k_old_callback) << "the callback before the loader is back";
            // The count stays at the number of whole sectors; the one-sector tail read does not
            // change it.
            EXPECT_EQ(word(g, k_count), size >> 11);
            for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(g.cpu.gpr[r], 0x00100000u + 0x100u * r) << "s" << r - 16;
            EXPECT_EQ(g.cpu.gpr[30], 0x00101E00u) << "fp";
            EXPECT_EQ(g.cpu.gpr[29], k_sp);
            if (size == 5000) {
                EXPECT_EQ(word(g, k_dest), buffer + 4096) << "the tail copy leaves the pointer at the leftover";
                u8 msf[3];
                HalcyneV4::disc_lba_to_bcd_msf(first + 2, msf);
                // The position is three bytes, lowest address first in the word, so the fourth
                // byte is masked off.
                EXPECT_EQ(word(g, k_pos) & 0xFFFFFFu, msf[0] | msf[1] << 8 | msf[2] << 16u) << "the sector after the whole ones";
            }
        }
}

TEST_F(WholeFileLoader, FindsTheFileAtTheThirdLookup) {
    const Snapshot g = load("x", k_size_word, k_buffer, [&] {
        files_["\\X;1"] = {loader_file_sector(3), 3};
        misses_ = 2;
    });
    EXPECT_EQ(g.cpu.gpr[2], k_buffer);
    // Each failed attempt logs eight lines, so two misses fill entries 0 to 15 and the successful
    // lookup is entry 16. The check also keeps the copy below from running past the log's end.
    ASSERT_GE(log_.size(), 17u);
    const std::vector<std::string> head(log_.begin(), log_.begin() + 17);
    // The path is built in the loader's own stack frame: the frame is 0xC0 bytes and the string
    // starts 0x18 into it, at 0x801FFE58.
    const u32 path = k_sp - 0xC0 + 0x18;
    char m1[64], m2[64], m3[64], m4[64];
    std::snprintf(m1, sizeof m1, "print 800373f0 %08x 00000001", path);
    std::snprintf(m2, sizeof m2, "print 80037418 %08x", 0u);
    std::snprintf(m3, sizeof m3, "print 800373f0 %08x 00000002", path);
    std::snprintf(m4, sizeof m4, "print 80037418 %08x", 0xFFFFFFFFu);
    EXPECT_EQ(head[0], "lookup \\X;1");
    EXPECT_EQ(head[1], m1);
    EXPECT_EQ(head[2].substr(0, 23), m2) << "the first miss answered 0";
    EXPECT_EQ(head[3], "recover");
    EXPECT_EQ(head[4], "recover2 0");
    EXPECT_EQ(head[5], "vblank 0");
    EXPECT_EQ(head[7], "vblank 0");
    EXPECT_EQ(head[8], "lookup \\X;1");
    EXPECT_EQ(head[9], m3);
    EXPECT_EQ(head[10].substr(0, 23), m4) << "the second -1";
    EXPECT_EQ(head[16], "lookup \\X;1");
    EXPECT_EQ(count_of("print 80037424"), 0u);
}

TEST_F(WholeFileLoader, GivesUpAfterThirtyTwoLookups) {
    // With no file registered, every lookup answers 0. The buffer is 0 as well, so the absence of
    // an allocation below shows that the loader gives up before it asks for memory.
    const Snapshot g = load("missing", k_size_word, 0, [&] { psx_write_word(k_size_word, 0xEEEEEEEEu); });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(word(g, k_size_word), 0u) << "size 0 handed out";
    EXPECT_EQ(count_of("lookup"), 32u);
    EXPECT_EQ(count_of("print 800373f0") + count_of("print 80037418"), 64u);
    char last[64];
    // The last message prints 0x21, or 33: the attempt counter has already moved one past the 32nd
    // lookup.
    std::snprintf(last, sizeof last, "print 80037424 %08x 00000021", k_sp - 0xC0 + 0x18);
    EXPECT_EQ(log_.back(), last);
    EXPECT_EQ(count_of("alloc") + count_of("release") + count_of("start"), 0u);
    EXPECT_EQ(g.cpu.gpr[29], k_sp);
}

TEST_F(WholeFileLoader, NoBufferMeansResultZeroAndNoRead) {
    const Snapshot g = load("a", k_size_word, 0, [&] {
        files_["\\A;1"] = {loader_file_sector(100), 100};
        alloc_answer_ = 0;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    // The size is handed out even though the allocation failed, so a caller has to test the result
    // and not the size.
    EXPECT_EQ(word(g, k_size_word), 100u);
    EXPECT_EQ(count_of("start") + count_of("release"), 0u);
}

// The whole-sector start refused twice: two recoveries, each ending with its message; the
// previous callback is the one saved before the first start.
TEST_F(WholeFileLoader, RetriesARefusedStartWithoutLimit) {
    const Snapshot g = load("big", 0, k_buffer, [&] {
        files_["\\BIG;1"] = {loader_file_sector(4096), 4096};
        // Both refusal values are covered, 0 and then -1. The file is exactly two sectors, so no
        // tail read adds to the count of starts.
        start_answers_ = {0, 0xFFFFFFFFu, 1};
    });
    EXPECT_EQ(g.cpu.gpr[2], k_buffer);
    EXPECT_EQ(count_of("start"), 3u);
    EXPECT_EQ(count_of("print 8003744c"), 2u);
    EXPECT_EQ(count_of("recover"), 2u);
    EXPECT_EQ(count_of("vblank"), 4u);
    EXPECT_EQ(count_of("install"), 4u) << "three by the loader, one by the callback";
    // Each recovery installs the loader's callback again, and that install answers with the
    // loader's own callback. If this answer were saved, the completion would restore the loader's
    // callback in place of the old one.
    EXPECT_EQ(word(g, k_prev), k_old_callback);
    EXPECT_EQ(word(g, k_cb_word), k_old_callback);
    EXPECT_EQ(bytes(g, k_buffer, 4096), disc_bytes(loader_file_sector(4096), 4096));
    // The message comes last in each recovery: recover, two waits, the install, the message.
    size_t at = 0;
    while (log_[at].rfind("start", 0) != 0) ++at;
    EXPECT_EQ(log_[at + 1], "recover");
    EXPECT_EQ(log_[at + 4], "install 80038084");
    EXPECT_EQ(log_[at + 5].substr(0, 14), "print 8003744c");
}

// The tail start refused once: its message comes first.
TEST_F(WholeFileLoader, ARefusedTailStartPrintsFirst) {
    const Snapshot g = load("t", 0, k_buffer, [&] {
        files_["\\T;1"] = {loader_file_sector(2100), 2100};
        // 2,100 bytes are one whole sector, accepted, and a tail of 52 bytes, refused once and
        // then accepted.
        start_answers_ = {1, 0, 1};
    });
    EXPECT_EQ(bytes(g, k_buffer, 2100), disc_bytes(loader_file_sector(2100), 2100));
    // Stops at the second start in the log, which is the refused tail read; the entries after it
    // are its recovery.
    size_t at = 0, starts = 0;
    for (; at < log_.size(); ++at)
        if (log_[at].rfind("start", 0) == 0 && ++starts == 2) break;
    ASSERT_LT(at + 5, log_.size());
    EXPECT_EQ(log_[at + 1].substr(0, 14), "print 80037480");
    EXPECT_EQ(log_[at + 2], "recover");
    EXPECT_EQ(log_[at + 5], "install 80038108");
}

// The callbacks on their own, no completion after a restart.
TEST_F(WholeFileLoader, CallbacksEndOrRestartTheRead) {
    struct Case {
        u32 callback, status, answer;
        std::vector<std::string> want;
        u32 busy;
    };
    // Only the low byte of the status counts: 0x102 ends the read just as 2 does. An ending puts
    // back the saved callback and clears busy; any other status here starts the read again from
    // the saved state. A refused restart adds its own message before the one printed in both
    // cases.
    const Case cases[] = {
        {k_whole_cb, 0x102, 1, {"install 8002abcd"}, 0},
        {k_sector_cb, 2, 1, {"install 8002abcd"}, 0},
        {k_whole_cb, 5, 1, {"start 3 sectors at 24 into 80110000", "print 800375c4"}, 1},
        {k_whole_cb, 5, 0, {"start 3 sectors at 24 into 80110000", "print 80037584", "print 800375c4"}, 1},
        {k_sector_cb, 5, 1, {"start 3 sectors at 24 into 800393e8", "print 800375c4"}, 1},
        {k_sector_cb, 1, 0, {"start 3 sectors at 24 into 800393e8", "print 800375e4", "print 800375c4"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.callback << " status " << k.status);
        const Snapshot g = twice(k.callback, [&] {
            // A restart that completed would run the callback again inside itself; leaving it
            // pending lets the case see one pass alone.
            complete_ = false;
            start_answers_ = {k.answer};
            cpu.gpr[4] = k.status;
            psx_write_word(k_prev, 0x8002ABCDu);
            psx_write_word(k_busy, 1);
            psx_write_word(k_count, 3);
            psx_write_word(k_dest, k_buffer);
            psx_write_byte(k_pos, 0x00);
            psx_write_byte(k_pos + 1, 0x02);
            psx_write_byte(k_pos + 2, 0x24);  // 0:02:24, sector 24
        });
        std::vector<std::string> got;
        // Prints are cut to the message address, since their remaining arguments may be leftovers;
        // other lines are compared whole.
        for (const std::string& e : log_) got.push_back(e.rfind("print", 0) == 0 ? e.substr(0, 14) : e);
        EXPECT_EQ(got, k.want);
        EXPECT_EQ(word(g, k_busy), k.busy);
        // While the read is still pending the callback word must be untouched.
        EXPECT_EQ(word(g, k_cb_word), k.busy ? k_old_callback : 0x8002ABCDu);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

// Entered at the wait loops' resume points, the block before the loop does not run: v1 keeps the
// base it was given.
TEST_F(WholeFileLoader, ResumedWaitsSkipTheBlockBeforeThem) {
    for (u32 at : {0x80037D10u, 0x80037D14u, 0x80037DA4u, 0x80037DA8u}) {
        SCOPED_TRACE(testing::Message() << std::hex << at);
        // Each wait has its own exit: the first pair of entries leaves at 0x80037F50, the second
        // at 0x80038018.
        const u32 stop = at < 0x80037DA4u ? 0x80037F50u : 0x80038018u;
        const Snapshot g = twice(at, [&] { cpu.gpr[3] = 0x80050000u; }, stop);
        EXPECT_EQ(g.cpu.pc, stop);
        // The entries one word further on skip the instruction that loads v1 with 0x80040000, so
        // they keep the test's 0x80050000.
        EXPECT_EQ(g.cpu.gpr[3], at == 0x80037D14u || at == 0x80037DA8u ? 0x80050000u : 0x80040000u);
        EXPECT_EQ(g.cpu.gpr[5], k_sector_buffer);
    }
}

TEST_F(WholeFileLoader, DelaySlotEntriesRunTheirWordAndGoOn) {
    // 0x80037BAC allocates even with s6 set.
    Snapshot g = twice(0x80037BACu, [&] { cpu.gpr[21] = 99; }, 0x80037DC8u);
    // s5 holds the file size, so 99 asks for 100 bytes; the answer must arrive in s3, the buffer
    // register.
    EXPECT_EQ(log_, std::vector<std::string>{"alloc 100"});
    EXPECT_EQ(g.cpu.gpr[19], k_heap_block);
    // 0x80037D04 lowers a0 by 0x7EF8 and jumps to the tail start, which sets a0 again.
    g = twice(0x80037D04u, [&] { cpu.gpr[4] = 0x80040000u; }, 0x80037CC4u);
    EXPECT_EQ(g.cpu.pc, 0x80037CC4u);
    // a0 comes from the seeded s4, 0x00101400, less 0x640C. With 0x80040000 in s4 the same step
    // would give 0x80039BF4, which is k_pos.
    EXPECT_EQ(g.cpu.gpr[4], 0x00101400u - 0x640Cu);
    EXPECT_EQ(g.cycles, 3u);
    // 0x80037D64 sets a3 and tests the v0 left before: 1 goes to the short file's wait.
    g = twice(0x80037D64u, [&] { cpu.gpr[2] = 1; }, 0x80037DA4u);
    EXPECT_EQ(g.cpu.pc, 0x80037DA4u);
    EXPECT_EQ(g.cpu.gpr[7], 0x80u);
}

// The buffered start, entered with s4 buffered bytes at the end of the sector buffer.
TEST_F(WholeFileLoader, BufferedStartCases) {
    struct Case {
        u32 size;
        std::vector<std::string> starts;
    };
    // The first 100 bytes come from the sector buffer and only the rest is read. For 5,000 bytes
    // that leaves 4,900: two whole sectors to k_buffer + 0x64, then 804 bytes from sector 26. For
    // 4,196 exactly two sectors remain; for 1,000 only a tail of 900; for 60 and 100 nothing.
    const Case cases[] = {
        {60, {}},
        {100, {}},
        {5000, {"start 2 sectors at 24 into 80110064", "start 1 sectors at 26 into 800393e8"}},
        {4196, {"start 2 sectors at 24 into 80110064"}},
        {1000, {"start 1 sectors at 24 into 800393e8"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        const u32 frame = k_sp - 0xC0;
        const Snapshot g = twice(0x80037DC8u, [&] {
            // Entry is in the middle of the loader, so its opening has not run. The test lowers sp
            // by the frame size and stores the return address at 0xBC itself; without that the
            // routine would return to whatever the stack held.
            cpu.gpr[29] = frame;
            psx_write_word(frame + 0xBC, k_return);
            cpu.gpr[17] = 0x80040000u;
            cpu.gpr[18] = k_first_sector;
            cpu.gpr[19] = k_buffer;
            cpu.gpr[20] = 100;
            cpu.gpr[21] = k.size;
            cpu.gpr[30] = 0;
            psx_write_word(k_dest, k_buffer);
            psx_write_byte(k_pos, 0x00);
            psx_write_byte(k_pos + 1, 0x02);
            psx_write_byte(k_pos + 2, 0x24);
            for (u32 i = 0; i < 2048; ++i) psx_write_byte(k_sector_buffer + i, static_cast<u8>(0xC0 ^ i));
        });
        std::vector<std::string> starts;
        for (const std::string& e : log_)
            if (e.rfind("start", 0) == 0) starts.push_back(e);
        EXPECT_EQ(starts, k.starts);
        EXPECT_EQ(g.cpu.gpr[2], k_buffer);
        const u32 first = std::min(k.size, 100u);
        std::string want;
        // The buffered bytes are the last 100 of the sector buffer, starting at offset 1948, even
        // when the file needs fewer: 60 bytes come from offsets 1948 to 2007.
        for (u32 i = 0; i < first; ++i) want.push_back(static_cast<char>(0xC0 ^ (2048 - 100 + i)));
        const u32 rest = k.size - first, whole = rest & ~2047u;
        want += disc_bytes(k_first_sector, whole);
        // The tail's sector follows the whole ones. With 4,900 bytes left, whole is 4096, so the
        // last 804 come from sector 24 + 2.
        if (rest > whole) want += disc_bytes(k_first_sector + (whole >> 11), rest - whole);
        EXPECT_EQ(bytes(g, k_buffer, k.size), want);
        EXPECT_EQ(g.ram[(k_buffer + k.size) & g_psx_ram_mask], 0u);
    }
}

}  // namespace whole_file_loader_test
