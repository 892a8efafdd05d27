// Dispatch: the back-end registry and the loop that runs generated code for guest addresses.
#include "runtime/cpu/dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "psx_irq_check.h"
#include "psx_game_call.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/log.h"
#include "runtime/cpu/dispatch_trust.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/vsync_query.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/isa/digest.h"
#include "runtime/isa/mips_decode.h"

psx_bios_backend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX];
u32 psx_bios_registry_count = 0;
psx_bios_backend* psx_bios_active = nullptr;

u64 g_psx_bail_first = 0;
u64 g_psx_bail_resolved = 0;
u64 g_psx_bail_flattened = 0;
u64 g_dispatch_static_hits = 0;
u8 g_psx_page_native[PSX_PAGE_NATIVE_PAGES];

namespace {

bool s_registry_seeded = false;

// The generated index with the rows of untrusted code ranges cleared; empty while every range
// matches the registered executable (or none is registered).
std::vector<u16> s_trusted_index;
u32 s_untrusted_ranges = 0;

const u16* generated_index() { return s_trusted_index.empty() ? k_psx_game_dispatch_index : s_trusted_index.data(); }

PsxDispatchTables generated_tables() {
    return {dispatch_table,          dispatch_table_count,      generated_index(),
            k_psx_game_dispatch_index_count, k_psx_game_dispatch, k_psx_game_dispatch_count,
            k_psx_game_code_ranges,  k_psx_game_code_range_count};
}


}  // namespace

PsxDispatchTables g_psx_dispatch_tables = generated_tables();

