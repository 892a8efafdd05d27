// The ROM's support routines of the pad and memory-card driver: the card wait reset, the two card
// waits, the driver flag setters, the card port starters, the channel being served and the code
// template the kernel's card set-up copies. Every case runs generated and interpreted from the
// same state and both must agree (registers, RAM, the stack, the kernel calls).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_card_support_test {

namespace {

using namespace bios_harness;

constexpr u32 k_reset = 0xBFC07578u, k_wait_done = 0xBFC07604u, k_wait_which = 0xBFC0767Cu;
constexpr u32 k_template = 0xBFC076F4u, k_channel = 0xBFC07944u;
constexpr u32 k_wait_words[] = {0x4C00u, 0xAE9Cu, 0xAEA0u, 0xAEA4u, 0xAEA8u};
constexpr u32 k_sectors = 0x4C08u, k_devices = 0x4C10u, k_steps = 0x4C18u, k_buffers = 0x4C28u;
constexpr u32 k_step_state = 0x4C48u, k_status = 0x4C4Cu, k_served_port = 0x4C54u;

class CardSupport : public RomTest {
protected:
    // The four B(0x20) calls of one reset: the card event class with the four event specs, the
    // first three returning into the reset, the last a tail call returning to `ret`.
    static void expect_reset_calls(const std::vector<Call>& calls, u32 ret) {
        ASSERT_EQ(calls.size(), 4u);
        const u32 specs[] = {0x0004, 0x8000, 0x2000, 0x0100};
        const u32 ras[] = {0xBFC075C0u, 0xBFC075D0u, 0xBFC075E0u, ret};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(calls[i].at, 0xB0u);
            EXPECT_EQ(calls[i].fn, 0x20u);
            EXPECT_EQ(calls[i].a0, 0xF4000001u);
            EXPECT_EQ(calls[i].a1, specs[i]);
            EXPECT_EQ(calls[i].ra, ras[i]) << i;
        }
    }
    // Guest code at RAM 0x3554 in place of the driver routine: v0 and ra to 0x1000 and 0x1004,
    // then back to the harness.
    void driver_routine() {
        const u32 code[] = {
            0xAC021000u,  // sw   v0, 0x1000(zero)
            0xAC1F1004u,  // sw   ra, 0x1004(zero)
            0x3C1F8000u,  // lui  ra, 0x8000
            0x37FF1F00u,  // ori  ra, ra, 0x1F00
            0x03E00008u,  // jr   ra
            0x00000000u,
        };
        for (u32 i = 0; i < 6; ++i) poke(0x3554 + 4 * i, code[i]);
    }
    static RunOptions driver_opt() {
        RunOptions opt;
        opt.ram_code_lo = 0x3554;
        opt.ram_code_hi = 0x3570;
        return opt;
    }
    static void expect_wait_words_clear(const Outcome& o) {
        for (u32 a : k_wait_words) EXPECT_EQ(o.word(a), 0u) << std::hex << a;
    }
};

TEST_F(CardSupport, ResetClearsTheFiveWaitWordsAndUndeliversTheFourCardEvents) {
    const Outcome o = both(k_reset, [&] {
        for (u32 a : k_wait_words) poke(a, 1);
        poke(0xAEACu, 0x77);  // the word after the results is not a wait word
        h.answer(0xB0, 0x20, {1, 1, 1, 0x5A});
    });
    EXPECT_TRUE(o.h.returned);
    expect_wait_words_clear(o);
    EXPECT_EQ(o.word(0xAEACu), 0x77u);
    expect_reset_calls(o.h.kernel_calls(), k_return);
    EXPECT_EQ(o.h.kernel_calls().back().result, 0x5Au);
    EXPECT_EQ(o.v0(), 0x5Au);  // the tail call's result
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]);
    EXPECT_EQ(o.cpu.gpr[17], cpu.gpr[17]);
}

// The done word is tested first, then the result words in address order; both waits return
// only after a reset.
TEST_F(CardSupport, WaitsReturnWhatWasSetFirstAndLeaveTheWaitWordsClear) {
    struct Case {
        std::vector<u32> set;
        u32 done_or_result, which;
    };
    const Case cases[] = {
        {{0x4C00u}, 1, 0},          {{0x4C00u, 0xAEA0u}, 1, 0}, {{0xAE9Cu}, 0, 1},
        {{0xAEA0u, 0xAEA8u}, 0, 2}, {{0xAEA4u}, 0, 3},          {{0xAEA8u}, 0, 4},
    };
    for (const Case& c : cases) {
        for (u32 entry : {k_wait_done, k_wait_which}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry << " " << c.set[0] << " " << c.set.size());
            const Outcome o = both(entry, [&] {
                for (u32 a : c.set) poke(a, 1);
            });
            EXPECT_TRUE(o.h.returned);
            EXPECT_EQ(o.v0(), entry == k_wait_done ? c.done_or_result : c.which);
            expect_wait_words_clear(o);
            const auto calls = o.h.kernel_calls();
            ASSERT_EQ(calls.size(), 4u);
            expect_reset_calls(calls, calls[3].ra);
            EXPECT_GT(calls[3].ra, entry) << "the reset returns into the wait";
            EXPECT_LT(calls[3].ra, entry + 0x80);
            EXPECT_EQ(o.cpu.gpr[29], k_stack);
        }
    }
}

