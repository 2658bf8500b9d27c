#!/usr/bin/env bash
# Regenerates src/base/crmath/tables.cc from MPFR (libmpfr-dev, development
# time only: the module itself never links MPFR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -I"$root/src" -o "$tmp/gen" "$root/tools/crmath-tables/gen_tables.cc" -lmpfr -lgmp
"$tmp/gen" >"$tmp/tables.cc"
mv "$tmp/tables.cc" "$root/src/base/crmath/tables.cc"
echo "wrote src/base/crmath/tables.cc"
