// The ROM routines the boot uses to set the machine up: the kernel's installation and the call
// tables, the executable file loader, the process and thread tables, the handler list table, the
// configuration text routines and the kernel call A 0x3F jump, through the harness: generated
// and interpreted from the same state (RomTest::both), then their known answers. The kernel
// behind 0xB0 is the harness's scripted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_boot_tables_test {

namespace {

using namespace bios_harness;

// Base for the routines called with register arguments. It adds argument passing and console
// capture to the harness, and the loader and thread fixtures build on it.
class BootTables : public RomTest {
protected:
    Outcome go(u32 entry, std::vector<u32> args, const std::function<void()>& setup = {}) {
        // The setup runs first and the arguments are set after it, so a setup cannot overwrite
        // them. They go to registers 4 upwards, a0 to a3, which leaves room for four under the
        // MIPS calling convention.
        return both(entry, [&] {
            if (setup) setup();
            for (size_t i = 0; i < args.size(); ++i) set(4 + static_cast<u32>(i), args[i]);
        });
    }
    // What went to the console through B 0x3D, one character a call.
    static std::string console(const Outcome& o) {
        // The text is rebuilt from the recorded calls, taking the low byte of each a0 in call
        // order.
        std::string s;
        for (const auto& c : o.h.calls_to(0xB0, 0x3D)) s += static_cast<char>(c.a0);
        return s;
    }
};

// ---------------- kernel installation and call tables ----------------

TEST_F(BootTables, KernelImageLandsAt0x500AndTheAreaAfterItIsCleared) {
    // The marker covers RAM from 0x400 to beyond 0xB15C, so the words just outside the copied and
    // cleared areas can show a stray write.
    const auto o = go(0xBFC05E10u, {}, [&] {
        for (u32 a = 0x400; a < 0xB200; a += 4) poke(a, 0xA5A5A5A5u);
    });
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.v0(), 0x4BA0u) << "left by the fill";
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    u32 differ = 0;
    // 0xBFC1E4D4 is ROM offset 0x1E4D4. Differences are counted, not asserted byte by byte, so a
    // wrong copy gives one failure with its size.
    for (u32 i = 0; i < 0x46A0; ++i) differ += o.byte(0x500 + i) != cpu.read_byte(0xBFC1E4D4u + i);
    EXPECT_EQ(differ, 0u) << "RAM 0x500-0x4B9F is the ROM's kernel image";
    u32 left = 0;
    for (u32 a = 0x4BA0; a < 0xB15C; ++a) left += o.byte(a) != 0;
    EXPECT_EQ(left, 0u) << "0x4BA0-0xB15B cleared";
    // The last word before the image and the first after the cleared area must keep the marker,
    // which catches a loop that runs one word too far.
    EXPECT_EQ(o.word(0x4FC), 0xA5A5A5A5u) << "nothing below the kernel";
    EXPECT_EQ(o.word(0xB15C), 0xA5A5A5A5u) << "nothing after the cleared area";
}

