#!/usr/bin/env bash
# Fails when the module imports a DLL that Windows does not ship, or lacks
# one of the loader's exports.
set -euo pipefail
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll")
imports=$(grep -i 'DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
echo "imports:" $imports
allowed='^(kernel32|user32|gdi32|advapi32|msvcrt|shlwapi|iphlpapi|ws2_32|d3d9|d3dx9_43|ole32|imm32|shell32)\.dll$'
bad=$(grep -v -E "$allowed" <<<"$imports" || true)
if [ -n "$bad" ]; then echo "not a system DLL: $bad"; exit 1; fi
for name in Initialize CheckVersion InitializeMainMenu InitializeEngineMenu AtExit; do
  grep -qE "\] $name\$" <<<"$dump" || { echo "missing export $name"; exit 1; }
done
echo "ok"
