// Device scheduling seen from the guest: a program polls every device's status in a tight loop
// while counters, DMA, the drive and the serial port raise their events. Every register read is
// recorded with its cycle, once with the root counters stepped at every device step (as before
// their lazy count) and once as the machine runs them; the two traces, the cycles and the device
// state at the end must be the same. A second program spends most of its time with nothing but
// the counters, the vertical blank and a delayed DMA completion timed: its trace with every
// device stepped through the service loop must equal the one with quiet spans stepped at once.
// Both programs also run once with the old scheduling throughout (every device asked at every
// service and deadline) and once with the merged need: the traces must be the same. Last, a pad
// driver's serial waits read the root counter, the port and the interrupt lines where the
// devices lag short of their nearest need: the same reads as with a service before each.
#include <string_view>
#include <vector>

#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

enum { R_LOOPS, R_IRQ_SEEN, R_OTC_DONE, R_CD_ANSWERS, R_SIO_BYTES };

struct Read {
    u64 cycle;
    u32 address, value, width;
    bool operator==(const Read&) const = default;
};

std::vector<Read>* s_trace = nullptr;
// Reads of the root counters and of serial port 0 answered with the devices behind guest time.
u64 s_lagged_counter_reads = 0, s_lagged_port_reads = 0;

void record_read(u32 address, u32 value, u32 width) {
    if (!s_trace) return;
    s_trace->push_back({psx_get_cycle_count(), address, value, width});
    if (psx_devices_synced_cycle() < psx_get_cycle_count()) {
        s_lagged_counter_reads += address - 0x1F801100u < 0x30u;
        s_lagged_port_reads += address - 0x1F801040u < 0x10u;
    }
}

void poll_trace_expect_same_reads(const std::vector<Read>& before, const std::vector<Read>& now) {
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 0; i < now.size(); ++i) {
        const Read &a = before[i], &b = now[i];
        ASSERT_TRUE(a == b) << "read " << i << " of 0x" << std::hex << a.address << ": cycle " << std::dec << a.cycle
                            << " value 0x" << std::hex << a.value << " before, 0x" << b.address << " cycle "
                            << std::dec << b.cycle << " value 0x" << std::hex << b.value << " now";
    }
}

struct TracedRun {
    std::vector<Read> reads;
    u64 cycles = 0;
    u32 results[5] = {};
    u8 timers[TIMERS_SNAPSHOT_BYTES] = {};
};

class PollTraceGuest : public GuestMachine {
protected:
    void TearDown() override {
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_trace = nullptr;
        timers_set_lazy_for_tests(true);
        psx_cycles_set_quiet_spans_for_tests(true);
        psx_cycles_set_need_cache_for_tests(true);
        psx_set_midframe_audio_pump(nullptr);
        GuestMachine::TearDown();
    }

    TracedRun run_traced(bool lazy) {
        TracedRun r;
        timers_set_lazy_for_tests(lazy);
        s_trace = &r.reads;
        g_psx_debug_hooks.trace_mmio_read = record_read;
        EXPECT_EQ(run_program(HALCYNE_GUEST_DEV_POLL_TRACE_EXE), 0u);
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_trace = nullptr;
        r.cycles = psx_get_cycle_count();
        for (u32 i = 0; i < 5; ++i) r.results[i] = result(i);
        timers_snapshot_write(r.timers);
        return r;
    }
};

TEST_F(PollTraceGuest, LazyCountersReadTheSameAtTheSameCycles) {
    const TracedRun before = run_traced(false);
    TearDown();
    SetUp();
    const TracedRun now = run_traced(true);

    // The program saw the events it is meant to: every counter line, DMA, the drive's answers.
    EXPECT_EQ(before.results[R_LOOPS], 4000u);
    EXPECT_EQ(before.results[R_IRQ_SEEN] & 0x78u, 0x78u) << std::hex << before.results[R_IRQ_SEEN];
    EXPECT_GT(before.results[R_OTC_DONE], 10u);
    EXPECT_GT(before.results[R_CD_ANSWERS], 0u);
    EXPECT_GT(before.reads.size(), 40000u);


    EXPECT_EQ(now.cycles, before.cycles);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(now.results[i], before.results[i]) << i;
    EXPECT_EQ(std::vector<u8>(now.timers, now.timers + TIMERS_SNAPSHOT_BYTES),
              std::vector<u8>(before.timers, before.timers + TIMERS_SNAPSHOT_BYTES));
    poll_trace_expect_same_reads(before.reads, now.reads);
}

