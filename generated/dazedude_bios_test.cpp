// The built-in BIOS back end: its image identity, its dispatch table, and the reset path run
// through the generated functions on the real memory bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/isa/digest.h"
#include "runtime/board/test/machine_test_fixture.h"

// Declared at global scope, outside the test namespace, so that the names link to the generated
// library's definitions.
extern const psx_bios_dispatch_entry dispatch_table[];
extern const u32 dispatch_table_count;
extern psx_bios_backend DazeDUDE_psx_bios_backend;

namespace dazedude_bios_test {

namespace {

// A file that cannot be opened gives an empty vector, which the size assertion in the descriptor
// test reports.
std::vector<u8> image_bytes() {
    std::ifstream in(HALCYNE_BIOS_IMAGE_FILE, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

TEST(DazeDudeBackend, DescriptorIdentifiesTheBuiltImage) {
    const auto img = image_bytes();
    // Fatal on a mismatch, because the word sum below reads four bytes at a time up to the
    // vector's size.
    ASSERT_EQ(img.size(), 524288u);
    const psx_bios_image_desc* d = DazeDUDE_psx_bios_backend.image;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, 0x80000u);
    EXPECT_EQ(d->crc32, crc32_compute(img.data(), img.size()));
    // Sum of the image's 32-bit words, wrapping modulo 2^32.
    u32 sum = 0;
    for (size_t i = 0; i < img.size(); i += 4) {
        u32 w;
        std::memcpy(&w, img.data() + i, 4);
        sum += w;
    }
    EXPECT_EQ(d->image_wordsum, sum);
    u8 digest[32];
    psx_sha256_compute(img.data(), img.size(), digest);
    std::string hex;
    char b[3];
    for (u8 x : digest) {
        std::snprintf(b, sizeof b, "%02x", x);
        hex += b;
    }
    EXPECT_STREQ(d->sha256, hex.c_str());
    EXPECT_STREQ(d->image_id, "DAZEDUDE");
    EXPECT_EQ(d->bundled, 1u);
    // 0x500 to 0x4BA0 is 0x46A0 bytes, the length the reset test compares between RAM 0x500 and
    // ROM offset 0x1E4D4.
    EXPECT_EQ(d->kbless_ram_lo, 0x500u);
    EXPECT_EQ(d->kbless_ram_hi, 0x4BA0u);
    EXPECT_EQ(d->kbless_rom_off, 0x1E4D4u);
    EXPECT_EQ(d->shell_entry_phys, 0x30000u);
    EXPECT_EQ(d->deliver_event_ret, 0u);
    EXPECT_NE(DazeDUDE_psx_bios_backend.dispatch, nullptr);
    EXPECT_NE(DazeDUDE_psx_bios_backend.dispatch_call, nullptr);
    // Fatal on a mismatch, since entry 2 is indexed below.
    ASSERT_EQ(DazeDUDE_psx_bios_backend.patch_range_count, 3u);
    EXPECT_EQ(DazeDUDE_psx_bios_backend.patch_ranges[0].lo, 0x27B4u);
    EXPECT_EQ(DazeDUDE_psx_bios_backend.patch_ranges[2].hi, 0x358Cu);
    EXPECT_EQ(g_psx_cps_mode, 1u);  // set by the dispatch file before main
}

// Binary search, so it depends on the table's ascending order. Keys are physical addresses: a
// caller masks 0xBFC00000 to 0x1FC00000 first. An address without an entry gives null.
PsxGeneratedFn find(u32 key) {
    const auto* end = dispatch_table + dispatch_table_count;
    const auto* it = std::lower_bound(dispatch_table, end, key,
                                      [](const psx_bios_dispatch_entry& e, u32 k) { return e.key < k; });
    return it != end && it->key == key ? it->fn : nullptr;
}

// A strict comparison also rules out duplicate keys, of which the search would reach just the
// first.
TEST(DazeDudeBackend, DispatchTableIsStrictlySorted) {
    ASSERT_GT(dispatch_table_count, 0u);
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        EXPECT_EQ(dispatch_table[i].zero, 0u);
        EXPECT_NE(dispatch_table[i].fn, nullptr);
        if (i) {
            EXPECT_LT(dispatch_table[i - 1].key, dispatch_table[i].key);
        }
    }
    // Kernel keys (RAM addresses) sort before the ROM keys.
    EXPECT_EQ(dispatch_table[0].key, 0x540u);
    EXPECT_NE(find(0x1FC00000u), nullptr);
}

class DazeDudeReset : public psx_test::MachineTest {
protected:
    // Set in the constructor so that both are in place before SetUp runs.
    DazeDudeReset() {
        bios_path_ = HALCYNE_BIOS_IMAGE_FILE;
        cpu_context_ = &cpu_;
    }
    void SetUp() override {
        MachineTest::SetUp();
        memory_set_sr_ptr(&cpu_.cop0[PSX_COP0_SR]);
        cpu_.pc = 0xBFC00000u;
        // Bit 22 (BEV) selects the ROM exception vectors, as on a CPU leaving reset.
        cpu_.cop0[PSX_COP0_SR] = 0x00400000u;
        g_psx_cyc_bb_defer = 0;
    }
    // Dispatches from cpu.pc through the table; an address without an entry, or one of `stop`,
    // goes to `other`, which stands in for the rest of the image and returns false to stop.
    std::vector<u32> run(const std::function<bool(u32)>& other, const std::vector<u32>& stop = {}) {
        std::vector<u32> keys;
        // The cap of 1000 steps ends a run that loops; a pc of 0 means the last function named no
        // successor.
        for (int n = 0; n < 1000 && cpu_.pc != 0; ++n) {
            const u32 pc = cpu_.pc;
            PsxGeneratedFn fn = find(pc & 0x1FFFFFFFu);
            // `stop` holds physical addresses and wins over an existing table entry, so a
            // generated function can be kept out of the run.
            if (std::find(stop.begin(), stop.end(), pc & 0x1FFFFFFFu) != stop.end()) fn = nullptr;
            if (!fn) {
                // To go on, `other` must change the pc; otherwise the same address comes round
                // until the cap.
                if (!other(pc)) break;
                continue;
            }
            keys.push_back(pc & 0x1FFFFFFFu);
            // Cleared before the call, so a function that sets no next address ends the run and is
            // not dispatched again.
            cpu_.pc = 0;
            fn(&cpu_);
        }
        return keys;
    }
    CPUState cpu_{};
};

TEST_F(DazeDudeReset, ResetRunsToTheStartRoutine) {
    u8* ram = memory_get_ram_ptr();
    // A non-zero fill tells bytes the reset clears from bytes it never touches: 0xB15C, the first
    // byte after the cleared area, must still hold 0xA5.
    std::memset(ram, 0xA5, 0x10000);  // whatever RAM held before
    for (u32 r = 1; r < 32; ++r) cpu_.gpr[r] = 0x100 * r;
    const u64 cycles0 = psx_get_cycle_count();
    std::vector<u32> outside;
    const auto keys = run(
        [&](u32 pc) {
            outside.push_back(pc);
            return false;  // the ROM library's start routine
        },
        {0x1FC0912Cu});
    EXPECT_EQ(outside, (std::vector<u32>{0xBFC0912Cu}));
    EXPECT_EQ(keys, (std::vector<u32>{0x1FC00000u, 0x1FC001ACu, 0x1FC057F0u, 0x1FC002A8u}));
    EXPECT_EQ(cpu_.gpr[31], 0xBFC00380u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);

    const u8* rom = memory_get_bios_rom();
    // The copy is 0x46A0 bytes, or 4,520 words, and the cleared area 0x4BA0-0xB15B is 6,511 words:
    // the pass counts in the cycle sum below.
    EXPECT_EQ(std::memcmp(ram + 0x500, rom + 0x1E4D4, 0x46A0), 0);
    for (u32 a = 0x4BA0; a < 0xB15C; ++a) ASSERT_EQ(ram[a], 0) << std::hex << a;
    EXPECT_EQ(ram[0xB15C], 0xA5);
    u32 w60;
    std::memcpy(&w60, ram + 0x60, 4);
    EXPECT_EQ(w60, 2u);
    EXPECT_EQ(cpu_.gpr[29], 0x801FFF00u);
    EXPECT_EQ(cpu_.gpr[30], 0x801FFF00u);
    // Bit 30 makes coprocessor 2 usable; the BEV bit set in SetUp is gone.
    EXPECT_EQ(cpu_.cop0[PSX_COP0_SR], 0x40000000u);
    EXPECT_EQ(cpu_.cop0[PSX_COP0_CAUSE], 0u);
    const std::pair<u32, u32> control[] = {
        {0x1F801010u, 0x0013243Fu}, {0x1F801060u, 0x00000B88u}, {0x1F801020u, 0x00031125u},
        {0x1F801000u, 0x1F000000u}, {0x1F801004u, 0x1F802000u}, {0x1F801008u, 0x0013243Fu},
        {0x1F801014u, 0x200931E1u}, {0x1F801018u, 0x00020843u}, {0x1F80100Cu, 0x00003022u},
        {0x1F80101Cu, 0x00080777u},
    };
    for (const auto& [reg, value] : control) EXPECT_EQ(psx_read_word(reg), value) << std::hex << reg;
    // Reset block, set-up entry, the cache flush (its two ends and 32 rounds), COP0 block, 4,520
    // copy passes, the clear set-up, 6,511 clear passes and the stack block.
    EXPECT_EQ(psx_get_cycle_count() - cycles0,
              150u + 315u + (50u + 32u * 50u + 30u) + 135u + 4520u * 37u + 30u + 6511u * 20u + 50u);
    EXPECT_EQ(cache_ctrl, 0x0001E988u);
}

TEST_F(DazeDudeReset, BootMainAndTheErrorWordRoutine) {
    u8* ram = memory_get_ram_ptr();
    cpu_.gpr[29] = 0x801FFF00u;
    cpu_.gpr[31] = 0xBFC0913Cu;
    // RAM 0x4B88 holds a pointer to 0x4C74, which holds 34. The second run must follow the pointer
    // and clear the target.
    const u32 err_ptr = 0x4C74, err_value = 34;
    std::memcpy(ram + 0x4B88, &err_ptr, 4);
    std::memcpy(ram + 0x4C74, &err_value, 4);
    cpu_.pc = 0xBFC00144u;
    std::vector<u32> outside;
    auto keys = run(
        [&](u32 pc) {
            outside.push_back(pc);
            // Acts as an immediate return from the routine. The pc is moved before false ends the
            // run, which is why it stands at the return address afterwards.
            cpu_.pc = cpu_.gpr[31];
            return pc != 0xBFC07390u;
        },
        {0x1FC07390u});
    EXPECT_EQ(outside, (std::vector<u32>{0xBFC07390u}));
    EXPECT_EQ(keys, (std::vector<u32>{0x1FC00144u, 0x1FC069F4u, 0x1FC00178u, 0x1FC0742Cu, 0x1FC00180u, 0x1FC07424u,
                                      0x1FC00190u}));
    // The last call returns into 0xBFC0019C, which clears the word RAM 0x4B88 points to.
    EXPECT_EQ(cpu_.pc, 0xBFC0019Cu);
    cpu_.gpr[31] = 0x80008000u;  // RAM no generated function is keyed at
    outside.clear();
    // Goes on from the pc the first run left. The new return address has no table entry, so
    // reaching it ends the run.
    keys = run([&](u32 pc) {
        outside.push_back(pc);
        return false;
    });
    EXPECT_EQ(keys, (std::vector<u32>{0x1FC0019Cu}));
    EXPECT_EQ(outside, (std::vector<u32>{0x80008000u}));
    u32 v;
    std::memcpy(&v, ram + 0x4C74, 4);
    EXPECT_EQ(v, 0u);
    std::memcpy(&v, ram + 0x68, 4);
    EXPECT_EQ(v, 0xFFu);
}

}  // namespace

}  // namespace dazedude_bios_test
