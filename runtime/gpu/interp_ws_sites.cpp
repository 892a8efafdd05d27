// The interpreter's own analysis for the widescreen hooks: per-PC caches of the automatic
// screen-cull tests and of the backdrop recogniser (each scan of the code around a PC runs once
// per PC, code generation and word), the backdrop recogniser with its two backward resolvers, and
// the backdrop preload of ADDI, ADDIU, ADDU and OR.
#include "runtime/gpu/interp_ws_sites.h"

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"

// Judges, from the MIPS words around a guest PC, whether the code there holds a screen-cull test
// or whether the instruction is one of a pair of adds computed from the camera position. A PC
// becomes a RAM offset and a cache slot; on a miss a window of code is copied out and scanned, and
// the verdict is kept until the code generation or the word at the PC changes. The backdrop scan
// starts at a multiply, resolves its operands backward, then walks forward to the adds. The
// preload acts on that verdict: it writes the add's destination itself and publishes an address
// range in the two globals below.
u32 g_ws_backdrop_lo = 0;
u32 g_ws_backdrop_hi = 0;

namespace {

constexpr u32 k_cache_n = 8192;

// The valid flag is needed because a zeroed entry would otherwise match PC 0, generation 0 and
// word 0.
struct CullEntry {
    u32 pc, gen, word;
    u8 result;
    u8 valid;
};
// kind is 0 for no site, 1 for the add with the smaller constant and 2 for the larger; param is
// the distance between the two constants.
struct BackdropEntry {
    u32 pc, gen, word;
    u8 kind;
    u8 valid;
    i16 param;
};
CullEntry s_cull_cache[k_cache_n];
CullEntry s_bltz_cache[k_cache_n];
BackdropEntry s_bd_cache[k_cache_n];

// Direct-mapped by word address: PCs 32 KB apart, such as 0x80010000 and 0x80018000, share a slot
// and evict each other. The count must stay a power of two for the mask to work.
inline u32 slot(u32 pc) { return (pc >> 2) & (k_cache_n - 1); }
inline u32 ram_word(u32 offset) { return *reinterpret_cast<const u32*>(g_psx_ram + (offset & g_psx_ram_mask & ~3u)); }
// RAM offset of a guest PC, or 0xFFFFFFFF outside main RAM.
inline u32 ram_offset(u32 pc) {
    // Dropping the top three bits folds the cached and uncached mirrors together, so 0x80012344
    // and 0xA0012344 both give 0x12344. Scratchpad (0x1F800000) and BIOS (0x1FC00000) addresses
    // fail the next test.
    const u32 p = pc & 0x1FFFFFFFu;
    if (p & 0x1F800000u) return 0xFFFFFFFFu;
    return p & g_psx_ram_mask & ~3u;
}

// The full PC is compared because slots are shared. The generation covers changes elsewhere in the
// window, which comparing the single word at the PC would not notice.
template <class E>
bool cache_hit(const E& e, u32 pc, u32 word) {
    return e.valid && e.pc == pc && e.gen == g_dirty_ram_code_gen && e.word == word;
}

// Words from max(phys, 512) - 512 up to min(RAM size, phys + after); returns the count and the
// PC's index.
int fill_window(u32 off, u32 after, u32* words, int cap, int* index, u32* base) {
    // Clamping before the subtraction keeps the unsigned start from wrapping below zero. For off =
    // 0x100 the start is 0 and the index 64; from 512 upward the index is 128.
    const u32 start = (off < 512 ? 512 : off) - 512;
    const u32 end = off + after < g_psx_ram_size ? off + after : g_psx_ram_size;
    int n = 0;
    for (u32 a = start; a < end && n < cap; a += 4) words[n++] = ram_word(a);
    *index = static_cast<int>((off - start) / 4);
    *base = start;
    return n;
}

// ---- Instruction fields ----
inline u32 op_of(u32 w) { return w >> 26; }
inline u32 rs_of(u32 w) { return (w >> 21) & 31u; }
inline u32 rt_of(u32 w) { return (w >> 16) & 31u; }
inline u32 rd_of(u32 w) { return (w >> 11) & 31u; }
inline u32 fn_of(u32 w) { return w & 0x3Fu; }
inline i32 simm_of(u32 w) { return static_cast<i16>(w & 0xFFFFu); }
inline bool is_special(u32 w, u32 fn) { return op_of(w) == 0 && fn_of(w) == fn; }
inline bool is_cond_branch(u32 w) { const u32 op = op_of(w); return op == 1 || (op >= 4 && op <= 7); }
inline bool is_jal_or_jalr(u32 w) { return op_of(w) == 3 || is_special(w, 0x09); }

// The register an instruction writes, or -1.
int dest_of(u32 w) {
    // HI/LO writers such as MULT, stores and branches give -1. JAL gives -1 too although it writes
    // r31, so callers must test for calls separately. A NOP is SLL r0, r0, 0 and gives 0.
    const u32 op = op_of(w);
    if (op == 0) {
        const u32 fn = fn_of(w);
        if (fn <= 0x07 || fn == 0x10 || fn == 0x12 || (fn >= 0x20 && fn <= 0x2B) || fn == 0x09)
            return static_cast<int>(rd_of(w));
        return -1;
    }
    if (op >= 0x08 && op <= 0x0F) return static_cast<int>(rt_of(w));
    if (op >= 0x20 && op <= 0x26) return static_cast<int>(rt_of(w));
    if ((op == 0x10 || op == 0x12) && rs_of(w) <= 2) return static_cast<int>(rt_of(w));
    return -1;
}

struct Code {
    const u32* w;
    int n;
};

// Walks back from position pos (exclusive) to lower for the last writer of reg. Follows the
// unique branch into a position only a branch reaches. Returns the writer's index or -1.
int find_writer(const Code& c, int pos, int lower, u32 reg, int* depth) {
    int p = pos;
    for (;;) {
        // A J at p - 2 has its delay slot at p - 1, so control never falls through into p. Walking
        // straight back would read code from another path.
        if (p - 2 >= lower && p - 2 >= 0 && op_of(c.w[p - 2]) == 2) {
            // p follows a J's delay slot: only a branch reaches it.
            int from = -1, hits = 0;
            for (int b = 0; b < c.n; ++b)
                if (is_cond_branch(c.w[b]) && b + 1 + simm_of(c.w[b]) == p) {
                    from = b;
                    ++hits;
                }
            // With several branches into p the register could have several writers, and with none
            // the path is unknown, so both give up.
            if (hits != 1) return -1;
            // Hops are paid from the caller's depth budget, which also ends the walk when branches
            // form a loop.
            if (--*depth <= 0) return -1;
            // Resumes just after the branch's delay slot, which runs before the target does. A
            // branch at index 10 that lands on 20 continues at p = 12, so 11 is examined first,
            // then 10.
            p = from + 2;
        }
        const int i = p - 1;
        if (i < lower || i < 0) return -1;
        const u32 w = c.w[i];
        // A call may clobber any register except s0 to s7 (16 to 23), which the calling convention
        // preserves, so a value in another register can't be traced across it.
        if (is_jal_or_jalr(w) && (reg < 16 || reg > 23)) return -1;
        if (dest_of(w) == static_cast<int>(reg)) return i;
        p = i;
    }
}

// Evaluates a register backward through LUI, ADDIU, ORI and plain moves; anything else fails. LUI
// 0x6666 followed by ORI 0x6667 recurses from the ORI to the LUI and yields 0x66666667. *out is
// meaningful only on true.
bool bd_constant(const Code& c, int index, int lower, u32 reg, int depth, u32* out) {
    if (reg == 0) {
        *out = 0;
        return true;
    }
    if (depth <= 1) return false;
    const int i = find_writer(c, index, lower, reg, &depth);
    if (i < 0) return false;
    const u32 w = c.w[i];
    const u32 op = op_of(w), rs = rs_of(w), rt = rt_of(w);
    if (op == 0x0F) {
        *out = (w & 0xFFFFu) << 16;
        return true;
    }
    if (op == 0x09 || op == 0x0D) {
        u32 base = 0;
        if (rs != 0 && !bd_constant(c, i, lower, rs, depth - 1, &base)) return false;
        *out = op == 0x09 ? base + static_cast<u32>(simm_of(w)) : base | (w & 0xFFFFu);
        return true;
    }
    if (is_special(w, 0x21) || is_special(w, 0x25)) {
        if (rs == 0 && rt == 0) {
            *out = 0;
            return true;
        }
        // With two real operands this is a sum or a merge, not a move, and is not evaluated.
        if (rs != 0 && rt != 0) return false;
        return bd_constant(c, i, lower, rs ? rs : rt, depth - 1, out);
    }
    return false;
}

// True when the register derives from a halfword load at scratchpad address 0x1F800176, possibly
// with constants or other registers added on the way. The load's base must itself resolve to a
// constant, for example LUI 0x1F80 with offset 0x176.
bool bd_camera(const Code& c, int index, int lower, u32 reg, int depth) {
    if (depth <= 0 || reg == 0) return false;
    const int i = find_writer(c, index, lower, reg, &depth);
    if (i < 0) return false;
    const u32 w = c.w[i];
    const u32 op = op_of(w), rs = rs_of(w), rt = rt_of(w);
    if (op == 0x21 || op == 0x25) {
        u32 base = 0;
        if (rs != 0 && !bd_constant(c, i, lower, rs, depth, &base)) return false;
        return base + static_cast<u32>(simm_of(w)) == 0x1F800176u;
    }
    if (op == 0x08 || op == 0x09) return bd_camera(c, i, lower, rs, depth - 1);
    if (is_special(w, 0x21) || is_special(w, 0x23) || is_special(w, 0x25)) {
        if (is_special(w, 0x25) && rs != 0 && rt != 0) return false;
        if (bd_camera(c, i, lower, rs, depth - 1)) return true;
        // For SUBU only the left operand may carry the camera; a subtracted camera would run in
        // the opposite direction.
        return !is_special(w, 0x23) && bd_camera(c, i, lower, rt, depth - 1);
    }
    return false;
}

struct BackdropRecord {
    u32 address;
    u8 kind;
    i32 param;
};

constexpr int k_resolve_depth = 8;

// The first record for an address wins, and records beyond the 32 the caller's array holds are
// dropped.
void add_record(BackdropRecord* recs, int* n, u32 address, u8 kind, i32 param) {
    for (int i = 0; i < *n; ++i)
        if (recs[i].address == address) return;
    if (*n < 32) recs[(*n)++] = {address, kind, param};
}

// From the SRA that named M, the two adds of M (or moves of it) within the next 8 instructions.
void scan_adds(const Code& c, int sra, u32 m, u32 base, BackdropRecord* recs, int* rn) {
    // The window shrinks near the end of the words so that c.w[i] stays in bounds.
    int limit = sra + 8 < c.n - 1 ? sra + 8 : c.n - 1;
    int adds = 0;
    int add_idx[2] = {0, 0};
    i32 add_const[2] = {0, 0};
    u32 first_dest = 0xFFFFFFFFu;
    bool first_move = false;
    for (int i = sra + 1; i <= limit && adds < 2; ++i) {
        const u32 w = c.w[i];
        const u32 op = op_of(w), rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
        if (op == 2) {
            if (i + 1 < limit) limit = i + 1;  // J: up to its delay slot
            continue;
        }
        // Past a branch, call or return the two adds are no longer certain to run together, so
        // nothing is recorded.
        if (is_cond_branch(w) || op == 3 || is_special(w, 0x08) || is_special(w, 0x09)) return;
        if (op >= 0x20 && op <= 0x2E) continue;  // loads and stores
        // The sign idiom after a move: SLL x, x, 16; BGEZ x over 3; ...; skipped whole.
        if (first_move && is_special(w, 0x00) && rd == rt && ((w >> 6) & 31u) == 16 && i + 1 < c.n &&
            op_of(c.w[i + 1]) == 1 && rt_of(c.w[i + 1]) == 1 && rs_of(c.w[i + 1]) == rd &&
            simm_of(c.w[i + 1]) == 3) {
            // With the SLL at i, the BGEZ at i + 1 lands on i + 5. Adding 5 plus the loop's own
            // increment resumes at i + 6, so the landing instruction is skipped too. Without this
            // the BGEZ would end the scan.
            i += 5;
            continue;
        }
        const bool imm_add = (op == 0x08 || op == 0x09) && rs == m;
        // A move of m counts as an add of constant 0.
        const bool move = (is_special(w, 0x21) || is_special(w, 0x25)) && ((rs == m && rt == 0) || (rt == m && rs == 0));
        if (imm_add || move) {
            const u32 dest = imm_add ? rt : rd;
            if (adds == 1 && dest == first_dest) {
                if (move) continue;  // a second move into the same register is no add
                return;
            }
            add_idx[adds] = i;
            add_const[adds] = imm_add ? simm_of(w) : 0;
            if (adds == 0) {
                first_dest = dest;
                first_move = move;
            }
            ++adds;
            continue;
        }
        const int d = dest_of(w);
        // Before the first add, m may still be combined with another register, as in the sign
        // correction of a signed division; the scan then follows the result. For a camera of -800
        // the shifted product is -11, and subtracting the sign word -1 gives -10.
        if (adds == 0 && (is_special(w, 0x23) || (is_special(w, 0x21) && rs != 0 && rt != 0)) && (rs == m || rt == m)) {
            m = rd;
            continue;
        }
        // Once m or the first result is overwritten, later uses no longer belong to the same pair.
        if (d >= 0 && (static_cast<u32>(d) == m || static_cast<u32>(d) == first_dest)) return;
    }
    if (adds < 2 || add_const[0] == add_const[1]) return;
    const i32 diff = add_const[1] - add_const[0];
    const i32 mag = diff < 0 ? -diff : diff;
    // Order in the code does not matter, only the constants: adds of 6 and then -1 give mag 7,
    // with kind 1 for the second add and kind 2 for the first.
    const int small = add_const[0] < add_const[1] ? 0 : 1;
    add_record(recs, rn, base + 4u * static_cast<u32>(add_idx[small]), 1, mag);
    add_record(recs, rn, base + 4u * static_cast<u32>(add_idx[1 - small]), 2, mag);
}

}  // namespace

