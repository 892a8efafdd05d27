// The ROM's CD sector read as a host routine: the same registers, stack frame, kernel calls and
// result as the ROM code, with its two event polls turned into idle waits that skip guest time to
// the next device event when the kernel is the stock one. The entry is made in one step (the BCD
// address computed on the host); every register the routine sets is reported to the precision
// shadow as a LUI/ORI pair of its value, every frame store with the ROM store it stands for.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/ram_written.h"
#include "runtime/hle/bios_cd_read.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/exceptions.h"

namespace {

enum Reg : u32 { v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, t1 = 9, s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21,
                 s6 = 22, s7 = 23, sp = 29, ra = 31 };

constexpr u32 k_charge = 32;
PsxBiosCdReadCounts s_counts;

// A register set to a value, reported as the pair LUI r, hi; ORI r, r, lo.
void set(CPUState* c, u32 r, u32 v) {
    c->gpr[r] = v;
    const u32 hi = v & 0xFFFF0000u, lo = v & 0xFFFFu;
    psx_pgxp_alu(c, 0x3C000000u | r << 16 | v >> 16, hi, 0, 0);
    psx_pgxp_alu(c, 0x34000000u | r << 21 | r << 16 | lo, v, hi, lo);
}
// The word at base + offset, through the read callback, into r (reported as its ROM load).
void load(CPUState* c, u32 r, u32 base, u32 offset) {
    const u32 ea = c->gpr[base] + offset;
    const u32 v = c->read_word(ea);
    c->gpr[r] = v;
    psx_pgxp_load(c, 0x8C000000u | base << 21 | r << 16 | offset, ea, v);
}
// The frame stores of the entry: the last-store address stays what it was.
void store_word(CPUState* c, u32 r, u32 offset, u32 new_sp) {
    const u32 ea = new_sp + offset, v = c->gpr[r];
    c->write_word(ea, v);
    psx_pgxp_store(c, 0xAC000000u | sp << 21 | r << 16 | offset, ea, v);
}
void store_byte(CPUState* c, u32 offset, u32 new_sp, u32 v) {
    const u32 ea = new_sp + offset;
    c->write_byte(ea, v & 0xFFu);
    psx_pgxp_store(c, 0xA0000000u | sp << 21 | 3u << 16 | offset, ea, v);  // sb v1, offset(sp)
}

// A kernel call through `vector`, returning to ret inside the routine. No interrupt check: the
// dispatcher runs the kernel's code next.
void call(CPUState* c, u32 vector, u32 ret) {
    set(c, ra, ret);
    c->pc = vector;
}

// ---- The idle wait ----
bool ram_words_are(u32 offset, const u32* words, u32 n) {
    const u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < n; ++i) {
        u32 w;
        std::memcpy(&w, ram + offset + 4 * i, 4);
        if (w != words[i]) return false;
    }
    return true;
}

void idle_wait(CPUState* c, u32 head) {
    psx_cyc_batch_flush();
    c->pc = head;
    // An interrupt due now is delivered by the check below before any time passes.
    if (!psx_interrupt_delivery_needed(c)) {
        u32 n = 32;
        if (psx_bios_kernel_is_stock()) {
            n = psx_idle_cycles_to_next_observable_event();
            n = n < 1 ? 1 : n > 16384 ? 16384 : n;
        }
        psx_advance_cycles(n);
    }
    psx_check_interrupts_at(c, head);
    c->pc = head;
}

