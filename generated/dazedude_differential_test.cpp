// Each generated ROM function and continuation of the BIOS image against the interpreter (the
// kernel's are compared in dazedude_kernel_test.cpp): from the same registers and memory, both run the routine until control leaves it and must end with the
// same registers, memory, stores and next address. Guest cycles agree wherever the path has no
// load and no multiply or divide: both charge 5 per ROM instruction (the interpreter through its
// uncached-fetch model). A load costs the generated code its block's fixed 2 cycles, the
// interpreter its timed-load model; a multiply's or divide's latency runs in the generated code
// from its block's charge, made when the block begins, in the interpreter from the instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"
#include "generated/test/dazedude_test_util.h"

namespace dazedude_differential_test {

namespace {

constexpr u32 k_sp = 0x801FFE00u;         // the fixture's stack pointer
constexpr u32 k_stack_lo = 0x1FF000u;     // RAM page of the fixture's stack, compared too
constexpr u32 k_ret = 0x80004000u;        // a return address outside the image

void set_word(u32 address, u32 value) { psx_host_write_word(address, value); }

// Register and stack values that send a routine's resume points along sane paths from the
// fixture: aligned table pointers, short loops, the sort's frame holding its element pointers.
void sort_state(CPUState& c) {
    u32* r = c.gpr;
    r[4] = 0x80001000u;  // base, and q for the exchange
    r[5] = 16;           // count
    r[6] = 4;            // element size
    r[7] = k_ret;        // comparison routine
    r[16] = 8;           // gap
    r[17] = 8;           // offset
    r[18] = 4;           // size
    r[19] = 0x80001000u; // base
    r[20] = 0x80001000u; // q
    r[21] = 0x40;        // count * size
    r[22] = k_ret;
    r[8] = 0x80001004u;  // end of q's element
    r[9] = 0x80001008u;  // p
    for (u32 i = 0; i < 0x40; ++i) psx_host_write_byte(0x1000 + i, 0x40 - i);
    set_word(k_sp + 16, 0x80001000u);
    set_word(k_sp + 20, 0x80001008u);
    set_word(k_sp + 60, k_ret);
}
void cache_flush_state(CPUState& c) {
    c.gpr[11] = 0;       // t3: the first line group
    c.gpr[12] = 0x0F80;  // t4: the last
    c.gpr[13] = 0xFFFE0000u;
    c.gpr[10] = 0x0001E90Cu;
}
void area_find_state(CPUState& c) { c.gpr[2] = c.gpr[4]; }  // v0 from the area's start up to a2
void copy16_state(CPUState& c) {
    c.gpr[2] = 0;   // v0: the offset
    c.gpr[3] = 16;  // v1: the end
}
// The GPU routines against the stand-in devices (GPUSTAT 0x1C000000, channel 2 always busy):
// the port base in the base registers, a 3 x 1 image, a poll mask the status answers, short
// budgets and word counts.
void gpu_state(CPUState& c) {
    u32* r = c.gpr;
    r[2] = 3;             // v0: budget or words left
    r[3] = 0x1F800000u;   // v1, a1, s0, s1: the port base
    r[4] = 0x04000000u;   // a0: the poll mask
    r[5] = 0x1F800000u;
    r[6] = 3;             // a2, a3: w, h
    r[7] = 1;
    r[16] = 0x1F800000u;
    r[17] = 0x1F800000u;
    r[18] = 0x80001000u;  // s2: the source words
    r[19] = 0x04000000u;  // s3: the command-ready bit
}
// The GP0 word block's loop: v0 the port base, a0 the words, a1 their count.
void gpu_block_state(CPUState& c) {
    gpu_state(c);
    c.gpr[2] = 0x1F800000u;
    c.gpr[4] = 0x80001000u;
    c.gpr[5] = 3;
}
// The system information selector: a selector the table serves, also as the scaled index its
// second block sees; the RAM size set-up with the register base and a size it accepts.
void sysinfo_state(CPUState& c) { c.gpr[4] = 8; }
void ram_size_state(CPUState& c) {
    c.gpr[3] = 0x1F800000u;
    c.gpr[4] = 8;
    c.gpr[5] = 0xB88u;
}
// The thread table set-up's loops: two processes and three threads, the tables at 0x1000 and
// 0x1100; the free-TCB search's count in LO.
void thread_tables_state(CPUState& c) {
    c.gpr[19] = 2;        // s3: processes
    c.gpr[18] = 3;        // s2: threads
    c.gpr[20] = 0x1000u;  // s4: the process table
    c.gpr[2] = 0x1100u;   // v0: the TCB table
}
void thread_free_state(CPUState& c) {
    c.gpr[2] = 0;         // v0: the index
    c.gpr[3] = 0x1000u;   // v1: the TCB
    c.lo = 3;             // the TCB count
}
// The number with its end address stores through s0; the token cutter reaches its position word
// through t0.
void number_end_state(CPUState& c) { c.gpr[16] = 0x80001000u; }
void token_state(CPUState& c) { c.gpr[8] = 0x10000u; }
// The fatal register report reads the TCB through s0.
void fatal_report_state(CPUState& c) { c.gpr[16] = 0x80001000u; }
// The font lookup: a code of the font, its range table in v1 with the search at entry 1, the
// first part's base in a2.
void font_state(CPUState& c) {
    c.gpr[2] = 1;
    c.gpr[3] = 0xBFC0A1B8u;
    c.gpr[4] = 0x8150u;
    c.gpr[6] = 0xBFC66000u;
}
void table_runner_state(CPUState& c) {
    c.gpr[16] = 0xBFC00080u;  // the table's one word
    c.gpr[17] = 1;
    c.gpr[18] = 0;
    set_word(k_sp + 28, k_ret);
}

// The routines of the image: [start, end) as physical addresses, with the state they need.
struct Routine {
    u32 lo, hi;
    void (*state)(CPUState&) = nullptr;
};
constexpr Routine k_routines[] = {
    {0x1FC00000u, 0x1FC00078u}, {0x1FC00084u, 0x1FC00144u}, {0x1FC00144u, 0x1FC0019Cu},
    {0x1FC0019Cu, 0x1FC001ACu}, {0x1FC001ACu, 0x1FC0039Cu},
    // ROM library: GPU and DMA routines, notification records, cache invalidation, strings,
    // stubs and accessors, guarded block routines, random numbers, call loop, halving search
    {0x1FC05190u, 0x1FC051A0u, gpu_state}, {0x1FC051A0u, 0x1FC051CCu, gpu_state},
    {0x1FC051CCu, 0x1FC051F8u, gpu_state}, {0x1FC051F8u, 0x1FC052E4u, gpu_state},
    {0x1FC052E4u, 0x1FC052F4u, gpu_state}, {0x1FC052F4u, 0x1FC053C4u, gpu_state},
    {0x1FC053C4u, 0x1FC05474u, gpu_state}, {0x1FC05474u, 0x1FC054A0u, gpu_state},
    {0x1FC054A0u, 0x1FC054F4u, gpu_block_state}, {0x1FC054F4u, 0x1FC05578u, gpu_state},
    {0x1FC05578u, 0x1FC05600u}, {0x1FC05600u, 0x1FC05648u},
    {0x1FC05648u, 0x1FC056B4u}, {0x1FC056B4u, 0x1FC056ECu}, {0x1FC056ECu, 0x1FC05724u},
    {0x1FC05724u, 0x1FC0574Cu}, {0x1FC0574Cu, 0x1FC0578Cu}, {0x1FC0578Cu, 0x1FC057F0u},
    {0x1FC057F0u, 0x1FC05858u, cache_flush_state}, {0x1FC05858u, 0x1FC05878u}, {0x1FC05878u, 0x1FC05894u},
    {0x1FC05894u, 0x1FC058C8u, area_find_state}, {0x1FC058C8u, 0x1FC0590Cu}, {0x1FC0590Cu, 0x1FC05930u},
    {0x1FC05930u, 0x1FC0596Cu}, {0x1FC0596Cu, 0x1FC0599Cu}, {0x1FC0599Cu, 0x1FC059CCu},
    {0x1FC059CCu, 0x1FC059F4u}, {0x1FC059F4u, 0x1FC05A44u}, {0x1FC05A44u, 0x1FC05A68u},
    {0x1FC05A68u, 0x1FC05AA4u}, {0x1FC05AA4u, 0x1FC05AFCu}, {0x1FC05AFCu, 0x1FC05B24u, copy16_state},
    {0x1FC05B24u, 0x1FC05B64u}, {0x1FC05B64u, 0x1FC05B74u}, {0x1FC05B74u, 0x1FC05B88u},
    {0x1FC05B88u, 0x1FC05B94u}, {0x1FC05B94u, 0x1FC05B9Cu}, {0x1FC05B9Cu, 0x1FC05BA4u},
    {0x1FC05BA4u, 0x1FC05BB0u}, {0x1FC0604Cu, 0x1FC06084u}, {0x1FC06084u, 0x1FC060C4u},
    {0x1FC060C4u, 0x1FC060E4u}, {0x1FC060E4u, 0x1FC06110u}, {0x1FC06110u, 0x1FC0611Cu},
    {0x1FC0611Cu, 0x1FC06180u}, {0x1FC06180u, 0x1FC06220u},
    // ROM library: system information and RAM size set-up
    {0x1FC05E6Cu, 0x1FC05E74u}, {0x1FC06220u, 0x1FC06248u, sysinfo_state}, {0x1FC06248u, 0x1FC06254u},
    {0x1FC06254u, 0x1FC06260u}, {0x1FC06260u, 0x1FC06270u}, {0x1FC06270u, 0x1FC06278u},
    {0x1FC06278u, 0x1FC06288u}, {0x1FC06288u, 0x1FC06290u}, {0x1FC06290u, 0x1FC06298u},
    {0x1FC06298u, 0x1FC062A0u}, {0x1FC062A0u, 0x1FC062A8u}, {0x1FC062A8u, 0x1FC06324u, ram_size_state},
    // ROM library: call table addresses and sharing, kernel installation, executable loader,
    // process and thread tables, stub templates, configuration text, small boot routines
    {0x1FC05BB0u, 0x1FC05BD8u}, {0x1FC05BD8u, 0x1FC05C00u}, {0x1FC05C14u, 0x1FC05C8Cu},
    {0x1FC05E10u, 0x1FC05E54u}, {0x1FC05E54u, 0x1FC05E6Cu}, {0x1FC06324u, 0x1FC0637Cu},
    {0x1FC0637Cu, 0x1FC063E4u}, {0x1FC063E4u, 0x1FC0648Cu}, {0x1FC06728u, 0x1FC06834u, thread_tables_state},
    {0x1FC06834u, 0x1FC0688Cu, thread_free_state}, {0x1FC0688Cu, 0x1FC068F8u}, {0x1FC068F8u, 0x1FC06924u},
    {0x1FC06924u, 0x1FC06950u}, {0x1FC06950u, 0x1FC06960u}, {0x1FC06960u, 0x1FC0696Cu},
    {0x1FC06970u, 0x1FC0697Cu}, {0x1FC06980u, 0x1FC0698Cu}, {0x1FC06990u, 0x1FC0699Cu},
    {0x1FC0699Cu, 0x1FC069B8u}, {0x1FC069B8u, 0x1FC069F4u}, {0x1FC069F4u, 0x1FC06A10u},
    {0x1FC06A10u, 0x1FC06A38u}, {0x1FC06A38u, 0x1FC06A8Cu}, {0x1FC06A8Cu, 0x1FC06AA8u},
    {0x1FC06AA8u, 0x1FC06AE4u}, {0x1FC06AE4u, 0x1FC06C54u},
    // ROM library: text and number routines
    {0x1FC05C00u, 0x1FC05C0Cu}, {0x1FC05C0Cu, 0x1FC05C14u}, {0x1FC05E74u, 0x1FC05EC4u},
    {0x1FC05EC4u, 0x1FC05ED4u}, {0x1FC05ED4u, 0x1FC05F08u, number_end_state}, {0x1FC05F08u, 0x1FC05F48u},
    {0x1FC05F48u, 0x1FC05FA8u}, {0x1FC05FA8u, 0x1FC06008u}, {0x1FC06008u, 0x1FC0604Cu, token_state},
    // ROM library: fatal register report (it leaves at each print; its halt is not run)
    {0x1FC05C8Cu, 0x1FC05E10u, fatal_report_state},
    // CD-ROM handler records: flag swap, install, removal (they leave at their kernel calls)
    {0x1FC03D0Cu, 0x1FC03D28u}, {0x1FC03D28u, 0x1FC03DA0u}, {0x1FC03DA0u, 0x1FC03DDCu},
    // Shift-JIS font lookup: glyph index and glyph address
    {0x1FC03DE0u, 0x1FC03E70u, font_state}, {0x1FC03E70u, 0x1FC03F00u, font_state},
    // ROM library: boot hand-off, start-up hooks and tables, sort and memory blocks, end and start
    {0x1FC07390u, 0x1FC073E0u}, {0x1FC073E0u, 0x1FC073F8u}, {0x1FC073F8u, 0x1FC07424u},
    {0x1FC07424u, 0x1FC0742Cu}, {0x1FC0742Cu, 0x1FC07434u}, {0x1FC07484u, 0x1FC0748Cu},
    {0x1FC0748Cu, 0x1FC074C8u},
    {0x1FC074DCu, 0x1FC07578u},
    {0x1FC08330u, 0x1FC08338u}, {0x1FC08338u, 0x1FC08360u}, {0x1FC08360u, 0x1FC08370u},
    {0x1FC08370u, 0x1FC08378u}, {0x1FC08378u, 0x1FC08380u}, {0x1FC08380u, 0x1FC08388u},
    {0x1FC08388u, 0x1FC08390u}, {0x1FC08390u, 0x1FC08398u}, {0x1FC08398u, 0x1FC083A0u},
    {0x1FC083A0u, 0x1FC083A8u}, {0x1FC083A8u, 0x1FC083B0u}, {0x1FC083B0u, 0x1FC083B8u},
    {0x1FC083B8u, 0x1FC08478u, table_runner_state}, {0x1FC08478u, 0x1FC085D8u, sort_state},
    {0x1FC085D8u, 0x1FC08604u}, {0x1FC08604u, 0x1FC08674u}, {0x1FC08674u, 0x1FC086C4u},
    {0x1FC086C4u, 0x1FC086E8u}, {0x1FC09108u, 0x1FC0912Cu}, {0x1FC0912Cu, 0x1FC09198u},
    // kernel call A 0xA1, the system error report (it leaves for the print)
    {0x1FC07440u, 0x1FC07474u},
};

// Keys whose code never leaves its function from any state (the halt loops, the notification
// wait's poll of a record nothing signals), or ends the run (the divide-by-zero breaks,
// unreachable with the divisors 3 and 192), or hands the thread switch of system call 3 to the
// scheduler, which only a scheduler run has.
constexpr u32 k_not_run[] = {0x1FC00380u, 0x1FC00394u, 0x1FC084C4u, 0x1FC08580u, 0x1FC08390u,
                             0x1FC09124u, 0x1FC057C0u, 0x1FC057E8u, 0x1FC05E00u, 0x1FC05E08u, 0x1FC0684Cu,
                             0x1FC06924u};

const Routine* routine_of(u32 key) {
    for (const auto& r : k_routines)
        if (key >= r.lo && key < r.hi) return &r;
    return nullptr;
}

// The card driver, the CD events and the fatal stops: they call out and loop on what they read,
// so they are compared from the states their own scenarios reach (CardDifferential below).
constexpr Routine k_card_routines[] = {
    {0x1FC0039Cu, 0x1FC00EE0u}, {0x1FC0153Cu, 0x1FC01570u}, {0x1FC0175Cu, 0x1FC017D0u},
    {0x1FC01830u, 0x1FC019B4u}, {0x1FC01A44u, 0x1FC01BC4u}, {0x1FC02554u, 0x1FC02640u},
    {0x1FC02DD8u, 0x1FC03000u},
    // the card event routine, the load start and status callbacks, busy test, format, open and
    // the directory operations
    {0x1FC00EE0u, 0x1FC0153Cu}, {0x1FC01570u, 0x1FC0175Cu}, {0x1FC017D0u, 0x1FC01830u},
    {0x1FC019B4u, 0x1FC01A44u}, {0x1FC01BC4u, 0x1FC02554u},
    // the card file read and write
    {0x1FC02640u, 0x1FC02DD8u},
};

bool is_card_key(u32 key) {
    for (const auto& r : k_card_routines)
        if (key >= r.lo && key < r.hi) return true;
    return false;
}

// The CD file system and the CD device's answer routines: compared from their own scenarios
// (dazedude_cd_fs_test.cpp).
bool is_cd_key(u32 key) { return (key >= 0x1FC03000u && key < 0x1FC03D0Cu) || (key >= 0x1FC096CCu && key < 0x1FC096DCu); }

// The file and device I/O and the console: compared from their own scenarios with test devices
// (dazedude_file_io_test.cpp).
// The device call by path too, which stores through the file slot it is handed.
bool is_file_io_key(u32 key) { return key >= 0x1FC03F00u && key < 0x1FC05190u; }

// String to integer, the formatted-output engine and the expansion-2 output (with the untranslated
// entry after it): compared from their own cases (dazedude_format_test.cpp).
bool is_format_key(u32 key) {
    return (key >= 0x1FC086E8u && key < 0x1FC09108u) || (key >= 0x1FC09198u && key <= 0x1FC095F8u);
}

// The card and pad driver's support routines: they loop on the card's wait words and call the
// kernel, so they are compared from their own cases (dazedude_card_support_test.cpp).
bool is_card_support_key(u32 key) { return key >= 0x1FC07578u && key < 0x1FC0795Cu; }

// The code-signature hash, the table-patch dispatcher and its handlers: they call out and loop on
// the tables, so they are compared from their own cases (dazedude_table_patch_test.cpp).
bool is_table_patch_key(u32 key) { return key >= 0x1FC07DBCu && key < 0x1FC08330u; }

// The expansion-2 console device: it waits on its port and calls the kernel, so it is compared
// from its own cases (dazedude_console_test.cpp).
bool is_console_key(u32 key) {
    return (key >= 0x1FC07968u && key < 0x1FC07DBCu) || (key >= 0x1FC7FB00u && key < 0x1FC7FB60u);
}

// The executable launch, the saved contexts and the boot sequence: compared from their own
// scenarios (dazedude_boot_test.cpp).
bool is_boot_key(u32 key) { return (key >= 0x1FC0648Cu && key < 0x1FC06728u) || (key >= 0x1FC06C54u && key < 0x1FC07390u); }
// The boot shell runs from RAM: dazedude_shell_test.cpp and dazedude_music_test.cpp compare its
// routines.
bool is_shell_key(u32 key) { return key >= 0x1FC0A500u && key < 0x1FC1E244u; }

using dazedude_test::find_fn;

// Every store the routine makes, in order: size, address, value.
struct Store {
    u32 size, address, value;
    bool operator==(const Store&) const = default;
};
std::vector<Store> g_stores;
void store_word(u32 a, u32 v) { g_stores.push_back({4, a, v}); psx_write_word(a, v); }
void store_half(u32 a, u32 v) { g_stores.push_back({2, a, v}); psx_write_half(a, v); }
void store_byte(u32 a, u32 v) { g_stores.push_back({1, a, v}); psx_write_byte(a, v); }

struct Outcome {
    CPUState cpu;
    std::vector<u8> ram, stack;
    std::vector<Store> stores;
    u64 cycles;
    u32 loads = 0;    // load instructions the interpreter ran
    u32 muldivs = 0;  // and multiplies and divides
    bool timed_alike() const { return loads == 0 && muldivs == 0; }
    u32 byte(u32 address) const { return ram.at(address); }
};

class DazeDudeDifferential : public dazedude_test::KernelTest {
protected:

