// Fatal guest traps and the unknown-dispatch resolver.
#include "runtime/cpu/traps.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/hle/threads.h"
#include "runtime/isa/mips_decode.h"

// Counts arrivals at the sentinel outside an exception; g_sentinel_reach_async keeps the resume
// address seen at the latest one, and g_async_rfe_fire_count counts those that resumed there.
u64 g_sentinel_reach_traps = 0;
u32 g_sentinel_reach_async = 0;
u64 g_async_rfe_fire_count = 0;

namespace {

constexpr u32 k_sentinel = PSX_EXCEPTION_SENTINEL;
constexpr u32 k_silent_stop_key = 0xE10;

int s_fail_fast = -1;  // -1 not read

// Only a value starting with '0' turns this off; unset or empty leaves it on. The answer is cached
// until psx_core_reset_switches.
bool fail_fast() {
    if (s_fail_fast < 0) {
        const char* v = psx_env_str("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        s_fail_fast = (v && v[0] == '0') ? 0 : 1;
    }
    return s_fail_fast == 1;
}

// Appends to a fixed buffer; never writes past its end.
struct TextBuf {
    char* p;
    size_t cap;
    size_t len;
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (len + 1 >= cap) return;
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(p + len, cap - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length of the uncut text, so len is clamped: with cap 128, len 120
        // and n 20, len becomes 127 and later calls add nothing.
        if (n > 0) len = len + static_cast<size_t>(n) < cap ? len + static_cast<size_t>(n) : cap - 1;
    }
};

// The mask drops only rs, so the other bits must be exactly those of JR: 0x01400008 masks to 8,
// with rs 10.
bool is_jr_of(u32 w, u32 reg) { return (w & 0xFC1FFFFFu) == 8u && mips_rs(w) == reg; }

[[noreturn]] void misaligned_target(CPUState* cpu, u32 addr, u32 key) {
    static char text[16384];
    TextBuf b{text, sizeof text, 0};
    text[0] = '\0';
    b.add("DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
          "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
          "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
          "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
          addr, addr & ~3u, key, cpu->pc, cpu->gpr[31], cpu->gpr[25], cpu->gpr[2], cpu->gpr[4], cpu->gpr[5],
          cpu->gpr[6], cpu->gpr[7], cpu->cop0[PSX_COP0_EPC], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);

    const u64 total = crash_trace_dispatch_seq_get();
    const u32 shown = total < 32 ? static_cast<u32>(total) : 32;
    b.add("\n  dispatch_tail (last %d of %llu):\n", static_cast<int>(shown), static_cast<unsigned long long>(total));
    for (u32 i = 0; i < shown && b.len < 16336; ++i) {
        // Oldest first: a total of 40 shows 8 to 39. The modulo turns the running number into a
        // ring slot.
        const u64 seq = total - shown + i;
        b.add("    [%3d] 0x%08X\n", static_cast<int>(i), crash_trace_dispatch_ring_get(static_cast<u32>(seq % 65536)));
    }

    // The scan looks for the target as given and with its low two bits cleared, to show where the
    // bad pointer may be stored.
    const u32 targets[2] = {addr, addr & ~3u};
    const u8* ram = memory_get_ram_ptr();
    const u32 ram_size = g_psx_ram_size;
    for (u32 t : targets) {
        b.add("\n  RAM scan for 0x%08X:\n", t);
        u32 hits = 0;
        if (ram && ram_size >= 4) {
            for (u32 off = 0; off + 4 <= ram_size && hits < 16 && b.len <= 16319; off += 4) {
                u32 w = 0;
                std::memcpy(&w, ram + off, 4);
                if (w == t) {
                    b.add("    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
                    ++hits;
                }
            }
        }
        if (hits == 0) b.add("    (not found in live PSX RAM)\n");
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    trap_crash(text);
}

// Follows a BIOS call stub that was never translated by decoding its few instructions.
bool resolve_stub(CPUState* cpu, u32 addr) {
    // A false return leaves pc and the registers unchanged, so the caller can still report them.
    const u32 w0 = cpu->read_word(addr);
    const u32 w1 = cpu->read_word(addr + 4);
    const u32 w2 = cpu->read_word(addr + 8);
    const u32 op = mips_op(w0);

    if (op == 2) {  // J
        // The mask removes the opcode bits left by the shift: 0x08000328 gives 0x20000CA0, then
        // 0xCA0. With a stub at 0x800000A0, pc becomes 0x80000CA0.
        cpu->pc = ((w0 << 2) & 0x0FFFFFFCu) | (addr & 0xF0000000u);
        return true;
    }
    if (op == 0 && mips_funct(w0) == 8) {  // JR
        cpu->pc = cpu->gpr[mips_rs(w0)];
        return true;
    }
    if (op == 9 && mips_rs(w0) == 0 && is_jr_of(w1, mips_rt(w0))) {  // ADDIU r,zero,imm; JR r
        const u32 target = mips_simm(w0);
        // JR's delay slot takes effect before the target runs, so an ADDIU rt,zero,imm there is
        // applied here. Register 0 must stay 0.
        if ((w2 & 0xFFE00000u) == 0x24000000u && mips_rt(w2) != 0) cpu->gpr[mips_rt(w2)] = mips_simm(w2);
        cpu->pc = target;
        return true;
    }
    if (op == 15) {  // LUI h
        const u32 h = mips_rt(w0);
        const u32 op1 = mips_op(w1);
        if ((op1 != 9 && op1 != 13) || mips_rs(w1) != h || mips_rt(w1) != h) return false;
        // ADDIU sign-extends its immediate and ORI doesn't: 0x8006 with 0x8000 gives 0x80058000 by
        // ADDIU and 0x80068000 by ORI.
        const u32 base = op1 == 9 ? (mips_imm(w0) << 16) + mips_simm(w1) : (mips_imm(w0) << 16) | mips_imm(w1);
        if (mips_funct(w2) == 8 && (w2 & 0xFC1FFFFFu) == 8u) {
            if (mips_rs(w2) != h) return false;
            cpu->pc = base;
            return true;
        }
        // Table form: sll x,i,2; add(u) h,h,x; lw h,0(h); [nop]; jr h.
        const u32 w3 = cpu->read_word(addr + 12);
        const u32 w4 = cpu->read_word(addr + 16);
        const u32 w5 = cpu->read_word(addr + 20);
        if ((w2 & 0xFC0007FFu) != 0x80u) return false;
        const u32 x = mips_rd(w2);
        // The mask ignores the lowest function bit, so ADD (0x20) and ADDU (0x21) both match.
        if ((w3 & 0xFC0007FEu) != 0x20u || mips_rs(w3) != h || mips_rd(w3) != h || mips_rt(w3) != x) return false;
        // Multiplying by 0x210000 puts h in both the rs and rt fields; h = 8 gives 0x8D080000,
        // which is lw r8,0(r8).
        if ((w4 & 0xFFFF0000u) != (0x8C000000u | h * 0x210000u)) return false;
        const u32 jr = w5 != 0 ? w5 : cpu->read_word(addr + 24);
        if (!is_jr_of(jr, h)) return false;
        // The SLL's source register holds the table index: base 0x80002000 and index 2 take the
        // target from 0x80002008.
        cpu->pc = cpu->read_word(base + 4 * cpu->gpr[mips_rt(w2)]);
        return true;
    }
    return false;
}

}  // namespace

void psx_core_reset_switches() {
    s_fail_fast = -1;
    psx_irq_reset_switches();
    psx_exceptions_reset_switches();
    psx_threads_reset();
    psx_env_reset_for_tests();
}

// Mode "w" replaces an earlier report. If the file can't be opened the halt still follows, and a
// null text is written as "(fatal)".
void trap_crash(const char* text) {
    if (std::FILE* f = std::fopen("psx_crash.txt", "w")) {
        std::fputs(text ? text : "(fatal)", f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    psx_fatal_halt(text);
}

void psx_break(CPUState*, u32 code, u32 pc) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
    trap_crash(msg);
}

void psx_arith_overflow(CPUState* cpu) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "OVERFLOW @ PC=0x%08X", cpu->pc);
    trap_crash(msg);
}

void psx_unaligned_access(CPUState* cpu, u32 address, u32 pc) {
    static int s_hits = 0;
    char msg[1024];
    TextBuf b{msg, sizeof msg, 0};
    msg[0] = '\0';
    b.add("ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n  Callback table at 0x800DFEE0:",
          address, pc, cpu->gpr[31], cpu->gpr[2], cpu->gpr[4], cpu->gpr[25], ++s_hits);
    // Eleven words, 0x800DFEE0 to 0x800DFF08; the mask is the word right after them.
    for (u32 i = 0; i <= 10; ++i) b.add(" [%d]=0x%08X", static_cast<int>(i), cpu->read_word(0x800DFEE0u + 4 * i));
    b.add("\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X", cpu->read_word(0x800DFF0Cu), cpu->gpr[16], cpu->gpr[17],
          cpu->gpr[18]);
    trap_crash(msg);
}

// On return pc is where execution goes on, or 0 to stop. Address 0, the sentinel, the silent stop
// and misalignment are settled before the words at addr are decoded as a stub.
void psx_unknown_dispatch(CPUState* cpu, u32 addr, u32 key) {
    if (addr == 0) {
        g_pc0_reason = 4;
        cpu->pc = 0;
        return;
    }
    bool decode_sentinel = false;
    if (addr == k_sentinel) {
        if (psx_get_in_exception()) {
            cpu->pc = 0;
            psx_exception_longjmp();
        }
        ++g_sentinel_reach_traps;
        g_sentinel_reach_async = g_async_rfe_resume_pc;
        if (g_async_rfe_resume_pc != 0) {
            ++g_async_rfe_fire_count;
            cpu->pc = g_async_rfe_resume_pc;
            return;
        }
        if (key == k_silent_stop_key) {
            cpu->pc = 0;
            return;
        }
        // The silent-stop key is already ruled out, so the sentinel skips the block below and its
        // alignment check.
        decode_sentinel = true;
    }
    if (!decode_sentinel) {
        // The key is compared, not the address, and g_pc0_reason stays untouched, unlike the stops
        // that set it to 4.
        if (key == k_silent_stop_key) {
            cpu->pc = 0;
            return;
        }
        if (addr & 3u) misaligned_target(cpu, addr, key);
    }
    if (resolve_stub(cpu, addr)) return;

    // Recorded before the fail-fast choice, so both modes leave a record; a stub that was followed
    // never gets here.
    psx_unknown_dispatch_record(addr, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    if (fail_fast()) {
        psx_crash_trace_dump("fail_fast_unknown_dispatch", nullptr);
        char msg[640];
        std::snprintf(msg, sizeof msg,
                      "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \u2014 see "
                      "psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it \u2014 "
                      "recompiler/seeds/ \u2014 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log "
                      "instead)\n",
                      addr, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
        trap_crash(msg);
    }
    g_pc0_reason = 4;
    cpu->pc = 0;
}
