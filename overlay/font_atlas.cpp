// The font manager's atlas side: every record's font added to Dear ImGui's
// atlas and written into the record's cell.
//
// Font files are read here rather than by the atlas: the path is UTF-8 and
// is opened as such (wide open), and a file that the atlas builder could not
// build is kept out, like an unreadable one, so that it cannot fail or crash
// the whole build. Its cell then holds null. Sizes beyond what the atlas
// holds build at the nearer bound, and an atlas that fails to build anyway
// is built again with the default font alone.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "overlay/font_check.h"
#include "overlay/font_manager.h"
#include "overlay/paths.h"

#include <imgui_internal.h>

namespace {

// The largest atlas texture built, in pixels: 4096 by 8192 (128 MB as the
// renderer's 32-bit pixels), within what a Direct3D 9 device and a 32-bit
// process hold.
constexpr double max_atlas_pixels = 4096.0 * 8192.0;

// The whole file in a buffer of Dear ImGui's allocator (the atlas takes it
// over), or null when the file cannot be opened or read.
void* read_font_file(const std::string& path, size_t* size_out) {
  *size_out = 0;
  std::wstring wide;
  if (!utf8_to_wide(path, &wide) || wide.empty()) return nullptr;
  FILE* file = _wfopen(wide.c_str(), L"rb");
  if (!file) return nullptr;
  void* data = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    data = IM_ALLOC(size_t(size));
    if (data && std::fread(data, 1, size_t(size), file) != size_t(size)) {
      IM_FREE(data);
      data = nullptr;
    }
  }
  std::fclose(file);
  if (data) *size_out = size_t(size);
  return data;
}

// The size a request builds at: within the bounds; NaN builds at the lower one.
float buildable_size(float size_pixels) {
  return std::fmin(std::fmax(size_pixels, FontManager::min_size_pixels), FontManager::max_size_pixels);
}

bool atlas_usable(const ImFontAtlas& atlas) {
  return atlas.IsBuilt() && atlas.TexPixelsAlpha8 && atlas.TexWidth > 0 && atlas.TexHeight > 0 &&
         double(atlas.TexWidth) * double(atlas.TexHeight) <= max_atlas_pixels;
}

// A TrueType file added to the atlas; the font is named as Dear ImGui names
// file fonts ("<file name>, <size>px").
ImFont* add_font_file(ImFontAtlas* atlas, const std::string& path, float size_pixels, ImFontConfig config,
                      const ImWchar* glyph_ranges) {
  size_t size = 0;
  void* data = read_font_file(path, &size);
  if (!data) return nullptr;
  if (!font_face_buildable(data, size, size_pixels, config.OversampleH, config.OversampleV)) {
    IM_FREE(data);
    return nullptr;
  }
  if (config.Name[0] == '\0') {
    size_t name_start = path.find_last_of("/\\");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    ImFormatString(config.Name, IM_ARRAYSIZE(config.Name), "%s, %.0fpx", path.c_str() + name_start,
                   size_pixels);
  }
  return atlas->AddFontFromMemoryTTF(data, int(size), size_pixels, &config, glyph_ranges);
}

}  // namespace

namespace FontManager {

void build_font(std::shared_ptr<font_s> record) {
  if (!record || !record->handle) return;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFontConfig config;
  config.MergeMode = record->glyph_ranges != nullptr;
  const float size = buildable_size(record->size_pixels);
  if (!record->path.empty()) {
    *record->handle = add_font_file(atlas, record->path, size, config, record->glyph_ranges);
  } else if (record->data_size != 0) {
    *record->handle = atlas->AddFontFromMemoryCompressedTTF(record->data, int(record->data_size), size, &config,
                                                            record->glyph_ranges);
  }
}

void build_all() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->AddFontDefault();
  for (const std::shared_ptr<font_s>& record : fonts) build_font(record);
  if (atlas->Build() && atlas_usable(*atlas)) return;
  // Built again with the default font alone; every cell null, so that readers
  // draw with it.
  atlas->Clear();
  for (const std::shared_ptr<font_s>& record : fonts)
    if (record->handle) *record->handle = nullptr;
  atlas->AddFontDefault();
  atlas->Build();
}

}  // namespace FontManager
