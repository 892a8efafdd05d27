#!/usr/bin/env python3
"""The host's floors: where each file of the host side went when it got floors.

  host_floors.py move      git mv every file still at its old place to its floor, then rewrite
  host_floors.py rewrite   rewrite every old path in the tracked text files (include lines, build
                           files, scripts, docs) to its new place

The base utilities went from runtime/bus and runtime/session to runtime/common, the per-frame loop
from runtime/host to runtime/frame, netplay's files from runtime/savestate to runtime/netplay, the
mod services table from runtime/session to runtime/host, the plugin host from runtime/plugin to
mod_system/plugin, and board/machine.h is board/board.h. Then what lower floors read went to its
owner's floor: the host overlay's registries, the on-screen display, the controller map and the
video-change rules down to runtime/host, the disc tray to runtime/frame, the frame trace to
runtime/enhance; launch timing and the host diagnostics JSON up to runtime/debug, and the host's
files that name features each frame (the audio bridge, the host look, the live resolution change,
the pad extension's host side) up to runtime/frame. A branch started before the move runs
`host_floors.py rewrite` after rebasing: the rewrite is idempotent. The six umbrella headers went
after the move (launch_services.h, session_services.h, pause_services.h, launcher_services.h,
host_frame_services.h, event_drain_services.h): a branch that names them includes the owners of
what it uses instead.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from path_moves import git, git_mv, rewrite_paths, tracked_files  # noqa: E402

# Old folder -> (new folder, names); tests follow their code.
GROUPS = [
    ("runtime/bus", "runtime/common",
     "env.cpp env.h env_test.cpp log.cpp log.h text_out.cpp text_out.h diag_file.cpp diag_file.h"),
    ("runtime/session", "runtime/common", "host_paths.cpp host_paths.h host_paths_test.cpp"),
    ("runtime/host", "runtime/frame",
     "host_frame.cpp host_frame.h host_frame_test.cpp host_frame_services.h "
     "event_drain.cpp event_drain.h event_drain_test.cpp event_drain_services.h "
     "fast_forward.cpp fast_forward.h fast_forward_test.cpp frame_present.cpp frame_present.h "
     "frame_stats.cpp frame_stats.h frame_stats_test.cpp pad_sampling.cpp pad_sampling.h pad_sampling_test.cpp "
     "dynres_driver.cpp dynres_driver.h dynres_driver_test.cpp present_cadence.cpp present_cadence.h "
     "present_cadence_test.cpp plugin_presentation.cpp plugin_presentation.h plugin_presentation_test.cpp "
     "runtime_diag.cpp runtime_diag.h runtime_diag_test.cpp post_load_probe.cpp"),
    ("runtime/savestate", "runtime/netplay",
     "netplay.h netplay_config.cpp netplay_config.h netplay_config_test.cpp netplay_profile.cpp "
     "netplay_profile.h netplay_profile_test.cpp netplay_service.cpp netplay_service_test.cpp "
     "netplay_texts.cpp netplay_texts.h netplay_texts_test.cpp"),
    ("runtime/session", "runtime/host", "mod_services.cpp mod_services.h"),
    # What lower floors read went down to its owner's floor.
    ("runtime/session", "runtime/host",
     "host_overlay.cpp host_overlay.h host_overlay_test.cpp controller_map.cpp controller_map.h "
     "host_video_changes.cpp host_video_changes.h"),
    ("runtime/session", "runtime/frame", "disc_tray.cpp disc_tray.h disc_tray_test.cpp"),
    ("runtime/savestate", "runtime/host", "host_osd.cpp host_osd.h host_osd_test.cpp font8x8.cpp font8x8.h"),
    ("runtime/session", "runtime/debug", "launch_timing.cpp launch_timing.h launch_timing_test.cpp"),
    ("runtime/debug", "runtime/enhance", "frame_trace.cpp frame_trace.h frame_trace_test.cpp"),
    ("runtime/host", "runtime/debug", "host_diag_json.cpp host_diag_json.h host_diag_json_test.cpp"),
    # The host's files that name features each frame: the audio bridge, the host look, the live
    # resolution change and the pad extension's host side.
    ("runtime/host", "runtime/frame",
     "host_audio.cpp host_audio.h host_audio_test.cpp audio_sync.cpp host_look.cpp host_look.h host_look_test.cpp "
     "internal_resolution_live.cpp pad_ext_host.cpp"),
]
RENAMES = {
    "runtime/session/session_flags.h": "runtime/common/run_mode.h",
    "runtime/board/machine.h": "runtime/board/board.h",
}
# Whole folders.
FOLDERS = {"runtime/plugin/": "mod_system/plugin/"}

MOVES = dict(RENAMES)
for old_dir, new_dir, names in GROUPS:
    for name in names.split():
        MOVES["%s/%s" % (old_dir, name)] = "%s/%s" % (new_dir, name)

def move():
    moved = 0
    for f in tracked_files():
        new = MOVES.get(f)
        for old_dir, new_dir in FOLDERS.items():
            if f.startswith(old_dir):
                new = new_dir + f[len(old_dir):]
        if new:
            git_mv(f, new)
            moved += 1
    print("host_floors.py: moved %d files" % moved)


def rewrite():
    rewrite_paths(MOVES, FOLDERS, label="host_floors.py")


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("move", "rewrite"):
        sys.exit(__doc__)
    os.chdir(git("rev-parse", "--show-toplevel").strip())
    if sys.argv[1] == "move":
        move()
    rewrite()


if __name__ == "__main__":
    main()
