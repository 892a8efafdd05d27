// The executable's interrupt on/off calls and its own interrupt service (registration, dispatch,
// start, stop, restart and the table wrappers), each run generated and interpreted from one
// snapshot. The routines of other areas it calls are stood in; they log their arguments in guest
// RAM, so that the two runs are compared on them with the rest of RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "tools/recompiler/form_recorder.h"

void R_func_8001C5A8(CPUState* cpu);

namespace game_interrupt_service_test {

namespace {

constexpr u32 k_on = 0x8001C5A8u, k_off = 0x8001C7F8u;
constexpr u32 k_call_start = 0x8001E2E8u, k_call_set = 0x8001E318u, k_call_vsync4 = 0x8001E378u;
constexpr u32 k_call_dma3 = 0x8001E960u, k_call_stop = 0x8001E3DCu;
// k_resumed lies inside a routine: it is the return point found in the saved context, so a test
// enters it with v0 = 1, as a second return from the context save.
constexpr u32 k_in_dispatch = 0x8001E40Cu, k_swap_mask = 0x8001E41Cu, k_resumed = 0x8001E49Cu;
constexpr u32 k_dispatch = 0x8001E50Cu, k_set = 0x8001E6DCu, k_restart = 0x8001E8C4u, k_clear = 0x8001E93Cu;

// Layout of the record: a started flag in halfword 0, an in-dispatch flag in halfword 2, then the
// callback of interrupt n at 4 + 4 * n. Number 10 ends at 0x30, where the enabled mask begins. The
// context buffer is at 0x38, and the record's 0x1068 bytes end exactly at k_table.
constexpr u32 k_record = 0x8002F850u, k_context = 0x8002F888u, k_table = 0x800308B8u, k_stuck = 0x800308E8u;
constexpr u32 k_enabled = k_record + 0x30u, k_saved_mask = k_record + 0x32u, k_saved_dma = k_record + 0x34u;
constexpr u32 k_mask = 0x1F801074u, k_dma_control = 0x1F8010F0u;
const u32 k_dma_read = psx_test::dev_value(k_dma_control);

constexpr u32 k_print = 0x80017398u, k_vsync_layer = 0x800239C0u, k_b5b = 0x80023B40u, k_c0a = 0x80023B50u;
constexpr u32 k_save = 0x80027DFCu, k_b19 = 0x80027E38u, k_dma_layer = 0x80027E48u;
constexpr u32 k_b17 = 0x800280E8u, k_b18 = 0x800280F8u, k_kernel_a = 0x000000A0u;
constexpr u32 k_vsync_setter = 0x80023A84u, k_dma_setter = 0x80028014u;
constexpr u32 k_handler = 0x80090000u;  // a callback or slot routine: a stand-in
// The stand-ins' log: a count, then four words per call (the routine, a0, a1, a2 or what it saw).
constexpr u32 k_log = 0x800F0000u;

struct Call {
    u32 what, a, b, c;
    bool operator==(const Call&) const = default;
};
// GoogleTest finds this by argument lookup and prints the fields in hex when a comparison fails;
// without it a mismatch would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << std::hex << "{" << c.what << ", " << c.a << ", " << c.b << ", " << c.c << "}";
}

class InterruptService : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // Words a routine has no argument for are logged as 0, so that an expected list can be
        // written exactly, whatever the unused registers hold.
        logging(k_print, [](CPUState& c) { return Call{k_print, c.gpr[4], c.gpr[5], c.gpr[6]}; });
        logging(k_b5b, [](CPUState& c) { return Call{k_b5b, c.gpr[4], 0, 0}; });
        logging(k_c0a, [](CPUState& c) { return Call{k_c0a, c.gpr[4], c.gpr[5], 0}; });
        logging(k_b17, [](CPUState&) { return Call{k_b17, psx_read_half(k_record + 2), 0, 0}; });
        logging(k_b18, [](CPUState&) { return Call{k_b18, 0, 0, 0}; });
        // B 0x19 with what the context's sp word holds when the kernel is handed the buffer.
        logging(k_b19, [](CPUState& c) { return Call{k_b19, c.gpr[4], psx_read_word(k_context + 4), 0}; });
        // Kernel A calls share the entry 0xA0 and take their function number in t1 (register 9),
        // so the number has to be logged along with a0.
        logging(k_kernel_a, [](CPUState& c) { return Call{k_kernel_a, c.gpr[9], c.gpr[4], 0}; });
        // What the layers leave a caller: the address of their callback setter.
        logging(k_vsync_layer, [](CPUState& c) {
            c.gpr[2] = k_vsync_setter;
            return Call{k_vsync_layer, psx_read_half(k_record), 0, 0};
        });
        logging(k_dma_layer, [](CPUState& c) {
            c.gpr[2] = k_dma_setter;
            return Call{k_dma_layer, 0, 0, 0};
        });
        // The context save: ra, sp, fp, s0-s7, gp into the buffer at a0, v0 = 0.
        stand_in(k_save, [](CPUState& c) {
            // Twelve words, 0x30 bytes: ra at 0, sp at 4, fp at 8, s0 at 0x0C up to s7 at 0x28, gp
            // at 0x2C. The start test depends on these offsets and on the total size.
            const u32 b = c.gpr[4];
            psx_write_word(b, c.gpr[31]);
            psx_write_word(b + 4, c.gpr[29]);
            psx_write_word(b + 8, c.gpr[30]);
            for (u32 i = 0; i < 8; ++i) psx_write_word(b + 12 + 4 * i, c.gpr[16 + i]);
            psx_write_word(b + 0x2C, c.gpr[28]);
            // 0 marks the direct return from the save; the resumed path is entered with a nonzero
            // v0 instead.
            c.gpr[2] = 0;
        });
        // A callback or slot routine: logs a0, a1, sp and the in-dispatch flag; v0 = 0x1234.
        logging(k_handler, [](CPUState& c) {
            // A value the wrappers don't produce themselves, so finding it in v0 afterwards shows
            // that the slot routine's result was passed through.
            c.gpr[2] = 0x1234u;
            return Call{c.gpr[4], c.gpr[5], c.gpr[29], psx_read_half(k_record + 2)};
        });
    }

    void logging(u32 address, std::function<Call(CPUState&)> fn) {
        stand_in(address, [fn](CPUState& c) {
            const Call k = fn(c);
            const u32 n = psx_read_word(k_log);
            const u32 at = k_log + 4 + 16 * n;
            psx_write_word(at, k.what);
            psx_write_word(at + 4, k.a);
            psx_write_word(at + 8, k.b);
            psx_write_word(at + 12, k.c);
            psx_write_word(k_log, n + 1);
        });
    }

    static std::vector<Call> log_of(const game_test::Snapshot& s) {
        std::vector<Call> r;
        const u32 n = word(s, k_log);
        // The limit of 64 records keeps the loop short if the tested code has overwritten the
        // count.
        for (u32 i = 0; i < n && i < 64; ++i) {
            const u32 at = k_log + 4 + 16 * i;
            r.push_back({word(s, at), word(s, at + 4), word(s, at + 8), word(s, at + 12)});
        }
        return r;
    }

    // Reads the aligned word and shifts it by 0 or 16 bits, guest RAM being little-endian: for
    // k_record + 2 it takes the word at k_record and shifts by 16. The address must be even. The
    // shift binds tighter than the final mask.
    static u32 half(const game_test::Snapshot& s, u32 address) { return word(s, address & ~3u) >> (8 * (address & 2)) & 0xFFFFu; }

    // Both runs, then both again for what they left in the interrupt controller and the DMA
    // control register (the snapshots hold RAM and registers only); the two must agree.
    // The fixture's DMA stand-in reads k_dma_read at the control register and records writes.
    struct Io {
        u32 stat, mask;
        std::vector<u32> dma;  // the values written to the DMA control register, in order
        bool operator==(const Io&) const = default;
    };
    Io io_after(bool generated, u32 entry, const std::function<void()>& setup) {
        fresh(setup);
        // Cleared after the setup has run, so the list holds the accesses of the run itself.
        psx_test::g_calls.clear();
        run(generated, entry);
        Io o{i_stat, i_mask, {}};
        // Other DMA register writes are dropped; the order of those to the control register is
        // kept, because Io compares the lists element by element.
        for (const psx_test::DevCall& c : psx_test::g_calls)
            if (c.dev == "dma_write" && c.a == k_dma_control) o.dma.push_back(c.v);
        return o;
    }
    // The setup runs three more times here after both(), so it must give the same state each time
    // and must not build on its own earlier effects. The interpreted run's devices become io_, and
    // the generated run is held against them.
    game_test::Snapshot checked(u32 entry, const std::function<void()>& setup) {
        const game_test::Snapshot g = both(entry, setup);
        io_ = io_after(false, entry, setup);
        const Io generated = io_after(true, entry, setup);
        EXPECT_EQ(generated, io_) << "the devices differ between the runs";
        // Puts live memory back to the state before the run, so a test can compare the snapshot
        // word by word with psx_read_word().
        fresh(setup);
        return g;
    }
    Io io_{};

    // A started service: flag 1, the table as the image has it.
    static void started() { psx_write_half(k_record, 1); }
};

