// Widescreen cull margin: how far the visible image reaches past the 4:3 screen on each side,
// the guest instruction sites whose screen-edge tests are widened by it, the hooks that give
// the widened outcomes, and the automatic detection of screen-cull code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"

// Turns the widescreen settings into one pixel margin, called M below, and applies it to the
// compares, additions and branches of guest code. Setters copy instruction addresses into
// file-level tables, some paired with the instruction word expected there, and pass the new count
// to ws_interp_note_sites; the query functions look a pc up in those tables. The hooks redo a
// guest operation with M, which psx_ws_x_margin works out anew from the current mode, display
// range and local-view state instead of caching it. With M at 0 the screen-edge tests fall back to
// their unwidened form. The last part scans instruction words for compares against screen widths
// and heights.
int ws_cull_guard_pixels, ws_activation_guard_pixels;
int ws_auto_cull_on_cfg;
int ws_clip_edge_width = 320;
int g_psx_ws_sxy_cull_n;

namespace {

constexpr int kSiteCap = 256;
// Drops the top three address bits, so the cached and uncached mirrors of one instruction compare
// equal: 0x80040010 and 0xA0040010 both become 0x00040010.
constexpr u32 kPhys = 0x1FFFFFFFu;

// The first n entries are masked with kPhys, sorted and free of duplicates. in_list depends on
// that order for its binary search, so fill a table through ws_explicit_store.
struct WsSiteTable {
    u32 a[kSiteCap];
    int n;
};

WsSiteTable ws_explicit_screen_x_sites, ws_explicit_bias_sites, ws_explicit_slti_sites,
    ws_explicit_range_sites, ws_explicit_bias_lower_sites, ws_explicit_slti_lower_sites,
    ws_explicit_negsub_sites, ws_explicit_vxrange_sites, ws_explicit_depth_sites,
    ws_explicit_plane_nx_sites, ws_explicit_xclip_load_sites, ws_explicit_bltz_sites,
    ws_explicit_bgez_sites, ws_explicit_branch_keep_sites, ws_explicit_clip_edge_x_load_sites;

// site is a masked address and expected the instruction word that must still be there. mask picks
// the bits of the tested value that may still reject once a margin applies.
struct MaskedReject {
    u32 site, expected, mask;
};
struct SiteWord {
    u32 site, expected;
};
// result is stored as 0 or 1, so it can stand in directly for the outcome of a compare.
struct CullKeep {
    u32 site, expected, result;
};
MaskedReject ws_masked_reject_sites[kSiteCap];
int ws_masked_reject_n;
SiteWord ws_packed_x_sites[kSiteCap];
int ws_packed_x_n;
CullKeep ws_cull_keep_sites[kSiteCap];
int ws_cull_keep_n;
u32 ws_signed_bound_addr[64], ws_signed_bound_expected[64];
int ws_signed_bound_n;
u32 ws_local_width_sites[16];
int ws_local_width_n;
GpuWsSxySite ws_sxy_cull_sites[64];

// Immediates that mark a compare as a screen-edge test. The first ws_cull_w_n and ws_cull_h_n
// entries are live; the rest of the eight slots are zero and must not be searched, or an immediate
// of 0 would match.
u32 ws_cull_w_imms[8] = {320, 321}, ws_cull_h_imms[8] = {224, 241};
int ws_cull_w_n = 2, ws_cull_h_n = 2;

// Replaces the whole list. A null pointer or negative count empties it, and the new count is
// reported on that path too, so the listener does not keep the old one.
int ws_explicit_store(WsSiteTable* list, const u32* values, int count, const char* name, bool warn) {
    if (count < 0 || !values) {
        list->n = 0;
        ws_interp_note_sites(list, 0);
        return 0;
    }
    if (count > kSiteCap) {
        if (warn)
            std::fprintf(stderr,
                         "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay "
                         "vanilla in interpreted code\n",
                         name, count, kSiteCap);
        // The cut is made before sorting, so the entries that survive are the first 256 in the
        // caller's order, not the 256 lowest addresses.
        count = kSiteCap;
    }
    u32 tmp[kSiteCap];
    for (int i = 0; i < count; ++i) tmp[i] = values[i] & kPhys;
    std::sort(tmp, tmp + count);
    // std::unique removes only adjacent repeats, so it has to follow the sort. Masking comes
    // earlier still, because two mirrors of one address become equal only after it.
    const int n = static_cast<int>(std::unique(tmp, tmp + count) - tmp);
    std::copy(tmp, tmp + n, list->a);
    list->n = n;
    ws_interp_note_sites(list, n);
    return n;
}

bool in_list(const WsSiteTable& t, u32 pc) { return std::binary_search(t.a, t.a + t.n, pc & kPhys); }

// Yields 0 for a null array and for a negative count, and cuts a count above cap without a
// message.
int clamp_count(int count, int cap, const void* p) { return p ? std::clamp(count, 0, cap) : 0; }

// Reads the low half as a signed 16-bit number, as MIPS does with compare and add immediates:
// 0xFFF6 gives -10.
i32 sext16(u32 v) { return static_cast<i16>(v & 0xFFFF); }

// Keeps the low 32 bits, so a sum worked out in 64 bits wraps as a guest register would, without
// signed overflow in the host arithmetic.
i32 low32(long long v) { return static_cast<i32>(static_cast<u32>(static_cast<unsigned long long>(v))); }

// Integer division truncates toward zero, so half the divisor is added with the sign of n: 5/2
// gives 3 and -5/2 gives -3. d must be positive.
long long round_half_away(long long n, long long d) {
    const long long h = d / 2;
    return (n >= 0 ? n + h : n - h) / d;
}

// M is 0 outside a local-view pass when margins apply only inside one.
bool local_view_blocked() { return ws_local_view_only && !ws_local_view_scope; }

}  // namespace

