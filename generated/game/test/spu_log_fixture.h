// Game routines run on the machine's SPU with its register writes logged: the generated and the
// interpreted run start from one snapshot on a freshly reset SPU and must leave the same writes
// in the same order, besides the kit's own comparison.
#pragma once

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/spu.h"

namespace game_test {

// SPU register writes: offset from the register block's start, value.
using SpuLog = std::vector<std::pair<u32, u16>>;

class SpuLogTest : public GameTest {
protected:
    static constexpr u32 k_spu = 0x1F801C00u;

    SpuLogTest() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        bus_ = devices_;
        bus_.spu_read = spu_read;
        bus_.spu_write = logged_write;
        psx_bus_set_devices(&bus_);
    }
    void TearDown() override {
        psx_bus_set_devices(nullptr);
        GameTest::TearDown();
    }

    struct SpuRun {
        Snapshot s;
        SpuLog log;
    };
    // Both ways from one setup, the SPU reset before each; `after` (if given) looks at the SPU
    // after each run, way 0 the generated one.
    SpuRun both_on_spu(u32 start, const std::function<void()>& setup, const std::function<void(int)>& after = {}) {
        SpuRun r[2];
        for (int way = 0; way < 2; ++way) {
            spu_init();
            fresh(setup);
            s_log.clear();
            r[way].s = run(way == 0, start);
            r[way].log = s_log;
            if (after) after(way);
        }
        expect_same(r[0].s, r[1].s);
        EXPECT_EQ(r[0].log, r[1].log) << "SPU register writes";
        return r[0];
    }
    // The writes logged since the last reset of the log (a test running several ways itself).
    static SpuLog& spu_log() { return s_log; }

    static u16 half(const Snapshot& s, u32 address) {
        u16 v;
        std::memcpy(&v, s.ram.data() + (address & g_psx_ram_mask), 2);
        return v;
    }
    static u8 byte(const Snapshot& s, u32 address) { return s.ram[address & g_psx_ram_mask]; }

private:
    static void logged_write(u32 address, u16 value) {
        s_log.emplace_back(address - k_spu, value);
        spu_write(address, value);
    }
    static inline SpuLog s_log;
    PsxBusDevices bus_{};
};

}  // namespace game_test