// ---- Interrupts on and off ----

TEST_F(InterruptService, OffReportsAndClearsTheEnableBitOnSetsBothBits) {
    struct Case {
        u32 entry, sr, v0, sr_after;
    } const cases[] = {
        {k_off, 0x40000401u, 1, 0x40000400u},  // were on: 1, bit 0 cleared, bit 10 kept
        {k_off, 0x40000400u, 0, 0x40000400u},  // the second call in a row: 0
        {k_on, 0x40000000u, 0x5555u, 0x40000401u},  // bit 10 set as well; v0 untouched
        {k_on, 0x40000401u, 0x5555u, 0x40000401u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.entry << " sr " << k.sr);
        const game_test::Snapshot g = both(k.entry, [&] {
            cpu.cop0[12] = k.sr;
            // A marker in v0: on must leave it as it is, while off must replace it with the old
            // enable state.
            cpu.gpr[2] = 0x5555u;
        });
        EXPECT_EQ(g.cpu.pc, k_return);
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(g.cpu.cop0[12], k.sr_after);
        // The system call's function number is still in a0 on return: 1 for off, 2 for on.
        EXPECT_EQ(g.cpu.gpr[4], k.entry == k_off ? 1u : 2u);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    }
}

// Off keeps no nesting count, so a single on undoes two offs. The three calls run on the live CPU
// state without a reset between them, each starting from the SR the one before left.
TEST_F(InterruptService, TwoOffsAndOneOnLeaveInterruptsOn) {
    cpu.cop0[12] = 0x401u;
    run(true, k_off);
    run(true, k_off);
    const game_test::Snapshot g = run(true, k_on);
    EXPECT_EQ(g.cpu.cop0[12] & 0x401u, 0x401u);
}

