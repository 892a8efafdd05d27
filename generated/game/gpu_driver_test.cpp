// The GPU driver's lower half run generated and interpreted on one fixture, on the machine's GPU
// and DMA controller: the port routines, the request queue and its executor, the time-out and
// drawing synchronisation, the reset and type probe, the VRAM transfers and fill, and the VRAM
// rectangle requests. Every register write of a run is recorded; both runs must write the same.
// The vertical-blank count, the interrupt mask exchange and the DMA completion install are stood
// in; a register the driver must find busy or not ready is a RAM word its pointer is turned to.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"

namespace game_gpu_driver_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_clear_otag = 0x800197DCu, k_fill = 0x800198BCu, k_load = 0x80019AECu, k_store = 0x80019D28u;
constexpr u32 k_gp1_write = 0x80019FA8u, k_nothing = 0x80019FBCu, k_send = 0x80019FC4u;
constexpr u32 k_start_list = 0x8001A004u, k_info = 0x8001A04Cu, k_enqueue_plain = 0x8001A07Cu;
constexpr u32 k_enqueue = 0x8001A0A0u, k_exec = 0x8001A350u, k_reset = 0x8001A5B0u, k_sync = 0x8001A6ECu;
constexpr u32 k_arm = 0x8001A828u, k_check = 0x8001A85Cu, k_probe = 0x8001A9A0u, k_install = 0x8001AA40u;
constexpr u32 k_byte_fill = 0x8001AA68u;
constexpr u32 k_rect_check = 0x80018710u, k_fill_request = 0x8001882Cu, k_image_request = 0x800188BCu;
constexpr u32 k_copy_request = 0x8001891Cu;
constexpr u32 k_vsync = 0x80017628u, k_mask_exchange = 0x8001E41Cu, k_dma_install = 0x8001E348u;

constexpr u32 k_state = 0x8002F598u, k_debug_level = 0x8002F59Au, k_limits = 0x8002F59Cu;
constexpr u32 k_sync_pending = 0x8002F5A0u, k_sync_callback = 0x8002F5A4u;
constexpr u32 k_gp0_ptr = 0x8002F69Cu, k_gp1_ptr = 0x8002F6A0u, k_chcr2_ptr = 0x8002F6ACu;
constexpr u32 k_chcr6_ptr = 0x8002F6B8u;
constexpr u32 k_write = 0x8002F6C0u, k_read = 0x8002F6C4u, k_deadline = 0x8002F6D4u, k_polls = 0x8002F6D8u;
constexpr u32 k_queue = 0x800C4EBCu, k_slot = 0x60u;
constexpr u32 k_packets = 0x800C4E6Cu;

constexpr u32 k_gp0 = 0x1F801810u, k_gp1 = 0x1F801814u;
constexpr u32 k_madr2 = 0x1F8010A0u, k_bcr2 = 0x1F8010A4u, k_chcr2 = 0x1F8010A8u;
constexpr u32 k_madr6 = 0x1F8010E0u, k_bcr6 = 0x1F8010E4u, k_chcr6 = 0x1F8010E8u, k_dpcr = 0x1F8010F0u;

constexpr u32 k_buf = 0x80100000u;    // the cases' guest data, above the text
constexpr u32 k_fake = 0x80180000u;   // RAM words a register pointer is turned to
constexpr u32 k_request = 0x80001E00u;  // a request routine: a stand-in
constexpr u32 k_callback = 0x80001E40u; // a sync callback: a stand-in

// The driver's messages go to the formatter, stood in here: the driver is tested, not the
// formatter, which has tests of its own.
// The formatter's entry: a1 = format, a2 = argument words; v0 = characters output.
inline constexpr u32 k_formatter = 0x80023310u;

// printf-style over guest memory: %d %u %x %X %c %s %% with a zero flag and a width; every
// conversion but %% takes the next argument word. A format of 0 outputs nothing and returns 0.
inline u32 format_guest(u32 format, u32 args, std::string* out) {
    if (format == 0) return 0;
    std::string text;
    for (u32 p = format;; ++p) {
        const char c = static_cast<char>(psx_read_byte(p));
        if (c == 0) break;
        if (c != '%') {
            text += c;
            continue;
        }
        const bool zero = psx_read_byte(p + 1) == '0';
        if (zero) ++p;
        int width = 0;
        while (psx_read_byte(p + 1) >= '0' && psx_read_byte(p + 1) <= '9') width = width * 10 + (psx_read_byte(++p) - '0');
        const char k = static_cast<char>(psx_read_byte(++p));
        if (k == '%') {
            text += '%';
            continue;
        }
        const u32 v = psx_read_word(args);
        args += 4;
        char spec[16], piece[64];
        std::snprintf(spec, sizeof spec, "%%%s%d%c", zero ? "0" : "", width, k == 'u' ? 'u' : k);
        if (k == 's') {
            std::string s;
            for (u32 q = v; psx_read_byte(q) != 0 && s.size() < 256; ++q) s += static_cast<char>(psx_read_byte(q));
            std::snprintf(piece, sizeof piece, spec, s.c_str());
        } else if (k == 'd') {
            std::snprintf(piece, sizeof piece, spec, static_cast<int>(v));
        } else {
            std::snprintf(piece, sizeof piece, spec, v);
        }
        text += piece;
    }
    if (out) *out += text;
    return static_cast<u32>(text.size());
}

