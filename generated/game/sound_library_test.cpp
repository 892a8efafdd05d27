// The sound library's lower half: the SPU initialisation, the transfers into and out of sound RAM
// by DMA and through the data port, the DMA completion, the register and bus routines, the
// start-up and the reverb clear. Each routine runs generated and interpreted on one fixture, on
// the real SPU and DMA controller: the SPU's register writes of both runs are logged and must
// agree. A hardware wait that has to time out reads a register block in RAM instead, by turning
// the library's register base word to it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/spu.h"

namespace game_sound_library_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_init = 0x80022578u, k_port = 0x800227F8u, k_done = 0x800229B8u;
constexpr u32 k_control = 0x80022A74u, k_write = 0x80022CF4u, k_set_register = 0x80022D78u;
constexpr u32 k_convert = 0x80022DBCu, k_priority = 0x80022E60u, k_bus_to = 0x80022EB8u;
constexpr u32 k_bus_from = 0x80022EE0u, k_delay = 0x80022F08u, k_clear = 0x80022F70u;
constexpr u32 k_defaults = 0x80023110u, k_startup = 0x800231B0u, k_event_setup = 0x80023298u;

// Routines of other areas, stood in.
constexpr u32 k_print = 0x80017398u, k_service = 0x8001E2E8u, k_irq_off = 0x8001C7F8u;
constexpr u32 k_irq_on = 0x8001C5A8u, k_open_event = 0x8001C4E8u, k_enable_event = 0x8001AFA0u;
constexpr u32 k_wait_event = 0x8002B5A0u, k_deliver = 0x8002BF60u, k_in_use = 0x8002BF70u;
constexpr u32 k_voice_tables = 0x8002C000u, k_set_completion = 0x8002C350u;

// The library's words.
constexpr u32 k_reg_base = 0x8003193Cu, k_dma_control_ptr = 0x8003194Cu, k_bus_ptr = 0x80031950u;
// The address is a halfword in 8-byte units, so 0x200 means byte 0x1000. Mode 0 sends by DMA and
// mode 1 through the data port. Behind the rounding switch k_align lie the shift (+4), the
// alignment (+8) and its mask (+12).
constexpr u32 k_xfer_addr = 0x80031954u, k_xfer_mode = 0x80031958u, k_align = 0x80031960u;
constexpr u32 k_shift = 0x80031964u, k_callback = 0x80031974u, k_dir = 0x8003198Cu;
constexpr u32 k_dma_source = 0x80031990u, k_dma_blocks = 0x80031994u, k_event = 0x800319D4u;
constexpr u32 k_event_flag = 0x80031A3Cu, k_voice_words = 0x80031A08u, k_reverb_starts = 0x80036F2Cu;

constexpr u32 k_spu = 0x1F801C00u, k_sp = 0x801FFF00u, k_buf = 0x80100000u;
constexpr u32 k_fake_regs = 0x80180000u;  // a register block in RAM, for waits that time out
constexpr u32 k_routine = 0x80030000u;    // a completion routine: a stand-in

// The SPU's register writes, as (offset, value), through the bus in front of the real devices.
std::vector<std::pair<u32, u16>> s_spu_log;
// Stands in the bus in front of the real SPU, so only writes that go through the bus are logged.
// The tests' own calls of spu_write bypass it and never show up in a run's log.
void logged_spu_write(u32 address, u16 value) {
    s_spu_log.emplace_back(address - k_spu, value);
    spu_write(address, value);
}

class SoundLibrary : public game_test::GameTest {
protected:
    SoundLibrary() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // Starts from the fixture's devices and replaces just the DMA and SPU accessors. The copy
        // is a member because the bus is given its address and uses it for as long as the test
        // runs.
        bus_ = devices_;
        bus_.dma_read = dma_read;
        bus_.dma_write = dma_write;
        bus_.spu_read = spu_read;
        bus_.spu_write = logged_spu_write;
        psx_bus_set_devices(&bus_);
        // Keeps a1, the argument behind the format string, so that a test can tell which wait gave
        // up.
        stand_in(k_print, [this](CPUState& c) {
            printed_.push_back(c.gpr[5]);
            c.gpr[2] = 0x77;
        });
    }
    void TearDown() override {
        // Detaches the bus before the fixture goes away, since bus_ is destroyed with it.
        psx_bus_set_devices(nullptr);
        GameTest::TearDown();
    }

    struct Run {
        Snapshot s;
        std::vector<std::pair<u32, u16>> log;  // SPU register writes
        std::vector<u8> sound_ram;
        std::vector<u32> printed;              // the argument of each message
    };

    // Both ways from one setup, the SPU and DMA controller reset before each; the runs' SPU
    // writes, sound RAM and messages must agree. Returns the generated run.
    Run both_hw(u32 start, const std::function<void()>& setup, bool interpreted = true) {
        Run r[2];
        // With interpreted set to false only the generated run is made and nothing is compared,
        // for a case in which the interpreter would trap.
        const int ways = interpreted ? 2 : 1;
        for (int way = 0; way < ways; ++way) {
            // The devices are reset before the setup runs, so a setup can preset SPU registers,
            // sound RAM and DMA registers and the routine still finds them.
            spu_init();
            dma_init();
            fresh(setup);
            // Cleared after the setup, so that the log and the messages hold only what the routine
            // itself caused.
            s_spu_log.clear();
            printed_.clear();
            r[way].s = run(way == 0, start);
            r[way].log = s_spu_log;
            r[way].sound_ram.assign(spu_get_ram(), spu_get_ram() + spu_get_ram_bytes());
            r[way].printed = printed_;
        }
        if (interpreted) {
            expect_same(r[0].s, r[1].s);
            EXPECT_EQ(r[0].log, r[1].log) << "SPU register writes";
            EXPECT_TRUE(r[0].sound_ram == r[1].sound_ram) << "sound RAM";
            EXPECT_EQ(r[0].printed, r[1].printed) << "messages";
        }
        // The snapshot, log and sound RAM returned are the generated run's. A test that calls
        // spu_read or dma_read afterwards sees the devices as the last run left them, which is the
        // interpreted one when both are made.
        return r[0];
    }

    // The SPU register block the library reads turned to RAM, with the halfwords given.
    static void fake_registers(std::initializer_list<std::pair<u32, u16>> regs) {
        // A real SPU would answer the library's polling; a block in RAM never changes by itself,
        // so a wait for another value has to run out. Call this from a setup, as the base word
        // belongs to the run's memory.
        psx_write_word(k_reg_base, k_fake_regs);
        for (auto [off, v] : regs) psx_write_half(k_fake_regs + off, v);
    }
    static u16 half(const Snapshot& s, u32 address) {
        u16 v;
        std::memcpy(&v, s.ram.data() + (address & g_psx_ram_mask), 2);
        return v;
    }
    // Keeps the order of the writes, so a test can check a sequence on one register, such as mode
    // on and then mode off.
    static std::vector<u16> writes_to(const Run& r, u32 offset) {
        std::vector<u16> out;
        for (auto [off, v] : r.log)
            if (off == offset) out.push_back(v);
        return out;
    }

    PsxBusDevices bus_{};
    std::vector<u32> printed_;
};

