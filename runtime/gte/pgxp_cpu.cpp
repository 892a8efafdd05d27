// The precision layer's CPU instruction hooks: after each load, store, ALU operation,
// multiply/divide and COP2 transfer they move the shadows of the values the instruction used
// along with the data, and in CPU mode derive shadows and scalars through the arithmetic. They
// only read the native values handed in; the guest state is never touched. Register 0's shadow
// (s_gpr[0]) is never written, so it is never live.
#include <cmath>

#include "psx_cpu.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"
#include "runtime/gte/pgxp_store.h"

using namespace pgxp;

namespace {

// Follows guest values through registers, memory and GTE registers so that the fractions lost by
// integer code travel with them. Each hook leaves at once when the layer is inactive; otherwise it
// writes out the plain registers the instruction names, runs its body on s_gpr, and notes
// registers as plain again. Two forms of precision run side by side: PGXPValue holds the two
// 16-bit halves of a word, and PGXPScalar holds one number for arithmetic such as a division.
// Scalars are derived in CPU mode, and the stores turn them back into halves. Every use compares
// the native word, so a shadow that no longer fits is ignored.
constexpr u32 k_hi = 32, k_lo = 33;

inline u32 f_rs(u32 w) { return (w >> 21) & 31u; }
inline u32 f_rt(u32 w) { return (w >> 16) & 31u; }
inline u32 f_rd(u32 w) { return (w >> 11) & 31u; }

inline bool fits16(u32 v) { return v == static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); }

// Mask 0x41 demands the X flag and refuses an unclamped shadow. Only the low halves have to agree,
// so x stays usable when just the upper half differs.
inline bool usable_x(const PGXPValue& p, u32 v) {
    return live(p) && (p.flags & 0x41u) == 0x01u && ((p.value ^ v) & 0xFFFFu) == 0;
}
// The XOR is at most 0xFFFF exactly when the upper halves are equal; the low half may differ.
inline bool usable_y(const PGXPValue& p, u32 v) {
    return live(p) && (p.flags & 0x42u) == 0x02u && (p.value ^ v) <= 0xFFFFu;
}
// Without a usable shadow the native half stands in as a whole number in 16.16, so the derivations
// can mix precise and native operands.
inline i32 X(const PGXPValue& p, u32 v) { return usable_x(p, v) ? p.x : static_cast<i32>(v << 16); }
inline i32 Y(const PGXPValue& p, u32 v) { return usable_y(p, v) ? p.y : static_cast<i32>(v & 0xFFFF0000u); }

// The register's one-dimensional precise value for native v, when it has one.
bool precise(u32 reg, u32 v, double* out) {
    // Register 0 is the constant zero and has no precision of its own.
    if (reg == 0) return false;
    const PGXPScalar& s = s_gpr_s[reg];
    if (live(s) && s.native == v) {
        *out = s.value;
        return true;
    }
    const PGXPValue& p = s_gpr[reg];
    // A pair of halves can be read as one number only if the word is a 16-bit quantity, signed or
    // unsigned, and its upper half has no fraction.
    if (live(p) && p.value == v && (p.flags & 0x03u) == 0x03u && (fits16(v) || v <= 0xFFFFu) &&
        p.y == static_cast<i32>(v & 0xFFFF0000u)) {
        *out = p.x / 65536.0 + ((v - 0x8000u) < 0x8000u ? 65536.0 : 0.0);
        return true;
    }
    return false;
}

// precise(reg, v), or v as a signed number; true when it was precise.
inline bool operand(u32 reg, u32 v, double* out) {
    if (precise(reg, v, out)) return true;
    *out = static_cast<double>(static_cast<i32>(v));
    return false;
}

// Integer consistency of a precise component c with the native half n.
bool consistent(i32 c, i32 n, bool slack) {
    // The distance of c from n in 1/65536 units, in 64 bits because the difference can exceed 32.
    // Without slack it has to lie in 0 to 0xFFFF, which means that c rounds down to n.
    const i64 d = static_cast<i64>(c) - static_cast<i64>(n) * 65536;
    // Slack allows more than -1 and less than 2 units, the same window the stores use when they
    // turn a scalar into a half.
    if (slack) return d >= -0xFFFF && d <= 0x1FFFF;
    if (s_preserve_projection) {
        // For a half that reads as an 11-bit signed number, with bits 10 to 12 equal and not at
        // the very ends of the range, nearly four units below and five above are accepted.
        const i32 s11 = (n << 21) >> 21;
        const i32 b10 = (n >> 10) & 1;
        if (s11 >= -1023 && s11 <= 1022 && ((n >> 11) & 1) == b10 && ((n >> 12) & 1) == b10)
            return d >= -0x3FFFF && d <= 0x4FFFF;
    }
    // The arithmetic shift rounds towards minus infinity, so -0.5 belongs to the native -1 and not
    // to 0.
    return (c >> 16) == n;
}