    // The fixture every routine starts from, then the routine's own state and the case's.
    void fixture(const Routine* r, const std::function<void(CPUState&)>& tweak) {
        u8* ram = memory_get_ram_ptr();
        std::memset(ram, 0, 0x20000);
        std::memset(ram + k_stack_lo, 0, 0x200000 - k_stack_lo);
        for (u32 a = 0x4BA0; a < 0xB15C; a += 4) poke(a, 0xFFFFFFFFu - a);
        poke(0x4B88, 0x4C74);
        poke(0x4C74, 34);
        ram[0xB154] = 2;  // two registered exit handlers
        poke(0xB0D4, 0x80001000u);
        poke(0xB0D8, 0x80002000u);
        poke(0xB054, 11);
        poke(0xB058, 22);
        std::memset(&cpu.gpr, 0, sizeof cpu.gpr);
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x100 * r;
        cpu.gpr[16] = 1;             // s0: exit loop index
        cpu.gpr[17] = 0xB0D4u;       // s1, s2: the exit tables
        cpu.gpr[18] = 0xB054u;
        cpu.gpr[19] = 0x10000u;      // s3
        cpu.gpr[2] = 0xB0D4u;        // v0 as the exit routine's scaled index
        cpu.gpr[8] = 0x4BA0u;        // t0..t2 as the set-up loops hold them
        cpu.gpr[9] = 0xB15Cu;
        cpu.gpr[10] = 0xBFC1E4D4u;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ret;
        cpu.hi = cpu.lo = 0;
        std::memset(cpu.cop0, 0, sizeof cpu.cop0);
        cpu.cop0[PSX_COP0_SR] = 0x00400000u;
        if (r && r->state) r->state(cpu);
        if (tweak) tweak(cpu);
        cpu.write_word = store_word;
        cpu.write_half = store_half;
        cpu.write_byte = store_byte;
        g_stores.clear();
        cpu.pc = 0;
        psx_icache_reset();
        g_psx_icache_active = 1;
        g_psx_cyc_bb_defer = 0;
    }

