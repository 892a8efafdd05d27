// The MDEC guest program: the status register read after every command and parameter word
// written by the CPU and along the output read-out, against the register as the console's
// documentation and its recorded status log give it; then decodes fed and drained by DMA
// channels 0 and 1 in either order.
#include <string>
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/mdec_status.c.
enum { R_CPU_WORD0, R_CPU_SAME, R_DMA_FIRST = 4 };
enum { D_SAME, D_CHCR0, D_CHCR1, D_MADR1, D_STAT, D_POLLS, D_WORDS };
constexpr u32 k_case_len = 48, k_log = 64;

// MDEC Status Register (1F801824h).
constexpr u32 k_out_empty = 1u << 31;    // data-out FIFO empty
constexpr u32 k_in_full = 1u << 30;      // data-in FIFO full, or the last word received
constexpr u32 k_busy = 1u << 29;         // busy receiving or processing parameters
constexpr u32 k_in_request = 1u << 28;   // DMA0 enabled and ready to receive data
constexpr u32 k_out_request = 1u << 27;  // DMA1 enabled and data ready to send
constexpr u32 k_no_words = 0xFFFFu;      // bits 0-15: parameter words remaining minus 1
// MDEC Control/Reset Register (1F801824h write), bit 31: abort any command, status 80040000h.
constexpr u32 k_reset_status = 0x80040000u;

// Bits 23-26 are the command's bits 25-28: output depth, signed, bit 15.
u32 format(u32 command) { return (command >> 25 & 0xFu) << 23; }
u32 block(u32 b) { return b << 16; }

// One status word as the documentation pins it; `mask` leaves out the bits it does not pin
// in that state.
struct Expect {
    u32 value;
    u32 mask;
    std::string what;
};

class Case {
public:
    explicit Case(const char* name) : name_(name) {}
    Case& add(u32 value, u32 mask, const std::string& what) {
        v_.push_back({value, mask, what});
        return *this;
    }
    // A command taking parameters, `words` of them still to come (the documentation's
    // "remaining minus 1"). The decoder takes its input 32 words at a time, so while fewer
    // have come the block bits stay at the first block (4: Cr, or Y in monochrome).
    Case& receiving(u32 command, u32 words, const std::string& what) {
        return add(k_out_empty | k_busy | k_in_request | format(command) | block(4) | (words - 1), ~0u, what);
    }
    // Table uploads: nothing owed, nothing to read, ready for data; whether the last-word flag
    // has dropped yet is not documented.
    Case& idle(u32 command, const std::string& what) {
        return add(k_out_empty | k_in_request | format(command) | block(4) | k_no_words, ~k_in_full, what);
    }
    // A decode drained to its last word: the console's log reads 8604FFFFh with both requests
    // enabled, no data-in request until the next command.
    Case& drained(u32 command, const std::string& what) {
        return add(k_out_empty | format(command) | block(4) | k_no_words, ~0u, what);
    }
    // Output waiting after the last parameter word: `flags` among in-full, busy and data-out
    // request, the block bits naming the block the decoder stands at; `mask` leaves out the
    // bits the console's log does not show for this depth.
    Case& sending(u32 command, u32 flags, u32 at_block, u32 mask, const std::string& what) {
        return add(flags | format(command) | block(at_block) | k_no_words, mask, what);
    }
    const char* name() const { return name_; }
    const std::vector<Expect>& expected() const { return v_; }

private:
    const char* name_;
    std::vector<Expect> v_;
};

std::string nth(const char* what, u32 i) { return std::string(what) + " " + std::to_string(i); }

// The macroblock of the program, nine words: the status after the command word and each
// word, then after the last word. `words_sent` below 9 stops among the parameters.
void macroblock_words(Case& c, u32 command, u32 words_sent = 9) {
    for (u32 i = 0; i <= words_sent && i < 9; ++i)
        c.receiving(command, 9 - i, i ? nth("after parameter word", i) : "after the command word");
}

