#include "runtime/cpu/data_shards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/isa/digest.h"
#include "runtime/board/test/machine_test_fixture.h"

using namespace psx_test;
namespace fs = std::filesystem;

namespace {

constexpr u32 k_in = 0x80001000u, k_out = 0x80002000u;
constexpr u32 k_ra = 0x80040000u, k_sp = 0x801FFF00u;

// A counter of the statistics, read from the JSON text.
u64 stat(const char* name) {
    char buf[1024];
    ds_stats_json(buf, sizeof buf);
    const std::string s = buf, key = std::string("\"") + name + "\":";
    const size_t at = s.find(key);
    // A missing counter gives the largest value, so a misspelt name fails its comparison instead
    // of reading as 0.
    if (at == std::string::npos) return ~0ull;
    size_t p = at + key.size();
    // The key fields are quoted hexadecimal, the counters plain decimal; stoull stops at the
    // closing quote or comma.
    if (s[p] == '"') return std::stoull(s.substr(p + 1), nullptr, 16);
    return std::stoull(s.substr(p));
}

class DataShards : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        cpu.read_byte = psx_read_byte;
        cpu.write_byte = psx_write_byte;
        root_ = temp_dir("datashards");
        ds_init(root_.c_str(), "cfg");
        dir_ = root_ / "cfg" / "datashards";
        ds_set_enabled(1);
    }
    void TearDown() override {
        // The switch is static and would otherwise stay on after this test.
        ds_set_enabled(0);
        MachineTest::TearDown();
    }
    // The memoised function: out = in + a0, v0 = the sum, 100 cycles.
    void body() {
        const u32 v = psx_read_word(k_in) + cpu.gpr[4];
        psx_write_word(k_out, v);
        cpu.gpr[2] = v;
        // A second result register, so that a replay has to restore more than the return value.
        cpu.gpr[3] = 0x33;
        psx_advance_cycles(100);
    }
    // One call as native code would make it: 1 when it was replayed.
    int call(u32 key, u32 a0) {
        cpu.gpr[4] = a0;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ra;
        // The body does not set pc, so finding k_ra there later shows that the replay put it
        // there.
        cpu.pc = 0;
        if (psx_datashard_enter(&cpu, key)) return 1;
        body();
        psx_datashard_ret(&cpu);
        return 0;
    }
    std::vector<std::string> files(u32 key) {
        char p[16];
        std::snprintf(p, sizeof p, "%08X_", key);
        std::vector<std::string> out;
        if (fs::exists(dir_))
            for (const auto& e : fs::directory_iterator(dir_))
                if (e.path().filename().string().rfind(p, 0) == 0) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    CPUState cpu{};
    fs::path root_, dir_;
};

