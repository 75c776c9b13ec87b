// The font manager's atlas side: every record's font added to Dear ImGui's
// atlas and written into the record's cell.
//
// Font files are read here rather than by the atlas: the path is UTF-8 and
// is opened as such (wide open), and a file that the atlas builder would
// reject is kept out, like an unreadable one, so that it cannot fail the
// whole build. Its cell then holds null.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "overlay/font_manager.h"

#include <imgui_internal.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) IM_ASSERT(x)
#include <imstb_truetype.h>
#pragma GCC diagnostic pop

namespace {

std::wstring widen_utf8(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), &wide[0], length);
  return wide;
}

// The whole file in a buffer of Dear ImGui's allocator (the atlas takes it
// over), or null when the file cannot be opened or read.
void* read_font_file(const std::string& path, size_t* size_out) {
  *size_out = 0;
  FILE* file = _wfopen(widen_utf8(path).c_str(), L"rb");
  if (!file) return nullptr;
  void* data = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    data = IM_ALLOC(size_t(size));
    if (std::fread(data, 1, size_t(size), file) != size_t(size)) {
      IM_FREE(data);
      data = nullptr;
    }
  }
  std::fclose(file);
  if (data) *size_out = size_t(size);
  return data;
}

uint32_t big_endian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t big_endian16(const uint8_t* p) {
  return uint16_t((p[0] << 8) | p[1]);
}

// True when the atlas builder accepts the data's first face: its table
// directory and every table lie inside the data, and the TrueType reader
// that the builder uses can open it.
bool font_data_usable(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size < 12) return false;
  size_t face = 0;
  if (std::memcmp(bytes, "ttcf", 4) == 0) {
    if (size < 16) return false;
    face = big_endian32(bytes + 12);
  }
  if (face > size - 12) return false;
  if (stbtt_GetFontOffsetForIndex(bytes, 0) != int(face)) return false;
  size_t tables = big_endian16(bytes + face + 4);
  if (tables > (size - face - 12) / 16) return false;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* record = bytes + face + 12 + 16 * i;
    uint32_t offset = big_endian32(record + 8);
    uint32_t length = big_endian32(record + 12);
    if (offset > size || length > size - offset) return false;
  }
  stbtt_fontinfo info;
  return stbtt_InitFont(&info, bytes, int(face)) != 0;
}

// A TrueType file added to the atlas; the font is named as Dear ImGui names
// file fonts ("<file name>, <size>px").
ImFont* add_font_file(ImFontAtlas* atlas, const std::string& path, float size_pixels, ImFontConfig config,
                      const ImWchar* glyph_ranges) {
  size_t size = 0;
  void* data = read_font_file(path, &size);
  if (!data) return nullptr;
  if (!font_data_usable(data, size)) {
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
  if (!record->path.empty()) {
    *record->handle = add_font_file(atlas, record->path, record->size_pixels, config, record->glyph_ranges);
  } else if (record->data_size != 0) {
    *record->handle = atlas->AddFontFromMemoryCompressedTTF(record->data, int(record->data_size),
                                                            record->size_pixels, &config, record->glyph_ranges);
  }
}

void build_all() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->AddFontDefault();
  for (const std::shared_ptr<font_s>& record : fonts) build_font(record);
  atlas->Build();
}

}  // namespace FontManager
