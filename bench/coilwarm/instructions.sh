#!/usr/bin/env bash
# Instructions per stereo frame of every edition and block path, from
# callgrind: each case runs 20 and 120 blocks of 512 frames and the
# difference is divided by 100 * 512 frames, so set-up cancels out.
# Counts repeat exactly; they do not show subnormal stalls or overlap.
#
#   bench/coilwarm/instructions.sh BUILD_DIR [INPUT]   (INPUT: signal by default)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [signal|silence|quiet|quiet-unsettled]}
input=${2:-signal}
exe="$build/bench/coilwarm/count_frames"
[[ -x "$exe" ]] || { echo "instructions: $exe not found (build count_frames)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() {  # edition path blocks -> total instructions
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$exe" "$1" "$2" "$input" "$3" >/dev/null 2>"$tmp/log"
  awk '/^summary:/ { print $2 }' "$tmp/out"
}

printf '%-10s %-10s %14s\n' edition path "instr/frame"
for e in 0 1 2 3 4; do
  for p in scalar twolane scheduled; do
    a=$(count "$e" "$p" 20)
    b=$(count "$e" "$p" 120)
    awk -v e="$e" -v p="$p" -v a="$a" -v b="$b" 'BEGIN { printf "%-10s %-10s %14.1f\n", e, p, (b - a) / (100 * 512) }'
  done
done