// ---- Bus routines and the delay ----

TEST_F(SoundLibrary, DelayRunsSixtyPassesForItsFixedCharge) {
    // Both runs leave the same state; the interpreter times the loads by its own model, so the
    // block charge is the generated run's.
    const Run r = both_hw(k_delay, {});
    EXPECT_EQ(r.s.cycles, 1334u) << "5 + 60 x 15 + 61 x 7 + 2";
    // Product and counter are locals of the routine's own frame, read from below the stack pointer
    // after it has returned. Nothing has reused that memory by then.
    EXPECT_EQ(word(r.s, k_sp - 4), 0x890E6FBDu) << "13 to the 61st";
    EXPECT_EQ(word(r.s, k_sp - 8), 60u);
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
}

// The bus routines replace the bits on top and keep the low 24: 0x0F00ABCD becomes 0x2000ABCD or
// 0x2200ABCD. The priority routine changes only the three bits 16-18, to 5 for selector 0 and to 3
// for selector 7, so 0x12345678 becomes 0x12335678.
TEST_F(SoundLibrary, BusSettingsAndDmaPriorityKeepTheOtherBits) {
    constexpr u32 reg = 0x80180100u;
    struct Case {
        const char* what;
        u32 start, pointer, selector, before, after;
    };
    const Case cases[] = {
        {"into sound RAM", k_bus_to, k_bus_ptr, 0, 0x0F00ABCDu, 0x2000ABCDu},
        {"out of sound RAM", k_bus_from, k_bus_ptr, 0, 0x0F00ABCDu, 0x2200ABCDu},
        {"priority 5", k_priority, k_dma_control_ptr, 0, 0xFFFFFFFFu, 0xFFFDFFFFu},
        {"priority 3", k_priority, k_dma_control_ptr, 7, 0x12345678u, 0x12335678u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = both_hw(c.start, [&] {
            // The library reaches these registers through pointer words, so turning the pointer to
            // RAM lets the test choose the old value and read the new one without a device in
            // between.
            psx_write_word(c.pointer, reg);
            psx_write_word(reg, c.before);
            cpu.gpr[4] = c.selector;
        });
        EXPECT_EQ(word(r.s, reg), c.after);
        // The return values differ: the priority routine hands back the register's address, the
        // bus routines the value they wrote.
        if (c.start == k_priority) {
            EXPECT_EQ(r.s.cpu.gpr[2], reg);
        } else {
            EXPECT_EQ(r.s.cpu.gpr[2], c.after);
        }
    }
}

TEST_F(SoundLibrary, AddressConversion) {
    struct Case {
        const char* what;
        u32 index, address, switch_on;
        u32 v0, units;
        bool writes;
    };
    // Index -1 returns the address in 8-byte units cut to 16 bits, and -2 the rounded address;
    // other indices write the units to a register. 0x1001 rounds up to 0x1008, which is 0x201
    // units. Near the top the rounding wraps: 0xFFFFFFF9 becomes 0.
    const Case cases[] = {
        {"rounded up", 0xFFFFFFFFu, 0x1001, 2, 0x201, 0x201, false},
        {"aligned stays", 0xFFFFFFFEu, 0x1000, 2, 0x1000, 0x200, false},
        {"rounded address", 0xFFFFFFFEu, 0x1001, 2, 0x1008, 0x201, false},
        {"wraps to zero", 0xFFFFFFFEu, 0xFFFFFFF9u, 2, 0, 0, false},
        {"units cut to 16 bits", 0xFFFFFFFFu, 0x00FFFFF8u, 2, 0xFFFF, 0x1FFFFF, false},
        {"switch off: no rounding", 0xFFFFFFFEu, 0x1001, 0, 0x1001, 0x200, false},
        {"written to register 0xD1", 0xD1, 0x00F00009u, 2, 0x00F00010u, 0x1E0002, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = both_hw(k_convert, [&] {
            psx_write_word(k_align, c.switch_on);
            cpu.gpr[4] = c.index;
            cpu.gpr[5] = c.address;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], c.v0);
        // a3 keeps the units before they are cut to 16 bits: 0x00FFFFF8 gives 0x1FFFFF here but
        // 0xFFFF in v0.
        EXPECT_EQ(r.s.cpu.gpr[7], c.units);
        if (c.writes) {
            ASSERT_EQ(r.log.size(), 1u);
            // A register index counts halfwords, so 0xD1 is offset 0x1A2. The register takes only
            // the low half of the units: 0x1E0002 is written as 0x0002.
            EXPECT_EQ(r.log[0], std::make_pair(0x1A2u, static_cast<u16>(c.units)));
        } else {
            EXPECT_TRUE(r.log.empty());
        }
    }
    // An alignment of 0: the trap word after the divide only charges its cycle, the remainder is
    // the address and only the mask bits go (generated only: the interpreter traps there).
    const Run z = both_hw(k_convert, [&] {
        // An alignment of 0 adds nothing in the rounding step, but the mask of 7 is still applied,
        // so 0x1005 comes out as 0x1000 instead of 0x1008.
        psx_write_word(k_align + 8, 0);
        cpu.gpr[4] = 0xFFFFFFFEu;
        cpu.gpr[5] = 0x1005;
    }, false);
    EXPECT_EQ(z.s.cpu.gpr[2], 0x1000u);
    EXPECT_EQ(z.s.cpu.pc, k_return);
}

// ---- Transfer control, completion and the register write ----

TEST_F(SoundLibrary, TransferCommandsSetTheAddressAndTheMode) {
    // Command 2: 0x1007 is cut to 8-byte units.
    Run r = both_hw(k_control, [&] {
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 0x1007;
    });
    EXPECT_EQ(half(r.s, k_xfer_addr), 0x200u);
    EXPECT_EQ(writes_to(r, 0x1A6), std::vector<u16>{0x200});
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(word(r.s, k_sp + 4), 0x1007u) << "the arguments spilled into the caller's area";

    // Command 1 waits for the address, then DMA write mode with the other bits kept.
    r = both_hw(k_control, [&] {
        psx_write_half(k_xfer_addr, 0x200);
        psx_write_word(k_dir, 7);
        // Command 1 waits until the register shows the stored transfer address. Presetting both to
        // 0x200 lets it pass at once; the write goes straight to the SPU and stays out of the log.
        spu_write(k_spu + 0x1A6, 0x200);
        spu_write(k_spu + 0x1AA, 0xC030);
        cpu.gpr[4] = 1;
    });
    // The two mode bits, 0x30, are replaced as a pair: 0xC030 turns into 0xC020, and the upper
    // control bits survive.
    EXPECT_EQ(writes_to(r, 0x1AA), std::vector<u16>{0xC020});
    EXPECT_EQ(word(r.s, k_dir), 0u);
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);

    // Command 0 sets the read mode by OR alone, whatever the mode before.
    for (u16 mode : {0x00, 0x10, 0x20}) {
        r = both_hw(k_control, [&] {
            spu_write(k_spu + 0x1AA, 0xC000 | mode);
            cpu.gpr[4] = 0;
        });
        EXPECT_EQ(writes_to(r, 0x1AA), std::vector<u16>{0xC030});
        EXPECT_EQ(word(r.s, k_dir), 1u);
    }

    // Commands out of range change nothing.
    for (u32 command : {4u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(command);
        r = both_hw(k_control, [&] {
            psx_write_word(k_dir, 5);
            cpu.gpr[4] = command;
        });
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.s, k_dir), 5u);
        EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
        // The routine's frame is 24 bytes, so +24 in it is the caller's slot for a0. The argument
        // is spilled there before the command is checked, even for one that is refused.
        EXPECT_EQ(word(r.s, k_sp - 24 + 24), command) << "a0 spilled";
    }
}

