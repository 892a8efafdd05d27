// Harness for the ROM routines of the substitute BIOS image: a routine runs from a test's own
// state either through the real dispatcher and the generated functions, or instruction by
// instruction in the interpreter, and everything it reaches outside the image is answered by
// stand-ins that both runs share:
//
// - the kernel behind 0xA0, 0xB0 and 0xC0 (function number in t1): every call is recorded; a
//   call answers from its scripted queue (`answer`), else 0; the card probe B(0x4D) answers 1
//   unless scripted, and an accepted probe sets the completion word (or the status word
//   `probe_signal` names); unscripted, the string compare A(0x17) compares the two texts, the
//   memory copy A(0x2A) copies and the formatted output A(0x3F) keeps its format text;
// - the memory card behind B(0x4E) (frame write) and B(0x4F) (frame read), unit in a0, frame in
//   a1, 128-byte buffer in a2: a fake card of two ports of 1,024 frames that accepts or refuses
//   each request as scripted (`card_script`, then `card_fallback`) and, once it accepted, sets the
//   completion word 0x4C00 or one of the status words 0xAE9C-0xAEA8 (`CardAnswer::signal`);
// - the ROM library routines the image does not hold yet, with the behaviour the card code relies
//   on (clear and copy bytes, context save and restore, the card waits and status reset, the
//   formatted output, the ROM formatted print and the formatter, which keep the format text). A
//   routine the image holds runs itself;
// - a CD drive (`cd`, off unless a test turns it on) behind the status, seek and read requests
//   A(0x7C), A(0x78), A(0x7E) and the event test B(0x0B), and, when asked, a reader of the disc's
//   sectors in place of the ROM's sector read 0xBFC03A78.
//
// A routine under test returns to `k_return`, which ends the run. Routines that never return
// end when the run reaches the test's `spin` address (interpreted) or when the interrupt the
// harness raises there is delivered (generated): the state at that moment is the outcome.
//
//   class MyTest : public bios_harness::RomTest {};
//   TEST_F(MyTest, X) {
//       const auto o = both(0xBFC00CFC, [&] { set(4, 0x10); h.answer(0xB0, 0x4D, {1}); });
//       EXPECT_EQ(o.cpu.gpr[2], 1u);
//   }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"

namespace bios_harness {

using dazedude_test::find_fn;
using dazedude_test::is_load;
using dazedude_test::is_muldiv;

inline constexpr u32 k_return = 0x80001F00u;       // return address of the routine under test
inline constexpr u32 k_irq_handler = 0x80000F00u;  // where the harness's interrupt is delivered
inline constexpr u32 k_stack = 0x801FFE00u;        // the test's stack pointer
// Guest RAM the runs compare: the kernel's data with the card state, the test buffers up to
// 0xFFFF, and the stack.
inline constexpr u32 k_low_end = 0x10000u;
inline constexpr u32 k_stack_lo = 0x1F8000u, k_stack_hi = 0x200000u;

// Driver RAM of the card code (p = port index).
inline constexpr u32 k_auto_format = 0x4BA0u;
inline u32 port_state(u32 p) { return 0x4BA4u + 4 * p; }
inline constexpr u32 k_completion = 0x4C00u;
inline u32 status_word(u32 n) { return 0xAE9Cu + 4 * (n - 1); }  // n = 1..4
inline u32 load_counter(u32 p) { return 0x4C78u + 4 * p; }
inline u32 load_step(u32 p) { return 0x4C80u + 4 * p; }
inline u32 bad_table(u32 p) { return 0x4C88u + 80 * p; }
inline u32 frame_buffer(u32 p) { return 0x4D28u + 128 * p; }
inline u32 cache_entry(u32 p, u32 i) { return 0x4E28u + 480 * p + 32 * i; }
inline constexpr u32 k_find_index = 0x51F0u;

using Frame = std::array<u8, 128>;

// frame[127] := XOR of frame[0..126].
inline Frame with_check(Frame f) {
    u8 x = 0;
    for (int i = 0; i < 127; ++i) x ^= f[i];
    f[127] = x;
    return f;
}

// One call a stand-in answered.
struct Call {
    u32 at;  // 0xA0, 0xB0, 0xC0, or the physical address of the ROM routine
    u32 fn;  // t1 for the kernel tables, 0 otherwise
    u32 a0, a1, a2, a3;
    u32 ra;
    u32 result;
    u64 cycle = 0;  // guest cycles when it was made (not compared: loads cost the runs apart)
    bool operator==(const Call& o) const {
        return at == o.at && fn == o.fn && a0 == o.a0 && a1 == o.a1 && a2 == o.a2 && a3 == o.a3 && ra == o.ra &&
               result == o.result;
    }
};

inline constexpr u32 k_signal_done = 0;  // completion word 0x4C00
inline constexpr u32 k_signal_none = 5;  // nothing is set: a wait afterwards is a test fault
// What the card does with one request: accept it (B answers 1) and move the frame, or refuse it
// (B answers 0); then set `signal`: 0 the completion word, 1-4 that status word, 5 nothing.
struct CardAnswer {
    bool accept = true;
    u32 signal = k_signal_done;
};
inline constexpr CardAnswer k_refuse{false, k_signal_none};
inline constexpr CardAnswer refused_with(u32 status) { return {false, status}; }
inline constexpr CardAnswer ended_with(u32 status) { return {true, status}; }

struct CardRequest {
    bool write;
    u32 unit, frame, buffer;
    bool accepted;
    bool operator==(const CardRequest&) const = default;
};

// The CD drive of the ROM's CD routines. Every request it is asked is accepted (unless a test
// scripts the call's answer): a status request stores `status` at a0, a seek takes the BCD
// minute, second and frame at a0, a read copies a0 sectors of `sectors` from the sought position
// to a1. The completion event (the handle in RAM 0x4BE0) is then delivered once; no other event
// is. With `stand_in_read` the sector read 0xBFC03A78 itself is a reader of `sectors`: a0 sectors
// from LBA a1 to a2, its result a0, or -1 past the disc's end.
inline constexpr u32 k_cd_sector_read = 0x1FC03A78u;
struct FakeCd {
    bool on = false;
    bool stand_in_read = false;
    u8 status = 0x02;                          // the motor on, the shell closed
    const std::vector<u8>* sectors = nullptr;  // 2048 bytes a sector from LBA 0
    u32 lba = 0;                               // the last seek's
    bool completed = false;                    // a request's completion not yet tested

