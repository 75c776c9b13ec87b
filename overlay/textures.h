// Pictures loaded into Direct3D 9 textures.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

struct texture_s {
  IDirect3DTexture9* texture;  // null: no picture
  float width;
  float height;
};

bool load_texture_from_resource(IDirect3DDevice9* device, HMODULE module, uint16_t id, texture_s* out);
bool load_texture_from_file(IDirect3DDevice9* device, const wchar_t* path, texture_s* out);

// Picture resources of the module (RT_RCDATA, language 1033).
constexpr uint16_t resource_default_bg = 100;
constexpr uint16_t resource_preview = 101;
