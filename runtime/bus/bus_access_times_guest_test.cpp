// Access times that memory control sets, on the real machine: runtime/bus/guest/bus_access_times.c
// times 128 loads of each width from each region with root counter 2, at the BIOS's settings
// and at those the BIOS's CD-ROM driver leaves.
#include "runtime/devices/test/device_guest_test_util.h"

namespace bus_access_times_test {

using namespace device_guest;

namespace {

// Cycles of one load of each width (word, halfword, byte), in the guest's order. The widths are
// compared with the byte: what a load costs beside its bus accesses (the instruction, what runs
// in its shadow) is the same at every width of a region.
struct Expect {
    const char* what;
    u32 word, half, byte;
};

// Memory Control: delay/size bits 4-7 the read delay, 8-10 the recovery, hold and floating
// periods of COM_DELAY, 12 a 16-bit bus. A halfword on the 8-bit bus is two accesses, a word four
// (two on the 16-bit bus); each access after the first takes the read delay, 2 cycles and the
// periods that apply. The console, at the BIOS's settings: ROM 7.06, 12.94, 24.94 cycles a byte,
// halfword, word; expansion 1 6.94, 13.07, 25.07; expansion 2 10.99, 25.99, 55.98; expansion 3
// 6.07, 6.01, 9.95; CD-ROM 8.0, 14.0, 25.93; SPU 17.99 a byte or halfword.
constexpr Expect k_expect[] = {
    {"ROM", 25, 13, 7},
    {"expansion 1", 25, 13, 7},
    {"expansion 2", 56, 26, 11},
    {"expansion 3", 10, 6, 6},
    {"CD-ROM", 26, 14, 8},
    {"SPU", 38, 18, 18},
    {"an I/O port", 3, 3, 3},
    // COM_DELAY 132Ch: recovery 12 cycles, floating 3; CD-ROM 00020943h takes the recovery.
    {"CD-ROM after CD reads", 59, 25, 8},
    {"ROM after CD reads", 31, 15, 7},
};

class BusAccessTimesGuest : public GuestMachine {};

TEST_F(BusAccessTimesGuest, WidthsCostWhatMemoryControlSets) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_BUS_ACCESS_TIMES_EXE), 0u);
    constexpr u32 n = sizeof k_expect / sizeof k_expect[0];
    EXPECT_EQ(result(3 * n), 0xC0DEu) << "the guest ran another table";
    for (u32 k = 0; k < n; ++k) {
        const Expect& e = k_expect[k];
        SCOPED_TRACE(e.what);
        // Cycles a load, to the nearest (the counter reads may fall a cycle or two apart).
        auto per_load = [&](int w) { return (static_cast<i32>(result(3 * k + w)) + 64) / 128; };
        EXPECT_EQ(per_load(0) - per_load(2), static_cast<i32>(e.word - e.byte)) << result(3 * k);
        EXPECT_EQ(per_load(1) - per_load(2), static_cast<i32>(e.half - e.byte)) << result(3 * k + 1);
        // What a byte load costs beside its access: the instruction's cycle.
        if (e.byte > 3) {
            EXPECT_EQ(per_load(2), static_cast<i32>(e.byte) + 1) << result(3 * k + 2);
        }
    }
}

}  // namespace

}  // namespace bus_access_times_test
