// The ROM's fatal stops, the card device registration, the CD-ROM event set-up and teardown and
// the drive start, through the harness: generated and interpreted from the same state
// (RomTest::both), then their known answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_rom_stops_test {

namespace {

using namespace bios_harness;

std::vector<std::pair<u32, u32>> g_byte_writes;  // byte writes to expansion region 2

void record_byte(u32 a, u32 v) {
    if ((a & 0x1FFFFFFFu) >= 0x1F802000u && (a & 0x1FFFFFFFu) < 0x1F802100u) g_byte_writes.emplace_back(a, v);
    psx_write_byte(a, v);
}

class RomStops : public RomTest {};

TEST_F(RomStops, FatalStopsPrintTwiceAndSpinForEver) {
    struct Case {
        const char* name;
        u32 entry, loop;
        u32 format, a1, a2;  // the first message; a2 of 0 means the entry's return address
        const char* text;
        u32 frame;           // stack bytes the routine takes
    };
    const u32 caller = 0x80012340u;
    const Case cases[] = {
        {"card code", 0xBFC0153Cu, 0xBFC01568u, 0xBFC09638u, 0xBFC09620u, 5, "\n%s: fatal error %d\n", 0},
        {"card code, with its caller", 0xBFC01A44u, 0xBFC01A7Cu, 0xBFC09690u, 0xBFC09684u, 0,
         "\n%s: fatal stop, called from 0x%x\n", 0x18},
        {"ROM halt", 0xBFC02554u, 0xBFC0258Cu, 0xBFC09690u, 0xBFC096C8u, 0, "\n%s: fatal stop, called from 0x%x\n",
         0x18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_byte_writes.clear();
        RunOptions opt;
        opt.spin = c.loop;
        const auto o = both(c.entry, [&] {
            set(31, caller);
            cpu.write_byte = record_byte;
        }, opt);
        EXPECT_FALSE(o.h.returned) << "never returns";
        EXPECT_EQ(o.h.at_irq.cop0[PSX_COP0_EPC], c.loop) << "the interrupt is taken in the loop and resumes there";
        const u32 a2 = c.a2 ? c.a2 : caller;
        // The two messages through the expansion-2 print, one byte store each to 0x1F802080,
        // then 0 to 0x1F802081. Both runs wrote them: the generated one first.
        std::string port;
        for (const auto& [a, v] : g_byte_writes)
            if (a == 0x1F802080u) port += static_cast<char>(v);
        EXPECT_EQ(h.guest_text(cpu, c.format), c.text);
        char first[160];
        std::snprintf(first, sizeof first, c.text, h.guest_text(cpu, c.a1).c_str(), a2);
        const std::string once = std::string(first) + "system halted\n";
        EXPECT_EQ(port, once + once);
        EXPECT_EQ(o.cpu.gpr[29], k_stack - c.frame);
        if (c.frame) {
            EXPECT_EQ(o.word(k_stack - c.frame + 0x14), caller) << "ra saved, never restored";
        }
        ASSERT_FALSE(g_byte_writes.empty());
        EXPECT_EQ(g_byte_writes.back(), (std::pair<u32, u32>{0x1F802081u, 0}));
        // Ten cycles a round: the interrupt raised two million cycles in is taken at the end of
        // the first round that reaches it.
        const u64 at = o.h.irq_cycle - o.start_cycle;
        EXPECT_GE(at, 2000000u);
        EXPECT_LT(at, 2000010u);
    }
}

TEST_F(RomStops, CardDeviceRegistration) {
    const auto o = both(0xBFC02DD8u, [&] { h.answer(0xB0, 0x47, {0x1234}); });
    ASSERT_EQ(o.h.kernel_calls().size(), 1u);
    EXPECT_EQ(o.h.kernel_calls()[0], (Call{0xB0, 0x47, 0xBFC09FD0u, cpu.gpr[5], cpu.gpr[6], cpu.gpr[7], k_return, 0x1234}))
        << "a tail call with the descriptor";
    EXPECT_EQ(o.v0(), 0x1234u);
    EXPECT_EQ(o.cycles, 25u);
}

TEST_F(RomStops, CdEventSetUp) {
    const u32 handles[5] = {0xF1000001u, 0xF1000002u, 0xF1000003u, 0xF1000004u, 0xF1000005u};
    const auto o = both(0xBFC02E70u, [&] {
        set(4, 0xA4);
        set(5, 0xA5);
        set(6, 0xA6);
        set(7, 0xA7);
        h.answer(0xB0, 0x08, {handles, handles + 5});
        poke(0x5E38, 0xAABBCCFFu);
    });
    const auto calls = o.h.kernel_calls();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], (Call{0xA0, 0xA2, 0xA4, 0xA5, 0xA6, 0xA7, 0xBFC02EA0u, 0})) << "A(0xA2) with a0-a3 as received";
    const u32 specs[5] = {0x10, 0x20, 0x40, 0x80, 0x8000};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[1 + i].fn, 0x08u);
        EXPECT_EQ(calls[1 + i].a0, 0xF0000003u);
        EXPECT_EQ(calls[1 + i].a1, specs[i]);
        EXPECT_EQ(calls[1 + i].a2, 0x2000u);
        EXPECT_EQ(calls[1 + i].a3, 0u);
        EXPECT_EQ(calls[6 + i].fn, 0x0Cu);
        EXPECT_EQ(calls[6 + i].a0, handles[i]) << "enabled in the order they were opened";
    }
    const u32 words[5] = {0x4BE4, 0x4BE0, 0x4BDC, 0x4BD8, 0x4BD4};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.word(words[i]), handles[i]) << std::hex << words[i];
    EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR], 0x401u) << "the critical section left";
    EXPECT_EQ(o.word(0x5E38), 0xAABBCC00u);
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    for (u32 n = 16; n <= 21; ++n) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
}