// ---- Resolvers and recogniser ----

int psx_ws_bd_constant(const u32* words, int count, int index, int lower, u32 reg, int depth, u32* out) {
    const Code c{words, count};
    return bd_constant(c, index, lower, reg, depth, out) ? 1 : 0;
}

int psx_ws_bd_camera(const u32* words, int count, int index, int lower, u32 reg, int depth) {
    const Code c{words, count};
    return bd_camera(c, index, lower, reg, depth) ? 1 : 0;
}

// Looks for the multiply-high form of a signed division by 80: a product with 0x66666667, MFHI,
// then SRA by 5. A camera of 800 gives a high word of 320, and 320 >> 5 is 10. The whole window is
// scanned because phys_pc names one of the adds, which come after the MULT. base is the RAM offset
// of words[0]; param may be null.
int psx_ws_backdrop_kind_at_words(const u32* words, int n, u32 base, u32 phys_pc, i32* param) {
    const Code c{words, n};
    BackdropRecord recs[32];
    int rn = 0;
    for (int k = 0; k < n; ++k) {
        const u32 w = words[k];
        if (!is_special(w, 0x18) || rs_of(w) == rt_of(w)) continue;
        // MULT is commutative, so either operand may hold the constant.
        const u32 pairs[2][2] = {{rs_of(w), rt_of(w)}, {rt_of(w), rs_of(w)}};
        const int pair_n = rt_of(w) != 0 ? 2 : 1;
        const int lower = k - 48 > 0 ? k - 48 : 0;
        for (int p = 0; p < pair_n; ++p) {
            const u32 konst = pairs[p][0], cam = pairs[p][1];
            u32 v = 0;
            if (!bd_constant(c, k, lower, konst, k_resolve_depth, &v) || v != 0x66666667u) continue;
            if (cam == 0 || !bd_camera(c, k, lower, cam, k_resolve_depth)) continue;
            int hi_reg = -1, sra = -1;
            u32 m = 0;
            for (int i = k + 1; i <= k + 16 && i < n; ++i) {
                const u32 x = words[i];
                const u32 op = op_of(x);
                if ((op >= 1 && op <= 7) || is_special(x, 0x08) || is_special(x, 0x09)) break;
                if (is_special(x, 0x10)) hi_reg = static_cast<int>(rd_of(x));
                if (is_special(x, 0x03) && hi_reg >= 0 && rt_of(x) == static_cast<u32>(hi_reg) &&
                    ((x >> 6) & 31u) == 5) {
                    m = rd_of(x);
                    sra = i;
                    break;
                }
            }
            if (sra >= 0) scan_adds(c, sra, m, base, recs, &rn);
            break;
        }
    }
    for (int i = 0; i < rn; ++i)
        if (recs[i].address == phys_pc) {
            if (param) *param = recs[i].param;
            return recs[i].kind;
        }
    if (param) *param = 0;
    return 0;
}

