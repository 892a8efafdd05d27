/*
 * Checks the cache key at two levels: the byte stream that ConfigHash consumes, and the number
 * that overlay_codegen_config_hash gives for parsed TOML text. A second FNV-1a in this file
 * supplies the expected value for the stream. For whole configurations, small builders assemble
 * TOML text, the fixture loads and hashes it, and the result is compared with a frozen number or
 * with the hash of a second text. The table of pairs near the end records which differences
 * between two files must change the number and which must not.
 */
#include "runtime/config/overlay_config_hash.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/config/test/game_toml_test_util.h"
#include "runtime/config/test/mips_encode_test_util.h"

using namespace HalcyneV4;
using namespace mips;
using config_test::site;

namespace {

// A second FNV-1a, written without ConfigHash so that the two can check each other. Its multiplier
// 16777619 is the 0x01000193 of the header in decimal.
u32 fnv1a(std::string_view bytes) {
    u32 h = 0x811C9DC5u;
    // The cast to u8 matters where char is signed: a byte 0x80 would otherwise widen to 0xFFFFFF80
    // and disturb the upper 24 bits of the state. The stream in EncodingsAndWords holds such a
    // byte.
    for (char c : bytes) h = (h ^ static_cast<u8>(c)) * 16777619u;
    return h;
}

// A TOML array of strings, in order or reversed.
std::string list(const char* key, std::vector<std::string> items, bool reversed) {
    // The items were passed by value, so turning them around leaves the caller's vector as it was.
    if (reversed) std::reverse(items.begin(), items.end());
    std::string out = std::string(key) + " = [";
    // The separator goes in front of the second and later items, so one item gives ["x"] and an
    // empty vector gives [].
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]\n";
}

