#!/usr/bin/env bash
# Makes the release folder from a build folder:
#   OUT/coilwarm-VERSION-linux-x86_64.tar.gz
#       coilwarm-VERSION-linux-x86_64/Coilwarm.vst3 (with moduleinfo.json),
#       Coilwarm.lv2, corvex, INSTALL, NEWS, LICENSE, THIRD-PARTY-NOTICES,
#       docs/ (the guides, corvex.1, the bash completion)
#   OUT/coilwarm_VERSION_amd64.deb
#       /usr/lib/vst3/Coilwarm.vst3, /usr/lib/lv2/Coilwarm.lv2, /usr/bin/corvex,
#       corvex(1), its bash completion, /usr/share/doc/coilwarm (copyright
#       in Debian's machine-readable format, NEWS as changelog.gz); depends
#       on what the tool links (dpkg-shlibdeps), nothing for the bundles,
#       whose only need is the C library every system has.
#   OUT/coilwarm-VERSION-linux-x86_64-debug.tar.gz
#       usr/lib/debug/.build-id/NN/REST.debug: the debug information of the
#       shipped binaries, which are stripped (each keeps a link to its file)
#   OUT/SHA256SUMS
#       every coilwarm-* and coilwarm_* file of OUT, whoever made it
# Given a Windows build folder (the cross build, see README), it makes the
# Windows archive instead, and the checksums again:
#   OUT/coilwarm-VERSION-windows-x86_64.zip
#       coilwarm-VERSION-windows-x86_64/Coilwarm.vst3 (Contents/x86_64-win,
#       Contents/Resources/moduleinfo.json), INSTALL, LICENSE,
#       THIRD-PARTY-NOTICES
# VERSION is the build's project(VERSION). Everything comes from
# `cmake --install` of the build's components vst3, lv2 (when the build has
# the LV2 bundle), tools and doc.
#
# Reproducible: every file gets the time SOURCE_DATE_EPOCH (default: the
# commit's time; outside a git checkout the date of the newest NEWS entry),
# archives list their members in name order, owned by root, and compress
# without names or times, so two builds of one commit give the same bytes.
#
# Given a Windows build folder (the cross build, see README), it makes the
# Windows archive instead:
#   OUT/coilwarm-VERSION-windows-x86_64.zip
#       coilwarm-VERSION-windows-x86_64/Coilwarm.vst3 (Contents/x86_64-win,
#       Contents/Resources/moduleinfo.json), INSTALL, LICENSE,
#       THIRD-PARTY-NOTICES
#
#   scripts/package.sh BUILD OUT
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD OUT" >&2
  exit 2
fi
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -z "$version" ]]; then
  echo "package: no project version in $build/CMakeCache.txt" >&2
  exit 2
fi

# What the build must be to be shipped.
# The tools packaging needs, said up front rather than failing half way.
for need in objcopy:binutils strip:binutils readelf:binutils objdump:binutils dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev; do
  if ! command -v "${need%%:*}" >/dev/null; then
    echo "package: ${need%%:*} is missing: packaging needs it (Debian's package ${need#*:})" >&2
    exit 1
  fi
done

# The modules must load on the oldest C library INSTALL promises: a build
# linked against this system's glibc would ship a package Debian 11 cannot
# load (configure with -DCORVEX_GLIBC_SYSROOT=$(bash scripts/old-glibc-root.sh)).
glibc_goal=$(sed -n 's/.*glibc \([0-9][0-9.]*[0-9]\) or later.*/\1/p' docs/INSTALL | head -1)
if [[ -z "$glibc_goal" ]]; then
  echo "package: docs/INSTALL names no \"glibc X or later\" to check the modules against" >&2
  exit 1
