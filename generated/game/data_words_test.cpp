// File 12's entries over the game's data words and its untranslated stubs: the words' decoding
// held to the cross objdump, every member run generated and interpreted from one snapshot (where
// the interpreter runs its words), the chain run whole, a changed word refusing its member, the
// exits of each group, and the stubs that nothing dispatches to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/isa/mips_decode.h"
#include "tools/recompiler/form_recorder.h"

void R_func_80036664(CPUState*);

namespace game_data_words_test {

namespace {

using game_test::Snapshot;

// ---- the words against the cross objdump ----

// The processor tells REGIMM words apart by bit 0 of rt and, for the links, bits 1-4; the shared
// decoder names only the four canonical forms.
MipsOp decode(u32 w) {
    const MipsOp op = mips_decode(w);
    if (op != MipsOp::Invalid || mips_op(w) != 1) return op;
    const bool link = (mips_rt(w) & 0x1Eu) == 0x10u;
    return (mips_rt(w) & 1u) ? (link ? MipsOp::Bgezal : MipsOp::Bgez) : (link ? MipsOp::Bltzal : MipsOp::Bltz);
}

const char* reg(u32 r) {
    static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                          "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                          "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};
    return names[r & 31];
}

// The instruction as the disassembler names it, from the fields the shared decoder says it uses
// (branch and jump targets left out).
std::string describe(u32 w) {
    char b[64];
    const u32 rs = mips_rs(w), rt = mips_rt(w), rd = mips_rd(w);
    switch (decode(w)) {
        case MipsOp::Sll: std::snprintf(b, sizeof b, "sll %s,%s,0x%x", reg(rd), reg(rt), mips_shamt(w)); break;
        case MipsOp::Jr: std::snprintf(b, sizeof b, "jr %s", reg(rs)); break;
        case MipsOp::Jalr: std::snprintf(b, sizeof b, "jalr %s,%s", reg(rd), reg(rs)); break;
        case MipsOp::Mfhi: std::snprintf(b, sizeof b, "mfhi %s", reg(rd)); break;
        case MipsOp::Mthi: std::snprintf(b, sizeof b, "mthi %s", reg(rs)); break;
        case MipsOp::Mtlo: std::snprintf(b, sizeof b, "mtlo %s", reg(rs)); break;
        case MipsOp::Mult: std::snprintf(b, sizeof b, "mult %s,%s", reg(rs), reg(rt)); break;
        case MipsOp::Multu: std::snprintf(b, sizeof b, "multu %s,%s", reg(rs), reg(rt)); break;
        case MipsOp::Div: std::snprintf(b, sizeof b, "div zero,%s,%s", reg(rs), reg(rt)); break;
        case MipsOp::Divu: std::snprintf(b, sizeof b, "divu zero,%s,%s", reg(rs), reg(rt)); break;
        case MipsOp::Bltz: std::snprintf(b, sizeof b, "bltz %s", reg(rs)); break;
        case MipsOp::Bgez: std::snprintf(b, sizeof b, "bgez %s", reg(rs)); break;
        case MipsOp::Bgtz: std::snprintf(b, sizeof b, "bgtz %s", reg(rs)); break;
        case MipsOp::Beq:
            if (rs == 0 && rt == 0) return "b";
            std::snprintf(b, sizeof b, "beq %s,%s", reg(rs), reg(rt));
            break;
        case MipsOp::J: return "j";
        case MipsOp::Addi:
            std::snprintf(b, sizeof b, "addi %s,%s,%d", reg(rt), reg(rs), static_cast<i32>(mips_simm(w)));
            break;
        case MipsOp::Lb: std::snprintf(b, sizeof b, "lb %s,%d(%s)", reg(rt), static_cast<i32>(mips_simm(w)), reg(rs)); break;
        default: std::snprintf(b, sizeof b, "? %08x", w); break;
    }
    return b;
}

TEST(DataWordAnswers, TheCrossObjdumpNamesEachWordAsTheSharedDecoderReadsIt) {
    std::ifstream in(HALCYNE_DATA_WORD_ANSWERS);
    ASSERT_TRUE(in) << HALCYNE_DATA_WORD_ANSWERS;
    const std::regex line(R"(^\s*[0-9a-f]+:\s+([0-9a-f]{8})\s+(\S+)\s*(\S*))");
    std::vector<std::pair<u32, std::string>> words;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        if (!std::regex_search(s, m, line)) continue;
        std::string text = m[2].str(), ops = m[3].str();
        const MipsOp op = decode(static_cast<u32>(std::stoul(m[1].str(), nullptr, 16)));
        // Targets of branches and jumps depend on where the words sit: left out.
        if (mips_roles(op).branch != MipsBranch::None && op != MipsOp::Jr && op != MipsOp::Jalr) {
            const size_t comma = ops.rfind(',');
            ops = comma == std::string::npos ? "" : ops.substr(0, comma);
        }
        if (!ops.empty()) text += " " + ops;
        words.emplace_back(static_cast<u32>(std::stoul(m[1].str(), nullptr, 16)), text);
    }
    while (!words.empty() && words.back().first == 0) words.pop_back();  // the section's padding
    ASSERT_EQ(words.size() % 2, 0u);
    ASSERT_GE(words.size(), 8u);
    for (size_t i = 0; i < words.size(); i += 2) {
        const u32 raw = words[i].first, canonical = words[i + 1].first;
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << raw);
        EXPECT_EQ(describe(raw), describe(canonical)) << "the fields the instruction does not use are ignored";
        EXPECT_EQ(describe(canonical), words[i + 1].second) << "objdump's reading";
    }
    // The four words the descriptions name first.
    EXPECT_EQ(describe(0x1F801070u), "bgtz gp");
    EXPECT_EQ(describe(0x800253A4u), "lb v0,21412(zero)");
    EXPECT_EQ(describe(0x00167350u), "mfhi t6");
    EXPECT_EQ(describe(0x0400F083u), "bltz zero");
}