TEST_F(SoundLibrary, TransferWaitsGiveUpWithMinusTwo) {
    for (u32 command : {0u, 1u}) {
        SCOPED_TRACE(command);
        const Run r = both_hw(k_control, [&] {
            // The address register stays at 0x123 while the library has stored 0x200, so the wait
            // cannot succeed. v1 still holds the loop count it gave up with, 0xF01.
            fake_registers({{0x1A6, 0x123}, {0x1AA, 0xC000}});
            psx_write_half(k_xfer_addr, 0x200);
            cpu.gpr[4] = command;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFEu);
        EXPECT_EQ(r.s.cpu.gpr[3], 0xF01u);
        EXPECT_EQ(word(r.s, k_dir), command == 0 ? 1u : 0u) << "the direction is set first";
        EXPECT_EQ(half(r.s, k_fake_regs + 0x1AA), 0xC000u) << "the mode is left alone";
    }
    // Command 3 with the SPU not in the mode: nothing is programmed.
    const Run r = both_hw(k_control, [&] {
        // Mode 0x10 is the data port, not DMA, so command 3 never sees the mode it waits for. The
        // old block count of 0x55 must survive, because the wait comes before any DMA programming.
        fake_registers({{0x1AA, 0xC010}});
        psx_write_word(k_dma_blocks, 0x55);
        cpu.gpr[4] = 3;
        cpu.gpr[5] = k_buf;
        cpu.gpr[6] = 64;
    });
    EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFEu);
    EXPECT_EQ(word(r.s, k_dma_blocks), 0x55u);
    EXPECT_EQ(dma_read(0x1F8010C8u) & DMA_CHCR_BUSY, 0u);
}

TEST_F(SoundLibrary, TransferStartProgramsWholeBlocks) {
    struct Case {
        u32 dir, bytes, blocks, chcr, bus;
    };
    // A block is 64 bytes and a part counts as a whole one, so 65 bytes need two, the same as 128.
    // Bit 0 of the channel control is the direction: 1 reads main RAM, 0 writes it.
    const Case cases[] = {
        {0, 65, 2, 0x01000201u, 0x2000ABCDu},
        {0, 128, 2, 0x01000201u, 0x2000ABCDu},
        {1, 64, 1, 0x01000200u, 0x2200ABCDu},
    };
    constexpr u32 bus_reg = 0x80180200u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Run r = both_hw(k_control, [&] {
            psx_write_word(k_bus_ptr, bus_reg);
            psx_write_word(bus_reg, 0x0F00ABCDu);
            // The library's DMA control writes land in RAM, so channel 4 stays off in the real
            // controller. The programmed transfer then never runs, and its start bit and block
            // count can still be read after the return.
            psx_write_word(k_dma_control_ptr, 0x80180204u);  // DMA channel 4 left disabled
            psx_write_word(k_dir, c.dir);
            // The SPU must already be in the matching DMA mode, 0x20 for writing or 0x30 for
            // reading. Otherwise command 3 gives up with -2, as the test above shows.
            spu_write(k_spu + 0x1AA, c.dir ? 0xC030 : 0xC020);
            cpu.gpr[4] = 3;
            cpu.gpr[5] = k_buf;
            cpu.gpr[6] = c.bytes;
        });
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        EXPECT_EQ(word(r.s, k_dma_source), k_buf);
        EXPECT_EQ(word(r.s, k_dma_blocks), c.blocks);
        EXPECT_EQ(dma_read(0x1F8010C0u), k_buf & 0x00FFFFFFu);  // MADR keeps 24 bits
        // 0x10 is the block size in words, 16 words or 64 bytes, with the number of blocks in the
        // upper half: 65 bytes give 0x00020010.
        EXPECT_EQ(dma_read(0x1F8010C4u), (c.blocks << 16) | 0x10u);
        EXPECT_EQ(dma_read(0x1F8010C8u) & 0x01000201u, c.chcr);
        EXPECT_EQ(word(r.s, bus_reg), c.bus);
        EXPECT_EQ(r.s.cpu.gpr[16], 0x00100000u + 0x100u * 16) << "s0 restored";
    }
}