TEST_F(BootTables, TableAComesFromItsImageAndTakesEntriesOfTableB) {
    // Each generator gives a different value per entry, and the two use separate ranges, so a
    // wrong index or a wrong source table shows in the value itself.
    auto image = [](u32 n) { return 0x11000000u + 4 * n; };
    auto b = [](u32 n) { return 0x22000000u + 4 * n; };
    auto setup = [&] {
        // Entry 0x0B starts with bit 1 set, so the later run can show that bit 0 is added and the
        // bit already there survives.
        for (u32 n = 0; n < 0xC0; ++n) poke(0x464C + 4 * n, image(n) | (n == 0x0B ? 2 : 0));
        for (u32 n = 0; n < 0x60; ++n) poke(0x49CC + 4 * n, b(n));
        // Table A is 0xC0 words, 0x200 to 0x4FF. The fill includes 0x500 as a guard word.
        for (u32 a = 0x200; a <= 0x500; a += 4) poke(a, 0xDEADBEEFu);
    };
    auto o = go(0xBFC05E54u, {}, setup);
    EXPECT_EQ(o.v0(), 0x200u);
    for (u32 n = 0; n < 0xC0; ++n) ASSERT_EQ(o.word(0x200 + 4 * n), image(n) | (n == 0x0B ? 2 : 0)) << n;

    // Shared twice: the second run finds what the first left and changes nothing.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        o = go(0xBFC05C14u, {}, [&] {
            setup();
            // Table A starts as the copy routine tested above leaves it. The second run also has
            // entries 0 to 9 already replaced, which checks that repeating the call gives the same
            // table.
            for (u32 n = 0; n < 0xC0; ++n) poke(0x200 + 4 * n, image(n) | (n == 0x0B ? 2 : 0));
            if (run == 1)
                for (u32 n = 0; n < 10; ++n) poke(0x200 + 4 * n, b(0x32 + n));
        });
        EXPECT_EQ(o.v0(), 0x200u);
        for (u32 n = 0; n < 0xC0; ++n) {
            // Entries 0x00-0x09 come from B 0x32-0x3B and entries 0x3B-0x3E from B 0x3C-0x3F.
            // Entry 0x0B keeps its own value and gains bit 0: 0x1100002E becomes 0x1100002F. The
            // others stay as copied.
            u32 want = image(n);
            if (n <= 0x09) want = b(0x32 + n);
            if (n >= 0x3B && n <= 0x3E) want = b(n + 1);
            if (n == 0x0B) want = image(n) | 3;
            ASSERT_EQ(o.word(0x200 + 4 * n), want) << "A entry " << n;
        }
        EXPECT_EQ(o.word(0x500), 0xDEADBEEFu) << "nothing past table A";
        EXPECT_TRUE(o.h.calls.empty());
    }
}

// The getters hand their caller's return address to the table-patch dispatcher, which with the
// image's tables recognises any call site as one to pass through: the code there is left as it
// is, and the table's address comes back.
TEST_F(BootTables, TableAddressesComeBackAndTheCallerIsLeftAlone) {
    struct Case {
        u32 entry, letter, table;
    };
    // The return address reduced to its offset in 2 MiB of RAM, where the caller's code is placed.
    constexpr u32 k_site = k_return & 0x1FFFFFu;
    for (const Case& c : {Case{0xBFC05BB0u, 0x42, 0x49CC}, Case{0xBFC05BD8u, 0x43, 0x494C}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        const auto o = go(c.entry, {}, [&] {
            // Sixteen different words, encoding addiu v0, v0, i, so a change to one of them is
            // visible.
            for (u32 i = 0; i < 16; ++i) poke(k_site + 4 * i, 0x24420000u + i);
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), c.table);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        EXPECT_EQ(o.cpu.gpr[31], k_return);
        for (u32 i = 0; i < 16; ++i) EXPECT_EQ(o.word(k_site + 4 * i), 0x24420000u + i) << "the caller's code";
        // The one report, through kernel call A 0x3F: the table's letter and the hash.
        const auto report = o.h.calls_to(0xA0, 0x3F);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].a0, 0xBFC09D2Cu);
        // 0x42 and 0x43 are the ASCII codes of B and C.
        EXPECT_EQ(report[0].a1, c.letter);
        EXPECT_EQ(report[0].a2, 0x516A3159u);
        // The report is the one kernel call made; the table address comes back without asking the
        // kernel for it.
        EXPECT_EQ(o.h.kernel_calls().size(), 1u);
    }
}

// ---------------- executable file loader ----------------

constexpr u32 k_name = 0x9800u, k_block = 0x9900u;
// What the scripted open returns by default; the later file calls must pass it on.
constexpr u32 k_handle = 3;

