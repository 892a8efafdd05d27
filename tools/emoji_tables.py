#!/usr/bin/env python3
"""Writes the launcher's Emoji and Emoji_Presentation code point ranges from Unicode's
emoji-data.txt (Debian package unicode-data) as a C++ include.

usage: emoji_tables.py <emoji-data.txt> <output.inc>
"""
import sys


def ranges(path, prop):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, name = (p.strip() for p in line.split(";", 1))
            if name != prop:
                continue
            lo, _, hi = cps.partition("..")
            out.append((int(lo, 16), int(hi or lo, 16)))
    out.sort()
    merged = []
    for lo, hi in out:
        if merged and lo <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(hi, merged[-1][1]))
        else:
            merged.append((lo, hi))
    return merged


def table(name, rs):
    rows = ",\n".join("    {0x%X, 0x%X}" % r for r in rs)
    return "constexpr EmojiRange %s[] = {\n%s,\n};\n" % (name, rows)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    emoji, presentation = ranges(src, "Emoji"), ranges(src, "Emoji_Presentation")
    if not emoji or not presentation:
        sys.exit("emoji_tables.py: no Emoji or Emoji_Presentation lines in " + src)
    text = ("// Generated from emoji-data.txt by tools/emoji_tables.py; do not edit.\n"
            + table("k_emoji_ranges", emoji) + table("k_emoji_presentation_ranges", presentation))
    with open(dst + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    import os
    os.replace(dst + ".tmp", dst)


if __name__ == "__main__":
    main()
