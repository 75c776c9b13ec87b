// Font files rewritten in place for the font tests and benchmarks.
#include "tests/overlay/face_bytes.h"

#include <gtest/gtest.h>

#include "tests/support/random.h"

namespace faces {

uint32_t be(const std::string& bytes, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
  return v;
}

void put(std::string& bytes, size_t at, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) bytes[at + i] = char(v & 0xFF);
}

table_at table(const std::string& face, const char* tag) {
  for (size_t i = 0; i < be(face, 4, 2); ++i) {
    const size_t record = 12 + 16 * i;
    if (face.compare(record, 4, tag) == 0) return {be(face, record + 8, 4), be(face, record + 12, 4), record};
  }
  return {0, 0};
}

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

cff_index_at cff_index(const std::string& face, size_t at) {
  const size_t count = be(face, at, 2);
  return {at, count, count ? uint8_t(face[at + 2]) : 0u};
}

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

std::string subroutine_chain(std::string face, int calls, int levels, const std::string& leaf,
                             const std::string& prefix) {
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
  const std::string charstring = prefix + "\x20\x1D\x0E";  // -107 (subroutine 0), callgsubr, endchar
  for (size_t g = 0; g < glyphs.count; ++g)
    if (glyphs.offset(face, g + 1) - glyphs.offset(face, g) >= charstring.size())
      face.replace(glyphs.element(face, g), charstring.size(), charstring);
  return face;
}

std::string map_only(std::string face, uint16_t first, uint16_t last, uint16_t first_glyph) {
  const uint16_t words[] = {0, 1, 3, 1, 0, 12,                                 // one Windows Unicode record
                            4, 32, 0, 4, 4, 1, 0,                              // format 4 header, two segments
                            last, 0xFFFF, 0, first, 0xFFFF,                    // ends, pad, starts
                            uint16_t(first_glyph - first), 1, 0, 0};           // deltas, range offsets
  const size_t cmap = table(face, "cmap").offset;
  for (size_t i = 0; i < sizeof words / 2; ++i) put(face, cmap + 2 * i, 2, words[i]);
  return face;
}

std::string far_off_curve_points(std::string face, int amplitude) {
  constexpr int points = 3000;
  face = map_only(std::move(face), '0', '9', 1);
  const size_t hhea = table(face, "hhea").offset;
  put(face, hhea + 4, 2, 1);  // ascender 1, descender 0
  put(face, hhea + 6, 2, 0);

  // The outline: one contour, no instructions, every point off the curve
  // with two-byte x and y moves (flag 0, repeated 255 times at most).
  std::string outline(14, '\0');
  put(outline, 0, 2, 1);
  put(outline, 6, 2, 1);  // box 0, 0 .. 1, 1
  put(outline, 8, 2, 1);
  put(outline, 10, 2, points - 1);
  for (int left = points; left > 0; left -= 256) outline += {'\x08', char(std::min(left, 256) - 1)};
  for (int axis = 0; axis < 2; ++axis) {
    int at = 0;
    for (int i = 0; i < points; ++i) {
      // x: +a, -a, +a, ...; y: +a, +a, -a, -a, ...
      const int to = (axis == 0 ? i % 2 == 0 : i % 4 < 2) ? amplitude : -amplitude;
      outline += {char(uint16_t(to - at) >> 8), char(uint16_t(to - at) & 0xFF)};
      at = to;
    }
  }
  if (outline.size() % 2) outline += '\0';

  // Glyphs 1..10 are copies of it at the end of the file; every other glyph is empty.
  const table_at glyf = table(face, "glyf"), loca = table(face, "loca");
  EXPECT_EQ(be(face, table(face, "head").offset + 50, 2), 1u) << "long outline offsets";
  const size_t glyphs = be(face, table(face, "maxp").offset + 4, 2);
  const size_t start = face.size() - glyf.offset;
  for (size_t g = 0; g <= glyphs; ++g)
    put(face, loca.offset + 4 * g, 4, uint32_t(start + std::min<size_t>(std::max<size_t>(g, 1) - 1, 10) * outline.size()));
  for (int k = 0; k < 10; ++k) face += outline;
  put(face, glyf.record + 12, 4, uint32_t(face.size() - glyf.offset));
  return face;
}

std::string wrapped_cubics(std::string face, int curves) {
  // 32767 32767 rmoveto, then curves calls of a curve through 32768, 32767
  // and 32768, 32768 back to where it began: 1 0 0 1 -1 -1 rrcurveto.
  return subroutine_chain(std::move(face), curves, 2, "\x8C\x8B\x8B\x8C\x8A\x8A\x08",
                          "\x1C\x7F\xFF\x1C\x7F\xFF\x15");
}

std::string glyph_boxes(std::string face, int half) {
  for (const table_at& glyph : outlines(face))
    if (const size_t at = glyph.offset) {
      put(face, at + 2, 2, uint16_t(-half));
      put(face, at + 4, 2, uint16_t(-half));
      put(face, at + 6, 2, uint16_t(half - 1));
      put(face, at + 8, 2, uint16_t(half - 1));
    }
  return face;
}

std::string random_mutant(std::string face, uint32_t seed, int changes) {
  table_at t = table(face, "glyf");
  if (!t.offset) t = table(face, "CFF ");
  test::Random random(seed);
  for (int i = 0; i < changes; ++i) face[t.offset + random() % t.length] = char(random());
  return face;
}

}  // namespace faces
