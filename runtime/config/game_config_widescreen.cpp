/*
 * Fills the widescreen part of a GameConfig from the `widescreen` table of the document and
 * refuses values that break its rules. Control starts in read_widescreen, which runs the plain
 * options first and then the cull, bg2d, backdrop and dome sub-tables that are present. The site
 * readers take an address with the MIPS instruction word expected there, test the form of that
 * word by its bit fields, and use a set of phys() addresses to refuse repeats. Values go straight
 * into the target structure as they are accepted, and a refusal is an exception, so a caller that
 * catches one holds a partly filled configuration.
 */
#include "runtime/config/game_config_widescreen.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "runtime/config/config_values.h"

namespace HalcyneV4 {

using namespace cfg;

namespace {

// MIPS I instruction fields.
constexpr u32 op_of(u32 w) { return w >> 26; }
constexpr u32 rs_of(u32 w) { return (w >> 21) & 31; }
constexpr u32 rt_of(u32 w) { return (w >> 16) & 31; }
constexpr u32 rd_of(u32 w) { return (w >> 11) & 31; }
constexpr u32 funct_of(u32 w) { return w & 63; }
// Zero-extended: an immediate of 0xFFFF comes back as 65535, not -1, so the range checks below
// also refuse negative immediates.
constexpr u32 imm_of(u32 w) { return w & 0xFFFF; }
// The low 11 bits hold shamt and funct together, so comparing them with a bare funct value such as
// 0x24 (AND) also demands a shamt of zero.
constexpr u32 shamt_funct_of(u32 w) { return w & 0x7FF; }

// Throws std::runtime_error with the formatted text. Nothing already stored in the configuration
// is rolled back.
template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> format, Args&&... args) {
    throw std::runtime_error(fmt::format(format, std::forward<Args>(args)...));
}

// Addresses and instruction words are written as strings in the document; `key` finds the value in
// its table and `field` is the full dotted name handed to parse_hex.
u32 hex(const toml::value& t, const char* key, const std::string& field) { return parse_hex(str(t, key), field); }

// The entries of an array-of-tables key, or none when the key is absent.
const toml::array& entries(const toml::value& t, const char* key) {
    // Static because the function returns a reference: an empty array local to the call would be
    // gone before the caller's loop starts.
    static const toml::array k_none;
    return has(t, key) ? toml::find(t, key).as_array() : k_none;
}

// An absent key leaves `out` alone, so the default set in the configuration structure stands.
void read_flag(const toml::value& t, const char* key, bool& out) {
    if (has(t, key)) out = boolean(t, key);
}

// An address list; the list is left as it is when the key is absent.
void read_hex_list(const toml::value& t, const char* key, const std::string& field, std::vector<u32>& out) {
    if (has(t, key)) hex_list(t, key, field, out);
}

// ---- [widescreen] options ----

void check_signed_bound_form(u32 w, const std::string& file) {
    // LUI passes with whatever registers and immediate it has; the tests below bind only the other
    // two opcodes. For example 0x24020140 has opcode 9, rs 0, rt 2 and immediate 0x140 (320) and
    // is accepted, while 0x24020000 fails on its zero immediate.
    const u32 op = op_of(w);
    if (op == 15) return;  // LUI
    if (op != 9 && op != 13) fail("{}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI", file);
    // With $zero as the source the instruction simply loads its immediate, so the immediate is the
    // whole bound and not an amount added to some register.
    if (rs_of(w) != 0) fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero", file);
    if (rt_of(w) == 0) fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero", file);
    if (imm_of(w) == 0) {
        fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge", file);
    }
}

void read_options(const toml::value& ws, const std::string& file, GameWidescreenConfig& w) {
    read_hex_list(ws, "sprite_tag_funcs", "widescreen.sprite_tag_funcs", w.sprite_tag_funcs);
    if (has(ws, "sprite_anchor_addr")) {
        w.sprite_anchor_addr = hex(ws, "sprite_anchor_addr", "widescreen.sprite_anchor_addr");
    }
    // Tests the values after reading, not the presence of the keys: an empty function list needs
    // no anchor, and an anchor address given as 0 counts as missing.
    if (!w.sprite_tag_funcs.empty() && w.sprite_anchor_addr == 0) {
        fail("{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr", file);
    }
    read_flag(ws, "hud_sprt_squash", w.hud_sprt_squash);
    read_flag(ws, "auto_ui_squash", w.auto_ui_squash);
    if (has(ws, "auto_ui_anchor")) {
        const std::string a = str(ws, "auto_ui_anchor");
        if (a != "edges" && a != "in_place") {
            fail("{}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"{}\"", file, a);
        }
        // Stored as a flag: true for "in_place", false for "edges". The check above has left no
        // third value that could fall into false.
        w.auto_ui_anchor = a == "in_place";
    }
    if (has(ws, "auto_ui_size")) {
        const std::string a = str(ws, "auto_ui_size");
        if (a != "original" && a != "proportional") {
            fail("{}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"{}\"", file, a);
        }
        w.auto_ui_size = a == "proportional";
    }
    read_flag(ws, "full_2d", w.full_2d);
    read_flag(ws, "gte_game_mode", w.gte_game_mode);
    read_flag(ws, "precise_nclip", w.precise_nclip);

    const bool has_state = has(ws, "gameplay_state_addr");
    // Unequal presence means that exactly one key of the pair was given; both or neither is fine.
    if (has_state != has(ws, "gameplay_state_values")) {
        fail("{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together", file);
    }
    if (has_state) {
        w.gameplay_state_addr = hex(ws, "gameplay_state_addr", "widescreen.gameplay_state_addr");
        hex_list(ws, "gameplay_state_values", "widescreen.gameplay_state_values", w.gameplay_state_values);
        // The pair check above looks only at the keys, so a list that is present but has no values
        // has to be caught here.
        if (w.gameplay_state_values.empty()) fail("{}: [widescreen] gameplay_state_values must not be empty", file);
    }

    read_flag(ws, "native_wide", w.native_wide);
    read_flag(ws, "nw_hud_corners", w.nw_hud_corners);
    const bool has_lo = has(ws, "nw_left_hud_packet_lo");
    if (has_lo != has(ws, "nw_left_hud_packet_hi")) {
        fail("{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together", file);
    }
    if (has_lo) {
        w.nw_left_hud_packet_lo = hex(ws, "nw_left_hud_packet_lo", "widescreen.nw_left_hud_packet_lo");
        w.nw_left_hud_packet_hi = hex(ws, "nw_left_hud_packet_hi", "widescreen.nw_left_hud_packet_hi");
        // Equal bounds are refused too, so a range taken from the document has lo strictly below
        // hi.
        if (w.nw_left_hud_packet_lo >= w.nw_left_hud_packet_hi) {
            fail("{}: [widescreen] nw_left_hud_packet range is empty or reversed", file);
        }
    }
    read_flag(ws, "nw_backdrop", w.nw_backdrop);
    read_flag(ws, "clear_reveal", w.clear_reveal);
    read_flag(ws, "nw_flat_backdrop", w.nw_flat_backdrop);
    read_flag(ws, "nw_phase_backdrop", w.nw_phase_backdrop);
    read_flag(ws, "nw_textured_edges", w.nw_textured_edges);
    if (has(ws, "nw_textured_edge_scale")) {
        const i64 scale = integer(ws, "nw_textured_edge_scale");
        // 0 is allowed beside the range 100 to 400. The test runs on the 64-bit value, so
        // 4294967396 is refused here and not cut down to 100 by the cast below.
        if (scale != 0 && (scale < 100 || scale > 400)) {
            fail("{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]", file);
        }
        w.nw_textured_edge_scale = static_cast<i32>(scale);
    }
    read_flag(ws, "nw_full_mirror", w.nw_full_mirror);

    // Holds phys() of the addresses, not the addresses as written, so two spellings that phys()
    // maps to the same place count as duplicates. The other site readers use their sets in the
    // same way.
    std::set<u32> seen;
    for (const toml::value& e : entries(ws, "signed_x_bound")) {
        WidescreenSignedBoundSite site;
        site.address = hex(e, "address", "widescreen.signed_x_bound.address");
        site.expected = hex(e, "expected", "widescreen.signed_x_bound.expected");
        check_signed_bound_form(site.expected, file);
        if (!seen.insert(phys(site.address)).second) {
            fail("{}: duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", file, site.address);
        }
        w.signed_x_bound.push_back(site);
    }

    read_flag(ws, "offer", w.offer);
    read_flag(ws, "offer_ultrawide", w.offer_ultrawide);
    read_flag(ws, "adaptive_view", w.adaptive_view);
}

// ---- [widescreen.cull] site tables ----

using Cull = GameWidescreenConfig::Cull;

// One row for a cull list that is nothing but addresses. Lists whose entries carry more than an
// address have readers of their own below.
struct CullList {
    const char* key;
    const char* field;
    // A pointer to member, so the table is tied to no particular Cull; read_cull applies it to the
    // one being filled.
    std::vector<u32> Cull::*member;
};

// read_cull walks this table, so a new plain list needs a Cull member and a row here. The members
// share one type, so the compiler will not notice a row whose key and member do not belong
// together.
const CullList k_cull_lists[] = {
    {"bias_sites", "widescreen.cull.bias_sites", &Cull::bias_sites},
    {"bias_lower_sites", "widescreen.cull.bias_lower_sites", &Cull::bias_lower_sites},
    {"range_sites", "widescreen.cull.range_sites", &Cull::range_sites},
    {"a1_sites", "widescreen.cull.a1_sites", &Cull::a1_sites},
    {"screen_x_sites", "widescreen.cull.screen_x_sites", &Cull::screen_x_sites},
    {"slti_sites", "widescreen.cull.slti_sites", &Cull::slti_sites},
    {"slti_lower_sites", "widescreen.cull.slti_lower_sites", &Cull::slti_lower_sites},
    {"bltz_sites", "widescreen.cull.bltz_sites", &Cull::bltz_sites},
    {"negsub_sites", "widescreen.cull.negsub_sites", &Cull::negsub_sites},
    {"vxrange_sites", "widescreen.cull.vxrange_sites", &Cull::vxrange_sites},
    {"depth_sites", "widescreen.cull.depth_sites", &Cull::depth_sites},
    {"plane_nx_sites", "widescreen.cull.plane_nx_sites", &Cull::plane_nx_sites},
    {"xclip_load_sites", "widescreen.cull.xclip_load_sites", &Cull::xclip_load_sites},
    {"nclip_keep_sites", "widescreen.cull.nclip_keep_sites", &Cull::nclip_keep_sites},
    {"nclip_exact_sites", "widescreen.cull.nclip_exact_sites", &Cull::nclip_exact_sites},
    {"branch_keep_sites", "widescreen.cull.branch_keep_sites", &Cull::branch_keep_sites},
    {"bgez_sites", "widescreen.cull.bgez_sites", &Cull::bgez_sites},
    {"clip_edge_x_load_sites", "widescreen.cull.clip_edge_x_load_sites", &Cull::clip_edge_x_load_sites},
};

// The limits are tested after the new site is appended, so exactly 256 (or 64) entries pass and
// the next one throws.
constexpr size_t k_max_masked_reject = 256;
constexpr size_t k_max_packed_x = 256;
constexpr size_t k_max_sxy = 64;

// Matches the register forms only, SLT (funct 42) and SLTU (funct 43). The immediate forms have
// opcodes 10 and 11, which read_keep tests separately.
bool is_set_less_than(u32 w) { return op_of(w) == 0 && (funct_of(w) == 42 || funct_of(w) == 43); }

void read_masked_reject(const toml::value& cull, std::vector<WidescreenMaskedRejectSite>& out) {
    std::set<u32> seen;
    for (const toml::value& e : entries(cull, "masked_reject")) {
        WidescreenMaskedRejectSite site;
        site.address = hex(e, "address", "widescreen.cull.masked_reject.address");
        site.expected = hex(e, "expected", "widescreen.cull.masked_reject.expected");
        site.reject_mask = hex(e, "reject_mask", "widescreen.cull.masked_reject.reject_mask");
        // REGIMM or BNE (opcode 1 or 5) against $zero: BLTZ reg or BNE reg,$zero.
        const bool ok = (site.expected & 0xEC000000u) == 0x04000000u && rt_of(site.expected) == 0 &&
                        site.address % 4 == 0 && rs_of(site.expected) != 0 && site.reject_mask != 0;
        // The mask 0xEC000000 ignores bit 28, the one bit in which opcodes 1 and 5 differ:
        // 0x04400003 (BLTZ of register 2) and 0x14400003 (BNE of register 2) both reduce to
        // 0x04000000. With opcode 1, rt is part of the operation and 0 selects BLTZ; with BNE it
        // is the $zero operand. An rs of 0 is refused because neither branch could then ever be
        // taken.
        if (!ok) fail("masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask");
        if (!seen.insert(phys(site.address)).second) fail("duplicate masked_reject address");
        out.push_back(site);
        if (out.size() > k_max_masked_reject) fail("masked_reject supports at most {} sites", k_max_masked_reject);
    }
}

void read_packed_x(const toml::value& cull, std::vector<WidescreenPackedXSite>& out) {
    std::set<u32> seen;
    for (const toml::value& e : entries(cull, "packed_x")) {
        WidescreenPackedXSite site;
        site.address = hex(e, "address", "widescreen.cull.packed_x.address");
        site.expected = hex(e, "expected", "widescreen.cull.packed_x.expected");
        const u32 w = site.expected;
        // 0x2B over the low 11 bits is SLTU with a zero shamt. For example 0x0043082B decodes to
        // rd 1, rs 2, rt 3 and passes; the same word ending in 0x2A would be SLT and is refused.
        const bool ok = site.address % 4 == 0 && op_of(w) == 0 && shamt_funct_of(w) == 0x2B && rs_of(w) != 0 &&
                        rt_of(w) != 0 && rd_of(w) != 0;
        if (!ok) fail("packed_x needs aligned SLTU rd,rs,rt with nonzero registers");
        if (!seen.insert(phys(site.address)).second) fail("duplicate packed_x address");
        out.push_back(site);
        if (out.size() > k_max_packed_x) fail("packed_x supports at most {} sites", k_max_packed_x);
    }
}

void read_keep(const toml::value& cull, const std::string& file, std::vector<WidescreenCullKeepSite>& out) {
    std::set<u32> seen;
    for (const toml::value& e : entries(cull, "keep")) {
        WidescreenCullKeepSite site;
        site.address = hex(e, "address", "widescreen.cull.keep.address");
        site.expected = hex(e, "expected", "widescreen.cull.keep.expected");
        // Kept in 32 bits like every integer of the file, then compared unsigned.
        const u32 result = static_cast<u32>(low32(integer(e, "result")));
        const u32 op = op_of(site.expected);
        if (op != 10 && op != 11 && !is_set_less_than(site.expected)) {
            fail("{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU", file);
        }
        // The unsigned comparison covers negative input as well: -1 has become 0xFFFFFFFF by now.
        if (result > 1) fail("{}: [[widescreen.cull.keep]] result must be 0 or 1", file);
        site.result = result;
        if (!seen.insert(phys(site.address)).second) {
            fail("{}: duplicate [[widescreen.cull.keep]] address 0x{:08X}", file, site.address);
        }
        out.push_back(site);
    }
}

void read_sxy(const toml::value& cull, const std::string& file, std::vector<WidescreenSxyCullSite>& out) {
    // Shared by the entries of the whole array: parse_sxy_cull_site adds its AND addresses and its
    // branch address, so no instruction can belong to two sites.
    std::set<u32> used;
    for (const toml::value& e : entries(cull, "sxy")) {
        out.push_back(parse_sxy_cull_site(e, file, used));
        if (out.size() > k_max_sxy) fail("{}: [[widescreen.cull.sxy]] supports at most {} sites", file, k_max_sxy);
    }
}

void read_scale(const toml::value& cull, const std::string& file, std::vector<WidescreenCullScaleSite>& out) {
    std::set<u32> seen;
    for (const toml::value& e : entries(cull, "scale")) {
        WidescreenCullScaleSite site;
        site.address = hex(e, "address", "widescreen.cull.scale.address");
        site.expected = hex(e, "expected", "widescreen.cull.scale.expected");
        const std::string operand = str(e, "operand");
        if (operand != "rs" && operand != "rt") fail("{}: [[widescreen.cull.scale]] operand must be rs or rt", file);
        // Stored as an index: 0 stands for rs and 1 for rt. Other spellings have been refused on
        // the line above.
        site.operand = operand == "rt" ? 1 : 0;
        const i64 half_extent = integer(e, "half_extent");
        if (half_extent < 1 || half_extent > 1024) {
            fail("{}: [[widescreen.cull.scale]] half_extent must be 1..1024", file);
        }
        site.half_extent = static_cast<u32>(half_extent);
        // Only register comparisons fit here, since in SLTI and SLTIU the rt field is the
        // destination and an operand of "rt" would name no input.
        if (!is_set_less_than(site.expected)) fail("{}: [[widescreen.cull.scale]] expected must be SLT/SLTU", file);
        if (!seen.insert(phys(site.address)).second) {
            fail("{}: duplicate [[widescreen.cull.scale]] address 0x{:08X}", file, site.address);
        }
        out.push_back(site);
    }
}

void read_angle(const toml::value& cull, const std::string& file, std::vector<WidescreenAngleSite>& out) {
    std::set<u32> seen;
    for (const toml::value& e : entries(cull, "angle")) {
        WidescreenAngleSite site;
        site.address = hex(e, "address", "widescreen.cull.angle.address");
        site.expected = hex(e, "expected", "widescreen.cull.angle.expected");
        const u32 w = site.expected;
        const u32 imm = imm_of(w);
        // Opcodes 8 and 9 with rs 0 load a constant, so the immediate is the angle value itself.
        // 0x24040200 gives 512 and passes; an immediate of 0xFFFF reads as 65535 and is refused.
        if ((op_of(w) != 8 && op_of(w) != 9) || rs_of(w) != 0 || imm < 1 || imm > 1023) {
            fail("{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]", file);
        }
        if (site.address % 4 != 0)
            fail("{}: cull-angle address 0x{:08X} is not instruction-aligned", file, site.address);
        if (!seen.insert(phys(site.address)).second) {
            fail("{}: duplicate cull-angle address 0x{:08X}", file, site.address);
        }
        out.push_back(site);
    }
}

// ---- [widescreen.cull.aspect_cone] ----

using AspectCone = Cull::AspectCone;

std::array<u32, 3> read_cone_hex_triple(const toml::value& cone, const char* key, const std::string& file) {
    // The key is required: toml::find throws when it is absent, before the count of values is
    // looked at.
    const toml::array& values = toml::find(cone, key).as_array();
    if (values.size() != 3) {
        fail("{}: [widescreen.cull.aspect_cone] {} must contain exactly three values", file, key);
    }
    const std::string field = std::string("widescreen.cull.aspect_cone.") + key;
    std::array<u32, 3> out{};
    for (size_t i = 0; i < 3; ++i) out[i] = parse_hex(values[i].as_string(), field);
    return out;
}

// The values as read; callers check their ranges before keeping the low 32 bits.
std::array<i64, 3> read_cone_int_triple(const toml::value& cone, const char* key, const std::string& file) {
    const toml::array& values = toml::find(cone, key).as_array();
    if (values.size() != 3) {
        fail("{}: [widescreen.cull.aspect_cone] {} must contain exactly three values", file, key);
    }
    std::array<i64, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        out[i] = values[i].as_integer();
        if (out[i] < 0) fail("{}: [widescreen.cull.aspect_cone] {} values must be non-negative", file, key);
    }
    return out;
}

