// The client callback exchanges, the voice register read and the pass-through calls, and the
// sound library's unit and volume settings, run generated and interpreted from one snapshot on
// the machine's SPU. The library's register writer, attribute writer, mute switch and print are
// stood in as their descriptions give them and log their calls in guest RAM.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/test/call_log_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/devices/spu.h"

namespace game_sound_settings_test {

namespace {

using game_test::Call;
using game_test::Snapshot;

// Guest entry points of the routines under test. k_b0d_after lies 12 bytes into the code at k_b0d
// and one instruction before k_event_exchange, so an entry there falls through into the exchange.
constexpr u32 k_voice_read = 0x8001E990u, k_completion_exchange = 0x8001E9B0u, k_sound_release_call = 0x8001E9D0u;
constexpr u32 k_layer_stop_call = 0x8001E9F0u, k_b0d = 0x8001EA10u, k_b0d_after = 0x8001EA1Cu;
constexpr u32 k_event_exchange = 0x8001EA20u;
constexpr u32 k_mode = 0x8001F5C0u, k_bit6 = 0x8001F5F0u, k_voice7 = 0x8001F730u, k_stop_routine = 0x8001F7B0u;
constexpr u32 k_transfer_address = 0x8001F7E0u, k_input_volume = 0x8001FB5Cu, k_voice_volume = 0x8001FC9Cu;
constexpr u32 k_switch_on = 0x8001FD2Cu, k_switch_off = 0x8001FD3Cu, k_main_volume = 0x8001FD4Cu;
constexpr u32 k_mute_request = 0x8001FD9Cu;

// Guest data addresses; the tests preset these words and tables before a run and look them up in
// the snapshot afterwards.
constexpr u32 k_completion_client = 0x800CB638u, k_event_client = 0x800CB63Cu, k_base_word = 0x8003193Cu;
constexpr u32 k_transfer_mode = 0x800319DCu, k_mode_is_one = 0x80031958u, k_stop_word = 0x80031974u;
constexpr u32 k_voice_table = 0x800CB940u, k_voice_flags = 0x800CBAC4u, k_volume_switch = 0x800CC144u;
constexpr u32 k_format = 0x800163FCu, k_clear_text = 0x8001640Cu, k_set_text = 0x8001641Cu;

// Addresses that the tested routines call. SetUp puts a logging handler at each one, so a test
// sees the arguments and decides the effect.
constexpr u32 k_writer = 0x80022DBCu, k_attributes = 0x800295E4u, k_mute = 0x8002A154u, k_print = 0x80017398u;
constexpr u32 k_sound_release = 0x80028108u, k_layer_stop = 0x80024364u, k_vector_b = 0x000000B0u;
constexpr u32 k_spu = 0x1F801C00u, k_ctrl = k_spu + 0x1AAu;
// The volume routines use a 64-byte frame with the record 16 bytes into it, so the record starts
// at 0x801FFF00 - 48 = 0x801FFED0, below the caller's stack pointer.
constexpr u32 k_sp = 0x801FFF00u, k_record = k_sp - 64 + 16;  // the volume routines' attribute record

// A control register whose bit 6 never changes: every read answers `g_stuck`; reads counted.
u16 g_stuck = 0;
u32 g_reads = 0, g_writes = 0;
// The address is ignored, so the count covers every halfword read that reaches the SPU while this
// handler is installed.
u16 stuck_read(u32) {
    ++g_reads;
    return g_stuck;
}
// Dropping the value keeps the register at g_stuck whatever the routine writes; the counter is the
// one trace a write leaves.
void stuck_write(u32, u16) { ++g_writes; }

// Fixture that lets the routines reach the emulated SPU while their callees are handlers that log
// a Call and imitate the register effects the tests look at. A test sets up through a lambda, runs
// both ways, then checks registers, guest RAM and the call log.
class SoundSettings : public game_test::LoggedCalls {
protected:
    // Set in the constructor so that the flag already holds when SetUp runs the base class's
    // SetUp.
    SoundSettings() { real_devices_ = true; }
    void SetUp() override {
        LoggedCalls::SetUp();
        use_text();
        // The register writer: register i (a halfword from the base) := a1 >> 3; v0 = a1.
        logging(k_writer, [](CPUState& c) {
            // A negative index stores nothing. For example, register 0xD2 with 0x7FFF8 stores
            // 0xFFFF at base + 0x1A4, since the index counts halfwords.
            if (static_cast<i32>(c.gpr[4]) >= 0)
                psx_write_half(psx_read_word(k_base_word) + 2 * c.gpr[4], static_cast<u16>(c.gpr[5] >> 3));
            // The result is the unshifted argument, which the transfer address test expects to get
            // back as v0.
            c.gpr[2] = c.gpr[5];
            return Call{k_writer, c.gpr[4], c.gpr[5], 0};
        });
        logging(k_print, [](CPUState& c) { return Call{k_print, c.gpr[4], c.gpr[5], 0}; });
        // The mute switch: 0 sets control bit 14, 1 clears it; v0 = a0.
        logging(k_mute, [](CPUState& c) {
            // The register is found through the guest's base word and not through k_ctrl, so the
            // two agree only while that word holds k_spu.
            const u32 r = psx_read_word(k_base_word) + 0x1AA;
            // Both requests change bit 14 alone and keep the rest: 0x8000 becomes 0xC000 for 0 and
            // goes back for 1. Another request leaves the register as it is but is still logged.
            if (c.gpr[4] == 0) psx_write_half(r, psx_read_half(r) | 0x4000);
            if (c.gpr[4] == 1) psx_write_half(r, psx_read_half(r) & 0xBFFF);
            c.gpr[2] = c.gpr[4];
            return Call{k_mute, c.gpr[4], 0, 0};
        });
        // The attribute writer: main, CD and external volumes of the fields the mask selects
        // (0: all); logs the mask and the three pairs as words. v0 = 0x2222.
        logging(k_attributes, [](CPUState& c) {
            const u32 rec = c.gpr[4], base = psx_read_word(k_base_word);
            // A zero mask selects every field here, yet the log below keeps the raw zero, so a
            // test can tell "no mask written" from a mask of all ones.
            const u32 mask = psx_read_word(rec) ? psx_read_word(rec) : 0xFFFFFFFFu;
            // One row per volume: its mask bit, its offset in the record, its SPU register and the
            // bits that reach the register. The main pair loses bit 15, so 0xBF80 arrives as
            // 0x3F80.
            const struct {
                u32 bit, field, reg, value_mask;
            } fields[] = {{0x1, 4, 0x180, 0x7FFF}, {0x2, 6, 0x182, 0x7FFF}, {0x40, 16, 0x1B0, 0xFFFF},
                          {0x80, 18, 0x1B2, 0xFFFF}, {0x400, 28, 0x1B4, 0xFFFF}, {0x800, 30, 0x1B6, 0xFFFF}};
            for (const auto& f : fields)
                if (mask & f.bit) psx_write_half(base + f.reg, static_cast<u16>(psx_read_half(rec + f.field) & f.value_mask));
            c.gpr[2] = 0x2222u;
            // Each pair is logged as one little-endian word, left volume in the low half and right
            // volume in the high half, before any cut to register width.
            return Call{psx_read_word(rec), psx_read_word(rec + 4), psx_read_word(rec + 16), psx_read_word(rec + 28)};
        });
        for (u32 a : {k_sound_release, k_layer_stop})
            logging(a, [a](CPUState& c) {
                // An arbitrary result that the pass-through test looks for in v0 to show that the
                // wrapper returns it unchanged.
                c.gpr[2] = 0x1234u;
                return Call{a, c.gpr[4], c.gpr[5], c.gpr[6]};
            });
        // The kernel function number is in t1 (register 9), so a call with t1 = 0x0D is logged as
        // 0xB0D.
        logging(k_vector_b, [](CPUState& c) { return Call{0xB00u + c.gpr[9], c.gpr[4], 0, 0}; });
    }

