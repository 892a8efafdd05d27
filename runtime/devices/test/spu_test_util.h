// Helpers shared by the SPU tests: a fresh SPU at cycle 0 and guest time driven by frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/common/env.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_internal.h"

namespace spu_test {

constexpr u32 kBase = 0x1F801C00;

inline void w(u32 addr, u16 value) { spu_write(addr, value); }
inline u32 vreg(u32 voice, u32 slot) { return kBase + voice * 16 + slot * 2; }

// Renders exactly `frames` frames by moving guest time on.
inline void run_frames(u64 frames) {
    psx_cycle_count += frames * spu_internal::kCyclesPerFrame;
    spu_catch_up();
}

inline std::vector<i16> pop_all() {
    std::vector<i16> out(spu_output_available() * 2);
    const u32 n = spu_output_pop(out.data(), spu_output_available());
    out.resize(n * 2);
    return out;
}

// Uploads bytes through the transfer address and data port.
inline void upload(u32 byte_addr, const std::vector<u8>& bytes) {
    w(0x1F801DA6, static_cast<u16>(byte_addr >> 3));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        w(0x1F801DA8, static_cast<u16>(bytes[i] | (bytes[i + 1] << 8)));
}

// One 16-byte ADPCM block with every nibble equal to `nib`.
inline std::vector<u8> flat_block(u8 header, u8 flags, u8 nib) {
    std::vector<u8> b(16, static_cast<u8>((nib & 0xF) | ((nib & 0xF) << 4)));
    b[0] = header;
    b[1] = flags;
    return b;
}

inline std::vector<SpuEvent> events_of_kind(u8 kind) {
    std::vector<SpuEvent> all(spu_event_total() < 4096 ? spu_event_total() : 4096);
    all.resize(spu_event_get(all.data(), static_cast<u32>(all.size())));
    std::vector<SpuEvent> out;
    for (const SpuEvent& e : all)
        if (e.kind == kind) out.push_back(e);
    return out;
}

class SpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_AUDIO_SHADOW");
        psx_env_reset_for_tests();
        spu_shadow_set_enabled(0);
        spu_set_pcm_overlay(nullptr);
        spu_set_output_gate(nullptr);
        psx_cycle_count = 0;
        spu_init();
    }
};

}  // namespace spu_test