// Scripts the kernel's file calls. `file` prepares the name, the destination block, the header
// buffer and the answers, and the two predicates tell a filled block from one left alone.
class Loader : public BootTables {
protected:
    // `reads` holds the results of successive B 0x34 calls, the header's first. These are byte
    // counts alone: the data must already lie in the buffer, which is filled here.
    void file(std::vector<u32> reads, i32 open = static_cast<i32>(k_handle)) {
        poke_text(k_name, "cdrom:\\PSX.EXE;1");
        for (u32 a = k_block; a < k_block + 64; a += 4) poke(a, 0x77777777u);
        // The first 2,048 bytes as the kernel's read leaves them at 0x8598: the block (bytes 0x10
        // to 0x4B) names the load address 0x80010000 at +8 and the length 0x1800 at +12.
        for (u32 i = 0; i < 0x800; i += 4) poke(0x8598 + i, 0x01010101u * ((i / 4) & 0x7F));
        poke(0x85A8 + 8, 0x80010000u);
        poke(0x85A8 + 12, 0x1800);
        h.answer(0xB0, 0x32, {static_cast<u32>(open)});
        h.answer(0xB0, 0x34, reads);
    }
    // Compares 60 bytes, header offsets 0x10 to 0x4B, with the buffer as it stands after the run.
    static bool block_is_the_header(const Outcome& o) {
        for (u32 i = 0; i < 60; ++i)
            if (o.byte(k_block + i) != o.byte(0x85A8 + i)) return false;
        return true;
    }
    // Covers the 64 bytes that `file` marked, four more than a header copy fills.
    static bool block_untouched(const Outcome& o) {
        for (u32 i = 0; i < 64; i += 4)
            if (o.word(k_block + i) != 0x77777777u) return false;
        return true;
    }
};

