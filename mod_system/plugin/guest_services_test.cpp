// The guest services on the interpreter's machine with the guest program of guest/hooks.c: guest
// calls charged and uncharged, RAM writes, sample banks and private voices, SPU uploads, the image
// load through GP0, and their refusals in the host-output scope.
#include <cstring>
#include <vector>

#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/poll_skip.h"

namespace {

using plugin_test::plan_plugin;
using plugin_test::PluginHostScope;
using plugin_test::state;

// Drives the plugin services against a live interpreter machine and checks both the return values
// and what changed in registers, RAM, SPU and VRAM. Plugin callbacks are lambdas without captures,
// so the guest addresses they need, and the results they report, go through statics that are set
// before the guest runs. Tests with callbacks register the plugin first, then commit a plan
// through activate, then call the guest function that reaches it. Most tests pair an accepted call
// with refusals just past its limits.
class GuestServicesTest : public plugin_test::PluginGuestTest {
protected:
    void SetUp() override {
        plugin_test::PluginGuestTest::SetUp();
        s_gs_stop = stop_;
        s_gs_spin = symbol("spin");
    }
    void TearDown() override {
        // Drops the sample banks and private voices a test leaves behind, before the base class
        // takes the machine down.
        spu_init();
        plugin_test::PluginGuestTest::TearDown();
    }
    static void activate(std::vector<HalcyneV4::ModResolution::Plugin> plan) {
        // The plan is committed first, as activation works from it. A failed ASSERT here leaves
        // only this helper, and the test goes on.
        PluginHostScope::commit(std::move(plan));
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    }
    static u32 s_gs_stop, s_gs_spin;
};
u32 GuestServicesTest::s_gs_stop = 0;
u32 GuestServicesTest::s_gs_spin = 0;

TEST_F(GuestServicesTest, GuestCallReturnsV0AndLeavesEveryRegister) {
    // Gives the registers distinct values, so that a lost one shows. Register 0 is fixed at zero
    // and 29 is the stack pointer the guest function needs.
    for (u32 i = 1; i < 32; ++i)
        if (i != 29) cpu.gpr[i] = 0x1000u + i;
    cpu.hi = 0xAAAA5555u;
    cpu.lo = 0x5555AAAAu;
    const CPUState before = cpu;
    // (-3 x 0x40000000) = -0xC0000000: the high word -1, the low word 0x40000000.
    const u32 v0 = psx_mod_call_guest(&cpu, symbol("mix_and_mark"), stop_, static_cast<u32>(-3), 0x40000000u, 7, 2);
    EXPECT_EQ(v0, 0x40000002u);
    // The rollback covers registers, not memory.
    EXPECT_EQ(psx_read_word(symbol("mark_cell")), 6u) << "the function's store stays";
    // Compares the whole register file, including v0, the argument registers and the return
    // address, which the call itself overwrites.
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(cpu.pc, before.pc);
    // The guest's multiplication writes hi and lo, so they hold the values set above only if they
    // were restored.
    EXPECT_EQ(cpu.hi, before.hi);
    EXPECT_EQ(cpu.lo, before.lo);
    EXPECT_EQ(psx_mod_call_guest(nullptr, symbol("spin"), stop_, 1, 0, 0, 0), 0u);
}

TEST_F(GuestServicesTest, UnchargedCallsFreezeTimeNestInOneSectionAndThawPastTheirBudget) {
    // Charged: the guest's cycles pass.
    u64 t0 = psx_get_cycle_count();
    // spin(40) returns the sum of 0 to 39: 40 x 39 / 2 = 780.
    EXPECT_EQ(psx_mod_call_guest(&cpu, symbol("spin"), stop_, 40, 0, 0, 0), 780u);
    // Kept as the yardstick for the frozen run of the same call below.
    const u64 charged = psx_get_cycle_count() - t0;
    EXPECT_GT(charged, 0u);

    // Budget 0: no guest time passes, the timing tail comes back, the cycles are counted.
    cpu.muldiv_ready_cycle = 12345;
    // Both fields lie in the timing tail, and the call must bring these marks back.
    cpu.pending_load_latency = 3;
    // Starts at -1, so the 0 expected later proves that the service wrote it.
    int thawed = -1;
    u64 counted = 0;
    t0 = psx_get_cycle_count();
    EXPECT_EQ(psx_mod_call_guest_uncharged_counted(&cpu, symbol("spin"), stop_, 40, 0, 0, 0, 0, &thawed, &counted),
              780u);
    // Exact equality: not one cycle may leak out of the section.
    EXPECT_EQ(psx_get_cycle_count(), t0);
    EXPECT_EQ(thawed, 0);
    // The frozen section counts what the charged run cost, though none of it reached the clock.
    EXPECT_EQ(counted, charged);
    EXPECT_EQ(cpu.muldiv_ready_cycle, 12345u);
    EXPECT_EQ(cpu.pending_load_latency, 3u);

    // A small budget: the call completes, thaws (at the next device-service point) and stays
    // charged.
    t0 = psx_get_cycle_count();
    // 5000 x 4999 / 2 = 12497500: the full sum comes back although the budget of 50 runs out on
    // the way.
    EXPECT_EQ(psx_mod_call_guest_uncharged(&cpu, symbol("spin"), stop_, 5000, 0, 0, 0, 50, &thawed), 12497500u);
    EXPECT_EQ(thawed, 1);
    EXPECT_GT(psx_get_cycle_count(), t0);

    // Nested through a plugin guest function: the inner call opens no section of its own.
    static int inner_thawed = -1;
    // Starts at 99, so a 0 shows that the nested call cleared it.
    static u64 inner_counted = 99;
    ASSERT_EQ(psx_mod_register_guest_function_plugin("caller", 0x8F000000u,
                                                     [](CPUState* c, u32) {
                                                         // Takes its argument from a0 and leaves the result
                                                         // in v0, as a guest function would.
                                                         c->gpr[2] = psx_mod_call_guest_uncharged_counted(
                                                             c, s_gs_spin, s_gs_stop, c->gpr[4], 0, 0, 0, 0,
                                                             &inner_thawed, &inner_counted);
                                                     }),
              1);
    activate({plan_plugin("caller")});
    t0 = psx_get_cycle_count();
    // 781 is one more than spin(40), so the result came back through the guest function that calls
    // the plugin.
    EXPECT_EQ(psx_mod_call_guest_uncharged_counted(&cpu, symbol("call_plugin_function"), stop_, 40, 0, 0, 0, 0,
                                                   &thawed, &counted),
              781u);
    // Only the call that opened the section reports, so the nested one gives 0 for both outputs
    // even though its code ran.
    EXPECT_EQ(inner_thawed, 0);
    EXPECT_EQ(inner_counted, 0u);
    EXPECT_EQ(thawed, 0);
    EXPECT_GT(counted, charged) << "the inner call's cycles count in the outer section";
    EXPECT_EQ(psx_get_cycle_count(), t0);
}

TEST_F(GuestServicesTest, HostWritesGoByAlignmentInsideTheRamRange) {
    const u8 bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Fills the words around the target, so that a stray byte shows. The word at 0x80000004 needs
    // no filling, as it is overwritten whole.
    psx_host_write_word(0x80000000u, 0xEEEEEEEEu);
    psx_host_write_word(0x80000008u, 0xEEEEEEEEu);
    psx_host_write_word(0x8000000Cu, 0xEEEEEEEEu);
    const u64 stores = g_bus_store_count;
    ASSERT_EQ(psx_mod_host_write_ram(0x80000001u, bytes, 9), 1);
    EXPECT_EQ(g_bus_store_count - stores, 6u) << "3 bytes, 1 word, 2 bytes";
    // The write starts at byte 1, so the lowest byte keeps its 0xEE.
    EXPECT_EQ(psx_read_word(0x80000000u), 0x030201EEu);
    EXPECT_EQ(psx_read_word(0x80000004u), 0x07060504u);
    // The last two bytes, 8 and 9, land in the low half; the upper half is untouched.
    EXPECT_EQ(psx_read_word(0x80000008u), 0xEEEE0908u);
    EXPECT_EQ(psx_read_word(0x8000000Cu), 0xEEEEEEEEu);

    const u32 ram = g_psx_ram_size;
    std::vector<u8> block(16, 0x5A);
    // Covers null data with and without a length, runs that end at the RAM size and one byte past
    // it, the 0xA0000000 mirror, the first address after RAM, the segment above the mirrors, and
    // the scratchpad, which is not main RAM.
    struct Case {
        u32 address;
        const u8* data;
        u32 length;
        int result;
    } cases[] = {
        {0x80000010u, nullptr, 0, 1},         {0x80000010u, nullptr, 1, 0},
        {0x80000000u + ram - 16, block.data(), 16, 1},  // ends at the RAM size
        {0x80000000u + ram - 15, block.data(), 16, 0},  // one byte past it
        {0xA0000000u + ram - 4, block.data(), 4, 1},    {0x00000000u + ram, block.data(), 1, 0},
        {0xC0000000u, block.data(), 4, 0},              {0x1F800000u, block.data(), 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_mod_host_write_ram(c.address, c.data, c.length), c.result) << std::hex << c.address;
    // The accepted runs through both mirrors end in this same word.
    EXPECT_EQ(psx_read_word(0x80000000u + ram - 4), 0x5A5A5A5Au);

    // As a CD-ROM DMA: word-aligned runs that fit.
    const u32 words[2] = {0x11223344u, 0x55667788u};
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000100u, words, 8, 24), 1);
    EXPECT_EQ(psx_read_word(0x80000104u), 0x55667788u);
    // Refused in turn: an address off a word boundary, a length that is not whole words, and 8
    // bytes where 4 are left. An empty run with null data is accepted.
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000102u, words, 8, -1), 0);
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000100u, words, 6, -1), 0);
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000000u + ram - 4, words, 8, -1), 0);
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000100u, nullptr, 0, -1), 1);
}

