// The font check: the fields of a face that stb_truetype, and so Dear
// ImGui's atlas builder, reads while it builds the glyphs of the atlas's
// default ranges, read here first with bounds.
//
// [SECTION] Bounded big-endian reads
// [SECTION] Table directory and the tables every face needs
// [SECTION] Character map: the builder's own lookup, bounded
// [SECTION] TrueType outlines (glyf, loca)
// [SECTION] CFF outlines
// [SECTION] The builder's work at the requested pixel size
// [SECTION] The check
#include "overlay/font_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <imgui.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) IM_ASSERT(x)
#include <imstb_truetype.h>
#pragma GCC diagnostic pop

namespace {

// The atlas's default glyph ranges: Basic Latin and Latin-1 (U+0020 to U+00FF).
constexpr uint32_t first_codepoint = 0x20;
constexpr uint32_t last_codepoint = 0xFF;

// Composite glyphs are parts of other glyphs; the builder follows them by
// recursion. Faces nest their parts two or three levels deep.
constexpr int max_part_depth = 16;
// The outline points of one glyph, parts included, as the builder counts
// them (points plus two per contour): no more than a single TrueType glyph
// can hold (65536 points, 32767 contours). CFF glyphs are held to the same.
constexpr uint64_t max_glyph_points = 65536 + 2 * 32767;
// The builder's work on one glyph's outline, in steps (glyph_cost_s), and
// on all the glyphs of a face, and the points of all of them. The builder
// runs each outline about five times per font it builds, so these bound
// the time a build takes. Real faces stay far below: the largest glyph of
// Bebas Neue (five weights, CFF) takes 212 steps and 49 points, a whole
// face at most 13,659 steps and 3,368 points; of DejaVu (22 faces,
// TrueType) 312 steps and 109 points, and 13,691 steps and 6,802 points.
constexpr uint64_t max_glyph_steps = uint64_t(1) << 18;
constexpr uint64_t max_face_steps = uint64_t(1) << 22;
constexpr uint64_t max_face_points = uint64_t(1) << 20;
// One glyph's picture in the atlas, and all of one face's, in pixels: the
// builder's atlas is at most 4096 pixels wide, and the texture the renderer
// makes from it must stay within what a Direct3D 9 device and a 32-bit
// process can hold.
constexpr int max_glyph_side = 4096;
constexpr double max_face_area = 4096.0 * 4096.0;
// The rasteriser's work on a glyph at the requested size (GlyphWork), against
// an allowance of what a glyph of its outline points and bitmap box takes:
// about four steps per point, two per row and column, one per pixel. Real
// faces stay close to it: at 1, 18 and 150 px no glyph of DejaVu (22 faces)
// or Bebas Neue (5) takes more than 1.9 times its allowance, no face more
// than 1.12 times. Far-apart control points (curves cut into thousands of
// segments, edges far outside the bitmap) take hundreds of times as much.
constexpr uint64_t max_glyph_work_ratio = 8;
constexpr uint64_t max_face_work_ratio = 2;
uint64_t work_allowance(uint64_t points, uint64_t width, uint64_t height) {
  return 4 * points + 2 * (width + height) + width * height;
}

// [SECTION] Bounded big-endian reads

// What the builder spends on one glyph's outline: its steps (for CFF the
// charstring operators and numbers it runs; for TrueType the outline parts
// it reads and the points it reads, moves and copies while it joins parts)
// and the outline points it emits.
struct glyph_cost_s {
  uint64_t steps = 0;
  uint64_t points = 0;
};

struct table_s {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool found() const { return begin != 0; }
  uint64_t length() const { return end - begin; }
  bool has(uint64_t pos, uint64_t n) const { return pos >= begin && pos <= end && n <= end - pos; }
};

struct face_s {
  const uint8_t* data = nullptr;
  size_t size = 0;
  table_s cmap, loca, head, glyf, hhea, hmtx, maxp, cff;
  uint64_t index_map = 0;  // the character map's subtable the builder uses
  uint32_t num_glyphs = 0xFFFF;
  uint16_t loc_format = 0;

