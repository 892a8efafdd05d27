/*
 * Checks how selections are read, how a package's constraints are evaluated and cascaded, and how
 * requirements between packages switch features on. The cases fill a ModPackageManager's catalog
 * and selections directly in memory, then compare query results, error texts and recorded features
 * exactly. Single-package rules come first; the later cases run effective_selections on catalogs
 * where one package's feature requires another's, including chains, cycles and requirements that
 * cannot be met. Many cases change one manager step by step, so the order of statements within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "mod_system/test/selection_fixtures.h"

namespace HalcyneV4 {
namespace {

using namespace selection_test;

// Moves one manager through the version rules in turn: no selection, a chosen installed version, a
// chosen version that is missing, and two versions that compare equal.
TEST(SelectionQueries, ChosenVersionAndTheHighestInstalled) {
    ModPackageManager m("/mods");
    m.catalog["p"]["1.2.0"] = legacy("p", "1.2.0");
    m.catalog["p"]["1.10.0"] = legacy("p", "1.10.0");
    // Gives the two versions different defaults for the same option. The later expectation of 1
    // then proves that the value is read from the chosen 1.2.0 and not from the highest version.
    m.catalog["p"]["1.10.0"].options[0].default_value = "7";
    // Indexing creates the id with no versions under it, which must give null just like an id that
    // is absent.
    m.catalog["empty"];

    ASSERT_NE(m.selected_package("p"), nullptr);
    EXPECT_EQ(m.selected_package("p")->version, "1.10.0") << "semantic order, not text order";
    EXPECT_EQ(m.selected_package("empty"), nullptr);
    EXPECT_EQ(m.selected_package("absent"), nullptr);
    EXPECT_TRUE(m.selections.empty()) << "a query never inserts an entry";

    m.selections["p"].version = "1.2.0";
    EXPECT_EQ(m.selected_package("p")->version, "1.2.0");
    EXPECT_EQ(m.feature_option_value("p", "legacy", "level"), "1");

    // A chosen version that is not installed selects nothing, whatever else is installed.
    m.selections["p"].version = "2.0.0";
    // The switch is turned on so that the false result from feature_enabled below can only come
    // from the unresolved package.
    m.selections["p"].enabled = true;
    EXPECT_EQ(m.selected_package("p"), nullptr);
    EXPECT_EQ(m.selected_feature("p", "legacy"), nullptr);
    EXPECT_FALSE(m.feature_enabled("p", "legacy"));
    EXPECT_EQ(m.feature_option_value("p", "legacy", "level"), "");

    // Versions that compare equal: the first in text order wins.
    m.catalog["q"]["1.0.0"] = legacy("q", "1.0.0");
    // Inserted second but first in text order, so the expected result shows that neither insertion
    // order nor the higher text decides between equal versions.
    m.catalog["q"]["01.0.0"] = legacy("q", "01.0.0");
    EXPECT_EQ(m.selected_package("q")->version, "01.0.0");
}

// Shows that a legacy package reads its switch and values from the selection's top level. The same
// data is first stored under the feature entry, where it must have no effect, and then at the top
// level, where it must.
TEST(SelectionQueries, LegacyPackageFollowsItsOwnSwitchAndValues) {
    ModPackageManager m("/mods");
    m.catalog["p"]["1.0.0"] = legacy("p", "1.0.0");
    const ModPackage& p = m.catalog["p"]["1.0.0"];
    EXPECT_FALSE(m.feature_enabled("p", "legacy"));
    EXPECT_FALSE(has_enabled_feature(p, ModSelection{}));

    ModSelection& s = m.selections["p"];
    s.features["legacy"].enabled = true;
    s.features["legacy"].enabled_set = true;
    // This 9 must not show up: the value read below is still the default of 1.
    s.features["legacy"].values["level"] = "9";
    EXPECT_FALSE(m.feature_enabled("p", "legacy")) << "a feature entry for \"legacy\" is not its switch";
    EXPECT_EQ(m.feature_option_value("p", "legacy", "level"), "1");

    s.enabled = true;
    s.values["level"] = "+5";  // stored values come back unvalidated
    EXPECT_TRUE(m.feature_enabled("p", "legacy"));
    EXPECT_TRUE(has_enabled_feature(p, s));
    EXPECT_EQ(m.feature_option_value("p", "legacy", "level"), "+5");
    EXPECT_EQ(m.feature_option_value("p", "legacy", "unknown"), "");
    EXPECT_TRUE(conditions_match(p, s, "legacy", {{"level", "+5"}}));
    // One matching condition is not enough; every listed pair has to match.
    EXPECT_FALSE(conditions_match(p, s, "legacy", {{"level", "+5"}, {"unknown", "0"}}));
    EXPECT_TRUE(conditions_match(p, s, "legacy", {{"unknown", ""}}));
    EXPECT_TRUE(conditions_match(p, s, "legacy", {}));
}

// Covers features with their own entries: defaults first, then entries that hold values only, then
// an explicit choice, and finally the quick list, which is independent of whether a feature is on.
TEST(SelectionQueries, FeatureStylePackageDefaultsAndChoices) {
    ModPackageManager m("/mods");
    ModPackage p = package("p", "1.0.0");
    p.features = {feature("on", true), feature("off", false)};
    // The quick flag goes on the feature that is off by default, so the visibility checks below
    // cannot pass merely because a feature is enabled.
    p.features[1].quick = true;
    p.options.push_back(integer_option("on", "n", "N", "3"));
    ModResource r;
    r.feature = "on";
    r.id = "media";
    p.resources.push_back(r);
    m.catalog["p"]["1.0.0"] = p;

    EXPECT_TRUE(m.feature_enabled("p", "on"));
    EXPECT_FALSE(m.feature_enabled("p", "off"));
    EXPECT_FALSE(m.feature_enabled("p", "missing"));
    EXPECT_EQ(m.feature_option_value("p", "on", "n"), "3");
    // The lookup returns a pointer into the package it was given, so the address is compared with
    // the local p and not with the copy in the catalog.
    EXPECT_EQ(find_resource(p, "on", "media"), &p.resources[0]);
    EXPECT_EQ(find_resource(p, "off", "media"), nullptr);

    // An entry that only holds values leaves the feature at its default.
    m.selections["p"].features["on"].values["n"] = "4";
    // The new entry has enabled false and enabled_set false. The feature named on has such an
    // entry too, yet it stays on through its default.
    m.selections["p"].features["off"].values["x"] = "1";
    EXPECT_TRUE(m.feature_enabled("p", "on"));
    EXPECT_FALSE(m.feature_enabled("p", "off"));
    EXPECT_EQ(m.feature_option_value("p", "on", "n"), "4");
    // Only the flag changes here. The entry's enabled was false all along, and now it counts, so
    // the feature goes off.
    m.selections["p"].features["on"].enabled_set = true;
    EXPECT_FALSE(m.feature_enabled("p", "on"));

    EXPECT_TRUE(m.quick_visible("p", "off"));
    EXPECT_FALSE(m.quick_visible("p", "on"));
    m.quick_mods["p/off"] = false;
    // The package gone is not in the catalog. Its stored choice still makes gone/f visible, while
    // gone/g has neither a stored choice nor a feature to fall back on.
    m.quick_mods["gone/f"] = true;
    EXPECT_FALSE(m.quick_visible("p", "off")) << "an explicit false hides a quick feature";
    EXPECT_TRUE(m.quick_visible("gone", "f"));
    EXPECT_FALSE(m.quick_visible("gone", "g"));
}

// Runs each row through both runtime_constraint_satisfied and package_constraints_satisfied, then
// tests disabled and unknown features, the lookup form and unsupported kinds.
TEST(ConstraintEvaluation, OrderedIntegers) {
    ModPackage p = package("p", "1.0.0");
    p.features = {feature("f", true)};
    p.options = {integer_option("f", "min", "Minimum", "3"), integer_option("f", "max", "Maximum", "3"),
                 integer_option("f", "top", "", "9")};
    // Assigns the values to min, max and top in that order. A shorter list leaves the remaining
    // options at their manifest defaults, so a list of one sets min alone. More than three values
    // would read past ids.
    const auto values = [](std::vector<std::string> v) {
        ModSelection s;
        const char* ids[] = {"min", "max", "top"};
        for (std::size_t i = 0; i < v.size(); ++i) s.features["f"].values[ids[i]] = v[i];
        return s;
    };
    // The rows aim at the edges: equal values pass in both directions, +1 and 02 are rejected as
    // not canonical, and the two int64 limits compare without overflow. A single option forms no
    // pair, so its value x is not even parsed.
    struct Row {
        std::vector<std::string> options;
        ModOrderDirection direction;
        std::vector<std::string> values;
        const char* message;  // empty: satisfied
    } rows[] = {
        {{"min", "max"}, ModOrderDirection::nondecreasing, {"3", "3"}, ""},
        {{"min", "max"}, ModOrderDirection::nonincreasing, {"3", "3"}, ""},
        {{"min", "max"}, ModOrderDirection::nondecreasing, {"4", "3"}, "Minimum must be less than or equal to Maximum"},
        {{"min", "max"}, ModOrderDirection::nonincreasing, {"3", "4"},
         "Minimum must be greater than or equal to Maximum"},
        // Three options: (1st, 2nd), then (2nd, 3rd); an empty label is used as it is.
        {{"min", "max", "top"}, ModOrderDirection::nondecreasing, {"1", "5", "4"},
         "Maximum must be less than or equal to "},
        {{"min", "max", "top"}, ModOrderDirection::nondecreasing, {"5", "1", "0"},
         "Minimum must be less than or equal to Maximum"},
        {{"min", "nope"}, ModOrderDirection::nondecreasing, {"1"}, "constraint references a non-integer value"},
        {{"min", "max"}, ModOrderDirection::nondecreasing, {"+1", "2"}, "constraint references a non-integer value"},
        {{"min", "max"}, ModOrderDirection::nondecreasing, {"1", "02"}, "constraint references a non-integer value"},
        {{"min", "max"}, ModOrderDirection::nondecreasing, {"-9223372036854775808", "9223372036854775807"}, ""},
        {{"min"}, ModOrderDirection::nondecreasing, {"x"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        p.constraints = {ordered("f", row.options, row.direction)};
        // The marker shows whether the text was touched: a satisfied constraint must leave it as
        // it is.
        std::string error = "unset";
        const ModSelection s = values(row.values);
        const bool ok = runtime_constraint_satisfied(p, s, p.constraints[0], &error);
        EXPECT_EQ(ok, !*row.message);
        EXPECT_EQ(error, *row.message ? row.message : "unset");
        std::string failed = "unset";
        std::string message = "unset";
        // With a single constraint in the package, the package-wide check has to agree with the
        // direct one and must write the failed feature only on failure.
        EXPECT_EQ(package_constraints_satisfied(p, s, failed, message), ok);
        EXPECT_EQ(failed, ok ? "unset" : "f");
    }

    // A constraint of a disabled or unknown feature always holds.
    p.constraints = {ordered("f", {"min", "max"}), ordered("ghost", {"min", "max"})};
    ModSelection off = values({"9", "1"});
    // The entry made by values() already has enabled false. Setting this flag is what makes the
    // choice explicit and overrides the default of on.
    off.features["f"].enabled_set = true;
    EXPECT_TRUE(runtime_constraint_satisfied(p, off, p.constraints[0]));
    EXPECT_TRUE(runtime_constraint_satisfied(p, off, p.constraints[1]));

    // The manifest reader's form: values from a lookup, read first member first.
    std::vector<std::string> asked;
    const auto lookup = [&](const std::string& id) {
        asked.push_back(id);
        return id == "min" ? std::string("x") : std::string("1");
    };
    std::string error;
    EXPECT_FALSE(constraint_satisfied(p, ordered("f", {"min", "max"}), lookup, &error));
    // Only min was asked for: its value x does not parse, so the check fails before it looks up
    // max.
    EXPECT_EQ(asked, std::vector<std::string>{"min"});
    error = "unset";
    EXPECT_FALSE(constraint_satisfied(p, needs("f", "f"), lookup, &error));
    EXPECT_EQ(error, "unset") << "not an ordered_integer constraint: no message";
    ModConstraint odd = needs("f", "f");
    // A value outside the handled kinds gets past the switch. Feature f is on by default, so the
    // early return for disabled features does not hide the error.
    odd.kind = static_cast<ModConstraintKind>(7);
    EXPECT_FALSE(runtime_constraint_satisfied(p, ModSelection{}, odd, &error));
    EXPECT_EQ(error, "unsupported constraint kind");
}

// Feature a is on by default, so its constraints bind even with an empty selection. The rows pair
// a feature and an option that have display names with ones that do not, to pin the fallback to
// ids in the messages.
TEST(ConstraintEvaluation, RequiredFeaturesAndTheirMessages) {
    ModPackage p = package("p", "1.0.0");
    p.features = {feature("a", true), feature("b", false, "Bee"), feature("c", false)};
    p.options = {integer_option("b", "mode", "Mode", "0"), integer_option("c", "raw", "", "0")};
    struct Row {
        ModConstraint constraint;
        ModSelection selection;
        const char* message;
    };
    // The braces fill enabled, enabled_set, values and resources in that order. No mode is stored,
    // so the rows for b are judged by the default 0: a required 2 fails and a required 0 passes.
    ModSelection b_on;
    b_on.features["b"] = {true, true, {}, {}};
    ModSelection c_on;
    // Here the stored 1 wins over the default 0, so the row requiring 1 passes and the row
    // requiring 2 fails.
    c_on.features["c"] = {true, true, {{"raw", "1"}}, {}};
    const Row rows[] = {
        {needs("a", "b"), {}, "requires Bee to be enabled"},
        {needs("a", "c"), {}, "requires c to be enabled"},
        {needs("a", "zz"), {}, "requires zz to be enabled"},
        {needs("a", "b"), b_on, ""},
        {needs("a", "b", "mode", "2"), b_on, "requires Bee Mode = 2"},
        {needs("a", "b", "mode", "0"), b_on, ""},
        {needs("a", "c", "raw", "2"), c_on, "requires c raw = 2"},
        {needs("a", "c", "raw", "1"), c_on, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::string error;
        EXPECT_EQ(runtime_constraint_satisfied(p, row.selection, row.constraint, &error), !*row.message);
        EXPECT_EQ(error, row.message);
    }
}

// Tests the two functions that change a selection: apply_feature_requirements on chains, cycles
// and broken requirements, then cascade_unsatisfied_feature_requirements on a chain in both
// constraint orders.
TEST(ConstraintEvaluation, RequirementExpansionAndCascade) {
    ModPackage p = package("p", "1.0.0");
    p.features = {feature("x"), feature("y"), feature("z"), feature("w")};
    // Expanding x goes to y, then to z with level 3, then back to y, where it stops.
    p.constraints = {needs("x", "y"), needs("y", "z", "level", "3"), needs("z", "y")};

    // A chain with a cycle back: all on, the option written over the stored value.
    ModSelection s;
    s.features["z"].values["level"] = "1";
    // Starts with an unrelated id in the set, so the check afterwards proves that the function
    // removes what it added and nothing else.
    std::set<std::string> progress{"outer"};
    std::string error = "unset";
    EXPECT_TRUE(apply_feature_requirements(p, s, "x", progress, &error));
    EXPECT_EQ(progress, std::set<std::string>{"outer"});
    EXPECT_EQ(error, "unset");
    for (const char* id : {"y", "z"}) {
        EXPECT_TRUE(s.features[id].enabled && s.features[id].enabled_set) << id;
    }
    EXPECT_EQ(s.features.count("x"), 0u) << "the start feature is the caller's to set";
    EXPECT_EQ(s.features["z"].values["level"], "3");

    // Mutual requirement: expansion stops when it returns to the start.
    ModSelection mutual;
    // Here z is both the start and a requirement of y. The entry is written before the nested call
    // notices the cycle, so z ends up on, unlike x above, which nothing requires.
    EXPECT_TRUE(apply_feature_requirements(p, mutual, "z", progress, &error));
    EXPECT_TRUE(mutual.features["y"].enabled && mutual.features["z"].enabled);

    // A requirement naming a missing or the legacy feature fails, keeping the changes made so far.
    ModPackage bad = p;
    // The failure happens one level down, in the call for y, so the message names y and not the
    // starting x. Both calls still have to take their ids out of the set.
    bad.constraints = {needs("x", "y"), needs("y", "nope")};
    ModSelection partial;
    EXPECT_FALSE(apply_feature_requirements(bad, partial, "x", progress, &error));
    EXPECT_EQ(error, "y: has an invalid feature requirement");
    EXPECT_EQ(progress, std::set<std::string>{"outer"});
    EXPECT_TRUE(partial.features["y"].enabled);
    ModFeature legacy_feature = feature("legacy");
    legacy_feature.implicit_legacy = true;
    bad.features.push_back(legacy_feature);
    // Feature w names the legacy feature, which cannot be switched on through a feature entry and
    // is therefore refused.
    bad.constraints = {needs("w", "legacy")};
    EXPECT_FALSE(apply_feature_requirements(bad, partial, "w", progress, &error));
    EXPECT_EQ(error, "w: has an invalid feature requirement");

    // Switching z off cascades to y and then x, whichever order the constraints come in.
    for (bool reversed : {false, true}) {
        ModPackage chain = p;
        chain.constraints = {needs("x", "y"), needs("y", "z")};
        // In the first order x is checked before y goes off, so a second pass is needed to reach
        // it. In the swapped order y and x both go off in the first pass.
        if (reversed) std::swap(chain.constraints[0], chain.constraints[1]);
        ModSelection all;
        // All four start with an explicit on, and z is then switched off. No constraint mentions
        // w, so it must stay on.
        for (const char* id : {"x", "y", "z", "w"}) all.features[id] = {true, true, {}, {}};
        all.features["z"].enabled = false;
        cascade_unsatisfied_feature_requirements(chain, all);
        for (const char* id : {"x", "y", "z"}) EXPECT_FALSE(all.features[id].enabled) << id << reversed;
        EXPECT_TRUE(all.features["x"].enabled_set);
        EXPECT_TRUE(all.features["w"].enabled);
    }
}

// Packages "a" and "b" (and more as a case needs): a's feature "one" requires b's feature "two".
ModPackageManager requiring_manager() {
    // Feature one is on by default, so the requirement takes effect without any selection. Tests
    // copy this setup and change single parts of it.
    ModPackageManager m("/mods");
    ModPackage a = package("a", "1.0.0");
    a.features = {feature("one", true), feature("off")};
    a.options = {integer_option("one", "mode", "Mode", "0")};
    ModFeatureRequirement r;
    r.feature = "one";
    r.package = "b";
    r.version = ">=1.0.0";
    r.requires_feature = "two";
    a.requirements.push_back(r);
    m.catalog["a"]["1.0.0"] = a;
    ModPackage b = package("b", "1.1.0");
    b.features = {feature("two"), feature("three")};
    // Brings a constraint inside b into play: switching two on for a also has to switch three on.
    b.constraints = {needs("two", "three")};
    m.catalog["b"]["1.1.0"] = b;
    return m;
}

// Follows one requirement from a/one to b/two: without requirements the result equals the input;
// with one, the needed features are on in the returned map and recorded with their cause.
TEST(EffectiveSelections, RequirementsSwitchFeaturesOnElsewhere) {
    {
        ModPackageManager m = requiring_manager();
        m.catalog["a"]["1.0.0"].requirements.clear();
        // No package called dormant is in the catalog; its entry has to come through unchanged.
        m.selections["dormant"].enabled = true;
        std::vector<ModResolution::ImplicitFeature> implicit;
        std::vector<ModResolution::Diagnostic> diagnostics;
        std::vector<std::string> errors;
        EXPECT_EQ(m.effective_selections(&implicit, &diagnostics, &errors), m.selections);
        EXPECT_TRUE(implicit.empty() && diagnostics.empty() && errors.empty());
    }
    ModPackageManager m = requiring_manager();
    m.selections["dormant"].features["x"].values["v"] = "1";
    // A copy taken before the call, so that any write to the manager's own selections would show
    // up in the comparison.
    const auto before = m.selections;
    std::vector<ModResolution::ImplicitFeature> implicit;
    std::vector<std::string> errors;
    const auto result = m.effective_selections(&implicit, nullptr, &errors);
    EXPECT_EQ(m.selections, before) << "the manager's selections are never written";
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(implicit.size(), 1u) << "features switched on by constraints are not reported";
    // Reads as b/two switched on because of a/one.
    EXPECT_EQ(implicit[0], (ModResolution::ImplicitFeature{"b", "two", "a", "one"}));
    EXPECT_EQ(result.at("dormant"), before.at("dormant"));
    const ModSelection& b = result.at("b");
    EXPECT_FALSE(b.enabled);
    // The requirement's version range is checked but not written into the selection, so b keeps
    // following the highest installed version.
    EXPECT_TRUE(b.version.empty());
    // Just two and three have entries; nothing else was added for b.
    EXPECT_EQ(b.features.size(), 2u);
    EXPECT_TRUE(b.features.at("two").enabled && b.features.at("two").enabled_set);
    EXPECT_TRUE(b.features.at("three").enabled && b.features.at("three").enabled_set);
    EXPECT_EQ(result.count("a"), 0u) << "a package judged under the default selection gets no entry";

    EXPECT_TRUE(m.feature_implicitly_enabled("b", "two"));
    EXPECT_FALSE(m.feature_implicitly_enabled("b", "three")) << "on by a constraint, not a requirement";
    EXPECT_FALSE(m.feature_implicitly_enabled("a", "one")) << "on by default";
    // The same feature is now chosen by the user, so it no longer counts as implicitly enabled,
    // although the requirement from a still stands.
    m.selections["b"].features["two"] = {true, true, {}, {}};
    EXPECT_FALSE(m.feature_implicitly_enabled("b", "two")) << "on by the user's choice";
    implicit.clear();
    m.effective_selections(&implicit, nullptr, nullptr);
    EXPECT_TRUE(implicit.empty()) << "an already enabled feature is not recorded";
}

// Uses the same chain under two sets of ids. In amz the requiring package sorts first; in zma it
// sorts last, so a single walk in ascending id order would reach a and m before anything had asked
// for them.
TEST(EffectiveSelections, ChainsAcrossPackagesInEitherIdOrder) {
    // "one" needs "two" of the second package, whose "two" needs "three" of the third.
    for (const char* ids : {"amz", "zma"}) {
        SCOPED_TRACE(ids);
        const std::string first(1, ids[0]);
        const std::string second(1, ids[1]);
        const std::string third(1, ids[2]);
        ModPackageManager m("/mods");
        const auto add = [&](const std::string& id, const char* own, bool on, const std::string& other,
                             const char* other_feature) {
            ModPackage p = package(id, "1.0.0");
            p.features = {feature(own, on)};
            // The guard also covers the last call below, which passes a null other_feature;
            // assigning that to a string would be undefined.
            if (!other.empty()) {
                ModFeatureRequirement r;
                r.feature = own;
                r.package = other;
                r.requires_feature = other_feature;
                p.requirements.push_back(r);
            }
            m.catalog[id]["1.0.0"] = p;
        };
        add(first, "one", true, second, "two");
        add(second, "two", false, third, "three");
        add(third, "three", false, "", nullptr);
        std::vector<ModResolution::ImplicitFeature> implicit;
        const auto result = m.effective_selections(&implicit, nullptr, nullptr);
        ASSERT_EQ(implicit.size(), 2u);
        // The records follow the chain from cause to effect, not the order of the ids, so both id
        // sets expect the same sequence.
        EXPECT_EQ(implicit[0], (ModResolution::ImplicitFeature{second, "two", first, "one"}));
        EXPECT_EQ(implicit[1], (ModResolution::ImplicitFeature{third, "three", second, "two"}));
        EXPECT_TRUE(result.at(third).features.at("three").enabled);
    }
}

// Closes two loops at once, one between packages and one inside b, and expects the call to return
// without errors.
TEST(EffectiveSelections, CyclesEnd) {
    // a/one needs b/two, b/two needs a/one back; b's two and three need each other.
    ModPackageManager m = requiring_manager();
    ModFeatureRequirement back;
    back.feature = "two";
    back.package = "a";
    back.requires_feature = "one";
    m.catalog["b"]["1.1.0"].requirements.push_back(back);
    // Together with the constraint already in b, where two needs three, this makes the pair
    // require each other.
    m.catalog["b"]["1.1.0"].constraints.push_back(needs("three", "two"));
    std::vector<ModResolution::ImplicitFeature> implicit;
    std::vector<std::string> errors;
    const auto result = m.effective_selections(&implicit, nullptr, &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(implicit.size(), 1u) << "a/one is on by default: the way back records nothing";
    EXPECT_TRUE(result.at("b").features.at("three").enabled);
}

// Each row breaks the requirement of a/one in a different way and gives the reason expected in the
// report. The same failure must appear once, even when other packages make the evaluation go on.
TEST(EffectiveSelections, UnmetRequirementsAreReportedOncePerCall) {
    struct Row {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(ModPackageManager&);
        const char* reason;
    } rows[] = {
        {"missing package", [](ModPackageManager& m) { m.catalog.erase("b"); },
         "package b is not in this build's mod catalog"},
        {"chosen version absent", [](ModPackageManager& m) { m.selections["b"].version = "9.0.0"; },
         "the selected version of b is not installed"},
        {"version too old", [](ModPackageManager& m) { m.catalog["a"]["1.0.0"].requirements[0].version = "^2.0.0"; },
         "b 1.1.0 does not satisfy ^2.0.0"},
        {"no such feature", [](ModPackageManager& m) { m.catalog["a"]["1.0.0"].requirements[0].requires_feature = "x"; },
         "b 1.1.0 has no feature x"},
        {"legacy feature",
         [](ModPackageManager& m) {
             // Leaves b with two as its only feature, marked legacy. The constraint is cleared as
             // well, since it names the removed three and would cause a different failure.
             m.catalog["b"]["1.1.0"].features[0].implicit_legacy = true;
             m.catalog["b"]["1.1.0"].features.resize(1);
             m.catalog["b"]["1.1.0"].constraints.clear();
         },
         "b 1.1.0 has no feature two"},
        {"broken constraint", [](ModPackageManager& m) { m.catalog["b"]["1.1.0"].constraints[0].requires_feature = "q"; },
         "two: has an invalid feature requirement"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModPackageManager m = requiring_manager();
        // A second package that keeps switching things on forces more passes.
        ModPackage c = package("c", "1.0.0");
        // On by default, so c always has d/x switched on. That is the one implicit feature each
        // row expects.
        c.features = {feature("late", true)};
        ModFeatureRequirement r;
        r.feature = "late";
        r.package = "d";
        r.requires_feature = "x";
        c.requirements.push_back(r);
        m.catalog["c"]["1.0.0"] = c;
        ModPackage d = package("d", "1.0.0");
        d.features = {feature("x")};
        m.catalog["d"]["1.0.0"] = d;
        // Applied last, to the finished catalog, so each row differs from the working setup by its
        // own change alone.
        row.change(m);

        std::vector<ModResolution::ImplicitFeature> implicit;
        std::vector<ModResolution::Diagnostic> diagnostics;
        std::vector<std::string> errors;
        const auto result = m.effective_selections(&implicit, &diagnostics, &errors);
        // The feature name is read back from the catalog because one row replaces it with x; a
        // fixed two would not match there.
        const std::string message = std::string("a/one requires b/") +
                                    m.catalog["a"]["1.0.0"].requirements[0].requires_feature + ", but " + row.reason;
        ASSERT_EQ(errors, std::vector<std::string>{message});
        ASSERT_EQ(diagnostics.size(), 1u);
        const std::string& wanted = m.catalog["a"]["1.0.0"].requirements[0].requires_feature;
        // The diagnostic carries the message, a key made from the required package and feature,
        // and then the requiring side and the required side.
        EXPECT_EQ(diagnostics[0], (ModResolution::Diagnostic{message, "requirement:b/" + wanted, "a", "one", "b", wanted}));
        ASSERT_EQ(implicit.size(), 1u);
        EXPECT_EQ(implicit[0].package, "d");
        const auto b = result.find("b");
        // Both forms are accepted because the row that chooses version 9.0.0 has an entry for b of
        // its own. What must not appear is two, even where expansion failed after switching it on.
        EXPECT_TRUE(b == result.end() || !b->second.features.count("two")) << "the candidate is dropped";
    }

    // A requirement whose condition fails has no effect and no report.
    ModPackageManager m = requiring_manager();
    // The option mode of a/one defaults to 0, so this condition fails at first. With b erased,
    // applying the requirement anyway would show up as an error.
    m.catalog["a"]["1.0.0"].requirements[0].conditions = {{"mode", "1"}};
    m.catalog.erase("b");
    std::vector<std::string> errors;
    EXPECT_EQ(m.effective_selections(nullptr, nullptr, &errors), m.selections);
    EXPECT_TRUE(errors.empty());
    // Storing 1 makes the condition hold. The entry only holds a value, so one stays on by
    // default, and the missing b is now reported.
    m.selections["a"].features["one"].values["mode"] = "1";
    m.effective_selections(nullptr, nullptr, &errors);
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace HalcyneV4
