/*
 * The caller and the extra threads draw job indices from one atomic counter until it reaches the
 * count; a job that throws is counted and its thread goes on with the next index.
 */
#include "runtime/texpack/texture_preload.h"

#include <atomic>
#include <thread>
#include <vector>

namespace psx_texpreload {

u64 run(u64 count, u32 threads, const std::function<void(u64)>& job) {
    u32 t = threads ? threads : 1;
    const u32 hardware = std::thread::hardware_concurrency();
    if (hardware && t > hardware) t = hardware;
    // When the hardware count is unknown (0), the caller works alone.
    if (!hardware) t = 1;
    std::atomic<u64> next{0};
    std::atomic<u64> errors{0};
    const auto loop = [&] {
        for (;;) {
            const u64 i = next.fetch_add(1);
            if (i >= count) return;
            try {
                job(i);
            } catch (...) {
                errors.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> extra;
    try {
        for (u64 i = 1; i < t && i < count; ++i) extra.emplace_back(loop);
    } catch (...) {
        // Out of threads: the ones already running share the work.
    }
    loop();
    // The threads use this call's locals by reference, so they must end before it returns.
    for (std::thread& thread : extra) thread.join();
    return errors.load();
}

}  // namespace psx_texpreload