    Outcome capture(u64 cycles0) {
        Outcome o;
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x20000);
        o.stack.assign(memory_get_ram_ptr() + k_stack_lo, memory_get_ram_ptr() + 0x200000);
        o.stores = g_stores;
        o.cycles = psx_get_cycle_count() - cycles0;
        return o;
    }

    Outcome run_generated(PsxGeneratedFn fn, const Routine& r, const std::function<void(CPUState&)>& tweak = {},
                          u32 resume = 0) {
        fixture(&r, tweak);
        const u64 c0 = psx_get_cycle_count();
        cpu.pc = resume;
        fn(&cpu);
        psx_cyc_batch_flush();
        return capture(c0);
    }

    Outcome run_interpreted(u32 start, const Routine& r, const std::function<void(CPUState&)>& tweak = {}) {
        fixture(&r, tweak);
        const u64 c0 = psx_get_cycle_count();
        u32 loads = 0, muldivs = 0;
        dirty_ram_span_set(r.lo, r.hi);
        u32 pc = start | 0xA0000000u;
        for (int n = 0; n < 200000; ++n) {
            const u32 p = pc & 0x1FFFFFFFu;
            if (pc == 0 || p < r.lo || p >= r.hi) break;
            u32 next = 0;
            cpu.pc = 0;
            const u32 w = fetch_word(pc);
            // A transfer's step runs its delay slot too.
            const u32 op = w >> 26, fn = w & 0x3Fu;
            const bool transfer = (op >= 1 && op <= 7) || (op == 0 && (fn == 8 || fn == 9));
            for (u32 x : {w, transfer ? fetch_word(pc + 4) : 0u}) {
                loads += dazedude_test::is_load(x);
                muldivs += dazedude_test::is_muldiv(x);
            }
            if (exec_one_fetched(&cpu, pc, w, &next) == 0) {
                pc = next;
            } else {
                EXPECT_EQ(g_unsupported_seen, 0u) << std::hex << pc;
                pc = cpu.pc;
            }
        }
        dirty_ram_span_set(0, 0);
        dirty_ram_ld_delay_flush(cpu.gpr);
        cpu.pc = pc;
        psx_cyc_batch_flush();
        Outcome o = capture(c0);
        o.loads = loads;
        o.muldivs = muldivs;
        return o;
    }

    static void expect_same(const Outcome& g, const Outcome& in) {
        EXPECT_EQ(g.cpu.pc, in.cpu.pc);
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (u32 n = 0; n < 32; ++n) EXPECT_EQ(g.cpu.cop0[n], in.cpu.cop0[n]) << "cop0 " << n;
        EXPECT_TRUE(g.ram == in.ram);
        EXPECT_TRUE(g.stack == in.stack);
        EXPECT_TRUE(g.stores == in.stores);
        if (in.timed_alike()) {
            EXPECT_EQ(g.cycles, in.cycles);
        }
    }

    // A routine entered at `key` with the case's state, generated and interpreted: both must
    // agree; the generated outcome is returned for the case's own checks.
    Outcome both(u32 key, const std::function<void(CPUState&)>& tweak) {
        const Routine* r = routine_of(key);
        EXPECT_NE(r, nullptr) << std::hex << key;
        if (!r) return {};
        const Outcome g = run_generated(find_fn(key), *r, tweak);
        const Outcome in = run_interpreted(key, *r, tweak);
        expect_same(g, in);
        return g;
    }
};

TEST_F(DazeDudeDifferential, EveryEntryMatchesTheInterpreter) {
    u32 compared = 0, timed_alike = 0, rom_keys = 0, elsewhere = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (key < 0x1FC00000u) continue;  // kernel
        ++rom_keys;
        if (std::find(std::begin(k_not_run), std::end(k_not_run), key) != std::end(k_not_run)) continue;
        if (is_card_key(key) || is_cd_key(key) || is_file_io_key(key) || is_format_key(key) ||
            is_card_support_key(key) || is_table_patch_key(key) ||
            is_console_key(key) || is_boot_key(key) || is_shell_key(key)) {
            ++elsewhere;
            continue;
        }
        const Routine* r = routine_of(key);
        ASSERT_NE(r, nullptr) << std::hex << key;
        const Outcome g = run_generated(dispatch_table[i].fn, *r);
        const Outcome in = run_interpreted(key, *r);
        SCOPED_TRACE(testing::Message() << "entry 0x" << std::hex << key);
        expect_same(g, in);
        timed_alike += in.timed_alike();
        ++compared;
    }
    EXPECT_EQ(compared, rom_keys - std::size(k_not_run) - elsewhere);
    EXPECT_GE(timed_alike, 60u);
}


