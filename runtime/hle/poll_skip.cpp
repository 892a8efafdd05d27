#include "runtime/hle/poll_skip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "psx_bus_store.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/isa/mips_decode.h"

namespace {
// The bus hands the skip every register read of the board's devices while a guest loop runs.
[[maybe_unused]] const bool s_observing = (g_psx_bus_observers.io_read = psx_poll_skip_after_read, true);
}  // namespace

namespace {

constexpr u32 k_sio_stat = 0x1F801044u;
constexpr u32 k_i_stat = 0x1F801070u;
constexpr u32 k_gpustat = 0x1F801814u;
constexpr std::size_t k_tail_at = offsetof(CPUState, load_latency);
constexpr std::size_t k_tail_bytes = sizeof(CPUState) - k_tail_at;

// The machine as a round of the loop sees it at the read: registers, load-delay state, how far the
// multiply and GTE results are from ready, and what the round did besides (stores, other accesses).
struct PollState {
    u32 regs[PSX_CPU_REGISTER_WORDS];
    u8 tail[k_tail_bytes];
    u64 muldiv_left, gte_left;
    u32 fn_entry, depth;
};

struct LastRead {
    bool valid = false;
    u32 address = 0, width = 0, value = 0;
    u32 pc = 0;          // the interpreted load's address (0: not interpreted)
    u32 count_reg = 0;   // the count the last round moved on (0: none)
    u64 cycle = 0, period = 0, mmio = 0, stores = 0;
    PollState state;
};

bool s_even_traced = false;
bool s_env_read = false;  // PSX_POLL_SKIP, read at the first run unless a caller set the switch first
LastRead s_last;
PsxPollSkipStats s_stats{};

void take_state(const CPUState* cpu, u64 now, PollState* s) {
    std::memcpy(s->regs, cpu->gpr, sizeof s->regs);
    std::memcpy(s->tail, reinterpret_cast<const u8*>(cpu) + k_tail_at, k_tail_bytes);
    s->muldiv_left = cpu->muldiv_ready_cycle > now ? cpu->muldiv_ready_cycle - now : 0;
    s->gte_left = cpu->gte_ready_cycle > now ? cpu->gte_ready_cycle - now : 0;
    s->fn_entry = g_psx_last_fn_entry;
    s->depth = g_psx_cyc_bb_defer;
}

// The machine now is as `s` holds it (compared in place: in a steady loop nothing needs copying).
bool same_state(const CPUState* cpu, u64 muldiv_left, u64 gte_left, const PollState& s) {
    return s.muldiv_left == muldiv_left && s.gte_left == gte_left && s.fn_entry == g_psx_last_fn_entry &&
           s.depth == g_psx_cyc_bb_defer && std::memcmp(s.regs, cpu->gpr, sizeof s.regs) == 0 &&
           std::memcmp(s.tail, reinterpret_cast<const u8*>(cpu) + k_tail_at, sizeof s.tail) == 0;
}

// Reads of `address` that change nothing in the device but counts, and how many more may be made.
u32 repeatable_reads(u32 address, u32 width) {
    if (address == k_sio_stat && width >= 2) return sio_reads_repeatable();
    if (address == k_i_stat && width == 4) return sio_reads_repeatable() ? 0xFFFFFFFFu : 0;
    // GPUSTAT reads the same until the drawing engine's next change or a device event.
    if (address == k_gpustat && width == 4) return gpu_status_reads_skippable() ? 0xFFFFFFFFu : 0;
    return 0;
}

// ---- Interpreted waits that count their tries ----
//
// A wait such as "read the status up to n times" leaves one register different at every read: the
// count. Such a round is taken as one of a steady wait when the loop around the read, as the guest
// text holds it now, is a short backward loop whose only memory access is that read, that has no
// call, jump or exception-raising arithmetic, and whose count register is only stepped by one
// constant add and compared with zero: then every round does the same as long as the count stays
// clear of zero, and the rounds skipped are held short of it.
constexpr u32 k_wait_words = 12;

struct CountedWait {
    u32 reg = 0;   // the count (1..31)
    u32 step = 0;  // added once a round
};

bool ram_word(u32 a, u32* w) {
    if (a >= 0xC0000000u || (a & 0x1F800000u) != 0 || (a & 3u) != 0) return false;
    const u32 off = a & g_psx_ram_mask;
    if (off > g_psx_ram_mask - 3) return false;
    std::memcpy(w, g_psx_ram + off, 4);
    return true;
}

// Whether the interpreted load at pc, reading `address`, is the one access of a counted wait whose
// count is `reg`; its step is returned.
bool counted_wait_at(const CPUState* cpu, u32 pc, u32 address, u32 reg, CountedWait* out) {
    u32 w = 0;
    if (reg == 0 || reg > 31 || !ram_word(pc, &w)) return false;
    const MipsOp lo = mips_decode(w);
    if (lo != MipsOp::Lw && lo != MipsOp::Lh && lo != MipsOp::Lhu && lo != MipsOp::Lb && lo != MipsOp::Lbu)
        return false;
    if (((cpu->gpr[mips_rs(w)] + mips_simm(w)) & 0x1FFFFFFFu) != address) return false;  // not this read
    // The backward branch that closes the loop: after the load, its target at or before it.
    u32 back = 0, head = 0;
    for (u32 a = pc + 4; a < pc + 4 * k_wait_words; a += 4) {
        u32 x = 0;
        if (!ram_word(a, &x)) return false;
        const MipsOp o = mips_decode(x);
        if (mips_roles(o).branch == MipsBranch::None) continue;
        if (mips_roles(o).branch != MipsBranch::Cond) return false;
        const u32 t = mips_branch_target(a, x);
        if (t > pc) continue;  // an exit ahead (checked below with the rest)
        if (pc - t < 4 * k_wait_words) {
            back = a;
            head = t;
        }
        break;
    }
    if (back == 0) return false;
    u32 writes = 0;
    bool after_branch = false;
    for (u32 a = head; a <= back + 4; a += 4) {
        u32 x = 0;
        if (!ram_word(a, &x)) return false;
        const MipsOp o = mips_decode(x);
        const MipsRoles& role = mips_roles(o);
        if (after_branch && role.branch != MipsBranch::None) return false;  // a branch in a delay slot
        after_branch = role.branch != MipsBranch::None;
        switch (o) {
            case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra: case MipsOp::Sllv: case MipsOp::Srlv:
            case MipsOp::Srav: case MipsOp::Addu: case MipsOp::Subu: case MipsOp::And: case MipsOp::Or:
            case MipsOp::Xor: case MipsOp::Nor: case MipsOp::Slt: case MipsOp::Sltu: case MipsOp::Addiu:
            case MipsOp::Slti: case MipsOp::Sltiu: case MipsOp::Andi: case MipsOp::Ori: case MipsOp::Xori:
            case MipsOp::Lui:
                break;
            case MipsOp::Beq: case MipsOp::Bne: case MipsOp::Blez: case MipsOp::Bgtz: case MipsOp::Bltz:
            case MipsOp::Bgez: {
                // Other than the closing branch, only exits: a branch into the loop's middle would
                // give the rounds more than one path.
                const u32 t = mips_branch_target(a, x);
                if (a != back && t >= head && t <= back + 4) return false;
                break;
            }
            case MipsOp::Lw: case MipsOp::Lh: case MipsOp::Lhu: case MipsOp::Lb: case MipsOp::Lbu:
                if (a != pc) return false;  // the read is the loop's one access
                break;
            default:
                return false;
        }
        const u32 dest = mips_dest_reg(o, x);
        const bool reads = (mips_source_mask(o, x) & (1u << reg)) != 0;
        if (dest == reg) {
            if (o != MipsOp::Addiu || mips_rs(x) != reg || mips_simm(x) == 0) return false;
            out->step = mips_simm(x);
            ++writes;
        } else if (reads) {
            // The count only decides an exit against zero.
            const bool zero_test = (o == MipsOp::Beq || o == MipsOp::Bne) &&
                                   ((mips_rs(x) == reg && mips_rt(x) == 0) || (mips_rt(x) == reg && mips_rs(x) == 0));
            if (!zero_test) return false;
        }
    }
    if (writes != 1) return false;
    out->reg = reg;
    return true;
}

// Rounds that may be skipped with the count at v moved by step each: the count stays clear of zero
// through every one of them and the round after.
u64 counted_rounds_clear(u32 v, u32 step) {
    if (v == 0) return 0;
    const bool down = static_cast<i32>(step) < 0;
    const u64 mag = down ? u64{0} - static_cast<u64>(static_cast<i64>(static_cast<i32>(step))) : step;
    const u64 room = down ? v : (u64{1} << 32) - v;  // steps of one to reach zero
    const u64 whole = (room - 1) / mag;
    return whole > 1 ? whole - 1 : 0;
}

// The one general register (1..31) in which the machine now differs from `s`, or 0.
u32 only_register_moved(const CPUState* cpu, const PollState& s) {
    if (s.fn_entry != g_psx_last_fn_entry || s.depth != g_psx_cyc_bb_defer ||
        std::memcmp(s.tail, reinterpret_cast<const u8*>(cpu) + k_tail_at, sizeof s.tail) != 0 ||
        std::memcmp(s.regs + 32, reinterpret_cast<const u32*>(cpu) + 32, sizeof s.regs - 32 * 4) != 0)
        return 0;
    u32 moved = 0;
    for (u32 i = 1; i < 32; ++i) {
        if (s.regs[i] == cpu->gpr[i]) continue;
        if (moved) return 0;
        moved = i;
    }
    return moved;
}

// ---- Loops over the drive's ports that count their rounds ----
//
// A round runs from a byte read of a drive port to the next read of the same port. While a loop is
// suspected the CPU's store callbacks note every store of the round before making it, and the bus
// every register read. A round is sound when every port access it made changes nothing in the
// drive but the index (which ends as it began), every store wrote what memory already held but the
// declared counts, each of which it moved on by its step once, and it ended with the registers,
// load-delay and latency state it began with. Two sound rounds alike in their accesses and of one
// length make the loop steady: what they did the next rounds do until a device event or a count
// would leave the loop, and as many as end short of both are made at once.
//
// The counts are facts about the guest image's own code. They hold where that code runs as
// generated (native code runs only over the text it was generated from); a round in which any
// instruction was interpreted may be code the facts do not describe, and is not skipped.

constexpr u32 k_round_accesses = 48;

enum class Access : u8 { read, port_write, store };

struct RoundAccess {
    u32 address;  // ports physical; stores by RAM offset or scratchpad address
    u32 value, old;
    u8 width;
    Access kind;
};

struct CountedRound {
    u32 n = 0, reads = 0, port_writes = 0, stores = 0;
    bool sound = true;
    RoundAccess a[k_round_accesses];
};

struct CountedLoop {
    bool valid = false;  // a round start (anchor) is known
    u32 address = 0, value = 0, index = 0;
    u64 cycle = 0, mmio = 0, stores = 0, interpreted = 0;
    PollState state;
    CPUState* cpu = nullptr;  // recording: the CPU whose store callbacks are ours
    CountedRound round[2];
    u32 cur = 0;
    bool have_prev = false;
    u64 prev_period = 0;
};

const PsxPollCount* s_counts = nullptr;
u32 s_count_n = 0;
CountedLoop s_loop;

constexpr bool drive_port(u32 phys) { return phys >= 0x1F801800u && phys <= 0x1F801803u; }

const PsxPollCount* count_at(u32 ram_offset) {
    for (u32 i = 0; i < s_count_n; ++i)
        if ((s_counts[i].address & 0x1F800000u) == 0 && (s_counts[i].address & g_psx_ram_mask) == ram_offset)
            return &s_counts[i];
    return nullptr;
}

RoundAccess* next_access(CountedRound& r) {
    if (r.n == k_round_accesses) {
        r.sound = false;
        return nullptr;
    }
    return &r.a[r.n++];
}

// A store of the round, before it is made.
void note_store(u32 a, u32 v, u32 n) {
    CountedRound& r = s_loop.round[s_loop.cur];
    RoundAccess* e = next_access(r);
    if (!e) return;
    e->value = n == 4 ? v : v & ((1u << (8 * n)) - 1u);
    e->old = e->value;
    e->width = static_cast<u8>(n);
    e->kind = Access::store;
    const u32 phys = a & 0x1FFFFFFFu;
    const u8* at = nullptr;
    if (a < 0xC0000000u && (a & 0x1F800000u) == 0) {
        e->address = a & g_psx_ram_mask;
        if (e->address <= g_psx_ram_mask - (n - 1)) at = g_psx_ram + e->address;
    } else if (a < 0xC0000000u && phys >= 0x1F800000u && phys - 0x1F800000u <= k_psx_span_scratch_bytes - n) {
        e->address = phys;
        at = g_psx_scratchpad + (phys - 0x1F800000u);
    } else {
        e->address = phys;
        e->kind = Access::port_write;
        ++r.port_writes;
        if (a >= 0xC0000000u || n != 1 || !drive_port(phys) || !cdrom_port_access_keeps_state(phys, true))
            r.sound = false;
        return;
    }
    ++r.stores;
    if (!at) {
        r.sound = false;
        return;
    }
    e->old = 0;
    std::memcpy(&e->old, at, n);
    if (e->old == e->value) return;
    const PsxPollCount* c = (a & 0x1F800000u) == 0 && n == 4 ? count_at(e->address) : nullptr;
    if (!c || e->value - e->old != c->step) r.sound = false;
}

void record_word(u32 a, u32 v) {
    note_store(a, v, 4);
    psx_write_word(a, v);
}
void record_half(u32 a, u32 v) {
    note_store(a, v, 2);
    psx_write_half(a, v);
}
void record_byte(u32 a, u32 v) {
    note_store(a, v, 1);
    psx_write_byte(a, v);
}

void stop_recording() {
    CPUState* cpu = s_loop.cpu;
    s_loop.cpu = nullptr;
    if (!cpu) return;
    if (cpu->write_word == record_word) cpu->write_word = psx_write_word;
    if (cpu->write_half == record_half) cpu->write_half = psx_write_half;
    if (cpu->write_byte == record_byte) cpu->write_byte = psx_write_byte;
}

// The round start at this read: the machine as it is now.
void anchor_at(CPUState* cpu, u32 address, u32 value, u64 now) {
    CountedLoop& l = s_loop;
    l.valid = true;
    l.address = address;
    l.value = value;
    l.index = cdrom_port_index();
    l.cycle = now;
    l.mmio = g_mmio_access_count;
    l.stores = g_bus_store_count;
    l.interpreted = g_dirty_ram_insns_run;
    CountedRound& r = l.round[l.cur];
    r.n = r.reads = r.port_writes = r.stores = 0;
    r.sound = true;
    if (cpu) take_state(cpu, now, &l.state);
}

// Whether this read of the anchor's port ends a round that left the machine as the round began
// (but for the counts and the time).
bool round_closes(const CPUState* cpu, u32 value, u64 now) {
    const CountedLoop& l = s_loop;
    const CountedRound& r = l.round[l.cur];
    if (!r.sound || value != l.value || now <= l.cycle || g_dirty_ram_insns_run != l.interpreted ||
        cpu->muldiv_ready_cycle > now ||
        cpu->gte_ready_cycle > now || l.state.muldiv_left || l.state.gte_left)
        return false;
    if (g_mmio_access_count - l.mmio != u64{r.reads} + r.port_writes + 1 ||
        g_bus_store_count - l.stores != u64{r.port_writes} + r.stores || cdrom_port_index() != l.index)
        return false;
    // A count moved on twice in one round is not a count of rounds.
    for (u32 i = 0; i < r.n; ++i)
        if (r.a[i].kind == Access::store && r.a[i].old != r.a[i].value)
            for (u32 j = i + 1; j < r.n; ++j)
                if (r.a[j].kind == Access::store && r.a[j].address == r.a[i].address) return false;
    return same_state(cpu, 0, 0, l.state);
}

// Two sound rounds made the same accesses with the same values, the counts' aside.
bool rounds_alike(const CountedRound& x, const CountedRound& y) {
    if (x.n != y.n) return false;
    for (u32 i = 0; i < x.n; ++i) {
        const RoundAccess& a = x.a[i];
        const RoundAccess& b = y.a[i];
        if (a.kind != b.kind || a.address != b.address || a.width != b.width) return false;
        const bool counted_a = a.kind == Access::store && a.old != a.value;
        const bool counted_b = b.kind == Access::store && b.old != b.value;
        if (counted_a != counted_b || (!counted_a && a.value != b.value)) return false;
    }
    return true;
}

// The steady loop at this read: its rounds made at once up to the nearest device event or count
// limit. The read stands for the last of them.
void skip_counted(const CountedRound& r, u64 now, u64 period) {
    const u64 until = psx_devices_unchanged_until();
    if (until <= now + period) return;
    u64 rounds = (until - 1 - now) / period;
    for (u32 i = 0; i < r.n && rounds; ++i) {
        const RoundAccess& e = r.a[i];
        if (e.kind != Access::store || e.old == e.value) continue;
        const PsxPollCount* c = count_at(e.address);
        u32 v;
        std::memcpy(&v, g_psx_ram + e.address, 4);
        const i64 left = static_cast<i64>(c->last) - static_cast<i32>(v);
        rounds = left <= 0 ? 0 : std::min<u64>(rounds, static_cast<u64>(left) / c->step);
    }
    if (rounds == 0) return;
    for (u32 i = 0; i < r.n; ++i) {
        const RoundAccess& e = r.a[i];
        if (e.kind != Access::store || e.old == e.value) continue;
        const PsxPollCount* c = count_at(e.address);
        u32 v;
        std::memcpy(&v, g_psx_ram + e.address, 4);
        psx_write_word(c->address, v + static_cast<u32>(rounds) * c->step);
    }
    psx_devices_skip_to(now + rounds * period);
    ++s_stats.skips;
    ++s_stats.counted;
    s_stats.rounds += rounds;
    s_stats.cycles += rounds * period;
}

void counted_after_read(CPUState* cpu, u32 address, u32 width, u32 value) {
    CountedLoop& l = s_loop;
    const bool anchor = width == 1 && l.valid && address == l.address;
    if (l.cpu) {
        if (l.cpu != cpu) {
            stop_recording();
            l.valid = false;
            return;
        }
        if (!anchor) {
            CountedRound& r = l.round[l.cur];
            if (RoundAccess* e = next_access(r)) {
                *e = {address, value, value, static_cast<u8>(width), Access::read};
                ++r.reads;
                if (width != 1 || !drive_port(address) || !cdrom_port_access_keeps_state(address, false))
                    r.sound = false;
            }
            return;
        }
        const u64 now = psx_get_cycle_count();
        if (!round_closes(cpu, value, now)) {
            stop_recording();
            anchor_at(cpu, address, value, now);
            return;
        }
        const u64 period = now - l.cycle;
        const CountedRound& r = l.round[l.cur];
        if (l.have_prev && l.prev_period == period && rounds_alike(l.round[l.cur ^ 1], r)) skip_counted(r, now, period);
        l.have_prev = true;
        l.prev_period = period;
        l.cur ^= 1;
        anchor_at(nullptr, address, value, psx_get_cycle_count());
        return;
    }
    // Interpreted code ran since the last start: no round of it is taken (and nothing copied).
    if (g_dirty_ram_insns_run != l.interpreted) {
        l.valid = false;
        l.interpreted = g_dirty_ram_insns_run;
        return;
    }
    if (width != 1 || !cdrom_port_access_keeps_state(address, false)) return;
    const u64 now = psx_get_cycle_count();
    // A round of a loop not yet recorded: the same read, the machine as at the last one, nothing
    // interpreted between. Recording starts when a guest image declares counts and the store
    // callbacks are the bus's own.
    if (anchor && s_count_n && g_mmio_access_count - l.mmio <= k_round_accesses && value == l.value &&
        now > l.cycle && cdrom_port_index() == l.index && cpu->muldiv_ready_cycle <= now &&
        cpu->gte_ready_cycle <= now && same_state(cpu, 0, 0, l.state) && cpu->write_word == psx_write_word &&
        cpu->write_half == psx_write_half && cpu->write_byte == psx_write_byte) {
        l.cpu = cpu;
        l.have_prev = false;
        cpu->write_word = record_word;
        cpu->write_half = record_half;
        cpu->write_byte = record_byte;
        anchor_at(nullptr, address, value, now);
        return;
    }
    // Other ports' reads inside a round keep the start; a changed read of its port starts anew.
    if (l.valid && address != l.address && g_mmio_access_count - l.mmio <= k_round_accesses) return;
    anchor_at(cpu, address, value, now);
}

void forget_counted() {
    stop_recording();
    s_loop.valid = false;
}

// ---- Loops of one dispatch that wait on memory ----
//
// A round runs from a dispatch of an address to the next dispatch of it with none between: the
// dispatcher (or a generated wait's back edge, which stands for a dispatch of its head) has seen
// that it made no store and no register access. Generated code runs there only where its text is
// the image it was made from, so a round that interpreted nothing, and left the CPU as it found
// it, reads the same memory the same way every time: only a device event (a DMA, an interrupt)
// can change what the next round does.

struct DispatchWait {
    bool valid = false;
    u32 pc = 0, depth = 0;
    u64 cycle = 0, period = 0, interpreted = 0;
    PollState state;
};
DispatchWait s_wait;

// Nothing watches the rounds one by one: no tracer, watch or hook that a skipped round would miss.
bool dispatch_rounds_unwatched() {
    return g_psx_poll_skip_on && !g_psx_precise_slice && g_ram_read_watch_active == 0 &&
           g_psx_debug_hooks.dispatch_watch == nullptr && g_psx_debug_hooks.parity_is_armed == nullptr &&
           g_psx_mod_hooks.on_dispatch == nullptr && g_psx_mod_hooks.instruction == nullptr &&
           fntrace_arm_count() == 0;
}

}  // namespace