// No time-out: the wait polls until a word changes.
TEST_F(CardSupport, WaitsPollUntilAWordIsSet) {
    for (u32 entry : {k_wait_done, k_wait_which}) {
        SCOPED_TRACE(entry);
        u32 steps = 0;
        RunOptions opt;
        opt.on_step = [&](u32) {
            if (++steps == 400) Harness::wr(0xAEA4u, 1);
        };
        fresh();
        const Outcome o = run(false, entry, opt);
        EXPECT_TRUE(o.h.returned);
        EXPECT_GE(steps, 400u);
        EXPECT_EQ(o.v0(), entry == k_wait_done ? 0u : 3u);
        expect_wait_words_clear(o);
    }
}

TEST_F(CardSupport, FlagSettersStoreOneWordEach) {
    struct Case {
        u32 entry, word, value, v0;
    };
    const Case cases[] = {
        {0xBFC07704u, 0xAEF4u, 1, 0x10000u}, {0xBFC07714u, 0xAEF0u, 1, 0x10000u},
        {0xBFC07724u, 0xAEECu, 1, 0x10000u}, {0xBFC07734u, 0xAEE8u, 1, 0x10000u},
        {0xBFC07744u, 0xAEE8u, 0, 0x10000u}, {0xBFC07750u, 0x4C44u, 1, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Outcome o = both(c.entry, [&] {
            for (u32 a : {0xAEE8u, 0xAEECu, 0xAEF0u, 0xAEF4u, 0x4C44u}) poke(a, 0x55);
        });
        EXPECT_TRUE(o.h.returned);
        for (u32 a : {0xAEE8u, 0xAEECu, 0xAEF0u, 0xAEF4u, 0x4C44u})
            EXPECT_EQ(o.word(a), a == c.word ? c.value : 0x55u) << std::hex << a;
        EXPECT_EQ(o.v0(), c.v0);
        EXPECT_TRUE(o.h.calls.empty());
    }
}

struct Start {
    u32 entry, step, state;
    bool bounded;
};
constexpr Start k_starters[] = {
    {0xBFC07760u, 0x2B5C, 2, true},
    {0xBFC07808u, 0x2F44, 4, true},
    {0xBFC078B0u, 0x330C, 0, false},
};

TEST_F(CardSupport, StartersFillThePortOfTheChannel) {
    struct Case {
        u32 channel, number, port;
    };
    const Case cases[] = {
        {0x00, 0x400, 0}, {0x0F, 1, 0}, {0xFFFFFFFFu, 0x10, 0}, {0xFFFFFFF1u, 0, 0}, {0x10, 0x400, 1}, {0x1F, 7, 1},
    };
    for (const Start& s : k_starters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << s.entry << " channel " << c.channel);
            const Outcome o = both(s.entry, [&] {
                poke_half(k_status, 0x0101);
                poke(k_step_state, 9);
                set(4, c.channel);
                set(5, c.number);
                set(6, 0x80012340u);
            });
            const u32 p = c.port, q = 1 - c.port;
            EXPECT_EQ(o.v0(), 1u);
            EXPECT_EQ(o.word(k_step_state), 0u);
            EXPECT_EQ(o.word(k_devices + 4 * p), c.channel);
            EXPECT_EQ(o.word(k_buffers + 4 * p), s.bounded ? 0x80012340u : 0u);
            EXPECT_EQ(o.word(k_steps + 4 * p), s.step);
            EXPECT_EQ(o.word(k_sectors + 4 * p), s.bounded ? c.number : 0u);
            EXPECT_EQ(o.byte(k_status + p), s.state);
            EXPECT_EQ(o.byte(k_status + q), 1u) << "the other port";
            EXPECT_EQ(o.word(k_devices + 4 * q) | o.word(k_steps + 4 * q) | o.word(k_sectors + 4 * q), 0u);
        }
    }
}

// A refused start returns 0 and writes nothing.
TEST_F(CardSupport, StartersRefuseABusyPortAndTheFirstTwoANumberAbove0x400) {
    struct Case {
        u32 channel, number, status;
        bool refused_bounded, refused_probe;
    };
    const Case cases[] = {
        {0x00, 0x401, 0x0101, true, false},      {0x10, 0xFFFFFFFFu, 0x0101, true, false},
        {0x05, 1, 0x0102, true, true},           {0x15, 1, 0x0201, true, true},
        {0xFFFFFFFFu, 1, 0x0104, true, true},    {0x15, 1, 0x0102, false, false},
    };
    for (const Start& s : k_starters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << s.entry << " channel " << c.channel << " number "
                                            << c.number << " status " << c.status);
            const Outcome o = both(s.entry, [&] {
                poke_half(k_status, c.status);
                poke(k_step_state, 9);
                set(4, c.channel);
                set(5, c.number);
                set(6, 0x80012340u);
            });
            const bool refused = s.bounded ? c.refused_bounded : c.refused_probe;
            EXPECT_EQ(o.v0(), refused ? 0u : 1u);
            if (!refused) continue;
            const Snapshot before = snapshot();
            EXPECT_TRUE(o.low == before.low) << "a refusal changes nothing";
        }
    }
}