using Write = std::pair<u32, u32>;  // register, value
std::vector<Write>* s_log = nullptr;
void record_write(u32 address, u32 value, u32) {
    if (s_log) s_log->push_back({address & 0x1FFFFFFFu, value});
}

class GpuDriverLow : public game_test::GameTest {
protected:
    GpuDriverLow() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_formatter, [this](CPUState& c) {
            c.gpr[2] = format_guest(c.gpr[5], c.gpr[6], &printed_);
        });
        stand_in(k_vsync, [this](CPUState& c) {
            c.gpr[2] = vblanks_;
            vblanks_ += vblank_step_;
            if (vblank_step_) dma_advance(100000);  // the machine's time goes on while the driver waits
        });
        // The interrupt mask register exchanged: the old halfword back.
        stand_in(k_mask_exchange, [this](CPUState& c) {
            c.gpr[2] = mask_;
            c.gpr[3] = 0x1F801074u;
            mask_ = c.gpr[4] & 0xFFFFu;
            masks_.push_back(mask_);
        });
        stand_in(k_dma_install, [this](CPUState& c) {
            const u32 before = installed_[c.gpr[4]];
            installed_[c.gpr[4]] = c.gpr[5];
            c.gpr[2] = before;
        });
        stand_in(k_request, [this](CPUState& c) {
            requests_.push_back({c.gpr[4], c.gpr[5]});
            requests_.back().push_back(mask_);
            if (request_busies_) psx_write_word(k_fake + 8, 0x01000000u);
        });
        stand_in(k_callback, [this](CPUState& c) { callbacks_.push_back(c.gpr[4]); });
        g_psx_debug_hooks.trace_mmio_write = record_write;
    }
    void TearDown() override {
        g_psx_debug_hooks.trace_mmio_write = nullptr;
        s_log = nullptr;
        GameTest::TearDown();
    }

    // The machine and the stand-ins as every case starts them; then the case's own setup.
    std::function<void()> start(const std::function<void()>& setup) {
        return [this, setup] {
            gpu_reset_state(1);
            dma_init();
            vblanks_ = 1000;
            vblank_step_ = 0;
            mask_ = 0x000Du;
            masks_.clear();
            installed_.clear();
            requests_.clear();
            callbacks_.clear();
            printed_.clear();
            request_busies_ = false;
            psx_write_word(k_limits, 0x02000400u);  // 1024 x 512
            psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x08000800u);  // channels 2 and 6 on
            if (setup) setup();
        };
    }

    struct Outcome {
        Snapshot run;
        std::vector<Write> writes;
        std::vector<u32> masks;
        std::vector<std::vector<u32>> requests;
        std::vector<u32> callbacks;
        std::map<u32, u32> installed;
        std::string printed;
    };
    Outcome one(bool generated, u32 entry, const std::function<void()>& setup) {
        fresh(start(setup));
        Outcome o;
        s_log = &o.writes;
        o.run = run(generated, entry);
        s_log = nullptr;
        o.masks = masks_;
        o.requests = requests_;
        o.callbacks = callbacks_;
        o.installed = installed_;
        o.printed = printed_;
        return o;
    }
    // Both runs, which must agree on everything the kit compares and on every register write,
    // mask exchange, request and callback; the generated run is returned.
    Outcome both_ways(u32 entry, const std::function<void()>& setup) {
        const Outcome g = one(true, entry, setup);
        const Outcome in = one(false, entry, setup);
        expect_same(g.run, in.run);
        EXPECT_EQ(g.writes, in.writes) << "register writes";
        EXPECT_EQ(g.masks, in.masks);
        EXPECT_EQ(g.requests, in.requests);
        EXPECT_EQ(g.callbacks, in.callbacks);
        EXPECT_EQ(g.installed, in.installed);
        EXPECT_EQ(g.printed, in.printed);
        return g;
    }

    static void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0);
    static std::vector<Write> only(const std::vector<Write>& w, u32 reg) {
        std::vector<Write> out;
        for (const Write& x : w)
            if (x.first == reg) out.push_back(x);
        return out;
    }
    // A register the routine must find in a given state: its pointer turned to a RAM word.
    static void fake(u32 pointer, u32 slot, u32 value) {
        psx_write_word(pointer, k_fake + slot);
        psx_write_word(k_fake + slot, value);
    }
    static void pending(u32 n) {  // n requests queued, read index 0
        for (u32 i = 0; i < n; ++i) {
            psx_write_word(k_queue + k_slot * i, k_request);
            psx_write_word(k_queue + k_slot * i + 4, 0x100u + i);
            psx_write_word(k_queue + k_slot * i + 8, 0x200u + i);
        }
        psx_write_word(k_write, n);
        psx_write_word(k_read, 0);
    }
    static u32 v0(const Outcome& o) { return o.run.cpu.gpr[2]; }

    u32 vblanks_ = 0, vblank_step_ = 0, mask_ = 0;
    bool request_busies_ = false;
    std::vector<u32> masks_, callbacks_;
    std::vector<std::vector<u32>> requests_;
    std::map<u32, u32> installed_;
    std::string printed_;
};

