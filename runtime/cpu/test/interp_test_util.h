// Test helpers for the interpreter: instruction encoders, a machine reset, a PS-X EXE loader
// and a stand-in for the dispatcher loop that drives the RAM dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"

namespace interp_test {

// ---- Encoders (register numbers as in the MIPS ABI) ----
enum : u32 { zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, t1 = 9, t2 = 10,
             t3 = 11, s0 = 16, s1 = 17, sp = 29, ra = 31 };

constexpr u32 r_type(u32 funct, u32 rd, u32 rs, u32 rt, u32 sh = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sh << 6) | funct;
}
constexpr u32 i_type(u32 op, u32 rt, u32 rs, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
constexpr u32 nop = 0;
constexpr u32 sll(u32 rd, u32 rt, u32 sh) { return r_type(0x00, rd, 0, rt, sh); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r_type(0x21, rd, rs, rt); }
constexpr u32 subu(u32 rd, u32 rs, u32 rt) { return r_type(0x23, rd, rs, rt); }
constexpr u32 slt(u32 rd, u32 rs, u32 rt) { return r_type(0x2A, rd, rs, rt); }
constexpr u32 jr(u32 rs) { return r_type(0x08, 0, rs, 0); }
constexpr u32 jalr(u32 rd, u32 rs) { return r_type(0x09, rd, rs, 0); }
constexpr u32 mult(u32 rs, u32 rt) { return r_type(0x18, 0, rs, rt); }
constexpr u32 mflo(u32 rd) { return r_type(0x12, rd, 0, 0); }
constexpr u32 addiu(u32 rt, u32 rs, i32 imm) { return i_type(0x09, rt, rs, static_cast<u32>(imm)); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(0x0D, rt, rs, imm); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(0x0F, rt, 0, imm); }
constexpr u32 lw(u32 rt, i32 off, u32 base) { return i_type(0x23, rt, base, static_cast<u32>(off)); }
constexpr u32 lwl(u32 rt, i32 off, u32 base) { return i_type(0x22, rt, base, static_cast<u32>(off)); }
constexpr u32 lwr(u32 rt, i32 off, u32 base) { return i_type(0x26, rt, base, static_cast<u32>(off)); }
constexpr u32 lh(u32 rt, i32 off, u32 base) { return i_type(0x21, rt, base, static_cast<u32>(off)); }
constexpr u32 sw(u32 rt, i32 off, u32 base) { return i_type(0x2B, rt, base, static_cast<u32>(off)); }
constexpr u32 beq(u32 rs, u32 rt, i32 off) { return i_type(0x04, rt, rs, static_cast<u32>(off)); }
constexpr u32 bne(u32 rs, u32 rt, i32 off) { return i_type(0x05, rt, rs, static_cast<u32>(off)); }
constexpr u32 jal(u32 target) { return (0x03u << 26) | ((target >> 2) & 0x03FFFFFFu); }
constexpr u32 j(u32 target) { return (0x02u << 26) | ((target >> 2) & 0x03FFFFFFu); }
constexpr u32 mtc0(u32 rt, u32 rd) { return 0x40800000u | (rt << 16) | (rd << 11); }
constexpr u32 mfc0(u32 rt, u32 rd) { return 0x40000000u | (rt << 16) | (rd << 11); }
constexpr u32 rfe = 0x42000010u;
constexpr u32 break0 = 0x0000000Du;

// Code placed here runs in dirty RAM (above the overlay floor): runs continue across branches.
inline constexpr u32 k_code = 0x80100000u;
// Kernel-area code (the first 64 KiB).
inline constexpr u32 k_kernel_code = 0x80002000u;
inline constexpr u32 k_data = 0x80120000u;

// A machine with the bus, guest time and the dispatcher of the execution-core tests, and the
// interpreter's own state reset.
class InterpTest : public psx_test::CoreTest {
protected:
    void SetUp() override {
        psx_test::CoreTest::SetUp();
        reset_machine();
    }
    void TearDown() override {
        reset_machine();
        psx_test::CoreTest::TearDown();
    }

    void reset_machine() {
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        std::memset(memory_get_scratchpad_ptr(), 0, 1024);  // scratchpad too: later tests read it as zeroed
        std::memset(cpu.gpr, 0, sizeof cpu.gpr);
        std::memset(cpu.cop0, 0, sizeof cpu.cop0);
        cpu.cop0[PSX_COP0_SR] = k_sr_after_reset;
        std::memset(cpu.load_latency, 0, 33);
        cpu.pc = cpu.hi = cpu.lo = 0;
        cpu.load_countdown_reg = 0;
        cpu.pending_load_reg = PSX_NO_LOAD_REG;
        cpu.prev_pending_load_reg = PSX_NO_LOAD_REG;
        cpu.pending_load_latency = 0;
        dirty_ram_reset_for_boot();
        dirty_ram_ld_delay_discard();
        g_psx_icache_active = 0;  // the fetch model is tested on its own
        psx_cycles_reset_for_boot();
        g_unsupported_seen = 0;
        g_unsupported_reason = nullptr;
        g_psx_call_bail = 0;
        g_psx_dispatch_depth = 0;
        g_debug_last_store_pc = 0;
    }

    void put(u32 address, std::initializer_list<u32> words) {
        for (u32 w : words) {
            psx_write_word(address, w);
            address += 4;
        }
    }
    u32 word(u32 address) const { return psx_read_word(address); }

    // One instruction at pc, fetched from RAM.
    int step(u32 pc, u32* next = nullptr) {
        u32 n = 0;
        int r = exec_one_fetched(&cpu, pc, fetch_word(pc), &n);
        if (next) *next = n;
        return r;
    }

    // Stand-in for the dispatcher loop: dispatch every continuation until `stop` is reached or
    // nothing continues. Returns the number of dispatches.
    int run(u32 entry, u32 stop, int limit = 100000) {
        cpu.pc = entry;
        int n = 0;
        while (cpu.pc != 0 && cpu.pc != stop && n < limit) {
            const u32 pc = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, stop)) {
                ADD_FAILURE() << "dispatch declined 0x" << std::hex << pc;
                break;
            }
            ++n;
        }
        return n;
    }

};

