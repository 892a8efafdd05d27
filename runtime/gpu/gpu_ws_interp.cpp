// The widescreen hooks of interpreted code: at a configured site the interpreter's step asks
// here for the widened outcome of a branch, an ALU result, a load or a stored half. The lists
// are consulted in a fixed order and the first that applies decides.
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/gpu/interp_ws_sites.h"
#include "runtime/gpu/gpu_ws_engine.h"

namespace {

// The cast through i16 carries the sign up: 0xFFE0 becomes -32.
i32 sext16(u32 v) { return static_cast<i16>(v & 0xFFFF); }
// Register 0 reads as zero whatever the array holds.
u32 reg(const CPUState* cpu, u32 r) { return r ? cpu->gpr[r] : 0; }
// The margin test of branch-keep sites: a taken branch is not taken while the margin is above 0.
int branch_keep(u32 pc, u32 w, int taken, const CPUState* cpu) {
    if (!psx_ws_is_cull_branch_keep_site(pc)) return taken;
    return psx_ws_branch_keep(w, taken, reg(cpu, w >> 21 & 31), reg(cpu, w >> 16 & 31));
}

}  // namespace

// This is 1 while at least one noted site table has entries, otherwise 0; ws_interp_note_sites
// computes it.
u32 g_interp_ws_live = 0;

// The plain outcome comes in as taken and passes through a chain in which each hook receives the
// answer of the one before. Without a matching site it comes back unchanged.
int interp_ws_branch(CPUState* cpu, u32 pc, u32 w, int taken) {
    const u32 op = w >> 26, rt = w >> 16 & 31;
    const i32 v = static_cast<i32>(reg(cpu, w >> 21 & 31));
    switch (op) {
        // Opcode 1 holds several branches told apart by the rt field: 0 is BLTZ and 1 is BGEZ.
        case 1:
            if (rt == 0) {
                // The order matters for an address in both lists. With a margin of 40, a BLTZ site
                // treats -100 as pixels and culls it, while the screen-X form expects the pixel in
                // the upper half and keeps it. Automatic detection comes last, so configured sites
                // win.
                if (psx_ws_is_cull_bltz_site(pc))
                    taken = psx_ws_cull_bltz(v);
                else if (psx_ws_is_cull_screen_x_site(pc))
                    taken = psx_ws_cull_bltz_hi(v);
                else if (psx_ws_auto_cull_on() && ws_bltz_auto_cull(pc))
                    taken = psx_ws_cull_bltz(v);
            } else if (rt == 1 && psx_ws_is_cull_bgez_site(pc)) {
                taken = psx_ws_cull_bgez(v);
            }
            taken = branch_keep(pc, w, taken, cpu);
            taken = psx_ws_masked_reject_site(pc, w, static_cast<u32>(v), taken);
            return psx_ws_nclip_branch(pc, w, v, taken);
        case 4: return branch_keep(pc, w, taken, cpu);
        case 5: return psx_ws_masked_reject_site(pc, w, static_cast<u32>(v), branch_keep(pc, w, taken, cpu));
        case 6:
        case 7: return psx_ws_nclip_branch(pc, w, v, branch_keep(pc, w, taken, cpu));
        default: return taken;
    }
}

