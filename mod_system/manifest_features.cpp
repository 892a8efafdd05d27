// The manifest's [[feature]] and [[option]] tables. A package without a `feature` key is a
// legacy package: it gets the one implicit feature "legacy", which owns all of its options.
#include <string>

#include "mod_system/manifest_reader.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4::manifest {

namespace {

// Reads the manifest's feature and option tables into records on the package. Each record is
// checked in full before its caller appends it, so the duplicate lookups see the entries that came
// before it. Options need the feature list to be in place already, because an option that names an
// unknown feature is refused. Within one option, the presentation keys are checked first, then
// ownership and id, then the type's own keys and default. The disabled_by links wait for a second
// pass over the finished option list.
ModFeature implicit_legacy_feature(const ModPackage& package) {
    ModFeature legacy;
    // read_option gives the same id to options of a package without feature tables, and the
    // derived_disc reader looks up its conditions under it too. The strings have to stay equal, or
    // those options would have no owner.
    legacy.id = "legacy";
    legacy.name = package.name;
    legacy.author = package.author;
    legacy.description = package.description;
    legacy.channel = package.channel;
    legacy.implicit_legacy = true;
    return legacy;
}

ModFeature read_feature(const toml::value& entry, const ModPackage& package) {
    ModFeature feature;
    feature.id = required<std::string>(entry, "id");
    feature.name = required<std::string>(entry, "name");
    feature.author = strict<std::string>(entry, "author", "");
    feature.description = strict<std::string>(entry, "description", "");
    feature.group = strict<std::string>(entry, "group", "General");
    feature.default_enabled = lenient<bool>(entry, "default_enabled", false);
    feature.hidden = lenient<bool>(entry, "hidden", false);
    feature.quick = lenient<bool>(entry, "quick", false);
    // The format gate is tested only when the key is present, so older manifests that never
    // mention vsync still load. The sole accepted value is "off"; there is no way to ask for vsync
    // to be on.
    if (has(entry, "vsync")) {
        require_format(package, Gate::feature_vsync);
        if (required<std::string>(entry, "vsync") != "off") fail("feature vsync must be \"off\"");
        feature.vsync_off = true;
    }
    // The package's channel is the starting value, and the feature's own key, if present,
    // overwrites it through the output argument below.
    feature.channel = package.channel;
    if (has(entry, "channel")) {
        require_format(package, Gate::feature_channel);
        if (!mod_channel_from_name(required<std::string>(entry, "channel"), feature.channel)) {
            fail("channel must be stable, experimental or developer");
        }
    }
    // The duplicate test works because the package holds just the features read before this one;
    // the current one is appended after this function returns.
    if (!valid_id(feature.id) || find_feature(package, feature.id)) fail("invalid or duplicate feature id");
    if (feature.name.empty()) fail("feature name is empty");
    return feature;
}

bool power_of_ten_divisor(std::int64_t divisor) {
    // Tries 1, 10, 100 and so on up to 1000000. A divisor of 1000 matches on the fourth pass, 250
    // matches none, and zero or a negative number can never match.
    for (std::int64_t p = 1; p <= 1000000; p *= 10) {
        if (divisor == p) return true;
    }
    return false;
}

// Sliders and divisors belong to integer options, wheel tokens to bindings; each arrived with a
// later format_version.
void check_presentation(const ModPackage& package, const ModOption& option, const std::string& type,
                        bool has_divisor) {
    // Stays true when a divisor or a slider is present, and both of those paths end in the shared
    // slider checks at the bottom. It is cleared only when neither is there.
    bool slider_branch = true;
    if (has_divisor) {
        const GateRule& gate = gate_rule(Gate::display_divisor);
        // Three different conditions share the gate's one message: a format that is too old, a
        // type other than integer, and a divisor without a slider.
        if (package.format_version < gate.version || type != "integer" || !option.slider) fail(gate.message);
        if (!power_of_ten_divisor(option.display_divisor)) {
            fail("display_divisor must be a power of ten from 1 to 1000000");
        }
    } else if (option.slider) {
        require_format(package, Gate::binding_slider);
    } else {
        slider_branch = false;
        // A binding option needs this format version even when it sets neither slider nor
        // allow_wheel.
        if (type == "binding") require_format(package, Gate::binding_slider);
        if (option.allow_wheel) {
            require_format(package, Gate::binding_slider);
            if (type != "binding") fail("allow_wheel requires a binding option");
        }
    }
    if (slider_branch) {
        // A divisor has already forced the integer type, so this test matters for a slider that
        // has no divisor. The next one refuses wheel tokens on any slider, whatever the type.
        if (type != "integer") fail("slider requires an integer option");
        if (option.allow_wheel) fail("allow_wheel requires a binding option");
    }
}

void read_choices(const toml::value& entry, ModOption& option) {
    for (const toml::value& choice : required<toml::array>(entry, "choice")) {
        ModChoice c;
        c.value = required<std::string>(choice, "value");
        c.label = required<std::string>(choice, "label");
        option.choices.push_back(std::move(c));
    }
}

// The type's keys and its default, held as text in the form user values of the type take.
void read_typed_value(const toml::value& entry, const std::string& type, ModOption& option) {
    if (type == "boolean") {
        option.type = ModOptionType::boolean;
        // Boolean is the one type whose default may be left out, in which case it is "false". The
        // value is read as a string and must be exactly "true" or "false".
        option.default_value = lenient<std::string>(entry, "default", "false");
        if (option.default_value != "true" && option.default_value != "false") {
            fail("boolean default must be true or false");
        }
    } else if (type == "choice") {
        option.type = ModOptionType::choice;
        option.default_value = required<std::string>(entry, "default");
        // The choices have to be loaded before the default is validated, since the default must be
        // one of the declared values.
        read_choices(entry, option);
        if (!valid_option_value(option, option.default_value)) fail("choice default is not declared");
    } else if (type == "decimal") {
        option.type = ModOptionType::decimal;
        option.default_value = required<std::string>(entry, "default");
        option.min = required<std::int64_t>(entry, "min");
        option.max = required<std::int64_t>(entry, "max");
        if (option.min > option.max || !valid_option_value(option, option.default_value)) {
            fail("invalid decimal bounds/default");
        }
    } else if (type == "binding") {
        option.type = ModOptionType::binding;
        option.default_value = required<std::string>(entry, "default");
        if (!valid_option_value(option, option.default_value)) fail("invalid input binding default");
    } else if (type == "integer") {
        option.type = ModOptionType::integer;
        // The default is read as a number but stored as text, so 5 becomes "5". It then goes
        // through the same validation as a default of another type. Type, bounds and step are
        // filled in before that call because the whole option is passed to it.
        const std::int64_t value = required<std::int64_t>(entry, "default");
        option.min = required<std::int64_t>(entry, "min");
        option.max = required<std::int64_t>(entry, "max");
        option.step = lenient<std::int64_t>(entry, "step", 1);
        option.default_value = std::to_string(value);
        if (option.min > option.max || !valid_option_value(option, option.default_value)) {
            fail("invalid integer bounds/default");
        }
    } else {
        fail("unknown option type");
    }
}

ModOption read_option(const toml::value& entry, const ModPackage& package, bool feature_style) {
    ModOption option;
    option.feature = feature_style ? required<std::string>(entry, "feature") : "legacy";
    option.id = required<std::string>(entry, "id");
    option.label = required<std::string>(entry, "label");
    option.description = strict<std::string>(entry, "description", "");
    option.group = strict<std::string>(entry, "group", "General");
    option.disabled_by = strict<std::string>(entry, "disabled_by", "");
    const std::string type = required<std::string>(entry, "type");
    option.slider = lenient<bool>(entry, "slider", false);
    option.allow_wheel = lenient<bool>(entry, "allow_wheel", false);
    // Presence is recorded apart from the value because a missing divisor also reads as 1. A
    // manifest that writes display_divisor = 1 must still meet the format, type and slider rules.
    const bool has_divisor = has(entry, "display_divisor");
    option.display_divisor = lenient<std::int64_t>(entry, "display_divisor", 1);

    // Works from the type string because option.type is not set until read_typed_value runs. An
    // unknown type that also asks for a slider is therefore reported as a slider error.
    check_presentation(package, option, type, has_divisor);
    if (!find_feature(package, option.feature)) fail("option references unknown feature");
    // The lookup is limited to the owning feature, so two features may each have an option with
    // the same id.
    if (!valid_id(option.id) || find_option(package, option.feature, option.id)) {
        fail("invalid or duplicate option id");
    }
    read_typed_value(entry, type, option);
    return option;
}

}  // namespace

