# Shared by scripts/test and scripts/demo: build folder, Wine prefix, display.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MARVANE_BUILD:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

configure_and_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake"
  fi
  cmake --build "$build" -j "$(nproc)"
}

# A Wine prefix made once in the build folder, with a server kept running.
# Its server and services are started here, with their output detached, so
# that no test's pipe is held open by a process the test did not start.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot -i </dev/null >/dev/null 2>&1 || true
  "$root/cmake/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}

# An Xvfb of our own on a free display number, stopped on exit. Test
# processes share it; each works on a Windows desktop of its own.
start_display() {
  local n=${MARVANE_DISPLAY_NUMBER:-$((100 + RANDOM % 400))}
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
}

stop_display() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