fi
for module in "$build"/*.vst3/Contents/x86_64-linux/*.so "$build"/lv2/*.lv2/*.so; do
  [[ -f "$module" ]] || continue
  case "$module" in */Coilwarm.*) ;; *) continue ;; esac
  highest=$(objdump -T "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
  if [[ "$(printf '%s\n%s\n' "$highest" "$glibc_goal" | sort -V | tail -1)" != "$glibc_goal" ]]; then
    echo "package: $module needs glibc $highest, newer than the $glibc_goal INSTALL promises;" \
      "configure the build with -DCORVEX_GLIBC_SYSROOT=\$(bash scripts/old-glibc-root.sh)" >&2
    exit 1
  fi
done

mkdir -p "$2"
out=$(cd "$2" && pwd)

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
fi
if [[ -z "$SOURCE_DATE_EPOCH" ]]; then
  SOURCE_DATE_EPOCH=$(date -u -d "$(sed -n 's/^[0-9.]* (\([0-9-]*\))$/\1/p' NEWS | head -1)" +%s)
fi
export SOURCE_DATE_EPOCH

# Same modes and times whatever the umask and the clock were.
normalize() {  # FOLDER
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod u+rw,go+r,go-w {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
tar_gz() {  # ARCHIVE FOLDER MEMBER...
  local archive=$1 dir=$2
  shift 2
  tar -C "$dir" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$@" | gzip -9n >"$archive"
  echo "$archive"
}

# Checksums of every artefact in the folder, whichever run made it (the
# Linux and the Windows archives share a release folder), in name order.
write_checksums() {
  (cd "$out" && find . -maxdepth 1 -type f \( -name 'coilwarm-*' -o -name 'coilwarm_*' \) -printf '%f\0' |
    LC_ALL=C sort -z | xargs -0 sha256sum) >"$out/SHA256SUMS"
  echo "$out/SHA256SUMS"
}

# The Windows archive: the bundle and the documents, nothing else (the tool
# is built for Linux only).
package_windows() {
  local name="coilwarm-$version-windows-x86_64" stage top
  stage=$(mktemp -d)
  top="$stage/archive/$name"
  cmake --install "$build" --prefix "$stage/tree" --component vst3 >/dev/null
  mkdir -p "$top"
  cp -a "$stage/tree/lib/vst3/Coilwarm.vst3" "$top/"
  cp -a docs/INSTALL-windows "$top/INSTALL"
  cp -a LICENSE THIRD-PARTY-NOTICES "$top/"
  normalize "$stage/archive"
  rm -f "$out/$name.zip"
  # Members in name order, times in UTC (zip stores local times).
  (cd "$stage/archive" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -qX -@ "$out/$name.zip")
  rm -rf "$stage"
  echo "$out/$name.zip"
}
if grep -q '^CMAKE_SYSTEM_NAME:[A-Z]*=Windows' "$build/CMakeCache.txt" ||
   grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw32' "$build/CMakeCache.txt"; then
  package_windows
  write_checksums
  exit 0
fi

components=(vst3 tools doc)
grep -q '^CORVEX_LV2:BOOL=ON' "$build/CMakeCache.txt" && components=(vst3 lv2 tools doc)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

# One install; the archive and the package are made from it.
tree="$stage/tree"
for c in "${components[@]}"; do
  cmake --install "$build" --prefix "$tree" --component "$c" >/dev/null
done
doc="$tree/share/doc/coilwarm"

# Each ELF file stripped as Debian strips it (shared objects of their local
# symbols too), its debug information in a file named by its build ID,
# which gdb finds under /usr/lib/debug (or `set debug-file-directory`).
debug="$stage/debug"
while IFS= read -r -d '' f; do
  readelf -h "$f" >/dev/null 2>&1 || continue
  id=$(readelf -n "$f" | sed -n 's/^ *Build ID: //p')
  [[ -n "$id" ]] || { echo "package: $f has no build ID" >&2; exit 1; }
  dest="$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  mkdir -p "$(dirname "$dest")"
  objcopy --only-keep-debug --compress-debug-sections=zlib "$f" "$dest"
  chmod 644 "$dest"
  if readelf -h "$f" | grep -q 'Type: *DYN (Shared object'; then
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
  else
    strip --remove-section=.comment --remove-section=.note "$f"
  fi
  objcopy --add-gnu-debuglink="$dest" "$f"
done < <(find "$tree" -type f -print0)

# The archive: one folder, the bundles at its top, ready to copy.
name="coilwarm-$version-linux-x86_64"
top="$stage/archive/$name"
mkdir -p "$top/docs"
cp -a "$tree/lib/vst3/Coilwarm.vst3" "$top/"
[ ! -d "$tree/lib/lv2/Coilwarm.lv2" ] || cp -a "$tree/lib/lv2/Coilwarm.lv2" "$top/"
cp -a "$tree/bin/corvex" "$top/"
cp -a docs/INSTALL "$top/INSTALL"
for f in LICENSE THIRD-PARTY-NOTICES NEWS; do cp -a "$doc/$f" "$top/"; done
for f in "$doc/"*; do
  case "$(basename "$f")" in LICENSE | THIRD-PARTY-NOTICES | NEWS) ;; *) cp -a "$f" "$top/docs/" ;; esac
done
zcat "$tree/share/man/man1/corvex.1.gz" >"$top/docs/corvex.1"
cp -a "$tree/share/bash-completion/completions/corvex" "$top/docs/corvex.bash-completion"
normalize "$stage/archive"
tar_gz "$out/$name.tar.gz" "$stage/archive" "$name"

normalize "$debug"
tar_gz "$out/$name-debug.tar.gz" "$debug" usr

# The copyright file in Debian's machine-readable format, its licence texts
# from LICENSE and THIRD-PARTY-NOTICES; licences Debian keeps in
# /usr/share/common-licenses are named there instead of repeated.
debian_copyright() {
  # A text as a field's continuation: each line indented, empty ones ".".
  as_field() { sed 's/^$/./; s/^/ /'; }
  cat <<HEADER
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Coilwarm
Upstream-Contact: Quillmere <support@quillmere.example>
Source: https://www.quillmere.example
Comment: corvex uses libsndfile (LGPL-2.1+), cairo (LGPL-2.1 or MPL-1.1) and
 fontconfig from the system as shared libraries, and the modules the GNU C
 Library (LGPL-2.1+): these are packages of their own and not part of this
 one. On Debian systems the GNU Lesser General Public License version 2.1
 is in /usr/share/common-licenses/LGPL-2.1.

Files: *
Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)
License: ISC

Files: usr/bin/corvex
Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)
 $(sed -n 's/^Copyright (c) \(.*\)\. All rights reserved\.$/\1/p' THIRD-PARTY-NOTICES)