// The status along a decode's read-out: after `reads` words (and from there on until the
// next step) it shows `flags` and block `at_block`.
struct ReadStep {
    u32 reads;
    u32 flags;
    u32 at_block;
};
constexpr u32 k_sending = k_in_full | k_busy | k_out_request;
constexpr u32 k_draining = k_busy | k_out_request;

// 15-bit: the console's log of one macroblock drained by the CPU reads 6E01FFFFh after the
// last word (Y1 moved out, the decoder at Y2, the run-length stage holding Y3 with Y4's words
// unread) and before the first read; Y3 is taken once 15 words are read, Y4 after 47, then the
// decoder stands at block 4 with the last 48 words to go. This macroblock ends with its last
// word (no end markers after it), so the input side stops reading full once Y3 is taken and
// the run-length stage has read Y4.
constexpr ReadStep k_read_15bit[] = {{0, k_sending, 1}, {15, k_draining, 2}, {47, k_draining, 3}, {79, k_draining, 4}};
// 24-bit and monochrome output go out whole once the data is in; the log shows neither, so
// the block and in-full bits are left out.
constexpr ReadStep k_read_whole[] = {{0, k_draining, 4}};

// Reading a decode out, `total` words, the status logged before the first read and after
// every `every`, then once all are read.
template <size_t N>
void readout(Case& c, u32 command, const ReadStep (&steps)[N], u32 mask, u32 total, u32 every) {
    auto at = [&](u32 n) {
        size_t i = 0;
        while (i + 1 < N && steps[i + 1].reads <= n) ++i;
        return steps[i];
    };
    c.sending(command, at(0).flags, at(0).at_block, mask, "after the last word");
    for (u32 n = 0; n < total; n += every) {
        const ReadStep s = at(n);
        c.sending(command, s.flags, s.at_block, mask, n ? nth("after reads:", n) : "before the first read");
    }
    c.drained(command, "all read");
}

// Two monochrome blocks of three words: the first is whole after word 1, but a word is still
// owed and fewer than 32 have come, so nothing goes out before the last word.
void mono(Case& c, u32 command, u32 total_words, u32 every) {
    c.receiving(command, 3, "after the command word");
    c.receiving(command, 2, "after parameter word 1");
    c.receiving(command, 1, "after parameter word 2: the first block whole, one word still owed");
    readout(c, command, k_read_whole, ~(k_in_full | 7u << 16), total_words, every);
}

std::vector<Case> cpu_cases() {
    std::vector<Case> t;
    t.emplace_back("reset, then both requests enabled");
    t.back().add(k_reset_status, ~0u, "after the reset").add(k_reset_status | k_in_request, ~0u, "requests on");

    // MDEC(0) - No function: command bits 25-28 and 0-15 show, no parameters are expected.
    t.emplace_back("no function");
    t.back().add(k_out_empty | k_in_request | format(0x1E00ABCDu) | block(4) | 0xABCDu, ~0u, "0x1E00ABCD");

    // MDEC(2) - Set Quant Table(s): 64 bytes for luminance, 64 more for colour with bit 0.
    t.emplace_back("both quantisation tables");
    for (u32 i = 0; i < 32; ++i) t.back().receiving(0x40000001u, 32 - i, nth("words sent:", i));
    t.back().idle(0x40000001u, "all 32 words sent");
    // Bits 25-28 of the command are copied to the status though unused.
    t.emplace_back("the luminance table, format bits set");
    for (u32 i = 0; i < 16; ++i) t.back().receiving(0x5E000000u, 16 - i, nth("words sent:", i));
    t.back().idle(0x5E000000u, "all 16 words sent");

    // MDEC(3) - Set Scale Table: 64 halfwords.
    t.emplace_back("scale table");
    for (u32 i = 0; i < 32; ++i) t.back().receiving(0x60000000u, 32 - i, nth("words sent:", i));
    t.back().idle(0x60000000u, "all 32 words sent");

    // MDEC(1) - Decode Macroblock(s), 15-bit with bit 15: 32 words an 8x8 block.
    t.emplace_back("15-bit colour, bit 15 set");
    macroblock_words(t.back(), 0x3A000009u);
    readout(t.back(), 0x3A000009u, k_read_15bit, ~0u, 128, 16);
    // 24-bit, signed: 48 words an 8x8 block.
    t.emplace_back("24-bit colour, signed");
    macroblock_words(t.back(), 0x34000009u);
    readout(t.back(), 0x34000009u, k_read_whole, ~(k_in_full | 7u << 16), 192, 24);
    // 8-bit monochrome: 16 words a block; 4-bit signed: 8 words a block.
    t.emplace_back("8-bit monochrome");
    mono(t.back(), 0x28000003u, 32, 8);
    t.emplace_back("4-bit monochrome, signed");
    mono(t.back(), 0x24000003u, 16, 4);

    t.emplace_back("reset among the parameters");
    macroblock_words(t.back(), 0x38000009u, 2);
    t.back().add(k_reset_status, ~0u, "after the reset");
    t.emplace_back("reset with output waiting");
    macroblock_words(t.back(), 0x38000009u);
    t.back().sending(0x38000009u, k_sending, 1, ~0u, "after the last word");
    t.back().add(k_reset_status, ~0u, "after the reset");
    return t;
}

