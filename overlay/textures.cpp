// Pictures into Direct3D 9 textures: the two loaders and the background
// picture's sources (host data, two files beside the module, the module's
// own default, which is then written out for the user to replace).
#include "overlay/textures.h"

#include <d3dx9tex.h>

#include <string>

#include "game/host_items.h"
#include "keeper/marvane.h"
#include "keeper/module_location.h"
#include "overlay/paths.h"

namespace {

constexpr char host_bg_path[] = "data/modules/marvane/bg.png";
constexpr wchar_t bg_file_written[] = L"data_modules_marvane_bg.png";
constexpr wchar_t bg_file_user[] = L"bg.png";

// The manager's two tables: begin and end words of 4-byte elements.
struct host_table_s {
  uint32_t* begin;
  uint32_t* end;
  uint32_t count() const { return static_cast<uint32_t>(end - begin); }
};

// Source 1: the picture in the host's data. The host's lock is held only for
// the table lookup and the reference the module takes.
bool take_host_picture(texture_s* out) {
  uint32_t handle = 0;
  int32_t width = 0;
  int32_t height = 0;
  host_load_texture(reinterpret_cast<void*>(host_texture_manager), &handle, host_bg_path, &width, &height);
  if (handle == 0) return false;

  auto* lock = reinterpret_cast<CRITICAL_SECTION*>(host_texture_lock);
  const auto& objects = host_ref<host_table_s>(host_texture_objects);
  const auto& checks = host_ref<host_table_s>(host_texture_checks);
  const uint32_t index = handle & 0xFFFF;
  const uint32_t check = handle >> 16;

  IDirect3DTexture9* texture = nullptr;
  bool found = false;
  EnterCriticalSection(lock);
  if (index < checks.count() && checks.begin[index] == check && index < objects.count()) {
    auto* object = reinterpret_cast<IDirect3DTexture9**>(objects.begin[index]);
    if (object) {
      found = true;
      texture = *object;  // the object's first word
      if (texture) texture->AddRef();
    }
  }
  LeaveCriticalSection(lock);

  if (!found) return false;
  *out = {texture, static_cast<float>(width), static_cast<float>(height)};
  return true;
}

}  // namespace

bool load_texture_from_resource(IDirect3DDevice9* device, HMODULE module, uint16_t id, texture_s* out) {
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  HRESULT result = D3DXCreateTextureFromResourceExW(
      device, module, MAKEINTRESOURCEW(id), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT,
      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0, &info, nullptr, &texture);
  if (result != D3D_OK) return false;
  *out = {texture, static_cast<float>(info.Width), static_cast<float>(info.Height)};
  return true;
}

bool load_texture_from_file(IDirect3DDevice9* device, const wchar_t* path, texture_s* out) {
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  HRESULT result = D3DXCreateTextureFromFileExW(
      device, path, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture);
  if (result != D3D_OK) return false;
  *out = {texture, static_cast<float>(info.Width), static_cast<float>(info.Height)};
  return true;
}

void Marvane::load_background(IDirect3DDevice9* device) {
  if (!use_custom_bg.value) {
    if (bg_texture.texture) bg_texture.texture->Release();
    bg_texture.texture = nullptr;
    return;
  }

  if (take_host_picture(&bg_texture)) return;

  const std::wstring folder = module_folder(module_handle());
  const std::wstring written = folder + L"/" + bg_file_written;
  if (is_regular_file(written)) {
    load_texture_from_file(device, written.c_str(), &bg_texture);
    return;
  }
  const std::wstring user = folder + L"/" + bg_file_user;
  if (is_regular_file(user)) {
    load_texture_from_file(device, user.c_str(), &bg_texture);
    return;
  }

  load_texture_from_resource(device, module_handle(), resource_default_bg, &bg_texture);
  // Written out so that the user finds a file to replace; a failed save
  // (read-only folder, full disk) only means the next load tries again.
  if (bg_texture.texture)
    D3DXSaveTextureToFileW(written.c_str(), D3DXIFF_PNG, bg_texture.texture, nullptr);
}