// ---- the members ----

constexpr u32 k_lo = 0x8002FD24u, k_hi = 0x80036670u;

u16 index_of(u32 address) {
    const u32 w = (address - game_test::k_text) / 4;
    return w < k_psx_game_dispatch_index_count ? k_psx_game_dispatch_index[w] : 0;
}

struct Member {
    u32 entry, start, end;  // the function's entry and its code range
};

bool in_groups(u32 a) {
    return (a >= k_lo && a < 0x80031990u) || (a >= 0x80034AA0u && a < 0x80034D30u) || (a >= 0x80035C08u && a < 0x80035FB0u) ||
           (a >= 0x80036668u && a < k_hi);
}

// The function rows of file 12's data-word entries, with their code ranges.
std::vector<Member> members() {
    std::vector<Member> out;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
        if (r.resume != 0 || !in_groups(r.address)) continue;
        const psx_game_code_range& c = k_psx_game_code_ranges[r.first_range];
        out.push_back({r.address, c.start, c.start + c.length});
    }
    return out;
}

class DataWords : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // The registers every member's run starts from: gp a KSEG0 address (negative), the jump
    // registers 0 (a return), a0 = 1 for the system calls' service, s0 and a0 not zero.
    void registers() {
        cpu.gpr[28] = 0x801FFF00u;
        for (u32 r : {6u, 7u, 8u, 22u, 23u, 24u}) cpu.gpr[r] = 0;
        cpu.gpr[4] = 1;
    }
    // Both runs as `both` does, without holding the cycles together: the interpreter does not
    // count a transfer word that stands in another's delay slot, which the generated block counts.
    Snapshot both_untimed(u32 start, const std::function<void()>& setup, u32 stop = k_return) {
        fresh(setup);
        const Snapshot g = run(true, start, stop);
        fresh(setup);
        Snapshot in = run(false, start, stop);
        in.loads = std::max(in.loads, 1u);
        expect_same(g, in);
        fresh(setup);
        return g;
    }
    // Makes `address` refuse native code (a word changed through the bus), so a run stops there.
    static void change(u32 address) { psx_write_word(address, psx_read_word(address) ^ 0x00010000u); }
};