// ---- The routine's pieces, by the ROM address they stand for ----
void seek_ask(CPUState* c) {  // 0x1FC03B70
    set(c, a0, c->gpr[sp] + 16);
    call(c, c->gpr[s3], 0xBFC03B78u);
}
void seek(CPUState* c) {  // 0x1FC03B68
    set(c, s1, c->gpr[s4] | 0x869Fu);  // 99,999 attempts
    set(c, t1, 0x78);
    seek_ask(c);
}
// An event test through the vector in s1, of the handle in the word at `handle` off its base
// register.
void event_test(CPUState* c, u32 base, u32 handle, u32 ret) {
    load(c, a0, base, handle);
    set(c, t1, 0x0B);
    call(c, c->gpr[s1], ret);
}
void read_ask(CPUState* c) {  // 0x1FC03BB4
    load(c, a1, sp, 72);  // the buffer
    set(c, a0, c->gpr[s0]);
    set(c, a2, 0x80);
    call(c, c->gpr[s6], 0xBFC03BC4u);
}
// A system error report a1 = code through `vector`.
void report(CPUState* c, u32 code, u32 vector, u32 ret) {
    set(c, a1, code);
    set(c, a0, 0x44);
    set(c, t1, 0xA1);
    call(c, vector, ret);
}
// 0x1FC03C84: the report through v0 = 0xA0, returning to 0xBFC03C90.
void report_through_v0(CPUState* c, u32 code) {
    set(c, v0, 0xA0);
    report(c, code, 0xA0, 0xBFC03C90u);
}
// 0x1FC03C3C: the saved registers back, v0 = s0, return.
void finish(CPUState* c) {
    load(c, ra, sp, 60);
    for (u32 r = s7; r >= s1; --r) load(c, r, sp, 28 + 4 * (r - s0));
    set(c, v0, c->gpr[s0]);
    load(c, s0, sp, 28);
    set(c, sp, c->gpr[sp] + 64);
    c->pc = c->gpr[ra];
}
void fail(CPUState* c) {
    set(c, s0, 0xFFFFFFFFu);
    ++s_counts.failures;
    finish(c);
}

u8 bcd(u32 x) { return static_cast<u8>((x / 10) * 16 + x % 10); }

// Entry in one step: the frame, the BCD minute, second and frame of LBA + 150, the seek request.
// The scratch registers and HI/LO are left as the ROM's divisions leave them.
void entry(CPUState* c) {
    const u32 e = c->gpr[a1] + 150, m = e / 4500, r = e % 4500, f = r % 75;
    const u32 new_sp = c->gpr[sp] - 64;
    store_word(c, ra, 60, new_sp);
    for (u32 reg = s0; reg <= s7; ++reg) store_word(c, reg, 28 + 4 * (reg - s0), new_sp);
    store_word(c, a2, 72, new_sp);
    store_byte(c, 16, new_sp, bcd(m));
    store_byte(c, 17, new_sp, bcd(r / 75));
    store_byte(c, 18, new_sp, bcd(f));
    set(c, v0, r);
    set(c, a1, (r / 750) * 16 + (r / 75) % 10);
    set(c, v1, (f / 10) * 16 + f % 10);
    set(c, a3, f % 10);
    set(c, t0, 750);
    c->lo = f / 10;
    c->hi = f % 10;
    set(c, sp, new_sp);
    set(c, s0, c->gpr[a0]);
    set(c, s2, 10);
    set(c, s3, 0xA0);
    set(c, s4, 0x10000);
    set(c, s1, 99999);
    set(c, a0, new_sp + 16);
    set(c, t1, 0x78);
    call(c, 0xA0, 0xBFC03B78u);
}

bool known(u32 at) {
    static constexpr u32 k_points[] = {0,           0x1FC03A78u, 0x1FC03B68u, 0x1FC03B70u, 0x1FC03B78u, 0x1FC03B90u,
                                       0x1FC03B9Cu, 0x1FC03BB4u, 0x1FC03BC4u, 0x1FC03BDCu, 0x1FC03BE8u, 0x1FC03BFCu,
                                       0x1FC03C10u, 0x1FC03C78u, 0x1FC03CD0u, 0x1FC03C38u, 0x1FC03C90u, 0x1FC03CB0u,
                                       0x1FC03CE4u};
    for (u32 p : k_points)
        if (p == at) return true;
    return false;
}

