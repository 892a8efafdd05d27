// Widescreen geometry hooks: compares scaled by a half extent, the frustum side plane, half
// field-of-view angles, the aspect cone with its per-object hysteresis and queue guard, the
// branches after a GTE normal clip, and what the GTE projected each frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/ws_aspect_cone_math.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

// Answers guest cull tests and angle loads at configured instruction sites, so that objects beside
// the 4:3 picture survive when the view is wider. Setters fill fixed site tables; a site hook
// matches the physical pc, generally with the instruction word as well, computes a replacement
// result, and otherwise leaves the guest's answer alone. With a zero margin the hooks hand back
// the original value or branch. The aspect cone also remembers verdicts per object between frames.
// Separately, the GTE notes count projected vertices per frame and set the stamps declared in the
// engine header.
int ws_precise_nclip_cfg;
i32 ws_gte_frame = -1;
int ws_gte_count, ws_gte_prev_verts;
// Holds the value of s_frame_count once that frame has every stamp set; all ones is the "no such
// frame" value that sends the next note down the full path.
u64 ws_gte_counting_at = ~0ull;
u64 ws_angle_calls, ws_angle_43_identity;
i32 ws_angle_max_vanilla, ws_angle_max_widened;
u64 ws_aspect_cone_calls, ws_aspect_cone_43_identity, ws_aspect_cone_vanilla_keep,
    ws_aspect_cone_visible_keep, ws_aspect_cone_guard_keep, ws_aspect_cone_hysteresis_keep,
    ws_aspect_cone_outside_reject, ws_aspect_cone_queue_reject;
u32 ws_aspect_cone_queue_highwater[3];
int ws_aspect_cone_wide_latched;
int ws_gte_sxy_tracking;
u64 ws_nclip_rescues;

