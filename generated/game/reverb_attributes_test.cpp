// The reverb attribute setter, generated and interpreted on one fixture, on the machine's SPU with
// the register writes of both runs logged and compared. The overlap test, the register block
// writer and the register writer run as they are; the work-area clear is stood in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "generated/game/test/spu_log_fixture.h"

namespace game_reverb_attributes_test {

namespace {

using game_test::Snapshot;
using Log = game_test::SpuLog;

constexpr u32 k_setter = 0x8002A680u, k_clear = 0x80022F70u;
constexpr u32 k_presets = 0x80036FCCu, k_starts = 0x80036F2Cu;
constexpr u32 k_mode = 0x800319F0u, k_start = 0x800319E8u, k_depth_l = 0x800319F4u, k_depth_r = 0x800319F6u;
constexpr u32 k_delay = 0x800319F8u, k_feedback = 0x800319FCu;
constexpr u32 k_table_ptr = 0x80036F64u, k_table = 0x80180000u;
constexpr u32 k_record = 0x80100300u;
constexpr u32 k_block = 0x801FFF00u - 0x88u + 0x10u;  // the block on the setter's stack
constexpr u32 k_control = 0x1AA, k_depth_reg_l = 0x184, k_depth_reg_r = 0x186, k_area_reg = 0x1A2;
constexpr u16 k_on = 0xC080, k_off = 0xC000;

struct ReverbRecord {
    u32 mask = 0, mode = 0;
    u16 depth_l = 0, depth_r = 0;
    i32 delay = 0, feedback = 0;
};

class ReverbAttributes : public game_test::SpuLogTest {
protected:
    struct Setup {
        ReverbRecord rec;
        u32 current_mode = 0;
        u16 control = k_off;
        bool area_in_use = false;
    };
    SpuRun apply(const Setup& c) {
        return both_on_spu(k_setter, [&] {
            psx_write_half(k_spu + k_control, c.control);
            psx_write_word(k_record + 0x00, c.rec.mask);
            psx_write_word(k_record + 0x04, c.rec.mode);
            psx_write_half(k_record + 0x08, c.rec.depth_l);
            psx_write_half(k_record + 0x0A, c.rec.depth_r);
            psx_write_word(k_record + 0x0C, static_cast<u32>(c.rec.delay));
            psx_write_word(k_record + 0x10, static_cast<u32>(c.rec.feedback));
            // State words as a previous call left them: a change must show.
            psx_write_word(k_mode, c.current_mode);
            psx_write_word(k_start, 0x1234);
            psx_write_half(k_depth_l, 0x1111);
            psx_write_half(k_depth_r, 0x2222);
            psx_write_word(k_delay, 99);
            psx_write_word(k_feedback, 98);
            if (c.area_in_use) {
                // One allocated block at 0x78000-0x78FFF of sound RAM, then the terminator.
                psx_write_word(k_table_ptr, k_table);
                psx_write_word(k_table, 0x78000);
                psx_write_word(k_table + 4, 0x1000);
                psx_write_word(k_table + 8, 0x40000000u);
            }
            cpu.gpr[4] = k_record;
        });
    }
    // The register value k of the preset of mode m, as the image holds it.
    static u16 preset(const Snapshot& s, u32 m, u32 k) { return half(s, k_presets + 68 * m + 4 + 2 * k); }
    // The 32 reverb configuration registers written as preset m holds them.
    static Log preset_writes(const Snapshot& s, u32 m) {
        Log l;
        for (u32 k = 0; k < 32; ++k) l.emplace_back(0x1C0 + 2 * k, preset(s, m, k));
        return l;
    }
    // What a mode change writes: the enable off (when it was on), the depth to 0, the preset,
    // the work area's start, the enable back on.
    static Log mode_writes(const Snapshot& s, u32 m, bool was_on) {
        Log l;
        if (was_on) l.emplace_back(k_control, k_off);
        l.emplace_back(k_depth_reg_l, 0);
        l.emplace_back(k_depth_reg_r, 0);
        const Log p = preset_writes(s, m);
        l.insert(l.end(), p.begin(), p.end());
        l.emplace_back(k_area_reg, static_cast<u16>(word(s, k_starts + 4 * m)));
        if (was_on) l.emplace_back(k_control, k_on);
        return l;
    }
    static void expect_state(const Snapshot& s, u32 mode, u32 start, u32 delay, u32 feedback) {
        EXPECT_EQ(word(s, k_mode), mode);
        EXPECT_EQ(word(s, k_start), start);
        EXPECT_EQ(word(s, k_delay), delay);
        EXPECT_EQ(word(s, k_feedback), feedback);
    }
};

// Mask 0 in a mode other than 7 and 8: the mode with its preset exactly as stored, the depth of
// the record ignored for 0, delay and feedback 0 whatever the record says.
TEST_F(ReverbAttributes, MaskZeroInAPlainModeInstallsThePresetAndSilencesTheDepth) {
    for (u16 control : {k_on, k_off}) {
        SCOPED_TRACE(control);
        const SpuRun r = apply({{0, 3, 0x3000, 0x3001, 50, 60}, 5, control});
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        EXPECT_EQ(r.log, mode_writes(r.s, 3, control == k_on));
        expect_state(r.s, 3, word(r.s, k_starts + 12), 0, 0);
        EXPECT_EQ(half(r.s, k_depth_l), 0u);
        EXPECT_EQ(half(r.s, k_depth_r), 0u);
        EXPECT_EQ(word(r.s, k_block), 0u) << "the preset's own mask: every register";
        EXPECT_TRUE(r.s.calls.empty()) << "no clear asked for";
        EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(ReverbAttributes, ModeSevenAloneIsThePresetAsStoredWithDelayAndFeedback127) {
    const SpuRun r = apply({{1, 7, 0x3000, 0x3001, 5, 6}, 2});
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(r.log, mode_writes(r.s, 7, false));
    expect_state(r.s, 7, word(r.s, k_starts + 28), 127, 127);
    EXPECT_EQ(half(r.s, k_depth_l), 0u);
    EXPECT_EQ(half(r.s, k_depth_r), 0u);

    const SpuRun d = apply({{1, 8}, 2});
    EXPECT_EQ(d.log, mode_writes(d.s, 8, false));
    expect_state(d.s, 8, word(d.s, k_starts + 32), 127, 0);
}

// The mode unchanged, current mode 8, delay 64: q13 = 64 x 8192 / 127 = 4128, q12 = 2064 over
// the delay preset's registers 0, 1, 13, 17, 28 and 29 (1, 1, 5, 5, 4, 2).
TEST_F(ReverbAttributes, DelayAloneRewritesTheSixAddressRegistersOfThePreset) {
    const SpuRun r = apply({{8, 3, 0x3000, 0x3001, 64, 60}, 8, k_on});
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(word(r.s, k_block), 0x0C011C00u);
    EXPECT_EQ(r.log, (Log{{0x1D4, 4128 - 1}, {0x1D6, 2064 - 1}, {0x1D8, 2064 + 5}, {0x1E0, 2064 + 5},
                          {0x1F4, 2064 + 4}, {0x1F6, 2064 + 2}}));
    expect_state(r.s, 8, 0x1234, 64, 98);
    EXPECT_EQ(half(r.s, k_depth_l), 0x1111u) << "no depth bit, no mode: the depth stays";
}

TEST_F(ReverbAttributes, FeedbackAloneIsRegisterSevenAsFeedbackTimes0x8100Over127) {
    struct Case {
        i32 feedback;
        u16 reg7;
    };
    // -64 x 0x8100 / 127 = -16642.02, truncated towards zero.
    const Case cases[] = {{127, 0x8100}, {0, 0}, {-64, static_cast<u16>(-16642)}, {1, 260}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feedback);
        const SpuRun r = apply({{0x10, 0, 0, 0, 0, c.feedback}, 7});
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.s, k_block), 0x80u);
        EXPECT_EQ(r.log, (Log{{0x1CE, c.reg7}}));
        expect_state(r.s, 7, 0x1234, 99, static_cast<u32>(c.feedback));
    }
}

// Delay and feedback in one call (mask 0x18), the mode unchanged: the block's mask is
// 0x0C011C80. At the echo preset's own delay and feedback, the echo and delay presets come back
// exactly as stored.
TEST_F(ReverbAttributes, DelayAndFeedbackTogetherGiveThePresetsAtTheirOwnSettings) {
    struct Case {
        u32 mode;
        i32 delay, feedback;
    };
    for (const Case& c : {Case{7, 127, 127}, Case{8, 127, 0}}) {
        SCOPED_TRACE(c.mode);
        const SpuRun r = apply({{0x18, 0, 0, 0, c.delay, c.feedback}, c.mode});
        EXPECT_EQ(word(r.s, k_block), 0x0C011C80u);
        Log want;
        for (u32 k : {7u, 10u, 11u, 12u, 16u, 26u, 27u}) want.emplace_back(0x1C0 + 2 * k, preset(r.s, c.mode, k));
        EXPECT_EQ(r.log, want);
        expect_state(r.s, c.mode, 0x1234, static_cast<u32>(c.delay), static_cast<u32>(c.feedback));
    }
    // The values themselves: the console's echo preset.
    const SpuRun r = apply({{0x18, 0, 0, 0, 127, 127}, 7});
    EXPECT_EQ(r.log, (Log{{0x1CE, 0x8100}, {0x1D4, 0x1FFF}, {0x1D6, 0x0FFF}, {0x1D8, 0x1005}, {0x1E0, 0x1005},
                          {0x1F4, 0x1004}, {0x1F6, 0x1002}}));
}

TEST_F(ReverbAttributes, DepthAloneWritesTheRegistersAndTheStateHalfWords) {
    const SpuRun r = apply({{0x6, 0, 0x3000, 0x3001}, 7, k_on});
    EXPECT_EQ(r.log, (Log{{k_depth_reg_l, 0x3000}, {k_depth_reg_r, 0x3001}}));
    EXPECT_EQ(half(r.s, k_depth_l), 0x3000u);
    EXPECT_EQ(half(r.s, k_depth_r), 0x3001u);
    expect_state(r.s, 7, 0x1234, 99, 98);
    EXPECT_EQ(apply({{0x4, 0, 0x3000, 0x3001}, 7}).log, (Log{{k_depth_reg_r, 0x3001}}));
}

// Mode 0x107: the work area of mode 7 is cleared after the block is written, with the enable
// off, and before its start register is written.
TEST_F(ReverbAttributes, AClearRequestClearsTheWorkAreaBeforeItsStartIsWritten) {
    struct Seen {
        u32 a0;
        Log log;
        u16 control;
    };
    std::vector<Seen> seen;
    stand_in(k_clear, [&seen](CPUState& s) {
        seen.push_back({s.gpr[4], spu_log(), spu_read(k_spu + k_control)});
        s.gpr[2] = 0;
    });
    const SpuRun r = apply({{1, 0x107}, 0, k_on});
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(r.s.calls, (std::vector<u32>{k_clear}));
    ASSERT_EQ(seen.size(), 2u) << "once a run";
    const Log all = mode_writes(r.s, 7, true);
    EXPECT_EQ(seen[0].a0, 7u) << "the mode without its clear bit";
    EXPECT_EQ(seen[0].log, Log(all.begin(), all.end() - 2)) << "the block written, not yet the start";
    EXPECT_EQ(seen[0].control, k_off);
    EXPECT_EQ(r.log, all);
    expect_state(r.s, 7, word(r.s, k_starts + 28), 127, 127);
}

TEST_F(ReverbAttributes, ABadModeOrAWorkAreaInUseChangesNothing) {
    struct Case {
        const char* what;
        u32 mode;
        bool in_use;
    };
    const Case cases[] = {{"mode 10", 10, false}, {"mode 10 with the clear bit", 0x10A, false},
                          {"mode 0x207", 0x207, false}, {"hall over an allocated block", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpuRun r = apply({{0, c.mode, 0x3000, 0x3001, 64, 64}, 2, k_on, c.in_use});
        EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFFu);
        EXPECT_TRUE(r.log.empty());
        EXPECT_TRUE(r.s.calls.empty());
        expect_state(r.s, 2, 0x1234, 99, 98);
        EXPECT_EQ(half(r.s, k_depth_l), 0x1111u);
    }
    // The same hall with its area free.
    EXPECT_EQ(apply({{1, 5}, 2}).s.cpu.gpr[2], 0u);
}

// ---- The presets as data-word entries execute them ----

// What a preset word does executed as an instruction, read by its opcode fields alone: "none",
// "invalid" (no instruction), or the transfer, access, multiply or system call it makes (registers
// by number, transfer targets absolute).
std::string reverb_preset_insn(u32 at, u32 w) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, fn = w & 63;
    const i32 imm = static_cast<i16>(w & 0xFFFF);
    const u32 branch = at + 4 + 4 * static_cast<u32>(imm);
    char b[64];
    const auto text = [&b](const char* format, auto... args) {
        std::snprintf(b, sizeof b, format, args...);
        return std::string(b);
    };
    switch (op) {
        case 0x00:
            if (fn == 0x0C) return text("syscall 0x%X", (w >> 6) & 0xFFFFF);
            if (fn == 0x18) return text("mult %u,%u", rs, rt);
            if (fn == 0x10 || fn == 0x12) return rd == 0 ? "wait" : "move from hi/lo";
            if (fn == 0x08 || fn == 0x09 || fn == 0x0D || fn == 0x11 || fn == 0x13 || (fn >= 0x19 && fn <= 0x1B))
                return "special";
            if (fn <= 0x07 || (fn >= 0x20 && fn <= 0x27) || fn == 0x2A || fn == 0x2B)
                return (rd == 0 || fn == 0x01 || fn == 0x05) ? "none" : "alu";
            return "none";  // a function without an instruction does nothing
        case 0x01:
            return text("%s%s %u,%08X", (rt & 1) ? "bgez" : "bltz", (rt & 0x1E) == 0x10 ? "al" : "", rs, branch);
        case 0x02:
        case 0x03:
            return text("%s %08X", op == 2 ? "j" : "jal", (at & 0xF0000000u) | ((w & 0x3FFFFFFu) << 2));
        case 0x04:
        case 0x05:
            return text("%s %u,%u,%08X", op == 4 ? "beq" : "bne", rs, rt, branch);
        case 0x06:
        case 0x07: return "branch";
        case 0x10:
        case 0x12: return "coprocessor";
        case 0x20:
        case 0x21:
        case 0x29:
        case 0x2E: {
            const char* name = op == 0x20 ? "lb" : op == 0x21 ? "lh" : op == 0x29 ? "sh" : "swr";
            return text("%s %u,%d(%u)", name, rt, imm, rs);
        }
        default:
            if (op >= 0x08 && op <= 0x0F) return rt == 0 ? "none" : "alu";
            if (op == 0x22 || op == 0x23 || op == 0x24 || op == 0x25 || op == 0x26 || op == 0x28 || op == 0x2A ||
                op == 0x2B || op == 0x32 || op == 0x3A)
                return "access";
            return "invalid";
    }
}

