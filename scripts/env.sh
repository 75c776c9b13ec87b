# Shared by scripts/test and scripts/demo: build folder, Wine prefix, display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${MARVANE_BUILD:-$root/build}")
export MARVANE_BUILD=$build
# Always the build's own prefix: one exported for the developer's own programs
# (~/.wine) is neither used nor stopped.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Configures the build folder with Ninja and the cross toolchain, also one that
# another generator or a plain cmake call made (its cache is dropped; the Wine
# prefix and the scratch files stay), and builds.
configure_and_build() {
  local cache=$build/CMakeCache.txt toolchain=$root/cmake/toolchain-i686-mingw.cmake
  if [ -f "$cache" ] && ! { grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
                            grep -qx "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$cache"; }; then
    echo "build: $build was configured otherwise; configuring it anew with Ninja"
    rm -rf "$cache" "$build/CMakeFiles"
  fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  fi
  cmake --build "$build" -j "$(nproc)"
}

# A Wine prefix made once in the build folder, with a server kept running.
# Its server and services are started here, with their output detached, so
# that no test's pipe is held open by a process the test did not start.
# wineserver -p fails when a server already runs in the prefix (another run
# on this build folder): that one is used and left running.
start_wine() {
  mkdir -p "$WINEPREFIX"
  if wineserver -p </dev/null >/dev/null 2>&1; then wine_started=1; fi
  wineboot -i </dev/null >/dev/null 2>&1 || true
  "$root/cmake/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Stops the server of our prefix, only when start_wine started it.
stop_wine() {
  [ -n "${wine_started:-}" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
}

# An Xvfb of our own on a free display number, stopped on exit. Test
# processes share it; each works on a Windows desktop of its own. Xvfb writes
# its display number to -displayfd once it listens; a number that another
# server holds (its lock file may be in another root's /tmp, its abstract
# socket is shared) makes it exit instead, and the next number is tried.
start_display() {
  local n=${MARVANE_DISPLAY_NUMBER:-$((100 + RANDOM % 400))} ready tries
  ready=$(mktemp)
  for tries in $(seq 20); do
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -displayfd 3 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
      [ -s "$ready" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      rm -f "$ready"
      export DISPLAY=":$n"
      return 0
    fi
    stop_display
    : >"$ready"
    n=$((n + 1))
  done
  rm -f "$ready"
  echo "display: no Xvfb could be started" >&2
  return 1
}

stop_display() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