namespace {

void seed_registry() {
    if (s_registry_seeded) return;
    s_registry_seeded = true;
    for (u32 i = 0; i < psx_bios_builtin_registry_count; ++i) {
        psx_bios_backend* b = psx_bios_builtin_registry[i];
        if (b && psx_bios_registry_count < PSX_BIOS_REGISTRY_MAX) psx_bios_registry[psx_bios_registry_count++] = b;
    }
}

// Seeds the registry before the program's entry, so a back end is known before any call.
struct RegistrySeeder {
    RegistrySeeder() { seed_registry(); }
} s_registry_seeder;

// ---- Layout of the recompiled DazeDUDE build ----
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_shell_ram_lo = 0x30000u;
constexpr u32 k_shell_ram_hi = 0x43D43u;         // inclusive
constexpr u32 k_shell_to_image = 0x1FBDA500u;    // RAM 0x30000 <-> ROM image 0x1FC0A500
constexpr u32 k_shell_image_lo = 0x1FC0A500u;
constexpr u32 k_shell_image_hi = 0x1FC1E243u;    // inclusive
constexpr u32 k_shell_image_to_kseg0 = 0x60425B00u;
// The shell's RAM window lies below the smallest RAM size and folds exactly onto its image.
static_assert(k_shell_ram_hi < 0x200000u && k_shell_ram_hi + k_shell_to_image == k_shell_image_hi);
constexpr u32 k_kernel_rom_lo = 0x1FC1E4D4u;
constexpr u32 k_kernel_rom_hi = 0x1FC22B73u;     // inclusive
constexpr u32 k_kernel_rom_to_ram = 0x1FC1DFD4u;
constexpr u32 k_kernel_key_lo = 0x500u;
constexpr u32 k_kernel_key_hi = 0x4B9Fu;         // inclusive
constexpr u32 k_rom_lo = 0x1FC00000u;
constexpr u32 k_rom_hi = 0x1FC7FFFFu;            // inclusive
constexpr u32 k_game_text_lo = PSX_GAME_TEXT_LO;
static_assert(PSX_GAME_TEXT_LO == 0x10000u);
constexpr u32 k_game_text_hi = 0x3B7FFu;         // inclusive
constexpr u32 k_scratch_lo = 0x1F800000u;
constexpr u32 k_scratch_hi = 0x1F8003FFu;

bool in_scratchpad(u32 sp) { return sp >= k_scratch_lo && sp <= k_scratch_hi; }

// What the dispatch of a game function finds once the hooks have declined, kept per address: game
// text outside the shell's window, a page that is not dirty, no BIOS entry for its key, and a
// game entry whose generated code may run there by a kept verdict of the native-text check. It
// holds while nothing those answers read moves: what the native-text check's kept verdicts stand
// on, and the RAM size. A polling guest calls the same few functions thousands of times a frame.
// In the shell's window the dispatch first asks the native-text check of the entry word for its
// page bookkeeping; `text_ok` says that ask answered yes under the same stamp, so asking again
// would change nothing (every store that could change the answer moves the stamp) and is left out.
struct GameDispatchMemo {
    u32 pc, ram_mask;
    DirtyRamTextStamp stamp;
    const psx_game_dispatch_entry* e;
    bool text_ok;
};
GameDispatchMemo s_game_dispatch_memo[256];

inline GameDispatchMemo& game_dispatch_slot(u32 pc) { return s_game_dispatch_memo[((pc >> 2) * 0x9E3779B1u) >> 24]; }
inline bool game_dispatch_memo_holds(const GameDispatchMemo& m, u32 pc) {
    return m.pc == pc && m.ram_mask == g_psx_ram_mask && m.stamp == dirty_ram_text_stamp();
}

// Answers of the table search, remembered per key: a polling guest dispatches the same few
// addresses thousands of times a frame. Stamped with the table generation (plus one, so the
// zeroed memo never answers).
struct LookupMemo {
    u32 key;
    u32 stamp;
    const psx_bios_dispatch_entry* entry;
};
LookupMemo s_lookup_memo[1024];

const psx_bios_dispatch_entry* bios_search(u32 key) {
    const psx_bios_dispatch_entry* t = g_psx_dispatch_tables.bios;
    if (!t || g_psx_dispatch_tables.bios_count == 0) return nullptr;
    i64 low = 0;
    i64 high = static_cast<i64>(g_psx_dispatch_tables.bios_count) - 1;
    while (low <= high) {
        i64 mid = (low + high) / 2;
        u32 k = t[mid].key;
        if (k == key) return &t[mid];
        if (k < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

// A multiplicative hash: the xor of address bits sent neighbouring hot functions of the shell
// (a page apart, the same low bits) to one slot, where they evicted each other on every call.
inline u32 lookup_memo_slot(u32 key) { return ((key >> 2) * 0x9E3779B1u) >> 22; }

__attribute__((always_inline)) inline const psx_bios_dispatch_entry* bios_lookup(u32 key) {
    LookupMemo& m = s_lookup_memo[lookup_memo_slot(key)];
    const u32 stamp = g_psx_dispatch_tables_gen + 1;
    if (m.key != key || m.stamp != stamp) m = {key, stamp, bios_search(key)};
    return m.entry;
}

inline const psx_game_dispatch_entry* game_lookup(u32 a) { return psx_game_lookup(a); }
inline const psx_game_dispatch_entry* game_entry_checked(u32 a) { return psx_game_entry_checked(a); }

// The inline A0/B0/C0 call trampolines: lui/addiu/jr/nop or addiu/jr/nop/nop through t0.
bool try_call_trampoline(CPUState* cpu, u32 pc, u32 phys) {
    if ((pc & 0x1FFFFFEFu) != 0xA0u && phys != 0xC0u) return false;
    const u32 w0 = cpu->read_word(phys);
    const u32 w1 = cpu->read_word(phys + 4);
    const u32 w2 = cpu->read_word(phys + 8);
    const u32 w3 = cpu->read_word(phys + 12);
    u32 target = 0;
    if ((w0 & 0xFFFF0000u) == 0x3C080000u && (w1 & 0xFFFF0000u) == 0x25080000u && w2 == 0x01000008u &&
        w3 == 0) {
        target = (w0 << 16) + mips_simm(w1);
        static constexpr u32 k_steps[4] = {0x100, 0x100, 0x101, 0x001};
        for (u32 i = 0; i < 4; ++i) {
            psx_icache_fetch(cpu, pc + 4 * i);
            psx_cyc_step(cpu, k_steps[i]);
        }
    } else if ((w0 & 0xFFFF0000u) == 0x24080000u && w1 == 0x01000008u && w2 == 0 && w3 == 0) {
        target = mips_simm(w0);
        static constexpr u32 k_steps[3] = {0x100, 0x100, 0x001};
        for (u32 i = 0; i < 3; ++i) {
            psx_icache_fetch(cpu, pc + 4 * i);
            psx_cyc_step(cpu, k_steps[i]);
        }
    } else {
        return false;
    }
    cpu->gpr[8] = target;
    cpu->pc = target;
    return true;
}

// The address form the generator compiled a BIOS key for; 0 when it has none.
u32 expected_address(u32 key) {
    if (key >= k_kernel_key_lo && key <= k_kernel_key_hi) return key;
    if (key >= k_shell_image_lo && key <= k_shell_image_hi) return key + k_shell_image_to_kseg0;
    if (key >= k_rom_lo && key <= k_rom_hi) return key | 0xA0000000u;
    return 0;
}

// The shell's code window in RAM follows the table's shell keys: from the first key's page to one
// page past the last key's, where the last function ends (the initialised data beyond, which the
// shell writes, stays out). Recomputed when the tables change.
u32 s_shell_window_gen = ~0u;

__attribute__((noinline)) void refresh_shell_window() {
    s_shell_window_gen = g_psx_dispatch_tables_gen;
    const psx_bios_dispatch_entry* t = g_psx_dispatch_tables.bios;
    const u32 n = t ? g_psx_dispatch_tables.bios_count : 0;
    u32 i = 0;
    while (i < n && t[i].key < k_shell_image_lo) ++i;
    u32 first = 0, last = 0;
    for (; i < n && t[i].key <= k_shell_image_hi; ++i) {
        if (!first) first = t[i].key;
        last = t[i].key;
    }
    if (!first) {
        psx_shell_bless_set_window(0, 0, 0);
        return;
    }
    const u32 lo = first - k_shell_to_image;
    const u32 hi = std::min((((last - k_shell_to_image) >> 12) + 2) << 12, k_shell_ram_hi + 1);
    psx_shell_bless_set_window(lo, hi, first - k_rom_lo);
}

// Whether the shell's generated functions may run for its RAM copy.
inline bool shell_native_ok() {
    if (__builtin_expect(s_shell_window_gen != g_psx_dispatch_tables_gen, 0)) refresh_shell_window();
    return psx_shell_bless_dispatchable_fast();
}

// Runs the BIOS table's function e, found for key, entered at pc.
inline void run_bios_entry(CPUState* cpu, u32 pc, u32 key, const psx_bios_dispatch_entry* e) {
    g_debug_current_func_addr = key;
    debug_server_trace_dispatch(key);
    const u32 expected = expected_address(key);
    if (expected && (pc ^ expected) > k_phys_mask)
        psx_segment_miss_record_kind(pc, expected, cpu->gpr[31], cpu->gpr[29], frame_now(), 1);
    e->fn(cpu);
    ++g_dispatch_static_hits;
}

void depth_down() {
    if (g_psx_dispatch_depth > 0) --g_psx_dispatch_depth;
}

// Whether the BIOS table has a key in [lo, hi).
bool bios_key_in(u32 lo, u32 hi) {
    const psx_bios_dispatch_entry* t = g_psx_dispatch_tables.bios;
    if (!t) return false;
    const psx_bios_dispatch_entry* end = t + g_psx_dispatch_tables.bios_count;
    const psx_bios_dispatch_entry* e =
        std::lower_bound(t, end, lo, [](const psx_bios_dispatch_entry& x, u32 k) { return x.key < k; });
    return e != end && e->key < hi;
}

void page_native_forget() { std::memset(g_psx_page_native, 0, sizeof g_psx_page_native); }

}  // namespace

u8 psx_page_native_fill(u32 page) {
    if (page >= PSX_PAGE_NATIVE_PAGES) return PSX_PAGE_NATIVE_BIOS;
    const u32 lo = page << 12;
    bool game = false, bios = false;
    // Game rows: the index cells of the page's words.
    const PsxDispatchTables& t = g_psx_dispatch_tables;
    if (t.game_index && lo >= k_game_text_lo) {
        const u32 limit = std::min<u32>(t.game_index_count, PSX_GAME_INDEX_LAST / 4 + 1);
        for (u32 w = (lo - k_game_text_lo) >> 2, n = 0; w < limit && n < 1024 && !game; ++w, ++n) game = t.game_index[w] != 0;
    }
    // BIOS keys, as the address folds under either RAM size (and, inside the shell's window, into
    // its image: below the window the fold would meet the ROM's own keys, which the lookup never
    // gives a RAM address).
    for (const u32 mask : {0x1FFFFFu, 0x7FFFFFu}) {
        if (bios) break;
        const u32 rlo = lo & mask, rhi = rlo + 0x1000u;
        const bool shell = rlo <= k_shell_ram_hi && rhi > k_shell_ram_lo;
        bios = bios_key_in(rlo, rhi) || (shell && bios_key_in(rlo + k_shell_to_image, rhi + k_shell_to_image));
    }
    g_psx_page_native[page] = bios ? PSX_PAGE_NATIVE_BIOS : game ? PSX_PAGE_NATIVE_GAME : PSX_PAGE_NATIVE_NONE;
    return g_psx_page_native[page];
}

void psx_dispatch_set_tables(const PsxDispatchTables* tables) {
    g_psx_dispatch_tables = tables ? *tables : generated_tables();
    ++g_psx_dispatch_tables_gen;
    page_native_forget();
}

// ---- Registry ----

int psx_bios_register(psx_bios_backend* backend) {
    seed_registry();
    if (!backend || !backend->image) return 0;
    for (u32 i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i] == backend) return 1;
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_MAX) return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

u32 psx_bios_registry_seeded_count() {
    seed_registry();
    return psx_bios_registry_count;
}

psx_bios_backend* psx_bios_find(const char* image_id) {
    seed_registry();
    if (!image_id) return nullptr;
    for (u32 i = 0; i < psx_bios_registry_count; ++i) {
        const psx_bios_image_desc* d = psx_bios_registry[i]->image;
        if (d && d->image_id && std::strcmp(d->image_id, image_id) == 0) return psx_bios_registry[i];
    }
    return nullptr;
}

psx_bios_backend* psx_bios_bundled() {
    seed_registry();
    for (u32 i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i]->image && psx_bios_registry[i]->image->bundled) return psx_bios_registry[i];
    return nullptr;
}

int psx_bios_has_selectable() {
    seed_registry();
    for (u32 i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i]->image && !psx_bios_registry[i]->image->bundled) return 1;
    return 0;
}

