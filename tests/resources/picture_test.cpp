// The module's pictures: raw PNG resources 100 and 101 of marvane.dll in US
// English, each a well-formed 8-bit palette PNG of its size that D3DX reads.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9tex.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "overlay/textures.h"
#include "tests/support/support.h"

namespace {

// Only the top byte needs the cast: the others are promoted to int, where a shift by up to 16
// cannot overflow.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The bitwise form of the CRC that PNG uses, low bit first. The mask 0 - (crc & 1) is all ones or
// zero, which applies the polynomial without a branch. Empty input gives 0.
uint32_t crc32(const unsigned char* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Png {
  bool well_formed = false;  // signature, chunk lengths and CRCs, IHDR first, IEND last
  uint32_t width = 0, height = 0;
  // -1 marks a missing IHDR, as 0 is a legal colour type.
  int bit_depth = -1, color_type = -1;
  std::vector<std::string> chunks;  // chunk types in order
  size_t palette_entries = 0, alpha_entries = 0;
};

// Stops at the first broken chunk and returns what was read so far with well_formed still false.
Png read_png(const unsigned char* data, size_t size) {
  Png png;
  static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, signature, 8) != 0) return png;
  size_t at = 8;
  // Twelve bytes are the length, type and CRC fields around a body. The check on length keeps at
  // from passing size, so the subtraction there cannot wrap.
  while (at + 12 <= size) {
    const uint32_t length = be32(data + at);
    if (length > size - at - 12) return png;
    const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
    const unsigned char* body = data + at + 8;
    // The CRC covers the type and the body but not the length field, hence the start at + 4 and
    // the size length + 4.
    if (crc32(data + at + 4, length + 4) != be32(body + length)) return png;
    if (type == "IHDR" && length == 13) {
      png.width = be32(body);
      png.height = be32(body + 4);
      png.bit_depth = body[8];
      png.color_type = body[9];
    }
    // A palette entry is three bytes; in tRNS of a palette image each entry is one alpha byte.
    if (type == "PLTE") png.palette_entries = length / 3;
    if (type == "tRNS") png.alpha_entries = length;
    png.chunks.push_back(type);
    at += 12 + length;
    if (type == "IEND") break;
  }
  // Bytes after IEND leave at short of size and fail this test.
  png.well_formed = at == size && !png.chunks.empty() && png.chunks.front() == "IHDR" && png.chunks.back() == "IEND";
  return png;
}

// Encoders may split the image data freely: IHDR IDAT IDAT IEND becomes IHDR IDAT IEND. IDATs
// parted by another chunk stay separate.
std::vector<std::string> chunk_order(const Png& png) {
  std::vector<std::string> order;  // the chunk types, runs of IDAT as one
  for (const auto& type : png.chunks)
    if (order.empty() || type != "IDAT" || order.back() != "IDAT") order.push_back(type);
  return order;
}

}  // namespace

TEST(PictureResources, BothArePalettePngsOfTheirSizeInUsEnglish) {
  // Mapped as data, the module runs none of its code, yet its resources can be read.
  HMODULE module = LoadLibraryExW(test::module_dll().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  struct Case {
    uint16_t id;
    uint32_t width, height;
    std::vector<std::string> chunks;
  };
  const Case cases[] = {
      {resource_default_bg, 32, 32, {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}},
      {resource_preview, 640, 480, {"IHDR", "PLTE", "IDAT", "IEND"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("resource " + std::to_string(c.id));
    // Type 10 is RT_RCDATA, raw bytes stored as they are.
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(c.id),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(data, nullptr);

    const Png png = read_png(data, size);
    EXPECT_TRUE(png.well_formed);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, 3);  // palette
    EXPECT_EQ(chunk_order(png), c.chunks);
    EXPECT_GE(png.palette_entries, 2u);
    EXPECT_LE(png.alpha_entries, png.palette_entries);

    // The loader of the module reads these bytes through D3DX.
    D3DXIMAGE_INFO info = {};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(data, size, &info), D3D_OK);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
  }
  // The data pointers lead into the mapped module, so it is freed only after the last case.
  FreeLibrary(module);
}