TEST_F(DataShards, RecordReplayAndANewShardForChangedInputOrArguments) {
    constexpr u32 key = 0x80051000u;
    psx_write_word(k_in, 5);
    EXPECT_EQ(call(key, 1), 0);
    EXPECT_FALSE(g_ds_recording);
    ASSERT_EQ(files(key).size(), 1u);
    // Header, one input range with its word, and one output range with its word: 148 bytes.
    EXPECT_EQ(fs::file_size(dir_ / files(key)[0]), 124u + 8 + 4 + 8 + 4);

    // Replayed: the output written, the registers set, the cycles credited, pc = ra.
    psx_write_word(k_out, 0);
    // The old results are wiped in memory and registers, so the values below can only come from
    // the replay.
    cpu.gpr[2] = cpu.gpr[3] = 0;
    const u64 c0 = psx_get_cycle_count();
    const u64 r0 = stat("replays");
    EXPECT_EQ(call(key, 1), 1);
    EXPECT_EQ(stat("replays"), r0 + 1);
    EXPECT_EQ(psx_read_word(k_out), 6u);
    EXPECT_EQ(cpu.gpr[2], 6u);
    EXPECT_EQ(cpu.gpr[3], 0x33u);
    EXPECT_EQ(cpu.pc, k_ra);
    EXPECT_EQ(psx_get_cycle_count() - c0, 100u);

    // Another input word: run and recorded again, in a file of its own.
    psx_write_word(k_in, 7);
    const u64 v0 = stat("verify_fail");
    EXPECT_EQ(call(key, 1), 0);
    // The shard for a0 = 1 has matching arguments but holds input 5, so it counts one mismatch
    // before the new recording starts.
    EXPECT_EQ(stat("verify_fail"), v0 + 1);
    EXPECT_EQ(psx_read_word(k_out), 8u);
    EXPECT_EQ(files(key).size(), 2u);
    // Other arguments with the same input bytes: a shard of their own, written under the same
    // name (the key and the input bytes' CRC-32), which it replaces.
    EXPECT_EQ(call(key, 2), 0);
    EXPECT_EQ(files(key).size(), 2u);
    char name[32];
    const u8 seven[4] = {7, 0, 0, 0};
    std::snprintf(name, sizeof name, "%08X_%08X.dss", key, crc32_compute(seven, 4));
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    // Proves the shard for a0 = 2 is kept: 7 + 2 gives 9.
    EXPECT_EQ(call(key, 2), 1);
    EXPECT_EQ(psx_read_word(k_out), 9u);
    // Both shards for a0 = 1 are still in memory. The newer one, with input 7, fails its
    // comparison and the search goes on to the one with input 5, giving 6.
    psx_write_word(k_in, 5);
    EXPECT_EQ(call(key, 1), 1);
    EXPECT_EQ(psx_read_word(k_out), 6u);
}

TEST_F(DataShards, ABytesWrittenBeforeItIsReadIsOnlyAnOutput) {
    constexpr u32 key = 0x80052000u;
    cpu.gpr[29] = k_sp;
    cpu.gpr[31] = k_ra;
    ASSERT_EQ(psx_datashard_enter(&cpu, key), 0);
    psx_write_word(k_out, 0x11223344u);
    (void)psx_read_word(k_out);
    (void)psx_read_byte(k_in + 1);
    (void)psx_read_byte(0xBFC00000u);  // the ROM is not tracked
    psx_datashard_ret(&cpu);
    ASSERT_EQ(files(key).size(), 1u);
    std::ifstream f(dir_ / files(key)[0], std::ios::binary);
    std::vector<u8> b((std::istreambuf_iterator<char>(f)), {});
    // One input range with a single byte and one output range with four: 145 bytes. The read of
    // k_out added nothing, since that word had been written before.
    ASSERT_EQ(b.size(), 124u + 8 + 1 + 8 + 4);
    // The top byte is widened first, because shifting it by 24 as an int could overflow.
    auto u32_at = [&](size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<u32>(b[o + 3]) << 24; };
    EXPECT_EQ(u32_at(16), 1u);  // one input range
    EXPECT_EQ(u32_at(124), 0x1001u);
    EXPECT_EQ(u32_at(128), 1u);
    // The output range follows the 8-byte input range and its one byte, so it starts at 133, its
    // length is at 137 and its bytes at 141.
    EXPECT_EQ(u32_at(124 + 9), 0x2000u);  // one output range of the word
    EXPECT_EQ(u32_at(124 + 13), 4u);
    EXPECT_EQ(u32_at(124 + 17), 0x11223344u);
}