// ---- Setters ----

void gpu_ws_set_cull_guard_pixels(u32 pixels) { ws_cull_guard_pixels = static_cast<int>(std::min<u32>(pixels, 256)); }
void gpu_ws_set_activation_guard_pixels(u32 pixels) {
    ws_activation_guard_pixels = static_cast<int>(std::min<u32>(pixels, 256));
}

void gpu_ws_set_cull_screen_x_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_screen_x_sites, sites, count, "screen_x_sites", true);
}
void gpu_ws_set_slti_lower_cull_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_slti_lower_sites, sites, count, "slti_lower_sites", true);
}
void gpu_ws_set_negsub_cull_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_negsub_sites, sites, count, "negsub_sites", true);
}
void gpu_ws_set_vxrange_cull_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_vxrange_sites, sites, count, "vxrange_sites", true);
}
void gpu_ws_set_depth_cull_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_depth_sites, sites, count, "depth_sites", true);
}
void gpu_ws_set_plane_nx_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_plane_nx_sites, sites, count, "plane_nx_sites", true);
}
void gpu_ws_set_xclip_load_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_xclip_load_sites, sites, count, "xclip_load_sites", true);
}
void gpu_ws_set_explicit_cull_sites(const u32* bias, int bias_count, const u32* slti, int slti_count,
                                    const u32* range, int range_count) {
    ws_explicit_store(&ws_explicit_bias_sites, bias, bias_count, "bias_sites", true);
    ws_explicit_store(&ws_explicit_slti_sites, slti, slti_count, "slti_sites", true);
    ws_explicit_store(&ws_explicit_range_sites, range, range_count, "range_sites", true);
}
void gpu_ws_set_branch_cull_sites(const u32* bltz, int bltz_count, const u32* bgez, int bgez_count,
                                  const u32* keep, int keep_count) {
    ws_explicit_store(&ws_explicit_bltz_sites, bltz, bltz_count, "bltz_sites", true);
    ws_explicit_store(&ws_explicit_bgez_sites, bgez, bgez_count, "bgez_sites", true);
    ws_explicit_store(&ws_explicit_branch_keep_sites, keep, keep_count, "branch_keep_sites", true);
}
void gpu_ws_set_bias_lower_cull_sites(const u32* sites, int count) {
    ws_explicit_store(&ws_explicit_bias_lower_sites, sites, count, "bias_lower_sites", false);
}
void gpu_ws_set_clip_edge_x_load_sites(const u32* sites, int count, u32 width) {
    ws_explicit_store(&ws_explicit_clip_edge_x_load_sites, sites, count, "clip_edge_x_load_sites", true);
    // A width of 0 selects the default of 320; larger requests are capped at 1024.
    ws_clip_edge_width = width ? static_cast<int>(std::min<u32>(width, 1024)) : 320;
}