  uint8_t u8(uint64_t pos) const { return data[pos]; }
  uint16_t u16(uint64_t pos) const { return uint16_t((data[pos] << 8) | data[pos + 1]); }
  int16_t s16(uint64_t pos) const { return int16_t(u16(pos)); }
  uint32_t u32(uint64_t pos) const { return (uint32_t(u16(pos)) << 16) | u16(pos + 2); }
  uint32_t un(uint64_t pos, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | data[pos + i];
    return v;
  }
};

// [SECTION] Table directory and the tables every face needs

// The first face's offset, as the builder finds it (font number 0).
bool face_offset(const face_s& f, uint64_t* offset) {
  if (f.size < 12) return false;
  uint64_t face = 0;
  if (std::memcmp(f.data, "ttcf", 4) == 0) {
    if (f.size < 16) return false;
    face = f.u32(12);
  }
  if (face > f.size - 12) return false;
  if (stbtt_GetFontOffsetForIndex(f.data, 0) != int(face)) return false;
  *offset = face;
  return true;
}

// Every table of the directory lies inside the file; the named ones are
// found as the builder finds them (the first record of the tag; offset 0
// counts as missing).
bool read_directory(face_s& f, uint64_t face) {
  const uint64_t tables = f.u16(face + 4);
  if (tables > (f.size - face - 12) / 16) return false;
  struct { const char* tag; table_s* table; bool seen; } wanted[] = {
      {"cmap", &f.cmap, false}, {"loca", &f.loca, false}, {"head", &f.head, false},
      {"glyf", &f.glyf, false}, {"hhea", &f.hhea, false}, {"hmtx", &f.hmtx, false},
      {"maxp", &f.maxp, false}, {"CFF ", &f.cff, false},
  };
  for (uint64_t i = 0; i < tables; ++i) {
    const uint64_t record = face + 12 + 16 * i;
    const uint64_t offset = f.u32(record + 8);
    const uint64_t length = f.u32(record + 12);
    if (offset > f.size || length > f.size - offset) return false;
    for (auto& w : wanted) {
      if (w.seen || std::memcmp(f.data + record, w.tag, 4) != 0) continue;
      w.seen = true;
      *w.table = offset ? table_s{offset, offset + length} : table_s{};
    }
  }
  return true;
}

bool read_face_tables(face_s& f) {
  if (!f.cmap.found() || !f.head.found() || !f.hhea.found() || !f.hmtx.found()) return false;
  if (!f.head.has(f.head.begin, 54) || !f.hhea.has(f.hhea.begin, 36)) return false;
  if (f.glyf.found() ? !f.loca.found() : !f.cff.found()) return false;
  if (f.maxp.found()) {
    if (!f.maxp.has(f.maxp.begin, 6)) return false;
    f.num_glyphs = f.u16(f.maxp.begin + 4);
  }
  f.loc_format = f.u16(f.head.begin + 50);

  // The character map's subtable: the last Unicode record wins, as in the builder.
  if (!f.cmap.has(f.cmap.begin, 4)) return false;
  const uint64_t records = f.u16(f.cmap.begin + 2);
  if (!f.cmap.has(f.cmap.begin + 4, 8 * records)) return false;
  f.index_map = 0;
  for (uint64_t i = 0; i < records; ++i) {
    const uint64_t record = f.cmap.begin + 4 + 8 * i;
    const uint16_t platform = f.u16(record);
    const uint16_t encoding = f.u16(record + 2);
    if (platform == STBTT_PLATFORM_ID_UNICODE ||
        (platform == STBTT_PLATFORM_ID_MICROSOFT &&
         (encoding == STBTT_MS_EID_UNICODE_BMP || encoding == STBTT_MS_EID_UNICODE_FULL)))
      f.index_map = f.cmap.begin + f.u32(record + 4);
  }
  return f.index_map != 0 && f.cmap.has(f.index_map, 2);
}

// [SECTION] Character map: the builder's own lookup, bounded

// The glyph the builder finds for a code point (0 = none); false when the
// lookup would read outside the character map.
bool map_codepoint(const face_s& f, uint32_t cp, uint32_t* glyph) {
  const table_s& t = f.cmap;
  const uint64_t m = f.index_map;
  *glyph = 0;
  switch (f.u16(m)) {
    case 0: {  // bytes
      if (!t.has(m, 4)) return false;
      const int32_t bytes = f.u16(m + 2);
      if (int32_t(cp) >= bytes - 6) return true;
      if (!t.has(m + 6 + cp, 1)) return false;
      *glyph = f.u8(m + 6 + cp);
      return true;
    }
    case 6: {  // one dense range
      if (!t.has(m, 10)) return false;
      const uint32_t first = f.u16(m + 6);
      const uint32_t count = f.u16(m + 8);
      if (cp < first || cp >= first + count) return true;
      if (!t.has(m + 10 + 2 * uint64_t(cp - first), 2)) return false;
      *glyph = f.u16(m + 10 + 2 * uint64_t(cp - first));
      return true;
    }
    case 4: {  // segments, searched with the header's own search fields
      if (!t.has(m, 14)) return false;
      const uint64_t segcount = f.u16(m + 6) >> 1;
      uint32_t search_range = f.u16(m + 8) >> 1;
      uint32_t entry_selector = f.u16(m + 10);
      const uint64_t range_shift = f.u16(m + 12) >> 1;
      const uint64_t end_count = m + 14;
      uint64_t search = end_count;
      if (!t.has(search + range_shift * 2, 2)) return false;
      if (cp >= f.u16(search + range_shift * 2)) search += range_shift * 2;
      search -= 2;
      // Once the range is 0 every further step reads the same place.
      while (entry_selector && search_range) {
        search_range >>= 1;
        if (!t.has(search + search_range * 2, 2)) return false;
        if (cp > f.u16(search + search_range * 2)) search += search_range * 2;
        --entry_selector;
      }
      search += 2;
      const uint64_t item = uint16_t(uint32_t(search - end_count) >> 1);
      const uint64_t start_at = m + 14 + segcount * 2 + 2 + 2 * item;
      const uint64_t last_at = end_count + 2 * item;
      if (!t.has(start_at, 2) || !t.has(last_at, 2)) return false;
      const uint32_t start = f.u16(start_at);
      if (cp < start || cp > f.u16(last_at)) return true;
      const uint64_t offset_at = m + 14 + segcount * 6 + 2 + 2 * item;
      if (!t.has(offset_at, 2)) return false;
      const uint16_t offset = f.u16(offset_at);
      if (offset == 0) {
        const uint64_t delta_at = m + 14 + segcount * 4 + 2 + 2 * item;
        if (!t.has(delta_at, 2)) return false;
        *glyph = uint16_t(cp + uint32_t(f.s16(delta_at)));
        return true;
      }
      const uint64_t glyph_at = offset + 2 * uint64_t(cp - start) + offset_at;
      if (!t.has(glyph_at, 2)) return false;
      *glyph = f.u16(glyph_at);
      return true;
    }
    case 12:
    case 13: {  // groups of 12 bytes, searched by halves
      if (!t.has(m, 16)) return false;
      const bool ranged = f.u16(m) == 12;
      int64_t low = 0;
      int64_t high = int32_t(f.u32(m + 12));
      while (low < high) {
        const int64_t mid = low + ((high - low) >> 1);
        const uint64_t group = m + 16 + uint64_t(mid) * 12;
        if (!t.has(group, 12)) return false;
        const uint32_t start_char = f.u32(group);
        if (cp < start_char) {
          high = mid;
        } else if (cp > f.u32(group + 4)) {
          low = mid + 1;
        } else {
          *glyph = ranged ? f.u32(group + 8) + (cp - start_char) : f.u32(group + 8);
          return true;
        }
      }
      return true;
    }
    default:  // formats the builder maps nothing with
      return true;
  }
}

// The builder's horizontal metrics of a glyph lie inside "hmtx".
bool metrics_inside(const face_s& f, uint32_t glyph) {
  const int64_t long_metrics = f.u16(f.hhea.begin + 34);
  const int64_t hmtx = int64_t(f.hmtx.begin);
  if (int64_t(glyph) < long_metrics) return f.hmtx.has(uint64_t(hmtx + 4 * int64_t(glyph)), 4);
  const int64_t advance_at = hmtx + 4 * (long_metrics - 1);
  const int64_t bearing_at = hmtx + 4 * long_metrics + 2 * (int64_t(glyph) - long_metrics);
  return advance_at >= 0 && f.hmtx.has(uint64_t(advance_at), 2) && f.hmtx.has(uint64_t(bearing_at), 2);
}

// [SECTION] TrueType outlines (glyf, loca)

class GlyfOutlines {
 public:
  explicit GlyfOutlines(const face_s& f) : f_(f), costs_(f.num_glyphs), states_(f.num_glyphs, unknown) {}

