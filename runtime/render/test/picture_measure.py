#!/usr/bin/env python3
"""Measures of window pictures for the program tests (ImageMagick decodes, Python measures).

offset REF PIC...  The horizontal offset of each picture's content from REF's: the column means
                   of the middle half of the rows are matched over the middle half of the columns,
                   shifts up to 12 pixels either way, refined between pixels by a parabola.
                   Prints "OFFSET QUALITY" a line, QUALITY the best match's mean squared
                   difference over the mean of all shifts' (near 0: a clear match).
block PIC...       The block of full green (green 200 or more) inside its bounding box, 4 pixels
                   in from each side. Prints "SHARE RED BLUE GREEN SPREAD" a line: the box's part
                   of the picture, its mean red, blue and green, and the largest distance of a
                   pixel's red or blue from its mean.
same A B           The mean difference of a channel over the two pictures outside the full-green
                   blocks' bounding box (4 pixels out from each side). Prints it.
share PIC R G B    The part of the picture within 8 of the colour R, G, B in every channel.
rows_offset Y0 Y1 REF PIC...
                   As offset, over the rows from Y0 to Y1 (parts of the height) instead.
between A B PIC... Each picture as a mix of A and B, all three shrunk to 80 x 60: the weight w
                   of B that fits best, (1 - w) A + w B. Prints "W RESIDUAL APART" a line: w, the
                   mean difference of a channel from that mix, and A's from B's.
diff A B           The mean difference of a channel over the two pictures. Prints it.
"""
import subprocess
import sys


def decode(path, kind, channels):
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True, capture_output=True, text=True)
    w, h = map(int, size.stdout.split())
    args = ['-colorspace', 'gray'] if kind == 'gray' else []
    px = subprocess.run(['convert', path, *args, '-depth', '8', f'{kind}:-'], check=True,
                        capture_output=True).stdout
    if len(px) != w * h * channels:
        sys.exit(f'{path}: {len(px)} bytes for {w} x {h}')
    return px, w, h


def column_means(path, rows=(0.25, 0.75)):
    px, w, h = decode(path, 'gray', 1)
    y0, y1 = int(h * rows[0]), max(int(h * rows[1]), int(h * rows[0]) + 1)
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


def green_box(px, w, h):
    """The bounding box (x0, y0, x1, y1, inclusive) of the full-green pixels, or None."""
    xs, ys = [], []
    for y in range(h):
        row = px[3 * w * y + 1:3 * w * (y + 1):3]
        hit = [x for x in range(w) if row[x] >= 200]
        if hit:
            xs += (hit[0], hit[-1])
            ys.append(y)
    return (min(xs), ys[0], max(xs), ys[-1]) if ys else None


def block(path):
    px, w, h = decode(path, 'rgb', 3)
    box = green_box(px, w, h)
    if not box:
        return '0 0 0 0 0'
    x0, y0, x1, y1 = box[0] + 4, box[1] + 4, box[2] - 4, box[3] - 4
    pixels = [px[3 * (y * w + x):3 * (y * w + x) + 3] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]
    if not pixels:
        return '0 0 0 0 0'
    mean = [sum(p[c] for p in pixels) / len(pixels) for c in range(3)]
    spread = max(max(abs(p[0] - mean[0]), abs(p[2] - mean[2])) for p in pixels)
    return f'{len(pixels) / (w * h):.4f} {mean[0]:.1f} {mean[2]:.1f} {mean[1]:.1f} {spread:.1f}'


def same(path_a, path_b):
    a, w, h = decode(path_a, 'rgb', 3)
    b, wb, hb = decode(path_b, 'rgb', 3)
    if (w, h) != (wb, hb):
        sys.exit(f'{path_a} is {w} x {h}, {path_b} {wb} x {hb}')
    boxes = [box for box in (green_box(a, w, h), green_box(b, w, h)) if box]
    out = (min(x[0] for x in boxes) - 4, min(x[1] for x in boxes) - 4, max(x[2] for x in boxes) + 4,
           max(x[3] for x in boxes) + 4) if boxes else (w, h, -1, -1)
    total = count = 0
    for y in range(h):
        for x in range(w):
            if out[0] <= x <= out[2] and out[1] <= y <= out[3]:
                continue
            i = 3 * (y * w + x)
            total += abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
            count += 3
    return f'{total / count:.3f}' if count else '255'


def share(path, colour):
    px, w, h = decode(path, 'rgb', 3)
    near = [bytes(1 if abs(i - v) <= 8 else 0 for i in range(256)) for v in colour]
    # Per channel a byte table: 1 where the value is near the colour's, else 0.
    r, g, b = (int.from_bytes(px[k::3].translate(near[k]), 'little') for k in range(3))
    return f'{(r & g & b).bit_count() / (w * h):.4f}'


def small(path):
    px = subprocess.run(['convert', path, '-resize', '80x60!', '-depth', '8', 'rgb:-'], check=True,
                        capture_output=True).stdout
    if len(px) != 80 * 60 * 3:
        sys.exit(f'{path}: {len(px)} bytes shrunk')
    return px


def between(path_a, path_b, path):
    a, b, p = small(path_a), small(path_b), small(path)
    num = sum((p[i] - a[i]) * (b[i] - a[i]) for i in range(len(a)))
    den = sum((b[i] - a[i]) ** 2 for i in range(len(a)))
    w = num / den if den else 0.0
    residual = sum(abs(p[i] - ((1 - w) * a[i] + w * b[i])) for i in range(len(a))) / len(a)
    apart = sum(abs(a[i] - b[i]) for i in range(len(a))) / len(a)
    return f'{w:.3f} {residual:.3f} {apart:.3f}'


def diff(path_a, path_b):
    a, w, h = decode(path_a, 'rgb', 3)
    b, wb, hb = decode(path_b, 'rgb', 3)
    if (w, h) != (wb, hb):
        sys.exit(f'{path_a} is {w} x {h}, {path_b} {wb} x {hb}')
    return f'{sum(abs(x - y) for x, y in zip(a, b)) / len(a):.3f}'


def main(argv):
    if len(argv) >= 3 and argv[0] == 'offset':
        ref, w = column_means(argv[1])
        for path in argv[2:]:
            pic, pw = column_means(path)
            if pw != w:
                sys.exit(f'{path} is {pw} wide, {argv[1]} {w}')
            d, q = offset(ref, pic, w, 12)
            print(f'{d:.2f} {q:.3f}')
    elif len(argv) >= 5 and argv[0] == 'rows_offset':
        rows = (float(argv[1]), float(argv[2]))
        ref, w = column_means(argv[3], rows)
        for path in argv[4:]:
            pic, pw = column_means(path, rows)
            if pw != w:
                sys.exit(f'{path} is {pw} wide, {argv[3]} {w}')
            d, q = offset(ref, pic, w, 12)
            print(f'{d:.2f} {q:.3f}')
    elif len(argv) >= 4 and argv[0] == 'between':
        for path in argv[3:]:
            print(between(argv[1], argv[2], path))
    elif len(argv) == 3 and argv[0] == 'diff':
        print(diff(argv[1], argv[2]))
    elif len(argv) >= 2 and argv[0] == 'block':
        for path in argv[1:]:
            print(block(path))
    elif len(argv) == 3 and argv[0] == 'same':
        print(same(argv[1], argv[2]))
    elif len(argv) == 5 and argv[0] == 'share':
        print(share(argv[1], [int(v) for v in argv[2:5]]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
