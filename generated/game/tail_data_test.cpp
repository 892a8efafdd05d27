// The text tail's entries over its data (0x80036670-0x800373BB): their block tables against the
// generated code and the game tables, then the cases of the entries run generated from one
// snapshot (the interpreter stops at the words without an instruction these hold, so only the
// runs without such words are also interpreted).
#include <gtest/gtest.h>

#include <functional>

#include "generated/game/test/game_test_util.h"
#include "generated/game/testdata/tail_data_blocks.h"

#define TAIL_DATA_FUNCTIONS(X) \
    X(80036670) X(800369B0) X(800369C0) X(800369C4) X(80036A08) X(80036A0C) X(80036A10) X(80036A18) X(80036A20) \
    X(80036A28) X(80036A30) X(80036A38) X(80036A40) X(80036A48) X(80036A50) X(80036A58) X(80036FB8) X(80036FBC) \
    X(80036FC0) X(80037010) X(80037044) X(80037078) X(800370AC) X(800370E0) X(80037118) X(8003714C) X(800371B4) \
    X(800371E8) X(8003721C) X(80037250) X(80037284) X(800372B8) X(800372EC) X(80037320) X(80037354) X(80037388) \
    X(80037424) X(80037458) X(8003748C) X(800374C0) X(800374F0) X(800374F4) X(80037524) X(80037528) X(80037558) \
    X(8003755C) X(8003758C) X(80037590) X(800375C0) X(800375F4) X(800375F8) X(80037628) X(80037658) X(80037724) \
    X(80037758) X(80037824) X(80037858) X(800378BC) X(800378EC) X(80037920)
#define TAIL_DATA_DECLARE_FN(a) void R_func_##a(CPUState*);
TAIL_DATA_FUNCTIONS(TAIL_DATA_DECLARE_FN)
#undef TAIL_DATA_DECLARE_FN