int psx_bios_activate(psx_bios_backend* backend) {
    seed_registry();
    if (!backend || !backend->image) return 0;
    psx_bios_active = backend;
    psx_bios_image = *backend->image;
    psx_bios_kernel_bodies = backend->kernel_bodies;
    psx_bios_kernel_body_count = backend->kernel_body_count;
    psx_bios_kernel_patch_ranges = backend->patch_ranges;
    psx_bios_kernel_patch_range_count = backend->patch_range_count;
    psx_bios_hle_configure(0, 0);
    return 1;
}

void psx_bios_registry_reset() {
    std::memset(psx_bios_registry, 0, sizeof psx_bios_registry);
    psx_bios_registry_count = 0;
    s_registry_seeded = false;
    psx_bios_active = nullptr;
    psx_bios_image = {};
    psx_bios_kernel_bodies = nullptr;
    psx_bios_kernel_body_count = 0;
    psx_bios_kernel_patch_ranges = nullptr;
    psx_bios_kernel_patch_range_count = 0;
}

// ---- Entry points ----

void psx_dispatch(CPUState* cpu, u32 pc) {
    if (psx_bios_active && psx_bios_active->dispatch) psx_bios_active->dispatch(cpu, pc);
}

void psx_dispatch_call(CPUState* cpu, u32 target, u32 return_address) {
    if (psx_bios_active && psx_bios_active->dispatch_call) psx_bios_active->dispatch_call(cpu, target, return_address);
}

