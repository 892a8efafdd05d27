// The ROM's fatal register report through the harness: generated and interpreted from the same
// state (RomTest::both), the expansion-2 print running itself, so the report is read where it
// goes, at the byte port 0x1F802080.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_fatal_report_test {

namespace {

using namespace bios_harness;

constexpr u32 k_tcb = 0x80009000u;  // the first TCB, as RAM word 0x110 points at it
constexpr u32 k_halt_loop = 0xBFC05E08u;

struct Write {
    u32 size, address, value;
    bool operator==(const Write&) const = default;
};
std::vector<Write> g_writes;  // every store of both runs, generated first
void record_word(u32 a, u32 v) {
    g_writes.push_back({4, a & 0x1FFFFFFFu, v});
    psx_write_word(a, v);
}
void record_half(u32 a, u32 v) {
    g_writes.push_back({2, a & 0x1FFFFFFFu, v});
    psx_write_half(a, v);
}
void record_byte(u32 a, u32 v) {
    g_writes.push_back({1, a & 0x1FFFFFFFu, v});
    psx_write_byte(a, v);
}

u32 reg_value(u32 n) { return n == 0 ? 0 : 0x01010101u * n + 0x100u; }

class RomFatalReport : public RomTest {};

TEST_F(RomFatalReport, PrintsTheCallTheExceptionRegistersAndEveryRegisterThenHalts) {
    g_writes.clear();
    RunOptions opt;
    opt.spin = k_halt_loop;
    const auto o = both(0xBFC05C8Cu, [&] {
        set(4, 0xB0);
        set(5, 0x99);
        set(6, 0x80010000u);
        poke(0x110, k_tcb);
        for (u32 n = 0; n < 32; ++n) poke(k_tcb + 8 + 4 * n, reg_value(n));
        poke(k_tcb + 0x88, 0x80012344u);  // EPC
        poke(k_tcb + 0x8C, 0x00004848u);  // HI
        poke(k_tcb + 0x90, 0x0BADC0DEu);  // LO: printed in no line
        poke(k_tcb + 0x94, 0x40000404u);  // SR
        poke(k_tcb + 0x98, 0x00000024u);  // CAUSE
        cpu.cop0[8] = 0x00ABCDEFu;  // bad virtual address
        cpu.write_word = record_word;
        cpu.write_half = record_half;
        cpu.write_byte = record_byte;
    }, opt);
    EXPECT_FALSE(o.h.returned) << "never returns";
    EXPECT_EQ(o.h.at_irq.cop0[PSX_COP0_EPC], k_halt_loop) << "the interrupt is taken in the loop";

    std::string want = "\nno function: b0 99, called from 80010000\n";
    want += "epc 80012344 sr 40000404 cause 24 badvaddr abcdef\n";
    const char* names[] = {"zr", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                           "t3", "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                           "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    for (u32 k = 0; k < 8; ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %x %s %x %s %x %s %x\n", names[4 * k], reg_value(4 * k), names[4 * k + 1],
                      reg_value(4 * k + 1), names[4 * k + 2], reg_value(4 * k + 2), names[4 * k + 3],
                      reg_value(4 * k + 3));
        want += line;
    }
    want += "pc 80012344 hi 4848\nsystem halted\n";

    // Both runs made the same stores: the generated one's, then the interpreted one's.
    ASSERT_EQ(g_writes.size() % 2, 0u);
    const std::vector<Write> run(g_writes.begin(), g_writes.begin() + g_writes.size() / 2);
    EXPECT_EQ(run, std::vector<Write>(g_writes.begin() + g_writes.size() / 2, g_writes.end()));
    std::string port;
    size_t last_text = 0;
    for (size_t i = 0; i < run.size(); ++i)
        if (run[i].address == 0x1F802080u) {
            port += static_cast<char>(run[i].value);
            last_text = i;
        }
    EXPECT_EQ(port, want);
    // After the closing text the byte write to 0x1F802081 is the only store; the loop makes none.
    EXPECT_EQ(std::vector<Write>(run.begin() + static_cast<long>(last_text) + 1, run.end()),
              (std::vector<Write>{{1, 0x1F802081u, 0}}));
    // The frame: s0, s1 and ra saved, never restored; the fourth value of the last register line
    // (ra) in the print's stack word.
    EXPECT_EQ(o.cpu.gpr[29], k_stack - 40);
    EXPECT_EQ(o.word(k_stack - 40 + 36), k_return);
    EXPECT_EQ(o.word(k_stack - 40 + 16), reg_value(31));
    EXPECT_EQ(o.cpu.gpr[16], k_tcb);
    // Ten cycles a round: the interrupt raised two million cycles in is taken at the end of the
    // first round that reaches it.
    const u64 at = o.h.irq_cycle - o.start_cycle;
    EXPECT_GE(at, 2000000u);
    EXPECT_LT(at, 2000010u);
}

}  // namespace

}  // namespace dazedude_fatal_report_test