namespace tail_data_test {

using game_test::Snapshot;

const block_tables::Recorded k_tail_data_recorded = {
#define TAIL_DATA_ENTRY(a) {0x##a##u, R_func_##a},
    TAIL_DATA_FUNCTIONS(TAIL_DATA_ENTRY)
#undef TAIL_DATA_ENTRY
};

TEST(TailDataBlocks, EachFunctionHasItsRowsAndOneCodeRange) {
    block_tables::check_rows(tail_data_blocks::k_functions, k_tail_data_recorded);
}

TEST(TailDataBlocks, EveryBlockSlicesChargesStoresAndLeavesAsItsTableSays) {
    block_tables::check_blocks(tail_data_blocks::k_functions, k_tail_data_recorded, {});
}

constexpr u32 k_vector = 0x80000080u, k_gp_negative = 0x801FFF00u;

struct TailDataCase {
    const char* name;
    u32 entry, stop;
    bool interpreted;
    std::function<void(CPUState&)> setup;
    u32 pc;
    u64 cycles;
    u32 epc;  // 0: no trap
    std::function<void(const Snapshot&)> check;
};

class TailData : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

void tail_data_gp_not_positive(CPUState& c) { c.gpr[28] = k_gp_negative; }

// The blocks' charges, and on top of them the LWR's timed load (its access time, one RAM read).
void tail_data_charged(const Snapshot& g, u64 charges) {
    EXPECT_GE(g.cycles, charges);
    EXPECT_LE(g.cycles, charges + 8);
}

TEST_F(TailData, TheEntriesRunAsTheirTablesSay) {
    const TailDataCase cases[] = {
        {"head, gp not positive: seven blocks, then the second function", 0x80036670u, 0x800369C4u, false,
         [](CPUState& c) {
             tail_data_gp_not_positive(c);
             psx_write_byte(0x00006AA4u, 0xFEu);
             psx_write_byte(0x000066DCu, 0x7Fu);
         },
         0x800369C4u, 294 + 11, 0,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[1], 0xFFFFFFFEu) << "at: the byte at 0x6AA4, sign-extended";
             EXPECT_EQ(g.cpu.gpr[3], 0x7Fu) << "v1: the byte at 0x66DC";
             EXPECT_EQ(g.cpu.gpr[14], g.cpu.hi) << "t6 = HI";
             EXPECT_EQ(g.cpu.gpr[12], 0u) << "t4: the read above the segments answers 0";
         }},
        {"head, gp positive", 0x80036670u, 0x8003AA50u, false, nullptr, 0x8003AA50u, 5, 0, nullptr},
        {"head resumed at 0x800369A0", 0x800369A0u, 0x800369C4u, false, tail_data_gp_not_positive, 0x800369C4u, 1 + 9 + 11, 0,
         nullptr},
        {"head resumed at 0x80036994, gp positive", 0x80036994u, 0x8003C99Cu, false, nullptr, 0x8003C99Cu, 2, 0, nullptr},
        {"head resumed at 0x80036994, gp not positive: on at 0x8003699C", 0x80036994u, 0x800369C4u, false,
         tail_data_gp_not_positive, 0x800369C4u, 2 + 2 + 9 + 11, 0, nullptr},
        {"0x800369C0 and its link, to a stub's address", 0x800369C0u, 0x800369C8u, true, nullptr, 0x800369C8u, 2, 0, nullptr},
        {"0x80036A08 with gp 0", 0x80036A08u, 0x80036A10u, true, [](CPUState& c) { c.gpr[28] = 0; }, 0x80036A10u, 2, 0,
         nullptr},
        {"0x80036A08 with gp positive", 0x80036A08u, 0x8003CA18u, true, nullptr, 0x8003CA18u, 2, 0, nullptr},
        {"pitch tables, gp not positive at the end", 0x80036A58u, 0x80036FACu, false, nullptr, 0x80036FACu, 0, 0,
         [](const Snapshot& g) {
             tail_data_charged(g, 463 + 5 * 2);
             EXPECT_EQ(g.cpu.gpr[29], 0u) << "sp";
             EXPECT_EQ(g.cpu.gpr[30], 0u) << "fp";
             EXPECT_EQ(g.cpu.gpr[31], 0u) << "ra";
             EXPECT_EQ(g.cpu.hi, 0u);
             EXPECT_EQ(g.cpu.lo, 0u);
             EXPECT_EQ(g_debug_last_store_pc, 0x80036E14u);
         }},
        {"0x80036F88 with gp 0", 0x80036F88u, 0x80036FA8u, false, [](CPUState& c) { c.gpr[28] = 0; }, 0x80036FA8u, 2 * 4, 0,
         nullptr},
        {"0x80036F84 with gp 0", 0x80036F84u, 0x80036FACu, false, [](CPUState& c) { c.gpr[28] = 0; }, 0x80036FACu, 2 * 5, 0,
         nullptr},
        {"0x80036FBC with gp 0, to the trap at 0x80037018", 0x80036FBCu, 0, false, [](CPUState& c) { c.gpr[28] = 0; },
         k_vector, 1 + 2 + 1 + 17 + 4, 0x80037018u, nullptr},
        {"0x80037044 with its system call, k1 not negative", 0x80037044u, 0x800394C4u, false,
         [](CPUState& c) {
             c.gpr[4] = 1;  // enter the critical section
             c.cop0[PSX_COP0_SR] = 1u;
         },
         0x800394C4u, 15 + 15 + 3, 0,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[2], 1u) << "the service ran: v0 = the old SR bit 0";
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR] & 1u, 0u);
         }},
        {"0x80037108 with a1 not negative", 0x80037108u, 0, false, nullptr, k_vector, 2 + 2 + 8, 0x80037128u,
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[31], 0x80037110u) << "ra written whether or not it branches"; }},
        {"0x80037158 with register 0 holding 0", 0x80037158u, 0, false, nullptr, k_vector, 2 + 7, 0x8003716Cu, nullptr},
        {"0x80037020: SWR of zero", 0x80037020u, 0, false,
         [](CPUState& c) {
             c.gpr[20] = 0x80100002u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 3, 0x80037024u,
         [](const Snapshot& g) {
             EXPECT_EQ(psx_read_word(0x80100000u), 0x0000CCDDu) << "the bytes from s4 to the word's end";
             EXPECT_EQ(g_debug_last_store_pc, 0x80037020u);
         }},
        {"0x800371B4", 0x800371B4u, 0, false, nullptr, 0x8FFC7FFCu, 7, 0,
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[31], 0x800371C8u); }},
        {"0x800371C8 with v0 0", 0x800371C8u, 0x8003B1F4u, false, [](CPUState& c) { c.gpr[2] = 0; }, 0x8003B1F4u, 8, 0,
         nullptr},
        {"0x800371C8 with v0 not 0", 0x800371C8u, 0x800371E8u, false, nullptr, 0x800371E8u, 8, 0, nullptr},
        {"0x8003721C with v0 not 0", 0x8003721Cu, 0, false, nullptr, k_vector, 4 + 12, 0x80037244u, nullptr},
        {"0x8003724C to the trap at 0x800373B4", 0x8003724Cu, 0, false, nullptr, k_vector, 0, 0x800373B4u,
         [](const Snapshot& g) {
             tail_data_charged(g, 228);
             EXPECT_EQ(g.cpu.hi, 0u) << "the second MULT overwrites the first";
             EXPECT_EQ(g.cpu.lo, 0u);
         }},
        {"0x80037284: the chain of six", 0x80037284u, 0, false, nullptr, k_vector, 208, 0x800373B4u,
         [](const Snapshot&) { EXPECT_EQ(g_debug_last_store_pc, 0x80037284u); }},
        {"0x80037388", 0x80037388u, 0, false, [](CPUState&) { psx_write_byte(0x00003B60u, 0x85u); }, k_vector, 21,
         0x800373B4u, [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[2], 0xFFFFFF85u) << "v0: the byte at 0x3B60"; }},
        {"SWL with the address's low bits 0", 0x80037284u, 0, false,
         [](CPUState& c) {
             c.gpr[22] = 0x80100000u + 0x5EBBu;
             c.gpr[28] = 0x12345678u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 208, 0x800373B4u,
         [](const Snapshot&) { EXPECT_EQ(psx_read_word(0x80100000u), 0xAABBCC12u) << "only the lowest byte"; }},
        {"SWL with the address's low bits 3", 0x80037284u, 0, false,
         [](CPUState& c) {
             c.gpr[22] = 0x80100003u + 0x5EBBu;
             c.gpr[28] = 0x12345678u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 208, 0x800373B4u,
         [](const Snapshot&) { EXPECT_EQ(psx_read_word(0x80100000u), 0x12345678u) << "the whole word"; }},
        {"0x80037370 takes s4 from before the load at 0x8003736C", 0x80037354u, 0, false,
         [](CPUState& c) {
             c.gpr[19] = 0x80100000u + 31132u;  // s3: the load into s4 reads 0x80100000
             psx_write_half(0x80100000u, 0x1234u);
             c.gpr[20] = 0x80110000u + 31101u;  // s4 before it: the load into s3 reads 0x80110000
             psx_write_half(0x80110000u, 0x7777u);
         },
         k_vector, 39 + 21, 0x800373B4u,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[19], 0x7777u) << "s3";
             EXPECT_EQ(g.cpu.gpr[20], 0x1234u) << "s4";
         }},
        {"0x800372A8 takes a1 from before the load at 0x800372A4", 0x80037284u, 0, false,
         [](CPUState& c) {
             c.gpr[4] = 0x80100000u + 32650u;  // a0: the load into a1 reads 0x80100000
             psx_write_byte(0x80100000u, 0x12u);
             c.gpr[5] = 0x80110000u + 32620u;  // a1 before it: the load into v1 reads 0x80110000
             psx_write_byte(0x80110000u, 0x77u);
             c.gpr[22] = 0x80120000u + 0x5EBBu;  // the store out of the way
         },
         k_vector, 208, 0x800373B4u, nullptr},
        {"0x800374F0 and the family member it links to", 0x800374F0u, 0, false, nullptr, k_vector, 1 + 2, 0x800374F4u,
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[18], 0x00101200u ^ 0x4544u) << "s2 XOR the word's immediate"; }},
        {"a family entry traps at its first word", 0x80037458u, 0, false, nullptr, k_vector, 2, 0x80037458u, nullptr},
        {"a family resume point E + 8", 0x80037460u, 0, false, nullptr, k_vector, 11, 0x80037484u,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[5], 0x00100300u + 0x7669u) << "a1 = v1 + imm";
             EXPECT_EQ(g.cpu.gpr[23], 0x00100900u + 0x2328u) << "s7 = t1 + imm";
         }},
        {"0x80037598 links to 0x800375C0", 0x80037598u, 0, false, nullptr, k_vector, 10 + 4, 0x800375C8u, nullptr},
        {"0x800375F4 leaves RAM by the jump", 0x800375F4u, 0x89D1C1D4u, false, nullptr, 0x89D1C1D4u, 1 + 12 + 10, 0,
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[31], 0x70730000u) << "ra: the second LUI"; }},
        {"0x80037650", 0x80037650u, 0, false, nullptr, k_vector, 2 + 2, 0x80037658u, nullptr},
        {"0x8003774C", 0x8003774Cu, 0x8003778Cu, false, nullptr, 0x8003778Cu, 1 + 2 + 13, 0, nullptr},
        {"0x80037874", 0x80037874u, 0x80037888u, false, nullptr, 0x80037888u, 5, 0, nullptr},
        {"0x800378DC", 0x800378DCu, 0, false, nullptr, k_vector, 4 + 12, 0x80037914u, nullptr},
        {"0x80037824 writes only ra, then waits for HI or LO", 0x80037824u, 0, false,
         [](CPUState& c) { c.gpr[18] = 0xFFFFu; }, k_vector, 13 + 4, 0x80037860u,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[31], 0x4449u) << "ra = s2 AND imm";
             for (u32 r = 1; r < 31; ++r)
                 if (r != 16 && r != 9 && r != 18)  // s0 and t1 are the next function's
                     EXPECT_EQ(g.cpu.gpr[r], r == 29 ? 0x801FFF00u : 0x00100000u + 0x100u * r) << "register " << r;
         }},
    };
    for (const TailDataCase& k : cases) {
        SCOPED_TRACE(k.name);
        auto setup = [&] {
            if (k.setup) k.setup(cpu);
        };
        const u32 stop = k.stop ? k.stop : k_return;
        Snapshot g;
        if (k.interpreted) {
            g = both(k.entry, setup, stop);
        } else {
            fresh(setup);
            g_debug_last_store_pc = 0;
            g = run(true, k.entry, stop);
        }
        EXPECT_EQ(g.cpu.pc, k.pc);
        if (k.cycles) {
            EXPECT_EQ(g.cycles, k.cycles);
        }
        if (k.epc) {
            EXPECT_EQ(g.cpu.cop0[PSX_COP0_EPC], k.epc);
            EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE] & 0x7Cu, 10u << 2) << "reserved instruction";
        }
        if (k.check) k.check(g);
    }
}

TEST_F(TailData, AChainStopsAtAChangedRange) {
    // The no-effect ladder from 0x80036A10 charges 2 cycles a member; with the pitch tables' range
    // changed it leaves with pc at their entry instead of running them.
    fresh([] { psx_write_word(0x80036A60u, 0x00010000u); });
    const Snapshot g = run(true, 0x80036A10u, 0x80036A58u);
    EXPECT_EQ(g.cpu.pc, 0x80036A58u);
    EXPECT_EQ(g.cycles, 18u);
}

}  // namespace tail_data_test
