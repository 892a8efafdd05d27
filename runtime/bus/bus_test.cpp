/*
 * Drives the memory bus through its guest and host access functions at each width and compares the
 * values, the counters and the calls that reach the devices. The BusTest cases run on the
 * MachineTest fixture, where g_calls lists the device calls; the ROM and address filter cases at
 * the end do without it. The bus keeps its state in globals, so counters are compared as
 * differences, and tests that register images, sites, observers or a RAM size mostly put them back
 * before they end. Later cases check the quick store and load paths against the full ones, which
 * have to agree wherever the quick path answers.
 */
#include "runtime/bus/bus.h"
#include "runtime/bus/mod_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/interp.h"
#include "runtime/board/test/machine_test_fixture.h"

using psx_test::DevCall;
using psx_test::g_calls;
using psx_test::MachineTest;

namespace {

// Any width other than 4 or 2 is taken as a byte.
u32 read_n(u32 a, int n) { return n == 4 ? psx_read_word(a) : n == 2 ? psx_read_half(a) : psx_read_byte(a); }
// Passes v on whole, even for a narrow store: the register tests depend on the bits above the
// stored width reaching the bus.
void write_n(u32 a, u32 v, int n) {
    if (n == 4)
        psx_write_word(a, v);
    else if (n == 2)
        psx_write_half(a, v);
    else
        psx_write_byte(a, v);
}

}  // namespace

class BusTest : public MachineTest {};

TEST_F(BusTest, MemoryRegionsDecodeInEverySegment) {
    // With 2 MiB of RAM the address is masked to offset 4, so the rows below find this word at 4h,
    // 200004h and 600004h, in the cached and the uncached segment alike.
    psx_write_word(0x80200004u, 0x11223344u);  // 2 MiB seen four times
    psx_write_word(0x1F800010u, 0xCAFEBABEu);
    psx_host_write_word(0xFFFE0130u, 0x00000804u);
    // Puts the first 16 bytes of the arena at 1F000000h in use. A word at offset 0Eh would need
    // bytes 14 to 17, so it reads as all ones, like the addresses past the used size.
    mod_memory_used = 16;
    psx_write_word(0x9F000004u, 0x5566AABBu);

    struct Row {
        u32 a;
        int n;
        u32 expect;
        // How far the open-bus counter must rise for this one read; kseg2 is the same for the
        // counter of ignored KSEG2 reads.
        u64 open_bus;
        u64 kseg2;
    };
    // The row at 80000005h shows the byte order: memory from offset 4 holds 44 33 22 11 and then
    // 0, so a word from offset 5 collects 33 22 11 00 and reads 00112233h.
    const Row rows[] = {
        {0x00000004u, 4, 0x11223344u, 0, 0}, {0xA0600004u, 4, 0x11223344u, 0, 0},
        {0x00600004u, 4, 0x11223344u, 0, 0}, {0x20000004u, 4, 0x11223344u, 0, 0},
        {0x80000006u, 2, 0x1122u, 0, 0},     {0x80000007u, 1, 0x11u, 0, 0},
        {0x80000005u, 4, 0x00112233u, 0, 0},  // misaligned inside a region: bytes at the offsets
        {0x1F800010u, 4, 0xCAFEBABEu, 0, 0}, {0x9F800012u, 2, 0xCAFEu, 0, 0},
        {0xBF800013u, 1, 0xCAu, 0, 0},       {0x1F800400u, 4, 0, 0, 0},
        {0xBFC00000u, 4, MachineTest::rom_word(0), 0, 0},
        {0x9FC7FFFCu, 4, MachineTest::rom_word(0x7FFFC), 0, 0},
        {0x1FC80000u, 4, 0, 0, 0},           {0x01000000u, 4, 0, 0, 0},
        {0x00800000u, 4, 0, 0, 0},            // no GPU-DMA arena in use
        {0x1F000004u, 4, 0x5566AABBu, 0, 0}, {0x1F00000Eu, 4, 0xFFFFFFFFu, 0, 0},  // does not fit
        {0x1F000010u, 2, 0xFFFFu, 0, 0},     {0x1F7FFFFFu, 1, 0xFFu, 0, 0},
        {0x1F802000u, 4, 0xFFFFFFFFu, 0, 0}, {0x1F803000u, 4, 0xFFFFFFFFu, 1, 0},  // expansion 2: lines high
        {0x1FA00000u, 4, 0xFFFFFFFFu, 0, 0}, {0x1FBFFFFEu, 2, 0xFFFFu, 0, 0},      // expansion 3
        {0x1FBFFFFFu, 1, 0xFFu, 0, 0},       {0x1F9FFFFCu, 4, 0, 0, 0},
        {0x1F801061u, 4, 0, 1, 0},           {0x1F801130u, 4, 0, 1, 0},
        {0xFFFE0130u, 4, 0x804u, 0, 0},      {0xFFFE0130u, 2, 0, 0, 1},
        {0xFFFE0130u, 1, 0, 0, 1},           {0xC0000000u, 4, 0, 0, 1},
    };
    for (const Row& r : rows) {
        // Both counters run on from row to row, so each read is judged by the difference.
        u64 ob = g_io_openbus_reads, k2 = g_kseg2_ignored_reads;
        EXPECT_EQ(read_n(r.a, r.n), r.expect) << std::hex << r.a << " width " << r.n;
        EXPECT_EQ(g_io_openbus_reads - ob, r.open_bus) << std::hex << r.a;
        EXPECT_EQ(g_kseg2_ignored_reads - k2, r.kseg2) << std::hex << r.a;
    }
}

TEST_F(BusTest, EightMegabytesOfRamFillTheWindow) {
    // The size is a request that is made before memory_init; the checks after it look at the size
    // in force.
    psx_mod_set_main_ram_8mb(1);
    memory_init(psx_test::write_rom("rom8.bin", PSX_BIOS_ROM_BYTES).c_str());
    EXPECT_TRUE(psx_ram_8mb_active());
    EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
    psx_write_word(0x80200004u, 0x11223344u);
    // Under 2 MiB this address would show the word just stored at 200004h. Reading 0 proves that
    // the two are now separate memory.
    EXPECT_EQ(psx_read_word(0x80000004u), 0u);
    EXPECT_EQ(psx_read_word(0x00200004u), 0x11223344u);
    // Goes back to the default size, where the mask is 1FFFFFh again.
    psx_ram_reset_size_request();
    memory_init(psx_test::write_rom("rom8.bin", PSX_BIOS_ROM_BYTES).c_str());
    EXPECT_EQ(g_psx_ram_mask, 0x1FFFFFu);
    // A power-on clears what the larger size held: 8 MiB again show none of it.
    psx_mod_set_main_ram_8mb(1);
    memory_init(psx_test::write_rom("rom8.bin", PSX_BIOS_ROM_BYTES).c_str());
    EXPECT_EQ(psx_read_word(0x00200004u), 0u);
    // The last word of the 8 MiB. This time the next memory_init keeps the larger size, so the
    // clear is tested without a change of size in between.
    psx_write_word(0x007FFFFCu, 0x55667788u);
    memory_init(psx_test::write_rom("rom8.bin", PSX_BIOS_ROM_BYTES).c_str());
    EXPECT_EQ(psx_read_word(0x007FFFFCu), 0u);
    // The request outlives memory_init, so it is taken back and the machine set up once more.
    // Otherwise the following tests would run with 8 MiB and their mirror addresses would no
    // longer meet.
    psx_ram_reset_size_request();
    memory_init(psx_test::write_rom("rom8.bin", PSX_BIOS_ROM_BYTES).c_str());
}