u32 read_cone_register(const toml::value& site, const char* key, u32 fallback, const std::string& file) {
    // The fallback is the register of the enclosing aspect_cone table, which has passed the same 0
    // to 31 check before the sites are read.
    if (!has(site, key)) return fallback;
    const i64 reg = integer(site, key);
    if (reg < 0 || reg > 31) fail("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", file, key);
    return static_cast<u32>(reg);
}

// An optional integer that counts as absent unless it is an integer.
i64 optional_integer(const toml::value& t, const char* key) {
    // A value of another type gives 0 without an error, so a hysteresis_pixels written as the
    // string "8" has the same effect as leaving the key out.
    return has(t, key) && toml::find(t, key).is_integer() ? integer(t, key) : 0;
}

// Call this only after the object, x, z and y registers of `a` are stored, because a site that
// leaves one out inherits it from there.
void read_cone_sites(const toml::value& cone, const std::string& file, AspectCone& a) {
    std::set<u32> seen;
    for (const toml::value& e : toml::find(cone, "sites").as_array()) {
        WidescreenAspectConeSite site;
        site.address = hex(e, "address", "widescreen.cull.aspect_cone.sites.address");
        site.expected = hex(e, "expected", "widescreen.cull.aspect_cone.sites.expected");
        std::optional<i64> threshold;  // SLT has no threshold of its own
        // The mask keeps the opcode and the low 11 bits and ignores the registers, so only SLT
        // with a zero shamt matches. Any other word must be SLTI, whose immediate becomes the
        // threshold: 0x28620200 gives 512.
        if ((site.expected & 0xFC0007FFu) != 0x2Au) {
            if (op_of(site.expected) != 10) {
                fail("{}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT", file);
            }
            threshold = imm_of(site.expected);
        }
        // A stated threshold overrides the immediate of an SLTI. The range check comes after this
        // so that it covers both sources, and an SLT without the key is caught there because the
        // optional is still empty.
        if (has(e, "cosine_threshold")) threshold = integer(e, "cosine_threshold");
        if (!threshold || *threshold < 1 || *threshold > 1023) {
            fail(
                "{}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for "
                "SLT)",
                file);
        }
        site.cosine_threshold = static_cast<i32>(*threshold);
        site.object_reg = read_cone_register(e, "object_reg", a.object_reg, file);
        site.x_reg = read_cone_register(e, "x_reg", a.x_reg, file);
        site.z_reg = read_cone_register(e, "z_reg", a.z_reg, file);
        site.y_reg = read_cone_register(e, "y_reg", a.y_reg, file);
        // A value that is not a boolean is passed over without an error and the site keeps its
        // default.
        if (has(e, "queue_guard") && toml::find(e, "queue_guard").is_boolean()) {
            site.queue_guard = boolean(e, "queue_guard");
        }
        if (site.address % 4 != 0)
            fail("{}: aspect-cone address 0x{:08X} is not instruction-aligned", file, site.address);
        if (!seen.insert(phys(site.address)).second) {
            fail("{}: duplicate aspect-cone address 0x{:08X}", file, site.address);
        }
        a.sites.push_back(site);
    }
}

