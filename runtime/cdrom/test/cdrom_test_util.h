// Drive test harness: a fake interrupt line, DMA flag and SPU CD input behind the drive's
// service table, a guest clock stepped the way the cycle core steps devices, register helpers,
// and small disc images built by the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "psx_cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/test/test_support.h"
#include "tools/discimage/disc_image.h"

namespace cdrom_test {

namespace fs = std::filesystem;

struct Raise {
    u64 cycle;
    int value;
};

struct Fakes {
    std::vector<Raise> raises;
    bool dma_active = false;
    std::vector<i16> audio;  // interleaved frames pushed
    std::vector<i32> push_sizes;
    int resets = 0;
};

inline Fakes g_fakes;

inline const CdromServices k_fake_services = {
    [](int line, int value) {
        if (line == 2) g_fakes.raises.push_back({psx_cycle_count, value});
    },
    []() { return g_fakes.dma_active; },
    [](const i16* frames, i32 count) {
        g_fakes.audio.insert(g_fakes.audio.end(), frames, frames + 2 * count);
        g_fakes.push_sizes.push_back(count);
    },
    []() { ++g_fakes.resets; },
};

// ---- Registers ----
inline void set_index(u8 i) { cdrom_write(0x1F801800u, i); }
inline void reg_write(u32 port, u8 index, u8 v) {
    set_index(index);
    cdrom_write(0x1F801800u + port, v);
}
inline u8 status() { return static_cast<u8>(cdrom_read(0x1F801800u)); }
inline void command(u8 c, std::initializer_list<u8> params = {}) {
    set_index(0);
    for (u8 p : params) cdrom_write(0x1F801802u, p);
    cdrom_write(0x1F801801u, c);
}
inline u8 irq_flag_reg() {
    set_index(1);
    return static_cast<u8>(cdrom_read(0x1F801803u));
}
inline u8 flag() { return irq_flag_reg() & 7; }
inline void ack(u8 bits = 0x1F) { reg_write(3, 1, bits); }
inline std::vector<u8> response() {
    std::vector<u8> r;
    while (status() & 0x20) r.push_back(static_cast<u8>(cdrom_read(0x1F801801u)));
    return r;
}
inline void request(u8 v) { reg_write(3, 0, v); }
inline std::vector<u8> read_data(size_t n) {
    std::vector<u8> out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<u8>(cdrom_read(0x1F801802u)));
    return out;
}

// ---- Response times ----
// GetStat's first response with the motor on, from the command byte, when the controller's clock
// has just started (cdrom_init): its loop looks at the port at once and its service of the drive
// is not under way.
inline constexpr u64 k_first_response = 23900;
// Every other interrupt shows this long after the drive posts it.
inline constexpr u64 k_present_delay = 5000;
// More than any first response takes.
inline constexpr u64 k_first_response_limit = 200000;
// When a second response is posted, counted from its command: it follows the first response by
// `delay`, and is posted k_present_delay before its interrupt shows.
inline constexpr u64 second_posted(u64 first, u64 delay) { return first + delay - k_present_delay; }
// A seek of more than 16 sectors.
inline constexpr u64 far_seek(u64 distance) { return 1806336 + 50 * distance; }

// ---- Guest clock ----
// Steps the drive the way the cycle core does: to its deadline, at most 16,384 cycles a step.
inline void run(u64 cycles) {
    while (cycles) {
        u32 d = cdrom_cycles_to_irq(0xFF);
        if (d == 0) d = 1;
        const u64 step = std::min<u64>({static_cast<u64>(d), 16384, cycles});
        psx_cycle_count += step;
        cdrom_advance(static_cast<u32>(step));
        cycles -= step;
    }
}

// Runs until the interrupt flag is set; returns the cycles that took (limit + 1 when it never was).
inline u64 run_until_flag(u64 limit) {
    const u64 start = psx_cycle_count;
    while (!flag()) {
        const u64 used = psx_cycle_count - start;
        if (used >= limit) return limit + 1;
        u32 d = cdrom_cycles_to_irq(0xFF);
        if (d == 0) d = 1;
        const u64 step = std::min<u64>({static_cast<u64>(d), 16384, limit - used});
        psx_cycle_count += step;
        cdrom_advance(static_cast<u32>(step));
    }
    return psx_cycle_count - start;
}

