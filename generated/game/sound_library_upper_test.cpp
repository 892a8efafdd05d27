// The sound library's upper half: the input volume query and the reverb output volume request,
// the bank slot and reverb wrappers, the tick rate selection, the tick timer with its handlers,
// the voice attribute read-back and set-and-key-on, the sound RAM fill, the input switches and
// the bank lookup and release. Each routine runs generated and interpreted from one snapshot on
// the machine's SPU, DMA controller and root counters, the routines it calls as they are; only
// the kernel's calls (critical sections, event waits) and the service table's routines are
// stood in, each logging what it was handed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"

namespace game_sound_library_upper_test {

namespace {

using game_test::Snapshot;

// Entry addresses handed to both_hw as the start of a run. k_up_scale is the exception: its 13
// words lie directly before k_up_request and fall through into it, so one test steps them by hand
// and starts the measured run at the request.
constexpr u32 k_up_query = 0x80020BFCu, k_up_scale = 0x80020F7Cu, k_up_request = 0x80020FB0u;
constexpr u32 k_up_transfer = 0x800213D8u, k_up_wait = 0x80021498u, k_up_reverb_on = 0x800214C8u;
constexpr u32 k_up_reverb_mode = 0x800214E8u, k_up_open = 0x80021588u, k_up_place = 0x800215BCu;
constexpr u32 k_up_rate = 0x80021628u, k_up_install = 0x80021778u, k_up_install0 = 0x800219A8u;
constexpr u32 k_up_vblank = 0x800219C8u, k_up_half = 0x80021A14u, k_up_reverb_off = 0x80021A68u;
constexpr u32 k_up_lookup = 0x80021A88u, k_up_fill = 0x80021AD8u, k_up_key_on = 0x80021C38u;
constexpr u32 k_up_start = 0x80021C68u, k_up_release = 0x80021C88u, k_up_remove = 0x80021D38u;
constexpr u32 k_up_read_back = 0x80021DE8u, k_up_switches = 0x800221D8u;

// Calls that leave the game text: the kernel's, and the service table's routines.
constexpr u32 k_up_enter = 0x8001C7F8u, k_up_leave = 0x8001C5A8u, k_up_install_handler = 0x8001E318u;
constexpr u32 k_up_register = 0x8001E378u, k_up_event_wait = 0x8002B5A0u, k_up_test_event = 0x800239B0u;
constexpr u32 k_up_startup = 0x800231B0u, k_up_reverb_clear = 0x80022F70u;

// Words.
constexpr u32 k_up_states = 0x800CC178u, k_up_count = 0x800CC18Cu, k_up_sizes = 0x800CC194u, k_up_areas = 0x800CC1D4u;
// The request record is laid out as a mask word at +0, a mode word at +4 and the left and right
// volume halfwords at +8 and +10. The reverb and volume tests plant values in it and read them
// back by these offsets.
constexpr u32 k_up_request_record = 0x800CC148u, k_up_busy = 0x80031970u, k_up_reverb_state = 0x800319E0u;
constexpr u32 k_up_tick = 0x800315DCu, k_up_hold = 0x800315E0u, k_up_routine_word = 0x800315E4u;
// k_up_registered, k_up_half_rate and k_up_source are three adjacent bytes, so they need byte
// writes: a halfword or word store to one of them would change its neighbour. k_up_previous,
// k_up_phase and the words above are full words.
constexpr u32 k_up_previous = 0x800315E8u, k_up_registered = 0x800315ECu, k_up_half_rate = 0x800315EDu;
constexpr u32 k_up_source = 0x800315EEu, k_up_phase = 0x800315F0u, k_up_tick_rate = 0x800CB504u;
constexpr u32 k_up_standard = 0x80035C0Cu, k_up_reg_base = 0x8003193Cu, k_up_shift = 0x80031964u;
constexpr u32 k_up_xfer_addr = 0x80031954u, k_up_xfer_mode = 0x80031958u, k_up_callback = 0x80031974u;
constexpr u32 k_up_event = 0x800319D4u, k_up_fill_block = 0x80036A0Cu, k_up_notes = 0x80031A08u;
constexpr u32 k_up_alloc_table = 0x80036F64u, k_up_alloc_count = 0x80036F5Cu;

// k_up_spu is the real SPU register block, while k_up_fake_regs is plain RAM. Pointing
// k_up_reg_base at the RAM lets a test plant register values and read them back exactly; pointing
// it at the SPU shows what the device itself receives.
constexpr u32 k_up_spu = 0x1F801C00u, k_up_fake_regs = 0x80180000u, k_up_record = 0x80120000u;
constexpr u32 k_up_tick_routine = 0x80100000u, k_up_old_handler = 0x80100100u;  // stand-ins
constexpr u32 k_up_counter2_target = 0x1F801128u, k_up_counter2_mode = 0x1F801124u;

class SoundUpper : public game_test::GameTest {
protected:
    // Set in the constructor because gtest constructs the fixture before it calls SetUp, so the
    // flag is already in place when the base class's SetUp runs.
    SoundUpper() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // Device state kept next to the CPU and RAM snapshot. It has to be copied out after a pass,
    // since the next pass resets the SPU, the DMA controller and the counters.
    struct HwRun {
        Snapshot s;
        std::vector<u8> sound_ram;
        u16 control = 0, reverb_left = 0, reverb_right = 0;
        u32 target2 = 0;
        std::vector<std::vector<u32>> logged;
    };
    // Both ways, the SPU, DMA and root counters reset before each; what the devices hold
    // afterwards and the stand-ins' logs must agree. Returns the generated run.
    HwRun both_hw(u32 start, const std::function<void()>& setup) {
        HwRun r[2];
        for (int way = 0; way < 2; ++way) {
            // The order matters: the devices are reset first so that setup can write their
            // registers and keep the result. Setup runs twice, once per pass, so anything it
            // captures outside emulated memory, such as a counter or a vector, must be reset
            // inside it or the second pass starts from what the first one left.
            fresh([&] {
                spu_init();
                dma_init();
                timers_init();
                // DPCR gives a channel four bits at 4 times its number, so channel 4, the SPU's,
                // sits at bits 16 to 19. The value 0xB there is the enable bit (8) plus priority
                // 3.
                dma_write(DMA_REG_DPCR, 0x000B0000u);  // channel 4 on
                log_.clear();
                setup();
            });
            // Way 0 is the generated code and way 1 the interpreter. The interpreter goes last, so
            // a test that calls spu_read or timers_read after both_hw sees the devices as the
            // interpreted run left them, while the returned HwRun holds the generated run's
            // values.
            r[way].s = run(way == 0, start);
            r[way].sound_ram.assign(spu_get_ram(), spu_get_ram() + spu_get_ram_bytes());
            r[way].control = spu_read(k_up_spu + 0x1AA);
            r[way].reverb_left = spu_read(k_up_spu + 0x184);
            r[way].reverb_right = spu_read(k_up_spu + 0x186);
            r[way].target2 = timers_read(k_up_counter2_target);
            r[way].logged = log_;
        }
        expect_same(r[0].s, r[1].s);
        EXPECT_TRUE(r[0].sound_ram == r[1].sound_ram) << "sound RAM";
        EXPECT_EQ(r[0].control, r[1].control) << "SPU control";
        EXPECT_EQ(r[0].reverb_left, r[1].reverb_left);
        EXPECT_EQ(r[0].reverb_right, r[1].reverb_right);
        EXPECT_EQ(r[0].target2, r[1].target2) << "counter 2 target";
        EXPECT_EQ(r[0].logged, r[1].logged) << "stand-in arguments";
        return r[0];
    }
    // A stand-in that logs its address and the registers named, and answers `v0`.
    void logging_stand_in(u32 address, std::vector<int> regs, std::function<u32(CPUState&)> answer = {}) {
        // The closure outlives this call, so the address, register list and answer are captured by
        // value. Arguments are logged before the answer runs: an answer that changes a register,
        // as the old handler's does with a0, leaves its own log entry intact. Without an answer,
        // v0 stays as the caller had it.
        stand_in(address, [this, address, regs, answer](CPUState& c) {
            std::vector<u32> e{address};
            for (int r : regs) e.push_back(c.gpr[r]);
            log_.push_back(e);
            if (answer) c.gpr[2] = answer(c);
        });
    }
    // Reads from the snapshot, not from live memory, so the value belongs to the run that was
    // returned. The mask turns a 0x80xxxxxx address into an index into the RAM copy.
    static u16 half(const Snapshot& s, u32 address) {
        u16 v;
        std::memcpy(&v, s.ram.data() + (address & g_psx_ram_mask), 2);
        return v;
    }
    static u8 byte(const Snapshot& s, u32 address) { return s.ram[address & g_psx_ram_mask]; }
    std::vector<std::vector<u32>> log_;
};

// ---- The input volume query and the reverb output volume request ----

TEST_F(SoundUpper, InputVolumeQueryDividesBy258) {
    struct Case {
        u32 selector;
        u16 left, right;        // the register pair the selector names
        u32 stored_left, stored_right, v0;
        bool stores;
    };
    const Case cases[] = {
        {0, 0x8000, 0x7FFF, 0xFF81, 127, 127, true},  // -127 and 127
        {0x100, 258, 257, 1, 0, 0, true},             // the low byte: selector 0
        {1, 0xFEFE, 516, 0xFFFF, 2, 2, true},         // -258 gives -1; the external pair
        {0xFF, 0x7FFF, 0x7FFF, 0xEEEE, 0xEEEE, 1, false},
        {2, 0x7FFF, 0x7FFF, 0xEEEE, 0xEEEE, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const u32 offset = (c.selector & 0xFF) == 1 ? 0x1B4 : 0x1B0;
        const HwRun r = both_hw(k_up_query, [&] {
            // The library's register base turned to RAM: the read-back copies what is there.
            psx_write_word(k_up_reg_base, k_up_fake_regs);
            // Four different values, so that reading the wrong pair or swapping its halves shows
            // up: divided by 258 they would give 16, 33, 50 and 67, none of which a case expects.
            // The case's own pair then overwrites two of them, so these writes must come first.
            psx_write_half(k_up_fake_regs + 0x1B0, 0x1111);
            psx_write_half(k_up_fake_regs + 0x1B2, 0x2222);
            psx_write_half(k_up_fake_regs + 0x1B4, 0x3333);
            psx_write_half(k_up_fake_regs + 0x1B6, 0x4444);
            psx_write_half(k_up_fake_regs + offset, c.left);
            psx_write_half(k_up_fake_regs + offset + 2, c.right);
            psx_write_word(k_up_record, 0xEEEEEEEEu);
            cpu.gpr[4] = c.selector;
            cpu.gpr[5] = k_up_record;
        });
        EXPECT_EQ(half(r.s, k_up_record), c.stored_left);
        EXPECT_EQ(half(r.s, k_up_record + 2), c.stored_right);
        // On success v0 carries the right-hand quotient, sign-extended from the stored halfword.
        // With no matching selector it is 1 and the 0xEEEE sentinel stays in the record.
        EXPECT_EQ(r.s.cpu.gpr[2], c.stores ? u32(int32_t(int16_t(c.stored_right))) : 1u);
        // Registers 16 and up are callee-saved on MIPS. A run starts with register n holding
        // 0x00100000 + 0x100 * n, so register 16 must come back as 0x00101000; a missed save or
        // restore would break this.
        for (u32 n : {16u, 17u}) EXPECT_EQ(r.s.cpu.gpr[n], 0x00100000u + 0x100u * n);
    }
}

// The entry takes half-finished arithmetic in t0, v1, hi and a2, as the scaling words leave it.
// Those words turn a volume of up to 127 into the SPU's range as volume * 32767 / 127: 127 gives
// 0x7FFF, -127 gives 0x8001, and 32 gives 1048544 / 127 = 8256, truncated.
TEST_F(SoundUpper, ReverbVolumeRequestAlwaysAsksForBothVolumes) {
    struct Case {
        const char* what;
        bool scaled;            // run the scaling words before it (interpreted), from a0, a1
        // When scaled is set, t0 and v1 hold the left and right volumes that go into a0 and a1,
        // and hi and a2 are not used.
        u32 t0, v1, hi, a2;
        u16 left, right;
    };
    const Case cases[] = {
        {"the quotients as given", false, 0, 64, 0, u32(-64), 1, 0},
        {"full left, full right negative", true, 127, u32(-127), 0, 0, 0x7FFF, 0x8001},
        {"a quarter each", true, 32, 32, 0, 0, 8256, 8256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwRun r = both_hw(k_up_request, [&] {
            psx_write_word(k_up_request_record, 1);      // what the mode request left
            psx_write_word(k_up_request_record + 4, 5);
            if (c.scaled) {
                cpu.gpr[4] = c.t0;
                cpu.gpr[5] = c.v1;
                // The words before the function: the interpreter's, as on the machine.
                u32 pc = k_up_scale, loads = 0;
                // Masking the text address leaves its physical range. The span covers the game
                // text only while the scaling words are stepped and is emptied again before the
                // run under test begins.
                dirty_ram_span_set(game_test::k_text & 0x1FFFFFFFu, (game_test::k_text & 0x1FFFFFFFu) + game_test::k_text_size);
                while (pc != k_up_request) dazedude_test::interpret_step(cpu, pc, loads);
                dirty_ram_span_set(0, 0);
                // A MIPS load takes effect one instruction late, so a load still pending after the
                // last stepped word has to be settled into the registers before they serve as the
                // starting state of the run.
                dirty_ram_ld_delay_flush(cpu.gpr);
            } else {
                cpu.gpr[8] = c.t0;
                cpu.gpr[3] = c.v1;
                cpu.hi = c.hi;
                cpu.gpr[6] = c.a2;
            }
        });
        // The earlier mask of 1 selected the mode and is replaced, not added to: 6 is bits 1 and
        // 2, left and right volume. A result of 7 would make the setter act on the stale mode 5 as
        // well.
        EXPECT_EQ(word(r.s, k_up_request_record), 6u) << "the mask";
        EXPECT_EQ(word(r.s, k_up_request_record + 4), 5u) << "the mode is not written";
        EXPECT_EQ(half(r.s, k_up_request_record + 8), c.left);
        EXPECT_EQ(half(r.s, k_up_request_record + 10), c.right);
        EXPECT_EQ(r.reverb_left, c.left) << "the setter wrote the left output volume";
        EXPECT_EQ(r.reverb_right, c.right);
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    }
}

// ---- Reverb wrappers ----

TEST_F(SoundUpper, ReverbModeSetsTheFlagForANegativeModeAndSwitchesOffForZero) {
    struct Case {
        u32 a0, mode, v0;
        bool written;
    };
    const Case cases[] = {
        {u32(-3), 0x103, 3, true}, {3, 3, 3, true},        {0, 0, 0, true},          {0x8000, 0, u32(-1), false},
        {10, 0, u32(-1), false},   {u32(-9), 0x109, 9, true}, {0x10005, 5, 5, true}, {0xFFF6, 0, u32(-1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a0);
        const HwRun r = both_hw(k_up_reverb_mode, [&] {
            logging_stand_in(k_up_reverb_clear, {4}, [](CPUState&) { return 0u; });
            // 0x77 is neither a mask nor a mode that a case expects, so finding it afterwards
            // proves that a refused mode wrote nothing to the record.
            psx_write_word(k_up_request_record, 0x77);
            psx_write_word(k_up_request_record + 4, 0x77);
            psx_write_word(k_up_reverb_state, 1);  // reverb on
            // Bit 7 of the control register is the reverb master enable; 0xC000 keeps the SPU
            // enabled and unmuted. Word and register both start as on, so the switch-off for mode
            // 0 is visible in each.
            spu_write(k_up_spu + 0x1AA, 0xC080);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(word(r.s, k_up_request_record), c.written ? 1u : 0x77u) << "mask";
        EXPECT_EQ(word(r.s, k_up_request_record + 4), c.written ? c.mode : 0x77u) << "mode";
        if (c.written) { EXPECT_EQ(word(r.s, 0x800319F0u), c.mode & 0xFFu) << "the setter took the mode"; }
        // The written flag is needed here because refused cases also carry mode 0 in the table,
        // and they must leave reverb on.
        const bool off = c.written && c.mode == 0;
        EXPECT_EQ(word(r.s, k_up_reverb_state), off ? 0u : 1u) << "only mode 0 switches reverb off first";
        EXPECT_EQ((r.control & 0x80) != 0, !off);
        EXPECT_EQ(r.logged.size(), (c.mode & 0x100) ? 1u : 0u) << "the work area cleared for the flag";
    }
}

// Both wrappers return the state word after the change, 1 for on and 0 for off, and the hardware
// bit has to agree with it. The off half first turns reverb on by hand, in the word and in the
// register, because the SPU was reset and there would be nothing to clear.
TEST_F(SoundUpper, ReverbOnAndOffReturnTheEnableWord) {
    HwRun r = both_hw(k_up_reverb_on, [&] { psx_write_word(0x800319E4u, 1); });
    EXPECT_EQ(r.s.cpu.gpr[2], 1u);
    EXPECT_EQ(word(r.s, k_up_reverb_state), 1u);
    EXPECT_NE(r.control & 0x80, 0);
    r = both_hw(k_up_reverb_off, [&] {
        psx_write_word(k_up_reverb_state, 1);
        spu_write(k_up_spu + 0x1AA, 0xC080);
    });
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(word(r.s, k_up_reverb_state), 0u);
    EXPECT_EQ(r.control & 0x80, 0);
}

// ---- Bank slots ----

TEST_F(SoundUpper, BankTransferChecksTheSlotAndMarksItInUseAtOnce) {
    constexpr u32 k_up_body = 0x80110000u;
    struct Case {
        const char* what;
        u32 a1, slot;
        u8 state;
        u32 area;
        u32 v0;
    };
    const Case cases[] = {
        {"slot 16 passes the range test", 16, 16, 2, 0x2000, 16},
        {"0x10003 is slot 3", 0x10003, 3, 2, 0x3000, 3},
        {"slot 17 is refused", 17, 17, 2, 0x2000, u32(-1)},
        {"a slot in use is refused", 5, 5, 1, 0x2000, u32(-1)},
        {"an address outside sound RAM is refused", 4, 4, 2, 0x100, u32(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwRun r = both_hw(k_up_transfer, [&] {
            // A shift of 3 means transfer addresses are held in units of 8 bytes: area 0x2000
            // becomes 0x400.
            psx_write_word(k_up_shift, 3);
            psx_write_word(k_up_busy, 1);
            // Because 5 is odd, i * 5 + 1 takes 256 different values over the 256 bytes, so a body
            // copied with an offset or from the wrong place cannot match.
            for (u32 i = 0; i < 256; ++i) psx_write_byte(k_up_body + i, u8(i * 5 + 1));
            psx_write_byte(k_up_states + c.slot, c.state);
            psx_write_word(k_up_areas + 4 * c.slot, c.area);
            // For slot 16 this address is 0x800CC194 + 64 = 0x800CC1D4, which is also the area
            // word of slot 0. The case does not use slot 0, so the two meanings do not clash here;
            // a new case that combines both slots would have to allow for it.
            psx_write_word(k_up_sizes + 4 * c.slot, 256);
            cpu.gpr[4] = k_up_body;
            cpu.gpr[5] = c.a1;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        const bool ok = c.v0 != u32(-1);
        EXPECT_EQ(byte(r.s, k_up_states + c.slot), ok ? 1 : c.state);
        // 0 while a transfer runs (no completion routine: the write says so); the failure's
        // state call with 0 stores 1, idle.
        EXPECT_EQ(word(r.s, k_up_busy), ok ? 0u : 1u);
        if (ok) {
            EXPECT_EQ(std::memcmp(r.sound_ram.data() + c.area, r.s.ram.data() + (k_up_body & g_psx_ram_mask), 256), 0)
                << "the body in sound RAM";
        }
        for (u32 n = 16; n <= 19; ++n) EXPECT_EQ(r.s.cpu.gpr[n], 0x00100000u + 0x100u * n);
    }
}

// Only the low halfword of a0 is compared with 1, so 0x10001 waits as well. With 1 the routine
// keeps testing the event until the answer is not 0: the answers 0, 0, 1 make three tests. Other
// values test once and return that first answer, 0.
TEST_F(SoundUpper, TransferWaitRepeatsOnlyForFlagOne) {
    struct Case {
        u32 a0;
        u32 tests, v0;
    };
    // The event test answers 0, 0, then 1.
    for (const Case c : {Case{1, 3, 1}, Case{0x10001, 3, 1}, Case{0, 1, 0}, Case{2, 1, 0}, Case{0xFFFF, 1, 0}}) {
        SCOPED_TRACE(c.a0);
        u32 n = 0;
        const HwRun r = both_hw(k_up_wait, [&] {
            n = 0;
            logging_stand_in(k_up_test_event, {4}, [&n](CPUState&) { return ++n >= 3 ? 1u : 0u; });
            psx_write_word(k_up_event, 0xF1000004u);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(r.logged.size(), c.tests);
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(word(r.s, k_up_busy), c.v0) << "1 once the transfer has ended";
    }
}

// A sound-bank header in RAM (the header open's checks): magic, version 5, two programs, four
// waveforms.
void upper_write_bank_header(u32 at) {
    psx_write_word(at, 0x56414270u);
    psx_write_word(at + 4, 5);
    psx_write_half(at + 0x12, 2);
    psx_write_byte(at + 0x16, 3);
    for (u32 k = 0; k < 128; ++k) psx_write_byte(at + 0x20 + 16 * k, k % 2 ? 0 : 3);
    // The waveform size table follows 0x20 bytes of header, 128 program entries of 16 bytes and
    // one 512-byte tone block per program. With two programs that is 0x20 + 0x800 + 0x400 = 0xC20.
    // The 2 here must match the program count written at +0x12.
    const u32 z = at + 0x20 + 16 * 128 + 512 * 2;
    // The four sizes add up to 0x68, which is less than the 0x100 offered in the no-room case
    // below, so the refusal there depends on the routine counting them in units larger than a
    // byte.
    const u16 sizes[] = {0x10, 0x20, 0x30, 0x08};
    for (u32 k = 0; k < 4; ++k) psx_write_half(z + 2 * k, sizes[k]);
}

// Opening counts the slot in first and then asks the placing routine for room. If that fails, the
// placing routine frees the slot and counts it out again, so a count of 0 goes to 1 and back to 0.
// On success the count rises by one, from 2 to 3, and the slot waits in state 2.
TEST_F(SoundUpper, BankOpenPlacesTheBodyOrFreesTheSlot) {
    constexpr u32 k_up_header = 0x80110000u, k_up_table = 0x800CC248u;
    struct Case {
        const char* what;
        u32 room;        // the free block the allocation table offers
        u32 count;
        u32 v0;
    };
    for (const Case c : {Case{"placed", 0x7E7F0u, 2, 0}, Case{"no room: the slot is freed again", 0x100u, 0, u32(-1)}}) {
        SCOPED_TRACE(c.what);
        const HwRun r = both_hw(k_up_open, [&] {
            psx_write_word(k_up_shift, 3);
            psx_write_word(0x8003196Cu, 7);
            psx_write_word(k_up_busy, 1);
            psx_write_half(k_up_count, u16(c.count));
            upper_write_bank_header(k_up_header);
            // The allocation table as the initialisation leaves it, one block already out.
            psx_write_word(k_up_alloc_table, k_up_table);
            psx_write_word(k_up_alloc_count, 32);
            psx_write_word(0x80036F60u, 1);
            // The table holds pairs of address and size. The block in use starts at 0x1010 and is
            // 0x800 long, so the free one starts at 0x1810; bit 30 in 0x40001810 marks it as the
            // last entry. With room 0x7E7F0 it reaches exactly 0x80000, the end of the 512 KB of
            // sound RAM.
            psx_write_word(k_up_table, 0x1010);
            psx_write_word(k_up_table + 4, 0x800);
            psx_write_word(k_up_table + 8, 0x40001810u);
            psx_write_word(k_up_table + 12, c.room);
            cpu.gpr[4] = k_up_header;
            cpu.gpr[5] = 0x1FFFF;  // -1 in the low half: the first free slot
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        if (c.v0 == 0) {
            EXPECT_EQ(byte(r.s, k_up_states), 2) << "header read, the body waits";
            EXPECT_EQ(half(r.s, k_up_count), c.count + 1);
            EXPECT_EQ(word(r.s, k_up_areas), 0x1810u);
        } else {
            EXPECT_EQ(byte(r.s, k_up_states), 0) << "free again";
            EXPECT_EQ(half(r.s, k_up_count), 0u) << "the open counted it in, the placing out";
            EXPECT_EQ(word(r.s, k_up_busy), 1u) << "the state call with 0: idle";
        }
    }
    // The placing routine alone counts a slot count of 0 down to 0xFFFF.
    const HwRun r = both_hw(k_up_place, [&] {
        psx_write_word(k_up_shift, 3);
        psx_write_half(k_up_count, 0);
        psx_write_byte(k_up_states + 5, 1);
        psx_write_word(k_up_alloc_table, k_up_table);
        psx_write_word(k_up_alloc_count, 32);
        psx_write_word(0x80036F60u, 1);
        psx_write_word(k_up_table, 0x1010);
        psx_write_word(k_up_table + 4, 0x800);
        psx_write_word(k_up_table + 8, 0x40001810u);
        psx_write_word(k_up_table + 12, 0x100);
        // A request of 0x1000 cannot fit in the 0x100 left, so the placing fails for slot 5, named
        // in a2. The count was never raised for it, since the open did not run, and the halfword
        // subtraction takes 0 to 0xFFFF.
        cpu.gpr[4] = 0x1000;
        cpu.gpr[5] = 0;
        cpu.gpr[6] = 5;
    });
    EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(byte(r.s, k_up_states + 5), 0);
    EXPECT_EQ(half(r.s, k_up_count), 0xFFFFu);
}

// ---- Tick rate ----

TEST_F(SoundUpper, TickRateSelection) {
    struct Case {
        u32 a0, standard;
        u32 hold, mode, rate, v0, v1;
    };
    const Case cases[] = {
        {0x1003, 0, 1, 3, 120, 120, 3},
        {0x1078, 0, 1, 0x78, 120, 0, 0x78},
        {0x2005, 0, 0, 0x2005, 0x2005, 0, 0x2005},
        {0x80000000u, 0, 0, 0x80000000u, 60, 60, 0x80000000u},
        {0xFFFFFFFFu, 0, 1, 0xFFF, 0xFFF, 0, 0xFFF},
        {0, 1, 0, 5, 50, 5, 50},
        {0, 0, 0, 50, 50, 5, 50},
        {1, 0, 0, 5, 60, 5, 1},
        {1, 1, 0, 60, 60, 60, 1},
        {2, 0, 0, 2, 240, 240, 2},
        {4, 1, 0, 4, 50, 50, 4},
        {4, 2, 0, 4, 60, 60, 4},
        {5, 0, 0, 5, 60, 60, 5},
        {5, 1, 0, 5, 50, 50, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a0 << " standard " << c.standard);
        const HwRun r = both_hw(k_up_rate, [&] {
            psx_write_word(k_up_standard, c.standard);
            // Neither 0x5555 nor 7 is an expected result, so a path that forgot to write the mode
            // or the hold word would be caught.
            psx_write_word(k_up_tick, 0x5555);
            psx_write_word(k_up_hold, 7);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(word(r.s, k_up_hold), c.hold);
        EXPECT_EQ(word(r.s, k_up_tick), c.mode);
        EXPECT_EQ(word(r.s, k_up_tick_rate), c.rate);
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(r.s.cpu.gpr[3], c.v1);
        EXPECT_EQ(r.s.cpu.gpr[4], c.standard);
    }
}

// ---- Tick timer ----

class SoundUpperTick : public SoundUpper {
protected:
    HwRun tick(u32 entry, const std::function<void()>& more) {
        return both_hw(entry, [&] {
            logging_stand_in(k_up_enter, {}, [](CPUState&) { return 0u; });
            logging_stand_in(k_up_leave, {}, [](CPUState&) { return 1u; });
            // Interrupt source 0 is the vertical blank. Answering with an old handler there gives
            // the chain something to save and call; other sources report that nothing was
            // installed.
            logging_stand_in(k_up_install_handler, {4, 5}, [](CPUState& c) { return c.gpr[4] == 0 ? k_up_old_handler : 0u; });
            logging_stand_in(k_up_register, {4}, [](CPUState&) { return 1u; });
            logging_stand_in(k_up_tick_routine, {4, 5}, [](CPUState&) { return 0x71u; });
            logging_stand_in(k_up_old_handler, {4, 5}, [](CPUState& c) {
                c.gpr[4] = 0xA4;  // what the tick routine is handed next
                return 0x72u;
            });
            psx_write_word(k_up_routine_word, k_up_tick_routine);
            // What an earlier installation left: every field is rewritten.
            psx_write_byte(k_up_registered, 9);
            psx_write_byte(k_up_half_rate, 9);
            psx_write_word(k_up_previous, 0x1234);
            // A target that no case computes, so reading it back means the installation left
            // counter 2 alone.
            timers_write(k_up_counter2_target, 0x0BAD);
            more();
        });
    }
    using Log = std::vector<std::vector<u32>>;
};

// Counter 2 runs at the system clock / 8, 33868800 / 8 = 4233600 counts a second, so rate 240
// gives a target of 17640. The target has 16 bits, and rates below 70 are doubled and handled by
// the half-rate handler: 60 gives 4233600 / 120 = 35280, and 69 gives 4233600 / 138 = 30678. Rate
// 1 gives 2116800, whose low 16 bits are 19648. The hold word stops numeric rates, but modes 2, 3
// and 5 install regardless.
TEST_F(SoundUpperTick, InstallationByModeOnCounterTwoAndTheVerticalBlank) {
    struct Case {
        const char* what;
        u32 mode, hold, a0;
        u32 v0, target;
        u8 source, registered, half_rate;
        u32 previous;
        Log calls;
    };
    const u32 E = k_up_enter, L = k_up_leave, I = k_up_install_handler, R = k_up_register;
    const Case cases[] = {
        {"mode 0: nothing", 0, 0, 0, 0x7F, 0x0BAD, 0x7F, 0, 0, 0, {}},
        {"mode 2: 240 a second, held or not", 2, 1, 0, 1, 17640, 6, 0, 0, 0, {{E}, {I, 6, k_up_tick_routine}, {L}}},
        {"mode 3: 120 a second", 3, 1, 0, 1, 35280, 6, 0, 0, 0, {{E}, {I, 6, k_up_tick_routine}, {L}}},
        {"mode 5: registered", 5, 1, 0, 1, 0x0BAD, 0, 1, 0, 0, {{E}, {R, k_up_tick_routine}, {L}}},
        {"mode 5 with a0: the chain", 5, 1, 1, 1, 0x0BAD, 0, 0, 0, k_up_old_handler,
         {{E}, {I, 0, 0}, {I, 0, k_up_vblank}, {L}}},
        {"rate 60: half rate", 60, 0, 0, 1, 35280, 6, 0, 1, 0, {{E}, {I, 6, k_up_half}, {L}}},
        {"rate 70", 70, 0, 0, 1, 60480, 6, 0, 0, 0, {{E}, {I, 6, k_up_tick_routine}, {L}}},
        {"rate 69: truncated", 69, 0, 0, 1, 30678, 6, 0, 1, 0, {{E}, {I, 6, k_up_half}, {L}}},
        {"rate 1: the low 16 bits", 1, 0, 0, 1, 19648, 6, 0, 1, 0, {{E}, {I, 6, k_up_half}, {L}}},
        {"rate -100: a negative quotient", u32(-100), 0, 0, 1, 0xAD50, 6, 0, 1, 0, {{E}, {I, 6, k_up_half}, {L}}},
        {"rate 60 held", 60, 3, 0, 3, 0x0BAD, 6, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwRun r = tick(k_up_install, [&] {
            psx_write_word(k_up_tick, c.mode);
            psx_write_word(k_up_hold, c.hold);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(r.target2, c.target) << "counter 2's target";
        EXPECT_EQ(byte(r.s, k_up_source), c.source);
        EXPECT_EQ(byte(r.s, k_up_registered), c.registered);
        EXPECT_EQ(byte(r.s, k_up_half_rate), c.half_rate);
        EXPECT_EQ(word(r.s, k_up_previous), c.previous);
        EXPECT_EQ(r.logged, c.calls);
        // 0x258 is 0x200 for the clock / 8, 0x40 for repeating, 0x10 for the interrupt at the
        // target and 0x08 for the reset to 0 there. The mask of 0x3FF drops the status bits above
        // them, which change as the counter runs.
        if (c.target != 0x0BAD) { EXPECT_EQ(timers_read(k_up_counter2_mode) & 0x3FF, 0x258u) << "interrupt at the target, clock / 8"; }
    }
    const HwRun r = tick(k_up_install0, [&] { psx_write_word(k_up_tick, 5); });
    EXPECT_EQ(byte(r.s, k_up_registered), 1) << "the wrapper installs with a0 = 0";
}

// The source byte decides how to undo the installation: 6 removes the counter 2 handler, 0 is the
// vertical blank, and 0x7F means nothing is installed. For source 0 the registered byte tells the
// two forms apart: set, the callback is registered as 0; clear, the saved handler goes back in and
// its word is cleared. The saved word survives a counter 2 removal. While held, the half-rate byte
// keeps its 9 too.
TEST_F(SoundUpperTick, RemovalByWhatIsInstalled) {
    struct Case {
        const char* what;
        u32 hold;
        u8 source, registered;
        u32 previous;
        Log calls;
        u8 source_after, half_after, registered_after;
        u32 previous_after;
    };
    const u32 E = k_up_enter, L = k_up_leave, I = k_up_install_handler, R = k_up_register;
    const Case cases[] = {
        {"held: nothing at all", 1, 6, 0, 0x1234, {}, 6, 9, 0, 0x1234},
        {"nothing installed", 0, 0x7F, 0, 0x1234, {}, 0x7F, 0, 0, 0x1234},
        {"registered", 0, 0, 1, 0, {{E}, {R, 0}, {L}}, 0x7F, 0, 0, 0},
        {"counter 2", 0, 6, 0, 0x1234, {{E}, {I, 6, 0}, {L}}, 0x7F, 0, 0, 0x1234},
        {"the chain", 0, 0, 0, k_up_old_handler, {{E}, {I, 0, k_up_old_handler}, {L}}, 0x7F, 0, 0, 0},
        {"the chain with no handler before", 0, 0, 0, 0, {{E}, {I, 0, 0}, {L}}, 0x7F, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwRun r = tick(k_up_remove, [&] {
            psx_write_word(k_up_hold, c.hold);
            // These replace the leftovers that tick() planted, which works because this lambda
            // runs after them.
            psx_write_byte(k_up_source, c.source);
            psx_write_byte(k_up_registered, c.registered);
            psx_write_word(k_up_previous, c.previous);
        });
        EXPECT_EQ(r.s.cpu.gpr[2], 0x7Fu);
        EXPECT_EQ(r.logged, c.calls);
        EXPECT_EQ(byte(r.s, k_up_source), c.source_after);
        EXPECT_EQ(byte(r.s, k_up_half_rate), c.half_after);
        EXPECT_EQ(byte(r.s, k_up_registered), c.registered_after);
        EXPECT_EQ(word(r.s, k_up_previous), c.previous_after);
    }
}

// The half-rate handler flips the phase word on each interrupt: phase 0 becomes 1 without a tick
// and returns 1, phase 1 becomes 0 and calls the tick routine. At 120 interrupts a second this
// gives 60 ticks. The order of the chain matters too, since the tick routine inherits whatever the
// earlier handler left in the registers.
TEST_F(SoundUpperTick, HandlersChainAndSkipEverySecondInterrupt) {
    // The chain: the handler before gets the arguments as they came, the tick what it left.
    HwRun r = tick(k_up_vblank, [&] {
        psx_write_word(k_up_previous, k_up_old_handler);
        cpu.gpr[4] = 0xA1;
        cpu.gpr[5] = 0xA2;
    });
    EXPECT_EQ(r.logged, (Log{{k_up_old_handler, 0xA1, 0xA2}, {k_up_tick_routine, 0xA4, 0xA2}}));
    EXPECT_EQ(r.s.cpu.gpr[2], 0x71u);
    r = tick(k_up_vblank, [&] { psx_write_word(k_up_previous, 0); });
    EXPECT_EQ(r.logged.size(), 1u) << "no handler before: the tick alone";
    // Half rate: a phase of 0 skips, and the skipped interrupt sets it.
    r = tick(k_up_half, [&] { psx_write_word(k_up_phase, 0); });
    EXPECT_TRUE(r.logged.empty());
    EXPECT_EQ(r.s.cpu.gpr[2], 1u);
    EXPECT_EQ(word(r.s, k_up_phase), 1u);
    r = tick(k_up_half, [&] {
        psx_write_word(k_up_phase, 1);
        cpu.gpr[4] = 0xB1;
    });
    // 0x00100500 is the starting value of register 5, 0x00100000 + 0x100 * 5: the handler passes
    // a1 on without touching it.
    EXPECT_EQ(r.logged, (Log{{k_up_tick_routine, 0xB1, 0x00100500u}}));
    EXPECT_EQ(r.s.cpu.gpr[2], 0x71u);
    EXPECT_EQ(word(r.s, k_up_phase), 0u);
}

// ---- Voice attributes ----

TEST_F(SoundUpper, VoiceReadBackDecodesTheLowestVoice) {
    struct Case {
        const char* what;
        u32 mask;
        u16 left, right, e1, e2;
        u32 v0;
        u16 left_value, right_value, left_mode, right_mode;
        u32 attack, sustain, release;
        u16 attack_rate;
    };
    const Case cases[] = {
        {"fixed 0x3FFF, voice 0", 0x1, 0x3FFF, 0x4000, 0x8F1A, 0x2025, 0xA, 0x3FFF, 0xC000, 0, 0, 5, 1, 7, 0x0F},
        {"0x7FFF is -1; the lowest of several", 0xA, 0x7FFF, 0xE123, 0x7F00, 0xE000, 0, 0xFFFF, 0x123, 0, 7, 1, 1, 3, 0x3F},
        {"0xF123 is mode 7 too", 0x800000, 0xF123, 0x8456, 0x0000, 0xC000, 0, 0x123, 0x456, 7, 1, 1, 7, 3, 0},
        {"sustain 5 and 3", 0x10, 0x9000, 0xD001, 0x00F5, 0x8000, 5, 0, 1, 2, 6, 1, 5, 3, 0},
        {"sustain 3", 0x10, 0xA000, 0xB000, 0x0001, 0x4000, 1, 0, 0, 3, 4, 1, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Finds the lowest set bit the way the routine is expected to: 0xA gives voice 1 and
        // 0x800000 gives voice 23. The loop needs a mask with a bit set, so empty masks are tested
        // separately below.
        u32 v = 0;
        while (!(c.mask >> v & 1)) ++v;
        const HwRun r = both_hw(k_up_read_back, [&] {
            psx_write_word(k_up_reg_base, k_up_fake_regs);
            psx_write_word(k_up_shift, 3);
            const u32 regs = k_up_fake_regs + 16 * v;
            // Must come before the writes for voice v, which replace one of these. A read-back
            // that picked another voice would then report a left volume of 0x1111.
            for (u32 w = 0; w < 24; ++w) psx_write_half(k_up_fake_regs + 16 * w, 0x1111);  // other voices
            psx_write_half(regs + 0, c.left);
            psx_write_half(regs + 2, c.right);
            psx_write_half(regs + 4, 0x1000);   // pitch: the base note itself
            // Addresses are in units of 8 bytes, so 0x0200 here comes back as 0x1000 and the
            // repeat address 0x0300 as 0x1800.
            psx_write_half(regs + 6, 0x0200);   // start
            psx_write_half(regs + 8, c.e1);
            psx_write_half(regs + 0xA, c.e2);
            psx_write_half(regs + 0xC, 0x4321); // level
            psx_write_half(regs + 0xE, 0x0300); // repeat
            // The current volumes sit in a separate block from 0x200 on, four bytes a voice, left
            // then right, unlike the 16-byte stride of the registers above.
            psx_write_half(k_up_fake_regs + 0x200 + 4 * v, 0x0AAA);
            psx_write_half(k_up_fake_regs + 0x202 + 4 * v, 0x0BBB);
            psx_write_half(k_up_notes + 2 * v, 0x3C00);
            psx_write_word(k_up_record, c.mask);
            psx_write_word(k_up_record + 4, 0x99);
            cpu.gpr[4] = k_up_record;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        EXPECT_EQ(word(r.s, k_up_record), c.mask) << "the mask is kept";
        EXPECT_EQ(word(r.s, k_up_record + 4), 0x99u);
        EXPECT_EQ(half(r.s, k_up_record + 8), c.left_value);
        EXPECT_EQ(half(r.s, k_up_record + 0xA), c.right_value);
        EXPECT_EQ(half(r.s, k_up_record + 0xC), c.left_mode);
        EXPECT_EQ(half(r.s, k_up_record + 0xE), c.right_mode);
        EXPECT_EQ(half(r.s, k_up_record + 0x10), 0x0AAA);
        EXPECT_EQ(half(r.s, k_up_record + 0x12), 0x0BBB);
        EXPECT_EQ(half(r.s, k_up_record + 0x14), 0x1000);
        EXPECT_EQ(half(r.s, k_up_record + 0x16), 0x3C00) << "the pitch of the base note is the note";
        EXPECT_EQ(half(r.s, k_up_record + 0x18), 0x3C00);
        EXPECT_EQ(half(r.s, k_up_record + 0x1A), 0x4321);
        EXPECT_EQ(word(r.s, k_up_record + 0x1C), 0x1000u);
        EXPECT_EQ(word(r.s, k_up_record + 0x20), 0x1800u);
        EXPECT_EQ(word(r.s, k_up_record + 0x24), c.attack);
        EXPECT_EQ(word(r.s, k_up_record + 0x28), c.sustain);
        EXPECT_EQ(word(r.s, k_up_record + 0x2C), c.release);
        EXPECT_EQ(half(r.s, k_up_record + 0x30), c.attack_rate);
        EXPECT_EQ(half(r.s, k_up_record + 0x32), (c.e1 & 0xF0) >> 4);
        EXPECT_EQ(half(r.s, k_up_record + 0x34), (c.e2 >> 6) & 0x7F);
        EXPECT_EQ(half(r.s, k_up_record + 0x36), c.e2 & 0x1F);
        EXPECT_EQ(half(r.s, k_up_record + 0x38), c.e1 & 0xF);
        EXPECT_EQ(half(r.s, k_up_record + 0x3A), c.e1);
        EXPECT_EQ(half(r.s, k_up_record + 0x3C), c.e2);
    }
    // The SPU has 24 voices, so bits 24 and up name none of them. Such a mask behaves like 0: the
    // routine returns -1 and writes nothing to the record, as the 0xEE filling shows.
    for (const u32 mask : {0u, 0x01000000u, 0xFF000000u}) {
        SCOPED_TRACE(mask);
        const HwRun r = both_hw(k_up_read_back, [&] {
            psx_write_word(k_up_reg_base, k_up_fake_regs);
            psx_write_word(k_up_record, mask);
            for (u32 i = 4; i < 0x40; i += 4) psx_write_word(k_up_record + i, 0xEEEEEEEEu);
            cpu.gpr[4] = k_up_record;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFFu);
        for (u32 i = 4; i < 0x40; i += 4) EXPECT_EQ(word(r.s, k_up_record + i), 0xEEEEEEEEu) << "untouched";
    }
}

// The record's first word says which voices, here bits 0, 2 and 23, and the second which fields to
// apply: 3 is just the left and right volume. The attributes are set through the real register
// base so that the device can be read back.
TEST_F(SoundUpper, SetAndKeyOnKeysTheRecordsVoices) {
    const HwRun r = both_hw(k_up_key_on, [&] {
        psx_write_word(k_up_reg_base, k_up_spu);
        psx_write_word(k_up_shift, 3);
        psx_write_word(k_up_record, 0x00800005u);  // voices 0, 2 and 23
        psx_write_word(k_up_record + 4, 0x3);      // the two volumes
        psx_write_half(k_up_record + 8, 0x1234);
        psx_write_half(k_up_record + 0xA, 0x0567);
        cpu.gpr[4] = k_up_record;
    });
    // Read from the live device, so this is the interpreted run's result; the key-on word below
    // comes from the generated run's snapshot.
    EXPECT_EQ(spu_read(k_up_spu), 0x1234) << "the setter wrote voice 0";
    for (u32 v : {0u, 2u, 23u}) EXPECT_EQ(spu_read(k_up_spu + 16 * v + 2), 0x0567) << v;
    EXPECT_EQ(word(r.s, 0x800319D8u), 0x00800005u) << "the voices keyed on";
}

// ---- Sound RAM fill ----

struct UpperChunk {
    // One transfer as seen when the routine waits for its end: the sound address in units of 8
    // bytes, the size in bytes, and the transfer mode and completion callback in force at that
    // moment.
    u32 units, bytes, mode, callback;
    bool operator==(const UpperChunk&) const = default;
};

class SoundUpperFill : public SoundUpper {
protected:
    // Runs the fill and records its transfers. The event wait is the observation point: the
    // routine waits once after starting a chunk, so chunks_ gets one entry per chunk. It is
    // cleared in the setup, so it ends up holding the interpreted pass's chunks only.
    HwRun fill(u32 count, u32 start, const std::function<void()>& more = {}) {
        return both_hw(k_up_fill, [&] {
            chunks_.clear();
            // Paints sound RAM with 0xEE after the SPU reset, so bytes outside the filled range
            // can be told from written ones.
            std::memset(spu_get_ram(), 0xEE, spu_get_ram_bytes());
            psx_write_word(k_up_event, 0xF1000004u);
            psx_write_word(k_up_shift, 3);
            psx_write_half(k_up_xfer_addr, u16(start >> 3));
            stand_in(k_up_event_wait, [this](CPUState& c) {
                EXPECT_EQ(c.gpr[4], 0xF1000004u) << "the completion event";
                // The transfer's size as the transfer control left it in the DMA channel.
                const u32 bcr = dma_read(0x1F8010C4u);
                chunks_.push_back({psx_read_half(k_up_xfer_addr), (bcr & 0xFFFF) * (bcr >> 16) * 4,
                                   psx_read_word(k_up_xfer_mode), psx_read_word(k_up_callback)});
                c.gpr[2] = 1;
            });
            cpu.gpr[4] = count;
            if (more) more();
        });
    }
    std::vector<UpperChunk> chunks_;
};

// The return value is the number of bytes sent, not the number asked for: 1025 is sent as 1024 +
// 64 and returns 1088, and 100 returns 128. A caller must therefore have room for the rounding, as
// up to 63 bytes beyond the count are overwritten.
TEST_F(SoundUpperFill, ChunksOf1024TheLastRoundedUpTo64) {
    struct Case {
        u32 count, v0;
        std::vector<u32> sizes;
    };
    const Case cases[] = {
        {1024, 1024, {1024}}, {1025, 1088, {1024, 64}}, {100, 128, {128}}, {2048, 2048, {1024, 1024}}};
    const std::vector<u8> block(memory_get_ram_ptr() + (k_up_fill_block & g_psx_ram_mask),
                                memory_get_ram_ptr() + (k_up_fill_block & g_psx_ram_mask) + 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        constexpr u32 k_up_start_byte = 0x4000;
        const HwRun r = fill(c.count, k_up_start_byte);
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        ASSERT_EQ(chunks_.size(), c.sizes.size());
        for (size_t i = 0; i < chunks_.size(); ++i) {
            // The second chunk of a fill from 0x4000 starts at 0x4400, which is 0x880 in units of
            // 8 bytes.
            EXPECT_EQ(chunks_[i].units, (k_up_start_byte + 1024 * i) >> 3) << "1,024 bytes past the one before";
            EXPECT_EQ(chunks_[i].bytes, c.sizes[i]) << i;
        }
        // A chunk is sent from the start of the same 1,024-byte block, so a last chunk of 64 bytes
        // must equal the block's first 64 bytes.
        const std::vector<u8> source(r.s.ram.begin() + (k_up_fill_block & g_psx_ram_mask),
                                     r.s.ram.begin() + (k_up_fill_block & g_psx_ram_mask) + 1024);
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(std::memcmp(r.sound_ram.data() + k_up_start_byte + 1024 * i, source.data(), c.sizes[i]), 0)
                << "chunk " << i << " is the source block";
        EXPECT_EQ(r.sound_ram[k_up_start_byte + c.v0], 0xEE) << "nothing past the last chunk";
        EXPECT_EQ(r.sound_ram[k_up_start_byte - 1], 0xEE);
        for (u32 n = 16; n <= 22; ++n) EXPECT_EQ(r.s.cpu.gpr[n], 0x00100000u + 0x100u * n);
    }
    (void)block;
}

// While the chunks run the callback is 0 and mode 1 is replaced by 0, though mode 2 stays as it
// is; the caller's values are back afterwards. The count of 1500 splits into 1024 and 476, rounded
// up to 512, so the second chunk shows that the values stay held aside between transfers.
TEST_F(SoundUpperFill, ModeAndCallbackAreHeldAsideAndRestored) {
    struct Case {
        u32 mode, callback, mode_during;
    };
    for (const Case& c : {Case{1, 0x80100000u, 0}, Case{2, 0, 2}, Case{0, 0x80100000u, 0}}) {
        SCOPED_TRACE(c.mode);
        const HwRun r = fill(1500, 0x2000, [&] {
            psx_write_word(k_up_xfer_mode, c.mode);
            psx_write_word(k_up_callback, c.callback);
        });
        ASSERT_EQ(chunks_.size(), 2u);
        for (const UpperChunk& k : chunks_) {
            EXPECT_EQ(k.mode, c.mode_during);
            EXPECT_EQ(k.callback, 0u);
        }
        EXPECT_EQ(word(r.s, k_up_xfer_mode), c.mode);
        EXPECT_EQ(word(r.s, k_up_callback), c.callback);
    }
}

// ---- Input switches and the start-up wrapper ----

TEST_F(SoundUpper, InputSwitchesSetOneControlBit) {
    struct Case {
        u32 input, kind, value;
        u16 control_before, control;
        u32 mask, offset;  // the record word written (0: none)
    };
    const Case cases[] = {
        {0, 0, 1, 0xC000, 0xC001, 0x200, 0x18},     {0, 1, 1, 0xC000, 0xC004, 0x100, 0x14},
        {1, 0, 1, 0xC000, 0xC002, 0x2000, 0x24},    {1, 1, 0x7F, 0xC000, 0xC008, 0x1000, 0x20},
        {0x100, 0, 1, 0xC000, 0xC001, 0x200, 0x18}, {0, 0, 0x100, 0xC00F, 0xC00E, 0x200, 0x18},
        {1, 0x101, 0, 0xC00F, 0xC007, 0x1000, 0x20},
    };
    // The routine builds its record on the stack, 16 bytes into a 64-byte frame below the starting
    // stack pointer 0x801FFF00, so at 0x801FFED0. Returning does not erase that memory, which is
    // why the snapshot can still be inspected. The offsets hold only for this frame size.
    constexpr u32 k_up_frame = 0x801FFF00u - 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " " << c.kind << " " << c.value);
        const HwRun r = both_hw(k_up_switches, [&] {
            psx_write_word(k_up_reg_base, k_up_spu);
            spu_write(k_up_spu + 0x1AA, c.control_before);
            cpu.gpr[4] = c.input;
            cpu.gpr[5] = c.kind;
            cpu.gpr[6] = c.value;
        });
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(word(r.s, k_up_frame + 16), c.mask);
        EXPECT_EQ(word(r.s, k_up_frame + 16 + c.offset), u32(int32_t(int8_t(c.value))));
    }
    // No such input or kind: nothing is written to the record, the setter takes the stack as
    // it was (here zeros: a mask of 0, every field 0).
    for (const auto& [input, kind] : {std::pair{2u, 0u}, std::pair{0u, 2u}, std::pair{1u, 0xFFu}}) {
        SCOPED_TRACE(testing::Message() << input << " " << kind);
        const HwRun r = both_hw(k_up_switches, [&] {
            psx_write_word(k_up_reg_base, k_up_spu);
            spu_write(k_up_spu + 0x1AA, 0xC00F);
            cpu.gpr[4] = input;
            cpu.gpr[5] = kind;
            cpu.gpr[6] = 1;
        });
        for (u32 i = 0; i < 40; i += 4) EXPECT_EQ(word(r.s, k_up_frame + 16 + i), 0u);
        // A mask of 0 makes the setter apply all the fields rather than none, which is why four
        // bits that started as 1 are cleared by a record of zeros.
        EXPECT_EQ(r.control & 0xF, 0) << "all four switches off from the zero record";
    }
}

// The 7 planted in a0 must not reach the start-up routine, which is handed 0, and that routine's
// answer must come back unchanged in v0. The stack pointer check shows that the wrapper releases
// its frame.
TEST_F(SoundUpper, StartUpWrapperPassesZero) {
    const HwRun r = both_hw(k_up_start, [&] {
        logging_stand_in(k_up_startup, {4}, [](CPUState&) { return 0x55u; });
        cpu.gpr[4] = 7;
    });
    EXPECT_EQ(r.logged, (std::vector<std::vector<u32>>{{k_up_startup, 0}}));
    EXPECT_EQ(r.s.cpu.gpr[2], 0x55u);
    EXPECT_EQ(r.s.cpu.gpr[29], 0x801FFF00u);
}

// ---- Bank lookup and release ----

TEST_F(SoundUpper, BankLookup) {
    struct Case {
        u32 a0, bank;
        u8 state;
        u32 v0;
    };
    const Case cases[] = {
        {16, 16, 1, 0x7000}, {0x10003, 3, 1, 0x7000}, {0xFFFF, 15, 1, u32(-1)},
        {5, 5, 2, u32(-1)},  {5, 5, 0, u32(-1)},      {17, 16, 1, u32(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a0);
        const HwRun r = both_hw(k_up_lookup, [&] {
            psx_write_byte(k_up_states + c.bank, c.state);
            psx_write_word(k_up_areas + 4 * c.bank, 0x7000);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
    }
}

// States 1 and 2 are released: the block is given back, the state goes to 0 and the count drops by
// one, wrapping from 0 to 0xFFFF. The number is the low halfword and must be 0 to 15, so bank 16,
// which the lookup accepts, is left alone here.
TEST_F(SoundUpper, BankReleaseFreesTheBlockAndCountsOut) {
    constexpr u32 k_up_table = 0x800CC248u;
    struct Case {
        const char* what;
        u32 a0, bank;
        u8 state;
        u16 count;
        u32 busy;
        bool released;
        u16 count_after;
        u32 busy_after, v0;
    };
    const Case cases[] = {
        {"in use", 3, 3, 1, 2, 5, true, 1, 1, 1},
        {"header read only, idle", 0x10004, 4, 2, 1, 1, true, 0, 1, 0},
        {"a count of 0 wraps", 2, 2, 1, 0, 0, true, 0xFFFF, 1, 1},
        {"free: nothing", 6, 6, 0, 2, 5, false, 2, 5, 24},
        {"state 3: nothing", 6, 6, 3, 2, 5, false, 2, 5, 0},
        {"bank 16: nothing", 16, 16, 1, 2, 5, false, 2, 5, 0},
        {"0xFFFF: nothing", 0xFFFF, 15, 1, 2, 5, false, 2, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwRun r = both_hw(k_up_release, [&] {
            psx_write_word(k_up_alloc_table, k_up_table);
            psx_write_word(k_up_alloc_count, 32);
            // Three adjoining blocks: 0x1010 + 0x800 = 0x1810, the bank's own, then 0x1810 + 0x400
            // = 0x1C10, the free tail marked by bit 30, which runs up to 0x80000. The bank's area
            // word must equal the middle address for the release to find the block.
            psx_write_word(k_up_table, 0x1010);
            psx_write_word(k_up_table + 4, 0x800);
            psx_write_word(k_up_table + 8, 0x1810);
            psx_write_word(k_up_table + 12, 0x400);
            psx_write_word(k_up_table + 16, 0x40001C10u);
            psx_write_word(k_up_table + 20, 0x7E3F0u);
            psx_write_byte(k_up_states + c.bank, c.state);
            psx_write_word(k_up_areas + 4 * c.bank, 0x1810);
            psx_write_half(k_up_count, c.count);
            // The cases that do nothing plant 5, a value the release does not write, so an
            // unchanged 5 shows that the transfer state was not touched.
            psx_write_word(k_up_busy, c.busy);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(byte(r.s, k_up_states + c.bank), c.released ? 0 : c.state);
        EXPECT_EQ(half(r.s, k_up_count), c.count_after);
        EXPECT_EQ(word(r.s, k_up_busy), c.busy_after);
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        // Bit 31 in a block's address word marks it as given back. It must stay clear in the
        // refused cases, where the block still belongs to its bank.
        EXPECT_EQ((word(r.s, k_up_table + 8) & 0x80000000u) != 0, c.released) << "the block marked free (or merged)";
    }
}

}  // namespace

}  // namespace game_sound_library_upper_test