// The integers are read before the first range check, so a missing or mistyped one is reported
// ahead of a value out of range. The registers must be stored before the call to read_cone_sites
// at the end, which uses them as fallbacks.
void read_aspect_cone(const toml::value& cone, const std::string& file, AspectCone& a) {
    a.forward_addr = hex(cone, "forward_addr", "widescreen.cull.aspect_cone.forward_addr");
    // The offset, the hysteresis and the reserve are kept in 32 bits and compared unsigned.
    const auto word = [](i64 v) { return static_cast<u32>(low32(v)); };
    const u32 type_offset = word(integer(cone, "object_type_offset"));
    const i64 regs[4] = {integer(cone, "object_reg"), integer(cone, "x_reg"), integer(cone, "z_reg"),
                         integer(cone, "y_reg")};
    const u32 hysteresis = word(optional_integer(cone, "hysteresis_pixels"));
    const u32 reserve = word(optional_integer(cone, "queue_reserve"));
    // The upper limit is enough here and for the hysteresis and the reserve, because word() turns
    // a negative into a large unsigned number: -1 is 4294967295.
    if (type_offset > 65535) {
        fail("{}: [widescreen.cull.aspect_cone] object_type_offset must be in [0, 65535]", file);
    }
    // The registers are still 64-bit at this point, so both ends of the range need a test before
    // they are narrowed.
    for (i64 r : regs) {
        if (r < 0 || r > 31) fail("{}: [widescreen.cull.aspect_cone] register indices must be in [0, 31]", file);
    }
    if (hysteresis > 256 || reserve > 256) {
        fail("{}: [widescreen.cull.aspect_cone] hysteresis_pixels and queue_reserve must be in [0, 256]", file);
    }
    if (a.forward_addr % 2 != 0) fail("{}: [widescreen.cull.aspect_cone] forward_addr must be halfword-aligned", file);
    a.object_type_offset = type_offset;
    a.object_reg = static_cast<u32>(regs[0]);
    a.x_reg = static_cast<u32>(regs[1]);
    a.z_reg = static_cast<u32>(regs[2]);
    a.y_reg = static_cast<u32>(regs[3]);
    a.hysteresis_pixels = hysteresis;
    a.queue_reserve = reserve;

    if (has(cone, "forward_offsets")) {
        const std::array<i64, 3> offsets = read_cone_int_triple(cone, "forward_offsets", file);
        std::array<i64, 3> sorted = offsets;
        // Sorting a copy tests for a permutation: 4, 0, 2 sorts to 0, 2, 4 and passes, while 0, 2,
        // 2 fails. The unsorted array is what gets stored, since its order assigns the offsets to
        // X, Z and Y.
        std::sort(sorted.begin(), sorted.end());
        if (sorted != std::array<i64, 3>{0, 2, 4}) {
            fail(
                "{}: [widescreen.cull.aspect_cone] forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y "
                "is world vertical)",
                file);
        }
        for (size_t i = 0; i < 3; ++i) a.forward_offsets[i] = static_cast<u32>(offsets[i]);
    }

    // The three arrays run in parallel: index i picks the count address, the capacity and the type
    // mask of the same queue, so their order in the document must agree.
    a.queue_count_addrs = read_cone_hex_triple(cone, "queue_count_addrs", file);
    const std::array<i64, 3> capacities = read_cone_int_triple(cone, "queue_capacities", file);
    a.queue_type_masks = read_cone_hex_triple(cone, "queue_type_masks", file);
    for (size_t i = 0; i < 3; ++i) {
        if (a.queue_count_addrs[i] % 2 != 0) {
            fail("{}: [widescreen.cull.aspect_cone] queue_count_addrs values must be halfword-aligned", file);
        }
        if (capacities[i] < 1 || capacities[i] > 32767) {
            fail("{}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]", file);
        }
        // The reserve must leave at least one place: with a capacity of 64 a reserve of 63 passes
        // and 64 does not. The cast keeps the value because the capacity has just been held to 1
        // to 32767.
        if (reserve >= static_cast<u32>(capacities[i])) {
            fail("{}: [widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity", file);
        }
        a.queue_capacities[i] = static_cast<u32>(capacities[i]);
        // Comparing with the earlier masks only still covers all three pairs, and it ensures that
        // a type bit selects at most one queue.
        for (size_t j = 0; j < i; ++j) {
            if ((a.queue_type_masks[i] & a.queue_type_masks[j]) != 0) {
                fail("{}: [widescreen.cull.aspect_cone] queue_type_masks must not overlap", file);
            }
        }
    }

    // Tested here so that a missing key gives this message and not the lookup error of the TOML
    // library.
    if (!has(cone, "sites")) fail("{}: [widescreen.cull.aspect_cone] requires at least one [[...sites]] entry", file);
    read_cone_sites(cone, file, a);
}

