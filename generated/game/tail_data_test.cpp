// The text tail's entries over its data and text (0x80036670-0x8003797F): every word's decoding
// held to the cross objdump, the block tables against the generated code and the game tables, then
// the cases of the entries run generated from one snapshot (the interpreter stops at the words
// without an instruction these hold, so only the runs without such words are also interpreted).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/isa/mips_decode.h"
#include "generated/game/testdata/tail_data_blocks.h"

// Checks one stretch of MIPS text in three stages. The recorded block tables are first compared
// with the generated functions, then each word's decoding is compared with a disassembler listing,
// and finally chosen entries and resume points run from a prepared CPU state. The runs are driven
// by a table of cases, each with its own setup, stop address and expected pc, and optionally a
// cycle count, a trap address and a check of registers and memory. The address list below feeds
// both the function declarations and the recorded table, so an address added to it reaches both.
#define TAIL_DATA_FUNCTIONS(X) \
    X(80036670) X(800369B0) X(800369C0) X(800369C4) X(80036A08) X(80036A0C) X(80036A10) X(80036A18) X(80036A20) \
    X(80036A28) X(80036A30) X(80036A38) X(80036A40) X(80036A48) X(80036A50) X(80036A58) X(80036FB8) X(80036FBC) \
    X(80036FC0) X(80037010) X(80037044) X(80037078) X(800370AC) X(800370E0) X(80037118) X(8003714C) X(800371B4) \
    X(800371E8) X(8003721C) X(80037250) X(80037284) X(800372B8) X(800372EC) X(80037320) X(80037354) X(80037388) \
    X(80037424) X(80037458) X(8003748C) X(800374C0) X(800374F0) X(800374F4) X(80037524) X(80037528) X(80037558) \
    X(8003755C) X(8003758C) X(80037590) X(800375C0) X(800375F4) X(800375F8) X(80037628) X(80037658) X(80037724) \
    X(80037758) X(80037824) X(80037858) X(800378BC) X(800378EC) X(80037920)
// Expanded at global scope on purpose: inside the test namespace the same declarations would name
// different functions and the program would not link.
#define TAIL_DATA_DECLARE_FN(a) void R_func_##a(CPUState*);
TAIL_DATA_FUNCTIONS(TAIL_DATA_DECLARE_FN)
#undef TAIL_DATA_DECLARE_FN

namespace tail_data_test {

using game_test::Snapshot;

// The list holds bare hex digits because each token is pasted twice: 80036670 becomes the number
// 0x80036670u and the function name R_func_80036670. A 0x prefix in the list would break both.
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

// ---- every word against the cross objdump ----

// The entries here read a REGIMM word of any rt as the branch bit 0 selects (bits 1-4: the link).
MipsOp tail_data_decode(u32 w) {
    // The shared decoder's answer stands whenever it is valid; only opcode 1 gets the wider
    // reading. With rt 0x13, bit 0 is set and the masked value is 0x12, so the word reads as bgez
    // without a link. With rt 0x11 the masked value is 0x10 and it reads as bgezal.
    const MipsOp op = mips_decode(w);
    if (op != MipsOp::Invalid || mips_op(w) != 1) return op;
    const bool link = (mips_rt(w) & 0x1Eu) == 0x10u;
    return (mips_rt(w) & 1u) ? (link ? MipsOp::Bgezal : MipsOp::Bgez) : (link ? MipsOp::Bltzal : MipsOp::Bltz);
}

const char* tail_data_reg(u32 r) {
    // The spelling must match the listing exactly, since the descriptions are compared as strings;
    // register 30 is therefore s8 here, although the run checks below call it fp.
    static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                          "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                          "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};
    // The mask keeps the index inside the 32 names for any argument.
    return names[r & 31];
}

