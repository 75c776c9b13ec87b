// The font manager's request side: the list of requested fonts with the cells
// that every atlas build rewrites, and the keeper's two requests (main and
// small font) from "Font path" and "Font size". Requests touch no Dear ImGui
// state; the atlas side (overlay/font_atlas.cpp) builds what is recorded here.
#include "overlay/font_manager.h"

#include <windows.h>

#include "keeper/marvane.h"
#include "keeper/module_location.h"

namespace FontManager {

__attribute__((init_priority(1003))) std::vector<std::shared_ptr<font_s>> fonts;
bool dirty = false;

namespace {

// Destroyed just before fonts (made just after it): frees every record's cell,
// after which the list frees the records and its storage.
struct CellRelease {
  ~CellRelease() {
    for (auto& record : fonts) {
      delete record->handle;
      record->handle = nullptr;
    }
  }
};
__attribute__((init_priority(1003))) CellRelease cell_release;

void request(font_handle* handle, const char* path, const void* data, uint32_t data_size, float size_pixels) {
  if (std::shared_ptr<font_s> record = find(*handle)) {
    update(record, path, data, data_size, size_pixels);
  } else {
    *handle = new ImFont*(nullptr);
    fonts.push_back(std::make_shared<font_s>(font_s{*handle, path, data, data_size, size_pixels, nullptr}));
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

constexpr float small_font_scale = 0.78125f;  // 500/640, the live preview's scale

std::wstring utf8_to_wide(const std::string& text, bool* ok) {
  *ok = true;
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (length <= 0) {
    *ok = false;
    return std::wstring();
  }
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &wide[0], length);
  return wide;
}

std::string wide_to_utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], length, nullptr, nullptr);
  return utf8;
}

// Whether a UTF-8 path names an existing file on a disk: not a folder, not a
// device ("nul", "com1"). Anything the file system cannot answer (no such
// file, a folder on the way missing, an unreachable share, a text that is no
// valid UTF-8 or no valid file name, access denied, a path too long) is a no.
bool is_regular_file(const std::string& utf8_path) {
  bool ok = false;
  std::wstring wide = utf8_to_wide(utf8_path, &ok);
  if (!ok || wide.empty()) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return false;
  // Opened for no access at all: nothing is read, and no sharing is refused.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return on_disk;
}

}  // namespace

void Marvane::apply_font_settings() {
  if (!font_path.value.empty()) {
    // Kept as typed when it names a file (absolute, or relative to the current
    // folder); else tried below the module's folder; else cleared.
    if (!is_regular_file(font_path.value)) {
      const std::string folder = wide_to_utf8(module_folder(module_handle()));
      const std::string beside_module = folder + "/" + font_path.value;
      font_path.value = !folder.empty() && is_regular_file(beside_module) ? beside_module : std::string();
    }
    set_string(font_path.section, font_path.key, font_path.value);
    save();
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
