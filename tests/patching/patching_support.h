// Helpers of the hook tests: executable memory to lay code in, and a
// watchdog that ends the process when a test stops making progress.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace patching_test {

using Bytes = std::vector<uint8_t>;

inline uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

inline void put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Committed memory, readable, writable and executable, filled with CC.
struct Code {
  uint8_t* base;
  size_t size;
  explicit Code(size_t bytes = 4096)
      : base(static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE))),
        size(bytes) {
    std::memset(base, 0xCC, size);
  }
  // Hooks stay for the process's life, so the memory is never released.
  uint8_t* lay(size_t offset, const Bytes& bytes) const {
    std::memcpy(base + offset, bytes.data(), bytes.size());
    return base + offset;
  }
};

// Ends the process with a message when not destroyed within the time. Its
// thread denies every access to others, so the hook engine cannot open and
// suspend it: it fires also when the engine deadlocks with threads frozen.
class Watchdog {
 public:
  Watchdog(DWORD milliseconds, const char* what) : milliseconds_(milliseconds), what_(what) {
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&acl_, sizeof acl_, ACL_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &acl_, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    thread_ = CreateThread(&sa, 0, run, this, 0, &id_);
  }
  ~Watchdog() {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
  }
  DWORD thread_id() const { return id_; }

 private:
  static DWORD WINAPI run(void* self) {
    auto* w = static_cast<Watchdog*>(self);
    if (WaitForSingleObject(w->done_, w->milliseconds_) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n", w->what_, w->milliseconds_);
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 4);
    }
    return 0;
  }
  DWORD milliseconds_;
  const char* what_;
  HANDLE done_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  ACL acl_;
};

}  // namespace patching_test
