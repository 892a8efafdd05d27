// The expansion-2 console device through the harness. Expansion region 2 reads 0 on the bus, so
// the port the cases see is either RAM (the record's two block pointers aimed at test bytes,
// which both runs read alike: generated and interpreted must agree) or the real port scripted by
// the context's byte callbacks (generated runs, which read device addresses through them).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/bios_sites.h"
#include "generated/test/bios_harness_test_util.h"

namespace dazedude_console_test {

namespace {

using namespace bios_harness;

// The boot's console (a tty with no port): its write and its byte routine.
constexpr u32 k_log_write = 0xBFC7FB00u, k_log_register = 0xBFC7FB4Cu, k_log_device = 0xBFC7FB60u;
constexpr u32 k_init = 0xBFC07968u, k_open = 0xBFC079C8u, k_poll = 0xBFC07A24u, k_transfer = 0xBFC07A74u,
              k_control = 0xBFC07CA4u;
constexpr u32 k_ring = 0xAF40u, k_ring_data = 0xAF4Cu, k_block_b = 0xB04Cu, k_block_a = 0xB050u;
constexpr u32 k_port_a = 0x6000u, k_port_b = 0x6030u;  // the port's two blocks in RAM
constexpr u32 k_fcb = 0x5000u, k_buffer = 0x5100u;

class Console : public RomTest {
protected:
    // The record's block pointers aimed at RAM; status byte as given.
    void ram_port(u32 status, u32 data = 0) {
        poke(k_block_a, 0x80000000u | k_port_a);
        poke(k_block_b, 0x80000000u | k_port_b);
        poke_byte(k_port_a, status);
        poke_byte(k_port_a + 2, data);
    }
    void fcb(u32 flags, u32 unit, u32 count) {
        poke(k_fcb, flags);
        poke(k_fcb + 4, unit);
        poke(k_fcb + 8, 0x80000000u | k_buffer);
        poke(k_fcb + 0xC, count);
        set(4, 0x80000000u | k_fcb);
    }
    void ring(u32 a, u32 b) {
        poke(k_ring + 4, a);
        poke(k_ring + 8, b);
    }
};

// ---- The real port, scripted through the context's callbacks (generated runs) ----

struct Port {
    std::deque<u32> status;   // status reads answered in turn, then `status_after`
    u32 status_after = 0;
    std::deque<u32> data;     // received bytes
    std::vector<std::pair<u32, u32>> writes;  // (address, byte) to the expansion-2 region
};
Port* g_port = nullptr;
bool in_port(u32 a) {
    a &= 0x1FFFFFFFu;
    return a >= 0x1F802000u && a < 0x1F802100u;
}
u32 port_read_byte(u32 a) {
    if (!in_port(a)) return psx_read_byte(a);
    const u32 p = a & 0x1FFFFFFFu;
    if (p == 0x1F802000u) {
        if (g_port->status.empty()) return g_port->status_after;
        const u32 v = g_port->status.front();
        g_port->status.pop_front();
        return v;
    }
    if (p == 0x1F802002u && !g_port->data.empty()) {
        const u32 v = g_port->data.front();
        g_port->data.pop_front();
        return v;
    }
    return 0;
}
void port_write_byte(u32 a, u32 v) {
    if (in_port(a)) g_port->writes.emplace_back(a & 0x1FFFFFFFu, v & 0xFF);
    psx_write_byte(a, v);
}

class ConsolePort : public Console {
protected:
    Port port;
    void SetUp() override {
        Console::SetUp();
        g_port = &port;
    }
    void TearDown() override {
        g_port = nullptr;
        Console::TearDown();
    }
    Outcome run_port(u32 entry) {
        cpu.read_byte = port_read_byte;
        cpu.write_byte = port_write_byte;
        return run(true, entry);
    }
};

TEST_F(ConsolePort, InitialisationSetsThePortUp) {
    fresh();
    poke(k_ring + 4, 0x1234);
    poke(k_ring + 8, 0x5678);
    port.status_after = 0xFF;
    const Outcome o = run_port(k_init);
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.word(k_block_a), 0x1F802000u);
    EXPECT_EQ(o.word(k_block_b), 0x1F802030u);
    EXPECT_EQ(o.word(k_ring + 4), 0u);
    EXPECT_EQ(o.word(k_ring + 8), 0u);
    // Read-modify-writes of the control byte (which reads 0 here): bit 0 cleared, then bit 4 set.
    EXPECT_EQ(port.writes, (std::vector<std::pair<u32, u32>>{{0x1F802032u, 0}, {0x1F802030u, 0x20}, {0x1F802032u, 0x10}}));
}

// A write of count N sends N + 1 bytes and leaves the count word at -1.
TEST_F(ConsolePort, WriteSendsOneByteMoreThanItsCount) {
    for (u32 n : {1u, 3u}) {
        SCOPED_TRACE(n);
        fresh();
        port = Port{};
        port.status_after = 0x08;
        poke(k_block_a, 0x1F802000u);
        poke(k_block_b, 0x1F802030u);
        fcb(2, 0, n);
        for (u32 i = 0; i < 5; ++i) poke_byte(k_buffer + i, 'a' + i);
        set(5, 2);
        const Outcome o = run_port(k_transfer);
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_EQ(o.word(k_fcb + 0xC), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(k_fcb + 8), 0x80000000u | (k_buffer + n + 1));
        std::vector<std::pair<u32, u32>> sent;
        for (u32 i = 0; i <= n; ++i) {
            sent.push_back({0x1F802002u, 'a' + i});
            sent.push_back({0x1F802032u, 0x10});
        }
        EXPECT_EQ(port.writes, sent);
    }
}

// Writes wait for status bit 3, calling C0:16 on every pass.
TEST_F(ConsolePort, WriteWaitsForTheSendBit) {
    fresh();
    port.status = {0, 0, 0};
    port.status_after = 0x08;
    poke(k_block_a, 0x1F802000u);
    poke(k_block_b, 0x1F802030u);
    fcb(2, 0, 0);  // count 0 still sends nothing
    set(5, 2);
    Outcome o = run_port(k_transfer);
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_TRUE(port.writes.empty());
    fresh();
    port = Port{};
    port.status = {0, 0, 0};
    port.status_after = 0x08;
    poke(k_block_a, 0x1F802000u);
    poke(k_block_b, 0x1F802030u);
    fcb(2, 0, 1);
    set(5, 2);
    o = run_port(k_transfer);
    const auto waits = o.h.calls_to(0xC0, 0x16);
    EXPECT_EQ(waits.size(), 3u);
    EXPECT_EQ(port.writes.size(), 4u);
}

// The control drain files received bytes through C0:15 until a 0 byte.
TEST_F(ConsolePort, ControlDrainEndsAtAReceivedZero) {
    fresh();
    port.status = {0x10, 0x10, 0x10};
    port.data = {'x', 0xF0, 0, 'y'};
    poke(k_block_a, 0x1F802000u);
    poke(k_block_b, 0x1F802030u);
    fcb(0, 0, 0);
    set(5, 0x6602);
    const Outcome o = run_port(k_control);
    EXPECT_EQ(o.v0(), 0u);
    const auto filed = o.h.calls_to(0xC0, 0x15);
    ASSERT_EQ(filed.size(), 2u);
    EXPECT_EQ(filed[0].a0, k_ring);
    EXPECT_EQ(filed[0].a1, u32{'x'});
    EXPECT_EQ(filed[1].a1, 0xFFFFFFF0u) << "the low byte, sign-extended";
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]);
    EXPECT_EQ(o.cpu.gpr[17], cpu.gpr[17]);
}