CPUState* g_cpu = nullptr;
void GpuDriverLow::args(u32 a0, u32 a1, u32 a2, u32 a3) {
    g_cpu->gpr[4] = a0;
    g_cpu->gpr[5] = a1;
    g_cpu->gpr[6] = a2;
    g_cpu->gpr[7] = a3;
}

class GpuDriverLowCpu : public GpuDriverLow {
protected:
    void SetUp() override {
        GpuDriverLow::SetUp();
        g_cpu = &cpu;
    }
};
using GpuPorts = GpuDriverLowCpu;
using GpuQueue = GpuDriverLowCpu;
using GpuTimeout = GpuDriverLowCpu;
using GpuReset = GpuDriverLowCpu;
using GpuVram = GpuDriverLowCpu;

// ---- Port routines ----

TEST_F(GpuPorts, ControlWriteAndBlockWrite) {
    Outcome o = both_ways(k_gp1_write, [] { args(0x03000001u); });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_gp1, 0x03000001u}}));
    o = both_ways(k_nothing, nullptr);
    EXPECT_TRUE(o.writes.empty());

    o = both_ways(k_send, [] { args(k_buf, 0); });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_gp1, 0x04000000u}})) << "no words, still DMA off";
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(o.run.cpu.gpr[3], k_gp1) << "v1 keeps the GP1 pointer";
    o = both_ways(k_send, [] {
        psx_write_word(k_buf, 0xE1000005u);
        psx_write_word(k_buf + 4, 0xE2000006u);
        psx_write_word(k_buf + 8, 0xE3000007u);
        args(k_buf, 3);
    });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_gp1, 0x04000000u},
                                            {k_gp0, 0xE1000005u},
                                            {k_gp0, 0xE2000006u},
                                            {k_gp0, 0xE3000007u}}));
    EXPECT_EQ(o.run.cpu.gpr[4], k_buf + 12);
    EXPECT_EQ(o.run.cpu.gpr[5], 0xFFFFFFFFu);
}

TEST_F(GpuPorts, ListStartAndInformation) {
    Outcome o = both_ways(k_start_list, [] { args(0x80123450u); });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_gp1, 0x04000002u}, {k_madr2, 0x80123450u}, {k_bcr2, 0u},
                                            {k_chcr2, 0x01000401u}}));
    // Information 3 asked, 24 bits kept: GPUREAD turned to a RAM word with high bits set.
    o = both_ways(k_info, [] {
        fake(k_gp0_ptr, 0, 0xAB012345u);
        args(3);
    });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_gp1, 0x10000003u}}));
    EXPECT_EQ(v0(o), 0x00012345u);
    EXPECT_EQ(o.run.cpu.gpr[4], 0x10000003u);
}

TEST_F(GpuPorts, OrderingTableClearAndItsTimeout) {
    // On the machine, DPCR as a RAM word: MADR and BCR before the start word, DPCR's other
    // bits kept; the cleared table links each entry to the one before.
    Outcome o = both_ways(k_clear_otag, [] {
        psx_write_word(0x8002F6BCu, k_fake + 4);
        psx_write_word(k_fake + 4, 0x00000800u);
        for (u32 i = 0; i < 4; ++i) psx_write_word(k_buf + 4 * i, 0x5A5A5A5Au);
        args(k_buf, 4);
    });
    EXPECT_EQ(o.writes, (std::vector<Write>{{k_chcr6, 0u}, {k_madr6, k_buf + 12}, {k_bcr6, 4u}, {k_chcr6, 0x11000002u}}));
    EXPECT_EQ(word(o.run, k_fake + 4), 0x08000800u);
    EXPECT_EQ(v0(o), 4u) << "done at the first test";
    EXPECT_EQ(word(o.run, k_polls), 0u) << "no check called";
    // Never done: the check gives up at the deadline.
    o = both_ways(k_clear_otag, [this] {
        fake(k_chcr6_ptr, 0, 0x01000000u);
        vblank_step_ = 100;
        args(k_buf, 4);
    });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
    EXPECT_NE(o.printed.find("GPU timeout"), std::string::npos);
}

// ---- Request queue ----

