// The ROM's sector read, drive status and last CD error against a scripted kernel (the seek,
// status and read requests A(0x78), A(0x7C), A(0x7E), the error report A(0xA1) and the event
// test B(0x0B)): generated and interpreted from the same state (RomTest::both), then their known
// answers. The sector read runs through its table slot, the runtime's host version.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_cd_read_test {

namespace {

using namespace bios_harness;

constexpr u32 k_error = 0xF1008000u, k_data_end = 0xF1000080u, k_done = 0xF1000020u;  // event handles
constexpr u32 k_buffer = 0x8000A000u;
constexpr u32 k_frame = k_stack - 64;  // the sector read's stack frame

// A kernel call as the routines make it: the gate, the function, a0, a1.
struct K {
    u32 at, fn, a0, a1;
    bool operator==(const K&) const = default;
};
std::vector<K> kernel_calls(const Outcome& o) {
    std::vector<K> v;
    for (const auto& c : o.h.kernel_calls()) v.push_back({c.at, c.fn, c.a0, c.at == 0xA0 && c.fn == 0xA1 ? c.a1 : 0});
    return v;
}
std::string show(const std::vector<K>& v) {
    std::string s;
    char b[48];
    for (const K& k : v) {
        std::snprintf(b, sizeof b, "%X(%X) %X %X\n", k.at, k.fn, k.a0, k.a1);
        s += b;
    }
    return s;
}

class CdRead : public RomTest {
protected:
    // The three event handles the routines test, as the CD set-up stores them.
    void handles() {
        poke(0x4BD4, k_error);
        poke(0x4BD8, k_data_end);
        poke(0x4BE0, k_done);
    }
    Outcome read(u32 count, u32 lba, const std::function<void()>& script) {
        return both(0xBFC03A78u, [&] {
            handles();
            set(4, count);
            set(5, lba);
            set(6, k_buffer);
            script();
        });
    }
    // The calls of one attempt up to the read wait's first test.
    static std::vector<K> attempt(u32 count) {
        return {{0xA0, 0x78, k_frame + 16, 0}, {0xB0, 0x0B, k_done, 0}, {0xA0, 0x7E, count, 0}, {0xB0, 0x0B, k_done, 0}};
    }
    static K report(u32 code) { return {0xA0, 0xA1, 0x44, code}; }
};

TEST_F(CdRead, TheSeekAddressIsTheBcdMinuteSecondAndFrameOfLbaPlus150) {
    struct Case {
        u32 lba;
        u8 msf[3];
    };
    const Case cases[] = {
        {0, {0x00, 0x02, 0x00}},     {16, {0x00, 0x02, 0x16}},    {4350, {0x01, 0x00, 0x00}},
        {4424, {0x01, 0x00, 0x74}},  {330000, {0x73, 0x22, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lba);
        const auto o = read(3, c.lba, [&] {
            h.answer(0xA0, 0x78, {1});
            h.answer(0xA0, 0x7E, {1});
            h.answer(0xB0, 0x0B, {1, 1});
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), 3u) << "the count: the sectors are in";
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(o.byte(k_frame + 16 + i), c.msf[i]) << i;
        EXPECT_EQ(show(kernel_calls(o)), show(attempt(3)));
        const auto rd = o.h.calls_to(0xA0, 0x7E);
        ASSERT_EQ(rd.size(), 1u);
        EXPECT_EQ(rd[0].a1, k_buffer);
        EXPECT_EQ(rd[0].a2, 0x80u);
        // The frame: the buffer in the caller's argument area, the saved registers; all restored.
        EXPECT_EQ(o.word(k_stack + 8), k_buffer);
        EXPECT_EQ(o.word(k_frame + 60), k_return);
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.word(k_frame + 28 + 4 * (r - 16)), cpu.gpr[r]) << "s" << r - 16;
        for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "s" << r - 16;
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

TEST_F(CdRead, ReadErrorsAreRetriedTenTimesEachAfterANewSeek) {
    const auto o = read(2, 100, [&] {
        for (int i = 0; i < 10; ++i) {
            h.answer(0xA0, 0x78, {1});
            h.answer(0xA0, 0x7E, {1});
            h.answer(0xB0, 0x0B, {1, 0, 1});  // the seek completes; the read ends in the error event
        }
    });
    std::vector<K> want;
    for (int i = 0; i < 10; ++i) {
        for (const K& k : attempt(2)) want.push_back(k);
        want.push_back({0xB0, 0x0B, k_error, 0});
        want.push_back(report(22));
    }
    want.push_back(report(12));
    EXPECT_EQ(show(kernel_calls(o)), show(want));
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(CdRead, FailuresReportTheirCodeAndGiveMinusOne) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> script;
        std::vector<K> tail;  // the calls after the common start
        u32 seeks, reads;     // requests made
    };
    const Case cases[] = {
        {"an error in the seek wait", [](Harness& h) { h.answer(0xA0, 0x78, {1}); h.answer(0xB0, 0x0B, {0, 1}); },
         {{0xB0, 0x0B, k_done, 0}, {0xB0, 0x0B, k_error, 0}, report(12)}, 1, 0},
        {"the data end before the completion",
         [](Harness& h) { h.answer(0xA0, 0x78, {1}); h.answer(0xA0, 0x7E, {1}); h.answer(0xB0, 0x0B, {1, 0, 0, 1}); },
         {{0xB0, 0x0B, k_done, 0}, {0xA0, 0x7E, 1, 0}, {0xB0, 0x0B, k_done, 0}, {0xB0, 0x0B, k_error, 0},
          {0xB0, 0x0B, k_data_end, 0}, report(23)},
         1, 1},
        {"completion and error both delivered: the completion wins",
         [](Harness& h) { h.answer(0xA0, 0x78, {1}); h.answer(0xA0, 0x7E, {1}); h.answer(0xB0, 0x0B, {1, 1}); },
         {{0xB0, 0x0B, k_done, 0}, {0xA0, 0x7E, 1, 0}, {0xB0, 0x0B, k_done, 0}}, 1, 1},
        {"the seek refused 99,999 times", [](Harness&) {}, {report(11)}, 99999, 0},
        {"the read refused 99,999 times", [](Harness& h) { h.answer(0xA0, 0x78, {1}); h.answer(0xB0, 0x0B, {1}); },
         {{0xB0, 0x0B, k_done, 0}, report(12)}, 1, 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = read(1, 0, [&] { c.script(h); });
        EXPECT_EQ(o.h.calls_to(0xA0, 0x78).size(), c.seeks);
        EXPECT_EQ(o.h.calls_to(0xA0, 0x7E).size(), c.reads);
        auto calls = kernel_calls(o);
        std::vector<K> rest;
        for (const K& k : calls)
            if (!(k.at == 0xA0 && (k.fn == 0x78 || (k.fn == 0x7E && c.reads > 1)))) rest.push_back(k);
        EXPECT_EQ(show(rest), show(c.tail));
        const bool ok = c.tail.back().fn == 0x0B;
        EXPECT_EQ(o.v0(), ok ? 1u : 0xFFFFFFFFu);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

// Resumed at a division's guard site, the guest's BREAK 7 stops the run.
TEST_F(CdRead, AResumeAtADivisionGuardStopsAtItsBreak) {
    for (u32 site : {0xBFC03A88u, 0xBFC03AE4u, 0xBFC03B00u, 0xBFC03B20u, 0xBFC03B34u, 0xBFC03B4Cu}) {
        SCOPED_TRACE(testing::Message() << std::hex << site);
        const PsxGeneratedFn fn = find_fn(site & 0x1FFFFFFFu);
        ASSERT_NE(fn, nullptr);
        fresh();
        const auto dir = crash_dir("cd_read_guard");
        char text[48];
        std::snprintf(text, sizeof text, "BREAK @ PC=0x%08X, code=0x01C00", site);
        EXPECT_HALTS_IN(dir, fn(&cpu), text);
    }
}

TEST_F(CdRead, DriveStatus) {
    // The byte as the drive stored it, zero-extended.
    auto o = both(0xBFC03000u, [&] {
        handles();
        h.cd.on = true;
        h.cd.status = 0xE5;
    });
    EXPECT_EQ(o.v0(), 0xE5u);
    EXPECT_EQ(show(kernel_calls(o)), show({{0xA0, 0x7C, k_stack - 40 + 16, 0}, {0xB0, 0x0B, k_done, 0}}));
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    for (u32 r : {16u, 17u, 18u}) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]);

    // Refused nine times: nine requests, report 0x1F.
    o = both(0xBFC03000u, [&] { handles(); });
    std::vector<K> want(9, {0xA0, 0x7C, k_stack - 40 + 16, 0});
    want.push_back(report(0x1F));
    EXPECT_EQ(show(kernel_calls(o)), show(want));
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);

    // An error event while waiting: report 0x20.
    o = both(0xBFC03000u, [&] {
        handles();
        h.answer(0xA0, 0x7C, {0, 1});
        h.answer(0xB0, 0x0B, {0, 0, 0, 1});
    });
    want = {{0xA0, 0x7C, k_stack - 40 + 16, 0}, {0xA0, 0x7C, k_stack - 40 + 16, 0}, {0xB0, 0x0B, k_done, 0},
            {0xB0, 0x0B, k_error, 0}, {0xB0, 0x0B, k_done, 0}, {0xB0, 0x0B, k_error, 0}, report(0x20)};
    EXPECT_EQ(show(kernel_calls(o)), show(want));
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(CdRead, LastCdErrorHandsOutTheTwoBytesOfTheLastErrorInterrupt) {
    const auto o = both(0xBFC03CECu, [&] {
        poke_byte(0x5EEC, 0x80);  // the code byte
        poke_byte(0x5EED, 0x11);  // the drive status
        set(4, 0x80009000u);
        set(5, 0x80009003u);
    });
    EXPECT_EQ(o.byte(0x9000), 0x11u);
    EXPECT_EQ(o.byte(0x9003), 0x80u);
    EXPECT_EQ(o.v0(), 0x80u) << "unsigned";
    EXPECT_TRUE(o.h.calls.empty());
}

}  // namespace

}  // namespace dazedude_cd_read_test
