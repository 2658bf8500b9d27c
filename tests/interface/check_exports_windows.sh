#!/usr/bin/env bash
# Checks built Windows modules: exactly GetPluginFactory, InitDll and ExitDll
# are exported (by name, undecorated), and the only DLLs imported are the
# system's KERNEL32 and the C runtime msvcrt (the C++ runtime, libgcc and
# winpthreads are linked in; USER32 is loaded at run time by the editors'
# timer, so hosts without a desktop never map it).
#   check_exports_windows.sh [--allow DLL]... MODULE...
# --allow admits one more DLL (a test bundle's own, never a shipped one).
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
allowed=()
while [ "${1:-}" = --allow ]; do allowed+=("$(printf '%s' "$2" | tr '[:upper:]' '[:lower:]')"); shift 2; done
for module in "$@"; do
  dump=$("$objdump" -p "$module")
  exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ')
  if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "FAIL $module exports: $exports"
    status=1
  fi
  imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' | sort | tr '\n' ' ')
  for dll in $imports; do
    lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
    for extra in ${allowed[@]+"${allowed[@]}"}; do [ "$lower" = "$extra" ] && continue 2; done
    case "$lower" in
      kernel32.dll|msvcrt.dll) ;;
      *) echo "FAIL $module imports $dll (only KERNEL32 and msvcrt are allowed)"; status=1 ;;
    esac
  done
  [ $status -eq 0 ] && echo "ok $module: exports $exports; imports $imports"
done
exit $status