namespace {

constexpr u32 kPhys = 0x1FFFFFFFu;

// site is a physical address and expected the instruction word that must be there, so other code
// loaded at the same address is not touched. operand picks the side to scale: 0 is rs, 1 is rt.
struct WsCullScaleSite {
    u32 site, expected, operand;
    i32 half_extent;
};
WsCullScaleSite ws_cull_scale_sites[256];
int ws_cull_scale_n;

struct WsAngleSite {
    u32 site, expected;
};
WsAngleSite ws_angle_sites[256];
int ws_angle_n;

struct WsAspectConeSite {
    u32 site, expected;
    i32 cosine;
    u8 object_reg, x_reg, z_reg, y_reg, queue_guard;
    u64 calls, identity_43, vanilla_keep, visible_keep, guard_keep, hysteresis_keep, outside_reject,
        queue_reject;
};
WsAspectConeSite ws_aspect_cone_sites[256];
int ws_aspect_cone_n;
u32 ws_aspect_cone_forward_addr;
// Byte offsets from the forward address; the default 0, 2, 4 reads three consecutive signed
// halfwords.
i32 ws_aspect_cone_forward_offsets[3] = {0, 2, 4};
i32 ws_aspect_cone_object_type_offset, ws_aspect_cone_hysteresis_pixels, ws_aspect_cone_queue_reserve;
u32 ws_aspect_cone_queue_count_addrs[3];
i32 ws_aspect_cone_queue_capacities[3];
u32 ws_aspect_cone_queue_type_masks[3];

// Last verdict for one object at one site. obj 0 marks a free slot, so an object address of 0
// never finds its earlier entry and gets no hysteresis.
struct WsAspectConeState {
    u32 site, obj, frame;
    u8 kept;
};
WsAspectConeState ws_aspect_cone_state[512];

struct NclipSite {
    u32 site, word;
};
NclipSite ws_nclip_sites[256], ws_nclip_zero_sites[256];
// Parallel to ws_nclip_sites by index: non-zero selects the previous-sign query for that site.
u8 ws_nclip_previous[256];
int ws_nclip_site_count, ws_nclip_zero_site_count;

// One cell per projected screen position, x from -512 to 511 and y from -256 to 255. A cell holds
// the low 15 bits of the frame with bit 15 set; 0 means never written.
u16 ws_gte_sxy[1024 * 512];

i32 now() { return static_cast<i32>(frame_now()); }
i32 sext16(u32 v) { return static_cast<i16>(v & 0xFFFF); }

i32 clamp32(long long v) {
    return static_cast<i32>(std::clamp<long long>(v, -2147483648LL, 2147483647LL));
}

// Needs d > 0. Division truncates toward zero, so half of d is added away from zero first: 5/2
// gives 6/2 = 3 and -5/2 gives -6/2 = -3.
long long round_half_away(long long n, long long d) {
    const long long h = d / 2;
    return (n >= 0 ? n + h : n - h) / d;
}

void clear_cone_run_state() {
    std::memset(ws_aspect_cone_state, 0, sizeof ws_aspect_cone_state);
    ws_aspect_cone_wide_latched = 0;
}

// Finds or creates the entry for a site and object, probing eight slots from the hash and wrapping
// at 512. The result is a reference into the table, valid for the current decision only, since a
// later call may recycle the slot.
WsAspectConeState& cone_slot(u32 site, u32 obj) {
    const u32 h = (obj >> 2) * 0x9E3779B1u ^ (site >> 2) * 0x85EBCA77u;
    const u32 f = frame_now();
    WsAspectConeState* claim = nullptr;
    WsAspectConeState* oldest = nullptr;
    for (u32 i = 0; i < 8; ++i) {
        WsAspectConeState& s = ws_aspect_cone_state[(h + i) & 511];
        // A match anywhere in the eight slots wins over a free one seen earlier; claiming at once
        // would duplicate the entry and lose its kept flag.
        if (s.obj && s.site == site && s.obj == obj) {
            s.frame = f;
            return s;
        }
        // Unsigned subtraction keeps the age right when the frame counter wraps. An entry
        // untouched for more than 120 frames may be reused.
        if (!claim && (s.obj == 0 || f - s.frame > 120)) claim = &s;
        if (!oldest || s.frame < oldest->frame) oldest = &s;
    }
    WsAspectConeState& s = claim ? *claim : *oldest;
    // With nothing free or stale, the least recently used of the eight is evicted. kept starts at
    // 0, so a new object must first get inside the cone before hysteresis applies.
    s = WsAspectConeState{site, obj, f, 0};
    return s;
}

bool inside(i32 x, i32 z, i32 y, const i32 F[3], i32 cos, i32 extra) {
    return psx_ws_aspect_cone_contains(x, z, y, F[0], F[1], F[2], cos, extra) != 0;
}

// Whether an object that is only inside the widened cone still fits its object queue.
bool queue_allows(u32 obj) {
    if (!obj) return false;
    const u32 t = psx_read_byte(obj + static_cast<u32>(ws_aspect_cone_object_type_offset)) & 0xFF;
    // The type masks have 32 bits; a larger type belongs to no queue, and shifting by it would be
    // undefined.
    if (t > 31) return true;
    int q = 0;
    while (q < 3 && !(ws_aspect_cone_queue_type_masks[q] >> t & 1)) ++q;
    // No guard applies to a type that no mask names, nor below to a queue without a capacity or
    // count address.
    if (q == 3) return true;
    const i32 cap = ws_aspect_cone_queue_capacities[q];
    const u32 addr = ws_aspect_cone_queue_count_addrs[q];
    if (cap == 0 || addr == 0) return true;
    const i32 n = static_cast<i32>(psx_read_half(addr) & 0xFFFF);
    // The last reserve entries stay free for objects the guest keeps by itself. With capacity 64
    // and reserve 8, a count of 55 is accepted and 56 refused; a reserve as large as the capacity
    // refuses everything.
    return !(ws_aspect_cone_queue_reserve >= cap || n >= cap - ws_aspect_cone_queue_reserve);
}

// The GTE notes' world-3d stamp.
void note_world3d(i32 f) {
    if (ws_last_world3d_stamp == f) return;
    // The sustained stamp needs two consecutive qualifying frames, so a single busy frame moves
    // only the last stamp. It must be tested before the last stamp is overwritten.
    if (ws_last_world3d_stamp == f - 1) ws_sust_world3d_stamp = f;
    ws_last_world3d_stamp = f;
}

}  // namespace