// A guard width of [widescreen.cull] (0 when absent); false when it lies outside 0..256.
bool read_guard(const toml::value& cull, const char* key, u32& out) {
    // Cleared first, so a default already in `out` does not survive an absent key, unlike with
    // read_flag. A value out of range leaves 0 behind and returns false, and the caller words the
    // error.
    out = 0;
    if (!has(cull, key)) return true;
    const i64 v = integer(cull, key);
    if (v < 0 || v > 256) return false;
    out = static_cast<u32>(v);
    return true;
}

void read_cull(const toml::value& cull, const std::string& file, Cull& c) {
    for (const CullList& list : k_cull_lists) read_hex_list(cull, list.key, list.field, c.*list.member);
    if (has(cull, "clip_edge_width")) {
        // Absent keeps the default width. The bounds are tested in 64 bits, ahead of the narrowing
        // cast.
        const i64 width = integer(cull, "clip_edge_width");
        if (width < 1 || width > 1024) fail("{}: [widescreen.cull] clip_edge_width must be 1..1024", file);
        c.clip_edge_width = static_cast<u32>(width);
    }
    read_masked_reject(cull, c.masked_reject);
    read_packed_x(cull, c.packed_x);
    read_keep(cull, file, c.keep);
    read_sxy(cull, file, c.sxy);
    read_scale(cull, file, c.scale);
    read_angle(cull, file, c.angle);
    // The table is optional as a whole, but once it is present its address, offset, register,
    // queue and site keys are required.
    if (has(cull, "aspect_cone")) read_aspect_cone(toml::find(cull, "aspect_cone"), file, c.aspect_cone);
    if (!read_guard(cull, "guard_pixels", c.guard_pixels)) {
        fail("{}: [widescreen.cull] guard_pixels must be in [0, 256]", file);
    }
    if (!read_guard(cull, "activation_guard_pixels", c.activation_guard_pixels)) {
        fail("{}: [widescreen.cull] activation_guard_pixels must be in [0, 256]", file);
    }
    // A present list replaces the defaults, even when it is empty.
    if (has(cull, "screen_w_imms")) {
        c.screen_w_imms.clear();
        read_hex_list(cull, "screen_w_imms", "widescreen.cull.screen_w_imms", c.screen_w_imms);
    }
    if (has(cull, "screen_h_imms")) {
        c.screen_h_imms.clear();
        read_hex_list(cull, "screen_h_imms", "widescreen.cull.screen_h_imms", c.screen_h_imms);
    }
    read_flag(cull, "auto_screen_x", c.auto_screen_x);
    read_flag(cull, "auto_backdrop", c.auto_backdrop);
}