  // What the builder spends on a glyph (glyph_cost_s); false when its
  // outline, or a part's, lies outside "glyf", nests too deep, holds itself
  // or passes the bounds of one glyph.
  bool glyph_cost(uint32_t glyph, glyph_cost_s* cost, int depth = 0) {
    *cost = glyph_cost_s{};
    if (glyph >= f_.num_glyphs || f_.loc_format >= 2) return true;  // no outline: an empty glyph
    if (states_[glyph] == visiting || depth > max_part_depth) return false;
    if (states_[glyph] == known) {
      *cost = costs_[glyph];
      return true;
    }
    states_[glyph] = visiting;
    glyph_cost_s c;
    if (!measure(glyph, &c, depth)) return false;  // stays "visiting": the face is refused anyway
    states_[glyph] = known;
    *cost = costs_[glyph] = c;
    return true;
  }

 private:
  enum state_e : uint8_t { unknown, visiting, known };

  bool measure(uint32_t glyph, glyph_cost_s* cost, int depth) {
    const table_s& glyf = f_.glyf;
    uint64_t g1, g2;
    if (f_.loc_format == 0) {
      if (!f_.loca.has(f_.loca.begin + 2 * uint64_t(glyph), 4)) return false;
      g1 = glyf.begin + 2 * uint64_t(f_.u16(f_.loca.begin + 2 * uint64_t(glyph)));
      g2 = glyf.begin + 2 * uint64_t(f_.u16(f_.loca.begin + 2 * uint64_t(glyph) + 2));
    } else {
      if (!f_.loca.has(f_.loca.begin + 4 * uint64_t(glyph), 8)) return false;
      g1 = glyf.begin + f_.u32(f_.loca.begin + 4 * uint64_t(glyph));
      g2 = glyf.begin + f_.u32(f_.loca.begin + 4 * uint64_t(glyph) + 4);
    }
    if (g1 == g2) return true;  // an empty glyph
    if (!glyf.has(g1, 10)) return false;
    const int16_t contours = f_.s16(g1);
    if (contours > 0) return simple(g1, uint32_t(contours), cost);
    if (contours < 0) return composite(g1 + 10, cost, depth);
    return true;
  }