// The instruction as the disassembler names it without aliases, from the fields the shared
// decoder gives it (transfer targets left out); "-" for a word without an instruction.
std::string tail_data_describe(u32 w) {
    // Every formatted case fits easily: the longest are a short mnemonic, three register names or
    // two and a signed 16-bit number.
    char b[64];
    const char* rs = tail_data_reg(mips_rs(w));
    const char* rt = tail_data_reg(mips_rt(w));
    const char* rd = tail_data_reg(mips_rd(w));
    // Kept signed because arithmetic immediates and load or store offsets print in decimal: 0xFFFC
    // gives -4. The logical operations and lui print the raw 16 bits in hex instead.
    const i32 simm = static_cast<i32>(mips_simm(w));
    switch (const MipsOp op = tail_data_decode(w)) {
        case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra:
            std::snprintf(b, sizeof b, "%s %s,%s,0x%x", op == MipsOp::Sll ? "sll" : op == MipsOp::Srl ? "srl" : "sra", rd, rt,
                          mips_shamt(w));
            return b;
        // The shifted register comes before the shift amount, so rt precedes rs here, the reverse
        // of the three-register arithmetic below.
        case MipsOp::Sllv: std::snprintf(b, sizeof b, "sllv %s,%s,%s", rd, rt, rs); return b;
        case MipsOp::Mfhi: return std::string("mfhi ") + rd;
        case MipsOp::Mflo: return std::string("mflo ") + rd;
        // Only the two sources are named. Any bits in the rd field are left out, so a raw word and
        // its canonical form describe alike.
        case MipsOp::Mult: std::snprintf(b, sizeof b, "mult %s,%s", rs, rt); return b;
        case MipsOp::Syscall: std::snprintf(b, sizeof b, "syscall 0x%x", mips_code20(w)); return b;
        case MipsOp::Add: case MipsOp::Sub: case MipsOp::Subu: case MipsOp::And: case MipsOp::Or: case MipsOp::Slt: {
            const char* n = op == MipsOp::Add ? "add" : op == MipsOp::Sub ? "sub" : op == MipsOp::Subu ? "subu"
                          : op == MipsOp::And ? "and" : op == MipsOp::Or ? "or" : "slt";
            std::snprintf(b, sizeof b, "%s %s,%s,%s", n, rd, rs, rt);
            return b;
        }
        case MipsOp::Bltz: return std::string("bltz ") + rs;
        case MipsOp::Bgez: return std::string("bgez ") + rs;
        case MipsOp::Bltzal: return std::string("bltzal ") + rs;
        case MipsOp::Bgezal: return std::string("bgezal ") + rs;
        case MipsOp::Blez: return std::string("blez ") + rs;
        case MipsOp::Bgtz: return std::string("bgtz ") + rs;
        case MipsOp::Beq: case MipsOp::Bne:
            std::snprintf(b, sizeof b, "%s %s,%s", op == MipsOp::Beq ? "beq" : "bne", rs, rt);
            return b;
        case MipsOp::J: return "j";
        case MipsOp::Jal: return "jal";
        case MipsOp::Addi: case MipsOp::Addiu: case MipsOp::Slti: case MipsOp::Sltiu: {
            const char* n = op == MipsOp::Addi ? "addi" : op == MipsOp::Addiu ? "addiu" : op == MipsOp::Slti ? "slti" : "sltiu";
            std::snprintf(b, sizeof b, "%s %s,%s,%d", n, rt, rs, simm);
            return b;
        }
        case MipsOp::Andi: case MipsOp::Xori:
            std::snprintf(b, sizeof b, "%s %s,%s,0x%x", op == MipsOp::Andi ? "andi" : "xori", rt, rs, mips_imm(w));
            return b;
        case MipsOp::Lui: std::snprintf(b, sizeof b, "lui %s,0x%x", rt, mips_imm(w)); return b;
        case MipsOp::Lb: case MipsOp::Lh: case MipsOp::Lwr: case MipsOp::Sh: case MipsOp::Swl: case MipsOp::Swr: {
            const char* n = op == MipsOp::Lb ? "lb" : op == MipsOp::Lh ? "lh" : op == MipsOp::Lwr ? "lwr"
                          : op == MipsOp::Sh ? "sh" : op == MipsOp::Swl ? "swl" : "swr";
            std::snprintf(b, sizeof b, "%s %s,%d(%s)", n, rt, simm, rs);
            return b;
        }
        // Both results give the same dash that the listing's reading uses for words it cannot
        // name, so the two sides must also agree on which words are no instruction.
        case MipsOp::Invalid: case MipsOp::SpecialOther: return "-";
        // An operation that decodes but has no text here yields a string unlike a mnemonic, so the
        // comparison fails and shows the word instead of passing unnoticed.
        default: std::snprintf(b, sizeof b, "? %08x", w); return b;
    }
}

