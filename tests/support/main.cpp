// Test main: a crash ends the process at once with a line on stderr instead
// of a debugger window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include <gtest/gtest.h>

static LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "crash: exception %08lx at %p\n", info->ExceptionRecord->ExceptionCode,
               info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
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
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(report_crash);
  use_own_desktop();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), result);
  return result;
}