TEST_F(Loader, HeaderReadNeedsAWholeHeader) {
    struct Case {
        const char* name;
        u32 read;
        u32 result;
    };
    // The limit is tested from both sides. The failed read matters because 0xFFFFFFFF would pass
    // as a large count in an unsigned comparison; it must give 0.
    const Case cases[] = {{"2,048 bytes", 0x800, 1}, {"2,047 bytes", 0x7FF, 0}, {"a failed read", 0xFFFFFFFFu, 0},
                          {"more than asked", 0x900, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(0xBFC06324u, {k_handle, k_block}, [&] { file({c.read}); });
        EXPECT_EQ(o.v0(), c.result);
        const auto reads = o.h.calls_to(0xB0, 0x34);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].a0, k_handle);
        EXPECT_EQ(reads[0].a1, 0x8598u);
        EXPECT_EQ(reads[0].a2, 0x800u);
        // A refused header must leave the caller's block exactly as it was, with no partial copy.
        EXPECT_EQ(c.result ? block_is_the_header(o) : block_untouched(o), true);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

// Runs two entries that share the open, header read and close: 0xBFC0637C stops after the header,
// 0xBFC063E4 goes on to read the code image.
TEST_F(Loader, NamedFilesOpenReadAndClose) {
    struct Case {
        const char* name;
        u32 entry;
        i32 open;
        u32 header_read;
        u32 result;
        std::vector<u32> fns;  // the file calls in order
    };
    // A negative open result ends the routine with no read or close, while handle 0 is a valid
    // file. A short header still closes the file but skips the image read, so the load makes three
    // calls and not four.
    const Case cases[] = {
        {"header: no such file", 0xBFC0637Cu, -1, 0, 0, {0x32}},
        {"header: 2,047 bytes", 0xBFC0637Cu, 3, 0x7FF, 0, {0x32, 0x34, 0x36}},
        {"header: 2,048 bytes", 0xBFC0637Cu, 3, 0x800, 1, {0x32, 0x34, 0x36}},
        {"load: no such file", 0xBFC063E4u, -2, 0, 0, {0x32}},
        {"load: 2,047 bytes", 0xBFC063E4u, 3, 0x7FF, 0, {0x32, 0x34, 0x36}},
        {"load: 2,048 bytes", 0xBFC063E4u, 3, 0x800, 1, {0x32, 0x34, 0x34, 0x36}},
        {"load: handle 0", 0xBFC063E4u, 0, 0x800, 1, {0x32, 0x34, 0x34, 0x36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second read answers 0, yet the load cases with a whole header expect 1.
        const auto o = go(c.entry, {k_name, k_block}, [&] { file({c.header_read, 0}, c.open); });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), c.result);
        std::vector<u32> fns;
        for (const auto& k : o.h.kernel_calls()) fns.push_back(k.fn);
        EXPECT_EQ(fns, c.fns);
        const auto k = o.h.kernel_calls();
        EXPECT_EQ(k[0].a0, k_name);
        EXPECT_EQ(k[0].a1, 1u) << "open for reading";
        const u32 handle = static_cast<u32>(c.open);
        // The calls after the open must carry the handle it returned, including handle 0.
        for (size_t i = 1; i < k.size(); ++i) EXPECT_EQ(k[i].a0, handle) << "call " << i;
        // Four calls mean open, header, image, close, so index 2 is the image read. Its address
        // and length come from the header fields at +8 and +12.
        if (fns.size() == 4) {
            EXPECT_EQ(k[2].a1, 0x80010000u) << "the code image to the load address";
            EXPECT_EQ(k[2].a2, 0x1800u) << "its length";
        }
        EXPECT_EQ(c.result ? block_is_the_header(o) : block_untouched(o), true);
        // Only the load invalidates the instruction cache, and only after a whole header.
        const bool flushed = std::find(o.h.keys.begin(), o.h.keys.end(), 0x1FC057F0u) != o.h.keys.end();
        EXPECT_EQ(flushed, c.entry == 0xBFC063E4u && c.result == 1);
        // Registers a callee must preserve: s0-s2, fp and gp still hold their starting pattern,
        // which for register 16 is 0x13571110.
        for (u32 r : {16u, 17u, 18u, 30u, 28u}) EXPECT_EQ(o.cpu.gpr[r], 0x13570000u + 0x111u * r) << "register " << r;
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

TEST_F(Loader, LoadLeavesTheHeaderBlockAndWhatTheKernelRead) {
    // A code image the read does not deliver: the result is still 1.
    const auto o = go(0xBFC063E4u, {k_name, k_block}, [&] { file({0x800, 0xFFFFFFFFu}); });
    // The result reports the header, not the image: the second read fails here and the block is
    // filled all the same.
    EXPECT_EQ(o.v0(), 1u);
    EXPECT_TRUE(block_is_the_header(o));
    EXPECT_EQ(o.word(k_block + 8), 0x80010000u);
    EXPECT_EQ(o.word(k_block + 12), 0x1800u);
}

// ---------------- process, thread and handler list tables ----------------

constexpr u32 k_procs = 0x9000u, k_tcbs = 0x9100u;

// Places the process and thread tables at fixed addresses, so tests can examine single TCBs or
// start from a chosen set of status words.
class Threads : public BootTables {
protected:
    // Each TCB is 192 bytes, so TCB 1 lies at 0x91C0.
    static u32 tcb(u32 i) { return k_tcbs + 192 * i; }
    // The TCB table as 0x1FC06728 leaves it for n threads, with TCB i's status. The process table
    // stays unnamed (these routines do not read it), so that the run starts on the test's own
    // registers rather than on a TCB's saved ones.
    void tables(u32 n, const std::vector<u32>& status) {
        // The low-memory words are byte counts and an address: 0x10C the process table's size,
        // 0x110 the TCB table's address, 0x114 its size. Three threads give 576.
        poke(0x10C, 4);
        poke(0x110, k_tcbs);
        poke(0x114, 192 * n);
        poke(k_procs, k_tcbs);
        for (u32 i = 0; i < n; ++i) poke(tcb(i), status[i]);
    }
};

TEST_F(Threads, OneProcessAndFourThreads) {
    const auto o = go(0xBFC06728u, {1, 4}, [&] {
        // Two allocations are answered in order, the process table first and the TCB table second.
        h.answer(0xB0, 0x00, {k_procs, k_tcbs});
        // The fill reaches one TCB past the four created, so a write beyond the table shows.
        for (u32 a = k_procs; a < k_tcbs + 5 * 192; a += 4) poke(a, 0x55555555u);
    });
    // The sum of both table sizes: 1 process x 4 bytes + 4 threads x 192 bytes.
    EXPECT_EQ(o.v0(), 772u);
    EXPECT_EQ(o.word(0x108), k_procs);
    EXPECT_EQ(o.word(0x10C), 4u);
    EXPECT_EQ(o.word(0x110), k_tcbs);
    EXPECT_EQ(o.word(0x114), 768u);
    EXPECT_EQ(o.word(k_procs), k_tcbs) << "process 0 runs TCB 0";
    // 0x4000 marks a TCB in use and 0x1000 a free one; the first belongs to the code already
    // running.
    EXPECT_EQ(o.word(tcb(0)), 0x4000u);
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(o.word(tcb(i)), 0x1000u) << i;
    EXPECT_EQ(o.word(tcb(4)), 0x55555555u) << "nothing past the table";
    EXPECT_EQ(o.word(tcb(0) + 4), 0x55555555u) << "only the status words";
    const auto alloc = o.h.calls_to(0xB0, 0x00);
    ASSERT_EQ(alloc.size(), 2u);
    EXPECT_EQ(alloc[0].a0, 4u);
    EXPECT_EQ(alloc[1].a0, 768u);
    EXPECT_EQ(console(o), "threads 4\n");
    for (u32 r = 16; r <= 21; ++r) EXPECT_EQ(o.cpu.gpr[r], 0x13570000u + 0x111u * r) << "register " << r;
    EXPECT_EQ(o.cpu.gpr[29], k_stack);

    // Then the first open takes TCB 1, and its close frees it again.
    const auto open = go(0xBFC0688Cu, {0x80010000u, 0x801FFF00u, 0x8001F000u},
                         [&] { tables(4, {0x4000, 0x1000, 0x1000, 0x1000}); });
    // The handle is 0xFF000000 with the TCB's index in the low bits, here 1. The close below takes
    // the same form.
    EXPECT_EQ(open.v0(), 0xFF000001u);
    EXPECT_EQ(open.word(tcb(1)), 0x4000u);
    EXPECT_EQ(open.word(tcb(1) + 4), 0x1000u);
    // Saved registers start at +8, one word each, so register n is at 8 + 4n: gp (28) at 120, sp
    // (29) at 124, fp (30) at 128. EPC follows the 32 registers at 136.
    EXPECT_EQ(open.word(tcb(1) + 136), 0x80010000u) << "EPC";
    EXPECT_EQ(open.word(tcb(1) + 124), 0x801FFF00u) << "sp";
    // The stack argument is stored twice, as sp and as fp.
    EXPECT_EQ(open.word(tcb(1) + 128), 0x801FFF00u) << "fp";
    EXPECT_EQ(open.word(tcb(1) + 120), 0x8001F000u) << "gp";
    EXPECT_EQ(open.word(tcb(2)), 0x1000u);
    // The tables are set by hand to what the open left, so the close does not depend on the run
    // before it.
    const auto close = go(0xBFC068F8u, {0xFF000001u}, [&] { tables(4, {0x4000, 0x4000, 0x1000, 0x1000}); });
    EXPECT_EQ(close.v0(), 1u);
    EXPECT_EQ(close.word(tcb(1)), 0x1000u);
    // TCBs 1 and 3 are both free; the search gives the lower index.
    const auto free = go(0xBFC06834u, {}, [&] { tables(4, {0x4000, 0x1000, 0x4000, 0x1000}); });
    EXPECT_EQ(free.v0(), 1u);
}

TEST_F(Threads, ZeroThreadsAndFailedAllocations) {
    // No thread: the TCB table of 0 bytes still gets the running status.
    auto o = go(0xBFC06728u, {1, 0}, [&] { h.answer(0xB0, 0x00, {k_procs, k_tcbs}); });
    // Just the process table's 4 bytes, with nothing added for threads. The second allocation is
    // still made, with size 0.
    EXPECT_EQ(o.v0(), 4u);
    EXPECT_EQ(o.word(0x114), 0u);
    EXPECT_EQ(o.h.calls_to(0xB0, 0x00).at(1).a0, 0u);
    EXPECT_EQ(o.word(k_tcbs), 0x4000u);
    EXPECT_EQ(o.word(0x110), k_tcbs);

    // The process table refused: only 0x10C is written.
    o = go(0xBFC06728u, {2, 3}, [&] { h.answer(0xB0, 0x00, {0}); });
    EXPECT_EQ(o.v0(), 0u);
    // Two processes x 4 bytes. The size is stored before the allocation's answer is checked, so it
    // remains after a failure.
    EXPECT_EQ(o.word(0x10C), 8u);
    EXPECT_EQ(o.word(0x114), 0u);
    EXPECT_EQ(o.word(0x108), 0u);
    EXPECT_EQ(o.h.calls_to(0xB0, 0x00).size(), 1u);
    // The TCB table refused: 0x114 too, no table address.
    o = go(0xBFC06728u, {2, 3}, [&] { h.answer(0xB0, 0x00, {k_procs, 0}); });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(0x10C), 8u);
    EXPECT_EQ(o.word(0x114), 576u);
    // The process table was granted, but its address is not stored either: the two addresses are
    // written once both allocations have succeeded.
    EXPECT_EQ(o.word(0x108), 0u);
    EXPECT_EQ(o.word(0x110), 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(Threads, NoFreeTcb) {
    auto o = go(0xBFC06834u, {}, [&] { tables(3, {0x4000, 0x4000, 0x4000}); });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    // An empty table gives the same -1 as a full one.
    o = go(0xBFC06834u, {}, [&] { tables(0, {}); });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    o = go(0xBFC0688Cu, {0x80010000u, 0x801FFF00u, 0}, [&] {
        tables(2, {0x4000, 0x4000});
        // Marks the TCB just past the table, where an open that ignored the failed search could
        // write.
        for (u32 a = tcb(2); a < tcb(3); a += 4) poke(a, 0x66666666u);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(tcb(2) + 136), 0x66666666u) << "nothing written";
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(Threads, HandlerListTable) {
    auto o = go(0xBFC06A38u, {}, [&] {
        // One allocation of 32 bytes. The fill runs 16 bytes further, to show where the clearing
        // stops.
        h.answer(0xB0, 0x00, {0x9200u});
        for (u32 a = 0x9200; a < 0x9230; a += 4) poke(a, 0x99999999u);
    });
    // On success the result is 0x100, the address of the word that holds the table's address, not
    // the table itself.
    EXPECT_EQ(o.v0(), 0x100u);
    EXPECT_EQ(o.word(0x100), 0x9200u);
    EXPECT_EQ(o.word(0x104), 32u);
    for (u32 a = 0x9200; a < 0x9220; a += 4) EXPECT_EQ(o.word(a), 0u) << std::hex << a;
    EXPECT_EQ(o.word(0x9220), 0x99999999u);
    EXPECT_EQ(o.h.calls_to(0xB0, 0x00).at(0).a0, 32u);
    o = go(0xBFC06A38u, {}, [&] { h.answer(0xB0, 0x00, {0}); });
    EXPECT_EQ(o.v0(), 0u);
    // After a refused allocation neither the address nor the size is recorded.
    EXPECT_EQ(o.word(0x100), 0u);
    EXPECT_EQ(o.word(0x104), 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

// ---------------- configuration text ----------------

constexpr u32 k_key = 0x9800u, k_dest = 0x9900u;

// The routine searches the configuration text at 0x8598 for a key, reads a hexadecimal number
// after it and stores that at the destination. `stored` tells a written 0 from no write.
TEST_F(BootTables, ConfigurationValues) {
    struct Case {
        const char* name;
        const char* text;
        const char* key;
        bool stored;
        u32 value;
    };
    // Digits are hexadecimal without a prefix, so "10" is 0x10. A ninth digit pushes the first one
    // out: 123456789 keeps 0x23456789. A character that is neither digit nor white space, such as
    // the x of 0x4 or the g of 4g, rejects the value, while nothing after '=' stores 0.
    const Case cases[] = {
        {"spaces around '='", "TCB  =  4\n", "TCB", true, 4},
        {"1 and f", "TCB=1f", "TCB", true, 0x1F},
        {"1 and F", "TCB = 1F\r\n", "TCB", true, 0x1F},
        {"tab before the digits", "EVENT =\t10", "EVENT", true, 0x10},
        {"two numbers: the first", "TCB = 4 5\n", "TCB", true, 4},
        {"a 0x prefix", "TCB = 0x4\n", "TCB", false, 0},
        {"the key inside a line", "X TCB = 4\n", "TCB", false, 0},
        {"the key's line continues", "TCBX = 4\n", "TCB", false, 0},
        {"'=' then the end", "TCB =", "TCB", true, 0},
        {"nine digits", "STACK = 123456789\n", "STACK", true, 0x23456789},
        {"the key on a later line", "BOOT = cdrom:\\X.EXE;1\r\nTCB = 8\r\nEVENT = 20\r\n", "TCB", true, 8},
        {"a line ending in CR only", "BOOT = x\rSTACK = 801FFF00\r", "STACK", true, 0x801FFF00u},
        {"no such key", "TCB = 4\n", "EVENT", false, 0},
        {"an empty text", "", "TCB", false, 0},
        {"a longer key first: rejected, no later line tried", "TCBS = 4\nTCB = 6\n", "TCB", false, 0},
        {"lower-case letters only as digits", "TCB = 4g\n", "TCB", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(0xBFC06AE4u, {k_dest, k_key}, [&] {
            poke_text(0x8598, c.text);
            poke_text(k_key, c.key);
            // A marker that no case uses as its value, so an unwritten destination is
            // recognisable.
            poke(k_dest, 0xCAFEF00Du);
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.word(k_dest), c.stored ? c.value : 0xCAFEF00Du);
        char line[64];
        // A stored value is also printed, in lower-case hexadecimal: "TCB = 1F" gives "TCB = 1f".
        // A rejected one prints nothing.
        std::snprintf(line, sizeof line, "%s = %x\n", c.key, c.value);
        EXPECT_EQ(console(o), c.stored ? std::string(line) : "");
        if (!c.stored) {
            EXPECT_EQ(o.v0(), 0u);
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
    // The key at the very end: the number is read from the bytes after the terminator.
    const auto o = go(0xBFC06AE4u, {k_dest, k_key}, [&] {
        // The terminator is at 0x859B and the 7 at 0x859C. The scan steps over the byte after the
        // key without checking it, so it passes the end of the text.
        poke_text(0x8598, "TCB");
        poke_text(0x8598 + 4, "7 ");
        poke_text(k_key, "TCB");
    });
    EXPECT_EQ(o.word(k_dest), 7u);
}

TEST_F(BootTables, ByteTestsAndStrings) {
    // Both neighbours of the range 9-13 are included, as are the space, 0 and a letter.
    for (u32 b : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u, 0x08u, 0x0Eu, 0x00u, 0x41u}) {
        SCOPED_TRACE(b);
        const auto o = go(0xBFC0699Cu, {b});
        EXPECT_EQ(o.v0(), (b >= 9 && b <= 13) || b == 0x20 ? 1u : 0u);
        // The argument register is part of the known answer: the space returns before the
        // subtraction, other bytes are left reduced by 9. For 8 that wraps to 0xFFFFFFFF.
        EXPECT_EQ(o.cpu.gpr[4], b == 0x20 ? b : b - 9);
    }
    struct Compare {
        const char* a;
        const char* b;
        u32 n;
        i32 result;
    };
    // The result is the difference of the first unequal bytes, taken as signed: 0xE9 counts as
    // -23. A length of 0 compares nothing, a length of 2 stops before the c and d differ, and a
    // shorter string compares its terminator, giving 0 - 'b'.
    for (const Compare& c : {Compare{"b", "c", 0, 0}, Compare{"ab", "ac", 5, -1}, Compare{"ab", "ab", 5, 0},
                             Compare{"abc", "abd", 2, 0}, Compare{"a\xE9", "a", 5, -23}, Compare{"a", "ab", 5, -'b'}}) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
        const auto o = go(0xBFC069B8u, {0x9800, 0x9900, c.n}, [&] {
            poke_text(0x9800, c.a);
            poke_text(0x9900, c.b);
        });
        EXPECT_EQ(static_cast<i32>(o.v0()), c.result);
    }
    // Copy, then append, as the boot driver builds its paths.
    auto o = go(0xBFC06A8Cu, {0x9A00, 0x9800}, [&] {
        poke_text(0x9800, "cdrom:");
        poke_text(0x9A00, "XXXXXXXXXX");
    });
    EXPECT_EQ(o.v0(), 0u);
    // Six characters and the terminator are seven bytes, so both pointers advance by 7 and the X
    // at 0x9A07 is the first byte left alone.
    EXPECT_EQ(o.cpu.gpr[4], 0x9A07u) << "past the terminator";
    EXPECT_EQ(o.cpu.gpr[5], 0x9807u);
    EXPECT_EQ(o.byte(0x9A07), static_cast<u32>('X'));
    o = go(0xBFC06AA8u, {0x9A00, 0x9800}, [&] {
        poke_text(0x9800, "PSX.EXE;1");
        poke_text(0x9A00, "cdrom:");
        // Filler from the byte after the old terminator at 0x9A06, so the append has to write its
        // own terminator.
        poke_text(0x9A07, "YYYYYYYYYYYY");
    });
    EXPECT_EQ(o.v0(), 0u);
    std::string s;
    for (u32 a = 0x9A00; o.byte(a); ++a) s += static_cast<char>(o.byte(a));
    EXPECT_EQ(s, "cdrom:PSX.EXE;1");
    // 0x9A06 plus nine characters. Unlike the copy, the append leaves its pointer on the
    // terminator, not past it.
    EXPECT_EQ(o.cpu.gpr[4], 0x9A0Fu) << "at the terminator written";
    EXPECT_EQ(o.byte(0x9A10), static_cast<u32>('Y'));
}

TEST_F(BootTables, KernelCallA3FReturnsToTheCaller) {
    const auto o = go(0xBFC06990u, {0xBFC09A84u, 1, 2, 3});
    EXPECT_TRUE(o.h.returned);
    const auto k = o.h.kernel_calls();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].at, 0xA0u);
    EXPECT_EQ(k[0].fn, 0x3Fu);
    EXPECT_EQ(k[0].a0, 0xBFC09A84u);
    // The arguments pass through unchanged; the first and last are checked.
    EXPECT_EQ(k[0].a3, 3u);
    // The routine jumps to the kernel with the caller's return address still in place, so the
    // kernel returns straight to the caller.
    EXPECT_EQ(k[0].ra, k_return) << "no link of its own";
    // Register 10 (t2) is left holding the call vector's address, the target of the jump.
    EXPECT_EQ(o.cpu.gpr[10], 0xA0u);
}

}  // namespace

}  // namespace dazedude_boot_tables_test
