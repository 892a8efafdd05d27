/*
 * Checks manifest reading from the outside: a manifest goes in, and either the error text or the
 * resulting ModPackage is compared. The first five tests are tables of cases handed to run, each
 * with a name, a manifest, the message of the rule it breaks, a fragment for errors raised by the
 * TOML library, and a function that inspects the package. The helpers head, with_feature and
 * option supply a manifest that is otherwise valid, so a case states only the keys it is about.
 * The last three tests call read_manifest directly on files, to compare whole packages and to see
 * that a refused manifest changes nothing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/test/manifest_test_util.h"

namespace HalcyneV4 {
namespace {

using namespace manifest_test;
namespace fs = std::filesystem;

// Covers the keys read before the feature table, and the order in which their rules are tried.
TEST(ManifestReader, Header) {
    // Leaves out format_version so that a case can state its own, and keeps the target apart
    // because TOML assigns every key after a table header to that table. Top-level keys therefore
    // have to stand before the target text.
    const std::string base = "id = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n";
    const std::string target = "\n[[target]]\ngame_id = \"SLUS-00000\"\n";
    // Formats 1 and 13 are the ends of the accepted range, with 0 and 14 just outside. The two
    // larger numbers do not fit in 32 bits; 4294967297 would turn into an acceptable 1 if it were
    // narrowed before the check. Several cases break two rules at once and expect the message of
    // the one tried first: a channel before the version, an id before the name, a source URL
    // before the channel. A reordering in read_package or check_header shows up there.
    run("manifest_header", {
        {"format 0", head(0), "unsupported format_version"},
        {"format 1", head(1)},
        {"format 13", head(13)},
        {"format 14", head(14), "unsupported format_version"},
        {"format 2^40", "format_version = 1099511627776\n" + base + target, "unsupported format_version"},
        {"format 2^32 + 1 (1 in 32 bits)", "format_version = 4294967297\n" + base + target,
         "unsupported format_version"},
        {"format_version a string", "format_version = \"13\"\n" + base + target, "", "format_version"},
        {"no id", "format_version = 13\nversion = \"1.0.0\"\nname = \"Pkg\"\n" + target, "", "\"id\""},
        {"a wrongly typed author is the library's", head(13, "author = 5"), "", "author"},
        {"a wrongly typed prepare counts as absent", head(13, "prepare = 5"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.prepare, ""); }},
        {"capitalised channel", head(13, "channel = \"Stable\""), "channel must be stable, experimental or developer"},
        {"a channel error comes before the format check", head(14, "channel = \"beta\""),
         "channel must be stable, experimental or developer"},
        {"bad id and empty name: the id first",
         "format_version = 13\nid = \"Pkg\"\nversion = \"1.0.0\"\nname = \"\"\n" + target, "invalid package id"},
        {"bad version", "format_version = 13\nid = \"pkg\"\nversion = \"1.0\"\nname = \"Pkg\"\n" + target,
         "invalid semantic version"},
        {"empty name", "format_version = 13\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"\"\n" + target,
         "package name is empty"},
        {"ftp source", head(13, "source_url = \"ftp://example.org\""), "source URL must use http or https"},
        {"https source without a name", head(13, "source_url = \"https://example.org\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Project page"); }},
        {"http source with a name", head(13, "source_url = \"http://example.org\"\nsource_name = \"Home\""), "",
         nullptr, [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Home"); }},
        {"a name without a source", head(13, "source_name = \"Home\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Home"); }},
        {"resolver builtin:", head(13, "resolver = \"builtin:\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.resolver, "builtin:"); }},
        {"capitalised declarative", head(13, "resolver = \"Declarative\""),
         "resolver must be declarative or builtin:<id>"},
        {"isolated saves", head(13, "save_compatibility = \"isolated\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.save_compatibility, "isolated"); }},
        {"unknown save compatibility", head(13, "save_compatibility = \"none\""),
         "save_compatibility must be shared or isolated"},
        {"prepare in format 8", head(8, "prepare = \"unpack\""),
         "media preparation requires format_version 9 and a valid provider id"},
        {"prepare in format 9", head(9, "prepare = \"unpack\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.prepare, "unpack"); }},
        {"prepare with a bad id", head(9, "prepare = \"Unpack\""),
         "media preparation requires format_version 9 and a valid provider id"},
        {"no target", "format_version = 13\n" + base, "package has no [[target]] entries"},
        {"an empty target array", "format_version = 13\n" + base + "target = []\n",
         "package has no [[target]] entries"},
        {"empty game id", head(13) + "[[target]]\ngame_id = \"\"\n", "target game_id is empty"},
        {"a target without game_id", head(13) + "[[target]]\nexe_sha256 = \"ab\"\n", "", "game_id"},
        {"target a string", "format_version = 13\n" + base + "target = \"SLUS\"\n", "", "target"},
        {"dependency without version", head(13) + "[[dependency]]\nid = \"base\"\n", "", nullptr,
         [](const ModPackage& p) {
             // ASSERT stops this function when the list is empty, so the index on the next line
             // stays in range.
             ASSERT_EQ(p.dependencies.size(), 1u);
             EXPECT_EQ(p.dependencies[0].version, "*");
         }},
        {"dependency on itself, twice", head(13) + "[[dependency]]\nid = \"pkg\"\n[[dependency]]\nid = \"pkg\"\n", "",
         nullptr, [](const ModPackage& p) { EXPECT_EQ(p.dependencies.size(), 2u); }},
        {"bad dependency id", head(13) + "[[dependency]]\nid = \"Base\"\n", "invalid dependency id"},
        {"dependency version wrongly typed", head(13) + "[[dependency]]\nid = \"base\"\nversion = 1\n", "",
         "version"},
        {"second conflict capitalised", head(13, "conflicts = [\"ok\", \"Bad\"]"), "invalid conflict id"},
        {"conflict not a string", head(13, "conflicts = [\"ok\", 1]"), "", "conflicts"},
        {"duplicate author link", head(13) + "[[author_link]]\nname = \"a\"\nurl = \"https://a\"\n"
                                             "[[author_link]]\nname = \"a\"\nurl = \"https://b\"\n",
         "empty or duplicate author link name"},
        {"empty author link name", head(13) + "[[author_link]]\nname = \"\"\nurl = \"https://a\"\n",
         "empty or duplicate author link name"},
        {"author link with empty url", head(13) + "[[author_link]]\nname = \"a\"\nurl = \"\"\n",
         "author link URL must use http or https"},
        {"author link without url", head(13) + "[[author_link]]\nname = \"a\"\n", "", "url"},
        {"the first broken rule wins", head(13, "source_url = \"ftp://x\"\nchannel = \"beta\""),
         "source URL must use http or https"},
    });
}

// Covers the implicit feature of older manifests, the two keys bound to a format version, and
// which keys accept a wrong type.
TEST(ManifestReader, Features) {
    // Appended behind the feature that with_feature supplies, which gives the package the features
    // f and g.
    const std::string two = "[[feature]]\nid = \"g\"\nname = \"G\"\n";
    // The gate is tried before the value: vsync = "on" gets the version message in format 10 and
    // the value message in format 11. With both vsync and channel in format 5, each gate would
    // refuse, and the vsync message shows which one comes first. A feature without its own channel
    // takes the package's, which format 5 allows because the gate applies only to the key itself.
    run("manifest_features", {
        {"no feature key: the implicit legacy feature",
         head(13, "author = \"Au\"\ndescription = \"De\"\nchannel = \"experimental\"") +
             option("boolean", "", "other"),
         "", nullptr,
         [](const ModPackage& p) {
             // A manifest without the feature key still yields one feature, so that its options
             // have an owner.
             ASSERT_EQ(p.features.size(), 1u);
             const ModFeature& f = p.features[0];
             EXPECT_EQ(f.id, "legacy");
             // The name, author, description and channel of the implicit feature are copied from
             // the package header; only the id and the group are fixed texts.
             EXPECT_EQ(f.name, "Pkg");
             EXPECT_EQ(f.author, "Au");
             EXPECT_EQ(f.description, "De");
             EXPECT_EQ(f.group, "General");
             EXPECT_EQ(f.channel, ModChannel::experimental);
             EXPECT_TRUE(f.implicit_legacy);
             // All five flags must be false; a failure does not tell which one was set.
             EXPECT_FALSE(f.default_enabled || f.hidden || f.quick || f.host_only || f.vsync_off);
             ASSERT_EQ(p.options.size(), 1u);
             EXPECT_EQ(p.options[0].feature, "legacy") << "a legacy option's own feature is not read";
         }},
        {"an empty feature array", head(13, "feature = []"), "package has no [[feature]] entries"},
        {"feature a table", head(13) + "[feature]\nid = \"f\"\n", "", "feature"},
        {"feature channel in format 5", with_feature(5, "channel = \"stable\"\n"),
         "per-feature channel requires format_version 6"},
        {"no feature channel in format 5: the package's", with_feature(5, "", "channel = \"experimental\""), "",
         nullptr, [](const ModPackage& p) { EXPECT_EQ(p.features[0].channel, ModChannel::experimental); }},
        {"feature channel in format 6", with_feature(6, "channel = \"developer\"\n"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.features[0].channel, ModChannel::developer); }},
        {"bad feature channel", with_feature(6, "channel = \"Developer\"\n"),
         "channel must be stable, experimental or developer"},
        {"vsync on in format 11", with_feature(11, "vsync = \"on\"\n"), "feature vsync must be \"off\""},
        {"vsync on in format 10", with_feature(10, "vsync = \"on\"\n"), "feature vsync requires format_version 11"},
        {"vsync off in format 10", with_feature(10, "vsync = \"off\"\n"), "feature vsync requires format_version 11"},
        {"vsync off in format 11", with_feature(11, "vsync = \"off\"\n"), "", nullptr,
         [](const ModPackage& p) { EXPECT_TRUE(p.features[0].vsync_off); }},
        {"vsync a boolean", with_feature(11, "vsync = false\n"), "", "vsync"},
        {"vsync checked before channel", with_feature(5, "vsync = \"off\"\nchannel = \"stable\"\n"),
         "feature vsync requires format_version 11"},
        {"two features of one id", with_feature(13, "[[feature]]\nid = \"f\"\nname = \"Again\"\n"),
         "invalid or duplicate feature id"},
        {"a bad feature id", head(13) + "[[feature]]\nid = \"F\"\nname = \"F\"\n", "invalid or duplicate feature id"},
        {"a bad id before an empty name", head(13) + "[[feature]]\nid = \"F\"\nname = \"\"\n",
         "invalid or duplicate feature id"},
        {"an empty feature name", head(13) + "[[feature]]\nid = \"f\"\nname = \"\"\n", "feature name is empty"},
        {"a feature without name", head(13) + "[[feature]]\nid = \"f\"\n", "", "name"},
        {"flags: lenient booleans",
         with_feature(13, "default_enabled = \"yes\"\nhidden = true\nquick = 1\ngroup = \"Look\"\n"), "", nullptr,
         [](const ModPackage& p) {
             // Only a real TOML boolean sets one of these flags. The text "yes" and the number 1
             // are read as if the key were absent, while hidden = true is taken. The group is
             // stricter, as the next case shows: a number there is an error.
             const ModFeature& f = p.features[0];
             EXPECT_FALSE(f.default_enabled) << "the text 'yes' is no boolean";
             EXPECT_TRUE(f.hidden);
             EXPECT_FALSE(f.quick);
             EXPECT_EQ(f.group, "Look");
             EXPECT_FALSE(f.implicit_legacy);
         }},
        {"a wrongly typed group", with_feature(13, "group = 1\n"), "", "group"},
        {"one option id in two features", with_feature(13, two + option("boolean", "") +
                                                          option("boolean", "", "g")),
         "", nullptr,
         [](const ModPackage& p) {
             // An option id has to be unique within its feature, not within the package, so the
             // pair of feature and id is what identifies an option.
             ASSERT_EQ(p.options.size(), 2u);
             EXPECT_EQ(p.options[0].feature, "f");
             EXPECT_EQ(p.options[1].feature, "g");
         }},
    });
}

// Covers what each option type demands of its default and bounds. Defaults are kept as text
// whatever the type, which is why the checks compare strings such as "-7" and "1.5".
TEST(ManifestReader, OptionTypes) {
    // Both helpers use format 13, the highest one, so no gate can refuse a case before its bounds
    // and default are examined.
    const auto integer = [](const std::string& keys) { return with_feature(13, option("integer", keys)); };
    const auto decimal = [](const std::string& keys) { return with_feature(13, option("decimal", keys)); };
    // A named vector, because the loop at the end of the test adds further cases.
    std::vector<Case> cases = {
        {"boolean without default", with_feature(13, option("boolean", "")), "", nullptr,
         [](const ModPackage& p) {
             // A boolean is the one type here that may omit its default. It then gets "false", and
             // so does one written as a TOML boolean, since only the quoted text is read.
             const ModOption& o = p.options[0];
             EXPECT_EQ(o.type, ModOptionType::boolean);
             EXPECT_EQ(o.default_value, "false");
             EXPECT_EQ(o.group, "General");
         }},
        {"boolean default a TOML boolean counts as absent", with_feature(13, option("boolean", "default = true")),
         "", nullptr, [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "false"); }},
        {"boolean default \"true\"", with_feature(13, option("boolean", "default = \"true\"")), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "true"); }},
        {"boolean default \"yes\"", with_feature(13, option("boolean", "default = \"yes\"")),
         "boolean default must be true or false"},
        {"choice", with_feature(13, option("choice", "default = \"b\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
                                                      "[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n"
                                                      "[[option.choice]]\nvalue = \"a\"\nlabel = \"\"")),
         "", nullptr,
         [](const ModPackage& p) {
             // The choices stay in file order. The value "a" appears twice and the second label is
             // empty, and neither is refused; the default only has to equal one of the declared
             // values.
             const ModOption& o = p.options[0];
             EXPECT_EQ(o.type, ModOptionType::choice);
             EXPECT_EQ(o.default_value, "b");
             ASSERT_EQ(o.choices.size(), 3u) << "repeated values are kept";
             EXPECT_EQ(o.choices[1].value, "b");
             EXPECT_EQ(o.choices[1].label, "B");
         }},
        {"choice default not declared",
         with_feature(13, option("choice", "default = \"c\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"")),
         "choice default is not declared"},
        {"choice without choices", with_feature(13, option("choice", "default = \"a\"")), "", "choice"},
        {"choice entry without label",
         with_feature(13, option("choice", "default = \"a\"\n[[option.choice]]\nvalue = \"a\"")), "", "label"},
        {"integer default a string", integer("default = \"5\"\nmin = 0\nmax = 10"), "", "default"},
        {"integer without max", integer("default = 5\nmin = 0"), "", "max"},
        {"integer min above max", integer("default = 5\nmin = 6\nmax = 4"), "invalid integer bounds/default"},
        {"integer step 0", integer("default = 0\nmin = 0\nmax = 10\nstep = 0"), "invalid integer bounds/default"},
        {"integer step -3", integer("default = 0\nmin = 0\nmax = 10\nstep = -3"), "invalid integer bounds/default"},
        {"integer step a string is 1", integer("default = 7\nmin = 0\nmax = 10\nstep = \"3\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].step, 1); }},
        {"integer default past max", integer("default = 11\nmin = 0\nmax = 10"), "invalid integer bounds/default"},
        {"integer negative default", integer("default = -7\nmin = -10\nmax = 10\nslider = true"), "", nullptr,
         [](const ModPackage& p) {
             // The bounds may be negative: -7 lies between -10 and 10, and without a step key the
             // step is 1, so each whole number in the range will do.
             const ModOption& o = p.options[0];
             EXPECT_EQ(o.type, ModOptionType::integer);
             EXPECT_EQ(o.default_value, "-7");
             EXPECT_EQ(o.min, -10);
             EXPECT_EQ(o.max, 10);
             EXPECT_TRUE(o.slider);
         }},
        {"decimal", decimal("default = \"1.5\"\nmin = 0\nmax = 2"), "", nullptr,
         [](const ModPackage& p) {
             // A decimal default is written as text, while its bounds are TOML integers: min = 0.5
             // is a type error, and "1.5" is compared with 0 and 2. The text "default" is also
             // accepted, without being a number.
             EXPECT_EQ(p.options[0].type, ModOptionType::decimal);
             EXPECT_EQ(p.options[0].default_value, "1.5");
         }},
        {"decimal default \"default\"", decimal("default = \"default\"\nmin = 0\nmax = 2"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "default"); }},
        {"decimal default an integer", decimal("default = 5\nmin = 0\nmax = 10"), "", "default"},
        {"decimal fractional bound", decimal("default = \"1\"\nmin = 0.5\nmax = 2"), "", "min"},
        {"decimal min above max", decimal("default = \"1\"\nmin = 3\nmax = 2"), "invalid decimal bounds/default"},
        {"decimal default past max", decimal("default = \"2.5\"\nmin = 0\nmax = 2"), "invalid decimal bounds/default"},
        {"binding", with_feature(12, option("binding", "default = \"key:4,mouse:1\"")), "", nullptr,
         [](const ModPackage& p) {
             // The list is kept as written. A wheel entry is admitted only when allow_wheel is
             // set, as the cases below show with "wheel:up".
             EXPECT_EQ(p.options[0].type, ModOptionType::binding);
             EXPECT_EQ(p.options[0].default_value, "key:4,mouse:1");
         }},
        {"binding default wheel:up", with_feature(12, option("binding", "default = \"wheel:up\"")),
         "invalid input binding default"},
        {"binding default wheel:up with allow_wheel",
         with_feature(12, option("binding", "default = \"wheel:up\"\nallow_wheel = true")), "", nullptr,
         [](const ModPackage& p) { EXPECT_TRUE(p.options[0].allow_wheel); }},
        {"binding default key:0", with_feature(12, option("binding", "default = \"key:0\"")),
         "invalid input binding default"},
        {"binding without default", with_feature(12, option("binding", "")), "", "default"},
        {"unknown type", with_feature(13, option("text", "default = \"x\"")), "unknown option type"},
        {"type missing", with_feature(13, "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\n"), "", "type"},
        {"label missing", with_feature(13, "[[option]]\nfeature = \"f\"\nid = \"o\"\ntype = \"boolean\"\n"), "",
         "label"},
        {"feature missing in a feature-style package",
         with_feature(13, "[[option]]\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\n"), "", "feature"},
        {"unknown feature", with_feature(13, option("boolean", "", "x")),
         "option references unknown feature"},
        {"unknown feature before unknown type", with_feature(13, option("text", "", "x")),
         "option references unknown feature"},
        {"bad option id", with_feature(13, option("boolean", "", "f", "O")), "invalid or duplicate option id"},
        {"duplicate option", with_feature(13, option("boolean", "") + option("integer", "default = 1\nmin = 0\nmax = 1")),
         "invalid or duplicate option id"},
    };
    // min 0, max 10, step 3: defaults on the step are taken, 10 is not.
    for (int d = 0; d <= 10; ++d) {
        // The accepted defaults are 0, 3, 6 and 9. Dividing 10 by 3 leaves 1, so the maximum
        // itself is refused although it is within the bounds.
        const bool on_step = d % 3 == 0 && d != 10;
        // The names repeat from one round to the next; the manifest text is what tells the
        // defaults apart.
        cases.push_back({on_step ? "on the step" : "off the step",
                         integer("default = " + std::to_string(d) + "\nmin = 0\nmax = 10\nstep = 3"),
                         on_step ? "" : "invalid integer bounds/default"});
    }
    // Has to come after the loop, or the step cases would never be run.
    run("manifest_option_types", cases);
}

// Covers slider, allow_wheel and display_divisor: the format each one needs, the option type it
// belongs to, and which of the two is tested first.
TEST(ManifestReader, OptionPresentation) {
    // Builds one option of the given type with a valid default, so that only the presentation keys
    // passed in can break a rule.
    const auto in = [](int format, const std::string& type, const std::string& keys) {
        // A boolean needs no default and gets an empty text. The others would fail without one,
        // and the integer needs its bounds as well.
        const std::string defaults = type == "integer" ? "default = 1\nmin = 0\nmax = 10\n"
                                     : type == "binding" ? "default = \"none\"\n"
                                     : type == "choice" ? "default = \"a\"\n"
                                     : "";
        std::string text = option(type, defaults + keys);
        // The choice table has to follow the option's own keys. Placed earlier, it would take over
        // any key written after it, and a slider meant for the option would land in the choice.
        if (type == "choice") text += "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n";
        return with_feature(format, text);
    };
    const char* slider12 = "binding/slider options require format_version 12";
    // One message answers three conditions: a format below 13, an option that is not a slider, and
    // an option that is not an integer.
    const char* divisor13 = "display_divisor requires a format-13 integer slider";
    // The format gate comes before the type rule: a slider on a choice gets the version message in
    // format 11 and the type message in format 12. A divisor on a boolean slider gets the divisor
    // message, so that test precedes the slider's type rule. A divisor given as text still counts
    // as present, which refuses it on a non-slider, but its value falls back to 1. The last case
    // has both a gated type and an unknown feature, and the gate wins.
    run("manifest_option_presentation", {
        {"binding in format 11", in(11, "binding", ""), slider12},
        {"binding in format 12", in(12, "binding", "")},
        {"slider in format 11", in(11, "integer", "slider = true"), slider12},
        {"slider in format 12", in(12, "integer", "slider = true")},
        {"slider a string counts as false", in(11, "integer", "slider = \"yes\"")},
        {"slider on a choice, format 12", in(12, "choice", "slider = true"), "slider requires an integer option"},
        {"slider on a choice, format 11", in(11, "choice", "slider = true"), slider12},
        {"allow_wheel on a boolean, format 12", in(12, "boolean", "allow_wheel = true"),
         "allow_wheel requires a binding option"},
        {"allow_wheel on a boolean, format 11", in(11, "boolean", "allow_wheel = true"), slider12},
        {"allow_wheel on a slider", in(12, "integer", "slider = true\nallow_wheel = true"),
         "allow_wheel requires a binding option"},
        {"allow_wheel on a binding, format 12", in(12, "binding", "allow_wheel = true")},
        {"display_divisor 1 on a format-13 slider", in(13, "integer", "slider = true\ndisplay_divisor = 1"), "",
         nullptr, [](const ModPackage& p) { EXPECT_EQ(p.options[0].display_divisor, 1); }},
        {"display_divisor 1000000", in(13, "integer", "slider = true\ndisplay_divisor = 1000000"), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].display_divisor, 1000000); }},
        {"display_divisor 20", in(13, "integer", "slider = true\ndisplay_divisor = 20"),
         "display_divisor must be a power of ten from 1 to 1000000"},
        {"display_divisor 10000000", in(13, "integer", "slider = true\ndisplay_divisor = 10000000"),
         "display_divisor must be a power of ten from 1 to 1000000"},
        {"display_divisor 0", in(13, "integer", "slider = true\ndisplay_divisor = 0"),
         "display_divisor must be a power of ten from 1 to 1000000"},
        {"display_divisor on a format-12 slider", in(12, "integer", "slider = true\ndisplay_divisor = 10"), divisor13},
        {"display_divisor on a non-slider", in(13, "integer", "display_divisor = 10"), divisor13},
        {"display_divisor on a boolean slider", in(13, "boolean", "slider = true\ndisplay_divisor = 10"), divisor13},
        {"display_divisor a string: present, value 1",
         in(13, "integer", "slider = true\ndisplay_divisor = \"100\""), "", nullptr,
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].display_divisor, 1); }},
        {"display_divisor a string on a non-slider", in(13, "integer", "display_divisor = \"100\""), divisor13},
        {"presentation before the feature test",
         with_feature(11, option("binding", "default = \"none\"", "x")), slider12},
    });
}

// Covers the reference from one option to the boolean that disables it, which is resolved by id
// within the same feature.
TEST(ManifestReader, DisabledBy) {
    const std::string g = "[[feature]]\nid = \"g\"\nname = \"G\"\n";
    // Here feature and id come first, since each case depends on how two options relate. The
    // leading std::string is needed because two character pointers cannot be joined with a plus
    // sign.
    const auto opt = [](const char* feature, const char* id, const char* type, const std::string& keys) {
        return std::string("[[option]]\nfeature = \"") + feature + "\"\nid = \"" + id + "\"\nlabel = \"L\"\ntype = \"" +
               type + "\"\n" + keys + "\n";
    };
    // Everything an integer option requires, with a final line break so that a disabled_by line
    // can follow directly.
    const std::string count = "default = 1\nmin = 0\nmax = 4\n";
    // The references are checked once all options are read. That lets "level" name "off" before
    // "off" is declared, and it is why an unknown type in a later option is reported ahead of a
    // bad reference in an earlier one. An "off" that belongs to feature g does not serve an option
    // of feature f, even when it is declared first.
    run("manifest_disabled_by", {
        {"names a later boolean of its feature",
         with_feature(13, opt("f", "level", "integer", count + "disabled_by = \"off\"") + opt("f", "off", "boolean", "")),
         "", nullptr, [](const ModPackage& p) { EXPECT_EQ(p.options[0].disabled_by, "off"); }},
        {"names itself", with_feature(13, opt("f", "off", "boolean", "disabled_by = \"off\"")),
         "option disabled_by references itself"},
        {"names a boolean of another feature",
         with_feature(13, g + opt("g", "off", "boolean", "") + opt("f", "level", "integer", count + "disabled_by = \"off\"")),
         "option disabled_by must name a boolean option in the same feature"},
        {"names an integer",
         with_feature(13, opt("f", "n", "integer", count) + opt("f", "level", "integer", count + "disabled_by = \"n\"")),
         "option disabled_by must name a boolean option in the same feature"},
        {"names nothing", with_feature(13, opt("f", "level", "integer", count + "disabled_by = \"gone\"")),
         "option disabled_by must name a boolean option in the same feature"},
        {"checked after every option is read",
         with_feature(13, opt("f", "level", "integer", count + "disabled_by = \"gone\"") + opt("f", "x", "text", "")),
         "unknown option type"},
    });
}

// Sets the fields that each expected option states. The others keep the defaults of ModOption, so
// a caller adds only what differs, and a value the reader sets without cause makes the comparison
// fail.
ModOption make_option(const char* feature, const char* id, const char* label, ModOptionType type,
                      const char* default_value) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = label;
    o.type = type;
    o.default_value = default_value;
    return o;
}

// Reads one complete manifest and compares it with a package built by hand. The comparison covers
// the whole package, so a field the reader fills unexpectedly is noticed as well as one it misses.
// A change to the test data file has to be repeated here.
TEST(ManifestReader, EveryHeaderFeatureAndOptionKey) {
    const fs::path path = fs::path(HALCYNE_TESTDATA_DIR) / "full" / "manifest.toml";
    ModPackage expected;
    expected.format_version = 13;
    expected.id = "widescreen-pack";
    expected.version = "2.1.0-rc.1";
    expected.name = "Widescreen Pack";
    expected.author = "Mira";
    // The order counts, as in the other lists below: vectors are equal only when their elements
    // match position by position.
    expected.author_links = {{"Site", "https://example.org/mira"}, {"Mirror", "http://mirror.example.org"}};
    expected.description = "Wider views and a steadier frame.";
    expected.license = "CC-BY-4.0";
    expected.source_name = "Project page";
    expected.source_url = "https://example.org/widescreen";
    expected.resolver = "builtin:widescreen";
    expected.prepare = "unpack-media";
    expected.save_compatibility = "isolated";
    expected.channel = ModChannel::experimental;
    // Not a key of the manifest; read_package derives it from the path it was given.
    expected.folder = path.parent_path();
    // The second target has empty hashes, the value read_targets gives when those keys are absent.
    expected.targets = {{"SLUS-00000", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                         "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210"},
                        {"SLES-00001", "", ""}};
    expected.dependencies = {{"core-patches", "^1.2.0"}, {"fonts", "*"}};
    expected.conflicts = {"old-widescreen", "aspect.fix"};

    // Fields not assigned here are expected to keep the defaults of ModFeature, for both features.
    ModFeature wide;
    wide.id = "wide";
    wide.name = "Widescreen";
    wide.author = "Mira and Jo";
    wide.description = "16:9 views.";
    wide.group = "Display";
    wide.channel = ModChannel::experimental;  // the package's
    wide.default_enabled = true;
    wide.quick = true;
    wide.vsync_off = true;
    ModFeature hud;
    hud.id = "hud";
    hud.name = "HUD layout";
    // Differs from the package's experimental channel, so this feature shows a channel of its own
    // overriding the inherited one.
    hud.channel = ModChannel::stable;
    hud.hidden = true;
    expected.features = {wide, hud};

    ModOption ratio = make_option("wide", "ratio", "Aspect ratio", ModOptionType::choice, "16:9");
    ratio.description = "Width over height.";
    ratio.group = "Shape";
    ratio.choices = {{"16:9", "16:9"}, {"21:9", "Ultra-wide"}};
    // The default is text even for an integer. Starting at 100, two steps of 25 reach 150, so it
    // is on the step as well as within the bounds.
    ModOption zoom = make_option("wide", "zoom", "Zoom", ModOptionType::integer, "150");
    zoom.min = 100;
    zoom.max = 200;
    zoom.step = 25;
    zoom.slider = true;
    zoom.display_divisor = 100;
    // Names the boolean of feature "wide" that follows it in the list, so the reference points
    // forward.
    zoom.disabled_by = "stock";
    // The bounds are whole numbers while the default is a fraction between them.
    ModOption fov = make_option("wide", "fov", "Field of view", ModOptionType::decimal, "1.25");
    fov.min = 1;
    fov.max = 2;
    ModOption toggle = make_option("hud", "toggle", "Toggle key", ModOptionType::binding, "key:59,wheel:down");
    // Needed by the "wheel:down" part of the default; a wheel entry is refused without it.
    toggle.allow_wheel = true;
    // The options stand in one list across features, in file order rather than sorted. The id
    // "stock" occurs in both features, with different labels and defaults, so mixing up the owners
    // would show.
    expected.options = {ratio, zoom, make_option("wide", "stock", "Stock framing", ModOptionType::boolean, "true"), fov,
                        toggle, make_option("hud", "stock", "Stock HUD", ModOptionType::boolean, "false")};

    ModPackage package;
    std::string error;
    // Ends the test on a refusal and prints the reader's message, since comparing an unfilled
    // package would only bury the cause.
    ASSERT_TRUE(ModPackageManager::read_manifest(path, package, &error)) << error;
    EXPECT_EQ(package, expected);
    // Field by field, for a readable failure.
    EXPECT_EQ(package.author_links, expected.author_links);
    EXPECT_EQ(package.targets, expected.targets);
    EXPECT_EQ(package.features, expected.features);
    // Stops at the shorter list so that a missing option cannot lead to an index past the end. A
    // difference in length is already reported by the comparison of the whole packages.
    for (size_t i = 0; i < expected.options.size() && i < package.options.size(); ++i) {
        EXPECT_EQ(package.options[i], expected.options[i]) << expected.options[i].id;
    }
    // Compared with fixed values, not with the expected package: both packages start from the same
    // defaults, so a changed default would go unnoticed there.
    EXPECT_EQ(package.origin, ModPackageOrigin::Installed);
    EXPECT_FALSE(package.has_bundled_version);
}

// Reads a manifest from before features existed and checks what is filled in for it.
TEST(ManifestReader, LegacyPackage) {
    const fs::path path = fs::path(HALCYNE_TESTDATA_DIR) / "legacy" / "manifest.toml";
    ModPackage package;
    std::string error;
    ASSERT_TRUE(ModPackageManager::read_manifest(path, package, &error)) << error;
    ASSERT_EQ(package.features.size(), 1u);
    EXPECT_EQ(package.features[0].id, "legacy");
    EXPECT_TRUE(package.features[0].implicit_legacy);
    // The texts of the implicit feature come from the package header, so these three lines also
    // confirm how the header was read.
    EXPECT_EQ(package.features[0].name, "Old fix");
    EXPECT_EQ(package.features[0].author, "Jo");
    EXPECT_EQ(package.features[0].description, "From before features.");
    ASSERT_EQ(package.options.size(), 1u);
    EXPECT_EQ(package.options[0].feature, "legacy");
    EXPECT_EQ(package.options[0].default_value, "2");
    // With a source URL the name would have become "Project page", so an empty name shows that no
    // default is given when the URL is absent.
    EXPECT_EQ(package.source_name, "");
    // These two are the fallbacks read_package uses when the keys are absent.
    EXPECT_EQ(package.resolver, "declarative");
    EXPECT_EQ(package.save_compatibility, "shared");

    // A second read replaces everything the package held.
    ASSERT_TRUE(ModPackageManager::read_manifest(path, package, &error)) << error;
    // The reader's sections append to the package they are given. If they worked on the caller's
    // package directly, the second read would leave two features and two options.
    EXPECT_EQ(package.features.size(), 1u);
    EXPECT_EQ(package.options.size(), 1u);
}

// Covers failures that arise before any manifest rule is tried. One package and one error text
// serve all four reads, so whatever a refused read changed would still be visible at the end.
TEST(ManifestReader, SyntaxErrorsAndUnreadableFiles) {
    const fs::path dir = halcyne_test::fresh_dir("manifest_files");
    const fs::path broken = fs::path(HALCYNE_TESTDATA_DIR) / "syntax_error" / "manifest.toml";
    // Starts with recognisable content rather than an empty package, because a reader that cleared
    // the caller's value would otherwise go unnoticed.
    ModPackage package = sentinel();
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(broken, package, &error));
    // A search backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(error.rfind(broken.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("TOML syntax error"), std::string::npos) << error;
    EXPECT_EQ(package, sentinel());

    // Text that is not UTF-8 never reaches the TOML library.
    const fs::path latin1 = dir / "manifest.toml";
    // The byte E9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte sequence,
    // and the quote after it cannot continue one. Binary mode writes the bytes unchanged. The
    // stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the read below.
    std::ofstream(latin1, std::ios::binary) << head(13, "author = \"Jos\xE9\"");
    EXPECT_FALSE(ModPackageManager::read_manifest(latin1, package, &error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;

    // The folder does not exist either, so the file cannot be opened at all.
    const fs::path missing = dir / "gone" / "manifest.toml";
    EXPECT_FALSE(ModPackageManager::read_manifest(missing, package, &error));
    EXPECT_EQ(error.rfind(missing.string() + ": ", 0), 0u) << error;
    // The search starts at 1 to skip the path at the beginning. A second hit would mean that
    // read_manifest put the path before a message that already had it.
    EXPECT_EQ(error.find(missing.string(), 1), std::string::npos) << "the path once: " << error;
    // A path that exists but is a folder has to end in an ordinary refusal too.
    EXPECT_FALSE(ModPackageManager::read_manifest(dir, package, &error)) << "a folder";
    EXPECT_EQ(package, sentinel());
}

}  // namespace
}  // namespace HalcyneV4
