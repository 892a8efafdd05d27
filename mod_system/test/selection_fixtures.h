// Small catalog records for the selection, edit and state tests, built in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mod_system/mod_package.h"

namespace HalcyneV4::selection_test {

// Builds catalog records by starting from a default record and setting just the members a test
// cares about, so the rest keep their initial values. Records refer to each other by plain id
// strings, and nothing here checks that a named feature or option exists. A test therefore adds
// the pieces to a package itself, using matching ids.
inline ModFeature feature(const std::string& id, bool on = false, const std::string& name = "") {
    ModFeature f;
    f.id = id;
    f.name = name;
    f.default_enabled = on;
    return f;
}

// The default is text while the bounds are numbers; it is not checked against them, so a test can
// pass one out of range.
inline ModOption integer_option(const std::string& feature, const std::string& id, const std::string& label,
                                const std::string& default_value, std::int64_t min = -100, std::int64_t max = 100) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = label;
    o.type = ModOptionType::integer;
    o.min = min;
    o.max = max;
    o.default_value = default_value;
    return o;
}

// The first value becomes the default, and each value doubles as its own label. An empty list
// throws std::out_of_range from at().
inline ModOption choice_option(const std::string& feature, const std::string& id, const std::vector<std::string>& values) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = id;
    o.type = ModOptionType::choice;
    o.default_value = values.at(0);
    for (const std::string& v : values) o.choices.push_back({v, v});
    return o;
}

// Leaves the type at the record's initial value instead of setting it.
inline ModOption boolean_option(const std::string& feature, const std::string& id) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = id;
    o.default_value = "false";
    return o;
}

inline ModResource resource(const std::string& feature, const std::string& id, const std::string& format = "file") {
    ModResource r;
    r.feature = feature;
    r.id = id;
    r.label = id;
    r.format = format;
    return r;
}

// With the last two arguments omitted, the constraint names just the required feature.
inline ModConstraint needs(const std::string& feature, const std::string& required, const std::string& option = "",
                           const std::string& value = "") {
    ModConstraint c;
    c.feature = feature;
    c.kind = ModConstraintKind::requires_feature;
    c.requires_feature = required;
    c.requires_option = option;
    c.requires_value = value;
    return c;
}

// The order of the ids in the list is kept, as the direction applies along it; the kind stays at
// its initial value.
inline ModConstraint ordered(const std::string& feature, std::vector<std::string> options,
                             ModOrderDirection direction = ModOrderDirection::nondecreasing) {
    ModConstraint c;
    c.feature = feature;
    c.options = std::move(options);
    c.direction = direction;
    return c;
}

inline ModPackage package(const std::string& id, const std::string& version = "1.0.0") {
    ModPackage p;
    p.id = id;
    p.version = version;
    p.name = id;
    return p;
}

// The implicit feature "legacy" with one integer option "level" (0 to 9, default 1).
inline ModPackage legacy(const std::string& id, const std::string& version = "1.0.0") {
    ModPackage p = package(id, version);
    ModFeature f = feature("legacy");
    // Set by hand, since the feature helper leaves it at its initial value.
    f.implicit_legacy = true;
    p.features.push_back(f);
    p.options.push_back(integer_option("legacy", "level", "Level", "1", 0, 9));
    return p;
}

}  // namespace HalcyneV4::selection_test
