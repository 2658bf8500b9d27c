#!/usr/bin/env bash
# The project version as LV2 versions in the generated Turtle: a release's
# minor is non-zero and even, 2 * (1000 * major + minor), the micro is the
# micro; 0.0.x, a pre-release, gets minor 0 (hosts hide it by default); a
# version LV2 cannot hold is refused at build time.
#   version_map.sh TURTLE-GENERATOR WORK-DIR
set -euo pipefail
generator=$1 work=$2
failed=0 passed=0
for row in "1.0.0 2000 0" "1.2.3 2004 3" "2.5.1 4010 1" "0.1 2 0" "0.0.3 0 3" "1.999.7 3998 7"; do
  read -r version minor micro <<<"$row"
  rm -rf "$work" && mkdir -p "$work"
  if "$generator" "$work" Bundle.so "$version" && grep -q "lv2:minorVersion $minor ;" "$work"/*.ttl &&
     grep -q "lv2:microVersion $micro ;" "$work"/*.ttl; then
    passed=$((passed + 1))
  else
    echo "FAIL: $version is not minor $minor, micro $micro"; failed=$((failed + 1))
  fi
done
for version in 1.1000.0 x 1 1.2.3.4 -1.0.0; do
  rm -rf "$work" && mkdir -p "$work"
  if "$generator" "$work" Bundle.so "$version" 2>/dev/null; then
    echo "FAIL: $version accepted"; failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