TEST_F(DataShards, ImpureCallsArePoisonedAndDropped) {
    struct Case {
        const char* what;
        void (*act)();
        const char* counter;
    } cases[] = {
        {"I_STAT read", [] { (void)psx_read_word(0x1F801070u); }, "poison_mmio"},
        {"DMA write", [] { ds_note_dma_write(); }, "poison_dma"},
        {"thread switch", [] { ds_note_thread_switch(); }, "poison_thread"},
        {"re-entry of the same key", [] {}, "poison_stale"},
    };
    u32 key = 0x80053000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh key, so no case meets a shard or file of another.
        key += 4;
        const u64 before = stat(c.counter), bad = stat("captures_poisoned");
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ra;
        ASSERT_EQ(psx_datashard_enter(&cpu, key), 0);
        (void)psx_read_word(k_in);
        c.act();
        // This cause comes from the entry itself: the same key arrives while its recording is
        // still open.
        if (std::string(c.counter) == "poison_stale") {
            EXPECT_EQ(psx_datashard_enter(&cpu, key), 0);
        }
        psx_datashard_ret(&cpu);
        EXPECT_EQ(stat(c.counter), before + 1);
        // Exactly one more, whatever else happens before the return; the poisoned call must also
        // leave no file and end the recording.
        EXPECT_EQ(stat("captures_poisoned"), bad + 1);
        EXPECT_EQ(stat("last_poison_key"), key);
        EXPECT_TRUE(files(key).empty());
        EXPECT_FALSE(g_ds_recording);
    }
    // A return with another frame leaves the recording running.
    cpu.gpr[29] = k_sp;
    ASSERT_EQ(psx_datashard_enter(&cpu, 0x80054000u), 0);
    cpu.gpr[29] = k_sp - 8;
    psx_datashard_ret(&cpu);
    EXPECT_TRUE(g_ds_recording);
    cpu.gpr[29] = k_sp;
    psx_datashard_ret(&cpu);
    EXPECT_FALSE(g_ds_recording);
}

TEST_F(DataShards, MoreThanFourMebibytesTouchedPoisons) {
    const u32 mask = g_psx_ram_mask, size = g_psx_ram_size;
    // RAM is widened to 8 MiB because offsets are folded by the mask. With a 2 MiB mask,
    // 0x80400000 would land on byte 0, which is already flagged, and the limit would not be
    // reached.
    g_psx_ram_mask = 0x7FFFFF;
    g_psx_ram_size = 0x800000;
    const u64 before = stat("poison_budget");
    cpu.gpr[29] = k_sp;
    cpu.gpr[31] = k_ra;
    ASSERT_EQ(psx_datashard_enter(&cpu, 0x80055000u), 0);
    // Exactly the limit, which is still allowed; one byte more, at 0x80400000, goes over it.
    ds_note_read(0x80000000u, 0x400000);
    EXPECT_EQ(stat("poison_budget"), before);
    ds_note_read(0x80000000u, 0x400000);  // the same bytes again: nothing new
    EXPECT_EQ(stat("poison_budget"), before);
    ds_note_read(0x80400000u, 1);
    EXPECT_EQ(stat("poison_budget"), before + 1);
    psx_datashard_ret(&cpu);
    // These are globals that other tests share, so the old values go back.
    g_psx_ram_mask = mask;
    g_psx_ram_size = size;
}

