#!/usr/bin/env python3
"""Measures of window pictures for the program tests (ImageMagick decodes, Python measures).

offset REF PIC...   The horizontal offset of each picture's content from REF's: the column means
                    of the middle half of the rows are matched over the middle half of the
                    columns, shifts up to RANGE (default 12) pixels either way, refined between
                    pixels by a parabola. Prints "OFFSET QUALITY" a line, QUALITY the best match's
                    mean squared difference over the mean of all shifts' (near 0: a clear match).
"""
import subprocess
import sys


def gray(path):
    """The picture's grey levels, one byte a pixel, and its size."""
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True, capture_output=True, text=True)
    w, h = map(int, size.stdout.split())
    px = subprocess.run(['convert', path, '-colorspace', 'gray', '-depth', '8', 'gray:-'], check=True,
                        capture_output=True).stdout
    if len(px) != w * h:
        sys.exit(f'{path}: {len(px)} bytes for {w} x {h}')
    return px, w, h


def column_means(path):
    px, w, h = gray(path)
    y0, y1 = h // 4, 3 * h // 4
    sums = [0] * w
    for y in range(y0, y1):
        row = px[y * w:(y + 1) * w]
        for x in range(w):
            sums[x] += row[x]
    return [s / (y1 - y0) for s in sums], w


def offset(ref, pic, w, reach):
    x0, x1 = w // 4, 3 * w // 4
    cost = [sum((ref[x] - pic[x + s]) ** 2 for x in range(x0, x1)) / (x1 - x0) for s in range(-reach, reach + 1)]
    k = min(range(len(cost)), key=cost.__getitem__)
    best = float(k - reach)
    if 0 < k < len(cost) - 1:
        a, b, c = cost[k - 1], cost[k], cost[k + 1]
        if a - 2 * b + c > 0:
            best += 0.5 * (a - c) / (a - 2 * b + c)
    mean = sum(cost) / len(cost)
    return best, cost[k] / mean if mean > 0 else 1.0


def main(argv):
    if len(argv) < 3 or argv[0] != 'offset':
        sys.exit(__doc__)
    reach = 12
    ref, w = column_means(argv[1])
    for path in argv[2:]:
        pic, pw = column_means(path)
        if pw != w:
            sys.exit(f'{path} is {pw} wide, {argv[1]} {w}')
        d, q = offset(ref, pic, w, reach)
        print(f'{d:.2f} {q:.3f}')


if __name__ == '__main__':
    main(sys.argv[1:])
