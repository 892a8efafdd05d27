// The manifest reader's table harness: TOML text in, the filled package or the exact message out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mod_system/mod_package_manager.h"
#include "runtime/bus/test/test_support.h"

namespace HalcyneV4::manifest_test {

namespace fs = std::filesystem;


// The header every case starts from; `top` adds top-level keys (before the first table).
inline std::string head(int format, const std::string& top = "") {
    return "format_version = " + std::to_string(format) +
           "\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n" + top +
           "\n[[target]]\ngame_id = \"SLUS-00000\"\n";
}

// A feature-style package with the feature "f", then `tables`.
inline std::string with_feature(int format, const std::string& tables, const std::string& top = "") {
    return head(format, top) + "[[feature]]\nid = \"f\"\nname = \"F\"\n" + tables;
}

// One option, by default "o" of the feature "f".
inline std::string option(const std::string& type, const std::string& keys, const std::string& feature = "f",
                   const std::string& id = "o") {
    return "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"O\"\ntype = \"" + type +
           "\"\n" + keys + "\n";
}

struct Case {
    Case(const char* what, std::string text, std::string message = "", const char* library = nullptr,
         void (*check)(const ModPackage&) = nullptr)
        : what(what), text(std::move(text)), message(std::move(message)), library(library), check(check) {}
    const char* what;
    std::string text;
    // The exact rule message; empty when the read succeeds or the TOML library refuses it.
    std::string message;
    // Set when the TOML library refuses it: a word its text must hold.
    const char* library;
    void (*check)(const ModPackage&);
};

inline ModPackage sentinel() {
    ModPackage p;
    p.id = "sentinel";
    p.features.push_back(ModFeature{});
    return p;
}

// `setup` puts the files the cases name into each package folder.
inline void run(const char* tag, const std::vector<Case>& cases, void (*setup)(const fs::path&) = nullptr) {
    const fs::path dir = halcyne_test::fresh_dir(tag);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / std::to_string(i);
        fs::create_directories(folder);
        if (setup) setup(folder);
        const fs::path path = folder / "manifest.toml";
        std::ofstream(path, std::ios::binary) << c.text;

        ModPackage package = sentinel();
        std::string error = "unset";
        const bool ok = ModPackageManager::read_manifest(path, package, &error);
        const bool expect_ok = c.message.empty() && !c.library;
        ASSERT_EQ(ok, expect_ok) << error << "\n" << c.text;
        if (ok) {
            EXPECT_EQ(error, "unset");
            EXPECT_EQ(package.folder, folder);
            if (c.check) c.check(package);
            continue;
        }
        EXPECT_EQ(package, sentinel()) << "a refused manifest leaves the package as it was";
        const std::string prefix = path.string() + ": ";
        ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
        if (c.library) {
            EXPECT_NE(error.find(c.library), std::string::npos) << error;
        } else {
            EXPECT_EQ(error.substr(prefix.size()), c.message);
        }
        // The message is optional; the result is not.
        ModPackage quiet = sentinel();
        EXPECT_FALSE(ModPackageManager::read_manifest(path, quiet, nullptr));
    }
}

}  // namespace HalcyneV4::manifest_test