    u32 sector_count() const { return sectors ? static_cast<u32>(sectors->size() / 2048) : 0; }
    // Copies n sectors from lba to guest memory; false past the disc's end.
    bool copy(CPUState& cpu, u32 n, u32 from, u32 to) const {
        if (from > sector_count() || n > sector_count() - from) return false;
        const u8* p = sectors->data() + static_cast<size_t>(from) * 2048;
        for (u32 i = 0; i < n * 2048; ++i) cpu.write_byte(to + i, p[i]);
        return true;
    }
};
inline u32 bcd(u32 v) { return (v >> 4) * 10 + (v & 15); }

// Everything the stand-ins know and did; copied with a run's state.
struct Harness {
    FakeCd cd;
    std::map<u32, Frame> card;  // key port << 16 | frame; absent frames read as zero
    std::vector<CardAnswer> card_script;
    CardAnswer card_fallback;
    u32 probe_signal = k_signal_done;  // what an accepted probe B(0x4D) sets (0-5, as `signal`)
    std::vector<CardRequest> requests;
    u32 card_count = 0;                      // requests so far, the index into card_script
    std::map<u32, std::deque<u32>> answers;  // by vector << 8 | fn, or by ROM address
    std::vector<Call> calls;
    std::vector<std::string> printed;  // format texts given to the formatted output
    // Called for every kernel call before it is answered: a test's device side effects.
    std::function<void(CPUState&, u32 vector, u32 fn)> on_kernel;
    std::string failure;               // what went wrong in a stand-in
    std::vector<u32> keys;             // generated functions entered, by dispatch key
    u32 ended_at = 0;                  // the address where the run ended
    bool returned = false;             // it ended at k_return
    CPUState at_irq{};                 // the state when the harness's interrupt was delivered
    u64 irq_cycle = 0;

