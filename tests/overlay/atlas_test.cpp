// The font atlas: the default font and every record, rebuilt by the frame
// driver after a change; unreadable and unusable files give null cells.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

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

uint32_t be(const std::string& bytes, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
  return v;
}

void put(std::string& bytes, size_t at, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) bytes[at + i] = char(v & 0xFF);
}

struct table_at {
  size_t offset, length;
  size_t record = 0;  // the table's record in the directory
};

table_at table(const std::string& face, const char* tag) {
  for (size_t i = 0; i < be(face, 4, 2); ++i) {
    const size_t record = 12 + 16 * i;
    if (face.compare(record, 4, tag) == 0) return {be(face, record + 8, 4), be(face, record + 12, 4), record};
  }
  return {0, 0};
}

// Where each glyph's outline lies in a TrueType face (offset 0: no outline).
std::vector<table_at> outlines(const std::string& face) {
  const table_at head = table(face, "head"), loca = table(face, "loca"), glyf = table(face, "glyf");
  const bool long_offsets = be(face, head.offset + 50, 2) == 1;
  std::vector<table_at> at;
  for (size_t g = 0; g < be(face, table(face, "maxp").offset + 4, 2); ++g) {
    const size_t a = long_offsets ? be(face, loca.offset + 4 * g, 4) : 2 * be(face, loca.offset + 2 * g, 2);
    const size_t b = long_offsets ? be(face, loca.offset + 4 * g + 4, 4) : 2 * be(face, loca.offset + 2 * g + 2, 2);
    at.push_back(a == b ? table_at{0, 0} : table_at{glyf.offset + a, b - a});
  }
  return at;
}

std::string noise_over_outlines(std::string face) {
  table_at t = table(face, "glyf");
  if (!t.offset) t = table(face, "CFF ");
  std::mt19937 random(7);
  for (size_t i = 0; i < t.length; ++i) face[t.offset + i] = char(random());
  return face;
}

std::string map_past_the_end(std::string face) {
  const size_t cmap = table(face, "cmap").offset;
  for (size_t i = 0; i < be(face, cmap + 2, 2); ++i) put(face, cmap + 8 + 8 * i, 4, uint32_t(face.size() - cmap));
  return face;
}

// One subtable that maps U+4E00..U+4E09 to glyphs 1..10 and nothing else.
std::string map_without_latin(std::string face) {
  const uint16_t words[] = {0, 1, 3, 1, 0, 12,                          // one Windows Unicode record
                            4, 32, 0, 4, 4, 1, 0,                       // format 4 header, two segments
                            0x4E09, 0xFFFF, 0, 0x4E00, 0xFFFF,          // ends, pad, starts
                            uint16_t(1 - 0x4E00), 1, 0, 0};             // deltas, range offsets
  const size_t cmap = table(face, "cmap").offset;
  for (size_t i = 0; i < sizeof words / 2; ++i) put(face, cmap + 2 * i, 2, words[i]);
  return face;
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
  for (const table_at& glyph : outlines(face))
    if (const size_t at = glyph.offset) {
      put(face, at + 2, 2, uint16_t(-16384));
      put(face, at + 4, 2, uint16_t(-16384));
      put(face, at + 6, 2, 16383);
      put(face, at + 8, 2, 16383);
    }
  return face;
}

// A CFF INDEX: a count, an offset size, count + 1 offsets, then the data.
struct cff_index_at {
  size_t at, count, offsize;
  size_t offset(const std::string& face, size_t i) const { return be(face, at + 3 + i * offsize, int(offsize)); }
  size_t element(const std::string& face, size_t i) const { return at + 2 + (count + 1) * offsize + offset(face, i); }
  size_t end(const std::string& face) const { return count ? element(face, count) : at + 2; }
};

cff_index_at cff_index(const std::string& face, size_t at) {
  const size_t count = be(face, at, 2);
  return {at, count, count ? uint8_t(face[at + 2]) : 0u};
}

// The last operand before a CFF dictionary's operator 17 (CharStrings).
size_t charstrings_offset(const std::string& face, size_t from, size_t to) {
  int64_t operand = 0;
  for (size_t p = from; p < to;) {
    const int b = uint8_t(face[p]);
    if (b == 28) {
      operand = int16_t(be(face, p + 1, 2)), p += 3;
    } else if (b == 29) {
      operand = int32_t(be(face, p + 1, 4)), p += 5;
    } else if (b == 30) {  // a real number: nibbles up to an F
      do ++p;
      while ((face[p] & 0xF) != 0xF && (uint8_t(face[p]) >> 4) != 0xF);
      ++p;
    } else if (b >= 32 && b <= 246) {
      operand = b - 139, p += 1;
    } else if (b >= 247 && b <= 250) {
      operand = (b - 247) * 256 + uint8_t(face[p + 1]) + 108, p += 2;
    } else if (b >= 251 && b <= 254) {
      operand = -(b - 251) * 256 - uint8_t(face[p + 1]) - 108, p += 2;
    } else if (b == 17) {
      return size_t(operand);
    } else {
      p += b == 12 ? 2 : 1;
    }
  }
  return 0;
}

// Every glyph's charstring calls global subroutine 0 and ends; subroutine i
// calls subroutine i + 1 `calls` times, up to subroutine levels - 1, which
// runs `leaf`. The subroutines are written over the face's own.
std::string subroutine_chain(std::string face, int calls, int levels, const std::string& leaf) {
  const size_t cff = table(face, "CFF ").offset;
  const cff_index_at names = cff_index(face, cff + uint8_t(face[cff + 2]));
  const cff_index_at top = cff_index(face, names.end(face));
  const cff_index_at strings = cff_index(face, top.end(face));
  const cff_index_at subrs = cff_index(face, strings.end(face));
  EXPECT_LT(subrs.count, 1240u) << "subroutines numbered from -107";
  std::vector<std::string> bodies;
  for (int i = 0; i + 1 < levels; ++i) {
    std::string body;
    for (int k = 0; k < calls; ++k) body += {char(139 - 107 + i + 1), '\x1D'};  // i + 1, callgsubr
    bodies.push_back(body + '\x0B');                                         // return
  }
  bodies.push_back(leaf + '\x0B');
  // The subroutines after the chain are empty, but the last, which keeps the rest of the bytes.
  const size_t data = subrs.element(face, 0) - subrs.offset(face, 0);
  size_t offset = 1;
  for (size_t k = 0; k < subrs.count; ++k) {
    put(face, subrs.at + 3 + k * subrs.offsize, int(subrs.offsize), uint32_t(offset));
    if (k < bodies.size()) {
      face.replace(data + offset, bodies[k].size(), bodies[k]);
      offset += bodies[k].size();
    }
  }
  EXPECT_LE(offset, subrs.offset(face, subrs.count)) << "the subroutines fit";
  const cff_index_at glyphs =
      cff_index(face, cff + charstrings_offset(face, top.element(face, 0), top.element(face, 1)));
  for (size_t g = 0; g < glyphs.count; ++g)
    if (glyphs.offset(face, g + 1) - glyphs.offset(face, g) >= 3)
      face.replace(glyphs.element(face, g), 3, "\x20\x1D\x0E");  // -107 (subroutine 0), callgsubr, endchar
  return face;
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

struct damage_s {
  const char* name;
  bool truetype;  // the TrueType face, else the display face (CFF outlines)
  std::string (*damage)(std::string);
  float size;
};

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
                    damage_s{"points_over_the_face", false, points_over_the_face, 20.0f}),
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
