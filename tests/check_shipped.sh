#!/usr/bin/env bash
# Fails unless the module the build leaves for players is small and stripped,
# with its debug information in MODULE.debug beside it, tied by a debug link
# through which an address in the module still reads as a source line.
set -euo pipefail
objdump=$1 nm=$2 addr2line=$3 dll=$4
limit=$((4 * 1024 * 1024))
size=$(stat -c %s "$dll")
echo "size: $size bytes"
[ "$size" -le "$limit" ] || { echo "larger than $limit bytes"; exit 1; }
if "$objdump" -h "$dll" | grep -q ' \.debug_'; then echo "debug sections left in the module"; exit 1; fi
[ -f "$dll.debug" ] || { echo "no debug file $dll.debug"; exit 1; }
# The link's file name, from the text column of the section's dump.
link=$("$objdump" -s -j .gnu_debuglink "$dll" 2>/dev/null | awk '/^ [0-9a-f]+ / { printf "%s", substr($0, 48, 16) }')
echo "debug link: $link"
[[ "$link" == "$(basename "$dll").debug."* ]] || { echo "no debug link to $(basename "$dll").debug"; exit 1; }
address=$("$nm" "$dll.debug" | awk '$2 == "T" && $3 == "_Initialize" { print $1 }')
[ -n "$address" ] || { echo "no symbol Initialize in the debug file"; exit 1; }
where=$("$addr2line" -f -e "$dll" "0x$address" | tr '\n' ' ')
echo "0x$address: $where"
grep -qE '^Initialize .+\.cpp:[0-9]+ $' <<<"$where" || { echo "the address reads as no source line"; exit 1; }
echo "ok"