    // ---- scripting ----
    void answer(u32 vector, u32 fn, std::vector<u32> results) {
        auto& q = answers[vector << 8 | fn];
        q.insert(q.end(), results.begin(), results.end());
    }
    void answer_rom(u32 address, std::vector<u32> results) {
        auto& q = answers[address & 0x1FFFFFFFu];
        q.insert(q.end(), results.begin(), results.end());
    }
    void put_frame(u32 port, u32 frame, const Frame& f) { card[port << 16 | frame] = f; }
    Frame frame(u32 port, u32 frame) const {
        auto it = card.find(port << 16 | frame);
        return it == card.end() ? Frame{} : it->second;
    }
    // A directory frame: state, size, next link and name, with its check byte.
    static Frame dir_frame(u32 state, u32 size, i16 next, const char* name = "") {
        Frame f{};
        std::memcpy(&f[0], &state, 4);
        std::memcpy(&f[4], &size, 4);
        std::memcpy(&f[8], &next, 2);
        std::strncpy(reinterpret_cast<char*>(&f[10]), name, 21);
        return with_check(f);
    }
    static Frame word_frame(u32 w) {
        Frame f{};
        std::memcpy(&f[0], &w, 4);
        return with_check(f);
    }
    // A card as the layout writer leaves it: the header, 15 free entries, 20 free words.
    void format_card(u32 port) {
        Frame h{};
        h[0] = 'M';
        h[1] = 'C';
        put_frame(port, 0, with_check(h));
        for (u32 i = 1; i <= 15; ++i) put_frame(port, i, dir_frame(0xA0, 0, -1));
        for (u32 i = 16; i <= 35; ++i) put_frame(port, i, word_frame(0xFFFFFFFFu));
    }

    // ---- reading what happened ----
    std::vector<Call> kernel_calls() const {
        std::vector<Call> v;
        for (const auto& c : calls)
            if (c.at == 0xA0 || c.at == 0xB0 || c.at == 0xC0) v.push_back(c);
        return v;
    }
    std::vector<Call> calls_to(u32 at, u32 fn = 0) const {
        std::vector<Call> v;
        for (const auto& c : calls)
            if (c.at == (at & 0x1FFFFFFFu) && c.fn == fn) v.push_back(c);
        return v;
    }
    std::vector<u32> frames(bool write) const {
        std::vector<u32> v;
        for (const auto& r : requests)
            if (r.write == write && r.accepted) v.push_back(r.frame);
        return v;
    }

    // ---- the stand-ins ----
    enum class Served { No, Return, Stop };

    u32 next_answer(u32 key, u32 fallback = 0) {
        auto it = answers.find(key);
        if (it == answers.end() || it->second.empty()) return fallback;
        const u32 v = it->second.front();
        it->second.pop_front();
        return v;
    }

    static u8* ram(u32 a) { return memory_get_ram_ptr() + (a & 0x1FFFFFu); }
    static u32 rd(u32 a) {
        u32 v;
        std::memcpy(&v, ram(a), 4);
        return v;
    }
    static void wr(u32 a, u32 v) { std::memcpy(ram(a), &v, 4); }

    // Zeroes the completion and status words, then B(0x20)(0xF4000001, n) for the four card
    // events; the last one's answer.
    u32 status_reset(const CPUState& cpu) {
        for (u32 a : {k_completion, status_word(1), status_word(2), status_word(3), status_word(4)}) wr(a, 0);
        u32 r = 0;
        for (u32 n : {4u, 0x8000u, 0x2000u, 0x100u}) {
            r = next_answer(0xB0u << 8 | 0x20);
            calls.push_back({0xB0, 0x20, 0xF4000001u, n, cpu.gpr[6], cpu.gpr[7], cpu.gpr[31], r, psx_get_cycle_count()});
        }
        return r;
    }

    // What the waits see first: 0 the completion word, 1-4 a status word, -1 nothing.
    static int signalled() {
        if (rd(k_completion)) return 0;
        for (u32 n = 1; n <= 4; ++n)
            if (rd(status_word(n))) return static_cast<int>(n);
        return -1;
    }

    u32 card_request(CPUState& cpu, bool write) {
        const u32 unit = cpu.gpr[4], frame = cpu.gpr[5], buf = cpu.gpr[6];
        const CardAnswer a = card_count < card_script.size() ? card_script[card_count] : card_fallback;
        ++card_count;
        const i32 port = static_cast<i32>(unit) / 16;
        const bool ok = a.accept && (port == 0 || port == 1) && frame < 1024;
        requests.push_back({write, unit, frame, buf, ok});
        if (ok) {
            const u32 key = static_cast<u32>(port) << 16 | frame;
            if (write) {
                Frame f;
                for (u32 i = 0; i < 128; ++i) f[i] = static_cast<u8>(cpu.read_byte(buf + i));
                card[key] = f;
            } else {
                const Frame f = this->frame(static_cast<u32>(port), frame);
                for (u32 i = 0; i < 128; ++i) cpu.write_byte(buf + i, f[i]);
            }
        }
        if (a.signal == k_signal_done)
            wr(k_completion, 1);
        else if (a.signal >= 1 && a.signal <= 4)
            wr(status_word(a.signal), 1);
        return ok ? 1 : 0;
    }