PsxPollSkipDispatch g_poll_skip_dispatch{};
bool g_psx_poll_skip_on = true;  // the switch: psx_poll_skip_set_enabled, else PSX_POLL_SKIP
u32 g_poll_skip_read_pc = 0;

// A generated loop's back edge is a dispatch of its head for the skip's watch.
void psx_game_wait_edge(CPUState* cpu, u32 pc) { psx_poll_skip_before_dispatch(cpu, pc); }

void psx_poll_skip_dispatch_round(CPUState* cpu, u32 pc) {
    PsxPollSkipDispatch& d = g_poll_skip_dispatch;
    DispatchWait& w = s_wait;
    if (cpu != g_poll_skip_cpu || !dispatch_rounds_unwatched()) {
        w.valid = false;
        return;
    }
    const u64 now = psx_get_cycle_count();
    const bool round = !d.anew && w.valid && w.pc == pc && w.depth == g_psx_dispatch_depth && now > w.cycle &&
                       w.interpreted == g_dirty_ram_insns_run && cpu->muldiv_ready_cycle <= now &&
                       cpu->gte_ready_cycle <= now && same_state(cpu, 0, 0, w.state);
    d.anew = false;
    if (!round) take_state(cpu, now, &w.state);
    const u64 period = round ? now - w.cycle : 0;
    const bool steady = round && period == w.period;
    w.valid = true;
    w.pc = pc;
    w.depth = g_psx_dispatch_depth;
    w.cycle = now;
    w.period = period;
    w.interpreted = g_dirty_ram_insns_run;
    if (!steady) return;
    // As many whole rounds as end short of the next device event are made at once; this dispatch
    // stands for the last of them.
    const u64 until = psx_devices_unchanged_until();
    if (until <= now + period) return;
    const u64 rounds = (until - 1 - now) / period;
    psx_devices_skip_to(now + rounds * period);
    w.cycle = psx_get_cycle_count();
    ++s_stats.skips;
    ++s_stats.memory;
    s_stats.rounds += rounds;
    s_stats.cycles += rounds * period;
}

