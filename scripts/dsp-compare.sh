#!/usr/bin/env bash
# Fails unless every build folder's DSP results are bit-identical.
#
#   scripts/dsp-compare.sh BUILD_A BUILD_B [BUILD_C ...]
#
# Runs BUILD/tests/dsp/dsp_dump in each folder (it prints the bit patterns of
# designs, resampler, section and kernel outputs over fixed inputs) and
# BUILD/tests/interface/interface_coilwarm_dump (digests of every Coilwarm
# edition's renders through the built bundle), and compares every output
# with the first folder's, naming the first line that differs.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_A BUILD_B [BUILD_C ...]" >&2
  exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

i=0
for dir in "$@"; do
  exe="$dir/tests/dsp/dsp_dump"
  renders="$dir/tests/interface/interface_coilwarm_dump"
  for tool in "$exe" "$renders"; do
    if [[ ! -x "$tool" ]]; then
      echo "dsp-compare: $tool not found (build the dsp_dump and interface_coilwarm_dump targets)" >&2
      exit 2
    fi
  done
  if ! "$exe" >"$tmp/$i.txt"; then
    echo "dsp-compare: $exe failed" >&2
    exit 2
  fi
  if ! CORVEX_COILWARM_DUMP="$tmp/$i.renders" "$renders" >"$tmp/$i.log" 2>&1; then
    cat "$tmp/$i.log" >&2
    echo "dsp-compare: $renders failed" >&2
    exit 2
  fi
  cat "$tmp/$i.renders" >>"$tmp/$i.txt"
  if [[ ! -s "$tmp/$i.txt" ]] || [[ ! -s "$tmp/$i.renders" ]]; then
    echo "dsp-compare: $exe or $renders printed nothing" >&2
    exit 2
  fi
  i=$((i + 1))
done

status=0
ref="$tmp/0.txt"
for ((j = 1; j < $#; j++)); do
  out="$tmp/$j.txt"
  dir=${*:$((j + 1)):1}
  if cmp -s "$ref" "$out"; then continue; fi
  # The first differing line; if no line differs, the shorter output ends
  # where the other goes on.
  line=$(awk 'NR == FNR { a[FNR] = $0; next }
              { m = FNR; if (!(FNR in a) || a[FNR] != $0) { print FNR; found = 1; exit } }
              END { if (!found) print m + 1 }' "$ref" "$out")
  show() { local text; text=$(sed -n "${line}p" "$1"); [[ -n "$text" ]] || text="(no line)"; echo "$text"; }
  echo "dsp-compare: FAIL: $1 and $dir differ first at line $line:" >&2
  echo "  $1: $(show "$ref")" >&2
  echo "  $dir: $(show "$out")" >&2
  status=1
done
if [[ $status -eq 0 ]]; then
  echo "dsp-compare: OK: $# builds identical ($(wc -l <"$ref") lines)"
fi
exit $status
