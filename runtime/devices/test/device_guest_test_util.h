// Fixture of the device guest programs: the interpreter's machine (bus, guest time, dispatcher)
// with the real devices behind the bus instead of the recording stand-ins, the machine powered
// on, interrupts masked. A program is loaded from its PS-X EXE and run in the
// interpreter until crt0's final break; what it observed is read back from its result block.
#pragma once

#include <cstdlib>

#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace device_guest {

// RESULTS in runtime/devices/guest/psx_hw.h.
inline constexpr u32 k_results = 0x80180000u;

class GuestMachine : public interp_test::InterpTest {
protected:
    // Nothing of the layers above is installed: the software renderer, no audio overlay or
    // output gate, no card codec, plain pads.
    GuestMachine() {
        real_devices_ = true;
        ::unsetenv("PSX_AUDIO_SHADOW");
        psx_env_reset_for_tests();
        gr_set_backend(0);
        spu_set_pcm_overlay(nullptr);
        spu_set_output_gate(nullptr);
        memcard_set_extension_codec(nullptr, nullptr);
        sio_set_legacy_cfg(0);
    }
    void SetUp() override {
        interp_test::InterpTest::SetUp();
        // Cache isolation follows the running CPU's status register, as on the machine.
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        i_stat = 0;
        i_mask = 0;
    }
    void TearDown() override {
        memcard_init_slots(nullptr, nullptr);
        dma_set_devices(nullptr);
        cdrom_set_services(nullptr);
        interp_test::InterpTest::TearDown();
    }

    // Loads the program, runs it to crt0's final break and returns main's result (0 is success
    // for every device program; other values name the step that failed).
    u32 run_program(const char* path, int max_dispatches = 20000000) {
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(path, &exe)) << path;
        const u32 stop = interp_test::load_exe(cpu, exe);
        EXPECT_NE(stop, 0u) << "no final break in " << path;
        run(exe.pc0, stop, max_dispatches);
        EXPECT_EQ(cpu.pc, stop) << "the program did not reach its final break";
        EXPECT_EQ(g_unsupported_seen, 0u);
        return cpu.gpr[interp_test::v0];
    }

    u32 result(u32 index) const { return word(k_results + 4 * index); }
};

}  // namespace device_guest
