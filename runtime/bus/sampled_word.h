// A word the emulation thread writes and a sampler on another thread reads: every load and store
// is a relaxed atomic one (plain moves on x86-64), so a sample may be stale but is never a race.
#pragma once

#include <atomic>

#include "psx_types.h"

struct PsxSampledWord {
    constexpr PsxSampledWord(u32 v = 0) : word(v) {}
    PsxSampledWord(const PsxSampledWord&) = delete;
    PsxSampledWord& operator=(const PsxSampledWord&) = delete;
    operator u32() const { return word.load(std::memory_order_relaxed); }
    PsxSampledWord& operator=(u32 v) {
        word.store(v, std::memory_order_relaxed);
        return *this;
    }
    std::atomic<u32> word;
};