// ---- The boot's console ----

// Its write hands every byte of the buffer, and nothing past it, to the guest text log through
// the byte routine (the site of the BIOS's table): a carriage return as the line's end, a line
// feed not at all, a tab as it is. It touches no port and answers the count.
TEST_F(ConsolePort, TheBootConsoleHandsItsBytesToTheLogAndTouchesNoPort) {
    const PsxBiosSites* before = psx_bios_sites();
    psx_set_bios_sites(&bios_sites());
    fresh();
    const std::string text = "ab\r\nc\td\rz\n";
    for (u32 i = 0; i < text.size(); ++i) poke_byte(k_buffer + i, static_cast<u8>(text[i]));
    poke_byte(k_buffer + text.size(), 'Q');
    fcb(2, 0, 0);
    set(5, 0x80000000u | k_buffer);
    set(6, static_cast<u32>(text.size()));
    u64 total0 = 0, total1 = 0;
    psx_guest_tty_snapshot(nullptr, 0, &total0);
    testing::internal::CaptureStderr();
    const Outcome o = run_port(k_log_write);
    const std::string err = testing::internal::GetCapturedStderr();
    psx_guest_tty_snapshot(nullptr, 0, &total1);
    u8 got[8] = {};
    psx_guest_tty_snapshot(got, sizeof got, nullptr);
    psx_guest_tty_drop_line();
    psx_set_bios_sites(before);
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.h.failure, "");
    EXPECT_EQ(o.v0(), text.size());
    EXPECT_TRUE(o.h.calls.empty()) << "no kernel call";
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(total1 - total0, 8u);
    EXPECT_EQ(std::string(got, got + sizeof got), "ab\nc\td\nz");
    EXPECT_EQ(err, "tty: ab\ntty: c\\x09d\n") << "z waits for its line's end";
}

