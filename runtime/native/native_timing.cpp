// Interrupt checks and cycle charging of shard code: the core's own machinery, behind the knobs
// that tight native loops need (suppression, a rate limit, a cycle budget, the CD-ROM rules).
#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/shard_loader.h"

OverlayIrqKnobs g_overlay_irq = {0, 0, 0, 0, 0, ~0ull, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr u32 k_cdrom_bit = 4;

int s_unit_irq_defer = -1;  // read on first use

bool unit_irq_defer() {
    if (s_unit_irq_defer < 0) {
        const char* v = psx_env_str("PSX_OVERLAY_UNIT_IRQ_DEFER");
        s_unit_irq_defer = v && (v[0] == '1' || v[0] == 'y' || v[0] == 'Y') ? 1 : 0;
    }
    return s_unit_irq_defer != 0;
}

// Whether the budget lets this check proceed; remembers the cycle of one that does.
bool budget_allows() {
    OverlayIrqKnobs& k = g_overlay_irq;
    if (!k.budget) return true;
    const u64 now = psx_cycles_now();
    if (k.last_check_cycle != ~0ull && now - k.last_check_cycle < k.budget) return false;
    k.last_check_cycle = now;
    return true;
}

// Steps 1 to 6 of a check; true when the interrupt machinery is to be entered.
bool check_proceeds(CPUState* cpu) {
    OverlayIrqKnobs& k = g_overlay_irq;
    if (g_call_unit_depth > 0 && unit_irq_defer()) {
        ++k.skip_unit;
        return false;
    }
    const u32 pending = i_stat & i_mask;
    if (psx_overlay_shadow_diff_active() || (k.suppress && (k.rate_limit == 0 || ++k.calls % k.rate_limit != 0)) ||
        (k.cdrom_only && pending == k_cdrom_bit)) {
        ++k.skip_suppressed;
        ++k.suppressed;
        return false;
    }
    if (!budget_allows()) {
        ++k.skip_suppressed;
        ++k.suppressed;
        return false;
    }
    if (!pending) {
        ++k.skip_none;
        return false;
    }
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    if (!(sr & 1u) || !(sr & 0x400u)) {
        ++k.skip_status;
        return false;
    }
    if (!psx_interrupt_delivery_needed(cpu)) {
        ++k.skip_no_delivery;
        return false;
    }
    ++k.entered;
    return true;
}

// With CD-ROM deferral the CD-ROM interrupt stays hidden while native code checks.
template <typename F>
void with_cdrom_deferral(F&& check) {
    const bool hide = g_overlay_irq.defer_cdrom && (i_stat & k_cdrom_bit);
    if (hide) i_stat &= ~k_cdrom_bit;
    check();
    if (hide) i_stat |= k_cdrom_bit;
}

// Whether a branch target lies in the innermost running candidate (a loop inside it).
bool target_in_running(u32 target) {
    const i32 ci = overlay_native_active_top();
    if (ci < 0) return false;
    const OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    if ((target & 0xE0000000u) != c.segment) return false;
    const u32 p = target & 0x1FFFFFFFu;
    for (int r = 0; r < c.range_count; ++r)
        if (p >= c.range_start[r] && p - c.range_start[r] < c.range_len[r]) return true;
    return false;
}

}  // namespace

void overlay_ci_wrapper(CPUState* cpu) {
    if (!check_proceeds(cpu)) return;
    with_cdrom_deferral([&] { psx_check_interrupts(cpu); });
}

void overlay_ci_at_wrapper(CPUState* cpu, u32 branch_target) {
    if (!check_proceeds(cpu)) return;
    const bool idle = branch_target == cpu->gpr[31] || target_in_running(branch_target);
    if (idle) ++g_idle_note_suppress;
    with_cdrom_deferral([&] { psx_check_interrupts_at(cpu, branch_target); });
    if (idle) --g_idle_note_suppress;
}

void overlay_post_dispatch_irq_pump(CPUState* cpu) {
    OverlayIrqKnobs& k = g_overlay_irq;
    if (!k.post_pump || psx_overlay_shadow_diff_active()) return;
    if (!budget_allows()) {
        ++k.suppressed;
        return;
    }
    if (cpu->pc)
        psx_check_interrupts_at(cpu, cpu->pc);
    else
        psx_check_interrupts(cpu);
}

// The generated code's cycle charge (scale, pending batch, replay and device service).
void overlay_cpu_charge(u32 cycles) { psx_cpu_charge(cycles); }

void overlay_loader_set_irq_suppress(int on, u32 rate_limit) {
    OverlayIrqKnobs& k = g_overlay_irq;
    k.calls = 0;
    k.suppressed = 0;
    k.rate_limit = rate_limit;
    k.suppress = on ? 1 : 0;
}

void overlay_loader_get_irq_suppress(int* on, u32* rate_limit, u64* suppressed) {
    *on = g_overlay_irq.suppress;
    *rate_limit = g_overlay_irq.rate_limit;
    *suppressed = g_overlay_irq.suppressed;
}

void overlay_loader_set_irq_budget(u32 cycles) {
    g_overlay_irq.budget = cycles;
    g_overlay_irq.last_check_cycle = ~0ull;
}

void overlay_loader_get_ci_skip_diag(u64 out[6]) {
    const OverlayIrqKnobs& k = g_overlay_irq;
    out[0] = k.skip_unit;
    out[1] = k.skip_suppressed;
    out[2] = k.skip_none;
    out[3] = k.skip_status;
    out[4] = k.skip_no_delivery;
    out[5] = k.entered;
}

u32 overlay_loader_call_unit_depth() { return g_call_unit_depth; }

void overlay_irq_reset() {
    g_overlay_irq = OverlayIrqKnobs{0, 0, 0, 0, 0, ~0ull, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s_unit_irq_defer = -1;
}
