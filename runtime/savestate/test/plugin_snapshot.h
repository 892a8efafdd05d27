// A plugin's own state in save states, for the container's tests: the snapshot provider
// "state-test" (version 1) with a loaded observer, taking part through a committed plan that
// holds its package. The provider's bytes are `data`; a load puts them into `read_back`.
#pragma once

#include <cstring>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_runtime_state.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/mod_snapshot.h"

namespace state_test {

// Serves one test at a time: construction registers the provider and installs the plan,
// destruction undoes both. The callbacks are captureless lambdas used as plain function pointers,
// so they can reach only static state. That is why the bytes, the copy read back and the counter
// sit behind static accessors, and why two live scopes would overwrite each other.
class PluginSnapshotScope {
public:
    explicit PluginSnapshotScope(size_t bytes = 300) {
        data().resize(bytes);
        // The cast keeps the low 8 bits: byte 0 is 1, byte 1 is 14 and byte 20 is 5 (261 - 256).
        // The pattern repeats only after 256 bytes, so a copy shifted by a few bytes compares
        // unequal.
        for (size_t i = 0; i < bytes; ++i) data()[i] = static_cast<u8>(i * 13 + 1);
        read_back().clear();
        notified() = 0;
        psx_mod_snapshot_reset_for_tests();
        static const PSXModSnapshotProvider provider{
            1,
            [] { return static_cast<u32>(data().size()); },
            [](u8* out, u32 n) {
                std::memcpy(out, data().data(), n);
                return 1;
            },
            [](const u8*, u32 n) { return n == data().size() ? 1 : 0; },
            [](const u8* in, u32 n) { read_back().assign(in, in + n); },
            nullptr,
        };
        EXPECT_EQ(psx_mod_register_snapshot_provider("state-test", &provider), 1);
        EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("state-test", [](const u8*, size_t) { ++notified(); }),
                  1);
        package().id = "state-test";
        auto& s = HalcyneV4::mod_runtime_internal::state();
        s.initialized = true;
        s.committed_plan = HalcyneV4::ModResolution{};
        s.committed_plan.valid = true;
        s.committed_plan.packages = {&package()};
    }
    // The vectors and the counter keep their last values until the next construction resets them.
    ~PluginSnapshotScope() {
        psx_mod_snapshot_reset_for_tests();
        auto& s = HalcyneV4::mod_runtime_internal::state();
        s.committed_plan = HalcyneV4::ModResolution{};
        s.initialized = false;
    }
    PluginSnapshotScope(const PluginSnapshotScope&) = delete;
    PluginSnapshotScope& operator=(const PluginSnapshotScope&) = delete;

    // A second package's provider joins the session: the layout changes.
    static void add_second_provider() {
        static const PSXModSnapshotProvider other{
            1, [] { return 0u; }, [](u8*, u32) { return 1; }, [](const u8*, u32) { return 1; },
            [](const u8*, u32) {}, nullptr,
        };
        static HalcyneV4::ModPackage second;
        second.id = "state-test-2";
        EXPECT_EQ(psx_mod_register_snapshot_provider("state-test-2", &other), 1);
        // The plan holds a bare pointer, which stays valid because `second` is static. The
        // destructor drops it with the plan, so call this only while a scope is alive.
        HalcyneV4::mod_runtime_internal::state().committed_plan.packages.push_back(&second);
    }

    static std::vector<u8>& data() {
        static std::vector<u8> v;
        return v;
    }
    static std::vector<u8>& read_back() {
        static std::vector<u8> v;
        return v;
    }
    static int& notified() {
        static int n = 0;
        return n;
    }

private:
    static HalcyneV4::ModPackage& package() {
        static HalcyneV4::ModPackage p;
        return p;
    }
};

}  // namespace state_test