// Joins whole table entries. In TOML the order of [[...]] blocks is the order of the parsed list,
// so `reversed` turns that list around while the keys inside an entry stay as written.
std::string joined(std::vector<std::string> entries, bool reversed) {
    if (reversed) std::reverse(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e;
    return out;
}

// One triangle entry with instruction words that match its registers. The three folds sit at base,
// base + 4 and base + 12, the consumer at base + 16: a base of 0x80053000 gives 80053000,
// 80053004, 8005300C and 80053010. The third fold names `fold` as its last operand where the
// second names it in the middle, so both operand orders appear.
std::string sxy_entry(u32 base, u32 fold, u32 mask, u32 v0, u32 v1, u32 v2) {
    return fmt::format(
        "[[widescreen.cull.sxy]]\nkind = \"tri\"\nvertex_regs = [{}, {}, {}]\n"
        "fold_addresses = [\"{:08X}\", \"{:08X}\", \"{:08X}\"]\n"
        "fold_expected = [{}, {}, {}]\nconsumer_address = \"{:08X}\"\nconsumer_expected = {}\n",
        v0, v1, v2, base, base + 4, base + 12, hx(and_(fold, mask, v0)), hx(and_(fold, fold, v1)),
        hx(and_(fold, v2, fold)), base + 16, hx(beq(fold, 0, 2)));
}

// Every member the hash reads, with lists of several entries; `reversed` writes every list and
// table backwards.
std::string full_file(bool reversed) {
    const bool r = reversed;
    std::string t;
    // 80020000 appears twice, as do addresses in several lists below, so the frozen number covers
    // repeated entries too.
    t += list("mod_function_entry_funcs", {"80020000", "80020100", "80020000"}, r);
    t += list("mod_instruction_sites", {"80010010", "00010020"}, r);
    t += list("hot_funcs", {"80030000", "80030100"}, r);
    t += "load_charge_batch = true\n";
    t += list("load_charge_batch_funcs", {"80030200", "80030000", "80030200"}, r);
    // The second patch has an address without segment bits and no note, so both address forms and
    // the optional key pass through the loader.
    t += joined({"[[recompiler.patch]]\nid = \"one\"\naddress = \"80010100\"\nexpected = \"10400003\"\n"
                 "replacement = \"0\"\nnote = \"skip\"\n",
                 "[[recompiler.patch]]\nid = \"two\"\naddress = \"00010080\"\nexpected = \"0\"\n"
                 "replacement = \"24020001\"\n"},
                r);
    t += "\n[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n";
    t += list("local_viewport_width_sites", {"80011000", "80011004"}, r);

    t += "\n[widescreen]\nsprite_anchor_addr = \"800F0000\"\n";
    t += list("sprite_tag_funcs", {"80022000", "80021000"}, r);
    t += joined({site("widescreen.signed_x_bound", 0x80023000, lui(2, 0xFF60)),
                 site("widescreen.signed_x_bound", 0x80023010, addiu(3, 0, 320)),
                 site("widescreen.signed_x_bound", 0x00023020, ori(4, 0, 0x140))},
                r);

    // The width 512 takes part in the hash because clip_edge_x_load_sites below is not empty; the
    // pair "width without loads" expects it to be ignored otherwise.
    t += "\n[widescreen.cull]\nclip_edge_width = 512\nguard_pixels = 16\nactivation_guard_pixels = 8\n"
         "auto_screen_x = true\nauto_backdrop = true\n";
    const char* const keys[] = {"bias_sites",        "bias_lower_sites", "range_sites",
                                "a1_sites",          "screen_x_sites",   "slti_sites",
                                "slti_lower_sites",  "bltz_sites",       "negsub_sites",
                                "vxrange_sites",     "depth_sites",      "plane_nx_sites",
                                "xclip_load_sites",  "nclip_keep_sites", "nclip_exact_sites",
                                "branch_keep_sites", "bgez_sites",       "clip_edge_x_load_sites"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        // Each key gets its own block of 0x100 bytes, so no two of these lists share an address:
        // index 2, range_sites, uses 80040200 and 80040208. A list starts with the higher address
        // and repeats it, which leaves both sorting and removal of duplicates to the hash.
        const u32 base = 0x80040000u + 0x100u * static_cast<u32>(i);
        t += list(keys[i],
                  {fmt::format("{:08X}", base + 8), fmt::format("{:08X}", base), fmt::format("{:08X}", base + 8)}, r);
    }
    // Reversing this list changes its first entry, which serves as the clip width when none is
    // given. The explicit clip_edge_width above keeps that from reaching the hash, so the forward
    // and reversed files can still agree.
    t += list("screen_w_imms", {"100", "80"}, r);
    t += list("screen_h_imms", {"F0", "E0"}, r);
    const std::string mask1 = "reject_mask = \"1\"\n";
    // The two masks are written differently on purpose of coverage, "1" without and "0x30" with a
    // prefix, and the two sites use a bne and a bltz.
    t += joined({site("widescreen.cull.masked_reject", 0x80050000, bne(2, 0, 4), mask1),
                 site("widescreen.cull.masked_reject", 0x00050010, bltz(3, 4), "reject_mask = \"0x30\"\n")},
                r);
    // The second address lies in KSEG1; the pairs below expect packed_x to disregard the segment.
    t += joined({site("widescreen.cull.packed_x", 0x80051000, sltu(1, 2, 3)),
                 site("widescreen.cull.packed_x", 0xA0051010, sltu(4, 5, 6))},
                r);
    t += joined({site("widescreen.cull.keep", 0x80052000, slti(2, 3, 5), "result = 1\n"),
                 site("widescreen.cull.keep", 0x80052010, sltu(2, 3, 4), "result = 0\n")},
                r);
    t += joined({sxy_entry(0x80053000, 8, 9, 10, 11, 12), sxy_entry(0x80053100, 2, 3, 4, 5, 6)}, r);
    t += joined({site("widescreen.cull.scale", 0x80054000, slt(2, 3, 4), "operand = \"rt\"\nhalf_extent = 160\n"),
                 site("widescreen.cull.scale", 0x80054010, sltu(2, 3, 4), "operand = \"rs\"\nhalf_extent = 1\n")},
                r);
    t += joined({site("widescreen.cull.angle", 0x80055000, addiu(5, 0, 512)),
                 site("widescreen.cull.angle", 0x80055010, addi(6, 0, 1))},
                r);
    // These arrays stay in one order even when `reversed` is set, because position carries meaning
    // here: the pair "forward 2, 0, 4" expects another hash than the default 0, 2, 4.
    t += "\n[widescreen.cull.aspect_cone]\nforward_addr = \"800F2000\"\nforward_offsets = [2, 0, 4]\n"
         "object_type_offset = 12\nobject_reg = 16\nx_reg = 17\nz_reg = 18\ny_reg = 19\nhysteresis_pixels = 4\n"
         "queue_reserve = 2\nqueue_count_addrs = [\"800F3000\", \"800F3002\", \"800F3004\"]\n"
         "queue_capacities = [10, 20, 30]\nqueue_type_masks = [\"1\", \"6\", \"8\"]\n";
    // The first site gives no keys beyond the instruction, while the second sets its own
    // threshold, x_reg and queue_guard, so the file holds a site with and one without these keys.
    t += joined({site("widescreen.cull.aspect_cone.sites", 0x80056000, slti(2, 4, 300)),
                 site("widescreen.cull.aspect_cone.sites", 0x80056010, slt(2, 4, 5),
                      "cosine_threshold = 700\nx_reg = 3\nqueue_guard = false\n")},
                r);
    t += "\n[widescreen.bg2d]\ninit_func = \"80057000\"\n";
    t += "\n[widescreen.backdrop]\n";
    t += list("x_sites", {"80058010", "80058000"}, r);
    t += list("unsquash_funcs", {"80059000", "80059100"}, r);
    // The two addresses differ only in their segment bits, which the pair "immediate alias"
    // expects the hash to disregard. Swapping the entries therefore also tests that a tie on the
    // address does not let the file order through. The values lists themselves are not reversed.
    t += joined({"[[mod_immediate.sites]]\naddress = \"8005A000\"\nexpected = \"8C820010\"\ngroup = 3\n"
                 "values = [5, 1, 65535]\n",
                 "[[mod_immediate.sites]]\naddress = \"0005A000\"\nexpected = \"8C820014\"\ngroup = 0\n"
                 "values = [-1]\n"},
                r);
    return t;
}

// Sends TOML text through the loader of the base fixture and hashes the result, so these tests
// cover parsing, defaults and hashing together. An empty text gives the hash of a configuration
// made of defaults.
class OverlayConfigHashTest : public config_test::GameTomlTest {
protected:
    u32 hash(const std::string& tables) { return overlay_codegen_config_hash(load(tables)); }
};

}  // namespace