TEST_F(DataWords, ThereAreTheMembersOfTheFourGroups) {
    const std::vector<Member> m = members();
    size_t chain = 0, block = 0, table = 0, late = 0;
    for (const Member& x : m) {
        if (x.entry == 0x8002FD24u) ++block;
        else if (x.entry < 0x80031990u) ++chain;
        else if (x.entry < 0x80034D30u) ++table;
        else ++late;
    }
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(chain, 178u);
    EXPECT_EQ(table, 10u);
    EXPECT_EQ(late, 58u);
    for (const Member& x : m) {
        if (x.entry == 0x8002FD24u) {
            EXPECT_EQ(x.end - x.start, 1155u * 4);
        }
    }
}

// Every member from its entry to where it leaves: its fall-through target changed, so the run
// stops there; the words the interpreter cannot run (a BREAK, a REGIMM word of another rt) are
// run generated only.
// A transfer word in the delay slot of another inside [start, end).
bool delay_slot_transfer(u32 start, u32 end) {
    for (u32 a = start + 4; a < end; a += 4)
        if (mips_is_transfer(decode(psx_read_word(a - 4))) && mips_is_transfer(decode(psx_read_word(a)))) return true;
    return false;
}

TEST_F(DataWords, EveryMemberRunsAsTheInterpreterRunsItsWords) {
    // The interpreter stops at a BREAK (0x80035E70, 0x80035F28) and at a REGIMM word of another rt
    // (0x80034D24), and writes no link for the jump in 0x80034C5C's delay slot.
    const std::set<u32> generated_only = {0x80034C5Cu, 0x80034CC0u, 0x80035E70u, 0x80035F28u};
    for (const Member& m : members()) {
        SCOPED_TRACE(testing::Message() << std::hex << "member 0x" << m.entry);
        const u32 stop = m.entry == 0x80036668u ? 0x8003A66Cu : m.end;
        auto setup = [&] {
            registers();
            if (stop >= game_test::k_text && stop < 0x8003B800u) change(stop);
        };
        if (generated_only.count(m.entry)) {
            fresh(setup);
            const Snapshot g = run(true, m.entry, stop);
            EXPECT_EQ(g.cpu.pc, m.entry == 0x80034CC0u ? 0x80034D30u : m.entry == 0x80034C5Cu ? 0u : stop);
            continue;
        }
        const Snapshot g = delay_slot_transfer(m.start, m.end) ? both_untimed(m.entry, setup, stop) : both(m.entry, setup, stop);
        if (m.entry != 0x80031968u && m.entry != 0x80034AA0u && m.entry != 0x80035F48u && m.entry != 0x80035EACu &&
            m.entry != 0x80035EBCu && m.entry != 0x80034C78u && m.entry != 0x8002FD24u) {
            EXPECT_EQ(g.cpu.pc, stop);
        }
    }
}

TEST_F(DataWords, TheChainRunsWholeAndEndsAtTheJumpThroughR0) {
    const Snapshot g = both(0x80030F30u, [&] {
        registers();
        psx_write_byte(0x0000644Cu, 0x85);
    });
    EXPECT_EQ(g.cpu.pc, 0u) << "the jump through r0 at 0x80031968, a return";
    EXPECT_EQ(g.cpu.gpr[1], 0xFFFFFF85u) << "at: the signed byte at 0x0000644C";
    EXPECT_EQ(g.cpu.gpr[2], static_cast<u32>(static_cast<i32>(static_cast<i8>(psx_read_byte(0xFFFFB330u)))));
}

