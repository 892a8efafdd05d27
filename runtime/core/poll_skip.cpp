#include "runtime/core/poll_skip.h"

#include <cstddef>
#include <cstring>

#include "runtime/core/bus.h"
#include "runtime/core/cycles.h"
#include "runtime/core/machine_hooks.h"
#include "runtime/devices/sio.h"

CPUState* g_poll_skip_cpu = nullptr;
u64 g_bus_store_count = 0;

namespace {

constexpr u32 k_sio_stat = 0x1F801044u;
constexpr u32 k_i_stat = 0x1F801070u;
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
    u64 cycle = 0, period = 0, mmio = 0, stores = 0;
    PollState state;
};

bool s_enabled = true;
bool s_even_traced = false;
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
    return 0;
}

}  // namespace

void psx_poll_skip_set_enabled(bool on, bool even_traced) {
    s_enabled = on;
    s_even_traced = even_traced;
    s_last.valid = false;
}

PsxPollSkipStats psx_poll_skip_stats() { return s_stats; }

void psx_poll_skip_reset() {
    s_last.valid = false;
    s_stats = {};
}

void psx_poll_skip_after_read(u32 address, u32 width, u32 value) {
    CPUState* cpu = g_poll_skip_cpu;
    if (!cpu || !s_enabled || (g_psx_debug_hooks.trace_mmio_read && !s_even_traced) || g_psx_precise_slice) {
        s_last.valid = false;
        return;
    }
    const u32 left = repeatable_reads(address, width);
    if (left == 0) {
        s_last.valid = false;
        return;
    }
    const u64 now = psx_get_cycle_count();
    LastRead& l = s_last;
    // One round: this register read again with nothing else of the bus touched and no store made,
    // the machine as it was, the same time taken as by the round before.
    const bool round = l.valid && l.address == address && l.width == width && l.value == value &&
                       cpu->muldiv_ready_cycle <= now && cpu->gte_ready_cycle <= now &&
                       g_mmio_access_count == l.mmio + 1 && g_bus_store_count == l.stores && now > l.cycle &&
                       same_state(cpu, 0, 0, l.state);
    if (!round) take_state(cpu, now, &l.state);
    const u64 period = round ? now - l.cycle : 0;
    const bool steady = round && period == l.period;
    l.valid = true;
    l.address = address;
    l.width = width;
    l.value = value;
    l.period = period;
    l.mmio = g_mmio_access_count;
    l.stores = g_bus_store_count;
    l.cycle = now;
    if (!steady) return;
    // Every round from here on reads the same until the next device event: as many whole rounds as
    // end short of it are made at once, and this read stands for the last of them.
    const u64 until = psx_devices_unchanged_until();
    if (until <= now + period) return;
    u64 rounds = (until - 1 - now) / period;
    if (rounds > left) rounds = left;
    if (rounds == 0) return;
    if (address == k_sio_stat) sio_skip_reads(static_cast<u32>(rounds));
    psx_devices_skip_to(now + rounds * period);
    l.cycle = psx_get_cycle_count();
    ++s_stats.skips;
    s_stats.rounds += rounds;
    s_stats.cycles += rounds * period;
}
