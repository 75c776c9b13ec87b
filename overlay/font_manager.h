// The font manager: the fonts the module asked for, each built into Dear
// ImGui's atlas and handed out through a cell that every build rewrites.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

namespace FontManager {

using font_handle = ImFont**;

// The sizes the atlas builds: a requested size beyond them builds at the
// nearer one (the record keeps what was asked).
constexpr float min_size_pixels = 1.0f;
constexpr float max_size_pixels = 150.0f;

// One request. The record owns its cell (allocated with new) and frees it
// when it is destroyed, at unload; it is never copied.
struct font_s {
  font_handle handle;
  std::string path;  // UTF-8; empty for a font from memory
  const void* data;
  uint32_t data_size;
  float size_pixels;
  const ImWchar* glyph_ranges;

  font_s() = default;
  font_s(const font_s&) = delete;
  font_s& operator=(const font_s&) = delete;
  ~font_s() { delete handle; }
};

extern std::vector<std::shared_ptr<font_s>> fonts;
extern bool dirty;

void load_embedded(font_handle* handle, float size_pixels);
void load_file(font_handle* handle, const char* path, float size_pixels);
void set_size(const font_handle& handle, float size_pixels);
std::shared_ptr<font_s> find(const font_handle& handle);
void update(std::shared_ptr<font_s> record, const char* path, const void* data, uint32_t data_size,
            float size_pixels);
// Atlas side (overlay/font_atlas.cpp).
void build_font(std::shared_ptr<font_s> record);
void build_all();

}  // namespace FontManager

// The small font's size for a main font's size: 500/640, the scale of the
// settings window's live preview.
constexpr float small_font_scale = 0.78125f;

// The module's default display face in Dear ImGui's compressed TrueType form.
extern const unsigned char embedded_font_data[];
extern const uint32_t embedded_font_size;
