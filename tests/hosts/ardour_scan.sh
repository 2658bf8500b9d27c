#!/usr/bin/env bash
# ardour_scan.sh BUNDLE EXPECTED_FILE
#
# Runs Ardour's headless VST 3 scanner (Debian package `ardour`) on BUNDLE and
# passes only if the scanner logged no error or warning and its cache file lists
# exactly the classes in EXPECTED_FILE.
#
# EXPECTED_FILE: one class a line, "<class ID> <name>", the class ID as 32
# upper-case hex digits; blank lines and lines starting with # are ignored:
#   E4A4B60B06A54E35B553B6ED0F9A84F3 Coilwarm (Oct 2011 x86)
# The hex digits are the 16 bytes of PClassInfo::cid in memory order, which is
# how the scanner writes the `uid` attribute of its cache (the four words of a
# class ID written one after the other, since each word is stored big-endian).
#
# The scanner exits 0 even when a module fails, prints its errors to stderr
# without a prefix (and some only in verbose mode, as "[Info]: ... error ..."),
# and skips a bundle whose cache is newer: so we run it with -f -v in a fresh
# cache folder and judge by its output and the cache file.
#
# Environment:
#   ARDOUR_VST3_SCANNER   the scanner to run (default: searched in Ardour's
#                         private library folders)
#   CORVEX_NO_HOST_TESTS=1  a missing scanner skips (exit 77) instead of failing
# Everything else (e.g. CORVEX_PROBE_LOG for Probe.vst3) reaches the module.
set -u

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ $# -eq 2 ]] || fail "usage: $0 BUNDLE EXPECTED_FILE"
bundle=$1
expected_file=$2
[[ -d $bundle ]] || fail "no bundle folder '$bundle' (is the target built?)"
[[ -r $expected_file ]] || fail "cannot read expected classes '$expected_file'"

# --- find the scanner ---------------------------------------------------------
scanner=${ARDOUR_VST3_SCANNER:-}
if [[ -z $scanner ]]; then
  for candidate in /usr/lib/ardour*/ardour-vst3-scanner /usr/lib/*-linux-gnu/ardour*/ardour-vst3-scanner; do
    [[ -x $candidate ]] && scanner=$candidate && break
  done
fi
if [[ -z $scanner || ! -x $scanner ]]; then
  if [[ ${CORVEX_NO_HOST_TESTS:-} == 1 ]]; then
    echo "SKIP: ardour-vst3-scanner not found (CORVEX_NO_HOST_TESTS=1)"
    exit 77
  fi
  fail "ardour-vst3-scanner not found; install it with" \
    "'apt-get install -y --no-install-recommends ardour'" \
    "(or set CORVEX_NO_HOST_TESTS=1 to skip host tests)"
fi
libdir=$(dirname "$scanner")  # it links Ardour's private libraries from there

# --- read the expected classes --------------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/expected"
lineno=0
while IFS= read -r line || [[ -n $line ]]; do
  lineno=$((lineno + 1))
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  [[ $line =~ ^([0-9A-F]{32})[[:space:]]+(.*[^[:space:]])[[:space:]]*$ ]] ||
    fail "$expected_file:$lineno: want '<32 upper-case hex digits> <name>', got '$line'"
  printf '%s\t%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >>"$work/expected"
done <"$expected_file"
[[ -s $work/expected ]] || fail "$expected_file lists no class"
sort -o "$work/expected" "$work/expected"

# --- scan ---------------------------------------------------------------------
# A fresh cache and home: no earlier cache can make it skip, and nothing of the
# user's is read or written. It needs no display.
mkdir -p "$work/cache" "$work/home"
start=$(date +%s%N)
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CACHE_HOME="$work/cache" \
  LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  timeout 120 "$scanner" -f -v "$bundle" >"$work/stdout" 2>"$work/stderr"
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))

show_scan() {
  echo "--- scanner: $scanner -f -v $bundle (exit $status, ${elapsed_ms} ms)"
  echo "--- stdout:"; cat "$work/stdout"
  echo "--- stderr:"; cat "$work/stderr"
}

problems=()
[[ $status -eq 0 ]] || problems+=("scanner exited with status $status")
if [[ -s $work/stderr ]]; then
  # Its error lines have no prefix and sometimes no newline; show them as they are.
  problems+=("scanner wrote to stderr: $(tr '\n' '|' <"$work/stderr")")
fi
# Non-Info log lines, and Info lines that report a fault (bus info errors,
# skipped classes) count as errors too.
while IFS= read -r line; do
  problems+=("scanner logged: $line")
done < <(grep -E '^\[[A-Za-z]+\]:' "$work/stdout" | grep -vE '^\[Info\]:' ;
         grep -E '^\[Info\]:' "$work/stdout" | grep -iE 'error|warn|fail|cannot|skipping|invalid|stale')

# --- read the cache -------------------------------------------------------------
mapfile -t caches < <(find "$work/cache" -type f -name '*.v3i')
if [[ ${#caches[@]} -ne 1 ]]; then
  problems+=("want one cache file (*.v3i) under \$XDG_CACHE_HOME, found ${#caches[@]} (the scanner writes none when no class of the module is usable)")
  show_scan
  printf 'FAIL: %s\n' "${problems[@]}" >&2
  exit 1
fi
cache=${caches[0]}

xml_unescape() {
  sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}
# <VST3Info uid="..." name="..." vendor="..." category="..." ...>
grep -o '<VST3Info [^>]*>' "$cache" | while IFS= read -r tag; do
  uid=$(sed -n 's/.* uid="\([^"]*\)".*/\1/p' <<<"$tag" | tr '[:lower:]' '[:upper:]')
  name=$(sed -n 's/.* name="\([^"]*\)".*/\1/p' <<<"$tag" | xml_unescape)
  printf '%s\t%s\n' "$uid" "$name"
done | sort >"$work/actual"

if ! cmp -s "$work/expected" "$work/actual"; then
  for uid in $(cut -f1 "$work/actual" | uniq -d); do
    problems+=("class $uid is listed more than once in the cache")
  done
  while IFS=$'\t' read -r uid name; do
    got=$(awk -F'\t' -v u="$uid" '$1 == u { print $2; exit }' "$work/actual")
    if [[ -z $got ]]; then
      problems+=("class $uid \"$name\" is missing from the cache")
    elif [[ $got != "$name" ]]; then
      problems+=("class $uid is named \"$got\" in the cache, want \"$name\"")
    fi
  done <"$work/expected"
  while IFS=$'\t' read -r uid name; do
    grep -q "^$uid"$'\t' "$work/expected" ||
      problems+=("unexpected class $uid \"$name\" in the cache")
  done <"$work/actual"
  [[ ${#problems[@]} -gt 0 ]] || problems+=("cache classes differ from the expected ones")
fi

if [[ ${#problems[@]} -gt 0 ]]; then
  show_scan
  echo "--- cache $cache:"; cat "$cache"
  printf 'FAIL: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "ok: $(wc -l <"$work/actual") classes in the scanner's cache as expected, no error (${elapsed_ms} ms)"