// On entry *result must hold the plain result, because the cone and keep hooks take it as the
// vanilla outcome. A return of 1 means it was replaced; 0 means no hook applied and it is
// untouched.
int interp_ws_result(CPUState* cpu, u32 pc, u32 w, u32* result) {
    const u32 op = w >> 26, rs = w >> 21 & 31, rt = w >> 16 & 31, imm = w & 0xFFFF;
    const u32 a = reg(cpu, rs), b = reg(cpu, rt);
    u32 out = *result;
    auto set = [&](u32 value) {
        *result = value;
        return 1;
    };
    switch (op) {
        case 8:
        case 9: {
            i32 angle;
            if (psx_ws_angle_site(pc, w, &angle)) return set(static_cast<u32>(angle));
            // ADDIU from register 0 loads a constant, such as a bound of 160 that becomes 200 at
            // margin 40. A target of register 0 is left out, since writing it has no effect.
            if (op == 9 && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, w))
                return set(static_cast<u32>(psx_ws_screen_x_bound(sext16(imm))));
            // An address in both bias lists takes the lower form.
            if (psx_ws_is_cull_bias_lower_site(pc)) return set(static_cast<u32>(psx_ws_cull_bias_lower(static_cast<i32>(a), imm)));
            if (psx_ws_is_cull_bias_site(pc)) return set(static_cast<u32>(psx_ws_cull_bias(static_cast<i32>(a), imm)));
            return 0;
        }
        case 10: {
            int cone;
            if (psx_ws_aspect_cone_site(cpu, pc, w, static_cast<int>(*result), &cone)) return set(static_cast<u32>(cone));
            if (psx_ws_cull_keep_site(pc, w, *result, &out)) return set(out);
            const i32 s = static_cast<i32>(a);
            if (psx_ws_is_cull_depth_site(pc)) return set(s < psx_ws_depth_bound(sext16(imm)));
            // A compare with 0 is a sign test, so it shares the screen-X form of BLTZ.
            if (imm == 0 && psx_ws_is_cull_screen_x_site(pc)) return set(static_cast<u32>(psx_ws_cull_bltz_hi(s)));
            if (psx_ws_is_cull_slti_lower_site(pc)) return set(static_cast<u32>(psx_ws_cull_slti_lower(s, w)));
            if (psx_ws_is_cull_slti_site(pc)) return set(static_cast<u32>(psx_ws_cull_slti(s, imm)));
            // Detection needs an immediate that passes the width test before the code around the
            // address is examined.
            if (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm) && ws_cull_site(pc))
                return set(static_cast<u32>(psx_ws_cull_slti(s, imm)));
            return 0;
        }
        case 11: {
            if (psx_ws_cull_keep_site(pc, w, *result, &out)) return set(out);
            const i32 s = static_cast<i32>(a);
            // SLTIU sign-extends its immediate and then compares unsigned, so a negative value in
            // a counts as a huge one and fails against a small positive bound.
            if (psx_ws_is_cull_depth_site(pc)) return set(a < static_cast<u32>(psx_ws_depth_bound(sext16(imm))));
            if (psx_ws_is_cull_vxrange_site(pc)) return set(static_cast<u32>(psx_ws_cull_vxrange(s, imm)));
            if (psx_ws_is_cull_range_site(pc)) return set(static_cast<u32>(psx_ws_cull_range(a, imm)));
            if (psx_ws_is_cull_screen_x_site(pc) || (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm) && ws_cull_site(pc)))
                return set(static_cast<u32>(psx_ws_cull_sltiu(s, imm)));
            return 0;
        }
        case 13:
            // ORI zero-extends, so the immediate is passed without sext16: 0x8000 means 32768 here
            // but -32768 in the ADDIU case.
            if (rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, w))
                return set(static_cast<u32>(psx_ws_screen_x_bound(static_cast<i32>(imm))));
            return 0;
        case 15:
            if (psx_ws_is_signed_x_bound_site(pc, w)) return set(psx_ws_player_x_bound(imm << 16));
            if (psx_ws_is_cull_screen_x_site(pc)) return set(psx_ws_cull_lui_hi(imm));
            return 0;
        case 0: break;
        default: return 0;
    }
    switch (w & 0x3F) {
        case 0x22:
        case 0x23:
            // Subtracting from register 0 negates rt, so only b is handed over.
            if (rs == 0 && psx_ws_is_cull_negsub_site(pc)) return set(static_cast<u32>(psx_ws_cull_negsub(static_cast<i32>(b))));
            return 0;
        case 0x24:
            if (g_psx_ws_sxy_cull_n > 0)
                if (const u32 vr = psx_ws_sxy_cull_vertex_reg(pc, w, sxy_fold_word)) {
                    // The vertex may be either operand of the AND; the other one carries the fold
                    // so far.
                    const u32 vertex = reg(cpu, vr), other = vr == rs ? b : a;
                    return set(psx_ws_cull_sxy_and(other, vertex));
                }
            return 0;
        case 0x2A: {
            int cone;
            if (psx_ws_cull_scale_site(pc, w, a, b, &out)) return set(out);
            if (psx_ws_aspect_cone_site(cpu, pc, w, static_cast<int>(*result), &cone)) return set(static_cast<u32>(cone));
            if (psx_ws_cull_keep_site(pc, w, *result, &out)) return set(out);
            return 0;
        }
        case 0x2B:
            if (psx_ws_cull_packed_x_site(pc, w, a, b, &out)) return set(out);
            if (psx_ws_cull_scale_site(pc, w, a, b, &out)) return set(out);
            if (psx_ws_cull_keep_site(pc, w, *result, &out)) return set(out);
            if (psx_ws_is_cull_screen_x_site(pc)) return set(static_cast<u32>(psx_ws_cull_sltu_band(a, b)));
            return 0;
        default: return 0;
    }
}

// Three of the lists apply to LW alone, while the clip-edge list is checked for other load widths
// too. With a margin of 40 on a 320-wide edge, a loaded 0 becomes -40 and 320 becomes 360.
u32 interp_ws_load(CPUState*, u32 pc, u32 w, u32 value) {
    if ((w >> 26) == 0x23) {
        if (psx_ws_is_local_viewport_width_site(pc))
            return static_cast<u32>(psx_ws_local_viewport_width(static_cast<i32>(value)));
        if (psx_ws_is_cull_plane_nx_site(pc)) return static_cast<u32>(psx_ws_plane_nx(static_cast<i32>(value)));
        if (psx_ws_is_cull_xclip_load_site(pc)) return psx_ws_xclip_bound(value);
    }
    if (psx_ws_is_cull_clip_edge_x_load_site(pc))
        return static_cast<u32>(psx_ws_clip_edge_x(static_cast<i32>(value), psx_ws_clip_edge_width()));
    return value;
}

u32 interp_ws_store_half(u32 pc, u32, u32 half) {
    if (!psx_ws_is_backdrop_site(pc)) return half;
    // The coordinate is signed, so it is extended before widening and cut back to 16 bits after;
    // an x of -43 is stored as 0xFFD5.
    return static_cast<u32>(psx_ws_backdrop_x(sext16(half))) & 0xFFFF;
}

void ws_interp_forget_verdicts() { ws_site_caches_forget(); }

namespace {
struct TableCount {
    const void* table;
    int count;
};
// A table is identified by its address and keeps its slot once noted; clearing it only sets its
// count to 0.
TableCount s_tables[64];
int s_table_n;
}  // namespace

void ws_interp_note_sites(const void* table, int count) {
    int i = 0;
    while (i < s_table_n && s_tables[i].table != table) ++i;
    if (i == s_table_n) {
        if (s_table_n == 64) return;
        s_tables[s_table_n++] = {table, 0};
    }
    s_tables[i].count = count;
    // The flag is rebuilt from all the tables, so emptying one does not switch the hooks off while
    // another still has sites.
    u32 live = 0;
    for (int k = 0; k < s_table_n; ++k) live |= s_tables[k].count > 0;
    g_interp_ws_live = live;
    // Verdicts cached per address may rest on the old lists, so they are dropped whenever a count
    // is noted.
    ws_interp_forget_verdicts();
}
