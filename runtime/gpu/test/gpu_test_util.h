// Shared helpers of the GPU core's tests: a fresh GPU on the recording back end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_record_backend.h"
#include "runtime/gpu/gpu_render.h"

inline void gp0(std::initializer_list<u32> words) {
    for (u32 w : words) gpu_write_gp0(w);
}

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        gr_set_backend_table(&GPU_RECORD_BACKEND);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        gpu_record_clear();
    }
    // Drawing area over all of VRAM, offset 0.
    static void open_draw_area() {
        gp0({0xE3000000u, 0xE4000000u | 511u << 10 | 1023u, 0xE5000000u});
        gpu_record_clear();
    }
};