inline bool has_z(const PGXPValue& p) { return (p.flags & PGXP_FLAG_Z) && p.z != 0; }

// AND, OR, XOR, NOR and the immediate forms (b_src null for the immediates).
void bitwise(PGXPValue& t, const PGXPValue& a_in, u32 a, const PGXPValue* b_in, u32 b, u32 r) {
    // Operands that are not live or unclamped are ignored; one without x, y or z gives nothing.
    auto takes_part = [](const PGXPValue& p) {
        return live(p) && (p.flags & (PGXP_FLAG_UNCLAMPED | 0x07u)) != 0 && !(p.flags & PGXP_FLAG_UNCLAMPED);
    };
    const bool use_a = takes_part(a_in), use_b = b_in && takes_part(*b_in);
    if (!use_a && !use_b) {  // the common case: nothing precise to carry
        clear_to(t, r);
        // A half that came out as zero is known exactly and counts as precise, even though no
        // operand had anything to give.
        if ((r & 0xFFFFu) == 0) t.flags |= PGXP_FLAG_X;
        if ((r >> 16) == 0) t.flags |= PGXP_FLAG_Y;
        return;
    }
    // The target may be one of the operands.
    const PGXPValue a_src = a_in;
    // Both operands are copied before clear_to, which would destroy them when the target is also a
    // source.
    const PGXPValue b_src = b_in ? *b_in : kNoShadow;
    clear_to(t, r);
    const PGXPValue* ops[2] = {&a_src, &b_src};
    const u32 nat[2] = {a, b};
    const bool use[2] = {use_a, use_b};
    const bool za = use_a && has_z(a_src), zb = use_b && has_z(b_src);
    // The operand that alone carries a depth is asked first, so both halves tend to come from it
    // and the depth can be kept.
    const int first = (zb && !za) ? 1 : 0;
    const int order[2] = {first, 1 - first};
    int x_from = -1, y_from = -1;
    for (int k = 0; k < 2 && x_from < 0; ++k) {
        const int i = order[k];
        const PGXPValue& p = *ops[i];
        const u32 pn = nat[i];
        // The operand's x survives if the operation left the low 11 bits of that half alone; the
        // bits above may be masked off or filled in.
        if (use[i] && usable_x(p, pn) &&
            consistent(p.x, static_cast<i16>(pn & 0xFFFFu), p.flags & PGXP_FLAG_X_SLACK) &&
            ((pn ^ r) & 0x7FFu) == 0) {
            // Moves x by the whole units the operation changed. With pn = 0x1005, x = 0x1005.8 and
            // r = 0x0005, the shift is -0x1000 and x becomes 5.5.
            t.x = static_cast<i32>((r - pn) << 16) + p.x;
            t.flags |= static_cast<u16>(PGXP_FLAG_X | (p.flags & PGXP_FLAG_X_SLACK));
            x_from = i;
        }
    }
    if (x_from < 0 && (r & 0xFFFFu) == 0) t.flags |= PGXP_FLAG_X;
    for (int k = 0; k < 2 && y_from < 0; ++k) {
        const int i = order[k];
        const PGXPValue& p = *ops[i];
        const u32 pn = nat[i];
        // The same test for the upper half, where the low 11 bits are bits 16 to 26 of the word.
        if (use[i] && usable_y(p, pn) &&
            consistent(p.y, static_cast<i16>(pn >> 16), p.flags & PGXP_FLAG_Y_SLACK) &&
            ((pn ^ r) & 0x07FF0000u) == 0) {
            t.y = static_cast<i32>(((r >> 16) - (pn >> 16)) << 16) + p.y;
            t.flags |= static_cast<u16>(PGXP_FLAG_Y | (p.flags & PGXP_FLAG_Y_SLACK));
            y_from = i;
        }
    }
    if (y_from < 0 && (r >> 16) == 0) t.flags |= PGXP_FLAG_Y;
    // A depth belongs to one screen point. It is passed on only when both halves come from the
    // same operand and the other one has no depth that competes.
    if (x_from >= 0 && x_from == y_from) {
        const bool mine = x_from == 0 ? za : zb;
        const bool other = x_from == 0 ? zb : za;
        if (mine && !other) {
            t.z = ops[x_from]->z;
            t.flags |= PGXP_FLAG_Z;
        }
    }
}