// ---- [widescreen.bg2d], [widescreen.backdrop], [widescreen.dome] ----

u32 read_bg2d_address(const toml::value& t, const char* key, u32 fallback = 0) {
    // An absent key gives the fallback, which is 0 unless the caller passes something else.
    return has(t, key) ? hex(t, key, std::string("widescreen.bg2d.") + key) : fallback;
}

u32 read_bg2d_positive(const toml::value& t, const char* key, u32 fallback) {
    // The fallback is returned unchecked; only a stated value is tested. It may be anything from 1
    // to 4294967295, and 4294967296 is refused where a plain cast would have made it 0.
    if (!has(t, key)) return fallback;
    const i64 v = integer(t, key);
    if (v < 1 || v > 0xFFFFFFFFll) fail("widescreen.bg2d.{} must be a positive 32-bit integer", key);
    return static_cast<u32>(v);
}

void read_bg2d(const toml::value& t, GameWidescreenConfig::Bg2d& b) {
    // The site addresses and init_func are set to 0 when their keys are absent. The bases, sizes
    // and counts pass their current value as the fallback and so keep their defaults.
    b.count_site = read_bg2d_address(t, "count_site");
    b.startcol_site = read_bg2d_address(t, "startcol_site");
    b.startx_site = read_bg2d_address(t, "startx_site");
    b.stream_left_site = read_bg2d_address(t, "stream_left_site");
    b.stream_right_site = read_bg2d_address(t, "stream_right_site");
    b.bufbase_site = read_bg2d_address(t, "bufbase_site");
    b.cap_site = read_bg2d_address(t, "cap_site");
    b.layer_base = read_bg2d_address(t, "layer_base", b.layer_base);
    b.ring_base = read_bg2d_address(t, "ring_base", b.ring_base);
    b.map_size_addr = read_bg2d_address(t, "map_size_addr", b.map_size_addr);
    b.layer_stride_addr = read_bg2d_address(t, "layer_stride_addr", b.layer_stride_addr);
    b.ring_cols = read_bg2d_positive(t, "ring_cols", b.ring_cols);
    b.layer_count = read_bg2d_positive(t, "layer_count", b.layer_count);
    b.layer_struct_stride = read_bg2d_positive(t, "layer_struct_stride", b.layer_struct_stride);
    b.packet_cap = read_bg2d_positive(t, "packet_cap", b.packet_cap);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32 and
    // is refused. Zero would slip through this test, but a stated 0 has already been refused by
    // read_bg2d_positive.
    if ((b.ring_cols & (b.ring_cols - 1)) != 0) fail("widescreen.bg2d.ring_cols must be a power of two");
    b.init_func = read_bg2d_address(t, "init_func");
}

}  // namespace