TEST_F(GuestServicesTest, SampleBanksAndPrivateVoices) {
    spu_init();
    std::vector<u8> adpcm(64, 0);
    adpcm[1] = 0x01;  // the last block ends the sample
    // An ADPCM block has 16 bytes with its flags in the second, so index 49 is the flag byte of
    // the fourth and last block.
    adpcm[49] = 0x01;
    const u32 epoch = psx_mod_spu_sample_bank_epoch();
    // Bank numbers 0 and 32 are refused, and so are 8 bytes, less than one block.
    EXPECT_EQ(psx_mod_spu_sample_bank(0, adpcm.data(), 64), 0);
    EXPECT_EQ(psx_mod_spu_sample_bank(32, adpcm.data(), 64), 0);
    EXPECT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 8), 0);
    EXPECT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 64), 1);
    EXPECT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 64), 1) << "the same bytes again";
    std::vector<u8> other = adpcm;
    other[20] = 7;
    // A bank number in use takes the same bytes again but not different ones.
    EXPECT_EQ(psx_mod_spu_sample_bank(3, other.data(), 64), 0);

    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 3), 1);
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 4), 0) << "not registered";
    // Voices are numbered 0 to 23, so 24 is the first one past the end.
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(24, 0), 0);

    const PrivateVoiceParams params{0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x0000, 0, 0};
    EXPECT_EQ(psx_mod_spu_private_voice_play(2, 3, &params, 0), 1);
    EXPECT_EQ(psx_mod_spu_private_voice_play(2, 4, &params, 0), 0);
    EXPECT_EQ(psx_mod_spu_private_voice_play(24, 3, &params, 0), 0);
    EXPECT_EQ(psx_mod_spu_private_voice_play(2, 3, nullptr, 0), 0);
    // One bit per voice: voice 2 shows as 4.
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 1u << 2);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(2, 0x1000, 0x1000), 1);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(24, 0, 0), 0);
    psx_mod_spu_private_voice_stop(0);
    psx_mod_spu_private_voice_stop(1u << 7);
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 1u << 2) << "no playing voice in those masks";

    spu_init();
    // The epoch changes on a reset, which lets a plugin notice that its banks must be registered
    // again.
    EXPECT_NE(psx_mod_spu_sample_bank_epoch(), epoch);
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 0u);
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 3), 0) << "the reset dropped the bank";
}

