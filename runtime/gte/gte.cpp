// GTE register file and command frame: canonical register words in CPUState, the register
// transfers, the unpack/execute/write-back frame, the projection hook and the replay sandbox.
#include "runtime/gte/gte.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "runtime/common/log.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

using namespace Halcyne::GTE;

int (*g_psx_projection_command)(CPUState*, u32, bool) = nullptr;

namespace Halcyne::GTE {
int s_gte_replay_sandbox = 0;
u32 s_gte_caller_ra = 0;
}  // namespace Halcyne::GTE

namespace {

u32 s_gte_replay_saved_caller_ra = 0;
u64 s_unknown_opcodes = 0;
bool s_unknown_logged = false;

// Data registers kept as sign-extended or zero-extended halves.
constexpr u32 kDataSext = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 10) |
                          (1u << 11);
constexpr u32 kDataZext = (1u << 7) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19);
// Control registers R33, L33, LB3, H, DQA, ZSF3, ZSF4.
constexpr u32 kCtrlSext = 0x6C101010u;

constexpr u32 kDataIR1 = 9, kDataSXY2 = 14, kDataSXYP = 15, kDataIRGB = 28, kDataORGB = 29,
              kDataLZCS = 30, kDataLZCR = 31;
constexpr u32 kCtrlFLAG = 31;

inline u32 sext16(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); }
inline i16 lo16(u32 v) { return static_cast<i16>(v); }
inline i16 hi16(u32 v) { return static_cast<i16>(v >> 16); }
inline u32 pack16(i16 lo, i16 hi) {
    return static_cast<u16>(lo) | (static_cast<u32>(static_cast<u16>(hi)) << 16);
}

u32 packed_ir_of(const u32* d) {
    return packed_ir_color(lo16(d[9]), lo16(d[10]), lo16(d[11]));
}

inline u32 canonical_flag(u32 value) {
    return with_error_summary(value & 0x7FFFF000u);
}

// The canonical widths of the words a projection leaves as they are, and LZCR. Straight-line,
// like canonicalize(): one of them runs before every MTC2, CTC2 and projection.
[[gnu::always_inline]] inline void canonicalize_kept_by_projection(CPUState* cpu) {
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    d[1] = sext16(d[1]);
    d[3] = sext16(d[3]);
    d[5] = sext16(d[5]);
    c[4] = sext16(c[4]);
    c[26] = sext16(c[26]);
    c[27] = sext16(c[27]);
    canonicalize_projection_bystanders(d, c);
}

// Every word: the above, the projection's results and the derived SXYP, IRGB and ORGB. Word by
// word: guest code often stores a register word just before, and a wide load over a pending
// narrow store waits for it.
void canonicalize(CPUState* cpu) {
    canonicalize_kept_by_projection(cpu);
    u32* d = cpu->cop2_data;
    d[8] = sext16(d[8]);
    d[9] = sext16(d[9]);
    d[10] = sext16(d[10]);
    d[11] = sext16(d[11]);
    d[16] &= 0xFFFFu;
    d[17] &= 0xFFFFu;
    d[18] &= 0xFFFFu;
    d[19] &= 0xFFFFu;
    d[kDataSXYP] = d[kDataSXY2];
    d[kDataIRGB] = d[kDataORGB] = packed_ir_of(d);
}

// The record's vectors, matrices and runs of 32-bit registers lie in memory as the register words
// hold them (x and y in one word, z in the low half of the next; a matrix row by row in pairs,
// its last entry in a low half), so the frame copies them as blocks.
static_assert(std::endian::native == std::endian::little);

void unpack_vector(GTEVector& v, const u32* d) {
    std::memcpy(&v, d, 4);
    std::memcpy(&v.z, d + 1, 2);
}

void pack_vector(u32* d, const GTEVector& v) {
    std::memcpy(d, &v, 4);
    d[1] = sext16(static_cast<u16>(v.z));
}

void pack_matrix(u32* c, const i16 m[3][3]) {
    std::memcpy(c, m, 16);
    c[4] = static_cast<u32>(static_cast<i32>(m[2][2]));
}

