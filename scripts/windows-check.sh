#!/usr/bin/env bash
# The Windows stage: Coilwarm and the test bundle cross-built for Windows
# x86-64 (mingw-w64, warnings as errors) with the Windows tests, then
#   - the modules' exports and imports (test bundle_exports),
#   - the Windows tests under Wine (one wine server for the whole run, a
#     prefix of the build folder's own, an X server of its own for the
#     editor windows),
#   - both bundles' moduleinfo.json byte for byte the Linux build's,
#   - the render host on both platforms: the Windows module's renders
#     against the Linux module's (LINUX_BUILD), sample for sample,
#   - the release zip, unpacked and its bundle loaded under Wine.
#
#   scripts/windows-check.sh LINUX_BUILD [WINDOWS_BUILD]
# LINUX_BUILD is a Linux build folder (configured here, Release, if it is
# not yet; its render host is built if missing); WINDOWS_BUILD defaults to
# build/ci-windows.
# CORVEX_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 LINUX_BUILD [WINDOWS_BUILD]" >&2
  exit 2
fi
linux=$1
win=${2:-build/ci-windows}
jobs=${CORVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$win"
win=$(cd "$win" && pwd)
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all
failed=()
step() { echo "=== windows: $*"; }

step "configure and build ($win)"
start=$SECONDS
if ! cmake -S . -B "$win" --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
     -DCORVEX_WERROR=ON -DCORVEX_BUILD_BENCHMARKS=OFF >"$win.configure.log" 2>&1; then
  cat "$win.configure.log"
  exit 1
fi
if ! cmake --build "$win" -j"$jobs" >"$win.build.log" 2>&1; then
  grep -E 'error|Error' -A5 "$win.build.log" | head -60
  exit 1
fi
echo "=== windows: built in $((SECONDS - start)) s"

# The server stays up across the tests; stopped at the end so nothing of
# this stage outlives it.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

step "tests under Wine"
start=$SECONDS
if ! xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$win" -j"$jobs" --output-on-failure --timeout 300; then
  failed+=("tests")
fi
echo "=== windows: tests in $((SECONDS - start)) s"

step "renders: the Windows module against the Linux module"
start=$SECONDS
renders=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$renders"' EXIT
mkdir -p "$renders/linux" "$renders/windows"
if { [[ -f "$linux/CMakeCache.txt" ]] ||
     cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCORVEX_BUILD_BENCHMARKS=OFF >"$renders/configure.log" 2>&1; } &&
   cmake --build "$linux" -j"$jobs" --target interface_coilwarm_render_host testplug_vst3 >"$renders/build.log" 2>&1 &&
   CORVEX_COILWARM_RENDER_DIR="$renders/linux" "$linux/tests/interface/interface_coilwarm_render_host" >"$renders/linux.log" 2>&1 &&
   cp "$renders/linux"/points-*.txt "$renders/windows/" &&
   CORVEX_COILWARM_RENDER_DIR="$renders/windows" cmake/toolchains/wine-run.sh "$WINEPREFIX" \
     "$win/tests/interface/interface_coilwarm_render_host.exe" >"$renders/windows.log" 2>&1; then
  python3 scripts/render-compare.py "$renders/linux" "$renders/windows" || failed+=("render comparison")
else
  cat "$renders"/*.log | tail -30
  failed+=("renders")
fi
echo "=== windows: renders in $((SECONDS - start)) s"

step "moduleinfo.json: the same on both platforms"
for b in Coilwarm Testplug; do
  cmp "$linux/$b.vst3/Contents/Resources/moduleinfo.json" "$win/$b.vst3/Contents/Resources/moduleinfo.json" ||
    failed+=("$b moduleinfo.json")
done

step "release zip: unpacked and loaded under Wine"
start=$SECONDS
if zip=$(bash scripts/package.sh "$win" "$renders/package" | grep -- "-windows-x86_64.zip$" | tail -1) && [[ "$zip" == *-windows-x86_64.zip ]]; then
  (cd "$renders" && unzip -q "$zip")
  top="$renders/$(basename "$zip" .zip)"
  for f in INSTALL LICENSE THIRD-PARTY-NOTICES Coilwarm.vst3/Contents/Resources/moduleinfo.json; do
    [[ -s "$top/$f" ]] || { echo "windows: the zip lacks $f"; failed+=("zip contents"); }
  done
  grep -q 'Common Files\\VST3' "$top/INSTALL" || { echo "windows: INSTALL names no VST 3 folder"; failed+=("zip INSTALL"); }
  cmake/toolchains/wine-run.sh "$WINEPREFIX" "$win/tests/interface/bundle_check_host.exe" "$top/Coilwarm.vst3" ||
    failed+=("zip bundle")
else
  failed+=("zip")
fi
echo "=== windows: zip in $((SECONDS - start)) s"

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "windows: FAILED: ${failed[*]}"
  exit 1
fi
echo "windows: all checks passed"
