// Test fixture of the shard loader: a powered-on machine (guest RAM for the CRC checks), a fresh
// shard cache the test owns, and the fixture shard modules the build made, copied into it under
// module names with manifests the test writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/native/shard_loader.h"

namespace shard_test {

// What the loader logged between the two calls, a line each (the loader prints nothing).
inline std::string& loader_log_text() {
    static std::string text;
    return text;
}
inline void loader_log_start() {
    loader_log_text().clear();
    overlay_loader_log_tap_for_tests(&loader_log_text());
}
inline std::string loader_log_take() {
    overlay_loader_log_tap_for_tests(nullptr);
    return std::move(loader_log_text());
}

namespace fs = std::filesystem;

inline std::string fixture_module(const char* variant) {
    return std::string(HALCYNE_FIXTURE_SHARDS) + "/fixture_shard_" + variant + ".so";
}

inline void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// One function of a manifest: entry and the bytes of its one range, which starts at the entry.
struct Fn {
    u32 entry;
    u32 length = 16;
};

// Over any powered-on machine fixture: the loader's tests use the plain machine, the dispatch tests
// the interpreter's.
template <class Base>
class ShardCacheTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ::umask(022);
        root_ = fs::canonical(psx_test::temp_dir("shard_cache"));
        ::chmod(root_.c_str(), 0755);
        overlay_loader_set_cache_location(root_.c_str(), "SLUS_000.00", 0x0C0FFEE0u);
        overlay_loader_reset_tables();
        g_overlay_loader.active = 1;
        g_overlay_loader.frozen = 0;
    }
    void TearDown() override {
        g_overlay_loader.active = 0;
        overlay_loader_reset_tables();
        Base::TearDown();
    }

    std::string tag(const char* tier) const { return overlay_cache_tag_dir(tier); }

    // Copies a fixture module to `folder`/`name` and writes `manifest` beside it.
    std::string install(const char* variant, const std::string& folder, const std::string& name,
                        const std::string& manifest) const {
        const fs::path so = fs::path(folder) / name;
        fs::create_directories(so.parent_path());
        fs::copy_file(fixture_module(variant), so, fs::copy_options::overwrite_existing);
        ::chmod(so.c_str(), 0755);
        // As our compile does: the digest is recorded with the module.
        overlay_module_record_digest(so.string(), so.string());
        if (!manifest.empty()) write_text(fs::path(folder) / (name.substr(0, name.size() - 3) + ".ranges"), manifest);
        return so.string();
    }

    static u8* ram() { return memory_get_ram_ptr(); }
    static void put_words(u32 physical, const std::vector<u32>& words) {
        std::memcpy(ram() + physical, words.data(), words.size() * 4);
    }
    static u32 crc_of(u32 physical, u32 length) { return crc32_compute(ram() + physical, length); }

    // The manifest of the functions, with the CRC of their bytes in RAM now.
    static std::string manifest(const std::vector<Fn>& fns, const std::string& head = "") {
        std::string text = head;
        char line[64];
        for (const Fn& f : fns) {
            std::snprintf(line, sizeof line, "F %08X %08X\nR %08X %X\n", f.entry, crc_of(f.entry & 0x1FFFFFFFu, f.length),
                          0x80000000u | (f.entry & 0x1FFFFFFFu), f.length);
            text += line;
        }
        return text;
    }

    fs::path root_;
};
using ShardTest = ShardCacheTest<psx_test::MachineTest>;

}  // namespace shard_test