void unpack(const CPUState* cpu, GTEState& s) {
    const u32* d = cpu->cop2_data;
    const u32* c = cpu->cop2_ctrl;
    unpack_vector(s.V0, d + 0);
    unpack_vector(s.V1, d + 2);
    unpack_vector(s.V2, d + 4);
    std::memcpy(&s.SXY0, d + 12, 12);
    s.SXYP = d[14];
    s.SZ0 = static_cast<u16>(d[16]);
    s.SZ1 = static_cast<u16>(d[17]);
    s.SZ2 = static_cast<u16>(d[18]);
    s.SZ3 = static_cast<u16>(d[19]);
    s.RGBC = d[6];
    std::memcpy(&s.RGB0, d + 20, 16);  // RGB0, RGB1, RGB2, RES1
    std::memcpy(s.RT, c + 0, sizeof s.RT);
    std::memcpy(s.TR, c + 5, sizeof s.TR);
    std::memcpy(s.LLM, c + 8, sizeof s.LLM);
    std::memcpy(s.BK, c + 13, sizeof s.BK);
    std::memcpy(s.LCM, c + 16, sizeof s.LCM);
    std::memcpy(s.FC, c + 21, sizeof s.FC);
    std::memcpy(&s.OFX, c + 24, 8);  // OFX, OFY
    s.H = static_cast<u16>(c[26]);
    s.DQA = lo16(c[27]);
    s.DQB = static_cast<i32>(c[28]);
    s.ZSF3 = lo16(c[29]);
    s.ZSF4 = lo16(c[30]);
    s.IR0 = lo16(d[8]);
    s.IR1 = lo16(d[9]);
    s.IR2 = lo16(d[10]);
    s.IR3 = lo16(d[11]);
    std::memcpy(&s.MAC0, d + 24, 16);  // MAC0 .. MAC3
    s.OTZ = static_cast<u16>(d[7]);
    s.LZCS = d[30];
    s.LZCR = leading_bit_count(s.LZCS);
    s.FLAG = c[kCtrlFLAG] & 0x7FFFF000u;
    std::memset(s.spare, 0, sizeof s.spare);
}

void write_back(CPUState* cpu, const GTEState& s) {
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    pack_vector(d + 0, s.V0);
    pack_vector(d + 2, s.V1);
    pack_vector(d + 4, s.V2);
    d[6] = s.RGBC;
    d[7] = s.OTZ;
    d[8] = sext16(static_cast<u16>(s.IR0));
    d[9] = sext16(static_cast<u16>(s.IR1));
    d[10] = sext16(static_cast<u16>(s.IR2));
    d[11] = sext16(static_cast<u16>(s.IR3));
    std::memcpy(d + 12, &s.SXY0, 12);
    d[15] = s.SXY2;
    d[16] = s.SZ0;
    d[17] = s.SZ1;
    d[18] = s.SZ2;
    d[19] = s.SZ3;
    std::memcpy(d + 20, &s.RGB0, 16);
    std::memcpy(d + 24, &s.MAC0, 16);
    d[28] = d[29] = packed_ir_color(s.IR1, s.IR2, s.IR3);
    d[30] = s.LZCS;
    d[31] = leading_bit_count(s.LZCS);
    pack_matrix(c + 0, s.RT);
    pack_matrix(c + 8, s.LLM);
    pack_matrix(c + 16, s.LCM);
    std::memcpy(c + 5, s.TR, sizeof s.TR);
    std::memcpy(c + 13, s.BK, sizeof s.BK);
    std::memcpy(c + 21, s.FC, sizeof s.FC);
    std::memcpy(c + 24, &s.OFX, 8);
    c[26] = sext16(s.H);
    c[27] = sext16(static_cast<u16>(s.DQA));
    c[28] = static_cast<u32>(s.DQB);
    c[29] = sext16(static_cast<u16>(s.ZSF3));
    c[30] = sext16(static_cast<u16>(s.ZSF4));
    c[31] = s.FLAG;
}

using CommandFn = void (*)(GTEState&, u32);

constexpr CommandFn kCommands[64] = {
    nullptr,   gte_rtps,  nullptr,   nullptr,   nullptr,   nullptr,   gte_nclip, nullptr,  // 00
    nullptr,   nullptr,   nullptr,   nullptr,   gte_op,    nullptr,   nullptr,   nullptr,  // 08
    gte_dpcs,  gte_intpl, gte_mvmva, gte_ncds,  gte_cdp,   nullptr,   gte_ncdt,  nullptr,  // 10
    nullptr,   nullptr,   nullptr,   gte_nccs,  gte_cc,    nullptr,   gte_ncs,   nullptr,  // 18
    gte_nct,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,  // 20
    gte_sqr,   gte_dpcl,  gte_dpct,  nullptr,   nullptr,   gte_avsz3, gte_avsz4, nullptr,  // 28
    gte_rtpt,  nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,  // 30
    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   gte_gpf,   gte_gpl,   gte_ncct,  // 38
};