void DazeDUDE_psx_dispatch(CPUState* cpu, u32 pc) { psx_dispatch_impl(cpu, pc, 0); }
void DazeDUDE_psx_dispatch_call(CPUState* cpu, u32 target, u32 ret) { psx_dispatch_impl(cpu, target, ret); }

u32 psx_dispatch_fold_key(u32 pc) {
    const u32 phys = pc & k_phys_mask;
    if ((pc & 0x1F800000u) == 0) {
        u32 key = phys & g_psx_ram_mask;
        if (key >= k_shell_ram_lo && key <= k_shell_ram_hi) key += k_shell_to_image;
        return key;
    }
    if (phys >= k_kernel_rom_lo && phys <= k_kernel_rom_hi) return phys - k_kernel_rom_to_ram;
    return phys;
}

namespace {
// The BIOS's calls answer only at their vectors and, before the game starts, at the boot shell's
// entry: game text after the start is never theirs.
inline bool bios_hle_passes(u32 pc) {
    return g_psx_bios_hle_hook == bios_hle_dispatch && fntrace_is_game_started() && psx_game_address_in_text(pc);
}

void dispatch_loop(CPUState* cpu, u32 target, u32 ret);
}  // namespace

void psx_dispatch_impl(CPUState* cpu, u32 target, u32 ret) {
    // The routines run on from inside a dispatch stop where it expects its return.
    const PsxGameDirectState outer = psx_game_direct_state();
    psx_game_direct_open(ret);
    dispatch_loop(cpu, target, ret);
    psx_game_direct_state_restore(outer);
}

