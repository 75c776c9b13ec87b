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

# Xvfb servers of our own on free display numbers, stopped on exit: one per
# test slot, so that tests running side by side never take each other's
# focus or input. DISPLAY is the first; ctest hands each test one display
# through its resource allocation (cmake/wine-run picks it up).
start_display() {
  local count=${1:-1}
  local n=${MARVANE_DISPLAY_NUMBER:-$((100 + RANDOM % 400))}
  local free
  while :; do
    free=1
    for i in $(seq 0 $((count - 1))); do
      [ -e "/tmp/.X$((n + i))-lock" ] && { free=0; break; }
    done
    [ $free = 1 ] && break
    n=$((n + count))
  done
  xvfb_pids=()
  for i in $(seq 0 $((count - 1))); do
    Xvfb ":$((n + i))" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pids+=($!)
  done
  for i in $(seq 0 $((count - 1))); do
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$((n + i))" ] && break; sleep 0.05; done
  done
  export DISPLAY=":$n"
  export MARVANE_DISPLAY_BASE=$n
  # The resource spec: display slots 0 .. count-1, one test at a time each.
  local spec="$build/ctest-resources.json" entries=""
  for i in $(seq 0 $((count - 1))); do
    entries+="${entries:+,}{\"id\":\"$i\",\"slots\":1}"
  done
  printf '{"version":{"major":1,"minor":0},"local":[{"displays":[%s]}]}\n' "$entries" > "$spec"
  export MARVANE_RESOURCE_SPEC=$spec
}

stop_display() {
  for pid in "${xvfb_pids[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
}
