// The start-up and the interrupt service: the start-up to main's return (its clear of the
// zero-initialised data), then dispatches of two pending interrupts with callbacks, a
// registration and its removal, and an interrupts off/on pair, generated against interpreted.
#include <cstdio>
#include <vector>

#include "tools/bench/bench_game.h"

namespace {

constexpr u32 k_start = 0x8001F844u, k_main_return = 0x8001F8E8u;
constexpr u32 k_dispatch = 0x8001E50Cu, k_set = 0x8001E318u, k_off = 0x8001C7F8u, k_on = 0x8001C5A8u;
constexpr u32 k_record = 0x8002F850u, k_handler = 0x80090000u;

const bench_game::Case k_case("interrupt_service", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    for (const u32 a : {0x800381B8u, 0x800386F8u, 0x800280E8u, 0x80017398u, 0x80023B40u, 0x80023B50u, k_handler})
        b.stand_in(a, [](CPUState&) {});
    // Runs once for the whole case: each pass starts from the memory the one before it left, and
    // the interpreted passes go first.
    b.fresh(nullptr);
    // Indexed by the `generated` flag: 0 holds the interpreted run, 1 the generated one.
    std::vector<u32> results[2];
    u64 cycles[2] = {0, 0};
    auto regs = [&] {
        b.cpu.gpr[29] = 0x801FFF00u;
        b.cpu.gpr[31] = bench_game::Bench::k_return;
        b.cpu.cop0[12] = 0;  // interrupts off at each call: the pending lines are the dispatcher's
    };
    auto pass = [&](bool generated) {
        // Emptied at each pass, so only the last pass of each way is compared: 18 values, the
        // stack pointer after start-up, two for each of eight rounds and a final word.
        std::vector<u32>& out = results[generated];
        out.clear();
        u64 c = 0;
        regs();
        c += b.call(generated, k_start, k_main_return);
        out.push_back(b.cpu.gpr[29]);
        // A started service with callbacks for interrupts 0 and 2.
        psx_write_half(k_record, 1);
        // The callback of interrupt n sits at k_record + 4 + 4n, so interrupt 2's is at + 12; the
        // mask 0x0005 below has bits 0 and 2 set.
        psx_write_word(k_record + 4, k_handler);
        psx_write_word(k_record + 12, k_handler);
        psx_write_half(k_record + 0x30, 0x0005);
        for (int i = 0; i < 8; ++i) {
            // Raised again every round, so a dispatch never depends on what the previous one left
            // in i_stat.
            i_stat = 0x0005u;
            i_mask = 0x0005u;
            regs();
            c += b.call(generated, k_dispatch);
            out.push_back(i_stat);
            regs();
            b.cpu.gpr[4] = 2;
            // Even rounds register a callback for interrupt 2, odd rounds pass 0 to remove it; the
            // eighth round (i = 7) therefore ends on a removal.
            b.cpu.gpr[5] = i & 1 ? 0 : k_handler + 4;
            c += b.call(generated, k_set);
            out.push_back(b.cpu.gpr[2]);
            regs();
            c += b.call(generated, k_off);
            // No regs() in between: the second call starts from the registers and status word the
            // first one left.
            c += b.call(generated, k_on);
        }
        out.push_back(psx_read_word(0x800308E8u));
        cycles[generated] = c;
    };
    const int repeats = quick ? 1 : 20;
    const int runs = quick ? 1 : 7;
    const double interpreted = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(false);
    });
    const double generated = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(true);
    });
    // The zero test fails a run that counted no guest cycles even if the results match; a
    // difference in cycle counts between the two ways is not checked.
    if (results[0] != results[1] || cycles[0] == 0) {
        std::fprintf(stderr, "halcyne: bench_game interrupt_service: the generated and interpreted results differ\n");
        return 1;
    }
    // cycles[1] covers one pass but the host times cover `repeats` passes, hence the factor (20 in
    // a full run).
    const double guest_seconds = static_cast<double>(cycles[1]) * repeats / bench_game::k_cpu_hz;
    std::printf("%llu guest cycles a pass; generated %.3f ms, interpreted %.3f ms (%d passes)\n",
                static_cast<unsigned long long>(cycles[1]), generated * 1e3, interpreted * 1e3, repeats);
    bench::last_line("bench_game_interrupt_service", guest_seconds / generated, "x console", "interpreter",
                     interpreted / generated);
    return 0;
});

}  // namespace
