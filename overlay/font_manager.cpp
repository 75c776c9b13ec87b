// The font manager's request side: the list of requested fonts with the cells
// that every atlas build rewrites, and the keeper's two requests (main and
// small font) from "Font path" and "Font size". Requests touch no Dear ImGui
// state; the atlas side (overlay/font_atlas.cpp) builds what is recorded here.
#include "overlay/font_manager.h"

#include <windows.h>

#include "keeper/marvane.h"
#include "keeper/construction_order.h"
#include "keeper/module_location.h"
#include "overlay/paths.h"

namespace FontManager {

__attribute__((init_priority(init_order_font_cache))) std::vector<std::shared_ptr<font_s>> fonts;
bool dirty = false;

namespace {

void request(font_handle* handle, const char* path, const void* data, uint32_t data_size, float size_pixels) {
  if (std::shared_ptr<font_s> record = find(*handle)) {
    update(record, path, data, data_size, size_pixels);
  } else {
    *handle = new ImFont*(nullptr);
    fonts.push_back(std::shared_ptr<font_s>(new font_s{*handle, path, data, data_size, size_pixels, nullptr}));
  }
  dirty = true;
}

}  // namespace

void load_embedded(font_handle* handle, float size_pixels) {
  request(handle, "", embedded_font_data, embedded_font_size, size_pixels);
}

void load_file(font_handle* handle, const char* path, float size_pixels) {
  request(handle, path, nullptr, 0, size_pixels);
}

void set_size(const font_handle& handle, float size_pixels) {
  if (std::shared_ptr<font_s> record = find(handle)) {
    record->size_pixels = size_pixels;
    dirty = true;
  }
}

std::shared_ptr<font_s> find(const font_handle& handle) {
  if (!handle) return nullptr;
  for (const auto& record : fonts)
    if (record->handle == handle) return record;
  return nullptr;
}

void update(std::shared_ptr<font_s> record, const char* path, const void* data, uint32_t data_size,
            float size_pixels) {
  record->path = path ? path : "";
  record->data = data;
  record->data_size = data_size;
  record->size_pixels = size_pixels;
  dirty = true;
}

}  // namespace FontManager

namespace {

// The regular-file test for a UTF-8 path; text that is no valid UTF-8 names no file.
bool names_regular_file(const std::string& utf8_path) {
  std::wstring wide;
  return utf8_to_wide(utf8_path, &wide) && is_regular_file(wide);
}

}  // namespace

void Marvane::apply_font_settings() {
  if (!font_path.value.empty()) {
    // Kept as typed when it names a file (absolute, or relative to the current
    // folder); else tried below the module's folder; else cleared.
    if (!names_regular_file(font_path.value)) {
      const std::string folder = wide_to_utf8(module_folder(module_handle()));
      const std::string beside_module = folder + "/" + font_path.value;
      font_path.value = !folder.empty() && names_regular_file(beside_module) ? beside_module : std::string();
    }
    set_string(font_path.section, font_path.key, font_path.value);
    save();
  } else {
    // A path the user cleared is saved cleared, so that the old face does not
    // come back at the next start; a path never set stays unwritten.
    const char* stored = ini->GetValue(font_path.section, font_path.key, nullptr);
    if (stored && *stored) {
      set_string(font_path.section, font_path.key, font_path.value);
      save();
    }
  }
  const float size = font_size.value;
  if (!font_path.value.empty()) {
    FontManager::load_file(&main_font, font_path.value.c_str(), size);
    FontManager::load_file(&small_font, font_path.value.c_str(), size * small_font_scale);
  } else {
    FontManager::load_embedded(&main_font, size);
    FontManager::load_embedded(&small_font, size * small_font_scale);
  }
}
