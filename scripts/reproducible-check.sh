#!/usr/bin/env bash
# Two release builds of the committed tree (HEAD) must give the same bytes:
# both Coilwarm.so (VST 3 and LV2, as built, with their debug information),
# corvex, and every file of the release folder (archive, debug archive,
# .deb, SHA256SUMS). Each build is a fresh clone in a folder of its own
# (different names and depths), configured as the release build is
# (scripts/test.sh gcc-release: Release, gcc, the Debian 11 root's glibc),
# under another umask and time zone, one after the other.
#
#   scripts/reproducible-check.sh                 two builds, compared
#   scripts/reproducible-check.sh BUILD OUT       one build, compared with
#                                                 the release build BUILD of
#                                                 HEAD and its release folder
#                                                 OUT (as CI runs it)
# CORVEX_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [[ $# -ne 0 && $# -ne 2 ]]; then
  echo "usage: $0 [BUILD OUT]" >&2
  exit 2
fi
jobs=${CORVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! git -C "$root" diff --quiet HEAD -- 2>/dev/null; then
  echo "reproducible-check: the tree has uncommitted changes; it builds HEAD, so commit first" >&2
  exit 2
fi
sysroot=$(bash scripts/old-glibc-root.sh)

work=$(mktemp -d "${TMPDIR:-/tmp}/corvex-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT

# build_release FOLDER UMASK TZ: a clone of HEAD in FOLDER/src, its build in
# FOLDER/src/build/release, its release folder FOLDER/out.
build_release() {
  local dir=$1
  mkdir -p "$dir/src"
  git -C "$dir/src" init -q
  git -C "$dir/src" fetch -q --depth 1 "file://$root" HEAD
  git -C "$dir/src" checkout -q FETCH_HEAD
  (
    umask "$2"
    export TZ=$3
    cd "$dir/src"
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
      -DCORVEX_WERROR=ON -DCORVEX_GLIBC_SYSROOT="$sysroot" \
      -DCORVEX_BUILD_TESTS=OFF -DCORVEX_BUILD_BENCHMARKS=OFF >"$dir/configure.log" 2>&1 ||
      { cat "$dir/configure.log" >&2; exit 1; }
    cmake --build build/release -j"$jobs" >"$dir/build.log" 2>&1 || { tail -40 "$dir/build.log" >&2; exit 1; }
    bash scripts/package.sh build/release "$dir/out" >/dev/null
  )
}

start=$SECONDS
if [[ $# -eq 2 ]]; then
  first_build=$(cd "$1" && pwd)
  first_out=$(cd "$2" && pwd)
else
  build_release "$work/a" 022 UTC
  first_build="$work/a/src/build/release"
  first_out="$work/a/out"
fi
build_release "$work/second-build/in/a/deeper/folder" 002 Pacific/Auckland
second_build="$work/second-build/in/a/deeper/folder/src/build/release"
second_out="$work/second-build/in/a/deeper/folder/out"

failed=0
compare() {  # NAME FIRST SECOND
  if [[ ! -f "$2" || ! -f "$3" ]]; then
    echo "reproducible-check: FAIL: $1 is missing ($2, $3)"
    failed=1
  elif cmp -s "$2" "$3"; then
    echo "reproducible-check: same bytes: $1 ($(sha256sum <"$2" | cut -c1-16))"
  else
    echo "reproducible-check: FAIL: $1 differs"
    command -v diffoscope >/dev/null && diffoscope "$2" "$3" | head -40
    failed=1
  fi
}
compare "Coilwarm.vst3/Contents/x86_64-linux/Coilwarm.so" \
  "$first_build/Coilwarm.vst3/Contents/x86_64-linux/Coilwarm.so" "$second_build/Coilwarm.vst3/Contents/x86_64-linux/Coilwarm.so"
compare "Coilwarm.lv2/Coilwarm.so" "$first_build/lv2/Coilwarm.lv2/Coilwarm.so" "$second_build/lv2/Coilwarm.lv2/Coilwarm.so"
compare "corvex" "$first_build/tools/corvex/corvex" "$second_build/tools/corvex/corvex"
for f in "$second_out"/*; do
  compare "$(basename "$f")" "$first_out/$(basename "$f")" "$f"
done
[[ $(ls "$first_out" | wc -l) -eq $(ls "$second_out" | wc -l) ]] || { echo "reproducible-check: FAIL: the release folders hold different files"; failed=1; }
echo "reproducible-check: $((SECONDS - start)) s"
exit $failed