// The interrupt check of on's return comes after the system call has set SR, with ra as the
// place to resume: a pending interrupt is taken there, before the caller goes on.
TEST(InterruptsOnRecording, TheReturnIsCheckedAfterTheSystemCall) {
    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    // A recognizable return address: the recorded check and the final pc must both show it.
    c.gpr[31] = 0x80001F00u;
    R_func_8001C5A8(&c);
    // Events of other kinds are filtered out, so this pins the order of these four: the check with
    // ra follows the system call.
    EXPECT_EQ(formrec::events_starting_with({"charge", "syscall", "flush", "check"}),
              (std::vector<std::string>{"charge 4", "syscall 00000000 (pc 00000000)", "flush", "check 80001F00", "flush"}));
    EXPECT_EQ(c.pc, 0x80001F00u);
}

// ---- Start, stop and restart ----

TEST_F(InterruptService, StartFromStoppedClearsTheRecordSavesTheContextAndInstallsTheLayers) {
    const game_test::Snapshot g = checked(k_call_start, [&] {
        // Filling the record with a nonzero pattern makes the later zero checks prove that start
        // cleared it. The pattern would also read as a started service, so the flag is set to 0
        // afterwards.
        for (u32 a = k_record; a < k_record + 0x1068u; a += 4) psx_write_word(a, 0xA5A5A5A5u);
        psx_write_half(k_record, 0);
        // This is also the first word of k_table, so clearing one word too many would damage the
        // table that the wrappers call through.
        psx_write_word(k_record + 0x1068u, 0x77777777u);  // the word after the record: kept
        i_mask = 0x000Du;
        i_stat = 0x0003u;
        // Status 3 and mask 0x0D leave interrupt 0 pending and unmasked; with SR 0 it can't be
        // taken before start has masked and acknowledged it.
        cpu.cop0[12] = 0;
        cpu.gpr[16] = 0x0BADF00Du;
        cpu.gpr[28] = 0x8003739Cu;
    });
    EXPECT_EQ(g.cpu.pc, k_return);
    EXPECT_EQ(g.cpu.gpr[2], k_record);
    EXPECT_EQ(g.cpu.gpr[16], 0x0BADF00Du) << "s0 restored";
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(io_.mask, 0u) << "masked, and the layers' stand-ins register nothing";
    EXPECT_EQ(io_.stat, 0u) << "acknowledged by read-back";
    EXPECT_EQ(io_.dma, std::vector<u32>{0x33333333u});
    EXPECT_EQ(g.cpu.cop0[12] & 0x401u, 0x401u) << "interrupts on at the end";
    EXPECT_EQ(half(g, k_record), 1u);
    // Starts at + 4 because the first word holds the flag that start has just set. The second loop
    // skips the 0x30 bytes of the context buffer, which are checked word by word below, and covers
    // the private stack, still zero because nothing has run on it.
    for (u32 a = k_record + 4; a < k_context; a += 4) ASSERT_EQ(word(g, a), 0u) << std::hex << a;
    for (u32 a = k_context + 0x30u; a < k_record + 0x1068u; a += 4) ASSERT_EQ(word(g, a), 0u) << std::hex << a;
    EXPECT_EQ(word(g, k_record + 0x1068u), 0x77777777u);
    // The context: its return point, the private stack's top, s0 = 0x80030000, gp.
    EXPECT_EQ(word(g, k_context), k_resumed);
    // The save stored the caller's sp here. Start must replace it before it hands the buffer to
    // the kernel, which the k_b19 record in the log confirms.
    EXPECT_EQ(word(g, k_context + 4), 0x80030868u);
    EXPECT_EQ(word(g, k_context + 12), 0x80030000u);
    EXPECT_EQ(word(g, k_context + 0x2C), 0x8003739Cu);
    EXPECT_EQ(word(g, k_table + 0x14), k_vsync_setter);
    EXPECT_EQ(word(g, k_table + 0x04), k_dma_setter);
    const std::vector<Call> expected = {
        {k_b19, k_context, 0x80030868u, 0},
        {k_vsync_layer, 1, 0, 0},  // the flag is already set
        {k_dma_layer, 0, 0, 0},
        {k_kernel_a, 0x72, k_table, 0},
    };
    EXPECT_EQ(log_of(g), expected);
}