TEST_F(GuestServicesTest, SpuUploadCopiesGuestRamAtAnAlignedSpuAddress) {
    spu_init();
    for (u32 i = 0; i < 4; ++i) psx_write_word(0x80010000u + 4 * i, 0xA0B0C0D0u + i);
    // 0x7FFF8 is the last 8-byte unit of the 512 KB SPU RAM, and the 8 bytes fill it exactly.
    EXPECT_EQ(psx_mod_spu_upload(0x7FFF8u, 0x80010000u, 8, 1), 1);
    u32 spu_words[2];
    std::memcpy(spu_words, spu_get_ram() + 0x7FFF8u, 8);
    EXPECT_EQ(spu_words[0], 0xA0B0C0D0u);
    EXPECT_EQ(spu_words[1], 0xA0B0C0D1u);
    // Bits 4 and 5 are the transfer mode: 0 is stopped, 0x20 is DMA write.
    EXPECT_EQ(spu_ctrl_read() & 0x30u, 0u) << "the end flag stopped the transfer";
    EXPECT_EQ(psx_mod_spu_upload(0x1000u, 0x80010000u, 16, 0), 1);
    EXPECT_EQ(spu_ctrl_read() & 0x30u, 0x20u) << "still in DMA-write mode";
    // An empty upload is accepted; with the end flag it still stops the transfer left running
    // above.
    EXPECT_EQ(psx_mod_spu_upload(0x1000u, 0x80010000u, 0, 1), 1);
    // Each row breaks one rule: SPU address not a multiple of 8, SPU address past the end, guest
    // address off a word, length not whole words, length above 512 KB, and a source that runs out
    // of RAM.
    struct Case {
        u32 spu, guest, length;
    } refused[] = {{4, 0x80010000u, 8},        {0x80000u, 0x80010000u, 8}, {0x1000u, 0x80010002u, 8},
                   {0x1000u, 0x80010000u, 6},  {0x1000u, 0x80010000u, 0x80004u},
                   {0x1000u, 0x80000000u + g_psx_ram_size - 4, 8}};
    for (const Case& c : refused) EXPECT_EQ(psx_mod_spu_upload(c.spu, c.guest, c.length, 1), 0) << c.spu;
}

