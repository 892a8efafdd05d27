#!/bin/bash
# The files a player keeps beside the program in the build folder (cards, remembered choices, ini
# and settings files, save states, mods, run reports) and every other file directly in that folder,
# listed with their sizes, times and content digests: `record` writes the list, `compare` fails
# naming each file that appeared, went or changed since. Tests work in folders of their own, so a
# run of the suite, or one killed half-way, leaves the list as it was.
# Usage: program_folder_files.sh record|compare BUILD_FOLDER LIST_FILE
set -u
mode=$1 build=$2 list=$3
# Folders a run fills beside the program: mod state and packages, cover art, cards and the save
# states of the built-in BIOS.
player_folders=(mods artwork cards dazedude)

# In a subshell: its cd leaves the caller's paths as given.
listing() (
    cd "$build" || exit 2
    {
        find . -maxdepth 1 -type f -printf '%P\n'
        for d in "${player_folders[@]}"; do
            [ -d "$d" ] && find "$d" -type f
        done
    } | LC_ALL=C sort | while IFS= read -r f; do
        # Build products are large and rewritten only by a build: their size and time stand for them.
        if [ "$(stat -c %s "$f")" -gt 1048576 ]; then
            printf '%s %s\n' "$(stat -c '%s %Y' "$f")" "$f"
        else
            printf '%s %s %s\n' "$(stat -c %s "$f")" "$(sha256sum <"$f" | cut -c1-64)" "$f"
        fi
    done
)

case $mode in
    record)
        listing >"$list.part" && mv "$list.part" "$list"
        echo "recorded $(wc -l <"$list") files beside the program in $build"
        ;;
    compare)
        [ -f "$list" ] || { echo "FAIL: no record at $list: the fixture's first test did not run" >&2; exit 1; }
        listing >"$list.now"
        if ! diff "$list" "$list.now" >"$list.diff"; then
            echo "FAIL: files beside the program in $build changed during the run (< before, > after):" >&2
            cat "$list.diff" >&2
            exit 1
        fi
        echo "the $(wc -l <"$list") files beside the program in $build are as they were"
        ;;
    *)
        echo "usage: program_folder_files.sh record|compare BUILD_FOLDER LIST_FILE" >&2
        exit 2
        ;;
esac
