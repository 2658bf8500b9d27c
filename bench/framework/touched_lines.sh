#!/bin/bash
# The cache lines one process call touches: code, and data by where it lies
# (heap, stack, the module's own), from valgrind's memory trace of
# touched_lines (one call of a warm instance).
#
#   bench/framework/touched_lines.sh BUILD [CLASS-INDEX] [FRAMES]
set -euo pipefail
build=$1
index=${2:-0}
frames=${3:-32}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
marker=$(valgrind --tool=lackey --trace-mem=yes --log-file="$trace" \
  "$build/bench/framework/touched_lines" "$build/Coilwarm.vst3" "$index" "$frames")
python3 - "$trace" "$marker" <<'PY'
import re, sys
trace, marker = sys.argv[1], int(sys.argv[2], 16)
stores = 0
code, data, written = set(), set(), set()
for line in open(trace):
    m = re.match(r'^\s*([ILSM])\s+([0-9a-f]+),(\d+)', line)
    if not m:
        continue
    kind, addr, size = m.group(1), int(m.group(2), 16), int(m.group(3))
    if kind == 'S' and addr == marker:
        stores += 1
        continue
    if stores != 1:
        continue
    for l in range(addr >> 6, ((addr + size - 1) >> 6) + 1):
        (code if kind == 'I' else data).add(l)
        if kind in 'SM':
            written.add(l)
# Stack lines lie far above the heap and the modules.
top = max(data)
stack = {l for l in data if (top - l) * 64 < (1 << 20)}
print(f"code lines {len(code)}; data lines {len(data)} ({len(data) * 64} bytes), "
      f"{len(written)} written; stack {len(stack)}")
PY
