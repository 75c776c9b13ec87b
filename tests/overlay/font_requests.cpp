// The font manager's request side as the overlay tests need it: the list of
// records and the flag, with records made directly by the tests.
#include "tests/overlay/overlay_fixture.h"

namespace FontManager {

std::vector<std::shared_ptr<font_s>> fonts;
bool dirty = false;

}  // namespace FontManager

FontManager::font_handle request_file_font(const std::string& utf8_path, float size_pixels) {
  auto record = std::make_shared<FontManager::font_s>();
  record->handle = new ImFont*(nullptr);
  record->path = utf8_path;
  record->data = nullptr;
  record->data_size = 0;
  record->size_pixels = size_pixels;
  record->glyph_ranges = nullptr;
  FontManager::fonts.push_back(record);
  FontManager::dirty = true;
  return record->handle;
}