// Accepts a chain of ANDs that gathers 3 or 4 vertex registers into one fold register, followed by
// a branch on that register. With vertex registers 8, 9, 10 and mask register 11, the words
// 0x010B1024, 0x00491024 and 0x004A1024 fold into register 2, and the consumer must then be a BEQ
// or BNE of register 2 against $zero. On success the addresses have been added to `used`, which
// the caller must keep across entries.
WidescreenSxyCullSite parse_sxy_cull_site(const toml::value& entry, const std::string& file, std::set<u32>& used) {
    auto reject = [&](const std::string& detail) {
        throw std::runtime_error(fmt::format("{}: [[widescreen.cull.sxy]] {}", file, detail));
    };
    WidescreenSxyCullSite site;
    const std::string kind = str(entry, "kind");
    if (kind != "tri" && kind != "quad") reject("kind must be \"tri\" or \"quad\"");
    const size_t n = kind == "tri" ? 3 : 4;
    // The kind is kept as the number of vertices, 3 for "tri" and 4 for "quad", and this also sets
    // the length that the three lists must have.
    site.kind = static_cast<u32>(n);
    for (const toml::value& v : toml::find(entry, "vertex_regs").as_array()) {
        const i64 reg = v.as_integer();
        // Register 0 is left out because $zero always reads as zero and cannot hold a vertex.
        if (reg < 1 || reg > 31) reject(fmt::format("vertex_regs: {} is not a GPR 1..31", reg));
        site.vertex_regs.push_back(static_cast<u32>(reg));
    }
    hex_list(entry, "fold_addresses", "widescreen.cull.sxy.fold_addresses", site.fold_addresses);
    hex_list(entry, "fold_expected", "widescreen.cull.sxy.fold_expected", site.fold_expected);
    site.consumer_address = hex(entry, "consumer_address", "widescreen.cull.sxy.consumer_address");
    site.consumer_expected = hex(entry, "consumer_expected", "widescreen.cull.sxy.consumer_expected");

    const std::vector<u32>& regs = site.vertex_regs;
    // This has to come before the loops below, which index the three lists up to n - 1 without
    // further checks.
    if (regs.size() != n || site.fold_addresses.size() != n || site.fold_expected.size() != n) {
        reject(fmt::format("{} needs exactly {} vertex_regs, fold_addresses and fold_expected", kind, n));
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (regs[i] == regs[j]) reject("vertex_regs must be distinct");
        }
    }

    // The ANDs, then the branch: one segment, word-aligned, strictly increasing, all unused.
    std::vector<u32> walk = site.fold_addresses;
    walk.push_back(site.consumer_address);
    for (size_t i = 0; i < walk.size(); ++i) {
        const u32 a = walk[i];
        // The top three address bits pick the segment: 0x80010000 gives 4 and 0xA0010000 gives 5.
        // Mixing them would make the distances computed below meaningless.
        if (a % 4 != 0 || (a >> 29) != (walk[0] >> 29)) {
            reject(fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", a));
        }
        // The strict order also keeps the unsigned subtractions after this loop from wrapping.
        if (i >= 1 && a <= walk[i - 1]) reject(fmt::format("0x{:08X} must follow 0x{:08X}", a, walk[i - 1]));
        if (!used.insert(phys(a)).second)
            reject(fmt::format("address 0x{:08X} is already used by another sxy site", a));
    }
    // The last AND is walk[n - 1] and the branch is walk[n]. 60 bytes is 15 steps, so 16
    // instructions counting both ends: from 0x80010000 the last AND may sit at 0x8001003C but not
    // at 0x80010040.
    if (walk[n - 1] - walk[0] > 60) reject("the AND fold spans more than 16 instructions");
    // 16 bytes is four steps, which leaves room for up to three other instructions between the
    // last AND and the branch.
    if (walk[n] - walk[n - 1] > 16) reject("consumer_address must be within 4 instructions of the last AND");

    // The destination of the first AND defines the fold register; the remaining ANDs and the
    // branch are held to it.
    const u32 fold = rd_of(site.fold_expected[0]);
    if (fold == 0) reject("the AND fold must not write $zero");
    for (size_t j = 0; j < n; ++j) {
        const u32 w = site.fold_expected[j];
        const u32 v = regs[j];
        if (op_of(w) != 0 || shamt_funct_of(w) != 0x24 || rd_of(w) != fold) {
            reject(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                               w));
        }
        // A vertex held in the fold register would be overwritten by the first AND before a later
        // one could read it.
        if (v == fold) reject(fmt::format("vertex register {} is the fold register", fold));
        u32 other = 0;
        // AND gives the same result with its operands swapped, so the vertex may be in either
        // field; `other` is the operand that remains. If neither field matches, reject() throws
        // and the initial 0 is never judged.
        if (v == rs_of(w)) {
            other = rt_of(w);
        } else if (v == rt_of(w)) {
            other = rs_of(w);
        } else {
            reject(fmt::format("fold_expected 0x{:08X} does not read vertex register {}", w, v));
        }
        if (j == 0) {
            // The chain starts from a mask, not from a running result, so the first AND needs a
            // source that is neither $zero, nor the fold register, nor one of the vertices.
            const bool is_vertex = std::find(regs.begin(), regs.end(), other) != regs.end();
            if (other == 0 || other == fold || is_vertex) {
                reject(fmt::format("first AND 0x{:08X} must combine vertex register {} with a separate mask register",
                                   w, v));
            }
        } else if (other != fold) {
            // From the second AND on, the fold register must be read as well as written; otherwise
            // the result gathered from the earlier vertices would be lost.
            reject(fmt::format("fold_expected 0x{:08X} must combine vertex register {} with the fold register {}", w, v,
                               fold));
        }
    }
    const u32 b = site.consumer_expected;
    // BEQ (opcode 4) and BNE (opcode 5) compare two registers, so $zero may be on either side. The
    // fold register is known to be nonzero, so this cannot match a branch of $zero against itself.
    const bool against_zero = (rs_of(b) == fold && rt_of(b) == 0) || (rs_of(b) == 0 && rt_of(b) == fold);
    if ((op_of(b) != 4 && op_of(b) != 5) || !against_zero) {
        reject(
            fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register {} against $zero", b, fold));
    }
    return site;
}

