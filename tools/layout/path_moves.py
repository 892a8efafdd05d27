"""What floors.py and host_floors.py share: git's tracked files, and the rewrite of old paths to
new ones in every tracked text file (include lines, build files, scripts, docs)."""
import os
import subprocess

TEXT_ENDINGS = (".cpp", ".h", ".c", ".S", ".s", ".txt", ".cmake", ".md", ".py", ".sh", ".toml", ".json", ".in")
# The move tables themselves name the old paths.
MOVE_TABLES = ("tools/layout/floors.py", "tools/layout/host_floors.py")


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout


def tracked_files():
    return [f for f in git("ls-files", "-z").split("\0") if f]


def git_mv(old, new):
    os.makedirs(os.path.dirname(new), exist_ok=True)
    git("mv", old, new)


def rewrite_paths(moves, folders=None, label="path_moves.py"):
    """Replaces every old path of `moves` (file -> file) and `folders` (prefix -> prefix) with its
    new one; idempotent. Longest names first, so that no name is replaced inside a longer one;
    folders last."""
    pairs = sorted(moves.items(), key=lambda kv: -len(kv[0])) + list((folders or {}).items())
    changed = 0
    for f in tracked_files():
        if not f.endswith(TEXT_ENDINGS) and os.path.basename(f) != "CMakeLists.txt":
            continue
        if f in MOVE_TABLES or not os.path.isfile(f):
            continue
        try:
            with open(f, encoding="utf-8") as h:
                text = h.read()
        except UnicodeDecodeError:
            continue
        new_text = text
        for old, new in pairs:
            if old in new_text:
                new_text = new_text.replace(old, new)
        if new_text != text:
            with open(f, "w", encoding="utf-8") as h:
                h.write(new_text)
            changed += 1
    print("%s: rewrote %d files" % (label, changed))