namespace {
void dispatch_loop(CPUState* cpu, u32 target, u32 ret) {
    const u32 depth0 = g_psx_dispatch_depth++;
    const u32 sp0 = cpu->gpr[29];
    u32 pc = target;
    for (;;) {
        psx_poll_skip_before_dispatch(cpu, pc);
        fntrace_record(cpu, pc);
        cpu->pc = 0;
        const u32 phys = pc & k_phys_mask;
        if (phys == g_psx_console_putc_phys) {
            psx_console_putc_entered(cpu->gpr[4]);
            psx_poll_skip_dispatch_forget();
        }

        // Hooks: the first that handles the address ends the lookup.
        bool handled = false;
        bool trampoline = false;
        if (g_psx_mod_guest_functions && psx_mod_dispatch_guest_function(cpu, pc)) {
            handled = true;
        } else if (g_psx_bios_hle_hook && !bios_hle_passes(pc) && g_psx_bios_hle_hook(cpu, phys)) {
            handled = true;
            cpu->pc = cpu->gpr[31];
        } else if (try_call_trampoline(cpu, pc, phys)) {
            handled = trampoline = true;
        } else if (g_psx_func_override_hook && g_psx_func_override_hook(cpu, phys)) {
            handled = true;
            cpu->pc = cpu->gpr[31];
        }

        if (handled) {
            psx_poll_skip_dispatch_forget();
            if (phys >= k_shell_ram_lo && phys <= k_game_text_hi && psx_game_address_in_text(pc) &&
                (!trampoline || !fntrace_is_game_started()))
                (void)dirty_ram_text_native_ok(phys);  // page bookkeeping only
        } else {
            const bool sh = phys >= k_shell_ram_lo && phys <= k_shell_ram_hi;
            const bool tx = psx_game_address_in_text(pc) != 0;
            // Tables without game rows keep nothing.
            const bool keep = tx && !sh && g_psx_dispatch_tables.game_index;
            if (keep && game_dispatch_memo_holds(game_dispatch_slot(pc), pc)) {
                // A game function found native before, nothing moved since: what the lookup below
                // would find again.
                if (!dirty_ram_dispatch_game_kept(cpu, pc, ret, game_dispatch_slot(pc).e))
                    psx_unknown_dispatch(cpu, pc, psx_dispatch_fold_key(pc));
            } else {
                // RAM code first where the boot shell and the game text may have changed.
                const bool gs = fntrace_is_game_started();
                // Game text in the shell's window after the start goes to the RAM dispatcher first,
                // whose game entry is kept the same way.
                const bool keep_ram = tx && sh && gs && g_psx_dispatch_tables.game_index;
                // A kept entry whose page bookkeeping answered yes under the same stamp: nothing to
                // ask before it runs.
                const GameDispatchMemo* held = nullptr;
                if (keep_ram) {
                    const GameDispatchMemo& m = game_dispatch_slot(pc);
                    if (m.text_ok && game_dispatch_memo_holds(m, pc)) held = &m;
                }
                // What a kept answer is kept under, taken before anything is asked.
                const bool keeps = (keep || keep_ram) && !held;
                const DirtyRamTextStamp stamp = keeps ? dirty_ram_text_stamp() : DirtyRamTextStamp{};
                const u32 ram_mask = keeps ? g_psx_ram_mask : 0;
                bool try_ram = false;
                bool shell_checked = false;
                bool ran = false;
                bool text_ok = false;
                if (held) {
                    try_ram = true;
                } else if (sh && !gs && shell_native_ok()) {
                    // The copy equals the image: its generated code runs, keyed by its image address.
                    shell_checked = true;
                    const u32 key = phys + k_shell_to_image;
                    const psx_bios_dispatch_entry* e = bios_lookup(key);
                    if (e && e->fn) {
                        run_bios_entry(cpu, pc, key, e);
                        ran = true;
                    }
                } else if (sh && gs) {
                    if (tx) text_ok = dirty_ram_text_native_ok(phys);
                    try_ram = true;
                } else if (sh && tx && dirty_ram_text_native_ok(phys)) {
                    try_ram = true;
                } else if (tx && dirty_ram_is_dirty(phys)) {
                    try_ram = true;
                }

                bool ram_done = false;
                if (held) {
                    ram_done = dirty_ram_dispatch_game_kept(cpu, pc, ret, held->e) != 0;
                } else if (!ran && try_ram && keep_ram) {
                    const GameDispatchMemo& m = game_dispatch_slot(pc);
                    const psx_game_dispatch_entry* kept = game_dispatch_memo_holds(m, pc) ? m.e : nullptr;
                    const psx_game_dispatch_entry* native = nullptr;
                    ram_done = dirty_ram_dispatch_game(cpu, pc, ret, kept, &native) != 0;
                    if (!kept && native && native->fn && stamp == dirty_ram_text_stamp() &&
                        ram_mask == g_psx_ram_mask &&
                        dirty_ram_text_native_ok_kept(g_psx_dispatch_tables.ranges + native->first_range,
                                                      native->range_count))
                        game_dispatch_slot(pc) = {pc, ram_mask, stamp, native, text_ok};
                } else if (!ran && try_ram) {
                    ram_done = dirty_ram_dispatch(cpu, pc, ret) != 0;
                }
                if (!ran && !ram_done) {
                    const u32 key = psx_dispatch_fold_key(pc);
                    const bool ram = (pc & 0x1F800000u) == 0;
                    // The shell's window always has keys: its pages are not asked. A page with no
                    // BIOS key under either RAM size has none for the folded key either.
                    const psx_bios_dispatch_entry* e =
                        ram && !sh && psx_page_native_kind(pc) != PSX_PAGE_NATIVE_BIOS ? nullptr : bios_lookup(key);
                    if (e && key >= k_kernel_key_lo && key <= k_kernel_key_hi && !psx_kernel_bless_dispatchable(key))
                        e = nullptr;
                    const bool shell_copy = ram && key >= k_shell_image_lo && key <= k_shell_image_hi;
                    if (e && shell_copy && !shell_checked && !shell_native_ok()) e = nullptr;
                    if (e && e->fn) {
                        run_bios_entry(cpu, pc, key, e);
                    } else {
                        // Game text outside the window and not dirty, no BIOS entry: a native run
                        // whose verdict is kept is kept too, when nothing moved meanwhile.
                        const psx_game_dispatch_entry* native = nullptr;
                        const int done = keep && !try_ram ? dirty_ram_dispatch_game(cpu, pc, ret, nullptr, &native)
                                                          : dirty_ram_dispatch(cpu, pc, ret);
                        if (!done) psx_unknown_dispatch(cpu, pc, key);
                        if (native && native->fn && stamp == dirty_ram_text_stamp() && ram_mask == g_psx_ram_mask &&
                            dirty_ram_text_native_ok_kept(g_psx_dispatch_tables.ranges + native->first_range,
                                                          native->range_count))
                            game_dispatch_slot(pc) = {pc, ram_mask, stamp, native, false};
                    }
                }
            }
        }

        // After the call.
        if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
        const u32 next = cpu->pc;
        const u32 sp = cpu->gpr[29];
        const u32 ra = cpu->gpr[31];

        if (g_psx_call_bail) {
            if (ret != 0 && next == ret && sp == sp0) {
                g_psx_call_bail = 0;
                ++g_psx_bail_resolved;
                break;  // the frame that expected this return resolves the bail
            }
            if (depth0 != 0) {
                depth_down();
                return;  // the bail travels outward
            }
            g_psx_call_bail = 0;
            ++g_psx_bail_flattened;
            pc = next;
            continue;
        }

        if (next != 0) {
            if (ret == 0 || next != ret) {
                pc = next;
                continue;
            }
            if (in_scratchpad(sp0) != in_scratchpad(sp) && ra == ret) break;
            if (sp == sp0) break;
            pc = next;  // a recursive call reached the same address
            continue;
        }

        if (ret == 0) {
            depth_down();
            if (depth0 == 0) psx_check_interrupts(cpu);
            return;
        }
        if (sp == sp0 && ra == ret) break;
        cpu->pc = ra;
        g_psx_call_bail = 1;
        ++g_psx_bail_first;
        if (depth0 == 0) {
            g_psx_call_bail = 0;
            ++g_psx_bail_flattened;
            pc = ra;
            continue;
        }
        depth_down();
        return;
    }

    // Normal return to the caller's expected return address.
    depth_down();
    cpu->pc = 0;
    if (depth0 == 0) {
        psx_check_interrupts_at(cpu, ret);
        if (cpu->pc == ret) cpu->pc = 0;
    }
}

}  // namespace