void read_features(const toml::value& root, ModPackage& package) {
    if (!has(root, "feature")) {
        package.features.push_back(implicit_legacy_feature(package));
        return;
    }
    for (const toml::value& entry : required<toml::array>(root, "feature")) {
        package.features.push_back(read_feature(entry, package));
    }
    // An empty array still counts as having the key, so such a package gets no implicit feature
    // and is refused here.
    if (package.features.empty()) fail("package has no [[feature]] entries");
}

void read_options(const toml::value& root, ModPackage& package) {
    if (!has(root, "option")) return;
    const bool feature_style = has(root, "feature");
    for (const toml::value& entry : required<toml::array>(root, "option")) {
        package.options.push_back(read_option(entry, package, feature_style));
    }
    // This runs after all options are stored so that disabled_by may name an option declared
    // further down.
    for (const ModOption& option : package.options) {
        if (option.disabled_by.empty()) continue;
        // A boolean option naming itself would pass the lookup below, so it needs a test of its
        // own.
        if (option.disabled_by == option.id) fail("option disabled_by references itself");
        const ModOption* by = find_option(package, option.feature, option.disabled_by);
        if (!by || by->type != ModOptionType::boolean) {
            fail("option disabled_by must name a boolean option in the same feature");
        }
    }
}

}  // namespace HalcyneV4::manifest
