// The host sampling profiler is not built: it reports no support and never holds a sample, so
// the host_profile command always answers with empty lists.
#include "runtime/debug/host_span_ring.h"

void host_sampler_start() {}
int host_sampler_supported() { return 0; }
u64 host_sampler_seq() { return 0; }
const void* host_sampler_image_base() { return nullptr; }
int host_sampler_get(u64 seq, HostSample* out) {
    const u64 total = host_sampler_seq();
    if (seq >= total || total - seq > k_host_sampler_cap || !out) return 0;
    return 0;
}
