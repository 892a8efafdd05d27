// Selectable instruction immediates: configured sites whose 16-bit immediate the interpreter
// swaps for one of the site's values, chosen per selector slot while plugins activate.
#include <algorithm>
#include <cstdio>

#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/config/game_config.h"

using namespace HalcyneV4::plugin_host;

namespace {

constexpr int k_max_sites = 4096;
constexpr int k_slots = 64;

// A selector indexes values directly, and 0 means the original word, so values[0] stays unused.
// Sixteen entries cover the selectors 0..15.
struct ImmediateSite {
    u32 address;  // physical
    u32 expected;
    u32 group;
    u32 count;
    u16 values[16];  // values[1..count]
};

// The first s_imm_site_count entries are sorted by address, which the binary search in
// immediate_patch depends on.
ImmediateSite s_imm_sites[k_max_sites];
int s_imm_site_count = 0;
u8 s_selector[k_slots];
u32 s_online = 0;
u32 s_activating = 0;
// Stays set until the next session begins or a reset, so one refused selector marks the whole
// session.
u32 s_rejected_online = 0;

bool imm_site_cmp(const ImmediateSite& a, const ImmediateSite& b) {
    return a.address != b.address ? a.address < b.address : a.expected < b.expected;
}

// Must run after a change to the sites or selectors: the live word is 1 only with at least one
// site and one nonzero selector.
void recompute_live() {
    bool any = false;
    for (u8 s : s_selector) any |= s != 0;
    g_psx_mod_immediate_live = any && s_imm_site_count > 0 ? 1u : 0u;
    update_machine_slots();
}

// The live word goes first, so the interpreter never patches with half-cleared selectors.
void clear_selectors() {
    g_psx_mod_immediate_live = 0;
    std::fill(std::begin(s_selector), std::end(s_selector), u8{0});
    update_machine_slots();
}

}  // namespace

int psx_mod_immediate_set_sites(const HalcyneV4::ModImmediateSite* sites, int count) {
    if (!sites || count < 0) count = 0;
    if (count > k_max_sites) {
        std::fprintf(stderr, "halcyne: [[mod_immediate.sites]] lists %d sites; keeping the first %d\n", count,
                     k_max_sites);
        count = k_max_sites;
    }
    // Switched off before the table is overwritten and re-sorted in place; recompute_live turns it
    // on again if a selector is still set.
    g_psx_mod_immediate_live = 0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const HalcyneV4::ModImmediateSite& in = sites[i];
        const size_t n = in.values.size();
        // The group later indexes s_selector without another check, so a group of 64 or more must
        // not get into the table. More than 15 values could not be selected.
        if (in.group >= k_slots || n < 1 || n > 15) continue;
        ImmediateSite& out = s_imm_sites[kept++];
        out = ImmediateSite{};
        out.address = in.address & k_phys_mask;
        out.expected = in.expected;
        out.group = in.group;
        out.count = static_cast<u32>(n);
        for (size_t k = 0; k < n; ++k) out.values[k + 1] = in.values[k];
    }
    std::sort(s_imm_sites, s_imm_sites + kept, imm_site_cmp);
    s_imm_site_count = kept;
    recompute_live();
    return kept;
}

int psx_mod_immediate_site_count() { return s_imm_site_count; }

int psx_mod_immediate_select(int slot) { return slot >= 0 && slot < k_slots ? s_selector[slot] : 0; }
int psx_mod_immediate_selector(int slot) { return psx_mod_immediate_select(slot); }

int psx_mod_set_immediate_selector(u32 slot, u32 selector) {
    if (slot >= k_slots || selector > 15) return 0;
    if (!s_activating) return 0;
    // Zero is still accepted online, since it asks for no patch.
    if (s_online && selector != 0) {
        s_rejected_online = 1;
        return 0;
    }
    s_selector[slot] = static_cast<u8>(selector);
    recompute_live();
    // The selector is stored even when this returns 0 for want of sites; sites set later then take
    // effect at once.
    return s_imm_site_count > 0 ? 1 : 0;
}

void psx_mod_immediate_reset() {
    clear_selectors();
    s_online = s_activating = s_rejected_online = 0;
}

// Has to come before the activation window opens, because it clears the selectors and closes the
// window.
int psx_mod_immediate_begin_session(int online) {
    clear_selectors();
    s_activating = s_rejected_online = 0;
    s_online = online != 0 ? 1 : 0;
    return static_cast<int>(s_online);
}

void psx_mod_immediate_begin_activation() { s_activating = 1; }
void psx_mod_immediate_end_activation() { s_activating = 0; }
int psx_mod_immediate_session_valid() { return s_rejected_online ? 0 : 1; }

u32 HalcyneV4::plugin_host::immediate_patch(u32 address, u32 word) {
    const u32 a = address & k_phys_mask;
    const ImmediateSite* begin = s_imm_sites;
    const ImmediateSite* end = begin + s_imm_site_count;
    const ImmediateSite* it =
        std::lower_bound(begin, end, a, [](const ImmediateSite& s, u32 key) { return s.address < key; });
    // Several sites may share an address and differ in the expected word, so the walk goes on
    // until the address changes.
    for (; it != end && it->address == a; ++it) {
        if (it->expected != word) continue;
        const u32 s = s_selector[it->group];
        if (s == 0 || s > it->count) return word;
        // Keeps the opcode and registers: 0x24420005 with the value 0x2222 becomes 0x24422222.
        return (word & 0xFFFF0000u) | it->values[s];
    }
    return word;
}