TEST_F(BusTest, StoresOutsideWritableMemoryChangeNothing) {
    // A copy of the whole ROM, so that a store landing anywhere in it is noticed and not only one
    // at the two addresses tried.
    u8 before[PSX_BIOS_ROM_BYTES];
    std::memcpy(before, memory_get_bios_rom(), sizeof before);
    struct Row {
        u32 a;
        u32 after;  // the word read back afterwards
    };
    const Row rows[] = {
        {0xBFC00000u, MachineTest::rom_word(0)}, {0x9FC7FFFCu, MachineTest::rom_word(0x7FFFC)},
        {0x1F000000u, 0xFFFFFFFFu},              {0x00800000u, 0},
        {0x1F804000u, 0},                        {0x01000000u, 0},
        {0xC0000000u, 0},                        {0x1FC80000u, 0},
        {0x1F800400u, 0},
    };
    u64 k2 = g_kseg2_ignored_writes;
    // Each address gets all three widths. Just one row, C0000000h, lies in KSEG2, which is why the
    // ignored-write counter must rise by exactly 3.
    for (const Row& r : rows)
        for (int n : {1, 2, 4}) write_n(r.a, 0xFFFFFFFFu, n);
    EXPECT_EQ(std::memcmp(before, memory_get_bios_rom(), sizeof before), 0);
    EXPECT_EQ(g_kseg2_ignored_writes - k2, 3u);
    for (const Row& r : rows) EXPECT_EQ(psx_read_word(r.a), r.after) << std::hex << r.a;
    // Misaligned accesses at the end of a region wrap inside it instead of leaving the buffer.
    psx_write_word(0x801FFFFEu, 0xAABBCCDDu);
    EXPECT_EQ(psx_read_half(0x801FFFFEu), 0xCCDDu);
    EXPECT_EQ(psx_read_half(0x80000000u), 0xAABBu);
    EXPECT_EQ(psx_read_word(0x801FFFFEu), 0xAABBCCDDu);
    psx_write_word(0x1F8003FEu, 0x01020304u);
    EXPECT_EQ(psx_read_half(0x1F800000u), 0x0102u);
}

TEST_F(BusTest, PeekReadsOnlyMemoryWithoutSideEffects) {
    psx_write_word(0x80001000u, 0xDEADBEEFu);
    u32 v = 0;
    EXPECT_TRUE(psx_peek_word(0x00001000u, &v));
    EXPECT_EQ(v, 0xDEADBEEFu);
    // A null result pointer is allowed and just asks whether the address can be peeked.
    EXPECT_TRUE(psx_peek_word(0x1F8003FCu, nullptr));
    EXPECT_TRUE(psx_peek_word(0xBFC7FFFCu, &v));
    EXPECT_EQ(v, MachineTest::rom_word(0x7FFFC));
    u64 accesses = g_mmio_access_count;
    // One address for each kind of refusal: a misaligned word, a device register, the cache
    // control register, the expansion area, and the gaps past the scratchpad and past the ROM.
    for (u32 a : {0x80001001u, 0x1F801814u, 0xFFFE0130u, 0x1F000000u, 0x1F800400u, 0x1FC80000u})
        EXPECT_FALSE(psx_peek_word(a, &v)) << std::hex << a;
    // The refusals must also leave no trace: no register access counted and no device called.
    EXPECT_EQ(g_mmio_access_count, accesses);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(BusTest, WordRunsReadAsTheWordsOneByOne) {
    for (u32 i = 0; i < 8; ++i) {
        psx_write_word(0x80001000u + 4 * i, 0x11110000u + i);
        // Four words fit before the end of 2 MiB. The other four wrap to offsets 0 to 0Ch, and a
        // run read has to wrap in the same place as single reads do.
        psx_write_word(0x801FFFF0u + 4 * i, 0x22220000u + i);  // past the end where RAM is 2 MiB
        psx_write_word(0x1F800000u + 4 * i, 0x33330000u + i);
    }
    // The last start lies in the registers, where a run cannot be a plain memory copy; its words
    // must still match the ones read singly.
    for (u32 start : {0x80001000u, 0x00001004u, 0xA0001000u, 0x801FFFF0u, 0x1F800000u, 0x1F801070u}) {
        u32 run[8] = {};
        psx_read_words(start, 8, run);
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(run[i], psx_read_word(start + 4 * i)) << std::hex << start << " " << i;
    }
    u32 none = 0xABCDu;
    // A run of no words must not touch the output.
    psx_read_words(0x80001000u, 0, &none);
    EXPECT_EQ(none, 0xABCDu);
}

TEST_F(BusTest, NarrowRegisterReadsReachTheRightDevice) {
    // Different digits in every position, so that a read from the wrong lane or the wrong register
    // shows: byte 1F801074h gives 56h and the one above it 04h.
    i_stat = 0x0123;
    i_mask = 0x0456;
    struct Row {
        u32 a;
        int n;
        u32 expect;       // value read
        DevCall call;     // first device call, dev empty for none
        bool open_bus;
    };
    // The DMA and MDEC words expected here are this value with the low 24 bits of the register's
    // address. The byte at 1F801086h is thus bits 16-23 of A5801084h, which is 80h.
    const u32 dv = 0xA5000000u;
    // The address in the expected call shows how a narrow read is widened: to the whole word for
    // timers, DMA and MDEC, to the halfword for the SPU and the halfword serial registers, while
    // the CD-ROM is read byte by byte.
    const Row rows[] = {
        {0x1F801045u, 1, 0x44u, {"sio_read", 0x1F801044u, 0, 0}, false},  // low byte of the word, unshifted
        {0x1F80104Bu, 1, 0x10u, {"sio_read", 0x1F80104Au, 0, 0}, false},  // a halfword register's lane
        {0x1F801054u, 2, 0, {}, false},  // serial port 1: nothing attached, the bus answers
        {0x1F801055u, 1, 0, {}, false},
        {0x1F801104u, 2, 0x1104u, {"timers_read", 0x1F801104u, 0, 0}, false},
        {0x1F801106u, 2, 0, {"timers_read", 0x1F801104u, 0, 0}, false},  // 16 bits: nothing stored above
        {0x1F801101u, 1, 0x11u, {"timers_read", 0x1F801100u, 0, 0}, false},
        {0x1F801802u, 2, 0x0202u, {"cdrom_read", 0x1F801802u, 0, 0}, false},  // two byte reads, one register
        {0x1F801801u, 1, 0x01u, {"cdrom_read", 0x1F801801u, 0, 0}, false},
        {0x1F801C02u, 2, 0x1C02u, {"spu_read", 0x1F801C02u, 0, 0}, false},
        {0x1F801C03u, 1, 0x1Cu, {"spu_read", 0x1F801C02u, 0, 0}, false},  // the lane of the halfword
        {0x1F801C00u, 4, 0x1C021C00u, {"spu_read", 0x1F801C00u, 0, 0}, false},  // the halfwords at a and a + 2
        {0x1F801086u, 1, ((dv | 0x801084u) >> 16) & 0xFF, {"dma_read", 0x1F801084u, 0, 0}, false},
        {0x1F801826u, 2, (dv | 0x801824u) >> 16, {"mdec_read", 0x1F801824u, 0, 0}, false},
        {0x1F801810u, 4, 0x11112222u, {"gpuread", 0, 0, 0}, false},
        {0x1F801814u, 4, 0x1C000000u, {"gpustat", 0, 0, 0}, false},
        {0x1F801812u, 2, 0x1111u, {"gpuread", 0, 0, 0}, false},
        {0x1F801817u, 1, 0x1Cu, {"gpustat", 0, 0, 0}, false},
        {0x1F801073u, 2, 0, {}, true},
        {0x1F801076u, 2, 0, {}, false},  // upper lane of I_MASK
        {0x1F801077u, 2, 0, {}, true},
        {0x1F801074u, 1, 0x56u, {}, false},
        {0x1F801075u, 1, 0x04u, {}, false},
        {0x1F802001u, 1, 0xFFu, {}, false},
        {0x1F802000u, 2, 0xFFFFu, {}, true},
    };
    for (const Row& r : rows) {
        g_calls.clear();
        u64 ob = g_io_openbus_reads, acc = g_mmio_access_count;
        EXPECT_EQ(read_n(r.a, r.n), r.expect) << std::hex << r.a << " width " << r.n;
        EXPECT_EQ(g_io_openbus_reads - ob, r.open_bus ? 1u : 0u) << std::hex << r.a << " width " << r.n;
        // One guest read counts once, even where it makes two device calls, as the halfword from
        // the CD-ROM does.
        EXPECT_EQ(g_mmio_access_count - acc, 1u);
        if (r.call.dev.empty()) {
            // The message may index g_calls[0], because it is built only when the expectation
            // fails, and then the list is not empty.
            EXPECT_TRUE(g_calls.empty()) << std::hex << r.a << " width " << r.n << " called " << g_calls[0].dev;
        } else {
            // Ends the test if no call was made, since the next line reads the first element. Only
            // the first call is compared; a second one is not looked at.
            ASSERT_FALSE(g_calls.empty()) << std::hex << r.a;
            EXPECT_EQ(g_calls[0], r.call) << std::hex << r.a << " width " << r.n;
        }
    }
    // Interrupt status is read after the serial port's tick, at every width.
    for (int n : {1, 2, 4}) {
        g_calls.clear();
        EXPECT_EQ(read_n(0x1F801070u, n), n == 1 ? 0x23u : 0x0123u);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].dev, "sio_tick");
    }
}