TEST_F(DataWords, AChangedMemberStopsTheChainAtItsAddress) {
    fresh([&] {
        registers();
        change(0x800312C4u);  // a word of the member 0x800312C0
    });
    const u32 s1 = cpu.gpr[17];
    const Snapshot g = run(true, 0x80030F30u);
    EXPECT_EQ(g.cpu.pc, 0x800312C0u);
    EXPECT_EQ(g.cpu.gpr[2], s1 << 4) << "v0 as 0x800312B4 left it; 0x800312C0 (v0 = 0) did not run";
    EXPECT_EQ(psx_game_text_native_ok(0x800312C0u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x800312B4u), 1);
}

TEST_F(DataWords, TheSoundWordsBranchOnGpAndTheVoiceBlockOnT8) {
    struct Case {
        u32 start;
        std::function<void()> regs;
        u32 stop;
    };
    const Case cases[] = {
        {0x80031988u, [&] { cpu.gpr[24] = 0xFFFFFFF0u; }, 0x80031990u},  // t8 < 0: the next word, no code there
        {0x8003198Cu, [] {}, 0x80031990u},
        {0x80031984u, [&] { cpu.gpr[24] = 5; }, 0x800335A4u},
        {0x80031950u, [&] { cpu.gpr[28] = 1; }, 0x800359A4u},   // gp > 0
        {0x80031950u, [] {}, 0u},                               // gp <= 0: on into 0x80031964, the jump through r0
        {0x80031874u, [&] { cpu.gpr[28] = 0x10; }, 0x80038940u},
        {0x80031948u, [&] { cpu.gpr[28] = 0x10; }, 0x80035C6Cu},  // a delay slot entered as a block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "from 0x" << c.start << " to 0x" << c.stop);
        const Snapshot g = both_untimed(c.start, [&] {
            registers();
            c.regs();
        }, c.stop == 0 ? GameTest::k_return : c.stop);
        EXPECT_EQ(g.cpu.pc, c.stop);
        if (c.start == 0x80031984u) {
            EXPECT_EQ(g.cycles, 2u) << "the branch and the branch word in its delay slot";
        }
    }
}

TEST_F(DataWords, TheBlockOverTheServiceWordsLoadsThenJumpsPastTheRam) {
    for (u32 start : {0x8002FD24u, 0x800308E8u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "from 0x" << start);
        const Snapshot g = both(start, [&] {
            registers();
            psx_write_byte(0x00006BCCu, 0x7F);
            psx_write_byte(0x00004E5Cu, 0x90);
        }, 0x80208080u);
        EXPECT_EQ(g.cpu.pc, 0x80208080u);
        EXPECT_EQ(g.cpu.gpr[8], 0x808u) << "t0";
        EXPECT_EQ(g.cpu.gpr[17], 0u) << "s1";
        EXPECT_EQ(g.cpu.gpr[14], 0u) << "t6";
        EXPECT_EQ(g.cpu.gpr[1], 0x7Fu) << "at: the byte at 0x6BCC";
        EXPECT_EQ(g.cpu.gpr[12], 0xFFFFFF90u) << "t4: the byte at 0x4E5C";
    }
    // gp > 0: the first branch word, 0x1F801070 at 0x800308DC.
    const Snapshot g = both(0x8002FD24u, [&] {
        registers();
        cpu.gpr[28] = 1;
    }, 0x80034AA0u);
    EXPECT_EQ(g.cpu.pc, 0x80034AA0u);
}

TEST_F(DataWords, TheBranchesOnR0NeverTakeAndTheClassWordsRunOnIntoTheChain) {
    // 0x8003094C is a REGIMM word of rt 4 (a branch on r0 < 0), which the interpreter does not
    // run: from it the generated run ends as the interpreted run from 0x80030954 does.
    fresh([&] { registers(); });
    const Snapshot g = run(true, 0x8003094Cu);
    fresh([&] { registers(); });
    const Snapshot in = run(false, 0x80030954u);
    expect_same(g, in);
    EXPECT_EQ(g.cpu.pc, 0u) << "not 0x80031990: through every block and the chain";

    const Snapshot a48 = both_untimed(0x80030A48u, [&] { registers(); });
    EXPECT_EQ(a48.cpu.pc, 0u);
    const Snapshot refused = both_untimed(0x80030A48u, [&] {
        registers();
        change(0x80030F34u);
    }, 0x80030F30u);
    EXPECT_EQ(refused.cpu.pc, 0x80030F30u);

    const Snapshot slot = both_untimed(0x800309B8u, [&] {
        registers();
        cpu.gpr[28] = 1;
    }, 0x800369C8u);
    EXPECT_EQ(slot.cpu.pc, 0x800369C8u) << "a delay slot as a block: its own branch";
}