// The memory block routines, each case generated and interpreted from the same state.
TEST_F(DazeDudeDifferential, MemoryBlockRoutines) {
    struct Case {
        const char* what;
        u32 key, a0, a1, a2;
        std::vector<u8> before;  // bytes at 0x1000
        u32 v0;
        std::vector<u8> after;
    };
    constexpr u32 A = 0x80001000u;
    const Case cases[] = {
        {"copy of nothing", 0x1FC085D8u, A + 1, A, 0, {1, 2, 3, 4, 5}, A + 1, {1, 2, 3, 4, 5}},
        {"move of nothing", 0x1FC08604u, A + 1, A, 0, {1, 2, 3, 4, 5}, A + 1, {1, 2, 3, 4, 5}},
        {"fill of nothing", 0x1FC086C4u, A, 0x1234, 0, {1, 2, 3, 4, 5}, A, {1, 2, 3, 4, 5}},
        {"compare of nothing", 0x1FC08674u, A, A + 1, 0, {1, 2}, 0, {1, 2}},
        {"fill writes the low byte", 0x1FC086C4u, A, 0x1234, 3, {1, 2, 3, 4, 5}, A, {0x34, 0x34, 0x34, 4, 5}},
        {"copy above its source reads what it wrote", 0x1FC085D8u, A + 1, A, 4, {1, 2, 3, 4, 5}, A + 1, {1, 1, 1, 1, 1}},
        {"move above its source shifts", 0x1FC08604u, A + 1, A, 4, {1, 2, 3, 4, 5}, A + 1, {1, 1, 2, 3, 4}},
        {"move below its source shifts", 0x1FC08604u, A, A + 1, 4, {1, 2, 3, 4, 5}, A, {2, 3, 4, 5, 5}},
        {"move onto itself", 0x1FC08604u, A, A, 4, {1, 2, 3, 4, 5}, A, {1, 2, 3, 4, 5}},
        {"compare takes bytes unsigned", 0x1FC08674u, A, A + 1, 1, {0x80, 0x7F}, 1, {0x80, 0x7F}},
        {"compare gives the sign of the first difference", 0x1FC08674u, A, A + 2, 2, {1, 2, 1, 5}, 0xFFFFFFFFu,
         {1, 2, 1, 5}},
        {"compare of equal blocks", 0x1FC08674u, A, A + 2, 2, {7, 9, 7, 9}, 0, {7, 9, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome g = both(c.key, [&](CPUState& s) {
            for (size_t i = 0; i < c.before.size(); ++i) psx_host_write_byte(0x1000 + static_cast<u32>(i), c.before[i]);
            s.gpr[4] = c.a0;
            s.gpr[5] = c.a1;
            s.gpr[6] = c.a2;
        });
        EXPECT_EQ(g.cpu.pc, k_ret);
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(g.byte(0x1000 + static_cast<u32>(i)), c.after[i]) << i;
        const bool writes = c.key != 0x1FC08674u && c.a2 != 0 && c.a0 != c.a1;
        EXPECT_EQ(g.stores.size(), writes ? c.a2 : 0u);
    }
}

// The stub templates transfer with every argument register as it was; SPU silencing makes its
// four half-word stores and keeps a0; the fatal boot error writes POST 0x0F and calls A 0xA1.
TEST_F(DazeDudeDifferential, StubTemplatesAndSmallBootRoutines) {
    struct Stub {
        u32 key, target, reg;
    };
    for (const Stub& t : {Stub{0x1FC06950u, 0x27AC, 26}, Stub{0x1FC06960u, 0x2A80, 8}, Stub{0x1FC06970u, 0x2AA0, 8},
                          Stub{0x1FC06980u, 0x2AC0, 8}, Stub{0x1FC06990u, 0xA0, 10}}) {
        SCOPED_TRACE(testing::Message() << std::hex << t.key);
        const Outcome g = both(t.key, [](CPUState& s) { s.gpr[9] = 5; });
        EXPECT_EQ(g.cpu.pc, t.target);
        EXPECT_EQ(g.cpu.gpr[t.reg], t.target);
        EXPECT_EQ(g.cpu.gpr[9], t.key == 0x1FC06990u ? 0x3Fu : 5u) << "t1";
        for (u32 r = 4; r <= 7; ++r) EXPECT_EQ(g.cpu.gpr[r], 0x100 * r) << "argument " << r;
        EXPECT_EQ(g.cpu.gpr[31], k_ret) << "ra untouched";
        EXPECT_TRUE(g.stores.empty());
    }
    Outcome g = both(0x1FC069F4u, {});
    EXPECT_EQ(g.stores, (std::vector<Store>{{2, 0x1F801D86u, 0}, {2, 0x1F801D84u, 0}, {2, 0x1F801D82u, 0},
                                            {2, 0x1F801D80u, 0}}));
    EXPECT_EQ(g.cpu.gpr[4], 0x400u) << "a0 kept";
    EXPECT_EQ(g.cpu.pc, k_ret);
    EXPECT_EQ(g.cycles, 35u);
    g = both(0x1FC06A10u, [](CPUState& s) { s.gpr[4] = 0x38A; });
    EXPECT_EQ(g.cpu.pc, 0xA0u);
    EXPECT_EQ(g.cpu.gpr[4], 0x42u);
    EXPECT_EQ(g.cpu.gpr[5], 0x38Au);
    EXPECT_EQ(g.cpu.gpr[9], 0xA1u);
    EXPECT_EQ(g.cpu.gpr[31], 0xBFC06A38u);
    EXPECT_EQ(g.stores, (std::vector<Store>{{4, k_sp - 4, k_ret}, {1, 0xBF802041u, 0x0F}}));
}

TEST_F(DazeDudeDifferential, ConfigurationTripleAndExpansionTextOutput) {
    // The store writes 0xAE88 = a1, 0xAE8C = a0, 0xAE90 = a2.
    Outcome g = both(0x1FC073E0u, [](CPUState& s) {
        s.gpr[4] = 1;
        s.gpr[5] = 2;
        s.gpr[6] = 3;
    });
    EXPECT_EQ(g.stores, (std::vector<Store>{{4, 0xAE88u, 2}, {4, 0xAE8Cu, 1}, {4, 0xAE90u, 3}}));
    EXPECT_EQ(g.cpu.gpr[2], 0xAE88u);

    // The load stores through a2 first: with a0 = a2 the later store, a0's, wins.
    g = both(0x1FC073F8u, [](CPUState& s) {
        set_word(0xAE88, 0x11);
        set_word(0xAE8C, 0x22);
        set_word(0xAE90, 0x33);
        s.gpr[4] = 0x80001000u;
        s.gpr[5] = 0x80001004u;
        s.gpr[6] = 0x80001000u;
    });
    EXPECT_EQ(g.stores,
              (std::vector<Store>{{4, 0x80001000u, 0x33}, {4, 0x80001000u, 0x22}, {4, 0x80001004u, 0x11}}));
    EXPECT_EQ(g.cpu.gpr[2], 0x11u);

    // A string goes to the byte port up to its terminator; 0x80 does not end it. Each store hands
    // the bus the whole register (0x80 loaded sign-extended).
    g = both(0x1FC08338u, [](CPUState& s) {
        for (u32 i = 0; i < 4; ++i) psx_host_write_byte(0x1000 + i, "A\x80" "B"[i]);
        s.gpr[4] = 0x80001000u;
    });
    EXPECT_EQ(g.stores, (std::vector<Store>{{1, 0x1F802080u, 'A'}, {1, 0x1F802080u, 0xFFFFFF80u}, {1, 0x1F802080u, 'B'}}));
    EXPECT_EQ(g.cpu.gpr[4], 0x80001004u);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    g = both(0x1FC08338u, [](CPUState& s) { s.gpr[4] = 0x80001000u; });
    EXPECT_TRUE(g.stores.empty());
    EXPECT_EQ(g.cpu.gpr[4], 0x80001001u);

    g = both(0x1FC08360u, [](CPUState& s) { s.gpr[4] = 0x1234; });
    EXPECT_EQ(g.stores, (std::vector<Store>{{1, 0x1F802080u, 0x1234}}));
    EXPECT_EQ(g.cpu.gpr[2], 0x1F800000u);
}

TEST_F(DazeDudeDifferential, HooksChangeNothingAndTheTableRunnerCallsNothing) {
    fixture(nullptr, {});
    const CPUState start = cpu;
    for (u32 key : {0x1FC08330u, 0x1FC08370u, 0x1FC08378u, 0x1FC08380u, 0x1FC08388u, 0x1FC08398u, 0x1FC083A0u,
                    0x1FC083A8u, 0x1FC083B0u, 0x1FC07424u}) {
        SCOPED_TRACE(testing::Message() << std::hex << key);
        const Outcome g = both(key, {});
        EXPECT_EQ(g.cpu.pc, k_ret);
        EXPECT_EQ(std::memcmp(g.cpu.gpr, start.gpr, sizeof start.gpr), 0);
        EXPECT_TRUE(g.stores.empty());
    }
    // The ROM word 0xBFC00080 is 0: nothing is called, and the hook at 0xBFC083B0 gets the
    // word at RAM 0x4B88. Only s0-s2 and ra are written, below the caller's sp.
    const Outcome g = both(0x1FC083B8u, {});
    EXPECT_EQ(g.cpu.pc, 0xBFC083B0u);
    EXPECT_EQ(g.cpu.gpr[4], 0x4C74u);
    EXPECT_EQ(g.cpu.gpr[29], k_sp);
    EXPECT_EQ(g.cpu.gpr[31], k_ret);
    EXPECT_EQ(g.stores, (std::vector<Store>{{4, k_sp - 16, 0xBFC00080u}, {4, k_sp - 12, 1}, {4, k_sp - 8, 0},
                                            {4, k_sp - 4, k_ret}}));
}

// Every resume entry of the routines above leaves exactly what its parent leaves when resumed
// at the entry's label, whether the entry is a stub or a copy of the parent's code.
TEST_F(DazeDudeDifferential, ResumeEntriesLeaveWhatTheirParentLeavesResumed) {
    u32 entries = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        const Routine* r = routine_of(key);
        if (!r || key == r->lo) continue;
        if (std::find(std::begin(k_not_run), std::end(k_not_run), key) != std::end(k_not_run)) continue;
        SCOPED_TRACE(testing::Message() << "entry 0x" << std::hex << key);
        const Outcome e = run_generated(dispatch_table[i].fn, *r);
        const u32 entry_fn = g_psx_last_fn_entry;
        const Outcome p = run_generated(find_fn(r->lo), *r, {}, key | 0xA0000000u);
        EXPECT_EQ(entry_fn, r->lo);
        EXPECT_EQ(g_psx_last_fn_entry, r->lo);
        EXPECT_EQ(e.cpu.pc, p.cpu.pc);
        EXPECT_EQ(std::memcmp(e.cpu.gpr, p.cpu.gpr, sizeof e.cpu.gpr), 0);
        EXPECT_EQ(e.cpu.hi, p.cpu.hi);
        EXPECT_EQ(e.cpu.lo, p.cpu.lo);
        EXPECT_TRUE(e.ram == p.ram);
        EXPECT_TRUE(e.stack == p.stack);
        EXPECT_TRUE(e.stores == p.stores);
        EXPECT_EQ(e.cycles, p.cycles);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0);
        ++entries;
    }
    // The boot code's, the CD handler records', the font lookup's, the ROM library's, its GPU and
    // DMA routines' and its support routines' (the notification records, cache invalidation,
    // strings, stubs and block routines), its system information and RAM size set-up, its text
    // and number routines and its fatal register report, less the halting ones and the
    // notification wait's poll; then the call tables' and the kernel installation's, the
    // executable loader's, the thread tables' (less the free-TCB search's divide-by-zero break),
    // the configuration text routines' and the configuration value with its default's.
    EXPECT_EQ(entries, 20u + 2u + 16u + 82u + 32u + 111u + 10u + 36u + 13u - 7u - 2u + 5u + 17u + 27u - 1u + 43u + 3u);

    // The boot driver's first copy: four instructions charged 20, then the call of the string
    // append with buffer A and the device prefix's successor text.
    const Outcome e = run_generated(find_fn(0x1FC073A8u), *routine_of(0x1FC07390u));
    EXPECT_EQ(e.cycles, 20u);
    EXPECT_EQ(e.cpu.gpr[5], 0xBFC09C24u);
    EXPECT_EQ(e.cpu.gpr[4], k_sp + 0x10);
    EXPECT_EQ(e.cpu.gpr[31], 0xBFC073B8u);
    EXPECT_EQ(e.cpu.pc, 0xBFC06AA8u);
}

