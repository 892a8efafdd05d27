/*
 * Records what generated code asks of its runtime, so that a test can read the calls back as text.
 * The replacement services append a line to g_events and, where the caller expects an answer,
 * return guest bytes from g_mem, a fixed number or a result the test has chosen. All state is
 * global and outlives a test case, so reset comes first and memory contents and answers are set
 * after it, because it wipes both.
 */
#include "tools/recompiler/form_recorder.h"

#include <cstdio>

namespace formrec {

// Events stay in call order, and tests compare their exact text, so a changed format string below
// also changes the expected lists.
std::vector<std::string> g_events;
std::map<u32, u8> g_mem;
int g_syscall_result = 0;
std::function<void(CPUState*, u32)> g_on_check;
int g_slice_result = 0;
u32 g_slice_at = 0;
int g_hook_entry = 0;
int g_hook_replace = 0;

namespace {

void log(const char* f, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, args...);
    g_events.emplace_back(buf);
}

// Works from the highest byte down so that the byte at a ends up lowest: 11 at a and 22 at a + 1
// read as 0x2211. It logs nothing, so peeks leave the event list alone.
u32 mem_read(u32 a, int bytes) {
    u32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | peek_byte(a + static_cast<u32>(i));
    return v;
}
void mem_write(u32 a, u32 v, int bytes) {
    // The mask drops the segment bits, so 0x80000100, 0xA0000100 and 0x100 reach the same byte.
    for (int i = 0; i < bytes; ++i) g_mem[(a + static_cast<u32>(i)) & 0x1FFFFFFFu] = static_cast<u8>(v >> (8 * i));
}

u32 cb_read_word(u32 a) { log("read32 %08X", a); return mem_read(a, 4); }
u32 cb_read_half(u32 a) { log("read16 %08X", a); return mem_read(a, 2); }
u32 cb_read_byte(u32 a) { log("read8 %08X", a); return mem_read(a, 1); }
void cb_write_word(u32 a, u32 v) { log("write32 %08X %08X", a, v); mem_write(a, v, 4); }
void cb_write_half(u32 a, u32 v) { log("write16 %08X %08X", a, v); mem_write(a, v, 2); }
// The log shows the whole register value although one byte is stored: 0x12345678 is logged in full
// and leaves 0x78 in memory.
void cb_write_byte(u32 a, u32 v) { log("write8 %08X %08X", a, v); mem_write(a, v, 1); }

}  // namespace

std::vector<std::string> events_starting_with(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    // rfind at position 0 is a prefix test, so "charge" also selects "charge-inline". The break
    // keeps an event that matches two prefixes from being listed twice.
    for (const auto& e : g_events)
        for (const char* p : prefixes)
            if (e.rfind(p, 0) == 0) {
                out.push_back(e);
                break;
            }
    return out;
}

// Clears the recorder and the runtime globals the generated code touches, but no CPUState:
// registers keep their values until init_cpu runs.
void reset() {
    g_events.clear();
    g_mem.clear();
    g_syscall_result = 0;
    g_on_check = nullptr;
    g_slice_result = 0;
    g_slice_at = 0;
    g_hook_entry = 0;
    g_hook_replace = 0;
    g_psx_precise_slice = 0;
    g_psx_cyc_bb_defer = 0;
    g_psx_last_fn_entry = 0;
    g_debug_last_store_pc = 0;
}

void init_cpu(CPUState* cpu) {
    *cpu = CPUState{};
    // The no-load marker is written explicitly after the zeroing instead of being assumed to be
    // zero.
    cpu->pending_load_reg = PSX_NO_LOAD_REG;
    cpu->read_word = cb_read_word;
    cpu->read_half = cb_read_half;
    cpu->read_byte = cb_read_byte;
    cpu->write_word = cb_write_word;
    cpu->write_half = cb_write_half;
    cpu->write_byte = cb_write_byte;
}

void poke_word(u32 a, u32 v) { mem_write(a, v, 4); }
u32 peek_word(u32 a) { return mem_read(a, 4); }
u8 peek_byte(u32 a) {
    // find instead of operator[] keeps a read from adding an entry; bytes that were never written
    // read as 0.
    auto it = g_mem.find(a & 0x1FFFFFFFu);
    return it == g_mem.end() ? 0 : it->second;
}