TEST_F(DataWords, TheTableOfOperations) {
    // The first block: 25 shifts into fp, then it leaves with no target.
    Snapshot g = both_untimed(0x80034AA0u, [&] {
        registers();
        cpu.gpr[21] = 0x80000000u;
    });
    EXPECT_EQ(g.cpu.pc, 0u);
    EXPECT_EQ(g.cycles, 37u);
    EXPECT_EQ(g.cpu.gpr[30], 0x80000000u) << "fp = s5 >> (a3 & 31)";
    fresh([&] {
        registers();
        cpu.gpr[7] = 0x25;  // a3: the register of the jump that ends the block
        cpu.gpr[21] = 0x80000000u;
    });
    g = run(true, 0x80034AA0u);
    EXPECT_EQ(g.cpu.pc, 0u) << "no target, whatever a3 holds";
    EXPECT_EQ(g.cpu.gpr[30], 0xFC000000u);

    // From 0x80034B44: the system calls, the moves, three multiplies, then the divides of
    // 0x80034BB0 by t2, s0 and s6, the last by zero. Its BREAK words (0x80034B58, 0x80034B5C) are
    // no-ops here and stop the interpreter: generated only.
    fresh([&] {
        registers();
        cpu.gpr[10] = 0;
        cpu.gpr[14] = 100;
        cpu.gpr[16] = 7;
    });
    g = run(true, 0x80034B44u);
    EXPECT_EQ(g.cpu.pc, 0u) << "on to the jump through s7";
    EXPECT_EQ(g.cpu.lo, 0xFFFFFFFFu);
    EXPECT_EQ(g.cpu.hi, 100u);
    EXPECT_EQ(g.cpu.gpr[30], 0x80034C80u) << "the link of the jump in the delay slot";

    for (u32 start : {0x80034C5Cu, 0x80034C78u}) {
        fresh([&] {
            registers();
            cpu.gpr[23] = 0x80001000u;  // s7
            cpu.gpr[24] = 0x80002000u;  // t8
        });
        g = run(true, start);
        EXPECT_EQ(g.cpu.pc, start == 0x80034C5Cu ? 0x80001000u : 0x80002000u) << std::hex << start;
        EXPECT_EQ(g.cpu.gpr[30], 0x80034C80u);
    }
    // 0x80034D28: a branch on r0 < 0 with a REGIMM word in its delay slot, then no code.
    fresh([&] { registers(); });
    g = run(true, 0x80034D28u);
    EXPECT_EQ(g.cpu.pc, 0x80034D30u);
    for (u32 a : {0x80034B38u, 0x80034B3Cu}) {
        fresh([&] {
            registers();
            cpu.gpr[8] = 0x80003000u;
        });
        g = run(true, a);
        EXPECT_EQ(g.cpu.pc, 0x80003000u);
        EXPECT_EQ(g.cpu.gpr[30], 0x80034B44u) << std::hex << a;
    }
}

