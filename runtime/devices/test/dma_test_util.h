// Shared fixture of the DMA, linked-list and MDEC tests: a recording stand-in for the devices
// the channels feed, guest RAM helpers and a clean controller for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/devices/dma_internal.h"
#include "runtime/devices/mdec.h"

namespace dmatest {

struct Recorder {
    std::vector<std::pair<u32, u32>> gp0;  // (source, word)
    u32 source = 0xFFFFFFFFu;
    std::vector<std::pair<u32, u32>> nodes;  // (node, words)
    std::vector<u32> spu_in;
    u32 spu_out_next = 0x1000;
    u32 gpuread_next = 0x5000;
    std::deque<u32> cd_data;
    bool cd_ready_override = true;
    bool cd_data_expected = true;  // the drive has sector data on its way
    u32 cd_sector_words = 512;
    i32 setloc_lba = -1;
    int begin_calls = 0, end_calls = 0;
    std::vector<u32> prepass;
    std::vector<i32> ranks;
};

inline Recorder g_rec;

inline const DmaDevices k_fake_devices = {
    [](u32 w) { g_rec.gp0.emplace_back(g_rec.source, w); },
    [](u32 a) { g_rec.source = a; },
    []() { return g_rec.gpuread_next++; },
    [](u32 node, u32 words) { g_rec.nodes.emplace_back(node, words); },
    []() { ++g_rec.begin_calls; },
    []() { ++g_rec.end_calls; },
    [](u32 a) { g_rec.prepass.push_back(a); },
    [](i32 r) { g_rec.ranks.push_back(r); },
    [](u32, u32) {},
    [](u32, u32) {},
    [](u32 w) { g_rec.spu_in.push_back(w); },
    []() { return g_rec.spu_out_next++; },
    []() { return g_rec.cd_ready_override && !g_rec.cd_data.empty(); },
    []() {
        if (g_rec.cd_data.empty()) return 0u;
        const u32 w = g_rec.cd_data.front();
        g_rec.cd_data.pop_front();
        return w;
    },
    []() { return g_rec.cd_sector_words; },
    []() { return g_rec.setloc_lba; },
    [](CdromDebugSnapshot* out) { *out = CdromDebugSnapshot{}; },
    []() { return g_rec.cd_data_expected; },
    nullptr,
};

inline void poke(u32 a, u32 v) { psx_write_word(a, v); }
inline u32 peek(u32 a) { return psx_read_word(a); }

inline u32 chreg(u32 ch, u32 off) { return DMA_REG_BASE + 16 * ch + off; }

// Starts a channel the way guest code does: MADR, BCR, then CHCR.
inline void start(u32 ch, u32 madr, u32 bcr, u32 chcr) {
    dma_write(chreg(ch, 0), madr);
    dma_write(chreg(ch, 4), bcr);
    dma_write(chreg(ch, 8), chcr);
}

inline u32 chcr(u32 ch) { return dma_read(chreg(ch, 8)); }
inline u32 madr(u32 ch) { return dma_read(chreg(ch, 0)); }

// Lets guest time pass: the devices are stepped through the device service.
inline void run_cycles(u32 n) {
    psx_advance_cycles(n);
    psx_devices_service_to_now();
}

class DmaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Recorder{};
        psx_board_wire();  // guest time steps the devices
        dma_set_devices(&k_fake_devices);
        psx_cycles_reset_for_boot();
        g_psx_render_pass_active = 0;
        g_psx_guest_time_frozen = 0;
        mod_gpu_dma_memory_used = 0;
        std::memset(memory_get_ram_ptr(), 0, PSX_RAM_2MB);
        dma_init();
        mdec_init();
        dma_write(DMA_REG_DPCR, 0x0FFFFFFFu);  // every channel enabled
        i_stat = 0;
    }
    void TearDown() override {
        dma_set_devices(nullptr);
        g_psx_render_pass_active = 0;
        g_psx_guest_time_frozen = 0;
        mod_gpu_dma_memory_used = 0;
    }
};

}  // namespace dmatest