// ---- Game tables ----

void psx_game_trust_text_image(u32 lo, const u8* image, u32 size) {
    const u32 n = k_psx_game_code_range_count;
    std::vector<u8> refused(n, 0);
    s_untrusted_ranges = 0;
    if (image && n != 0 && k_psx_game_code_range_crc_count == n) {
        for (u32 i = 0; i < n; ++i) {
            const u32 at = (k_psx_game_code_ranges[i].start & k_phys_mask) - lo;  // wraps below lo: refused
            const u32 len = k_psx_game_code_ranges[i].length;
            const bool inside = at <= size && len <= size - at;
            if (inside && crc32_compute(image + at, len) == k_psx_game_code_range_crcs[i]) continue;
            refused[i] = 1;
            ++s_untrusted_ranges;
        }
    }
    s_trusted_index.clear();
    if (s_untrusted_ranges != 0) {
        s_trusted_index.assign(k_psx_game_dispatch_index, k_psx_game_dispatch_index + k_psx_game_dispatch_index_count);
        std::vector<u32> lost(n, 0);
        for (u16& cell : s_trusted_index) {
            if (cell == 0 || cell > k_psx_game_dispatch_count) continue;
            const psx_game_dispatch_entry& e = k_psx_game_dispatch[cell - 1];
            for (u32 r = e.first_range; r < n && r - e.first_range < e.range_count; ++r)
                if (refused[r]) {
                    ++lost[r];
                    cell = 0;
                    break;
                }
        }
        for (u32 i = 0; i < n; ++i)
            if (refused[i])
                psx_log_info("game code 0x%08X+0x%X differs from the executable it was generated from: its %u rows run interpreted",
                             k_psx_game_code_ranges[i].start, k_psx_game_code_ranges[i].length, lost[i]);
    }
    // Tables a caller brought stay as they are.
    if (g_psx_dispatch_tables.game == k_psx_game_dispatch) {
        g_psx_dispatch_tables.game_index = generated_index();
        ++g_psx_dispatch_tables_gen;
        page_native_forget();
    }
}

namespace {
// RAM validity hands the check every text image it registers or changes.
[[maybe_unused]] const bool s_observing = (g_psx_bus_observers.text_image = psx_game_trust_text_image, true);
}  // namespace

u32 psx_game_untrusted_range_count() { return s_untrusted_ranges; }

namespace {
bool s_game_text_loaded = true;
}  // namespace

void psx_game_text_set_loaded(bool loaded) { s_game_text_loaded = loaded; }
bool psx_game_text_loaded() { return s_game_text_loaded; }

bool psx_game_image_is_generated(u32 lo, const u8* image, u32 size) {
    const u32 n = k_psx_game_code_range_count;
    if (!image || n == 0 || k_psx_game_code_range_crc_count != n) return false;
    u32 same = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 at = (k_psx_game_code_ranges[i].start & k_phys_mask) - lo;  // wraps below lo: outside
        const u32 len = k_psx_game_code_ranges[i].length;
        if (at <= size && len <= size - at && crc32_compute(image + at, len) == k_psx_game_code_range_crcs[i]) ++same;
    }
    return same > n / 2;
}