// ADDIU/ADDI with a non-zero immediate in CPU mode.
void derive_addi(PGXPValue& t, u32 rs, u32 a, u32 imm, u32 result) {
    PGXPValue& p = s_gpr[rs];
    const i32 low = static_cast<i32>(a & 0xFFFFu) + static_cast<i32>(imm);
    // The halves can be treated separately only while the low sum stays in 0 to 0xFFFF. With imm =
    // -16, a = 0x00100020 passes, but a = 0x00100008 borrows from the upper half and is cleared.
    if (result != a + imm || low < 0 || low > 0xFFFF || !(usable_x(p, a) || usable_y(p, a))) {
        clear_to(t, result);
        return;
    }
    // Built aside and assigned last, because t and p may be the same register.
    PGXPValue d{};
    // Adding the immediate as whole units keeps the fraction: 32.5 with imm = -16 becomes 16.5.
    d.x = static_cast<i32>(static_cast<u32>(X(p, a)) + (imm << 16));
    d.y = Y(p, a);
    d.flags = 0x03;
    if ((p.flags & 0x11u) == 0x11u && ((p.value ^ a) & 0xFFFFu) == 0) d.flags |= PGXP_FLAG_X_SLACK;
    if ((p.flags & 0x22u) == 0x22u && ((p.value ^ a) >> 16) == 0) d.flags |= PGXP_FLAG_Y_SLACK;
    // The depth stays only with a shadow that has both halves, is not unclamped and describes the
    // whole of a.
    if ((p.flags & 0x47u) == 0x07u && p.value == a && p.z != 0) {
        d.z = p.z;
        d.flags |= PGXP_FLAG_Z;
    }
    d.value = result;
    d.generation = s_gen;
    t = d;
}

// ADDU/ADD or SUBU/SUB of two registers in CPU mode (rs may be 0 for the negation).
void derive_addsub(PGXPValue& t, u32 rs, u32 a, u32 rt, u32 b, u32 result, bool add) {
    const PGXPValue& pa = s_gpr[rs];
    const PGXPValue& pb = s_gpr[rt];
    const i32 la = static_cast<i32>(a & 0xFFFFu), lb = static_cast<i32>(b & 0xFFFFu);
    const i32 low = add ? la + lb : la - lb;
    const bool ax = usable_x(pa, a), ay = usable_y(pa, a), bx = usable_x(pb, b), by = usable_y(pb, b);
    // Again no carry or borrow may cross the halves. 0x00020003 - 0x00010004 gives a low
    // difference of -1 and is cleared. At least one half must be precise, or there is nothing to
    // derive.
    if (low < 0 || low > 0xFFFF || result != (add ? a + b : a - b) || !(ax || ay || bx || by)) {
        clear_to(t, result);
        return;
    }
    PGXPValue d{};
    const u32 xa = static_cast<u32>(X(pa, a)), xb = static_cast<u32>(X(pb, b));
    const u32 ya = static_cast<u32>(Y(pa, a)), yb = static_cast<u32>(Y(pb, b));
    d.x = static_cast<i32>(add ? xa + xb : xa - xb);
    d.y = static_cast<i32>(add ? ya + yb : ya - yb);
    d.flags = 0x03;
    // If either contributing half has slack, so does the result.
    if ((ax && (pa.flags & PGXP_FLAG_X_SLACK)) || (bx && (pb.flags & PGXP_FLAG_X_SLACK))) d.flags |= PGXP_FLAG_X_SLACK;
    if ((ay && (pa.flags & PGXP_FLAG_Y_SLACK)) || (by && (pb.flags & PGXP_FLAG_Y_SLACK))) d.flags |= PGXP_FLAG_Y_SLACK;
    auto z_source = [](const PGXPValue& p, u32 v) {
        return live(p) && (p.flags & 0x47u) == 0x07u && p.value == v && p.z != 0;
    };
    auto any_z = [](const PGXPValue& p) { return live(p) && has_z(p); };
    // Adding an offset to a point keeps the point's depth, whichever side it is on, but a
    // subtraction keeps only that of the left operand. If both carry a depth, neither is kept.
    if (z_source(pa, a) && !any_z(pb)) {
        d.z = pa.z;
        d.flags |= PGXP_FLAG_Z;
    } else if (add && z_source(pb, b) && !any_z(pa)) {
        d.z = pb.z;
        d.flags |= PGXP_FLAG_Z;
    }
    d.value = result;
    d.generation = s_gen;
    t = d;
}

