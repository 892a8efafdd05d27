// A captured overlay compiled by the toolchain beside the program (its interpreter, script and
// halcyne-overlay-compile), loaded from the shard cache and called natively: registers and RAM as
// the interpreter leaves them. Guest time follows the generated code's own per-block charges; the
// shard's inline paths (RAM loads and stores, charges, the interrupt check) leave registers, RAM,
// guest time and the check's counts as their calls out of line do.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/config/game_config.h"
#include "runtime/config/overlay_config_hash.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/test/interp_test_util.h"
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
// v0 = the sum of the 8 words at a0, each partial sum stored 0x40 bytes after its word.
const std::vector<u32> k_loop_code = {addiu(t0, zero, 8), addu(v0, zero, zero), lw(t1, 0, a0), addiu(t0, t0, -1),
                                      addu(v0, v0, t1),   sw(v0, 0x40, a0),     bne(t0, zero, -5), addiu(a0, a0, 4),
                                      jr(ra),             nop,                  nop,               nop};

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
        put_words(k_overlay & 0x1FFFFFFFu, *code_);
        put(k_data, {0x100, 7, 0xFFFFFFF0u, 3, 0x10000, 9, 1, 0x80000000u});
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
        for (u32 a = k_data; a < k_data + 0x60; a += 4) m.ram.push_back(psx_read_word(a));
        return m;
    }

    // Compiles the capture of *code_ with the toolchain; the published module's path.
    std::string compile(const fs::path& work) {
        std::ofstream(work / "game.toml") << "[game]\nname = \"OVERLAY_COMPILE\"\nexe = \"GAME.EXE\"\n"
                                             "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\n"
                                             "text_size = \"0x800\"\nstack_base = \"0x801FFF00\"\n"
                                             "[recompiler]\nseeds = \"none.toml\"\n";
        const HalcyneV4::GameConfig config = HalcyneV4::load_game_config(work / "game.toml");
        overlay_loader_set_cache_location(root_.c_str(), config.id.c_str(),
                                          HalcyneV4::overlay_codegen_config_hash(config));
        // The window is the overlay's 48 bytes and 4 guard bytes.
        // The function is found from the executed first word.
        std::vector<u32> with_guard = *code_;
        with_guard.push_back(0);
        std::ofstream(work / "captures.json")
            << "[{\"schema\": \"halcyne overlay capture v3\", \"load_addr\": \"0x80140000\", \"size\": 52, "
               "\"guard_bytes\": 4, \"bytes_b64\": \""
            << overlay_b64(with_guard) << "\", \"executed_pcs\": [\"0x80140000\"], \"dispatch_entry_pcs\": []}]";
        const fs::path tc = HALCYNE_OVERLAY_TOOLCHAIN;
        const PsxChildResult r = psx_run_capture(
            {(tc / "python/python").string(), (tc / "compile_overlays.py").string(), "--captures",
             (work / "captures.json").string(), "--game-toml", (work / "game.toml").string(), "--recompiler",
             (tc / "halcyne-game").string(), "--runtime-include", (tc / "include").string(), "--out-dir",
             root_.string(), "--compiler", "gcc"},
            65536, 120000);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0\n"), std::string::npos) << r.out;
        const size_t at = r.out.find("PSX_SHARD_PUBLISHED ");
        if (at == std::string::npos) return "";
        return r.out.substr(at + 20, r.out.find('\n', at) - at - 20);
    }

    const std::vector<u32>* code_ = &k_overlay_code;
};

TEST_F(NativeOverlayCompile, CompiledCaptureRunsNativelyAsInterpreted) {
    const std::string so = compile(psx_test::temp_dir("overlay_compile_work"));
    ASSERT_FALSE(so.empty());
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

TEST_F(NativeOverlayCompile, InlinePathsLeaveWhatTheirCallsLeave) {
    code_ = &k_loop_code;
    const std::string so = compile(psx_test::temp_dir("overlay_compile_loop"));
    ASSERT_FALSE(so.empty());
    overlay_loader_set_native_exec(0);
    const Machine interpreted = run_program();
    EXPECT_EQ(interpreted.cpu.gpr[s0], 0x80010104u);

    // Each switch sends one inline path out of line and changes nothing the guest sees.
    struct Case {
        const char* what;
        void (*set)(int on);
    } cases[] = {
        {"inline", [](int) {}},
        {"the precision layer on", [](int on) { g_pgxp_active = static_cast<u32>(on); }},
        {"a RAM read watch", [](int on) { g_ram_read_watch_active = static_cast<u32>(on); }},
        {"a call unit open", [](int on) { g_call_unit_depth = static_cast<u32>(on); }},
    };
    Machine first{};
    u64 first_none = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        put_program();
        ASSERT_EQ(load_one_dll_impl(so.c_str(), nullptr), 1);
        reset_machine();
        overlay_loader_set_native_exec(1);
        const u64 before = g_overlay_dispatch.native, none = g_overlay_irq.skip_none;
        c.set(1);
        const Machine native = run_program();
        c.set(0);
        EXPECT_EQ(g_overlay_dispatch.native, before + 1) << "the call ran the shard";
        EXPECT_EQ(std::memcmp(interpreted.cpu.gpr, native.cpu.gpr, sizeof native.cpu.gpr), 0);
        EXPECT_EQ(interpreted.ram, native.ram);
        if (c.set == cases[0].set) {
            first = native;
            first_none = g_overlay_irq.skip_none - none;
            EXPECT_EQ(first_none, 9u) << "a check at each of the 8 branches and at the return";
            continue;
        }
        EXPECT_EQ(native.cycles, first.cycles);
        EXPECT_EQ(g_overlay_irq.skip_none - none, first_none);
    }
}

}  // namespace
}  // namespace native_overlay_compile_test
