// Instruction cache model. Only misses touch guest time: a hit is an index and a compare.
#include "runtime/cpu/icache.h"

#include <cstring>

#include "runtime/common/env.h"
#include "psx_cycles.h"
#include "runtime/bus/bus_watch.h"

// Each fetch compares the address with its word's tag; a cached mismatch refills the line from
// that word on and charges guest cycles. Isolated stores reach the same tag array through a bus
// observer and mark words valid or invalid. The shadow calls swap that array: record copies the
// entry tags, replay parks the live tags and installs the copy, and end or abort puts the live
// ones back. While g_ls_replay_active is set outside a shadow replay, fetches and isolated stores
// change nothing.
u32 g_psx_icache_tv[1024];
i32 g_psx_icache_active = -1;

namespace {
i32 s_icache_switch = -1;  // cached PSX_ICACHE: -1 unread
u32 s_icache_shadow_state = 0;  // 0 idle, 1 entry tags recorded, 2 replaying
u32 s_icache_shadow_entry[1024];
u32 s_icache_shadow_live[1024];

inline bool model_on() {
    if (g_psx_icache_active < 0) g_psx_icache_active = psx_icache_enabled() ? 1 : 0;
    return g_psx_icache_active > 0;
}

void fetch(CPUState* cpu, u32 pc) {
    if (g_ls_replay_active && s_icache_shadow_state != 2) return;
    if (!model_on()) return;
    const u32 i = (pc >> 2) & 0x3FFu;
    if (g_psx_icache_tv[i] == pc) return;
    // A miss ends the shadow of a pending load.
    cpu->load_latency[cpu->load_countdown_reg & 31u] = 0;
    cpu->load_countdown_reg = 0;
    if (pc > 0x9FFFFFFFu) {  // uncached: KSEG1 and above
        psx_cpu_charge(4);
        return;
    }
    const u32 w = (pc >> 2) & 3u;
    const u32 base = pc & ~0xFu;
    u32* line = &g_psx_icache_tv[i & ~3u];
    // Words before the fetched one get bit 1 set, which no aligned pc matches. A fetch of
    // 0x80020018 has w = 2: words 0 and 1 become invalid, 2 and 3 valid, and the charge is 7 - 2 =
    // 5.
    for (u32 k = 0; k < 4; ++k) line[k] = k < w ? (base + 4 * k) | 2u : base + 4 * k;
    psx_cpu_charge(7 - w);
}
}  // namespace

bool psx_icache_enabled() {
    if (s_icache_switch < 0) {
        const char* v = psx_env_str("PSX_ICACHE");
        s_icache_switch = (v && v[0] == '0') ? 0 : 1;
    }
    return s_icache_switch > 0;
}

void psx_icache_reset() {
    g_psx_icache_active = psx_icache_enabled() ? 1 : 0;
    // A tag of 1 never equals an aligned pc, so the first cached fetch of each entry misses.
    for (u32& t : g_psx_icache_tv) t = 1;
}

void psx_icache_fetch(CPUState* cpu, u32 pc) { fetch(cpu, pc); }
void psx_icache_fetch_miss(CPUState* cpu, u32 pc) { fetch(cpu, pc); }
void psx_icache_fetch_fn(CPUState* cpu, u32 pc) { fetch(cpu, pc); }

namespace {
// The bus hands the cache every store made while it is isolated.
[[maybe_unused]] const bool s_observing = (g_psx_bus_observers.isolated_store = psx_icache_isc_store, true);
}  // namespace

void psx_icache_isc_store(u32 ctrl, u32 address, u32 value) {
    if (g_ls_replay_active && s_icache_shadow_state != 2) return;
    if (!model_on()) return;
    if (!(ctrl & 0x800u) || !(ctrl & 7u)) return;
    // Without bit 2 of ctrl the stored value is ignored and all four words become invalid. With
    // it, value 0x3 at offset 0 validates words 0 and 1.
    const u32 f = (ctrl & 4u) ? (value << (8 * (address & 3u))) & 0xFu : 0u;
    const u32 base = address & ~0xFu;
    u32* line = &g_psx_icache_tv[(address >> 2) & 0x3FCu];
    for (u32 k = 0; k < 4; ++k) line[k] = (f >> k) & 1u ? base + 4 * k : (base + 4 * k) | 2u;
}

bool psx_icache_shadow_record_begin() {
    if (s_icache_shadow_state != 0) return false;
    std::memcpy(s_icache_shadow_entry, g_psx_icache_tv, sizeof g_psx_icache_tv);
    s_icache_shadow_state = 1;
    return true;
}

bool psx_icache_shadow_replay_begin() {
    if (s_icache_shadow_state != 1) return false;
    std::memcpy(s_icache_shadow_live, g_psx_icache_tv, sizeof g_psx_icache_tv);
    std::memcpy(g_psx_icache_tv, s_icache_shadow_entry, sizeof g_psx_icache_tv);
    s_icache_shadow_state = 2;
    return true;
}

void psx_icache_shadow_replay_end() {
    if (s_icache_shadow_state == 2) std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
    s_icache_shadow_state = 0;
}

void psx_icache_shadow_abort() {
    if (s_icache_shadow_state == 2) std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
    s_icache_shadow_state = 0;
}

void psx_icache_reset_switch_for_tests() {
    s_icache_switch = -1;
    g_psx_icache_active = -1;
    s_icache_shadow_state = 0;
}