// a2 chooses the path: 0 writes the value as it is, 1 first converts a byte address to 8-byte
// units, so 0x1000 goes out as 0x200. Index 0xD1 is again offset 0x1A2.
TEST_F(SoundLibrary, RegisterWriteWithAndWithoutConversion) {
    Run r = both_hw(k_set_register, [&] {
        cpu.gpr[4] = 0xD1;
        cpu.gpr[5] = 0x1000;
        cpu.gpr[6] = 0;
    });
    EXPECT_EQ(r.log, (std::vector<std::pair<u32, u16>>{{0x1A2, 0x1000}}));
    EXPECT_EQ(r.s.cpu.gpr[2], k_spu + 0x1A2);
    EXPECT_EQ(r.s.cpu.gpr[4], 0xD1u);
    r = both_hw(k_set_register, [&] {
        cpu.gpr[4] = 0xD1;
        cpu.gpr[5] = 0x1000;
        cpu.gpr[6] = 1;
    });
    EXPECT_EQ(r.log, (std::vector<std::pair<u32, u16>>{{0x1A2, 0x200}}));
    EXPECT_EQ(r.s.cpu.gpr[4], k_spu) << "a0 holds the base on the converting path";
}

TEST_F(SoundLibrary, CompletionCallsTheRoutineOrDeliversTheEvent) {
    u32 event[2] = {};
    u32 routine_a0 = 0;
    stand_in(k_deliver, [&](CPUState& c) {
        event[0] = c.gpr[4];
        event[1] = c.gpr[5];
    });
    stand_in(k_routine, [&](CPUState& c) { routine_a0 = c.gpr[4]; });
    struct Case {
        u32 callback, dir;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{k_routine, 0}, Case{k_routine, 1}}) {
        SCOPED_TRACE(c.callback + c.dir);
        event[0] = event[1] = routine_a0 = 0;
        const Run r = both_hw(k_done, [&] {
            psx_write_word(k_callback, c.callback);
            psx_write_word(k_dir, c.dir);
            // The SPU is left in DMA write mode, as a finished transfer leaves it, so that the
            // single write of 0xC000 can be seen to clear only the mode bits.
            spu_write(k_spu + 0x1AA, 0xC020);
        });
        EXPECT_EQ(writes_to(r, 0x1AA), std::vector<u16>{0xC000}) << "transfer mode stop";
        const u32 delays = c.dir == 0 ? 1 : 0;
        // The delay keeps its counter 8 bytes below its caller's sp, and the completion's frame is
        // 24 bytes, which makes 32. A 60 there proves that the delay ran, and 0 that it did not.
        EXPECT_EQ(word(r.s, k_sp - 32), delays ? 60u : 0u) << "the delay runs after a write only";
        // An installed routine replaces the event and does not add to it: with a callback nothing
        // is delivered, so code that waits for the event would not be woken.
        if (c.callback) {
            EXPECT_EQ(r.s.calls, std::vector<u32>{k_routine});
            EXPECT_EQ(routine_a0, 0xF0000000u);
        } else {
            EXPECT_EQ(r.s.calls, std::vector<u32>{k_deliver});
            // The same class and spec, 0xF0000009 and 0x20, with which the start-up opens its
            // event; the two have to agree for a wait to end.
            EXPECT_EQ(event[0], 0xF0000009u);
            EXPECT_EQ(event[1], 0x20u);
        }
        EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
    }
}

// ---- Writes into sound RAM ----

TEST_F(SoundLibrary, PortWriteSendsChunksOfAtMost64Bytes) {
    struct Case {
        u32 bytes, halfwords, chunks;
    };
    // An odd count is rounded up to whole halfwords: 3 bytes send 2. The chunk count follows from
    // 64 bytes each, so 130 bytes go as 64, 64 and 2. With 0 bytes the address and the final stop
    // are still written.
    for (const Case& c : {Case{0, 0, 0}, Case{100, 50, 2}, Case{3, 2, 1}, Case{64, 32, 1}, Case{130, 65, 3}}) {
        SCOPED_TRACE(c.bytes);
        const Run r = both_hw(k_port, [&] {
            for (u32 i = 0; i < 160; ++i) psx_write_byte(k_buf + i, static_cast<u8>(0x40 + i));
            psx_write_half(k_xfer_addr, 0x200);
            spu_write(k_spu + 0x1AA, 0xC000);
            cpu.gpr[4] = k_buf;
            cpu.gpr[5] = c.bytes;
        });
        EXPECT_EQ(writes_to(r, 0x1A6), std::vector<u16>{0x200}) << "the address once";
        EXPECT_EQ(writes_to(r, 0x1A8).size(), c.halfwords);
        std::vector<u16> control(c.chunks, 0xC010);
        control.push_back(0xC000);
        EXPECT_EQ(writes_to(r, 0x1AA), control) << "data-port mode per chunk, then stop";
        // Address 0x200 in 8-byte units is byte 0x1000. For 3 bytes this also checks a fourth, the
        // source byte behind the requested ones, which goes along in the last halfword.
        for (u32 i = 0; i < 2 * c.halfwords; ++i) EXPECT_EQ(r.sound_ram[0x1000 + i], 0x40 + i) << i;
        EXPECT_EQ(r.sound_ram[0x1000 + 2 * c.halfwords], 0u);
        EXPECT_EQ(half(r.s, k_xfer_addr), 0x200u) << "not advanced";
        EXPECT_TRUE(r.printed.empty());
        EXPECT_EQ(r.s.cpu.gpr[2], 0u) << "the status bits the final wait ended on";
    }
}

TEST_F(SoundLibrary, PortWriteWithAStuckBusyBitPrintsAndCarriesOn) {
    const Run r = both_hw(k_port, [&] {
        // The status never drops 0x400, so the wait after each chunk times out. A timeout is only
        // reported: the second chunk is still sent, and the mode is stopped at the end.
        fake_registers({{0x1AE, 0x400}, {0x1AA, 0x8000}});
        cpu.gpr[4] = k_buf;
        cpu.gpr[5] = 100;
    });
    EXPECT_EQ(r.printed, (std::vector<u32>{0x800165ACu, 0x800165ACu})) << "one per chunk";
    const auto text = [&](u32 address) { return std::string(reinterpret_cast<const char*>(r.s.ram.data() + (address & g_psx_ram_mask))); };
    EXPECT_EQ(text(0x8001658Cu), "SPU %s timeout\n");
    EXPECT_EQ(text(0x800165ACu), "data port chunk");
    EXPECT_EQ(half(r.s, k_fake_regs + 0x1AA), 0x8000u) << "stopped, other bits kept";
    EXPECT_EQ(r.s.cpu.gpr[2], 0x400u) << "the final wait matched the entry status";
    EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
}