TEST_F(GuestServicesTest, ImageLoadSendsItsPixelWordsAndTheFinalDirection) {
    gpu_reset_state(1);
    // 9, 30 and 32 pixels, so 5, 15 and 16 words: an odd count that rounds up, and both sides of
    // the 16-word step.
    struct Case {
        u32 w, h, words;
        bool final_word;
    } cases[] = {{3, 3, 5, false}, {6, 5, 15, false}, {4, 8, 16, true}};
    for (const Case& c : cases) {
        const u32 source = 0x80020000u;
        // Each word holds two consecutive numbers, the lower in its low half, so pixel n of the
        // image has the value n.
        for (u32 i = 0; i < c.words; ++i) psx_write_word(source + 4 * i, (2 * i + 1) << 16 | (2 * i));
        // Starts from direction 1, so that both expected results, 0 and 2, must come from the
        // load.
        gpu_write_gp1(0x04000001u);
        const u64 gp0 = gpu_get_gp0_count();
        ASSERT_EQ(psx_mod_psyq_load_image(100, 50, c.w, c.h, source), 1);
        // The four extra words are the cache flush, the copy command, the position and the size.
        EXPECT_EQ(gpu_get_gp0_count() - gp0, 4u + c.words) << c.w << "x" << c.h;
        EXPECT_EQ((gpu_read_gpustat() >> 29) & 3u, c.final_word ? 2u : 0u) << c.w << "x" << c.h;
        // For 3 x 3 this is VRAM (102, 52) with the value 8, which sits in the low half of the
        // fifth word.
        EXPECT_EQ(gpu_vram_peek(100 + c.w - 1, 50 + c.h - 1), c.w * c.h - 1) << "the last pixel";
    }
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1025, 1, 0x80020000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1, 513, 0x80020000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(1024, 0, 1, 1, 0x80020000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 512, 1, 1, 0x80020000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1, 1, 0x80020002u), 0);
    // Four pixels need two words and only one is left in RAM; the two pixels of the next call fit
    // exactly.
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 2, 2, 0x80000000u + g_psx_ram_size - 4), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 2, 1, 0x80000000u + g_psx_ram_size - 4), 1);
}