// ---- Cull scale and frustum plane ----

void gpu_ws_set_cull_scale_sites(const u32* addresses, const u32* expected, const u32* half_extents,
                                 const u32* operands, int count) {
    // A missing required table or a negative count empties the site list; more than 256 entries
    // are cut off. operands may be null, which scales rs everywhere.
    const int n = addresses && expected && half_extents ? std::clamp(count, 0, 256) : 0;
    for (int i = 0; i < n; ++i)
        ws_cull_scale_sites[i] = {addresses[i] & kPhys, expected[i], operands && operands[i] ? 1u : 0u,
                                  static_cast<i32>(half_extents[i])};
    ws_cull_scale_n = n;
    ws_interp_note_sites(&ws_cull_scale_n, n);
}

// Widens a compared value by (E + f) / E. With E = 160 and f = 53, v = 100 becomes 100 * 213 / 160
// = 133. The product is 64-bit and the result saturates instead of wrapping.
i32 psx_ws_cull_scale(i32 v, i32 E) {
    const i32 f = psx_ws_x_margin_320();
    if (f <= 0 || E <= 0) return v;
    return clamp32(static_cast<long long>(v) * (E + f) / E);
}

// Returns 1 when the site matched, with the compare's result in out; 0 tells the caller to execute
// the instruction normally.
int psx_ws_cull_scale_site(u32 pc, u32 word, u32 rs, u32 rt, u32* out) {
    const u32 p = pc & kPhys;
    int i = 0;
    while (i < ws_cull_scale_n && !(ws_cull_scale_sites[i].site == p && ws_cull_scale_sites[i].expected == word))
        ++i;
    if (i == ws_cull_scale_n) return 0;
    const WsCullScaleSite& s = ws_cull_scale_sites[i];
    // rs and rt are local copies, so scaling through this reference leaves the guest registers
    // unchanged.
    u32& op = s.operand ? rt : rs;
    op = static_cast<u32>(psx_ws_cull_scale(static_cast<i32>(op), s.half_extent));
    // Function code 0x2A is SLT, a signed compare; other words are compared unsigned, as SLTU
    // does.
    if (out) *out = (word & 0x3F) == 0x2A ? static_cast<i32>(rs) < static_cast<i32>(rt) : rs < rt;
    return 1;
}

// Shrinks the x component of a side plane normal, which opens the frustum sideways. At 16:9 the
// factor is 4*9 / (3*16) = 0.75, so 4096 becomes 3072.
i32 psx_ws_plane_nx(i32 nx) {
    if (psx_ws_x_margin() <= 0) return nx;
    long long d = 3LL * ws_cfg_num, n = 4LL * ws_cfg_den * nx;
    // In split screen each half is widened from its own width, so the ratio comes from the display
    // instead. For width 320 at 16:9: half = 160, e = 427, g = 267, o = 426, and nx is scaled by
    // 160/426. An unsuitable display mode keeps the full-screen ratio.
    if (ws_local_split_active()) {
        GpuDisplayInfo di;
        gpu_get_display_info(&di);
        if (!di.depth24 && !di.disabled && di.width > 1 && di.height != 0 && di.width % 2 == 0) {
            const long long half = di.width / 2;
            const long long e = (static_cast<long long>(di.width) * ws_cfg_num * 3 + ws_cfg_den * 2LL) /
                                (ws_cfg_den * 4LL);
            const long long g = std::max(e, half) - half;
            // Rounds the widened width down to an even number, here 427 to 426.
            const long long o = (half + g) / 2 * 2;
            if (half < o && g > 1) {
                n = static_cast<long long>(nx) * half;
                d = o;
            }
        }
    }
    if (d <= 0) return nx;
    return clamp32(round_half_away(n, d));
}

