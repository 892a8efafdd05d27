// The dispatch trace hook: every dispatch passes here before anything runs. Also the bail ledger
// and the return-address tripwire the dispatchers feed.
#include "runtime/cpu/fntrace.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/hle/bios_backend.h"

PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_ENTRIES];
u64 g_disp_tail_seq = 0;
PsxSpDomEntry g_spdom_ring[PSX_SPDOM_ENTRIES];
u64 g_spdom_seq = 0;
PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_ENTRIES];  // static: tracing never allocates
u64 g_fntrace_seq = 0;
u32 g_fntrace_game_started = 0;

namespace {
// The bus's guards of the low words ask whether the game has started.
[[maybe_unused]] const bool s_observing = (g_psx_bus_observers.game_started = fntrace_is_game_started, true);
}  // namespace
u32 g_insn_log_frozen = 0;

u32 g_bail_first_wild_pc = 0;
u32 g_bail_first_site_ra = 0;
u32 g_bail_first_site_sp = 0;
u32 g_bail_first_guest_sp = 0;
u32 g_bail_first_frame = 0;
u32 g_bail_first_in_exc = 0;
u32 g_bail_first_latched = 0;

u32 g_ra_tw_latched = 0;
u32 g_ra_tw_site = 0;
u32 g_ra_tw_prev_ra = 0;
u32 g_ra_tw_pc = 0;
u32 g_ra_tw_frame = 0;
u32 g_ra_tw_in_exc = 0;
u32 g_ra_tw_sp = 0;

namespace {

// The words every dispatch reads, on one cache line of their own.
struct alignas(64) DispatchWords {
    u64 last_flat = 0;
    u32 spdom_prev_sp = 0;
    u32 game_entry_phys = 0;
    u32 trace_gate = 1;
    u32 game_watch = 0;
};
DispatchWords s_words;

u32& s_game_entry_phys = s_words.game_entry_phys;
u32 s_arm_targets[PSX_FNTRACE_ARM_MAX];
u32 s_arm_count = 0;
u32 s_arm_record_all = 0;
u32& s_spdom_prev_sp = s_words.spdom_prev_sp;
u64& s_last_flat = s_words.last_flat;
int s_boot_all = -1;  // PSX_FNTRACE_ALL, read at the first dispatch
// Whether a dispatch may have to write a trace entry: something is armed, or PSX_FNTRACE_ALL is
// still unread. With nothing armed the recorder reads this one word.
u32& s_trace_gate = s_words.trace_gate;
// Whether a dispatch may be the game's start: an entry is set and the game has not started.
u32& s_game_watch = s_words.game_watch;

// The bail ledger: a slot per call site and wild pc, looked for from its home slot.
struct BailSlot {
    u32 site;
    u32 wild_pc;
    u32 sp;
    u32 ra;
    u64 count;
    u32 frame;
    u8 used;
};
constexpr u32 k_bail_slots = 1024;
constexpr u32 k_bail_probe = 16;
BailSlot s_bail_ledger[k_bail_slots];
u32 s_bail_unique = 0;

bool trace_all() {
    if (s_boot_all < 0) {
        const char* v = psx_env_str("PSX_FNTRACE_ALL");
        s_boot_all = (v && *v && v[0] != '0') ? 1 : 0;
    }
    return s_boot_all == 1 || s_arm_record_all;
}

void update_trace_gate() { s_trace_gate = (s_boot_all != 0 || s_arm_record_all || s_arm_count != 0) ? 1u : 0u; }
void update_game_watch() { s_game_watch = (!g_fntrace_game_started && s_game_entry_phys != 0) ? 1u : 0u; }

bool is_armed(u32 pc) {
    for (u32 i = 0; i < s_arm_count; ++i)
        if (s_arm_targets[i] == pc) return true;
    return false;
}

inline bool game_start_reached(u32 pc) {
    if ((pc & 0x1FFFFFFFu) == s_game_entry_phys) return true;
    return text_ref_image && psx_game_address_in_text(pc) && psx_game_text_native_ok(pc);
}

void mark_started(CPUState* cpu) {
    g_fntrace_game_started = 1;
    s_game_watch = 0;
    // The game's executable runs from its text under the text guard; any other program's RAM is
    // code the guest loaded, interpreted wherever it lies.
    if (psx_game_text_loaded())
        dirty_ram_clear_image_baseline();
    else if (g_psx_ram_size > 0x10000u)
        dirty_ram_mark_executable_range(0x10000u, g_psx_ram_size - 0x10000u);
    memory_clear_low_boot_scratch();
    cdrom_notify_game_started();
    boot_state_trigger_capture(cpu);
}

bool is_separator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';'; }

}  // namespace