int psx_game_address_in_text(u32 address) {
    const u32 phys = address & k_phys_mask;
    return s_game_text_loaded && phys >= k_game_text_lo && phys <= k_game_text_hi;
}

int psx_game_is_function_entry(u32 address) {
    if (psx_page_has_no_native(address)) return 0;
    const psx_game_dispatch_entry* e = game_lookup(address);
    return e && e->address == address;
}

namespace {
__attribute__((always_inline)) inline const psx_game_dispatch_entry* native_entry(u32 address) {
    if (psx_page_has_no_native(address)) return nullptr;
    const psx_game_dispatch_entry* e = game_entry_checked(address);
    if (!e) return nullptr;
    const psx_game_code_range* ranges = g_psx_dispatch_tables.ranges + e->first_range;
    if (dirty_ram_text_native_ok_kept(ranges, e->range_count)) return e;
    return dirty_ram_text_native_ok_ranges_from(ranges, e->range_count, address) ? e : nullptr;
}
}  // namespace

const psx_game_dispatch_entry* psx_game_native_entry(u32 address) { return native_entry(address); }

int psx_game_text_native_ok_full(u32 address) {
    if (psx_page_has_no_native(address)) return 0;
    const psx_game_dispatch_entry* e = game_entry_checked(address);
    if (!e) return 0;
    return dirty_ram_text_native_ok_ranges(g_psx_dispatch_tables.ranges + e->first_range, e->range_count) ? 1 : 0;
}

namespace {
// The run of a game entry that has a function: out of line, so the lookup before it stays small
// enough to sit in a caller's loop; the function is its last call. The body is told of the entry
// check's quick answer (g_psx_irq_entry_note): its own first check then counts as a repeat
// instead of asking every switch again.
__attribute__((noinline)) void run_game_entry(CPUState* cpu, u32 address, const psx_game_dispatch_entry* e) {
    u32 note = 0;
    psx_check_interrupts_dispatch_entry_inline(cpu, address, note);
    cpu->pc = e->resume;
    if (psx_vsync_query_hle_try(cpu, address)) return;
    g_psx_irq_entry_note = note;
    e->fn(cpu);
}

// What psx_dispatch_game_compiled found for an address, kept while its verdict is a kept one of
// the native-text check: the page answer and the entry read only the tables, whose generation
// the stamp holds, and the verdict stands on the stamp. Game code dispatches every call and
// return of its routines through here.
struct CompiledDispatchMemo {
    u32 address;
    DirtyRamTextStamp stamp;
    const psx_game_dispatch_entry* e;
};
CompiledDispatchMemo s_compiled_memo[256];

inline CompiledDispatchMemo& compiled_memo_slot(u32 address) {
    return s_compiled_memo[((address >> 2) * 0x9E3779B1u) >> 24];
}

__attribute__((noinline)) const psx_game_dispatch_entry* compiled_entry_find(u32 address) {
    if (psx_page_has_no_native(address)) return nullptr;
    const psx_game_dispatch_entry* e = game_entry_checked(address);
    if (!e || !e->fn) return nullptr;
    const psx_game_code_range* ranges = g_psx_dispatch_tables.ranges + e->first_range;
    if (!dirty_ram_text_native_ok_kept(ranges, e->range_count)) {
        if (!dirty_ram_text_native_ok_ranges_from(ranges, e->range_count, address)) return nullptr;
        // A verdict that lost its memo slot is not kept: neither is the entry.
        if (!dirty_ram_text_native_ok_kept(ranges, e->range_count)) return e;
    }
    compiled_memo_slot(address) = {address, dirty_ram_text_stamp(), e};
    return e;
}
}  // namespace

namespace {
// psx_game_text_native_ok's lookup, out of line: the kept answer returns without a frame.
__attribute__((noinline)) int text_native_ok_found(u32 address) {
    const psx_game_dispatch_entry* e = native_entry(address);
    if (e && e->fn &&
        dirty_ram_text_native_ok_kept(g_psx_dispatch_tables.ranges + e->first_range, e->range_count))
        compiled_memo_slot(address) = {address, dirty_ram_text_stamp(), e};
    return e ? 1 : 0;
}
}  // namespace

// Generated code asks at every fall-through into the next function: the compiled dispatch's kept
// entry answers as the lookup would while its stamp stands.
int psx_game_text_native_ok(u32 address) {
    const CompiledDispatchMemo& m = compiled_memo_slot(address);
    if (m.address == address && m.e && m.stamp == dirty_ram_text_stamp()) return 1;
    return text_native_ok_found(address);
}

int psx_dispatch_game_compiled(CPUState* cpu, u32 address) {
    const CompiledDispatchMemo& m = compiled_memo_slot(address);
    const psx_game_dispatch_entry* e =
        m.address == address && m.e && m.stamp == dirty_ram_text_stamp() ? m.e : compiled_entry_find(address);
    if (!e) return 0;
    run_game_entry(cpu, address, e);
    return 1;
}

