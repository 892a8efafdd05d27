// Worker threads of the software rasterizer. The emulation thread queues drawing commands in
// order; every thread, the emulation thread included, runs every command on the surface rows
// it owns. Each row has one owner that sees the commands in queue order, so the picture is the
// same whatever the number of threads.
#pragma once

#include <cstddef>

#include "psx_types.h"

// Rows are dealt out in bands of 8 rows; band b belongs to thread owner[b % 64] (thread 0 is
// the caller). One thread (count 1, no table) owns every row.
constexpr int kSwBandShift = 3;
constexpr int kSwBandCycle = 64;
struct SwRowSplit {
    int index;
    int count;
    const u8* owner;
};

inline bool sw_owns_row(SwRowSplit sp, int y) {
    return sp.count <= 1 || sp.owner[(y >> kSwBandShift) & (kSwBandCycle - 1)] == sp.index;
}

// Calls f(y) for the rows y0 .. y1 (y0 >= 0) that belong to the split.
template <class F>
inline void sw_for_rows(int y0, int y1, SwRowSplit sp, F&& f) {
    if (sp.count <= 1) {
        for (int y = y0; y <= y1; ++y) f(y);
        return;
    }
    for (int band = y0 >> kSwBandShift; band <= y1 >> kSwBandShift; ++band) {
        if (sp.owner[band & (kSwBandCycle - 1)] != sp.index) continue;
        const int lo = band << kSwBandShift, hi = lo + (1 << kSwBandShift) - 1;
        for (int y = lo < y0 ? y0 : lo; y <= (hi < y1 ? hi : y1); ++y) f(y);
    }
}

constexpr size_t kSwPoolSlotBytes = 320;
using SwPoolRun = void (*)(const void* cmd, SwRowSplit split);

// Threads drawing the queued commands, the caller included: 1 to 8. Changing the count waits
// for the queue to drain and stops the workers; they start again with the next command.
void sw_pool_set_threads(int n);
int sw_pool_threads();
// The rows of thread `index` (0 the caller). The caller also draws VRAM itself and prepares
// every command, so it takes fewer rows, none from 8 threads on.
SwRowSplit sw_pool_split(int index);
// The slot for the next command (waits while the queue is full), then its publication: the
// workers run `run` on it from then on. Returns the command's number, counted from 1.
void* sw_pool_slot();
u64 sw_pool_publish(SwPoolRun run);
// True when every worker has finished command `seq`; waits for that.
bool sw_pool_finished(u64 seq);
void sw_pool_wait(u64 seq);
// Waits until every queued command is finished.
void sw_pool_join();