// A(0x99), the boot's selection, registers the console's descriptor: a "tty" whose writes go to
// its write routine, not to the port's transfer.
TEST_F(Console, TheBootConsolesRegistrationAddsItsDescriptor) {
    const Outcome o = both(k_log_register, [&] { h.answer(0xB0, 0x47, {0x55}); });
    const auto k = o.h.kernel_calls();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].fn, 0x47u);
    EXPECT_EQ(k[0].a0, k_log_device);
    EXPECT_EQ(o.v0(), 0x55u);
    std::string name;
    for (u32 a = fetch_word(k_log_device); name.size() < 8; ++a) {
        const u32 w = fetch_word(a & ~3u);
        const char c = static_cast<char>(w >> (8 * (a & 3u)));
        if (!c) break;
        name += c;
    }
    EXPECT_EQ(name, "tty");
    EXPECT_EQ(fetch_word(k_log_device + 0x04), 0x13u) << "reads and writes by their routines";
    EXPECT_EQ(fetch_word(k_log_device + 0x28), k_log_write);
    EXPECT_NE(fetch_word(k_log_device + 0x14), k_open) << "the open marks no file for the port drain";
    EXPECT_NE(fetch_word(k_log_device + 0x20), k_control);
}

// Every key of the boot's console, generated and interpreted, from the states its write and its
// registration reach.
TEST_F(Console, TheBootConsolesKeysMatchTheInterpreter) {
    const auto ours = [](u32 key) { return key >= (k_log_write & 0x1FFFFFFFu) && key < (k_log_device & 0x1FFFFFFFu); };
    const std::vector<std::pair<u32, std::function<void()>>> list = {
        {k_log_write, [&] {
             const char text[] = "x\ry\n\tz";
             for (u32 i = 0; i < sizeof text - 1; ++i) poke_byte(k_buffer + i, static_cast<u8>(text[i]));
             fcb(2, 0, 0);
             set(5, 0x80000000u | k_buffer);
             set(6, sizeof text - 1);
         }},
        {k_log_register, [&] {}},
    };
    std::map<u32, Snapshot> kept;
    for (const auto& [entry, setup] : list) {
        fresh();
        setup();
        RunOptions opt;
        opt.on_step = [&](u32 pc) {
            const u32 key = pc & 0x1FFFFFFFu;
            if (ours(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, snapshot());
        };
        const Outcome o = run(false, entry, opt);
        EXPECT_EQ(o.h.failure, "") << std::hex << entry;
    }
    for (const auto& [key, s] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        restore(s, true);
        const Outcome g = run(true, key | 0xA0000000u);
        restore(s, false);
        const Outcome in = run(false, key | 0xA0000000u);
        expect_same(g, in, false);
    }
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (!ours(key)) continue;
        ++keys;
        EXPECT_TRUE(kept.count(key)) << "no case reaches 0x" << std::hex << key;
    }
    EXPECT_EQ(keys, 3u + 7u);
}