TEST_F(GpuQueue, RunsAtOnceWhenNothingWaits) {
    // Queue mode 0 runs at once even with requests pending and a callback set.
    Outcome o = both_ways(k_enqueue, [] {
        pending(3);
        psx_write_word(k_sync_callback, k_callback);
        args(k_request, 0x1234u, 8, 0x55u);
    });
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(o.requests, (std::vector<std::vector<u32>>{{0x1234u, 0x55u, 0u}})) << "run masked";
    EXPECT_EQ(o.masks, (std::vector<u32>{0u, 0xDu}));
    EXPECT_EQ(word(o.run, k_write), 3u);
    EXPECT_EQ(word(o.run, k_sync_pending), 1u);
    // Mode 1, idle: still at once; the plain enqueue passes its a2 as the argument.
    o = both_ways(k_enqueue_plain, [] {
        psx_write_byte(k_state + 1, 1);
        args(k_request, 0x1234u, 0x77u);
    });
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(o.requests, (std::vector<std::vector<u32>>{{0x1234u, 0x77u, 0u}}));
    EXPECT_EQ(word(o.run, k_sync_pending), 1u);
}

TEST_F(GpuQueue, QueuedCopiesBySize) {
    struct Case {
        i32 size;
        u32 words;
        bool inline_copy;
    };
    for (const Case c : {Case{0, 0, false}, Case{64, 16, true}, Case{6, 1, true}, Case{-4, 0, true}}) {
        SCOPED_TRACE(c.size);
        // A request pending at slot 5 with the channel busy: the new one goes to slot 6.
        const Outcome o = both_ways(k_enqueue, [c] {
            psx_write_byte(k_state + 1, 1);
            psx_write_word(k_read, 5);
            psx_write_word(k_write, 6);
            fake(k_chcr2_ptr, 8, 0x01000000u);
            for (u32 i = 0; i < 24; ++i) psx_write_word(k_buf + 4 * i, 0xC0DE0000u + i);
            args(k_request, k_buf, static_cast<u32>(c.size), 0x99u);
        });
        const u32 slot = k_queue + 6 * k_slot;
        EXPECT_EQ(v0(o), 2u) << "pending after the executor found the channel busy";
        EXPECT_EQ(word(o.run, slot), k_request);
        EXPECT_EQ(word(o.run, slot + 4), c.inline_copy ? slot + 12 : k_buf);
        EXPECT_EQ(word(o.run, slot + 8), 0x99u);
        for (u32 i = 0; i < 21; ++i) EXPECT_EQ(word(o.run, slot + 12 + 4 * i), i < c.words ? 0xC0DE0000u + i : 0u) << i;
        EXPECT_EQ(word(o.run, k_write), 7u);
        EXPECT_EQ(o.installed.at(2), k_exec);
        EXPECT_TRUE(o.requests.empty());
    }
}

TEST_F(GpuQueue, FullQueueWaitsUnderTheTimeout) {
    // 63 pending and the channel busy: the check runs until the deadline, then -1.
    const Outcome o = both_ways(k_enqueue, [this] {
        psx_write_byte(k_state + 1, 1);
        pending(63);
        fake(k_chcr2_ptr, 8, 0x01000000u);
        vblank_step_ = 60;
        args(k_request, k_buf, 0, 1);
    });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
    EXPECT_TRUE(o.requests.empty());
    EXPECT_EQ(word(o.run, k_write), 0u) << "the time-out emptied the queue";
    EXPECT_EQ(word(o.run, k_read), 0u);
    EXPECT_EQ(word(o.run, k_queue + 63 * k_slot), 0u) << "nothing queued";
    EXPECT_NE(o.printed.find("63 queued"), std::string::npos) << o.printed;
}

TEST_F(GpuQueue, ExecutorRunsPendingAndCallsBackOnce) {
    // Busy: 1, nothing touched, even with an empty queue.
    Outcome o = both_ways(k_exec, [] { fake(k_chcr2_ptr, 8, 0x01000000u); });
    EXPECT_EQ(v0(o), 1u);
    EXPECT_TRUE(o.masks.empty());
    // Three pending, a callback set: all run masked, the callback once, the routine left installed.
    o = both_ways(k_exec, [] {
        psx_write_byte(k_state + 1, 1);
        pending(3);
        fake(k_chcr2_ptr, 8, 0);
        psx_write_word(k_sync_pending, 1);
        psx_write_word(k_sync_callback, k_callback);
    });
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(o.requests, (std::vector<std::vector<u32>>{{0x100u, 0x200u, 0u}, {0x101u, 0x201u, 0u}, {0x102u, 0x202u, 0u}}));
    EXPECT_EQ(o.callbacks, (std::vector<u32>{k_callback}));
    EXPECT_EQ(word(o.run, k_sync_pending), 0u);
    EXPECT_TRUE(o.installed.empty()) << "with a callback the routine stays";
    // Run again with nothing new: no second call.
    o = both_ways(k_exec, [] {
        psx_write_word(k_write, 3);
        psx_write_word(k_read, 3);
        fake(k_chcr2_ptr, 8, 0);
        psx_write_word(k_sync_callback, k_callback);
    });
    EXPECT_TRUE(o.callbacks.empty());
    // Without a callback the last request takes the routine off; a request that starts a
    // transfer stops the run.
    o = both_ways(k_exec, [this] {
        pending(2);
        fake(k_chcr2_ptr, 8, 0);
        request_busies_ = true;
    });
    EXPECT_EQ(o.requests.size(), 1u);
    EXPECT_EQ(v0(o), 1u) << "one still pending";
    EXPECT_TRUE(o.installed.empty());
    o = both_ways(k_exec, [] {
        pending(1);
        fake(k_chcr2_ptr, 8, 0);
    });
    EXPECT_EQ(o.installed.at(2), 0u);
    EXPECT_EQ(v0(o), 0u);
}