  // Flags (with repeats), then x and y coordinates of one or two bytes.
  bool simple(uint64_t g, uint32_t contours, glyph_cost_s* cost) {
    const table_s& glyf = f_.glyf;
    const uint64_t ends = g + 10;
    if (!glyf.has(ends, 2 * uint64_t(contours) + 2)) return false;
    const uint32_t points = 1u + f_.u16(ends + 2 * uint64_t(contours) - 2);
    uint64_t at = ends + 2 * uint64_t(contours) + 2 + f_.u16(ends + 2 * uint64_t(contours));
    std::vector<uint8_t> flags(points);
    uint8_t flag = 0;
    uint32_t repeat = 0;
    for (uint32_t i = 0; i < points; ++i) {
      if (repeat == 0) {
        if (!glyf.has(at, 1)) return false;
        flag = f_.u8(at++);
        if (flag & 8) {
          if (!glyf.has(at, 1)) return false;
          repeat = f_.u8(at++);
        }
      } else {
        --repeat;
      }
      flags[i] = flag;
    }
    uint64_t coordinates = 0;
    for (uint8_t fl : flags) {
      coordinates += (fl & 2) ? 1 : (fl & 16) ? 0 : 2;
      coordinates += (fl & 4) ? 1 : (fl & 32) ? 0 : 2;
    }
    if (!glyf.has(at, coordinates)) return false;
    cost->points = points + 2 * contours;
    cost->steps = cost->points;
    return true;
  }

  // Parts: flags, glyph, offsets of one or two bytes, then a scale of 0, 2,
  // 4 or 8 bytes; repeated while the flags say that more follow. The builder
  // reads each part's outline afresh, moves its points, and copies the points
  // joined so far and the part's into a new array.
  bool composite(uint64_t at, glyph_cost_s* cost, int depth) {
    const table_s& glyf = f_.glyf;
    for (bool more = true; more;) {
      if (!glyf.has(at, 4)) return false;
      const uint16_t flags = f_.u16(at);
      const uint16_t part = f_.u16(at + 2);
      uint64_t length = 4;
      if (flags & 2) length += (flags & 1) ? 4 : 2;
      if (flags & 8)
        length += 2;
      else if (flags & 64)
        length += 4;
      else if (flags & 128)
        length += 8;
      if (!glyf.has(at, length)) return false;
      at += length;
      glyph_cost_s part_cost;
      if (!glyph_cost(part, &part_cost, depth + 1)) return false;
      cost->steps += 1 + part_cost.steps;
      if (part_cost.points) {
        cost->points += part_cost.points;
        cost->steps += part_cost.points + cost->points;
      }
      if (cost->points > max_glyph_points || cost->steps > max_glyph_steps) return false;
      more = (flags & 32) != 0;
    }
    return true;
  }

  const face_s& f_;
  std::vector<glyph_cost_s> costs_;
  std::vector<state_e> states_;
};

// [SECTION] CFF outlines

// A cursor over a span of the CFF table with the builder's reading rules:
// a byte past the end reads as 0 and moves nothing.
struct cff_cursor_s {
  const face_s* f;
  uint64_t begin, pos, end;
  uint8_t get8() { return pos < end ? f->u8(pos++) : 0; }
  uint8_t peek8() const { return pos < end ? f->u8(pos) : 0; }
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | get8();
    return v;
  }
  uint32_t number() {
    const int b0 = get8();
    if (b0 >= 32 && b0 <= 246) return uint32_t(b0 - 139);
    if (b0 >= 247 && b0 <= 250) return uint32_t((b0 - 247) * 256 + get8() + 108);
    if (b0 >= 251 && b0 <= 254) return uint32_t(-(b0 - 251) * 256 - get8() - 108);
    if (b0 == 28) return get(2);
    if (b0 == 29) return get(4);
    return 0;
  }
  void skip_operand() {
    if (peek8() == 30) {
      ++pos;
      while (pos < end) {
        const uint8_t v = get8();
        if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
      }
    } else {
      number();
    }
  }
};

// An INDEX: a count, an offset size, count + 1 offsets and the data.
struct cff_index_s {
  uint64_t begin = 0, end = 0;
  uint32_t count = 0;
  int offsize = 0;

  // Element i as the builder takes it: measured from the INDEX's start, in
  // ints, and empty unless it lies inside the INDEX. False when there is no
  // element i, or when its offsets are too big for the builder's ints (no
  // INDEX holds 2 GB).
  bool element(const face_s& f, uint32_t i, uint64_t* from, uint64_t* to) const {
    constexpr uint64_t max_offset = 0x7FFFFFFF - (2 + 65536 * 4);
    if (i >= count) return false;
    const uint64_t offsets = begin + 3;
    const uint64_t start = f.un(offsets + uint64_t(i) * offsize, offsize);
    const uint64_t stop = f.un(offsets + uint64_t(i + 1) * offsize, offsize);
    if (start > max_offset || stop > max_offset) return false;
    const int64_t at = 2 + int64_t(count + 1) * offsize + int64_t(start);
    const int64_t length = int64_t(stop) - int64_t(start);
    const int64_t size = int64_t(end - begin);
    *from = *to = begin;
    if (length < 0 || at > size || length > size - at) return true;
    *from = begin + uint64_t(at);
    *to = *from + uint64_t(length);
    return true;
  }
};

