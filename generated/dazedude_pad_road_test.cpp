// The kernel's pad driver end to end: a guest program in the interpreter (generated/guest/
// pad_driver.c), on the guest run loop with the real interrupt controller, video timing and
// serial port, sets the driver up with 0x44C8 and lets the vertical-blank service read a digital
// pad in port 1 and a NeGcon in port 2 at every vertical blank, while the test changes their
// buttons and unplugs them between the program's phases. Once with the kernel generated, once
// with it refused to the generated functions (interpreted); both must see the same reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/hle/scheduler.h"

namespace dazedude_pad_road_test {

namespace {

// Result indices of generated/guest/pad_driver.c.
enum { R_STEP, R_SETUP, R_MESSAGES, R_FORMAT, R_STOP, R_PHASES, R_REPORT };
constexpr u32 k_phases = 6;
constexpr u32 k_sync = 0x1F00;  // the program calls here between phases

// What the test puts in the ports for a phase.
struct PadState {
    bool connected;
    u8 type;   // PAD_TYPE_DIGITAL or PAD_TYPE_NEGCON
    u16 buttons;
    u8 first, second;  // the NeGcon's analog values sent as bytes 5 and 6
};
struct Phase {
    PadState port[2];
};
const Phase k_plan[k_phases] = {
    {{{true, PAD_TYPE_DIGITAL, 0xFFFF, 0, 0}, {true, PAD_TYPE_NEGCON, 0xFFFF, 0, 0}}},
    {{{true, PAD_TYPE_DIGITAL, 0xBFF7, 0, 0}, {true, PAD_TYPE_NEGCON, 0xFFF7, 16, 16}}},
    {{{true, PAD_TYPE_DIGITAL, 0xFFFE, 0, 0}, {true, PAD_TYPE_NEGCON, 0xFFFF, 0x80, 0}}},
    {{{true, PAD_TYPE_DIGITAL, 0x7FFF, 0, 0}, {true, PAD_TYPE_NEGCON, 0x0000, 0, 0xFF}}},
    {{{true, PAD_TYPE_DIGITAL, 0x1234, 0, 0}, {false, PAD_TYPE_NEGCON, 0x0000, 0, 0}}},
    {{{false, PAD_TYPE_DIGITAL, 0x0000, 0, 0}, {false, PAD_TYPE_NEGCON, 0x0000, 0, 0}}},
};

// The button word the driver reports for a port: the two button bytes swapped; a NeGcon's
// forced bits 0x7C7, bit 6 pressed by byte 5 and bit 7 by byte 6 from 17 on; 0xFFFF for none.
u32 report_of(const PadState& p) {
    if (!p.connected) return 0xFFFF;
    u32 v = ((p.buttons & 0xFF) << 8) | (p.buttons >> 8);
    if (p.type == PAD_TYPE_NEGCON) {
        v |= 0x7C7;
        if (p.first >= 17) v &= ~0x40u;
        if (p.second >= 17) v &= ~0x80u;
    }
    return v;
}

struct Seen {
    u32 vblank_tests = 0, services = 0, port_reads = 0;
    u32 phases = 0;
};
Seen g_seen;

void apply(const Phase& ph) {
    for (u32 port = 0; port < 2; ++port) {
        const PadState& p = ph.port[port];
        sio_set_pad_connected(port, p.connected ? 1 : 0);
        sio_set_pad_type(port, p.type, 0x80, 0x80, 0x80, 0x80);
        sio_set_pad_state_slot(port, p.buttons);
        if (p.type == PAD_TYPE_NEGCON) sio_set_pad_negcon(port, p.first, p.second, 0);
    }
}

int hook(CPUState* c, u32 phys) {
    switch (phys) {
        case 0x371C: ++g_seen.vblank_tests; return 0;
        case 0x3E6C: ++g_seen.services; return 0;
        case 0x3A4C: ++g_seen.port_reads; return 0;
        case k_sync: {
            const u32 phase = c->gpr[4];
            if (phase >= k_phases) {
                psx_request_return_to_lobby();
                return 1;
            }
            apply(k_plan[phase]);
            ++g_seen.phases;
            return 1;
        }
        default: return 0;
    }
}

class DazeDudePadRoad : public device_guest::GuestMachine {
protected:
    DazeDudePadRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_psx_func_override_hook = hook;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        ::unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        for (u32 port = 0; port < 2; ++port) {
            sio_set_pad_type(port, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
            sio_set_pad_connected(port, 0);
        }
        GuestMachine::TearDown();
    }