// ---- Angles ----

void gpu_ws_set_angle_sites(const u32* addresses, const u32* expected, int count) {
    const int n = addresses && expected ? std::clamp(count, 0, 256) : 0;
    for (int i = 0; i < n; ++i) ws_angle_sites[i] = {addresses[i] & kPhys, expected[i]};
    ws_angle_n = n;
    ws_interp_note_sites(&ws_angle_n, n);
    ws_angle_calls = ws_angle_43_identity = 0;
    ws_angle_max_vanilla = ws_angle_max_widened = 0;
}

// Counts each call and, when widening, records the largest angle before and after. The maxima
// start at 0, so negative angles never show in them.
i32 psx_ws_angle_widen(i32 a) {
    ++ws_angle_calls;
    const i32 m = psx_ws_x_margin_320();
    if (m <= 0) {
        ++ws_angle_43_identity;
        return a;
    }
    const i32 w = psx_ws_widen_angle_q12(a, m);
    ws_angle_max_vanilla = std::max(ws_angle_max_vanilla, a);
    ws_angle_max_widened = std::max(ws_angle_max_widened, w);
    return w;
}

int psx_ws_angle_site(u32 pc, u32 word, i32* out) {
    const u32 p = pc & kPhys;
    int i = 0;
    while (i < ws_angle_n && !(ws_angle_sites[i].site == p && ws_angle_sites[i].expected == word)) ++i;
    if (i == ws_angle_n) return 0;
    // The angle is the instruction's own 16-bit immediate, sign-extended, not a register value.
    if (out) *out = psx_ws_angle_widen(sext16(word));
    return 1;
}

// ---- Aspect cone ----

void gpu_ws_set_aspect_cone(const GpuWsAspectConeSite* sites, int count, const GpuWsAspectCone* cone) {
    const int n = sites ? std::clamp(count, 0, 256) : 0;
    // Clearing the whole table also zeroes the counters held in each site.
    std::memset(ws_aspect_cone_sites, 0, sizeof ws_aspect_cone_sites);
    for (int i = 0; i < n; ++i) {
        const GpuWsAspectConeSite& s = sites[i];
        WsAspectConeSite& d = ws_aspect_cone_sites[i];
        d.site = s.address & kPhys;
        d.expected = s.expected;
        d.cosine = s.cosine_threshold;
        // Masking to 0..31 keeps the later gpr index within the general registers.
        d.object_reg = static_cast<u8>(s.object_reg & 31);
        d.x_reg = static_cast<u8>(s.x_reg & 31);
        d.z_reg = static_cast<u8>(s.z_reg & 31);
        d.y_reg = static_cast<u8>(s.y_reg & 31);
        d.queue_guard = s.queue_guard != 0;
    }
    ws_aspect_cone_n = n;
    ws_interp_note_sites(&ws_aspect_cone_n, n);
    const GpuWsAspectCone c = cone ? *cone : GpuWsAspectCone{0, {0, 2, 4}, 0, 0, 0, 0, 0, 0, 0, {}, {}, {}};
    ws_aspect_cone_forward_addr = c.forward_addr;
    for (int k = 0; k < 3; ++k) {
        ws_aspect_cone_forward_offsets[k] = static_cast<i32>(c.forward_offsets[k]);
        ws_aspect_cone_queue_count_addrs[k] = c.queue_count_addrs[k];
        ws_aspect_cone_queue_capacities[k] = static_cast<i32>(c.queue_capacities[k]);
        ws_aspect_cone_queue_type_masks[k] = c.queue_type_masks[k];
        ws_aspect_cone_queue_highwater[k] = 0;
    }
    ws_aspect_cone_object_type_offset = static_cast<i32>(c.object_type_offset);
    ws_aspect_cone_hysteresis_pixels = static_cast<i32>(c.hysteresis_pixels);
    ws_aspect_cone_queue_reserve = static_cast<i32>(c.queue_reserve);
    // Remembered verdicts belong to the old cone settings and must not feed hysteresis under the
    // new ones.
    clear_cone_run_state();
    ws_aspect_cone_calls = ws_aspect_cone_43_identity = ws_aspect_cone_vanilla_keep = 0;
    ws_aspect_cone_visible_keep = ws_aspect_cone_guard_keep = ws_aspect_cone_hysteresis_keep = 0;
    ws_aspect_cone_outside_reject = ws_aspect_cone_queue_reject = 0;
}

