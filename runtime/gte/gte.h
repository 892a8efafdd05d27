// The geometry coprocessor (GTE): working record, command frame, perspective transformation,
// the other commands and the normal-clip queries. The register-transfer and command entry
// points that generated code calls are declared in psx_cpu.h.
#pragma once

#include "psx_cpu.h"
#include "psx_render_pose.h"

namespace Halcyne::GTE {

struct GTEVector {
    i16 x, y, z;
};

// The unpacked coprocessor, one instance on the stack of each command frame.
struct GTEState {
    GTEVector V0, V1, V2;
    u32 SXY0, SXY1, SXY2, SXYP;
    u16 SZ0, SZ1, SZ2, SZ3;
    u32 RGBC, RGB0, RGB1, RGB2, RES1;
    i16 RT[3][3];  // rotation matrix, row-major
    i32 TR[3];
    i16 LLM[3][3];  // light matrix
    i32 BK[3];
    i16 LCM[3][3];  // light colour matrix
    i32 FC[3];
    i32 OFX, OFY;
    u16 H;
    i16 DQA;
    i32 DQB;
    i16 ZSF3, ZSF4;
    i16 IR0, IR1, IR2, IR3;
    i32 MAC0, MAC1, MAC2, MAC3;
    u16 OTZ;
    u32 LZCS, LZCR, FLAG;
    u8 spare[4];
};

// FLAG bits.
inline constexpr u32 FLAG_ERROR = 1u << 31;
inline constexpr u32 FLAG_ERROR_MASK = 0x7F87E000u;  // bits that raise the error summary
// `flag` with its error summary (bit 31) set when any of its error bits is.
inline constexpr u32 with_error_summary(u32 flag) { return (flag & FLAG_ERROR_MASK) ? flag | FLAG_ERROR : flag; }
inline constexpr u32 FLAG_MAC1_POS = 1u << 30;
inline constexpr u32 FLAG_MAC1_NEG = 1u << 27;
inline constexpr u32 FLAG_IR1 = 1u << 24;
inline constexpr u32 FLAG_COLOR_R = 1u << 21;
inline constexpr u32 FLAG_SZ3_OTZ = 1u << 18;
inline constexpr u32 FLAG_DIVIDE = 1u << 17;
inline constexpr u32 FLAG_MAC0_POS = 1u << 16;
inline constexpr u32 FLAG_MAC0_NEG = 1u << 15;
inline constexpr u32 FLAG_SX2 = 1u << 14;
inline constexpr u32 FLAG_SY2 = 1u << 13;
inline constexpr u32 FLAG_IR0 = 1u << 12;

// Packed 15-bit colour of IR1..IR3 (the IRGB/ORGB read value).
inline u32 packed_ir_color(i32 ir1, i32 ir2, i32 ir3) {
    // A positive IR below 0x80 gives 0 as well: the component is ir >> 7 clamped to 0..31.
    auto comp = [](i32 ir) -> u32 {
        const i32 c = ir >> 7;
        return static_cast<u32>(c < 0 ? 0 : c > 31 ? 31 : c);
    };
    return comp(ir1) | (comp(ir2) << 5) | (comp(ir3) << 10);
}
// Count of leading bits equal to the sign bit; 32 for 0 and -1.
inline u32 leading_bit_count(u32 lzcs) {
    const u32 v = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    return v == 0 ? 32u : static_cast<u32>(__builtin_clz(v));
}

// Register transfers on a working record (same rules as the CPUState entries).
void gte_mtc2(GTEState& s, u32 reg, u32 value);
u32 gte_mfc2(const GTEState& s, u32 reg);
void gte_ctc2(GTEState& s, u32 reg, u32 value);
u32 gte_cfc2(const GTEState& s, u32 reg);

// Commands on a bare record: FLAG cleared, computed, error summary set.
void gte_rtps(GTEState& s, u32 command);
void gte_rtpt(GTEState& s, u32 command);
void gte_nclip(GTEState& s, u32 command);
void gte_op(GTEState& s, u32 command);
void gte_dpcs(GTEState& s, u32 command);
void gte_intpl(GTEState& s, u32 command);
void gte_mvmva(GTEState& s, u32 command);
void gte_ncds(GTEState& s, u32 command);
void gte_cdp(GTEState& s, u32 command);
void gte_ncdt(GTEState& s, u32 command);
void gte_nccs(GTEState& s, u32 command);
void gte_cc(GTEState& s, u32 command);
void gte_ncs(GTEState& s, u32 command);
void gte_nct(GTEState& s, u32 command);
void gte_sqr(GTEState& s, u32 command);
void gte_dpcl(GTEState& s, u32 command);
void gte_dpct(GTEState& s, u32 command);
void gte_avsz3(GTEState& s, u32 command);
void gte_avsz4(GTEState& s, u32 command);
void gte_gpf(GTEState& s, u32 command);
void gte_gpl(GTEState& s, u32 command);
void gte_ncct(GTEState& s, u32 command);

// Steps shared by the lighting and colour commands (sf and lm come from the command word).
void light_transform(GTEState& s, u32 command, const GTEVector& v);
void light_color(GTEState& s, u32 command);
void color_multiply(GTEState& s, u32 command);
void depth_cue_from_mac(GTEState& s, u32 command, i64 a1, i64 a2, i64 a3);
void push_rgb_from_mac(GTEState& s);

}  // namespace Halcyne::GTE