// A narrow store hands the bus the CPU register's whole value: a 32-bit register takes the data
// bus (the value moved up into the addressed lane, its upper bits included) at its word's
// address, an 8- or 16-bit port the value's low bits.
TEST_F(BusTest, NarrowRegisterWritesDriveWholeRegistersOrDrop) {
    struct Row {
        u32 a;
        int n;
        u32 v;
        std::vector<DevCall> calls;
        bool open_bus;
    };
    // The lane shift worked through: byte 00345612h to 1F801085h moves up 8 bits and drives
    // 34561200h at 1F801084h. A halfword to 1F801102h moves up 16, so 00014321h becomes 43210000h
    // and its upper part falls off. An odd SPU byte shifts within 16 bits: AB12h becomes 1200h.
    const Row rows[] = {
        {0x1F801C02u, 1, 0xAB12u, {{"spu_write", 0x1F801C02u, 0xAB12u, 0}}, false},  // SPU byte: its lanes
        {0x1F801C03u, 1, 0xAB12u, {{"spu_write", 0x1F801C02u, 0x1200u, 0}}, false},
        {0x1F801800u, 2, 0x1234u, {{"cdrom_write", 0x1F801800u, 0x34u, 0}, {"cdrom_write", 0x1F801800u, 0x12u, 0}}, false},
        {0x1F801816u, 2, 0x00000800u, {{"gp1", 0, 0x08000000u, 0}}, false},  // GPU halfword
        {0x1F801813u, 1, 0x000000E1u, {{"gp0_source", 0x1F801810u, 0, 0}, {"gp0", 0, 0xE1000000u, 0}}, false},
        {0x1F801814u, 1, 0x08000001u, {{"gp1", 0, 0x08000001u, 0}}, false},  // offset 0: the whole register
        {0x1F802000u, 1, 0x12u, {}, false},
        {0x1F802000u, 2, 0x12u, {}, true},
        {0x1F801C02u, 2, 0x1234BEEFu, {{"spu_write", 0x1F801C02u, 0xBEEFu, 0}}, false},
        {0x1F801C04u, 4, 0x1234BEEFu, {{"spu_write", 0x1F801C04u, 0xBEEFu, 0}, {"spu_write", 0x1F801C06u, 0x1234u, 0}}, false},
        {0x1F80104Au, 1, 0x12345678u, {{"sio_write", 0x1F80104Au, 0x5678u, 0}}, false},  // a halfword register
        {0x1F801803u, 1, 0xFFFFFF7Fu, {{"cdrom_write", 0x1F801803u, 0x7Fu, 0}}, false},
        {0x1F801086u, 2, 0x1234BEEFu, {{"dma_write", 0x1F801084u, 0xBEEF0000u, 0}}, false},
        {0x1F801085u, 1, 0x00345612u, {{"dma_write", 0x1F801084u, 0x34561200u, 0}}, false},
        {0x1F801080u, 1, 0x12345678u, {{"dma_write", 0x1F801080u, 0x12345678u, 0}}, false},
        {0x1F801042u, 1, 0x12345699u, {{"sio_write", 0x1F801040u, 0x99u, 0}}, false},
        {0x1F80104Au, 2, 0xABCD1234u, {{"sio_write", 0x1F80104Au, 0x1234u, 0}}, false},
        {0x1F801102u, 2, 0x00014321u, {{"timers_write", 0x1F801100u, 0x43210000u, 0}}, false},
        {0x1F801101u, 1, 0x12345677u, {{"timers_write", 0x1F801100u, 0x34567700u, 0}}, false},  // no read first
        {0x1F801104u, 1, 0x12345677u, {{"timers_write", 0x1F801104u, 0x12345677u, 0}}, false},
        {0x1F801822u, 2, 0x6000BEEFu, {{"mdec_write", 0x1F801820u, 0xBEEF0000u, 0}}, false},
        {0x1F801824u, 2, 0x6000BEEFu, {{"mdec_write", 0x1F801824u, 0x6000BEEFu, 0}}, false},
        {0x1F801810u, 4, 0xE1000000u, {{"gp0_source", 0x1F801810u, 0, 0}, {"gp0", 0, 0xE1000000u, 0}}, false},
        {0x1F801814u, 4, 0x08000000u, {{"gp1", 0, 0x08000000u, 0}}, false},
    };
    for (const Row& r : rows) {
        g_calls.clear();
        u64 ob = g_io_openbus_writes;
        write_n(r.a, r.v, r.n);
        // Compares the whole list, so an extra call, a read before the write or a wrong order
        // fails too. Order matters for the CD-ROM halfword, which sends 34h and then 12h to the
        // same register.
        EXPECT_EQ(g_calls, r.calls) << std::hex << r.a << " width " << r.n;
        EXPECT_EQ(g_io_openbus_writes - ob, r.open_bus ? 1u : 0u) << std::hex << r.a << " width " << r.n;
    }
    // So do the bus's own registers; their narrow reads take lanes.
    psx_write_byte(0x1F801001u, 0x001F00ABu);
    psx_write_half(0x1F801006u, 0x1F801234u);
    EXPECT_EQ(psx_read_word(0x1F801000u), 0x1F00AB00u);
    EXPECT_EQ(psx_read_word(0x1F801004u), 0x12340000u);
    psx_write_word(0x1F801060u, 0x01000B88u);
    // A byte store at lane 0 still replaces all 32 bits: the 01h at the top of the word written
    // just before is gone afterwards.
    psx_write_byte(0x1F801060u, 0x00000B88u);
    EXPECT_EQ(psx_read_word(0x1F801060u), 0x00000B88u);
    EXPECT_EQ(psx_read_byte(0x1F801061u), 0x0Bu);
    EXPECT_EQ(psx_read_half(0x1F801006u), 0x1234u);
}