TEST_F(GuestServicesTest, ResidentReadsLeaveADriveThatIsNotReading) {
    std::vector<u8> data(2 * 2048, 0x33);
    psx_write_word(0x80030000u, 0x12345678u);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80030000u, data.data(), 16, 2), 0);
    // A refused read must leave the destination as it was.
    EXPECT_EQ(psx_read_word(0x80030000u), 0x12345678u);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80030000u, data.data(), 16, 0), 0);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80030000u, nullptr, 16, 1), 0);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80030002u, data.data(), 16, 1), 0);
    EXPECT_EQ(psx_mod_resident_cd_sector(16, data.data()), 0);
    EXPECT_EQ(psx_mod_resident_cd_sector(16, nullptr), 0);
}

TEST_F(GuestServicesTest, HostOutputScopeRefusesEveryService) {
    static int results = 0;
    static u32 mark = 0;
    mark = symbol("mark_cell");
    ASSERT_EQ(psx_mod_register_function_entry_plugin("observer", symbol("store_out"), [](CPUState* c, u32) {
                  const u8 bytes[4] = {1, 2, 3, 4};
                  // Set to 7, so the sum below stays 0 only if the refused call clears both
                  // outputs.
                  int thawed = 7;
                  u64 counted = 7;
                  results += static_cast<int>(psx_mod_call_guest(c, s_gs_spin, s_gs_stop, 3, 0, 0, 0));
                  results += static_cast<int>(
                      psx_mod_call_guest_uncharged_counted(c, s_gs_spin, s_gs_stop, 3, 0, 0, 0, 0, &thawed, &counted));
                  results += thawed + static_cast<int>(counted);
                  results += psx_mod_host_write_ram(mark, bytes, 4) + psx_mod_dma_write_ram(mark, bytes, 4, -1);
                  results += psx_mod_spu_sample_bank(1, bytes, 16) + psx_mod_spu_upload(0, mark, 4, 1);
                  results += psx_mod_psyq_load_image(0, 0, 1, 1, mark);
                  results += psx_mod_alloc_texture_packet_memory(64, 4) != 0;
              }),
              1);
    // Set before activation, so that the observer's plan entry is activated with netplay in force.
    state().netplay_plan_active = true;
    activate({plan_plugin("observer", true)});
    // Zeroed just before the call, so only what this run of the callback adds is counted.
    results = 0;
    // The guest function goes on normally after the callback and returns its argument.
    EXPECT_EQ(call("call_store_out", 7), 7u);
    EXPECT_EQ(results, 0);
    // Neither RAM service reached the mark cell, although the callback passed its valid address.
    EXPECT_EQ(psx_read_word(mark), 0u);
}

}  // namespace