namespace {

// Every duty of the hook after the mod runtime's, in order.
__attribute__((noinline)) void record_full(CPUState* cpu, u32 pc) {
    const u32 sp = cpu->gpr[29];
    const u32 ra = cpu->gpr[31];
    PsxDispTailEntry& t = g_disp_tail[g_disp_tail_seq % PSX_DISP_TAIL_ENTRIES];
    t.pc = pc;
    t.ra = ra;
    t.sp = sp;
    t.cycle = psx_cycle_count;
    ++g_disp_tail_seq;

    if ((s_spdom_prev_sp ^ sp) > 0xFFFFu) {
        if (s_spdom_prev_sp != 0) {
            PsxSpDomEntry& d = g_spdom_ring[g_spdom_seq % PSX_SPDOM_ENTRIES];
            const u32 ptr = cpu->read_word(0x108);
            d.seq = g_spdom_seq;
            d.cycle = psx_cycle_count;
            d.prev_sp = s_spdom_prev_sp;
            d.new_sp = sp;
            d.pc = pc;
            d.ra = ra;
            d.tcb = ptr ? cpu->read_word(ptr & 0x1FFFFFFFu) : 0;
            d.frame = frame_now();
            ++g_spdom_seq;
        }
        s_spdom_prev_sp = sp;
    }

    text_xlate_on_dispatch(cpu, pc);
    if (auto watch = g_psx_debug_hooks.dispatch_watch) watch(cpu, pc);
    if (parity_trace_is_armed()) parity_trace_record(0, pc, ra, sp, pc, parity_rw_cb, cpu);

    if (g_psx_bail_flattened != s_last_flat) {
        s_last_flat = g_psx_bail_flattened;
        psx_bail_record(g_debug_current_func_addr, sp, pc, ra);
    }

    if (s_game_watch && game_start_reached(pc)) mark_started(cpu);

    const bool was_frozen = g_insn_log_frozen != 0;
    if ((pc & 0x1FFFFFC0u) == 0) g_insn_log_frozen = 1;

    if (__builtin_expect(s_trace_gate != 0, 0) && !was_frozen && (trace_all() || is_armed(pc))) {
        PsxFnTraceEntry& e = g_fntrace_ring[g_fntrace_seq % PSX_FNTRACE_ENTRIES];
        e.frame = frame_now();
        e.pc = pc;
        e.ra = ra;
        e.a0 = cpu->gpr[4];
        e.a1 = cpu->gpr[5];
        e.a2 = cpu->gpr[6];
        e.a3 = cpu->gpr[7];
        e.s3 = cpu->gpr[19];
        e.sp = sp;
        ++g_fntrace_seq;
    }
    if (s_trace_gate != 0) {
        (void)trace_all();  // PSX_FNTRACE_ALL is known from the first dispatch on, frozen or not
        update_trace_gate();
    }
}

}  // namespace

namespace {
// The common dispatch has nothing else listening or armed, keeps its stack domain, notes no
// flattened bail, cannot be the game's start and is no low-vector address.
inline bool record_is_rare(u32 pc, u32 sp) {
    return g_text_xlate_gate.load(std::memory_order_relaxed) | (g_psx_debug_hooks.parity_is_armed != nullptr) |
           (g_psx_debug_hooks.dispatch_watch != nullptr) | ((s_spdom_prev_sp ^ sp) > 0xFFFFu) |
           (g_psx_bail_flattened != s_last_flat) | (s_trace_gate != 0) | ((pc & 0x1FFFFFC0u) == 0) |
           (s_game_watch != 0 && ((pc & 0x1FFFFFFFu) == s_game_entry_phys || text_ref_image != nullptr));
}
}  // namespace

bool fntrace_call_is_plain(CPUState* cpu, u32 pc) { return !record_is_rare(pc, cpu->gpr[29]); }

void fntrace_record(CPUState* cpu, u32 pc) {
    // The mod runtime's game-start check is the first duty; until the game starts it is set on
    // every dispatch, so it is called here rather than sending each dispatch the full way.
    mod_runtime_on_dispatch(pc);
    const u32 sp = cpu->gpr[29];
    // The common dispatch only writes the tail ring.
    if (__builtin_expect(record_is_rare(pc, sp), 0)) {
        record_full(cpu, pc);
        return;
    }
    PsxDispTailEntry& t = g_disp_tail[g_disp_tail_seq % PSX_DISP_TAIL_ENTRIES];
    t.pc = pc;
    t.ra = cpu->gpr[31];
    t.sp = sp;
    t.cycle = psx_cycle_count;
    ++g_disp_tail_seq;
}

void fntrace_set_game_range(u32 entry) {
    g_fntrace_game_started = 0;
    s_game_entry_phys = entry & 0x1FFFFFFFu;
    update_game_watch();
}

void fntrace_restore_game_started(int flag) {
    g_fntrace_game_started = flag != 0 ? 1 : 0;
    update_game_watch();
}

void fntrace_maybe_mark_game_started(CPUState* cpu, u32 pc) {
    if (s_game_watch && game_start_reached(pc)) mark_started(cpu);
}

void fntrace_mark_game_started(CPUState* cpu) {
    if (!g_fntrace_game_started) mark_started(cpu);
}

void fntrace_arm(u32 address) {
    if (address == 0) {
        s_arm_count = 0;
        s_arm_record_all = 0;
    } else if (address == 0xFFFFFFFFu) {
        s_arm_record_all = 1;
    } else if (!is_armed(address) && s_arm_count < PSX_FNTRACE_ARM_MAX) {
        s_arm_targets[s_arm_count++] = address;
    }
    update_trace_gate();
}