TEST_F(SoundLibrary, WriteChoosesDmaOrThePort) {
    std::vector<std::array<u32, 3>> commands;
    stand_in(k_control, [&](CPUState& c) {
        commands.push_back({c.gpr[4], c.gpr[5], c.gpr[6]});
        // The write does not look at this failure code. It still issues its three commands and
        // returns the byte count it was given.
        c.gpr[2] = 0xFFFFFFFEu;  // ignored
    });
    u32 port_args[2] = {};
    stand_in(k_port, [&](CPUState& c) {
        port_args[0] = c.gpr[4];
        port_args[1] = c.gpr[5];
    });
    Run r = both_hw(k_write, [&] {
        commands.clear();
        psx_write_half(k_xfer_addr, 0x345);
        cpu.gpr[4] = k_buf;
        cpu.gpr[5] = 0x800;
    });
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0][0], 2u);
    // Command 2 expects a byte address, while the library stores units, so the stored 0x345 goes
    // back as 0x1A28. The commands must come in the order address, write mode, start, as each
    // waits for what the one before has set.
    EXPECT_EQ(commands[0][1], 0x345u << 3);
    EXPECT_EQ(commands[1][0], 1u);
    EXPECT_EQ(commands[2], (std::array<u32, 3>{3, k_buf, 0x800}));
    EXPECT_EQ(r.s.cpu.gpr[2], 0x800u);
    EXPECT_EQ(r.s.calls, (std::vector<u32>{k_control, k_control, k_control}));
    r = both_hw(k_write, [&] {
        // Mode 1 selects the data port: the same write then makes no transfer control call, and
        // its source and count pass on unchanged.
        psx_write_word(k_xfer_mode, 1);
        cpu.gpr[4] = k_buf;
        cpu.gpr[5] = 0x30;
    });
    EXPECT_EQ(r.s.calls, std::vector<u32>{k_port});
    EXPECT_EQ(port_args[0], k_buf);
    EXPECT_EQ(port_args[1], 0x30u);
    EXPECT_EQ(r.s.cpu.gpr[2], 0x30u);
}

// ---- Initialisation ----