    // The drive's answer to a CD request or event test; false for other functions.
    bool cd_request(CPUState& cpu, u32 vector, u32 fn, u32* result) {
        const u32 a0 = cpu.gpr[4];
        if (vector == 0xB0 && fn == 0x0B) {
            *result = a0 == rd(0x4BE0) && cd.completed ? 1 : 0;
            if (*result) cd.completed = false;
            return true;
        }
        if (vector != 0xA0 || (fn != 0x78 && fn != 0x7C && fn != 0x7E)) return false;
        if (fn == 0x7C) cpu.write_byte(a0, cd.status);
        if (fn == 0x78) {
            const u32 m = bcd(cpu.read_byte(a0)), s = bcd(cpu.read_byte(a0 + 1)), f = bcd(cpu.read_byte(a0 + 2));
            cd.lba = (m * 60 + s) * 75 + f - 150;
        }
        if (fn == 0x7E && !cd.copy(cpu, a0, cd.lba, cpu.gpr[5])) fail("a read past the disc's end");
        cd.completed = true;
        *result = 1;
        return true;
    }

    Served cd_sector_read(CPUState& cpu) {
        u32* r = cpu.gpr;
        const u32 result = cd.copy(cpu, r[4], r[5], r[6]) ? r[4] : 0xFFFFFFFFu;
        calls.push_back({k_cd_sector_read, 0, r[4], r[5], r[6], r[7], r[31], result, psx_get_cycle_count()});
        r[2] = result;
        return Served::Return;
    }

    Served kernel(CPUState& cpu, u32 vector) {
        u32* r = cpu.gpr;
        const u32 fn = r[9];
        if (on_kernel) on_kernel(cpu, vector, fn);
        u32 result;
        const auto scripted = answers.find(vector << 8 | fn);
        const bool unscripted = scripted == answers.end() || scripted->second.empty();
        if (vector == 0xB0 && (fn == 0x4E || fn == 0x4F))
            result = card_request(cpu, fn == 0x4E);
        else if (vector == 0xA0 && fn == 0x17 && unscripted)
            result = compare_texts(cpu, r[4], r[5]);
        else if (vector == 0xA0 && fn == 0x3F && unscripted) {  // formatted output: keeps the format
            printed.push_back(guest_text(cpu, r[4]));
            result = 0;
        }
        else if (vector == 0xA0 && fn == 0x2A && unscripted) {
            for (u32 i = 0; i < r[6]; ++i) cpu.write_byte(r[4] + i, cpu.read_byte(r[5] + i));
            result = r[4];
        }
        else if (!(cd.on && unscripted && cd_request(cpu, vector, fn, &result)))
            result = next_answer(vector << 8 | fn, vector == 0xB0 && fn == 0x4D ? 1u : 0u);
        if (vector == 0xB0 && fn == 0x4D && result) {  // the probe completes or reports a status
            if (probe_signal == k_signal_done)
                wr(k_completion, 1);
            else if (probe_signal >= 1 && probe_signal <= 4)
                wr(status_word(probe_signal), 1);
        }
        calls.push_back({vector, fn, r[4], r[5], r[6], r[7], r[31], result, psx_get_cycle_count()});
        r[2] = result;
        return Served::Return;
    }

    // A(0x17): 0 for equal texts, else the difference of the first bytes that differ.
    static u32 compare_texts(const CPUState& cpu, u32 a, u32 b) {
        for (u32 i = 0; i < 4096; ++i) {
            const i32 x = static_cast<i32>(cpu.read_byte(a + i)), y = static_cast<i32>(cpu.read_byte(b + i));
            if (x != y || x == 0) return static_cast<u32>(x - y);
        }
        return 0;
    }

    std::string guest_text(const CPUState& cpu, u32 a) const {
        std::string s;
        for (u32 i = 0; i < 256; ++i) {
            const char c = static_cast<char>(cpu.read_byte(a + i));
            if (!c) break;
            s += c;
        }
        return s;
    }

    Served fail(const std::string& why) {
        if (failure.empty()) failure = why;
        return Served::Stop;
    }