class CffOutlines {
 public:
  explicit CffOutlines(const face_s& f) : f_(f), t_(f.cff) {}

  // The top of the table, as the builder reads it when it opens the face.
  bool read() {
    if (!t_.has(t_.begin, 3)) return false;
    uint64_t at = t_.begin + f_.u8(t_.begin + 2);
    cff_index_s names, top, strings;
    if (!index_at(at, &names) || !index_at(names.end, &top) || top.count == 0) return false;
    if (!index_at(top.end, &strings) || !index_at(strings.end, &gsubrs_)) return false;
    if (!top.element(f_, 0, &top_from_, &top_to_)) return false;
    uint32_t charstrings = 0, cstype = 2;
    dict_ints(top_from_, top_to_, 17, 1, &charstrings);
    dict_ints(top_from_, top_to_, 0x100 | 6, 1, &cstype);
    dict_ints(top_from_, top_to_, 0x100 | 36, 1, &fdarray_);
    dict_ints(top_from_, top_to_, 0x100 | 37, 1, &fdselect_);
    if (!private_subrs(top_from_, top_to_, &subrs_)) return false;
    if (cstype != 2 || charstrings == 0) return false;
    if (fdarray_) {
      if (!fdselect_ || !index_at(t_.begin + fdarray_, &fontdicts_)) return false;
      if (!t_.has(t_.begin + uint64_t(fdselect_), 1)) return false;
    }
    return index_at(t_.begin + charstrings, &charstrings_);
  }

  // What the builder spends on a glyph (glyph_cost_s); false when its
  // charstring, or for a face of several font dictionaries the dictionary's
  // private data and subroutines, lie outside the table, or when its run
  // passes the bounds of one glyph.
  bool glyph_cost(uint32_t glyph, glyph_cost_s* cost) {
    *cost = glyph_cost_s{};
    if (glyph >= charstrings_.count) return false;
    cff_index_s subrs = subrs_;
    if (fdarray_ && !font_dict_subrs(glyph, &subrs)) return false;
    return run(glyph, subrs, cost);
  }

 private:
  // A charstring or subroutine being run, with the builder's cursor.
  struct run_span_s {
    uint64_t pos = 0, end = 0;
  };

  // The subroutines of the glyph's font dictionary, as the builder selects
  // them in a face of several.
  bool font_dict_subrs(uint32_t glyph, cff_index_s* subrs) {
    const uint64_t select = t_.begin + fdselect_;
    int64_t selector = -1;
    const uint8_t format = f_.u8(select);
    if (format == 0) {
      if (!t_.has(select + 1 + glyph, 1)) return false;
      selector = f_.u8(select + 1 + glyph);
    } else if (format == 3) {
      if (!t_.has(select + 1, 4)) return false;
      const uint32_t ranges = f_.u16(select + 1);
      uint32_t start = f_.u16(select + 3);
      for (uint32_t i = 0; i < ranges; ++i) {
        const uint64_t range = select + 5 + 3 * uint64_t(i);
        if (!t_.has(range, 3)) return false;
        const uint32_t end = f_.u16(range + 1);
        if (glyph >= start && glyph < end) {
          selector = f_.u8(range);
          break;
        }
        start = end;
      }
    }
    uint64_t from, to;
    if (selector < 0 || !fontdicts_.element(f_, uint32_t(selector), &from, &to)) return false;
    return private_subrs(from, to, subrs);
  }

  // Subroutine n of an INDEX, numbered from the builder's bias; an empty
  // span when there is none.
  bool subr(const cff_index_s& subrs, int n, run_span_s* span) const {
    const int64_t bias = subrs.count >= 33900 ? 32768 : subrs.count >= 1240 ? 1131 : 107;
    const int64_t i = int64_t(n) + bias;
    *span = run_span_s{};
    if (i < 0 || i >= int64_t(subrs.count)) return true;
    return subrs.element(f_, uint32_t(i), &span->pos, &span->end);
  }

