// Test main: a crash ends the process at once with a line on stderr instead
// of a debugger window.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

static LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "crash: exception %08lx at %p\n", info->ExceptionRecord->ExceptionCode,
               info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(report_crash);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
