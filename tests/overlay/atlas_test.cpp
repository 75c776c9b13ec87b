// The font atlas: the default font and every record, rebuilt by the frame
// driver after a change; unreadable and unusable files give null cells.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/d3d.h"
#include "host/host.h"
#include "overlay/font_check.h"
#include "tests/overlay/face_bytes.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/random.h"
#include "tests/support/support.h"

namespace {

std::string font_bytes() {
  return test::read_file(test::win_path(MARVANE_TEST_FONT));
}

// A copy of the test face in a fresh folder; its UTF-8 path.
std::string font_copy(const std::wstring& name = L"face.otf") {
  std::wstring path = test::fresh_dir("font") + L"\\" + name;
  test::write_file(path, font_bytes());
  return test::narrow(path);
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

namespace {

// One cell whose frees are counted.
const void* watched_cell = nullptr;
int watched_cell_frees = 0;

}  // namespace

// The program's operators new and delete: they allocate and free as the
// runtime's own do (malloc and free), and count the frees of the watched cell.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p && p == watched_cell) ++watched_cell_frees;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
#pragma GCC diagnostic pop

// The record owns its cell: destroying the last record frees its cell, once.
TEST(FontRecord, FreesItsCellWhenDestroyed) {
  ImFont** cell = request_file_font("face.otf", 20.0f);
  std::shared_ptr<FontManager::font_s> record = record_of(cell);
  ASSERT_NE(record, nullptr);
  watched_cell = cell;
  FontManager::fonts.clear();
  EXPECT_EQ(watched_cell_frees, 0) << "a record still held keeps its cell";
  record.reset();
  EXPECT_EQ(watched_cell_frees, 1);
  watched_cell = nullptr;
}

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
    bad_cells.push_back(request_file_font(test::narrow(path), 20.0f));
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

namespace {

// [SECTION] Faces damaged in the ways the atlas builder cannot survive,
// made from the installed faces.

using namespace faces;

std::string noise_over_outlines(std::string face) {
  table_at t = table(face, "glyf");
  if (!t.offset) t = table(face, "CFF ");
  test::Random random(7);
  for (size_t i = 0; i < t.length; ++i) face[t.offset + i] = char(random.byte());
  return face;
}

std::string map_past_the_end(std::string face) {
  const size_t cmap = table(face, "cmap").offset;
  for (size_t i = 0; i < be(face, cmap + 2, 2); ++i) put(face, cmap + 8 + 8 * i, 4, uint32_t(face.size() - cmap));
  return face;
}

// U+4E00..U+4E09 mapped to glyphs 1..10, and nothing else.
std::string map_without_latin(std::string face) {
  return map_only(std::move(face), 0x4E00, 0x4E09, 1);
}

// The capital letters mapped to glyphs 1..26, and no digit.
std::string map_letters_only(std::string face) {
  return map_only(std::move(face), 'A', 'Z', 1);
}

// Every composite glyph's first part is the glyph itself.
std::string part_holds_itself(std::string face) {
  const std::vector<table_at> glyphs = outlines(face);
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const size_t at = glyphs[g].offset;
    if (at && int16_t(be(face, at, 2)) < 0) put(face, at + 12, 2, uint32_t(g));
  }
  return face;
}

// A composite outline of parts, each moved by byte offsets of 0.
void write_parts(std::string& face, size_t at, const std::vector<uint16_t>& parts) {
  put(face, at, 2, 0xFFFF);  // -1 contours: a composite
  at += 10;
  for (size_t k = 0; k < parts.size(); ++k, at += 6) {
    put(face, at, 2, k + 1 < parts.size() ? 0x0022 : 0x0002);  // 0x02: x and y offsets as bytes; 0x20: more
    put(face, at + 2, 2, parts[k]);
    put(face, at + 4, 2, 0);
  }
}

// Glyphs in chains of twelve, each glyph eight times the next, the last
// of a chain eight times an empty glyph: up to eight to the twelfth parts.
std::string parts_many_times_deep(std::string face) {
  const std::vector<table_at> glyphs = outlines(face);
  uint16_t empty = 1;
  while (glyphs[empty].offset) ++empty;
  std::vector<uint16_t> roomy;
  for (size_t g = 1; g < glyphs.size(); ++g)
    if (glyphs[g].length >= 10 + 8 * 6) roomy.push_back(uint16_t(g));
  for (size_t i = 0; i < roomy.size(); ++i) {
    const uint16_t part = i % 12 == 11 || i + 1 == roomy.size() ? empty : roomy[i + 1];
    write_parts(face, glyphs[roomy[i]].offset, std::vector<uint16_t>(8, part));
  }
  return face;
}

// Every glyph is one part, the last glyph, whose 43,690 parts are a glyph of
// one point: the most points a glyph holds, joined one part at a time. The
// last glyph's outline is added at the end of the file, inside "glyf".
std::string parts_joined_one_by_one(std::string face) {
  const std::vector<table_at> glyphs = outlines(face);
  const table_at glyf = table(face, "glyf"), loca = table(face, "loca");
  EXPECT_EQ(be(face, table(face, "head").offset + 50, 2), 1u) << "long outline offsets";
  const uint16_t last = uint16_t(glyphs.size() - 1);
  uint16_t point = 1;
  while (glyphs[point].length < 15) ++point;
  const size_t at = glyphs[point].offset;
  put(face, at, 2, 1);       // one contour,
  put(face, at + 10, 2, 0);  // ending at point 0;
  put(face, at + 12, 2, 0);  // no instructions;
  face[at + 14] = 0x31;      // on the curve, x and y as before
  for (size_t g = 1; g < last; ++g)
    if (g != point && glyphs[g].length >= 16) write_parts(face, glyphs[g].offset, {last});
  const size_t start = face.size() - glyf.offset;
  face.append(10 + 6 * 43690, '\0');
  write_parts(face, glyf.offset + start, std::vector<uint16_t>(43690, point));
  put(face, loca.offset + 4 * last, 4, uint32_t(start));
  put(face, loca.offset + 4 * last + 4, 4, uint32_t(face.size() - glyf.offset));
  put(face, glyf.record + 12, 4, uint32_t(face.size() - glyf.offset));
  return face;
}

// Every glyph's box spans half the coordinate range each way.
std::string huge_glyph_boxes(std::string face) {
  return glyph_boxes(std::move(face), 16384);
}

// Ten to the ninth calls in every glyph.
std::string subroutines_ten_deep(std::string face) {
  return subroutine_chain(std::move(face), 10, 10, "");
}

// About 207,000 operators and numbers run in every glyph: below what one
// glyph may take, more than a whole face may.
std::string subroutines_over_the_face(std::string face) {
  return subroutine_chain(std::move(face), 3, 10, "\x8B\x8B\x01\x8B\x8B\x01");  // 0 0 hstem, twice
}

// 10,368 points in every glyph, from 216 lines of 48 points each.
std::string points_over_the_face(std::string face) {
  return subroutine_chain(std::move(face), 6, 4, std::string(48, '\x8B') + '\x06');  // 48 zeros, hlineto
}

std::string zero_line_height(std::string face) {
  const size_t hhea = table(face, "hhea").offset;
  put(face, hhea + 4, 2, 0);
  put(face, hhea + 6, 2, 0);
  return face;
}

// The digits as 3000 off-curve points each, at the far ends of the
// coordinate range, in a box of 1 unit with a line height of 1 unit.
std::string far_control_points(std::string face) {
  return far_off_curve_points(std::move(face), 32767);
}

// Forty cubic curves in every glyph whose control points cross the 16-bit wrap.
std::string cubics_across_the_wrap(std::string face) {
  return wrapped_cubics(std::move(face), 40);
}

struct damage_s {
  const char* name;
  bool truetype;  // the TrueType face, else the display face (CFF outlines)
  std::string (*damage)(std::string);
  float size;
};

[[maybe_unused]] void PrintTo(const damage_s& row, std::ostream* out) { *out << row.name; }

class AtlasDamagedFace : public testing::TestWithParam<damage_s> {};

// Ends the process when not destroyed within the time, so that a build that
// hangs fails with a line that says so, before the case's own time runs out.
// It catches hangs only: a face that is built instead of kept out fails on
// the checks after the build, however long that took.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the atlas build did not finish within %d s\n", seconds);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

TEST_P(AtlasDamagedFace, IsKeptOutLikeAnUnreadableFileAndTheRestBuilds) {
  const damage_s& c = GetParam();
  const std::string source = c.truetype ? MARVANE_TEST_TRUETYPE_FONT : MARVANE_TEST_FONT;
  if (source.empty()) GTEST_SKIP() << "no TrueType face on this machine";
  const std::string face = test::read_file(test::win_path(source));
  ASSERT_GT(face.size(), 1000u);
  const std::wstring folder = test::fresh_dir("damaged");
  test::write_file(folder + L"\\damaged.ttf", c.damage(face));
  test::write_file(folder + L"\\intact.ttf", face);
  ImFont** damaged = request_file_font(test::narrow(folder + L"\\damaged.ttf"), c.size);
  ImFont** intact = request_file_font(test::narrow(folder + L"\\intact.ttf"), c.size);
  {
    const Watchdog watchdog(120);
    ASSERT_NE(host_create_device(), nullptr);
    ASSERT_TRUE(overlay_frame());
    ASSERT_TRUE(overlay_frame(intact));
    ASSERT_TRUE(overlay_frame(intact));
  }
  EXPECT_EQ(*damaged, nullptr);
  ASSERT_NE(*intact, nullptr) << "the intact face builds";
  EXPECT_NE((*intact)->FindGlyphNoFallback('7'), nullptr);
  EXPECT_EQ(atlas().Fonts.Size, 2);
  EXPECT_NE(atlas().TexID, nullptr);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, AtlasDamagedFace,
    testing::Values(damage_s{"noise_over_glyf", true, noise_over_outlines, 20.0f},
                    damage_s{"noise_over_cff", false, noise_over_outlines, 20.0f},
                    damage_s{"map_past_the_end_truetype", true, map_past_the_end, 20.0f},
                    damage_s{"map_past_the_end_cff", false, map_past_the_end, 20.0f},
                    damage_s{"map_without_latin_truetype", true, map_without_latin, 20.0f},
                    damage_s{"map_without_latin_cff", false, map_without_latin, 20.0f},
                    damage_s{"part_holds_itself", true, part_holds_itself, 20.0f},
                    damage_s{"huge_glyph_boxes", true, huge_glyph_boxes, 60.0f},
                    damage_s{"zero_line_height", false, zero_line_height, 20.0f},
                    damage_s{"parts_many_times_deep", true, parts_many_times_deep, 20.0f},
                    damage_s{"parts_joined_one_by_one", true, parts_joined_one_by_one, 20.0f},
                    damage_s{"subroutines_ten_deep", false, subroutines_ten_deep, 20.0f},
                    damage_s{"subroutines_over_the_face", false, subroutines_over_the_face, 20.0f},
                    damage_s{"points_over_the_face", false, points_over_the_face, 20.0f},
                    damage_s{"map_letters_only_truetype", true, map_letters_only, 20.0f},
                    damage_s{"map_letters_only_cff", false, map_letters_only, 20.0f},
                    damage_s{"far_control_points", true, far_control_points, 20.0f},
                    damage_s{"cubics_across_the_wrap", false, cubics_across_the_wrap, 20.0f}),
    [](const testing::TestParamInfo<damage_s>& info) { return info.param.name; });

TEST(AtlasSize, SizesBeyondTheBoundsBuildAtTheNearerOne) {
  const std::string path = font_copy();
  const struct {
    float asked, built;
  } cases[] = {{1000.0f, 150.0f}, {700.0f, 150.0f}, {INFINITY, 150.0f}, {150.5f, 150.0f}, {0.0f, 1.0f},
               {-5.0f, 1.0f},     {-INFINITY, 1.0f}, {NAN, 1.0f},      {0.25f, 1.0f}};
  std::vector<ImFont**> cells;
  for (const auto& c : cases) cells.push_back(request_file_font(path, c.asked));
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  for (ImFont** cell : cells) ASSERT_TRUE(overlay_frame(cell));
  for (size_t i = 0; i < cells.size(); ++i) {
    ASSERT_NE(*cells[i], nullptr) << cases[i].asked;
    EXPECT_EQ((*cells[i])->FontSize, cases[i].built) << cases[i].asked;
    const float kept = record_of(cells[i])->size_pixels;
    EXPECT_TRUE(kept == cases[i].asked || (std::isnan(kept) && std::isnan(cases[i].asked)))
        << "the record keeps the size asked for";
  }
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

TEST(AtlasBuild, AnAtlasNoTextureHoldsIsBuiltWithTheDefaultFontAlone) {
  const std::string path = font_copy();
  std::vector<ImFont**> cells;
  for (int i = 0; i < 32; ++i) cells.push_back(request_file_font(path, 150.0f));
  ASSERT_NE(host_create_device(), nullptr);
  ASSERT_TRUE(overlay_frame());
  ASSERT_TRUE(overlay_frame(cells[0]));
  ASSERT_TRUE(overlay_frame(cells[0]));
  EXPECT_EQ(atlas().Fonts.Size, 1);
  EXPECT_STREQ(atlas().Fonts[0]->ConfigData->Name, "ProggyClean.ttf, 13px");
  for (ImFont** cell : cells) EXPECT_EQ(*cell, nullptr) << "readers draw with the default font";
  EXPECT_NE(atlas().TexID, nullptr);

  // Smaller sizes: the next build holds every face again.
  for (ImFont** cell : cells) record_of(cell)->size_pixels = 20.0f;
  FontManager::dirty = true;
  ASSERT_TRUE(overlay_frame(cells[0]));
  EXPECT_EQ(atlas().Fonts.Size, 33);
  for (ImFont** cell : cells) EXPECT_NE(*cell, nullptr);
  EXPECT_EQ(marvane_imgui_assert_failures, 0);
}

namespace {

// Every font file below a folder (TrueType, OpenType and collections), by Windows path.
void font_files(const std::wstring& folder, std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      font_files(folder + L"\\" + name, out);
      continue;
    }
    std::wstring extension = name.substr(name.find_last_of(L'.') + 1);
    for (auto& c : extension) c = wchar_t(std::towlower(c));
    if (extension == L"ttf" || extension == L"otf" || extension == L"ttc") out->push_back(folder + L"\\" + name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

// The check keeps out no real face: every face installed on the machine
// passes it at the smallest, the default and the largest size built.
TEST(FontCheck, EveryInstalledFacePassesAtEverySizeBuilt) {
  std::vector<std::wstring> files;
  font_files(test::win_path("/usr/share/fonts"), &files);
  ASSERT_FALSE(files.empty());
  const ImFontConfig config;
  for (const std::wstring& file : files) {
    const std::string face = test::read_file(file);
    for (float size : {FontManager::min_size_pixels, 18.0f, FontManager::max_size_pixels})
      EXPECT_TRUE(font_face_buildable(face.data(), face.size(), size, config.OversampleH, config.OversampleV))
          << test::narrow(file) << " at " << size << " px";
  }
}