TEST_F(CardSupport, CurrentChannelIsTheChannelOfTheServedPort) {
    for (u32 port : {0u, 1u}) {
        const Outcome o = both(k_channel, [&] {
            poke(k_devices, 0x03);
            poke(k_devices + 4, 0x1C);
            poke(k_served_port, port);
        });
        EXPECT_EQ(o.v0(), port ? 0x1Cu : 0x03u);
    }
}

// The template is code: run through its resume entry it calls RAM 0x3554 with the return address
// just after it. Interpreted, a stand-in routine at 0x3554 records v0 and ra and returns to the
// harness; generated, the entry leaves for 0x3554 with the same registers.
TEST_F(CardSupport, CodeTemplateCallsTheDriverRoutineAt0x3554) {
    const u32 words[] = {0x3C020000u, 0x24423554u, 0x0040F809u, 0x00000000u};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(fetch_word(k_template + 4 * i), words[i]);
    fresh();
    driver_routine();
    const Outcome o = run(false, k_template, driver_opt());
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.word(0x1000), 0x3554u);
    EXPECT_EQ(o.word(0x1004), 0xBFC07704u);

    fresh();
    const PsxGeneratedFn fn = find_fn(k_template & 0x1FFFFFFFu);
    ASSERT_NE(fn, nullptr);
    cpu.pc = 0;
    fn(&cpu);
    psx_cyc_batch_flush();
    EXPECT_EQ(cpu.pc, 0x3554u);
    EXPECT_EQ(cpu.gpr[2], 0x3554u);
    EXPECT_EQ(cpu.gpr[31], 0xBFC07704u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

// Every key of these routines (entries and resume points), from the first state an interpreted
// case reaches it in, run generated and interpreted: both must agree.
TEST_F(CardSupport, EveryKeyMatchesTheInterpreter) {
    struct Case {
        u32 entry;
        std::function<void()> setup;
        bool driver = false;
        bool late = false;  // a result word is set only after the wait has polled a while
    };
    const std::vector<Case> cases = {
        {k_reset, [] {}},
        {k_wait_done, [&] { poke(0x4C00u, 1); }},
        {k_wait_done, [&] { poke(0xAEA8u, 1); }},
        {k_wait_which, [&] { poke(0x4C00u, 1); }},
        {k_wait_which, [&] { poke(0xAEA8u, 1); }},
        {k_wait_done, [] {}, false, true},
        {k_wait_which, [] {}, false, true},
        {0xBFC07704u, [] {}}, {0xBFC07714u, [] {}}, {0xBFC07724u, [] {}},
        {0xBFC07734u, [] {}}, {0xBFC07744u, [] {}}, {0xBFC07750u, [] {}},
        {k_channel, [&] { poke(k_served_port, 1); }},
    };
    std::vector<Case> all = cases;
    for (const Start& st : k_starters)
        for (u32 channel : {0xFFFFFFFFu, 0x12u})
            for (u32 number : {0x400u, 0x401u})
                for (u32 status : {0x0101u, 0x0202u})
                    all.push_back({st.entry, [=, this] {
                                       poke_half(k_status, status);
                                       set(4, channel);
                                       set(5, number);
                                       set(6, 0x80012340u);
                                   }});
    struct Kept {
        Snapshot s;
        bool driver, late;
    };
    std::map<u32, Kept> kept;
    auto ours = [](u32 key) { return key >= 0x1FC07578u && key < 0x1FC0795Cu; };
    for (const Case& c : all) {
        fresh();
        c.setup();
        RunOptions opt = c.driver ? driver_opt() : RunOptions{};
        u32 steps = 0;
        opt.on_step = [&](u32 pc) {
            if (c.late && ++steps == 200) Harness::wr(0xAEA4u, 1);
            const u32 key = pc & 0x1FFFFFFFu;
            if (ours(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, Kept{snapshot(), c.driver, c.late});
        };
        const Outcome o = run(false, c.entry, opt);
        EXPECT_EQ(o.h.failure, "") << std::hex << c.entry;
    }
    for (const auto& [key, k] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        const RunOptions opt = k.driver ? driver_opt() : RunOptions{};
        restore(k.s, true);
        if (k.late) Harness::wr(0xAEA4u, 1);  // the poll it was kept in ends at the next pass
        const Outcome g = run(true, key | 0xA0000000u, opt);
        restore(k.s, false);
        if (k.late) Harness::wr(0xAEA4u, 1);
        const Outcome in = run(false, key | 0xA0000000u, opt);
        expect_same(g, in, false);
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
    }
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (!ours(key) || key == (k_template & 0x1FFFFFFFu)) continue;  // run interpreted above
        ++keys;
        EXPECT_TRUE(kept.count(key)) << "no case reaches 0x" << std::hex << key;
    }
    EXPECT_EQ(keys, 50u);
}

}  // namespace

}  // namespace dazedude_card_support_test
