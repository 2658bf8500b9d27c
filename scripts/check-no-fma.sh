#!/usr/bin/env bash
# Fails if the DSP code in a build folder contains a fused multiply-add.
#
#   scripts/check-no-fma.sh BUILD_DIR
#
# The DSP results must be bit-identical across builds, including builds with
# -march=x86-64-v3 where the compiler may use FMA; -ffp-contract=off must keep
# it from fusing any multiply and add. This disassembles the DSP library, the
# effect library (inline DSP code lands there) and the built module, and
# looks for vfmadd/vfmsub/vfnmadd/vfnmsub (any form, FMA4 included).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
status=0
for name in libcorvex_dsp.a libcoilwarm.a Coilwarm.so; do
  file=$(find "$build" -name "$name" -print -quit 2>/dev/null || true)
  if [[ -z "$file" ]]; then
    echo "check-no-fma: no $name under $build (build the project first)" >&2
    exit 2
  fi

  disasm=$(objdump -d --no-show-raw-insn "$file")
  if [[ $(grep -c '^[0-9a-f]* <' <<<"$disasm") -eq 0 ]]; then
    echo "check-no-fma: objdump found no functions in $file" >&2
    exit 2
  fi

  # Remember the current object and function so a hit says where it is.
  hits=$(awk '
    /^In archive/ { next }
    /file format/ { obj = $1; sub(/:$/, "", obj); next }
    /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    tolower($0) ~ /[[:space:]]vf(n)?m(add|sub)[a-z0-9]*[[:space:]]/ { print obj " " fn ":" $0 }
  ' <<<"$disasm")

  if [[ -n "$hits" ]]; then
    echo "check-no-fma: FAIL: fused multiply-add instructions in $file:" >&2
    head -n 20 <<<"$hits" >&2
    status=1
  else
    echo "check-no-fma: OK: no fused multiply-add in $file"
  fi
done
exit $status