// The empty text leaves the state at its starting value 0x811C9DC5. The helper fnv1a is held to
// the same vectors because the next test takes its expected value from it.
TEST(ConfigHash, Fnv1aVectors) {
    for (const auto& [text, value] :
         {std::pair<const char*, u32>{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}}) {
        ConfigHash h;
        h.bytes(text);
        EXPECT_EQ(h.value(), value) << text;
        EXPECT_EQ(fnv1a(text), value) << text;
    }
}

TEST(ConfigHash, EncodingsAndWords) {
    // A tag ends in a zero byte; words are little-endian; words() writes the distinct values sorted.
    ConfigHash h;
    // The calls feed 29 bytes: 3 for the tag, 4 for the word, 4 for the flag, which is written as
    // a whole word, and 18 for the list with its tag, count and three values.
    h.tag("ab");
    h.word(0x11223344);
    h.flag(true);
    // The repeated 7 is dropped, so the count is 3 and the values follow as 1, 7, 0x80000000. The
    // last one shows that the order is unsigned; a signed comparison would put it first.
    h.words("w", {7, 0x80000000, 7, 1});
    static const char k_stream[] = "ab\0\x44\x33\x22\x11\x01\0\0\0w\0\x03\0\0\0\x01\0\0\0\x07\0\0\0\0\0\0\x80";
    // The stream contains zero bytes, so the length comes from the array size less its closing
    // NUL. A string built from the pointer alone would end after "ab".
    const std::string expected(k_stream, sizeof k_stream - 1);
    EXPECT_EQ(h.value(), fnv1a(expected));
}

TEST_F(OverlayConfigHashTest, FrozenFiles) {
    // These numbers name cache folders on disk: a change of the stream shows here.
    EXPECT_EQ(hash(""), 0x295EC6E9u);
    // Fixes the encoding of the filled-in members, where the empty file above fixes that of the
    // defaults. With another number, folders named by the old one no longer match.
    EXPECT_EQ(hash(full_file(false)), 0x1B6D7067u);
    EXPECT_EQ(hash(full_file(true)), hash(full_file(false)));  // the order of lists and tables does not count
}