class MdecStatusGuest : public GuestMachine {};

TEST_F(MdecStatusGuest, StatusStepsWithEveryWordAndDmaDrainsInEitherOrder) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_MDEC_STATUS_EXE), 0u);

    const std::vector<Case> cases = cpu_cases();
    u32 at = k_log;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(result(k_case_len + static_cast<u32>(i)), c.expected().size()) << c.name();
        for (const Expect& e : c.expected()) {
            const u32 got = result(at++);
            EXPECT_EQ(got & e.mask, e.value & e.mask)
                << c.name() << ", " << e.what << ": read 0x" << std::hex << got << ", expected 0x" << e.value
                << " (mask 0x" << e.mask << ")";
        }
    }

    // The flat macroblock read by the CPU: every pixel alike.
    const u32 word0 = result(R_CPU_WORD0);
    EXPECT_EQ(result(R_CPU_SAME), 128u);
    EXPECT_EQ(word0 & 0xFFFFu, word0 >> 16);

    struct Dma {
        const char* what;
        u32 words;
        u32 madr_past_start;
    } const dma[] = {
        {"channel 1 started before channel 0", 128, 512},
        {"channel 0 started before channel 1", 128, 512},
        {"channel 1 started once the data-out request showed", 128, 512},
        {"two macroblocks, channel 1 first for both", 256, 1024},
        {"two macroblocks, channel 1 once for each", 256, 1024},
        {"a command owing more words than were sent", 128, 512},
    };
    for (u32 i = 0; i < std::size(dma); ++i) {
        auto r = [&](u32 field) { return result(R_DMA_FIRST + D_WORDS * i + field); };
        EXPECT_EQ(r(D_SAME), dma[i].words) << dma[i].what;
        EXPECT_EQ(r(D_CHCR0) & DMA_CHCR_BUSY, 0u) << dma[i].what;
        EXPECT_EQ(r(D_CHCR1) & DMA_CHCR_BUSY, 0u) << dma[i].what;
        // DMA channel registers: MADR has moved past the words written in block mode.
        EXPECT_EQ(r(D_MADR1), dma[i].madr_past_start) << dma[i].what;
        // The 256 words owed, less the 6 sent, less one, still to come.
        // A drained decode shows no data-in request; one still owed words asks for them.
        const u32 want = i == 5 ? k_out_empty | k_busy | k_in_request | format(0x38000000u) | block(4) |
                                      (0x100u - 6u - 1u)
                                : k_out_empty | format(0x38000000u) | block(4) | k_no_words;
        EXPECT_EQ(r(D_STAT), want) << dma[i].what << std::hex << ": 0x" << r(D_STAT);
    }
}

}  // namespace
