#!/bin/bash
# The other consoles' binding files through a launcher build that describes each console: the
# first start loads the file (a seeded change of player 1 shows), then player 1 is reset, a key
# and a camera key are captured through the loop's event entry and a pad input is stored; a
# restart reads every file back to the same rows and leaves its bytes as they were.
# Arguments: the program, a folder of its own.
set -u
PROGRAM=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# id | file | seeded text (a non-default of player 1 that the reset undoes) | lines after the edits
cases=(
    "n64|input.cfg|pad.B.0=button:7|pad.B.0=button:1;kb.DPAD_UP.0=key:10;pad.A.0=button:2"
    "nes|keybinds.ini|[player1]\nb = Q|b = X;a = G;look_up = H"
    "genesis|settings.ini|# the game's own\n[input.p1]\nkey.B = 20|key.B = 27;key.A = 10;pad.Up = button:2;# the game's own"
    "gb|runtime_prefs.ini|volume=3\nkeyboard.b.0=key:20|keyboard.b.0=key:27;keyboard.a.1=key:10;volume=3"
)
for c in "${cases[@]}"; do
    IFS='|' read -r id file seed want <<<"$c"
    dir="$WORK/$id"
    mkdir -p "$dir"
    printf "$seed\n" >"$dir/$file"
    "$PROGRAM" "$dir" "$id" "$file" edit >"$dir/edit.out" 2>"$dir/edit.err" ||
        fail "$id: the edit run ended with $?: $(tail -5 "$dir/edit.err")"
    grep -q '^halcyne: schedule reached step 5$' "$dir/edit.out" || fail "$id: the schedule did not run: $(cat "$dir/edit.out")"
    IFS=';' read -ra lines <<<"$want"
    for line in "${lines[@]}"; do
        grep -qxF -- "$line" "$dir/$file" || fail "$id: \"$line\" is not in $file: $(cat "$dir/$file")"
    done
    first=$(grep '^halcyne: rows ' "$dir/edit.out" | head -1)
    edited=$(grep '^halcyne: rows ' "$dir/edit.out" | tail -1)
    [ "$first" != "$edited" ] || fail "$id: the edits changed no row: $edited"
    cp -r "$dir" "$WORK/$id.before"
    "$PROGRAM" "$dir" "$id" "$file" >"$dir/restart.out" 2>"$dir/restart.err" ||
        fail "$id: the restart ended with $?: $(tail -5 "$dir/restart.err")"
    restarted=$(grep '^halcyne: rows ' "$dir/restart.out" | head -1)
    [ "$restarted" = "$edited" ] || fail "$id: rows after the restart: $restarted, before it: $edited"
    for f in "$WORK/$id.before"/*; do
        name=$(basename "$f")
        case "$name" in *.out | *.err) continue ;; esac
        cmp -s "$f" "$dir/$name" || fail "$id: the restart changed $name"
    done
done
echo "PASS: four consoles' files loaded, edited, reset and read back the same after a restart"
