// The ROM's CD sector read as a host routine: the same registers, stack frame, kernel calls and
// result as the ROM code, with its two event polls turned into idle waits that skip guest time to
// the next device event when the kernel is the stock one. Every register write, load and store is
// reported to the precision shadow with the ROM instruction it stands for.
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/ram_written.h"
#include "runtime/hle/bios_cd_read.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/exceptions.h"

namespace {

enum Reg : u32 { v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, t1 = 9, s0 = 16, s1 = 17, s2 = 18,
                 s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23, sp = 29, ra = 31 };

constexpr u32 k_charge = 32;

// ---- The ROM instructions the routine stands for ----
u32 field_rs(u32 w) { return (w >> 21) & 31; }
u32 field_rt(u32 w) { return (w >> 16) & 31; }
u32 field_rd(u32 w) { return (w >> 11) & 31; }
u32 simm(u32 w) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(w & 0xFFFF))); }

void set(CPUState* c, u32 r, u32 v) {
    if (r) c->gpr[r] = v;
}
void addiu(CPUState* c, u32 w) {  // also a move of an immediate (rs = zero)
    const u32 a = c->gpr[field_rs(w)], b = simm(w), r = a + b;
    set(c, field_rt(w), r);
    psx_pgxp_alu(c, w, r, a, b);
}
void ori(CPUState* c, u32 w) {
    const u32 a = c->gpr[field_rs(w)], b = w & 0xFFFFu, r = a | b;
    set(c, field_rt(w), r);
    psx_pgxp_alu(c, w, r, a, b);
}
void lui(CPUState* c, u32 w) {
    const u32 r = (w & 0xFFFFu) << 16;
    set(c, field_rt(w), r);
    psx_pgxp_alu(c, w, r, 0, w & 0xFFFFu);
}
void or_(CPUState* c, u32 w) {  // the assembler's move
    const u32 a = c->gpr[field_rs(w)], b = c->gpr[field_rt(w)], r = a | b;
    set(c, field_rd(w), r);
    psx_pgxp_alu(c, w, r, a, b);
}
void addu(CPUState* c, u32 w) {
    const u32 a = c->gpr[field_rs(w)], b = c->gpr[field_rt(w)], r = a + b;
    set(c, field_rd(w), r);
    psx_pgxp_alu(c, w, r, a, b);
}
void sll(CPUState* c, u32 w) {
    const u32 a = c->gpr[field_rt(w)], b = (w >> 6) & 31, r = a << b;
    set(c, field_rd(w), r);
    psx_pgxp_alu(c, w, r, a, b);
}
// The divisors are constants the ROM never lets be 0; the operands are below 2^31.
void div(CPUState* c, u32 w) {
    const u32 a = c->gpr[field_rs(w)], b = c->gpr[field_rt(w)];
    c->lo = static_cast<u32>(static_cast<i32>(a) / static_cast<i32>(b));
    c->hi = static_cast<u32>(static_cast<i32>(a) % static_cast<i32>(b));
    psx_pgxp_muldiv(c, w, c->hi, c->lo, a, b);
}
void mflo(CPUState* c, u32 w) {
    const u32 v = c->lo;
    set(c, field_rd(w), v);
    psx_pgxp_alu(c, w, v, v, 0);
}
void mfhi(CPUState* c, u32 w) {
    const u32 v = c->hi;
    set(c, field_rd(w), v);
    psx_pgxp_alu(c, w, v, v, 0);
}
void lw(CPUState* c, u32 w) {
    const u32 ea = c->gpr[field_rs(w)] + simm(w);
    const u32 v = psx_native_span_word(c, ea);
    set(c, field_rt(w), v);
    psx_pgxp_load(c, w, ea, v);
}
void sw(CPUState* c, u32 w, u32 pc) {
    const u32 ea = c->gpr[field_rs(w)] + simm(w), v = c->gpr[field_rt(w)];
    g_debug_last_store_pc = pc;
    c->write_word(ea, v);
    psx_pgxp_store(c, w, ea, v);
}
void sb(CPUState* c, u32 w, u32 pc) {
    const u32 ea = c->gpr[field_rs(w)] + simm(w), v = c->gpr[field_rt(w)];
    g_debug_last_store_pc = pc;
    c->write_byte(ea, v & 0xFFu);
    psx_pgxp_store(c, w, ea, v);
}

