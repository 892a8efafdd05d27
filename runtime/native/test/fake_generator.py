#!/usr/bin/env python3
# A stand-in for the code generator: records its arguments in generator_args.txt in its working
# folder (the project root) and behaves as generator_mode.txt there says.
import os
import sys

here = os.getcwd()
with open(os.path.join(here, "generator_args.txt"), "w") as f:
    f.write("\n".join(sys.argv[1:]) + "\n")
mode = open(os.path.join(here, "generator_mode.txt")).read().strip() if os.path.exists("generator_mode.txt") else "ok"

if mode == "traceback":
    print("Traceback (most recent call last):")
    print('  File "gen.py", line 3, in <module>')
    print("cleaning up")
    sys.exit(1)
if mode == "verify":
    print('{"event":"phase","phase":"read-disc","message":"Reading","pct":0.1}')
    print('{"event":"error","message":"wrong disc: SLUS_999.99"}')
    print('{"event":"log","message":"bye"}')
    sys.exit(3)
if mode == "silent":
    sys.exit(7)
if mode == "stdin":
    print('{"event":"log","message":"stdin=%s"}' % os.readlink("/proc/self/fd/0"))
    sys.exit(5)
if mode == "hang":
    import time
    time.sleep(60)
# ok: progress, a result, the dispatch source under the marker's name, a last line left open.
print('{"event":"phase","phase":"translate","message":"Translating","pct":0.5}')
print('{"event":"phase","phase":"write"}')
print('{"event":"result","toolchain_bin":"/nonexistent/toolchain/bin"}')
marker = sys.argv[sys.argv.index("--gen-marker") + 1]
os.makedirs(os.path.join(here, "generated"), exist_ok=True)
open(os.path.join(here, "generated", marker), "w").write("// stand-in\n")
sys.stdout.write('{"event":"log","message":"done"}')