TEST_F(DataWords, TheLateWords) {
    Snapshot g = both(0x80035C08u, [&] {
        registers();
        cpu.gpr[31] = 0x80000000u;
    }, 0x80035C10u);
    EXPECT_EQ(g.cpu.pc, 0x80035C10u);
    g = both(0x80035C08u, [&] {
        registers();
        cpu.gpr[31] = 1;
    }, 0x8003DB88u);
    EXPECT_EQ(g.cpu.pc, 0x8003DB88u);
    for (u32 gp : {0u, 0x80010000u}) {
        g = both_untimed(0x80035E20u, [&] {
            registers();
            cpu.gpr[28] = gp;
        }, 0x80035E30u);
        EXPECT_EQ(g.cpu.pc, 0x80035E30u);
        g = both(0x80035E50u, [&] {
            registers();
            cpu.gpr[28] = gp;
        }, 0x80035E64u);
        EXPECT_EQ(g.cpu.pc, 0x80035E64u);
    }
    g = both(0x80035E10u, [&] {
        registers();
        psx_write_byte(0x0000533Cu, 0x80);
    }, 0x80035E30u);
    EXPECT_EQ(g.cpu.gpr[2], 0xFFFFFF80u);

    struct Div {
        u32 start;
        std::function<void()> regs;
        u32 lo, hi;
    };
    const Div divs[] = {
        {0x80035F18u, [&] { cpu.gpr[1] = 0; cpu.gpr[17] = 5; }, 0xFFFFFFFFu, 5},
        {0x80035F18u, [&] { cpu.gpr[1] = 2; cpu.gpr[17] = 5; }, 2, 1},
        {0x80035F90u, [&] { cpu.gpr[29] = 0x80000000u; }, 1, 0x80000000u},
        {0x80035F90u, [&] { cpu.gpr[29] = 0x1000u; }, 0xFFFFFFFFu, 0x1000u},
    };
    for (const Div& d : divs) {
        const u32 stop = d.start == 0x80035F18u ? 0x80035F28u : 0x80035FB0u;
        g = both(d.start, [&] {
            registers();
            d.regs();
            if (stop == 0x80035F28u) change(stop);
        }, stop);
        EXPECT_EQ(g.cpu.pc, stop);
        EXPECT_EQ(g.cpu.lo, d.lo) << std::hex << d.start;
        EXPECT_EQ(g.cpu.hi, d.hi) << std::hex << d.start;
    }
    // MULTU zero, ra beside a BREAK word (which the interpreter stops at): generated only.
    fresh([&] {
        registers();
        cpu.hi = cpu.lo = 7;
        change(0x80035E80u);
    });
    g = run(true, 0x80035E70u, 0x80035E80u);
    EXPECT_EQ(g.cpu.pc, 0x80035E80u);
    EXPECT_EQ(g.cpu.hi, 0u);
    EXPECT_EQ(g.cpu.lo, 0u);
    // The resume entry after the jump through t0 runs one word and goes on without the jump.
    g = both(0x80035EC8u, [&] {
        registers();
        cpu.gpr[8] = 0x80001000u;
        change(0x80035ECCu);
    }, 0x80035ECCu);
    EXPECT_EQ(g.cpu.pc, 0x80035ECCu);
    g = both(0x80035FA0u, [&] { registers(); }, 0x80035FB0u);
    EXPECT_EQ(g.cpu.pc, 0x80035FB0u) << "the stub there is never called";
    g = both(0x80036668u, [&] { registers(); }, 0x8003A66Cu);
    EXPECT_EQ(g.cpu.pc, 0x8003A66Cu);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    g = both(0x8003666Cu, [&] {
        registers();
        change(0x80036670u);  // the tail's first function then does not run on from here
    }, 0x80036670u);
    EXPECT_EQ(g.cpu.pc, 0x80036670u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
}

TEST_F(DataWords, TheBootShellInTheirRamIsNeverTakenForThem) {
    // The shell's code as the BIOS copies it to 0x80030000 before the executable is loaded.
    const std::vector<u8> rom = game_test::read_file(HALCYNE_BIOS_IMAGE_FILE);
    constexpr u32 k_shell_rom = 0xA500u, k_shell_ram = 0x80030000u;
    ASSERT_GT(rom.size(), k_shell_rom + 0x2000u);
    for (u32 a = 0x80030F30u; a < 0x80031990u; a += 4) {
        const u32 off = k_shell_rom + (a - k_shell_ram);
        psx_write_word(a, static_cast<u32>(rom[off]) | rom[off + 1] << 8 | rom[off + 2] << 16 | static_cast<u32>(rom[off + 3]) << 24);
    }
    EXPECT_EQ(psx_game_text_native_ok(0x80030F30u), 0);
    cpu.pc = 0;
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80030F30u), 0) << "the dispatcher runs the shell's code from RAM";
    EXPECT_EQ(psx_game_text_native_ok(0x80034AA0u), 1) << "above the shell the words are the executable's";
}

