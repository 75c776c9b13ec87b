#include "host/textures.h"

#include <windows.h>

#include <map>
#include <vector>

#include "host/host.h"

namespace {

// The host's texture object: its first word is the texture.
struct host_texture_object_s {
  IDirect3DTexture9* texture;
  int32_t width;
  int32_t height;
};

struct manager_state_s {
  std::vector<host_texture_object_s*> objects;
  std::vector<uint32_t> checks;
  std::map<std::string, uint32_t> handles;  // resource path -> handle
  uint32_t forced_handle = 0;
  uint32_t next_check = 0x5A01;
  uint32_t objects_count_limit = UINT32_MAX;
  host_texture_calls_s calls;
};

manager_state_s& state() {
  static manager_state_s s;
  return s;
}

CRITICAL_SECTION* lock() { return reinterpret_cast<CRITICAL_SECTION*>(host_texture_lock); }

// The two tables as the manager keeps them: begin and end words.
void publish_tables() {
  auto& s = state();
  uint32_t objects_count = s.objects.size() < s.objects_count_limit
                               ? uint32_t(s.objects.size())
                               : s.objects_count_limit;
  // A push_back may move a vector's storage, so these addresses are written again after every add.
  auto objects = reinterpret_cast<uintptr_t>(s.objects.data());
  auto checks = reinterpret_cast<uintptr_t>(s.checks.data());
  host_write32(host_texture_objects, uint32_t(objects));
  // The end lies one past the last 4-byte element: three objects at 0x1000 end at 0x100C, or at
  // 0x1004 under a limit of 1.
  host_write32(host_texture_objects + 4, uint32_t(objects + 4 * objects_count));
  host_write32(host_texture_checks, uint32_t(checks));
  host_write32(host_texture_checks + 4, uint32_t(checks + 4 * s.checks.size()));
}

// The routine at host_load_texture: a member routine of the manager that
// removes its four stack arguments.
void __attribute__((thiscall)) load_texture(void* manager, uint32_t* handle, const char* path,
                                            int32_t* width, int32_t* height);
static_assert(std::is_same_v<decltype(&load_texture), decltype(host_load_texture)::shape>, "the module's view");
void __attribute__((thiscall)) load_texture(void* manager, uint32_t* handle, const char* path,
                                            int32_t* width, int32_t* height) {
  auto& s = state();
  auto& calls = s.calls;
  ++calls.count;
  calls.manager = reinterpret_cast<uintptr_t>(manager);
  calls.path = path ? path : "";
  if (*handle != 0 || *width != 0 || *height != 0) calls.receivers_zeroed = false;
  if (lock()->OwningThread != nullptr) calls.lock_held = true;

  EnterCriticalSection(lock());
  uint32_t found = 0;
  if (s.forced_handle) {
    found = s.forced_handle;
  } else {
    auto it = s.handles.find(calls.path);
    if (it != s.handles.end()) found = it->second;
  }
  *handle = found;
  const uint32_t index = found & 0xFFFF;
  if (found && index < s.objects.size() && s.objects[index]) {
    *width = s.objects[index]->width;
    *height = s.objects[index]->height;
  }
  LeaveCriticalSection(lock());
}

DWORD WINAPI try_lock(void* result) {
  if (TryEnterCriticalSection(lock())) {
    LeaveCriticalSection(lock());
    *static_cast<bool*>(result) = true;
  }
  return 0;
}

}  // namespace

void host_textures_init() {
  static bool done = false;
  if (done) return;
  done = true;
  host_image_init();
  InitializeCriticalSection(lock());
  host_write_jump(host_load_texture.address, reinterpret_cast<const void*>(&load_texture));
  state().objects.reserve(256);
  state().checks.reserve(256);
  publish_tables();
}

uint32_t host_textures_add(const char* path, IDirect3DTexture9* texture, int32_t width, int32_t height) {
  host_textures_init();
  auto& s = state();
  EnterCriticalSection(lock());
  if (texture) texture->AddRef();
  const uint32_t index = uint32_t(s.objects.size());
  // The first entry gets index 0 and check 0x5A01, so its handle is 0x5A010000, which differs from
  // the 0 that means not found.
  const uint32_t check = s.next_check++ & 0xFFFF;
  s.objects.push_back(new host_texture_object_s{texture, width, height});
  s.checks.push_back(check);
  const uint32_t handle = index | check << 16;
  s.handles[path] = handle;
  publish_tables();
  LeaveCriticalSection(lock());
  return handle;
}

void host_textures_free(uint32_t handle) {
  auto& s = state();
  const uint32_t index = handle & 0xFFFF;
  EnterCriticalSection(lock());
  if (index < s.objects.size() && s.objects[index]) {
    if (s.objects[index]->texture) s.objects[index]->texture->Release();
    delete s.objects[index];
    // The slot is emptied, not erased, so later entries keep their indices. Neither vector moves
    // or changes length, so nothing is published again.
    s.objects[index] = nullptr;
    // The upper half of the old handle no longer matches this entry.
    s.checks[index] = s.next_check++ & 0xFFFF;
    for (auto it = s.handles.begin(); it != s.handles.end();)
      it = it->second == handle ? s.handles.erase(it) : std::next(it);
  }
  LeaveCriticalSection(lock());
}

void host_textures_force_handle(uint32_t handle) { state().forced_handle = handle; }

// The limit also holds for later adds; a count above the table's size changes nothing.
void host_textures_shrink_objects(uint32_t count) {
  EnterCriticalSection(lock());
  state().objects_count_limit = count;
  publish_tables();
  LeaveCriticalSection(lock());
}

const host_texture_calls_s& host_texture_calls() { return state().calls; }

bool host_texture_lock_free() {
  bool free = false;
  // A critical section lets its owner enter again, so a try from the calling thread would succeed
  // even while that thread holds it.
  HANDLE thread = CreateThread(nullptr, 0, try_lock, &free, 0, nullptr);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  return free;
}
