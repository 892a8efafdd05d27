#!/usr/bin/env python3
"""The machine's floors: where each file of the former runtime/core went.

  floors.py move      git mv every file still in runtime/core to its floor, then rewrite
  floors.py rewrite   rewrite every path of a former runtime/core file in the tracked text files
                      (include lines, build files, scripts, docs) to its new place

A branch started before the move runs `floors.py rewrite` after rebasing (or before, to keep the
conflicts to its own lines): the rewrite is idempotent. A few files went after the move: a branch
that names them includes their owners' headers instead (core_services.h: bios_hle.h and interp.h;
cyc_step.h: icache.h and vsync_query.h); machine.cpp is board.cpp, dispatch_tables_defaults.cpp is
cpu/no_generated_bios.cpp and cpu/no_generated_game.cpp.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from path_moves import git, git_mv, rewrite_paths, tracked_files  # noqa: E402

# Floor of every former runtime/core file, by name (tests and guest programs follow their code).
FLOORS = {
    "isa": "digest.cpp digest.h digest_test.cpp mips_decode.h mips_decode_test.cpp",
    "bus": "bus.cpp bus.h bus_diag.cpp bus_diag_test.cpp bus_plain_store.h bus_test.cpp contract.cpp "
           "cycle_scale.cpp cycle_scale.h cycle_scale_test.cpp cycles.cpp cycles.h cycles_test.cpp "
           "diag_file.cpp diag_file.h dirty_ram.cpp dirty_ram.h dirty_ram_test.cpp env.cpp env.h env_test.cpp "
           "fatal_halt.cpp guest_sites.cpp guest_sites.h irq.cpp irq.h latency.cpp latency_test.cpp log.cpp log.h machine_hooks.cpp "
           "machine_hooks.h mod_arena.cpp mod_arena.h mod_arena_test.cpp pst_cursor.h sampled_word.h "
           "text_out.cpp text_out.h video_timing.cpp video_timing.h video_timing_test.cpp test/test_support.h",
    "cpu": "core_services.h cyc_step.h data_shards.cpp data_shards.h data_shards_test.cpp dirty_ram_dispatch.cpp "
           "dispatch.cpp dispatch.h dispatch_tables_defaults.cpp dispatch_test.cpp dispatch_trust.h "
           "draw_distance.cpp draw_distance.h exceptions.cpp exceptions.h exceptions_test.cpp fntrace.cpp "
           "fntrace.h fntrace_test.cpp icache.cpp icache.h icache_test.cpp interp.cpp interp.h interp_diag.cpp "
           "interp_diag.h interp_diag_test.cpp interp_dispatch_test.cpp interp_guest_test.cpp interp_internal.h "
           "interp_test.cpp ls_shadow.cpp ls_shadow.h ls_shadow_test.cpp "
           "precise_slice.cpp precise_slice.h precise_slice_test.cpp segment_miss.cpp segment_miss.h "
           "timed_loads.cpp timed_loads_test.cpp traps.cpp traps.h traps_test.cpp vsync_query.cpp vsync_query.h "
           "guest/compute_kernels.h guest/gte_program.c guest/idle_wait.c guest/interp_bench.c "
           "guest/interp_programs.c test/core_test_fixture.h test/interp_test_util.h",
    "hle": "bios_backend.h bios_cd_read.cpp bios_cd_read.h bios_cd_read_test.cpp bios_hle.cpp bios_hle.h "
           "bios_hle_test.cpp bios_module.cpp bios_module.h bios_module_loader.cpp bios_module_test.cpp "
           "poll_skip.cpp poll_skip.h scheduler.cpp scheduler.h scheduler_test.cpp threads.cpp threads.h "
           "threads_test.cpp test/bios_module_fake.cpp",
    "board": "machine.cpp machine.h test/machine_power_on.cpp test/machine_test_fixture.h",
    # The interpreter's widescreen helpers sit beside the widescreen engine.
    "gpu": "interp_ws.h interp_ws_sites.cpp interp_ws_sites.h interp_ws_sites_test.cpp",
}

OLD = "runtime/core/"
MOVES = {OLD + name: "runtime/%s/%s" % (floor, name) for floor, names in FLOORS.items() for name in names.split()}


def move():
    left = [f for f in tracked_files() if f.startswith(OLD)]
    unknown = [f for f in left if f not in MOVES]
    if unknown:
        sys.exit("floors.py: no floor for: " + " ".join(unknown))
    for old in left:
        git_mv(old, MOVES[old])
    print("floors.py: moved %d files" % len(left))


def rewrite():
    rewrite_paths(MOVES, label="floors.py")


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("move", "rewrite"):
        sys.exit(__doc__)
    os.chdir(git("rev-parse", "--show-toplevel").strip())
    if sys.argv[1] == "move":
        move()
    rewrite()


if __name__ == "__main__":
    main()