int psx_dispatch_game_entry(CPUState* cpu, u32 address, const psx_game_dispatch_entry* e) {
    if (!e->fn) return 0;
    run_game_entry(cpu, address, e);
    return 1;
}

// ---- Direct calls between generated game routines ----

namespace {
// Nested direct calls on the host stack; a deeper call goes through the dispatcher, which
// unwinds. Reset with the dispatch depth at the top level (an escape leaves it behind).
u32 s_direct_depth = 0;
constexpr u32 k_direct_depth_max = 48;
// Whether the innermost entry into generated code is a dispatch, and the return it expects
// (0: none), where the routines run on from inside it stop.
bool s_direct_open = false;
u32 s_direct_stop = 0;

// Whether a dispatch at pc would run a kept trusted game routine with nothing else to do: no
// hook that a dispatch asks answers there (the mod's guest functions, the VSync query's fast
// path, the console's print entry; the BIOS's calls answer only at their vectors and the boot
// shell's entry), no trace armed, no shadow watching a routine, nothing pending from the last
// run. The override hook is a watch of dispatches and sees only those.
inline const psx_game_dispatch_entry* direct_entry(CPUState* cpu, u32 pc) {
    if (!s_direct_open || pc == s_direct_stop || !fntrace_is_game_started() || !psx_game_address_in_text(pc))
        return nullptr;
    // Game text after the start: the BIOS's own hook passes it (bios_hle_passes), any other asks.
    const u32 rare = g_psx_mod_guest_functions | g_ls_func_watched | g_rfe_escape_pending | g_psx_call_bail |
                     static_cast<u32>(g_psx_bios_hle_hook != nullptr && g_psx_bios_hle_hook != bios_hle_dispatch);
    if (rare || pc == g_psx_vsync_query_routine || (pc & k_phys_mask) == g_psx_console_putc_phys ||
        interp_span_contains(pc) || !fntrace_call_is_plain(cpu, pc))
        return nullptr;
    const CompiledDispatchMemo& m = compiled_memo_slot(pc);
    return m.address == pc && m.e && m.stamp == dirty_ram_text_stamp() ? m.e : compiled_entry_find(pc);
}

// What the dispatch of such a routine asks besides running it: the wait skip's watch, the mod's
// note and the override hook, which watches dispatches and may answer for the routine (its
// return is then taken, as the dispatcher takes it). True when the hook answered.
inline bool dispatch_watches(CPUState* cpu, u32 pc) {
    psx_poll_skip_before_dispatch(cpu, pc);
    mod_runtime_on_dispatch(pc);
    cpu->pc = 0;
    const u32 phys = pc & k_phys_mask;
    if (!g_psx_func_override_hook || !g_psx_func_override_hook(cpu, phys)) return false;
    psx_poll_skip_dispatch_forget();
    (void)dirty_ram_text_native_ok(phys);  // page bookkeeping only
    cpu->pc = cpu->gpr[31];
    return true;
}

// The dispatcher's loop while its next address is such a routine: a routine that leaves for
// another (a jump, a loop across routines, a call's return) is run from here. 1: the run came
// back to `ret` (0: none) and pc is cleared; 0: pc names where the dispatcher goes on.
int run_trusted(CPUState* cpu, u32 pc, u32 ret) {
    if (s_direct_depth >= k_direct_depth_max) return 0;
    ++s_direct_depth;
    int back = 0;
    for (;;) {
        const psx_game_dispatch_entry* e = direct_entry(cpu, pc);
        if (!e) break;
        if (pc == ret) {
            if (dispatch_watches(cpu, pc)) {
                pc = cpu->pc;
                continue;
            }
            back = 1;
            break;
        }
        if (!dispatch_watches(cpu, pc)) run_game_entry(cpu, pc, e);
        pc = cpu->pc;
        if (pc == 0 || g_rfe_escape_pending || g_psx_call_bail) break;
    }
    --s_direct_depth;
    return back;
}
}  // namespace

int psx_game_call_direct(CPUState* cpu, u32 target, u32 ret) { return run_trusted(cpu, target, ret); }

void psx_game_run_on(CPUState* cpu) {
    if (cpu->pc != 0) (void)run_trusted(cpu, cpu->pc, 0);
}

PsxGameDirectState psx_game_direct_state() { return {s_direct_depth, s_direct_stop, s_direct_open}; }
void psx_game_direct_state_restore(const PsxGameDirectState& s) {
    s_direct_depth = s.depth;
    s_direct_stop = s.stop;
    s_direct_open = s.open;
}
void psx_game_direct_open(u32 stop) {
    s_direct_open = true;
    s_direct_stop = stop;
}
void psx_game_direct_close() { s_direct_open = false; }
void psx_game_direct_calls_reset() { psx_game_direct_state_restore({}); }