void gpu_ws_set_masked_reject_sites(const u32* addresses, const u32* expected, const u32* masks, int count) {
    // The configuration refuses more records than the table holds: more here is a broken caller.
    if (count > kSiteCap) {
        std::fprintf(stderr, "halcyne: invalid masked reject site count %d\n", count);
        std::abort();
    }
    // One missing array empties the table, since a record is usable only with all three parts.
    const int n = addresses && expected && masks ? std::max(count, 0) : 0;
    for (int i = 0; i < n; ++i) ws_masked_reject_sites[i] = {addresses[i] & kPhys, expected[i], masks[i]};
    ws_masked_reject_n = n;
    ws_interp_note_sites(&ws_masked_reject_n, n);
}
void gpu_ws_set_packed_x_sites(const u32* addresses, const u32* expected, int count) {
    const int n = expected ? clamp_count(count, kSiteCap, addresses) : 0;
    for (int i = 0; i < n; ++i) ws_packed_x_sites[i] = {addresses[i] & kPhys, expected[i]};
    ws_packed_x_n = n;
    ws_interp_note_sites(&ws_packed_x_n, n);
}
void gpu_ws_set_cull_keep_sites(const u32* addresses, const u32* expected, const u32* results, int count) {
    const int n = expected && results ? clamp_count(count, kSiteCap, addresses) : 0;
    // A result of 7 is stored as 1: the hook hands this value back as a compare outcome.
    for (int i = 0; i < n; ++i) ws_cull_keep_sites[i] = {addresses[i] & kPhys, expected[i], results[i] != 0};
    ws_cull_keep_n = n;
    ws_interp_note_sites(&ws_cull_keep_n, n);
}
void gpu_ws_set_signed_x_bound_sites(const u32* addresses, const u32* expected, int count) {
    const int n = expected ? clamp_count(count, 64, addresses) : 0;
    for (int i = 0; i < n; ++i) {
        ws_signed_bound_addr[i] = addresses[i] & kPhys;
        ws_signed_bound_expected[i] = expected[i];
    }
    ws_signed_bound_n = n;
    ws_interp_note_sites(&ws_signed_bound_n, n);
}
void gpu_ws_set_local_viewport_width_sites(const u32* sites, int count) {
    const int n = clamp_count(count, 16, sites);
    for (int i = 0; i < n; ++i) ws_local_width_sites[i] = sites[i] & kPhys;
    ws_local_width_n = n;
    ws_interp_note_sites(&ws_local_width_n, n);
}
void gpu_ws_set_sxy_cull_sites(const GpuWsSxySite* sites, int count) {
    int n = 0;
    for (int i = 0; sites && i < count && n < 64; ++i) {
        const GpuWsSxySite& s = sites[i];
        // kind is also the number of fold instructions in the record, so 3 and 4 are the values
        // the four-entry arrays can serve. A record with another kind is skipped and takes no
        // slot.
        if (s.kind != 3 && s.kind != 4) continue;
        GpuWsSxySite& d = ws_sxy_cull_sites[n++];
        d = s;
        for (int k = 0; k < 4; ++k) {
            d.fold_addresses[k] &= kPhys;
            // Register numbers are cut to five bits, which keeps them within the 32 guest
            // registers: 41 becomes 9.
            d.vertex_regs[k] &= 31;
        }
        d.consumer_address &= kPhys;
    }
    g_psx_ws_sxy_cull_n = n;
    ws_interp_note_sites(&g_psx_ws_sxy_cull_n, n);
}
// Unlike the site setters, a null or empty list here leaves the current values in place, so widths
// can be changed without touching heights. Entries past the eighth are dropped.
void gpu_ws_set_cull_imms(const u32* widths, int width_count, const u32* heights, int height_count) {
    if (widths && width_count > 0) {
        ws_cull_w_n = std::min(width_count, 8);
        std::copy(widths, widths + ws_cull_w_n, ws_cull_w_imms);
    }
    if (heights && height_count > 0) {
        ws_cull_h_n = std::min(height_count, 8);
        std::copy(heights, heights + ws_cull_h_n, ws_cull_h_imms);
    }
}
void gpu_ws_set_auto_hooks(int screen_x, int backdrop) {
    ws_auto_cull_on_cfg = screen_x ? 1 : 0;
    ws_auto_backdrop_on_cfg = backdrop ? 1 : 0;
    // The flag itself serves as the count, so the listener sees 1 for on and 0 for off.
    ws_interp_note_sites(&ws_auto_cull_on_cfg, ws_auto_cull_on_cfg);
    ws_interp_note_sites(&ws_auto_backdrop_on_cfg, ws_auto_backdrop_on_cfg);
}