// Returns 0 to keep the object and 1 to reject it, the same sense as vanilla. Each counted call
// also bumps exactly one outcome counter, globally and per site, so the seven outcomes add up to
// calls.
int psx_ws_aspect_cone_result(u32 pc, int vanilla, u32 obj, i32 x, i32 z, i32 y) {
    const u32 p = pc & kPhys;
    int i = 0;
    while (i < ws_aspect_cone_n && ws_aspect_cone_sites[i].site != p) ++i;
    if (i == ws_aspect_cone_n) return vanilla;
    WsAspectConeSite& rec = ws_aspect_cone_sites[i];
    ++ws_aspect_cone_calls;
    ++rec.calls;
    const i32 m = psx_ws_x_margin_320();
    if (m <= 0) {
        ++ws_aspect_cone_43_identity;
        ++rec.identity_43;
        // The latch makes the return to 4:3 clear the table once instead of on every call, and
        // stops old verdicts from surviving into the next wide period.
        if (ws_aspect_cone_wide_latched) clear_cone_run_state();
        return vanilla;
    }
    ws_aspect_cone_wide_latched = 1;
    // Sampled before the verdict, so the high-water marks show the queue lengths the decisions
    // were made against.
    for (int q = 0; q < 3; ++q)
        if (const u32 a = ws_aspect_cone_queue_count_addrs[q])
            ws_aspect_cone_queue_highwater[q] = std::max(ws_aspect_cone_queue_highwater[q], psx_read_half(a) & 0xFFFF);
    WsAspectConeState& st = cone_slot(rec.site, obj);
    auto keep = [&](u64& global, u64& local) {
        ++global;
        ++local;
        st.kept = 1;
        return 0;
    };
    auto reject = [&](u64& global, u64& local) {
        ++global;
        ++local;
        st.kept = 0;
        return 1;
    };
    // What the guest keeps stays kept and skips the queue check: widening can only add objects.
    if (vanilla == 0) return keep(ws_aspect_cone_vanilla_keep, rec.vanilla_keep);
    const i32 g = ws_m320_of(ws_cull_guard_pixels);
    // Splits the margin into a visible part and an outer guard band. With m = 53 and g = 16, inner
    // is 37; a guard at least as large as the margin leaves 0.
    const i32 inner = g < m ? m - g : 0;
    const u32 fa = ws_aspect_cone_forward_addr;
    const i32 F[3] = {sext16(psx_read_half(fa + static_cast<u32>(ws_aspect_cone_forward_offsets[0]))),
                      sext16(psx_read_half(fa + static_cast<u32>(ws_aspect_cone_forward_offsets[1]))),
                      sext16(psx_read_half(fa + static_cast<u32>(ws_aspect_cone_forward_offsets[2])))};
    // Inside the visible part the object is kept even when its queue is nearly full; the queue
    // guard limits only the band beyond.
    if (inside(x, z, y, F, rec.cosine, inner)) return keep(ws_aspect_cone_visible_keep, rec.visible_keep);
    bool hysteresis = false;
    if (inside(x, z, y, F, rec.cosine, m)) {
        if (!rec.queue_guard) return keep(ws_aspect_cone_guard_keep, rec.guard_keep);
    } else {
        // Outside the full margin only an object kept by its last verdict gets the extra h, which
        // prevents flicker at the edge. Once rejected, it must come back within m.
        if (!st.kept) return reject(ws_aspect_cone_outside_reject, rec.outside_reject);
        const i32 h = ws_m320_of(ws_aspect_cone_hysteresis_pixels);
        if (!inside(x, z, y, F, rec.cosine, m + h)) return reject(ws_aspect_cone_outside_reject, rec.outside_reject);
        if (!rec.queue_guard) return keep(ws_aspect_cone_hysteresis_keep, rec.hysteresis_keep);
        hysteresis = true;
    }
    if (!queue_allows(obj)) return reject(ws_aspect_cone_queue_reject, rec.queue_reject);
    return hysteresis ? keep(ws_aspect_cone_hysteresis_keep, rec.hysteresis_keep)
                      : keep(ws_aspect_cone_guard_keep, rec.guard_keep);
}