    Served rom(CPUState& cpu, u32 phys) {
        u32* r = cpu.gpr;
        // Recorded before the calls the routine makes itself.
        const size_t at = calls.size();
        calls.push_back({phys, 0, r[4], r[5], r[6], r[7], r[31], 0, psx_get_cycle_count()});
        auto done = [&](u32 v) {
            calls[at].result = v;
            r[2] = v;
            return Served::Return;
        };
        switch (phys) {
            case 0x1FC06084u:  // clear a1 bytes at a0
                for (u32 i = 0; i < r[5]; ++i) cpu.write_byte(r[4] + i, 0);
                return done(r[4]);
            case 0x1FC085D8u:  // copy a2 bytes from a1 to a0, ascending
                for (u32 i = 0; i < r[6]; ++i) cpu.write_byte(r[4] + i, cpu.read_byte(r[5] + i));
                return done(r[4]);
            case 0x1FC066B0u: {  // context save: ra, sp, fp, s0-s7, gp
                const u32 regs[12] = {r[31], r[29], r[30], r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[28]};
                for (u32 i = 0; i < 12; ++i) cpu.write_word(r[4] + 4 * i, regs[i]);
                return done(0);
            }
            case 0x1FC066ECu: {  // context restore: the save returns again, with a1
                const u32 rec = r[4], value = r[5];
                calls[at].result = value;
                static constexpr u32 k_order[12] = {31, 29, 30, 16, 17, 18, 19, 20, 21, 22, 23, 28};
                for (u32 i = 0; i < 12; ++i) r[k_order[i]] = cpu.read_word(rec + 4 * i);
                r[2] = value;
                return Served::Return;
            }
            case 0x1FC07578u:
                return done(status_reset(cpu));
            case 0x1FC07604u: {  // 1 on completion, 0 on a status word
                const int n = signalled();
                if (n < 0) return fail("completion wait with nothing outstanding");
                status_reset(cpu);
                return done(n == 0 ? 1 : 0);
            }
            case 0x1FC0767Cu: {  // 0 on completion, 1-4 for the status word set
                const int n = signalled();
                if (n < 0) return fail("request wait with nothing outstanding");
                status_reset(cpu);
                return done(static_cast<u32>(n));
            }
            case 0x1FC091ECu:
            case 0x1FC06990u:  // ROM formatted print: the format text in a0
                printed.push_back(guest_text(cpu, r[4]));
                return done(0);
            case 0x1FC088F0u:  // formatter: a0 output routine, a1 opaque, a2 format, a3 values
                printed.push_back(guest_text(cpu, r[6]));
                return done(0);
            default:
                calls.pop_back();
                return Served::No;
        }
    }