// A shard file as the format has it.
struct FileSpec {
    u32 magic_ok = 1;
    // Zero means the test fills in the key of the file name. With the other defaults the file is
    // valid: it expects 5 at 0x1000 and puts 0x99 at 0x2000.
    u32 header_key = 0;
    u32 n_in = 1, n_out = 1, i_total = 4, o_total = 4;
    u32 in_off = 0x1000, in_len = 4, out_off = 0x2000, out_len = 4;
    u32 input = 5, output = 0x99;
    int trim = 0;  // bytes cut off the end (negative: added)
};
std::vector<u8> make_file(const FileSpec& s) {
    std::vector<u8> f;
    auto put = [&f](u32 x) {
        for (int k = 0; k < 4; ++k) f.push_back(static_cast<u8>(x >> (8 * k)));
    };
    for (char ch : {'P', 'D', 'S', s.magic_ok ? '1' : '2'}) f.push_back(static_cast<u8>(ch));
    put(s.header_key);
    // The cycle count, 40, low word first and then the high word.
    put(40);
    put(0);
    put(s.n_in);
    put(s.n_out);
    put(s.i_total);
    put(s.o_total);
    // a0 is 1 and the other three follow their register numbers: a1 is 0x13570555, a2 0x13570666,
    // a3 0x13570777. A test must load the same values or the shard will not match.
    for (int k = 0; k < 4; ++k) put(k == 0 ? 1 : 0x13570000u + 0x111u * (4 + k));
    // Result slot 1 is gpr 2, so v0 becomes 0xABCD and the other result registers, a0 to a3
    // included, become 0.
    for (u32 k = 0; k < 19; ++k) put(k == 1 ? 0xABCDu : 0);
    put(s.in_off);
    put(s.in_len);
    put(s.input);
    put(s.out_off);
    put(s.out_len);
    put(s.output);
    // An untrimmed file has 148 bytes; a trim of 1 leaves 147, one short of what its counts ask
    // for.
    if (s.trim > 0) f.resize(f.size() - s.trim);
    for (int k = s.trim; k < 0; ++k) f.push_back(0);
    return f;
}

