// The phase sampler: a host thread that wakes every millisecond and counts which execution phase
// the emulation thread is in, per second, and which native or generated-code address was running.
// Its counters are relaxed atomics: readings are statistical, never exact.
#pragma once

#include "psx_types.h"

// The thread's body (it runs for the life of the process).
[[noreturn]] void phase_sampler_main();
// Starts the thread "psx-dbg-phase" once per process; later calls do nothing.
void phase_sampler_start_once();
// One sample, as the thread takes it.
void phase_sampler_sample();

// What the sampler reads; an absent slot reads the running program's own value.
struct PhaseSamplerSources {
    u64 (*now_ms)();        // the host's millisecond tick
    int (*phase)();         // 1 interpreter, 2 native shard code, 3 generated code, 4 GPU work
    int (*in_exception)();  // non-zero while the guest is inside an exception
    u32 (*native_block)();  // the running native block's guest address, 0 when none
    u32 (*static_fn)();     // the guest function last entered, 0 when none
};
// Installs test sources and zeroes every counter; while they are installed the thread takes no
// samples of its own. Null puts the program's sources back.
void phase_sampler_set_sources_for_tests(const PhaseSamplerSources* sources);
