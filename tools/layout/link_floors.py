#!/usr/bin/env python3
"""Objects that need a symbol only a higher floor defines.

  link_floors.py [--nm NM] [--source-root DIR] FLOORS_FILE

FLOORS_FILE names the floors lowest first, each a line "floor NAME" followed by the paths of its
object files, one a line (blank lines and lines starting with "#" are skipped; a floor named twice
is one floor). The build writes one for the project's floors from the targets' object lists.

Every object's symbol table is read with nm. A symbol an object needs (U) is fine when an object
of its own floor or a lower one defines it; when only higher floors define it, the object and the
symbol are reported under the pair of floors, with the floors that define it. Weak and inline or
template definitions (W, V, u) count as definitions where they appear, and a weak reference (w, v)
as a need; symbols no floor defines (the C library, SDL, fmt ...) are not looked at. An object of
a unity build is named with the sources of its unit that name the symbol (paths under
--source-root). Exits 1 when anything is reported, 2 when the floors file is wrong or an object
cannot be read.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

# nm's letters of a definition another object can bind to: global, weak, unique and indirect.
DEFINED = set("TDBRGSCAWVui")
NEEDED = set("Uwv")
# Objects per nm call: few enough calls to start quickly, enough of them to spread over the cores.
BATCH = 16


def read_floors(path):
    """[(name, [object, ...])] in the file's order, lowest first."""
    floors, index, seen = [], {}, {}
    current = None
    with open(path, encoding="utf-8") as h:
        for number, raw in enumerate(h, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("floor "):
                name = line[len("floor "):].strip()
                if name not in index:
                    index[name] = len(floors)
                    floors.append((name, []))
                current = floors[index[name]][1]
            elif current is None:
                raise ValueError("%s:%d: an object before the first floor line" % (path, number))
            elif line not in seen:
                seen[line] = current
                current.append(line)
            elif seen[line] is not current:
                raise ValueError("%s:%d: %s is in two floors" % (path, number, line))
    return floors


def read_symbols(nm, objects):
    """{object: (defined names, needed names)} from one nm call over the objects."""
    out = subprocess.run([nm, "-A", "-P", "--"] + objects, check=False, capture_output=True, text=True)
    if out.returncode != 0:
        raise OSError(out.stderr.strip() or "%s failed on %s" % (nm, " ".join(objects)))
    table = {o: (set(), set()) for o in objects}
    for line in out.stdout.splitlines():
        # "<object>: <name> <letter> [<value> <size>]"; an object path holds no ": ".
        head, sep, rest = line.partition(": ")
        if not sep or head not in table:
            continue
        fields = rest.split()
        if len(fields) < 2:
            continue
        name, letter = fields[0], fields[1]
        if letter in NEEDED:
            table[head][1].add(name)
        elif letter in DEFINED:
            table[head][0].add(name)
    return table


def symbol_tables(nm, objects):
    batches = [objects[i:i + BATCH] for i in range(0, len(objects), BATCH)]
    tables = {}
    workers = min(8, os.cpu_count() or 1, max(1, len(batches)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for table in pool.map(lambda b: read_symbols(nm, b), batches):
            tables.update(table)
    return tables


def demangled(names):
    """{name: readable name}, through one c++filt call."""
    names = sorted(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                             text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def unit_sources(obj):
    """The sources of a unity build's object (its unit file beside it includes them), else []."""
    unit = obj[:-len(".o")]
    if not obj.endswith(".o") or not os.path.basename(unit).startswith("unity_") or not os.path.isfile(unit):
        return []
    with open(unit, encoding="utf-8", errors="replace") as h:
        return INCLUDE.findall(h.read())


def bare_name(symbol):
    """The identifier a source writes for a demangled symbol: no scope, arguments or templates."""
    head = re.sub(r"\[abi:[^\]]*\]", "", symbol.split("(", 1)[0])
    while True:
        shorter = re.sub(r"<[^<>]*>", "", head)
        if shorter == head:
            break
        head = shorter
    name = head.split()[-1].split("::")[-1] if head.split() else ""
    return name if re.fullmatch(r"[A-Za-z_]\w*", name) else None


class SourceFinder:
    """Which sources of a unity object name a symbol."""

    def __init__(self):
        self.texts = {}

    def text(self, path):
        if path not in self.texts:
            try:
                with open(path, encoding="utf-8", errors="replace") as h:
                    self.texts[path] = h.read()
            except OSError:
                self.texts[path] = ""
        return self.texts[path]

    def naming(self, sources, symbol):
        name = bare_name(symbol)
        if not name:
            return []
        word = re.compile(r"\b%s\b" % re.escape(name))
        return [s for s in sources if word.search(self.text(s))]


def violations(floors, tables):
    """[(low floor, high floor, object, symbol, defining floors)]: each needed symbol no object of
    its floor or a lower one defines, but a higher one does."""
    defined_in = {}
    for level, (_, objects) in enumerate(floors):
        for o in objects:
            for name in tables[o][0]:
                defined_in.setdefault(name, set()).add(level)
    found = []
    for level, (_, objects) in enumerate(floors):
        for o in objects:
            for name in tables[o][1]:
                where = defined_in.get(name)
                if where and min(where) > level:
                    found.append((level, min(where), o, name, sorted(where)))
    return found


def count(n, word):
    return "%d %s%s" % (n, word, "" if n == 1 else "s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nm", default="nm", help="the nm to read the symbol tables with")
    parser.add_argument("--source-root", default=".", help="the folder the sources are named under")
    parser.add_argument("floors_file", help="the floors, lowest first, with their object files")
    args = parser.parse_args()
    try:
        floors = read_floors(args.floors_file)
    except (OSError, ValueError) as e:
        print("link_floors.py: %s" % e, file=sys.stderr)
        return 2
    if not floors:
        print("link_floors.py: %s names no floor" % args.floors_file, file=sys.stderr)
        return 2
    # An empty floor means its objects were not found where the build file looked (a renamed
    # folder, a unity build): the check would pass without reading them.
    empty = [name for name, objects in floors if not objects]
    missing = [o for _, objects in floors for o in objects if not os.path.isfile(o)]
    if empty or missing:
        for name in empty:
            print("link_floors.py: the %s floor has no objects" % name, file=sys.stderr)
        for o in missing[:10]:
            print("link_floors.py: no object file %s (is the project built?)" % o, file=sys.stderr)
        if len(missing) > 10:
            print("link_floors.py: and %d more object files missing" % (len(missing) - 10), file=sys.stderr)
        return 2
    objects = sorted({o for _, objs in floors for o in objs})
    try:
        tables = symbol_tables(args.nm, objects)
    except OSError as e:
        print("link_floors.py: %s" % e, file=sys.stderr)
        return 2

    found = violations(floors, tables)
    names = [name for name, _ in floors]
    print("link_floors.py: %s in %s (%s)" % (count(len(objects), "object"), count(len(floors), "floor"),
                                              ", ".join(names)))
    if not found:
        return 0
    readable = demangled({f[3] for f in found})
    root = os.path.commonpath(objects) if len(objects) > 1 else os.path.dirname(objects[0])
    finder = SourceFinder()
    by_pair = {}
    for low, high, o, name, where in found:
        sources = finder.naming(unit_sources(o), readable[name])
        named = " (%s)" % ", ".join(os.path.relpath(s, args.source_root) for s in sources) if sources else ""
        by_pair.setdefault((low, high), []).append((os.path.relpath(o, root), readable[name], named, where))
    for (low, high), rows in sorted(by_pair.items()):
        rows.sort()
        print("%s needs %s: %s in %s" % (names[low], names[high], count(len(rows), "symbol"),
                                          count(len({r[0] for r in rows}), "object")))
        for o, name, named, where in rows:
            others = [names[w] for w in where if w != high]
            also = " (also defined in %s)" % ", ".join(others) if others else ""
            print("  %s%s: %s%s" % (o, named, name, also))
    print("link_floors.py: %s needed from a higher floor, in %s (under %s)"
          % (count(len(found), "symbol"), count(len({f[2] for f in found}), "object"), root))
    return 1


if __name__ == "__main__":
    sys.exit(main())
