#!/usr/bin/env bash
# Runs scripts/test and scripts/demo from a copy of the repository with every
# program they start replaced by a stub that records its call, and checks that
# they leave the machine as they found it:
# - they use the build's own Wine prefix, never an exported WINEPREFIX;
# - they stop only a Wine server that they started;
# - scripts/test empties the scratch folder after a passing run, keeps it
#   after a failing one, and ends with ctest's status.
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repo=$work/repo fake=$work/bin calls=$work/calls
mkdir -p "$repo/scripts" "$repo/cmake" "$fake"
cp "$source_root"/scripts/{env.sh,test,demo} "$repo/scripts/"
cp "$source_root/cmake/wine-run" "$repo/cmake/"
printf '#!/bin/sh\n' >"$repo/scripts/bootstrap"

stub() {  # stub NAME BODY: a program that records its call, then runs BODY
  printf '#!/usr/bin/env bash\necho "%s WINEPREFIX=$WINEPREFIX $*" >>"%s"\n%s\n' "$1" "$calls" "$2" >"$fake/$1"
}
stub cmake ''
# ctest leaves a file in the scratch folder and ends with FAKE_CTEST_STATUS.
stub ctest 'mkdir -p "$MARVANE_BUILD/scratch/case-1" && echo left >"$MARVANE_BUILD/scratch/case-1/file"
exit "${FAKE_CTEST_STATUS:-0}"'
# wineserver -p ends with FAKE_SERVER_RUNNING (2: a server already runs).
stub wineserver 'case "$1" in -p) exit "${FAKE_SERVER_RUNNING:-0}" ;; esac'
stub wineboot ''
stub wine ''
stub winepath 'echo "Z:$2"'
stub Xvfb 'echo "${1#:}" >&3; exec sleep 60'
chmod +x "$fake"/* "$repo/scripts/bootstrap"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME SCRIPT [VAR=VALUE...]: runs a script of the copy with the stubs, as
# a developer would with ~/.wine exported; its status goes to $status.
run() {
  local name=$1 script=$2
  shift 2
  build=$work/build-$name
  mkdir -p "$build"
  : >"$build/marvane.dll"
  : >"$calls"
  status=0
  env PATH="$fake:$PATH" WINEPREFIX="$work/home/.wine" MARVANE_BUILD="$build" "$@" \
    "$repo/scripts/$script" >"$work/$name.log" 2>&1 || status=$?
}

# uses_own_prefix NAME: every Wine program ran in the build's own prefix.
uses_own_prefix() {
  if grep -v "WINEPREFIX=$build/wineprefix " "$calls" | grep -E '^(wine|wineserver|wineboot|winepath) '; then
    fail "$1: a Wine program ran outside $build/wineprefix"
  fi
  grep -q "^wineserver WINEPREFIX=$build/wineprefix -p" "$calls" || fail "$1: no server was started"
}

stops_server() {  # stops_server NAME yes|no
  if grep -q '^wineserver .* -k' "$calls"; then [ "$2" = yes ] || fail "$1: stopped a server it did not start"
  else [ "$2" = no ] || fail "$1: left its server running"; fi
}

run passing test
[ "$status" -eq 0 ] || fail "passing test run: status $status"
uses_own_prefix "passing test run"
stops_server "passing test run" yes
[ -z "$(ls -A "$build/scratch")" ] || fail "passing test run: scratch folder not emptied"

run failing test FAKE_CTEST_STATUS=8
[ "$status" -eq 8 ] || fail "failing test run: status $status, ctest's was 8"
[ -f "$build/scratch/case-1/file" ] || fail "failing test run: the failed run's files are gone"

run shared test FAKE_SERVER_RUNNING=2
uses_own_prefix "test run beside a running server"
stops_server "test run beside a running server" no

run demo demo
[ "$status" -eq 0 ] || fail "demo: status $status"
uses_own_prefix "demo"
stops_server "demo" yes

if [ "$failures" -gt 0 ]; then
  for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
fi
echo "ok"