// psx_gte_set(cpu, latency) in its common case without a call: nothing batched or accumulated,
// the scale 1.0, and either no wait for the previous command or a wait (time neither replayed nor
// stepped conservatively) stopping short of the device deadline. Anything else takes the full
// form, from the same state.
[[gnu::always_inline]] inline void charge_command(CPUState* cpu, u32 latency) {
    if (((g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_psx_cyc_batch) == 0 && g_psx_cyc_local_acc == nullptr) {
        u64 now = psx_cycle_count;
        const u64 ready = cpu->gte_ready_cycle;
        if (now < ready) {
            const u64 then = now + static_cast<u32>(ready - now);
            if (__builtin_expect((g_ls_replay_active | g_event_step_conservative) != 0 ||
                                     (then >= psx_next_service_cycle && !psx_in_device_service),
                                 0)) {
                psx_gte_set(cpu, latency);
                return;
            }
            psx_cycle_count = now = then;
        }
        cpu->gte_ready_cycle = now + latency;
        return;
    }
    psx_gte_set(cpu, latency);
}

void note_unknown(u32 command) {
    ++s_unknown_opcodes;
    if (!s_unknown_logged) {
        s_unknown_logged = true;
        psx_log_error("GTE command 0x%08X has no known opcode (0x%02X); ignored", command,
                      command & 0x3Fu);
    }
}

// The averages of a drawing loop read and write a few registers: their frame unpacks and writes
// back only those, the other words made canonical as the full write-back leaves them (the record
// of canonical words writes back to the same words). (The depth cues and NCLIP run on the arrays.)
// `canonical`: the caller knows every word canonical already (the canonicalisation would change
// nothing).
[[gnu::always_inline]] inline bool run_narrow_frame(CPUState* cpu, u32 op, u32 command, bool canonical) {
    if (op != 0x2D && op != 0x2E) return false;
    if (!canonical) canonicalize(cpu);
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    GTEState s;  // only the fields the command reads are set
    s.FLAG = c[kCtrlFLAG] & 0x7FFFF000u;
    s.SZ0 = static_cast<u16>(d[16]);
    s.SZ1 = static_cast<u16>(d[17]);
    s.SZ2 = static_cast<u16>(d[18]);
    s.SZ3 = static_cast<u16>(d[19]);
    s.ZSF3 = lo16(c[29]);
    s.ZSF4 = lo16(c[30]);
    s.MAC0 = static_cast<i32>(d[24]);
    s.OTZ = static_cast<u16>(d[7]);
    s_nclip_last_zero_safe = 0;
    kCommands[op](s, command);
    if (g_pgxp_gte_scalars_live) pgxp_gte_op_end(op);
    d[24] = static_cast<u32>(s.MAC0);
    d[7] = s.OTZ;
    c[kCtrlFLAG] = s.FLAG;
    return true;
}

// One depth cue of the colour `rgb` (its code byte ignored) toward the far colour on canonical
// coprocessor arrays, as the record's DPCS leaves it: the three rows are the lanes of one vector
// (the fourth lane's results are dropped). Everything fits 32 bits: (FC << 12) - (colour << 16)
// is (FC - 16 colour) << 12, below the 44-bit range only when FC - 16 colour leaves 32 bits (it
// never rises above it, so DPCT's negative-only flags are the same), and its 32-bit truncation
// after the shift is that difference shifted by 12 - sf; the blend's sum stays below 2^31.
struct DepthCue {
    __m128i mac, ir16;  // MAC1..3; IR1..3 in the low 16-bit lanes
    u32 rgb;            // the colour pushed (code byte from RGBC)
    u32 flag;           // with its error summary
};

template <bool Sf, bool Lm>
[[gnu::always_inline]] inline DepthCue depth_cue_lanes(const u32* d, const u32* c, u32 rgb) {
    constexpr int shift = Sf ? 12 : 0;
    constexpr bool lm = Lm;
    const __m128i zero = _mm_setzero_si128();
    // R, G, B (and the code byte) in 32-bit lanes.
    const __m128i col_in = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rgb)), zero), zero);
    const __m128i fc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 21));
    const __m128i diff = _mm_sub_epi32(fc, _mm_slli_epi32(col_in, 4));
    const __m128i below = _mm_cmpgt_epi32(diff, fc);  // the difference wrapped: MAC below 44 bits
    const __m128i far = _mm_slli_epi32(diff, 12 - shift);
    const __m128i t16 = _mm_packs_epi32(far, far);  // IR toward the far colour, clamped without lm
    const __m128i ir0 = _mm_set1_epi32(static_cast<int>(d[8] & 0xFFFFu));
    DepthCue r;
    r.mac = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(col_in, 16), _mm_madd_epi16(_mm_unpacklo_epi16(t16, zero), ir0)),
                           shift);
    r.ir16 = _mm_max_epi16(_mm_packs_epi32(r.mac, r.mac), _mm_set1_epi16(static_cast<short>(lm ? 0 : -0x8000)));
    const __m128i col = _mm_srai_epi32(r.mac, 4);
    const __m128i col8 = _mm_packus_epi16(_mm_packs_epi32(col, col), zero);
    r.rgb = (static_cast<u32>(_mm_cvtsi128_si32(col8)) & 0xFFFFFFu) | (d[6] & 0xFF000000u);

    // A lane leaves a range when the bias moves it onto the bits outside `keep`. Mostly none does.
    auto off = [&](__m128i v, int bias, int keep) __attribute__((always_inline)) {
        return _mm_and_si128(_mm_add_epi32(v, _mm_set1_epi32(bias)), _mm_set1_epi32(~keep));
    };
    const __m128i far_off = off(far, 0x8000, 0xFFFF);
    const __m128i ir_off = lm ? off(r.mac, 0, 0x7FFF) : off(r.mac, 0x8000, 0xFFFF);
    const __m128i col_off = off(col, 0, 0xFF);
    const __m128i any = _mm_or_si128(_mm_or_si128(far_off, ir_off), _mm_or_si128(col_off, below));
    r.flag = 0;
    if (__builtin_expect((_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) & 0xFFF) != 0xFFF, 0)) {
        const __m128i ir_bits = _mm_setr_epi32(FLAG_IR1, FLAG_IR1 >> 1, FLAG_IR1 >> 2, 0);
        auto set = [&](__m128i o, __m128i bits) __attribute__((always_inline)) {
            return _mm_andnot_si128(_mm_cmpeq_epi32(o, zero), bits);
        };
        __m128i f = _mm_or_si128(set(far_off, ir_bits), set(ir_off, ir_bits));
        f = _mm_or_si128(f, set(col_off, _mm_setr_epi32(FLAG_COLOR_R, FLAG_COLOR_R >> 1, FLAG_COLOR_R >> 2, 0)));
        f = _mm_or_si128(f, _mm_and_si128(below, _mm_setr_epi32(FLAG_MAC1_NEG, FLAG_MAC1_NEG >> 1, FLAG_MAC1_NEG >> 2, 0)));
        f = _mm_or_si128(f, _mm_shuffle_epi32(f, _MM_SHUFFLE(1, 0, 3, 2)));
        f = _mm_or_si128(f, _mm_shuffle_epi32(f, _MM_SHUFFLE(2, 3, 0, 1)));
        r.flag = with_error_summary(static_cast<u32>(_mm_cvtsi128_si32(f)));
    }
    return r;
}