int psx_ws_backdrop_kind_at(int count, u32 base, u32 phys_pc, i32* param) {
    u32 words[258];
    if (count > 258) count = 258;
    if (count < 0) count = 0;
    for (int i = 0; i < count; ++i) words[i] = ram_word(base + 4u * static_cast<u32>(i));
    return psx_ws_backdrop_kind_at_words(words, count, base, phys_pc, param);
}

// ---- Caches ----

u32 sxy_fold_word(u32 offset) {
    // Offsets above 8 MB read as all ones; those below wrap by the RAM mask.
    if (offset > 0x7FFFFFu) return 0xFFFFFFFFu;
    return ram_word(offset);
}

// The cached answer of `judge` (window, its length, the site's index in it) for the code around
// pc, judged afresh when the code there changed.
template <typename Judge>
int cull_answer(CullEntry* cache, u32 pc, Judge judge) {
    const u32 off = ram_offset(pc);
    if (off == 0xFFFFFFFFu || off >= g_psx_ram_size) return 0;
    const u32 word = ram_word(off);
    CullEntry& e = cache[slot(pc)];
    if (cache_hit(e, pc, word)) return e.result;
    // 512 bytes before the PC and 516 from it on make 1028 bytes, or 257 words.
    u32 window[257];
    int index = 0;
    u32 base = 0;
    const int n = fill_window(off, 516, window, 257, &index, &base);
    e = {pc, g_dirty_ram_code_gen, word, static_cast<u8>(judge(window, n, index) ? 1 : 0), 1};
    return e.result;
}

