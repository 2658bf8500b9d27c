#!/usr/bin/env bash
# Checks the correctly rounded functions against MPFR on COUNT random
# arguments per function (default 10^8), half from each function's working
# domain and half from the whole double range, then on the effect's
# exhaustive grids (every single-precision unitRange input, every
# single-precision filter frequency at every rate the suite uses), on JOBS
# cores (default 4). About 20 minutes on 4 cores; not part of CI (CI runs
# samples of both in crmath_test). FUNCTIONS (default all eight) limits the
# random arguments to the functions named; the grids run with tan (filter
# frequencies) and expm1 (unitRange) only.
#
#   scripts/crmath-proof.sh [COUNT] [JOBS] [FUNCTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000000}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
functions=("$@")
(( ${#functions[@]} )) || functions=(exp expm1 log log1p sin cos tan pow)
out=$(mktemp -d)
g++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -I"$root/src" -I"$root" -o "$out/proof" \
  "$root/tests/base/crmath/proof.cc" "$root"/src/base/crmath/*.cc -lmpfr -lgmp
# Each function in `jobs` slices with their own seeds.
per=$(( (count + jobs - 1) / jobs ))
tasks=()
for f in "${functions[@]}"; do
  for ((s = 1; s <= jobs; s++)); do tasks+=("$f $per $s"); done
done
grids=()
[[ " ${functions[*]} " == *" expm1 "* ]] && grids+=(unitrange)
[[ " ${functions[*]} " == *" tan "* ]] && grids+=(filtertan)
for g in "${grids[@]}"; do
  for ((s = 0; s < jobs; s++)); do tasks+=("$g $s $jobs"); done
done
printf '%s\n' "${tasks[@]}" | xargs -P "$jobs" -L 1 "$out/proof" | tee "$out/log"
if grep -q '^WRONG' "$out/log"; then
  echo "crmath-proof: wrong results (above)" >&2
  exit 1
fi
awk '/arguments/ { n[$1] += $4; w[$1] += $6; c[$1] += $14 }
     END { for (f in n) printf "%-6s %d arguments, %d wrong, C library wrong on %d\n", f, n[f], w[f], c[f] }' "$out/log" | sort
