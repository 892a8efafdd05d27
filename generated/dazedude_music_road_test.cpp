// The music road: the boot shell copied to RAM plays its built-in module on the real machine.
// The music start routine runs once, then the sound tick is polled as the vertical-blank wait
// polls it, against the real root counter 1, DMA channel 4 and SPU, for several seconds of guest
// time. The voices must key on in the order of the module's first rows, each at the pitch its
// note's period gives, and the SPU's mixed output must not be silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/cycles.h"
#include "runtime/devices/test/device_guest_test_util.h"

namespace dazedude_music_road_test {

namespace {

constexpr u32 k_shell_ram = 0x30000, k_shell_rom = 0xA500, k_shell_bytes = 0x13D44;
constexpr u32 k_bss = 0x43D44, k_bss_end = 0x45088;
constexpr u32 k_module = 0x33B6C;       // physical address of the built-in module
constexpr u32 k_periods = 0x437D4;      // period table: 16 finetunes of 36 notes
constexpr u32 k_stop = 0x80000F00u;     // where a polled routine returns to

struct KeyOn {
    u32 voice;
    u16 pitch;
    bool operator==(const KeyOn&) const = default;
};

class DazeDudeMusicRoad : public device_guest::GuestMachine {
protected:
    DazeDudeMusicRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        spu_event_reset();
    }

    u8 byte(u32 phys) const { return memory_get_ram_ptr()[phys]; }
    u16 half(u32 phys) const { return u16(byte(phys) | byte(phys + 1) << 8); }

    // The key-ons the module's first rows make, from its own bytes: song position by position,
    // row by row, channel by channel, a note with a period and no tone slide (3, 5) keys its
    // voice on at the pitch of the period table entry of its note index. The walk ends before
    // anything that moves the song or keys again by its own timing (jump, break, pattern loop,
    // retrigger) and before the row hold.
    std::vector<KeyOn> expected_key_ons(u32 channels) const {
        std::vector<KeyOn> v;
        std::vector<u32> sample(channels, 0);
        const u32 length = byte(k_module + 950);
        for (u32 pos = 0; pos < length; ++pos) {
            const u32 rows = k_module + 1084 + byte(k_module + 952 + pos) * 64 * 4 * channels;
            for (u32 row = 0; row < 64; ++row) {
                if (pos > 0 && row >= 59) return v;
                for (u32 n = 0; n < channels; ++n) {
                    const u32 w = rows + 4 * (row * channels + n);
                    const u32 e = byte(w + 2) & 0x0F, x = byte(w + 3) >> 4;
                    if (e == 0xB || e == 0xD || (e == 0xE && (x == 6 || x == 9))) return v;
                }
                for (u32 n = 0; n < channels; ++n) {
                    const u32 w = rows + 4 * (row * channels + n);
                    const u32 b0 = byte(w), b1 = byte(w + 1), b2 = byte(w + 2);
                    const u32 s = (b0 & 0xF0) | (b2 >> 4), p = ((b0 & 0x0F) << 8) | b1, e = b2 & 0x0F;
                    if (s) sample[n] = s - 1;
                    if (!p || e == 3 || e == 5) continue;
                    int k = -1;
                    for (int i = 34; i >= 0; --i)
                        if (half(k_periods + 2 * u32(i)) == p) {
                            k = i;
                            break;
                        }
                    const u32 finetune = byte(k_module + 20 + 30 * sample[n] + 24) & 0x0F;
                    const u32 period = half(k_periods + 2 * u32(int(finetune * 36) + k));
                    const int32_t q = int32_t(7093789) / int32_t(2 * period);
                    v.push_back({n, u16(int32_t(u32(q) << 12) / 44100)});
                }
            }
        }
        return v;
    }
};

TEST_F(DazeDudeMusicRoad, BuiltInModuleKeysItsVoicesInOrderAndSounds) {
    u8* ram = memory_get_ram_ptr();
    std::memcpy(ram + k_shell_ram, memory_get_bios_rom() + k_shell_rom, k_shell_bytes);
    std::memset(ram + k_bss, 0, k_bss_end - k_bss);
    cpu.gpr[29] = 0x801FFE00u;
    cpu.gpr[31] = k_stop;
    run(0x80032740u, k_stop, 2000000);
    ASSERT_EQ(cpu.pc, k_stop) << "music start returned";
    const u32 channels = word(0x80043D88u);
    ASSERT_EQ(channels, 4u);
    ASSERT_NE(word(0x80043D44u), 0u) << "a tick period";

    // Poll for two and a half seconds of guest time; after each pass, the pitch each new key-on left.
    std::vector<KeyOn> seen;
    std::vector<i16> pcm;
    u64 seq = 0;
    u32 passes = 0;
    const u64 end = psx_get_cycle_count() + 5ull * 33868800ull / 2;
    while (psx_get_cycle_count() < end) {
        cpu.gpr[31] = k_stop;
        run(0x80032798u, k_stop, 2000000);
        ASSERT_EQ(cpu.pc, k_stop);
        if (spu_event_total() != seq) {
            std::vector<SpuEvent> ev(256);
            ev.resize(spu_event_get(ev.data(), u32(ev.size())));
            for (const SpuEvent& e : ev)
                if (e.seq >= seq && e.kind == SPU_EV_KEYON && e.v < 24)
                    seen.push_back({e.v, spu_read(0x1F801C04u + 16u * e.v)});
            seq = spu_event_total();
        }
        if (++passes % 512 != 0) continue;
        spu_catch_up();
        if (const u32 n = spu_output_available()) {
            const size_t at = pcm.size();
            pcm.resize(at + 2 * n);
            pcm.resize(at + 2 * spu_output_pop(pcm.data() + at, n));
        }
    }
    const std::vector<KeyOn> want = expected_key_ons(channels);
    const size_t n = std::min(want.size(), seen.size());
    ASSERT_GE(n, 6u) << "key-ons compared";
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(seen[i].voice, want[i].voice) << "key-on " << i;
        EXPECT_EQ(seen[i].pitch, want[i].pitch) << "key-on " << i;
    }
    ASSERT_GT(pcm.size(), 44100u);
    int peak = 0;
    for (i16 s : pcm) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 256) << "the output is not silent";
}

}  // namespace

}  // namespace dazedude_music_road_test