// A shift by exactly 16 in CPU mode: the halves move whole.
void derive_shift16(PGXPValue& t, u32 rt, u32 v, u32 result, bool left) {
    // Copied, since shifts often name the same register as source and target.
    const PGXPValue src = s_gpr[rt];
    clear_to(t, result);
    if (!live(src)) return;
    if (left) {
        // A left shift by 16 leaves a zero low half, which is known exactly; the old x and its
        // slack move up into y.
        t.flags |= PGXP_FLAG_X;
        if (usable_x(src, v)) {
            t.y = src.x;
            t.flags |= static_cast<u16>(PGXP_FLAG_Y | ((src.flags & PGXP_FLAG_X_SLACK) ? PGXP_FLAG_Y_SLACK : 0));
        }
    } else {
        // The upper half is the zero or sign fill taken from the native result, so one branch
        // serves both logical and arithmetic shifts.
        t.y = static_cast<i32>(result & 0xFFFF0000u);
        t.flags |= PGXP_FLAG_Y;
        if (usable_y(src, v)) {
            t.x = src.y;
            t.flags |= static_cast<u16>(PGXP_FLAG_X | ((src.flags & PGXP_FLAG_Y_SLACK) ? PGXP_FLAG_X_SLACK : 0));
        }
    }
}

// 64-bit overflow checks on sign-extended words.
inline i64 s64(u32 v) { return static_cast<i32>(v); }

}  // namespace

// ---- ALU ----

namespace {
// The registers a hook wrote out become plain again where they still are.
inline void renote(u64 regs) {
    // Register 0 is left out. m &= m - 1 removes the lowest set bit, so each named register is
    // visited once.
    for (u64 m = regs & ~u64{1}; m; m &= m - 1) note_plain(static_cast<u32>(__builtin_ctzll(m)));
}
}  // namespace