// Matches the site and reads the operands from the registers it names; a word of 0 matches by
// address alone. It returns 1 on a match even with a null cpu or out, in which case out is not
// written.
int psx_ws_aspect_cone_site(const CPUState* cpu, u32 pc, u32 word, int vanilla, int* out) {
    const u32 p = pc & kPhys;
    int i = 0;
    while (i < ws_aspect_cone_n &&
           !(ws_aspect_cone_sites[i].site == p && (word == 0 || ws_aspect_cone_sites[i].expected == word)))
        ++i;
    if (i == ws_aspect_cone_n) return 0;
    if (out && cpu) {
        const WsAspectConeSite& s = ws_aspect_cone_sites[i];
        *out = psx_ws_aspect_cone_result(pc, vanilla, cpu->gpr[s.object_reg], sext16(cpu->gpr[s.x_reg]),
                                         sext16(cpu->gpr[s.z_reg]), sext16(cpu->gpr[s.y_reg]));
    }
    return 1;
}

// Writes 68 bytes: the address moved back to KSEG0, then eight 64-bit counters from offset 4. They
// are copied with memcpy because that offset is not aligned for u64.
int gpu_ws_get_aspect_cone_site_debug(u32 pc, void* out) {
    if (!out) return 0;
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_aspect_cone_n; ++i) {
        const WsAspectConeSite& s = ws_aspect_cone_sites[i];
        if (s.site != p) continue;
        const u32 head = s.site | 0x80000000u;
        const u64 c[8] = {s.calls,      s.identity_43,     s.vanilla_keep,   s.visible_keep,
                          s.guard_keep, s.hysteresis_keep, s.outside_reject, s.queue_reject};
        std::memcpy(out, &head, 4);
        std::memcpy(static_cast<u8*>(out) + 4, c, sizeof c);
        return 1;
    }
    return 0;
}

// ---- Normal clip ----

void gpu_ws_set_precise_nclip(int on) {
    ws_precise_nclip_cfg = on ? 1 : 0;
    gpu_pgxp_rederive_enable();
}

int gpu_ws_precise_nclip_enabled() {
    if (!ws_precise_nclip_cfg) return 0;
    return psx_ws_x_margin() > 0 ? 1 : 0;
}

// Returns whether the branch is taken, deciding again from the GTE's more precise sign where one
// is available. The zero table is searched first, and a match there ends the search.
int psx_ws_nclip_branch(u32 pc, u32 word, i32 v, int taken) {
    if (psx_ws_x_margin() <= 0 || !ws_precise_nclip_cfg) return taken;
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_nclip_zero_site_count; ++i) {
        if (ws_nclip_zero_sites[i].site != p || ws_nclip_zero_sites[i].word != word) continue;
        // These sites are BLEZ, which branches on an integer result of 0. When the finer result is
        // positive, returning 0 lets execution fall through.
        if (v == 0 && gte_nclip_zero_positive(0, pc)) {
            ++ws_nclip_rescues;
            return 0;
        }
        return taken;
    }
    int i = 0;
    while (i < ws_nclip_site_count && !(ws_nclip_sites[i].site == p && ws_nclip_sites[i].word == word)) ++i;
    if (i == ws_nclip_site_count) return taken;
    i32 s = 0;
    const int got = ws_nclip_previous[i] ? gte_nclip_native_wide_previous_sign(v, &s) : gte_nclip_native_wide_sign(v, &s);
    // Without a matching precise result the guest's own decision stands.
    if (!got) return taken;
    const u32 op = word >> 26;
    int r;
    // Repeats the branch's test on s: opcode 6 is BLEZ, 7 is BGTZ, and opcode 1 uses bit 16 to
    // tell BGEZ from BLTZ. The setter has already refused other forms.
    if (op == 6) r = s < 1;
    else if (op == 7) r = s >= 1;
    else r = (word >> 16 & 1) ? s >= 0 : s < 0;
    // Counts changed decisions in either direction, not only branches that are now skipped.
    if (r != (taken != 0)) ++ws_nclip_rescues;
    return r;
}

