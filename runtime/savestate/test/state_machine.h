// Fixture of the save-state tests: the machine powered on with its real devices, the walk
// program loaded, and helpers to save, capture and rebuild containers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/board/board.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/cpu/interp.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/state_container.h"

namespace state_test {

inline constexpr u32 k_bios = 0x0BADC0DEu;
inline constexpr u32 k_entry = 0x80010000u;

// One section of a container as written.
struct Section {
    u32 id;
    u32 flag;
    std::vector<u8> payload;  // as stored (compressed sections keep their stream)
};

inline std::vector<Section> split(const std::vector<u8>& c) {
    std::vector<Section> out;
    BootStateHeader h;
    std::memcpy(&h, c.data(), sizeof h);
    size_t at = sizeof h;
    for (u32 i = 0; i < h.section_count && at + 16 <= c.size(); ++i) {
        BootStateSection s;
        std::memcpy(&s, c.data() + at, sizeof s);
        at += sizeof s;
        out.push_back({s.id, s.compression, std::vector<u8>(c.begin() + at, c.begin() + at + s.length)});
        at += s.length;
    }
    return out;
}

inline BootStateHeader header_of(const std::vector<u8>& c) {
    BootStateHeader h;
    std::memcpy(&h, c.data(), sizeof h);
    return h;
}

// A container of the header (its count set to the sections given) and the sections.
inline std::vector<u8> join(BootStateHeader h, const std::vector<Section>& sections) {
    h.section_count = static_cast<u32>(sections.size());
    std::vector<u8> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    for (const Section& s : sections) {
        const BootStateSection sh{s.id, s.flag, s.payload.size()};
        const u8* p = reinterpret_cast<const u8*>(&sh);
        out.insert(out.end(), p, p + sizeof sh);
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    return out;
}

inline const Section* find(const std::vector<Section>& v, u32 id) {
    for (const Section& s : v)
        if (s.id == id) return &s;
    return nullptr;
}

class StateMachine : public device_guest::GuestMachine {
protected:
    void TearDown() override {
        gpu_vram_dirty_set_tracking(0);
        boot_state_vram_mirror_reset();
        psx_guest_cycle_scale_set(1);
        psx_mod_memory_begin_session(1);
        device_guest::GuestMachine::TearDown();
    }

    // Powers the machine on again (after a RAM size request) as the fixture did.
    void power_on_again() {
        static const std::string rom = psx_test::write_rom("rom512k.bin", PSX_BIOS_ROM_BYTES);
        PsxPowerOn on;
        on.bios_path = rom.c_str();
        on.cpu = &cpu;
        ASSERT_EQ(psx_machine_power_on(on), BiosRomLoad::ok);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        reset_machine();
        i_stat = 0;
        i_mask = 0;
    }

    // Dispatches from where the CPU context stands until the guest reaches `target` (or the
    // walk's end).
    void run_to(u32 target) {
        for (int n = 0; n < 10000000; ++n) {
            const u32 pc = cpu.pc;
            cpu.pc = 0;
            ASSERT_TRUE(dirty_ram_dispatch(&cpu, pc, target)) << std::hex << pc;
            if (cpu.pc == target || cpu.pc == stop_ || cpu.pc == 0) return;
        }
    }
    // Loads the walk and runs it to the start of round `rounds` (between two rounds).
    void start_walk(u32 rounds) {
        interp_test::ExeImage exe;
        ASSERT_TRUE(interp_test::read_exe(HALCYNE_GUEST_STATE_WALK_EXE, &exe));
        stop_ = interp_test::load_exe(cpu, exe);
        ASSERT_NE(stop_, 0u);
        mark_ = interp_test::elf_symbol(HALCYNE_GUEST_STATE_WALK_ELF, "state_walk_round");
        ASSERT_NE(mark_, 0u);
        cpu.pc = exe.pc0;
        run_rounds(rounds);
    }
    void run_rounds(u32 rounds) {
        for (u32 i = 0; i < rounds; ++i) {
            run_to(mark_);
            ASSERT_EQ(cpu.pc, mark_) << "the walk ended before round " << i;
        }
    }
    // Runs the walk on from where the CPU context stands to its end.
    void finish_walk() {
        run_to(stop_);
        ASSERT_EQ(cpu.pc, stop_);
        EXPECT_EQ(cpu.gpr[interp_test::v0], 0u) << "the walk failed";
    }
    std::vector<u32> walk_results() const {
        std::vector<u32> r;
        for (u32 i = 0; i < 2 + 48; ++i) r.push_back(result(i));
        return r;
    }

    // The whole machine as a raw container.
    std::vector<u8> capture() {
        u8* data = nullptr;
        size_t n = 0;
        EXPECT_EQ(boot_state_save_buffer_raw(&cpu, k_bios, k_entry, &data, &n), 1u);
        std::vector<u8> out(data, data + n);
        std::free(data);
        return out;
    }
    // What the contract does after a load, short of resuming (the test runs the guest on).
    void resync() {
        psx_cycles_resync_after_restore(&cpu);
        interrupts_resync_after_restore();
    }

    u32 stop_ = 0;
    u32 mark_ = 0;
};

// Section-by-section equality of two raw containers, naming the first section that differs.
inline ::testing::AssertionResult same_machine(const std::vector<u8>& a, const std::vector<u8>& b) {
    const auto sa = split(a), sb = split(b);
    if (sa.size() != sb.size()) return ::testing::AssertionFailure() << "section counts differ";
    for (size_t i = 0; i < sa.size(); ++i) {
        if (sa[i].id != sb[i].id) return ::testing::AssertionFailure() << "section order differs at " << i;
        if (sa[i].payload != sb[i].payload) {
            size_t at = 0;
            while (at < sa[i].payload.size() && at < sb[i].payload.size() && sa[i].payload[at] == sb[i].payload[at])
                ++at;
            return ::testing::AssertionFailure() << "section " << sa[i].id << " differs at byte " << at;
        }
    }
    if (a != b) return ::testing::AssertionFailure() << "headers differ";
    return ::testing::AssertionSuccess();
}

}  // namespace state_test