// ---- the untranslated stubs ----

// The 721 stub addresses: single words, and [first, last] stretches of every word.
std::vector<u32> stubs() {
    const u32 singles[] = {0x8002F268u, 0x8002F9BCu, 0x8002F9C8u, 0x8002F9D4u, 0x8002FA14u, 0x8002FA20u, 0x8002FA44u,
                           0x8002FA50u, 0x8002FA5Cu, 0x8002FA64u, 0x8002FA70u, 0x8002FA94u, 0x8002FA9Cu, 0x8002FAB0u,
                           0x80031990u, 0x80031E8Cu, 0x8003359Cu, 0x800335A4u, 0x800335A8u, 0x80034988u, 0x8003498Cu,
                           0x8003499Cu, 0x800349BCu, 0x800349DCu, 0x80034A20u, 0x80034A44u, 0x80035FB0u};
    std::vector<u32> out(std::begin(singles), std::end(singles));
    for (u32 a : {0x80036128u, 0x80036134u, 0x80036144u, 0x80036150u, 0x80036160u, 0x8003616Cu, 0x8003617Cu, 0x80036188u,
                  0x80036194u, 0x800361A4u, 0x800361B0u, 0x800361C0u, 0x800361CCu, 0x800361D8u, 0x800361E8u, 0x800361F4u,
                  0x80036200u, 0x80036210u, 0x8003621Cu, 0x80036228u, 0x80036238u, 0x80036244u, 0x80036250u, 0x80036260u,
                  0x8003626Cu, 0x80036278u, 0x80036288u, 0x80036294u, 0x800362A0u, 0x800362ACu, 0x800362BCu})
        out.push_back(a);
    for (const auto& [lo, hi] : {std::pair{0x80034D2Cu, 0x80034FE8u}, {0x8003596Cu, 0x80035C04u}, {0x80035FC0u, 0x8003611Cu},
                                 {0x800362C8u, 0x80036664u}})
        for (u32 a = lo; a <= hi; a += 4) out.push_back(a);
    return out;
}

TEST_F(DataWords, NoStubIsDispatchedOrLinkedTo) {
    const std::vector<u32> all = stubs();
    EXPECT_EQ(all.size(), 721u);
    EXPECT_EQ(std::set<u32>(all.begin(), all.end()).size(), 721u);
    EXPECT_EQ(all[27 + 30], 0x800362BCu) << "the 31 stubs of 0x80036128-0x800362BC";
    for (u32 a : all) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(index_of(a), 0u);
        EXPECT_EQ(psx_game_text_native_ok(a), 0);
    }
    cpu.pc = 0;
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80035FC0u), 0) << "a jump there runs interpreted";
    // 0x80034D2C is a stub and the last word of 0x80034CC0's code range.
    EXPECT_NE(index_of(0x80034CC0u), 0u);
    const psx_game_code_range& r = k_psx_game_code_ranges[k_psx_game_dispatch[index_of(0x80034CC0u) - 1].first_range];
    EXPECT_EQ(r.start + r.length, 0x80034D30u);
}

TEST(DataWordStubs, AStubOnlyHandsItsAddressToTheUnknownDispatch) {
    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    R_func_80036664(&c);
    EXPECT_EQ(formrec::g_events, std::vector<std::string>{"unknown 80036664 00036664"});
    EXPECT_EQ(c.pc, 0u);
}

}  // namespace

}  // namespace game_data_words_test