namespace {

// The tables come from trusted configuration only: a bad one is a broken caller and stops the
// program, after saying what was wrong.
void nclip_check_input(const char* what, const u32* addresses, const u32* words, int count) {
    // Null tables are accepted with a count of 0, which is how a caller empties the list.
    if (count < 0 || count > 256 || (count > 0 && (!addresses || !words))) {
        std::fprintf(stderr, "halcyne: %s: %d site(s) (at most 256, with addresses and words)\n", what, count);
        std::abort();
    }
}

bool nclip_branch_form(u32 w) {
    const u32 op = w >> 26, rt = (w >> 16) & 31;
    // For opcode 1, rt above 1 would include the linking forms BLTZAL and BGEZAL, which also write
    // a return address.
    return (op == 1 && rt <= 1) || ((op == 6 || op == 7) && rt == 0);
}

}  // namespace

int psx_mod_set_native_wide_nclip_zero_sites(const u32* addresses, const u32* words, int count) {
    nclip_check_input("native-wide nclip zero sites", addresses, words, count);
    for (int i = 0; i < count; ++i) {
        const u32 w = words[i];
        // Demands an aligned address and a BLEZ with a register other than r0, since BLEZ on r0 is
        // always taken. All entries are checked before any is stored.
        if ((addresses[i] & 3) || (w >> 26) != 6 || ((w >> 21) & 31) == 0 || ((w >> 16) & 31) != 0) {
            std::fprintf(stderr, "halcyne: native-wide nclip zero site %08x: %08x is not a BLEZ on a register\n",
                         addresses[i], w);
            std::abort();
        }
    }
    for (int i = 0; i < count; ++i) ws_nclip_zero_sites[i] = {addresses[i] & kPhys, words[i]};
    ws_nclip_zero_site_count = count;
    ws_interp_note_sites(&ws_nclip_zero_site_count, count);
    return 1;
}

int psx_mod_set_native_wide_nclip_sites(const u32* addresses, const u32* words, int count) {
    nclip_check_input("native-wide nclip sites", addresses, words, count);
    for (int i = 0; i < count; ++i)
        if (!nclip_branch_form(words[i])) {
            std::fprintf(stderr, "halcyne: native-wide nclip site %08x: %08x is not BLTZ, BGEZ, BLEZ or BGTZ\n",
                         addresses[i], words[i]);
            std::abort();
        }
    for (int i = 0; i < count; ++i) ws_nclip_sites[i] = {addresses[i] & kPhys, words[i]};
    // The flags go by table index, so they are void once the table changes. Previous sites must
    // therefore be marked after this call.
    std::memset(ws_nclip_previous, 0, sizeof ws_nclip_previous);
    ws_nclip_site_count = count;
    ws_interp_note_sites(&ws_nclip_site_count, count);
    ws_nclip_rescues = 0;
    return 1;
}

// Flags an already installed site and returns the whole flag array, not the one entry. An unknown
// site aborts the program.
const u8* psx_mod_set_native_wide_nclip_previous_site(u32 address, u32 word) {
    const u32 p = address & kPhys;
    for (int i = 0; i < ws_nclip_site_count; ++i)
        if (ws_nclip_sites[i].site == p && ws_nclip_sites[i].word == word) {
            ws_nclip_previous[i] = 1;
            return ws_nclip_previous;
        }
    std::fprintf(stderr, "halcyne: native-wide nclip previous site %08x: no such site\n", address);
    std::abort();
}