// A transfer out of the routine: the dispatcher runs the target next.
void leave(CPUState* c, u32 target) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(c, target);
    c->pc = target;
}
// jalr through register r: the kernel call, returning to ret inside the routine.
void call(CPUState* c, u32 r, u32 ret) {
    c->gpr[ra] = ret;
    leave(c, c->gpr[r]);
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

void idle_wait(CPUState* c, u32 resume) {
    psx_cyc_batch_flush();
    c->pc = resume;
    if (!psx_interrupt_delivery_needed(c)) {
        u32 n = 32;
        if (psx_bios_kernel_is_stock()) {
            n = psx_idle_cycles_to_next_observable_event();
            n = n < 1 ? 1 : n > 16384 ? 16384 : n;
        }
        psx_advance_cycles(n);
    }
    psx_check_interrupts_at(c, resume);
    c->pc = resume;
}

// ---- The routine's pieces, by the ROM address they stand for ----
void seek_ask(CPUState* c) {  // 0x1FC03B70
    c->gpr[ra] = 0xBFC03B78u;
    addiu(c, 0x27A40010u);  // addiu a0, sp, 16
    leave(c, c->gpr[s3]);
}
void seek(CPUState* c) {    // 0x1FC03B68
    ori(c, 0x3691869Fu);    // s1 = 99,999 attempts
    addiu(c, 0x24090078u);  // t1 = 0x78
    seek_ask(c);
}
void seek_wait(CPUState* c) {  // 0x1FC03B90: the completion
    lw(c, 0x8EA44BE0u);
    addiu(c, 0x2409000Bu);
    call(c, s1, 0xBFC03B9Cu);
}
void read_ask(CPUState* c) {  // 0x1FC03BB4
    lw(c, 0x8FA50048u);       // a1 = the buffer
    or_(c, 0x02002025u);      // a0 = the count
    addiu(c, 0x24060080u);    // a2 = 0x80
    call(c, s6, 0xBFC03BC4u);
}
void read_wait(CPUState* c) {  // 0x1FC03BDC: the completion
    lw(c, 0x8EC44BE0u);
    addiu(c, 0x2409000Bu);
    call(c, s1, 0xBFC03BE8u);
}
// 0x1FC03C84: system error a1 through A0 (v0 = 0xA0), returning to 0xBFC03C90.
void report_through_v0(CPUState* c) {
    addiu(c, 0x240200A0u);
    c->gpr[ra] = 0xBFC03C90u;
    addiu(c, 0x24040044u);
    leave(c, c->gpr[v0]);
}
// 0x1FC03C3C: the saved registers back, v0 = s0, return.
void finish(CPUState* c) {
    lw(c, 0x8FBF003Cu);
    lw(c, 0x8FB70038u);
    lw(c, 0x8FB60034u);
    lw(c, 0x8FB50030u);
    lw(c, 0x8FB4002Cu);
    lw(c, 0x8FB30028u);
    lw(c, 0x8FB20024u);
    lw(c, 0x8FB10020u);
    or_(c, 0x02001025u);
    lw(c, 0x8FB0001Cu);
    const u32 ret = c->gpr[ra];
    addiu(c, 0x27BD0040u);
    leave(c, ret);
}
void fail(CPUState* c) {  // s0 = -1, then finish
    addiu(c, 0x2410FFFFu);
    finish(c);
}

// Entry: the frame, the saved registers, the BCD minute, second and frame of LBA + 150.
void entry(CPUState* c) {
    addiu(c, 0x24A20096u);  // v0 = a1 + 150
    addiu(c, 0x24081194u);  // t0 = 4,500
    div(c, 0x0048001Au);
    mflo(c, 0x00002812u);  // a1 = minute
    mfhi(c, 0x00001010u);  // v0 = the rest
    addiu(c, 0x27BDFFC0u);
    sw(c, 0xAFB0001Cu, 0xBFC03A98u);
    sw(c, 0xAFB4002Cu, 0xBFC03A9Cu);
    sw(c, 0xAFB30028u, 0xBFC03AA0u);
    sw(c, 0xAFB20024u, 0xBFC03AA4u);
    sw(c, 0xAFBF003Cu, 0xBFC03AA8u);
    sw(c, 0xAFB70038u, 0xBFC03AACu);
    sw(c, 0xAFB60034u, 0xBFC03AB0u);
    sw(c, 0xAFB50030u, 0xBFC03AB4u);
    sw(c, 0xAFB10020u, 0xBFC03AB8u);
    sw(c, 0xAFA60048u, 0xBFC03ABCu);
    or_(c, 0x00808025u);    // s0 = count
    addiu(c, 0x2412000Au);  // s2 = 10 attempts
    lui(c, 0x3C140001u);    // s4 = 0x10000
    addiu(c, 0x241300A0u);  // s3 = 0xA0
    addiu(c, 0x2408004Bu);  // t0 = 75
    div(c, 0x00B2001Au);    // minute by 10
    mflo(c, 0x00001812u);
    mfhi(c, 0x00003810u);
    sll(c, 0x00031900u);
    addu(c, 0x00671821u);
    div(c, 0x0048001Au);  // the rest by 75: second and frame
    sb(c, 0xA3A30010u, 0xBFC03B04u);
    mflo(c, 0x00002812u);
    mfhi(c, 0x00003810u);
    addiu(c, 0x240802EEu);  // t0 = 750
    div(c, 0x00B2001Au);    // second by 10
    mfhi(c, 0x00001810u);
    div(c, 0x0048001Au);  // the rest by 750: the tens of the second
    mflo(c, 0x00002812u);
    sll(c, 0x00052900u);
    addu(c, 0x00A32821u);
    div(c, 0x00F2001Au);  // frame by 10
    sb(c, 0xA3A50011u, 0xBFC03B50u);
    mflo(c, 0x00001812u);
    mfhi(c, 0x00003810u);
    sll(c, 0x00031900u);
    addu(c, 0x00671821u);
    sb(c, 0xA3A30012u, 0xBFC03B64u);
    seek(c);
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
        addiu(c, 0x2631FFFFu);
        if (c->gpr[v0] == 0) {
            addiu(c, 0x24090078u);
            if (c->gpr[s1] != 0) {
                seek_ask(c);
            } else {
                addiu(c, 0x2405000Bu);  // error 11
                addiu(c, 0x24040044u);
                addiu(c, 0x240900A1u);
                call(c, s3, 0xBFC03C38u);
            }
            return;
        }
        addiu(c, 0x241100B0u);  // s1 = 0xB0
        or_(c, 0x0000A825u);
        or_(c, 0x0000B025u);
        seek_wait(c);
        return;
    case 0x1FC03B90u: seek_wait(c); return;
    case 0x1FC03B9Cu:  // the seek's completion tested
        if (c->gpr[v0] == 0) {
            lw(c, 0x8EC44BD4u);  // the error event
            addiu(c, 0x2409000Bu);
            call(c, s1, 0xBFC03C78u);
            return;
        }
        ori(c, 0x3691869Fu);
        addiu(c, 0x241600A0u);  // s6 = 0xA0
        addiu(c, 0x2409007Eu);
        read_ask(c);
        return;
    case 0x1FC03BB4u: read_ask(c); return;
    case 0x1FC03BC4u:  // the read request answered
        addiu(c, 0x2631FFFFu);
        if (c->gpr[v0] == 0) {
            addiu(c, 0x2409007Eu);
            if (c->gpr[s1] != 0) {
                read_ask(c);
            } else {
                addiu(c, 0x2405000Cu);  // error 12
                addiu(c, 0x24040044u);
                addiu(c, 0x240900A1u);
                call(c, s6, 0xBFC03CB0u);
            }
            return;
        }
        addiu(c, 0x241100B0u);
        or_(c, 0x0000B025u);
        or_(c, 0x0000B825u);
        read_wait(c);
        return;
    case 0x1FC03BDCu: read_wait(c); return;
    case 0x1FC03BE8u:  // the read's completion tested
        if (c->gpr[v0] != 0) {
            finish(c);
            return;
        }
        lw(c, 0x8EE44BD4u);  // the error event
        addiu(c, 0x2409000Bu);
        call(c, s1, 0xBFC03BFCu);
        return;
    case 0x1FC03BFCu:  // the read's error tested
        if (c->gpr[v0] != 0) {
            addiu(c, 0x241100A0u);  // error 22, one attempt fewer
            addiu(c, 0x24050016u);
            addiu(c, 0x24040044u);
            addiu(c, 0x240900A1u);
            c->gpr[ra] = 0xBFC03CD0u;
            addiu(c, 0x2652FFFFu);
            leave(c, c->gpr[s1]);
            return;
        }
        lw(c, 0x8EC44BD8u);  // the second failure event
        addiu(c, 0x2409000Bu);
        call(c, s1, 0xBFC03C10u);
        return;
    case 0x1FC03C10u:  // the second failure tested
        addiu(c, 0x240900A1u);
        if (c->gpr[v0] == 0) {
            idle_wait(c, 0xBFC03BDCu);
        } else {
            addiu(c, 0x24050017u);  // error 23
            report_through_v0(c);
        }
        return;
    case 0x1FC03C78u:  // the seek's error tested
        addiu(c, 0x2405000Cu);
        if (c->gpr[v0] == 0) {
            idle_wait(c, 0xBFC03B90u);
        } else {
            addiu(c, 0x240900A1u);  // error 12
            report_through_v0(c);
        }
        return;
    case 0x1FC03CD0u:  // after error 22
        addiu(c, 0x240900A1u);
        if (c->gpr[s2] != 0) {
            seek(c);
        } else {
            addiu(c, 0x2405000Cu);  // error 12
            c->gpr[ra] = 0xBFC03CE4u;
            addiu(c, 0x24040044u);
            leave(c, c->gpr[s1]);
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