// ---- Margins ----

int ws_cull_half_width() {
    int half = 0;
    // An active local view takes precedence over the display registers. A reported value below 64
    // falls back to 160, which also keeps tiny or zero sizes from collapsing the margin.
    if (ws_local_half(&half, nullptr)) return half < 64 ? 160 : half / 2;
    // Nominal widths and the video clocks per pixel that go with them, indexed by the horizontal
    // resolution bits; hres2 selects the 368 mode and overrides that index.
    static const u32 kBase[4] = {256, 320, 512, 640}, kDiv[4] = {10, 8, 5, 4};
    const u32 base = hres2 ? 368 : kBase[hres1 & 3], div = hres2 ? 7 : kDiv[hres1 & 3];
    // An empty or reversed range has no usable width. Leaving here also keeps the subtraction
    // below from going negative.
    if (h_display_x1 >= h_display_x2) return static_cast<int>(base / 2);
    // Converts clocks to pixels and rounds to the nearest multiple of four. A range of 2560 clocks
    // at 4 per pixel gives 640; 40 clocks give 10, which rounds to 12 and then falls back to 160
    // as too narrow.
    u32 w = ((h_display_x2 - h_display_x1) / div + 2) & ~3u;
    if (w == 0) return 160;
    w = std::min<u32>(w, 640);
    return w < 64 ? 160 : static_cast<int>(w / 2);
}

int psx_ws_x_margin() {
    // The order of these tests sets priority: the local-view block beats the override, and the
    // override beats both automatic forms. Guard pixels are added to the automatic forms but not
    // to an override.
    if (local_view_blocked()) return 0;
    if (ws_margin_override >= 0) return ws_margin_override;
    if (ws_mode == 2 && ws_wider_than_43()) {
        int o = ws_nw_configured_offset();
        // With a manual view anchor or a camera address the configured offset counts twice, so 53
        // becomes 106 before the guard is added.
        if (ws_view_manual || ws_view_camera_addr) o *= 2;
        return o + ws_cull_guard_pixels;
    }
    if (ws_xnum == ws_xden) return 0;
    // A frame shown in native 4:3 has nothing beyond its edges, so it gets no margin and no guard
    // pixels either.
    if (ws_mode != 0 && (ws_native_predicate_true() || gpu_ws_present_native_43())) return 0;
    // Extra width per side, rounded to nearest. With a 3/4 squash and a half width of 160 this is
    // (1 * 160 + 1) / 3 = 53; with 320 it is (320 + 1) / 3 = 107.
    return ((ws_xden - ws_xnum) * ws_cull_half_width() + ws_xnum / 2) / ws_xnum + ws_cull_guard_pixels;
}

// Adds the activation guard on top of a positive margin. At zero the guard is left out, so setting
// one does not alter the unwidened tests: 53 with a guard of 16 gives 69.
int psx_ws_activation_margin() {
    const int m = psx_ws_x_margin();
    return m > 0 ? m + ws_activation_guard_pixels : 0;
}

// Rescales a margin in display pixels to a screen 320 wide, rounding to nearest. At a half width
// of 320, 107 becomes (107 * 160 + 160) / 320 = 54.
int ws_m320_of(int m) {
    const long long hw = ws_cull_half_width();
    if (hw == 160) return m;
    return static_cast<int>((static_cast<long long>(m) * 160 + hw / 2) / hw);
}

int psx_ws_x_margin_320() { return ws_m320_of(psx_ws_x_margin()); }

// ---- Site queries ----