// A narrow store hands the bus the whole CPU register; memory and every watcher of it still take
// only the stored bytes.
TEST_F(BusTest, NarrowStoresOfAWholeRegisterTouchOnlyTheirBytes) {
    struct Seen {
        u32 a, n, v;
        bool operator==(const Seen&) const = default;
    };
    // Static because the observers are plain function pointers: their lambdas cannot capture
    // locals but may use statics. Statics also outlive one run of the test, hence the clearing
    // below.
    static std::vector<Seen> s_shadow, s_card, s_isolated;
    s_shadow.clear();
    s_card.clear();
    s_isolated.clear();
    // The observer table is global. The copy is put back at the end of the test, so that later
    // tests do not call these lambdas.
    const PsxBusObservers saved = g_psx_bus_observers;
    g_psx_bus_observers.shadow_may_record = [] { return true; };
    g_psx_bus_observers.shadow_write = [](u32 a, u32 n, u32 v) { s_shadow.push_back({a, n, v}); };
    g_psx_bus_observers.card_data_write = [](u32 off, u32 v, u32 n) { s_card.push_back({off, n, v}); };
    g_psx_bus_observers.isolated_store = [](u32, u32 a, u32 v) { s_isolated.push_back({a, 1, v}); };

    for (u32 base : {0x80010100u, 0x1F800100u}) {
        psx_write_word(base, 0xAAAAAAAAu);
        psx_write_byte(base + 1, 0x12345678u);
        psx_write_half(base + 2, 0x9ABCDEF0u);
        // Byte 1 takes only 78h and the upper half only DEF0h; byte 0 keeps its AAh.
        EXPECT_EQ(psx_read_word(base), 0xDEF078AAu) << std::hex << base;
    }
    // The watches are on only around the next two stores, so the lists hold exactly those and none
    // of the stores made above.
    psx_bus_watch_set(k_psx_watch_shadow_record | k_psx_watch_card_data, true);
    psx_write_byte(0x80010105u, 0x12345678u);
    psx_write_half(0x80010106u, 0x9ABCDEF0u);
    psx_bus_watch_set(k_psx_watch_shadow_record | k_psx_watch_card_data, false);
    EXPECT_EQ(s_shadow, (std::vector<Seen>{{0x80010105u, 1, 0x78u}, {0x80010106u, 2, 0xDEF0u}}));
    // The card observer is given the offset in RAM, 10105h, where the shadow gets the full guest
    // address. It also takes the value before the size, which its lambda swaps back.
    EXPECT_EQ(s_card, (std::vector<Seen>{{0x10105u, 1, 0x78u}, {0x10106u, 2, 0xDEF0u}}));
    // The lowest byte is masked off because this test never wrote it.
    EXPECT_EQ(psx_read_word(0x80010104u) & 0xFFFFFF00u, 0xDEF07800u);

    psx_write_word(0xFFFE0130u, 0x80u);  // isolated stores mirrored into the scratchpad
    // Bit 16 of the status register isolates the cache, so the next store is diverted away from
    // RAM. It has to be cleared again before the test goes on with ordinary accesses.
    sr_ = 0x10000;
    psx_write_byte(0x80000502u, 0x1234565Au);
    sr_ = 0;
    EXPECT_EQ(s_isolated, (std::vector<Seen>{{0x80000502u, 1, 0x5Au}}));
    // Offset 502h folds to 102h in the 1 KiB scratchpad. The neighbour at 103h still holds the DEh
    // from the halfword stored earlier, so just one byte was mirrored.
    EXPECT_EQ(psx_read_word(0x1F800100u) & 0x00FF0000u, 0x005A0000u);
    EXPECT_EQ(psx_read_byte(0x1F800103u), 0xDEu);
    g_psx_bus_observers = saved;
}

TEST_F(BusTest, InterruptStatusAcknowledgeClearsOnlyBitsWrittenAsZero) {
    struct Row {
        u32 a;
        int n;
        u32 v;
        u32 after;
    };
    // Every row starts from 7FFh, and the result is that value ANDed with what the store drives.
    // FFFFFFFEh stored as a byte at lane 1 drives FFFFFE00h and leaves 600h. At lanes 2 and 3 the
    // low bits are driven as 0, which acknowledges everything.
    const Row rows[] = {
        {0x1F801070u, 4, 0u, 0u},
        {0x1F801070u, 4, 0xFFFFFFFFu, 0x7FFu},
        // A narrow store writes the whole register with the data bus: the CPU register's value
        // moved up into the addressed lane, the lanes below it 0.
        {0x1F801070u, 1, 0xFEu, 0x0FEu},
        {0x1F801070u, 1, 0xFFFFFFFEu, 0x7FEu},
        {0x1F801071u, 1, 0xFFFFFFFEu, 0x600u},
        {0x1F801070u, 2, 0x0400u, 0x400u},
        {0x1F801072u, 2, 0xFFFFFFFFu, 0u},
        {0x1F801073u, 1, 0xFFu, 0u},
    };
    for (const Row& r : rows) {
        i_stat = 0x7FF;
        u64 acks = g_vblank_ack_count;
        write_n(r.a, r.v, r.n);
        EXPECT_EQ(i_stat, r.after) << std::hex << r.a << " " << r.v;
        // Bit 0 is set before each store, so the vertical blank counter must rise exactly when the
        // result has that bit clear.
        EXPECT_EQ(g_vblank_ack_count - acks, (r.after & 1u) ? 0u : 1u);
    }
}

TEST_F(BusTest, InterruptMaskWritesAreTraced) {
    // The trace and its counters are not reset between tests, so their state on entry is the
    // baseline for everything below.
    i32 idx0 = 0, count0 = 0;
    memory_get_imask_trace(&idx0, &count0);
    u32 set0 = memory_get_imask_bit7_set_count(), clear0 = memory_get_imask_bit7_clear_count();
    i_mask = 0;
    // The trace takes the program counter from this global and not from the store call, so it is
    // set by hand and looked for in the last entry.
    g_debug_last_store_pc = 0x80012340u;
    psx_write_word(0x1F801074u, 0xFFFF0080u);
    EXPECT_EQ(i_mask, 0x080u);
    // The same mask again: it makes an entry, but bit 7 does not change and the set counter stays
    // where it is.
    psx_write_word(0x1F801074u, 0x80u);
    EXPECT_EQ(memory_get_imask_bit7_set_count() - set0, 1u);
    psx_write_byte(0x1F801075u, 0x07u);  // the whole register: lane 8 and 0 below it
    EXPECT_EQ(i_mask, 0x700u);
    EXPECT_EQ(memory_get_imask_bit7_clear_count() - clear0, 1u);
    psx_write_half(0x1F801074u, 0x0781u);
    EXPECT_EQ(i_mask, 0x781u);
    psx_write_half(0x1F801074u, 0x0001u);
    EXPECT_EQ(i_mask, 0x001u);
    EXPECT_EQ(memory_get_imask_bit7_clear_count() - clear0, 2u);

    i32 idx = 0, count = 0;
    const PsxImaskTraceEntry* t = memory_get_imask_trace(&idx, &count);
    EXPECT_EQ(count - count0, 5);
    // idx is the slot to be filled next. Adding the size less one steps back to the newest entry
    // and stays in range even when idx is 0.
    const PsxImaskTraceEntry& last = t[(idx + PSX_IMASK_TRACE_ENTRIES - 1) % PSX_IMASK_TRACE_ENTRIES];
    EXPECT_EQ(last.old_mask, 0x781u);
    EXPECT_EQ(last.new_mask, 0x001u);
    // The trace gives the width in bits: a halfword store is 16.
    EXPECT_EQ(last.width, 16u);
    EXPECT_EQ(last.bit7_clear, 1u);
    EXPECT_EQ(last.pc, 0x80012340u);

    // The ring wraps after 4,096 entries while the total keeps counting.
    for (u32 i = 0; i < PSX_IMASK_TRACE_ENTRIES; ++i) interrupt_write_mask_masked(i & 0x7F, 0xFFFFFFFFu, 32);
    memory_get_imask_trace(&idx, &count);
    EXPECT_EQ(count - count0, 5 + 4096);
    // 4,096 more entries are one full turn, so the index is back where the five writes had left
    // it, less one turn if those had already passed the end.
    EXPECT_EQ(idx, idx0 + 5 >= 4096 ? idx0 + 5 - 4096 : idx0 + 5);
}

