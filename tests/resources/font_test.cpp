// The embedded display face: Dear ImGui's own decompressor expands it back to
// the installed font file, and an atlas builds the score's digits from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "overlay/font_manager.h"
#include "tests/support/support.h"

extern const unsigned char compress_sample_data[];
extern const uint32_t compress_sample_size;

// Dear ImGui's assertions, counted: none may fail here.
static int imgui_assert_count = 0;
void marvane_imgui_assert(const char* expression, const char* file, int line) {
  ++imgui_assert_count;
  ADD_FAILURE() << "imgui assert: " << expression << " (" << file << ":" << line << ")";
}

namespace {

// The bytes that Dear ImGui expands from compressed data, as the atlas keeps them.
std::string expand(const unsigned char* data, uint32_t size) {
  ImFontAtlas atlas;
  ImFont* font = atlas.AddFontFromMemoryCompressedTTF(data, int(size), 18.0f);
  if (!font || atlas.ConfigData.empty()) return {};
  const ImFontConfig& config = atlas.ConfigData.back();
  return std::string(static_cast<const char*>(config.FontData), size_t(config.FontDataSize));
}

}  // namespace

TEST(EmbeddedFont, ExpandsToTheInstalledFaceThroughDearImGui) {
  const unsigned char signature[] = {0x57, 0xBC, 0x00, 0x00};
  ASSERT_GT(embedded_font_size, 16u + 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(embedded_font_data), 4),
            std::string(reinterpret_cast<const char*>(signature), 4));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(embedded_font_data) % 4, 0u);

  const std::string face = test::read_file(test::win_path(DISPLAY_FACE_FILE));
  ASSERT_FALSE(face.empty()) << DISPLAY_FACE_FILE;
  EXPECT_LT(embedded_font_size, face.size());
  const std::string expanded = expand(embedded_font_data, embedded_font_size);
  EXPECT_EQ(expanded.size(), face.size());
  EXPECT_TRUE(expanded == face) << "expanded bytes differ from " << DISPLAY_FACE_FILE;
  EXPECT_EQ(imgui_assert_count, 0);
}

TEST(EmbeddedFont, AtlasBuildsItsDigitsAt18Pixels) {
  ImFontAtlas atlas;
  atlas.AddFontDefault();  // the atlas holds Dear ImGui's own font first, as the module's does
  ImFont* font = atlas.AddFontFromMemoryCompressedTTF(embedded_font_data, int(embedded_font_size), 18.0f);
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(atlas.Build());
  EXPECT_EQ(font->FontSize, 18.0f);
  EXPECT_GT(font->Ascent, 0.0f);

  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  ASSERT_NE(pixels, nullptr);
  for (ImWchar c = '0'; c <= '9'; ++c) {
    SCOPED_TRACE(std::string("digit ") + char(c));
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Visible);
    // A condensed face: each digit narrower than half the pixel size, and taller than wide.
    EXPECT_GT(glyph->AdvanceX, 3.0f);
    EXPECT_LT(glyph->AdvanceX, 9.0f);
    EXPECT_GT(glyph->Y1 - glyph->Y0, glyph->X1 - glyph->X0);
    // Its rectangle of the atlas holds ink.
    int ink = 0;
    for (int y = int(glyph->V0 * height); y < int(glyph->V1 * height); ++y)
      for (int x = int(glyph->U0 * width); x < int(glyph->U1 * width); ++x) ink += pixels[y * width + x] > 128;
    EXPECT_GT(ink, 10);
  }
  EXPECT_EQ(imgui_assert_count, 0);
}

TEST(FontCompressor, EveryKindOfTokenRoundTripsThroughDearImGui) {
  const std::string sample = test::read_file(test::win_path(COMPRESS_SAMPLE_FILE));
  ASSERT_GT(sample.size(), 600000u) << COMPRESS_SAMPLE_FILE;
  const std::string expanded = expand(compress_sample_data, compress_sample_size);
  EXPECT_EQ(expanded.size(), sample.size());
  EXPECT_TRUE(expanded == sample);
  EXPECT_EQ(imgui_assert_count, 0);
}