    // A transfer target, physical. Addresses the image holds code for are not served.
    Served serve(CPUState& cpu, u32 phys) {
        if (phys == (k_return & 0x1FFFFFFFu)) {
            returned = true;
            ended_at = k_return;
            return Served::Stop;
        }
        if (phys == 0xA0 || phys == 0xB0 || phys == 0xC0) return kernel(cpu, phys);
        // The context save and long return are recorded as their stand-ins record them, also
        // when the image holds them and they run themselves.
        if ((phys == 0x1FC066B0u || phys == 0x1FC066ECu) && find_fn(phys)) {
            const u32* r = cpu.gpr;
            calls.push_back({phys, 0, r[4], r[5], r[6], r[7], r[31], phys == 0x1FC066ECu ? r[5] : 0u,
                             psx_get_cycle_count()});
            return Served::No;
        }
        if (phys == k_cd_sector_read && cd.stand_in_read) return cd_sector_read(cpu);
        if (phys >= 0x1FC00000u && phys < 0x1FC80000u && !find_fn(phys)) {
            const Served s = rom(cpu, phys);
            if (s == Served::No) {
                ended_at = phys | 0xA0000000u;
                return fail("no code and no stand-in at the ROM address");
            }
            if (s == Served::Stop) ended_at = phys | 0xA0000000u;
            return s;
        }
        return Served::No;
    }
};

// The harness of the run in progress, for the dispatcher's hook and the device timing.
inline Harness* g_active = nullptr;
inline u64 g_irq_at = 0;       // raise the vertical-blank interrupt at this cycle (0: none)
inline u64 g_watchdog_at = 0;  // end a generated run that is still going at this cycle

inline int override_hook(CPUState* cpu, u32 phys) {
    Harness& h = *g_active;
    if (phys == (k_irq_handler & 0x1FFFFFFFu)) {
        h.at_irq = *cpu;
        h.irq_cycle = psx_get_cycle_count();
        h.ended_at = k_irq_handler;
        psx_request_return_to_lobby();  // does not return
    }
    const Harness::Served s = h.serve(*cpu, phys);
    if (s == Harness::Served::Stop) psx_request_return_to_lobby();
    if (s == Harness::Served::Return) return 1;
    if (find_fn(phys)) h.keys.push_back(phys);
    return 0;
}

// Quiet devices: nothing but the harness's interrupt and watchdog.
inline u32 next_event() {
    const u64 now = psx_cycle_count;
    u64 d = 0xFFFFFFFFu;
    if (g_irq_at) d = std::min<u64>(d, g_irq_at > now ? g_irq_at - now : 1);
    if (g_watchdog_at) d = std::min<u64>(d, g_watchdog_at > now ? g_watchdog_at - now : 1);
    return static_cast<u32>(d);
}
inline u32 never(u32) { return 0xFFFFFFFFu; }
inline u32 never0() { return 0xFFFFFFFFu; }
inline void idle(u32) {}
inline void idle_i(i32) {}
inline void none() {}
inline void events() {
    if (g_irq_at && psx_cycle_count >= g_irq_at) {
        g_irq_at = 0;
        i_stat |= 1u;
    }
    if (g_watchdog_at && psx_cycle_count >= g_watchdog_at) {
        g_watchdog_at = 0;
        if (g_active) g_active->fail("the generated run did not end");
        psx_request_return_to_lobby();
    }
}
inline const PsxDeviceTiming k_quiet_devices = {next_event, idle, never, idle, never, idle, never0, idle,
                                                never, never, idle_i, never0, none, events};

// What a run left behind.
struct Outcome {
    CPUState cpu{};
    std::vector<u8> low, stack;  // RAM windows
    Harness h;
    u64 cycles = 0;       // guest cycles the run took
    u64 start_cycle = 0;  // the cycle count it started at (the calls' cycles are absolute)
    u32 loads = 0;        // loads, multiplies and divides the interpreter ran

    u32 word(u32 a) const {
        u32 v;
        std::memcpy(&v, ptr(a), 4);
        return v;
    }
    u32 half(u32 a) const {
        u16 v;
        std::memcpy(&v, ptr(a), 2);
        return v;
    }
    u32 byte(u32 a) const { return *ptr(a); }
    const u8* ptr(u32 a) const {
        a &= 0x1FFFFFu;
        return a < k_low_end ? &low[a] : &stack.at(a - k_stack_lo);
    }
    u32 v0() const { return cpu.gpr[2]; }
};

// A card directory cache entry as a run left it.
struct CacheEntry {
    u32 state, size;
    i16 next;
    bool operator==(const CacheEntry&) const = default;
};
inline CacheEntry cache_entry_of(const Outcome& o, u32 p, u32 i) {
    const u32 e = cache_entry(p, i);
    return {o.word(e), o.word(e + 4), static_cast<i16>(o.half(e + 8))};
}

// The state a run starts from, kept so that a run can start again from it.
struct Snapshot {
    CPUState cpu{};
    std::vector<u8> low, stack;
    Harness h;
    psx_ld_delay_slot ld{};
};

struct RunOptions {
    u32 spin = 0;                            // the endless loop of a routine that never returns
    u32 spin_rounds = 1;                     // interpreted runs end at this arrival at `spin`
    std::function<void(u32 pc)> on_step;     // interpreted runs: before every instruction
    u32 ram_code_lo = 0, ram_code_hi = 0;    // guest code of the test in RAM (physical, half-open)
};

class RomTest : public psx_test::CoreTest {
protected:
    RomTest() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        CoreTest::SetUp();
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        dazedude_test::use_builtin_backend();
        dirty_ram_ld_delay_discard();
        psx_cycles_set_device_timing(&k_quiet_devices);
        g_psx_func_override_hook = override_hook;
        g_active = &h;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        g_active = nullptr;
        g_irq_at = g_watchdog_at = 0;
        psx_cycles_set_device_timing(nullptr);
        dirty_ram_span_set(0, 0);
        memory_set_sr_ptr(nullptr);
        CoreTest::TearDown();
    }