namespace {
void alu_body(CPUState*, u32 w, u32 result, u32 a, u32 b) {
    if (!g_pgxp_active) return;
    const u32 op = w >> 26;
    const u32 rs = f_rs(w), rt = f_rt(w);
    const bool cpu = s_cpu_mode != 0;
    if (op == 0) {
        const u32 fn = w & 0x3Fu;
        u32 target = f_rd(w);
        if (fn == 0x11) target = k_hi;  // MTHI
        if (fn == 0x13) target = k_lo;  // MTLO
        // Writes to register 0 vanish in the guest, and its shadow must stay dead.
        if (target == 0) return;
        PGXPValue& t = s_gpr[target];
        PGXPScalar& ts = s_gpr_s[target];
        double p = 0, q = 0;
        switch (fn) {
            case 0x00: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: {  // shifts
                // Function bit 2 selects the variable shifts, whose count is the low five bits of
                // b; the others carry it in the instruction.
                const u32 n = (fn & 4) ? (b & 31u) : ((w >> 6) & 31u);
                const bool left = fn == 0x00 || fn == 0x04;
                if (cpu && n == 16)
                    derive_shift16(t, rt, a, result, left);
                else
                    clear_to(t, result);
                if (!cpu) return;
                if (precise(rt, a, &p)) {
                    if (left) {
                        // The scalar follows a left shift only if no significant bit was lost;
                        // otherwise the native result is no longer a * 2^n.
                        if (s64(a) * (i64{1} << n) == s64(result)) return set_scalar(ts, p * static_cast<double>(1u << n), result);
                    } else if (fn == 0x03 || fn == 0x07 || static_cast<i32>(a) >= 0) {
                        return set_scalar(ts, p / static_cast<double>(1u << n), result);
                    }
                }
                return drop_scalar(ts);
            }
            case 0x10: case 0x12: {  // MFHI, MFLO
                const u32 src = fn == 0x10 ? k_hi : k_lo;
                if (cpu)
                    keep_or_clear(t, s_gpr[src], result);
                else
                    clear_to(t, result);
                if (!cpu) return;
                const PGXPScalar& ss = s_gpr_s[src];
                if (live(ss) && ss.native == result) return set_scalar(ts, ss.value, result);
                return drop_scalar(ts);
            }
            case 0x11: case 0x13: {  // MTHI, MTLO
                if (cpu && rs != 0)
                    keep_or_clear(t, s_gpr[rs], a);
                else
                    clear_to(t, a);
                if (!cpu) return;
                if (precise(rs, a, &p)) return set_scalar(ts, p, a);
                return drop_scalar(ts);
            }
            case 0x20: case 0x21: case 0x22: case 0x23: {  // ADD, ADDU, SUB, SUBU
                const bool add = fn <= 0x21;
                // An addition or subtraction with register 0 on the right, or an addition with it
                // on the left, is a move. Moves carry the shadow without CPU mode too.
                if (rt == 0)
                    keep_or_clear(t, s_gpr[rs], result);
                else if (add && rs == 0)
                    keep_or_clear(t, s_gpr[rt], result);
                else if (cpu)
                    derive_addsub(t, rs, a, rt, b, result, add);
                else
                    clear_to(t, result);
                if (!cpu) return;
                const bool pp = operand(rs, a, &p), pq = operand(rt, b, &q);
                // The 64-bit sum must equal the native word. After a wrap such as 0x7FFFFFFF + 1
                // the precise sum would describe another number.
                if ((pp || pq) && (add ? s64(a) + s64(b) : s64(a) - s64(b)) == s64(result))
                    return set_scalar(ts, add ? p + q : p - q, result);
                return drop_scalar(ts);
            }
            case 0x24: case 0x25: case 0x26: case 0x27: {  // AND, OR, XOR, NOR
                // OR with register 0 is the other common move and keeps the whole shadow and the
                // scalar, which bitwise would not.
                if (fn == 0x25 && (rs == 0 || rt == 0)) {
                    const u32 other = rs == 0 ? rt : rs;
                    keep_or_clear(t, s_gpr[other], result);
                    if (!cpu) return;
                    if (precise(other, result, &p)) return set_scalar(ts, p, result);
                    return drop_scalar(ts);
                }
                bitwise(t, s_gpr[rs], a, &s_gpr[rt], b, result);
                if (cpu) drop_scalar(ts);
                return;
            }
            default:  // SLT, SLTU and the rest
                clear_to(t, result);
                if (cpu) drop_scalar(ts);
                return;
        }
    }
    if (op == 0x10 || op == 0x12) {  // MFC0/CFC0 (the COP2 moves have their own hook)
        if (rt == 0) return;
        clear_to(s_gpr[rt], result);
        if (cpu) drop_scalar(s_gpr_s[rt]);
        return;
    }
    if (rt == 0) return;
    PGXPValue& t = s_gpr[rt];
    PGXPScalar& ts = s_gpr_s[rt];
    double p = 0;
    switch (op) {
        case 0x08: case 0x09: {  // ADDI, ADDIU
            if (b == 0)
                keep_or_clear(t, s_gpr[rs], result);
            else if (cpu)
                derive_addi(t, rs, a, b, result);
            else
                clear_to(t, result);
            if (!cpu) return;
            if (precise(rs, a, &p) && s64(a) + s64(b) == s64(result)) return set_scalar(ts, p + s64(b), result);
            return drop_scalar(ts);
        }
        case 0x0C: case 0x0D: case 0x0E: {  // ANDI, ORI, XORI
            bitwise(t, s_gpr[rs], a, nullptr, b, result);
            // Completes a constant built by LUI and ORI. With a zero low half in a, the result's
            // low half is the immediate itself: 0x0012 and then 0x0034 give y = 0x12.0 and x =
            // 0x34.0.
            if (op == 0x0D && !(t.flags & PGXP_FLAG_X) && (a & 0xFFFFu) == 0) {
                t.x = static_cast<i32>(b << 16);
                t.flags |= PGXP_FLAG_X;
            }
            if (cpu) drop_scalar(ts);
            return;
        }
        case 0x0F:  // LUI
            clear_to(t, result);
            t.y = static_cast<i32>(result & 0xFFFF0000u);
            // Both halves of a loaded constant are exact, the low one being zero.
            t.flags = 0x03;
            if (cpu) drop_scalar(ts);
            return;
        default:  // SLTI, SLTIU
            clear_to(t, result);
            if (cpu) drop_scalar(ts);
            return;
    }
}
}  // namespace

// Generated code's ALU hook out of line (psx_cpu.h).
void psx_pgxp_alu_active(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2) {
    psx_pgxp_alu(cpu, instr, result, op1, op2);
}

void pgxp_hook_alu(CPUState* cpu, u32 w, u32 result, u32 a, u32 b) {
    if (!g_pgxp_active) return;
    // HI and LO are named as well, because some functions read or write them. In the immediate
    // forms the rd field is part of the immediate, so an extra register may be written out too.
    const u64 regs = (u64{1} << f_rs(w)) | (u64{1} << f_rt(w)) | (u64{1} << f_rd(w)) | (u64{3} << 32);
    // Must come before the body, which works on s_gpr and would otherwise read outdated entries of
    // plain registers.
    materialize(regs);
    alu_body(cpu, w, result, a, b);
    renote(regs);
}

// ---- Multiply and divide ----

