# Shared by scripts/test and scripts/demo: build folder, Wine prefix, display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${MARVANE_BUILD:-$root/build}")
export MARVANE_BUILD=$build
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Configures the build folder with Ninja, also one that another generator made
# (its cache is dropped; the Wine prefix and the scratch files stay), and builds.
configure_and_build() {
  local cache=$build/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "build: $build was made by another generator; configuring it anew with Ninja"
    rm -rf "$cache" "$build/CMakeFiles"
  fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake"
  fi
  cmake --build "$build" -j "$(nproc)"
}

# A Wine prefix made once in the build folder, with a server kept running.
# Its server and services are started here, with their output detached, so
# that no test's pipe is held open by a process the test did not start.
start_wine() {
  wine_started=1
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot -i </dev/null >/dev/null 2>&1 || true
  "$root/cmake/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Stops the server of our prefix, only when start_wine ran.
stop_wine() {
  [ -n "${wine_started:-}" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
}

# An Xvfb of our own on a free display number, stopped on exit. Test
# processes share it; each works on a Windows desktop of its own. A number
# that another server holds (its lock file may be in another root's /tmp,
# its abstract socket is shared) makes this Xvfb exit: the next one is tried.
start_display() {
  local n=${MARVANE_DISPLAY_NUMBER:-$((100 + RANDOM % 400))} tries
  for tries in $(seq 20); do
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    stop_display
    n=$((n + 1))
  done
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
