// Test main: a crash ends the process at once with a line on stderr instead
// of a debugger window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include <gtest/gtest.h>

#include "host/host.h"

// Threads that have come up: a new thread runs the program's TLS callbacks
// once its start-up inside Wine is over.
static volatile LONG threads_up = 0;

static void NTAPI count_thread_up(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&threads_up);
}

extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK count_thread_up_callback =
    count_thread_up;

// GoogleTest keeps each thread's own state (the SCOPED_TRACE stack among it)
// with a watcher thread that the thread's first use starts. Ending a process
// while one of its threads is still starting up can crash Wine (a
// segmentation fault after the last test passed), so the main thread's
// watcher is started here and waited for, before any test runs.
static void start_test_state_watcher() {
  const LONG before = threads_up;
  { SCOPED_TRACE("start"); }
  for (int waited = 0; threads_up == before && waited < 10000; ++waited) Sleep(1);
}

// Each test process works on a desktop of its own, so that processes running
// side by side never find each other's host window, take each other's
// foreground or focus, or lose each other's mouse state.
static void use_own_desktop() {
  wchar_t name[64];
  swprintf(name, 64, L"marvane-test-%lu", GetCurrentProcessId());
  if (HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr))
    SetThreadDesktop(desktop);
}

int main(int argc, char** argv) {
  host_report_crashes("crash");
  use_own_desktop();
  testing::InitGoogleTest(&argc, argv);
  start_test_state_watcher();
  int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), result);
  return result;
}