TEST_F(InterruptService, StartWhileStartedReturnsZeroAndWritesOnlyItsFrames) {
    const game_test::Snapshot g = checked(k_call_start, [&] {
        started();
        i_mask = 0x000Du;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(io_.mask, 0x000Du);
    EXPECT_TRUE(io_.dma.empty());
    EXPECT_TRUE(log_of(g).empty());
    // Walks the 2 MB of RAM against the setup state that checked() leaves in live memory. The 48
    // bytes under the initial sp are the call frames, and the record's first word is left out. It
    // stops at the first difference, so one fault doesn't flood the output.
    for (u32 a = 0x80000000u; a < 0x80200000u; a += 4)
        if (a < 0x801FFF00u - 48 || a >= 0x801FFF00u)
            if (word(g, a) != psx_read_word(a) && (a < k_record || a >= k_record + 4)) {
                ADD_FAILURE() << "written outside the frames at 0x" << std::hex << a;
                break;
            }
}

TEST_F(InterruptService, StopSavesMaskAndDmaControlAndRestartWritesThemBack) {
    const game_test::Snapshot stopped = checked(k_call_stop, [&] {
        started();
        i_mask = 0x000Du;
        i_stat = 0x0002u;  // not unmasked, so not delivered before the stop
        cpu.cop0[12] = 0x401u;
    });
    EXPECT_EQ(stopped.cpu.gpr[2], k_record);
    EXPECT_EQ(half(stopped, k_saved_mask), 0x000Du);
    EXPECT_EQ(word(stopped, k_saved_dma), k_dma_read);
    // The DMA control register has four bits per channel with the enable as the top one, so 7 in
    // each hex digit keeps the priorities and clears the enables.
    EXPECT_EQ(io_.dma, std::vector<u32>{k_dma_read & 0x77777777u}) << "every channel's enable bit cleared";
    EXPECT_EQ(io_.mask, 0u);
    EXPECT_EQ(io_.stat, 0u);
    EXPECT_EQ(half(stopped, k_record), 0u);
    EXPECT_EQ(stopped.cpu.cop0[12] & 1u, 0u) << "interrupts left off";
    EXPECT_EQ(log_of(stopped), (std::vector<Call>{{k_b18, 0, 0, 0}}));

    const game_test::Snapshot restarted = checked(k_restart, [&] {
        // Restart continues from the RAM that stop left, so the mask it restores is the one stop
        // saved. The log count is zeroed or stop's own record would come first, and the saved DMA
        // word is changed so that the value written back can only come from the record.
        std::memcpy(memory_get_ram_ptr(), stopped.ram.data(), stopped.ram.size());
        psx_write_word(k_log, 0);
        psx_write_word(k_saved_dma, 0x88888888u);
        cpu.cop0[12] = 0;
    });
    EXPECT_EQ(restarted.cpu.gpr[2], k_record);
    EXPECT_EQ(io_.mask, 0x000Du);
    EXPECT_EQ(io_.dma, std::vector<u32>{0x88888888u});
    EXPECT_EQ(half(restarted, k_record), 1u);
    EXPECT_EQ(restarted.cpu.cop0[12] & 0x401u, 0x401u);
    // The test never ran start, so the expected sp word is whatever the stopped snapshot's context
    // holds: restart hands the buffer over without changing it.
    EXPECT_EQ(log_of(restarted), (std::vector<Call>{{k_b19, k_context, word(stopped, k_context + 4), 0}}));

    // Stop when stopped and restart when started both answer 0 and do nothing.
    for (const u32 entry : {k_call_stop, k_restart}) {
        const game_test::Snapshot g = checked(entry, [&] {
            // The restart case needs the flag set to be refused; the stop case relies on the
            // service being stopped in the state a fresh run begins with.
            if (entry == k_restart) started();
            i_mask = 0x0005u;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0u);
        EXPECT_EQ(io_.mask, 0x0005u);
        EXPECT_TRUE(log_of(g).empty());
    }
}

TEST_F(InterruptService, TheResumedContextRunsTheDispatcherFirst) {
    const game_test::Snapshot g = both(k_resumed, [&] {
        cpu.gpr[2] = 1;
        cpu.gpr[16] = 0x80030000u;
        cpu.gpr[29] = 0x80030868u - 24;
    });
    const std::vector<Call> log = log_of(g);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].what, k_print) << "the dispatcher of a service not started";
    EXPECT_EQ(log[0].a, 0x80016390u);
    EXPECT_EQ(log[1].what, k_b17);
}

TEST_F(InterruptService, ClearWords) {
    for (const u32 n : {0u, 1u, 3u}) {
        SCOPED_TRACE(n);
        const game_test::Snapshot g = both(k_clear, [&] {
            for (u32 i = 0; i < 4; ++i) psx_write_word(0x80080000u + 4 * i, 0xFFFFFFFFu);
            cpu.gpr[4] = 0x80080000u;
            cpu.gpr[5] = n;
        });
        EXPECT_EQ(g.cpu.gpr[2], 0xFFFFFFFFu);
        // The pointer ends just past the last cleared word: for n = 3 it is 0x8008000C and the
        // fourth word keeps its ones. v1 is checked for nonzero n alone, while v0 ends as all ones
        // even for n = 0.
        EXPECT_EQ(g.cpu.gpr[4], 0x80080000u + 4 * n);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(word(g, 0x80080000u + 4 * i), i < n ? 0u : 0xFFFFFFFFu);
        if (n) { EXPECT_EQ(g.cpu.gpr[3], 0xFFFFFFFFu); }
    }
}

// ---- Registration ----

TEST_F(InterruptService, RegistrationSetsBothMasksAndTellsTheKernelForZeroFourFiveSix) {
    // n is the interrupt number, h the new callback and old the slot's previous content, which
    // must come back in v0. A zero h removes: for n = 0 the masks go from 9 to 8 and the kernel
    // calls carry 1 instead of 0. Numbers 4, 5 and 6 reach k_c0a as 0, 1 and 2, and number 0 as 3
    // with an extra k_b5b call.
    struct Case {
        u32 n, h, old;
        u16 enabled, mask, enabled_after, mask_after;
        std::vector<Call> kernel;
    } const cases[] = {
        {2, k_handler, 0, 0x0001, 0x0009, 0x0005, 0x000D, {}},
        {0, 0, 0x80023A18u, 0x0009, 0x0009, 0x0008, 0x0008, {{k_b5b, 1, 0, 0}, {k_c0a, 3, 1, 0}}},
        {0, k_handler, 0, 0, 0, 1, 1, {{k_b5b, 0, 0, 0}, {k_c0a, 3, 0, 0}}},
        {4, k_handler, 0, 0, 0, 0x10, 0x10, {{k_c0a, 0, 0, 0}}},
        {5, k_handler, 0, 0, 0, 0x20, 0x20, {{k_c0a, 1, 0, 0}}},
        {6, 0, 0x80020000u, 0x40, 0x41, 0, 1, {{k_c0a, 2, 1, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "n " << k.n << " h " << std::hex << k.h);
        const game_test::Snapshot g = checked(k_call_set, [&] {
            started();
            psx_write_word(k_record + 4 + 4 * k.n, k.old);
            // The two masks start out different in some rows, so a copy of one over the other
            // would show: for n = 2, 0x0001 becomes 0x0005 while 0x0009 becomes 0x000D.
            psx_write_half(k_enabled, k.enabled);
            i_mask = k.mask;
            cpu.gpr[4] = k.n;
            cpu.gpr[5] = k.h;
        });
        EXPECT_EQ(g.cpu.pc, k_return);
        EXPECT_EQ(g.cpu.gpr[2], k.old);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(word(g, k_record + 4 + 4 * k.n), k.h);
        EXPECT_EQ(half(g, k_enabled), k.enabled_after);
        EXPECT_EQ(io_.mask, k.mask_after);
        EXPECT_EQ(log_of(g), k.kernel);
    }
}

TEST_F(InterruptService, TheSameHandlerOrAStoppedServiceChangesNothing) {
    for (const bool is_started : {true, false}) {
        SCOPED_TRACE(is_started);
        // One early exit per pass: a started service gets the callback it already has, a stopped
        // one gets a different callback. Both must answer with the callback in the slot.
        const u32 h = is_started ? k_handler : 0x80070000u;
        const game_test::Snapshot g = checked(k_set, [&] {
            if (is_started) started();
            psx_write_word(k_record + 4 + 4 * 3, k_handler);
            psx_write_half(k_enabled, 0x0008);
            // Bit 3 is set in the enabled mask but clear here, so a needless update for interrupt
            // 3 would turn 0x0105 into 0x010D.
            i_mask = 0x0105u;
            cpu.gpr[4] = 3;
            cpu.gpr[5] = h;
        });
        EXPECT_EQ(g.cpu.gpr[2], k_handler);
        EXPECT_EQ(word(g, k_record + 4 + 4 * 3), k_handler);
        EXPECT_EQ(half(g, k_enabled), 0x0008u);
        EXPECT_EQ(io_.mask, 0x0105u) << "the mask register is not touched";
        EXPECT_TRUE(log_of(g).empty());
    }
}

TEST_F(InterruptService, ANumberPastTheSlotsWritesPastThem) {
    const game_test::Snapshot g = both(k_set, [&] {
        started();
        cpu.gpr[4] = 12;
        cpu.gpr[5] = k_handler;
    });
    EXPECT_EQ(word(g, k_record + 4 + 4 * 12), k_handler) << "the saved DMA control word";
    EXPECT_EQ(g.cpu.gpr[2], 0u);
}

// ---- Dispatch ----

TEST_F(InterruptService, DispatchAcknowledgesAndCallsEachPendingEnabledInterrupt) {
    const game_test::Snapshot g = checked(k_dispatch, [&] {
        started();
        psx_write_word(k_record + 4, k_handler);
        psx_write_half(k_enabled, 0x0001);
        i_stat = 0x0005u;
        // Interrupts 0 and 2 are both pending and unmasked, but just 0 is enabled in the service.
        // Writing 0xFFFE acknowledges bit 0, since zeros clear status bits and ones keep them; 5
        // becomes 4, and the leftover raises the stuck counter from 0 to 1.
        i_mask = 0x0005u;
        cpu.gpr[4] = 0x1111u;
    });
    EXPECT_EQ(g.cpu.pc, k_return);
    EXPECT_EQ(io_.stat, 0x0004u) << "0xFFFE written: bit 2 stays pending";
    EXPECT_EQ(word(g, k_stuck), 1u) << "an unmasked interrupt left without callback";
    EXPECT_EQ(half(g, k_record + 2), 0u);
    const std::vector<Call> log = log_of(g);
    ASSERT_EQ(log.size(), 2u);
    // The first record is the callback's own, so its last word is the in-dispatch flag as seen
    // from inside the callback.
    EXPECT_EQ(log[0].c, 1u) << "the callback runs in dispatch";
    EXPECT_EQ(log[1], (Call{k_b17, 0, 0, 0})) << "the flag cleared before the kernel's return";
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
}

TEST_F(InterruptService, APendingInterruptWithoutCallbackIsAcknowledgedOnly) {
    const game_test::Snapshot g = checked(k_dispatch, [&] {
        started();
        // 0x0402 stands for interrupts 1 and 10. Both are enabled and get acknowledged, although 1
        // has no callback to run.
        psx_write_half(k_enabled, 0x0402);
        i_stat = 0x0402u;
        i_mask = 0x0402u;
        psx_write_word(k_stuck, 7);
        psx_write_word(k_record + 4 + 4 * 10, k_handler);
    });
    EXPECT_EQ(io_.stat, 0u);
    EXPECT_EQ(word(g, k_stuck), 0u) << "nothing left pending resets the counter";
    const std::vector<Call> log = log_of(g);
    ASSERT_EQ(log.size(), 2u) << "only interrupt 10 has a callback";
    EXPECT_EQ(log[1].what, k_b17);
}

TEST_F(InterruptService, TheStuckCounterPrintsAndAcknowledgesAllPastItsLimit) {
    // The two sides of the limit: 0x800 still counts up to 0x801 and leaves interrupt 2 pending,
    // while 0x801 makes the dispatcher print, clear the status and restart the count at 0.
    for (const u32 count : {0x800u, 0x801u}) {
        SCOPED_TRACE(count);
        const game_test::Snapshot g = checked(k_dispatch, [&] {
            started();
            i_stat = 0x0004u;
            i_mask = 0x0004u;
            psx_write_word(k_stuck, count);
        });
        if (count == 0x800u) {
            EXPECT_EQ(word(g, k_stuck), 0x801u);
            EXPECT_EQ(io_.stat, 0x0004u);
            EXPECT_EQ(log_of(g), (std::vector<Call>{{k_b17, 0, 0, 0}}));
        } else {
            EXPECT_EQ(word(g, k_stuck), 0u);
            EXPECT_EQ(io_.stat, 0u);
            EXPECT_EQ(log_of(g), (std::vector<Call>{{k_print, 0x800163ACu, 4, 4}, {k_b17, 0, 0, 0}}));
        }
    }
}

TEST_F(InterruptService, InDispatchAndMaskExchange) {
    const game_test::Snapshot flag = checked(k_in_dispatch, [&] { psx_write_half(k_record + 2, 1); });
    EXPECT_EQ(flag.cpu.gpr[2], 1u);
    const game_test::Snapshot g = checked(k_swap_mask, [&] {
        i_mask = 0x0041u;
        cpu.gpr[4] = 0xFFFF0005u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x0041u);
    EXPECT_EQ(io_.mask, 0x0005u) << "the low half only";
    EXPECT_EQ(g.cpu.gpr[3], k_mask);
}

// ---- Table wrappers ----

TEST_F(InterruptService, WrappersCallTheirSlotWithTheArgumentsTheyPass) {
    // slot is a byte offset into k_table. k_call_set passes a0 and a1 on unchanged; the other two
    // put their own number, 4 or 3, in a0 and move the caller's a0 to a1. The sp seen by the slot
    // routine gives the stack used on the way: 24 bytes, or 48 for k_call_dma3.
    struct Case {
        u32 entry, slot, a0;
        Call seen;  // a0, a1, sp and the in-dispatch flag as the slot routine saw them
    } const cases[] = {
        {k_call_set, 0x08, 2, {2, 0x5151u, 0x801FFF00u - 24, 0}},
        {k_call_vsync4, 0x14, 0x80070000u, {4, 0x80070000u, 0x801FFF00u - 24, 0}},
        {k_call_dma3, 0x04, 0x80070000u, {3, 0x80070000u, 0x801FFF00u - 48, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.entry);
        const game_test::Snapshot g = both(k.entry, [&] {
            psx_write_word(k_table + k.slot, k_handler);
            cpu.gpr[4] = k.a0;
            // This marker must reach the slot routine through k_call_set and be replaced by the
            // caller's a0 in the other two.
            cpu.gpr[5] = 0x5151u;
        });
        EXPECT_EQ(g.cpu.pc, k_return);
        EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(log_of(g), std::vector<Call>{k.seen});
    }
}

}  // namespace

}  // namespace game_interrupt_service_test
