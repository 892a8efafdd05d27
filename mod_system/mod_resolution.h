// The resolved content plan of one selection of mod packages for one game image: what the game
// sees changed (byte writes, disc overlays, a derived disc, plugins, resources) and what went
// wrong on the way. A plain value, copied and moved whole; only its package pointers (into the
// catalog that produced it) and its resource bytes (shared, read-only) are not its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4 {

struct ModResolution {
    // One guarded write. A whole write replaces its guard span with `replace`; a sparse write
    // (empty `replace`) changes only its fields and checks the whole guard span.
    struct Write {
        struct Field {
            std::uint64_t offset = 0;  // from the write's address
            std::vector<std::uint8_t> bytes;
            friend bool operator==(const Field&, const Field&) = default;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        std::uint64_t address = 0;
        std::vector<std::uint8_t> guard;
        std::vector<std::uint8_t> replace;
        std::vector<Field> fields;
        std::string package;
        std::string feature;
        friend bool operator==(const Write&, const Write&) = default;
    };
    struct Overlay {
        ModPatchTarget target = ModPatchTarget::disc_raw;
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> payload;
        std::string sha256;
        std::string expected_sha256;  // of the stock range; may be empty
        std::string package;
        std::string feature;
        friend bool operator==(const Overlay&, const Overlay&) = default;
    };
    struct DerivedDisc {
        std::string kind;
        std::filesystem::path patch;
        std::string patch_sha256;
        std::uint64_t output_size = 0;
        std::string output_sha256;
        std::string package;
        friend bool operator==(const DerivedDisc&, const DerivedDisc&) = default;
    };
    struct Plugin {
        std::string id;
        std::string package;
        std::string feature;
        // The netplay role; all false when the manifest names none.
        bool local_view = false;
        bool input = false;
        bool host_output = false;
        bool host_only = false;
        friend bool operator==(const Plugin&, const Plugin&) = default;
    };
    struct Resource {
        std::string package;
        std::string feature;
        std::string id;
        std::filesystem::path path;
        std::string format;
        std::string sha256;
        // Loaded and verified media, shared by every copy of the plan; null when not loaded.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        friend bool operator==(const Resource&, const Resource&) = default;
    };
    // A structured report: what it is about and both sides of it.
    struct Diagnostic {
        std::string message;
        std::string code;
        std::string package;
        std::string feature;
        std::string related_package;
        std::string related_feature;
        friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
    };
    // A feature that is on only because a feature of another package requires it.
    struct ImplicitFeature {
        std::string package;
        std::string feature;
        std::string required_by_package;
        std::string required_by_feature;
        friend bool operator==(const ImplicitFeature&, const ImplicitFeature&) = default;
    };

    ModResolution() = default;
    ModResolution(const ModResolution&) = default;
    ModResolution& operator=(const ModResolution&) = default;
    // A moved-from plan is the default one: invalid and empty.
    ModResolution(ModResolution&& other) noexcept { take(other); }
    ModResolution& operator=(ModResolution&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }
    ~ModResolution() = default;

    bool valid = false;
    std::string fingerprint;
    std::vector<const ModPackage*> packages;  // into the producing manager's catalog
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;
    std::vector<Plugin> plugins;
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;
    std::map<std::string, ModSelection> selections;
    std::vector<std::string> errors;

private:
    template <class T>
    static void take_one(T& to, T& from) {
        to = std::move(from);
        from.clear();
    }
    void take(ModResolution& o) noexcept {
        valid = o.valid;
        o.valid = false;
        take_one(fingerprint, o.fingerprint);
        take_one(packages, o.packages);
        take_one(writes, o.writes);
        take_one(overlays, o.overlays);
        take_one(derived_discs, o.derived_discs);
        take_one(plugins, o.plugins);
        take_one(resources, o.resources);
        take_one(diagnostics, o.diagnostics);
        take_one(implicit_features, o.implicit_features);
        take_one(selections, o.selections);
        take_one(errors, o.errors);
    }
};

}  // namespace HalcyneV4
