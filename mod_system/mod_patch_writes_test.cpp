/*
 * Checks two steps of mod planning with GoogleTest: append_patch_writes, which turns a package's
 * patches into guarded writes, and filter_plan_contributions, which drops invalid, duplicate and
 * clashing contributions from a plan. For the first, small builders make a package "pkg" with
 * feature "f" and integer option "v", and patch_run returns the writes and errors of one call. For
 * the second, the plans are put together by hand, so those tests do not depend on the encoders.
 * Many cases are table rows run through one loop, with the expected bytes and report texts written
 * out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "mod_system/mod_plan_steps.h"
#include "runtime/bus/test/test_support.h"

namespace {

using namespace HalcyneV4;
using Bytes = std::vector<std::uint8_t>;
using Write = ModResolution::Write;
using Field = Write::Field;

// The stock LUI/ORI pair "lui $t0, 0x1234; ori $t0, $t0, 0x5678" as the assembler wrote it.
Bytes patch_lui_ori() {
    // The file has to hold at least eight bytes, or the range below runs past its end. In
    // little-endian order the pair is 34 12 08 3c 78 56 08 35: the immediates sit at offsets 0 and
    // 4, and the opcode and register bits fill the other bytes.
    const Bytes all = halcyne_test::read_bytes(HALCYNE_LUI_ORI_GUARDS);
    return Bytes(all.begin(), all.begin() + 8);
}

// Feature "f" (on by default) with the integer option "v" (default "5").
ModPackage patch_package(std::vector<ModPatch> patches) {
    // The option is tied to its feature by id, so v.feature has to match f.id. The default "5"
    // decides the omit_when_default rows and the runs with an empty selection.
    ModPackage p;
    p.id = "pkg";
    ModFeature f;
    f.id = "f";
    f.default_enabled = true;
    p.features.push_back(f);
    ModOption v;
    v.feature = "f";
    v.id = "v";
    v.type = ModOptionType::integer;
    v.default_value = "5";
    p.options.push_back(v);
    p.patches = std::move(patches);
    return p;
}

// The text goes in unchecked, so a row can pass "007" or a number out of range. enabled_set stays
// false, which leaves "f" on through its default.
ModSelection patch_value(const std::string& text) {
    ModSelection s;
    s.features["f"].values["v"] = text;
    return s;
}

// expected is both the guard and the buffer the option's value is written into, so its length sets
// the length of the result.
ModPatch patch_from_option(ModValueEncoding encoding, Bytes expected, std::uint64_t offset = 0, std::int64_t addend = 0,
                     bool omit = false) {
    ModPatch p;
    p.feature = "f";
    p.address = 0x80010000;
    p.expected = std::move(expected);
    p.replace_from_option = "v";
    p.replace_from_encoding = encoding;
    p.replace_from_offset = offset;
    p.replace_from_addend = addend;
    p.omit_when_default = omit;
    return p;
}

// fields and replace_from_option are left unset, so append_patch_writes takes its literal branch.
ModPatch patch_literal(Bytes expected, Bytes replace, std::int64_t order = 0) {
    ModPatch p;
    p.feature = "f";
    p.expected = std::move(expected);
    p.replace = std::move(replace);
    p.order = order;
    return p;
}

// With option set, the encoder computes the bytes and does not read replace. A literal field does
// the opposite and leaves option empty.
ModPatchField patch_field(std::uint64_t offset, ModValueEncoding encoding, std::int64_t addend = 0) {
    ModPatchField f;
    f.offset = offset;
    f.option = "v";
    f.encoding = encoding;
    f.addend = addend;
    return f;
}

// disc_user differs from a patch's default target, main_exe, so the test can tell a copied target
// from an untouched one.
ModPatch patch_sparse(Bytes expected, std::vector<ModPatchField> fields) {
    ModPatch p;
    p.feature = "f";
    p.target = ModPatchTarget::disc_user;
    p.expected = std::move(expected);
    p.fields = std::move(fields);
    return p;
}

struct PatchRun {
    std::vector<Write> writes;
    std::vector<std::string> errors;
};

// Starts with empty vectors on each call: append_patch_writes adds to what it is given, so
// leftovers would spoil the counts.
PatchRun patch_run(const std::vector<ModPatch>& patches, const ModSelection& selection) {
    PatchRun r;
    append_patch_writes(patch_package(patches), selection, r.writes, r.errors);
    return r;
}

// The prefix is the package id and feature id, the last word the option id, as the builders set
// them. The texts are compared whole, so new wording in append_patch_writes has to be repeated
// here.
const std::string k_patch_replace_error = "pkg/f: could not encode replace_from option v";
const std::string k_patch_sparse_error = "pkg/f: could not encode sparse field option v";

TEST(ModPatchWrites, EncodersAndTheirLimits) {
    const Bytes stock = patch_lui_ori();
    Bytes lui = stock;  // 0xdeadbeef: LUI immediate 0xdead, ORI immediate 0xbeef
    lui[0] = 0xad, lui[1] = 0xde, lui[4] = 0xef, lui[5] = 0xbe;
    const Bytes four(4, 0);
    // value is decimal text. "4660" is 0x1234 and lands as 34 12 from offset 1; "258" with addend
    // -1 is 257, or 0x101, and lands as 01 01 00 00; "3735928559" is 0xdeadbeef. For u8 and u32le
    // the largest value that fits stands beside the first that does not: 255 and 256, 4294967295
    // and 4294967296.
    struct Row {
        const char* what;
        ModPatch patch;
        std::string value;
        // No write and a write of stock bytes are different results: a literal equal to its guard
        // is still written, while an option value equal to stock is normally dropped.
        std::optional<Bytes> replace;  // none: no write
        std::string error;
    } rows[] = {
        {"u8 255", patch_from_option(ModValueEncoding::u8, {0x00}), "255", Bytes{0xff}, ""},
        {"u8 256", patch_from_option(ModValueEncoding::u8, {0x00}), "256", std::nullopt, k_patch_replace_error},
        {"u8 -1", patch_from_option(ModValueEncoding::u8, {0x00}), "-1", std::nullopt, k_patch_replace_error},
        {"u16le 0x1234", patch_from_option(ModValueEncoding::u16le, four, 1), "4660", Bytes{0, 0x34, 0x12, 0}, ""},
        {"u16le 65536", patch_from_option(ModValueEncoding::u16le, four), "65536", std::nullopt, k_patch_replace_error},
        {"u32le with addend", patch_from_option(ModValueEncoding::u32le, four, 0, -1), "258", Bytes{1, 1, 0, 0}, ""},
        {"u32le largest", patch_from_option(ModValueEncoding::u32le, four), "4294967295", Bytes{0xff, 0xff, 0xff, 0xff}, ""},
        {"u32le past largest", patch_from_option(ModValueEncoding::u32le, four), "4294967296", std::nullopt, k_patch_replace_error},
        {"LUI/ORI keeps register and opcode bits", patch_from_option(ModValueEncoding::mips_lui_ori_u32, stock),
         "3735928559", lui, ""},
        {"LUI/ORI past 32 bits", patch_from_option(ModValueEncoding::mips_lui_ori_u32, stock), "4294967296", std::nullopt,
         k_patch_replace_error},
        // INT64_MIN + INT64_MIN wraps to 0, which u8 could hold.
        {"addend overflows", patch_from_option(ModValueEncoding::u8, {0x01}, 0, INT64_MIN), "-9223372036854775808",
         std::nullopt, k_patch_replace_error},
        {"007", patch_from_option(ModValueEncoding::u8, {0x00}), "007", std::nullopt, k_patch_replace_error},
        {"+7", patch_from_option(ModValueEncoding::u8, {0x00}), "+7", std::nullopt, k_patch_replace_error},
        {"-0", patch_from_option(ModValueEncoding::u8, {0x00}), "-0", std::nullopt, k_patch_replace_error},
        {"equal to stock", patch_from_option(ModValueEncoding::u8, {0x07}), "7", std::nullopt, ""},
        {"equal to stock, omit_when_default", patch_from_option(ModValueEncoding::u8, {0x07}, 0, 0, true), "7",
         Bytes{0x07}, ""},
        {"the default, omit_when_default", patch_from_option(ModValueEncoding::u8, {0x00}, 0, 0, true), "5", std::nullopt,
         ""},
        {"the default, kept", patch_from_option(ModValueEncoding::u8, {0x00}), "5", Bytes{0x05}, ""},
        {"literal equal to stock", patch_literal({0x24, 0x00}, {0x24, 0x00}), "5", Bytes{0x24, 0x00}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PatchRun r = patch_run({row.patch}, patch_value(row.value));
        // A patch can vanish with an error, when it could not be encoded, or without one, when no
        // write was needed. Comparing the whole list tells the two apart and also catches a second
        // report.
        EXPECT_EQ(r.errors, row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error});
        // ASSERT leaves the test on a wrong count, before writes[0] could be read from an empty
        // vector.
        ASSERT_EQ(r.writes.size(), row.replace ? 1u : 0u);
        if (!row.replace) continue;
        const Write& w = r.writes[0];
        EXPECT_EQ(w.replace, *row.replace);
        EXPECT_EQ(w.guard, row.patch.expected);
        EXPECT_TRUE(w.fields.empty());
        EXPECT_EQ(w.address, row.patch.address);
        EXPECT_EQ(w.package, "pkg");
        EXPECT_EQ(w.feature, "f");
    }
}

TEST(ModPatchWrites, SparseFieldsKeepOnlyTheDifferingSpans) {
    const Bytes stock = patch_lui_ori();
    // Byte 0 is 05 so that the value "5" counts as stock there; aa bb at offset 2 does the same
    // for the literal spans.
    const Bytes guard = {0x05, 0x00, 0xaa, 0xbb, 0x00, 0x00, 0x00, 0x00};
    ModPatchField lit;
    lit.offset = 2;
    lit.replace = {0xaa, 0xcc};  // the first byte is stock
    ModPatchField stock_lit = lit;
    stock_lit.replace = {0xaa, 0xbb};
    // "258" is 0x102 and lands as 02 01 at offset 4; it is declared before the literal at offset 2
    // yet expected after it. "305419896" is 0x12345678, the stock pair; "305485432" is 0x12355678
    // and changes the LUI half alone; "65537" is 0x00010001 and changes both. 5 with addend 251 is
    // 256, one past u8, and takes the good literal beside it down too.
    struct Row {
        const char* what;
        ModPatch patch;
        std::string value;
        std::vector<Field> fields;  // empty: no write
        std::string error;
    } rows[] = {
        {"every span stock", patch_sparse(guard, {patch_field(0, ModValueEncoding::u8), stock_lit}), "5", {}, ""},
        {"sorted by offset", patch_sparse(guard, {patch_field(4, ModValueEncoding::u16le), lit}), "258",
         {{2, {0xaa, 0xcc}}, {4, {0x02, 0x01}}}, ""},
        {"the stock field dropped", patch_sparse(guard, {patch_field(4, ModValueEncoding::u32le), patch_field(0, ModValueEncoding::u8, 0)}),
         "5", {{4, {0x05, 0, 0, 0}}}, ""},
        {"LUI/ORI equal to stock", patch_sparse(stock, {patch_field(0, ModValueEncoding::mips_lui_ori_u32)}), "305419896",
         {}, ""},
        {"LUI/ORI, upper half changed", patch_sparse(stock, {patch_field(0, ModValueEncoding::mips_lui_ori_u32)}),
         "305485432", {{0, {0x35, 0x12}}}, ""},
        {"LUI/ORI, both halves", patch_sparse(stock, {patch_field(0, ModValueEncoding::mips_lui_ori_u32)}), "65537",
         {{0, {0x01, 0x00}}, {4, {0x01, 0x00}}}, ""},
        {"one bad field drops the patch", patch_sparse(guard, {lit, patch_field(0, ModValueEncoding::u8, 251)}), "5", {},
         k_patch_sparse_error},
        {"non-canonical text", patch_sparse(guard, {patch_field(0, ModValueEncoding::u8)}), "05", {}, k_patch_sparse_error},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PatchRun r = patch_run({row.patch}, patch_value(row.value));
        EXPECT_EQ(r.errors, row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error});
        ASSERT_EQ(r.writes.size(), row.fields.empty() ? 0u : 1u);
        if (row.fields.empty()) continue;
        EXPECT_TRUE(r.writes[0].replace.empty());
        EXPECT_EQ(r.writes[0].guard, row.patch.expected);
        EXPECT_EQ(r.writes[0].target, ModPatchTarget::disc_user);
        // Compares offsets, bytes and order in one go. A span with a single changed byte is
        // expected whole, so aa cc over aa bb keeps its aa.
        EXPECT_EQ(r.writes[0].fields, row.fields);
    }
}

TEST(ModPatchWrites, SelectionAndOrder) {
    // Each patch has a guard byte of its own, which identifies it in the checks. Orders 0, -1 and
    // 0 give b, a, c: the lowest first, and a before c because ties keep the declared order.
    ModPatch a = patch_literal({1}, {2}, 0), b = patch_literal({3}, {4}, -1), c = patch_literal({5}, {6}, 0);
    ModPatch off = patch_literal({7}, {8}, -5);
    // The empty selection leaves "v" at "5", so this condition fails. With order -5 the patch
    // would come first if it were kept.
    off.conditions["v"] = "9";
    const PatchRun ordered = patch_run({a, b, c, off}, {});
    ASSERT_EQ(ordered.writes.size(), 3u);
    EXPECT_EQ(ordered.writes[0].guard, Bytes{3});
    EXPECT_EQ(ordered.writes[1].guard, Bytes{1});
    EXPECT_EQ(ordered.writes[2].guard, Bytes{5});

    // when_integer over the selected value 5.
    struct Row {
        // Comparing 5 with 5 separates the strict operators from the inclusive ones. gt against -6
        // needs a signed comparison, since -6 taken as unsigned would be larger than 5.
        ModIntegerPredicateOp op;
        std::int64_t value;
        bool kept;
    } rows[] = {{ModIntegerPredicateOp::eq, 5, true},  {ModIntegerPredicateOp::eq, 4, false},
                {ModIntegerPredicateOp::ne, 5, false}, {ModIntegerPredicateOp::lt, 6, true},
                {ModIntegerPredicateOp::lt, 5, false}, {ModIntegerPredicateOp::le, 5, true},
                {ModIntegerPredicateOp::gt, 5, false}, {ModIntegerPredicateOp::ge, 5, true},
                {ModIntegerPredicateOp::gt, -6, true}};
    for (const Row& row : rows) {
        ModPatch p = patch_literal({1}, {2});
        p.has_when_integer = true;
        p.when_integer_option = "v";
        p.when_integer_op = row.op;
        p.when_integer_value = row.value;
        EXPECT_EQ(patch_run({p}, patch_value("5")).writes.size(), row.kept ? 1u : 0u)
            << static_cast<int>(row.op) << " " << row.value;
        // A text that is not canonical selects nothing and reports nothing.
        for (const char* text : {"007", "+7", "-0", "7 "}) {
            // The encoders report such a text as an error. Here the predicate just fails, even for
            // ne, where "007" might seem to differ from 5.
            const PatchRun r = patch_run({p}, patch_value(text));
            EXPECT_TRUE(r.writes.empty() && r.errors.empty()) << text;
        }
    }

    // A disabled feature, or a patch of a feature the package lacks, gives nothing.
    ModSelection disabled;
    // enabled stays false, and enabled_set makes that count as a choice, which overrides the
    // feature's default of on.
    disabled.features["f"].enabled_set = true;
    EXPECT_TRUE(patch_run({a}, disabled).writes.empty());
    ModPatch stray = a;
    // The feature lookup finds nothing under this id, so the patch is passed over before its bytes
    // are looked at.
    stray.feature = "none";
    EXPECT_TRUE(patch_run({stray}, {}).writes.empty());
}

// ---- The collision and guard passes ----

Write patch_whole(ModPatchTarget target, std::uint64_t address, Bytes guard, Bytes replace, const std::string& package,
            const std::string& feature = "f") {
    // Filled by position, with the empty braces standing for fields. package and feature are both
    // strings, so swapping them would still compile.
    return {target, address, std::move(guard), std::move(replace), {}, package, feature};
}

// Here replace is the empty member. Such a write owns just the bytes under its fields, yet its
// guard is compared over the full length.
Write patch_sparse_write(std::uint64_t address, Bytes guard, std::vector<Field> fields, const std::string& package) {
    return {ModPatchTarget::main_exe, address, std::move(guard), {}, std::move(fields), package, "f"};
}

// An overlay has a payload but no guard, so it can clash over the bytes it puts down but not over
// the bytes it expects.
ModResolution::Overlay patch_overlay(ModPatchTarget target, std::uint64_t offset, Bytes payload, const std::string& package,
                               const std::string& feature = "f") {
    return {target, offset, std::move(payload), "", "", package, feature};
}

constexpr ModPatchTarget k_patch_exe = ModPatchTarget::main_exe;
constexpr ModPatchTarget k_patch_raw = ModPatchTarget::disc_raw;
constexpr ModPatchTarget k_patch_user = ModPatchTarget::disc_user;

TEST(ModCollisions, PassesOverWritesOverlaysAndPlugins) {
    // Ranges in the reports are hex and exclude their end: guards 1 2 at 0x100 and 0 3 at 0x101
    // disagree on one byte, given as 0x101-0x102. Agreeing bytes are left out, so 1 7 8 against 1
    // 7 9 at 0x100 gives 0x102-0x103. Decimal 40000 is 0x9c40: payload 2 4 at 40001 over written
    // bytes 1 2 3 differs at 40002, or 0x9c42.
    struct Row {
        const char* what;
        std::vector<Write> writes;
        std::vector<ModResolution::Overlay> overlays;
        std::vector<ModResolution::Plugin> plugins;
        // What is left after the pass. A write or overlay identical to an earlier one is dropped
        // without a report, even from another package; one that overlaps with equal bytes but
        // covers another range is kept beside it.
        size_t kept_writes, kept_overlays, kept_plugins;
        std::string message;  // the one report, or empty
        // The place named inside message: a target with its range, or the plugin.
        std::string code;
    } rows[] = {
        {"the same write twice", {patch_whole(k_patch_exe, 0x100, {1, 2}, {3, 4}, "a"), patch_whole(k_patch_exe, 0x100, {1, 2}, {3, 4}, "b", "g")},
         {}, {}, 1, 0, 0, "", ""},
        {"agreeing overlap", {patch_whole(k_patch_exe, 0x100, {1, 2, 3, 4}, {5, 6, 7, 8}, "a"), patch_whole(k_patch_exe, 0x102, {3, 4, 9}, {7, 8, 9}, "b")},
         {}, {}, 2, 0, 0, "", ""},
        {"one guard byte differs", {patch_whole(k_patch_exe, 0x100, {1, 2}, {5, 6}, "a"), patch_whole(k_patch_exe, 0x101, {0, 3}, {6, 3}, "b", "g")},
         {}, {}, 1, 0, 0, "b/g has an incompatible guard at main_exe:0x101-0x102 with a/f", "main_exe:0x101-0x102"},
        {"sparse guards differ outside the owned bytes",
         {patch_sparse_write(0x10, {1, 2, 3, 4}, {{0, {9}}}, "a"), patch_sparse_write(0x10, {1, 2, 3, 5}, {{1, {8}}}, "b")},
         {}, {}, 1, 0, 0, "b/f has an incompatible guard at main_exe:0x13-0x14 with a/f", "main_exe:0x13-0x14"},
        {"colliding replacements", {patch_whole(k_patch_exe, 0x100, {1, 2, 3}, {1, 7, 8}, "a"), patch_whole(k_patch_exe, 0x100, {1, 2, 3}, {1, 7, 9}, "b")},
         {}, {}, 1, 0, 0, "b/f collides at main_exe:0x102-0x103 with a/f", "main_exe:0x102-0x103"},
        {"disjoint sparse fields over one guard",
         {patch_sparse_write(0x10, {1, 2, 3, 4}, {{0, {9}}}, "a"), patch_sparse_write(0x10, {1, 2, 3, 4}, {{2, {8}}}, "b")},
         {}, {}, 2, 0, 0, "", ""},
        {"targets never meet", {patch_whole(k_patch_raw, 40000, {1}, {2}, "a")}, {patch_overlay(k_patch_user, 40000, {3}, "b")}, {}, 1, 1, 0, "",
         ""},
        {"overlay inside a write, same bytes", {patch_whole(k_patch_user, 40000, {0, 0, 0}, {1, 2, 3}, "a")},
         {patch_overlay(k_patch_user, 40001, {2, 3}, "c", "h")}, {}, 1, 1, 0, "", ""},
        {"overlay differs from a write", {patch_whole(k_patch_user, 40000, {0, 0, 0}, {1, 2, 3}, "a")},
         {patch_overlay(k_patch_user, 40001, {2, 4}, "c", "h")}, {}, 1, 0, 0, "c/h collides at disc_user:0x9c42-0x9c43 with a/f",
         "disc_user:0x9c42-0x9c43"},
        {"overlay against a sparse write's field", {patch_sparse_write(0x10, {0, 0, 0, 0}, {{2, {7}}}, "a")},
         {patch_overlay(k_patch_exe, 0x10, {5, 5, 5, 5}, "c")}, {}, 1, 0, 0, "c/f collides at main_exe:0x12-0x13 with a/f",
         "main_exe:0x12-0x13"},
        {"overlay over a sparse write's unowned bytes", {patch_sparse_write(0x10, {0, 0, 0, 0}, {{2, {7}}}, "a")},
         {patch_overlay(k_patch_exe, 0x10, {5, 5}, "c")}, {}, 1, 1, 0, "", ""},
        {"the same overlay twice", {}, {patch_overlay(k_patch_raw, 0, {1, 2}, "a"), patch_overlay(k_patch_raw, 0, {1, 2}, "b")}, {}, 0, 1, 0, "",
         ""},
        {"overlapping overlays", {}, {patch_overlay(k_patch_raw, 0, {1, 2}, "a"), patch_overlay(k_patch_raw, 1, {2, 3}, "b"), patch_overlay(k_patch_raw, 1, {9}, "c")},
         {}, 0, 2, 0, "c/f collides at disc_raw:0x1-0x2 with a/f", "disc_raw:0x1-0x2"},
        {"one plugin from two features", {}, {},
         {{"x", "a", "f", false, false, false, false}, {"x", "a", "f", false, false, false, false},
          {"x", "b", "g", false, false, false, false}},
         0, 0, 1, "b/g collides at plugin:x with a/f", "plugin:x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new plan for each row, because the filter edits it in place and adds its reports to
        // it.
        ModResolution plan;
        plan.writes = row.writes;
        plan.overlays = row.overlays;
        plan.plugins = row.plugins;
        // Overlays are held against writes as well as against each other, and the overlay loses to
        // the write. For a sparse write the field bytes alone count: a field at 0x12 clashes with
        // payload 5 5 5 5 from 0x10, while payload 5 5 ends before it.
        filter_plan_contributions(plan);
        EXPECT_EQ(plan.writes.size(), row.kept_writes);
        EXPECT_EQ(plan.overlays.size(), row.kept_overlays);
        EXPECT_EQ(plan.plugins.size(), row.kept_plugins);
        if (row.message.empty()) {
            EXPECT_TRUE(plan.errors.empty() && plan.diagnostics.empty()) << testing::PrintToString(plan.errors);
            continue;
        }
        ASSERT_EQ(plan.errors, std::vector<std::string>{row.message});
        ASSERT_EQ(plan.diagnostics.size(), 1u);
        const ModResolution::Diagnostic& d = plan.diagnostics[0];
        EXPECT_EQ(d.message, row.message);
        EXPECT_EQ(d.code, row.code);
        // The later contribution reports; the earlier one is the related side and is kept.
        EXPECT_EQ(d.related_package, "a");
        // In the row with three overlays, c differs at offset 1 from both a and b, yet the single
        // report names a, the first of them.
        EXPECT_EQ(d.related_feature, "f");
    }
}

// A malformed write has no second side to name, so it is expected to leave an error but no
// diagnostic.
TEST(ModCollisions, InvalidWritesAreDroppedWithoutDiagnostic) {
    ModResolution plan;
    // In c the first field covers bytes 0 and 1, so the second, at 1, overlaps it; in d the field
    // would end at 4 in a 3-byte guard. The writes share address 0, where f puts 3 and g puts 9,
    // so g comes through without a clash only if the invalid writes are gone before bytes are
    // compared.
    plan.writes = {
        patch_whole(k_patch_exe, 0, {}, {}, "a"),                                  // empty guard
        patch_whole(k_patch_exe, 0, {1, 2}, {3}, "b"),                             // replace shorter than guard
        patch_sparse_write(0, {1, 2, 3}, {{0, {9, 9}}, {1, {8}}}, "c"),     // fields overlap
        patch_sparse_write(0, {1, 2, 3}, {{2, {9, 9}}}, "d"),                // beyond the guard
        patch_sparse_write(0, {1, 2, 3}, {{1, {}}}, "e"),                    // empty field
        {k_patch_exe, 0, {1, 2}, {3, 4}, {{0, {5}}}, "f", "f"},              // both replace and fields
        patch_sparse_write(0, {1, 2, 3}, {{0, {9}}, {2, {8}}}, "g"),         // valid
    };
    filter_plan_contributions(plan);
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].package, "g");
    EXPECT_TRUE(plan.diagnostics.empty());
    ASSERT_EQ(plan.errors.size(), 6u);
    // The first and last entries show that the errors follow the order of the writes.
    EXPECT_EQ(plan.errors[0], "a/f: resolver emitted invalid write");
    EXPECT_EQ(plan.errors[5], "f/f: resolver emitted invalid write");
}

}  // namespace