// ---- Disc images ----
// A folder of the running test's own, made fresh on the test's first use.
inline fs::path cache_dir() {
    static std::string owner;
    static fs::path dir;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (name != owner) {
        owner = name;
        dir = halcyne_test::fresh_dir("cdrom_drive");
    }
    return dir;
}

inline std::vector<u8> pattern(size_t n, u32 seed) {
    std::vector<u8> v(n);
    u32 x = seed * 2654435761u + 12345u;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    return v;
}

struct Disc {
    fs::path cue;
    HalcyneV4::DiscDataTrack data;  // raw data track as written
    std::vector<HalcyneV4::DiscTrackInfo> tracks;
    u32 file_lba = 0;  // first sector of DATA.BIN
};

// A data disc with DATA.BIN of `sectors` sectors of a pattern; `edit` may rewrite sectors.
template <typename Edit>
inline Disc make_disc(const std::string& name, u32 sectors, Edit edit,
                      std::vector<HalcyneV4::DiscAudioTrack> audio = {}, const std::string& volume = "HALCYNE") {
    HalcyneV4::DiscImageSpec spec;
    spec.volume_id = volume;
    spec.files.push_back({"DATA.BIN", pattern(static_cast<size_t>(sectors) * 2048, 7)});
    spec.audio_tracks = std::move(audio);
    Disc d;
    d.data = HalcyneV4::disc_build_data_track(spec);
    d.file_lba = d.data.files.at(0).lba;
    edit(d.data);
    fs::path dir = cache_dir() / name;
    fs::create_directories(dir);
    const auto r = HalcyneV4::disc_write_image(spec, d.data, dir / (name + ".cue"));
    d.cue = r.cue;
    d.tracks = r.tracks;
    return d;
}

inline Disc make_disc(const std::string& name, u32 sectors) {
    return make_disc(name, sectors, [](HalcyneV4::DiscDataTrack&) {});
}

// The 2,048 user bytes of every sector of a raw data track as a cooked image.
inline fs::path write_cooked(const Disc& d, const std::string& name) {
    fs::path p = cache_dir() / (name + ".iso");
    std::ofstream out(p, std::ios::binary);
    for (size_t off = 0; off + 2352 <= d.data.raw.size(); off += 2352)
        out.write(reinterpret_cast<const char*>(d.data.raw.data() + off + 24), 2048);
    return p;
}

inline const u8* raw_sector(const Disc& d, u32 lba) { return d.data.raw.data() + static_cast<size_t>(lba) * 2352; }

inline u8 bcd(u32 v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fakes = Fakes{};
        cdrom_set_services(&k_fake_services);
        psx_cycle_count = 1000000;
    }
    void TearDown() override { cdrom_set_services(nullptr); }

    void mount(const fs::path& p) {
        cdrom_init(p.c_str());
        g_fakes = Fakes{};
        ASSERT_EQ(cdrom_has_disc(), 1);
    }
    // Setloc to an LBA and acknowledge its INT3 once it shows.
    void setloc(u32 lba) {
        const u32 m = lba + 150;
        command(0x02, {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)});
        run_until_flag(k_first_response_limit);
        ASSERT_EQ(flag(), 3);
        ack();
    }
    void setmode(u8 mode) {
        command(0x0E, {mode});
        run_until_flag(k_first_response_limit);
        ASSERT_EQ(flag(), 3);
        ack();
    }
    // Issues a command, lets time run until its first response shows and acknowledges it; the
    // response is returned.
    std::vector<u8> issue(u8 c, std::initializer_list<u8> params = {}) {
        command(c, params);
        run_until_flag(k_first_response_limit);
        std::vector<u8> r = response();
        ack();
        return r;
    }
};

}  // namespace cdrom_test