// Runs the piece at `at`, one of the known points.
void run_at(CPUState* c, u32 at) {
    switch (at) {
    case 0:
    case 0x1FC03A78u: entry(c); return;
    case 0x1FC03B68u: seek(c); return;
    case 0x1FC03B70u: seek_ask(c); return;
    case 0x1FC03B78u:  // the seek request answered
        set(c, s1, c->gpr[s1] - 1);
        if (c->gpr[v0] == 0) {
            set(c, t1, 0x78);
            if (c->gpr[s1] != 0)
                seek_ask(c);
            else
                report(c, 11, c->gpr[s3], 0xBFC03C38u);
            return;
        }
        set(c, s1, 0xB0);
        set(c, s5, 0);
        set(c, s6, 0);
        event_test(c, s5, 0x4BE0, 0xBFC03B9Cu);
        return;
    case 0x1FC03B90u: event_test(c, s5, 0x4BE0, 0xBFC03B9Cu); return;  // the seek's completion
    case 0x1FC03B9Cu:  // the seek's completion tested
        if (c->gpr[v0] == 0) {
            event_test(c, s6, 0x4BD4, 0xBFC03C78u);  // the error
            return;
        }
        set(c, s1, c->gpr[s4] | 0x869Fu);
        set(c, s6, 0xA0);
        set(c, t1, 0x7E);
        read_ask(c);
        return;
    case 0x1FC03BB4u: read_ask(c); return;
    case 0x1FC03BC4u:  // the read request answered
        set(c, s1, c->gpr[s1] - 1);
        if (c->gpr[v0] == 0) {
            set(c, t1, 0x7E);
            if (c->gpr[s1] != 0)
                read_ask(c);
            else
                report(c, 12, c->gpr[s6], 0xBFC03CB0u);
            return;
        }
        set(c, s1, 0xB0);
        set(c, s6, 0);
        set(c, s7, 0);
        event_test(c, s6, 0x4BE0, 0xBFC03BE8u);
        return;
    case 0x1FC03BDCu: event_test(c, s6, 0x4BE0, 0xBFC03BE8u); return;  // the read's completion
    case 0x1FC03BE8u:  // the read's completion tested
        if (c->gpr[v0] != 0) {
            ++s_counts.completions;
            finish(c);
            return;
        }
        event_test(c, s7, 0x4BD4, 0xBFC03BFCu);  // the error
        return;
    case 0x1FC03BFCu:  // the read's error tested
        if (c->gpr[v0] != 0) {  // error 22, one attempt fewer
            set(c, s1, 0xA0);
            set(c, a1, 22);
            set(c, a0, 0x44);
            set(c, t1, 0xA1);
            set(c, s2, c->gpr[s2] - 1);
            call(c, c->gpr[s1], 0xBFC03CD0u);
            return;
        }
        event_test(c, s6, 0x4BD8, 0xBFC03C10u);  // the data end
        return;
    case 0x1FC03C10u:  // the data end tested
        set(c, t1, 0xA1);
        if (c->gpr[v0] == 0)
            idle_wait(c, 0xBFC03BDCu);
        else
            report_through_v0(c, 23);
        return;
    case 0x1FC03C78u:  // the seek's error tested
        set(c, a1, 12);
        if (c->gpr[v0] == 0)
            idle_wait(c, 0xBFC03B90u);
        else
            report_through_v0(c, 12);
        return;
    case 0x1FC03CD0u:  // after error 22
        set(c, t1, 0xA1);
        if (c->gpr[s2] != 0) {
            seek(c);
        } else {
            set(c, a1, 12);
            set(c, a0, 0x44);
            call(c, c->gpr[s1], 0xBFC03CE4u);
        }
        return;
    case 0x1FC03C38u:
    case 0x1FC03C90u:
    case 0x1FC03CB0u:
    case 0x1FC03CE4u: fail(c); return;
    default: return;
    }
}

}  // namespace

const PsxBiosCdReadCounts& psx_bios_cd_read_counts() { return s_counts; }

bool psx_bios_kernel_is_stock() {
    static constexpr u32 k_vector[3] = {0x24082AA0u, 0x01000008u, 0};
    static constexpr u32 k_b0_dispatcher[8] = {0x3C080000u, 0x250849CCu, 0x00095080u, 0x01485020u,
                                               0x8D4A0000u, 0x240800B0u, 0x01400008u, 0};
    if (!ram_words_are(0xB0, k_vector, 3) || !ram_words_are(0x2AA0, k_b0_dispatcher, 8)) return false;
    u32 test_event;
    std::memcpy(&test_event, memory_get_ram_ptr() + 0x49F8, 4);
    return (test_event & 0x1FFFFFFFu) == 0x1FC0574Cu;
}

void DazeDUDE_func_1FC03A78(CPUState* cpu) {
    g_psx_last_fn_entry = 0x1FC03A78u;
    ++s_counts.entries;
    psx_cpu_charge(k_charge);
    const u32 resume = cpu->pc;
    const u32 at = resume & 0x1FFFFFFFu;
    const bool entering = at == 0 || at == 0x1FC03A78u;
    // The frame must be word-aligned and LBA + 150 must not overflow; else, and at a point the
    // host routine does not know, the ROM code runs (and traps where it would).
    if ((cpu->gpr[sp] & 3u) || (entering && cpu->gpr[a1] > 0x7FFFFF69u) || !known(at)) {
        psx_lle_DazeDUDE_func_1FC03A78(cpu);
        return;
    }
    psx_ram_area_enter(k_ram_area_cd_read);
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0;
    run_at(cpu, at);
    psx_cyc_bb_defer_end();
}