// The sort's divisions by 3 keep the divide-by-zero check of the guest code: the not-taken side
// of each check is a BREAK 7 that ends the run.
TEST_F(DazeDudeDifferential, TheSortsDivideByZeroChecksEndTheRunWithBreakSeven) {
    for (u32 key : {0x1FC084C4u, 0x1FC08580u}) {
        const auto dir = crash_dir("sort_break");
        fixture(nullptr, {});
        const PsxGeneratedFn fn = find_fn(key);
        char text[48];
        std::snprintf(text, sizeof text, "BREAK @ PC=0x%08X, code=0x01C00", key | 0xA0000000u);
        EXPECT_HALTS_IN(dir, fn(&cpu), text);
    }
}

}  // namespace

namespace {

using bios_harness::Frame;
using bios_harness::Harness;

class CardDifferential : public bios_harness::RomTest {
protected:
    struct Scenario {
        const char* name;
        u32 entry;
        std::function<void()> setup;
        u32 spin = 0;
        u32 spin_rounds = 1;  // interpreted runs end at this arrival at `spin`
    };

    // Port 0's card: two files (one of two blocks), a deleted file, an orphan block, a file whose
    // second block is deleted, a file with a negative size, a file whose chain is cut short.
    void busy_card(u32 port) {
        h.format_card(port);
        const std::pair<u32, Frame> dir[] = {
            {1, Harness::dir_frame(0x51, 0x4000, 1, "FILE-A")}, {2, Harness::dir_frame(0x53, 0, -1)},
            {3, Harness::dir_frame(0xA1, 0x2000, -1, "GONE")},  {4, Harness::dir_frame(0x52, 0, -1)},
            {5, Harness::dir_frame(0x51, 0x4000, 5, "BROKEN")}, {6, Harness::dir_frame(0xA2, 0, -1)},
            {7, Harness::dir_frame(0x51, 0xFFFFC000u, -1, "NEG")}, {8, Harness::dir_frame(0x51, 0x4000, -1, "CUT")},
        };
        for (const auto& [frame, f] : dir) h.put_frame(port, frame, f);
        h.put_frame(port, 16, Harness::word_frame(77));
    }
    // A context record at `at` that returns to the harness as the test's caller would.
    void caller_context(u32 at) {
        const u32 regs[12] = {bios_harness::k_return, cpu.gpr[29], cpu.gpr[30], cpu.gpr[16], cpu.gpr[17], cpu.gpr[18],
                              cpu.gpr[19], cpu.gpr[20], cpu.gpr[21], cpu.gpr[22], cpu.gpr[23], cpu.gpr[28]};
        for (u32 i = 0; i < 12; ++i) poke(at + 4 * i, regs[i]);
    }
    void markers(u32 at, std::initializer_list<u32> m) {
        u32 i = 0;
        for (u32 v : m) poke(at + 4 * i++, v);
    }