namespace {
void muldiv_body(CPUState*, u32 w, u32 hi, u32 lo, u32 a, u32 b) {
    if (!g_pgxp_active) return;
    clear_to(s_gpr[k_hi], hi);
    clear_to(s_gpr[k_lo], lo);
    drop_scalar(s_gpr_s[k_hi]);
    drop_scalar(s_gpr_s[k_lo]);
    if (!s_cpu_mode) return;
    const u32 fn = w & 0x3Fu;
    const bool is_unsigned = fn == 0x19 || fn == 0x1B;
    // operand() falls back to a signed reading, so unsigned operands with the top bit set would
    // get the wrong sign.
    if (is_unsigned && ((a | b) & 0x80000000u)) return;
    double p = 0, q = 0;
    const bool pp = operand(f_rs(w), a, &p), pq = operand(f_rt(w), b, &q);
    if (!pp && !pq) return;
    if (fn == 0x18 || fn == 0x19) {
        // Only a product that fits a signed 32-bit LO can be described by one scalar; HI gets none
        // in any case.
        if (s64(a) * s64(b) == s64(lo)) set_scalar(s_gpr_s[k_lo], p * q, lo);
        return;
    }
    // The precise divisor is tested as well as b, since it is the one actually divided by.
    if (b == 0 || q == 0.0 || std::isnan(q)) return;
    // The one signed quotient that doesn't fit: 2^31 is outside the range of LO.
    if (fn == 0x1A && a == 0x80000000u && b == 0xFFFFFFFFu) return;
    // The quotient keeps its fraction: a precise 7.5 divided by 2 stores 3.75 beside the native 3.
    set_scalar(s_gpr_s[k_lo], p / q, lo);
}
}  // namespace

void pgxp_hook_muldiv(CPUState* cpu, u32 w, u32 hi, u32 lo, u32 a, u32 b) {
    if (!g_pgxp_active) return;
    const u64 regs = (u64{1} << f_rs(w)) | (u64{1} << f_rt(w)) | (u64{3} << 32);
    materialize(regs);
    muldiv_body(cpu, w, hi, lo, a, b);
    renote(regs);
}

// ---- Loads ----

namespace {
void load_body(CPUState*, u32 w, u32 address, u32 value) {
    if (!g_pgxp_active) return;
    const u32 rt = f_rt(w);
    if (rt == 0) return;
    const u32 op = w >> 26;
    PGXPValue& t = s_gpr[rt];
    drop_scalar(s_gpr_s[rt]);
    // LWR at offset 0 and LWL at offset 3 load all four bytes on this little-endian CPU, so they
    // count as word loads.
    const bool whole = op == 0x23 || (op == 0x26 && (address & 3) == 0) || (op == 0x22 && (address & 3) == 3);
    if (whole) {
        u64 bit = 0;
        PGXPValue* slot = slot_of(address, &bit);
        // A load can change memory shadows too, because resync may adjust the slot to the native
        // word; so the slot is logged first.
        if (slot) checkpoint_note(slot, bit);
        if (slot && live(*slot)) {
            resync(*slot, value);
            t = *slot;
        } else {
            clear_to(t, value);
        }
        return;
    }
    if (op == 0x21 || op == 0x25) {  // LH, LHU
        const PGXPValue* slot = slot_of(address, nullptr);
        clear_to(t, value);
        // The upper half is the sign or zero fill of the loaded value and so known exactly. The
        // early returns below leave just this.
        t.y = static_cast<i32>(value & 0xFFFF0000u);
        t.flags = PGXP_FLAG_Y;
        if (!slot || !live(*slot) || (slot->flags & PGXP_FLAG_UNCLAMPED)) return;
        const bool high = (address & 2) != 0;
        const u16 half = static_cast<u16>(high ? slot->value >> 16 : slot->value);
        // The slot may describe an older word; its half is used only if it matches what was really
        // read.
        if (half != static_cast<u16>(value)) return;
        if (!(slot->flags & (high ? PGXP_FLAG_Y : PGXP_FLAG_X))) return;
        // Whichever half was read becomes the register's x, and its slack flag moves to the X
        // position with it.
        t.x = high ? slot->y : slot->x;
        t.flags = 0x03;
        if (slot->flags & (high ? PGXP_FLAG_Y_SLACK : PGXP_FLAG_X_SLACK)) t.flags |= PGXP_FLAG_X_SLACK;
        return;
    }
    clear_to(t, value);
}
}  // namespace

void pgxp_hook_load(CPUState* cpu, u32 w, u32 address, u32 value) {
    if (!g_pgxp_active) return;
    const u64 regs = u64{1} << f_rt(w);
    materialize(regs);
    load_body(cpu, w, address, value);
    renote(regs);
}

// ---- Stores ----