int ws_cull_site(u32 pc) {
    // The answer concerns the window as a whole, not the instruction at pc, whose index is
    // ignored.
    return cull_answer(s_cull_cache, pc, [](const u32* w, int n, int) { return psx_ws_func_has_screen_cull(w, n); });
}

int ws_bltz_auto_cull(u32 pc) {
    // Has its own cache because the same PC can get a different answer here than from the
    // window-wide test.
    return cull_answer(s_bltz_cache, pc, [](const u32* w, int n, int index) {
        return psx_ws_func_has_screen_cull(w, n) && psx_ws_cull_bltz_at(w, n, index);
    });
}

// Unlike the word-level recogniser, this needs a non-null param, which is written on every path.
int ws_backdrop_site_kind(u32 pc, i32* param) {
    const u32 off = ram_offset(pc);
    if (off == 0xFFFFFFFFu || off >= g_psx_ram_size) {
        *param = 0;
        return 0;
    }
    const u32 word = ram_word(off);
    BackdropEntry& e = s_bd_cache[slot(pc)];
    if (!cache_hit(e, pc, word)) {
        u32 window[258];
        int index = 0;
        u32 base = 0;
        const int n = fill_window(off, 520, window, 258, &index, &base);
        i32 p = 0;
        const int kind = psx_ws_backdrop_kind_at_words(window, n, base, off, &p);
        e = {pc, g_dirty_ram_code_gen, word, static_cast<u8>(kind), 1, static_cast<i16>(p)};
    }
    *param = e.param;
    return e.kind;
}

