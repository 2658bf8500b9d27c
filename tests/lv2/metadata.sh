#!/usr/bin/env bash
# The generated Turtle of an LV2 bundle: valid against the LV2 schemas
# (lv2_validate runs sord_validate with them), every expected plug-in found
# by lv2ls, and lv2info shows each with the expected port lines.
#   metadata.sh LV2-DIR BUNDLE URI... [-- EXPECTED-LINE...]
# Each expected line must appear in the lv2info output of every URI.
set -euo pipefail
lv2dir=$1 bundle=$2
shift 2
uris=() expected=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do uris+=("$1"); shift; done
[ $# -gt 0 ] && shift
expected=("$@")
export LV2_PATH="$lv2dir:/usr/lib/lv2"
failed=0 passed=0

if out=$(lv2_validate "$lv2dir/$bundle"/*.ttl 2>&1) && grep -q "Found 0 errors" <<<"$out"; then
  passed=$((passed + 1))
else
  echo "FAIL lv2_validate:"; grep -B3 "error" <<<"$out" | head -40; failed=$((failed + 1))
fi

listed=$(lv2ls)
for uri in "${uris[@]}"; do
  if grep -qxF "$uri" <<<"$listed"; then passed=$((passed + 1)); else echo "FAIL lv2ls lacks $uri"; failed=$((failed + 1)); fi
  info=$(lv2info "$uri" 2>&1)
  for line in "${expected[@]}"; do
    if grep -qF -- "$line" <<<"$info"; then
      passed=$((passed + 1))
    else
      echo "FAIL lv2info $uri lacks: $line"; failed=$((failed + 1))
    fi
  done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