TEST_F(SoundLibrary, InitialisationWithArgumentZeroPreparesEveryVoice) {
    // Voice registers and the ten halfwords start out nonzero, so the zeros expected below can
    // only come from the initialisation.
    const Run r = both_hw(k_init, [&] {
        for (u32 v = 0; v < 24; ++v)
            for (u32 k = 0; k < 6; ++k) spu_write(k_spu + 16 * v + 2 * k, 0x1111);
        for (u32 i = 0; i < 10; ++i) psx_write_half(0x800CACECu + 2 * i, 0xAAAA);
        dma_write(DMA_REG_DPCR, 0x00000000u);
        cpu.gpr[4] = 0;
    });
    for (u32 v = 0; v < 24; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 0), 0u);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 2), 0u);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 4), 0x3FFFu);
        // 0x200 units is byte 0x1000, where the initialisation uploads its 16-byte block, so the
        // voices it keys on play that block.
        EXPECT_EQ(spu_read(k_spu + 16 * v + 6), 0x200u);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 8), 0u);
        EXPECT_EQ(spu_read(k_spu + 16 * v + 10), 0u);
    }
    EXPECT_EQ(writes_to(r, 0x18E), (std::vector<u16>{0xFFFF, 0x00FF}));
    EXPECT_EQ(writes_to(r, 0x18C), (std::vector<u16>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(writes_to(r, 0x188), std::vector<u16>{0xFFFF});
    EXPECT_EQ(writes_to(r, 0x18A), std::vector<u16>{0x00FF});
    EXPECT_EQ(writes_to(r, 0x180), (std::vector<u16>{0, 0}));
    // Control goes from 0 to data-port mode for the upload, back to 0, and only then to 0xC000,
    // which enables and unmutes the SPU once the voices have been dealt with.
    EXPECT_EQ(writes_to(r, 0x1AA), (std::vector<u16>{0, 0x10, 0, 0xC000}));
    EXPECT_EQ(writes_to(r, 0x1AC), std::vector<u16>{4});
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(r.sound_ram[0x1000 + i], r.s.ram[(0x8003197Cu & g_psx_ram_mask) + i]);
    EXPECT_EQ(half(r.s, k_xfer_addr), 0x200u);
    // These four words drive the address conversion: rounding switched on, shift 3, alignment 8
    // and mask 7. Every later use of byte addresses depends on them.
    EXPECT_EQ(word(r.s, k_align), 2u);
    EXPECT_EQ(word(r.s, k_shift), 3u);
    EXPECT_EQ(word(r.s, k_align + 8), 8u);
    EXPECT_EQ(word(r.s, k_align + 12), 7u);
    EXPECT_EQ(word(r.s, 0x80031970u), 1u);
    EXPECT_EQ(word(r.s, k_callback), 0u);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(half(r.s, 0x800CACECu + 2 * i), 0u);
    // 0xB in bits 16-19 is channel 4's enable bit together with priority 3. Without it a later
    // sound transfer would be programmed but never run.
    EXPECT_EQ(dma_read(DMA_REG_DPCR), 0x000B0000u);
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_TRUE(r.printed.empty());
    EXPECT_EQ(r.s.cpu.gpr[16], 0x00100000u + 0x100u * 16);
    EXPECT_EQ(r.s.cpu.gpr[17], 0x00100000u + 0x100u * 17);
}

// Any sound upload or key-on would disturb voices that are in use, so on this path only the
// control part is set up. The conversion words and the DMA channel are prepared just as with
// argument 0.
TEST_F(SoundLibrary, InitialisationWithAnArgumentLeavesTheVoicesAlone) {
    const Run r = both_hw(k_init, [&] {
        for (u32 v = 0; v < 24; ++v) spu_write(k_spu + 16 * v + 4, 0x1234);
        dma_write(DMA_REG_DPCR, 0x07654321u);
        cpu.gpr[4] = 1;
    });
    for (auto [off, v] : r.log) {
        EXPECT_GE(off, 0x180u) << "no voice register";
        EXPECT_NE(off, 0x188u) << "no key on";
        EXPECT_NE(off, 0x1A8u) << "no data port";
        EXPECT_NE(off, 0x190u);
        EXPECT_NE(off, 0x1B0u);
    }
    EXPECT_EQ(spu_read(k_spu + 4), 0x1234u);
    EXPECT_EQ(writes_to(r, 0x18E), std::vector<u16>{0xFFFF});
    EXPECT_EQ(writes_to(r, 0x1AA), (std::vector<u16>{0, 0xC000}));
    EXPECT_EQ(half(r.s, k_xfer_addr), 0u);
    // The bits are ORed in, so an existing priority is merged and not replaced: 0x5 | 0xB = 0xF in
    // that digit.
    EXPECT_EQ(dma_read(DMA_REG_DPCR), 0x076F4321u) << "bits 16, 17 and 19 set, the rest kept";
    EXPECT_EQ(word(r.s, k_shift), 3u);
}

TEST_F(SoundLibrary, InitialisationPrintsWhenTheStatusNeverSettles) {
    const Run r = both_hw(k_init, [&] {
        // A status bit that never clears makes the settling wait run out. As in the port write,
        // the message is the only consequence.
        fake_registers({{0x1AE, 0x0001}});
        cpu.gpr[4] = 1;
    });
    EXPECT_EQ(r.printed, std::vector<u32>{0x8001659Cu});
    EXPECT_EQ(half(r.s, k_fake_regs + 0x1AA), 0xC000u) << "and it carries on";
}

// ---- Start-up and the reverb clear ----

// One wait per chunk: where the chunk went (the transfer address), its size (the count the
// transfer control found in its caller's area) and the two words the clear holds aside.
struct Chunk {
    u32 units, bytes, mode, callback;
    bool operator==(const Chunk&) const = default;
};

class SoundReverbClear : public SoundLibrary {
protected:
    void SetUp() override {
        SoundLibrary::SetUp();
        stand_in(k_in_use, [this](CPUState& c) {
            checked_.push_back(c.gpr[4]);
            c.gpr[2] = in_use_;
        });
        // Samples the words at the moment the clear waits for a chunk. That is the only time they
        // can be seen, because the clear puts mode and callback back before it returns.
        stand_in(k_wait_event, [this](CPUState& c) {
            EXPECT_EQ(c.gpr[4], 0xF1000004u) << "the completion event";
            chunks_.push_back({psx_read_half(k_xfer_addr), psx_read_word(c.gpr[29] + 8),
                               psx_read_word(k_xfer_mode), psx_read_word(k_callback)});
            c.gpr[2] = 1;
        });
    }
    Run clear(u32 mode, const std::function<void()>& more = {}) {
        const Run r = both_hw(k_clear, [&] {
            // Cleared inside the setup, which runs before each way, so the lists describe one run
            // and not both added together.
            chunks_.clear();
            checked_.clear();
            // A nonzero fill shows exactly which bytes were cleared. It has to happen in the
            // setup, since the SPU is reset just before.
            std::memset(spu_get_ram(), 0xEE, spu_get_ram_bytes());
            psx_write_word(k_event, 0xF1000004u);
            // The SPU waits for the mode the transfer control sets: the real one shows it.
            cpu.gpr[4] = mode;
            if (more) more();
        });
        return r;
    }
    std::vector<Chunk> chunks_;
    std::vector<u32> checked_;
    u32 in_use_ = 0;
};

// Mode 0 starts at 0xFFF0 units, byte 0x7FF80, which leaves 128 bytes to the end of sound RAM. The
// byte just below must keep its fill.
TEST_F(SoundReverbClear, ModeZeroClearsTheLast128Bytes) {
    const Run r = clear(0, [] { dma_write(DMA_REG_DPCR, 0x000B0000u); });
    EXPECT_EQ(chunks_, (std::vector<Chunk>{{0xFFF0, 128, 0, 0}}));
    EXPECT_EQ(checked_, std::vector<u32>{0xFFF0});
    EXPECT_EQ(r.s.cpu.gpr[2], 0u);
    EXPECT_EQ(r.sound_ram[0x7FF7F], 0xEEu);
    for (u32 i = 0x7FF80; i < 0x80000; ++i) ASSERT_EQ(r.sound_ram[i], 0u) << i;
    EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
    for (u32 n = 16; n <= 21; ++n) EXPECT_EQ(r.s.cpu.gpr[n], 0x00100000u + 0x100u * n) << n;
}

TEST_F(SoundReverbClear, ChunksOf1024AndTheRest) {
    struct Case {
        const char* what;
        u32 start, shift;
        std::vector<u32> sizes;
        u32 first_byte;
    };
    // The length runs from the start to 0x10000 units, shifted to bytes: 0x100 units at shift 3
    // are 2,048 bytes. No whole number of 8-byte units gives a rest of 76, so the last row uses
    // shift 0, where a unit is one byte.
    const Case cases[] = {
        {"start 0xF000: 32 chunks", 0xF000, 3, std::vector<u32>(32, 1024), 0x78000},
        {"2,048 bytes: two chunks", 0xFF00, 3, {1024, 1024}, 0x7F800},
        {"1,100 bytes: 1,024 and 76", 0x10000 - 1100, 0, {1024, 76}, 0x10000 - 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = clear(4, [&] {
            dma_write(DMA_REG_DPCR, 0x000B0000u);
            // The start table has one word per mode, so mode 4 is at +16. Replacing the entry lets
            // the test choose the size of the area.
            psx_write_word(k_reverb_starts + 16, c.start);
            psx_write_word(k_shift, c.shift);
        });
        ASSERT_EQ(chunks_.size(), c.sizes.size());
        for (size_t i = 0; i < chunks_.size(); ++i) {
            EXPECT_EQ(chunks_[i].bytes, c.sizes[i]) << i;
            EXPECT_EQ(chunks_[i].units, ((c.first_byte + 1024 * i) >> c.shift) & 0xFFFF) << i;
        }
        EXPECT_EQ(checked_, std::vector<u32>{c.start});
        EXPECT_EQ(r.s.cpu.gpr[2], 0u);
        // The SPU counts its addresses in 8-byte units whatever the library's shift is, so with
        // shift 0 the data lands elsewhere and only the chunk list is checked.
        if (c.shift == 3) {
            EXPECT_EQ(r.sound_ram[c.first_byte - 1], 0xEEu);
            EXPECT_EQ(r.sound_ram[c.first_byte], 0u);
            EXPECT_EQ(r.sound_ram[0x7FFFF], 0u);
        }
    }
}

TEST_F(SoundReverbClear, ModeAndCallbackAreHeldAsideAndRestored) {
    struct Case {
        u32 mode, callback, mode_during;
    };
    // The clear waits for the completion event after each chunk. A port transfer (mode 1) raises
    // no DMA completion, and an installed callback would take the event's place, so both are set
    // to 0 meanwhile. Mode 2 does not choose the port and stays.
    for (const Case& c : {Case{1, k_routine, 0}, Case{2, 0, 2}, Case{0, k_routine, 0}}) {
        SCOPED_TRACE(c.mode);
        const Run r = clear(0, [&] {
            dma_write(DMA_REG_DPCR, 0x000B0000u);
            psx_write_word(k_xfer_mode, c.mode);
            psx_write_word(k_callback, c.callback);
        });
        ASSERT_EQ(chunks_.size(), 1u);
        EXPECT_EQ(chunks_[0].mode, c.mode_during);
        EXPECT_EQ(chunks_[0].callback, 0u);
        EXPECT_EQ(word(r.s, k_xfer_mode), c.mode);
        EXPECT_EQ(word(r.s, k_callback), c.callback);
    }
}

TEST_F(SoundReverbClear, RefusesABadModeOrAnAreaInUse) {
    Run r = clear(10);
    EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFFu);
    // A bad mode is refused before the in-use check is asked, so that list stays empty. In the
    // second case the check is asked once, with mode 3's start, and its answer stops the clear
    // before any SPU write.
    EXPECT_TRUE(checked_.empty());
    EXPECT_TRUE(r.log.empty());
    in_use_ = 1;
    r = clear(3, [] {
        // A marker in the clear's 56-byte frame, at +16. It is expected to be gone afterwards,
        // which shows that the frame is filled in before the in-use check can end the call.
        psx_write_word(k_sp - 56 + 16, 0x1234);
        psx_write_word(k_xfer_mode, 1);
        psx_write_word(k_callback, k_routine);
    });
    EXPECT_EQ(r.s.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(checked_, std::vector<u32>{0xF6F8});
    EXPECT_TRUE(chunks_.empty());
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(word(r.s, k_xfer_mode), 1u);
    EXPECT_EQ(word(r.s, k_callback), k_routine);
    EXPECT_EQ(word(r.s, k_sp - 56 + 16), 0u) << "the frame is written all the same";
}

TEST_F(SoundLibrary, ControlRegisterDefaultsInAscendingOrder) {
    size_t writes_before_tables = 0;
    // Counts the register writes made so far, to show that the voice tables are set up only after
    // the 16 control registers have their defaults.
    stand_in(k_voice_tables, [&](CPUState& c) {
        EXPECT_EQ(c.gpr[4], 24u);
        writes_before_tables = s_spu_log.size();
    });
    const Run r = both_hw(k_defaults, [&] {
        // Fills the 32 x 16 words right up to 0x800CB504, where the 60 is stored, so a clear that
        // stops short is caught. The words at 0x800CAD00 and 0x800CB50C guard both sides: the
        // first is cleared too, the second must keep its 9.
        for (u32 i = 0; i < 32 * 16; ++i) psx_write_word(0x800CAD04u + 4 * i, 0x5A5A5A5Au);
        psx_write_word(0x800CAD00u, 9);
        psx_write_word(0x800CB508u, 9);
        psx_write_word(0x800CB50Cu, 9);
    });
    ASSERT_EQ(r.log.size(), 16u);
    EXPECT_EQ(writes_before_tables, 16u);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(r.log[i].first, 0x180u + 2 * i);
        // The defaults are a table of 16 halfwords copied in order: entry 0 goes to offset 0x180
        // and entry 15 to 0x19E.
        EXPECT_EQ(r.log[i].second, half(r.s, 0x800319A8u + 2 * i));
    }
    EXPECT_EQ(r.log[0].second, 0x3FFFu) << "the main volume of our table";
    for (u32 i = 0; i < 32 * 16; ++i) ASSERT_EQ(word(r.s, 0x800CAD04u + 4 * i), 0u) << i;
    EXPECT_EQ(word(r.s, 0x800CB504u), 60u);
    EXPECT_EQ(word(r.s, 0x800CB508u), 0u);
    EXPECT_EQ(word(r.s, 0x800CAD00u), 0u);
    EXPECT_EQ(word(r.s, 0x800CB50Cu), 9u);
    EXPECT_EQ(r.s.cpu.gpr[2], 60u);
}

// The start-up with the SPU initialisation run as it is, the BIOS and service calls stood in.
class SoundStartUp : public SoundLibrary {
protected:
    void SetUp() override {
        SoundLibrary::SetUp();
        stand_in(k_service, [this](CPUState& c) { service_a0_ = c.gpr[4]; });
        stand_in(k_irq_off, [](CPUState&) {});
        // A recognisable result: the event set-up returns whatever this last call leaves in v0,
        // and a test below looks for it.
        stand_in(k_irq_on, [](CPUState& c) { c.gpr[2] = 0x99; });
        stand_in(k_set_completion, [this](CPUState& c) { completion_ = c.gpr[4]; });
        stand_in(k_open_event, [this](CPUState& c) {
            opened_ = {c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7]};
            c.gpr[2] = 0xF1000004u;
        });
        stand_in(k_enable_event, [this](CPUState& c) { enabled_ = c.gpr[4]; });
    }
    u32 service_a0_ = 0, completion_ = 0, enabled_ = 0;
    std::array<u32, 4> opened_{};
};