namespace {
void store_body(CPUState*, u32 w, u32 address, u32 value) {
    if (!g_pgxp_active) return;
    u64 bit = 0;
    PGXPValue* slot = slot_of(address, &bit);
    if (!slot) return;
    checkpoint_note(slot, bit);
    const u32 op = w >> 26;
    const u32 rt = f_rt(w);
    if (op == 0x28) {  // SB
        if (!live(*slot)) return;
        const u32 sh = (address & 3u) * 8;
        // Only the addressed byte is replaced: 0xAB stored at offset 1 turns 0x11223344 into
        // 0x1122AB44.
        slot->value = (slot->value & ~(0xFFu << sh)) | ((value & 0xFFu) << sh);
        // Drops the flags of the half that was hit together with depth, projection and unclamped.
        // 0xFF91 keeps X and its slack, 0xFFA2 keeps Y and its slack.
        slot->flags &= (address & 2) ? 0xFF91u : 0xFFA2u;
        slot->z = 0;
        return;
    }
    if (op == 0x29) {  // SH
        const u32 h = value & 0xFFFFu;
        const bool high = (address & 2) != 0;
        if (!live(*slot)) {
            // A dead slot starts a new shadow in which the half not written holds 0 and has no
            // flag, so no precision is claimed for it.
            const PGXPValue fresh{0, 0, 0, 0, high ? h << 16 : h, s_gen, {}};
            *slot = fresh;
        } else {
            slot->value = high ? (slot->value & 0xFFFFu) | (h << 16) : (slot->value & 0xFFFF0000u) | h;
            slot->flags &= high ? 0xFF91u : 0xFFA2u;
        }
        slot->z = 0;
        const i32 hs = static_cast<i16>(h);
        const PGXPScalar& sc = s_gpr_s[rt];
        const PGXPValue& r = s_gpr[rt];
        double d = 0;
        // The scalar has priority, provided its low half is the stored one and its value lies more
        // than -1 and less than 2 units from it.
        if (s_cpu_mode && rt != 0 && live(sc) && static_cast<i16>(sc.native) == hs && (d = sc.value - hs) > -1.0 &&
            d < 2.0) {
            const double f = std::floor(sc.value * 65536.0);
            // Integer division truncates towards zero, while the shadow rounds down. A precise
            // -3.5 beside the native -3 rounds down to -4, so the half is marked as having slack.
            const bool slack = std::floor(sc.value) != hs;
            (high ? slot->y : slot->x) = static_cast<i32>(f);
            slot->flags |= static_cast<u16>(high ? PGXP_FLAG_Y | (slack ? PGXP_FLAG_Y_SLACK : 0)
                                                 : PGXP_FLAG_X | (slack ? PGXP_FLAG_X_SLACK : 0));
        } else if (rt != 0 && live(r) && (r.flags & 0x41u) == 0x01u && static_cast<i16>(r.value) == hs) {
            (high ? slot->y : slot->x) = r.x;
            const bool slack = (r.flags & PGXP_FLAG_X_SLACK) != 0;
            slot->flags |= static_cast<u16>(high ? PGXP_FLAG_Y | (slack ? PGXP_FLAG_Y_SLACK : 0)
                                                 : PGXP_FLAG_X | (slack ? PGXP_FLAG_X_SLACK : 0));
        }
        store_ring_note(0x29, rt, address, value, rt ? &r : nullptr, slot);
        return;
    }
    const bool whole = op == 0x2B || (op == 0x2A && (address & 3) == 3) || (op == 0x2E && (address & 3) == 0);
    if (!whole) {
        // A partial SWL or SWR mixes bytes of two words, and no half can be relied on, so the
        // shadow is dropped.
        slot->generation = 0;
        return;
    }
    PGXPValue& s = s_gpr[rt];
    // Copied for the ring, because resync may change the register's shadow before the store is
    // noted.
    const PGXPValue before = s;
    if (rt != 0 && live(s)) {
        resync(s, value);
        *slot = s;
    } else {
        clear_to(*slot, value);
    }
    const PGXPScalar& sc = s_gpr_s[rt];
    double d = 0;
    // A 16-bit number with a usable scalar overrides the copied shadow: the fraction from the
    // arithmetic goes to x, and y is the plain sign fill. Wider values don't fit a half and keep
    // the copy.
    if (s_cpu_mode && rt != 0 && live(sc) && sc.native == value && fits16(value) &&
        (d = sc.value - static_cast<i32>(value)) > -1.0 && d < 2.0) {
        const double f = std::floor(sc.value * 65536.0);
        PGXPValue v{};
        v.x = static_cast<i32>(f);
        v.y = static_cast<i32>(value & 0xFFFF0000u);
        v.flags = 0x03;
        if (std::floor(sc.value) != static_cast<double>(static_cast<i32>(value))) v.flags |= PGXP_FLAG_X_SLACK;
        v.value = value;
        v.generation = s_gen;
        *slot = v;
    }
    store_ring_note(0x2B, rt, address, value, rt ? &before : nullptr, slot);
}
}  // namespace

