// SPU reverb: reflections, combs and two all-pass stages in a sound-RAM work area, stepped at
// half the output rate.
#include "runtime/devices/spu_internal.h"

namespace spu_internal {

u32 rev_cur;
u8 rev_phase;
i32 rev_in_hold_l, rev_in_hold_r;
i32 rev_out_l, rev_out_r;

namespace {

enum : u32 {
    D_APF1 = 0xE0, D_APF2, V_IIR, V_COMB1, V_COMB2, V_COMB3, V_COMB4, V_WALL, V_APF1, V_APF2,
    M_SAME_L, M_SAME_R, M_COMB1_L, M_COMB1_R, M_COMB2_L, M_COMB2_R, D_SAME_L, D_SAME_R,
    M_DIFF_L, M_DIFF_R, M_COMB3_L, M_COMB3_R, M_COMB4_L, M_COMB4_R, D_DIFF_L, D_DIFF_R,
    M_APF1_L, M_APF1_R, M_APF2_L, M_APF2_R, V_IN_L, V_IN_R,
};
static_assert(V_IN_R == 0xFF);

struct WorkArea {
    u32 base;
    u32 size;
    i64 cur_rel;  // position relative to the base (negative while it sits below a new base)
    bool irq;     // the IRQ watch is on

    u32 addr(u32 reg, i32 d) const {
        i64 off = static_cast<i64>(spu_regs[reg]) * 8 + cur_rel + d;
        // Usually within one wrap of the area; the division is for small areas only.
        if (off >= static_cast<i64>(size)) {
            off -= size;
            if (off >= static_cast<i64>(size)) off %= size;
        } else if (off < 0) {
            off += size;
            if (off < 0) {
                off %= static_cast<i64>(size);
                if (off < 0) off += size;
            }
        }
        return (base + static_cast<u32>(off)) & 0x7FFFE;
    }
    i32 read(u32 reg, i32 d = 0) const {
        const u32 a = addr(reg, d);
        if (irq) spu_irq_check_enabled(a, 2);
        return static_cast<i16>(spu_ram[a] | (spu_ram[a + 1] << 8));
    }
    void write(u32 reg, i32 value) const {
        const u32 a = addr(reg, 0);
        if (irq) spu_irq_check_enabled(a, 2);
        const u16 v = static_cast<u16>(clamp16(value));
        spu_ram[a] = static_cast<u8>(v);
        spu_ram[a + 1] = static_cast<u8>(v >> 8);
    }
};

inline i32 vol(u32 reg) { return static_cast<i16>(spu_regs[reg]); }
inline i32 mul(i32 a, i32 b) { return (a * b) >> 15; }

// One all-pass stage on one side.
inline i32 all_pass(const WorkArea& w, bool write, u32 m_reg, u32 d_reg, u32 v_reg, i32 in) {
    const i32 disp = -static_cast<i32>(static_cast<u32>(spu_regs[d_reg]) * 8);
    const i32 v = vol(v_reg);
    i32 x = in - mul(v, w.read(m_reg, disp));
    if (write) w.write(m_reg, x);
    return w.read(m_reg, disp) + mul(v, clamp16(x));
}

}  // namespace

void reverb_reset() {
    rev_cur = 0;
    rev_phase = 0;
    rev_in_hold_l = rev_in_hold_r = 0;
    rev_out_l = rev_out_r = 0;
}

void reverb_step(i32 in_l, i32 in_r) {
    WorkArea w;
    w.base = static_cast<u32>(spu_regs[R_REV_BASE]) * 8;
    w.size = kRamBytes - w.base;
    w.cur_rel = static_cast<i64>(rev_cur) - w.base;
    w.irq = (ctrl() & 0x8040) == 0x8040;
    const bool write = (ctrl() & 0x80) != 0;
    const i32 iir = vol(V_IIR);
    const i32 wall = vol(V_WALL);
    const i32 lin = mul(in_l, vol(V_IN_L));
    const i32 rin = mul(in_r, vol(V_IN_R));

    // Same-side reflections, then cross reflections. The reads happen even without writes.
    auto reflect = [&](u32 m_reg, u32 src_reg, i32 input) __attribute__((always_inline)) {
        const i32 old = w.read(m_reg, -2);
        const i32 src = w.read(src_reg);
        if (write) w.write(m_reg, old + mul(iir, mul(src, wall) + input - old));
    };
    reflect(M_SAME_L, D_SAME_L, lin);
    reflect(M_SAME_R, D_SAME_R, rin);
    reflect(M_DIFF_L, D_DIFF_R, lin);
    reflect(M_DIFF_R, D_DIFF_L, rin);

    i32 lout = mul(vol(V_COMB1), w.read(M_COMB1_L)) + mul(vol(V_COMB2), w.read(M_COMB2_L)) +
               mul(vol(V_COMB3), w.read(M_COMB3_L)) + mul(vol(V_COMB4), w.read(M_COMB4_L));
    i32 rout = mul(vol(V_COMB1), w.read(M_COMB1_R)) + mul(vol(V_COMB2), w.read(M_COMB2_R)) +
               mul(vol(V_COMB3), w.read(M_COMB3_R)) + mul(vol(V_COMB4), w.read(M_COMB4_R));

    lout = all_pass(w, write, M_APF1_L, D_APF1, V_APF1, lout);
    rout = all_pass(w, write, M_APF1_R, D_APF1, V_APF1, rout);
    lout = all_pass(w, write, M_APF2_L, D_APF2, V_APF2, lout);
    rout = all_pass(w, write, M_APF2_R, D_APF2, V_APF2, rout);

    rev_out_l = mul(clamp16(lout), vol(R_REV_VOL_L));
    rev_out_r = mul(clamp16(rout), vol(R_REV_VOL_R));

    u32 next = (rev_cur + 2) & 0x7FFFE;
    rev_cur = next < w.base ? w.base : next;
}

void reverb_frame(i32 cur_l, i32 cur_r, i32& out_l, i32& out_r) {
    if (rev_phase == 0) {
        rev_in_hold_l = cur_l;
        rev_in_hold_r = cur_r;
        out_l = rev_out_l;
        out_r = rev_out_r;
        rev_phase = 1;
        return;
    }
    const i32 prev_l = rev_out_l, prev_r = rev_out_r;
    reverb_step(clamp16((cur_l + rev_in_hold_l) >> 1), clamp16((cur_r + rev_in_hold_r) >> 1));
    out_l = (prev_l + rev_out_l) >> 1;
    out_r = (prev_r + rev_out_r) >> 1;
    rev_phase = 0;
}

}  // namespace spu_internal