TEST_F(BusTest, CacheIsolationDivertsGuestStoresButNotHostStores) {
    psx_write_word(0xFFFE0130u, 0x80u);  // scratchpad mirror of isolated stores on
    psx_write_word(0x80000104u, 0x11111111u);
    sr_ = 0x10000;  // IsC
    // Goes to the scratchpad at the same offset within 1 KiB, 104h, while RAM keeps 11111111h. The
    // byte below it folds from 500h to 100h.
    psx_write_word(0x80000104u, 0xA1B2C3D4u);
    psx_write_byte(0x80000500u, 0x5Au);
    sr_ = 0;
    EXPECT_EQ(psx_read_word(0x80000104u), 0x11111111u);
    EXPECT_EQ(psx_read_word(0x1F800104u), 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_byte(0x1F800100u), 0x5Au);

    sr_ = 0x10000;
    // A host store must reach RAM even while the guest has the cache isolated. The depth counter
    // that marks it has to be back at 0 afterwards, or later guest stores would pass for host
    // stores.
    psx_host_write_word(0x80000104u, 0x22222222u);
    sr_ = 0;
    EXPECT_EQ(psx_read_word(0x80000104u), 0x22222222u);
    EXPECT_EQ(g_host_store_depth, 0);

    psx_write_word(0xFFFE0130u, 0x81u);  // isolated stores no longer mirrored
    sr_ = 0x10000;
    psx_write_word(0x80000108u, 0x33333333u);
    sr_ = 0;
    // With the mirror off the isolated store is lost altogether: neither the scratchpad nor RAM
    // shows it.
    EXPECT_EQ(psx_read_word(0x1F800108u), 0u);
    EXPECT_EQ(psx_read_word(0x80000108u), 0u);
}

TEST_F(BusTest, LastStoreTrackerRecordsWordsOnly) {
    g_psx_track_last_store = 1;
    psx_write_word(0x80010000u, 7u);
    EXPECT_EQ(g_guest_last_store_addr, 0x80010000u);
    EXPECT_EQ(g_guest_last_store_val, 7u);
    psx_write_half(0x80010000u, 8u);
    // A halfword store does not leave the older word record standing; it sets the address to
    // FFFFFFFFh, so a reader cannot take the record for the latest store.
    EXPECT_EQ(g_guest_last_store_addr, 0xFFFFFFFFu);
    u64 stores = g_guest_store_count;
    psx_write_byte(0x80010000u, 9u);
    EXPECT_EQ(g_guest_store_count - stores, 1u);
}

namespace {

// The game's table as far as these tests need it (the machine links no guest image).
constexpr u32 k_word0_pcs[] = {0x80012434u};
// The watched word is given as a RAM offset, 79D44h; the tests reach it through 80079D44h.
constexpr PsxGameSites k_game_sites = {k_word0_pcs, 1, 0x79D44u, 0, 0, nullptr, 0};
// The BIOS's: one ROM copy that needs an image which is not active.
constexpr PsxRomCopySite k_word0_copies[] = {{0x80056EB4u, 0x3EEB4u}};
constexpr PsxBiosSites k_bios_sites = {psx_bios_image_is_scph1001, nullptr, 0, k_word0_copies, 1, {}, {}, {}, 0};

// Registers both site tables for the length of a test. The destructor takes them out again even
// when a failed ASSERT leaves the test early.
struct GuestSites {
    GuestSites() {
        psx_set_game_sites(&k_game_sites);
        psx_set_bios_sites(&k_bios_sites);
    }
    ~GuestSites() {
        psx_set_game_sites(nullptr);
        psx_set_bios_sites(nullptr);
    }
};

}  // namespace

TEST_F(BusTest, LowRamWordStoresAreFilteredOnlyAfterGameStart) {
    GuestSites sites;
    // The filter goes by the address of the storing instruction. This one is in the game's list,
    // so the same store is let through before game start and dropped after it.
    g_debug_last_store_pc = 0x80012434u;
    psx_write_word(0x80000000u, 0x12345678u);
    EXPECT_EQ(psx_read_word(0x80000000u), 0x12345678u);  // before game start: performed
    fntrace_restore_game_started(1);
    psx_write_word(0x80000000u, 0x0BADF00Du);
    EXPECT_EQ(psx_read_word(0x80000000u), 0x12345678u);
    psx_write_word(0x80000004u, 0x0BADF00Du);  // only offset 0 is filtered
    EXPECT_EQ(psx_read_word(0x80000004u), 0x0BADF00Du);
    psx_write_half(0x80000000u, 0xFFFFu);  // only words
    // The upper half still holds the 1234h of the first store, which shows that the filtered word
    // changed nothing and that the halfword went through.
    EXPECT_EQ(psx_read_word(0x80000000u), 0x1234FFFFu);
    // This address is listed too, but for a BIOS image whose test answers no here, so the word is
    // stored.
    g_debug_last_store_pc = 0x80056EB4u;  // needs the SCPH-1001 image, which is not active
    psx_write_word(0x80000000u, 0x0u);
    EXPECT_EQ(psx_read_word(0x80000000u), 0u);
}

TEST_F(BusTest, RamStoresFeedTheCodeGuards) {
    u32 gen = g_dirty_ram_code_gen;
    psx_write_word(0x80001000u, 1u);
    // Offset 1000h is page 1, so bit 1 of the first word. The byte store that follows hits the
    // same page, and the generation therefore rises by one for the two together.
    EXPECT_EQ(dirty_ram_bitmap[0], 1u << 1);
    psx_write_byte(0x80001004u, 1u);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);  // only a newly dirtied page counts
    psx_write_word(0x80010000u, 1u);           // above the kernel area
    EXPECT_EQ(dirty_ram_bitmap[0], 1u << 1);

    // Page 12h. The watch bitmap is addressed in 32-bit words and the executed-page bitmap in
    // bytes, hence the two ways of splitting the page number.
    const u32 page = 0x12345u >> 12;
    overlay_watch_bitmap[page >> 5] |= 1u << (page & 31);
    g_dirty_ram_exec_page_bitmap[page >> 3] |= static_cast<u8>(1u << (page & 7));
    // The finer bitmap has 128 bytes for a 4 KiB page, one bit for each word. Byte 5 stands for
    // offsets A0h to BFh, away from the store at 346h, so its clearing shows that a store drops
    // the marks of the whole page.
    g_dirty_ram_exec_pc_bitmap[page * 128 + 5] = 0xFF;
    g_dirty_ram_dispatch_seg_bitmap[2 * PSX_WORD_BITMAP_BYTES + page * 128] = 0xFF;
    psx_write_half(0x80012346u, 1u);
    EXPECT_EQ(overlay_page_gen[page], 1u);
    EXPECT_EQ(g_dirty_ram_exec_page_bitmap[page >> 3] & (1u << (page & 7)), 0u);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[page * 128 + 5], 0u);
    EXPECT_EQ(g_dirty_ram_dispatch_seg_bitmap[2 * PSX_WORD_BITMAP_BYTES + page * 128], 0u);
    const u32 far = 0x1E5u;  // a page whose bit lies in a later byte of the page bitmap
    g_dirty_ram_exec_page_bitmap[far >> 3] |= static_cast<u8>(1u << (far & 7));
    g_dirty_ram_exec_pc_bitmap[far * 128 + 2] = 0xFF;
    psx_write_word(0x801E5008u, 1u);
    EXPECT_EQ(g_dirty_ram_exec_page_bitmap[far >> 3], 0u);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[far * 128 + 2], 0u);

    static u8 image[0x2000];
    std::memset(image, 0, sizeof image);
    // The only byte of the reference that is not 0, so the store of 44h at 20010h is equal to it
    // and must not mark the page as modified.
    image[0x10] = 0x44;
    text_ref_image = image;
    text_ref_lo = 0x20000;
    text_ref_hi = 0x22000;
    psx_write_byte(0x80020010u, 0x44u);  // equals the reference: not modified
    EXPECT_EQ(text_modified_bitmap[0], 0u);
    psx_write_byte(0x80021FFFu, 0x01u);
    // Page 21h is bit 33 of the bitmap: bit 1 of its second word.
    EXPECT_EQ(text_modified_bitmap[1], 1u << 1);  // page 0x21
    psx_write_word(0x80021FFEu, 0u);  // does not lie wholly inside the image
    // Stores are compared with the image for as long as this pointer is set. The power-on after it
    // then has to clear the modified pages and the page generations by itself.
    text_ref_image = nullptr;
    memory_init(psx_test::write_rom("rom512k.bin", PSX_BIOS_ROM_BYTES).c_str());
    EXPECT_EQ(text_modified_bitmap[0], 0u);
    EXPECT_EQ(overlay_page_gen[page], 0u);
}