void pgxp_hook_store(CPUState* cpu, u32 w, u32 address, u32 value) {
    if (!g_pgxp_active) return;
    const u64 regs = u64{1} << f_rt(w);
    materialize(regs);
    store_body(cpu, w, address, value);
    renote(regs);
}

// ---- COP2 transfers ----

namespace {

// The shadows of data registers 14 and 15 are kept equal, so a write to either must be copied to
// the other after it is complete.
void sxy_mirror(u32 reg) {
    if (reg == 14) s_gte[15] = s_gte[14];
    if (reg == 15) s_gte[14] = s_gte[15];
}

}  // namespace

namespace {
void cop2_body(CPUState*, u32 w, u32 value, u32 address) {
    if (!g_pgxp_active) return;
    const u32 op = w >> 26;
    const u32 rt = f_rt(w), rd = f_rd(w);
    const bool cpu = s_cpu_mode != 0;
    if (op == 0x32) {  // LWC2
        u64 bit = 0;
        PGXPValue* slot = slot_of(address, &bit);
        if (slot) checkpoint_note(slot, bit);
        if (slot && live(*slot)) {
            resync(*slot, value);
            s_gte[rt] = *slot;
        } else {
            clear_to(s_gte[rt], value);
        }
        // Memory shadows hold no scalar, so a loaded GTE register must lose its old one.
        drop_scalar(s_gte_s[rt]);
        sxy_mirror(rt);
        return;
    }
    if (op == 0x3A) {  // SWC2
        u64 bit = 0;
        PGXPValue* slot = slot_of(address, &bit);
        if (!slot) return;
        checkpoint_note(slot, bit);
        PGXPValue& g = s_gte[rt];
        if (live(g)) {
            // The register's shadow is brought into line with the word really stored before memory
            // gets its copy.
            resync(g, value);
            *slot = g;
        } else {
            clear_to(*slot, value);
        }
        store_ring_note(0x3A, rt, address, value, &g, slot);
        return;
    }
    if (op != 0x12) return;
    switch ((w >> 21) & 31u) {
        case 0: {  // MFC2
            if (rt == 0) return;
            // Moves between CPU and GTE data registers keep the shadow without CPU mode; the
            // control register moves below need it.
            keep_or_clear(s_gpr[rt], s_gte[rd], value);
            const PGXPScalar& gs = s_gte_s[rd];
            if (cpu && live(gs) && gs.native == value)
                s_gpr_s[rt] = gs;
            else
                drop_scalar(s_gpr_s[rt]);
            return;
        }
        case 2: {  // CFC2
            if (rt == 0) return;
            if (cpu)
                keep_or_clear(s_gpr[rt], s_gtc[rd], value);
            else
                clear_to(s_gpr[rt], value);
            const PGXPScalar& gs = s_gtc_s[rd];
            if (cpu && live(gs) && gs.native == value)
                s_gpr_s[rt] = gs;
            else
                drop_scalar(s_gpr_s[rt]);
            return;
        }
        case 4: {  // MTC2
            if (rt != 0)
                keep_or_clear(s_gte[rd], s_gpr[rt], value);
            else
                clear_to(s_gte[rd], value);
            const PGXPScalar& rs = s_gpr_s[rt];
            // Scalars enter the GTE only through data registers 8 to 11, the IR registers, and
            // only as 16-bit numbers. The live flag has to be raised with them, or pgxp_gte_op_end
            // could be skipped while there is something to drop.
            if (cpu && rd >= 8 && rd <= 11 && rt != 0 && live(rs) && rs.native == value && fits16(value)) {
                s_gte_s[rd] = rs;
                g_pgxp_gte_scalars_live = 1;
            } else
                drop_scalar(s_gte_s[rd]);
            sxy_mirror(rd);
            return;
        }
        case 6: {  // CTC2
            if (cpu && rt != 0)
                keep_or_clear(s_gtc[rd], s_gpr[rt], value);
            else
                clear_to(s_gtc[rd], value);
            const PGXPScalar& rs = s_gpr_s[rt];
            if (cpu && rt != 0 && live(rs) && rs.native == value)
                s_gtc_s[rd] = rs;
            else
                drop_scalar(s_gtc_s[rd]);
            return;
        }
        default:
            return;
    }
}
}  // namespace

void pgxp_hook_cop2(CPUState* cpu, u32 w, u32 value, u32 address) {
    if (!g_pgxp_active) return;
    // For LWC2 and SWC2 this field names a GTE register; the CPU register of the same number is
    // then written out and noted again without being used.
    const u64 regs = u64{1} << f_rt(w);
    materialize(regs);
    cop2_body(cpu, w, value, address);
    renote(regs);
}
