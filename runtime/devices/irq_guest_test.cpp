// Interrupts end to end: a guest program with its own handler at the exception vector takes the
// vertical blank, a root counter, the DMA controller and the CD-ROM controller on the real
// devices, in the interpreter.
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/irq_vectors.c.
enum { R_VBLANKS, R_TIMER2, R_DMA, R_CDROM, R_DICR, R_CD_FLAGS, R_ISTAT_AFTER, R_SR_AFTER, R_OTHERS };

using IrqGuest = GuestMachine;

TEST_F(IrqGuest, EachSourceReachesTheProgramsOwnHandler) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_IRQ_VECTORS_EXE), 0u) << "step that timed out";
    EXPECT_GE(result(R_VBLANKS), 3u);
    EXPECT_GE(result(R_TIMER2), 2u);
    EXPECT_EQ(result(R_DMA), 1u);
    EXPECT_EQ(result(R_CDROM), 1u);
    EXPECT_NE(result(R_DICR) & (1u << 31), 0u) << "the master flag raised the line";
    EXPECT_NE(result(R_DICR) & (1u << (24 + 6)), 0u);
    EXPECT_NE(result(R_CD_FLAGS), 0u) << "the controller's own flags stay until the program acknowledges them";
    EXPECT_EQ(result(R_ISTAT_AFTER), 0u) << "the handler acknowledged every line it counted";
    EXPECT_EQ(result(R_SR_AFTER) & 1u, 0u);
    EXPECT_EQ(result(R_OTHERS), 0u) << "no line that the program left masked was taken";
}

}  // namespace
