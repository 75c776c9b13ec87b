// The host's texture manager at its fixed addresses: a table of texture
// objects, a table of check values, the lock that guards both and the
// routine that loads a picture of the host's data by its resource path.
// Tests make the host hold a picture or not, and hand out bad handles.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <string>

// Lays out the manager: empty tables, the lock initialised, the routine at
// host_load_texture. Idempotent; needs host_image_init.
void host_textures_init();

// The host holds texture (taking its own reference) under path and reports
// width x height for it. Returns its handle: index | check << 16.
uint32_t host_textures_add(const char* path, IDirect3DTexture9* texture, int32_t width, int32_t height);

// The host lets go of the entry of handle: its object is dropped, its check
// value changes and its reference is released. The handle is stale then.
void host_textures_free(uint32_t handle);

// From now on every load answers this handle, whatever the path (0: off).
void host_textures_force_handle(uint32_t handle);

// Shortens the objects table to count elements (the checks table stays).
void host_textures_shrink_objects(uint32_t count);

// What the routine saw on its calls.
struct host_texture_calls_s {
  int count = 0;
  uintptr_t manager = 0;       // ECX of the last call
  std::string path;            // path of the last call
  bool receivers_zeroed = true;  // every call found its three words at 0
  bool lock_held = false;      // some call found the lock held
};
const host_texture_calls_s& host_texture_calls();

// True when no thread holds the manager's lock (tried from another thread).
bool host_texture_lock_free();