// The plain-RAM store answers true only where psx_write_* would do nothing but the RAM store and
// its counters, and leaves everything else untouched for the full store.
TEST_F(BusTest, PlainRamStoreAnswersOnlyForPlainRam) {
    const u32 page = 0x30000u >> 12;
    // Makes page 30h one whose stores need more than the RAM write, for the row that expects a
    // refusal although the address is ordinary RAM.
    g_dirty_ram_exec_page_bitmap[page >> 3] |= static_cast<u8>(1u << (page & 7));  // executed code there
    struct Case {
        u32 address;
        bool plain;
        const char* what;
    } cases[] = {
        {0x80040000u, true, "RAM, cached segment"},    {0xA0040010u, true, "RAM, uncached segment"},
        {0x00040020u, true, "RAM, user segment"},      {0x1F801074u, false, "I_MASK"},
        {0x1F800010u, true, "scratchpad"},            {0xBFC00000u, false, "BIOS ROM"},
        {0xFFFE0130u, false, "cache control"},         {0x80000004u, false, "the lowest words"},
        {0x80030000u, false, "a page of executed code"}, {0x801FFFFEu, false, "a word that wraps"},
        {0x1F8003FEu, false, "a word past the scratchpad's end"}, {0x9F8003F0u, true, "scratchpad, cached segment"},
    };
    psx_write_word(0x80040000u, 0);  // a full word store reads the card-event setting first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u64 stores = g_guest_store_count;
        const u32 before = psx_read_word(c.address & ~3u);
        const u32 mask = i_mask;
        EXPECT_EQ(psx_try_plain_write_word(c.address, 0x12345678u), c.plain);
        // A refused store must not count, because the caller then makes the full store, which does
        // its own counting.
        EXPECT_EQ(g_guest_store_count - stores, c.plain ? 1u : 0u);
        EXPECT_EQ(i_mask, mask);
        if (c.plain) {
            EXPECT_EQ(psx_read_word(c.address), 0x12345678u);
            EXPECT_TRUE(psx_try_plain_write_half(c.address + 2, 0xABCDu));
            EXPECT_TRUE(psx_try_plain_write_byte(c.address + 1, 0xEFu));
            // The three widths combine in one word: 78h is left from the word store, EFh is byte
            // 1, and ABCDh is the upper half.
            EXPECT_EQ(psx_read_word(c.address), 0xABCDEF78u);
        } else if (c.address < 0x1F800000u || c.address >= 0x80000000u) {
            EXPECT_EQ(psx_read_word(c.address & ~3u), before);
        }
    }
    g_dirty_ram_exec_page_bitmap[page >> 3] = 0;

    // With a boot text image registered, the stores that touch its range are compared with it
    // by the full store; the others stay plain.
    static u8 image[0x1000] = {};
    text_ref_image = image;
    text_ref_lo = 0x50000;
    text_ref_hi = 0x51000;
    // The image covers 50000h up to but not including 51000h. This word ends at 4FFFBh, and the
    // one at 51000h starts just behind the range; both stay plain.
    EXPECT_TRUE(psx_try_plain_write_word(0x8004FFF8u, 1u)) << "below the image";
    EXPECT_FALSE(psx_try_plain_write_half(0x80050000u, 1u)) << "its first word";
    EXPECT_FALSE(psx_try_plain_write_byte(0x80050FFFu, 1u)) << "its last byte";
    EXPECT_TRUE(psx_try_plain_write_word(0x80051000u, 1u)) << "just above it";
    text_ref_image = nullptr;
    text_ref_lo = text_ref_hi = 0;
}

