#!/usr/bin/env bash
# Searches each function's working domain for its hardest cases (exact
# results closest to a midpoint between doubles) and prints them as rows of
# tests/base/crmath/hard_cases.inc. Development time, not CI.
#
#   scripts/crmath-hard-cases.sh [COUNT] [KEEP] [JOBS]   (default 10^7, 6, 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-10000000}
keep=${2:-6}
jobs=${3:-4}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -I"$root" -o "$out/search" "$root/tests/base/crmath/hard_case_search.cc" -lmpfr -lgmp
printf '%s\n' exp expm1 log log1p sin cos tan pow |
  xargs -P "$jobs" -I{} sh -c "'$out/search' {} $count 17 $keep > '$out/{}.inc'"
for f in exp expm1 log log1p sin cos tan pow; do cat "$out/$f.inc"; done
