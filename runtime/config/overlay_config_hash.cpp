/*
 * Reduces the parts of a game configuration read below to one 32-bit value by feeding tags, counts
 * and numbers to a ConfigHash in a fixed sequence. Site lists are sorted on copies first, so
 * reordering them in the file normally leaves the value alone. Some sections are fed only when
 * their list has entries, while others always write their tag and a count, even of zero. The tags,
 * the sequence and these conditions all shape the result, so changing one of them changes what is
 * hashed for an unchanged configuration.
 */
#include "runtime/config/overlay_config_hash.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "runtime/config/config_values.h"

namespace HalcyneV4 {

using cfg::phys;

// Treats the list as a set: {8, 4, 8} feeds the count 2, then 4 and 8. The list is taken by value,
// so the sorting never reaches the caller's configuration.
void ConfigHash::words(std::string_view tag_text, std::vector<u32> list) {
    tag(tag_text);
    std::sort(list.begin(), list.end());
    // unique drops only neighbouring repeats, so it relies on the sort before it.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    word(static_cast<u32>(list.size()));
    for (u32 v : list) word(v);
}

namespace {

// A sorted copy: the configuration itself keeps the file's order.
template <typename T, typename Key>
std::vector<T> sorted_by(const std::vector<T>& list, Key key) {
    // The sort is stable, so entries with equal keys keep their file order. Where the key is the
    // address alone, two entries at one address are therefore fed in the order the file gives
    // them.
    std::vector<T> copy = list;
    std::stable_sort(copy.begin(), copy.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return copy;
}

template <typename T>
void count(ConfigHash& h, const std::vector<T>& list) {
    // Fed ahead of the entries, the length marks where a list ends, so its last words can't pass
    // for the start of what follows.
    h.word(static_cast<u32>(list.size()));
}

}  // namespace

// Only fields fed here influence the value; a setting left out can change without the result
// noticing.
u32 overlay_codegen_config_hash(const GameConfig& c) {
    const GameWidescreenConfig& ws = c.widescreen;
    const GameWidescreenConfig::Cull& cull = ws.cull;
    ConfigHash h;
    h.tag("halcyne-overlay-config-v1");
    h.words("sprite_tag_funcs", ws.sprite_tag_funcs);
    h.words("mod_function_entry_funcs", c.recompiler.mod_function_entry_funcs);

    // An empty list feeds nothing at all, not even its tag, so a configuration without such sites
    // hashes as if the section didn't exist.
    if (!cull.packed_x.empty()) {
        h.tag("cull_packed_x");
        count(h, cull.packed_x);
        // Both the sort key and the fed word go through phys, so two spellings of an address that
        // it maps to one value hash alike.
        for (const auto& s : sorted_by(cull.packed_x, [](const auto& s) { return phys(s.address); })) {
            h.word(phys(s.address));
            h.word(s.expected);
        }
    }
    if (!cull.masked_reject.empty()) {
        h.tag("cull_masked_reject");
        count(h, cull.masked_reject);
        for (const auto& s : sorted_by(cull.masked_reject, [](const auto& s) { return phys(s.address); })) {
            h.word(phys(s.address));
            h.word(s.expected);
            h.word(s.reject_mask);
        }
    }
    if (!c.recompiler.mod_instruction_sites.empty()) {
        h.words("mod_instruction_sites", c.recompiler.mod_instruction_sites);
    }
    const auto& mod_sites = c.mod_immediate.sites;
    if (!mod_sites.empty()) {
        h.tag("mod_immediate_sites");
        count(h, mod_sites);
        for (const auto& s :
             sorted_by(mod_sites, [](const auto& s) { return std::make_tuple(phys(s.address), s.expected); })) {
            h.word(phys(s.address));
            h.word(s.expected);
            h.word(s.group);
            // The values of a site are neither sorted nor stripped of repeats: {3, 1} and {1, 3}
            // feed different words. Their count keeps them apart from the next site.
            count(h, s.values);
            for (u16 v : s.values) h.word(v);
        }
    }

    h.words("cull_bias", cull.bias_sites);
    if (!cull.bias_lower_sites.empty()) h.words("cull_bias_lower", cull.bias_lower_sites);
    // These lists feed their tag and count even when empty, and they are fed in the order of this
    // table, so moving a row changes the hash.
    const std::pair<const char*, const std::vector<u32>*> always[] = {
        {"cull_range", &cull.range_sites},
        {"cull_a1", &cull.a1_sites},
        {"cull_screen_x", &cull.screen_x_sites},
        {"cull_slti", &cull.slti_sites},
        {"cull_slti_lower", &cull.slti_lower_sites},
        {"cull_bltz", &cull.bltz_sites},
        {"cull_negsub", &cull.negsub_sites},
        {"cull_vxrange", &cull.vxrange_sites},
        {"cull_depth", &cull.depth_sites},
        {"cull_plane_nx", &cull.plane_nx_sites},
        {"cull_xclip_load", &cull.xclip_load_sites},
        {"cull_nclip_keep", &cull.nclip_keep_sites},
        {"cull_nclip_exact", &cull.nclip_exact_sites},
        {"cull_branch_keep", &cull.branch_keep_sites},
        {"cull_w_imms", &cull.screen_w_imms},
        {"cull_h_imms", &cull.screen_h_imms},
        {"backdrop_x", &ws.backdrop.x_sites},
        {"backdrop_unsquash", &ws.backdrop.unsquash_funcs},
    };
    for (const auto& [tag, list] : always) h.words(tag, *list);
    if (!cull.bgez_sites.empty()) h.words("cull_bgez", cull.bgez_sites);
    if (!cull.clip_edge_x_load_sites.empty()) {
        h.words("cull_clip_edge_x_load", cull.clip_edge_x_load_sites);
        // The width the loads are widened against, as the engine will settle it.
        u32 width = 320;
        // An explicit width wins, then the first entry of `screen_w_imms`, then 320. The file's
        // order of that list matters here although its own section is sorted: {384, 320} gives
        // 384, and {320, 384} gives 320.
        if (cull.clip_edge_width != 0) {
            width = cull.clip_edge_width;
        } else if (!cull.screen_w_imms.empty()) {
            width = cull.screen_w_imms.front();
        }
        h.word(width);
    }
    if (!c.netplay.local_viewport_width_sites.empty()) {
        h.words("local_viewport_width", c.netplay.local_viewport_width_sites);
    }

    // A fixed number of words follows, so no count is needed, but their order must stay.
    h.tag("flags");
    h.flag(cull.auto_screen_x);
    h.flag(cull.auto_backdrop);
    h.word(ws.bg2d.init_func);
    h.word(cull.guard_pixels);
    h.word(cull.activation_guard_pixels);

    h.tag("signed_x_bounds");
    count(h, ws.signed_x_bound);
    // The key covers both fed fields, so entries that tie are identical and file order can't show.
    // Unlike the sections above, the address is fed as written, without phys.
    for (const auto& s :
         sorted_by(ws.signed_x_bound, [](const auto& s) { return std::make_tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
    }

    h.tag("cull_keep");
    count(h, cull.keep);
    for (const auto& s :
         sorted_by(cull.keep, [](const auto& s) { return std::make_tuple(s.address, s.expected, s.result); })) {
        h.word(s.address);
        h.word(s.expected);
        h.word(s.result);
    }

    if (!cull.sxy.empty()) {
        h.tag("cull_sxy");
        count(h, cull.sxy);
        // The key reads the first fold address, so every entry must have at least one.
        for (const auto& s : sorted_by(cull.sxy, [](const auto& s) { return s.fold_addresses.front(); })) {
            h.word(s.kind);
            // `kind` is also the number of folds: it is fed first and tells how many triples
            // follow. The three fold lists must each hold at least that many elements.
            for (size_t i = 0; i < s.kind; ++i) {
                h.word(s.fold_addresses[i]);
                h.word(s.fold_expected[i]);
                h.word(s.vertex_regs[i]);
            }
            h.word(s.consumer_address);
            h.word(s.consumer_expected);
        }
    }
    if (!cull.scale.empty()) {
        h.tag("cull_scale");
        count(h, cull.scale);
        for (const auto& s : sorted_by(cull.scale, [](const auto& s) { return s.address; })) {
            h.word(s.address);
            h.word(s.expected);
            h.word(s.operand);
            h.word(s.half_extent);
        }
    }

    h.tag("cull_angle");
    count(h, cull.angle);
    for (const auto& s : sorted_by(cull.angle, [](const auto& s) { return std::make_tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
    }

    const auto& cone = cull.aspect_cone;
    h.tag("aspect_cone");
    count(h, cone.sites);
    for (const auto& s : sorted_by(cone.sites, [](const auto& s) { return std::make_tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
        h.word(static_cast<u32>(s.cosine_threshold));
        h.word(s.object_reg);
        h.word(s.x_reg);
        h.word(s.z_reg);
        h.word(s.y_reg);
        h.flag(s.queue_guard);
    }
    h.word(cone.forward_addr);
    // The usual offsets 0, 2, 4 feed nothing, so only a configuration with other offsets gets the
    // marker and its three words.
    if (cone.forward_offsets != std::array<u32, 3>{0, 2, 4}) {
        h.bytes("SIXA");  // marks a reordered forward vector
        for (u32 offset : cone.forward_offsets) h.word(offset);
    }
    for (u32 v : {cone.object_type_offset, cone.object_reg, cone.x_reg, cone.z_reg, cone.y_reg, cone.hysteresis_pixels,
                  cone.queue_reserve}) {
        h.word(v);
    }
    // These are fed by position and not sorted, so swapping two values within a triple changes the
    // hash.
    for (const auto* triple : {&cone.queue_count_addrs, &cone.queue_capacities, &cone.queue_type_masks}) {
        for (u32 v : *triple) h.word(v);
    }

    h.tag("instruction_patches");
    count(h, c.recompiler.patch);
    for (const auto& p : sorted_by(c.recompiler.patch, [](const auto& p) {
             return std::make_tuple(phys(p.address), p.expected, p.replacement);
         })) {
        h.word(phys(p.address));
        h.word(p.expected);
        h.word(p.replacement);
    }

    h.tag("load_charge_batch");
    h.flag(c.recompiler.load_charge_batch);
    // Sorted on a copy but not passed to `words`, which would drop repeats: {8, 4, 8} feeds the
    // count 3, then 4, 8, 8.
    std::vector<u32> batch = c.recompiler.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());  // repeats count here
    count(h, batch);
    for (u32 v : batch) h.word(v);
    return h.value();
}

}  // namespace HalcyneV4
