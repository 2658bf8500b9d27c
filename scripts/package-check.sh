#!/usr/bin/env bash
# Holds the .deb against Debian's own rules (lintian: no error, no warning),
# installs it in a clean Debian 12 root and uses it there, then removes it
# and checks that nothing of it is left:
#   dpkg -i (its Depends must be met by the root: the tool's libraries),
#   corvex --version, corvex info /usr/lib/vst3/Coilwarm.vst3, a render of a
#   test signal through every edition, `man corvex`, the bash completion as
#   bash-completion loads it, dpkg --purge, and the root's files before and
#   after compared.
# The root (minbase with the tool's run-time libraries, man-db and
# bash-completion, no compiler, nothing of ours) is cached outside the clone
# by scripts/debian-root.sh, and each run works on a fresh copy of it.
#
#   scripts/package-check.sh coilwarm_VERSION_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 1 || ! -f "$1" ]]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$1

fail() {
  echo "package-check: FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Informational tags may stay (they are printed); errors and warnings fail.
command -v lintian >/dev/null || { echo "package-check: lintian is missing (scripts/setup.sh test installs it)" >&2; exit 1; }
if ! lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt" >&2
  fail "lintian $deb"
fi
grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/package-check: lintian: /' || true

cached=$(bash scripts/debian-root.sh bookworm libsndfile1,libcairo2,libfontconfig1,man-db,bash-completion)
root="$work/root"
cp -a "$cached" "$root"

# Every path of the root but the package database, logs and scratch space.
files() {
  (cd "$root" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./tmp \
    -o -path ./var/cache/debconf \) -prune -o -print | LC_ALL=C sort)
}
files >"$work/before"

in_root() { chroot "$root" "$@"; }

cp "$deb" "$root/tmp/coilwarm.deb"
in_root dpkg -i /tmp/coilwarm.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
in_root corvex --version || fail "corvex --version"
in_root corvex info /usr/lib/vst3/Coilwarm.vst3 >"$work/info.txt" || fail "corvex info"
editions=$(grep -c '^Class [0-9]* "Coilwarm' "$work/info.txt" || true)
[[ "$editions" -eq 5 ]] || fail "corvex info shows $editions Coilwarm editions (expected 5)"
in_root corvex signal /tmp/in.wav --seconds 0.5 >/dev/null || fail "corvex signal"
for i in 0 1 2 3 4; do
  in_root corvex render /usr/lib/vst3/Coilwarm.vst3 /tmp/in.wav /tmp/out.wav --class "$i" --quiet ||
    fail "corvex render --class $i"
  [[ -s "$root/tmp/out.wav" ]] || fail "corvex render --class $i wrote nothing"
  rm -f "$root/tmp/out.wav"
done
if [[ -d "$root/usr/lib/lv2" ]]; then
  [[ -f "$root/usr/lib/lv2/Coilwarm.lv2/manifest.ttl" && -f "$root/usr/lib/lv2/Coilwarm.lv2/Coilwarm.so" ]] ||
    fail "the LV2 bundle is incomplete in /usr/lib/lv2/Coilwarm.lv2"
fi
# The manual page, as man shows it.
in_root env MANPAGER=cat MANWIDTH=80 man corvex >"$work/man.txt" 2>&1 || { cat "$work/man.txt" >&2; fail "man corvex"; }
for heading in "CORVEX(1)" "CORVEX RENDER" "CORVEX VALIDATE"; do
  grep -q "^$heading" "$work/man.txt" || fail "man corvex has no $heading"
done
# The completion, loaded the way an interactive shell loads it on the first
# Tab after corvex.
in_root bash -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion corvex && complete -p corvex >/dev/null || exit 1
  COMP_WORDS=(corvex render /usr/lib/vst3/Coilwarm.vst3 /tmp/in.wav /tmp/out.wav --class "Coilwarm\ \(I")
  COMP_CWORD=6 COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
  _corvex
  printf "%s\n" "${COMPREPLY[@]}"' >"$work/completion.txt" 2>&1 || { cat "$work/completion.txt" >&2; fail "bash completion of corvex"; }
[[ "$(cat "$work/completion.txt")" == 'Coilwarm\ \(Isolating\ Transformer\)' ]] ||
  fail "completion of --class offers $(tr '\n' ' ' <"$work/completion.txt")"
echo "package-check: installed in a clean Debian 12 root: corvex info shows 5 editions, each renders; man corvex; completion"

in_root dpkg --purge coilwarm >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
files >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
  sed 's/^/  /' "$work/left" >&2
  fail "the root differs after dpkg --purge"
fi
echo "package-check: removed: nothing of it left"
