// The formatted print and the string routines timed generated against interpreted: a pass of
// prints over every conversion with flags, widths and precisions, and of string lengths,
// compares, copies and appends, the two ways checked to write the same text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/format_print_fixture.h"
#include "tools/bench/bench_game.h"

namespace {

using namespace print_fixture;

struct Call {
    u32 entry;
    std::string format;  // for the print; else the two strings' texts
    std::vector<Arg> args;
};

std::vector<Call> mix() {
    const u32 length = 0x8001C4F8u, compare = 0x8001C538u, copy = 0x8001C5B8u, append = 0x8001C438u;
    std::vector<Call> calls = {
        {k_print, "frame %5d of %-5u: %08x %#o", {static_cast<u32>(-1234), 99u, 0xCAFEu, 8u}},
        {k_print, "%s = %+d (%.3s) %c", {"position.x", 4096u, "abcdef", 0x51u}},
        {k_print, "%p %X %hd %ld %%", {0x801FFF00u, 0xBEEFu, 0x18000u, 7u}},
        {k_print, "%*d|%-*s|%.*d", {6u, 42u, 8u, "left", 5u, 17u}},
        {k_print, "%#s and %#.2s", {std::string("\x04room"), std::string("\x04door")}},
        {k_print, "no conversions in this one at all, only text to copy", {}},
    };
    for (const char* s : {"", "a", "SLUS_900.00", "the longest string of the lot, for the loops"}) {
        calls.push_back({length, s, {}});
        calls.push_back({compare, s, {"SLUS_900.01"}});
        calls.push_back({copy, s, {}});
        calls.push_back({append, s, {"-tail"}});
    }
    return calls;
}

// Each call's own inputs, placed once: its format or strings from `base`, its buffer at
// base + 0x800, its argument words above its own sp.
struct Placed {
    u32 entry, base, sp;
    std::string first;  // the string that an append extends, put back before each call
};

const bench_game::Case k_case("format_print", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    b.stand_in(k_move, print_fixture::move);
    b.stand_in(k_search, print_fixture::search);
    b.fresh(nullptr);
    const std::vector<Call> calls = mix();
    std::vector<Placed> placed;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const u32 base = 0x80110000u + 0x1000u * static_cast<u32>(i), sp = 0x801F0000u - 0x1000u * static_cast<u32>(i);
        put(base, c.format);
        u32 strings = base + 0x100;
        for (size_t j = 0; j < c.args.size(); ++j) {
            u32 w = c.args[j].word;
            if (c.args[j].is_text) {
                w = strings;
                put(strings, c.args[j].text);
                strings += 0x100;
            }
            psx_write_word(sp + 8 + 4 * static_cast<u32>(j), w);
        }
        placed.push_back({c.entry, base, sp, c.format});
    }
    u8* ram = memory_get_ram_ptr();
    std::vector<u32> v0[2];
    u64 cycles[2] = {0, 0};
    auto pass = [&](bool generated) {
        cycles[generated] = 0;
        v0[generated].clear();
        for (const Placed& p : placed) {
            const bool print = p.entry == k_print;
            if (!print) std::memcpy(ram + (p.base & 0x1FFFFFu), p.first.c_str(), p.first.size() + 1);
            b.cpu.gpr[4] = print ? p.base + 0x800 : p.base;
            b.cpu.gpr[5] = print ? p.base : p.base + 0x100;
            b.cpu.gpr[29] = p.sp;
            b.cpu.gpr[31] = bench_game::Bench::k_return;
            cycles[generated] += b.call(generated, p.entry);
            v0[generated].push_back(b.cpu.gpr[2]);
        }
    };
    // What a pass left: each call's buffer (or its first string).
    std::vector<std::string> results[2];
    auto outcome = [&](bool generated) {
        pass(generated);
        for (const Placed& p : placed) {
            const u32 at = p.entry == k_print ? p.base + 0x800 : p.base;
            results[generated].emplace_back(reinterpret_cast<const char*>(ram + (at & 0x1FFFFFu)), 96);
        }
    };
    outcome(false);
    outcome(true);
    const int repeats = quick ? 1 : 20;
    const int runs = quick ? 1 : 7;
    const double interpreted = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(false);
    });
    const double generated = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(true);
    });
    if (results[0] != results[1] || v0[0] != v0[1] || cycles[0] == 0) {
        std::fprintf(stderr, "halcyne: bench_game format_print: the generated and interpreted results differ\n");
        return 1;
    }
    // Guest time of the generated runs against the console's clock, and against the interpreter.
    const double guest_seconds = static_cast<double>(cycles[1]) * repeats / bench_game::k_cpu_hz;
    std::printf("%zu calls a pass, %llu guest cycles; generated %.3f ms, interpreted %.3f ms (%d passes)\n",
                calls.size(), static_cast<unsigned long long>(cycles[1]), generated * 1e3, interpreted * 1e3, repeats);
    bench::last_line("bench_game_format_print", guest_seconds / generated, "x console", "interpreter",
                     interpreted / generated);
    return 0;
});

}  // namespace