// Without the table c.widescreen keeps its defaults. c.config_path should be set beforehand, since
// its text is what the error messages name as the file.
void read_widescreen(const toml::value& root, GameConfig& c) {
    if (!has(root, "widescreen")) return;
    // string() returns a temporary; binding it to a const reference keeps it alive to the end of
    // this function, through the calls below.
    const std::string& file = c.config_path.string();
    const toml::value& ws = toml::find(root, "widescreen");
    GameWidescreenConfig& w = c.widescreen;
    read_options(ws, file, w);
    // The defaults that read_cull and read_bg2d reset to 0 for absent keys are touched only when
    // the sub-table itself exists.
    if (has(ws, "cull")) read_cull(toml::find(ws, "cull"), file, w.cull);
    if (has(ws, "bg2d")) read_bg2d(toml::find(ws, "bg2d"), w.bg2d);
    if (has(ws, "backdrop")) {
        const toml::value& t = toml::find(ws, "backdrop");
        read_hex_list(t, "x_sites", "widescreen.backdrop.x_sites", w.backdrop.x_sites);
        read_hex_list(t, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs", w.backdrop.unsquash_funcs);
    }
    if (has(ws, "dome")) {
        read_hex_list(toml::find(ws, "dome"), "call_sites", "widescreen.dome.call_sites", w.dome.call_sites);
    }
}

}  // namespace HalcyneV4
