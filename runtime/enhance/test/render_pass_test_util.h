// A renderer half for render passes run on the machine alone (tests and the benchmark): every
// begin and end is accepted, nothing is drawn, no write leaks.
#pragma once

#include "runtime/enhance/render_pass.h"

inline const RenderPassRenderer k_render_pass_quiet_renderer = {
    {[]() -> u32 { return 0; }, []() -> u32 { return 0; }, []() -> u32 { return 0; }, []() -> u32 { return 0; }},
    [](int, int, int, int, int, int, int) { return 1; },
    [](int, int, int, int, int) { return 1; },
    [](int, int, int, int) { return 1; },
    [](int, int, int, int, int) { return 1; },
    [](u32, int) {},
    [](int) { return 1; },
    [](int, int) { return 1; },
    [](RenderPassGlAbort* out) { *out = RenderPassGlAbort{}; },
    []() -> u32 { return 0; },
    []() { return 1; },
    [](u64) { return 0; },
    []() {},
    nullptr,
};
