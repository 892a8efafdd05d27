// A captured overlay compiled by the toolchain beside the program (its interpreter, script and
// halcyne-overlay-compile), loaded from the shard cache and called natively: registers and RAM as
// the interpreter leaves them. Guest time follows the generated code's own per-block charges.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/config/game_config.h"
#include "runtime/config/overlay_config_hash.h"
#include "runtime/core/test/interp_test_util.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/test/shard_test_util.h"
#include "runtime/platform/child_process.h"

namespace native_overlay_compile_test {
namespace {

namespace fs = std::filesystem;
using namespace interp_test;

constexpr u32 k_overlay = 0x80140000u;
// v0 = 0x11111111; the word at a0 plus 5 stored after it; v1 = that plus v0; a multiply's low
// word in a2.
const std::vector<u32> k_overlay_code = {lui(v0, 0x1111), ori(v0, v0, 0x1111), lw(t0, 0, a0), addiu(a3, zero, 7),
                                         addiu(t0, t0, 5),  sw(t0, 4, a0),      nop,  nop,
                                         jr(ra),            addu(v1, t0, v0),   nop,           nop};

std::string overlay_b64(const std::vector<u32>& words) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<u8> b(words.size() * 4);
    std::memcpy(b.data(), words.data(), b.size());
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        const u32 n = (b[i] << 16) | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        out += k[(n >> 18) & 63];
        out += k[(n >> 12) & 63];
        out += i + 1 < b.size() ? k[(n >> 6) & 63] : '=';
        out += i + 2 < b.size() ? k[n & 63] : '=';
    }
    return out;
}

class NativeOverlayCompile : public shard_test::ShardCacheTest<InterpTest> {
protected:
    void SetUp() override {
        ShardCacheTest::SetUp();
        overlay_loader_set_native_exec(1);
        g_psx_cps_mode = 0;
        overlay_loader_install_native_hooks();
    }
    void TearDown() override {
        overlay_loader_remove_native_hooks();
        ShardCacheTest::TearDown();
    }

    // The program: a0 = k_data, call the overlay, keep v0 in s0, stop.
    u32 put_program() {
        put_words(k_overlay & 0x1FFFFFFFu, k_overlay_code);
        put(k_data, {0x100});
        put(k_code, {lui(a0, k_data >> 16), jal(k_overlay), nop, addu(s0, v0, zero), break0});
        cpu.gpr[sp] = 0x801F0000u;
        return k_code + 4 * 4;
    }

    struct Machine {
        CPUState cpu;
        std::vector<u32> ram;
        u64 cycles;
    };
    Machine run_program() {
        const u32 stop = put_program();
        const u64 c0 = psx_get_cycle_count();
        run(k_code, stop);
        Machine m{cpu, {}, psx_get_cycle_count() - c0};
        for (u32 a = k_data; a < k_data + 8; a += 4) m.ram.push_back(psx_read_word(a));
        return m;
    }
};

TEST_F(NativeOverlayCompile, CompiledCaptureRunsNativelyAsInterpreted) {
    const fs::path work = psx_test::temp_dir("overlay_compile_work");
    std::ofstream(work / "game.toml") << "[game]\nname = \"OVERLAY_COMPILE\"\nexe = \"GAME.EXE\"\n"
                                         "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\n"
                                         "text_size = \"0x800\"\nstack_base = \"0x801FFF00\"\n"
                                         "[recompiler]\nseeds = \"none.toml\"\n";
    const HalcyneV4::GameConfig config = HalcyneV4::load_game_config(work / "game.toml");
    overlay_loader_set_cache_location(root_.c_str(), config.id.c_str(), HalcyneV4::overlay_codegen_config_hash(config));
    // The window is the overlay's 48 bytes and 4 guard bytes.
    // The function is found from the executed first word.
    std::vector<u32> with_guard = k_overlay_code;
    with_guard.push_back(0);
    std::ofstream(work / "captures.json")
        << "[{\"schema\": \"halcyne overlay capture v3\", \"load_addr\": \"0x80140000\", \"size\": 52, "
           "\"guard_bytes\": 4, \"bytes_b64\": \""
        << overlay_b64(with_guard) << "\", \"executed_pcs\": [\"0x80140000\"], \"dispatch_entry_pcs\": []}]";
    const fs::path tc = HALCYNE_OVERLAY_TOOLCHAIN;
    const PsxChildResult r = psx_run_capture(
        {(tc / "python/python").string(), (tc / "compile_overlays.py").string(), "--captures",
         (work / "captures.json").string(), "--game-toml", (work / "game.toml").string(), "--recompiler",
         (tc / "halcyne-game").string(), "--runtime-include", (tc / "include").string(), "--out-dir", root_.string(),
         "--compiler", "gcc"},
        65536, 120000);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const size_t at = r.out.find("PSX_SHARD_PUBLISHED ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string so = r.out.substr(at + 20, r.out.find('\n', at) - at - 20);
    EXPECT_NE(r.out.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0\n"), std::string::npos) << r.out;
    EXPECT_EQ(fs::path(so).parent_path(), fs::path(tag("gcc")).lexically_normal());

    overlay_loader_set_native_exec(0);
    const Machine interpreted = run_program();
    EXPECT_EQ(interpreted.cpu.gpr[s0], 0x11111111u);
    EXPECT_EQ(interpreted.ram[1], 0x105u);

    reset_machine();
    put_program();  // the loader checks the module's code against RAM
    ASSERT_EQ(load_one_dll_impl(so.c_str(), nullptr), 1);
    reset_machine();
    overlay_loader_set_native_exec(1);
    const u64 before = g_overlay_dispatch.native;
    const Machine native = run_program();
    EXPECT_EQ(g_overlay_dispatch.native, before + 1) << "the call ran the shard";
    EXPECT_EQ(std::memcmp(interpreted.cpu.gpr, native.cpu.gpr, sizeof native.cpu.gpr), 0);
    EXPECT_EQ(interpreted.cpu.hi, native.cpu.hi);
    EXPECT_EQ(interpreted.cpu.lo, native.cpu.lo);
    EXPECT_EQ(interpreted.ram, native.ram);
    EXPECT_GT(native.cycles, 0u);
}

}  // namespace
}  // namespace native_overlay_compile_test