    struct Run {
        std::vector<u32> results;
        Seen seen;
        u64 native = 0;  // kernel functions run generated
    };

    Run run_program_on_the_loop(bool generated) {
        dazedude_test::choose_kernel_code(generated);
        reset_machine();
        dazedude_test::settle_for_road_run();
        g_seen = {};
        // What the boot leaves: the kernel copy, call table A, the vector stub, the gates, the
        // exception-return buffer pointer.
        u8* ram = memory_get_ram_ptr();
        std::memcpy(ram + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x46A0);
        std::memcpy(ram + 0x200, ram + 0x464C, 0xC0 * 4);
        put(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u});  // k0 = 0x27AC; jr k0
        put(0xA0, {0x3C080000u, 0x25082A80u, 0x01000008u, 0x00000000u});  // t0 = 0x2A80; jr t0
        put(0xC0, {0x3C080000u, 0x25082AC0u, 0x01000008u, 0x00000000u});  // t0 = 0x2AC0; jr t0
        put(0x4BF8, {0x4B4Cu});
        if (!generated) dirty_ram_mark_executable_range(0x500, 0x46A0);
        apply(k_plan[0]);

        u64 kb0[8];
        psx_kernel_bless_stats(kb0);
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_PAD_DRIVER_EXE, &exe));
        EXPECT_NE(interp_test::load_exe(cpu, exe), 0u);
        cpu.pc = exe.pc0;
        EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
        EXPECT_EQ(g_unsupported_seen, 0u);
        Run r;
        for (u32 i = 0; i < R_REPORT + k_phases; ++i) r.results.push_back(result(i));
        r.seen = g_seen;
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        r.native = kb[3] - kb0[3];
        return r;
    }
};

TEST_F(DazeDudePadRoad, ReportsFollowThePadsAtEveryVerticalBlank) {
    const Run g = run_program_on_the_loop(true);
    const Run in = run_program_on_the_loop(false);
    EXPECT_GT(g.native, 0u) << "the kernel ran as generated code";
    EXPECT_EQ(in.native, 0u) << "the kernel ran interpreted";
    for (const Run* r : {&g, &in}) {
        SCOPED_TRACE(r == &g ? "generated" : "interpreted");
        const auto& v = r->results;
        EXPECT_EQ(v[R_STEP], 0x100u) << "the program's verdict (0x100 + its failure code)";
        EXPECT_EQ(v[R_SETUP], 2u) << "0x44C8 started the service";
        EXPECT_EQ(v[R_MESSAGES], 2u) << "the accepted-mode and buffer messages";
        EXPECT_EQ(v[R_FORMAT], 0xBFC09C88u);
        EXPECT_EQ(v[R_PHASES], k_phases);
        EXPECT_EQ(v[R_STOP], 0xAECCu) << "0x4234 unlinked the queued record";
        for (u32 p = 0; p < k_phases; ++p) {
            const u32 want = report_of(k_plan[p].port[0]) | report_of(k_plan[p].port[1]) << 16;
            EXPECT_EQ(v[R_REPORT + p], want) << std::hex << "phase " << p;
        }
        EXPECT_EQ(r->seen.phases, k_phases);
    }
    // Generated, every call between kernel routines passes the dispatcher, which counts them.
    EXPECT_GE(g.seen.services, k_phases) << "one service run at least per phase";
    EXPECT_EQ(g.seen.port_reads, 2 * g.seen.services) << "both ports at every run";
    EXPECT_GE(g.seen.vblank_tests, g.seen.services) << "the vertical-blank test ran before every service";
}

}  // namespace

}  // namespace dazedude_pad_road_test
