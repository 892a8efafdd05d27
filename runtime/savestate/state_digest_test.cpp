/*
 * Checks the digest functions against a scripted machine: a table of callbacks hands out fixed
 * blobs, memories and counters, and the tests rebuild the expected values by hand as CRCs over
 * explicit bytes. The callbacks reach their data through one global pointer, which the fixture
 * aims at its own fake before it installs the table and clears only after the table is gone. Tests
 * edit the fake between calls, so a digest has to read its sources afresh. Environment and plugin
 * state are process-wide, which is why the fixture resets both before and after a test.
 */
#include "runtime/savestate/state_digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/isa/digest.h"
#include "runtime/netplay/netplay_profile.h"

namespace {

// A scripted machine: every blob and memory the digests read.
struct Fake {
    // All start empty. SetUp fills gpu, sio, ram and spu_ram; cdrom, spu, mdec and dma stay at
    // length 0 until a test assigns them, and the zero digests expected of them depend on that.
    std::vector<u8> gpu, cdrom, spu, mdec, dma, sio, ram, spu_ram;
    std::vector<u16> vram = std::vector<u16>(512 * 1024, 0x1234);
    std::vector<u8> spad = std::vector<u8>(1024, 7);
    u32 icache[1024] = {};
    // Exclusive end offsets counted from the start of the sio blob: 2, 5, 9, 14, 20 make sections
    // of 2, 3, 4, 5 and 6 bytes.
    u32 sio_ends[5] = {};
    u32 dirty[4] = {1, 2, 3, 4};
    u32 dirty_count = 4;
};
// The callbacks below capture nothing and so find the fake through this pointer. A digest taken
// while the table is installed and this is null would dereference null.
Fake* f = nullptr;

void copy(const std::vector<u8>& v, u8* out) { std::memcpy(out, v.data(), v.size()); }

// The entries are positional and must keep the member order of NetplayDigestSources. The first
// value has different halves, 1 above 2, so a digest that hashed the high word first would miss
// the expected 2, 1.
const NetplayDigestSources k_fake = {
    [] { return u64{0x0000000100000002ull}; },
    [] { return u32{5}; },
    [] { return u32{6}; },
    [] { return u32{7}; },
    []() -> const u32* { return f->icache; },
    [](u16 c[3], u32 m[3], u16 t[3], u32 a[3], u32 b[3]) {
        // The values differ by array and by index (0..2, 10..12, 20..22, 30..32, 40..42), so
        // swapped arrays or counters change the digest.
        for (int i = 0; i < 3; ++i) {
            c[i] = static_cast<u16>(i);
            m[i] = 10u + i;
            t[i] = static_cast<u16>(20 + i);
            a[i] = 30u + i;
            b[i] = 40u + i;
        }
    },
    []() -> const u8* { return f->ram.empty() ? nullptr : f->ram.data(); },
    [] { return static_cast<u32>(f->ram.size()); },
    [] { return f->dirty_count; },
    [](u32 i) { return f->dirty[i]; },
    []() -> const u8* { return f->spad.data(); },
    []() -> const u16* { return f->vram.data(); },
    []() -> const u8* { return f->spu_ram.empty() ? nullptr : f->spu_ram.data(); },
    [] { return static_cast<u32>(f->spu_ram.size()); },
    [] { return static_cast<u32>(f->gpu.size()); },
    [](u8* o) { copy(f->gpu, o); },
    [] { return static_cast<u32>(f->cdrom.size()); },
    [](u8* o) { copy(f->cdrom, o); },
    [] { return static_cast<u32>(f->spu.size()); },
    [](u8* o) { copy(f->spu, o); },
    [] { return static_cast<u32>(f->mdec.size()); },
    [](u8* o) { copy(f->mdec, o); },
    [] { return static_cast<u32>(f->dma.size()); },
    [](u8* o) { copy(f->dma, o); },
    [] { return static_cast<u32>(f->sio.size()); },
    [](u8* o) { copy(f->sio, o); },
    [](u32 e[5]) { std::memcpy(e, f->sio_ends, sizeof f->sio_ends); },
};

// Little-endian bytes of 32-bit values, the form value-list digests hash.
std::vector<u8> le(std::initializer_list<u32> values) {
    std::vector<u8> out;
    for (u32 v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
    return out;
}
u32 crc(const std::vector<u8>& v) { return crc32_compute(v.data(), v.size()); }

class StateDigest : public ::testing::Test {
protected:
    void SetUp() override {
        f = &fake;
        fake.ram.assign(4096, 0xAB);
        fake.spu_ram.assign(2048, 0x11);
        fake.gpu.assign(40, 3);
        fake.sio.resize(20);
        // The values 0, 7, 14 up to 133 all differ, so a section cut at the wrong offset cannot
        // hash the same bytes.
        for (size_t i = 0; i < fake.sio.size(); ++i) fake.sio[i] = static_cast<u8>(i * 7);
        const u32 ends[5] = {2, 5, 9, 14, 20};
        std::memcpy(fake.sio_ends, ends, sizeof ends);
        netplay_digest_set_sources(&k_fake);
        psx_mod_netplay_reset_for_tests();
        ::unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        psx_env_reset_for_tests();
        netplay_digest_reset_env_for_tests();
    }
    void TearDown() override {
        netplay_digest_set_sources(nullptr);
        psx_mod_netplay_reset_for_tests();
        ::unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        psx_env_reset_for_tests();
        netplay_digest_reset_env_for_tests();
        f = nullptr;
    }
    Fake fake;
};

u32 s_plugin_value = 1;

}  // namespace

TEST_F(StateDigest, CoreParts) {
    u32 parts[NETPLAY_CORE_PARTS];
    // The 0xEE fill makes the zeros below proof that a null CPU still gets every part written.
    std::memset(parts, 0xEE, sizeof parts);
    netplay_core_digest_parts(nullptr, parts);
    for (u32 p : parts) EXPECT_EQ(p, 0u);
    EXPECT_EQ(netplay_core_digest(nullptr), 0u);
    EXPECT_EQ(netplay_master_digest(nullptr), 0u);

    CPUState cpu{};
    for (u32 i = 0; i < 32; ++i) cpu.gpr[i] = i * 3;
    cpu.pc = 0x80010000;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    netplay_core_digest_parts(&cpu, parts);

    // Layout of the CPU part: 32 general registers, six words with pc first and SR fourth, 32 GTE
    // data and 32 GTE control registers, which is 128 + 24 + 128 + 128 = 408 bytes.
    std::vector<u8> want_cpu = le({});
    for (u32 i = 0; i < 32; ++i) for (u8 b : le({i * 3})) want_cpu.push_back(b);
    for (u8 b : le({0x80010000, 0, 0, 0x401, 0, 0})) want_cpu.push_back(b);
    want_cpu.resize(want_cpu.size() + 124, 0);  // GTE data registers 0..30
    for (u8 b : le({32})) want_cpu.push_back(b);  // LZCR as read: 32 leading zeros of LZCS 0
    want_cpu.resize(want_cpu.size() + 128, 0);  // GTE control registers
    EXPECT_EQ(parts[NETPLAY_PART_CPU], crc(want_cpu));
    cpu.cop2_data[31] = 5;  // a stale stored LZCR does not count
    EXPECT_EQ(netplay_core_digest(&cpu), netplay_core_digest(&cpu));
    u32 stale[NETPLAY_CORE_PARTS];
    netplay_core_digest_parts(&cpu, stale);
    EXPECT_EQ(stale[NETPLAY_PART_CPU], parts[NETPLAY_PART_CPU]);
    cpu.cop2_data[31] = 0;

    // The 64-bit value goes in low word first, 2 then 1, followed by the three counters and 1024
    // zero words of instruction cache.
    std::vector<u8> want_clk = le({2, 1, 5, 6, 7});
    want_clk.resize(want_clk.size() + 4096, 0);
    EXPECT_EQ(parts[NETPLAY_PART_CLK], crc(want_clk));

    // Packed without padding, array by array: two-byte c and t, four-byte m, a and b, so 6 + 12 +
    // 6 + 12 + 12 = 48 bytes.
    const std::vector<u8> want_tim = {0, 0, 1, 0, 2, 0, 10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 20, 0, 21, 0, 22, 0,
                                      30, 0, 0, 0, 31, 0, 0, 0, 32, 0, 0, 0, 40, 0, 0, 0, 41, 0, 0, 0, 42, 0, 0, 0};
    EXPECT_EQ(parts[NETPLAY_PART_TIM], crc(want_tim));
    EXPECT_EQ(parts[NETPLAY_PART_RAM], crc(fake.ram));
    EXPECT_EQ(parts[NETPLAY_PART_DIRTY], crc(le({1, 2, 3, 4})));
    EXPECT_EQ(parts[NETPLAY_PART_PLUGIN], 0u);
    // Five words, not six: a missing plugin part is left out of the hash and does not enter as a
    // zero.
    EXPECT_EQ(parts[NETPLAY_PART_CORE], crc(le({parts[0], parts[1], parts[2], parts[3], parts[4]})));
    EXPECT_EQ(netplay_core_digest(&cpu), parts[NETPLAY_PART_CORE]);
    EXPECT_EQ(netplay_master_digest(&cpu), crc(le({parts[NETPLAY_PART_CORE], 0})));  // no CD-ROM blob

    // No RAM and no dirty words give zeros.
    fake.ram.clear();
    fake.dirty_count = 0;
    netplay_core_digest_parts(&cpu, parts);
    EXPECT_EQ(parts[NETPLAY_PART_RAM], 0u);
    EXPECT_EQ(parts[NETPLAY_PART_DIRTY], 0u);
}

TEST_F(StateDigest, PluginPartJoinsOnlyWithAProfileDigest) {
    static const PSXModNetplayProfile profile = {
        "sim", "1.0", 1, 1, 0, 0, nullptr, [] { return s_plugin_value; }, 0, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr};
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    CPUState cpu{};
    u32 parts[NETPLAY_CORE_PARTS];
    netplay_core_digest_parts(&cpu, parts);  // registered but not active: no plugin part
    EXPECT_EQ(parts[NETPLAY_PART_PLUGIN], 0u);
    const u32 without = parts[NETPLAY_PART_CORE];
    EXPECT_EQ(without, crc(le({parts[0], parts[1], parts[2], parts[3], parts[4]})));

    psx_mod_netplay_set_active(1);
    s_plugin_value = 0x55;
    netplay_core_digest_parts(&cpu, parts);
    // The part is the callback's value itself, not a hash of it, and it joins the core digest as a
    // sixth word.
    EXPECT_EQ(parts[NETPLAY_PART_PLUGIN], 0x55u);
    EXPECT_EQ(parts[NETPLAY_PART_CORE], crc(le({parts[0], parts[1], parts[2], parts[3], parts[4], 0x55})));
    s_plugin_value = 0x56;
    EXPECT_NE(netplay_core_digest(&cpu), parts[NETPLAY_PART_CORE]);
}

TEST_F(StateDigest, AvIgnoresTheGpuBlobTail) {
    const u32 a = netplay_av_digest();
    for (size_t i = fake.gpu.size() - 12; i < fake.gpu.size(); ++i) fake.gpu[i] = 0x99;
    EXPECT_EQ(netplay_av_digest(), a);
    // Byte 27 of 40 is the last one before the 12-byte tail, so this pins the border exactly.
    fake.gpu[fake.gpu.size() - 13] ^= 1;
    EXPECT_NE(netplay_av_digest(), a);

    // The tail is hashed as 12 zero bytes and not cut off, so the blob still contributes 40 bytes
    // ahead of VRAM.
    std::vector<u8> want(40, 3);
    std::memset(want.data() + 28, 0, 12);
    const u8* vram = reinterpret_cast<const u8*>(fake.vram.data());
    want.insert(want.end(), vram, vram + 1024 * 1024);
    fake.gpu.assign(40, 3);
    EXPECT_EQ(netplay_av_digest(), crc(want));

    // A blob of 11 bytes keeps them all; an empty one contributes nothing.
    fake.gpu.assign(11, 9);
    want.assign(11, 9);
    want.insert(want.end(), vram, vram + 1024 * 1024);
    EXPECT_EQ(netplay_av_digest(), crc(want));
    fake.gpu.clear();
    EXPECT_EQ(netplay_av_digest(), crc(std::vector<u8>(vram, vram + 1024 * 1024)));
}

TEST_F(StateDigest, SioSectionsAndTheirFallback) {
    u32 parts[NETPLAY_SIO_PARTS];
    EXPECT_EQ(netplay_sio_digest_parts(nullptr), 20u);
    netplay_sio_digest_parts(parts);
    const u32 ends[6] = {0, 2, 5, 9, 14, 20};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(parts[i], crc32_compute(fake.sio.data() + ends[i], ends[i + 1] - ends[i])) << i;
    EXPECT_EQ(netplay_sio_digest(), crc32_compute(fake.sio.data(), 14));  // the fifth section left out

    // The second section would run from 5 back to 2, so no section is hashed at all, though the
    // last end still equals the blob's 20 bytes.
    const u32 disorder[5] = {5, 2, 9, 14, 20};
    std::memcpy(fake.sio_ends, disorder, sizeof disorder);
    netplay_sio_digest_parts(parts);
    for (u32 p : parts) EXPECT_EQ(p, 0u);
    EXPECT_EQ(netplay_sio_digest(), crc32_compute(fake.sio.data(), 14));  // e3 fits: still the prefix

    // The last end says 19 while the blob has 20 bytes. Now the combined digest gives up the
    // 14-byte prefix too, which it kept when just the order was wrong.
    const u32 wrong_total[5] = {2, 5, 9, 14, 19};
    std::memcpy(fake.sio_ends, wrong_total, sizeof wrong_total);
    netplay_sio_digest_parts(parts);
    for (u32 p : parts) EXPECT_EQ(p, 0u);
    EXPECT_EQ(netplay_sio_digest(), crc(fake.sio));  // the whole blob

    fake.sio.clear();
    EXPECT_EQ(netplay_sio_digest(), 0u);
}

TEST_F(StateDigest, DeviceBlobsAndCombinations) {
    EXPECT_EQ(netplay_cdrom_digest(), 0u);  // empty blobs
    EXPECT_EQ(netplay_dma_digest(), 0u);
    EXPECT_EQ(netplay_mdec_digest(), 0u);
    fake.cdrom = {1, 2, 3};
    fake.dma = {4, 5};
    fake.mdec = {6};
    fake.spu = {7, 8, 9, 10};
    EXPECT_EQ(netplay_cdrom_digest(), crc(fake.cdrom));
    EXPECT_EQ(netplay_dma_digest(), crc(fake.dma));
    EXPECT_EQ(netplay_mdec_digest(), crc(fake.mdec));
    EXPECT_EQ(netplay_spu_regs_digest(), crc(fake.spu));
    EXPECT_EQ(netplay_spad_digest(), crc(fake.spad));

    // The SPU digest hashes the register blob's own digest as four bytes and then SPU RAM; it is
    // not one run over both blobs.
    std::vector<u8> spu = le({crc(fake.spu)});
    spu.insert(spu.end(), fake.spu_ram.begin(), fake.spu_ram.end());
    const u32 spu_digest = crc(spu);
    EXPECT_EQ(netplay_spu_digest(), spu_digest);
    EXPECT_EQ(netplay_aux_digest(), crc(le({spu_digest, crc(fake.mdec)})));
    EXPECT_EQ(netplay_baseline_ext_digest(),
              crc(le({netplay_aux_digest(), crc(fake.cdrom), crc(fake.spad), crc(fake.dma), netplay_sio_digest()})));
}

TEST_F(StateDigest, SpuRamSwitchNeedsExactlyOne) {
    std::vector<u8> regs_only = le({0});  // no SPU register blob
    std::vector<u8> with_ram = regs_only;
    with_ram.insert(with_ram.end(), fake.spu_ram.begin(), fake.spu_ram.end());
    // Only the exact text "1" leaves out SPU RAM; with a trailing space, or as a word, the switch
    // stays off.
    const struct {
        const char* value;
        bool ram;
    } cases[] = {{"1 ", true}, {"0", true}, {"yes", true}, {"1", false}};
    for (const auto& c : cases) {
        ::setenv("PSX_RB_SPU_DIG_REGS_ONLY", c.value, 1);
        psx_env_reset_for_tests();
        netplay_digest_reset_env_for_tests();
        testing::internal::CaptureStderr();
        EXPECT_EQ(netplay_spu_digest(), crc(c.ram ? with_ram : regs_only)) << '"' << c.value << '"';
        // The second call falls inside the capture: the notice must appear once after a reset, not
        // at each digest.
        netplay_spu_digest();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.ram ? ""
                             : "halcyne: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in "
                               "spu/aux)\n");
    }
}