// ---- Time-out and drawing synchronisation ----

TEST_F(GpuTimeout, DeadlineAndPollLimit) {
    Outcome o = both_ways(k_arm, nullptr);
    EXPECT_EQ(v0(o), 1240u);
    EXPECT_EQ(word(o.run, k_deadline), 1240u);
    struct Case {
        u32 deadline, count, polls, answer;
    };
    for (const Case c : {Case{1240, 1000, 0, 0}, Case{1240, 1240, 7, 0}, Case{1240, 1241, 0, 0xFFFFFFFFu},
                         Case{1240, 1000, 0xF0000u, 0}, Case{1240, 1000, 0xF0001u, 0xFFFFFFFFu},
                         Case{0x7FFFFFF0u + 240, 0x7FFFFFF1u, 0, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deadline << " " << c.count << " " << c.polls);
        o = both_ways(k_check, [this, c] {
            psx_write_word(k_deadline, c.deadline);
            psx_write_word(k_polls, c.polls);
            vblanks_ = c.count;
            pending(2);
        });
        EXPECT_EQ(v0(o), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(word(o.run, k_polls), c.polls + 1);
            EXPECT_TRUE(o.writes.empty());
        } else {
            EXPECT_EQ(word(o.run, k_write), 0u);
            EXPECT_EQ(word(o.run, k_read), 0u);
            const std::vector<Write> gp1 = only(o.writes, k_gp1);
            ASSERT_EQ(gp1.size(), 2u);
            EXPECT_EQ(gp1[0].second, 0x02000000u);
            EXPECT_EQ(gp1[1].second, 0x01000000u);
            EXPECT_EQ(only(o.writes, k_chcr2), (std::vector<Write>{{k_chcr2, 0x401u}}));
            EXPECT_EQ(o.masks, (std::vector<u32>{0u, 0xDu}));
            EXPECT_NE(o.printed.find("2 queued"), std::string::npos) << o.printed;
        }
    }
}

TEST_F(GpuTimeout, StillCountExpiresAfterThePollLimit) {
    // Armed, then checked with a count that never moves: 0xF0001 answers of 0, then -1.
    fresh(start(nullptr));
    u32 loads = 0;
    advance(true, k_arm, k_return, loads);
    u32 calls = 0;
    for (;; ++calls) {
        cpu.gpr[31] = k_return;
        advance(true, k_check, k_return, loads);
        if (cpu.gpr[2] != 0) break;
        ASSERT_LT(calls, 0x100000u);
    }
    EXPECT_EQ(calls, 0xF0001u);
    EXPECT_EQ(cpu.gpr[2], 0xFFFFFFFFu);
}

TEST_F(GpuTimeout, DrawingSynchronisation) {
    // Wait, idle: 0 after arming, no executor and no check.
    Outcome o = both_ways(k_sync, [] { args(0); });
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(word(o.run, k_polls), 0u);
    EXPECT_TRUE(o.masks.empty());
    // Ask with 3 pending: 3 after one executor run, whatever it did.
    o = both_ways(k_sync, [] {
        pending(3);
        args(5);
    });
    EXPECT_EQ(v0(o), 3u);
    EXPECT_EQ(o.requests.size(), 3u);
    // Ask, empty, the channel busy or the GPU not ready: 1.
    o = both_ways(k_sync, [] {
        fake(k_chcr2_ptr, 8, 0x01000000u);
        args(1);
    });
    EXPECT_EQ(v0(o), 1u);
    o = both_ways(k_sync, [] {
        fake(k_gp1_ptr, 12, 0);
        args(1);
    });
    EXPECT_EQ(v0(o), 1u);
    // Wait on a busy channel: the time-out answers.
    o = both_ways(k_sync, [this] {
        fake(k_chcr2_ptr, 8, 0x01000000u);
        vblank_step_ = 100;
        args(0);
    });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
}

// ---- Reset, probe and byte fill ----

TEST_F(GpuReset, ModesAsTheTable) {
    struct Case {
        u32 mode;
        std::vector<u32> gp1;
        bool zeroed, probe;
    };
    const std::vector<Case> cases = {
        {0, {0x00000000u, 0x10000007u}, true, true}, {8, {0x00000000u, 0x10000007u, 0x09000001u}, true, true},
        {5, {0x00000000u}, true, false},           {1, {0x02000000u, 0x01000000u}, false, false},
        {3, {0x02000000u, 0x01000000u}, false, false}, {2, {}, false, false},
        {4, {}, false, false},                     {6, {}, false, false},
        {7, {}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome o = both_ways(k_reset, [c] {
            pending(4);
            psx_write_word(k_queue + 0x17FCu, 0xAAAAAAAAu);
            args(c.mode);
        });
        std::vector<u32> gp1;
        for (const Write& w : only(o.writes, k_gp1)) gp1.push_back(w.second);
        EXPECT_EQ(gp1, c.gp1);
        EXPECT_EQ(word(o.run, k_write), 0u);
        EXPECT_EQ(word(o.run, k_read), 0u);
        EXPECT_EQ(word(o.run, k_queue) == 0u, c.zeroed);
        EXPECT_EQ(word(o.run, k_queue + 0x17FCu) == 0u, c.zeroed);
        EXPECT_EQ(o.masks, (std::vector<u32>{0u, 0xDu}));
        if (c.gp1.empty()) {
            EXPECT_TRUE(o.writes.empty());
        } else {
            EXPECT_EQ(only(o.writes, k_chcr2), (std::vector<Write>{{k_chcr2, 0x401u}}));
        }
        // The machine's GPU answers information 7 with 2: type 1, or 2 with mode bit 3.
        EXPECT_EQ(v0(o), !c.probe ? 0u : c.mode == 8 ? 2u : 1u);
    }
}

TEST_F(GpuReset, ProbeAnswersByTheLow24Bits) {
    struct Case {
        u32 answer, mode, type;
        bool gp0;
    };
    for (const Case c : {Case{0x00000002u, 0, 1, false}, Case{0xFF000002u, 8, 2, false}, Case{0x00000003u, 0, 0, true}}) {
        SCOPED_TRACE(c.answer);
        const Outcome o = both_ways(k_probe, [c] {
            fake(k_gp0_ptr, 0, c.answer);
            args(c.mode);
        });
        EXPECT_EQ(v0(o), c.type);
        std::vector<Write> expected = {{k_gp1, 0x10000007u}};
        if (c.type == 2) expected.push_back({k_gp1, 0x09000001u});
        EXPECT_EQ(o.writes, expected);
        if (c.gp0) {
            EXPECT_EQ(word(o.run, k_fake) & 0xFFFFF000u, 0xE1001000u) << "the draw mode word, GPUSTAT's bits";
        }
    }
}

TEST_F(GpuReset, ByteFillAndExecutorInstall) {
    Outcome o = both_ways(k_byte_fill, [] { args(k_buf, 0x1FF, 0); });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
    EXPECT_EQ(word(o.run, k_buf), 0u);
    o = both_ways(k_byte_fill, [] { args(k_buf, 0x1FF, 3); });
    EXPECT_EQ(word(o.run, k_buf), 0x00FFFFFFu);
    EXPECT_EQ(o.run.cpu.gpr[4], k_buf + 3);
    o = both_ways(k_install, nullptr);
    EXPECT_EQ(o.installed.at(2), k_exec);
}

// ---- VRAM transfers and fill ----

void rect(u32 at, i16 x, i16 y, i16 w, i16 h) {
    psx_write_half(at, static_cast<u16>(x));
    psx_write_half(at + 2, static_cast<u16>(y));
    psx_write_half(at + 4, static_cast<u16>(w));
    psx_write_half(at + 6, static_cast<u16>(h));
}

TEST_F(GpuVram, LoadSplitsIntoWordsAndBlocks) {
    struct Case {
        i16 w, h;
        u32 pio, blocks;
    };
    for (const Case c : {Case{3, 1, 2, 0}, Case{31, 1, 0, 1}, Case{32, 1, 0, 1}, Case{33, 1, 1, 1}}) {
        SCOPED_TRACE(c.w);
        const Outcome o = both_ways(k_load, [c] {
            rect(k_buf, 0, 0, c.w, c.h);
            args(k_buf, k_buf + 0x100);
        });
        EXPECT_EQ(v0(o), 0u);
        const std::vector<Write> gp0 = only(o.writes, k_gp0);
        ASSERT_EQ(gp0.size(), 4u + c.pio);
        EXPECT_EQ(gp0[0].second, 0x01000000u);
        EXPECT_EQ(gp0[1].second, 0xA0000000u);
        EXPECT_EQ(gp0[3].second, (static_cast<u32>(c.h) << 16) | static_cast<u16>(c.w));
        if (c.blocks) {
            EXPECT_EQ(only(o.writes, k_bcr2), (std::vector<Write>{{k_bcr2, 0x00010010u}}));
            EXPECT_EQ(only(o.writes, k_madr2), (std::vector<Write>{{k_madr2, k_buf + 0x100 + 4 * c.pio}}));
            EXPECT_EQ(only(o.writes, k_chcr2), (std::vector<Write>{{k_chcr2, 0x01000201u}}));
        } else {
            EXPECT_TRUE(only(o.writes, k_chcr2).empty());
        }
    }
}

TEST_F(GpuVram, ClampsAndEmptyRectangles) {
    // The transfer allows the limit itself; the fill stops one below.
    Outcome o = both_ways(k_load, [] {
        rect(k_buf, 0, 0, 2000, 1);
        args(k_buf, k_buf + 0x100);
    });
    EXPECT_EQ(word(o.run, k_buf + 4), 0x00010400u);
    o = both_ways(k_fill, [] {
        rect(k_buf, 0, 0, 1024, 600);
        args(k_buf, 0);
    });
    EXPECT_EQ(word(o.run, k_buf + 4), (511u << 16) | 1023u);
    // Width 0 (or negative): -1, the clamped size written back, no port touched.
    for (const i16 w : {i16{0}, i16{-5}}) {
        o = both_ways(k_load, [w] {
            rect(k_buf, 0, 0, w, 4);
            args(k_buf, k_buf + 0x100);
        });
        EXPECT_EQ(v0(o), 0xFFFFFFFFu);
        EXPECT_TRUE(o.writes.empty());
        EXPECT_EQ(word(o.run, k_buf + 4), 4u << 16);
    }
    o = both_ways(k_store, [] {
        rect(k_buf, 0, 0, 4, -1);
        args(k_buf, k_buf + 0x100);
    });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
    EXPECT_TRUE(o.writes.empty());
}

TEST_F(GpuVram, FillPaths) {
    // x 64, w 128: the fill command, no information asked.
    Outcome o = both_ways(k_fill, [] {
        rect(k_buf, 64, 8, 128, 16);
        args(k_buf, 0x80123456u);
    });
    EXPECT_EQ(v0(o), 0u);
    EXPECT_EQ(word(o.run, k_packets), 0x05FFFFFFu);
    EXPECT_EQ(word(o.run, k_packets + 12), 0x02123456u);
    EXPECT_NE(word(o.run, k_packets + 8) & 0x400u, 0u) << "bit 31 allows drawing to the display";
    EXPECT_EQ(word(o.run, k_packets + 16), (8u << 16) | 64u);
    EXPECT_EQ(only(o.writes, k_gp1), (std::vector<Write>{{k_gp1, 0x04000002u}}));
    EXPECT_EQ(only(o.writes, k_madr2), (std::vector<Write>{{k_madr2, k_packets}}));
    // x 65: a drawn rectangle, then E3-E5 put back from information 3, 4 and 5.
    o = both_ways(k_fill, [] {
        rect(k_buf, 65, 8, 128, 16);
        args(k_buf, 0x00123456u);
    });
    EXPECT_EQ(word(o.run, k_packets), 0x080C4E94u);
    EXPECT_EQ(word(o.run, k_packets + 24), 0x60123456u);
    EXPECT_EQ(word(o.run, k_packets + 0x28), 0x03FFFFFFu);
    EXPECT_EQ(word(o.run, k_packets + 0x2C) >> 24, 0xE3u);
    EXPECT_EQ(word(o.run, k_packets + 0x30) >> 24, 0xE4u);
    EXPECT_EQ(word(o.run, k_packets + 0x34) >> 24, 0xE5u);
    const std::vector<Write> gp1 = only(o.writes, k_gp1);
    ASSERT_EQ(gp1.size(), 4u);
    EXPECT_EQ(gp1[0].second, 0x10000003u);
    EXPECT_EQ(gp1[2].second, 0x10000005u);
}

// Runs the DMA the routine started to its end.
void finish_dma() {
    for (int i = 0; i < 64 && (psx_read_word(0x1F8010A8u) & 0x01000000u); ++i) dma_advance(100000);
}

TEST_F(GpuVram, LoadedRectangleStoresBackTheSame) {
    // 40 x 3 pixels: 60 words, 12 by the CPU and 3 blocks by DMA, each way.
    fresh(start(nullptr));
    rect(k_buf, 100, 50, 40, 3);
    for (u32 i = 0; i < 60; ++i) psx_write_word(k_buf + 0x100 + 4 * i, 0x12340000u + 0x10001u * i);
    u32 loads = 0;
    cpu.gpr[4] = k_buf;
    cpu.gpr[5] = k_buf + 0x100;
    advance(true, k_load, k_return, loads);
    ASSERT_EQ(cpu.gpr[2], 0u);
    finish_dma();
    EXPECT_EQ(gpu_vram_peek(100, 50), 0x0000u);
    EXPECT_EQ(gpu_vram_peek(101, 50), 0x1234u);
    EXPECT_EQ(gpu_vram_peek(139, 52), static_cast<u16>(0x1234u + 59));
    cpu.gpr[4] = k_buf;
    cpu.gpr[5] = k_buf + 0x400;
    cpu.gpr[31] = k_return;
    advance(false, k_store, k_return, loads);
    ASSERT_EQ(cpu.gpr[2], 0u);
    finish_dma();
    for (u32 i = 0; i < 60; ++i) EXPECT_EQ(psx_read_word(k_buf + 0x400 + 4 * i), 0x12340000u + 0x10001u * i) << i;
}

TEST_F(GpuVram, BothFillPathsLeaveTheSameVram) {
    auto filled = [this](i16 x, i16 w, u32 colour) {
        fresh(start(nullptr));
        psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x800u);
        rect(k_buf, x, 20, w, 8);
        u32 loads = 0;
        cpu.gpr[4] = k_buf;
        cpu.gpr[5] = colour;
        advance(true, k_fill, k_return, loads);
        finish_dma();
        std::vector<u16> out;
        for (u32 y = 16; y < 32; ++y)
            for (u32 px = 0; px < 256; ++px) out.push_back(gpu_vram_peek(px, y));
        return out;
    };
    // 64 + 128 by the fill command; 64 + 128 split as 64 + 63 + 65 by the drawn path gives
    // the same pixels as one drawn rectangle of the same place.
    const std::vector<u16> by_fill = filled(64, 128, 0x8000F800u);
    fresh(start(nullptr));
    std::vector<u16> drawn;
    {
        rect(k_buf, 65, 20, 127, 8);
        rect(k_buf + 8, 64, 20, 1, 8);
        u32 loads = 0;
        for (u32 r : {k_buf, k_buf + 8}) {
            cpu.gpr[4] = r;
            cpu.gpr[5] = 0x8000F800u;
            cpu.gpr[31] = k_return;
            advance(true, k_fill, k_return, loads);
            finish_dma();
        }
        for (u32 y = 16; y < 32; ++y)
            for (u32 px = 0; px < 256; ++px) drawn.push_back(gpu_vram_peek(px, y));
    }
    EXPECT_EQ(by_fill, drawn);
    EXPECT_NE(gpu_vram_peek(64, 20), 0u) << "something was filled";
    EXPECT_EQ(gpu_vram_peek(63, 20), 0u);
    EXPECT_EQ(gpu_vram_peek(192, 20), 0u);
}

// ---- VRAM rectangle check and requests ----

TEST_F(GpuVram, RectangleCheckReportsAtLevelOne) {
    struct Case {
        u8 level;
        i16 x, y, w, h;
        bool printed;
    };
    for (const Case c : {Case{0, -5, 0, 0, 0, false}, Case{3, -5, 0, 0, 0, false}, Case{1, 1000, 0, 24, 8, false},
                         Case{1, 1001, 0, 24, 8, true}, Case{1, 0, 0, 8, 0, true}, Case{1, 0, 0, 8, 8, false},
                         Case{2, 0, 0, 8, 8, true}}) {
        SCOPED_TRACE(testing::Message() << int(c.level) << " " << c.x << " " << c.h);
        const Outcome o = both_ways(k_rect_check, [c] {
            psx_write_byte(k_debug_level, c.level);
            rect(k_buf, c.x, c.y, c.w, c.h);
            args(0x80016100u, k_buf);
        });
        EXPECT_EQ(!o.printed.empty(), c.printed) << o.printed;
        if (c.printed) { EXPECT_NE(o.printed.find("VRAM fill"), std::string::npos); }
    }
}

TEST_F(GpuVram, RequestsGoToTheEnqueue) {
    // The enqueue of the driver table stood in: what each request hands it.
    std::vector<std::vector<u32>> handed;
    stand_in(k_enqueue, [&handed](CPUState& c) {
        handed.push_back({c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7]});
        c.gpr[2] = 7;
    });
    Outcome o = both_ways(k_fill_request, [&handed] {
        handed.clear();
        rect(k_buf, 0, 0, 8, 8);
        args(k_buf, 0x1FF, 0x80, 0x100);
    });
    EXPECT_EQ(v0(o), 7u);
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back(), (std::vector<u32>{k_fill, k_buf, 8, 0x000080FFu}));
    o = both_ways(k_image_request, [&handed] {
        handed.clear();
        args(k_buf, 0x80120000u);
    });
    EXPECT_EQ(handed.back(), (std::vector<u32>{k_load, k_buf, 8, 0x80120000u}));
    o = both_ways(k_copy_request, [&handed] {
        handed.clear();
        rect(k_buf, 16, 32, 64, 48);
        args(k_buf, 0xFFFFFFFFu, 100);
    });
    EXPECT_EQ(handed.back(), (std::vector<u32>{k_start_list, 0x8002F630u, 0x14, 0}));
    EXPECT_EQ(word(o.run, 0x8002F638u), (32u << 16) | 16u);
    EXPECT_EQ(word(o.run, 0x8002F63Cu), (100u << 16) | 0xFFFFu);
    EXPECT_EQ(word(o.run, 0x8002F640u), (48u << 16) | 64u);
    o = both_ways(k_copy_request, [&handed] {
        handed.clear();
        rect(k_buf, 16, 32, 0, 48);
        args(k_buf, 5, 6);
    });
    EXPECT_EQ(v0(o), 0xFFFFFFFFu);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(word(o.run, 0x8002F638u), 0u);
}

}  // namespace

}  // namespace game_gpu_driver_test