std::vector<u64>* s_pumps = nullptr;

void record_pump() {
    if (s_pumps) s_pumps->push_back(psx_get_cycle_count());
}

struct QuietRun {
    std::vector<u64> pumps;  // cycles of the mid-frame audio pump's calls
    std::vector<Read> reads;
    u64 cycles = 0, quiet_spans = 0;
    u32 results[5] = {}, since_vblank = 0, irq_lines = 0;
    std::vector<u8> timers, dma, cdrom;
};

// Two runs of one program that read, ended and left the devices alike.
void expect_same_quiet_run(const QuietRun& before, const QuietRun& now) {
    EXPECT_EQ(now.cycles, before.cycles);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(now.results[i], before.results[i]) << i;
    EXPECT_EQ(now.since_vblank, before.since_vblank);
    EXPECT_EQ(now.irq_lines, before.irq_lines);
    EXPECT_EQ(now.timers, before.timers);
    EXPECT_EQ(now.dma, before.dma);
    EXPECT_EQ(now.cdrom, before.cdrom);
    poll_trace_expect_same_reads(before.reads, now.reads);
}

class PollQuietGuest : public PollTraceGuest {
protected:
    QuietRun run_quiet(bool quiet, const char* exe = HALCYNE_GUEST_DEV_POLL_QUIET_EXE) {
        QuietRun r;
        psx_cycles_set_quiet_spans_for_tests(quiet);
        s_trace = &r.reads;
        g_psx_debug_hooks.trace_mmio_read = record_read;
        const u64 spans0 = psx_cycles_quiet_spans();
        s_pumps = &r.pumps;
        psx_set_midframe_audio_pump(record_pump);
        EXPECT_EQ(run_program(exe), 0u);
        psx_set_midframe_audio_pump(nullptr);
        s_pumps = nullptr;
        r.quiet_spans = psx_cycles_quiet_spans() - spans0;
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_trace = nullptr;
        r.cycles = psx_get_cycle_count();
        for (u32 i = 0; i < 5; ++i) r.results[i] = result(i);
        // Quiet devices are left behind by timeless reads: the state is looked at as a register
        // access would find it.
        psx_devices_mmio_sync();
        r.since_vblank = interrupts_get_cycles_since_vblank();
        r.irq_lines = i_stat;
        r.timers.resize(TIMERS_SNAPSHOT_BYTES);
        timers_snapshot_write(r.timers.data());
        r.dma.resize(dma_snapshot_bytes());
        dma_snapshot_write(r.dma.data());
        r.cdrom.resize(cdrom_snapshot_bytes());
        cdrom_snapshot_write(r.cdrom.data());
        return r;
    }
};

TEST_F(PollQuietGuest, QuietSpansReadTheSameAtTheSameCycles) {
    const QuietRun before = run_quiet(false);
    TearDown();
    SetUp();
    const QuietRun now = run_quiet(true);

    // Every kind of event came and went (the drive's answers are taken from its flags before its
    // line is raised), and most services found the machine quiet.
    enum { R_LOOPS, R_IRQ_SEEN, R_GPU_DMA, R_CD_ANSWERS, R_VBLANKS };
    EXPECT_EQ(before.results[R_LOOPS], 12000u);
    EXPECT_EQ(before.results[R_IRQ_SEEN] & 0x59u, 0x59u) << std::hex << before.results[R_IRQ_SEEN];
    EXPECT_GT(before.results[R_GPU_DMA], 10u);
    EXPECT_GT(before.results[R_CD_ANSWERS], 4u);
    EXPECT_GT(before.results[R_VBLANKS], 1u);
    EXPECT_EQ(before.quiet_spans, 0u);
    EXPECT_GT(now.quiet_spans, now.reads.size() / 4) << now.reads.size();

    EXPECT_GT(before.pumps.size(), 100u);
    EXPECT_EQ(now.pumps, before.pumps);
    expect_same_quiet_run(before, now);
}

