/*
 * Builds small TOML manifests from string helpers and checks that they are read into the right
 * ModPackage or refused with the expected error. Most cases are rows handed to run: a label, the
 * manifest, the exact message, a word expected in a lower-level error, and a callback on the
 * parsed package; a row with neither kind of error has to load. The format number is part of each
 * case, since many rows sit just below or on a version gate. Several manifests break two rules at
 * once, so the expected message also fixes the order of the checks. The stripping tests at the end
 * work on a package built in memory and on manifests read from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_strip.h"
#include "mod_system/test/manifest_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

using namespace manifest_test;
namespace fs = std::filesystem;

// Sixty-four lower-case hex digits, the form the hash checks accept. It has to be defined before
// k_disc_target, which copies it while the file's constants are initialised from top to bottom.
const std::string k_hash(64, 'a');
// A target pinned to one disc. Disc overlays in a feature-style package are refused unless each
// target has a disc_sha256, so the overlay manifests start from this one.
const std::string k_disc_target = "[[target]]\ngame_id = \"SLUS-00000\"\ndisc_sha256 = \"" + k_hash + "\"\n";

// keys is raw TOML placed after the label and may hold several lines. It must not repeat feature,
// id or label, because TOML refuses a key given twice in one table; rows that need an odd label
// write the table out in full.
std::string resource(const std::string& keys, const std::string& id = "r", const std::string& feature = "f") {
    return "[[resource]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"R\"\n" + keys + "\n";
}

// size is passed as text and written without quotes, so a row can give "-1" or "536870913" and
// have it read as an integer. The hash can be replaced to try wrong lengths and upper case.
std::string verified(const std::string& format, const std::string& size, const std::string& sha = k_hash) {
    return resource("format = \"" + format + "\"\nsize = " + size + "\nsha256 = \"" + sha + "\"");
}

// The default of 2 lies on the grid 0, 2, 4, 6, 8, 10 that the step allows. The option serves to
// show that a host-only feature may still have options.
const std::string k_int_option = option("integer", "default = 2\nmin = 0\nmax = 10\nstep = 2");
// Its id is b, the name used by the conditions in many rows. As a boolean it accepts "true" and
// "false" as condition values and refuses "yes", "maybe" and the like.
const std::string k_bool_option = option("boolean", "", "f", "b");

// Rows in formats 4, 7, 8 and 9 sit just below the gates for resources, verified media, source
// bindings and conditional resources. Most others use format 13, so that no gate can hide the rule
// being tested.
TEST(ManifestTables, Resources) {
    // A second feature shows what is scoped by feature: resource r may exist in both f and g,
    // while a resource of f cannot have a condition on an option that belongs to g.
    const std::string two = "[[feature]]\nid = \"g\"\nname = \"G\"\n";
    // Passed to with_feature apart from the tables, because a top-level TOML key has to stand
    // before the first table header; after one, it would belong to that table.
    const std::string prepare = "prepare = \"unpack\"";
    // Each limit is tried on its last good value and one past it: 1051200000 loads for psx-mode2
    // and 1051200001 does not, and for other formats the pair is 536870912 and 536870913. Hashes
    // of 63 and 65 digits bracket the right length in the same way. The default "a/../../x" starts
    // inside the package but climbs two levels after going down one, so a test for a leading ".."
    // would not be enough to refuse it.
    run("manifest_resources", {
        {"resources in format 4", with_feature(4, resource("")), "resources require format_version 5"},
        {"a plain file resource", with_feature(5, resource("description = 1\nrequired = \"yes\"\ntexture_game_id = \"T\"")),
         "", nullptr,
         [](const ModPackage& p) {
             // ASSERT leaves the callback on a mismatch, so the index below cannot read from an
             // empty vector; the EXPECT lines after it can then all report.
             ASSERT_EQ(p.resources.size(), 1u);
             const ModResource& r = p.resources[0];
             EXPECT_EQ(r.feature, "f");
             EXPECT_EQ(r.format, "file");
             EXPECT_FALSE(r.required) << "a string reads as false";
             // The manifest gives description = 1. An optional key of the wrong type falls back to
             // its default instead of failing the whole manifest.
             EXPECT_EQ(r.description, "");
             EXPECT_EQ(r.texture_game_id, "T");
             // The resource has no size, sha256 or media format, so nothing was verified and the
             // size keeps its initial value.
             EXPECT_EQ(r.size, 0u);
         }},
        {"sha256 without size", with_feature(13, resource("sha256 = \"" + k_hash + "\"")), "", "size"},
        {"psx-mode2 at its cap", with_feature(13, verified("psx-mode2", "1051200000")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].size, 1051200000u); }},
        {"psx-mode2 past its cap", with_feature(13, verified("psx-mode2", "1051200001")),
         "invalid verified media identity or format"},
        {"psx-disc at its cap", with_feature(13, verified("psx-disc", "536870912"))},
        {"psx-disc past its cap", with_feature(13, verified("psx-disc", "536870913")),
         "invalid verified media identity or format"},
        {"file past its cap", with_feature(13, verified("file", "536870913")), "invalid verified media identity or format"},
        {"size 0", with_feature(13, verified("n64-rom", "0")), "invalid verified media identity or format"},
        {"size -1", with_feature(13, verified("n64-rom", "-1")), "invalid verified media identity or format"},
        {"upper-case hash", with_feature(13, verified("file", "10", std::string(64, 'A'))),
         "invalid verified media identity or format"},
        {"63 digits", with_feature(13, verified("file", "10", std::string(63, 'a'))),
         "invalid verified media identity or format"},
        {"65 digits", with_feature(13, verified("file", "10", std::string(65, 'a'))),
         "invalid verified media identity or format"},
        {"a directory with a size", with_feature(13, resource("format = \"directory\"\nsize = 1\nsha256 = \"" + k_hash + "\"")),
         "invalid verified media identity or format"},
        {"verified media in format 7", with_feature(7, verified("file", "10")), "verified media requires format_version 8"},
        {"a media format alone is verified", with_feature(13, resource("format = \"psx-disc\"")), "", "size"},
        {"when_option without when_value", with_feature(13, k_bool_option + resource("when_option = \"b\"")),
         "resource condition requires both when_option and when_value"},
        {"both ways, one value", with_feature(13, k_bool_option + resource("when_option = \"b\"\nwhen_value = \"true\"\nwhen = { b = \"true\" }")),
         "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].conditions, (ModConditions{{"b", "true"}})); }},
        {"both ways, two values", with_feature(13, k_bool_option + resource("when_option = \"b\"\nwhen_value = \"true\"\nwhen = { b = \"false\" }")),
         "resource has conflicting conditions for b"},
        {"a when value that is no string", with_feature(13, k_bool_option + resource("when = { b = 1 }")), "", "when"},
        {"a condition on another feature's option", with_feature(13, two + option("boolean", "", "g", "b") + resource("when = { b = \"true\" }")),
         "resource references unknown option"},
        {"an invalid condition value", with_feature(13, k_bool_option + resource("when = { b = \"yes\" }")),
         "resource condition has invalid option value"},
        {"a condition in format 9", with_feature(9, k_bool_option + resource("when = { b = \"true\" }")),
         "conditional resources require format_version 10"},
        {"a condition in format 10", with_feature(10, k_bool_option + resource("when = { b = \"true\" }"))},
        {"one id in two features", with_feature(13, two + resource("") + resource("", "r", "g")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resources.size(), 2u); }},
        {"one id twice in a feature", with_feature(13, resource("") + resource("")), "invalid or duplicate resource id"},
        {"a bad id", with_feature(13, resource("", "R")), "invalid or duplicate resource id"},
        {"an empty label", with_feature(13, "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"\"\n"), "resource label is empty"},
        {"an unknown feature", with_feature(13, resource("", "r", "g")), "resource references unknown feature"},
        {"a capitalised format", with_feature(13, resource("format = \"File\"")), "unsupported resource format"},
        {"a default on a media resource", with_feature(13, resource("default = \"x.bin\"\nformat = \"n64-rom\"\nsize = 4\nsha256 = \"" + k_hash + "\"")),
         "resource default must be a safe package-relative file or folder"},
        {"a default on an input", with_feature(13, resource("default = \"x.bin\"\ninput_only = true"), prepare),
         "resource default must be a safe package-relative file or folder"},
        {"an absolute default", with_feature(13, resource("default = \"/etc/passwd\"")),
         "resource default must be a safe package-relative file or folder"},
        {"a default leaving the package", with_feature(13, resource("default = \"a/../../x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"a folder default", with_feature(13, resource("default = \"assets/hd\"\nformat = \"folder\"")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].default_path, "assets/hd"); }},
        {"a hidden default in format 8", with_feature(8, resource("default = \"x\"\nhidden = true")),
         "source bindings require format_version 9"},
        {"an input without a preparer", with_feature(9, resource("input_only = true")), "source inputs require a trusted preparer"},
        {"an input in format 8", with_feature(8, resource("input_only = true")), "source bindings require format_version 9"},
        {"an input with a bad shared source", with_feature(9, resource("input_only = true\nshared_source = \"Disc\""), prepare),
         "shared_source requires an input resource and valid id"},
        {"an input with a shared source", with_feature(9, resource("input_only = true\nshared_source = \"disc\""), prepare),
         "", nullptr,
         [](const ModPackage& p) {
             // Three things let this input load: format 9, a prepare key on the package, and
             // "disc" as a valid id. The neighbouring rows take them away one at a time: format 8,
             // no preparer, and "Disc" with a capital.
             EXPECT_TRUE(p.resources[0].input_only);
             EXPECT_EQ(p.resources[0].shared_source, "disc");
         }},
        {"a shared source on a plain resource in format 8", with_feature(8, resource("shared_source = \"disc\"")),
         "source bindings require format_version 9"},
        {"a shared source on a plain resource in format 9", with_feature(9, resource("shared_source = \"disc\"")),
         "shared_source requires an input resource and valid id"},
        {"legacy: the feature key is ignored", head(13) + resource("", "r", "other"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].feature, "legacy"); }},
    });
}

// Ordered constraints need format 3, requires_feature constraints format 4 and requirements format
// 7, so the rows use the lowest format that reaches the rule under test, or the one below it.
TEST(ManifestTables, ConstraintsAndRequirements) {
    // The defaults are 5 for lo and 3 for hi. Listed as lo, hi they satisfy nonincreasing and
    // break nondecreasing, so one pair of options serves for both the accepted and the refused
    // case. The refusal calls both of them O rather than lo and hi, so the message does not use
    // the ids.
    const std::string ints = option("integer", "default = 5\nmin = 0\nmax = 9", "f", "lo") +
                             option("integer", "default = 3\nmin = 0\nmax = 9", "f", "hi");
    const std::string g = "[[feature]]\nid = \"g\"\nname = \"Gee\"\n";
    // options is the inside of a TOML array, quotes included, such as "\"lo\", \"hi\"", which lets
    // a row give one option, a repeated one or one of the wrong type.
    const auto ordered = [](const std::string& direction, const std::string& options) {
        return "[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"" + direction +
               "\"\noptions = [" + options + "]\n";
    };
    // The constraint names g, but the text does not declare it. A row has to put g in front to get
    // past the lookup, and the unknown-feature row leaves it out on purpose.
    const auto needs = [](const std::string& keys) {
        return "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\nrequires_feature = \"g\"\n" + keys + "\n";
    };
    // The package "other" differs from the manifest's own id, pkg. Two rows swap the first "other"
    // in the text for "pkg" or "Other", to reach the own-package check and the id check.
    const auto requirement = [](const std::string& keys) {
        return "[[requirement]]\nfeature = \"f\"\npackage = \"other\"\nrequires_feature = \"x\"\n" + keys + "\n";
    };
    // Some rows break two rules to fix which is reported. "ascending" with a single option gives
    // the direction error, not the count. The list lo, hi, lo has defaults 5, 3, 5, which are out
    // of order as well, yet the duplicate is named. The requirement with note = 1 also has an
    // unknown feature and no package, and the extra key comes first.
    run("manifest_constraints", {
        {"constraints in format 2", with_feature(2, ints + ordered("nonincreasing", "\"lo\", \"hi\"")),
         "constraints require format_version 3"},
        {"defaults out of order", with_feature(3, ints + ordered("nondecreasing", "\"lo\", \"hi\"")),
         "constraint defaults are invalid: O must be less than or equal to O"},
        {"defaults in order", with_feature(3, ints + ordered("nonincreasing", "\"lo\", \"hi\"")), "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.constraints.size(), 1u);
             EXPECT_EQ(p.constraints[0].direction, ModOrderDirection::nonincreasing);
             // The list must keep the manifest's order, since that order is what the direction
             // applies to. Sorted by name it would become hi, lo, with defaults 3 and 5, and the
             // same constraint would fail.
             EXPECT_EQ(p.constraints[0].options, (std::vector<std::string>{"lo", "hi"}));
         }},
        {"equal defaults", with_feature(3, option("integer", "default = 3\nmin = 0\nmax = 9", "f", "lo") + option("integer", "default = 3\nmin = 0\nmax = 9", "f", "hi") + ordered("nondecreasing", "\"lo\", \"hi\"")),
         ""},
        {"one option", with_feature(3, ints + ordered("nondecreasing", "\"lo\"")), "ordered_integer requires at least two options"},
        {"a misspelt direction before the count", with_feature(3, ints + ordered("ascending", "\"lo\"")),
         "ordered_integer direction must be nondecreasing or nonincreasing"},
        {"a boolean option", with_feature(3, ints + k_bool_option + ordered("nondecreasing", "\"lo\", \"b\"")),
         "ordered_integer must reference same-feature integer options"},
        {"an option twice", with_feature(3, ints + ordered("nonincreasing", "\"lo\", \"hi\", \"lo\"")),
         "ordered_integer contains a duplicate option"},
        {"requires_feature in format 3", with_feature(3, g + needs("")), "requires_feature constraints require format_version 4"},
        {"requires_feature in format 4", with_feature(4, g + needs("")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.constraints[0].kind, ModConstraintKind::requires_feature); }},
        {"an unknown required feature", with_feature(4, needs("")), "requires_feature references unknown feature"},
        {"an option without a value", with_feature(4, g + needs("requires_option = \"o\"")),
         "requires_feature option constraint requires both requires_option and requires_value"},
        {"an unknown required option", with_feature(4, g + needs("requires_option = \"o\"\nrequires_value = \"1\"")),
         "requires_feature references unknown option"},
        {"an invalid required value", with_feature(4, g + option("boolean", "", "g", "o") + needs("requires_option = \"o\"\nrequires_value = \"1\"")),
         "requires_feature references invalid option value"},
        {"a capitalised kind", with_feature(4, "[[constraint]]\nfeature = \"f\"\nkind = \"Requires_feature\"\n"),
         "unknown constraint kind"},
        {"a constraint without feature", with_feature(4, "[[constraint]]\nkind = \"requires_feature\"\n"), "", "feature"},
        {"a constraint of an unknown feature", with_feature(4, "[[constraint]]\nfeature = \"q\"\nkind = \"x\"\n"),
         "constraint references unknown feature"},
        {"legacy requirement", head(13) + requirement(""), "requirements require explicit [[feature]] ownership"},
        {"requirement in format 6", with_feature(6, requirement("")), "requirements require format_version 7"},
        {"an extra key before anything else", with_feature(7, "[[requirement]]\nnote = 1\nfeature = \"zz\"\n"),
         "requirement has unknown field: note"},
        {"a requirement without version", with_feature(7, requirement("")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].version, "*"); }},
        {"an empty version", with_feature(7, requirement("version = \"\"")), "requirement version is empty"},
        {"its own package", with_feature(7, requirement("").replace(requirement("").find("other"), 5, "pkg")),
         "requirement names its own package; use a requires_feature [[constraint]] instead"},
        {"an upper-case package", with_feature(7, requirement("").replace(requirement("").find("other"), 5, "Other")),
         "requirement references an invalid id"},
        {"an unknown requiring feature", with_feature(7, "[[requirement]]\nfeature = \"q\"\n"), "requirement references unknown feature"},
        {"a requirement with conditions", with_feature(7, k_bool_option + requirement("when_option = \"b\"\nwhen_value = \"true\"")),
         "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].conditions, (ModConditions{{"b", "true"}})); }},
        {"a requirement condition on an unknown option", with_feature(7, requirement("when = { b = \"true\" }")),
         "requirement references unknown option"},
    });
}

// The assembled guards, as hex text: linked, writes_other, lui_zero, reads_other, addiu_lead.
std::string guard(int index) {
    // Read once, on the first call, and kept for later ones. The file holds blocks of eight bytes,
    // one per guard in the order given above, so index runs from 0 to 4.
    static const std::vector<u8> bytes = halcyne_test::read_bytes(HALCYNE_LUI_ORI_GUARDS);
    std::string text;
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        // Guard 4 takes bytes 32 to 39. at() throws if the file is shorter than expected, so a
        // wrong asset stops the test instead of giving stray digits.
        const u8 b = bytes.at(std::size_t(index) * 8 + i);
        // The high half of the byte goes first, as in the manifest's hex: 0xa5 becomes "a5". Eight
        // bytes give 16 digits with no separators, so callers can cut the text at a known place.
        text += k_hex[b >> 4];
        text += k_hex[b & 15];
    }
    return text;
}

TEST(ManifestTables, HexBytes) {
    std::vector<std::uint8_t> bytes;
    // Spaces, underscores and other white space are skipped and either case is accepted, so the
    // six digits left pair up as 0a, bc and de.
    EXPECT_TRUE(parse_hex_bytes(" 0A_bc\n\tDe \r\f\v", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0a, 0xbc, 0xde}));
    // Empty text is a success, and it clears the three bytes of the call before. A caller that
    // needs at least one byte has to test for that itself, as the patch reader does with its
    // "non-empty hex" messages.
    EXPECT_TRUE(parse_hex_bytes("", bytes));
    EXPECT_TRUE(bytes.empty());
    // "abc" and "a b c" leave a digit without a partner, and "0x00" and "0g" contain a letter that
    // is neither a hex digit nor a separator. In particular a C-style prefix is not skipped.
    for (const char* bad : {"abc", "0x00", "0g", "a b c"}) EXPECT_FALSE(parse_hex_bytes(bad, bytes)) << bad;

    std::uint8_t linked[8];
    const std::string text = guard(0);
    ASSERT_TRUE(parse_hex_bytes(text, bytes));
    // The array has room for eight bytes, which is what the 16 digits from guard give. A longer
    // guard would write past its end.
    std::copy(bytes.begin(), bytes.end(), linked);
    EXPECT_TRUE(linked_lui_ori_pair(linked));
    // A LUI sets the upper half of a register and the ORI fills in the lower half, so the two form
    // one 32-bit constant only if the ORI reads and writes the register the LUI loaded. Guards 1
    // to 3 break this through the ORI's target, a LUI into $zero, which MIPS keeps at zero, and
    // the ORI's source. Guard 4 starts with an ADDIU in place of the LUI.
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(parse_hex_bytes(guard(i), bytes));
        EXPECT_FALSE(linked_lui_ori_pair(bytes.data())) << i;
    }
}

// keys begins with the value of the address or offset and goes on with further lines:
// "16\nexpected = ..." completes "offset = " and then adds more keys.
std::string patch(const std::string& target, const std::string& keys) {
    // Executable patches are placed by address and disc patches by offset. The comparison is
    // exact, so "MAIN_EXE" gets an offset key; that row is about the target name, which is refused
    // before the position matters.
    const bool exe = target == "main_exe";
    return "[[patch]]\nfeature = \"f\"\ntarget = \"" + target + "\"\n" + (exe ? "address" : "offset") + " = " + keys +
           "\n";
}

TEST(ManifestTables, Patches) {
    // The range 0 to 255 fills an unsigned byte exactly, so an addend of -1 already makes it fail:
    // the lowest value becomes -1.
    const std::string byte_option = option("integer", "default = 0\nmin = 0\nmax = 255", "f", "v");
    // Its upper values, 256 to 300, do not fit in one byte. The whole range is tested when the
    // manifest is read, so the default of 0 does not save it.
    const std::string wide_option = option("integer", "default = 0\nmin = 0\nmax = 300", "f", "w");
    const std::string step_option = option("integer", "default = 0\nmin = 0\nmax = 10\nstep = 2", "f", "s");
    const std::string u16 = "u16le";
    // Leaves out replace on purpose, because a patch must have exactly one of replace,
    // replace_from and fields. The table is the inside of a TOML inline table.
    const auto from = [](const std::string& guard_hex, const std::string& table) {
        return "expected = \"" + guard_hex + "\"\nreplace_from = { " + table + " }";
    };
    // Eight digits are four bytes, so the guard is 12 bytes long with the pair starting at byte 4.
    // replace_from refuses it, since there the pair has to be the whole guard.
    const std::string g12 = guard(4).substr(0, 8) + guard(0);  // addiu, then a linked pair
    // Positions are tried at the last one that fits. Four bytes at 4294967292 end exactly at 2^32
    // and five go past it. A disc_user sector has 2048 bytes and a disc_raw sector 2352, so one
    // byte at 2047 or two at 2350 fit, while two at 2047 or 2351 cross. Offset 8796093022208 is
    // 2048 times 2^32, which makes its sector number 2^32, one more than 32 bits hold. Address
    // 2147549184 is 0x80010000, a multiple of four as the typed pair needs.
    run("manifest_patches", {
        {"spaces and underscores", with_feature(1, patch("main_exe", "0\nexpected = \"00 11_22\"\nreplace = \"AA bb cc\"")),
         "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.patches.size(), 1u);
             // The space and the underscore are only for reading: "00 11_22" is three bytes, the
             // same count as the replacement, and the two lengths are compared after parsing.
             EXPECT_EQ(p.patches[0].expected, (std::vector<std::uint8_t>{0, 0x11, 0x22}));
             EXPECT_EQ(p.patches[0].replace, (std::vector<std::uint8_t>{0xaa, 0xbb, 0xcc}));
         }},
        {"disc reads as disc_raw", with_feature(1, patch("disc", "16\nexpected = \"00\"\nreplace = \"01\"")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_raw); }},
        {"an upper-case target", with_feature(1, patch("MAIN_EXE", "0")), "patch target must be main_exe, disc_raw, or disc_user"},
        {"an unknown feature", with_feature(1, "[[patch]]\nfeature = \"g\"\n"), "patch references unknown feature"},
        {"a negative address", with_feature(1, patch("main_exe", "-1")), "patch address is negative"},
        {"a negative offset", with_feature(1, patch("disc_user", "-1")), "patch offset is negative"},
        {"an empty guard", with_feature(1, patch("main_exe", "0\nexpected = \"\"\nreplace = \"\"")), "patch expected must be non-empty hex"},
        {"a 0x guard", with_feature(1, patch("main_exe", "0\nexpected = \"0x00\"\nreplace = \"00\"")), "patch expected must be non-empty hex"},
        {"replace and fields", with_feature(4, patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"\nfields = []")),
         "patch requires exactly one of replace, replace_from, or fields"},
        {"none of the three", with_feature(4, patch("main_exe", "0\nexpected = \"00\"")),
         "patch requires exactly one of replace, replace_from, or fields"},
        {"a shorter replace", with_feature(1, patch("main_exe", "0\nexpected = \"0000\"\nreplace = \"01\"")),
         "patch expected/replace must be equal-length non-empty hex"},
        {"main_exe at the top with 4 bytes", with_feature(1, patch("main_exe", "4294967292\nexpected = \"00000000\"\nreplace = \"01020304\""))},
        {"main_exe at the top with 5 bytes", with_feature(1, patch("main_exe", "4294967292\nexpected = \"0000000000\"\nreplace = \"0102030405\"")),
         "main_exe patch exceeds 32-bit guest address space"},
        {"disc_user at a sector's last byte", with_feature(1, patch("disc_user", "2047\nexpected = \"00\"\nreplace = \"01\""))},
        {"disc_user across a sector", with_feature(1, patch("disc_user", "2047\nexpected = \"0000\"\nreplace = \"0101\"")),
         "disc patch may not cross a sector boundary"},
        {"disc_raw across a sector", with_feature(1, patch("disc_raw", "2351\nexpected = \"0000\"\nreplace = \"0101\"")),
         "disc patch may not cross a sector boundary"},
        {"disc_raw at 2350 with 2 bytes", with_feature(1, patch("disc_raw", "2350\nexpected = \"0000\"\nreplace = \"0101\""))},
        {"a disc sector past 2^32", with_feature(1, patch("disc_user", "8796093022208\nexpected = \"00\"\nreplace = \"01\"")),
         "disc patch LBA exceeds runtime index range"},
        {"replace_from in format 1", with_feature(1, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\""))),
         "replace_from requires format_version 2"},
        {"replace_from with an unknown key", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\", x = 1"))),
         "replace_from has unknown field: x"},
        {"a negative replace_from offset", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\", offset = -1"))),
         "replace_from offset must not be negative"},
        {"an unknown encoding", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"U8\""))),
         "replace_from encoding is unsupported"},
        {"omit_when_default in format 2", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\", omit_when_default = true"))),
         "typed MIPS encodings and omit_when_default require format_version 3"},
        {"a boolean source option", with_feature(2, k_bool_option + patch("main_exe", "0\n" + from("00", "option = \"b\", encoding = \"u8\""))),
         "replace_from must reference a same-feature integer option"},
        {"u16le one byte from the end", with_feature(2, byte_option + patch("main_exe", "0\n" + from("0000", "option = \"v\", encoding = \"" + u16 + "\", offset = 1"))),
         "replace_from value exceeds expected byte range"},
        {"0..300 into u8", with_feature(2, wide_option + patch("main_exe", "0\n" + from("00", "option = \"w\", encoding = \"u8\""))),
         "replace_from option range/addend does not fit encoding"},
        {"0..255 into u8", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\""))), "", nullptr,
         [](const ModPackage& p) {
             // The patch keeps the option's id rather than bytes, because the value depends on
             // what is chosen for v later.
             EXPECT_EQ(p.patches[0].replace_from_option, "v");
             // An empty replace is therefore normal for such a patch. Code that walks the patches
             // has to look at replace_from_option or fields before it takes replace as the new
             // bytes.
             EXPECT_TRUE(p.patches[0].replace.empty());
         }},
        {"0..255 with addend -1", with_feature(2, byte_option + patch("main_exe", "0\n" + from("00", "option = \"v\", encoding = \"u8\", addend = -1"))),
         "replace_from option range/addend does not fit encoding"},
        {"a linked pair", with_feature(3, byte_option + patch("main_exe", "2147549184\n" + from(guard(0), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.patches[0].replace_from_encoding, ModValueEncoding::mips_lui_ori_u32); }},
        {"a typed pair on the disc", with_feature(3, byte_option + patch("disc_raw", "0\n" + from(guard(0), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"a typed pair with a 12-byte guard", with_feature(3, byte_option + patch("main_exe", "0\n" + from(g12, "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"a typed pair unaligned", with_feature(3, byte_option + patch("main_exe", "2\n" + from(guard(0), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"a typed pair with an addend", with_feature(3, byte_option + patch("main_exe", "0\n" + from(guard(0), "option = \"v\", encoding = \"mips_lui_ori_u32\", addend = 1"))),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"an ORI writing another register", with_feature(3, byte_option + patch("main_exe", "0\n" + from(guard(1), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"a LUI of $zero", with_feature(3, byte_option + patch("main_exe", "0\n" + from(guard(2), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"an ORI reading another register", with_feature(3, byte_option + patch("main_exe", "0\n" + from(guard(3), "option = \"v\", encoding = \"mips_lui_ori_u32\""))),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
    });
}

// Sparse fields and when_integer need format 4, while plain conditions and orders work from format
// 1, which is why the format number varies between the rows.
TEST(ManifestTables, SparseFieldsOrdersAndConditions) {
    // The range stops at 100 here. With an addend of 200 the values run from 200 to 300, so the
    // top of the range no longer fits u8 although the bottom does.
    const std::string byte_option = option("integer", "default = 0\nmin = 0\nmax = 100", "f", "v");
    // Selectable values are 0, 2, 4, 6, 8 and 10. The when_integer rows use 4 as a value on the
    // grid, 5 as one between two steps and 11 as one past the maximum.
    const std::string step_option = option("integer", "default = 0\nmin = 0\nmax = 10\nstep = 2", "f", "s");
    // list is the inside of the fields array, so an empty string gives fields = [], which is
    // refused. The address defaults to 0; the typed rows pass 2147549184 to start from an aligned,
    // non-zero address.
    const auto fields = [](const std::string& guard_hex, const std::string& list, const std::string& address = "0") {
        return patch("main_exe", address + "\nexpected = \"" + guard_hex + "\"\nfields = [" + list + "]");
    };
    // Fixed to format 4, the first that accepts when_integer. The row for format 3 therefore
    // writes its patch out in full instead of using this helper.
    const auto when_integer = [&](const std::string& table) {
        return with_feature(4, step_option + patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"\nwhen_integer = { " + table + " }"));
    };
    // Unlike replace_from, a sparse field may point at a pair inside a longer guard. At offset 4
    // it covers the linked pair and its address, 0x80010004, is aligned; offset 2 gives 0x80010002
    // and is refused.
    const std::string g12 = guard(4).substr(0, 8) + guard(0);
    // One literal patch without an order key. The order test joins two copies of it and a third
    // patch that has order = 1.
    const std::string three = patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"");
    // Fields are half-open spans. Two bytes at 0 cover 0 and 1, so a field at 1 overlaps and one
    // at 2 only touches. A u16le at offset 1 ends at 3, past a two-byte guard. A field counts as
    // dynamic as soon as it has option, encoding or addend, so an addend alone asks for the other
    // two, and an addend beside a literal is refused.
    run("manifest_sparse", {
        {"fields in format 3", with_feature(3, fields("0000", "{ offset = 0, replace = \"01\" }")),
         "sparse patch fields require format_version 4"},
        {"no fields", with_feature(4, fields("0000", "")), "sparse patch fields must not be empty"},
        {"an unknown field key", with_feature(4, fields("0000", "{ offset = 0, replace = \"01\", x = 1 }")),
         "sparse patch field has unknown field: x"},
        {"a negative field offset", with_feature(4, fields("0000", "{ offset = -1, replace = \"01\" }")),
         "sparse patch field offset must not be negative"},
        {"replace and addend", with_feature(4, fields("0000", "{ replace = \"01\", addend = 1 }")),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {"replace and option", with_feature(4, byte_option + fields("0000", "{ replace = \"01\", option = \"v\" }")),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {"nothing", with_feature(4, fields("0000", "{ offset = 1 }")),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {"option alone", with_feature(4, byte_option + fields("0000", "{ option = \"v\" }")),
         "sparse dynamic field requires option and encoding"},
        {"addend alone", with_feature(4, fields("0000", "{ addend = 1 }")), "sparse dynamic field requires option and encoding"},
        {"an empty literal", with_feature(4, fields("0000", "{ replace = \"\" }")), "sparse patch literal field must be non-empty hex"},
        {"a bad dynamic encoding", with_feature(4, byte_option + fields("0000", "{ option = \"v\", encoding = \"u24\" }")),
         "sparse dynamic field encoding is unsupported"},
        {"a dynamic field on a boolean", with_feature(4, k_bool_option + fields("0000", "{ option = \"b\", encoding = \"u8\" }")),
         "sparse dynamic field must reference a same-feature integer option"},
        {"a dynamic field that does not fit", with_feature(4, byte_option + fields("0000", "{ option = \"v\", encoding = \"u8\", addend = 200 }")),
         "sparse dynamic field option range/addend does not fit encoding"},
        {"fields at 0/2 and 1", with_feature(4, fields("000000", "{ offset = 0, replace = \"0102\" }, { offset = 1, replace = \"03\" }")),
         "sparse patch fields overlap"},
        {"fields at 0/2 and 2", with_feature(4, byte_option + fields("000000", "{ offset = 0, replace = \"0102\" }, { offset = 2, option = \"v\", encoding = \"u8\" }")),
         "", nullptr,
         [](const ModPackage& p) {
             // Both kinds of field share one list in the manifest's order, so the literal is at
             // index 0 and the dynamic one at index 1.
             ASSERT_EQ(p.patches[0].fields.size(), 2u);
             EXPECT_EQ(p.patches[0].fields[1].offset, 2u);
             EXPECT_EQ(p.patches[0].fields[1].option, "v");
         }},
        {"a field past the guard", with_feature(4, byte_option + fields("0000", "{ offset = 1, option = \"v\", encoding = \"u16le\" }")),
         "sparse patch field exceeds expected guard"},
        {"a typed field at 4 of 12", with_feature(4, byte_option + fields(g12, "{ offset = 4, option = \"v\", encoding = \"mips_lui_ori_u32\" }", "2147549184"))},
        {"a typed field at 2 of 12", with_feature(4, byte_option + fields(g12, "{ offset = 2, option = \"v\", encoding = \"mips_lui_ori_u32\" }", "2147549184")),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {"orders by position, an explicit one repeated", with_feature(1, three + three + patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"\norder = 1")),
         "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.patches.size(), 3u);
             // A patch without an order takes its position in the file, here 0 and then 1.
             EXPECT_EQ(p.patches[0].order, 0);
             EXPECT_EQ(p.patches[1].order, 1);
             // The explicit 1 equals the position-based order of the patch before it and is kept
             // as it is. Orders are not unique, so code that sorts by them needs its own rule for
             // ties.
             EXPECT_EQ(p.patches[2].order, 1);
         }},
        {"conditions in format 1, the smallest first", with_feature(1, k_bool_option + option("boolean", "", "f", "a") +
                                                                           patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"\nwhen = { b = \"true\", a = \"false\" }")),
         "", nullptr,
         [](const ModPackage& p) {
             EXPECT_EQ(p.patches[0].conditions.size(), 2u);
             // The manifest names b first, but when_option holds the smallest key, a. The pair
             // repeats one entry of the conditions map, so code that reads only the pair misses
             // the condition on b.
             EXPECT_EQ(p.patches[0].when_option, "a");
             EXPECT_EQ(p.patches[0].when_value, "false");
         }},
        {"the span is tested before conditions", with_feature(1, patch("disc_user", "2047\nexpected = \"0000\"\nreplace = \"0000\"\nwhen_option = \"x\"")),
         "disc patch may not cross a sector boundary"},
        {"when_integer in format 3", with_feature(3, step_option + patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"\nwhen_integer = { option = \"s\", op = \"eq\", value = 2 }")),
         "when_integer requires format_version 4"},
        {"when_integer eq on the step", when_integer("option = \"s\", op = \"eq\", value = 4"), "", nullptr,
         [](const ModPackage& p) {
             // An eq test on 5 could not come true with steps of 2, so eq needs a selectable
             // value. A ge test on 5 still divides the range, since 6, 8 and 10 meet it, and so it
             // only has to lie within 0 to 10.
             EXPECT_TRUE(p.patches[0].has_when_integer);
             EXPECT_EQ(p.patches[0].when_integer_value, 4);
         }},
        {"when_integer eq off the step", when_integer("option = \"s\", op = \"eq\", value = 5"), "when_integer equality value is not selectable"},
        {"when_integer ge off the step", when_integer("option = \"s\", op = \"ge\", value = 5"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.patches[0].when_integer_op, ModIntegerPredicateOp::ge); }},
        {"when_integer past the maximum", when_integer("option = \"s\", op = \"lt\", value = 11"), "when_integer value is outside option bounds"},
        {"when_integer with an unknown op", when_integer("option = \"s\", op = \"EQ\", value = 2"), "when_integer op must be eq, ne, lt, le, gt, or ge"},
        {"when_integer with an unknown key", when_integer("option = \"s\", op = \"eq\", value = 2, note = 1"), "when_integer has unknown field: note"},
        {"when_integer on an unknown option", when_integer("option = \"t\", op = \"eq\", value = 2"), "when_integer must reference a same-feature integer option"},
    });
}

// Package folder files: "payload.bin" (4 bytes), "empty.bin", "patch.vcdiff", a folder "dir.vcdiff",
// "inside" linking to the payload and "outside" linking to a file out of the package.
void payload_files(const fs::path& folder) {
    // The folder must already exist, as an ofstream does not create directories and would fail
    // without a word, leaving the file out.
    std::ofstream(folder / "payload.bin", std::ios::binary) << "ABCD";
    // Opening the stream is enough to create the file with no bytes in it, which gives the row for
    // an empty payload something that exists.
    std::ofstream(folder / "empty.bin", std::ios::binary);
    std::ofstream(folder / "patch.vcdiff", std::ios::binary) << "VCD";
    // A folder with the right name and extension: it is found on disk, so a test for mere
    // existence would accept it as a patch.
    fs::create_directories(folder / "dir.vcdiff");
    // Holds the same four bytes as payload.bin. If a link to it were followed, size and checksum
    // would both match, so the path check is the one thing that can refuse it.
    std::ofstream(folder.parent_path() / "secret.bin", std::ios::binary) << "ABCD";
    // Link targets are resolved from the folder that holds the link, so "payload.bin" stays inside
    // the package and "../secret.bin" leaves it. create_symlink throws if the name is already
    // there, which means each call needs a fresh folder.
    fs::create_symlink("payload.bin", folder / "inside");
    fs::create_symlink("../secret.bin", folder / "outside");
    fs::create_symlink("../secret.bin", folder / "outside.vcdiff");
}

// The digest of the bytes payload_files writes to payload.bin. If that text changes, this has to
// change with it, or the file overlays that should load will fail their checksum.
const std::string k_abcd = fingerprint_text("ABCD");

// The digest defaults to the right one for payload.bin, so a row that expects success names just
// the file. Pass k_hash for a well-formed hash that does not match the content, or upper case for
// one that is malformed.
std::string file_overlay(const std::string& file, const std::string& keys = "", const std::string& sha = k_abcd) {
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 100\nfile = \"" + file + "\"\nsha256 = \"" +
           sha + "\"\n" + keys + "\n";
}

// The slice that loads does so with no media file on disk, so at this stage the hash is checked
// for its form and the slice against the size the resource declares.
std::string slice_overlay(const std::string& keys) {
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\nresource = \"media\"\nsha256 = \"" + k_hash +
           "\"\n" + keys + "\n";
}

// A feature-style package with a verified 1,000-byte file resource "media" and a disc-pinned target.
std::string with_media(int format, const std::string& tables) {
    // The declared size of 1000 sets the bounds for the slice rows: offset 990 with 10 bytes ends
    // at 1000 and loads, while 991 with 10 ends at 1001 and is refused. The size and hash make the
    // resource verified, so this text needs format 8 or later.
    return "format_version = " + std::to_string(format) + "\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n" +
           k_disc_target + "[[feature]]\nid = \"f\"\nname = \"F\"\n" +
           "[[resource]]\nfeature = \"f\"\nid = \"media\"\nlabel = \"M\"\nsize = 1000\nsha256 = \"" + k_hash + "\"\n" + tables;
}

// Covers both sources of an overlay's bytes: a file in the package, which is opened and hashed
// while the manifest is read, and a slice of a resource, which is checked by its numbers.
TEST(ManifestTables, Overlays) {
    // The same package without the media resource. The row for format 3 depends on this: a
    // resource table there would fail its own gate before the overlay's when_feature was looked
    // at.
    const auto pinned = [](int format) {
        return "format_version = " + std::to_string(format) + "\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n" +
               k_disc_target + "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    };
    // Needed in each slice row that is meant to get past the missing-hash check, since a resource
    // overlay without expected_sha256 is refused. For a file overlay it is optional.
    const std::string expected = "expected_sha256 = \"" + k_hash + "\"";
    // Several rows fix an order of checks. missing.bin with an upper-case hash reports the hash,
    // so the form is tested before the file is opened; with a good hash the same name gives
    // "cannot open". Rows that swap a word find its position in a second copy of the text. This
    // works with slice_overlay("") as well, since the extra keys come after the word and do not
    // move it.
    run("manifest_overlays", {
        {"legacy with an empty array", head(13, "overlay = []"), "disc overlays require explicit [[feature]] ownership"},
        {"an empty array leaves targets alone", with_feature(13, "", "overlay = []")},
        {"a file overlay", pinned(13) + file_overlay("payload.bin", "size = 99\nresource_offset = 5\nexpected_sha256 = \"\""), "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.overlays.size(), 1u);
             const ModOverlay& o = p.overlays[0];
             EXPECT_EQ(o.file, p.folder / "payload.bin");
             // The manifest says size = 99, which is ignored in favour of the four bytes found on
             // disk.
             EXPECT_EQ(o.size, 4u) << "a file overlay's size is the file's";
             // resource_offset = 5 is dropped too, as it has a meaning only for a slice.
             EXPECT_EQ(o.resource_offset, 0);
             // An empty expected_sha256 is accepted here and counts as not given, whereas the
             // slice row with the same empty value is refused.
             EXPECT_EQ(o.expected_sha256, "");
             EXPECT_EQ(o.offset, 100);
         }},
        {"target disc", pinned(13) + file_overlay("payload.bin").replace(file_overlay("payload.bin").find("disc_raw"), 8, "disc"),
         "overlay target must be disc_raw or disc_user"},
        {"an unknown feature", pinned(13) + "[[overlay]]\nfeature = \"g\"\n", "overlay references unknown feature"},
        {"a negative offset", pinned(13) + "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = -1\n", "overlay offset is negative"},
        {"file and resource", pinned(13) + file_overlay("payload.bin", "resource = \"media\""), "overlay requires exactly one file or resource"},
        {"an absolute file", pinned(13) + file_overlay("/etc/passwd"), "overlay file path is unsafe"},
        {"a parent file", pinned(13) + file_overlay("../secret.bin"), "overlay file path is unsafe"},
        {"a link out of the package", pinned(13) + file_overlay("outside"), "overlay file path is unsafe"},
        {"a link inside the package", pinned(13) + file_overlay("inside"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.overlays[0].size, 4u); }},
        {"an upper-case hash before the file is opened", pinned(13) + file_overlay("missing.bin", "", std::string(64, 'A')),
         "overlay hashes must be lowercase SHA-256"},
        {"a bad expected hash", pinned(13) + file_overlay("payload.bin", "expected_sha256 = \"abc\""), "overlay hashes must be lowercase SHA-256"},
        {"a missing file", pinned(13) + file_overlay("missing.bin"), "", "cannot open"},
        {"an empty file", pinned(13) + file_overlay("empty.bin"), "overlay payload is empty"},
        {"a wrong checksum", pinned(13) + file_overlay("payload.bin", "", k_hash), "overlay payload checksum failed"},
        {"overlays without order", pinned(13) + file_overlay("payload.bin", "order = 1") + file_overlay("payload.bin") + file_overlay("payload.bin"),
         "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.overlays.size(), 3u);
             // The first overlay is at position 0 but has order = 1 written out. The next two take
             // their positions, 1 and 2, so the first two share an order and no renumbering takes
             // place.
             EXPECT_EQ(p.overlays[0].order, 1);
             EXPECT_EQ(p.overlays[1].order, 1);
             EXPECT_EQ(p.overlays[2].order, 2);
         }},
        {"a slice in format 9", with_media(9, slice_overlay("size = 10\n" + expected)), "resource overlays require format_version 10"},
        {"an unknown feature before the format", with_media(9, "[[overlay]]\nfeature = \"g\"\nresource = \"media\"\n"),
         "overlay references unknown feature"},
        {"a slice to the resource's end", with_media(10, slice_overlay("resource_offset = 990\nsize = 10\n" + expected)), "", nullptr,
         [](const ModPackage& p) {
             EXPECT_EQ(p.overlays[0].size, 10u);
             EXPECT_EQ(p.overlays[0].resource_offset, 990);
             // A slice has no file of its own. An overlay has exactly one of the two sources, so
             // an empty file path tells a slice from a file overlay.
             EXPECT_TRUE(p.overlays[0].file.empty());
         }},
        {"a slice one past the end", with_media(10, slice_overlay("resource_offset = 991\nsize = 10\n" + expected)),
         "overlay resource slice is out of bounds"},
        {"a slice of size 0", with_media(10, slice_overlay("size = 0\n" + expected)), "overlay resource slice is out of bounds"},
        {"a slice without expected_sha256", with_media(10, slice_overlay("size = 10\nexpected_sha256 = \"\"")),
         "resource overlay requires expected_sha256"},
        {"a slice of an unverified resource", with_media(10, "[[resource]]\nfeature = \"f\"\nid = \"plain\"\nlabel = \"P\"\n" +
                                                               slice_overlay("size = 1").replace(slice_overlay("").find("media"), 5, "plain")),
         "overlay requires a verified same-feature file resource"},
        {"when_feature", with_media(8, file_overlay("payload.bin", "when_feature = { package = \"base\", feature = \"x\", enabled = false }")),
         "", nullptr,
         [](const ModPackage& p) {
             // No package called base is present in this test, so reading checks the form of the
             // ids and leaves open whether the other package exists. enabled = false is a real
             // condition and differs from having no when_feature, hence the separate flag.
             const ModOverlay& o = p.overlays[0];
             EXPECT_TRUE(o.has_when_feature);
             EXPECT_EQ(o.when_feature_package, "base");
             EXPECT_FALSE(o.when_feature_enabled);
         }},
        {"when_feature in format 3", pinned(3) + file_overlay("payload.bin", "when_feature = { package = \"base\", feature = \"x\", enabled = true }"),
         "overlay when_feature requires format_version 4"},
        {"when_feature with a note", with_media(13, file_overlay("payload.bin", "when_feature = { package = \"base\", feature = \"x\", enabled = true, note = 1 }")),
         "overlay when_feature has unknown field: note"},
        {"when_feature without enabled", with_media(13, file_overlay("payload.bin", "when_feature = { package = \"base\", feature = \"x\" }")),
         "", "enabled"},
        {"when_feature with a bad id", with_media(13, file_overlay("payload.bin", "when_feature = { package = \"Base\", feature = \"x\", enabled = true }")),
         "overlay when_feature references an invalid id"},
        {"one target without a disc hash", pinned(13) + "[[target]]\ngame_id = \"SLES-00000\"\n" + file_overlay("payload.bin"),
         "feature disc overlays require an exact disc_sha256 on every [[target]]"},
    }, payload_files);
}

}  // namespace
}  // namespace HalcyneV4

namespace HalcyneV4 {
namespace {

// The id contains a dot, which is valid, while "Wide" with a capital is refused. One row below
// loads five plugins built here with the same id, so reading does not insist on unique plugin ids.
std::string plugin(const std::string& keys, const std::string& feature = "f") {
    return "[[plugin]]\nfeature = \"" + feature + "\"\nid = \"wide.view\"\n" + keys + "\n";
}

// The patch hash is k_hash and not the digest of the file, yet the plain case loads, so reading
// checks the form of the hash and that the file exists. Write changes to the number format with
// care: a row searches for "= 100" to put "= 0" in its place.
std::string derived(const std::string& keys, const std::string& patch_file = "patch.vcdiff") {
    return "[[derived_disc]]\npatch = \"" + patch_file + "\"\npatch_sha256 = \"" + k_hash + "\"\noutput_size = 100\noutput_sha256 = \"" +
           k_hash + "\"\n" + keys + "\n";
}

TEST(ManifestTables, PluginsDerivedDiscsAndHostOnlyFeatures) {
    const std::string g = "[[feature]]\nid = \"g\"\nname = \"G\"\n";
    // Has no feature key, because a legacy package gives its options to the implicit feature.
    // Derived discs are accepted only in such packages, so their conditions need options of this
    // kind.
    const auto legacy_option = [](const std::string& id) {
        return "[[option]]\nid = \"" + id + "\"\nlabel = \"L\"\ntype = \"boolean\"\n";
    };
    // An empty plugin array already sets off the ownership and format checks. In the row with two
    // broken features, the plugins of g come first in the text but the message names f, so the
    // host-only rule goes through the features in their own order. That rule allows options and
    // plain file resources beside host_only plugins, and refuses disc media, inputs, patches and
    // plugins with any other role.
    run("manifest_plugins", {
        {"legacy with an empty array", head(13, "plugin = []"), "plugins require explicit [[feature]] ownership"},
        {"format 4 with an empty array", with_feature(4, "", "plugin = []"), "plugins require format_version 5"},
        {"a bad plugin id", with_feature(5, "[[plugin]]\nfeature = \"f\"\nid = \"Wide\"\n"), "invalid plugin id"},
        {"an integer id", with_feature(5, "[[plugin]]\nfeature = \"f\"\nid = 1\n"), "", "id"},
        {"an unknown feature", with_feature(5, plugin("", "g")), "plugin references unknown feature"},
        {"roles and orders", with_feature(10, plugin("netplay = \"\"") + plugin("netplay = 3\norder = -4") +
                                                   plugin("netplay = \"input\"") + plugin("netplay = \"local_view\"") +
                                                   plugin("netplay = \"host_output\"")),
         "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.plugins.size(), 5u);
             // Packs the four flags into one number, 1, 2, 4 and 8, so that a single comparison
             // shows both that the right flag is set and that the other three are clear.
             const auto roles = [](const ModPlugin& x) {
                 return int(x.local_view) + 2 * int(x.input) + 4 * int(x.host_output) + 8 * int(x.host_only);
             };
             EXPECT_EQ(roles(p.plugins[0]), 0);
             EXPECT_EQ(roles(p.plugins[1]), 0) << "an integer role counts as none";
             EXPECT_EQ(roles(p.plugins[2]), 2);
             EXPECT_EQ(roles(p.plugins[3]), 1);
             EXPECT_EQ(roles(p.plugins[4]), 4);
             EXPECT_EQ(p.plugins[0].order, 0);
             // An explicit order may be negative. It does not shift the others: the plugin at
             // index 4 still gets 4 from its position.
             EXPECT_EQ(p.plugins[1].order, -4);
             EXPECT_EQ(p.plugins[4].order, 4);
             // None of the five plugins has the host_only role, so the feature is not marked. The
             // mark belongs to the feature and follows from its plugins, as the host-only rows
             // show.
             EXPECT_FALSE(p.features[0].host_only);
         }},
        {"a role in the wrong case", with_feature(13, plugin("netplay = \"Input\"")),
         "plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\""},
        {"host_only in format 10", with_feature(10, plugin("netplay = \"host_only\"")),
         "plugin netplay = \"host_only\" requires format_version 11"},
        {"a plugin condition", with_feature(13, k_bool_option + plugin("when = { b = \"maybe\" }")),
         "plugin condition has invalid option value"},
        {"a host-only feature", with_feature(13, plugin("netplay = \"host_only\"") + plugin("netplay = \"host_only\"") + k_int_option +
                                                     resource("")),
         "", nullptr, [](const ModPackage& p) { EXPECT_TRUE(p.features[0].host_only); }},
        {"host_only beside local_view", with_feature(13, plugin("netplay = \"host_only\"") + plugin("netplay = \"local_view\"")),
         "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files"},
        {"host_only with a disc resource", with_feature(13, plugin("netplay = \"host_only\"") + verified("psx-disc", "10")),
         "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files"},
        {"host_only with an input", with_feature(13, plugin("netplay = \"host_only\"") + resource("input_only = true"), "prepare = \"unpack\""),
         "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files"},
        {"host_only with a patch", with_feature(13, plugin("netplay = \"host_only\"") + patch("main_exe", "0\nexpected = \"00\"\nreplace = \"01\"")),
         "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files"},
        {"the first of two broken features", with_feature(13, g + plugin("netplay = \"host_only\"", "g") + plugin("", "g") +
                                                                  plugin("netplay = \"host_only\"") + plugin("")),
         "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files"},
        {"a derived disc in a feature-style package", with_feature(13, "", "derived_disc = []"),
         "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
        {"a derived disc", head(1) + legacy_option("b") + legacy_option("a") + derived("when = { b = \"true\", a = \"false\" }"), "", nullptr,
         [](const ModPackage& p) {
             ASSERT_EQ(p.derived_discs.size(), 1u);
             const ModDerivedDisc& d = p.derived_discs[0];
             // The manifest gives no kind, so this is the default. A kind that is written has to
             // match exactly, and "VCDIFF" is refused.
             EXPECT_EQ(d.kind, "vcdiff");
             EXPECT_EQ(d.patch, p.folder / "patch.vcdiff");
             EXPECT_EQ(d.output_size, 100);
             EXPECT_EQ(d.conditions.size(), 2u);
             // As with patches, the pair holds the smallest key, a, although b was written first;
             // the full set is in conditions.
             EXPECT_EQ(d.when_option, "a");
             EXPECT_EQ(d.when_value, "false");
         }},
        {"a misspelt kind and no patch: the missing key first", head(1) + "[[derived_disc]]\nkind = \"xdelta\"\n", "", "patch"},
        {"a misspelt kind", head(1) + derived("kind = \"VCDIFF\""), "derived_disc kind must be vcdiff"},
        {"an unsafe patch", head(1) + derived("", "../patch.vcdiff"), "derived_disc patch path is unsafe"},
        {"a patch linking out of the package", head(1) + derived("", "outside.vcdiff"), "derived_disc patch path is unsafe"},
        {"an upper-case hash", head(1) + derived("").replace(derived("").find(k_hash), 64, std::string(64, 'F')),
         "derived_disc hashes must be lowercase SHA-256"},
        {"output size 0", head(1) + derived("").replace(derived("").find("= 100"), 5, "= 0"), "derived_disc output_size must be positive"},
        {"a patch that is a folder", head(1) + derived("", "dir.vcdiff"), "derived_disc patch asset is missing: dir.vcdiff"},
        {"a missing patch", head(1) + derived("", "gone.vcdiff"), "derived_disc patch asset is missing: gone.vcdiff"},
    }, payload_files);
}

// Works on a package filled in by hand, so owners, order and duplicates can be arranged freely
// without satisfying the manifest rules.
TEST(DeveloperStripping, RemovesWhatTheFeaturesOwn) {
    ModPackage p;
    const auto feature = [](const std::string& id, ModChannel channel) {
        ModFeature f;
        f.id = id;
        f.channel = channel;
        return f;
    };
    // dev stands in the middle, so removing it has to close a gap and keep keep before exp.
    p.features = {feature("keep", ModChannel::stable), feature("dev", ModChannel::developer),
                  feature("exp", ModChannel::experimental)};
    // dev owns the first and the last entry of each list, which tries removal at both ends. Of
    // four entries two are left, and they must stay in the order keep, exp.
    for (const char* owner : {"dev", "keep", "exp", "dev"}) {
        ModOption o;
        o.feature = owner;
        o.id = std::string("o_") + owner;
        p.options.push_back(o);
        ModResource r;
        r.feature = owner;
        p.resources.push_back(r);
        ModPatch x;
        x.feature = owner;
        p.patches.push_back(x);
        ModOverlay v;
        v.feature = owner;
        p.overlays.push_back(v);
        ModPlugin g;
        g.feature = owner;
        p.plugins.push_back(g);
        ModFeatureRequirement q;
        q.feature = owner;
        p.requirements.push_back(q);
    }
    ModConstraint needs_dev;
    needs_dev.feature = "keep";
    needs_dev.kind = ModConstraintKind::requires_feature;
    needs_dev.requires_feature = "dev";
    // The reverse of needs_dev: the developer feature owns this one and points at a stable
    // feature. Between them the two show that the owner decides, not the feature that is required.
    ModConstraint owned = needs_dev;
    owned.feature = "dev";
    owned.requires_feature = "keep";
    // The removed constraint comes first, followed by two equal ones, so the result also shows
    // that equal entries are not merged.
    p.constraints = {owned, needs_dev, needs_dev};
    // Derived discs and targets have no owning feature. Different counts, 1 and 2, make sure that
    // neither list is mistaken for the other in the checks at the end.
    p.derived_discs.resize(1);
    p.targets.resize(2);

    ModPackage unchanged = p;
    // Takes out the dev feature alone and leaves the options, patches and other entries that name
    // it. With no developer feature in the list, stripping must not touch even these, so the
    // feature list decides and not a dangling owner name.
    unchanged.features.erase(unchanged.features.begin() + 1);
    ModPackage stable_only = unchanged;
    EXPECT_TRUE(strip_developer_features(stable_only));
    EXPECT_EQ(stable_only, unchanged) << "no developer feature: nothing changes";

    ModPackage mixed = p;
    // The result is true here because features are left, not because something was removed: the
    // call above, which changed nothing, returned true as well.
    EXPECT_TRUE(strip_developer_features(mixed));
    ASSERT_EQ(mixed.features.size(), 2u);
    EXPECT_EQ(mixed.features[0].id, "keep");
    EXPECT_EQ(mixed.features[1].id, "exp");
    ASSERT_EQ(mixed.options.size(), 2u);
    EXPECT_EQ(mixed.options[0].id, "o_keep");
    EXPECT_EQ(mixed.options[1].id, "o_exp");
    // One loop serves for the five lists whose entries were added together. Options and
    // constraints are checked apart, as their contents matter too.
    for (std::size_t n : {mixed.resources.size(), mixed.patches.size(), mixed.overlays.size(), mixed.plugins.size(),
                          mixed.requirements.size()}) {
        EXPECT_EQ(n, 2u);
    }
    EXPECT_EQ(mixed.patches[0].feature, "keep");
    ASSERT_EQ(mixed.constraints.size(), 2u) << "a stable feature's constraint on a removed one stays";
    EXPECT_EQ(mixed.constraints[0], needs_dev);
    EXPECT_EQ(mixed.constraints[1], needs_dev);

    ModPackage developer = p;
    // Turns keep and exp into developer features as well, so the constraints owned by keep now go
    // with their owner.
    for (ModFeature& f : developer.features) f.channel = ModChannel::developer;
    // False means that no feature is left, so a caller can tell an empty package from one that is
    // still worth using.
    EXPECT_FALSE(strip_developer_features(developer));
    EXPECT_TRUE(developer.features.empty() && developer.options.empty() && developer.constraints.empty() &&
                developer.requirements.empty() && developer.patches.empty() && developer.overlays.empty() &&
                developer.plugins.empty() && developer.resources.empty());
    // Entries without an owner stay even when the feature lists are empty, so a caller cannot take
    // an untouched target list as a sign that something is left.
    EXPECT_EQ(developer.derived_discs.size(), 1u);
    EXPECT_EQ(developer.targets.size(), 2u);
}

TEST(DeveloperStripping, ManifestsOfTheDeveloperChannel) {
    const fs::path dir = halcyne_test::fresh_dir("strip_manifests");
    const auto read = [&](const std::string& name, const std::string& text) {
        fs::create_directories(dir / name);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before read_manifest opens it. Giving the stream a name would delay that until the
        // lambda returns.
        std::ofstream(dir / name / "manifest.toml") << text;
        ModPackage p;
        std::string error;
        // EXPECT and not ASSERT, because ASSERT contains a plain return and does not compile in a
        // lambda that returns a package. After a failure p is still returned, and the later checks
        // run on whatever was read.
        EXPECT_TRUE(ModPackageManager::read_manifest(dir / name / "manifest.toml", p, &error)) << error;
        return p;
    };
    ModPackage legacy = read("legacy", head(13, "channel = \"developer\""));
    EXPECT_FALSE(strip_developer_features(legacy)) << "the implicit feature takes the package's channel";
    // The channel key comes straight after the keys of feature f, before any new table header, so
    // TOML gives it to f and not to the package. g has no channel key and is not treated as a
    // developer feature.
    ModPackage host = read("host", with_feature(13, "channel = \"developer\"\n" +
                                                         plugin("netplay = \"host_only\"") +
                                                         "[[feature]]\nid = \"g\"\nname = \"G\"\n"));
    // Checked before stripping, since the feature that holds the mark is the one about to be
    // removed.
    EXPECT_TRUE(host.features[0].host_only);
    EXPECT_TRUE(strip_developer_features(host));
    ASSERT_EQ(host.features.size(), 1u);
    EXPECT_EQ(host.features[0].id, "g");
    // The plugin belonged to f and goes with it, so the remaining package has no trace of the
    // host-only role.
    EXPECT_TRUE(host.plugins.empty());
}

}  // namespace
}  // namespace HalcyneV4