int psx_ws_is_cull_screen_x_site(u32 pc) { return in_list(ws_explicit_screen_x_sites, pc); }
int psx_ws_is_cull_bias_site(u32 pc) { return in_list(ws_explicit_bias_sites, pc); }
int psx_ws_is_cull_slti_site(u32 pc) { return in_list(ws_explicit_slti_sites, pc); }
int psx_ws_is_cull_range_site(u32 pc) { return in_list(ws_explicit_range_sites, pc); }
int psx_ws_is_cull_bias_lower_site(u32 pc) { return in_list(ws_explicit_bias_lower_sites, pc); }
int psx_ws_is_cull_slti_lower_site(u32 pc) { return in_list(ws_explicit_slti_lower_sites, pc); }
int psx_ws_is_cull_negsub_site(u32 pc) { return in_list(ws_explicit_negsub_sites, pc); }
int psx_ws_is_cull_vxrange_site(u32 pc) { return in_list(ws_explicit_vxrange_sites, pc); }
int psx_ws_is_cull_depth_site(u32 pc) { return in_list(ws_explicit_depth_sites, pc); }
int psx_ws_is_cull_plane_nx_site(u32 pc) { return in_list(ws_explicit_plane_nx_sites, pc); }
int psx_ws_is_cull_xclip_load_site(u32 pc) { return in_list(ws_explicit_xclip_load_sites, pc); }
int psx_ws_is_cull_bltz_site(u32 pc) { return in_list(ws_explicit_bltz_sites, pc); }
int psx_ws_is_cull_bgez_site(u32 pc) { return in_list(ws_explicit_bgez_sites, pc); }
int psx_ws_is_cull_branch_keep_site(u32 pc) { return in_list(ws_explicit_branch_keep_sites, pc); }
int psx_ws_is_cull_clip_edge_x_load_site(u32 pc) { return in_list(ws_explicit_clip_edge_x_load_sites, pc); }

// Needs the instruction word as well as the address, so other code loaded at the same place does
// not match. The table keeps the caller's order, hence the linear search.
int psx_ws_is_signed_x_bound_site(u32 pc, u32 word) {
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_signed_bound_n; ++i)
        if (ws_signed_bound_addr[i] == p && ws_signed_bound_expected[i] == word) return 1;
    return 0;
}
int psx_ws_is_local_viewport_width_site(u32 pc) {
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_local_width_n; ++i)
        if (ws_local_width_sites[i] == p) return 1;
    return 0;
}
int psx_ws_clip_edge_width() { return ws_clip_edge_width; }
int psx_ws_auto_cull_on() { return ws_auto_cull_on_cfg; }
int psx_ws_is_cull_w_imm(u32 value) {
    for (int i = 0; i < ws_cull_w_n; ++i)
        if (ws_cull_w_imms[i] == value) return 1;
    return 0;
}

// ---- Hooks ----

