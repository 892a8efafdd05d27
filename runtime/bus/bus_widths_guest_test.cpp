// Store and load widths at the I/O ports on the real machine: runtime/bus/guest/bus_widths.c
// stores a whole CPU register with SB, SH and SW into the 32-bit registers (and the 8- and
// 16-bit ports), reads each back at every width, and reads the empty expansion regions.
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

enum { S_WORD, S_HALF0, S_HALF2, S_BYTE0, S_BYTE1, S_BYTE2, S_BYTE3, S_SLOTS = 8 };
enum { R_ALL, R_BYTE0, R_HALF0, R_AT0, R_HALVES };

// What the console reads back after case k of the guest's table (same order): the register
// word, and the bits of it that the case checks (the rest are the register's unused or
// time-dependent bits, or garbage on the console).
struct Expect {
    const char* what;
    u32 word;
    u32 bits;
    int reads;
};

// The rule behind most rows (I/O Map: 8-bit and 16-bit access to 32-bit ports): a byte or
// halfword store to a 32-bit port writes the whole register with the data bus, which carries
// the CPU register moved up into the addressed lane, its upper bits included and the lanes
// below 0 (at offset 0 the register's full value); a narrow load returns the addressed lane.
constexpr Expect k_expect[] = {
    // Memory Control: a delay/size register and RAM_SIZE hold what is written.
    {"SB exp. 3 delay +0: the whole register", 0x0013243Fu, 0xFFFFFFFFu, R_ALL},
    {"SB exp. 3 delay +2: lanes 0-1 cleared", 0x00130000u, 0xFFFFFFFFu, R_ALL},
    {"SH exp. 3 delay +2: the upper half moved out", 0x00130000u, 0xFFFFFFFFu, R_ALL},
    {"SB exp. 3 delay +1", 0x00003000u, 0xFFFFFFFFu, R_ALL},
    {"SB RAM_SIZE +0", 0x00000B88u, 0xFFFFFFFFu, R_ALL},
    {"SH RAM_SIZE +0", 0x00000B88u, 0xFFFFFFFFu, R_ALL},
    // Interrupt Control: I_MASK bits 0-10; I_STAT acknowledges the bits written as 0 (the case
    // raised counters 0-2, bits 4-6; the other lines are not the case's).
    {"SB I_MASK +1", 0x500u, 0x7FFu, R_ALL},
    {"SH I_MASK +2", 0x000u, 0x7FFu, R_ALL},
    {"SB I_MASK +0: bits above the byte", 0x701u, 0x7FFu, R_ALL},
    {"SB I_STAT +1: lane 0 written as 0", 0x000u, 0x070u, R_ALL},
    {"SH I_STAT +2", 0x000u, 0x070u, R_ALL},
    {"SB I_STAT +0", 0x020u, 0x070u, R_ALL},
    {"SW I_STAT", 0x030u, 0x070u, R_ALL},
    // DMA Registers: MADR (24 bits), BCR (32), CHCR (its control bits), DPCR, DICR (its R/W
    // bits; the flags are clear).
    {"SB D4_MADR +0: the whole register", 0x00345678u, 0x00FFFFFFu, R_ALL},
    {"SB D4_MADR +1", 0x00567800u, 0x00FFFFFFu, R_ALL},
    {"SH D4_MADR +2", 0x00AB0000u, 0x00FFFFFFu, R_ALL},
    {"SH D4_BCR +2", 0x12340000u, 0xFFFFFFFFu, R_ALL},
    {"SB D4_BCR +3", 0x89000000u, 0xFFFFFFFFu, R_ALL},
    {"SB D4_CHCR +1", 0x00000200u, 0x71770703u, R_ALL},
    {"SB DPCR +3", 0x07000000u, 0xFFFFFFFFu, R_ALL},
    {"SB DICR +2: the enable byte, lanes 0-1 cleared", 0x00800000u, 0x00FF803Fu, R_ALL},
    {"SH DICR +0", 0x00800000u, 0x00FF803Fu, R_ALL},
    // Timers: counter values, mode and target in bits 0-15 (16-31 garbage on the console); a
    // mode write sets bit 10 (no interrupt request).
    {"SB T1_TARGET +0", 0x1234u, 0xFFFFu, R_ALL},
    {"SB T1_TARGET +1", 0x1200u, 0xFFFFu, R_ALL},
    {"SH T1_TARGET +2: bits 0-15 written as 0", 0x0000u, 0xFFFFu, R_ALL},
    {"SB T2_COUNT +0 (stopped)", 0x1234u, 0xFFFFu, R_ALL},
    {"SB T2_MODE +0", 0x0648u, 0xFFFFu, R_ALL},
    // GPU Status Register: bits 0-10 are GP0(E1h)'s draw mode bits 0-10, bits 16-22 the display
    // mode of GP1(08h) (bit 6 as bit 16, bits 0-1 as 17-18, bits 2-5 as 19-22).
    {"SH GP0 +0: E1000123h", 0x00000123u, 0x000007FFu, R_ALL},
    {"SB GP0 +3: E1h, command E1000000h", 0x00000000u, 0x000007FFu, R_ALL},
    {"SB GP1 +0: 08000001h", 0x00020000u, 0x007F0000u, R_ALL},
    {"SH GP1 +2: 0800h, command 08000000h", 0x00000000u, 0x007F0000u, R_ALL},
    // MDEC Status Register: after a reset (80040000h) MDEC1 bit 30 enables the data-in request
    // (bit 28); command 3 (scale table) waits for 32 words (bits 0-15: remaining minus 1) busy.
    // (The output format bits 23-26 are the MDEC's own matter, not checked here.)
    {"SB MDEC1 +0: 40000000h", 0x90040000u, 0xF87F0000u, R_ALL},
    {"SB MDEC0 +0: 60000000h", 0xA000001Fu, 0xF000FFFFu, R_ALL},
    {"SH MDEC0 +2: 6000h", 0xA000001Fu, 0xF000FFFFu, R_ALL},
    // CDROM Controller I/O Ports: the index register takes the byte's low two bits. SPU: a
    // 16-bit port takes the halfword's low 16 bits, at its own address.
    {"SB CD index", 0x01u, 0x03u, R_BYTE0},
    {"SH SPU main volume left", 0x3FFFu, 0xFFFFu, R_HALF0},
    {"SH SPU main volume right", 0x0FFFu, 0xFFFFu, R_HALF0},
    // The CD-ROM's 8-bit bus without address increment (Memory Control: CDROM Delay/Size
    // 00020843h, bit 13 clear): a wider access repeats the byte access at the one register, the
    // data's bytes from the lowest. SH 5678h writes the index 78h & 3, then 56h & 3 = 2; the
    // console reads the status byte repeated, 1A1Ah and 1A1A1A1Ah, after SB 78h 18h.
    {"SH CD index: two bytes, the last sets it", 0x02020202u, 0x03030303u, R_AT0},
    {"SW CD index: four bytes", 0x02020202u, 0x03030303u, R_AT0},
    {"SB CD index", 0x01010101u, 0x03030303u, R_AT0},
    // The SPU's 16-bit bus with address increment (SPU Delay/Size 200931E1h, bits 12-13): a word
    // is the two halfwords, a byte store writes the halfword its lanes carry (the console's SB
    // of 12345678h to SPUCNT reads back 5678h) and a byte load takes its lane.
    {"SW SPU voice 0 ADSR: both halfwords", 0x12345678u, 0xFFFFFFFFu, R_ALL},
    {"SB SPU ADSR +0: the halfword's lanes", 0x00001234u, 0xFFFFFFFFu, R_ALL},
    {"SB SPU ADSR +3: the byte in the upper lane", 0xEF000000u, 0xFFFFFFFFu, R_ALL},
    // Serial port registers (Controller and Memory Card I/O, SIO Ports): JOY_MODE and SIO_MODE
    // hold bits 0-5 and 8, and 0-7; a word store reaches the mode register alone; control is a
    // register of its own that byte loads read at its lanes, and bit 6 resets the port. The
    // console reads 38h from JOY_MODE and 78h from SIO_MODE after 12345678h, and a byte of
    // JOY_CTRL at its own address.
    {"SB JOY_MODE +0", 0x00000038u, 0x0000FFFFu, R_ALL},
    {"SH JOY_CTRL", 0x0020000Du, 0xFFFFFFFFu, R_HALVES},
    {"SW SIO_MODE: mode alone", 0x00000078u, 0xFFFFFFFFu, R_ALL},
    {"SH SIO_CTRL", 0x0023004Eu, 0xFFFFFFFFu, R_HALVES},
    {"SB SIO_CTRL +2: reset", 0x00000000u, 0xFFFFFFFFu, R_ALL},
    // Interrupt Control and Timers: bits 16-31 of I_MASK and of a counter's target are not
    // driven ("garbage"); the console reads back what the store left on the data bus there:
    // 12340678h and 12345678h after SB 12345678h.
    {"SB I_MASK +0: the upper half kept", 0x12340678u, 0xFFFFFFFFu, R_ALL},
    {"SH T1_TARGET +0: the upper half kept", 0x12345678u, 0xFFFFFFFFu, R_ALL},
    // DMA Interrupt Register: bits 0-5 read back, bits 6-14 always 0 (the console: 340038h
    // after 12345678h).
    {"SW DICR 7Fh", 0x0000003Fu, 0x00FF807Fu, R_ALL},
    // Expansion regions 1, 2 and 3 with nothing attached: every data line high, stores dropped.
    {"expansion 1", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 2", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 2 after SB +1", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 2 at 1F802080h", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 2's end after SW", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 3 after SW", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
    {"expansion 3's end after SH +2", 0xFFFFFFFFu, 0xFFFFFFFFu, R_ALL},
};

class BusWidthsGuest : public GuestMachine {};

TEST_F(BusWidthsGuest, NarrowStoresDriveWholeRegistersAndNarrowLoadsReadLanes) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_BUS_WIDTHS_EXE), 0u) << "the counters raised no interrupts";
    u32 k = 0;
    EXPECT_EQ(result(S_SLOTS * (sizeof k_expect / sizeof k_expect[0])), 0xC0DEu) << "the guest ran another table";
    for (const Expect& e : k_expect) {
        SCOPED_TRACE(e.what);
        auto got = [&](int slot) { return result(S_SLOTS * k + slot); };
        // The lanes a load of n bytes at byte offset `at` reads, and the bits of them checked.
        auto check = [&](int slot, u32 at, u32 n) {
            const u32 lane = (n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u);
            const u32 bits = (e.bits >> (8 * at)) & lane;
            EXPECT_EQ(got(slot) & bits, (e.word >> (8 * at)) & bits) << n << "-byte load at +" << at;
            EXPECT_EQ(got(slot) & ~lane, 0u) << n << "-byte load at +" << at << " is zero-extended";
        };
        if (e.reads == R_BYTE0) {
            check(S_BYTE0, 0, 1);
        } else if (e.reads == R_HALF0) {
            check(S_HALF0, 0, 2);
        } else if (e.reads == R_AT0) {
            check(S_WORD, 0, 4);
            check(S_HALF0, 0, 2);
            check(S_BYTE0, 0, 1);
        } else {
            if (e.reads == R_ALL) check(S_WORD, 0, 4);
            check(S_HALF0, 0, 2);
            check(S_HALF2, 2, 2);
            for (u32 b = 0; b < 4; ++b) check(S_BYTE0 + static_cast<int>(b), b, 1);
        }
        ++k;
    }
}

}  // namespace