// objdump's reading of a word: no instruction of this processor for the generic coprocessor
// words and the other architectures' opcodes it still names.
std::string tail_data_objdump_reading(const std::string& mnemonic, std::string ops, u32 w) {
    // These are names the disassembler still prints for words that count as no instruction here;
    // each is folded into the dash that the description gives for an invalid word.
    static const std::set<std::string> none = {".word", "c0", "c1", "c2", "c3", "jalx", "lwc0", "lwc1", "lwc3", "swc0", "swc1", "swc3"};
    if (none.count(mnemonic)) return "-";
    const MipsOp op = tail_data_decode(w);
    // Branches and direct jumps carry a target as their last operand, which the description leaves
    // out, so it is cut here. Jr and jalr are exempt because their operands are registers that
    // belong to the reading.
    if (mips_roles(op).branch != MipsBranch::None && op != MipsOp::Jr && op != MipsOp::Jalr) {
        const size_t comma = ops.rfind(',');
        // For a beq, "v0,v1,80036700" becomes "v0,v1". A plain jump has one operand and no comma,
        // so nothing remains and only the mnemonic is returned.
        ops = comma == std::string::npos ? "" : ops.substr(0, comma);
    }
    return ops.empty() ? mnemonic : mnemonic + " " + ops;
}

TEST(TailDataWords, TheCrossObjdumpNamesEveryWordAsTheSharedDecoderReadsIt) {
    std::ifstream in(HALCYNE_TAIL_DATA_WORDS);
    ASSERT_TRUE(in) << HALCYNE_TAIL_DATA_WORDS;
    // Captures the eight-digit word, the mnemonic and the operands. The last group may be empty,
    // as for an instruction without operands, and whatever follows a space after the operands is
    // dropped.
    const std::regex line(R"(^\s*[0-9a-f]+:\s+([0-9a-f]{8})\s+(\S+)\s*(\S*))");
    std::vector<std::pair<u32, std::string>> words;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        // Headings, labels and blank lines of the listing do not have this shape and are passed
        // over.
        if (!std::regex_search(s, m, line)) continue;
        const u32 w = static_cast<u32>(std::stoul(m[1].str(), nullptr, 16));
        words.emplace_back(w, tail_data_objdump_reading(m[2].str(), m[3].str(), w));
    }
    while (!words.empty() && words.size() % 2) words.pop_back();  // the section's padding
    // Words come in pairs, so this asks for at least 300 pairs. Without it an empty or cut listing
    // would leave the loop below with little or nothing to compare.
    ASSERT_GE(words.size(), 2u * 300);
    std::set<u32> listed;
    // In each pair the first word is the raw one from the text and the second its canonical form,
    // with the fields the instruction ignores cleared.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const u32 raw = words[i].first, canonical = words[i + 1].first;
        // Zero is a real word only as the first pair. Later zero pairs are skipped and not added
        // to the list.
        if (raw == 0 && canonical == 0 && i > 0) continue;  // padding
        listed.insert(raw);
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << raw);
        // The two expectations form a chain: raw and canonical words must describe alike, and the
        // canonical description must equal the listing. The listing's reading of the raw word is
        // not itself compared.
        EXPECT_EQ(tail_data_describe(raw), tail_data_describe(canonical)) << "the fields the instruction does not use are ignored";
        EXPECT_EQ(tail_data_describe(canonical), words[i + 1].second) << "objdump's reading";
    }
    // Every word of the stretch is in the list: the list is the image's.
    const std::vector<u8> image = game_test::read_file(HALCYNE_GAME_IMAGE_FILE);
    // The loop below reads four bytes up to address 0x8003797F, so a shorter image has to stop the
    // test before it indexes past the end.
    ASSERT_GE(image.size(), 0x80037980u - game_test::k_text);
    for (u32 a = 0x80036670u; a < 0x80037980u; a += 4) {
        const u32 o = a - game_test::k_text;
        // Assembles a little-endian word. The top byte is widened to unsigned first, because a
        // byte promotes to int and a value of 0x80 or more shifted by 24 would reach the sign bit.
        const u32 w = image[o] | image[o + 1] << 8 | image[o + 2] << 16 | static_cast<u32>(image[o + 3]) << 24;
        // The lookup is by value and not by position, so the listing may hold each distinct word
        // once and in any order.
        EXPECT_TRUE(listed.count(w)) << std::hex << a << ": 0x" << w;
    }
}