void psx_poll_skip_set_enabled(bool on, bool even_traced) {
    s_env_read = true;
    g_psx_poll_skip_on = on;
    g_poll_skip_dispatch.pc = 0;
    s_even_traced = even_traced;
    s_last.valid = false;
    s_wait.valid = false;
    forget_counted();
}

PsxPollSkipStats psx_poll_skip_stats() { return s_stats; }

void psx_poll_skip_reset() {
    if (!s_env_read) {
        s_env_read = true;
        g_psx_poll_skip_on = psx_env_flag("PSX_POLL_SKIP", true);
    }
    g_poll_skip_read_pc = 0;  // a run left through an escape in the middle of a read
    s_last.valid = false;
    s_wait.valid = false;
    g_poll_skip_dispatch.pc = 0;
    forget_counted();
    s_stats = {};
}

void psx_poll_skip_stop() { forget_counted(); }

void psx_poll_skip_forget() {
    s_last.valid = false;
    s_wait.valid = false;
    g_poll_skip_dispatch.pc = 0;
    forget_counted();
}

void psx_poll_skip_set_counts(const PsxPollCount* counts, u32 count) {
    forget_counted();
    s_counts = counts;
    s_count_n = counts ? count : 0;
}

void psx_poll_skip_after_read(u32 address, u32 width, u32 value) {
    CPUState* cpu = g_poll_skip_cpu;
    // Switched off: nothing is watched, and what a read forgets was forgotten by the first.
    if (!g_psx_poll_skip_on && !s_last.valid && !s_loop.valid && !s_loop.cpu) return;
    if (!cpu || !g_psx_poll_skip_on || (g_psx_debug_hooks.trace_mmio_read && !s_even_traced) || g_psx_precise_slice) {
        s_last.valid = false;
        forget_counted();
        return;
    }
    if (s_loop.cpu || (drive_port(address) && s_count_n)) counted_after_read(cpu, address, width, value);
    const u32 left = repeatable_reads(address, width);
    if (left == 0) {
        s_last.valid = false;
        return;
    }
    const u64 now = psx_get_cycle_count();
    LastRead& l = s_last;
    // One round: this register read again with nothing else of the bus touched and no store made,
    // the machine as it was, the same time taken as by the round before.
    const u32 pc = g_poll_skip_read_pc;
    const bool alike = l.valid && l.address == address && l.width == width && l.value == value &&
                       cpu->muldiv_ready_cycle <= now && cpu->gte_ready_cycle <= now &&
                       g_mmio_access_count == l.mmio + 1 && g_bus_store_count == l.stores && now > l.cycle;
    bool round = alike && same_state(cpu, 0, 0, l.state);
    // A round of an interpreted wait that counts its tries: the count the one register moved.
    CountedWait counted;
    u32 count_reg = 0;
    if (alike && !round && pc != 0 && pc == l.pc) {
        const u32 reg = only_register_moved(cpu, l.state);
        if (reg != 0 && counted_wait_at(cpu, pc, address, reg, &counted) &&
            cpu->gpr[reg] - l.state.regs[reg] == counted.step) {
            round = true;
            count_reg = reg;
        }
    }
    if (!round || count_reg) take_state(cpu, now, &l.state);
    const u64 period = round ? now - l.cycle : 0;
    const bool steady = round && period == l.period && count_reg == l.count_reg;
    l.valid = true;
    l.address = address;
    l.width = width;
    l.value = value;
    l.pc = pc;
    l.count_reg = count_reg;
    l.period = period;
    l.mmio = g_mmio_access_count;
    l.stores = g_bus_store_count;
    l.cycle = now;
    if (!steady) return;
    // Every round from here on reads the same until the next device event: as many whole rounds as
    // end short of it are made at once, and this read stands for the last of them.
    u64 until = psx_devices_unchanged_until();
    if (address == k_gpustat) until = std::min(until, gpu_status_steady_until());
    if (until <= now + period) return;
    u64 rounds = (until - 1 - now) / period;
    if (rounds > left) rounds = left;
    if (count_reg) rounds = std::min(rounds, counted_rounds_clear(cpu->gpr[count_reg], counted.step));
    if (rounds == 0) return;
    if (address == k_sio_stat) sio_skip_reads(static_cast<u32>(rounds));
    if (address == k_gpustat) gpu_skip_status_reads(rounds);
    if (count_reg) {
        cpu->gpr[count_reg] += static_cast<u32>(rounds) * counted.step;
        l.state.regs[count_reg] = cpu->gpr[count_reg];
        ++s_stats.tries;
    }
    psx_devices_skip_to(now + rounds * period);
    l.cycle = psx_get_cycle_count();
    ++s_stats.skips;
    s_stats.rounds += rounds;
    s_stats.cycles += rounds * period;
}