// Generated bodies with the registers in locals take the switches from a word read once
// (psx_generated_switches); their loads and stores must answer as the quick forms do, in every
// switch state the word was read in.
TEST_F(BusTest, GeneratedCodeSwitchWordAnswersAsTheQuickForms) {
    const u32 page = 0x30000u >> 12;
    g_dirty_ram_exec_page_bitmap[page >> 3] |= static_cast<u8>(1u << (page & 7));
    const u32 addresses[] = {0x80040000u, 0xA0040010u, 0x00040022u, 0x1F801074u, 0x1F800010u, 0x1F8003FCu, 0x1F8003FEu,
                             0x9F8003F0u, 0xBFC00000u, 0xFFFE0130u, 0x80000004u, 0x80030000u, 0x801FFFFCu, 0x801FFFFEu};
    // Each entry turns one switch on with 1 and off with 0. They are set one at a time, so a
    // mismatch names the switch behind it.
    struct Switch {
        const char* what;
        void (*set)(int on);
    } switches[] = {{"none", [](int) {}},
                    {"DMA running", [](int on) { g_dma_exec_depth = on; }},
                    {"RAM read watch", [](int on) { g_ram_read_watch_active = static_cast<u32>(on); }},
                    {"last-store record", [](int on) { g_psx_track_last_store = on; }}};
    CPUState cpu{};
    cpu.write_word = psx_write_word;
    cpu.write_half = psx_write_half;
    cpu.write_byte = psx_write_byte;
    cpu.read_word = psx_read_word;
    cpu.read_half = psx_read_half;
    cpu.read_byte = psx_read_byte;
    psx_write_word(0x80040000u, 0);  // a full word store reads the card-event setting first
    for (const Switch& sw : switches) {
        SCOPED_TRACE(sw.what);
        sw.set(1);
        // Read once for each switch state, after the switch is set. A word read earlier would
        // describe the old state, and the comparison would test nothing.
        const u32 word = psx_generated_switches(&cpu);
        for (const u32 a : addresses) {
            SCOPED_TRACE(a);
            for (const u32 n : {1u, 2u, 4u}) {
                // Rounds down to the access width, so 1F8003FEh is tried as a word at 1F8003FCh
                // and the addresses as listed need not suit every width.
                const u32 at = a & ~(n - 1);
                // Both results start at 0, so a load that is refused and leaves its output alone
                // still compares equal.
                u32 quick_v = 0, sw_v = 0;
                const bool quick = n == 4 ? psx_native_span_word_quick(at, quick_v)
                                   : n == 2 ? psx_native_span_half_quick(at, quick_v)
                                            : psx_native_span_byte_quick(at, quick_v);
                const bool known = n == 4 ? psx_native_span_word_sw(word, at, sw_v)
                                   : n == 2 ? psx_native_span_half_sw(word, at, sw_v)
                                            : psx_native_span_byte_sw(word, at, sw_v);
                EXPECT_EQ(known, quick) << n << "-byte load";
                EXPECT_EQ(sw_v, quick_v) << n << "-byte load";

                // Each way from the same word (the stores that answer reach RAM or the scratchpad).
                const u32 word_at = at & ~3u, old = psx_peek_word_untraced(word_at);
                const u64 bus = g_bus_store_count, guest = g_guest_store_count;
                const bool q = n == 4 ? psx_store_word_quick(&cpu, at, 0x12345678u)
                               : n == 2 ? psx_store_half_quick(&cpu, at, 0x12345678u)
                                        : psx_store_byte_quick(&cpu, at, 0x12345678u);
                const u32 after_quick = psx_peek_word_untraced(word_at);
                const u64 bus_quick = g_bus_store_count - bus, guest_quick = g_guest_store_count - guest;
                if (q) psx_try_plain_write_word(word_at, old);
                // The counters are read anew, since putting the old word back is a store as well
                // and may have moved them.
                const u64 bus2 = g_bus_store_count, guest2 = g_guest_store_count;
                const bool k = n == 4 ? psx_store_word_sw(word, &cpu, at, 0x12345678u)
                               : n == 2 ? psx_store_half_sw(word, &cpu, at, 0x12345678u)
                                        : psx_store_byte_sw(word, &cpu, at, 0x12345678u);
                EXPECT_EQ(k, q) << n << "-byte store";
                // Beyond the same answer and the same memory, both forms must move the bus and
                // guest store counters by the same amount.
                EXPECT_EQ(g_bus_store_count - bus2, bus_quick) << n << "-byte store";
                EXPECT_EQ(g_guest_store_count - guest2, guest_quick) << n << "-byte store";
                EXPECT_EQ(psx_peek_word_untraced(word_at), after_quick) << n << "-byte store";
                if (k) psx_try_plain_write_word(word_at, old);
            }
        }
        sw.set(0);
    }
    // Guards against an empty success: if the word never permitted stores, both forms could agree
    // simply by refusing everything.
    EXPECT_NE(psx_generated_switches(&cpu) & k_psx_sw_store, 0u) << "no switch set: the stores are made in line";
    g_dirty_ram_exec_page_bitmap[page >> 3] = 0;
}

TEST_F(BusTest, WatchedWordStoresAreRecorded) {
    GuestSites sites;
    u64 seq = g_d44_seq;
    psx_write_word(0x80079D44u, 0x1111u);
    psx_write_word(0x80079D44u, 0x2222u);
    psx_write_half(0x80079D44u, 0x3333u);  // words only
    EXPECT_EQ(g_d44_seq - seq, 2u);
    // seq was taken before the first store, so that store has number seq and the second has seq +
    // 1. Its old value is what the first one wrote.
    const PsxD44Entry& e = g_d44_ring[(seq + 1) % PSX_D44_RING_ENTRIES];
    EXPECT_EQ(e.seq, seq + 1);
    EXPECT_EQ(e.old_value, 0x1111u);
    EXPECT_EQ(e.value, 0x2222u);
    // No DMA was running, which the channel field shows as all ones.
    EXPECT_EQ(e.dma_ch, 0xFFFFFFFFu);
}

// A page whose stores were found plain loses that answer as soon as its stores need more: a
// watch, the text image, the watched word, code run there. The full store then does what it must.
TEST_F(BusTest, APageFoundPlainIsAskedAgainOnceItsStoresNeedMore) {
    static u8 image[0x1000] = {};
    // These lambdas capture nothing, so the unary plus in the table below can turn them into plain
    // function pointers.
    const auto watch = [] { overlay_watch_set_range(0x61000u, 4); };
    const auto text = [] { dirty_ram_register_text_image(0x62800u, image, sizeof image); };
    const auto sites = [] { psx_set_game_sites(&k_game_sites); };
    // Executes one instruction at 80064010h, which marks page 64h as holding code that has run.
    // The case then stores at 64020h, another word of that page.
    const auto run_code = [] {
        static CPUState cpu;
        std::memset(&cpu, 0, sizeof cpu);
        cpu.pending_load_reg = PSX_NO_LOAD_REG;
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        u32 next = 0;
        exec_one_fetched(&cpu, 0x80064010u, 0x24010001u, &next);  // addiu at, zero, 1
    };
    struct Case {
        const char* what;
        u32 address;
        void (*make)();
        bool bytes_too;  // a byte store there needs more as well (the watched word is a word's)
    } cases[] = {
        {"an overlay watch", 0x80061008u, +watch, true},
        {"the text image", 0x80062810u, +text, true},
        {"the watched word", 0x80079D44u, +sites, false},
        {"code run in the page", 0x80064020u, +run_code, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 page = (c.address & 0x1FFFFFu) >> 12;
        // The full store comes first. After it and the quick store that follows, the page is noted
        // as plain, which is the answer c.make() has to take away.
        psx_write_word(c.address, 1u);
        ASSERT_TRUE(psx_try_plain_write_word(c.address, 2u));
        EXPECT_EQ(g_psx_plain_store_page[page], 1u);
        c.make();
        // If the page's old answer were still believed, this store would succeed and the watch,
        // the text image, the record or the code marks would miss it.
        EXPECT_FALSE(psx_try_plain_write_word(c.address, 3u));
        EXPECT_FALSE(psx_store_plain_word(c.address, 3u)) << "generated code's store";
        if (c.bytes_too) {
            EXPECT_FALSE(psx_try_plain_write_byte(c.address + 1, 3u));
            // Still the 2 from before: the refused stores, the byte included, wrote nothing.
            EXPECT_EQ(psx_read_word(c.address), 2u);
        }
    }
    // The full stores see what the plain one would have missed.
    const u32 gen = overlay_page_gen[0x61];
    psx_write_word(0x80061008u, 5u);
    EXPECT_EQ(overlay_page_gen[0x61], gen + 1);
    const u64 seq = g_d44_seq;
    psx_write_word(0x80079D44u, 6u);
    EXPECT_EQ(g_d44_seq, seq + 1);
    EXPECT_NE(g_dirty_ram_exec_page_bitmap[0x64 >> 3] & (1u << (0x64 & 7)), 0u);
    // The full store into the page takes back its executed mark, which the line before had found
    // still set: the refused stores had not touched it.
    psx_write_word(0x80064020u, 7u);
    EXPECT_EQ(g_dirty_ram_exec_page_bitmap[0x64 >> 3] & (1u << (0x64 & 7)), 0u);
    // The sites and the text image were registered by the cases and would otherwise stay for the
    // tests that follow.
    psx_set_game_sites(nullptr);
    dirty_ram_forget_text_image_for_tests();

    // In a page known plain, the KUSEG mirror above 1 GiB is made by the checked store as RAM;
    // KSEG2 is no plain store.
    psx_write_word(0x80065000u, 1u);
    ASSERT_EQ(g_psx_plain_store_page[0x65], 1u);
    // The checked store and the one generated code uses must treat both addresses alike. All of
    // them fold to offset 65004h in a page already known plain, so only the segment can tell
    // C0065004h from RAM.
    for (bool generated : {false, true}) {
        const u32 v = generated ? 0xA5A5u : 0x5A5Au;
        EXPECT_TRUE(generated ? psx_store_plain_word(0x40065004u, v) : psx_try_plain_write_word(0x40065004u, v));
        EXPECT_EQ(psx_read_word(0x80065004u), v);
        EXPECT_FALSE(generated ? psx_store_plain_word(0xC0065004u, 0) : psx_try_plain_write_word(0xC0065004u, 0));
    }
}

TEST_F(BusTest, RenderPassRefusesStoresAndDeviceReads) {
    psx_write_word(0x80000200u, 0x55u);
    // From here to the reset below, guest stores to RAM are dropped and counted instead of made.
    g_psx_render_pass_active = 1;
    u64 refused = g_render_pass_dropped_writes[5];
    psx_write_word(0x80000200u, 0x66u);
    EXPECT_EQ(g_render_pass_dropped_writes[5] - refused, 1u);
    g_calls.clear();
    EXPECT_EQ(psx_read_half(0x1F801C00u), 0u);  // SPU read refused before any device call
    EXPECT_EQ(psx_read_word(0x1F801070u), i_stat);  // interrupt status allowed, no serial tick
    EXPECT_TRUE(g_calls.empty());
    // The arena is the exception. Its store really lands, so it can be read back during the pass,
    // and it takes the explicit rollback to bring the old 0 back.
    mod_memory_used = 8;  // an arena store lands, journalled, and the rollback undoes it
    psx_write_word(0x1F000000u, 0x77u);
    EXPECT_EQ(psx_read_word(0x1F000000u), 0x77u);
    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x80000200u), 0x55u);
    EXPECT_EQ(psx_read_word(0x1F000000u), 0u);
}