// DPCS (RGBC once) or DPCT (RGB0 three times, through the FIFO) on the arrays: IR1..3, MAC1..3,
// the colour FIFO, IRGB/ORGB and FLAG written.
template <int Count, bool Sf, bool Lm>
[[gnu::always_inline]] inline void depth_cue_registers_as(CPUState* cpu) {
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    DepthCue r;
    u32 flag = 0;
    for (int i = 0; i < Count; ++i) {
        r = depth_cue_lanes<Sf, Lm>(d, c, Count == 1 ? d[6] : d[20]);
        flag |= r.flag;
        d[20] = d[21];
        d[21] = d[22];
        d[22] = r.rgb;
    }
    // IR0 and MAC0 stay: the rows go to lanes 1..3 of the words from IR0 and from MAC0.
    const __m128i ir32 = _mm_srai_epi32(_mm_unpacklo_epi16(r.ir16, r.ir16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_or_si128(_mm_slli_si128(ir32, 4), _mm_cvtsi32_si128(static_cast<int>(d[8]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm_or_si128(_mm_slli_si128(r.mac, 4), _mm_cvtsi32_si128(static_cast<int>(d[24]))));
    // IRGB and ORGB: each IR >> 7 inside 0..31, placed by one pmaddwd (IR1 + 32 IR2, 1024 IR3).
    const __m128i zero = _mm_setzero_si128();
    const __m128i comp = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(r.ir16, 7), zero), _mm_set1_epi16(31));
    const __m128i placed = _mm_madd_epi16(comp, _mm_setr_epi16(1, 32, 1024, 0, 0, 0, 0, 0));
    d[28] = d[29] = static_cast<u32>(_mm_cvtsi128_si32(placed) + _mm_cvtsi128_si32(_mm_srli_si128(placed, 4)));
    c[kCtrlFLAG] = flag;
}

// The same with sf and lm taken from the command word (each pair its own copy, with the shifts
// and clamps fixed).
template <int Count>
[[gnu::always_inline]] inline void depth_cue_registers(CPUState* cpu, u32 command) {
    switch ((cmd_shift(command) ? 2 : 0) | (cmd_lm(command) ? 1 : 0)) {
        case 0: depth_cue_registers_as<Count, false, false>(cpu); break;
        case 1: depth_cue_registers_as<Count, false, true>(cpu); break;
        case 2: depth_cue_registers_as<Count, true, false>(cpu); break;
        default: depth_cue_registers_as<Count, true, true>(cpu); break;
    }
}

// DPCT apart, so that the entries keep DPCS lean.
[[gnu::noinline]] void dpct_registers(CPUState* cpu, u32 command) { depth_cue_registers<3>(cpu, command); }

// The depth cues and NCLIP of a drawing loop run straight on the arrays, outside the frame (which
// keeps a record and the hook's saved words on its stack); false for everything else.
// `Canonical`: the caller knows every word canonical.
template <bool Canonical>
[[gnu::always_inline]] inline bool run_direct(CPUState* cpu, u32 command, bool charge) {
    const u32 op = command & 0x3Fu;
    if (op != 0x10 && op != 0x2A && op != 0x06) return false;
    if (!Canonical) canonicalize(cpu);
    s_nclip_last_zero_safe = 0;
    if (op == 0x10)
        depth_cue_registers<1>(cpu, command);
    else if (op == 0x2A)
        dpct_registers(cpu, command);
    else
        nclip_registers(cpu);
    if (g_pgxp_gte_scalars_live) pgxp_gte_op_end(op);
    if (charge) charge_command(cpu, PSX_GTE_LAT_M1[op]);
    return true;
}

// A projection on the arrays, which come out as a write-back of the record would leave them (the
// projection rewrites SXYP, IRGB and ORGB itself).
[[gnu::always_inline]] inline void project_on_arrays(CPUState* cpu, u32 command) {
    const u32 op = command & 0x3Fu;
    s_nclip_last_zero_safe = 0;
    const int count = op == 0x01 ? 1 : 3;
    if (!project_registers_fast(cpu, command, count)) {
        canonicalize_kept_by_projection(cpu);
        project_registers(cpu, command, count);
    }
    if (g_pgxp_gte_scalars_live) pgxp_gte_op_end(op);
}

// `Canonical`: the caller knows every word canonical (a separate copy keeps the plain entry as it
// was).
template <bool Canonical = false>
[[gnu::noinline]] void run_frame(CPUState* cpu, u32 command, bool charge) {
    const u32 op = command & 0x3Fu;
    const CommandFn fn = kCommands[op];
    if (!fn) {
        // The hardware ignores commands it does not know; the guest keeps running.
        note_unknown(command);
        if (charge) psx_gte_set(cpu, psx_gte_cmd_latency(command));
        return;
    }
    const bool projection = (op == 0x01 || op == 0x30);
    u32 saved_ctrl[8];
    bool hooked = false;
    if (projection && g_psx_projection_command) {
        std::memcpy(saved_ctrl, cpu->cop2_ctrl, sizeof saved_ctrl);
        hooked = g_psx_projection_command(cpu, command, charge) != 0;
    }

    if (projection && !(gte_fg_source_enabled() && !s_gte_replay_sandbox)) {
        // Nothing looks at the working record of a projection without frame-generation sources.
        project_on_arrays(cpu, command);
        if (hooked) std::memcpy(cpu->cop2_ctrl, saved_ctrl, sizeof saved_ctrl);
        if (charge) charge_command(cpu, PSX_GTE_LAT_M1[op]);
        return;
    }

    if (!projection && run_narrow_frame(cpu, op, command, Canonical)) {
        if (charge) charge_command(cpu, PSX_GTE_LAT_M1[op]);
        return;
    }

    GTEState s;
    unpack(cpu, s);
    s_nclip_last_zero_safe = 0;
    fn(s, command);
    if (g_pgxp_gte_scalars_live) pgxp_gte_op_end(op);

    if (projection && !s_gte_replay_sandbox && gte_fg_source_enabled()) {
        const u32 site = cpu->gpr[31] & 0x1FFFFFFFu;
        if (op == 0x01) {
            gte_fg_source_note(s.SXY2, site, s.V0, s);
        } else {
            gte_fg_source_note(s.SXY0, site, s.V0, s);
            gte_fg_source_note(s.SXY1, site, s.V1, s);
            gte_fg_source_note(s.SXY2, site, s.V2, s);
        }
    }

    write_back(cpu, s);
    if (hooked) std::memcpy(cpu->cop2_ctrl, saved_ctrl, sizeof saved_ctrl);
    if (charge) charge_command(cpu, PSX_GTE_LAT_M1[op]);
}

// A projection: without a hook or frame-generation sources straight on the arrays, as in the
// frame (the projection rewrites SXYP, IRGB and ORGB itself), otherwise through the frame.
[[gnu::noinline]] void run_projection(CPUState* cpu, u32 command, bool charge) {
    if (g_psx_projection_command || (gte_fg_source_enabled() && !s_gte_replay_sandbox)) {
        run_frame(cpu, command, charge);
        return;
    }
    project_on_arrays(cpu, command);
    if (charge) charge_command(cpu, PSX_GTE_LAT_M1[command & 0x3Fu]);
}

}  // namespace

namespace Halcyne::GTE {

void gte_mtc2(GTEState& s, u32 reg, u32 value) {
    switch (reg) {
        case 0: s.V0.x = lo16(value); s.V0.y = hi16(value); break;
        case 1: s.V0.z = lo16(value); break;
        case 2: s.V1.x = lo16(value); s.V1.y = hi16(value); break;
        case 3: s.V1.z = lo16(value); break;
        case 4: s.V2.x = lo16(value); s.V2.y = hi16(value); break;
        case 5: s.V2.z = lo16(value); break;
        case 6: s.RGBC = value; break;
        case 7: s.OTZ = static_cast<u16>(value); break;
        case 8: s.IR0 = lo16(value); break;
        case 9: s.IR1 = lo16(value); break;
        case 10: s.IR2 = lo16(value); break;
        case 11: s.IR3 = lo16(value); break;
        case 12: s.SXY0 = value; break;
        case 13: s.SXY1 = value; break;
        case 14: s.SXY2 = s.SXYP = value; break;
        case 15:
            s.SXY0 = s.SXY1;
            s.SXY1 = s.SXY2;
            s.SXY2 = s.SXYP = value;
            break;
        case 16: s.SZ0 = static_cast<u16>(value); break;
        case 17: s.SZ1 = static_cast<u16>(value); break;
        case 18: s.SZ2 = static_cast<u16>(value); break;
        case 19: s.SZ3 = static_cast<u16>(value); break;
        case 20: s.RGB0 = value; break;
        case 21: s.RGB1 = value; break;
        case 22: s.RGB2 = value; break;
        case 23: s.RES1 = value; break;
        case 24: s.MAC0 = static_cast<i32>(value); break;
        case 25: s.MAC1 = static_cast<i32>(value); break;
        case 26: s.MAC2 = static_cast<i32>(value); break;
        case 27: s.MAC3 = static_cast<i32>(value); break;
        case 28:
            s.IR1 = static_cast<i16>((value & 0x1F) << 7);
            s.IR2 = static_cast<i16>(((value >> 5) & 0x1F) << 7);
            s.IR3 = static_cast<i16>(((value >> 10) & 0x1F) << 7);
            break;
        case 30: s.LZCS = value; s.LZCR = leading_bit_count(value); break;
        default: break;  // ORGB, LZCR and out-of-range indices: read-only
    }
}

u32 gte_mfc2(const GTEState& s, u32 reg) {
    switch (reg) {
        case 0: return pack16(s.V0.x, s.V0.y);
        case 1: return sext16(static_cast<u16>(s.V0.z));
        case 2: return pack16(s.V1.x, s.V1.y);
        case 3: return sext16(static_cast<u16>(s.V1.z));
        case 4: return pack16(s.V2.x, s.V2.y);
        case 5: return sext16(static_cast<u16>(s.V2.z));
        case 6: return s.RGBC;
        case 7: return s.OTZ;
        case 8: return sext16(static_cast<u16>(s.IR0));
        case 9: return sext16(static_cast<u16>(s.IR1));
        case 10: return sext16(static_cast<u16>(s.IR2));
        case 11: return sext16(static_cast<u16>(s.IR3));
        case 12: return s.SXY0;
        case 13: return s.SXY1;
        case 14:
        case 15: return s.SXY2;
        case 16: return s.SZ0;
        case 17: return s.SZ1;
        case 18: return s.SZ2;
        case 19: return s.SZ3;
        case 20: return s.RGB0;
        case 21: return s.RGB1;
        case 22: return s.RGB2;
        case 23: return s.RES1;
        case 24: return static_cast<u32>(s.MAC0);
        case 25: return static_cast<u32>(s.MAC1);
        case 26: return static_cast<u32>(s.MAC2);
        case 27: return static_cast<u32>(s.MAC3);
        case 28:
        case 29: return packed_ir_color(s.IR1, s.IR2, s.IR3);
        case 30: return s.LZCS;
        case 31: return leading_bit_count(s.LZCS);
        default: return 0;
    }
}

namespace {
i16* matrix_entry(GTEState& s, u32 reg, bool high) {
    i16(*m)[3] = reg < 8 ? s.RT : reg < 16 ? s.LLM : s.LCM;
    const u32 i = (reg & 7) * 2 + (high ? 1 : 0);
    return &m[i / 3][i % 3];
}
i16 matrix_entry(const GTEState& s, u32 reg, bool high) {
    return *matrix_entry(const_cast<GTEState&>(s), reg, high);
}
bool is_matrix_reg(u32 reg) { return (reg & 7) <= 4 && reg < 21; }
}  // namespace

void gte_ctc2(GTEState& s, u32 reg, u32 value) {
    if (reg > 31) return;
    if (is_matrix_reg(reg)) {
        *matrix_entry(s, reg, false) = lo16(value);
        if ((reg & 7) != 4) *matrix_entry(s, reg, true) = hi16(value);
        return;
    }
    switch (reg) {
        case 5: case 6: case 7: s.TR[reg - 5] = static_cast<i32>(value); break;
        case 13: case 14: case 15: s.BK[reg - 13] = static_cast<i32>(value); break;
        case 21: case 22: case 23: s.FC[reg - 21] = static_cast<i32>(value); break;
        case 24: s.OFX = static_cast<i32>(value); break;
        case 25: s.OFY = static_cast<i32>(value); break;
        case 26: s.H = static_cast<u16>(value); break;
        case 27: s.DQA = lo16(value); break;
        case 28: s.DQB = static_cast<i32>(value); break;
        case 29: s.ZSF3 = lo16(value); break;
        case 30: s.ZSF4 = lo16(value); break;
        case 31: s.FLAG = canonical_flag(value); break;
        default: break;
    }
}

u32 gte_cfc2(const GTEState& s, u32 reg) {
    if (reg > 31) return 0;
    if (is_matrix_reg(reg)) {
        const i16 lo = matrix_entry(s, reg, false);
        if ((reg & 7) == 4) return sext16(static_cast<u16>(lo));
        return pack16(lo, matrix_entry(s, reg, true));
    }
    switch (reg) {
        case 5: case 6: case 7: return static_cast<u32>(s.TR[reg - 5]);
        case 13: case 14: case 15: return static_cast<u32>(s.BK[reg - 13]);
        case 21: case 22: case 23: return static_cast<u32>(s.FC[reg - 21]);
        case 24: return static_cast<u32>(s.OFX);
        case 25: return static_cast<u32>(s.OFY);
        case 26: return sext16(s.H);
        case 27: return sext16(static_cast<u16>(s.DQA));
        case 28: return static_cast<u32>(s.DQB);
        case 29: return sext16(static_cast<u16>(s.ZSF3));
        case 30: return sext16(static_cast<u16>(s.ZSF4));
        case 31: return s.FLAG;
        default: return 0;
    }
}

}  // namespace Halcyne::GTE

// ---- Entry points of the generated-code contract ----

namespace {
// The projections first (they leave on a call of their own before anything else is set up), then
// the commands on the arrays, then the frame.
template <bool Canonical>
[[gnu::always_inline]] inline void execute(CPUState* cpu, u32 command, bool charge) {
    const u32 op = command & 0x3Fu;
    if (op == 0x01 || op == 0x30) return run_projection(cpu, command, charge);
    if (!run_direct<Canonical>(cpu, command, charge)) run_frame<Canonical>(cpu, command, charge);
}
}  // namespace

void gte_execute(CPUState* cpu, u32 command) { execute<false>(cpu, command, true); }
void gte_execute_canonical(CPUState* cpu, u32 command) { execute<true>(cpu, command, true); }
void psx_hle_gte_execute(CPUState* cpu, u32 command) { execute<false>(cpu, command, false); }

u32 gte_read_data(CPUState* cpu, u32 reg) {
    reg &= 0xFFu;
    if (reg > 31) return 0;
    const u32* d = cpu->cop2_data;
    if (kDataSext & (1u << reg)) return sext16(d[reg]);
    if (kDataZext & (1u << reg)) return d[reg] & 0xFFFFu;
    switch (reg) {
        case kDataSXYP: return d[kDataSXY2];
        case kDataIRGB:
        case kDataORGB: return packed_ir_of(d);
        case kDataLZCR: return leading_bit_count(d[kDataLZCS]);
        default: return d[reg];
    }
}

u32 gte_read_ctrl(CPUState* cpu, u32 reg) {
    reg &= 0xFFu;
    if (reg > 31) return 0;
    const u32 v = cpu->cop2_ctrl[reg];
    return (kCtrlSext & (1u << reg)) ? sext16(v) : v;
}

namespace {

// The register's own store and its side effects, on canonical words (reg at most 31).
[[gnu::always_inline]] inline void store_data(CPUState* cpu, u32 reg, u32 value) {
    u32* d = cpu->cop2_data;
    if (kDataSext & (1u << reg)) {
        d[reg] = sext16(value);
        if (reg >= kDataIR1) d[kDataIRGB] = d[kDataORGB] = packed_ir_of(d);
        return;
    }
    if (kDataZext & (1u << reg)) {
        d[reg] = value & 0xFFFFu;
        return;
    }
    switch (reg) {
        case 12:
        case 13:
            d[reg] = value;
            if (!s_gte_replay_sandbox) pgxp_gte_reg_written(reg, value);
            return;
        case kDataSXY2:
            d[kDataSXY2] = d[kDataSXYP] = value;
            if (!s_gte_replay_sandbox) pgxp_gte_reg_written(kDataSXY2, value);
            return;
        case kDataSXYP:
            d[12] = d[13];
            d[13] = d[kDataSXY2];
            d[kDataSXY2] = d[kDataSXYP] = value;
            if (!s_gte_replay_sandbox) pgxp_gte_reg_written(kDataSXYP, value);
            return;
        case kDataIRGB:
            d[9] = (value & 0x1Fu) << 7;
            d[10] = ((value >> 5) & 0x1Fu) << 7;
            d[11] = ((value >> 10) & 0x1Fu) << 7;
            d[kDataIRGB] = d[kDataORGB] = value & 0x7FFFu;
            return;
        case kDataORGB:
        case kDataLZCR:
            return;  // read-only: canonicalisation has already recomputed them
        case kDataLZCS:
            d[kDataLZCS] = value;
            d[kDataLZCR] = leading_bit_count(value);
            return;
        default:
            d[reg] = value;
            return;
    }
}

[[gnu::always_inline]] inline void store_ctrl(CPUState* cpu, u32 reg, u32 value) {
    if (kCtrlSext & (1u << reg))
        cpu->cop2_ctrl[reg] = sext16(value);
    else if (reg == kCtrlFLAG)
        cpu->cop2_ctrl[reg] = canonical_flag(value);
    else
        cpu->cop2_ctrl[reg] = value;
}

}  // namespace

void gte_write_data_canonical(CPUState* cpu, u32 reg, u32 value) {
    reg &= 0xFFu;
    if (reg > 31) return;
    s_nclip_last_zero_safe = 0;
    store_data(cpu, reg, value);
}

void gte_write_ctrl_canonical(CPUState* cpu, u32 reg, u32 value) {
    reg &= 0xFFu;
    if (reg > 31) return;
    s_nclip_last_zero_safe = 0;
    store_ctrl(cpu, reg, value);
}

void gte_write_data(CPUState* cpu, u32 reg, u32 value) {
    if ((reg & 0xFFu) > 31) return;
    canonicalize(cpu);
    gte_write_data_canonical(cpu, reg, value);
}

void gte_write_ctrl(CPUState* cpu, u32 reg, u32 value) {
    if ((reg & 0xFFu) > 31) return;
    canonicalize(cpu);
    gte_write_ctrl_canonical(cpu, reg, value);
}

void gte_canonicalize_cpu_state(CPUState* cpu) {
    canonicalize(cpu);
    gte_precision_timeline_invalidate();
}

void gte_precision_store_word(u32 address, u32 reg) {
    if (s_gte_replay_sandbox) return;
    if (reg >= 12 && reg <= 15) pgxp_store_gte_reg(address, reg);
}

int gte_replay_side_effects_begin() {
    if (s_gte_replay_sandbox) return 0;
    s_gte_replay_sandbox = 1;
    s_gte_replay_saved_caller_ra = s_gte_caller_ra;
    pgxp_suppress_begin();
    return 1;
}

void gte_replay_side_effects_end() {
    if (!s_gte_replay_sandbox) return;
    pgxp_suppress_end();
    s_gte_replay_sandbox = 0;
    s_gte_caller_ra = s_gte_replay_saved_caller_ra;
}

u64 gte_get_exec_count() { return 0; }
u64 gte_unknown_opcode_count() { return s_unknown_opcodes; }