// ---- Generated and interpreted, the port in RAM ----

TEST_F(Console, OpenAcceptsUnitsZeroAndOne) {
    struct Case {
        u32 unit;
        bool ok;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.unit);
        const Outcome o = both(k_open, [&] {
            fcb(0x3, c.unit, 0);
            ring(0x11, 0x22);
        });
        EXPECT_EQ(o.v0(), c.ok ? 0u : 0xFFFFFFFFu);
        EXPECT_EQ(o.word(k_fcb), c.ok ? 0x1003u : 0x3u);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.ok ? 0u : 6u);
        EXPECT_EQ(o.word(k_ring + 4), c.ok ? k_ring_data : 0x11u);
        EXPECT_EQ(o.word(k_ring + 8), c.ok ? k_ring_data : 0x22u);
    }
}

TEST_F(ConsolePort, OpenShowsPostCodeFirst) {
    for (u32 unit : {1u, 2u, 0xFFFFFFFFu}) {
        fresh();
        port = Port{};
        fcb(0, unit, 0);
        run_port(k_open);
        ASSERT_FALSE(port.writes.empty());
        EXPECT_EQ(port.writes.front(), (std::pair<u32, u32>{0x1F802041u, 0x0C}));
    }
}

TEST_F(Console, PollTakesAWaitingByte) {
    Outcome o = both(k_poll, [&] { ram_port(0x00, 0x41); });
    EXPECT_EQ(o.v0(), 0u);
    o = both(k_poll, [&] {
        ram_port(0x10, 0x41);
        poke_byte(k_port_b + 2, 0x01);
    });
    EXPECT_EQ(o.v0(), 0x141u);
    EXPECT_EQ(o.byte(k_port_b), 0x20u);
    EXPECT_EQ(o.byte(k_port_b + 2), 0x11u);
}

// A read of count 2 stores two bytes from C0:17 and returns 0; the count word ends at 0.
TEST_F(Console, ReadTakesBytesFromTheRing) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "blocking" : "non-blocking");
        const Outcome o = both(k_transfer, [&] {
            ram_port(0);
            fcb(wait ? 0 : 4, 0, 2);
            ring(k_ring_data, k_ring_data + 2);
            set(5, 1);
            h.answer(0xC0, 0x17, {'h', 'i'});
        });
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_EQ(o.word(k_fcb + 0xC), 0u);
        EXPECT_EQ(o.word(k_fcb + 8), 0x80000000u | (k_buffer + 2));
        EXPECT_EQ(o.byte(k_buffer), u32{'h'});
        EXPECT_EQ(o.byte(k_buffer + 1), u32{'i'});
        EXPECT_EQ(o.h.calls_to(0xC0, 0x17).size(), 2u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 r = 16; r <= 21; ++r) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
    }
    // An empty ring: the non-blocking read ends with 0, nothing taken.
    const Outcome o = both(k_transfer, [&] {
        ram_port(0);
        fcb(4, 0, 3);
        ring(k_ring_data, k_ring_data);
        set(5, 1);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_fcb + 0xC), 3u);
    EXPECT_TRUE(o.h.calls_to(0xC0, 0x17).empty());
}

// The read drain files the waiting byte with its flag bit 0x100, even a 0 byte.
TEST_F(Console, ReadDrainFilesReceivedBytes) {
    const Outcome o = both(k_transfer, [&] {
        ram_port(0x10, 0);
        fcb(4, 0, 1);
        ring(k_ring_data, k_ring_data);
        set(5, 1);
        h.on_kernel = [](CPUState&, u32 v, u32 fn) {
            if (v == 0xC0 && fn == 0x15) Harness::ram(k_port_a)[0] = 0;  // the port is empty again
        };
    });
    const auto filed = o.h.calls_to(0xC0, 0x15);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].a1, 0x100u);
    EXPECT_EQ(filed[0].a0, k_ring);
}