namespace {

// Two configurations and whether their hashes must agree; `what` is printed when the expectation
// fails.
struct Pair {
    const char* what;
    std::string a;
    std::string b;
    bool same;
};

// Holds a cone table without forward_offsets and sites, which the pairs append. Plain keys such as
// "sites = []" can follow directly because the table is still open; a [[...]] block closes it and
// has to come last.
const std::string k_cone_head =
    "[widescreen.cull.aspect_cone]\nforward_addr = \"800F2000\"\nobject_type_offset = 0\nobject_reg = 1\nx_reg = 2\n"
    "z_reg = 3\ny_reg = 4\nqueue_count_addrs = [\"0\", \"2\", \"4\"]\nqueue_capacities = [1, 1, 1]\n"
    "queue_type_masks = [\"0\", \"0\", \"0\"]\n";
const char* const k_cone_sites = "widescreen.cull.aspect_cone.sites";

// Builds one patch whose expected word is fixed at 0. A null note leaves the key out of the text,
// which is not the same input as an empty note.
std::string patch(const char* id, u32 address, u32 replacement, const char* note = nullptr) {
    return fmt::format(
        "[[recompiler.patch]]\nid = \"{}\"\naddress = \"{:08X}\"\nexpected = \"0\"\nreplacement = \"{:X}\"\n{}", id,
        address, replacement, note ? fmt::format("note = \"{}\"\n", note) : "");
}

// Varies nothing but the address, so a difference between two results can come only from how the
// address is hashed.
std::string immediate(u32 address) {
    return fmt::format(
        "[[mod_immediate.sites]]\naddress = \"{:08X}\"\nexpected = \"8C820010\"\ngroup = 1\nvalues = [2]\n", address);
}

}  // namespace