void fntrace_arm_clear() { fntrace_arm(0); }
u32 fntrace_arm_count() { return s_arm_count; }
u32 fntrace_arm_get(u32 index) { return index < s_arm_count ? s_arm_targets[index] : 0; }

void fntrace_arm_from_env(const char* variable) {
    const char* text = variable ? psx_env_str(variable) : nullptr;
    if (!text) return;
    const char* p = text;
    while (*p) {
        while (*p && is_separator(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !is_separator(*p)) ++p;
        const size_t len = static_cast<size_t>(p - start);
        if (len == 3 && std::toupper(static_cast<unsigned char>(start[0])) == 'A' &&
            std::toupper(static_cast<unsigned char>(start[1])) == 'L' &&
            std::toupper(static_cast<unsigned char>(start[2])) == 'L') {
            fntrace_arm(0xFFFFFFFFu);
            continue;
        }
        char token[32];
        if (len >= sizeof token) continue;  // too long to be a 32-bit address
        std::memcpy(token, start, len);
        token[len] = '\0';
        if (!std::isdigit(static_cast<unsigned char>(token[0]))) continue;
        errno = 0;
        char* end = nullptr;
        unsigned long long v = std::strtoull(token, &end, 0);
        if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) continue;
        fntrace_arm(static_cast<u32>(v));
    }
}

void fntrace_clear() { g_fntrace_seq = 0; }

u32 parity_rw_cb(CPUState* cpu, u32 address) { return cpu->read_word(address); }
u32 parity_host_frame() { return frame_now(); }
u64 parity_host_cycle() { return psx_get_cycle_count(); }

// ---- Bail ledger ----

void psx_bail_record(u32 site, u32 sp, u32 wild_pc, u32 ra) {
    if (!g_bail_first_latched) {
        g_bail_first_latched = 1;
        g_bail_first_wild_pc = wild_pc;
        g_bail_first_site_ra = site;
        g_bail_first_site_sp = sp;
        g_bail_first_guest_sp = ra;
        g_bail_first_frame = frame_now();
        g_bail_first_in_exc = psx_get_in_exception() ? 1 : 0;
    }
    const u32 home = ((site * 0x9E3779B1u) ^ (wild_pc * 0x9E37u)) % k_bail_slots;
    for (u32 i = 0; i < k_bail_probe; ++i) {
        BailSlot& s = s_bail_ledger[(home + i) % k_bail_slots];
        if (s.used && s.site == site && s.wild_pc == wild_pc) {
            ++s.count;
            return;
        }
        if (!s.used) {
            s = {site, wild_pc, sp, ra, 1, frame_now(), 1};
            ++s_bail_unique;
            return;
        }
    }
    ++s_bail_ledger[home].count;
}

void psx_bail_ledger_top(u32* site, u32* wild_pc, u32* sp, u32* ra, u64* count, u32* distinct) {
    const BailSlot* best = nullptr;
    for (const BailSlot& s : s_bail_ledger)
        if (s.used && (!best || s.count > best->count)) best = &s;
    if (site) *site = best ? best->site : 0;
    if (wild_pc) *wild_pc = best ? best->wild_pc : 0;
    if (sp) *sp = best ? best->sp : 0;
    if (ra) *ra = best ? best->ra : 0;
    if (count) *count = best ? best->count : 0;
    if (distinct) *distinct = s_bail_unique;
}

void psx_bail_ledger_reset() {
    for (BailSlot& s : s_bail_ledger) s = {};
    s_bail_unique = 0;
    g_bail_first_latched = 0;
    g_bail_first_wild_pc = g_bail_first_site_ra = g_bail_first_site_sp = 0;
    g_bail_first_guest_sp = g_bail_first_frame = g_bail_first_in_exc = 0;
}

// ---- Return-address tripwire ----

void psx_ra_tripwire(CPUState* cpu, u32 previous_ra, u32 pc, u32 site) {
    if (g_ra_tw_latched || !cpu || cpu->gpr[31] != 1 || previous_ra == 1) return;
    g_ra_tw_site = site;
    g_ra_tw_prev_ra = previous_ra;
    g_ra_tw_pc = pc;
    g_ra_tw_frame = frame_now();
    g_ra_tw_in_exc = psx_get_in_exception() ? 1 : 0;
    g_ra_tw_sp = cpu->gpr[29];
    g_ra_tw_latched = 1;
}

void fntrace_reset() {
    g_disp_tail_seq = 0;
    g_spdom_seq = 0;
    g_fntrace_seq = 0;
    g_insn_log_frozen = 0;
    s_game_entry_phys = 0;
    g_fntrace_game_started = 0;
    s_arm_count = 0;
    s_arm_record_all = 0;
    s_spdom_prev_sp = 0;
    s_last_flat = g_psx_bail_flattened;
    s_boot_all = -1;
    s_trace_gate = 1;
    s_game_watch = 0;
}
