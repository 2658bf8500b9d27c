#!/usr/bin/env bash
# The manual page says what --help says: each section of corvex(1), read
# back as plain text, is the matching help text word for word (spacing
# aside), and every command of `corvex --help` has its section.
#
#   manpage_test.sh CORVEX PAGE
set -euo pipefail
corvex=$1
page=$2
[[ -s "$page" ]] || { echo "FAIL: no page at $page"; exit 1; }

text=$(mktemp)
trap 'rm -f "$text"' EXIT
# Plain ASCII, no bold or underline, lines long enough to keep every item
# on one line.
zcat -f "$page" | groff -man -Tascii -rLL=200n -P-c -P-b -P-u 2>&1 >"$text" | grep . && {
  echo "FAIL: groff warns about the page"
  exit 1
}

words() { tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'; }
# The page's lines from the heading $1 to the next heading.
section() { awk -v h="$1" '$0 == h { on = 1; next } on && /^[^ ]/ { exit } on' "$text" | words; }

failed=0
compare() {  # WHAT EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1 differs from its help text"
    diff <(printf '%s\n' "$2" | tr ' ' '\n') <(printf '%s\n' "$3" | tr ' ' '\n') | head -20 || true
    failed=1
  fi
}

main_help=$("$corvex" --help)
compare "SYNOPSIS and DESCRIPTION" "$(printf '%s\n' "$main_help" | sed 's/^usage: //' | words)" \
  "$(section SYNOPSIS) $(section DESCRIPTION)"
commands=$(printf '%s\n' "$main_help" | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[[ $(wc -w <<<"$commands") -ge 6 ]] || { echo "FAIL: too few commands in corvex --help: $commands"; exit 1; }
for c in $commands; do
  grep -qx "CORVEX ${c^^}" "$text" || { echo "FAIL: no section CORVEX ${c^^}"; failed=1; continue; }
  compare "CORVEX ${c^^}" "$("$corvex" "$c" --help | sed 's/^usage: //' | words)" "$(section "CORVEX ${c^^}")"
done
grep -q "^CORVEX(1) .* CORVEX(1)$" "$text" || { echo "FAIL: no CORVEX(1) header"; failed=1; }
[[ $failed -eq 0 ]] && echo "manpage: $(wc -w <<<"$commands") command sections agree with --help"
exit $failed