    // ---- the starting state ----
    // RAM windows zero, registers with a value of their own each (s-registers, gp and fp as a
    // caller would hold them), the stack and return address of the harness, COP0 clear.
    void fresh() {
        u8* ram = memory_get_ram_ptr();
        std::memset(ram, 0, k_low_end);
        std::memset(ram + k_stack_lo, 0, k_stack_hi - k_stack_lo);
        std::memset(cpu.gpr, 0, sizeof cpu.gpr);
        for (u32 n = 1; n < 32; ++n) cpu.gpr[n] = 0x13570000u + 0x111u * n;
        cpu.gpr[29] = k_stack;
        cpu.gpr[31] = k_return;
        dazedude_test::base_pipeline(cpu);
        dirty_ram_ld_delay_discard();
        h = Harness{};
        i_stat = 0;
        i_mask = 0;
        psx_icache_reset();
        g_psx_icache_active = 1;  // ROM code is fetched uncached: 5 cycles an instruction
        g_psx_cyc_bb_defer = 0;
    }
    void set(u32 reg, u32 value) { cpu.gpr[reg] = value; }
    void poke_half(u32 a, u32 v) { cpu.write_half(a, v); }
    void poke_byte(u32 a, u32 v) { cpu.write_byte(a, v); }
    void poke_text(u32 a, const char* s) {
        do poke_byte(a++, static_cast<u8>(*s));
        while (*s++);
    }
    void poke_frame(u32 a, const Frame& f) {
        for (u32 i = 0; i < 128; ++i) poke_byte(a + i, f[i]);
    }
    // A cache entry of port p as the directory load leaves it.
    void poke_entry(u32 p, u32 i, u32 state, u32 size, i16 next, const char* name = "") {
        const u32 e = cache_entry(p, i);
        poke(e, state);
        poke(e + 4, size);
        poke_half(e + 8, static_cast<u16>(next));
        poke_text(e + 10, name);
    }

    Snapshot snapshot() const {
        Snapshot s;
        s.cpu = cpu;
        const u8* ram = memory_get_ram_ptr();
        s.low.assign(ram, ram + k_low_end);
        s.stack.assign(ram + k_stack_lo, ram + k_stack_hi);
        s.h = h;
        dirty_ram_ld_delay_save(&s.ld);
        return s;
    }
    // Back to a kept state. Generated code has no load in flight: a pending interpreter load
    // lands at once (the routines never read a register in its load's shadow).
    void restore(const Snapshot& s, bool generated) {
        cpu = s.cpu;
        u8* ram = memory_get_ram_ptr();
        std::memcpy(ram, s.low.data(), s.low.size());
        std::memcpy(ram + k_stack_lo, s.stack.data(), s.stack.size());
        h = s.h;
        h.calls.clear();
        h.requests.clear();
        h.printed.clear();
        h.keys.clear();
        h.failure.clear();
        h.ended_at = 0;
        h.returned = false;
        dirty_ram_ld_delay_restore(&s.ld);
        if (generated) dirty_ram_ld_delay_flush(cpu.gpr);
        i_stat = 0;
        i_mask = 0;
        g_psx_cyc_bb_defer = 0;
    }

