// Code run from the I/O ports on the real devices: a fetch reads the register, and a fetch from a
// word no register answers is the instruction bus error.
#include "runtime/devices/test/device_guest_test_util.h"

#include "runtime/cpu/test/interp_test_util.h"

namespace {

// R3000A exception code 6: bus error on an instruction fetch; EPC the address fetched.
struct IoCase {
    const char* name;
    bool faults;
    u32 epc;
};
const IoCase k_io_cases[] = {
    {"DMA channel 0's BCR and CHCR", false, 0},
    {"the DMA control's DPCR and DICR, through KSEG1", false, 0},
    {"the word after the interrupt controller", true, 0x1F801078u},
};

class CodeInIo : public device_guest::GuestMachine {};

TEST_F(CodeInIo, RegistersRunAsTheyReadAndAnUnansweredWordIsABusError) {
    EXPECT_EQ(run_program(HALCYNE_GUEST_CPU_CODE_IN_IO_EXE), 0u);
    for (u32 i = 0; i < std::size(k_io_cases); ++i) {
        const IoCase& c = k_io_cases[i];
        SCOPED_TRACE(c.name);
        const u32 at = device_guest::k_results + 16 * i;
        EXPECT_EQ(word(at), c.faults ? 1u : 0u) << "exceptions taken";
        EXPECT_EQ(word(at + 12), 1u) << "the program went on after the call";
        if (!c.faults) continue;
        EXPECT_EQ(word(at + 4) & 0x8000007Cu, 6u << 2);
        EXPECT_EQ(word(at + 8), c.epc);
    }
}

}  // namespace