// Loads and hashes both texts of a pair and compares the two numbers as `same` demands. No frozen
// numbers are used here, so these rules can be checked apart from the exact stream.
TEST_F(OverlayConfigHashTest, WhatCountsAndWhatDoesNot) {
    const std::string cull = "[widescreen.cull]\n";
    // A load site has to be present for the clip width to count. The width pairs built on this
    // text expect the default to be the first screen_w_imms entry, "100" or 256, not the smallest,
    // "80" or 128, and to be 320 when that list is absent or empty.
    const std::string clip = cull + "clip_edge_x_load_sites = [\"80010000\"]\n";
    // Address aliases are not treated alike: 00010000 and its segmented form must agree for
    // packed_x, masked_reject, mod_immediate and patches, but must differ for
    // mod_instruction_sites, bias_sites, signed_x_bound, keep, sxy, scale, angle and cone sites.
    // Repeats are split too: bias_sites drops them, while a repeat in load_charge_batch_funcs
    // changes the number. hot_funcs counts when batching is on and has no list of its own. A new
    // hashed member needs a pair here for its default and one for a changed value.
    const Pair pairs[] = {
        {"repeat in a words list", cull + "bias_sites = [\"1\", \"2\"]\n",
         cull + "bias_sites = [\"2\", \"1\", \"2\"]\n", true},
        {"repeat in the batch", "load_charge_batch = true\nload_charge_batch_funcs = [\"1\", \"2\"]\n",
         "load_charge_batch = true\nload_charge_batch_funcs = [\"1\", \"2\", \"2\"]\n", false},
        {"batch order", "load_charge_batch_funcs = [\"2\", \"1\"]\n", "load_charge_batch_funcs = [\"1\", \"2\"]\n",
         true},

        {"packed_x alias", site("widescreen.cull.packed_x", 0x00010000, sltu(1, 2, 3)),
         site("widescreen.cull.packed_x", 0x80010000, sltu(1, 2, 3)), true},
        {"masked_reject alias", site("widescreen.cull.masked_reject", 0x00010000, bltz(2, 1), "reject_mask = \"1\"\n"),
         site("widescreen.cull.masked_reject", 0xA0010000, bltz(2, 1), "reject_mask = \"1\"\n"), true},
        {"immediate alias", immediate(0x00010000), immediate(0x80010000), true},
        {"patch alias", patch("p", 0x00010000, 1), patch("p", 0x80010000, 1), true},
        {"mod site alias", "mod_instruction_sites = [\"00010000\"]\n", "mod_instruction_sites = [\"80010000\"]\n",
         false},
        {"bias alias", cull + "bias_sites = [\"00010000\"]\n", cull + "bias_sites = [\"80010000\"]\n", false},
        {"signed bound alias", site("widescreen.signed_x_bound", 0x00010000, lui(2, 1)),
         site("widescreen.signed_x_bound", 0x80010000, lui(2, 1)), false},
        {"keep alias", site("widescreen.cull.keep", 0x00010000, slt(1, 2, 3), "result = 0\n"),
         site("widescreen.cull.keep", 0x80010000, slt(1, 2, 3), "result = 0\n"), false},
        {"sxy alias", sxy_entry(0x00010000, 8, 9, 10, 11, 12), sxy_entry(0x80010000, 8, 9, 10, 11, 12), false},
        {"scale alias", site("widescreen.cull.scale", 0x00010000, slt(1, 2, 3), "operand = \"rs\"\nhalf_extent = 5\n"),
         site("widescreen.cull.scale", 0x80010000, slt(1, 2, 3), "operand = \"rs\"\nhalf_extent = 5\n"), false},
        {"angle alias", site("widescreen.cull.angle", 0x00010000, addiu(2, 0, 5)),
         site("widescreen.cull.angle", 0x80010000, addiu(2, 0, 5)), false},
        {"cone site alias", k_cone_head + site(k_cone_sites, 0x00010000, slti(2, 3, 9)),
         k_cone_head + site(k_cone_sites, 0x80010000, slti(2, 3, 9)), false},

        {"empty bias_lower", cull + "bias_lower_sites = []\n", cull, true},
        {"empty bgez and clip loads", cull + "bgez_sites = []\nclip_edge_x_load_sites = []\nclip_edge_width = 9\n",
         cull, true},
        {"bias_lower present", cull + "bias_lower_sites = [\"1\"]\n", cull, false},
        {"forward 0, 2, 4", k_cone_head + "forward_offsets = [0, 2, 4]\nsites = []\n", k_cone_head + "sites = []\n",
         true},
        {"forward 2, 0, 4", k_cone_head + "forward_offsets = [2, 0, 4]\nsites = []\n", k_cone_head + "sites = []\n",
         false},
        {"cone present", k_cone_head + "sites = []\n", "", false},

        {"first width entry", clip + "screen_w_imms = [\"100\", \"80\"]\n",
         clip + "screen_w_imms = [\"100\", \"80\"]\nclip_edge_width = 256\n", true},
        {"not the smallest", clip + "screen_w_imms = [\"100\", \"80\"]\n",
         clip + "screen_w_imms = [\"100\", \"80\"]\nclip_edge_width = 128\n", false},
        {"default widths", clip, clip + "clip_edge_width = 320\n", true},
        {"no widths", clip + "screen_w_imms = []\n", clip + "screen_w_imms = []\nclip_edge_width = 320\n", true},
        {"width without loads", cull + "clip_edge_width = 7\n", cull, true},

        {"patch id and note", patch("a", 0x80010000, 1, "why"), patch("b", 0x80010000, 1), true},
        {"patch replacement", patch("a", 0x80010000, 1), patch("a", 0x80010000, 2), false},
        {"hot funcs copied", "hot_funcs = [\"1\"]\nload_charge_batch = true\n",
         "hot_funcs = [\"2\"]\nload_charge_batch = true\n", false},
        {"hot funcs without batching", "hot_funcs = [\"1\"]\n", "hot_funcs = [\"2\"]\n", true},
        {"hot funcs beside a batch list",
         "hot_funcs = [\"1\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"5\"]\n",
         "hot_funcs = [\"2\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"5\"]\n", true},

        {"switches and layers",
         "[widescreen]\nnative_wide = false\noffer = false\nfull_2d = true\n"
         "[widescreen.bg2d]\nring_cols = 2\n[widescreen.dome]\ncall_sites = [\"1\"]\n",
         "", true},
        {"other tables", "strict = false\n[video]\noffer_vulkan = true\n[data_shards]\nfuncs = [\"1\"]\n", "", true},
        {"guard pixels", cull + "guard_pixels = 1\n", cull, false},
        {"auto backdrop", cull + "auto_backdrop = true\n", cull, false},
        {"init func", "[widescreen.bg2d]\ninit_func = \"1\"\n", "", false},
        {"viewport sites",
         "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
         "local_viewport_width_sites = [\"80010000\"]\n",
         "", false},
    };
    for (const Pair& p : pairs) {
        const u32 a = hash(p.a);
        const u32 b = hash(p.b);
        if (p.same) {
            // EXPECT rather than ASSERT lets the loop go on, so one run reports all pairs that
            // break their rule.
            EXPECT_EQ(a, b) << p.what;
        } else {
            EXPECT_NE(a, b) << p.what;
        }
    }
}
