#!/usr/bin/env bash
# Prints the folder of a minimal Debian root of SUITE with PACKAGES, made
# once with debootstrap and kept outside the clone, so that CI, which starts
# from a fresh clone, makes it only when it is missing. Used for the Debian 11
# root that release modules link against and are loaded in
# (scripts/old-glibc-root.sh) and the clean root the .deb is installed in
# (scripts/package-check.sh).
#
#   scripts/debian-root.sh SUITE PACKAGE,PACKAGE,...
#
# CORVEX_CACHE names the cache folder (default /var/cache/corvex, else
# ~/.cache/corvex when that is not writable). The folder's name carries the
# suite and the packages, so a change to either makes a new root. Callers
# that change a root undo it before they end.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SUITE PACKAGE,PACKAGE,..." >&2
  exit 2
fi
suite=$1
packages=$2
cache=${CORVEX_CACHE:-/var/cache/corvex}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvex
  mkdir -p "$cache"
fi
root="$cache/$suite-minbase-$(printf '%s' "$packages" | md5sum | cut -c1-8)"
stamp="$root/.corvex-root"

if [ -f "$stamp" ]; then
  echo "$root"
  exit 0
fi

if ! command -v debootstrap >/dev/null; then
  echo "debian-root: debootstrap is missing (scripts/setup.sh test installs it)" >&2
  exit 1
fi
# Made beside the final folder and moved in place once complete: an
# interrupted run leaves no half root behind the stamp.
tmp=$(mktemp -d "$root.partial.XXXXXX")
trap 'rm -rf "$tmp" "$tmp.log"' EXIT
echo "debian-root: making the $suite root in $root (once)" >&2
if ! debootstrap --variant=minbase --include="$packages" "$suite" "$tmp" >"$tmp.log" 2>&1; then
  tail -20 "$tmp.log" >&2
  echo "debian-root: debootstrap $suite failed" >&2
  exit 1
fi
# The linker follows the root's library links from outside the root: the
# absolute ones (libpthread.so -> /lib/...) would lead it to this machine's
# newer libraries. Relative links mean the same inside the root too.
arch=$(chroot "$tmp" gcc -dumpmachine 2>/dev/null || echo "$(uname -m)-linux-gnu")
for dir in "$tmp/usr/lib/$arch" "$tmp/usr/lib64"; do
  [ -d "$dir" ] || continue
  find "$dir/" -maxdepth 1 -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfnr "$tmp$(readlink "$link")" "$link"
  done
done
echo "$suite minbase: $packages" >"$tmp/.corvex-root"
# Another run may have finished first: keep its root, which may be in use.
if [ ! -f "$stamp" ]; then
  rm -rf "$root"
  mv "$tmp" "$root"
fi
echo "$root"