TEST_F(DataShards, ShardFilesAreLoadedAndDamagedOnesSkipped) {
    constexpr u32 good_key = 0x80056000u, bad_key = 0x80057000u;
    fs::create_directories(dir_);
    auto write = [&](u32 key, const char* crc, const std::vector<u8>& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X_%s.dss", key, crc);
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    FileSpec good;
    good.header_key = good_key;
    write(good_key, "00000001", make_file(good));

    const struct {
        const char* crc;
        FileSpec s;
    } damaged[] = {
        {"00000010", [] { FileSpec s; s.trim = 1; return s; }()},
        {"00000012", [] { FileSpec s; s.magic_ok = 0; return s; }()},
        {"00000013", [] { FileSpec s; s.header_key = 0x80056000u; return s; }()},  // foreign key
        {"00000014", [] { FileSpec s; s.n_in = 0x20000000u; return s; }()},
        {"00000015", [] { FileSpec s; s.i_total = 0x80000004u; return s; }()},
        {"00000016", [] { FileSpec s; s.out_off = 0x8003FEu; return s; }()},  // past 0x8003FF
        {"00000017", [] { FileSpec s; s.out_off = 0xFFFFFFFEu; return s; }()},
        {"00000018", [] { FileSpec s; s.in_len = 3; return s; }()},  // ranges do not add up
    };
    for (const auto& d : damaged) {
        FileSpec s = d.s;
        // The foreign-key case brings its own key and keeps it; the others get the right one, so
        // that each is refused for its own damage.
        if (s.header_key == 0) s.header_key = bad_key;
        write(bad_key, d.crc, make_file(s));
    }
    // An empty file, shorter than the header.
    write(bad_key, "0000001A", {});

    psx_write_word(k_in, 5);
    psx_write_word(k_out, 0);
    const u64 shards = stat("shards");
    cpu.gpr[5] = 0x13570000u + 0x111u * 5;
    cpu.gpr[6] = 0x13570000u + 0x111u * 6;
    cpu.gpr[7] = 0x13570000u + 0x111u * 7;
    cpu.gpr[29] = k_sp;
    cpu.gpr[31] = k_ra;
    cpu.gpr[4] = 1;
    ASSERT_EQ(psx_datashard_enter(&cpu, good_key), 1);
    EXPECT_EQ(psx_read_word(k_out), 0x99u);
    EXPECT_EQ(cpu.gpr[2], 0xABCDu);
    EXPECT_EQ(stat("shards"), shards + 1);

    psx_write_word(k_out, 0x77);
    // The replay above set a0 to a3 to the zeros of its file, so this entry and the one after the
    // return use zero arguments. That the damaged files were refused shows in the shard count.
    ASSERT_EQ(psx_datashard_enter(&cpu, bad_key), 0);
    EXPECT_TRUE(g_ds_recording);
    // Nothing was read or written in between, so the new shard has no ranges and matches on key
    // and arguments alone.
    psx_datashard_ret(&cpu);
    EXPECT_EQ(stat("shards"), shards + 2) << "only the new recording";
    EXPECT_EQ(psx_read_word(k_out), 0x77u);
    // The files are read once: a second entry finds the recorded shard, nothing else.
    EXPECT_EQ(psx_datashard_enter(&cpu, bad_key), 1);
    EXPECT_EQ(stat("shards"), shards + 2);
}

// Every file whose name starts with the key and ends in ".dss" is read; bytes after a shard's last
// field and ranges of no bytes do not make it damaged.
TEST_F(DataShards, AnyNameOfTheKeyIsReadAndBytesPastTheShardAreIgnored) {
    fs::create_directories(dir_);
    const struct {
        u32 key;
        const char* suffix;
        FileSpec s;
    } files[] = {
        {0x80058000u, "copy", FileSpec{}},
        {0x80059000u, "00000001", [] { FileSpec s; s.trim = -3; return s; }()},
        {0x8005A000u, "00000001", [] { FileSpec s; s.out_len = 0; s.o_total = 0; s.trim = 4; return s; }()},
    };
    // The cases are a suffix that is not a CRC, three extra bytes at the end, and an output range
    // of length 0 whose output word is cut off, which leaves the 144 bytes the counts ask for.
    for (const auto& f : files) {
        FileSpec s = f.s;
        s.header_key = f.key;
        char name[40];
        std::snprintf(name, sizeof name, "%08X_%s.dss", f.key, f.suffix);
        const std::vector<u8> bytes = make_file(s);
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    for (const auto& f : files) {
        psx_write_word(k_in, 5);
        psx_write_word(k_out, 0);
        // Set again on each pass, because the replay before it has overwritten the argument
        // registers with zeros.
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0x13570000u + 0x111u * 5;
        cpu.gpr[6] = 0x13570000u + 0x111u * 6;
        cpu.gpr[7] = 0x13570000u + 0x111u * 7;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ra;
        ASSERT_EQ(psx_datashard_enter(&cpu, f.key), 1) << std::hex << f.key;
        // The shard without output bytes leaves the cleared word at 0, yet v0 below is still
        // restored.
        EXPECT_EQ(psx_read_word(k_out), f.s.o_total ? 0x99u : 0u) << std::hex << f.key;
        EXPECT_EQ(cpu.gpr[2], 0xABCDu);
    }
}

TEST(DataShardsInit, TheNameIsOneFolderLevelAndTheStatisticsAreJson) {
    const auto root = temp_dir("datashards_init");
    for (const char* bad : {"a/b", "..", ".", "", "x\\y"}) {
        ds_init(root.c_str(), bad);
        EXPECT_FALSE(fs::exists(root / bad / "datashards")) << bad;
    }
    // A null root or name must be ignored without creating anything.
    ds_init(nullptr, "cfg");
    ds_init(root.c_str(), nullptr);
    // Neither parent folder exists yet; the whole path has to be created.
    ds_init((root / "deep" / "er").c_str(), "cfg");
    EXPECT_TRUE(fs::is_directory(root / "deep" / "er" / "cfg" / "datashards"));
    ds_set_enabled(0);
    char buf[1024];
    const int n = ds_stats_json(buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    EXPECT_EQ(std::string(buf).rfind("\"enabled\":0,\"enters\":", 0), 0u);
    EXPECT_NE(std::string(buf).find("\"poison_stale\":"), std::string::npos);
    char small[8];
    EXPECT_EQ(ds_stats_json(small, sizeof small), n);
    // The buffer takes seven characters and the terminator, while the returned length is still
    // that of the whole text.
    EXPECT_EQ(std::strlen(small), 7u);
}

}  // namespace
