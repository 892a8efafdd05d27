/*
 * Feeds small TOML fragments to the loader and checks either the resulting widescreen config or
 * the message of the refusal. The instruction words in the fragments come from encoder helpers,
 * which the first test compares with assembled bytes so that the later tests can lean on them.
 * Accepting tests go through the fixture's load; refusing tests fill a table of rows and hand each
 * row to expect_refused. The builders many, Sxy and cone start from a valid entry and let a case
 * alter parts of it, so a message can be tied to one rule. Where a case breaks two rules at once,
 * it pins which of them is checked first.
 */
#include "runtime/config/game_config_widescreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "runtime/config/test/game_toml_test_util.h"
#include "runtime/config/test/mips_encode_test_util.h"

using namespace HalcyneV4;
using namespace mips;

namespace {

using config_test::Kind;
using config_test::replace_all;
using config_test::site;

// Narrows the shared fixture to the widescreen part of the loaded config. The tests below use this
// load, while expect_refused comes from the base.
class WidescreenConfigTest : public config_test::GameTomlTest {
protected:
    // This load hides the base's function of the same name, so the base call must stay qualified;
    // without the qualifier the function would call itself without end.
    GameWidescreenConfig load(const std::string& tables) { return GameTomlTest::load(tables).widescreen; }
};

// One row of a refusal table. Rows that stop after the message get Kind::Exact; a row for an error
// of the TOML library names its kind and gives only a key or a source line such as native_wide =
// "yes" as the message.
struct Refusal {
    const char* what;
    // Owned strings, because many rows build their TOML at run time from site, many, sxy or cone.
    std::string tables;
    // The marker {path} stays in the text as written and is passed on to expect_refused. It is not
    // a format argument of this file.
    std::string message;
    Kind kind = Kind::Exact;
};

}  // namespace

// Guards the encoders used by the rest of the tests: a wrong encoder could make a refusal test
// pass for the wrong reason. The comparison is by position, so a form added to the list needs its
// counterpart at the same place in the assembled file.
TEST(MipsEncoder, MatchesTheCrossAssembler) {
    std::ifstream in(HALCYNE_CONFIG_MIPS_FORMS_BIN, std::ios::binary);
    // The empty braces become the end-of-stream iterator, so the whole file is read. A file that
    // cannot be opened gives an empty vector, and the size check further down then ends the test
    // before anything is indexed.
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    const u32 expected[] = {
        sll(2, 3, 4),   and_(8, 9, 10),   and_(8, 12, 8),  or_(8, 8, 11),   slt(4, 5, 6),      sltu(31, 1, 2),
        addi(2, 3, -5), addiu(2, 0, 320), slti(2, 4, 300), sltiu(2, 4, -1), ori(2, 0, 0xFFC0), lui(2, 0x8001),
        beq(8, 0, 4),   bne(0, 8, 3),     bltz(5, 2),      bgez(5, 1),      sll(0, 0, 0),
    };
    // The assembler pads the section to 16 bytes.
    ASSERT_EQ(bytes.size(), (sizeof expected + 15) / 16 * 16);
    // The 17 expected words take 68 bytes, which round up to 80, so bytes 68 to 79 are the padding
    // that must be zero.
    for (size_t i = sizeof expected; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Puts the word together lowest byte first: 01 80 02 3C gives 0x3C028001, which is lui(2,
        // 0x8001). Each byte is widened to u32 before the shift, because a u8 would be promoted to
        // int and a top byte of 0x80 or more would reach its sign bit.
        const u32 word =
            u32(bytes[4 * i]) | u32(bytes[4 * i + 1]) << 8 | u32(bytes[4 * i + 2]) << 16 | u32(bytes[4 * i + 3]) << 24;
        EXPECT_EQ(word, expected[i]) << "instruction " << i;
    }
}

// Three inputs must give the same defaults: no table, a bare [widescreen], and one with empty
// sub-tables. This shows that the presence of a header changes nothing by itself.
TEST_F(WidescreenConfigTest, AbsentAndEmptyTablesGiveTheDefaults) {
    for (const char* tables : {"", "[widescreen]\n", "[widescreen]\n[widescreen.cull]\n[widescreen.bg2d]\n"}) {
        const GameWidescreenConfig w = load(tables);
        EXPECT_TRUE(w.native_wide) << tables;
        EXPECT_TRUE(w.offer);
        // One negated OR over five switches: any of them being on fails the check. The anchor and
        // size options are words in the TOML but booleans in the config.
        EXPECT_FALSE(w.offer_ultrawide || w.adaptive_view || w.auto_ui_anchor || w.auto_ui_size || w.full_2d);
        EXPECT_EQ(w.sprite_anchor_addr, 0u);
        EXPECT_EQ(w.nw_textured_edge_scale, 0);
        EXPECT_TRUE(w.sprite_tag_funcs.empty() && w.signed_x_bound.empty() && w.gameplay_state_values.empty());
        EXPECT_TRUE(w.cull.bias_sites.empty() && w.cull.keep.empty() && w.cull.sxy.empty());
        EXPECT_TRUE(w.cull.aspect_cone.sites.empty());
        EXPECT_EQ(w.cull.aspect_cone.forward_offsets, (std::array<u32, 3>{0, 2, 4}));
        EXPECT_EQ(w.cull.clip_edge_width, 0u);
        // The two immediate lists are the ones here with non-empty defaults. The next test relies
        // on that to show that an explicit empty list clears a default instead of falling back to
        // it.
        EXPECT_EQ(w.cull.screen_w_imms, (std::vector<u32>{0x140, 0x141}));
        EXPECT_EQ(w.cull.screen_h_imms, (std::vector<u32>{0xE0, 0xF1}));
        // The patch site and the init function default to 0, whereas the four data addresses below
        // have real defaults. An explicit "0" for layer_base can therefore be told apart from an
        // absent key in the next test.
        EXPECT_EQ(w.bg2d.count_site, 0u);
        EXPECT_EQ(w.bg2d.init_func, 0u);
        EXPECT_EQ(w.bg2d.layer_base, 0x800971F8u);
        EXPECT_EQ(w.bg2d.ring_base, 0x800A21B8u);
        EXPECT_EQ(w.bg2d.map_size_addr, 0x800CD338u);
        EXPECT_EQ(w.bg2d.layer_stride_addr, 0x8008EC10u);
        EXPECT_EQ(w.bg2d.ring_cols, 64u);
        EXPECT_EQ(w.bg2d.layer_count, 3u);
        EXPECT_EQ(w.bg2d.layer_struct_stride, 84u);
        EXPECT_EQ(w.bg2d.packet_cap, 1000u);
        EXPECT_TRUE(w.backdrop.x_sites.empty() && w.dome.call_sites.empty());
    }
}

// Loads one large document that touches every sub-table. The switches whose defaults the previous
// test checks are set to the opposite here, so a key that is ignored cannot pass unnoticed.
TEST_F(WidescreenConfigTest, EveryTableLoadsIntoItsMembers) {
    // The order of the pieces matters in TOML: after site opens an array entry, bare keys belong
    // to that entry. The plain [widescreen] keys therefore stand before the first site call, and
    // each later piece starts with its own table header.
    const std::string tables =
        R"(
[widescreen]
sprite_tag_funcs = ["80020000", "0x80020100"]
sprite_anchor_addr = "800F0000"
hud_sprt_squash = true
auto_ui_squash = true
auto_ui_anchor = "in_place"
auto_ui_size = "proportional"
full_2d = true
gte_game_mode = true
precise_nclip = true
gameplay_state_addr = "800F0010"
gameplay_state_values = ["3", "1"]
native_wide = false
nw_hud_corners = true
nw_left_hud_packet_lo = "80100000"
nw_left_hud_packet_hi = "80100100"
nw_backdrop = true
clear_reveal = true
nw_flat_backdrop = true
nw_phase_backdrop = true
nw_textured_edges = true
nw_textured_edge_scale = 400
nw_full_mirror = true
offer = false
offer_ultrawide = true
adaptive_view = true
)" + site("widescreen.signed_x_bound", 0x80021002, lui(2, 0xFF60)) +
        site("widescreen.signed_x_bound", 0x80021008, ori(3, 0, 0x140)) + R"(
[widescreen.cull]
bias_sites = ["80030000", "80030000"]
bgez_sites = ["80030100"]
clip_edge_width = 1024
guard_pixels = 256
activation_guard_pixels = 0
screen_w_imms = ["320"]
screen_h_imms = []
auto_screen_x = true
auto_backdrop = true
)" + site("widescreen.cull.keep", 0x80031000, slti(2, 3, 5), "result = 1\n") +
        site("widescreen.cull.scale", 0x80031000, slt(2, 3, 4), "operand = \"rt\"\nhalf_extent = 160\n") +
        site("widescreen.cull.angle", 0x80032000, addiu(5, 0, 1023)) + R"(
