// Font files rewritten in place for the font tests and benchmarks: big-endian
// fields, the table directory, TrueType outlines and CFF INDEXes, and faces
// made to hold the atlas builder as long as they can.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace faces {

uint32_t be(const std::string& bytes, size_t at, int n);
void put(std::string& bytes, size_t at, int n, uint32_t v);

struct table_at {
  size_t offset, length;
  size_t record = 0;  // the table's record in the directory
};

table_at table(const std::string& face, const char* tag);
// Where each glyph's outline lies in a TrueType face (offset 0: no outline).
std::vector<table_at> outlines(const std::string& face);

// A CFF INDEX: a count, an offset size, count + 1 offsets, then the data.
struct cff_index_at {
  size_t at, count, offsize;
  size_t offset(const std::string& face, size_t i) const { return be(face, at + 3 + i * offsize, int(offsize)); }
  size_t element(const std::string& face, size_t i) const { return at + 2 + (count + 1) * offsize + offset(face, i); }
  size_t end(const std::string& face) const { return count ? element(face, count) : at + 2; }
};

cff_index_at cff_index(const std::string& face, size_t at);
// The last operand before a CFF dictionary's operator 17 (CharStrings).
size_t charstrings_offset(const std::string& face, size_t from, size_t to);

// Every glyph's charstring runs prefix, calls global subroutine 0 and ends;
// subroutine i calls subroutine i + 1 `calls` times, up to subroutine
// levels - 1, which runs `leaf`. The subroutines are written over the
// face's own.
std::string subroutine_chain(std::string face, int calls, int levels, const std::string& leaf,
                             const std::string& prefix = "");

// One character map subtable that maps first..last to the glyphs from
// first_glyph on, and nothing else, written over the face's own.
std::string map_only(std::string face, uint16_t first, uint16_t last, uint16_t first_glyph);

// A TrueType face whose digits are each one contour of 3000 off-curve
// points at plus and minus `amplitude` units, in a box of 0..1 units, with
// a line height of 1 unit; nothing else is mapped.
std::string far_off_curve_points(std::string face, int amplitude);
// A CFF face whose glyphs are `curves` cubic curves each, from 32767, 32767
// units, whose control points cross the 16-bit wrap: their bounds are 1 unit
// wide and high, their stored points 65,535 units apart.
std::string wrapped_cubics(std::string face, int curves);
// Every TrueType glyph's box from -half to half - 1 units each way.
std::string glyph_boxes(std::string face, int half);
// `changes` random bytes of the outline table ("glyf" or "CFF ") replaced.
std::string random_mutant(std::string face, uint32_t seed, int changes);

}  // namespace faces