int psx_ws_cull_bltz(i32 v) { return v < -psx_ws_x_margin(); }
// Exact complement of psx_ws_cull_bltz, so a left-edge test gives the same verdict in either
// branch form. At M = 53, -30 counts as inside.
int psx_ws_cull_bgez(i32 v) { return v >= -psx_ws_x_margin(); }
// For values with the pixel in the upper half, so M is scaled by 65536. The 64-bit product cannot
// overflow, and a negative margin is treated as 0.
int psx_ws_cull_bltz_hi(i32 v) {
    return static_cast<long long>(v) < -(static_cast<long long>(std::max(psx_ws_x_margin(), 0)) * 65536);
}
int psx_ws_cull_slti(i32 v, u32 imm) { return static_cast<long long>(v) < static_cast<long long>(imm) + psx_ws_x_margin(); }
// Moves a left bound outward, so M is subtracted. For an immediate of -16 and M = 53 the bound is
// -69, and -20 no longer counts as below it.
int psx_ws_cull_slti_lower(i32 v, u32 word) { return static_cast<long long>(v) < sext16(word) - psx_ws_x_margin(); }
// An unsigned compare tests 0 <= x < W in one step. Shifting x by M and widening the limit by 2M
// turns that into -M <= x < W + M: for x = -10, W = 320 and M = 53, 43 < 426 holds. A sum still
// below zero becomes a huge unsigned number and fails.
int psx_ws_cull_sltiu(i32 v, u32 imm) {
    const i32 m = psx_ws_x_margin();
    return static_cast<u32>(sext16(static_cast<u32>(v)) + m) < imm + 2 * static_cast<u32>(m);
}
// The sum is cut back to 16 bits before the compare, so a halfword -10 loaded without sign
// extension (0xFFF6) still wraps to 43 at M = 53.
int psx_ws_cull_vxrange(i32 v, u32 imm) {
    const i32 m = psx_ws_x_margin();
    return ((static_cast<u32>(v) + static_cast<u32>(m)) & 0xFFFF) < static_cast<u32>(sext16(imm) + 2 * m);
}
// Widens the limit by 2M but does not shift v. After psx_ws_cull_bias has added M to the
// coordinate, the two together accept M more pixels on both sides. Both must therefore use the
// same activation margin.
int psx_ws_cull_range(u32 v, u32 imm) {
    return v < static_cast<u32>(sext16(imm) + 2 * psx_ws_activation_margin());
}
i32 psx_ws_cull_bias(i32 rs, u32 imm) { return low32(static_cast<long long>(rs) + sext16(imm) + psx_ws_activation_margin()); }
i32 psx_ws_cull_bias_lower(i32 rs, u32 imm) {
    return low32(static_cast<long long>(rs) + sext16(imm) - psx_ws_activation_margin());
}
// Scales a depth limit by the configured aspect ratio relative to 4:3. The margin serves only as
// an on switch. For 16:9, 1000 becomes 16 * 1000 * 3 / 36, rounded to 1333.
int psx_ws_depth_bound(i32 imm) {
    const long long den4 = 4LL * ws_cfg_den;
    if (psx_ws_x_margin() <= 0 || den4 <= 0) return imm;
    return static_cast<int>(round_half_away(static_cast<long long>(ws_cfg_num) * imm * 3, den4));
}
// With a margin the low half of a is read as signed and accepted down to -4M, while the upper
// bound b stays unchanged. At M = 53 the value 0xFFF0 is -16, which passes the limit of -212; the
// plain unsigned compare would reject it as 65520.
int psx_ws_cull_sltu_band(u32 a, u32 b) {
    const i32 m = psx_ws_x_margin();
    if (m > 0) {
        const long long x = sext16(a);
        return -4LL * m <= x && x < static_cast<i32>(b);
    }
    return a < b;
}
// Treats a lui immediate as a signed pixel bound in the upper half and pushes it away from zero:
// at M = 53, 320 becomes 373 and -64 becomes -117. Zero has no side to move to and stays zero.
u32 psx_ws_cull_lui_hi(u32 imm) {
    const i32 m = psx_ws_x_margin();
    if (m <= 0) return imm << 16;
    const i32 d = sext16(imm);
    if (d > 0) return static_cast<u32>(d + m) << 16;
    if (d < 0) return static_cast<u32>(d - m) << 16;
    return 0;
}
i32 psx_ws_screen_x_bound(i32 v) {
    const i32 m = psx_ws_x_margin();
    return v < 0 ? v - m : v > 0 ? v + m : 0;
}
// Stretches the bound by (320 + 2M) / 320, with M first converted to 320-wide units. At M = 53,
// 320 in the upper half becomes 426. The product does not fit in 32 bits, so it is formed in 64.
u32 psx_ws_player_x_bound(u32 v) {
    const long long m = psx_ws_x_margin_320();
    if (m <= 0) return v;
    return static_cast<u32>(low32((320 + 2 * m) * static_cast<i32>(v) / 320));
}
i32 psx_ws_cull_negsub(i32 rt) { return low32(-static_cast<long long>(psx_ws_x_margin()) - rt); }
// The largest signed value replaces the bound, so a signed "beyond the bound" test cannot succeed
// while a margin applies.
u32 psx_ws_xclip_bound(u32 v) { return psx_ws_x_margin() > 0 ? 0x7FFFFFFFu : v; }
// Moves only the exact edge values 0 and W. Other coordinates belong to clips inside the screen
// and must keep their place.
i32 psx_ws_clip_edge_x(i32 v, i32 W) {
    const i32 m = psx_ws_x_margin();
    if (m <= 0) return v;
    return v == 0 ? -m : v == W ? W + m : v;
}
// One step of ANDing packed vertices together, where bit 15 is the sign of x and survives only if
// every vertex is left of zero. If b is within M of the edge the bit is cleared, and later ANDs
// cannot set it again. At M = 53, 0xFFFF & 0xFFF0 gives 0x7FF0, as b is at -16.
u32 psx_ws_cull_sxy_and(u32 a, u32 b) {
    u32 r = a & b;
    const i32 m = psx_ws_x_margin();
    if (m > 0 && (r & 0x8000) && sext16(b) >= -m) r &= ~0x8000u;
    return r;
}
int psx_ws_masked_reject_site(u32 pc, u32 word, u32 v, int taken) {
    // Without a margin the guest's own branch outcome stands, and the table is not searched.
    if (psx_ws_x_margin() <= 0) return taken;
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_masked_reject_n; ++i)
        if (ws_masked_reject_sites[i].site == p && ws_masked_reject_sites[i].expected == word)
            return (v & ws_masked_reject_sites[i].mask) != 0;
    return taken;
}
int psx_ws_masked_reject(u32 v, u32 mask) { return psx_ws_x_margin() > 0 ? (v & mask) != 0 : v != 0; }
// The return value tells whether the site and word match, and *out carries the compare result. A
// null out makes the call a pure lookup.
int psx_ws_cull_packed_x_site(u32 pc, u32 word, u32 a, u32 b, u32* out) {
    const u32 p = pc & kPhys;
    int i = 0;
    while (i < ws_packed_x_n && !(ws_packed_x_sites[i].site == p && ws_packed_x_sites[i].expected == word)) ++i;
    if (i == ws_packed_x_n) return 0;
    if (!out) return 1;
    const i32 m = psx_ws_x_margin();
    // Widening applies only when both operands hold nothing but an upper-half pixel and the bound
    // is at most 1024. Otherwise the plain unsigned compare below is used.
    if (m > 0 && ((a | b) & 0xFFFF) == 0 && b <= 0x0400FFFFu) {
        if (b == 0) {
            *out = 0;
        } else {
            // At M = 53 and a bound of 320, x = -16 gives 37 < 426 and passes, while x = -256
            // gives -203 and fails on the sign test.
            const long long lhs = static_cast<long long>(sext16(a >> 16)) + m;
            const long long rhs = static_cast<long long>(b >> 16) + 2LL * m;
            *out = lhs >= 0 && lhs < rhs;
        }
        return 1;
    }
    *out = a < b;
    return 1;
}
int psx_ws_cull_keep_site(u32 pc, u32 word, u32 vanilla, u32* out) {
    const u32 p = pc & kPhys;
    for (int i = 0; i < ws_cull_keep_n; ++i) {
        if (ws_cull_keep_sites[i].site != p || ws_cull_keep_sites[i].expected != word) continue;
        if (out) *out = psx_ws_x_margin() > 0 ? ws_cull_keep_sites[i].result : vanilla;
        return 1;
    }
    return 0;
}
int psx_ws_cull_keep_result(int vanilla, int forced) { return psx_ws_x_margin() > 0 ? forced != 0 : vanilla; }
// Suppresses the branch while a margin applies. BEQ is decided again from the register values,
// ignoring taken; other opcodes rely on the taken flag passed in.
int psx_ws_branch_keep(u32 word, int taken, u32 rs, u32 rt) {
    const i32 m = psx_ws_x_margin();
    if ((word >> 26) == 4) return rs == rt && m <= 0;  // BEQ
    return taken && m < 1;
}