// The vector is where the processor goes on an exception, hence the final pc of the trapping
// cases. The second value has its top bit set, so a signed test sees gp as negative; gp's starting
// value 0x00101C00 is positive, which is why cases without a setup take the positive path.
constexpr u32 k_vector = 0x80000080u, k_gp_negative = 0x801FFF00u;

// One run and what it must leave behind. The final pc is compared in every case, while a zero in
// stop, cycles or epc switches something off: stop 0 means the default return address, cycles 0 no
// exact count, and epc 0 no look at the trap registers. Setup and check may be null.
struct TailDataCase {
    const char* name;
    u32 entry, stop;
    // True only where the interpreter can execute every word on the path, as the run is then made
    // both ways.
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

// A changed word of a function's range: a link to it leaves with pc at its entry.
void tail_data_change(u32 address) { psx_write_word(address, psx_read_word(address) ^ 0x00010000u); }

// The halfword read callback with a positive answer for the pitch tables' last load into gp
// (t3 is 0 there, the address above the segments).
u32 tail_data_gp_half(u32 address) { return address == 0xFFFF856Du ? 0x1234u : psx_read_half(address); }

// The blocks' charges, and on top of them the LWR's timed load (its access time, one RAM read).
void tail_data_charged(const Snapshot& g, u64 charges) {
    // The window is nine values wide: with charges of 473, a total from 473 to 481 is accepted.
    // Cases that use it give 0 as their exact cycle count.
    EXPECT_GE(g.cycles, charges);
    EXPECT_LE(g.cycles, charges + 8);
}

TEST_F(TailData, TheEntriesRunAsTheirTablesSay) {
    const TailDataCase cases[] = {
        {"head, gp not positive: seven blocks, then the second function", 0x80036670u, 0x800369C4u, false,
         [](CPUState& c) {
             tail_data_gp_not_positive(c);
             // One byte has its top bit set and the other does not, so the checks show the sign
             // extension: 0xFE arrives as 0xFFFFFFFE and 0x7F stays 0x7F.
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
             // The 463 cycles are those of the positive case below; the five steps of 2 are the
             // same that the case entered at 0x80036F84 charges on its way to 0x80036FAC.
             tail_data_charged(g, 463 + 5 * 2);
             EXPECT_EQ(g.cpu.gpr[29], 0u) << "sp";
             EXPECT_EQ(g.cpu.gpr[30], 0u) << "fp";
             EXPECT_EQ(g.cpu.gpr[31], 0u) << "ra";
             EXPECT_EQ(g.cpu.hi, 0u);
             EXPECT_EQ(g.cpu.lo, 0u);
             EXPECT_EQ(g_debug_last_store_pc, 0x80036E14u);
         }},
        {"pitch tables, gp positive at the end", 0x80036A58u, 0x8003CF80u, false,
         [](CPUState& c) { c.read_half = tail_data_gp_half; }, 0x8003CF80u, 0, 0,
         [](const Snapshot& g) {
             tail_data_charged(g, 463);
             // The callback's 0x1234 is still positive as a signed value, and this is what sends
             // the run out at 0x8003CF80 instead of down the remaining steps.
             EXPECT_EQ(g.cpu.gpr[28], 0x1234u) << "gp: the halfword of its last load";
             EXPECT_EQ(g.cpu.gpr[29], 0u) << "sp";
             EXPECT_EQ(g.cpu.gpr[30], 0u) << "fp";
             EXPECT_EQ(g.cpu.gpr[31], 0u) << "ra";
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
             // Interrupts start enabled so that the service has something to report and to clear:
             // v0 becomes 1, which differs from its starting value 0x00100200, and bit 0 of SR
             // drops to 0.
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
             // An address two bytes into the word makes SWR write only bytes 2 and 3. With
             // register zero as the source, 0xAABBCCDD keeps its lower half and becomes
             // 0x0000CCDD.
             c.gpr[20] = 0x80100002u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 3, 0x80037024u,
         [](const Snapshot&) {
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
             // The added 0x5EBB cancels the store's negative offset, so the access lands exactly
             // on 0x80100000. At low bits 0, SWL puts gp's top byte 0x12 into the lowest byte of
             // the word and leaves the other three.
             c.gpr[22] = 0x80100000u + 0x5EBBu;
             c.gpr[28] = 0x12345678u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 208, 0x800373B4u,
         [](const Snapshot&) { EXPECT_EQ(psx_read_word(0x80100000u), 0xAABBCC12u) << "only the lowest byte"; }},
        {"SWL with the address's low bits 3", 0x80037284u, 0, false,
         [](CPUState& c) {
             // The same store three bytes further on: with low bits 3, all four bytes of gp fit
             // and nothing of the old word remains.
             c.gpr[22] = 0x80100003u + 0x5EBBu;
             c.gpr[28] = 0x12345678u;
             psx_write_word(0x80100000u, 0xAABBCCDDu);
         },
         k_vector, 208, 0x800373B4u,
         [](const Snapshot&) { EXPECT_EQ(psx_read_word(0x80100000u), 0x12345678u) << "the whole word"; }},
        {"0x80037370 takes s4 from before the load at 0x8003736C", 0x80037354u, 0, false,
         [](CPUState& c) {
             // Two neighbouring loads each use the other's destination as their base. A load's
             // result is not visible to the very next instruction, so the second must still see
             // the old s4. If the new value were used, s3 would be read from an address derived
             // from 0x1234 and not from 0x80110000, and 0x7777 would not appear.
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
             // The same delay rule with bytes. The two planted values differ, and both have their
             // top bit clear, so v1 tells which address was read whatever the extension.
             c.gpr[4] = 0x80100000u + 32650u;  // a0: the load into a1 reads 0x80100000
             psx_write_byte(0x80100000u, 0x12u);
             c.gpr[5] = 0x80110000u + 32620u;  // a1 before it: the load into v1 reads 0x80110000
             psx_write_byte(0x80110000u, 0x77u);
             c.gpr[22] = 0x80120000u + 0x5EBBu;  // the store out of the way
             // The altered word lies inside the range that starts at 0x800372B8, so the link there
             // is refused and the case ends with pc at that address.
             tail_data_change(0x800372BCu);       // the chain stops before v1 is loaded again
         },
         0x800372B8u, 31, 0, [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[3], 0x77u) << "v1"; }},
        {"0x80037300 takes t9 from before the load at 0x800372FC", 0x800372ECu, 0, false,
         [](CPUState& c) {
             c.gpr[24] = 0x80100000u + 31990u;  // t8: the load into t9 reads 0x80100000
             psx_write_byte(0x80100000u, 0x12u);
             c.gpr[25] = 0x80110000u + 31960u;  // t9 before it: the load into s7 reads 0x80110000
             psx_write_byte(0x80110000u, 0x66u);
             // This word belongs to the range that starts at 0x80037320, which is therefore the
             // final pc, and s7 keeps the value under test.
             tail_data_change(0x80037324u);       // the chain stops before s7 is loaded again
         },
         0x80037320u, 39, 0, [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[23], 0x66u) << "s7"; }},
        {"0x800374F0 and the family member it links to", 0x800374F0u, 0, false, nullptr, k_vector, 1 + 2, 0x800374F4u,
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[18], 0x00101200u ^ 0x4544u) << "s2 XOR the word's immediate"; }},
        {"a family entry traps at its first word", 0x80037458u, 0, false, nullptr, k_vector, 2, 0x80037458u, nullptr},
        {"a family resume point E + 8", 0x80037460u, 0, false, nullptr, k_vector, 11, 0x80037484u,
         [](const Snapshot& g) {
             // Registers start at 0x00100000 plus 0x100 times their number, so v1 (3) holds
             // 0x00100300 and t1 (9) holds 0x00100900. The sums are written with these bases so
             // that a wrong source register shows.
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
             // The setup gives s2 all sixteen low bits so that the AND returns the immediate
             // itself. Its usual 0x00101200 shares no bit with 0x4449, and the result would be 0
             // whether or not the immediate was right.
             EXPECT_EQ(g.cpu.gpr[31], 0x4449u) << "ra = s2 AND imm";
             // Registers 1 to 30 must still hold their starting values, sp having its own.
             // Register 18 is left out because the setup changed it, and ra because it was checked
             // above.
             for (u32 r = 1; r < 31; ++r)
                 if (r != 16 && r != 9 && r != 18) {  // s0 and t1 are the next function's
                     EXPECT_EQ(g.cpu.gpr[r], r == 29 ? 0x801FFF00u : 0x00100000u + 0x100u * r) << "register " << r;
                 }
         }},
    };
    for (const TailDataCase& k : cases) {
        SCOPED_TRACE(k.name);
        // An empty std::function throws when called, so a case without a setup needs this test.
        auto setup = [&] {
            if (k.setup) k.setup(cpu);
        };
        const u32 stop = k.stop ? k.stop : k_return;
        Snapshot g;
        if (k.interpreted) {
            g = both(k.entry, setup, stop);
        } else {
            fresh(setup);
            // Cleared after the setup and just before the run. Otherwise a check could be
            // satisfied by the store address left from an earlier case.
            g_debug_last_store_pc = 0;
            g = run(true, k.entry, stop);
        }
        EXPECT_EQ(g.cpu.pc, k.pc);
        if (k.cycles) {
            EXPECT_EQ(g.cycles, k.cycles);
        }
        if (k.epc) {
            EXPECT_EQ(g.cpu.cop0[PSX_COP0_EPC], k.epc);
            // The exception code sits in bits 2 to 6 of Cause, so code 10 appears as 0x28 under
            // the mask. The other bits of the register are not compared.
            EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE] & 0x7Cu, 10u << 2) << "reserved instruction";
        }
        // Several checks read guest memory or the last store address directly instead of the
        // snapshot, so this has to happen before the next case prepares its state.
        if (k.check) k.check(g);
    }
}

TEST_F(TailData, AChainStopsAtAChangedRange) {
    // The no-effect ladder from 0x80036A10 charges 2 cycles a member; with the pitch tables' range
    // changed it leaves with pc at their entry instead of running them.
    fresh([] { psx_write_word(0x80036A60u, 0x00010000u); });
    const Snapshot g = run(true, 0x80036A10u, 0x80036A58u);
    EXPECT_EQ(g.cpu.pc, 0x80036A58u);
    // Nine members, at 0x80036A10 to 0x80036A50 in steps of 8, run at 2 cycles each. The refused
    // link adds nothing.
    EXPECT_EQ(g.cycles, 18u);
}

}  // namespace tail_data_test
