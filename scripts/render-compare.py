#!/usr/bin/env python3
"""Compares two folders of raw renders (interleaved float32, as the render
host interface_coilwarm_render_host writes them) sample for sample.

  render-compare.py REFERENCE_DIR OTHER_DIR

Prints, per edition, how many samples differ and the largest difference (in
absolute value and in units in the last place); fails on any difference.
Every file of the reference must be in the other folder, of the same length.
"""
import os
import struct
import sys


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%df" % (len(data) // 4), data), data


def ulps(a, b):
    def key(x):
        i = struct.unpack("<i", struct.pack("<f", x))[0]
        return i if i >= 0 else -(i & 0x7FFFFFFF)
    return abs(key(a) - key(b))


def main(argv):
    args = argv
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ref_dir, other_dir = args
    names = sorted(n for n in os.listdir(ref_dir) if n.endswith(".f32"))
    if not names:
        print("render-compare: no renders in %s" % ref_dir, file=sys.stderr)
        return 2
    per_edition = {}
    failed = []
    for name in names:
        edition = name.split("-")[0]
        other = os.path.join(other_dir, name)
        if not os.path.exists(other):
            failed.append("%s: missing in %s" % (name, other_dir))
            continue
        a, raw_a = floats(os.path.join(ref_dir, name))
        b, raw_b = floats(other)
        stats = per_edition.setdefault(edition, [0, 0, 0.0, 0])
        stats[0] += len(a)
        if len(a) != len(b):
            failed.append("%s: %d samples against %d" % (name, len(a), len(b)))
            continue
        if raw_a == raw_b:
            continue
        differing = 0
        for x, y in zip(a, b):
            if x != y or struct.pack("<f", x) != struct.pack("<f", y):
                differing += 1
                stats[2] = max(stats[2], abs(x - y))
                stats[3] = max(stats[3], ulps(x, y))
        stats[1] += differing
        failed.append("%s: %d samples differ" % (name, differing))
    for edition in sorted(per_edition):
        total, differing, largest, most_ulps = per_edition[edition]
        print("edition %s: %d of %d samples differ; largest difference %.3g (%d ulp)"
              % (edition, differing, total, largest, most_ulps))
    for f in failed:
        print("render-compare: FAIL: " + f, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