    std::vector<Scenario> scenarios() {
        using bios_harness::k_refuse;
        using bios_harness::refused_with;
        using bios_harness::ended_with;
        const u32 frame = 0x8000, pattern = 0x8100, record = 0x8200, marks = 0x8300;
        return {
            {"check byte", 0xBFC0039Cu, [=, this] { set(4, frame); poke(frame + 5, 0x5A); }},
            {"check verify", 0xBFC003C4u, [=, this] { set(4, frame); poke(frame + 5, 0x5A); }},
            {"repair: deleted block in a used file", 0xBFC003F8u,
             [this] {
                 set(4, 1); set(5, 0);
                 poke_entry(1, 0, 0x51, 0x6000, 1);
                 poke_entry(1, 1, 0x52, 0, 2);
                 poke_entry(1, 2, 0xA2, 0, -1);
             }},
            {"repair: chain ends early", 0xBFC003F8u,
             [this] {
                 set(4, 0); set(5, 3);
                 poke_entry(0, 3, 0x51, 0x6000, 4);
                 poke_entry(0, 4, 0x52, 0, -1);
             }},
            {"repair: freeing stops at the chain's end", 0xBFC003F8u,
             [this] {
                 set(4, 0); set(5, 0);
                 poke_entry(0, 0, 0x51, 0x8000, 1);
                 poke_entry(0, 1, 0xA2, 0, -1);
             }},
            {"repair: deleted file, negative size", 0xBFC003F8u,
             [this] {
                 set(4, 0); set(5, 2);
                 poke_entry(0, 2, 0xA1, 0xFFFFE000u, 1);
             }},
            {"repair: later block", 0xBFC003F8u, [this] { set(4, 0); set(5, 2); poke_entry(0, 2, 0x52, 0, -1); }},
            {"not second", 0xBFC00514u, [this] { set(4, 0x52); }},
            {"not first", 0xBFC00520u, [this] { set(4, 0x52); }},
            {"spare: fresh table", 0xBFC0052Cu,
             [=, this] {
                 set(4, 0); set(5, 200); set(6, frame);
                 for (u32 i = 0; i < 20; ++i) poke(bios_harness::bad_table(0) + 4 * i, 0xFFFFFFFFu);
             }},
            {"spare: first spare refused", 0xBFC0052Cu,
             [=, this] {
                 set(4, 0x10); set(5, 300); set(6, frame);
                 for (u32 i = 0; i < 20; ++i) poke(bios_harness::bad_table(1) + 4 * i, 0xFFFFFFFFu);
                 h.card_script = {refused_with(1)};
             }},
            {"spare: full table", 0xBFC0052Cu, [=, this] { set(4, 0); set(5, 200); set(6, frame); }},
            {"layout", 0xBFC006C8u, [this] { set(4, 0); }},
            {"load: busy card", 0xBFC00894u, [this] { set(4, 0); busy_card(0); }},
            {"load: no header, laid out", 0xBFC00894u, [this] { set(4, 0x10); poke(bios_harness::k_auto_format, 1); }},
            {"load: bad check byte", 0xBFC00894u,
             [this] {
                 set(4, 0); h.format_card(0);
                 Frame f = h.frame(0, 5);
                 f[127] ^= 1;
                 h.put_frame(0, 5, f);
             }},
            {"load: header read refused", 0xBFC00894u, [this] { set(4, 0); h.card_script = {k_refuse}; }},
            {"reset", 0xBFC00C48u, [this] { busy_card(0); h.format_card(1); }},
            {"request refused", 0xBFC00CFCu, [this] { set(4, 0x10); h.answer(0xB0, 0x4D, {0}); }},
            {"request accepted", 0xBFC00CFCu, [this] { set(4, 0); }},
            {"write-back", 0xBFC00D60u,
             [=, this] {
                 set(4, 0); set(5, record); set(6, 0xBFC00514u); set(7, marks);
                 caller_context(record);
                 markers(marks, {0x52, 0, 0x51, 0x52});
             }},
            {"write-back fails", 0xBFC00D60u,
             [=, this] {
                 set(4, 0); set(5, record); set(6, 0xBFC00520u); set(7, marks);
                 caller_context(record);
                 markers(marks, {0, 0x51});
                 h.card_script = {ended_with(2)};
             }},
            {"finish", 0xBFC00E98u, [this] { set(4, 1); set(5, 0x8000); }},
            {"fatal stop", 0xBFC0153Cu, nullptr, 0xBFC01568u},
            {"two passes", 0xBFC0175Cu, [=, this] { set(4, 0); set(5, marks); markers(marks, {0x51, 0x52}); }},
            {"two passes, a write fails", 0xBFC0175Cu,
             [=, this] { set(4, 0); set(5, marks); markers(marks, {0x52}); h.card_script = {k_refuse}; }},
            {"auto-format exchange", 0xBFC017C0u, [this] { set(4, 1); }},
            {"test: header", 0xBFC01830u, [this] { set(4, 0); h.format_card(0); }},
            {"test: refused", 0xBFC01830u, [this] { set(4, 0x10); h.card_script = {k_refuse}; }},
            {"test: status 3", 0xBFC01830u, [this] { set(4, 0); h.card_script = {ended_with(3)}; }},
            {"test: status 2", 0xBFC01830u, [this] { set(4, 0); h.card_script = {ended_with(2)}; }},
            {"test: no header", 0xBFC01830u,
             [this] {
                 set(4, 0);
                 Frame f{};
                 f[0] = 'M';
                 h.put_frame(0, 0, f);
             }},
            {"test: no header, laid out", 0xBFC01830u, [this] { set(4, 0); poke(bios_harness::k_auto_format, 1); }},
            {"fatal stop with its caller", 0xBFC01A44u, nullptr, 0xBFC01A7Cu},
            {"search", 0xBFC01A84u,
             [=, this] {
                 set(4, 0); set(5, 0); set(6, pattern); poke_text(pattern, "AB?");
                 poke_entry(0, 0, 0x51, 0, -1, "");
                 poke_entry(0, 1, 0xA1, 0, -1, "ABC");
                 poke_entry(0, 2, 0x51, 0, -1, "AX");
                 poke_entry(0, 3, 0x51, 0, -1, "ABCD");
                 poke_entry(0, 4, 0x51, 0, -1, "AB");
             }},
            {"search: deleted files, none found", 0xBFC01A84u,
             [=, this] {
                 set(4, 0xFFFFFFFFu); set(5, 13); set(6, pattern); poke_text(pattern, "A?C");
                 h.answer(0xC0, 0x1D, {1, 1});
                 poke_entry(0, 13, 0x51, 0, -1, "ABC");
                 poke_entry(0, 14, 0xA1, 0, -1, "AB");
             }},
            {"halt", 0xBFC02554u, nullptr, 0xBFC0258Cu},
            {"sector map", 0xBFC02594u,
             [this] {
                 set(4, 1); set(5, 2); set(6, 130);
                 poke_entry(1, 2, 0x51, 0x6000, 7);
                 poke_entry(1, 7, 0x52, 0, 9);
             }},
            {"sector map: short chain", 0xBFC02594u, [this] { set(4, 0); set(5, 0); set(6, 64); poke_entry(0, 0, 0x51, 0, -1); }},
            {"bad sector", 0xBFC025ECu, [this] { set(4, 1); set(5, 300); poke(bios_harness::bad_table(1) + 12, 300); }},
            {"bad sector: none", 0xBFC025ECu, [this] { set(4, 0); set(5, 300); }},
            {"registration", 0xBFC02DD8u, [this] { h.answer(0xB0, 0x47, {9}); }},
            {"CD teardown", 0xBFC02DECu, [this] { cpu.cop0[PSX_COP0_SR] = 0x401; }},
            {"CD set-up", 0xBFC02E70u, [this] { h.answer(0xB0, 0x08, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5}); }},
            {"drive start", 0xBFC02FB8u,
             [this] {
                 h.answer(0xA0, 0x95, {0, 0, 1});
                 h.cd.stand_in_read = true;  // no disc: the volume mount fails at once
             }},
        };
    }
    // A request of port p in progress: the unit B(0x58) answers, its state, the slots of a file
    // whose chain is 0 -> 3, a spare for card sector 70.
    void card_transfer(u32 p, u32 state, u32 left, u32 file_sector) {
        const u32 fcb = 0x8000;
        h.answer(0xB0, 0x58, {16 * p});
        poke(bios_harness::port_state(p), state);
        poke(0x4BACu + 4 * p, fcb);
        poke(0x4BB4u + 4 * p, 0x9000);
        poke(0x4BC4u + 4 * p, left);
        poke(0x4BCCu + 4 * p, file_sector);
        poke(fcb + 4, 16 * p);
        poke(fcb + 0x28, 0xF4000099u);
        poke_entry(p, 0, 0x51, 0x4000, 3, "FILE");
        poke_entry(p, 3, 0x53, 0, -1);
        for (u32 i = 0; i < 20; ++i) poke(bios_harness::bad_table(p) + 4 * i, 0xFFFFFFFFu);
        poke(bios_harness::bad_table(p) + 4 * 2, 70);
    }
    void card_loading(u32 p, u32 step, u32 counter) {
        h.answer(0xB0, 0x58, {16 * p});
        poke(bios_harness::port_state(p), 4);
        poke(bios_harness::load_step(p), step);
        poke(bios_harness::load_counter(p), counter);
    }
    // An open or create of "NEW" (or `name`) on unit u with the flags, on a card with a header.
    void card_open(u32 unit, u32 flags, const char* name = "NEW") {
        const u32 fcb = 0x8000, text = 0x8100;
        set(4, fcb);
        set(5, text);
        set(6, flags);
        poke(fcb + 4, unit);
        poke_text(text, name);
        h.format_card(unit == 0x10 ? 1 : 0);
        for (u32 i = 0; i < 15; ++i) poke_entry(unit == 0x10 ? 1 : 0, i, 0xA0, 0, -1);
    }
    // Port p's directory: "AB" (one block), "ABC" (0x51 in 3 -> 0x52 in 4 -> 0x53 in 6), "NEG" with a
    // negative size, "GONE" deleted; a file control block of unit u at 0x8000, names at 0x8100
    // and 0x8180, a record at 0x8200.
    void card_directory(u32 unit) {
        const u32 p = unit == 0x10 ? 1 : 0;
        h.format_card(p);
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0xA0, 0, -1);
        poke_entry(p, 1, 0x51, 0x2000, -1, "AB");
        poke_entry(p, 3, 0x51, 0x6000, 4, "ABC");
        poke_entry(p, 4, 0x52, 0, 6);
        poke_entry(p, 6, 0x53, 0, -1);
        poke_entry(p, 7, 0x51, 0xFFFFC000u, -1, "NEG");
        poke_entry(p, 8, 0xA1, 0x2000, -1, "GONE");
        poke(0x8004, unit);
        set(4, 0x8000);
        set(5, 0x8100);
        set(6, 0x8200);
        set(7, 0x8180);
    }

    // A read (or write) of `count` bytes through the file control block at 0x8000 of unit u, from
    // the position, with the mode bits; buffer 0x9000. Port p's file lies on blocks 0 -> 3 (size
    // 0x4000, all 20 spare frames free) unless a scenario changes the cache.
    void card_file(u32 unit, u32 position, u32 count, u32 mode = 0) {
        const u32 p = unit == 0x10 ? 1 : 0, fcb = 0x8000;
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0xA0, 0, -1);
        poke_entry(p, 0, 0x51, 0x4000, 3, "DATA");
        poke_entry(p, 3, 0x53, 0, -1);
        for (u32 i = 0; i < 20; ++i) poke(bios_harness::bad_table(p) + 4 * i, 0xFFFFFFFFu);
        poke(fcb, mode | 1);
        poke(fcb + 4, unit);
        poke(fcb + 0x10, position);
        poke(fcb + 0x20, 0x4000);
        poke(fcb + 0x24, 0);
        for (u32 i = 0; i < 0x200; ++i) poke_byte(0x9000 + i, i * 3);
        set(4, fcb);
        set(5, 0x9000);
        set(6, count);
    }

    std::vector<Scenario> card_transfer_scenarios() {
        using bios_harness::k_refuse;
        using bios_harness::ended_with;
        const u32 read = 0xBFC02640u, write = 0xBFC029A4u;
        const auto bad = [this](u32 p, u32 i, u32 sector) { poke(bios_harness::bad_table(p) + 4 * i, sector); };
        const auto full_spares = [this](u32 p) {
            for (u32 i = 0; i < 20; ++i) poke(bios_harness::bad_table(p) + 4 * i, 900 + i);
        };
        return {
            {"read: busy, negative unit", read, [this] { card_file(0xFFFFFFFFu, 0, 128); poke(0x4BA4, 2); }},
            {"read: position 100", read, [this] { card_file(0x10, 100, 128); }},
            {"read: at the size", read, [this] { card_file(0x10, 0x4000, 128); }},
            {"read: negative count", read, [this] { card_file(0, 0, 0xFFFFFF38u); }},
            {"read: across the block's end, one spare", read,
             [=, this] { card_file(0x10, 62 * 128, 3 * 128); bad(1, 2, 127); }},
            {"read: past the chain", read, [this] { card_file(0, 127 * 128, 2 * 128); }},
            {"read: refused", read, [this] { card_file(0, 0, 2 * 128); h.card_script = {{}, k_refuse}; }},
            {"read: the wait reports 2", read, [this] { card_file(0, 0, 128); h.card_script = {ended_with(2)}; }},
            {"read: asynchronous, nothing", read, [this] { card_file(0x10, 0, 0, 0x8000); }},
            {"read: asynchronous, a spare", read,
             [=, this] { card_file(0, 0x80, 256, 0x8000); bad(0, 0, 65); }},
            {"read: asynchronous, refused", read,
             [this] { card_file(0x10, 0, 128, 0x8000); h.card_script = {k_refuse}; }},
            {"read: asynchronous, past the chain", read,
             [this] { card_file(0, 0x2000, 128, 0x8000); poke_entry(0, 0, 0x51, 0x4000, -1, "DATA"); }},
            {"write: busy, negative unit", write, [this] { card_file(0xFFFFFFFFu, 0, 128); poke(0x4BA4, 3); }},
            {"write: position 100", write, [this] { card_file(0x10, 100, 128); }},
            {"write: at the size", write, [this] { card_file(0x10, 0x4000, 128); }},
            {"write: negative count", write, [this] { card_file(0, 0, 0xFFFFFF38u); }},
            {"write: across the block's end, one spare", write,
             [=, this] { card_file(0x10, 62 * 128, 3 * 128); bad(1, 2, 127); }},
            {"write: past the chain", write, [this] { card_file(0, 127 * 128, 2 * 128); }},
            {"write: refused", write, [this] { card_file(0, 0, 2 * 128); h.card_script = {{}, k_refuse}; }},
            {"write: the wait reports 3", write, [this] { card_file(0, 0, 128); h.card_script = {ended_with(3)}; }},
            {"write: 4 after a sector, the one before without a spare", write,
             [this] { card_file(0, 0, 3 * 128); h.card_script = {{}, ended_with(4)}; }},
            {"write: 4 after a sector, the one before through a spare", write,
             [=, this] { card_file(0x10, 0, 2 * 128); bad(1, 0, 64); h.card_script = {{}, ended_with(4)}; }},
            {"write: 4 after a sector, no spare frame left", write,
             [=, this] { card_file(0, 0, 2 * 128); full_spares(0); h.card_script = {{}, ended_with(4)}; }},
            {"write: probe refused", write, [this] { card_file(0, 0, 128); h.answer(0xB0, 0x4D, {0}); }},
            {"write: 4 after the probe", write, [this] { card_file(0x10, 0, 128); h.probe_signal = 4; }},
            {"write: 4 after the probe, through a spare", write,
             [=, this] { card_file(0, 0, 128); bad(0, 1, 64); h.probe_signal = 4; }},
            {"write: 4 after the probe, no spare frame left", write,
             [=, this] { card_file(0, 0, 128); full_spares(0); h.probe_signal = 4; }},
            {"write: 2 after the probe", write, [this] { card_file(0, 0, 128); h.probe_signal = 2; }},
            {"write: asynchronous, nothing", write, [this] { card_file(0x10, 0, 0, 0x8000); }},
            {"write: asynchronous, a spare", write,
             [=, this] { card_file(0, 0x80, 256, 0x8000); bad(0, 0, 65); }},
            {"write: asynchronous, refused", write,
             [this] { card_file(0x10, 0, 128, 0x8000); h.card_script = {k_refuse}; }},
            {"write: asynchronous, past the chain", write,
             [this] { card_file(0, 0x2000, 128, 0x8000); poke_entry(0, 0, 0x51, 0x4000, -1, "DATA"); }},
        };
    }

    std::vector<Scenario> card_state_scenarios() {
        using bios_harness::k_refuse;
        const u32 event = 0xBFC00EE0u;
        return {
            {"event: state 9", event, [this] { h.answer(0xB0, 0x58, {0x10}); poke(0x4BA8, 9); }},
            {"event: probe done, negative unit", event,
             [this] { h.answer(0xB0, 0x58, {0xFFFFFFFFu}); poke(0x4BA4, 1); }},
            {"event: end of a write", event, [this] { card_transfer(1, 7, 0, 5); }},
            {"event: read, one left", event, [this] { card_transfer(0, 2, 1, 3); }},
            {"event: read through a spare", event, [this] { card_transfer(1, 2, 3, 5); }},
            {"event: read refused", event, [this] { card_transfer(0, 2, 3, 70); h.card_script = {k_refuse}; }},
            {"event: write through a spare, refused", event,
             [this] { card_transfer(0, 3, 2, 5); h.card_script = {k_refuse}; }},
            {"event: write without a spare", event, [this] { card_transfer(0, 3, 2, 7); }},
            {"event: last write, probe refused", event,
             [this] { card_transfer(1, 3, 1, 5); h.answer(0xB0, 0x4D, {0}); }},
            {"event: last write, probe accepted", event, [this] { card_transfer(0, 3, 1, 5); }},
            {"load: step 0", event, [this] { card_loading(0, 0, 0); }},
            {"load: header", event,
             [this] { card_loading(1, 1, 0); poke_byte(0x4DA8, 0x4D); poke_byte(0x4DA9, 0x43); }},
            {"load: header, frame 1 refused", event,
             [this] {
                 card_loading(0, 1, 0);
                 poke_byte(0x4D28, 0x4D);
                 poke_byte(0x4D29, 0x43);
                 h.card_script = {k_refuse};
             }},
            {"load: second header byte wrong", event,
             [this] { card_loading(0, 1, 0); poke_byte(0x4D28, 0x4D); poke_byte(0x4D29, 0x58); }},
            {"load: first header byte wrong", event, [this] { card_loading(0, 1, 0); }},
            {"load: directory frame, bad check byte", event,
             [this] { card_loading(0, 2, 3); poke_byte(0x4D28 + 127, 1); }},
            {"load: directory frame", event, [this] { card_loading(0, 2, 3); }},
            {"load: the last directory frame", event,
             [this] {
                 card_loading(0, 2, 14);
                 poke_entry(0, 0, 0x51, 0x6000, 2, "A");  // 0 -> 2 -> 7
                 poke_entry(0, 2, 0x52, 0, 7);
                 poke_entry(0, 7, 0x53, 0, -1);
                 poke_entry(0, 4, 0x51, 0x4000, 5, "B");  // its later block is deleted: repaired
                 poke_entry(0, 5, 0xA2, 0, -1);
                 poke_entry(0, 9, 0x51, 0xFFFFC000u, -1, "NEG");
                 poke_entry(0, 11, 0x51, 0x4000, -1, "CUT");
                 poke_entry(0, 12, 0xA1, 0x2000, -1, "GONE");
             }},
            {"load: the last directory frame, frame 16 refused", event,
             [this] { card_loading(1, 2, 14); h.card_script = {k_refuse}; }},
            {"load: a bad-sector frame", event,
             [this] { card_loading(0, 3, 5); h.put_frame(0, 22, Harness::word_frame(99)); }},
            {"load: the last bad-sector frame, bad check byte", event,
             [this] { card_loading(1, 3, 19); poke_byte(0x4DA8 + 127, 1); }},
            {"load start", 0xBFC016C0u, [this] { set(4, 0x10); }},
            {"load start refused, negative unit", 0xBFC016C0u,
             [this] { set(4, 0xFFFFFFFFu); h.card_script = {k_refuse}; }},
            {"failed: busy, negative unit", 0xBFC01570u,
             [this] { h.answer(0xB0, 0x58, {0xFFFFFFFFu}); poke(0x4BA4, 2); }},
            {"failed: idle", 0xBFC01570u, [this] { h.answer(0xB0, 0x58, {0x10}); }},
            {"timed out: busy, negative unit", 0xBFC015E0u,
             [this] { h.answer(0xB0, 0x58, {0xFFFFFFFFu}); poke(0x4BA4, 3); }},
            {"timed out: idle", 0xBFC015E0u, [this] { h.answer(0xB0, 0x58, {0}); }},
            {"no header: busy, negative unit", 0xBFC01650u,
             [this] { h.answer(0xB0, 0x58, {0xFFFFFFFFu}); poke(0x4BA4, 4); }},
            {"no header: idle", 0xBFC01650u, [this] { h.answer(0xB0, 0x58, {0x10}); }},
        };
    }

    std::vector<Scenario> card_file_scenarios() {
        using bios_harness::k_refuse;
        const u32 fcb = 0x8000, open = 0xBFC01BC4u;
        return {
            {"busy test: busy, negative unit", 0xBFC017D0u,
             [=, this] { set(4, fcb); poke(fcb + 4, 0xFFFFFFFFu); poke(0x4BA4, 2); }},
            {"busy test: idle", 0xBFC017D0u, [=, this] { set(4, fcb); poke(fcb + 4, 0x10); }},
            {"format", 0xBFC019B4u, [=, this] { set(4, fcb); poke(fcb + 4, 0x10); }},
            {"format: busy, negative unit", 0xBFC019B4u,
             [=, this] { set(4, fcb); poke(fcb + 4, 0xFFFFFFFFu); poke(0x4BA4, 1); }},
            {"format: refused", 0xBFC019B4u,
             [=, this] { set(4, fcb); poke(fcb + 4, 0); h.card_script = {k_refuse}; }},
            {"open: busy, negative unit", open,
             [this] { card_open(0xFFFFFFFFu, 0); poke(0x4BA4, 2); }},
            {"open: no header", open, [this] { card_open(0x10, 0); h.card = {}; }},
            {"open: not found", open, [this] { card_open(0x10, 0); }},
            {"open: found without the test", open,
             [this] { card_open(0, 0x8000, "OLD"); poke_entry(0, 6, 0x51, 0x2000, -1, "OLD"); }},
            {"create: the name exists", open,
             [this] { card_open(0, 0x200 | 1 << 16, "OLD"); poke_entry(0, 6, 0x51, 0x2000, -1, "OLD"); }},
            {"create: no room", open, [this] { card_open(0x10, 0x200 | 16 << 16); }},
            {"create: three blocks", open,
             [this] {
                 card_open(0, 0x200 | 3 << 16);
                 poke_entry(0, 0, 0x51, 0x2000, -1, "A");
                 poke_entry(0, 3, 0x51, 0x2000, -1, "B");
             }},
            {"create: no blocks on a full card", open,
             [this] {
                 card_open(0, 0x200);
                 for (u32 i = 0; i < 15; ++i) poke_entry(0, i, 0x51, 0x2000, -1, "F");
             }},
            {"create: write-back fails on entry 0", open,
             [this] { card_open(0x10, 0x200 | 1 << 16); h.card_script = {bios_harness::CardAnswer{}, k_refuse}; }},
            {"create: write-back fails elsewhere", open,
             [this] {
                 card_open(0, 0x200 | 1 << 16);
                 poke_entry(0, 0, 0x51, 0x2000, -1, "A");
                 h.card_script = {bios_harness::CardAnswer{}, k_refuse};
             },
             0xBFC01E24u, 4},
        };
    }

    std::vector<Scenario> card_dir_scenarios() {
        using bios_harness::k_refuse;
        const u32 erase = 0xBFC01EECu, next = 0xBFC02144u, first = 0xBFC02258u, rename = 0xBFC023C8u;
        return {
            {"erase: three blocks", erase, [this] { card_directory(0); poke_text(0x8100, "ABC"); }},
            {"erase: not found, negative unit", erase,
             [this] { card_directory(0xFFFFFFFFu); poke_text(0x8100, "NONE"); }},
            {"erase: busy", erase, [this] { card_directory(0x10); poke(0x4BA8, 2); }},
            {"erase: the write fails", erase,
             [this] {
                 card_directory(0x10);
                 poke_text(0x8100, "ABC");
                 h.card_script = {bios_harness::CardAnswer{}, k_refuse};
             }},
            {"erase: negative size", erase, [this] { card_directory(0); poke_text(0x8100, "NEG"); }},
            {"next: found", next,
             [this] { card_directory(0x10); set(5, 0x8200); poke_text(0x51F4, "AB?"); poke(0x51F0, 1); }},
            {"next: none", next,
             [this] { card_directory(0); set(5, 0x8200); poke_text(0x51F4, "AB?"); poke(0x51F0, 3); }},
            {"next: busy, negative unit", next,
             [this] { card_directory(0xFFFFFFFFu); set(5, 0x8200); poke(0x4BA4, 3); }},
            {"first: a star", first, [this] { card_directory(0x10); poke_text(0x8100, "AB*"); }},
            {"first: empty", first, [this] { card_directory(0); poke_text(0x8100, ""); }},
            {"first: 30 characters", first,
             [this] { card_directory(0); poke_text(0x8100, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"); }},
            {"first: no header, negative unit", first, [this] { card_directory(0xFFFFFFFFu); h.card = {}; }},
            {"rename: done", rename,
             [this] { card_directory(0x10); poke_text(0x8100, "AB"); poke_text(0x8180, "NEW"); }},
            {"rename: exists, negative unit", rename,
             [this] { card_directory(0xFFFFFFFFu); poke_text(0x8100, "AB"); poke_text(0x8180, "ABC"); }},
            {"rename: the old name is missing", rename,
             [this] { card_directory(0); poke_text(0x8100, "NONE"); poke_text(0x8180, "NEW"); }},
            {"rename: the write fails", rename,
             [this] {
                 card_directory(0);
                 poke_text(0x8100, "AB");
                 poke_text(0x8180, "NEW");
                 h.card_script = {bios_harness::CardAnswer{}, k_refuse};
             }},
        };
    }
};

// Every key of these routines, from the first state an interpreted scenario reaches it in, run
// generated and interpreted: registers, COP0, RAM, stand-in calls and the card must agree.
TEST_F(CardDifferential, EveryKeyMatchesTheInterpreterFromTheScenarios) {
    struct Kept {
        bios_harness::Snapshot s;
        u32 spin, spin_rounds;
        const char* scenario;
    };
    std::map<u32, Kept> kept;
    std::vector<Scenario> all = scenarios();
    for (auto more : {card_state_scenarios(), card_file_scenarios(), card_dir_scenarios(), card_transfer_scenarios()})
        all.insert(all.end(), more.begin(), more.end());
    for (const Scenario& sc : all) {
        fresh();
        if (sc.setup) sc.setup();
        bios_harness::RunOptions opt;
        opt.spin = sc.spin;
        opt.spin_rounds = sc.spin_rounds;
        opt.on_step = [&](u32 pc) {
            const u32 key = pc & 0x1FFFFFFFu;
            if (is_card_key(key) && bios_harness::find_fn(key) && !kept.count(key))
                kept.emplace(key, Kept{snapshot(), sc.spin, sc.spin_rounds, sc.name});
        };
        const auto o = run(false, sc.entry, opt);
        EXPECT_EQ(o.h.failure, "") << sc.name;
    }
    u32 loops = 0;
    for (const auto& [key, k] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key << " of \"" << k.scenario << "\"");
        bios_harness::RunOptions opt;
        opt.spin = k.spin;
        opt.spin_rounds = k.spin_rounds;
        restore(k.s, true);
        const auto g = run(true, key | 0xA0000000u, opt);
        restore(k.s, false);
        const auto in = run(false, key | 0xA0000000u, opt);
        expect_same(g, in, k.spin != 0);
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
        loops += k.spin != 0;
    }
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (is_card_key(key)) {
            EXPECT_TRUE(kept.count(key)) << "no scenario reaches 0x" << std::hex << key;
        }
    }
    EXPECT_EQ(loops, 14u) << "the keys of the three fatal stops and of the open's endless write-back failure";
}

}  // namespace

}  // namespace dazedude_differential_test
