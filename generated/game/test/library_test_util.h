// Helpers for the tests of the game's library routines: the vertical-blank handler the waits
// need on the real machine.
#pragma once

#include <cstring>
#include <string>

#include "generated/game/test/game_test_util.h"
#include "runtime/hle/scheduler.h"

namespace game_test {

// The vertical-blank handler at 0x800F0000, reached through the vector at 0x80000080: it
// acknowledges the pending enabled lines and adds 1 to the count 0x80031A6C for each entry
// with one, then returns to EPC. It uses k0 and k1 only.
inline constexpr u32 k_handler = 0x800F0000u;
inline constexpr u32 k_vector_words[] = {
    0x3C1A800Fu,  // lui   k0, 0x800F
    0x275A0000u,  // addiu k0, k0, 0
    0x03400008u,  // jr    k0
    0x00000000u,  // nop
};
inline constexpr u32 k_handler_words[] = {
    0x3C1B1F80u,  // lui   k1, 0x1F80
    0x8F7A1070u,  // lw    k0, 0x1070(k1)      I_STAT
    0x8F7B1074u,  // lw    k1, 0x1074(k1)      I_MASK
    0x00000000u,  // nop
    0x035BD024u,  // and   k0, k0, k1
    0x13400008u,  // beqz  k0, 1f
    0x0340D027u,  // nor   k0, k0, zero
    0x3C1B1F80u,  // lui   k1, 0x1F80
    0xAF7A1070u,  // sw    k0, 0x1070(k1)      acknowledged
    0x3C1B8003u,  // lui   k1, 0x8003
    0x8F7A1A6Cu,  // lw    k0, 0x1A6C(k1)
    0x00000000u,  // nop
    0x275A0001u,  // addiu k0, k0, 1
    0xAF7A1A6Cu,  // sw    k0, 0x1A6C(k1)      the count
    0x401A7000u,  // 1: mfc0 k0, EPC
    0x00000000u,  // nop
    0x03400008u,  // jr    k0
    0x42000010u,  // rfe
};

// Puts the vector and the handler in RAM and opens the given interrupt lines (vertical blank
// by default) with interrupts enabled in the status register.
inline void install_vblank_counter(CPUState& cpu, u32 lines = 1u) {
    for (u32 i = 0; i < std::size(k_vector_words); ++i) psx_write_word(0x80000080u + 4 * i, k_vector_words[i]);
    for (u32 i = 0; i < std::size(k_handler_words); ++i) psx_write_word(k_handler + 4 * i, k_handler_words[i]);
    cpu.cop0[PSX_COP0_SR] = 0x40000401u;  // the GTE usable, IEc and IM2, vectors in RAM
    i_stat = 0;
    i_mask = lines;
}

// Root counter 1 counting lines, as the game sets it: two readings in one block agree.
inline void count_lines_on_root_counter_1() { psx_write_word(0x1F801114u, 0x0100); }

// One call of the routine at `entry` on the scheduler, with interrupts, from the given stack to
// `ret`, whose stand-in must end the run (psx_request_return_to_lobby): through the generated
// code, or interpreted with the game's rows out of the tables. Returns v0.
inline u32 call_on_scheduler(CPUState& cpu, bool generated, u32 entry, u32 a0, u32 sp, u32 ret) {
    static const PsxDispatchTables no_game = {dispatch_table, dispatch_table_count, nullptr, 0, nullptr, 0, nullptr, 0};
    psx_dispatch_set_tables(generated ? nullptr : &no_game);
    cpu.gpr[4] = a0;
    cpu.gpr[29] = sp;
    cpu.gpr[31] = ret;
    cpu.pc = entry;
    g_psx_last_fn_entry = 0;
    const int end = psx_scheduler_run(&cpu);
    psx_clear_return_to_lobby();
    EXPECT_EQ(end, PSX_SCHED_LOBBY);
    EXPECT_EQ(g_psx_last_fn_entry != 0, generated) << "generated code ran only in the generated run";
    return cpu.gpr[2];
}

}  // namespace game_test