u64 gpu_ws_native_wide_nclip_rescues() { return ws_nclip_rescues; }

// ---- GTE notes ----

void gpu_ws_set_gte_game_mode(int on) {
    ws_gte_game_mode_cfg = on ? 1 : 0;
    // Otherwise a frame already marked complete could miss the game-mode stamp.
    ws_gte_notes_changed();
}

void ws_gte_notes_changed() { ws_gte_counting_at = ~0ull; }

// Adds vertices to the frame's count and sets stamps as it passes thresholds: 3 for the GTE stamp
// in game mode, 48 for world 3-D, 512 for world scale. A frame of 300 vertices thus sets the world
// 3-D stamp but not the scale.
void psx_ws_note_gte_project_stamps(int vertices) {
    const i32 f = now();
    if (ws_gte_frame != f) {
        // Only a directly preceding frame supplies the previous count; after a gap it is 0.
        ws_gte_prev_verts = ws_gte_frame + 1 == f ? ws_gte_count : 0;
        ws_gte_frame = f;
        ws_gte_count = 0;
    }
    ws_gte_count += vertices;
    if (ws_gte_count >= 512) {
        if (ws_world_scale[0] != f) {
            // Index 0 is the last frame at this scale, index 1 the last one whose predecessor also
            // reached it.
            if (ws_world_scale[0] == f - 1) ws_world_scale[1] = f;
            ws_world_scale[0] = f;
        }
        if (ws_gte_game_mode_cfg) ws_last_gte_stamp = f;
        note_world3d(f);
        ws_gte_counting_at = s_frame_count;  // every stamp of the frame is set
        return;
    }
    if (ws_gte_game_mode_cfg) {
        // Leaving here cannot skip the world 3-D stamp, whose threshold is higher.
        if (ws_gte_count <= 2) return;
        ws_last_gte_stamp = f;
    }
    if (ws_gte_count < 48) return;
    note_world3d(f);
}

int gpu_ws_set_gte_sxy_tracking(int on) {
    ws_gte_sxy_tracking = on ? 1 : 0;
    return ws_gte_sxy_tracking;
}

void gpu_ws_note_gte_sxy(int x, int y) {
    // Nothing is recorded while the horizontal scale is 1:1, nor below when a native 4:3 picture
    // is in effect.
    if (!ws_gte_sxy_tracking || ws_xnum == ws_xden) return;
    if (ws_mode != 0 && (ws_native_predicate_true() || gpu_ws_present_native_43())) return;
    // Position 160, 120 lands in row 376, column 672; coordinates outside the grid wrap around.
    // Bit 15 keeps the stamp non-zero even when the frame's low bits are all 0.
    ws_gte_sxy[((y + 256) & 511) * 1024 + ((x + 512) & 1023)] = static_cast<u16>(frame_now() | 0x8000);
}

int gpu_ws_gte_sxy_recent(int x, int y) {
    if (!ws_gte_sxy_tracking) return 0;
    const u16 e = ws_gte_sxy[((y + 256) & 511) * 1024 + ((x + 512) & 1023)];
    // The mask drops the marker bit and the upper frame bits. Frame 0x12345 is stored as 0xA345;
    // at frame 0x1234A the difference 0x8005 masks to 5, which counts as recent.
    return e != 0 && ((frame_now() - e) & 0x7FFF) <= 8 ? 1 : 0;
}

void ws_gte_notes_reset() {
    ws_gte_notes_changed();
    // Places the stamps 1000 frames back so that short "within N frames" tests fail. Zero would
    // look recent near the start of the frame counter.
    const i32 old = now() - 1000;
    ws_gte_frame = -1;
    ws_gte_count = ws_gte_prev_verts = 0;
    ws_last_gte_stamp = old;
    ws_last_world3d_stamp = ws_sust_world3d_stamp = ws_world_scale[0] = ws_world_scale[1] = old;
}
