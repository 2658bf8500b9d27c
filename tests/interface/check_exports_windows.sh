#!/usr/bin/env bash
# Checks built Windows modules: exactly GetPluginFactory, InitDll and ExitDll
# are exported (by name, undecorated), and the only DLLs imported are the
# system's KERNEL32 and the C runtime msvcrt (the C++ runtime, libgcc and
# winpthreads are linked in; USER32 is loaded at run time by the editor's
# timer and window, so hosts without a desktop never map it).
#   check_exports_windows.sh MODULE...
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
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
    case "$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')" in
      kernel32.dll|msvcrt.dll) ;;
      *) echo "FAIL $module imports $dll (only KERNEL32 and msvcrt are allowed)"; status=1 ;;
    esac
  done
  [ $status -eq 0 ] && echo "ok $module: exports $exports; imports $imports"
done
exit $status