    static u16 spu(u32 offset) { return psx_read_half(k_spu + offset); }

    // Both ways from one setup; the SPU registers at `offsets` after each way must agree.
    std::pair<Snapshot, std::vector<u16>> both_spu(u32 start, const std::function<void()>& setup,
                                                   const std::vector<u32>& offsets) {
        // SPU registers are collected beside the snapshots because they are compared separately
        // from expect_same.
        std::vector<u16> seen[2];
        Snapshot o[2];
        for (int way = 0; way < 2; ++way) {
            // Setup runs again before each way, so the second run does not start from what the
            // first left. The registers must be read before the next pass prepares the machine
            // anew.
            fresh(setup);
            o[way] = run(way == 0, start);
            for (u32 off : offsets) seen[way].push_back(spu(off));
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(seen[0], seen[1]) << "SPU registers";
        // The setup is applied once more after the comparison; the returned snapshot and register
        // values were taken earlier and still describe the first, generated run.
        fresh(setup);
        return {o[0], seen[0]};
    }
};

// ---- Callback exchange, voice register read, pass-through calls ----

TEST_F(SoundSettings, CallbackExchangesReturnTheOldWord) {
    constexpr u32 g_routine = 0x80041000u, h_routine = 0x80042000u;
    // The exchange stores a0 in the client word and returns what was there; v1 is left holding the
    // word's address.
    const Snapshot first = both(k_completion_exchange, [&] {
        psx_write_word(k_completion_client, g_routine);
        cpu.gpr[4] = h_routine;
    });
    EXPECT_EQ(first.cpu.gpr[2], g_routine);
    EXPECT_EQ(first.cpu.gpr[3], k_completion_client);
    EXPECT_EQ(word(first, k_completion_client), h_routine);
    // Zero is stored like any other value, so passing it removes the client and still returns the
    // old routine.
    const Snapshot back = both(k_completion_exchange, [&] {
        psx_write_word(k_completion_client, h_routine);
        cpu.gpr[4] = 0;
    });
    EXPECT_EQ(back.cpu.gpr[2], h_routine);
    EXPECT_EQ(word(back, k_completion_client), 0u);
    // The event exchange works on its own word, so the completion word has to stay 0 as well.
    const Snapshot none = both(k_event_exchange, [&] { cpu.gpr[4] = 0; });
    EXPECT_EQ(none.cpu.gpr[2], 0u);
    EXPECT_EQ(word(none, k_event_client), 0u);
    EXPECT_EQ(word(none, k_completion_client), 0u);
}

TEST_F(SoundSettings, KernelStubAndItsSecondEntryIntoTheExchange) {
    const Snapshot stub = both(k_b0d, [&] { cpu.gpr[4] = 0x55u; });
    // The logged 0xB0D shows that the stub loaded t1 with 0x0D and left a0 alone on its way to the
    // vector.
    EXPECT_EQ(log_of(stub), (std::vector<Call>{{0xB0Du, 0x55u, 0, 0}}));
    EXPECT_EQ(stub.cpu.pc, game_test::GameTest::k_return) << "the kernel returns to the caller";
    // Entering past the jump must not reach the kernel: the log stays empty and the code behaves
    // as the event exchange, returning the old word and storing a0.
    const Snapshot after = both(k_b0d_after, [&] {
        psx_write_word(k_event_client, 0x80043000u);
        cpu.gpr[4] = 0x80044000u;
    });
    EXPECT_TRUE(log_of(after).empty());
    EXPECT_EQ(after.cpu.gpr[2], 0x80043000u);
    EXPECT_EQ(word(after, k_event_client), 0x80044000u);
    EXPECT_EQ(after.cpu.pc, game_test::GameTest::k_return);
}

TEST_F(SoundSettings, VoiceReadTakesTheHalfwordAtFourOfTheGroup) {
    // 0xFFFF tells zero extension from sign extension, which 0x1234 alone could not.
    for (u16 value : {u16{0x1234}, u16{0xFFFF}}) {
        const Snapshot g = both(k_voice_read, [&] {
            // Group 2 starts at 2 * 16 = 0x20 and the halfword at +4 is offset 0x24. The zero
            // expected at 0x80100002 shows that the result is stored as a halfword, not a word.
            psx_write_half(k_spu + 0x24, value);
            cpu.gpr[4] = 2;
            cpu.gpr[5] = 0x80100000u;
        });
        EXPECT_EQ(g.cpu.gpr[2], u32{value}) << "zero-extended";
        EXPECT_EQ(half(g, 0x80100000u), u32{value});
        EXPECT_EQ(half(g, 0x80100002u), 0u);
        EXPECT_EQ(g.cpu.gpr[4], k_spu + 0x20);
    }
}

// The three distinct arguments 7, 8 and 9 would expose a swapped or lost register, and the stack
// pointer must come back to its starting value.
TEST_F(SoundSettings, PassThroughCallsHandOnTheArgumentsAndTheResult) {
    for (auto [entry, callee] : {std::pair{k_sound_release_call, k_sound_release}, std::pair{k_layer_stop_call, k_layer_stop}}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        const Snapshot g = both(entry, [&] {
            cpu.gpr[4] = 7;
            cpu.gpr[5] = 8;
            cpu.gpr[6] = 9;
        });
        EXPECT_EQ(log_of(g), (std::vector<Call>{{callee, 7, 8, 9}}));
        EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
        EXPECT_EQ(g.cpu.pc, game_test::GameTest::k_return);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

// ---- Sound-unit settings ----

TEST_F(SoundSettings, TransferModeAndWhetherItIsOne) {
    // Mode 2 is the telling case: it is stored as given, but the second word and v0 are 0 because
    // they test for exactly 1 and not for nonzero.
    for (u32 mode : {0u, 1u, 2u}) {
        const Snapshot g = both(k_mode, [&] { cpu.gpr[4] = mode; });
        EXPECT_EQ(word(g, k_transfer_mode), mode);
        EXPECT_EQ(word(g, k_mode_is_one), mode == 1 ? 1u : 0u);
        EXPECT_EQ(g.cpu.gpr[2], mode == 1 ? 1u : 0u);
    }
}

// Request 1 sets bit 6, 0 clears it, and 3 clears and then sets it, so 3 ends on the value it
// began with. The other control bits must survive, as bit 14 does in 0xC040 to 0xC000.
TEST_F(SoundSettings, Bit6HandshakeWithTheControlRegister) {
    struct Case {
        u32 request;
        u16 before, after;
        u32 v0;
    } const cases[] = {
        {1, 0x8000, 0x8040, 1}, {0, 0xC040, 0xC000, 0}, {3, 0x8040, 0x8040, 3},
        {2, 0x8040, 0x8040, 2},  // touches nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        const auto [g, regs] = both_spu(k_bit6, [&] {
            psx_write_half(k_ctrl, k.before);
            cpu.gpr[4] = k.request;
        }, {0x1AA});
        EXPECT_EQ(regs[0], k.after);
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        // Request 2 does no read-back, so a1 has no defined count to check there.
        if (k.request != 2) {
            EXPECT_EQ(g.cpu.gpr[5], 0u) << "one read-back, no re-read";
        }
        EXPECT_TRUE(log_of(g).empty());
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

TEST_F(SoundSettings, Bit6HandshakeTimesOutAfter3840ReReads) {
    PsxBusDevices stuck = psx_test::recording_devices();
    // Only the SPU pair is replaced, which makes the control register answer g_stuck whatever the
    // routine writes.
    stuck.spu_read = stuck_read;
    stuck.spu_write = stuck_write;
    psx_bus_set_devices(&stuck);
    // Each reads_as value is the opposite of what the request waits for, so the wait can end only
    // by running out of re-reads.
    struct Case {
        u32 request;
        u16 reads_as;
        u32 text;
    } const cases[] = {
        {1, 0x0000, k_set_text},  // set, but bit 6 stays clear
        {0, 0x0040, k_clear_text},
        {3, 0x0040, k_clear_text},  // the clear phase's time-out ends the request: no set phase
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        g_stuck = k.reads_as;
        u32 reads[2], writes[2];
        Snapshot o[2];
        for (int way = 0; way < 2; ++way) {
            fresh([&] { cpu.gpr[4] = k.request; });
            // The counters are cleared after fresh and before the run, so accesses made while the
            // machine is prepared do not count.
            g_reads = g_writes = 0;
            o[way] = run(way == 0, k_bit6);
            reads[way] = g_reads;
            writes[way] = g_writes;
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(reads[0], reads[1]);
        EXPECT_EQ(writes[0], writes[1]);
        // That makes 3,842 reads. A single write for request 3 also proves that its set phase was
        // not entered, since that phase would write again.
        EXPECT_EQ(reads[0], 1u + 1u + 3840u) << "the read for the write, the read-back, 3,840 re-reads";
        EXPECT_EQ(writes[0], 1u);
        EXPECT_EQ(o[0].cpu.gpr[2], 0xFFFFFFFFu);
        EXPECT_EQ(log_of(o[0]), (std::vector<Call>{{k_print, k_format, k.text, 0}}));
    }
}

TEST_F(SoundSettings, VoiceRegister7ThenTheShortWait) {
    // Voice 3, register 7 is halfword 3 * 8 + 7 = 0x1F, at byte offset 0x3E, and the writer stores
    // 0x800 >> 3 = 0x100 there.
    const auto [g, regs] = both_spu(k_voice7, [&] {
        cpu.gpr[4] = 3;
        cpu.gpr[5] = 0x800u;
    }, {0x3E});
    EXPECT_EQ(log_of(g), (std::vector<Call>{{k_writer, 0x1F, 0x800u, 0}}));
    EXPECT_EQ(regs[0], 0x100u);
    // The wait leaves 169 and 2 in its locals. They are read from the 32-byte frame after it has
    // been released, just below the stack pointer.
    EXPECT_EQ(word(g, k_sp - 32 + 20), 169u);
    EXPECT_EQ(word(g, k_sp - 32 + 16), 2u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.gpr[29], k_sp);
}

TEST_F(SoundSettings, TransferStopRoutineWord) {
    const Snapshot g = both(k_stop_routine, [&] {
        psx_write_word(k_stop_word, 0x80045000u);
        cpu.gpr[4] = 0x80046000u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x80045000u);
    EXPECT_EQ(word(g, k_stop_word), 0x80046000u);
    // Passing the routine that is already installed must give the same answer: the old word in v0
    // and the word unchanged.
    const Snapshot same = both(k_stop_routine, [&] {
        psx_write_word(k_stop_word, 0x80045000u);
        cpu.gpr[4] = 0x80045000u;
    });
    EXPECT_EQ(same.cpu.gpr[2], 0x80045000u);
    EXPECT_EQ(word(same, k_stop_word), 0x80045000u);
}

// The limit is the last address whose eighth still fits a halfword: 0x7FFF8 >> 3 = 0xFFFF. A
// refused address gives v0 = 0 and no writer call. 0x80000000 would pass a signed comparison, so
// its refusal shows an unsigned one.
TEST_F(SoundSettings, TransferAddressUpTo7FFF8) {
    struct Case {
        u32 address;
        bool written;
    } const cases[] = {{0x7FFF8u, true}, {0x1000u, true}, {0x7FFF9u, false}, {0x80000000u, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.address);
        const auto [g, regs] = both_spu(k_transfer_address, [&] {
            // The preset 0x1111 is what must remain when the address is refused; a stray write
            // would replace it.
            psx_write_half(k_spu + 0x1A4, 0x1111);
            cpu.gpr[4] = k.address;
        }, {0x1A4});
        EXPECT_EQ(g.cpu.gpr[2], k.written ? k.address : 0u);
        EXPECT_EQ(regs[0], k.written ? (k.address >> 3) & 0xFFFFu : 0x1111u);
        const std::vector<Call> call = {{k_writer, 0xD2, k.address, 0}};
        EXPECT_EQ(log_of(g), k.written ? call : std::vector<Call>{});
    }
}

// The mute handler acts on exactly 0 or 1, so the register change for 0x100 and 0x201 shows that
// the low byte was passed on and not the whole word. Other bytes skip the call and return 1.
TEST_F(SoundSettings, MuteRequestByTheLowByte) {
    struct Case {
        u32 request;
        u16 before, after;
        u32 v0;
        bool called;
    } const cases[] = {
        {0x100, 0x8000, 0xC000, 0, true},  // the low byte: 0
        {1, 0xC000, 0x8000, 1, true},
        {0x201, 0xC000, 0x8000, 1, true},
        {0xFF, 0x8000, 0x8000, 1, false},  // -1
        {2, 0x8000, 0x8000, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.request);
        const auto [g, regs] = both_spu(k_mute_request, [&] {
            psx_write_half(k_ctrl, k.before);
            cpu.gpr[4] = k.request;
        }, {0x1AA});
        EXPECT_EQ(regs[0], k.after);
        EXPECT_EQ(g.cpu.gpr[2], k.v0);
        EXPECT_EQ(log_of(g).size(), k.called ? 1u : 0u);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

// ---- Volume settings ----

TEST_F(SoundSettings, InputVolumesClampTheUpperBoundOnly) {
    // Volumes are signed halfwords, cut to 127 above and multiplied by 258: 127 gives 0x7FFE, 64
    // gives 0x4080 and 200 counts as 127. Negative values are not clamped, so -1 gives 0xFEFE. The
    // low byte of the selector picks the CD pair (mask 0xC0) or the external pair (mask 0xC00).
    struct Case {
        u32 selector, left, right;
        Call record;  // mask, main pair, CD pair, external pair
        u16 cd_left, cd_right, ext_left, ext_right;
    } const cases[] = {
        {0, 127, 64, {0xC0u, 0x5A5A5A5Au, 0x40807FFEu, 0x5A5A5A5Au}, 0x7FFE, 0x4080, 0x1111, 0x1111},
        {0, 0xFFFFFFFFu, 0x10080u, {0xC0u, 0x5A5A5A5Au, 0x7FFEFEFEu, 0x5A5A5A5Au}, 0xFEFE, 0x7FFE, 0x1111, 0x1111},
        {1, 200, 0, {0xC00u, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x00007FFEu}, 0x1111, 0x1111, 0x7FFE, 0},
        {0x101, 128, 0xFF80u, {0xC00u, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x7F007FFEu}, 0x1111, 0x1111, 0x7FFE, 0x7F00},  // -128 x 258 wraps
        // no field written, not even the mask: the writer sees the stack as it was (mask 0: all)
        {2, 1, 1, {0, 0x5A5A5A5Au, 0x5A5A5A5Au, 0x5A5A5A5Au}, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.selector << " " << k.left << " " << k.right);
        const auto [g, regs] = both_spu(k_input_volume, [&] {
            // Filling the future frame with a pattern makes every field the routine leaves alone
            // show up as 0x5A5A in the log.
            for (u32 a = k_record; a < k_record + 40; a += 4) psx_write_word(a, 0x5A5A5A5Au);
            // The mask starts at zero so that selector 2, which writes no mask, makes the
            // attribute writer take all fields and copy 0x5A5A into the registers.
            psx_write_word(k_record, 0);
            for (u32 off : {0x1B0u, 0x1B2u, 0x1B4u, 0x1B6u}) psx_write_half(k_spu + off, 0x1111);
            cpu.gpr[4] = k.selector;
            cpu.gpr[5] = k.left;
            cpu.gpr[6] = k.right;
        }, {0x1B0, 0x1B2, 0x1B4, 0x1B6});
        EXPECT_EQ(log_of(g), std::vector<Call>{k.record});
        EXPECT_EQ(regs, (std::vector<u16>{k.cd_left, k.cd_right, k.ext_left, k.ext_right}));
        EXPECT_EQ(g.cpu.gpr[2], 0x2222u);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
}

// 127 * 129 = 0x3FFF and -128 * 129 = -16512, which is 0xBF80 as a halfword. The log shows the
// record before the writer cuts bit 15, the registers show 0x3F80 after it.
TEST_F(SoundSettings, MainVolumeScaledBy129) {
    const auto [g, regs] = both_spu(k_main_volume, [&] {
        for (u32 a = k_record; a < k_record + 40; a += 4) psx_write_word(a, 0x5A5A5A5Au);
        cpu.gpr[4] = 127;
        cpu.gpr[5] = 0xFFFFFF80u;  // -128
    }, {0x180, 0x182});
    EXPECT_EQ(log_of(g), (std::vector<Call>{{3, 0xBF803FFFu, 0x5A5A5A5Au, 0x5A5A5A5Au}}));
    EXPECT_EQ(regs, (std::vector<u16>{0x3FFF, 0x3F80}));
    EXPECT_EQ(g.cpu.gpr[2], 0x2222u);
    EXPECT_EQ(word(g, k_sp - 64 + 56), game_test::GameTest::k_return) << "ra in the frame";
}

// The voice number is taken from the low half, so 0x10005 means voice 5, while 24 and 0xFFFF are
// refused with -1. Accepted volumes are multiplied by 129: 1 gives 129 and 2 gives 258.
TEST_F(SoundSettings, VoiceVolumePairAndItsFlags) {
    struct Case {
        u32 voice;
        i32 v0;
        u32 v;  // the voice written, or 24 for none
    } const cases[] = {{23, 0, 23}, {0x10005u, 0, 5}, {24, -1, 24}, {0xFFFF, -1, 24}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.voice);
        const Snapshot g = both(k_voice_volume, [&] {
            // The preset 0x40 shows that the two low flag bits are added to the byte and do not
            // replace it: 0x40 becomes 0x43.
            for (u32 v = 0; v < 24; ++v) psx_write_byte(k_voice_flags + v, 0x40);
            cpu.gpr[4] = k.voice;
            cpu.gpr[5] = 1;
            cpu.gpr[6] = 0x10002u;  // the low half counts
        });
        EXPECT_EQ(static_cast<i32>(g.cpu.gpr[2]), k.v0);
        // All 24 voices are checked, 16 table bytes apart, so a write to a neighbour fails too.
        // With k.v = 24 no voice matches and the whole table must be untouched.
        for (u32 v = 0; v < 24; ++v) {
            const bool mine = v == k.v;
            EXPECT_EQ(half(g, k_voice_table + 16 * v), mine ? 129u : 0u) << v;
            EXPECT_EQ(half(g, k_voice_table + 16 * v + 2), mine ? 258u : 0u) << v;
            EXPECT_EQ(byte(g, k_voice_flags + v), mine ? 0x43u : 0x40u) << v;
        }
    }
}

TEST_F(SoundSettings, VolumeSwitchOnAndOff) {
    // The value after the switch is preset to show that just one halfword is written.
    const Snapshot on = both(k_switch_on, [&] { psx_write_half(k_volume_switch + 2, 0x7777); });
    EXPECT_EQ(half(on, k_volume_switch), 1u);
    EXPECT_EQ(half(on, k_volume_switch + 2), 0x7777u);
    EXPECT_EQ(on.cpu.gpr[2], 1u);
    // Switching off leaves v0 alone, unlike switching on, which returns 1; the preset 0x5555 makes
    // that visible.
    const Snapshot off = both(k_switch_off, [&] {
        psx_write_half(k_volume_switch, 1);
        cpu.gpr[2] = 0x5555u;
    });
    EXPECT_EQ(half(off, k_volume_switch), 0u);
    EXPECT_EQ(off.cpu.gpr[2], 0x5555u);
}

}  // namespace

}  // namespace game_sound_settings_test
