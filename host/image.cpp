// The host's image: one section placed by the linker at 0x401000 that spans
// the host's fixed range up to 0x8B0000, where the program's own code begins.
#include "host/host.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// Reserves the host's address range as one array in its own section, makes it writable and
// executable, and writes bytes, words and jumps into it. host_image_init must run before the
// writers, which all end in host_write; that flushes the instruction cache so changed code takes
// effect. A separate filter turns crashes into an exit code.
__attribute__((section(".hostimg"), used, aligned(4096)))
uint8_t host_image[host_image_end - host_image_begin];

static_assert(sizeof(host_image) == 0x4AF000, "the host range is 0x401000..0x8B0000");

void host_image_init() {
  static bool done = false;
  if (done) return;
  done = true;
  DWORD old = 0;
  VirtualProtect(host_image, sizeof(host_image), PAGE_EXECUTE_READWRITE, &old);
}

void host_write(uintptr_t address, const void* bytes, size_t size) {
  std::memcpy(reinterpret_cast<void*>(address), bytes, size);
  FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(address), size);
}

void host_write32(uintptr_t address, uint32_t value) {
  host_write(address, &value, sizeof value);
}

namespace {

const char* crash_label = "crash";

LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "%s: exception %08lx at %p\n", crash_label, info->ExceptionRecord->ExceptionCode,
               info->ExceptionRecord->ExceptionAddress);
  // TerminateProcess runs no exit handlers, so the line is flushed by hand.
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void host_report_crashes(const char* label) {
  crash_label = label;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(report_crash);
}

void host_end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), UINT(status));
  ExitProcess(UINT(status));  // not reached: ending the own process does not return
}

void host_write_jump(uintptr_t at, const void* to) {
  uint8_t jump[5] = {0xE9};
  // Relative to the next instruction: from 0x41FBF0 to 0x8B1000 it is 0x8B1000 - 0x41FBF5 =
  // 0x49140B.
  const uint32_t displacement = uint32_t(uintptr_t(to)) - uint32_t(at + 5);
  std::memcpy(jump + 1, &displacement, 4);
  host_write(at, jump, sizeof jump);
}