[widescreen.bg2d]
count_site = "80040000"
cap_site = "80040004"
layer_base = "0"
ring_cols = 1
packet_cap = 4294967295
init_func = "80040100"

[widescreen.backdrop]
x_sites = ["80050000"]
unsquash_funcs = []

[widescreen.dome]
call_sites = ["80060000", "80060000"]
)";
    const GameWidescreenConfig w = load(tables);
    // Hex strings are accepted both with and without the 0x prefix.
    EXPECT_EQ(w.sprite_tag_funcs, (std::vector<u32>{0x80020000, 0x80020100}));
    EXPECT_EQ(w.sprite_anchor_addr, 0x800F0000u);
    // The words "in_place" and "proportional" are what turn the last two flags on; "edges" and
    // "original" leave them off.
    EXPECT_TRUE(w.hud_sprt_squash && w.auto_ui_squash && w.auto_ui_anchor && w.auto_ui_size);
    EXPECT_TRUE(w.full_2d && w.gte_game_mode && w.precise_nclip);
    EXPECT_EQ(w.gameplay_state_addr, 0x800F0010u);
    // The values keep the order of the file; they are not sorted.
    EXPECT_EQ(w.gameplay_state_values, (std::vector<u32>{3, 1}));
    EXPECT_FALSE(w.native_wide);
    EXPECT_TRUE(w.nw_hud_corners && w.nw_backdrop && w.clear_reveal && w.nw_flat_backdrop && w.nw_phase_backdrop);
    EXPECT_TRUE(w.nw_textured_edges && w.nw_full_mirror);
    EXPECT_EQ(w.nw_left_hud_packet_lo, 0x80100000u);
    EXPECT_EQ(w.nw_left_hud_packet_hi, 0x80100100u);
    EXPECT_EQ(w.nw_textured_edge_scale, 400);
    EXPECT_FALSE(w.offer);
    EXPECT_TRUE(w.offer_ultrawide && w.adaptive_view);
    // A fatal check, since the next lines index the vector and reading past its end would be
    // undefined behaviour instead of a reported failure. The same pattern guards the other indexed
    // vectors.
    ASSERT_EQ(w.signed_x_bound.size(), 2u);
    EXPECT_EQ(w.signed_x_bound[0].address, 0x80021002u);  // as written, unaligned
    EXPECT_EQ(w.signed_x_bound[1].expected, ori(3, 0, 0x140));

    const auto& c = w.cull;
    EXPECT_EQ(c.bias_sites, (std::vector<u32>{0x80030000, 0x80030000}));  // repeats are kept
    EXPECT_EQ(c.bgez_sites, (std::vector<u32>{0x80030100}));
    // 1024 is the upper limit of this option, as 256 is for guard_pixels and 400 for the edge
    // scale. The rule tests go one past each of them, with 1025, 257 and 401.
    EXPECT_EQ(c.clip_edge_width, 1024u);
    EXPECT_EQ(c.guard_pixels, 256u);
    EXPECT_EQ(c.screen_w_imms, (std::vector<u32>{0x320}));  // hexadecimal, not 320
    // The key was given as an empty list, so the default pair 0xE0 and 0xF1 is gone.
    EXPECT_TRUE(c.screen_h_imms.empty());
    EXPECT_TRUE(c.auto_screen_x && c.auto_backdrop);
    ASSERT_EQ(c.keep.size(), 1u);
    EXPECT_EQ(c.keep[0].result, 1u);
    ASSERT_EQ(c.scale.size(), 1u);  // the same site as the keep entry: separate tables
    // The operand is stored as a number: "rt" becomes 1 and "rs" becomes 0.
    EXPECT_EQ(c.scale[0].operand, 1u);
    EXPECT_EQ(c.scale[0].half_extent, 160u);
    ASSERT_EQ(c.angle.size(), 1u);
    EXPECT_EQ(c.angle[0].expected, addiu(5, 0, 1023));

    EXPECT_EQ(w.bg2d.count_site, 0x80040000u);
    EXPECT_EQ(w.bg2d.cap_site, 0x80040004u);
    EXPECT_EQ(w.bg2d.layer_base, 0u);  // a present key wins over the default
    // This key was left out while its neighbour layer_base was set, so defaults are filled in key
    // by key and not for the table as a whole.
    EXPECT_EQ(w.bg2d.ring_base, 0x800A21B8u);
    EXPECT_EQ(w.bg2d.ring_cols, 1u);
    // 4294967295 is the largest count that fits in 32 bits; one more is refused in the background
    // layer test.
    EXPECT_EQ(w.bg2d.packet_cap, 0xFFFFFFFFu);
    EXPECT_EQ(w.bg2d.init_func, 0x80040100u);
    EXPECT_EQ(w.backdrop.x_sites, (std::vector<u32>{0x80050000}));
    EXPECT_TRUE(w.backdrop.unsquash_funcs.empty());
    // A plain address list accepts the same address twice, as bias_sites does. The record tables
    // with an expected word, such as keep or scale, refuse a repeat.
    EXPECT_EQ(w.dome.call_sites, (std::vector<u32>{0x80060000, 0x80060000}));
}

// The accepted side of the option rules: values that lie right next to a refusal and must not
// trigger it.
TEST_F(WidescreenConfigTest, OptionEdgesThatLoad) {
    // Only a non-empty list needs the anchor, so an empty one loads without sprite_anchor_addr.
    EXPECT_TRUE(load("[widescreen]\nsprite_tag_funcs = []\n").sprite_tag_funcs.empty());
    // The dependency runs one way: the anchor may stand alone, while the function list may not.
    // That differs from gameplay_state_addr and its values, where either key alone is refused.
    EXPECT_EQ(load("[widescreen]\nsprite_anchor_addr = \"80010000\"\n").sprite_anchor_addr, 0x80010000u);
    // Writing the default words out is allowed. Only the anchor flag is checked; for auto_ui_size
    // the point is that "original" loads at all.
    EXPECT_FALSE(load("[widescreen]\nauto_ui_anchor = \"edges\"\nauto_ui_size = \"original\"\n").auto_ui_anchor);
    // 0 lies outside the range 100 to 400 but is accepted as a value of its own. The other two are
    // the ends of the range.
    for (int scale : {0, 100, 400}) {
        EXPECT_EQ(load(fmt::format("[widescreen]\nnw_textured_edge_scale = {}\n", scale)).nw_textured_edge_scale,
                  scale);
    }
    // Any LUI word; ADDIU/ORI from $zero to a register with a non-zero (also negative) edge.
    for (u32 word : {lui(0, 0), lui(31, 0xFFFF), addiu(2, 0, 320), addiu(2, 0, -320), ori(31, 0, 1)}) {
        // lui(0, 0) loads although it writes $zero with a zero immediate, because those two rules
        // bind only ADDIU and ORI. The at call throws on an empty vector, so an entry that got
        // lost fails the test cleanly.
        EXPECT_EQ(load(site("widescreen.signed_x_bound", 0x80010000, word)).signed_x_bound.at(0).expected, word);
    }
}