void charge(u32 n) { log("charge %u", n); }
void flush() { log("flush"); }
void charge_inline(u32 n) { log("charge-inline %u", n); }
void flush_inline() { log("flush-inline"); }
void check(CPUState* cpu, u32 t) {
    log("check %08X", t);
    // The hook runs after the logging, so a check is on record even when the hook throws to stop a
    // loop.
    if (g_on_check) g_on_check(cpu, t);
}
u32 span_word(CPUState*, u32 a) { log("span32 %08X", a); return mem_read(a, 4); }
u32 span_half(CPUState*, u32 a) { log("span16 %08X", a); return mem_read(a, 2); }
u32 span_byte(CPUState*, u32 a) { log("span8 %08X", a); return mem_read(a, 1); }
void alu(CPUState*, u32 w, u32 r, u32 a, u32 b) { log("alu %08X %08X %08X %08X", w, r, a, b); }
void load(CPUState*, u32 w, u32 ea, u32 v) { log("load %08X %08X %08X", w, ea, v); }
// The pc comes from the global and not from an argument, so the event shows what had been stored
// there before this call.
void store(CPUState*, u32 w, u32 ea, u32 v) { log("store %08X %08X %08X (pc %08X)", w, ea, v, g_debug_last_store_pc); }
void muldiv(CPUState*, u32 w, u32 hi, u32 lo, u32 a, u32 b) { log("muldiv %08X %08X %08X %08X %08X", w, hi, lo, a, b); }
// The fixed answer shows up again as "muldiv_set 9" when the caller passes it on.
u32 mult_latency_s(i32 v) { log("mult_latency_s %08X", static_cast<u32>(v)); return 9; }
u32 mult_latency_u(u32 v) { log("mult_latency_u %08X", v); return 9; }
void muldiv_set(CPUState*, u32 l) { log("muldiv_set %u", l); }
void muldiv_stall(CPUState*) { log("stall"); }
void unaligned(CPUState*, u32 a, u32 pc) { log("unaligned %08X %08X", a, pc); }
int syscall(CPUState* cpu, u32 v) {
    log("syscall %08X (pc %08X)", v, cpu->pc);
    // Answer 0 means the code runs on after the SYSCALL, with pc cleared; another answer leaves pc
    // as the caller set it.
    if (g_syscall_result == 0) cpu->pc = 0;
    return g_syscall_result;
}
void brk(CPUState*, u32 code, u32 pc) { log("break %05X %08X", code, pc); }
void overflow(CPUState* cpu) { log("overflow (pc %08X)", cpu->pc); }
void unknown(CPUState*, u32 a, u32 k) { log("unknown %08X %08X", a, k); }
u32 rfe() { log("rfe"); return 0; }
int slice(CPUState* cpu, u32 a, u32 n, int force) {
    log("slice %08X %u %d", a, n, force);
    // With an address set, blocks elsewhere get 0 and run on, so a test can stop at one chosen
    // block.
    if (g_slice_at && g_slice_at != a) return 0;
    if (g_slice_result) cpu->pc = a;  // the slicer leaves the resume word where it stopped
    return g_slice_result;
}
int hook_entry(CPUState* cpu, u32 a) {
    log("hook-entry %08X", a);
    // A nonzero answer stands for a hook that handled the call, so pc takes the return address as
    // if the function had returned.
    if (g_hook_entry) cpu->pc = cpu->gpr[31];
    return g_hook_entry;
}
int hook_replace(CPUState* cpu, u32 a) {
    log("hook-replace %08X", a);
    if (g_hook_replace) cpu->pc = cpu->gpr[31];
    return g_hook_replace;
}
u32 timed_load_word(CPUState*, u32 a, u32 rt, u32 sources) {
    log("timed32 %08X %u %08X", a, rt, sources);
    return mem_read(a, 4);
}
u32 restore() { log("restore"); return 0; }
void wait_edge(CPUState*, u32 pc) { log("wait_edge %08X", pc); }

}  // namespace formrec
