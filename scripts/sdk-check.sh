#!/usr/bin/env bash
# The framework as a package: installs a build's sdk component into a
# temporary prefix, builds examples/gain and examples/tremolo (copied out of
# this tree) against it from clean folders, and runs corvex validate and
# corvex render on the VST 3 bundles they make; when the build has the LV2
# face, the gain example's LV2 bundle too: its one export, lv2_validate on
# its Turtle, and lv2apply.
#
#   scripts/sdk-check.sh BUILD [CMAKE_ARG ...]
# CMAKE_ARG go to the example's configure (the release build passes its
# CORVEX_GLIBC_SYSROOT, so the example links as Coilwarm does).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [CMAKE_ARG ...]" >&2
  exit 2
fi
build=$1
shift
corvex="$build/tools/corvex/corvex"
[[ -x "$corvex" ]] || { echo "sdk-check: $corvex not found" >&2; exit 2; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "sdk-check: FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" --component sdk >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install --component sdk"
}
cp -r examples/gain "$work/gain"
if ! cmake -S "$work/gain" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE="${type:-Release}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    "$@" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "configure the example against the installed package"
fi
if ! cmake --build "$work/build" -j"${CORVEX_JOBS:-2}" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "build the example"
fi
bundle="$work/build/Gain.vst3"
[[ -s "$bundle/Contents/Resources/moduleinfo.json" ]] || fail "no moduleinfo.json in Gain.vst3"
exports=$(nm -D --defined-only "$bundle/Contents/x86_64-linux/Gain.so" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
[[ "$exports" == "GetPluginFactory ModuleEntry ModuleExit " ]] || fail "Gain.so exports: $exports"
echo "sdk-check: examples/gain built against the installed package"

"$corvex" validate "$bundle" --level standard >"$work/validate.log" 2>&1 || {
  cat "$work/validate.log" >&2
  fail "corvex validate Gain.vst3"
}
tail -1 "$work/validate.log"
"$corvex" signal "$work/in.wav" --seconds 1 >/dev/null
"$corvex" render "$bundle" "$work/in.wav" "$work/out.wav" --set Gain=-6 --quiet || fail "corvex render Gain.vst3"
[[ -s "$work/out.wav" ]] || fail "corvex render wrote nothing"
echo "sdk-check: corvex validate and corvex render pass on Gain.vst3"
if grep -q "^CORVEX_LV2:BOOL=ON" "$build/CMakeCache.txt"; then
  lv2bundle="$work/build/lv2/Gain.lv2"
  [[ -s "$lv2bundle/manifest.ttl" && -s "$lv2bundle/gain.ttl" ]] || fail "no Turtle in Gain.lv2"
  exports=$(nm -D --defined-only "$lv2bundle/Gain.so" | awk '{print $3}' | tr '\n' ' ')
  [[ "$exports" == "lv2_descriptor " ]] || fail "Gain.lv2 exports: $exports"
  if command -v lv2_validate >/dev/null; then
    if ! lv2_validate "$lv2bundle"/*.ttl >"$work/lv2_validate.log" 2>&1 || ! grep -q "Found 0 errors" "$work/lv2_validate.log"; then
      cat "$work/lv2_validate.log" >&2
      fail "lv2_validate Gain.lv2"
    fi
  fi
  if command -v lv2apply >/dev/null; then
    LV2_PATH="$work/build/lv2" lv2apply -i "$work/in.wav" -o "$work/lv2.wav" -c gain -6 https://example.com/lv2/gain ||
      fail "lv2apply Gain.lv2"
    [[ -s "$work/lv2.wav" ]] || fail "lv2apply wrote nothing"
  fi
  echo "sdk-check: Gain.lv2 built against the installed package; its Turtle validates and lv2apply runs it"
fi

# The framework guide's tremolo, built the same way.
cp -r examples/tremolo "$work/tremolo"
if ! cmake -S "$work/tremolo" -B "$work/tremolo-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE="${type:-Release}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    "$@" >"$work/tremolo.log" 2>&1 || ! cmake --build "$work/tremolo-build" -j"${CORVEX_JOBS:-2}" >>"$work/tremolo.log" 2>&1; then
  cat "$work/tremolo.log" >&2
  fail "build examples/tremolo"
fi
"$corvex" validate "$work/tremolo-build/Tremolo.vst3" --level quick >"$work/validate.log" 2>&1 || {
  cat "$work/validate.log" >&2
  fail "corvex validate Tremolo.vst3"
}
"$corvex" render "$work/tremolo-build/Tremolo.vst3" "$work/in.wav" "$work/out.wav" --set Rate=2 --set Shape=Square \
  --set Depth=100 --quiet || fail "corvex render Tremolo.vst3"
echo "sdk-check: examples/tremolo builds, validates and renders"
# Linked against an older glibc as Coilwarm is: the same check as Coilwarm's.
if [[ "$*" == *CORVEX_GLIBC_SYSROOT=?* ]]; then
  bash scripts/old-glibc-check.sh "$bundle"
fi