// The words the data-word entries over 0x80036FCC-0x80037273 execute, as the tail's description
// lists them: every trap, transfer, access, multiply and system call; "after a trap" marks a word
// of a block that never runs, "delay slot" a branch word that only fills another's delay slot.
// Every other word must do nothing (an unknown word is counted among those). 0x80037180-0x800371B3
// is covered by no code.
TEST(ReverbPresetWords, ExecuteAsTheEntriesOverThemNeed) {
    const std::map<u32, std::string> named = {
        {0x80037018, "invalid"}, {0x8003701C, "after a trap"}, {0x80037020, "swr 0,0(20)"},
        {0x80037024, "invalid"}, {0x80037028, "after a trap"}, {0x80037050, "lb 0,-32768(0)"},
        {0x80037084, "wait"}, {0x80037090, "syscall 0x9801"}, {0x80037094, "lb 0,-32768(0)"},
        {0x800370B0, "bgez 27,800394C4"}, {0x800370B4, "delay slot"}, {0x800370B8, "bltz 16,80038F44"},
        {0x800370BC, "bgez 15,80038E70"},
        {0x800370C0, "bltz 1,80038874"}, {0x800370D8, "lb 0,-32768(0)"}, {0x800370EC, "sh 0,-16656(20)"},
        {0x800370F0, "invalid"}, {0x800370F4, "after a trap"}, {0x800370F8, "j 88F03424"},
        {0x800370FC, "j 85CC2F64"}, {0x80037100, "j 83682D64"}, {0x80037104, "bgez 15,8003946C"},
        {0x80037108, "bltzal 5,800390BC"}, {0x8003711C, "lb 0,-32768(0)"}, {0x80037128, "invalid"},
        {0x8003712C, "after a trap"}, {0x80037134, "invalid"}, {0x80037138, "after a trap"},
        {0x8003713C, "beq 5,29,8003C448"}, {0x80037140, "jal 870446F0"}, {0x80037144, "jal 870C4700"},
        {0x80037148, "j 87043700"}, {0x8003714C, "bgez 30,8003A060"}, {0x80037150, "delay slot"}, {0x80037154, "bgez 14,80039860"},
        {0x80037158, "bltz 0,8003885C"}, {0x80037160, "lb 0,-32768(0)"}, {0x8003716C, "invalid"},
        {0x80037170, "after a trap"}, {0x80037178, "invalid"}, {0x8003717C, "after a trap"},
        {0x800371B8, "lb 0,0(8)"}, {0x800371C0, "jal 8FFC7FFC"}, {0x800371E0, "beq 0,2,8003B1F4"},
        {0x800371E8, "lb 0,-32768(0)"}, {0x80037204, "jal 8FFC7FFC"}, {0x80037224, "beq 0,2,8003B238"},
        {0x8003722C, "lb 0,-32768(0)"}, {0x80037240, "lh 0,-16656(8)"}, {0x80037244, "invalid"},
        {0x80037248, "after a trap"}, {0x80037254, "mult 19,10"}, {0x80037268, "mult 2,0"},
        {0x80037270, "lb 0,-32768(0)"},
    };
    const std::vector<u8> image = game_test::read_file(HALCYNE_GAME_IMAGE_FILE);
    ASSERT_EQ(image.size(), game_test::k_text_size);
    for (u32 at = 0x80036FCCu; at < 0x80037274u; at += 4) {
        if (at >= 0x80037180u && at < 0x800371B4u) continue;
        u32 w;
        std::memcpy(&w, image.data() + (at - game_test::k_text), 4);
        const std::string does = reverb_preset_insn(at, w);
        SCOPED_TRACE(testing::Message() << std::hex << at << ": " << w);
        const auto it = named.find(at);
        if (it == named.end()) {
            EXPECT_TRUE(does == "none" || does == "invalid") << does;
        } else if (it->second != "after a trap" && it->second != "delay slot") {
            EXPECT_EQ(does, it->second);
        }
    }
}

}  // namespace

}  // namespace game_reverb_attributes_test
