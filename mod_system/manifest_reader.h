// The frame the manifest's table readers run in: the three ways a key is read, the format
// gates, and the one failure a broken rule raises. It brings in the TOML library, so only the
// reader's own sources include it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <vector>

#include <toml.hpp>

#include "mod_system/mod_package.h"

namespace HalcyneV4::manifest {

// A broken rule: its fixed message. read_manifest catches it (and the TOML library's own
// errors) in one place and prefixes the manifest path.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const char* message) { throw Failure(message); }
[[noreturn]] inline void fail(const std::string& message) { throw Failure(message); }

// Required: missing or of another type fails with the library's text.
template <typename T>
T required(const toml::value& table, const char* key) {
    return toml::find<T>(table, key);
}

// Optional, strict: absent gives the fallback; present with another type fails.
template <typename T>
T strict(const toml::value& table, const char* key, T fallback) {
    return table.contains(key) ? toml::find<T>(table, key) : std::move(fallback);
}

// Optional, lenient: absent or of another type gives the fallback.
template <typename T>
T lenient(const toml::value& table, const char* key, T fallback) {
    return toml::find_or<T>(table, key, std::move(fallback));
}

// Present at all, whatever its type.
inline bool has(const toml::value& table, const char* key) { return table.contains(key); }

// Each feature of the format a later format_version added, with the lowest version that admits it.
enum class Gate {
    replace_from,
    constraints,
    typed_mips_encodings,
    requires_feature_constraints,
    sparse_fields,
    when_integer,
    overlay_when_feature,
    resources,
    plugins,
    feature_channel,
    requirements,
    verified_media,
    media_preparation,
    source_bindings,
    conditional_resources,
    resource_overlays,
    feature_vsync,
    plugin_host_only,
    binding_slider,
    display_divisor,
};

struct GateRule {
    Gate gate;
    std::int32_t version;
    const char* message;
};

// The lowest and highest format_version a manifest may state.
constexpr std::int32_t k_first_format = 1;
constexpr std::int32_t k_last_format = 13;

const GateRule& gate_rule(Gate gate);

// Fails with the gate's message when the package's format_version is below the gate's.
void require_format(const ModPackage& package, Gate gate);

// The sections, in reading order after the header; each appends to the package.
void read_features(const toml::value& root, ModPackage& package);
void read_options(const toml::value& root, ModPackage& package);
void read_resources(const toml::value& root, ModPackage& package);
void read_constraints(const toml::value& root, ModPackage& package);
void read_requirements(const toml::value& root, ModPackage& package);
void read_patches(const toml::value& root, ModPackage& package);
void read_overlays(const toml::value& root, ModPackage& package);
void read_plugins(const toml::value& root, ModPackage& package);
void read_derived_discs(const toml::value& root, ModPackage& package);
// After the last table: a feature with a host_only plugin contributes nothing that leaves the host.
void mark_host_only_features(ModPackage& package);

// `when_option`/`when_value` and `when` into one map over the options of `feature`; every
// message starts with `name` ("resource", "patch", ...).
void read_conditions(const toml::value& entry, const std::vector<ModOption>& options, const std::string& feature,
                     ModConditions& conditions, const char* name);
// The explicit-feature flag: the manifest declares [[feature]] tables.
inline bool feature_style(const toml::value& root) { return has(root, "feature"); }
// The feature that owns an entry: its `feature` key in a feature-style manifest, else "legacy".
std::string owning_feature(const toml::value& root, const toml::value& entry);
// An integer option of `feature`, or null.
const ModOption* integer_option(const ModPackage& package, const std::string& feature, const std::string& id);
// Every key of `table` is one of `allowed`; else fails with `message` and the first other key.
void only_keys(const toml::value& table, std::initializer_list<const char*> allowed, const char* message);

}  // namespace HalcyneV4::manifest
