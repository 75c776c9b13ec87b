// Test main: a crash ends the process at once with a line on stderr instead
// of a debugger window. The cases need a fresh host image and a fresh module
// each, so when more than one case is selected, the program runs itself once
// per case with a one-case filter, as CTest runs it, and reports each case's
// verdict.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "keeper/module_location.h"
#include "tests/support/support.h"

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

// Whether this process started an explorer.exe: Wine starts one for a desktop
// the first time a thread on it needs the desktop window.
static bool started_an_explorer() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    found = entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"explorer.exe") == 0;
  CloseHandle(snapshot);
  return found;
}

// Ends the explorer.exe that Wine runs for the own desktop, and returns once
// it is gone. That explorer holds this process's standard error (the pipe
// CTest reads), so the case ends for CTest only when the explorer has ended
// too. Wine's server asks it to close, with a WM_CLOSE to the desktop window,
// a second after the desktop's last other user has gone; under load one was
// seen to run on after that, idle, its desktop already unnamed, until CTest
// timed the case out. So WM_CLOSE is posted here, again until the explorer
// has ended: one that gets it while still starting may not act on it.
static void end_own_desktop_explorer() {
  if (!started_an_explorer()) return;  // asking for the desktop window would start one
  DWORD explorer_id = 0;
  HWND desktop_window = GetDesktopWindow();
  GetWindowThreadProcessId(desktop_window, &explorer_id);
  if (!explorer_id || explorer_id == GetCurrentProcessId()) return;
  HANDLE explorer = OpenProcess(SYNCHRONIZE, FALSE, explorer_id);
  if (!explorer) return;
  for (;;) {
    PostMessageW(desktop_window, WM_CLOSE, 0, 0);
    // Messages sent to this process's windows are answered while waiting.
    const DWORD woke = MsgWaitForMultipleObjects(1, &explorer, FALSE, 100, QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(explorer);
}

namespace {

// GoogleTest's filter syntax: patterns with * and ?, separated by ':', then
// optionally '-' and the patterns to leave out.
bool matches_glob(const char* pattern, const char* pattern_end, const char* name) {
  for (; pattern != pattern_end; ++pattern, ++name) {
    if (*pattern == '*') {
      for (;; ++name) {
        if (matches_glob(pattern + 1, pattern_end, name)) return true;
        if (!*name) return false;
      }
    }
    if (!*name || (*pattern != '?' && *pattern != *name)) return false;
  }
  return !*name;
}

bool matches_any(const std::string& patterns, const std::string& name) {
  for (size_t start = 0;;) {
    const size_t end = std::min(patterns.find(':', start), patterns.size());
    if (matches_glob(patterns.data() + start, patterns.data() + end, name.c_str())) return true;
    if (end == patterns.size()) return false;
    start = end + 1;
  }
}

bool filter_selects(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  const std::string positive = filter.substr(0, dash);
  if (!matches_any(positive.empty() ? "*" : positive, name)) return false;
  return dash == std::string::npos || !matches_any(filter.substr(dash + 1), name);
}

// The full names ("Suite.Case", "Prefix/Suite.Case/0") of the cases that a
// run of this program would run, in GoogleTest's order.
std::vector<std::string> selected_cases() {
  const char* const disabled = "DISABLED_*:*/DISABLED_*";
  const std::string filter = GTEST_FLAG_GET(filter);
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  std::vector<std::string> names;
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!GTEST_FLAG_GET(also_run_disabled_tests) &&
          (matches_any(disabled, info.test_suite_name()) || matches_any(disabled, info.name())))
        continue;
      const std::string name = std::string(info.test_suite_name()) + "." + info.name();
      if (filter_selects(filter, name)) names.push_back(name);
    }
  }
  return names;
}

enum class Verdict { passed, skipped, failed };

struct case_run_s {
  Verdict verdict;
  std::string output;  // the child's stdout and stderr
  std::string reason;  // why it failed, when not the exit code alone
};