TEST_F(SoundStartUp, FullStartUpPresetsTheVoicesAndOpensTheEventOnce) {
    const std::vector<u32> state = {0x800319E0u, 0x800319E4u, 0x800319F0u, 0x800319F8u, 0x800319FCu,
                                    0x80036F5Cu, 0x80036F60u, 0x80036F64u, 0x800319DCu, 0x80031958u,
                                    0x800319D8u, 0x80031A04u, 0x80031A00u, 0x80031A38u};
    for (u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        const Run r = both_hw(k_startup, [&] {
            // None of these words may keep an old value through a start-up, so they are made
            // nonzero first.
            for (u32 a : state) psx_write_word(a, 0x5555u);
            psx_write_word(0x800319F4u, 0x55555555u);
            cpu.gpr[4] = flag;
        });
        EXPECT_EQ(service_a0_, flag);
        // Only a flag of 0 presets the 24 voice words to 0xC000. The rest of the start-up, the
        // event included, is the same for both flags.
        for (u32 i = 0; i < 24; ++i) EXPECT_EQ(half(r.s, k_voice_words + 2 * i), flag ? 0u : 0xC000u) << i;
        EXPECT_EQ(half(r.s, k_voice_words + 48), 0u);
        EXPECT_EQ(word(r.s, k_event_flag), 1u);
        EXPECT_EQ(word(r.s, k_event), 0xF1000004u);
        // Class, spec, mode and handler. Mode 0x2000 with no handler only marks the event as
        // ready, and the library then waits for it.
        EXPECT_EQ(opened_, (std::array<u32, 4>{0xF0000009u, 0x20, 0x2000, 0}));
        EXPECT_EQ(enabled_, 0xF1000004u);
        EXPECT_EQ(completion_, k_done);
        for (u32 a : state) EXPECT_EQ(word(r.s, a), 0u) << std::hex << a;
        EXPECT_EQ(word(r.s, 0x800319F4u), 0u);
        EXPECT_EQ(word(r.s, 0x800319E8u), 0xFFF0u) << "mode 0's start";
        EXPECT_EQ(writes_to(r, 0x1A2), std::vector<u16>{0xFFF0});
        EXPECT_EQ(spu_read(k_spu + 0x1AA), 0xC000u);
        EXPECT_EQ(r.s.cpu.gpr[2], k_spu + 0x1A2) << "as the register write leaves it";
        // The completion routine is installed and the event opened and enabled between switching
        // interrupts off and on, so no completion can arrive while the set-up is half done.
        EXPECT_EQ(r.s.calls, (std::vector<u32>{k_service, k_irq_off, k_set_completion, k_open_event,
                                               k_enable_event, k_irq_on}));
    }
}

