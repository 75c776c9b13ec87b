// The font atlas: the default font and every record, rebuilt by the frame
// driver after a change; unreadable and unusable files give null cells.
#include <gtest/gtest.h>

#include <cstring>

#include "host/d3d.h"
#include "host/host.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/support.h"

namespace {

std::string font_bytes() {
  return test::read_file(test::win_path(MARVANE_TEST_FONT));
}

// A copy of the test face in a fresh folder; its UTF-8 path.
std::string font_copy(const std::wstring& name = L"face.otf") {
  std::wstring path = test::fresh_dir("font") + L"\\" + name;
  test::write_file(path, font_bytes());
  return utf8_of(path);
}

std::shared_ptr<FontManager::font_s> record_of(FontManager::font_handle cell) {
  for (auto& record : FontManager::fonts)
    if (record->handle == cell) return record;
  return nullptr;
}

const ImFontAtlas& atlas() {
  return *ImGui::GetIO().Fonts;
}

}  // namespace

TEST(AtlasBuild, DefaultFontFirstThenEveryRecordInOrder) {
  std::string path = font_copy(L"score face.otf");
  ImFont** main_cell = request_file_font(path, 24.0f);
  ImFont** small_cell = request_file_font(path, 24.0f * 0.78125f);
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_EQ(atlas().Fonts.Size, 3);
  EXPECT_STREQ(atlas().Fonts[0]->ConfigData->Name, "ProggyClean.ttf, 13px");
  EXPECT_EQ(atlas().Fonts[1], *main_cell);
  EXPECT_EQ(atlas().Fonts[2], *small_cell);
  ASSERT_NE(*main_cell, nullptr);
  EXPECT_EQ((*main_cell)->FontSize, 24.0f);
  EXPECT_EQ((*small_cell)->FontSize, 18.0f) << "Dear ImGui builds whole pixel sizes";
  EXPECT_STREQ((*main_cell)->ConfigData->Name, "score face.otf, 24px");
  EXPECT_STREQ((*small_cell)->ConfigData->Name, "score face.otf, 19px");
  EXPECT_FALSE((*main_cell)->ConfigData->MergeMode);
  EXPECT_EQ(ImGui::GetFont(), atlas().Fonts[0]) << "the default font of every window";
  // The face draws: its glyphs exist in the atlas.
  EXPECT_NE((*main_cell)->FindGlyphNoFallback('7'), nullptr);
  EXPECT_TRUE(overlay_frame(main_cell));
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(AtlasRebuild, TwiceAtStartThenOnceAfterAnyNumberOfChanges) {
  std::string path = font_copy();
  ImFont** cell = request_file_font(path, 20.0f);
  ASSERT_NE(host_create_device(), nullptr);
  bool texture_at_bring_up = true;
  device_ready_callback = [&](IDirect3DDevice9*) {
    texture_at_bring_up = ImGui::GetIO().Fonts->TexID != nullptr;
    (*cell)->Scale = 2.0f;  // a mark on the font object of the bring-up build
  };
  ASSERT_TRUE(overlay_frame());  // bring-up build; the first frame only makes the texture
  EXPECT_FALSE(texture_at_bring_up);
  EXPECT_EQ((*cell)->Scale, 2.0f);
  EXPECT_TRUE(FontManager::dirty);
  EXPECT_NE(atlas().TexID, nullptr);

  ASSERT_TRUE(overlay_frame());  // the requests made before bring-up: one rebuild
  EXPECT_EQ((*cell)->Scale, 1.0f);
  EXPECT_FALSE(FontManager::dirty);
  EXPECT_NE(atlas().TexID, nullptr);

  (*cell)->Scale = 2.0f;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(overlay_frame());
  EXPECT_EQ((*cell)->Scale, 2.0f) << "no rebuild without a change";

  // Several changes between two frames: one rebuild, at the last values.
  auto record = record_of(cell);
  for (float size : {26.0f, 30.0f, 34.0f}) {
    record->size_pixels = size;
    FontManager::dirty = true;
  }
  ASSERT_TRUE(overlay_frame(cell));
  EXPECT_EQ((*cell)->Scale, 1.0f);
  EXPECT_EQ((*cell)->FontSize, 34.0f);
  EXPECT_FALSE(FontManager::dirty);
  EXPECT_NE(atlas().TexID, nullptr) << "texture made again before the frame";
  EXPECT_EQ(atlas().Fonts.Size, 2);
  (*cell)->Scale = 2.0f;
  ASSERT_TRUE(overlay_frame(cell));
  EXPECT_EQ((*cell)->Scale, 2.0f);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(AtlasFile, RemovedBeforeTheRebuildGivesNullCellsAndFramesGoOn) {
  std::string path = font_copy();
  ImFont** main_cell = request_file_font(path, 24.0f);
  ImFont** small_cell = request_file_font(path, 18.75f);
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(overlay_frame());
  ASSERT_NE(*main_cell, nullptr);
  ASSERT_NE(*small_cell, nullptr);

  ASSERT_TRUE(DeleteFileW(test::widen(path).c_str()));
  FontManager::dirty = true;
  ASSERT_TRUE(overlay_frame());
  EXPECT_EQ(*main_cell, nullptr);
  EXPECT_EQ(*small_cell, nullptr);
  EXPECT_EQ(record_of(main_cell)->path, path) << "the record keeps its path";
  EXPECT_EQ(atlas().Fonts.Size, 1);
  EXPECT_TRUE(atlas().IsBuilt());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(overlay_frame(main_cell));

  // The file back: the next build tries it again.
  test::write_file(test::widen(path), font_bytes());
  FontManager::dirty = true;
  ASSERT_TRUE(overlay_frame());
  EXPECT_NE(*main_cell, nullptr);
  EXPECT_NE(*small_cell, nullptr);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(AtlasFile, FilesTheBuilderWouldRejectAreKeptOutLikeUnreadableOnes) {
  std::string good = font_bytes();
  ASSERT_GT(good.size(), 1000u);
  std::string bad_offset = good;  // first table record's offset far beyond the file
  bad_offset[12 + 8] = '\x7F';
  std::string bad_count = good;  // more tables than the file could hold
  bad_count[4] = '\x7F';
  struct { const char* name; std::string bytes; } cases[] = {
      {"text.otf", "this is not a font\n"},
      {"empty.otf", ""},
      {"header.otf", good.substr(0, 12)},
      {"truncated.otf", good.substr(0, 300)},
      {"offset.otf", bad_offset},
      {"count.otf", bad_count},
      {"folder", ""},
  };
  std::wstring folder = test::fresh_dir("badfont");
  std::vector<ImFont**> bad_cells;
  for (const auto& c : cases) {
    std::wstring path = folder + L"\\" + test::widen(c.name);
    if (std::string(c.name) == "folder") {
      CreateDirectoryW(path.c_str(), nullptr);
    } else {
      test::write_file(path, c.bytes);
    }
    bad_cells.push_back(request_file_font(utf8_of(path), 20.0f));
  }
  ImFont** good_cell = request_file_font(font_copy(), 20.0f);
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(overlay_frame(good_cell));
  for (size_t i = 0; i < bad_cells.size(); ++i) EXPECT_EQ(*bad_cells[i], nullptr) << cases[i].name;
  ASSERT_NE(*good_cell, nullptr);
  EXPECT_TRUE(atlas().IsBuilt());
  EXPECT_EQ(atlas().Fonts.Size, 2);
  EXPECT_NE(atlas().TexID, nullptr);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(AtlasFile, PathIsOpenedAsUtf8) {
  std::string path = font_copy(L"Z\u00e4hler \u30d5\u30a9\u30f3\u30c8.otf");
  ImFont** cell = request_file_font(path, 22.0f);
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_NE(*cell, nullptr);
  EXPECT_STREQ((*cell)->ConfigData->Name, "Z\xc3\xa4hler \xe3\x83\x95\xe3\x82\xa9\xe3\x83\xb3\xe3\x83\x88.otf, 22px");
}