    // ---- runs ----
    Outcome run(bool generated, u32 start, const RunOptions& opt = {}) {
        Outcome o;
        const u64 c0 = psx_get_cycle_count();
        if (opt.spin) {
            // The interrupt that ends the endless loop of a generated run, delivered through the
            // vector at 0x80; both runs start with it enabled.
            poke(0x80, 0x3C1A0000u | (k_irq_handler >> 16));
            poke(0x84, 0x275A0000u | (k_irq_handler & 0xFFFFu));
            cpu.cop0[PSX_COP0_SR] |= 0x401u;
            i_mask = 1;
        }
        if (generated) {
            if (opt.spin) g_irq_at = c0 + 2000000;
            g_watchdog_at = c0 + 40000000;
            cpu.pc = start;
            psx_scheduler_run(&cpu);
            psx_clear_return_to_lobby();
            g_irq_at = g_watchdog_at = 0;
            if (h.ended_at == k_irq_handler) {
                interrupts_init();  // the delivery was left, not returned from
                cpu = h.at_irq;
                h.ended_at = opt.spin;
                if (h.at_irq.cop0[PSX_COP0_EPC] != opt.spin)
                    h.fail("the interrupt was not taken in the endless loop");
            }
        } else {
            dirty_ram_span_set(0x1FC00000u, 0x1FC80000u);
            u32 pc = start, prev = 0, spun = 0;
            for (u32 n = 0;; ++n) {
                if (n > 20000000u) {
                    h.fail("the interpreted run did not end");
                    break;
                }
                const u32 p = pc & 0x1FFFFFFFu;
                // Only a transfer reaches a stand-in.
                const Harness::Served s = n == 0 || pc != prev + 4 ? h.serve(cpu, p) : Harness::Served::No;
                prev = pc;
                if (s == Harness::Served::Stop) break;
                if (s == Harness::Served::Return) {
                    pc = cpu.gpr[31];
                    prev = 0;
                    continue;
                }
                const bool test_code = p >= opt.ram_code_lo && p < opt.ram_code_hi;
                if (!test_code && (p < 0x1FC00000u || p >= 0x1FC80000u)) {
                    h.ended_at = pc;
                    h.fail("the interpreted run left the ROM");
                    break;
                }
                if (opt.on_step) opt.on_step(pc);
                if (opt.spin && pc == opt.spin && n > 0 && ++spun >= opt.spin_rounds) {
                    h.ended_at = pc;
                    break;
                }
                const u32 w = fetch_word(pc);
                o.loads += is_load(w) || is_muldiv(w);
                if (dazedude_test::has_delay_slot(w)) {  // the step runs the delay slot too
                    const u32 d = fetch_word(pc + 4);
                    o.loads += is_load(d) || is_muldiv(d);
                }
                u32 next = 0;
                cpu.pc = 0;
                if (exec_one_fetched(&cpu, pc, w, &next) == 0) {
                    pc = next;
                } else {
                    if (g_unsupported_seen) h.fail("the interpreter refused an instruction");
                    pc = cpu.pc;
                }
            }
            dirty_ram_span_set(0, 0);
            dirty_ram_ld_delay_flush(cpu.gpr);
        }
        psx_cyc_batch_flush();
        cpu.pc = 0;
        o.cpu = cpu;
        const u8* ram = memory_get_ram_ptr();
        o.low.assign(ram, ram + k_low_end);
        o.stack.assign(ram + k_stack_lo, ram + k_stack_hi);
        o.h = h;
        o.cycles = psx_get_cycle_count() - c0;
        o.start_cycle = c0;
        return o;
    }

    // Both runs from the same state; they must agree in everything but the cycles of paths with
    // loads (the interpreter times them by its own model). Returns the generated run; the state
    // set up is left in place for the test's own checks.
    Outcome both(u32 start, const std::function<void()>& setup, const RunOptions& opt = {}) {
        fresh();
        if (setup) setup();
        const Snapshot s = snapshot();
        restore(s, true);
        const Outcome g = run(true, start, opt);
        restore(s, false);
        const Outcome in = run(false, start, opt);
        expect_same(g, in, opt.spin != 0);
        restore(s, false);
        return g;
    }

    static void expect_same(const Outcome& g, const Outcome& in, bool spin) {
        EXPECT_EQ(g.h.failure, "") << "generated";
        EXPECT_EQ(in.h.failure, "") << "interpreted";
        EXPECT_EQ(g.h.ended_at, in.h.ended_at) << "where the run ended";
        for (u32 n = 1; n < 32; ++n)
            if (!(spin && n == 26)) {
                EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
            }
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (u32 n = 0; n < 32; ++n)
            if (!(spin && (n == PSX_COP0_SR || n == PSX_COP0_CAUSE || n == PSX_COP0_EPC))) {
                EXPECT_EQ(g.cpu.cop0[n], in.cpu.cop0[n]) << "cop0 " << n;
            }
        for (size_t a = 0; a < g.low.size(); ++a)
            if (g.low[a] != in.low[a]) {
                ADD_FAILURE() << "RAM differs first at 0x" << std::hex << a;
                break;
            }
        for (size_t a = 0; a < g.stack.size(); ++a)
            if (g.stack[a] != in.stack[a]) {
                ADD_FAILURE() << "stack differs first at 0x" << std::hex << (a + k_stack_lo);
                break;
            }
        EXPECT_TRUE(g.h.calls == in.h.calls) << "stand-in calls";
        EXPECT_TRUE(g.h.requests == in.h.requests) << "card requests";
        EXPECT_TRUE(g.h.card == in.h.card) << "card contents";
        EXPECT_EQ(g.h.printed, in.h.printed);
        if (in.loads == 0 && !spin) {
            EXPECT_EQ(g.cycles, in.cycles) << "cycles of a path without loads";
        }
    }

    Harness h;
};

}  // namespace bios_harness