TEST_F(BusTest, GpuPacketKeyReducesMirrorsAndKeepsArenaAddresses) {
    EXPECT_EQ(psx_gpu_packet_key(0x80001234u), 0x001234u);
    EXPECT_EQ(psx_gpu_packet_key(0xA0201234u), 0x001234u);
    // With 100h bytes of the arena in use, 8000FCh lies inside and keeps its address as the key.
    // 800100h is just past the used size and is reduced like any RAM mirror, to 100h.
    mod_gpu_dma_memory_used = 0x100;
    EXPECT_EQ(psx_gpu_packet_key(0x008000FCu), 0x008000FCu);
    EXPECT_EQ(psx_gpu_packet_key(0x00800100u), 0x000100u);
    psx_write_word(0x808000F0u, 0x12345678u);
    EXPECT_EQ(psx_read_word(0x008000F0u), 0x12345678u);
    // The word would need bytes FEh to 101h, two of them past the used size, so it reads 0.
    EXPECT_EQ(psx_read_word(0x008000FEu), 0u);  // crosses the used size
}

TEST_F(BusTest, ClearLowBootScratchZeroesSixteenBytes) {
    // Fills five words, one more than the function clears, so that the word at 10h shows where it
    // stops.
    for (u32 a = 0; a < 20; a += 4) psx_write_word(0x80000000u + a, 0xFFFFFFFFu);
    memory_clear_low_boot_scratch();
    EXPECT_EQ(psx_read_word(0x8000000Cu), 0u);
    EXPECT_EQ(psx_read_word(0x80000010u), 0xFFFFFFFFu);
    EXPECT_EQ(memory_get_sr(), 0u);
    sr_ = 0x1234;
    EXPECT_EQ(memory_get_sr(), 0x1234u);
}

// ---- ROM image sizes ----

TEST(BiosRom, FullImageLoadsAndLongerFilesUseTheirFirstHalf) {
    memory_init(psx_test::write_rom("exact.bin", 524288).c_str());
    u32 sum = 0;
    const u8* rom = memory_get_bios_rom();
    // The checksum is the sum of the image's 32-bit words, with overflow wrapping round. The words
    // are copied out because the ROM is a byte array.
    for (u32 off = 0; off < 524288; off += 4) {
        u32 w;
        std::memcpy(&w, rom + off, 4);
        sum += w;
    }
    EXPECT_EQ(memory_get_bios_checksum(), sum);
    EXPECT_EQ(rom[0x7FFFF], psx_test::rom_pattern(0x7FFFF));

    memory_init(psx_test::write_rom("double.bin", 1048576).c_str());
    // The file is twice as long, yet the sum is that of the first 512 KiB alone, and the last ROM
    // address still reads the byte at offset 7FFFFh.
    EXPECT_EQ(memory_get_bios_checksum(), sum);
    EXPECT_EQ(psx_read_byte(0xBFC7FFFFu), psx_test::rom_pattern(0x7FFFF));
}

TEST(BiosRom, ShortOrMissingImageIsAnsweredAndChangesNothing) {
    EXPECT_EQ(memory_init(psx_test::write_rom("exact.bin", 524288).c_str()), BiosRomLoad::ok);
    const u32 sum = memory_get_bios_checksum();
    // A mark in RAM: a successful power-on would clear it, so finding it at the end proves that a
    // failed one gave up before touching the machine.
    psx_write_word(0x80000100u, 0xCAFEF00Du);
    // One byte short of the full size, the closest length that must be refused.
    const std::string shortrom = psx_test::write_rom("short.bin", 524287);
    const std::string missing = (std::filesystem::path(shortrom).parent_path() / "missing.bin").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(memory_init(shortrom.c_str()), BiosRomLoad::too_short);
    EXPECT_EQ(memory_init(missing.c_str()), BiosRomLoad::cannot_open);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FATAL: BIOS file " + shortrom + " is 524287 bytes (expected 524288)\nFATAL: cannot open BIOS file: " +
                  missing + "\n");
    // A null path is answered like a file that cannot be opened. The capture has already ended, so
    // its output is not compared.
    EXPECT_EQ(memory_init(nullptr), BiosRomLoad::cannot_open);
    EXPECT_EQ(memory_get_bios_checksum(), sum);
    EXPECT_EQ(psx_read_word(0x80000100u), 0xCAFEF00Du);
    EXPECT_EQ(memory_get_bios_rom()[0x7FFFF], psx_test::rom_pattern(0x7FFFF));
}

// The plugin hooks' address filter folds addresses to 256 KiB: a word's bit and its page's
// summary answer for the address in every segment and for its aliases, and nothing else.
TEST(ModAddressFilter, WordsAndPagesAnswerForEverySegmentAndAlias) {
    PsxModAddressFilter f;
    // 80053BB4h folds to 13BB4h in the 256 KiB space. That is why 00013BB4h also answers yes,
    // while the word just before it, at 53BB0h, has a bit of its own and answers no.
    f.add(0x80053BB4u);
    for (u32 seg : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        EXPECT_TRUE(f.maybe(seg | 0x00053BB4u));
        EXPECT_TRUE(f.maybe(seg | 0x00013BB4u)) << "an alias 256 KiB away";
        EXPECT_FALSE(f.maybe(seg | 0x00053BB0u));
        EXPECT_TRUE(f.page_maybe(seg | 0x00053000u));
        EXPECT_TRUE(f.page_maybe(seg | 0x00013FFCu));
        // The last word of the page before and, below, the first of the page after: the page
        // summary must not spill over either edge.
        EXPECT_FALSE(f.page_maybe(seg | 0x00052FFCu));
        EXPECT_FALSE(f.page_maybe(seg | 0x00054000u));
    }
    f.add(0x8003F000u);  // the folded space's last page
    // 7FFFCh folds to 3FFFCh, which lies in page 3Fh like the word added. This checks the top end
    // of the page summary, and the clear below has to reach it as well.
    EXPECT_TRUE(f.page_maybe(0x8007FFFCu));
    f.clear();
    EXPECT_FALSE(f.maybe(0x80053BB4u));
    EXPECT_FALSE(f.page_maybe(0x80053BB4u));
    EXPECT_FALSE(f.page_maybe(0x8003F000u));
}
