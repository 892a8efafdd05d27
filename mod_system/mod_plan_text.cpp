/*
 * Renders a plan as deterministic text that can be hashed and compared. canonical_resolution
 * writes the source line and then walks packages, writes, overlays, derived discs, plugins and
 * resources, in the order the caller passes them. Small helpers append to one shared output
 * string, and host-only items are dropped on the way. Any change to a label, separator or number
 * form changes the fingerprints, so the format has to be treated as fixed.
 */
#include "mod_system/mod_plan_text.h"

#include <algorithm>

#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Collects digits from the low end and then emits them backwards: 0x1f0 is stored as 0, f, 1 and
// printed as "1f0". Sixteen slots hold any 64-bit value, and the do-while makes zero print as "0".
void put_hex(std::string& out, std::uint64_t value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = k_hex[value & 15];
        value >>= 4;
    } while (value);
    while (n) out += digits[--n];
}

// These names are part of the hashed text, so renaming one changes the fingerprint of plans with
// such writes.
const char* target_name(ModPatchTarget target) {
    switch (target) {
    case ModPatchTarget::main_exe: return "main_exe";
    case ModPatchTarget::disc_raw: return "disc_raw";
    default: return "disc_user";
    }
}

// The feature as the plan text sees it: its switch and the value map its options read.
struct FeatureView {
    bool enabled;
    // Borrowed from the caller's selections; null means that no values were chosen and the options
    // print their defaults.
    const std::map<std::string, std::string>* values;
};

// Falls back step by step: no package entry gives the default, a legacy feature reads the
// package-level switch and values, and a feature without its own entry gives the default again.
FeatureView view_feature(const ModFeature& feature, const ModSelection* entry) {
    if (!entry) return {feature.default_enabled, nullptr};
    if (feature.implicit_legacy) return {entry->enabled, &entry->values};
    const auto f = entry->features.find(feature.id);
    if (f == entry->features.end()) return {feature.default_enabled, nullptr};
    // Values count even when enabled_set is false, so an option can be changed without touching
    // the switch.
    return {f->second.enabled_set ? f->second.enabled : feature.default_enabled, &f->second.values};
}

void put_package(std::string& out, const ModPackage& package, const std::map<std::string, ModSelection>& selections) {
    // all_of is true for an empty list, so a package with no features prints nothing either, not
    // even its header line.
    if (std::all_of(package.features.begin(), package.features.end(), [](const ModFeature& f) { return f.host_only; }))
        return;
    out += package.id + "@" + package.version + "\n";
    const auto s = selections.find(package.id);
    const ModSelection* entry = s == selections.end() ? nullptr : &s->second;
    for (const ModFeature& feature : package.features) {
        if (feature.host_only) continue;
        const FeatureView view = view_feature(feature, entry);
        out += "feature:" + feature.id + (view.enabled ? "=enabled\n" : "=disabled\n");
        for (const ModOption& option : package.options) {
            // Rescanning all options for each feature groups them under their feature while
            // keeping the package's own order.
            if (option.feature != feature.id) continue;
            out += "feature:" + feature.id + ":" + option.id + "=";
            const std::string* value = &option.default_value;
            if (view.values) {
                const auto v = view.values->find(option.id);
                // A value missing from the map leaves the pointer on the default, so the effective
                // value is printed whether or not it was chosen.
                if (v != view.values->end()) value = &v->second;
            }
            out += *value + "\n";
        }
    }
}

void put_write(std::string& out, const ModResolution::Write& w) {
    // A write with fields is sparse: it prints the full guard and then only the bytes it owns,
    // each with its offset, in place of one replacement run.
    if (!w.fields.empty()) out += "sparse_";
    out += target_name(w.target);
    out += '@';
    put_hex(out, w.address);
    if (w.fields.empty()) {
        out += ":" + hex_bytes(w.guard) + ">" + hex_bytes(w.replace);
    } else {
        out += ":guard=" + hex_bytes(w.guard) + ":owned=";
        for (const ModResolution::Write::Field& f : w.fields) {
            put_hex(out, f.offset);
            out += "=" + hex_bytes(f.bytes) + ",";
        }
    }
    out += ":" + w.package + ":" + w.feature + "\n";
}

// A resource whose package is not in the list counts as ordinary and is printed.
bool resource_host_only(const std::vector<const ModPackage*>& packages, const ModResolution::Resource& r) {
    for (const ModPackage* p : packages) {
        if (p->id != r.package) continue;
        for (const ModFeature& f : p->features)
            if (f.id == r.feature && f.host_only) return true;
    }
    return false;
}

}  // namespace

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += k_hex[b >> 4];
        text += k_hex[b & 15];
    }
    return text;
}

std::string canonical_resolution(const std::vector<const ModPackage*>& packages,
                                 const std::map<std::string, ModSelection>& selections,
                                 const std::vector<ModResolution::Write>& writes,
                                 const std::vector<ModResolution::Overlay>& overlays,
                                 const std::vector<ModResolution::DerivedDisc>& derived_discs,
                                 const std::vector<ModResolution::Plugin>& plugins,
                                 const std::vector<ModResolution::Resource>& resources,
                                 const std::string& source_disc) {
    // Nothing is sorted here, so two plans with the same writes in a different order give
    // different texts.
    std::string out = "source_disc=" + source_disc + "\n";
    for (const ModPackage* p : packages) put_package(out, *p, selections);
    for (const ModResolution::Write& w : writes) put_write(out, w);
    for (const ModResolution::Overlay& o : overlays) {
        out += o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay@" : "disc_user_overlay@";
        put_hex(out, o.offset);
        out += ":" + o.sha256 + ":" + o.expected_sha256 + ":" + o.package + ":" + o.feature + "\n";
    }
    for (const ModResolution::DerivedDisc& d : derived_discs) {
        out += "derived_disc:" + d.kind + ":" + d.patch_sha256 + ":" + std::to_string(d.output_size) + ":" +
               d.output_sha256 + ":" + d.package + "\n";
    }
    for (const ModResolution::Plugin& p : plugins) {
        if (!p.host_only) out += "plugin:" + p.id + ":" + p.package + ":" + p.feature + "\n";
    }
    for (const ModResolution::Resource& r : resources) {
        if (resource_host_only(packages, r)) continue;
        out += "resource:" + r.package + ":" + r.feature + ":" + r.id + "=";
        // Loaded media is identified by format, size and digest, so the same content at another
        // path gives the same line. Without bytes only the path is left to tell resources apart.
        if (r.bytes)
            out += r.format + ":" + std::to_string(r.bytes->size()) + ":" + r.sha256;
        else
            out += psx_path::utf8(r.path);
        out += '\n';
    }
    return out;
}

// The shared part begins at the later start and stops at the earlier end, with the end exclusive.
// Starts 5 and 5 give 0x5-0x6; starts 5 and 6 give 0x6-0x6, an empty range.
std::string overlap_resource(ModPatchTarget target, std::uint64_t first, std::uint64_t second) {
    std::string out = target_name(target);
    out += ":0x";
    put_hex(out, std::max(first, second));
    out += "-0x";
    put_hex(out, std::min(first + 1, second + 1));
    return out;
}

}  // namespace HalcyneV4