License: ISC and BSD-3-Clause
Comment: corvex analyze's FFT is KISS FFT, compiled into the tool.

Files: usr/lib/vst3/Coilwarm.vst3/Contents/x86_64-linux/Coilwarm.so
 usr/lib/lv2/Coilwarm.lv2/Coilwarm.so
Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)
 Free Software Foundation, Inc.
License: ISC and GPL-3+ with GCC-Runtime-Library-Exception
Comment: The modules carry the GCC runtime (libstdc++, libgcc), linked
 statically so that they load into hosts built against another one.

License: ISC
HEADER
  # LICENSE below its title and copyright line.
  sed '1,/^Copyright/d' LICENSE | sed '/./,$!d' | as_field
  echo
  echo "License: BSD-3-Clause"
  # The KISS FFT notice: from "Redistribution" to the end of its disclaimer.
  sed -n '/^KISS FFT/,/^The GCC runtime/p' THIRD-PARTY-NOTICES | sed -n '/^Redistribution/,/POSSIBILITY OF SUCH DAMAGE\./p' | as_field
  echo
  cat <<GPL
License: GPL-3+ with GCC-Runtime-Library-Exception
 The GCC runtime is under the GNU General Public License version 3 or
 later with the GCC Runtime Library Exception version 3.1, which places no
 condition on a program compiled and linked with it.
 .
 On Debian systems the GNU General Public License version 3 is in
 /usr/share/common-licenses/GPL-3, and the exception's text in
 /usr/share/doc/libgcc-s1/copyright.
GPL
}

# NEWS as a Debian changelog, which a package made by its upstream (native)
# carries as changelog.gz: an entry per version, newest first, its items
# indented under the heading, the release date in the trailer line.
debian_changelog() {
  awk '
    function close_entry() { if (v != "") printf "\n -- Quillmere <support@quillmere.example>  %s\n\n", trailer }
    /^[0-9]+\.[0-9]+\.[0-9]+ \([0-9-]+\)$/ {
      close_entry()
      v = $1; d = $2; gsub(/[()]/, "", d)
      cmd = "LC_ALL=C date -u -R -d " d; cmd | getline trailer; close(cmd)
      printf "coilwarm (%s) unstable; urgency=medium\n", v
      blank = 1
      next
    }
    v == "" || /^---/ { next }
    /^$/ { blank = 1; next }
    {
      if (blank) print ""
      blank = 0
      if (sub(/^- /, "")) print "  * " $0
      else if (sub(/^  /, "")) print "    " $0
      else print "  " $0
    }
    END { close_entry() }
  ' NEWS | sed '$d'
}

# The Debian package.
pkg="$stage/deb"
mkdir -p "$pkg"
cp -a "$tree" "$pkg/usr"
pdoc="$pkg/usr/share/doc/coilwarm"
debian_copyright >"$pdoc/copyright"
debian_changelog | gzip -9n >"$pdoc/changelog.gz"
rm -f "$pdoc/LICENSE" "$pdoc/THIRD-PARTY-NOTICES" "$pdoc/NEWS"
# dpkg-shlibdeps reads the package's name from a control file beside it.
mkdir -p "$stage/shlibs/debian"
printf 'Source: coilwarm\n\nPackage: coilwarm\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/corvex" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [[ -z "$depends" ]]; then
  echo "package: dpkg-shlibdeps found no dependencies for corvex" >&2
  exit 1
fi
mkdir -p "$pkg/DEBIAN"
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: coilwarm
Version: $version
Architecture: amd64
Maintainer: Quillmere <support@quillmere.example>
Section: sound
Priority: optional
Installed-Size: $(du -sk --apparent-size "$pkg/usr" | cut -f1)
Depends: $depends
Homepage: https://www.quillmere.example
Description: transformer-saturation effect (VST 3, LV2) and the corvex tool
 Coilwarm colours audio as a transformer does, in five editions in one
 VST 3 bundle (/usr/lib/vst3/Coilwarm.vst3) and, for LV2 hosts, one LV2
 bundle (/usr/lib/lv2/Coilwarm.lv2). The corvex command shows what a host
 sees of a VST 3 bundle, renders audio files through it and checks it.
CONTROL
normalize "$pkg"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$out/coilwarm_${version}_amd64.deb" >/dev/null
echo "$out/coilwarm_${version}_amd64.deb"

write_checksums