// ---- Command frame ----
// The presentation layer's projection hook, g_psx_projection_command (psx_cpu.h), may replace
// control registers 0..7 for one RTPS or RTPT and answers non-zero when it did (they are restored
// after the command).

// gte_execute without the latency charge.
void psx_hle_gte_execute(CPUState* cpu, u32 command);
// Brings the coprocessor arrays into canonical form after a state load.
void gte_canonicalize_cpu_state(CPUState* cpu);
// Replay sandbox for a shadow execution of guest code: 1 when entered, 0 when already active.
int gte_replay_side_effects_begin();
void gte_replay_side_effects_end();
u64 gte_get_exec_count();
// Commands whose opcode the coprocessor does not know (they are ignored).
u64 gte_unknown_opcode_count();

// ---- Projection settings ----
void gte_set_fov_scale(i32 num, i32 den);
void gte_set_display_aspect(i32 num, i32 den);
void gte_ws_set_dome_expand(int on, i32 num, i32 den);
// The dome switch and the expansion ratio in force.
void gte_ws_get_dome_expand(int* on, i32* num, i32* den);
void gte_ws_configure_dome_sites(const u32 sites[], int count);
void gte_ws_set_far_threshold(i32 threshold);
i32 gte_ws_get_far_threshold();
void gte_ws_get_sz_stats(i32* min, i32* max, i32* count, i32* far);
void gte_ws_set_suppress(int on);
void gte_dome_probe(int on, i32 threshold);
int gte_dome_probe_dump(u32 sites[], i32 counts[], i32 values[], int max);
// 1 while the probe is armed; its depth threshold.
int gte_dome_probe_armed(i32* threshold);
// H as the projection uses it (field-of-view scale applied).
u32 gte_effective_h(u32 h);

// ---- Render pose (psx_render_pose.h) ----
// 1 when every field lies in its valid range: size at least 176, rotation entries within
// +-4096, translation within +-65536, projection and float_pose 0 or 1, the H divisor at most
// 65535 and positive scales when the projection is replaced (ignored otherwise), and a finite float pose (rotation
// magnitude at most 1.001, translation at most 65536) when it is present.
int gte_render_pose_valid(const gte_render_pose* pose);
void gte_render_pose_set(const gte_render_pose* pose);
void gte_render_pose_get(gte_render_pose* pose);
void gte_render_view_set(const i32 view[3]);
void gte_render_view_get(i32 view[3]);

// ---- Normal clip ----
// One slot of the per-function and per-site statistics tables.
struct GteNclipStatSlot {
    u32 key;  // 0 = empty
    u32 uses;
    u32 changed;
    u32 saturated;  // saturated or fallback
    u32 frame;
};

i32 gte_nclip_exact_sign(i32 native, u32 site);
int gte_nclip_zero_positive(i32 native, u32 site);
int gte_nclip_native_wide_sign(i32 native, i32* sign);
int gte_nclip_native_wide_previous_sign(i32 native, i32* sign);
void gte_nclip_exact_set_enabled(int on);
int gte_nclip_exact_enabled();
void gte_nclip_precise_stats(u64* hits, u64* fallbacks, u64* disagreements);
int gte_nclip_func_stats(GteNclipStatSlot records[], int max);
int gte_nclip_site_stats(GteNclipStatSlot records[], int max);
void gte_nclip_stats_reset();
u32 gte_nclip_site_dropped();
u32 gte_nclip_func_dropped();
// Drops the precise normal-clip memory (called when the geometry generation moves).
void gte_nclip_invalidate_precise();