// Runs this program with the same arguments and a filter for the one case;
// its output goes to a temporary file that is read once it has ended. A case
// that has not ended within the time CTest gives it is ended and fails.
case_run_s run_in_own_process(const std::string& name) {
  wchar_t folder[MAX_PATH + 1], file_name[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  GetTempFileNameW(folder, L"mvt", 0, file_name);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE output = CreateFileW(file_name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (output == INVALID_HANDLE_VALUE) return {Verdict::failed, {}, "no file for its output"};

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring command = std::wstring(GetCommandLineW()) + L" --gtest_filter=" + test::widen(name);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(module_file_name(nullptr).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    CloseHandle(output);
    return {Verdict::failed, {}, "could not be started, error " + std::to_string(GetLastError())};
  }
  CloseHandle(process.hThread);
  case_run_s run{Verdict::failed, {}, {}};
  if (WaitForSingleObject(process.hProcess, MARVANE_CASE_TIMEOUT_S * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    run.reason = "timed out after " + std::to_string(MARVANE_CASE_TIMEOUT_S) + " s";
  }
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);

  SetFilePointer(output, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
  CloseHandle(output);

  if (!run.reason.empty()) return run;
  if (exit_code != 0) {
    run.reason = "exit code " + std::to_string(exit_code);
  } else if (run.output.find("[  SKIPPED ] 1 test") != std::string::npos) {
    run.verdict = Verdict::skipped;
  } else if (run.output.find("[  PASSED  ] 1 test.") != std::string::npos) {
    run.verdict = Verdict::passed;
  } else {
    run.reason = "it did not run";
  }
  return run;
}

const char* plural(size_t count) { return count == 1 ? "" : "s"; }

void print_names(const char* tag, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::printf("%s %zu test%s, listed below:\n", tag, names.size(), plural(names.size()));
  for (const auto& name : names) std::printf("%s %s\n", tag, name.c_str());
}

// Runs every case in a process of its own, in order or shuffled as asked, and
// prints each verdict with the output of those that failed. Returns the exit
// code: 1 when any case failed.
int run_each_in_own_process(std::vector<std::string> names) {
  if (GTEST_FLAG_GET(shuffle)) {
    int32_t seed = GTEST_FLAG_GET(random_seed);
    if (seed == 0) seed = int32_t(GetTickCount() % 99999 + 1);
    std::printf("Note: Randomizing tests' orders with a seed of %d .\n", int(seed));
    std::shuffle(names.begin(), names.end(), std::mt19937(uint32_t(seed)));
  }
  std::printf("[==========] Running %zu test%s, each in a process of its own.\n", names.size(), plural(names.size()));
  std::vector<std::string> skipped, failed;
  const ULONGLONG start = GetTickCount64();
  for (const auto& name : names) {
    std::printf("[ RUN      ] %s\n", name.c_str());
    std::fflush(stdout);
    const ULONGLONG case_start = GetTickCount64();
    const case_run_s run = run_in_own_process(name);
    const unsigned long long ms = GetTickCount64() - case_start;
    if (run.verdict == Verdict::passed) {
      std::printf("[       OK ] %s (%llu ms)\n", name.c_str(), ms);
    } else if (run.verdict == Verdict::skipped) {
      std::printf("[  SKIPPED ] %s (%llu ms)\n", name.c_str(), ms);
      skipped.push_back(name);
    } else {
      // As the child wrote it: its line ends are already those of this system.
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), run.output.data(), DWORD(run.output.size()), &written, nullptr);
      std::printf("[  FAILED  ] %s: %s (%llu ms)\n", name.c_str(), run.reason.c_str(), ms);
      failed.push_back(name);
    }
    std::fflush(stdout);
  }
  const size_t passed = names.size() - skipped.size() - failed.size();
  std::printf("[==========] %zu test%s ran. (%llu ms total)\n", names.size(), plural(names.size()),
              GetTickCount64() - start);
  std::printf("[  PASSED  ] %zu test%s.\n", passed, plural(passed));
  print_names("[  SKIPPED ]", skipped);
  print_names("[  FAILED  ]", failed);
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  host_report_crashes("crash");
  use_own_desktop();
  testing::InitGoogleTest(&argc, argv);
  // The module that CTest names, for a program run directly.
  if (!std::getenv("MARVANE_DLL")) _putenv_s("MARVANE_DLL", MARVANE_BUILT_DLL);
  int result;
  std::vector<std::string> cases;
  if (!GTEST_FLAG_GET(list_tests) && (cases = selected_cases()).size() > 1) {
    result = run_each_in_own_process(cases);
  } else {
    start_test_state_watcher();
    result = RUN_ALL_TESTS();
  }
  // The output is out before waiting for the explorer.
  std::fflush(stdout);
  std::fflush(stderr);
  end_own_desktop_explorer();
  host_end_process(result);
}