// Covers the rules of the [widescreen] keys themselves and of signed_x_bound. Words are compared
// with letter case, so "Original" is refused where "original" loads. A list that is present but
// empty gets a different message from one that is absent.
TEST_F(WidescreenConfigTest, OptionRulesGiveTheirExactMessage) {
    const std::string bound = "widescreen.signed_x_bound";
    // In the row "packet unsigned" the range runs from 0x80000000 to 0x7FFFFFFF. As signed numbers
    // that would be ascending, so the refusal proves that the bounds are compared unsigned. The
    // alias row uses 0x80010000 and 0x00010000, two views of the same physical address; the
    // message prints the second one as it was written.
    const Refusal cases[] = {
        {"tag funcs, no anchor", "[widescreen]\nsprite_tag_funcs = [\"80010000\"]\n",
         "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
        {"tag funcs, anchor 0", "[widescreen]\nsprite_tag_funcs = [\"80010000\"]\nsprite_anchor_addr = \"0\"\n",
         "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
        {"bad tag func", "[widescreen]\nsprite_tag_funcs = [\"q\"]\n",
         "config field 'widescreen.sprite_tag_funcs': expected hex string, got 'q' (stoul)"},
        {"anchor letter case", "[widescreen]\nauto_ui_anchor = \"In_Place\"\n",
         "{path}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"In_Place\""},
        {"size word", "[widescreen]\nauto_ui_size = \"Original\"\n",
         "{path}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"Original\""},
        {"state addr alone", "[widescreen]\ngameplay_state_addr = \"80010000\"\n",
         "{path}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
        {"state values alone", "[widescreen]\ngameplay_state_values = [\"1\"]\n",
         "{path}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
        {"state values empty", "[widescreen]\ngameplay_state_addr = \"80010000\"\ngameplay_state_values = []\n",
         "{path}: [widescreen] gameplay_state_values must not be empty"},
        {"packet lo alone", "[widescreen]\nnw_left_hud_packet_lo = \"1\"\n",
         "{path}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"},
        {"packet lo = hi", "[widescreen]\nnw_left_hud_packet_lo = \"80010000\"\nnw_left_hud_packet_hi = \"80010000\"\n",
         "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"},
        {"packet unsigned",
         "[widescreen]\nnw_left_hud_packet_lo = \"80000000\"\nnw_left_hud_packet_hi = \"7FFFFFFF\"\n",
         "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"},
        {"edge scale 99", "[widescreen]\nnw_textured_edge_scale = 99\n",
         "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {"edge scale 401", "[widescreen]\nnw_textured_edge_scale = 401\n",
         "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {"edge scale -1", "[widescreen]\nnw_textured_edge_scale = -1\n",
         "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {"bound writes zero", site(bound.c_str(), 0x80010000, addiu(0, 0, 320)),
         "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"},
        {"bound from a register", site(bound.c_str(), 0x80010000, addiu(2, 3, 320)),
         "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"},
        {"bound edge 0", site(bound.c_str(), 0x80010000, ori(2, 0, 0)),
         "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"},
        {"bound ADDI", site(bound.c_str(), 0x80010000, addi(2, 0, 320)),
         "{path}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"},
        {"bound KUSEG alias", site(bound.c_str(), 0x80010000, lui(2, 1)) + site(bound.c_str(), 0x00010000, lui(3, 1)),
         "{path}: duplicate [[widescreen.signed_x_bound]] address 0x00010000"},
        {"bound without expected", "[[widescreen.signed_x_bound]]\naddress = \"80010000\"\n", "\"expected\"",
         Kind::TomlMissing},
        {"anchor as number", "[widescreen]\nauto_ui_anchor = 1\n", "auto_ui_anchor = 1", Kind::TomlType},
        {"address as integer", "[widescreen]\nsprite_anchor_addr = 5\n", "sprite_anchor_addr = 5", Kind::TomlType},
        {"switch as text", "[widescreen]\nnative_wide = \"yes\"\n", "native_wide = \"yes\"", Kind::TomlType},
    };
    for (const Refusal& r : cases) expect_refused(r.what, r.tables, r.message, r.kind);
}

namespace {

// n entries of a record table at consecutive words, all valid.
std::string many(const char* table, int n, u32 word, const std::string& extra = "") {
    std::string out;
    // The step of 4 keeps the addresses aligned and distinct, so neither the alignment rule nor
    // the duplicate rule can fire before the count rule. With n = 257 they run from 0x80040000 to
    // 0x80040400.
    for (int i = 0; i < n; ++i) out += site(table, 0x80040000u + 4u * static_cast<u32>(i), word, extra);
    return out;
}

const char* const k_mr = "widescreen.cull.masked_reject";
const char* const k_px = "widescreen.cull.packed_x";
// The mask is a hex string, hence the inner quotes. The line break at the end lets another entry
// follow directly.
const std::string k_mask1 = "reject_mask = \"1\"\n";
// One message stands for several conditions, so it cannot tell which one fired. The rows that
// expect it therefore break a single condition each, such as the alignment, the mask or the
// opcode; the same goes for the packed_x message below.
const std::string k_mr_msg = "masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask";
const std::string k_px_msg = "packed_x needs aligned SLTU rd,rs,rt with nonzero registers";

}  // namespace

// Fills both capped tables to their limit and then tries the extreme values of the cull options
// and records that must still load.
TEST_F(WidescreenConfigTest, CullTablesLoadTheirEdgeCases) {
    // 255 BNE entries and one BLTZ make exactly 256. The packed_x entries reuse the same addresses
    // and bring their own 256, so both the count and the duplicate check work per table.
    GameWidescreenConfig w = load(many(k_mr, 255, bne(2, 0, 4), k_mask1) +
                                  site(k_mr, 0x807FFFFC, bltz(3, -2), k_mask1) + many(k_px, 256, sltu(1, 2, 3)));
    EXPECT_EQ(w.cull.masked_reject.size(), 256u);
    // The entry written last is stored last, and a backward branch offset is no obstacle.
    EXPECT_EQ(w.cull.masked_reject.back().expected, bltz(3, -2));
    EXPECT_EQ(w.cull.packed_x.size(), 256u);

    // The three numbers are the ends of their ranges. The keep entries show that its rule looks
    // only at the kind of instruction: $zero registers, a shift amount of 31 and an address ending
    // in 6 load here, while packed_x refuses each of these.
    w = load("[widescreen.cull]\nclip_edge_width = 1\nguard_pixels = 0\nactivation_guard_pixels = 256\n" +
             site("widescreen.cull.keep", 0x80010000, slti(0, 0, -1), "result = 0\n") +
             site("widescreen.cull.keep", 0x80010004, sltu(0, 0, 0) | 31u << 6, "result = 1\n") +
             site("widescreen.cull.keep", 0x80010006, sltiu(2, 3, 4), "result = 0\n") +
             // An integer keeps its low 32 bits before the rule sees it.
             site("widescreen.cull.keep", 0x80010008, slt(2, 3, 4), "result = 4294967297\n") +
             site("widescreen.cull.scale", 0x80010002, sltu(2, 3, 4), "operand = \"rs\"\nhalf_extent = 1024\n") +
             site("widescreen.cull.angle", 0x80010000, addi(0, 0, 1)));
    EXPECT_EQ(w.cull.clip_edge_width, 1u);
    EXPECT_EQ(w.cull.activation_guard_pixels, 256u);
    EXPECT_EQ(w.cull.keep.size(), 4u);  // no alignment rule for keep or scale
    // 4294967297 is 2^32 + 1, so the low 32 bits are 1 and pass the rule that asks for 0 or 1.
    EXPECT_EQ(w.cull.keep.at(3).result, 1u);
    EXPECT_EQ(w.cull.scale.at(0).operand, 0u);
    // ADDI is accepted beside ADDIU, a destination of $zero is no objection, and 1 is the lowest
    // immediate; the upper end, 1023, loads in the test of the full document.
    EXPECT_EQ(w.cull.angle.at(0).expected, addi(0, 0, 1));
}

// One refusal for each cull rule outside the sxy and cone tables, including rows that fix the
// order of checks within an entry.
TEST_F(WidescreenConfigTest, CullRulesGiveTheirExactMessage) {
    const char* keep = "widescreen.cull.keep";
    const char* scale = "widescreen.cull.scale";
    const char* angle = "widescreen.cull.angle";
    // A valid tail for scale entries, so rows that use it fail on the instruction word or the
    // address and not on the operand or the half extent.
    const std::string rt_half = "operand = \"rt\"\nhalf_extent = 10\n";
    // Some rows fix an order. "mr 257th invalid" breaks both the count and the shape, and the
    // shape message wins, so an entry is checked before it is counted. "scale operand before half"
    // has no half_extent at all, yet the operand is reported. "scale half 0 first" also has a
    // wrong opcode, and the half extent is reported. In "keep KSEG1 alias" the results differ, but
    // the address alone makes a duplicate.
    const Refusal cases[] = {
        {"clip edge 0", "[widescreen.cull]\nclip_edge_width = 0\n",
         "{path}: [widescreen.cull] clip_edge_width must be 1..1024"},
        {"clip edge 1025", "[widescreen.cull]\nclip_edge_width = 1025\n",
         "{path}: [widescreen.cull] clip_edge_width must be 1..1024"},
        {"guard 257", "[widescreen.cull]\nguard_pixels = 257\n",
         "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"},
        {"guard -1", "[widescreen.cull]\nguard_pixels = -1\n",
         "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"},
        {"activation guard 257", "[widescreen.cull]\nactivation_guard_pixels = 257\n",
         "{path}: [widescreen.cull] activation_guard_pixels must be in [0, 256]"},
        {"bad list entry", "[widescreen.cull]\nnegsub_sites = [\"80010000\", \"zz\"]\n",
         "config field 'widescreen.cull.negsub_sites': expected hex string, got 'zz' (stoul)"},
        {"bad width imm", "[widescreen.cull]\nscreen_w_imms = [\"\"]\n",
         "config field 'widescreen.cull.screen_w_imms': expected hex string, got '' (stoul)"},

        {"mr rt not zero", site(k_mr, 0x80010000, bne(2, 3, 4), k_mask1), k_mr_msg},
        {"mr unaligned", site(k_mr, 0x80010002, bne(2, 0, 4), k_mask1), k_mr_msg},
        {"mr rs zero", site(k_mr, 0x80010000, bne(0, 0, 4), k_mask1), k_mr_msg},
        {"mr mask 0", site(k_mr, 0x80010000, bne(2, 0, 4), "reject_mask = \"0\"\n"), k_mr_msg},
        {"mr BEQ", site(k_mr, 0x80010000, beq(2, 0, 4), k_mask1), k_mr_msg},
        {"mr BGEZ", site(k_mr, 0x80010000, bgez(2, 4), k_mask1), k_mr_msg},
        {"mr alias", site(k_mr, 0x80010000, bne(2, 0, 4), k_mask1) + site(k_mr, 0xA0010000, bltz(2, 4), k_mask1),
         "duplicate masked_reject address"},
        {"mr 257", many(k_mr, 257, bne(2, 0, 4), k_mask1), "masked_reject supports at most 256 sites"},
        {"mr 257th invalid", many(k_mr, 256, bne(2, 0, 4), k_mask1) + site(k_mr, 0x80000002, bne(2, 0, 4), k_mask1),
         k_mr_msg},

        {"px shamt", site(k_px, 0x80010000, sltu(1, 2, 3) | 1u << 6), k_px_msg},
        {"px rd zero", site(k_px, 0x80010000, sltu(0, 2, 3)), k_px_msg},
        {"px SLT", site(k_px, 0x80010000, slt(1, 2, 3)), k_px_msg},
        {"px unaligned", site(k_px, 0x80010001, sltu(1, 2, 3)), k_px_msg},
        {"px alias", site(k_px, 0x00010000, sltu(1, 2, 3)) + site(k_px, 0x80010000, sltu(1, 2, 3)),
         "duplicate packed_x address"},
        {"px 257", many(k_px, 257, sltu(1, 2, 3)), "packed_x supports at most 256 sites"},

        {"keep ADDIU", site(keep, 0x80010000, addiu(2, 3, 4), "result = 0\n"),
         "{path}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
        {"keep AND", site(keep, 0x80010000, and_(2, 3, 4), "result = 0\n"),
         "{path}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
        {"keep result 2", site(keep, 0x80010000, slt(2, 3, 4), "result = 2\n"),
         "{path}: [[widescreen.cull.keep]] result must be 0 or 1"},
        {"keep result -1", site(keep, 0x80010000, slt(2, 3, 4), "result = -1\n"),
         "{path}: [[widescreen.cull.keep]] result must be 0 or 1"},
        {"keep KSEG1 alias",
         site(keep, 0x80010000, slt(2, 3, 4), "result = 0\n") + site(keep, 0xA0010000, slt(2, 3, 4), "result = 1\n"),
         "{path}: duplicate [[widescreen.cull.keep]] address 0xA0010000"},
        {"keep result as text", site(keep, 0x80010000, slt(2, 3, 4), "result = \"1\"\n"), "result = \"1\"",
         Kind::TomlType},

        {"scale operand case", site(scale, 0x80010000, slt(2, 3, 4), "operand = \"RS\"\nhalf_extent = 10\n"),
         "{path}: [[widescreen.cull.scale]] operand must be rs or rt"},
        {"scale operand before half", site(scale, 0x80010000, slt(2, 3, 4), "operand = \"x\"\n"),
         "{path}: [[widescreen.cull.scale]] operand must be rs or rt"},
        {"scale half 0 first", site(scale, 0x80010000, slti(2, 3, 4), "operand = \"rs\"\nhalf_extent = 0\n"),
         "{path}: [[widescreen.cull.scale]] half_extent must be 1..1024"},
        {"scale half 1025", site(scale, 0x80010000, slt(2, 3, 4), "operand = \"rs\"\nhalf_extent = 1025\n"),
         "{path}: [[widescreen.cull.scale]] half_extent must be 1..1024"},
        {"scale SLTI", site(scale, 0x80010000, slti(2, 3, 4), rt_half),
         "{path}: [[widescreen.cull.scale]] expected must be SLT/SLTU"},
        {"scale alias", site(scale, 0x00010000, slt(2, 3, 4), rt_half) + site(scale, 0x80010000, slt(2, 3, 4), rt_half),
         "{path}: duplicate [[widescreen.cull.scale]] address 0x80010000"},

        {"angle 1024", site(angle, 0x80010000, addiu(2, 0, 1024)),
         "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
        {"angle 0", site(angle, 0x80010000, addiu(2, 0, 0)),
         "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
        {"angle negative", site(angle, 0x80010000, addiu(2, 0, -1)),
         "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
        {"angle rs", site(angle, 0x80010000, addiu(2, 3, 100)),
         "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
        {"angle unaligned", site(angle, 0x80010002, addiu(2, 0, 100)),
         "{path}: cull-angle address 0x80010002 is not instruction-aligned"},
        {"angle alias", site(angle, 0x80010000, addiu(2, 0, 100)) + site(angle, 0x10000, addiu(2, 0, 100)),
         "{path}: duplicate cull-angle address 0x00010000"},
        {"cull not a table", "[widescreen]\ncull = 1\n", "cull = 1", Kind::TomlType},
    };
    for (const Refusal& r : cases) expect_refused(r.what, r.tables, r.message, r.kind);
}

namespace {

// One [[widescreen.cull.sxy]] entry; the defaults are a valid triangle folded into $8.
struct Sxy {
    std::string kind = "tri";
    // Signed 64-bit like TOML integers, so a case can put any number here, in range or not. Entry
    // i belongs to words[i], which must read that register.
    std::vector<i64> regs{10, 11, 12};
    std::vector<u32> addresses{0x80020000, 0x80020004, 0x80020008};
    // Traced, the default computes $8 = $9 & $10, then $8 &= $11, then $8 = $12 & $8. $9 is the
    // mask, so a bit survives only if it is set in the mask and in all three vertices. The last
    // word has its operands swapped, which lets the default itself show that the order does not
    // matter.
    std::vector<u32> words{and_(8, 9, 10), and_(8, 8, 11), and_(8, 12, 8)};
    // The word right after the last AND: 0x80020008 + 4.
    u32 consumer = 0x8002000C;
    // Tests the folded register against $zero; this is the instruction that consumes the result of
    // the fold.
    u32 branch = bne(8, 0, 3);

    // Writes the fields as they stand, with no checks, so a case can produce an invalid entry. The
    // row "regs as text" searches the output for the literal text vertex_regs = [10, so a change
    // to the spacing or to the first default register would leave it nothing to replace.
    std::string toml() const {
        std::string out =
            fmt::format("[[widescreen.cull.sxy]]\nkind = \"{}\"\nvertex_regs = [{}]\n", kind, fmt::join(regs, ", "));
        // Addresses and words pass through hx before they are joined, while the registers are
        // joined as plain numbers, which TOML reads as integers.
        std::vector<std::string> a, w;
        for (u32 v : addresses) a.push_back(hx(v));
        for (u32 v : words) w.push_back(hx(v));
        return out + fmt::format(
                         "fold_addresses = [{}]\nfold_expected = [{}]\nconsumer_address = {}\n"
                         "consumer_expected = {}\n",
                         fmt::join(a, ", "), fmt::join(w, ", "), hx(consumer), hx(branch));
    }
    // The same shape moved by `delta` bytes.
    Sxy moved(u32 delta) const {
        // Only addresses change. The AND words hold none, and a MIPS branch offset is relative to
        // its own place, so the moved shape stays valid as long as delta is a multiple of 4 and
        // the addresses stay in their segment.
        Sxy s = *this;
        for (u32& v : s.addresses) v += delta;
        s.consumer += delta;
        return s;
    }
};

template <typename F>
std::string sxy(F change) {
    // A fresh default entry for each call, which the callback edits in place, so cases cannot
    // influence one another.
    Sxy s;
    change(s);
    return s.toml();
}

// Joins the prefix by plain concatenation after a caller has formatted the detail. If the prefix
// went through fmt::format as well, {path} would be taken for a replacement field.
std::string sxy_msg(const std::string& detail) { return "{path}: [[widescreen.cull.sxy]] " + detail; }

}  // namespace

// Loads three entries that between them cover both kinds, both branch opcodes and the operand
// orders, and then the limit on the number of entries.
TEST_F(WidescreenConfigTest, ScreenXyFoldsThatLoad) {
    const Sxy tri;
    Sxy quad;
    quad.kind = "quad";
    quad.regs = {20, 21, 22, 23};
    quad.addresses = {0x00030000, 0x00030010, 0x00030020, 0x0003003C};  // 60 bytes from first to last AND
    // The fold register is $2 and the mask is $3, here on the right-hand side. The later words
    // hold the fold register on the left twice and on the right once.
    quad.words = {and_(2, 20, 3), and_(2, 2, 21), and_(2, 22, 2), and_(2, 2, 23)};
    quad.consumer = 0x0003004C;  // 4 instructions after the last AND
    // The fold register may stand on either side of the comparison with $zero, and the branch may
    // go backwards.
    quad.branch = beq(0, 2, -20);
    // Moved by 0x100 so that its addresses do not collide with those of tri, which is loaded in
    // the same document.
    Sxy swapped = tri.moved(0x100);
    swapped.words[0] = and_(8, 10, 9);  // mask in either operand
    swapped.branch = beq(8, 0, 1);
    const GameWidescreenConfig w = load(tri.toml() + quad.toml() + swapped.toml());
    ASSERT_EQ(w.cull.sxy.size(), 3u);
    const WidescreenSxyCullSite& q = w.cull.sxy[1];
    // The kind is stored as the number of vertices, 4 for "quad" and 3 for "tri".
    EXPECT_EQ(q.kind, 4u);
    EXPECT_EQ(q.vertex_regs, (std::vector<u32>{20, 21, 22, 23}));
    EXPECT_EQ(q.fold_addresses, quad.addresses);
    EXPECT_EQ(q.fold_expected, quad.words);
    EXPECT_EQ(q.consumer_address, 0x0003004Cu);
    EXPECT_EQ(q.consumer_expected, beq(0, 2, -20));
    EXPECT_EQ(w.cull.sxy[0].kind, 3u);

    std::string sixty_four;
    // An entry covers 16 bytes, so a step of 0x40 leaves no overlap: the second starts at
    // 0x80020040 and the 64th at 0x80020FC0.
    for (u32 i = 0; i < 64; ++i) sixty_four += tri.moved(0x40 * i).toml();
    EXPECT_EQ(load(sixty_four).cull.sxy.size(), 64u);
    // The extra entry at 0x80021000 is valid by itself, so the count is the only rule broken.
    expect_refused("65 sites", sixty_four + tri.moved(0x40 * 64).toml(),
                   "{path}: [[widescreen.cull.sxy]] supports at most 64 sites");
}

TEST_F(WidescreenConfigTest, ScreenXyFoldRulesGiveTheirExactMessage) {
    // The rows follow the checks from the kind down to the consumer. The segment rule looks at the
    // address as written: 0xA002000C is physically right behind the fold but is refused because
    // the first AND lies in 0x8.... . "consumer 20 bytes on" is 0x8002001C minus 0x80020008, five
    // instructions, where the quad above loads with four. Expected texts build their hex number
    // from the same encoder call as the broken word, so the two cannot drift apart.
    const Refusal cases[] = {
        {"kind Tri", sxy([](Sxy& s) { s.kind = "Tri"; }), sxy_msg("kind must be \"tri\" or \"quad\"")},
        {"quad with three", sxy([](Sxy& s) { s.kind = "quad"; }),
         sxy_msg("quad needs exactly 4 vertex_regs, fold_addresses and fold_expected")},
        {"two words", sxy([](Sxy& s) { s.words.pop_back(); }),
         sxy_msg("tri needs exactly 3 vertex_regs, fold_addresses and fold_expected")},
        {"reg 0 before addresses", sxy([](Sxy& s) {
             // Both the register list and the first address are wrong; the register is reported,
             // so it is checked earlier.
             s.regs[1] = 0;
             s.addresses[0] = 1;
         }),
         sxy_msg("vertex_regs: 0 is not a GPR 1..31")},
        {"reg 32", sxy([](Sxy& s) { s.regs[2] = 32; }), sxy_msg("vertex_regs: 32 is not a GPR 1..31")},
        {"regs repeat", sxy([](Sxy& s) { s.regs[2] = 10; }), sxy_msg("vertex_regs must be distinct")},
        {"consumer in KSEG1", sxy([](Sxy& s) { s.consumer = 0xA002000C; }),
         sxy_msg("0xA002000C must be word-aligned and in the segment of the first AND")},
        {"unaligned AND", sxy([](Sxy& s) { s.addresses[1] = 0x80020006; }),
         sxy_msg("0x80020006 must be word-aligned and in the segment of the first AND")},
        {"equal addresses", sxy([](Sxy& s) { s.addresses[2] = 0x80020004; }),
         sxy_msg("0x80020004 must follow 0x80020004")},
        {"span 64", sxy([](Sxy& s) {
             // 0x40 bytes past the first AND makes this the 17th instruction of the span; 60
             // bytes, the 16th, still loads. The consumer moves along so that the rule about
             // ascending addresses is not the one that fires.
             s.addresses[2] = 0x80020040;
             s.consumer = 0x80020044;
         }),
         sxy_msg("the AND fold spans more than 16 instructions")},
        {"consumer 20 bytes on", sxy([](Sxy& s) { s.consumer = 0x8002001C; }),
         sxy_msg("consumer_address must be within 4 instructions of the last AND")},
        {"fold into zero", sxy([](Sxy& s) { s.words[0] = and_(0, 9, 10); }),
         sxy_msg("the AND fold must not write $zero")},
        {"AND with shamt", sxy([](Sxy& s) { s.words[1] = and_(8, 8, 11) | 1u << 6; }),
         sxy_msg(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                             and_(8, 8, 11) | 1u << 6))},
        {"OR word", sxy([](Sxy& s) { s.words[2] = or_(8, 12, 8); }),
         sxy_msg(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                             or_(8, 12, 8)))},
        {"other destination", sxy([](Sxy& s) { s.words[2] = and_(9, 12, 8); }),
         sxy_msg(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                             and_(9, 12, 8)))},
        {"vertex is the fold", sxy([](Sxy& s) { s.regs[1] = 8; }), sxy_msg("vertex register 8 is the fold register")},
        {"vertex not read", sxy([](Sxy& s) { s.regs[1] = 13; }),
         sxy_msg(fmt::format("fold_expected 0x{:08X} does not read vertex register 13", and_(8, 8, 11)))},
        {"mask from zero", sxy([](Sxy& s) { s.words[0] = and_(8, 0, 10); }),
         sxy_msg(fmt::format("first AND 0x{:08X} must combine vertex register 10 with a separate mask register",
                             and_(8, 0, 10)))},
        {"mask from the fold", sxy([](Sxy& s) { s.words[0] = and_(8, 10, 8); }),
         sxy_msg(fmt::format("first AND 0x{:08X} must combine vertex register 10 with a separate mask register",
                             and_(8, 10, 8)))},
        {"mask from a vertex", sxy([](Sxy& s) { s.words[0] = and_(8, 12, 10); }),
         sxy_msg(fmt::format("first AND 0x{:08X} must combine vertex register 10 with a separate mask register",
                             and_(8, 12, 10)))},
        {"later AND without the fold", sxy([](Sxy& s) { s.words[1] = and_(8, 9, 11); }),
         sxy_msg(fmt::format("fold_expected 0x{:08X} must combine vertex register 11 with the fold register 8",
                             and_(8, 9, 11)))},
        {"branch on a vertex", sxy([](Sxy& s) { s.branch = bne(8, 10, 3); }),
         sxy_msg(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 8 against $zero",
                             bne(8, 10, 3)))},
        {"BLTZ consumer", sxy([](Sxy& s) { s.branch = bltz(8, 3); }),
         sxy_msg(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 8 against $zero",
                             bltz(8, 3)))},
        {"address of an earlier entry", Sxy().toml() + sxy([](Sxy& s) {
                                            // The second entry sits in the low segment, and only
                                            // its consumer at 0x00020000 meets the first entry,
                                            // whose first AND is at 0x80020000. Fold and consumer
                                            // addresses therefore share one set, compared by
                                            // physical address.
                                            s.addresses = {0x0001FFF4, 0x0001FFF8, 0x0001FFFC};
                                            s.consumer = 0x00020000;
                                        }),
         sxy_msg("address 0x00020000 is already used by another sxy site")},
        {"regs as text", replace_all(Sxy().toml(), "vertex_regs = [10", "vertex_regs = [\"10\""), "vertex_regs",
         Kind::TomlType},
    };
    for (const Refusal& r : cases) expect_refused(r.what, r.tables, r.message, r.kind);
}

namespace {

// An [widescreen.cull.aspect_cone] table: `change` replaces keys ("" drops one), `sites` follow.
std::string cone(const std::map<std::string, std::string>& change, const std::string& sites) {
    // A complete set of valid values, held as raw TOML text, so string values carry their own
    // quotes. Optional keys such as forward_offsets or queue_reserve are not in it.
    const std::pair<std::string, std::string> keys[] = {
        {"forward_addr", "\"800F0000\""},
        {"object_type_offset", "12"},
        {"object_reg", "16"},
        {"x_reg", "17"},
        {"z_reg", "18"},
        {"y_reg", "19"},
        {"queue_count_addrs", "[\"800F1000\", \"800F1002\", \"800F1004\"]"},
        {"queue_capacities", "[11, 20, 30]"},
        {"queue_type_masks", "[\"1\", \"2\", \"4\"]"},
    };
    std::string out = "[widescreen.cull.aspect_cone]\n";
    for (const auto& [key, value] : keys) {
        const auto it = change.find(key);
        const std::string& v = it == change.end() ? value : it->second;
        // An empty replacement leaves the line out, which is how the case of the absent object_reg
        // is made.
        if (!v.empty()) out += key + " = " + v + "\n";
    }
    // Adds the keys that are not in the list above, for example hysteresis_pixels. Dropping a key
    // with an empty value works only for listed keys.
    for (const auto& [key, value] : change) {
        if (std::none_of(std::begin(keys), std::end(keys), [&](const auto& k) { return k.first == key; })) {
            out += key + " = " + value + "\n";
        }
    }
    // The site entries open tables of their own, so they must come after the last plain key. A
    // case that sets sites = [] passes no entries, since TOML does not let a fixed array be
    // extended that way.
    return out + sites;
}

const char* const k_cone_sites = "widescreen.cull.aspect_cone.sites";
// A valid entry without extra keys: the SLTI brings its threshold of 300 as its immediate, and the
// registers come from the table.
const std::string k_slti_site = site(k_cone_sites, 0x80030000, slti(2, 4, 300));

std::string cone_msg(const std::string& detail) { return "{path}: [widescreen.cull.aspect_cone] " + detail; }
// Rules on a single site name the array in double brackets, while rules on the table as a whole
// use the single form above.
std::string cone_site_msg(const std::string& detail) {
    return "{path}: [[widescreen.cull.aspect_cone.sites]] " + detail;
}

}  // namespace

// Shows what a site inherits from the table and what it can override, then which odd values are
// treated as absent and which are cut to 32 bits.
TEST_F(WidescreenConfigTest, AspectConeLoads) {
    const std::string sites = k_slti_site +
                              site(k_cone_sites, 0x80030004, slt(2, 4, 5),
                                   "cosine_threshold = 1023\nobject_reg = 0\nx_reg = 31\nz_reg = 1\ny_reg = 2\n"
                                   "queue_guard = false\n") +
                              site(k_cone_sites, 0x80030008, slti(2, 4, 1), "queue_guard = 1\n");
    GameWidescreenConfig w =
        load(cone({{"forward_offsets", "[4, 0, 2]"}, {"hysteresis_pixels", "256"}, {"queue_reserve", "10"}}, sites) +
             site("widescreen.cull.keep", 0x80030000, slti(2, 4, 300), "result = 1\n"));
    const auto& a = w.cull.aspect_cone;
    EXPECT_EQ(a.forward_addr, 0x800F0000u);
    EXPECT_EQ(a.forward_offsets, (std::array<u32, 3>{4, 0, 2}));  // kept as written
    EXPECT_EQ(a.object_type_offset, 12u);
    EXPECT_EQ(a.object_reg, 16u);
    EXPECT_EQ(a.y_reg, 19u);
    EXPECT_EQ(a.hysteresis_pixels, 256u);
    // The smallest capacity is 11 and the reserve must be strictly below it, so 10 is the highest
    // that loads.
    EXPECT_EQ(a.queue_reserve, 10u);
    EXPECT_EQ(a.queue_count_addrs, (std::array<u32, 3>{0x800F1000, 0x800F1002, 0x800F1004}));
    EXPECT_EQ(a.queue_capacities, (std::array<u32, 3>{11, 20, 30}));
    EXPECT_EQ(a.queue_type_masks, (std::array<u32, 3>{1, 2, 4}));
    ASSERT_EQ(a.sites.size(), 3u);
    EXPECT_EQ(a.sites[0].cosine_threshold, 300);  // the SLTI's own immediate
    EXPECT_EQ(a.sites[0].x_reg, 17u);             // the table's registers
    EXPECT_TRUE(a.sites[0].queue_guard);
    // SLT has no immediate, so the threshold comes from the key; 1023 is its upper limit.
    EXPECT_EQ(a.sites[1].cosine_threshold, 1023);
    // Register 0 is allowed here, unlike the vertex registers of an sxy entry, which start at 1.
    EXPECT_EQ(a.sites[1].object_reg, 0u);
    EXPECT_EQ(a.sites[1].x_reg, 31u);
    EXPECT_EQ(a.sites[1].y_reg, 2u);
    EXPECT_FALSE(a.sites[1].queue_guard);
    EXPECT_TRUE(a.sites[2].queue_guard);  // not a boolean: absent
    EXPECT_EQ(w.cull.keep.size(), 1u);    // the same site in another table

    // An explicit empty sites list loads, while a table with no sites key is refused. Three zero
    // masks do not overlap. A reserve of 1.5 read as 1 would equal the smallest capacity and be
    // refused, so loading also shows that it is ignored.
    w = load(cone({{"hysteresis_pixels", "\"5\""},
                   {"queue_reserve", "1.5"},
                   {"queue_type_masks", "[\"0\", \"0\", \"0\"]"},
                   {"queue_capacities", "[1, 32767, 2]"},
                   {"sites", "[]"}},
                  ""));
    EXPECT_EQ(w.cull.aspect_cone.hysteresis_pixels, 0u);  // not integers: absent
    EXPECT_EQ(w.cull.aspect_cone.queue_reserve, 0u);
    EXPECT_TRUE(w.cull.aspect_cone.sites.empty());

    // The type offset and the hysteresis keep their low 32 bits before their rules see them.
    w = load(cone({{"object_type_offset", "4294967308"}, {"hysteresis_pixels", "4294967297"}}, k_slti_site));
    // 4294967308 is 2^32 + 12, and only the 12 remains.
    EXPECT_EQ(w.cull.aspect_cone.object_type_offset, 12u);
    EXPECT_EQ(w.cull.aspect_cone.hysteresis_pixels, 1u);
}

// Covers the rules of the cone table first and then those of its sites, with several rows that
// break two rules to fix their order.
TEST_F(WidescreenConfigTest, AspectConeRulesGiveTheirExactMessage) {
    const std::string s = k_slti_site;
    // The queues are checked one after another, address before capacity. With capacity 32768 in
    // queue 1 and an odd address in queue 2, the capacity is reported; with both faults in queue
    // 0, the address is. Unlike the type offset, forward_offsets are not cut to 32 bits:
    // 4294967296 is refused and does not become 0. "threshold 1024" shows that an explicit key
    // overrides the SLTI's own immediate of 5.
    const Refusal cases[] = {
        {"offsets repeat", cone({{"forward_offsets", "[0, 2, 2]"}}, s),
         cone_msg("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        {"offsets 6", cone({{"forward_offsets", "[0, 2, 6]"}}, s),
         cone_msg("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        {"offsets past 32 bits", cone({{"forward_offsets", "[4294967296, 2, 4]"}}, s),
         cone_msg("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        {"offset -1", cone({{"forward_offsets", "[-1, 2, 4]"}}, s),
         cone_msg("forward_offsets values must be non-negative")},
        {"two offsets", cone({{"forward_offsets", "[0, 2]"}}, s),
         cone_msg("forward_offsets must contain exactly three values")},
        {"four counters", cone({{"queue_count_addrs", "[\"0\", \"2\", \"4\", \"6\"]"}}, s),
         cone_msg("queue_count_addrs must contain exactly three values")},
        {"reserve = capacity", cone({{"queue_reserve", "10"}, {"queue_capacities", "[10, 20, 30]"}}, s),
         cone_msg("queue_reserve must be smaller than every queue capacity")},
        {"masks 0 and 2 overlap", cone({{"queue_type_masks", "[\"3\", \"4\", \"2\"]"}}, s),
         cone_msg("queue_type_masks must not overlap")},
        {"masks 0 and 1 overlap", cone({{"queue_type_masks", "[\"3\", \"1\", \"4\"]"}}, s),
         cone_msg("queue_type_masks must not overlap")},
        {"odd counter before capacity",
         cone({{"queue_count_addrs", "[\"1\", \"2\", \"4\"]"}, {"queue_capacities", "[0, 20, 30]"}}, s),
         cone_msg("queue_count_addrs values must be halfword-aligned")},
        {"capacity of queue 1 first",
         cone({{"queue_count_addrs", "[\"0\", \"2\", \"5\"]"}, {"queue_capacities", "[1, 32768, 30]"}}, s),
         cone_msg("queue_capacities values must be in [1, 32767]")},
        {"odd counter in queue 2", cone({{"queue_count_addrs", "[\"0\", \"2\", \"5\"]"}}, s),
         cone_msg("queue_count_addrs values must be halfword-aligned")},
        {"capacity -1", cone({{"queue_capacities", "[-1, 20, 30]"}}, s),
         cone_msg("queue_capacities values must be non-negative")},
        {"hysteresis 257", cone({{"hysteresis_pixels", "257"}}, s),
         cone_msg("hysteresis_pixels and queue_reserve must be in [0, 256]")},
        {"reserve -1", cone({{"queue_reserve", "-1"}}, s),
         cone_msg("hysteresis_pixels and queue_reserve must be in [0, 256]")},
        {"type offset 65536", cone({{"object_type_offset", "65536"}}, s),
         cone_msg("object_type_offset must be in [0, 65535]")},
        {"type offset -1", cone({{"object_type_offset", "-1"}}, s),
         cone_msg("object_type_offset must be in [0, 65535]")},
        {"x_reg 32", cone({{"x_reg", "32"}}, s), cone_msg("register indices must be in [0, 31]")},
        {"odd forward", cone({{"forward_addr", "\"800F0001\""}}, s), cone_msg("forward_addr must be halfword-aligned")},
        {"type offset before forward", cone({{"forward_addr", "\"800F0001\""}, {"object_type_offset", "70000"}}, s),
         cone_msg("object_type_offset must be in [0, 65535]")},
        {"no sites", cone({}, ""), cone_msg("requires at least one [[...sites]] entry")},
        {"no object_reg", cone({{"object_reg", ""}}, s), "\"object_reg\"", Kind::TomlMissing},
        {"bad forward", cone({{"forward_addr", "\"g\""}}, s),
         "config field 'widescreen.cull.aspect_cone.forward_addr': expected hex string, got 'g' (stoul)"},
        {"bad mask", cone({{"queue_type_masks", "[\"1\", \"x\", \"4\"]"}}, s),
         "config field 'widescreen.cull.aspect_cone.queue_type_masks': expected hex string, got 'x' (stoul)"},

        {"SLTI -5", cone({}, site(k_cone_sites, 0x80030000, slti(2, 4, -5))),
         cone_site_msg("cosine_threshold must be in [1, 1023] (and is required for SLT)")},
        {"SLT without threshold", cone({}, site(k_cone_sites, 0x80030000, slt(2, 4, 5))),
         cone_site_msg("cosine_threshold must be in [1, 1023] (and is required for SLT)")},
        {"threshold 1024", cone({}, site(k_cone_sites, 0x80030000, slti(2, 4, 5), "cosine_threshold = 1024\n")),
         cone_site_msg("cosine_threshold must be in [1, 1023] (and is required for SLT)")},
        {"SLTU", cone({}, site(k_cone_sites, 0x80030000, sltu(2, 4, 5), "cosine_threshold = 5\n")),
         cone_site_msg("expected must be signed SLTI or SLT")},
        {"SLT with shamt", cone({}, site(k_cone_sites, 0x80030000, slt(2, 4, 5) | 1u << 6, "cosine_threshold = 5\n")),
         cone_site_msg("expected must be signed SLTI or SLT")},
        {"SLTIU", cone({}, site(k_cone_sites, 0x80030000, sltiu(2, 4, 5))),
         cone_site_msg("expected must be signed SLTI or SLT")},
        {"site x_reg 40", cone({}, site(k_cone_sites, 0x80030000, slti(2, 4, 5), "x_reg = 40\n")),
         cone_site_msg("x_reg must be in [0, 31]")},
        {"site y_reg -1", cone({}, site(k_cone_sites, 0x80030000, slti(2, 4, 5), "y_reg = -1\n")),
         cone_site_msg("y_reg must be in [0, 31]")},
        {"site unaligned", cone({}, site(k_cone_sites, 0x80030002, slti(2, 4, 5))),
         "{path}: aspect-cone address 0x80030002 is not instruction-aligned"},
        {"site KSEG0 alias",
         cone({}, site(k_cone_sites, 0x00030000, slti(2, 4, 5)) + site(k_cone_sites, 0x80030000, slti(2, 4, 6))),
         "{path}: duplicate aspect-cone address 0x80030000"},
    };
    for (const Refusal& r : cases) expect_refused(r.what, r.tables, r.message, r.kind);
}

TEST_F(WidescreenConfigTest, BackgroundLayerRulesGiveTheirExactMessage) {
    // In "count before power", ring_cols = 48 is no power of two and packet_cap = 0 is not
    // positive. The second is reported, so the counts pass their range check before the
    // power-of-two rule runs. A site given as the number 0 is a type error, although the string
    // "0" is a valid address.
    const Refusal cases[] = {
        {"ring_cols 48", "[widescreen.bg2d]\nring_cols = 48\n", "widescreen.bg2d.ring_cols must be a power of two"},
        {"ring_cols 0", "[widescreen.bg2d]\nring_cols = 0\n",
         "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"ring_cols -1", "[widescreen.bg2d]\nring_cols = -1\n",
         "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"ring_cols 2^32", "[widescreen.bg2d]\nring_cols = 4294967296\n",
         "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"count before power", "[widescreen.bg2d]\nring_cols = 48\npacket_cap = 0\n",
         "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
        {"bad site", "[widescreen.bg2d]\nstartx_site = \"-\"\n",
         "config field 'widescreen.bg2d.startx_site': expected hex string, got '-' (stoul)"},
        {"bad x site", "[widescreen.backdrop]\nx_sites = [\"1\", \"k\"]\n",
         "config field 'widescreen.backdrop.x_sites': expected hex string, got 'k' (stoul)"},
        {"bad call site", "[widescreen.dome]\ncall_sites = [\"\"]\n",
         "config field 'widescreen.dome.call_sites': expected hex string, got '' (stoul)"},
        {"site as integer", "[widescreen.bg2d]\ninit_func = 0\n", "init_func = 0", Kind::TomlType},
        {"count as text", "[widescreen.bg2d]\nlayer_count = \"3\"\n", "layer_count = \"3\"", Kind::TomlType},
        {"dome not a table", "[widescreen]\ndome = []\n", "dome = []", Kind::TomlType},
    };
    for (const Refusal& r : cases) expect_refused(r.what, r.tables, r.message, r.kind);
}

// Each case holds two invalid tables and expects the message of the one read first. Moving a read
// in the loader changes which message a user sees, and these cases then fail.
TEST_F(WidescreenConfigTest, FirstFailureWinsAcrossTheTables) {
    // An option rule comes before the cull tables, the cull tables before bg2d.
    expect_refused("options first", "[widescreen]\nauto_ui_size = \"x\"\n[widescreen.cull]\nclip_edge_width = 0\n",
                   "{path}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"x\"");
    expect_refused("cull before bg2d", "[widescreen.cull]\nguard_pixels = 300\n[widescreen.bg2d]\nring_cols = 3\n",
                   "{path}: [widescreen.cull] guard_pixels must be in [0, 256]");
    // The sxy table is read between keep and scale; the cone after angle, before guard_pixels.
    expect_refused("keep before sxy",
                   site("widescreen.cull.keep", 0, slt(1, 2, 3), "result = 5\n") + sxy([](Sxy& s) { s.kind = "x"; }),
                   "{path}: [[widescreen.cull.keep]] result must be 0 or 1");
    // The scale entry is wrong too, with an unknown operand and a word that is no SLT or SLTU, so
    // the sxy message can only come from reading that table first.
    expect_refused("sxy before scale",
                   sxy([](Sxy& s) { s.kind = "x"; }) + site("widescreen.cull.scale", 0, 0, "operand = \"q\"\n"),
                   sxy_msg("kind must be \"tri\" or \"quad\""));
    // An instruction word of 0 is no ADDI or ADDIU, and the cone has no sites; the angle is
    // reported.
    expect_refused("angle before cone", site("widescreen.cull.angle", 0, 0) + cone({}, ""),
                   "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
    // guard_pixels comes first in the text, yet the cone is reported: the order is that of the
    // loader and not that of the file.
    expect_refused("cone before guard", "[widescreen.cull]\nguard_pixels = 300\n" + cone({}, ""),
                   cone_msg("requires at least one [[...sites]] entry"));
    // Widescreen comes after [load_accel] and before the runtime blocks and the clamps.
    expect_refused("widescreen before clamps",
                   "[widescreen]\nfull_2d = 1\n[[draw_distance.clamp]]\naddress = \"1\"\nexpected = \"0\"\nreg = 0\n"
                   "max = 0\n",
                   "full_2d = 1", Kind::TomlType);
}
