#!/usr/bin/env bash
# Checks that a bundle's module loads and works with glibc 2.31:
#   1. the highest GLIBC_ version its dynamic symbols need (objdump -T) is
#      at most 2.31;
#   2. in a Debian 11 root (scripts/old-glibc-root.sh) a small host built
#      there with that system's compiler (tests/release/old_glibc_host.cc)
#      loads it and renders every audio class to finite audio;
#   3. with --refused, there too, a class whose creation raises a fault
#      inside the module is refused without taking the host down: the throw
#      unwinds through the module's stand-in for glibc 2.35's unwinder lookup.
#
#   scripts/old-glibc-check.sh [--refused BUNDLE.vst3 CLASS] BUNDLE.vst3 ...
set -euo pipefail
cd "$(dirname "$0")/.."
goal=2.31

refused_bundle="" refused_class=""
if [[ "${1:-}" == --refused && $# -ge 3 ]]; then
  refused_bundle=$2 refused_class=$3
  shift 3
fi
if [[ $# -lt 1 ]]; then
  echo "usage: $0 [--refused BUNDLE.vst3 CLASS] BUNDLE.vst3 [BUNDLE.vst3 ...]" >&2
  exit 2
fi

status=0
for bundle in "$@" ${refused_bundle:+"$refused_bundle"}; do
  name=$(basename "${bundle%/}" .vst3)
  module="$bundle/Contents/x86_64-linux/$name.so"
  if [[ ! -f "$module" ]]; then
    echo "old-glibc-check: $module not found" >&2
    exit 2
  fi
  highest=$(objdump -T "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
  if [[ -z "$highest" ]]; then
    echo "old-glibc-check: $module: no GLIBC_ symbol versions (objdump -T)" >&2
    exit 2
  fi
  if [[ "$(printf '%s\n%s\n' "$highest" "$goal" | sort -V | tail -1)" != "$goal" ]]; then
    echo "old-glibc-check: FAIL: $name.so needs GLIBC_$highest (at most GLIBC_$goal):" >&2
    objdump -T "$module" | grep -E "GLIBC_$highest\b" | sed 's/^/  /' >&2
    status=1
  else
    echo "old-glibc-check: $name.so needs at most GLIBC_$highest (goal GLIBC_$goal)"
  fi
done
[[ $status -eq 0 ]] || exit $status

root=$(bash scripts/old-glibc-root.sh)
# A folder inside the root for this run: the host's source, our interface
# declarations and the bundles; removed afterwards, the root stays as cached.
mkdir -p "$root/tmp"
work=$(mktemp -d "$root/tmp/corvex-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
inside=${work#"$root"}
mkdir -p "$work/src/vst3" "$work/bundles"
cp -r src/vst3/abi "$work/src/vst3/"
cp tests/release/old_glibc_host.cc "$work/"
for bundle in "$@" ${refused_bundle:+"$refused_bundle"}; do cp -r "${bundle%/}" "$work/bundles/"; done

if ! chroot "$root" g++ -std=c++17 -O1 -Wall -I "$inside/src" -o "$inside/old_glibc_host" \
    "$inside/old_glibc_host.cc" -ldl; then
  echo "old-glibc-check: the host does not build in the Debian 11 root" >&2
  exit 1
fi
echo "old-glibc-check: in the Debian 11 root: $(chroot "$root" ldd --version | head -1)"
for bundle in "$@"; do
  name=$(basename "${bundle%/}")
  if ! chroot "$root" "$inside/old_glibc_host" "$inside/bundles/$name"; then
    echo "old-glibc-check: FAIL: $name in the Debian 11 root" >&2
    status=1
  fi
done
if [[ -n "$refused_bundle" ]]; then
  name=$(basename "${refused_bundle%/}")
  # (The test bundle's default product holds the faulting class.)
  if ! env -u CORVEX_TESTPLUG chroot "$root" "$inside/old_glibc_host" "$inside/bundles/$name" \
      --refused "$refused_class"; then
    echo "old-glibc-check: FAIL: $name \"$refused_class\" in the Debian 11 root" >&2
    status=1
  fi
fi
exit $status