// The flag word guards the set-up: when it is 1 the routine returns 1 without touching the
// interrupts, so a repeated start-up does not open a second event.
TEST_F(SoundStartUp, ASecondEventSetUpMakesNoCall) {
    const Run r = both_hw(k_event_setup, [&] { psx_write_word(k_event_flag, 1); });
    EXPECT_TRUE(r.s.calls.empty());
    EXPECT_EQ(r.s.cpu.gpr[2], 1u);
    EXPECT_EQ(r.s.cpu.gpr[29], k_sp);
    const Run first = both_hw(k_event_setup, {});
    EXPECT_EQ(first.s.cpu.gpr[2], 0x99u) << "as leaving the critical section leaves it";
    EXPECT_EQ(word(first.s, k_event), 0xF1000004u);
}

// ---- End to end ----

// Sound RAM written by DMA (the write with transfer mode 0) and through the data port (mode 1),
// then read back into main RAM by commands 2, 0 and 3 of the transfer control: the routines run
// one after another on the real SPU and DMA controller, each DMA's completion reaching the
// interrupt controller before the completion routine runs and signals it.
TEST_F(SoundLibrary, DmaAndPortWritesReadBackThroughCommandZero) {
    constexpr u32 dma_data = 0x80100000u, port_data = 0x80100400u;
    constexpr u32 dma_back = 0x80110000u, port_back = 0x80110400u;
    std::vector<std::pair<u32, u32>> events;
    stand_in(k_deliver, [&](CPUState& c) { events.emplace_back(c.gpr[4], c.gpr[5]); });
    // Each way runs the whole sequence on one state, because every step builds on what the one
    // before left in the devices. For that reason this test does not use both_hw, which resets
    // them for each routine.
    for (bool generated : {true, false}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        spu_init();
        dma_init();
        fresh({});
        events.clear();
        for (u32 i = 0; i < 256; ++i) psx_write_byte(dma_data + i, static_cast<u8>(i * 7 + 1));
        for (u32 i = 0; i < 100; ++i) psx_write_byte(port_data + i, static_cast<u8>(0xA0 ^ i));
        // Gives the registers their base values before each call and puts the arguments in from a0
        // on. Memory and devices are left alone, so only they carry state from one call to the
        // next.
        auto call = [&](u32 start, std::initializer_list<u32> args) {
            base_registers();
            u32 n = 4;
            for (u32 a : args) cpu.gpr[n++] = a;
            const Snapshot s = run(generated, start);
            EXPECT_EQ(s.cpu.pc, k_return) << std::hex << start;
            return s.cpu.gpr[2];
        };
        // The DMA's completion: the channel's interrupt flag, then the routine the game installs.
        auto complete = [&] {
            // Lets enough time pass for the DMA to finish. No interrupt handler runs here, so the
            // test checks the request, clears it and then calls the completion routine itself.
            dma_advance(1u << 20);
            EXPECT_NE(i_stat & (1u << 3), 0u) << "the DMA interrupt is raised";
            i_stat = 0;
            // The flag bits of this register are cleared by writing 1 to them, so writing back the
            // value just read clears those that are set and keeps the enables.
            dma_write(DMA_REG_DICR, dma_read(DMA_REG_DICR));  // acknowledge the channel's flag
            call(k_done, {});
        };
        call(k_init, {0});
        // Bit 23 is the master enable and bit 20 the one for channel 4. Without both, a finished
        // transfer would not raise the interrupt that is checked above.
        dma_write(DMA_REG_DICR, 0x00800000u | (1u << 20));
        EXPECT_EQ(call(k_control, {2, 0x2000}), 0u);
        EXPECT_EQ(call(k_write, {dma_data, 256}), 256u);
        complete();
        psx_write_word(k_xfer_mode, 1);
        call(k_control, {2, 0x3000});
        // No completion follows, because the port write has copied its data by the time it
        // returns. This is also why three events are expected and not four.
        EXPECT_EQ(call(k_write, {port_data, 100}), 100u);
        psx_write_word(k_xfer_mode, 0);
        for (auto [at, into, bytes] : {std::array<u32, 3>{0x2000, dma_back, 256},
                                       std::array<u32, 3>{0x3000, port_back, 128}}) {
            EXPECT_EQ(call(k_control, {2, at}), 0u);
            // The order matters: command 2 sets the address, command 0 the read mode and the
            // direction, and command 3 starts the DMA, which waits for exactly that mode.
            EXPECT_EQ(call(k_control, {0}), 0u);
            EXPECT_EQ(call(k_control, {3, into, bytes}), 0u);
            complete();
        }
        for (u32 i = 0; i < 256; ++i) ASSERT_EQ(psx_read_byte(dma_back + i), psx_read_byte(dma_data + i)) << i;
        for (u32 i = 0; i < 100; ++i) ASSERT_EQ(psx_read_byte(port_back + i), psx_read_byte(port_data + i)) << i;
        EXPECT_EQ(events, (std::vector<std::pair<u32, u32>>(3, {0xF0000009u, 0x20u})));
        EXPECT_EQ(spu_read(k_spu + 0x1AA) & 0x30, 0u) << "transfer mode stop after the last";
    }
}

}  // namespace

}  // namespace game_sound_library_test