  // The builder's run of a glyph's charstring (stbtt__run_charstring), step
  // by step: numbers pushed on a stack of 48, stems counted for the hint
  // masks that follow, subroutines called up to 10 deep, two-byte
  // operators. The run ends at endchar, or with an empty outline at
  // anything the builder gives up on (a reserved operator, a stack too
  // short or full, a missing subroutine, the end of the charstring). Counts
  // the steps and, at most, the points emitted; false as soon as they pass
  // the bounds of one glyph.
  bool run(uint32_t glyph, const cff_index_s& subrs, glyph_cost_s* cost) const {
    run_span_s b, calls[10];
    if (!charstrings_.element(f_, glyph, &b.pos, &b.end)) return false;
    float s[48];
    int sp = 0, depth = 0;
    int64_t mask_bits = 0;
    bool in_header = true;
    auto get8 = [&]() -> uint32_t { return b.pos < b.end ? f_.u8(b.pos++) : 0; };
    while (b.pos < b.end) {
      if (++cost->steps > max_glyph_steps || cost->points > max_glyph_points) return false;
      bool clear_stack = true;
      const uint32_t op = get8();
      switch (op) {
        case 0x13:  // hintmask
        case 0x14:  // cntrmask: a mask of one bit per stem follows
          if (in_header) mask_bits += sp / 2;  // the stems of an implied vstem
          in_header = false;
          b.pos = std::min(b.end, b.pos + uint64_t(mask_bits + 7) / 8);
          break;
        case 0x01:  // hstem
        case 0x03:  // vstem
        case 0x12:  // hstemhm
        case 0x17:  // vstemhm
          mask_bits += sp / 2;
          break;
        case 0x15:  // rmoveto: the open shape closed, then a move
          in_header = false;
          if (sp < 2) return true;
          cost->points += 2;
          break;
        case 0x04:  // vmoveto
        case 0x16:  // hmoveto
          in_header = false;
          if (sp < 1) return true;
          cost->points += 2;
          break;
        case 0x05:  // rlineto
          if (sp < 2) return true;
          cost->points += sp / 2;
          break;
        case 0x06:  // hlineto
        case 0x07:  // vlineto
          if (sp < 1) return true;
          cost->points += sp;
          break;
        case 0x1E:  // vhcurveto
        case 0x1F:  // hvcurveto
          if (sp < 4) return true;
          cost->points += sp / 4;
          break;
        case 0x08:  // rrcurveto
          if (sp < 6) return true;
          cost->points += sp / 6;
          break;
        case 0x18:  // rcurveline
          if (sp < 8) return true;
          cost->points += (sp - 2) / 6 + 1;
          break;
        case 0x19:  // rlinecurve
          if (sp < 8) return true;
          cost->points += (sp - 6) / 2 + 1;
          break;
        case 0x1A:  // vvcurveto
        case 0x1B:  // hhcurveto
          if (sp < 4) return true;
          cost->points += (sp - (sp & 1)) / 4;
          break;
        case 0x0A:  // callsubr
        case 0x1D:  // callgsubr
          if (sp < 1) return true;
          {
            const int n = int(s[--sp]);
            if (depth >= 10) return true;
            calls[depth++] = b;
            if (!subr(op == 0x0A ? subrs : gsubrs_, n, &b)) return false;
            if (b.pos == b.end) return true;
          }
          clear_stack = false;
          break;
        case 0x0B:  // return
          if (depth <= 0) return true;
          b = calls[--depth];
          clear_stack = false;
          break;
        case 0x0E:  // endchar: the open shape closed
          cost->points += 1;
          return cost->points <= max_glyph_points;
        case 0x0C:  // two-byte operators: the flexes, two curves each
          switch (get8()) {
            case 0x22:  // hflex
              if (sp < 7) return true;
              break;
            case 0x23:  // flex
              if (sp < 13) return true;
              break;
            case 0x24:  // hflex1
              if (sp < 9) return true;
              break;
            case 0x25:  // flex1
              if (sp < 11) return true;
              break;
            default:
              return true;
          }
          cost->points += 2;
          break;
        default: {
          if (op != 255 && op != 28 && op < 32) return true;  // reserved
          uint32_t v = 0;
          float number;
          if (op == 255) {  // 16.16 fixed
            for (int i = 0; i < 4; ++i) v = (v << 8) | get8();
            number = float(int32_t(v)) / 0x10000;
          } else {
            if (op == 28) {
              v = get8() << 8;
              v |= get8();
            } else if (op <= 246) {
              v = op - 139;
            } else if (op <= 250) {
              v = (op - 247) * 256 + get8() + 108;
            } else {
              v = uint32_t(-int32_t(op - 251) * 256 - int32_t(get8()) - 108);
            }
            number = float(int16_t(v));
          }
          if (sp >= 48) return true;
          s[sp++] = number;
          clear_stack = false;
          break;
        }
      }
      if (clear_stack) sp = 0;
    }
    return cost->points <= max_glyph_points;  // no endchar: an empty outline
  }

  bool index_at(uint64_t at, cff_index_s* index) {
    *index = cff_index_s{};
    if (!t_.has(at, 2)) return false;
    index->begin = at;
    index->count = f_.u16(at);
    if (index->count == 0) {
      index->end = at + 2;
      return true;
    }
    if (!t_.has(at + 2, 1)) return false;
    index->offsize = f_.u8(at + 2);
    if (index->offsize < 1 || index->offsize > 4) return false;
    const uint64_t offsets = at + 3;
    const uint64_t offsets_size = uint64_t(index->count + 1) * index->offsize;
    if (!t_.has(offsets, offsets_size)) return false;
    const uint64_t last = f_.un(offsets + uint64_t(index->count) * index->offsize, index->offsize);
    if (last < 1) return false;
    index->end = offsets + offsets_size + last - 1;
    return t_.has(at, index->end - at);
  }

  // The operands of a dictionary's first entry with the key, as numbers.
  void dict_ints(uint64_t from, uint64_t to, int key, int count, uint32_t* out) const {
    cff_cursor_s c{&f_, from, from, to};
    while (c.pos < c.end) {
      const uint64_t start = c.pos;
      while (c.peek8() >= 28) c.skip_operand();
      const uint64_t stop = c.pos;
      int op = c.get8();
      if (op == 12) op = c.get8() | 0x100;
      if (op == key) {
        cff_cursor_s operands{&f_, start, start, stop};
        for (int i = 0; i < count && operands.pos < operands.end; ++i) out[i] = operands.number();
        return;
      }
    }
  }