TEST_F(RomStops, CdEventTeardown) {
    const auto o = both(0xBFC02DECu, [&] {
        cpu.cop0[PSX_COP0_SR] = 0x401u;
        const u32 words[5] = {0x4BE4, 0x4BE0, 0x4BDC, 0x4BD8, 0x4BD4};
        for (u32 i = 0; i < 5; ++i) poke(words[i], 0xF2000000u + i);
        h.answer(0xA0, 0xA3, {0x77});
    });
    const auto calls = o.h.kernel_calls();
    ASSERT_EQ(calls.size(), 6u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].at, 0xB0u);
        EXPECT_EQ(calls[i].fn, 0x09u);
        EXPECT_EQ(calls[i].a0, 0xF2000000u + i);
    }
    EXPECT_EQ(calls[5].at, 0xA0u);
    EXPECT_EQ(calls[5].fn, 0xA3u);
    EXPECT_EQ(calls[5].ra, k_return) << "a tail call";
    EXPECT_EQ(o.v0(), 0x77u);
    EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR], 0x400u) << "the critical section entered and not left";
    EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(RomStops, DriveStart) {
    struct Case {
        std::vector<u32> ready;  // the answers of A(0x95)
        u32 calls;
    };
    for (const auto& c : {Case{{0, 0, 1}, 3}, Case{{5}, 1}}) {
        SCOPED_TRACE(c.calls);
        const auto o = both(0xBFC02FB8u, [&] {
            h.answer(0xA0, 0x95, c.ready);
            h.cd.stand_in_read = true;  // no disc: the volume mount's first read fails
        });
        const auto ready = o.h.calls_to(0xA0, 0x95);
        ASSERT_EQ(ready.size(), c.calls);
        EXPECT_EQ(o.h.calls_to(0xB0, 0x08).size(), 5u) << "the CD events first";
        // On into the volume mount 0xBFC03404 by a jump: it returns to the drive start's caller.
        const auto reads = o.h.calls_to(k_cd_sector_read);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].a1, 16u) << "the volume descriptor";
        EXPECT_EQ(reads[0].ra, 0xBFC0343Cu);
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), 0u) << "the mount's result";
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]);
        // The last answer's block, the count set-up, 49,999 rounds of 15, the return block and the
        // mount's first block of 14 instructions.
        EXPECT_EQ(reads[0].cycle - ready.back().cycle, 10u + 5u + 49999u * 15u + 24u + 70u);
    }
}

}  // namespace

}  // namespace dazedude_rom_stops_test