void ws_site_caches_forget() {
    for (u32 i = 0; i < k_cache_n; ++i) {
        s_cull_cache[i].valid = 0;
        s_bltz_cache[i].valid = 0;
        s_bd_cache[i].valid = 0;
    }
}

// ---- Backdrop preload ----

int interp_ws_backdrop_preload(CPUState* cpu, u32 pc, u32 w) {
    // Returning 0 leaves the instruction for the interpreter to execute, so no register may be
    // touched before this point or the kind test below.
    if (!psx_ws_backdrop_preload()) return 0;
    i32 param = 0;
    const int kind = ws_backdrop_site_kind(pc, &param);
    if (kind == 0) return 0;
    u32* r = cpu->gpr;
    const u32 op = op_of(w), rs = rs_of(w), rt = rt_of(w);
    u32 source;
    u32 dest;
    if (op == 0x08 || op == 0x09) {
        source = r[rs] + static_cast<u32>(simm_of(w));
        dest = rt;
    } else {
        // A recognised ADDU or OR is a move with one operand r0, so the source is whichever
        // register isn't r0.
        source = rt != 0 ? r[rt] : r[rs];
        dest = rd_of(w);
    }
    g_ws_bd_from_interp = 1;
    const i32 result = psx_ws_backdrop_value(static_cast<i32>(source), kind == 2, param);
    r[dest] = static_cast<u32>(result);
    // Restores the hardwired zero in case the destination was r0.
    r[0] = 0;
    // The upper half of this little-endian word is the halfword at 0x1F800176, the same one the
    // recogniser requires as the camera.
    const u32 scratch = cpu->read_word(0x1F800174u);
    const i32 camera = static_cast<i16>(scratch >> 16);
    const u32 s0 = r[16], s4 = r[20];
    const u32 byte_at = s0 + 3;
    // Fetches one byte through an aligned word read: a word-aligned s0 makes byte_at & 3 equal 3,
    // hence a shift by 24.
    const u32 cnt = (cpu->read_word(byte_at & ~3u) >> ((byte_at & 3u) * 8)) & 0xFFu;
    const i32 ext = static_cast<i16>(r[23] & 0xFFFFu);
    psx_ws_backdrop_ring_note(pc, kind, param, static_cast<i32>(source), result, ext, camera, static_cast<int>(cnt),
                              s4, s0);
    // ext indexes a table of words at s4, so it is bounded before the guest read. Outside 1 to 256
    // the previously published range stays in force.
    if (ext >= 1 && ext <= 256) {
        const u32 span = cpu->read_word(s4 + 4u * static_cast<u32>(ext));
        g_ws_backdrop_lo = s4;
        g_ws_backdrop_hi = s4 + span + 1024;
    }
    return 1;
}