  // A font dictionary's private data and its subroutines' INDEX, which lie
  // inside the table; an empty INDEX when there are none.
  bool private_subrs(uint64_t from, uint64_t to, cff_index_s* subrs) {
    *subrs = cff_index_s{};
    uint32_t location[2] = {0, 0};  // size, offset
    dict_ints(from, to, 18, 2, location);
    if (!location[0] || !location[1]) return true;
    const uint64_t private_at = t_.begin + location[1];
    if (!t_.has(private_at, location[0])) return false;
    uint32_t offset = 0;
    dict_ints(private_at, private_at + location[0], 19, 1, &offset);
    if (!offset) return true;
    return index_at(private_at + offset, subrs);
  }

  const face_s& f_;
  const table_s& t_;
  uint64_t top_from_ = 0, top_to_ = 0;
  uint32_t fdarray_ = 0, fdselect_ = 0;
  cff_index_s gsubrs_, subrs_, fontdicts_, charstrings_;
};

// [SECTION] The builder's work at the requested pixel size

// What the rasteriser spends on one glyph, in steps of about one point or
// pixel: the builder's own subdivision of each curve into line segments
// (stbtt_FlattenCurves, at the flatness and scale it uses), every segment
// made an edge, and every edge's run over the rows of the glyph's bitmap
// and the pixels it crosses in them. An edge that leaves the bitmap costs
// the whole width on each of its rows, as the rasteriser then clips it
// pixel by pixel. The measure stops once the budget is passed.
class GlyphWork {
 public:
  GlyphWork(float scale_x, float scale_y, int x0, int y0, int width, int height, uint64_t budget)
      : scale_x_(scale_x), scale_y_(scale_y), x0_(x0), y0_(y0), width_(width), height_(height), budget_(budget) {
    const float flatness = 0.35f / std::min(scale_x, scale_y);
    flatness_squared_ = flatness * flatness;
  }

  // The glyph's outline as the builder holds it; false once over the budget.
  bool measure(const stbtt_vertex* v, int count) {
    steps_ = uint64_t(width_) * uint64_t(height_) + uint64_t(count);
    bool contour = false;
    float x = 0, y = 0;
    for (int i = 0; i < count && steps_ <= budget_; ++i) {
      switch (v[i].type) {
        case STBTT_vmove:
          if (contour) close();
          contour = true;
          first_x_ = prev_x_ = v[i].x;
          first_y_ = prev_y_ = v[i].y;
          break;
        case STBTT_vline:
          point(v[i].x, v[i].y);
          break;
        case STBTT_vcurve:
          curve(x, y, v[i].cx, v[i].cy, v[i].x, v[i].y, 0);
          break;
        case STBTT_vcubic:
          cubic(x, y, v[i].cx, v[i].cy, v[i].cx1, v[i].cy1, v[i].x, v[i].y, 0);
          break;
      }
      x = v[i].x;
      y = v[i].y;
    }
    if (contour) close();
    return steps_ <= budget_;
  }

  uint64_t steps() const { return steps_; }

 private:
  // The builder's subdivision (stbtt__tesselate_curve), step for step.
  void curve(float x0, float y0, float x1, float y1, float x2, float y2, int n) {
    if (++steps_ > budget_) return;
    const float mx = (x0 + 2 * x1 + x2) / 4;
    const float my = (y0 + 2 * y1 + y2) / 4;
    const float dx = (x0 + x2) / 2 - mx;
    const float dy = (y0 + y2) / 2 - my;
    if (n > 16) return;
    if (dx * dx + dy * dy > flatness_squared_) {
      curve(x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, n + 1);
      curve(mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, n + 1);
    } else {
      point(x2, y2);
    }
  }