// The old scheduling (every counter counted at every step, every service and deadline asking
// every device, no quiet span) against the merged need with everything the machine does now, on
// three programs: the busy one (the drive and the serial port timed most of the time), the quiet
// one (every status polled between the counters' events) and one that reads nothing but the
// interrupt lines and the GPU status for whole frames while every counter, the vertical blank
// and delayed completions come due (the needs are kept across many services).
TEST_F(PollQuietGuest, MergedNeedReadsTheSameAsAskingEveryDevice) {
    for (const char* exe :
         {HALCYNE_GUEST_DEV_POLL_TRACE_EXE, HALCYNE_GUEST_DEV_POLL_QUIET_EXE, HALCYNE_GUEST_DEV_POLL_TIMELESS_EXE}) {
        SCOPED_TRACE(exe);
        timers_set_lazy_for_tests(false);
        psx_cycles_set_need_cache_for_tests(false);
        const QuietRun before = run_quiet(false, exe);
        TearDown();
        SetUp();
        const QuietRun now = run_quiet(true, exe);
        TearDown();
        SetUp();

        EXPECT_GT(before.reads.size(), 40000u);
        if (std::string_view(exe) == HALCYNE_GUEST_DEV_POLL_TIMELESS_EXE) {
            // Whole frames of timeless reads, every counter line, the blank and the completions.
            enum { R_POLLS, R_IRQ_SEEN, R_VBLANKS, R_TIMER_IRQS, R_DMA_DONE };
            EXPECT_EQ(before.results[R_VBLANKS], 3u);
            EXPECT_EQ(before.results[R_IRQ_SEEN] & 0x79u, 0x79u) << std::hex << before.results[R_IRQ_SEEN];
            EXPECT_GT(before.results[R_TIMER_IRQS], 20u);
            EXPECT_GT(before.results[R_DMA_DONE], 10u);
            EXPECT_GT(before.pumps.size(), 1000u);
        }
        EXPECT_EQ(now.pumps, before.pumps);
        expect_same_quiet_run(before, now);
    }
}

// The pad driver's serial waits on two analog pads, with the reads of the counters, the port and
// the interrupt lines answered where the devices lag short of their nearest need (the register
// fast paths on: the idle skip known to be off) against the same program with every device
// stepped through the service loop before every read.
TEST_F(PollQuietGuest, SpanReadsOfCounterAndPortReadTheSameAsAfterAService) {
    const int idle_skip = g_idle_skip_enabled;
    g_idle_skip_enabled = 0;
    auto run = [this](bool spans, u64* lagged_counter, u64* lagged_port) {
        for (u32 port = 0; port < 2; ++port) {
            sio_set_pad_connected(port, 1);
            sio_set_pad_analog(port, 1, 0x11, 0x22, 0x33, 0x44);
        }
        s_lagged_counter_reads = s_lagged_port_reads = 0;
        const QuietRun r = run_quiet(spans, HALCYNE_GUEST_DEV_PAD_WAIT_EXE);
        *lagged_counter = s_lagged_counter_reads;
        *lagged_port = s_lagged_port_reads;
        for (u32 port = 0; port < 2; ++port) sio_set_pad_connected(port, 0);
        return r;
    };
    u64 counter_before = 0, port_before = 0, counter_now = 0, port_now = 0;
    const QuietRun before = run(false, &counter_before, &port_before);
    TearDown();
    SetUp();
    g_idle_skip_enabled = 0;
    const QuietRun now = run(true, &counter_now, &port_now);
    g_idle_skip_enabled = idle_skip;

    // Every byte but each frame's last acknowledged, counter 2's interrupts inside the waits.
    enum { R_FRAMES, R_ACKS, R_TIMEOUTS, R_RX_SUM, R_T2_IRQS, R_POLLS };
    EXPECT_EQ(before.results[R_FRAMES], 24u);
    EXPECT_EQ(before.results[R_ACKS], 24u * 2 * 8);
    EXPECT_EQ(before.results[R_TIMEOUTS], 24u * 2);
    EXPECT_GT(before.results[R_T2_IRQS], 20u);
    EXPECT_GT(before.reads.size(), 20000u);
    EXPECT_EQ(counter_before + port_before, 0u);
    u64 counter_reads = 0, port_reads = 0;
    for (const Read& r : before.reads) {
        counter_reads += r.address - 0x1F801100u < 0x30u;
        port_reads += r.address - 0x1F801040u < 0x10u;
    }
    EXPECT_GT(counter_reads, 5000u);
    EXPECT_GT(counter_now, counter_reads * 3 / 4) << "most counter reads answered ahead of the devices";
    EXPECT_GT(port_now, port_reads * 3 / 4) << "most port reads answered ahead of the devices";

    expect_same_quiet_run(before, now);
}

}  // namespace