TEST_F(Console, TransferRefusesOtherCommandsAndWritesWithoutBitOne) {
    for (u32 cmd : {0u, 3u, 2u}) {
        SCOPED_TRACE(cmd);
        const Outcome o = both(k_transfer, [&] {
            ram_port(0x08);
            fcb(0, 0, 1);
            set(5, cmd);
            h.answer(0xC0, 0x19, {0x99});
        });
        const auto k = o.h.kernel_calls();
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(k[0].fn, 0x19u);
        EXPECT_EQ(k[0].a0, 0xBFC09D08u);
        EXPECT_EQ(k[0].a1, cmd);
        EXPECT_EQ(k[0].ra, k_return) << "a tail call";
        EXPECT_EQ(o.v0(), 0x99u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

// The transfer saves s1, ra, s5, s4, s3, s2 and s0 in that order, before anything else it stores.
std::vector<u32> g_stores;
void recording_write_word(u32 a, u32 v) {
    g_stores.push_back(a);
    psx_write_word(a, v);
}

TEST_F(ConsolePort, TransferSavesItsRegistersInOrder) {
    fresh();
    fcb(0, 0, 0);
    set(5, 1);
    g_stores.clear();
    cpu.write_word = recording_write_word;
    const Outcome o = run_port(k_transfer);
    EXPECT_TRUE(o.h.returned);
    const u32 sp = k_stack - 0x30;
    ASSERT_GE(g_stores.size(), 7u);
    EXPECT_EQ(std::vector<u32>(g_stores.begin(), g_stores.begin() + 7),
              (std::vector<u32>{sp + 0x18, sp + 0x2C, sp + 0x28, sp + 0x24, sp + 0x20, sp + 0x1C, sp + 0x14}));
}

TEST_F(Console, ControlCodes) {
    struct Case {
        u32 code, arg;
        u32 v0, flags, error;
        bool emptied;
    };
    const Case cases[] = {
        {0x7401, 5, 0, 0xF1, 0, false},          {0x7401, 0, 0, 0xF0, 0, false},
        {0x7402, 0, 0, 0xF0, 0, true},           {0x7403, 0, 0, 0xF0, 0, true},
        {0x7400, 0, 0xFFFFFFFFu, 0xF0, 22, false}, {0x7404, 0, 0xFFFFFFFFu, 0xF0, 22, false},
        {0x6601, 0, 0xFFFFFFFFu, 0xF0, 22, false}, {0x6602, 0, 0, 0xF0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.arg);
        const Outcome o = both(k_control, [&] {
            ram_port(0);
            fcb(0, 0, 0);
            poke(k_ring, 0xF0);
            ring(1, 2);
            set(5, c.code);
            set(6, c.arg);
        });
        EXPECT_EQ(o.v0(), c.v0);
        EXPECT_EQ(o.word(k_ring), c.flags);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_EQ(o.word(k_ring + 4), c.emptied ? k_ring_data : 1u);
        EXPECT_EQ(o.word(k_ring + 8), c.emptied ? k_ring_data : 2u);
    }
    // 0x7401 with the flags all ones clears only bit 0.
    const Outcome o = both(k_control, [&] {
        poke(k_ring, 0xFFFFFFFFu);
        set(5, 0x7401);
        set(6, 0);
    });
    EXPECT_EQ(o.word(k_ring), 0xFFFFFFFEu);
}

TEST_F(Console, RegistrationsAddTheDescriptors) {
    for (auto [entry, dcb] : {std::pair<u32, u32>{0xBFC07D94u, 0xBFC0A3D0u}, std::pair<u32, u32>{0xBFC07DA8u, 0xBFC0A380u}}) {
        const Outcome o = both(entry, [&] { h.answer(0xB0, 0x47, {0x55}); });
        const auto k = o.h.kernel_calls();
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(k[0].fn, 0x47u);
        EXPECT_EQ(k[0].a0, dcb);
        EXPECT_EQ(o.v0(), 0x55u);
        EXPECT_EQ(fetch_word(dcb + 0x14), k_open);
        EXPECT_EQ(fetch_word(dcb + 0x18), k_transfer);
        EXPECT_EQ(fetch_word(dcb + 0x20), k_control);
    }
}

// Every key of the device's routines, from the first state a case reaches it in, generated and
// interpreted: both must agree.
TEST_F(Console, EveryKeyMatchesTheInterpreter) {
    auto drained_once = [](CPUState&, u32 v, u32 fn) {
        if (v == 0xC0 && fn == 0x15) Harness::ram(k_port_a)[0] = 0;
    };
    // Writes: the send bit comes after one wait; ring flag bit 1 is dropped by the first C0:16.
    auto write_waits = [](CPUState&, u32 v, u32 fn) {
        if (v != 0xC0 || fn != 0x16) return;
        if (Harness::rd(k_ring) & 2)
            Harness::wr(k_ring, 0);
        else
            Harness::ram(k_port_a)[0] = 0x08;
    };
    const std::vector<std::pair<u32, std::function<void()>>> list = {
        {k_init, [&] {}},
        {k_open, [&] { fcb(0, 1, 0); }},
        {k_open, [&] { fcb(0, 2, 0); }},
        {k_poll, [&] { ram_port(0x10, 7); }},
        {k_poll, [&] { ram_port(0); }},
        {k_transfer, [&] { ram_port(0x10, 5); fcb(0, 0, 2); ring(1, 2); set(5, 1); h.on_kernel = drained_once; }},
        {k_transfer, [&] {
             ram_port(0); fcb(0, 0, 1); ring(1, 1); set(5, 1);
             h.on_kernel = [](CPUState&, u32 v, u32 fn) {
                 if (v == 0xC0 && fn == 0x16) Harness::wr(k_ring + 8, 9);  // a byte arrives
             };
         }},
        {k_transfer, [&] { ram_port(0); fcb(4, 0, 2); ring(1, 2); set(5, 1); }},
        {k_transfer, [&] { ram_port(0); fcb(4, 0, 2); ring(1, 1); set(5, 1); }},
        {k_transfer, [&] { ram_port(0); fcb(2, 0, 2); poke(k_ring, 2); set(5, 2); h.on_kernel = write_waits; }},
        {k_transfer, [&] { ram_port(0x08); fcb(0, 0, 1); set(5, 2); }},
        {k_transfer, [&] { ram_port(0x08); fcb(0, 0, 1); set(5, 7); }},
        {k_control, [&] { ram_port(0x10, 'q'); fcb(0, 0, 0); set(5, 0x6602); h.on_kernel = drained_once; }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x7401); set(6, 1); }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x7401); set(6, 0); }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x7402); }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x7403); }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x7404); }},
        {k_control, [&] { fcb(0, 0, 0); set(5, 0x1234); }},
        {0xBFC07D94u, [&] {}},
        {0xBFC07DA8u, [&] {}},
    };
    auto ours = [](u32 key) { return key >= 0x1FC07968u && key < 0x1FC07DBCu; };
    std::map<u32, Snapshot> kept;
    for (const auto& [entry, setup] : list) {
        fresh();
        setup();
        RunOptions opt;
        opt.on_step = [&](u32 pc) {
            const u32 key = pc & 0x1FFFFFFFu;
            if (ours(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, snapshot());
        };
        const Outcome o = run(false, entry, opt);
        EXPECT_EQ(o.h.failure, "") << std::hex << entry;
    }
    for (const auto& [key, s] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        restore(s, true);
        const Outcome g = run(true, key | 0xA0000000u);
        restore(s, false);
        const Outcome in = run(false, key | 0xA0000000u);
        expect_same(g, in, false);
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
    }
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (!ours(key)) continue;
        ++keys;
        EXPECT_TRUE(kept.count(key)) << "no case reaches 0x" << std::hex << key;
    }
    EXPECT_EQ(keys, 7u + 2u + 2u + 30u + 17u);
}

}  // namespace

}  // namespace dazedude_console_test