  // The builder's subdivision of a cubic (stbtt__tesselate_cubic).
  void cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, int n) {
    if (++steps_ > budget_) return;
    const float dx0 = x1 - x0, dy0 = y1 - y0;
    const float dx1 = x2 - x1, dy1 = y2 - y1;
    const float dx2 = x3 - x2, dy2 = y3 - y2;
    const float dx = x3 - x0, dy = y3 - y0;
    const float longlen = float(std::sqrt(dx0 * dx0 + dy0 * dy0) + std::sqrt(dx1 * dx1 + dy1 * dy1) +
                                std::sqrt(dx2 * dx2 + dy2 * dy2));
    const float shortlen = float(std::sqrt(dx * dx + dy * dy));
    const float flatness_squared = longlen * longlen - shortlen * shortlen;
    if (n > 16) return;
    if (flatness_squared > flatness_squared_) {
      const float x01 = (x0 + x1) / 2, y01 = (y0 + y1) / 2;
      const float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
      const float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
      const float xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
      const float xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
      const float mx = (xa + xb) / 2, my = (ya + yb) / 2;
      cubic(x0, y0, x01, y01, xa, ya, mx, my, n + 1);
      cubic(mx, my, xb, yb, x23, y23, x3, y3, n + 1);
    } else {
      point(x3, y3);
    }
  }

  void point(float x, float y) {
    edge(prev_x_, prev_y_, x, y);
    prev_x_ = x;
    prev_y_ = y;
  }

  void close() { edge(prev_x_, prev_y_, first_x_, first_y_); }

  // One segment as the rasteriser's edge, in the bitmap's pixels (y down).
  void edge(float ax, float ay, float bx, float by) {
    ++steps_;
    if (ay == by) return;  // horizontal: no edge
    const double x_a = double(ax) * scale_x_ - x0_, x_b = double(bx) * scale_x_ - x0_;
    const double y_a = -double(ay) * scale_y_ - y0_, y_b = -double(by) * scale_y_ - y0_;
    const double top = std::max(0.0, std::floor(std::min(y_a, y_b)));
    const double bottom = std::min(double(height_), std::ceil(std::max(y_a, y_b)));
    if (bottom <= top) return;
    const double rows = bottom - top;
    const bool inside = std::min(x_a, x_b) >= 0 && std::max(x_a, x_b) < width_;
    const double run = x_a == x_b ? rows : inside ? rows + std::ceil(std::fabs(x_b - x_a)) : rows * (width_ + 1);
    steps_ += run < double(budget_) ? uint64_t(run) : budget_ + 1;
  }

  double scale_x_, scale_y_;
  int x0_, y0_, width_, height_;
  uint64_t budget_;
  float flatness_squared_;
  uint64_t steps_ = 0;
  float first_x_ = 0, first_y_ = 0, prev_x_ = 0, prev_y_ = 0;
};

// The glyphs' pictures as the builder measures and draws them: each of a
// size the atlas can hold, all together within one atlas texture, and the
// rasteriser's work on each and on all of them within the budgets.
bool glyphs_fit(const stbtt_fontinfo& info, const face_s& f, const std::vector<uint32_t>& glyphs,
                float size_pixels, int oversample_h, int oversample_v) {
  const int line_height = int(f.s16(f.hhea.begin + 4)) - int(f.s16(f.hhea.begin + 6));
  if (line_height <= 0) return false;
  const float scale = stbtt_ScaleForPixelHeight(&info, size_pixels);
  const float scale_x = scale * oversample_h, scale_y = scale * oversample_v;
  double area = 0;
  uint64_t face_work = 0, face_allowance = 0;
  for (uint32_t glyph : glyphs) {
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, int(glyph), scale_x, scale_y, 0, 0, &x0, &y0, &x1, &y1);
    const int64_t w = int64_t(x1) - x0 + oversample_h;
    const int64_t h = int64_t(y1) - y0 + oversample_v;
    if (x1 < x0 || y1 < y0 || w > max_glyph_side || h > max_glyph_side) return false;
    area += double(w) * double(h);
    if (area > max_face_area) return false;

    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&info, int(glyph), &vertices);
    const uint64_t allowance = work_allowance(uint64_t(count), uint64_t(w), uint64_t(h));
    // The bitmap the builder draws into: the box and the atlas's padding.
    GlyphWork work(scale_x, scale_y, x0, y0, x1 - x0 + 1, y1 - y0 + 1, allowance * max_glyph_work_ratio);
    const bool within = count <= 0 || work.measure(vertices, count);
    stbtt_FreeShape(&info, vertices);
    if (!within) return false;
    face_work += work.steps();
    face_allowance += allowance;
  }
  return face_work <= face_allowance * max_face_work_ratio;
}

}  // namespace

// [SECTION] The check

bool font_face_buildable(const void* data, size_t size, float size_pixels, int oversample_h, int oversample_v) {
  if (!data || !std::isfinite(size_pixels) || size_pixels <= 0) return false;
  face_s f;
  f.data = static_cast<const uint8_t*>(data);
  f.size = size;
  uint64_t face = 0;
  if (!face_offset(f, &face) || !read_directory(f, face) || !read_face_tables(f)) return false;

  CffOutlines cff(f);
  if (!f.glyf.found() && !cff.read()) return false;
  GlyfOutlines glyf(f);

  // Every glyph of the ranges that the face maps, as the builder finds it;
  // the builder builds each code point's glyph on its own.
  std::vector<uint32_t> glyphs;
  glyph_cost_s face_cost;
  for (uint32_t cp = first_codepoint; cp <= last_codepoint; ++cp) {
    uint32_t glyph = 0;
    if (!map_codepoint(f, cp, &glyph)) return false;
    if (glyph == 0) {
      if (cp >= '0' && cp <= '9') return false;  // the score needs every digit
      continue;
    }
    if (!metrics_inside(f, glyph)) return false;
    glyph_cost_s cost;
    if (f.glyf.found() ? !glyf.glyph_cost(glyph, &cost) : !cff.glyph_cost(glyph, &cost)) return false;
    face_cost.steps += cost.steps;
    face_cost.points += cost.points;
    if (face_cost.steps > max_face_steps || face_cost.points > max_face_points) return false;
    glyphs.push_back(glyph);
  }

  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, f.data, int(face))) return false;
  return glyphs_fit(info, f, glyphs, size_pixels, oversample_h, oversample_v);
}
