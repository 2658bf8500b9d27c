#!/usr/bin/env bash
# Instructions the framework spends per automation point and per note event
# in the idle processor's process call, from callgrind: each case runs 20
# and 120 blocks and the difference is divided by 100 blocks, so set-up
# cancels; a loaded case minus the plain case over the same block, divided
# by its 16 points or 8 events, is the cost of one. Counts repeat exactly.
#
#   bench/framework/instructions.sh BUILD_DIR [FRAMES...]   (64 512 by default)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FRAMES...]}
shift
frames=("${@:-64 512}")
exe="$build/bench/framework/count_points"
[[ -x "$exe" ]] || { echo "instructions: $exe not found (build count_points)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() {  # case frames blocks -> total instructions
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$exe" idle "$1" "$2" "$3" >/dev/null 2>"$tmp/log"
  awk '/^summary:/ { print $2 }' "$tmp/out"
}
perblock() {  # case frames -> instructions per process call
  local a b
  a=$(count "$1" "$2" 20)
  b=$(count "$1" "$2" 120)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (b - a) / 100 }'
}

printf '%6s %12s %12s %12s %12s %12s\n' frames plain/block auto/block events/block instr/point instr/event
for n in ${frames[@]}; do
  p=$(perblock plain "$n")
  a=$(perblock automation "$n")
  e=$(perblock events "$n")
  awk -v n="$n" -v p="$p" -v a="$a" -v e="$e" \
    'BEGIN { printf "%6d %12.1f %12.1f %12.1f %12.1f %12.1f\n", n, p, a, e, (a - p) / 16, (e - p) / 8 }'
done