// Scales a backdrop coordinate about the display centre: outward to the widened width in
// native-wide, inward by xnum/xden when the image is squashed. Rounding is to nearest, symmetric
// about the centre. With a 320-wide display at x 0 and a 3/4 squash, 0 becomes 160 - 120 = 40 and
// 320 becomes 280.
i32 psx_ws_backdrop_x(i32 v) {
    const long long c = ws_disp_x() + ws_disp_w() / 2;
    const long long r = v - c;
    if (ws_native_wide_active()) {
        const long long W = ws_disp_w(), Ww = W + 2LL * ws_nw_configured_offset(), h = W / 2;
        if (W <= 0) return v;
        return low32(c + (Ww * r + (r < 0 ? -h : h)) / W);
    }
    if (ws_xnum == ws_xden || (ws_mode != 0 && (ws_native_predicate_true() || gpu_ws_present_native_43())))
        return v;
    const long long h = ws_xden / 2;
    return low32(c + (ws_xnum * r + (r < 0 ? -h : h)) / ws_xden);
}

// Returns the vertex register for one fold instruction, or 0 when the site is not confirmed. The
// other folds of the record and the consumer are read back and compared, so a partly replaced
// sequence is left alone. A null reader confirms nothing.
u32 psx_ws_sxy_cull_vertex_reg(u32 pc, u32 word, WsWordReader read) {
    const u32 p = pc & kPhys;
    for (int s = 0; s < g_psx_ws_sxy_cull_n; ++s) {
        const GpuWsSxySite& site = ws_sxy_cull_sites[s];
        const int kind = static_cast<int>(site.kind);
        for (int k = 0; k < kind; ++k) {
            if (site.fold_addresses[k] != p || site.fold_expected[k] != word) continue;
            bool ok = read != nullptr;
            for (int j = 0; ok && j < kind; ++j)
                if (j != k && read(site.fold_addresses[j]) != site.fold_expected[j]) ok = false;
            if (ok && read(site.consumer_address) != site.consumer_expected) ok = false;
            if (ok) return site.vertex_regs[k];
            // Leaves this record but not the search, so a later record sharing the address can
            // still match.
            break;
        }
    }
    return 0;
}

