// Draw-distance clamp sites, kept sorted by physical address for a binary search per query.
#include "runtime/cpu/draw_distance.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int k_max_sites = 256;
PsxDrawDistanceClampSite s_sites[k_max_sites];
int s_count = 0;

bool site_cmp(const PsxDrawDistanceClampSite& a, const PsxDrawDistanceClampSite& b) { return a.address < b.address; }

// The live word goes stale unless this runs after each change to the switch or the site count;
// both setters below call it.
void update_live() { g_psx_draw_distance_clamp_live = (g_psx_draw_distance_clamp && s_count > 0) ? 1u : 0u; }
}  // namespace

u32 g_psx_draw_distance_clamp = 0;
u32 g_psx_draw_distance_clamp_live = 0;

int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* sites, int count) {
    // A null list or a negative count empties the table, which also turns the live word off.
    int keep = (!sites || count < 0) ? 0 : count;
    if (keep > k_max_sites) {
        std::fprintf(stderr, "halcyne: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", count,
                     k_max_sites);
        keep = k_max_sites;
    }
    for (int i = 0; i < keep; ++i) {
        s_sites[i] = sites[i];
        // Dropping the top three bits makes mirrored addresses compare equal: 0x80012340 and
        // 0xA0012340 are both kept as 0x00012340.
        s_sites[i].address &= 0x1FFFFFFFu;
    }
    s_count = keep;
    std::sort(s_sites, s_sites + s_count, site_cmp);
    update_live();
    return s_count;
}

int psx_draw_distance_clamp_site_count() { return s_count; }

const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(u32 address, u32 word) {
    const u32 p = address & 0x1FFFFFFFu;
    // Lower bound: lo ends on the first site not below p. With addresses 10, 20, 20 and p = 20 it
    // ends at 1, so the scan sees both.
    int lo = 0, hi = s_count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (s_sites[mid].address < p)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Several sites may share an address with different expected words.
    for (int i = lo; i < s_count && s_sites[i].address == p; ++i)
        if (s_sites[i].expected_word == word) return &s_sites[i];
    return nullptr;
}

int psx_mod_set_draw_distance_clamp(int on) {
    g_psx_draw_distance_clamp = on ? 1u : 0u;
    update_live();
    // Tells whether sites exist, not whether the switch is on.
    return s_count > 0 ? 1 : 0;
}

int psx_mod_draw_distance_clamp_enabled() { return static_cast<int>(g_psx_draw_distance_clamp); }
