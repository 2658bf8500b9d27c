#!/usr/bin/env bash
# Makes the release archive and the Debian package from a build folder:
#   OUT/coilwarm-VERSION-linux-x86_64.tar.gz
#       coilwarm-VERSION-linux-x86_64/Coilwarm.vst3 (with moduleinfo.json),
#       Coilwarm.lv2, corvex, INSTALL, LICENSE, THIRD-PARTY-NOTICES, docs/
#   OUT/coilwarm_VERSION_amd64.deb
#       /usr/lib/vst3/Coilwarm.vst3, /usr/lib/lv2/Coilwarm.lv2, /usr/bin/corvex,
#       /usr/share/doc/coilwarm; depends on what the tool links
#       (dpkg-shlibdeps), nothing for the bundles, whose only need is the C
#       library every system has.
# VERSION is the build's project(VERSION). Both come from `cmake --install`
# of the build's components vst3, lv2 (when the build has the LV2 bundle),
# tools and doc.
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
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ -z "$version" ]]; then
  echo "package: no project version in $build/CMakeCache.txt" >&2
  exit 2
fi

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
  rm -f "$out/$name.zip"
  (cd "$stage/archive" && zip -qrX "$out/$name.zip" "$name")
  rm -rf "$stage"
  echo "$out/$name.zip"
}
if grep -q '^CMAKE_SYSTEM_NAME:[A-Z]*=Windows' "$build/CMakeCache.txt" ||
   grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw32' "$build/CMakeCache.txt"; then
  package_windows
  exit 0
fi

components=(vst3 tools doc)
grep -q '^CORVEX_LV2:BOOL=ON' "$build/CMakeCache.txt" && components=(vst3 lv2 tools doc)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
install_components() {  # PREFIX COMPONENT...
  local prefix=$1 c
  shift
  for c in "$@"; do
    cmake --install "$build" --prefix "$prefix" --component "$c" >/dev/null
  done
}

# The archive: one folder, the bundle at its top, ready to copy.
name="coilwarm-$version-linux-x86_64"
install_components "$stage/tree" "${components[@]}"
top="$stage/archive/$name"
mkdir -p "$top/docs"
cp -a "$stage/tree/lib/vst3/Coilwarm.vst3" "$top/"
[ ! -d "$stage/tree/lib/lv2/Coilwarm.lv2" ] || cp -a "$stage/tree/lib/lv2/Coilwarm.lv2" "$top/"
cp -a "$stage/tree/bin/corvex" "$top/"
cp -a docs/INSTALL "$top/INSTALL"
for f in LICENSE THIRD-PARTY-NOTICES; do cp -a "$stage/tree/share/doc/coilwarm/$f" "$top/"; done
for f in "$stage/tree/share/doc/coilwarm/"*; do
  case "$(basename "$f")" in LICENSE | THIRD-PARTY-NOTICES) ;; *) cp -a "$f" "$top/docs/" ;; esac
done
tar -C "$stage/archive" --owner=0 --group=0 --numeric-owner -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"

# The Debian package.
pkg="$stage/deb"
install_components "$pkg/usr" "${components[@]}"
{
  cat LICENSE
  echo
  cat THIRD-PARTY-NOTICES
} >"$pkg/usr/share/doc/coilwarm/copyright"
rm -f "$pkg/usr/share/doc/coilwarm/LICENSE" "$pkg/usr/share/doc/coilwarm/THIRD-PARTY-NOTICES"
# dpkg-shlibdeps reads the package's name from a control file beside it.
mkdir -p "$stage/shlibs/debian"
printf 'Source: coilwarm\n\nPackage: coilwarm\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/corvex" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [[ -z "$depends" ]]; then
  echo "package: dpkg-shlibdeps found no dependencies for corvex" >&2
  exit 1
fi
mkdir -p "$pkg/DEBIAN"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: coilwarm
Version: $version
Architecture: amd64
Maintainer: Quillmere <support@quillmere.example>
Section: sound
Priority: optional
Installed-Size: $(du -sk "$pkg/usr" | cut -f1)
Depends: $depends
Homepage: https://www.quillmere.example
Description: transformer-saturation effect (VST 3) and the corvex tool
 Coilwarm colours audio as a transformer does, in five editions in one
 VST 3 bundle (/usr/lib/vst3/Coilwarm.vst3) and, for LV2 hosts, one LV2
 bundle (/usr/lib/lv2/Coilwarm.lv2). The corvex command shows what a host
 sees of a VST 3 bundle, renders audio files through it and checks it.
CONTROL
dpkg-deb --root-owner-group --build "$pkg" "$out/coilwarm_${version}_amd64.deb" >/dev/null
echo "$out/coilwarm_${version}_amd64.deb"