// ---- Automatic screen-cull detection ----

namespace {

// Opcodes 10 and 11 are SLTI and SLTIU.
bool is_slti_u(u32 w) {
    const u32 op = w >> 26;
    return op == 10 || op == 11;
}
bool in_imms(const u32* imms, int n, u32 v) {
    for (int i = 0; i < n; ++i)
        if (imms[i] == v) return true;
    return false;
}
bool width_compare(u32 w) { return is_slti_u(w) && in_imms(ws_cull_w_imms, ws_cull_w_n, w & 0xFFFF); }

}  // namespace

// Reports a function only if it compares against both a known width and a known height, since one
// of those constants alone is weak evidence. An immediate present in both lists counts as a width.
int psx_ws_func_has_screen_cull(const u32* words, int count) {
    if (!words || count <= 0) return 0;
    bool w = false, h = false;
    for (int i = 0; i < count; ++i) {
        if (!is_slti_u(words[i])) continue;
        const u32 imm = words[i] & 0xFFFF;
        if (in_imms(ws_cull_w_imms, ws_cull_w_n, imm)) w = true;
        else if (in_imms(ws_cull_h_imms, ws_cull_h_n, imm)) h = true;
        if (w && h) return 1;
    }
    return 0;
}

// Decides whether the BLTZ at index i is a left-edge test by looking for a width compare near it.
// The mask checks the opcode and the rt field, which separates BLTZ from the other branches
// sharing that opcode. Reads stay below end.
int psx_ws_cull_bltz_at(const u32* words, int end, int i) {
    if (!words || i < 0 || i >= end || (words[i] & 0xFC1F0000u) != 0x04000000u) return 0;
    // Simple form: the compare sits directly after the branch, in its delay slot.
    if (i + 1 < end && width_compare(words[i + 1])) return 1;
    if (i == 0) return 0;
    const u32 addu = words[i - 1];
    const u32 rs = (words[i] >> 21) & 31;
    // Longer form: the branch tests a sum a + b. A subu of the same registers in the same order
    // must follow within four words, and a width compare within two words after it. This is the
    // pattern of testing both edges of an object from its position and extent.
    if ((addu & 0xFC00003Fu) != 0x21 || ((addu >> 11) & 31) != rs) return 0;
    const u32 a_rs = (addu >> 21) & 31, a_rt = (addu >> 16) & 31;
    for (int p = i + 1; p <= i + 4 && p < end; ++p) {
        const u32 w = words[p];
        if ((w & 0xFC00003Fu) != 0x23 || ((w >> 21) & 31) != a_rs || ((w >> 16) & 31) != a_rt) continue;
        for (int q = p + 1; q <= p + 2 && q < end; ++q)
            if (width_compare(words[q])) return 1;
    }
    return 0;
}
