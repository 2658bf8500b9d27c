#!/usr/bin/env bash
# Fails if code in src/ or plugins/ calls the platform's elementary functions
# (tan, sin, cos, pow, log, log1p, expm1, exp, their float and long double
# forms, std:: or C, or the compiler builtins): they differ between C
# libraries, so the audio would differ between platforms. Use
# base/crmath/crmath.h (correctly rounded). sqrt, floor, round and the like
# are exact in IEEE 754 and stay allowed.
#
#   scripts/check-elementary.sh [DIR ...]   (default: src plugins)
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=(src plugins)
names='(tan|sin|cos|pow|log|log1p|expm1|exp)[fl]?'
# Comments and string literals removed first; then a call is the name either
# qualified by std:: or the global ::, or unqualified (not a member, not
# another namespace's function, not a declaration "double name(").
hits=$(find "${dirs[@]}" -type f \( -name '*.cc' -o -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.mm' \) -print0 |
  xargs -0 awk -v names="$names" '
    FNR == 1 { block = 0 }
    {
      line = $0
      if (block) { if (sub(/.*\*\//, "", line)) block = 0; else next }
      gsub(/\/\*.*\*\//, "", line)
      if (sub(/\/\*.*/, "", line)) block = 1
      gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
      sub(/\/\/.*/, "", line)
      if (line ~ ("(^|[^A-Za-z0-9_:.>])(std)?::" names "[ \t]*\\(") ||
          line ~ ("__builtin_" names "[ \t]*\\(") ||
          (line ~ ("(^|[^A-Za-z0-9_:.>])" names "[ \t]*\\(") && line !~ ("(double|float|auto)[ \t]+" names "[ \t]*\\(")))
        print FILENAME ":" FNR ": " $0
    }')
if [ -n "$hits" ]; then
  echo "check-elementary: platform elementary functions called (use base/crmath/crmath.h):" >&2
  echo "$hits" >&2
  exit 1
fi
echo "check-elementary: no platform elementary function in ${dirs[*]}"