// A PS-X EXE image: entry, load address and the text bytes after the 2,048-byte header.
struct ExeImage {
    u32 pc0 = 0;
    u32 t_addr = 0;
    u32 stack = 0;
    std::vector<u8> text;
};

inline u32 le32(const std::vector<u8>& b, size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<u32>(b[off + 3]) << 24);
}

inline bool read_exe(const char* path, ExeImage* out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<u8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 0x800 || std::memcmp(b.data(), "PS-X EXE", 8) != 0) return false;
    const u32 t_size = le32(b, 0x1C);
    if (t_size > b.size() - 0x800) return false;
    out->pc0 = le32(b, 0x10);
    out->t_addr = le32(b, 0x18);
    out->stack = le32(b, 0x30) + le32(b, 0x34);
    out->text.assign(b.begin() + 0x800, b.begin() + 0x800 + t_size);
    return true;
}

// Copies the image into guest RAM, marks it as code written at run time (so it is interpreted
// throughout) and sets up the entry registers. Returns the address of crt0's final `break 0`.
inline u32 load_exe(CPUState& cpu, const ExeImage& exe, bool mark_dirty = true) {
    u8* ram = memory_get_ram_ptr();
    const u32 off = exe.t_addr & g_psx_ram_mask;
    std::memcpy(ram + off, exe.text.data(), exe.text.size());
    if (mark_dirty) dirty_ram_mark_executable_range(off, static_cast<u32>(exe.text.size()));
    cpu.gpr[29] = exe.stack ? exe.stack : 0x801FFFF0u;
    cpu.gpr[31] = 0;
    for (u32 a = exe.pc0; a < exe.pc0 + 256; a += 4)
        if (psx_read_word(a) == break0) return a;
    return 0;
}

// The value of a symbol of a 32-bit little-endian ELF file; 0 when absent.
inline u32 elf_symbol(const char* path, const char* name) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<u8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u32_at = [&](size_t o) { return o + 4 <= b.size() ? le32(b, o) : 0u; };
    auto u16_at = [&](size_t o) { return o + 2 <= b.size() ? static_cast<u32>(b[o] | b[o + 1] << 8) : 0u; };
    const u32 shoff = u32_at(0x20), shentsize = u16_at(0x2E), shnum = u16_at(0x30);
    for (u32 i = 0; i < shnum; ++i) {
        const size_t sh = shoff + i * shentsize;
        if (u32_at(sh + 4) != 2) continue;  // SHT_SYMTAB
        const u32 off = u32_at(sh + 0x10), size = u32_at(sh + 0x14), link = u32_at(sh + 0x18);
        const u32 strtab = u32_at(shoff + link * shentsize + 0x10);
        for (u32 s = off; s + 16 <= off + size && s + 16 <= b.size(); s += 16) {
            const size_t at = strtab + u32_at(s);
            if (at < b.size() && std::strcmp(reinterpret_cast<const char*>(&b[at]), name) == 0) return u32_at(s + 4);
        }
    }
    return 0;
}

}  // namespace interp_test
