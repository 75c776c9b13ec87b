// The length decoder: golden rows of bytes and what the decoder makes of
// them (edge cases, group members, x87 forms, lock, operand forms, mandatory
// prefixes), the length and validity of every opcode of both maps, an int 3
// separated stream, the bound of what may be read, and random byte strings
// read next to an inaccessible page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "patching/x86_decode.h"
#include "tests/support/random.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "8B 44 24 08" -> bytes; "66*14" repeats a byte.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const auto star = word.find('*');
    // A word without a star gives one byte; "66*14" splits at index 2 into the value 66 and the
    // count 14, the value in hex and the count in decimal.
    const int count = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
    const auto value = static_cast<uint8_t>(std::stoul(word.substr(0, star), nullptr, 16));
    out.insert(out.end(), count, value);
  }
  return out;
}

// Turns flags into text so that a failed comparison reads as "modrm|sib" instead of a number. A
// bit missing from names prints nothing and so cannot fail such a comparison; the random test
// catches stray bits with its known mask.
std::string flag_names(uint32_t flags) {
  static const std::pair<uint32_t, const char*> names[] = {
      {InsnFlag::has_modrm, "modrm"}, {InsnFlag::has_sib, "sib"}, {InsnFlag::imm8, "imm8"},
      {InsnFlag::imm16, "imm16"}, {InsnFlag::imm32, "imm32"}, {InsnFlag::disp8, "disp8"},
      {InsnFlag::disp16, "disp16"}, {InsnFlag::disp32, "disp32"}, {InsnFlag::relative, "rel"},
      {InsnFlag::two_imm16, "two_imm16"}, {InsnFlag::error, "error"}, {InsnFlag::bad_opcode, "bad_opcode"},
      {InsnFlag::too_long, "too_long"}, {InsnFlag::bad_lock, "bad_lock"}, {InsnFlag::bad_operand, "bad_operand"},
      {InsnFlag::truncated, "truncated"},
      {InsnFlag::prefix_f2, "f2"}, {InsnFlag::prefix_f3, "f3"}, {InsnFlag::prefix_66, "66"},
      {InsnFlag::prefix_67, "67"}, {InsnFlag::prefix_lock, "lock"}, {InsnFlag::prefix_segment, "seg"}};
  std::string out;
  for (const auto& [bit, name] : names)
    if (flags & bit) out += std::string(out.empty() ? "" : "|") + name;
  return out.empty() ? "0" : out;
}

constexpr uint32_t M = InsnFlag::has_modrm, SIB = InsnFlag::has_sib, I8 = InsnFlag::imm8,
                   I16 = InsnFlag::imm16, I32 = InsnFlag::imm32, D8 = InsnFlag::disp8,
                   D16 = InsnFlag::disp16, D32 = InsnFlag::disp32, REL = InsnFlag::relative,
                   TWO = InsnFlag::two_imm16, P66 = InsnFlag::prefix_66, P67 = InsnFlag::prefix_67,
                   PF2 = InsnFlag::prefix_f2, PF3 = InsnFlag::prefix_f3, LOCK = InsnFlag::prefix_lock,
                   SEG = InsnFlag::prefix_segment;
// The decoder is expected to set error together with a specific reason, so these constants hold
// both bits and a row cannot ask for a reason alone.
constexpr uint32_t BAD_OPCODE = InsnFlag::error | InsnFlag::bad_opcode;
constexpr uint32_t BAD_LOCK = InsnFlag::error | InsnFlag::bad_lock;
constexpr uint32_t BAD_OPERAND = InsnFlag::error | InsnFlag::bad_operand;
constexpr uint32_t TOO_LONG = InsnFlag::error | InsnFlag::too_long;
constexpr uint32_t TRUNCATED = InsnFlag::error | InsnFlag::truncated;
// The expectations are 64 bits wide so that -1 stays apart from all 32-bit values: an expected
// 0xFFFFFFFF would still be compared.
constexpr int64_t any = -1;

// One expected decode. Length and flags are compared for all rows; a later field left at any is
// not compared. Rows are filled by position, so an expectation on opcode needs any written for the
// three fields before it.
struct DecodeCase {
  const char* bytes;
  uint32_t length;
  uint32_t flags;  // exact
  int64_t immediate = any;
  int64_t displacement = any;
  int64_t mod = any;
  int64_t opcode = any;
  int64_t rep = any;
  int64_t segment = any;
};

const DecodeCase decode_cases[] = {
    {"55", 1, 0},
    {"8B FF", 2, M, any, any, 3},
    {"8B 04 24", 3, M | SIB},
    {"8B 44 24 08", 4, M | SIB | D8, any, 8},
    {"8B 05 78 56 34 12", 6, M | D32, any, 0x12345678},
    {"67 8B 06 34 12", 5, P67 | M | D16, any, 0x1234},
    {"67 8B 04", 3, P67 | M},                    // rm 4 in 16-bit addressing: no SIB
    {"8B 04 25 78 56 34 12", 7, M | SIB | D32},  // SIB base 5, mod 0
    {"E8 78 56 34 12", 5, I32 | REL, 0x12345678},
    {"66 E8 34 12", 4, P66 | I16 | REL, 0x1234},
    {"66 E9 34 12", 4, P66 | I16 | REL, 0x1234},
    {"EB 05", 2, I8 | REL, 5},
    {"0F 84 78 56 34 12", 6, I32 | REL, 0x12345678},
    {"A1 78 56 34 12", 5, I32},
    {"67 A1 34 12", 4, P67 | I16},
    {"66 A1 78 56 34 12", 6, P66 | I32},
    {"66 67 A3 34 12", 5, P66 | P67 | I16},
    {"F6 C0 11", 3, M | I8, 0x11},
    {"F7 C0 78 56 34 12", 6, M | I32, 0x12345678},
    {"66 F7 C0 34 12", 5, P66 | M | I16, 0x1234},
    {"F6 D0", 2, M},
    {"0F F6 C1", 3, M},
    {"9A 78 56 34 12 CD AB", 7, I32 | I16, 0x12345678, 0xABCD},
    {"66 9A 34 12 CD AB", 6, P66 | I16 | TWO, 0x1234, 0xABCD},
    {"C2 08 00", 3, I16, 8},
    {"C8 10 00 01", 4, I16 | I8},
    {"0F 20 05", 3, M},
    {"0F 20 C8", 3, M | BAD_OPERAND},
    {"0F 21 E0", 3, M | BAD_OPERAND},  // debug register 4
    {"F0 01 08", 3, LOCK | M},
    {"F0 01 C8", 3, LOCK | M | BAD_LOCK},
    {"F0 90", 2, LOCK | BAD_LOCK},
    {"F0 02 08", 3, LOCK | M | BAD_LOCK},
    {"F0 83 38 01", 4, LOCK | M | I8 | BAD_LOCK},
    {"F0 FE 10", 3, LOCK | M | BAD_OPCODE | BAD_LOCK},
    {"F0 0F C7 08", 4, LOCK | M},
    {"F0 0F 00 08", 4, LOCK | M | BAD_LOCK},
    {"0F 0B", 2, BAD_OPCODE},
    {"0F 24 C0", 3, M | BAD_OPCODE},
    {"0F 25", 2, BAD_OPCODE},
    {"0F 38 00 00", 2, BAD_OPCODE},
    {"8D C0", 2, M | BAD_OPERAND},
    {"FF D8", 2, M | BAD_OPERAND},
    {"FF F8", 2, M | BAD_OPCODE},
    {"FF D0", 2, M},
    {"8E C8", 2, M | BAD_OPERAND},
    {"8E D8", 2, M},
    {"D9 D0", 2, M},
    {"D9 D1", 2, M | BAD_OPCODE},
    {"D9 08", 2, M | BAD_OPCODE},
    {"DD F0", 2, M | BAD_OPCODE},
    {"66 0F 6C C1", 4, P66 | M},
    {"0F 6C C1", 3, M | BAD_OPCODE},
    {"2E 0F 6C C1", 4, SEG | M},
    {"F2 0F 13 C0", 4, PF2 | M | BAD_OPCODE},
    {"0F 13 C0", 3, M | BAD_OPERAND},
    {"66 0F 13 C0", 4, P66 | M | BAD_OPERAND},
    {"0F 50 00", 3, M | BAD_OPERAND},
    {"0F 50 C0", 3, M},
    {"0F C5 00 01", 4, M | I8 | BAD_OPERAND},
    {"F2 F3 A4", 3, PF2 | PF3, any, any, any, 0xA4, 0xF3},
    {"2E 3E 8B 00", 4, SEG | M, any, any, any, any, any, 0x3E},
    {"66*14 90", 15, P66},
    {"66*15 90", 15, P66 | TOO_LONG},
    {"66*16", 15, P66 | TOO_LONG, any, any, any, 0x66},
    // Length classics.
    {"66 0F AF C1", 4, P66 | M},
    {"0F 1F 44 00 00", 5, M | SIB | D8},
    {"66 0F 1F 84 00 00 00 00 00", 9, P66 | M | SIB | D32},
    {"C4 06", 2, M},
    {"C5 C0", 2, M | BAD_OPERAND},
    {"0F 0F C1 9E", 4, M | I8, 0x9E},
    // VMREAD, VMWRITE and POPCNT take a ModRM byte; POPCNT needs F3.
    {"0F 78 C0", 3, M},
    {"0F 79 C0", 3, M},
    {"F3 0F B8 C0", 4, PF3 | M},
    {"66 F3 0F B8 C0", 5, P66 | PF3 | M},
    {"0F B8 C0", 3, M | BAD_OPCODE},
    {"F2 0F B8 C0", 4, PF2 | M | BAD_OPCODE},
    {"66 0F B8 C0", 4, P66 | M | BAD_OPCODE},
    // EXTRQ and INSERTQ with their two immediates are refused; their register
    // forms (0F 79) have none.
    {"66 0F 78 C0 04 08", 4, P66 | M | BAD_OPCODE},
    {"F2 0F 78 C1 04 08", 4, PF2 | M | BAD_OPCODE},
    {"66 0F 79 C1", 4, P66 | M},
    {"F2 0F 79 C1", 4, PF2 | M},
    // The accumulator moves take a 32-bit offset, 16 bits with 67, whatever 66 says.
    {"A0 78 56 34 12", 5, I32},
    {"67 A0 34 12", 4, P67 | I16},
    {"A2 78 56 34 12", 5, I32},
    {"67 A3 34 12", 4, P67 | I16},
    {"66 A3 78 56 34 12", 6, P66 | I32},
    // Long NOPs as compilers pad with them; a near branch with 66 is rel16.
    {"0F 1F 00", 3, M},
    {"0F 1F 40 00", 4, M | D8},
    {"0F 1F 80 00 00 00 00", 7, M | D32},
    {"0F 1F 84 00 00 00 00 00", 8, M | SIB | D32},
    {"66 0F 1F 44 00 00", 6, P66 | M | SIB | D8},
    {"66 2E 0F 1F 84 00 00 00 00 00", 10, P66 | SEG | M | SIB | D32},
    {"E9 78 56 34 12", 5, I32 | REL, 0x12345678},
    {"66 0F 80 34 12", 5, P66 | I16 | REL, 0x1234},
    // Group members: the ModRM reg picks the instruction.
    {"8F 00", 2, M},
    {"8F 08", 2, M | BAD_OPCODE},
    {"C6 00 01", 3, M | I8},
    {"C6 08 01", 3, M | I8 | BAD_OPCODE},
    {"C7 00 78 56 34 12", 6, M | I32},
    {"C7 38 78 56 34 12", 6, M | I32 | BAD_OPCODE},
    {"FE 08", 2, M},
    {"FE 10", 2, M | BAD_OPCODE},
    {"FF 30", 2, M},
    {"0F 00 28", 3, M},
    {"0F 00 30", 3, M | BAD_OPCODE},
    {"0F 01 30", 3, M},
    {"0F 01 28", 3, M | BAD_OPCODE},
    {"0F 71 D0 01", 4, M | I8},
    {"0F 71 E0 01", 4, M | I8},
    {"0F 71 F0 01", 4, M | I8},
    {"0F 71 C8 01", 4, M | I8 | BAD_OPCODE},
    {"0F 72 E8 01", 4, M | I8 | BAD_OPCODE},
    {"66 0F 73 D8 01", 5, P66 | M | I8},
    {"0F 73 E0 01", 4, M | I8 | BAD_OPCODE},
    {"0F BA 20 01", 4, M | I8},
    {"0F BA 18 01", 4, M | I8 | BAD_OPCODE},
    {"0F C7 30", 3, M},
    {"0F C7 10", 3, M | BAD_OPCODE},
    // x87: memory forms by reg, register forms by reg and rm.
    {"D9 28", 2, M},
    {"DB 20", 2, M | BAD_OPCODE},
    {"DB 28", 2, M},
    {"DB 30", 2, M | BAD_OPCODE},
    {"DD 28", 2, M | BAD_OPCODE},
    {"DD 30", 2, M},
    {"D8 F8", 2, M},
    {"DC C0", 2, M},
    {"D9 E0", 2, M},
    {"D9 E2", 2, M | BAD_OPCODE},
    {"D9 E8", 2, M},
    {"D9 EF", 2, M | BAD_OPCODE},
    {"DA E9", 2, M},
    {"DA E8", 2, M | BAD_OPCODE},
    {"DA E0", 2, M | BAD_OPCODE},
    {"DB E2", 2, M},
    {"DB E5", 2, M | BAD_OPCODE},
    {"DB F8", 2, M | BAD_OPCODE},
    {"DD F8", 2, M | BAD_OPCODE},
    {"DE D9", 2, M},
    {"DE D8", 2, M | BAD_OPCODE},
    {"DF E0", 2, M},
    {"DF E1", 2, M | BAD_OPCODE},
    // Lock: read-modify-write forms on memory only.
    {"F0 00 00", 3, LOCK | M},
    {"F0 87 00", 3, LOCK | M},
    {"F0 80 30 01", 4, LOCK | M | I8},
    {"F0 80 38 01", 4, LOCK | M | I8 | BAD_LOCK},
    {"F0 F6 10", 3, LOCK | M},
    {"F0 F7 18", 3, LOCK | M},
    {"F0 F6 00 01", 4, LOCK | M | I8 | BAD_LOCK},
    {"F0 FE 08", 3, LOCK | M},
    {"F0 FF 00", 3, LOCK | M},
    {"F0 38 00", 3, LOCK | M | BAD_LOCK},
    {"F0 0F AB 00", 4, LOCK | M},
    {"F0 0F B1 00", 4, LOCK | M},
    {"F0 0F C1 00", 4, LOCK | M},
    {"F0 0F BA 28 01", 5, LOCK | M | I8},
    {"F0 0F BA 20 01", 5, LOCK | M | I8 | BAD_LOCK},
    {"F0 0F A3 00", 4, LOCK | M | BAD_LOCK},
    // Operand forms: memory-only opcodes, register-only ones, system registers.
    {"62 00", 2, M},
    {"62 C0", 2, M | BAD_OPERAND},
    {"FF E0", 2, M},
    {"FF E8", 2, M | BAD_OPERAND},
    {"0F 01 C8", 3, M | BAD_OPERAND},
    {"0F 01 E0", 3, M},
    {"0F 01 F0", 3, M},
    {"0F 12 C1", 3, M},
    {"66 0F 12 C1", 4, P66 | M | BAD_OPERAND},
    {"0F 16 C1", 3, M},
    {"66 0F 16 C1", 4, P66 | M | BAD_OPERAND},
    {"0F 17 C1", 3, M | BAD_OPERAND},
    {"0F 2B C1", 3, M | BAD_OPERAND},
    {"0F AE 00", 3, M},
    {"0F AE C0", 3, M | BAD_OPERAND},
    {"0F AE E8", 3, M},
    {"0F AE F8", 3, M},
    {"0F B2 00", 3, M},
    {"0F B2 C0", 3, M | BAD_OPERAND},
    {"0F B4 C0", 3, M | BAD_OPERAND},
    {"0F B5 C0", 3, M | BAD_OPERAND},
    {"0F C3 C0", 3, M | BAD_OPERAND},
    {"0F C7 C8", 3, M | BAD_OPERAND},
    {"0F C7 F0", 3, M},
    {"66 0F E7 00", 4, P66 | M},
    {"66 0F E7 C0", 4, P66 | M | BAD_OPERAND},
    {"F2 0F F0 00", 4, PF2 | M},
    {"F2 0F F0 C0", 4, PF2 | M | BAD_OPERAND},
    {"66 0F 50 00", 4, P66 | M | BAD_OPERAND},
    {"66 0F 50 C0", 4, P66 | M},
    {"0F D7 00", 3, M | BAD_OPERAND},
    {"0F D7 C0", 3, M},
    {"0F F7 00", 3, M | BAD_OPERAND},
    {"0F F7 C1", 3, M},
    {"66 0F D6 00", 4, P66 | M},
    {"F2 0F D6 00", 4, PF2 | M | BAD_OPERAND},
    {"F2 0F D6 C1", 4, PF2 | M},
    {"F3 0F D6 C1", 4, PF3 | M},
    {"0F C5 C1 01", 4, M | I8},
    {"0F 22 D8", 3, M},
    {"0F 20 E0", 3, M},
    {"0F 20 E8", 3, M | BAD_OPERAND},
    {"0F 23 F8", 3, M},
    {"0F 23 E8", 3, M | BAD_OPERAND},
    {"8C E8", 2, M},
    {"8C F0", 2, M | BAD_OPERAND},
    {"8E E8", 2, M},
    // Mandatory prefixes pick the SSE instruction; a prefix that picks none
    // makes the opcode invalid.
    {"F3 0F 10 00", 4, PF3 | M},
    {"66 0F 28 00", 4, P66 | M},
    {"F3 0F 28 00", 4, PF3 | M | BAD_OPCODE},
    {"F2 0F 13 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F 16 00", 4, PF3 | M},
    {"F2 0F 16 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F 5B 00", 4, PF3 | M},
    {"F2 0F 5B 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F 6F 00", 4, PF3 | M},
    {"F2 0F 6F 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F 7E 00", 4, PF3 | M},
    {"F2 0F 7F 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F BC 00", 4, PF3 | M | BAD_OPCODE},
    {"F3 0F 52 00", 4, PF3 | M},
    {"66 0F 52 00", 4, P66 | M | BAD_OPCODE},
    {"F2 0F 53 00", 4, PF2 | M | BAD_OPCODE},
    {"F3 0F 6C 00", 4, PF3 | M | BAD_OPCODE},
    {"66 0F 77", 3, P66 | BAD_OPCODE},
    {"F3 0F 77", 3, PF3 | BAD_OPCODE},
    {"66 0F C3 00", 4, P66 | M | BAD_OPCODE},
    {"66 0F 7C 00", 4, P66 | M},
    {"F2 0F 7C 00", 4, PF2 | M},
    {"F3 0F 7D 00", 4, PF3 | M | BAD_OPCODE},
    {"66 0F D0 00", 4, P66 | M},
    {"F2 0F D0 00", 4, PF2 | M},
    {"66 0F E6 00", 4, P66 | M},
    {"F3 0F E6 00", 4, PF3 | M},
    {"F2 0F E6 00", 4, PF2 | M},
    {"66 0F F0 00", 4, P66 | M | BAD_OPCODE},
    {"F3 0F F0 00", 4, PF3 | M | BAD_OPCODE},
};

}  // namespace

TEST(Decode, EdgeCases) {
  for (const DecodeCase& row : decode_cases) {
    SCOPED_TRACE(row.bytes);
    Bytes code = hex(row.bytes);
    // The zeros after the row give the decoder more room than the longest instruction needs, so no
    // row is cut short here.
    code.resize(40, 0);
    x86_insn_s insn;
    // Garbage in the record beforehand exposes a compared field that the decoder fails to write,
    // which zeroed memory could hide.
    std::memset(&insn, 0xAB, sizeof insn);
    EXPECT_EQ(x86_insn_decode(code.data(), code.size(), &insn), row.length);
    EXPECT_EQ(insn.length, row.length);
    EXPECT_EQ(flag_names(insn.flags), flag_names(row.flags));
    if (row.immediate != any) {
      EXPECT_EQ(insn.immediate.u32, row.immediate);
    }
    if (row.displacement != any) {
      EXPECT_EQ(insn.displacement.u32, row.displacement);
    }
    if (row.mod != any) {
      EXPECT_EQ(insn.mod, row.mod);
    }
    if (row.opcode != any) {
      EXPECT_EQ(insn.opcode, row.opcode);
    }
    if (row.rep != any) {
      EXPECT_EQ(insn.rep_prefix, row.rep);
    }
    if (row.segment != any) {
      EXPECT_EQ(insn.segment_prefix, row.segment);
    }
  }
}

// Memory that ends in an inaccessible page: bytes laid right before it can
// be read only by a decode that stays inside its bound.
class PageEnd {
 public:
  // The page size of x86 Windows. It must match the real one, or the end of the committed part
  // would not be where lay puts the last byte.
  static constexpr uint32_t page = 4096;
  PageEnd() {
    // Two pages are reserved but only the first is committed, so reading one byte past it faults
    // and ends the test run.
    area_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(area_, page, MEM_COMMIT, PAGE_READWRITE);
  }
  // MEM_RELEASE requires size 0 and gives back the whole reservation, both pages.
  ~PageEnd() { VirtualFree(area_, 0, MEM_RELEASE); }
  // The bytes laid so that the last one is the page's last byte.
  const uint8_t* lay(const uint8_t* bytes, uint32_t count) const {
    // With a count of 3 the bytes take offsets 4093 to 4095. A count of 0 returns the start of the
    // inaccessible page. The next call may overwrite these bytes, so a result is good only until
    // then.
    uint8_t* at = area_ + page - count;
    std::memcpy(at, bytes, count);
    return at;
  }

 private:
  uint8_t* area_ = nullptr;
};

TEST(Decode, BoundedByWhatMayBeRead) {
  // Each golden row laid against an inaccessible page: with its own bytes as
  // the bound it decodes exactly as with room after it; with one byte fewer
  // it is cut short, and nothing past the bound is read.
  PageEnd end;
  for (const DecodeCase& row : decode_cases) {
    SCOPED_TRACE(row.bytes);
    Bytes code = hex(row.bytes);
    // A row that is too long reports length 15, but the decoder must see a 16th byte to know it;
    // with only 15 readable the same bytes would count as truncated.
    const uint32_t own = (row.flags & InsnFlag::too_long) ? 16 : row.length;
    code.resize(40, 0);
    x86_insn_s roomy, tight, cut;
    x86_insn_decode(code.data(), code.size(), &roomy);
    EXPECT_EQ(x86_insn_decode(end.lay(code.data(), own), own, &tight), row.length);
    // Compares the records byte for byte. Both start uninitialised, so the decoder must also set
    // the fields that an instruction does not use.
    EXPECT_EQ(std::memcmp(&tight, &roomy, sizeof tight), 0);
    // For a one-byte row such as 55 the bound here is 0.
    x86_insn_decode(end.lay(code.data(), own - 1), own - 1, &cut);
    // Masking before comparing demands both error and truncated but lets other flags stand, since
    // the decoder may have recorded prefixes or operands before it ran out of bytes.
    EXPECT_EQ(cut.flags & TRUNCATED, TRUNCATED);
  }
  // Nothing readable at all.
  x86_insn_s none;
  const uint8_t nop = 0x90;
  // One past the last byte is the first inaccessible address, so with bound 0 even a single read
  // would fault.
  x86_insn_decode(end.lay(&nop, 1) + 1, 0, &none);
  EXPECT_EQ(none.flags & TRUNCATED, TRUNCATED);
}

TEST(Decode, FieldsOfOneInstruction) {
  // lock add dword ptr fs:[eax+ecx*4+0x12345678], 0x11223344 with 66 and 67 absent
  const Bytes code = hex("64 F0 81 84 88 78 56 34 12 44 33 22 11");
  x86_insn_s insn;
  ASSERT_EQ(x86_insn_decode(code.data(), code.size(), &insn), code.size());
  EXPECT_EQ(insn.segment_prefix, 0x64);
  EXPECT_EQ(insn.lock_prefix, 0xF0);
  EXPECT_EQ(insn.opcode, 0x81);
  // Zero stands for no second opcode byte, as this is a one-byte opcode.
  EXPECT_EQ(insn.second_opcode, 0);
  // 84 is 10 000 100 in binary, giving mod 2, reg 0 and rm 4, where rm 4 calls for a SIB byte.
  // That byte, 88, is 10 001 000: scale 2, meaning a factor of 4, index 1 and base 0.
  EXPECT_EQ(insn.modrm, 0x84);
  EXPECT_EQ(insn.mod, 2);
  EXPECT_EQ(insn.reg, 0);
  EXPECT_EQ(insn.rm, 4);
  EXPECT_EQ(insn.sib, 0x88);
  EXPECT_EQ(insn.scale, 2);
  EXPECT_EQ(insn.index, 1);
  EXPECT_EQ(insn.base, 0);
  EXPECT_EQ(insn.displacement.u32, 0x12345678u);
  EXPECT_EQ(insn.immediate.u32, 0x11223344u);
  EXPECT_EQ(flag_names(insn.flags), flag_names(SEG | LOCK | M | SIB | D32 | I32));
}

TEST(Decode, StreamLandsOnEachSeparator) {
  // Instructions of many forms, each followed by int 3: decoding from the
  // start must land on every CC exactly.
  const char* stream[] = {"55", "8B EC", "83 EC 10", "8B 45 08", "89 44 24 04", "C7 45 F8 01 00 00 00",
                          "F7 D8", "F6 45 08 01", "69 C0 10 27 00 00", "6B C0 03", "0F B6 45 08",
                          "0F AF C1", "66 89 45 FC", "66 C7 45 FC 34 12", "C6 05 78 56 34 12 01",
                          "D9 45 08", "DD 5D F8", "DE C9", "F3 A5", "F3 0F 10 45 08", "66 0F 6F 04 24",
                          "0F C8", "0F 31", "E9 00 00 00 00", "74 00", "0F 85 00 00 00 00",
                          "FF 24 85 10 DB 41 00", "FF 15 C4 F6 81 00", "A1 4C 60 85 00", "67 A1 4C 60",
                          "66 0F AF C1", "66 0F 1F 44 00 00", "0F 1F 80 00 00 00 00", "C4 06", "66 E9 00 00",
                          "F3 0F B8 C0", "66 0F 6C C1", "C2 04 00", "C3"};
  Bytes code;
  std::vector<size_t> separators;
  for (const char* insn : stream) {
    const Bytes b = hex(insn);
    code.insert(code.end(), b.begin(), b.end());
    separators.push_back(code.size());
    code.push_back(0xCC);
  }
  code.resize(code.size() + 16, 0);
  size_t at = 0;
  for (size_t i = 0; i < separators.size(); ++i) {
    SCOPED_TRACE(stream[i]);
    x86_insn_s insn;
    at += x86_insn_decode(code.data() + at, code.size() - at, &insn);
    EXPECT_FALSE(insn.flags & InsnFlag::error);
    ASSERT_EQ(at, separators[i]);
    at += x86_insn_decode(code.data() + at, code.size() - at, &insn);
    ASSERT_EQ(insn.opcode, 0xCC);
  }
}

// -- Every opcode of both maps ---------------------------------------------------

namespace {

// Each opcode followed by ModRM 00 (reg 0, [eax], no displacement) and zeros:
// its length, marked x where the decoder refuses it. "." stands for the
// prefixes and 0F, which are no instruction on their own.
const char* const one_byte_lengths[16] = {
    /* 00 */ "2 2 2 2 2 5 1 1 2 2 2 2 2 5 1 .",
    /* 10 */ "2 2 2 2 2 5 1 1 2 2 2 2 2 5 1 1",
    /* 20 */ "2 2 2 2 2 5 . 1 2 2 2 2 2 5 . 1",
    /* 30 */ "2 2 2 2 2 5 . 1 2 2 2 2 2 5 . 1",
    /* 40 */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 50 */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 60 */ "1 1 2 2 . . . . 5 6 2 3 1 1 1 1",
    /* 70 */ "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2",
    /* 80 */ "3 6 3 3 2 2 2 2 2 2 2 2 2 2 2 2",
    /* 90 */ "1 1 1 1 1 1 1 1 1 1 7 1 1 1 1 1",
    /* A0 */ "5 5 5 5 1 1 1 1 2 5 1 1 1 1 1 1",
    /* B0 */ "2 2 2 2 2 2 2 2 5 5 5 5 5 5 5 5",
    /* C0 */ "3 3 3 1 2 2 3 6 4 1 3 1 1 2 1 1",
    /* D0 */ "2 2 2 2 2 2 1 1 2 2 2 2 2 2 2 2",
    /* E0 */ "2 2 2 2 2 2 2 2 5 5 7 2 1 1 1 1",
    /* F0 */ ". 1 . . 1 1 3 6 1 1 1 1 1 1 2 2",
};

// The same after 0F, without a prefix.
const char* const two_byte_lengths[16] = {
    /* 0F 00 */ "3 3 3 3 2x 2 2 2 2 2 2x 2x 2x 3 2 4",
    /* 0F 10 */ "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3",
    /* 0F 20 */ "3 3 3 3 3x 2x 3x 2x 3 3 3 3 3 3 3 3",
    /* 0F 30 */ "2 2 2 2 2 2 2x 2x 2x 2x 2x 2x 2x 2x 2x 2x",
    /* 0F 40 */ "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3",
    /* 0F 50 */ "3x 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3",
    /* 0F 60 */ "3 3 3 3 3 3 3 3 3 3 3 3 3x 3x 3 3",
    /* 0F 70 */ "4 4x 4x 4x 3 3 3 2 3 3 2x 2x 3x 3x 3 3",
    /* 0F 80 */ "6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6",
    /* 0F 90 */ "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3",
    /* 0F A0 */ "2 2 2 3 4 3 2x 2x 2 2 2 3 4 3 3 3",
    /* 0F B0 */ "3 3 3 3 3 3 3 3 3x 2x 4x 3 3 3 3 3",
    /* 0F C0 */ "3 3 4 3 4 4x 4 3x 2 2 2 2 2 2 2 2",
    /* 0F D0 */ "3x 3 3 3 3 3 3x 3x 3 3 3 3 3 3 3 3",
    /* 0F E0 */ "3 3 3 3 3 3 3x 3 3 3 3 3 3 3 3 3",
    /* 0F F0 */ "3x 3 3 3 3 3 3 3x 3 3 3 3 3 3 3 2x",
};

void check_map(const char* const rows[16], bool two_byte) {
  for (int row = 0; row < 16; ++row) {
    std::istringstream cells(rows[row]);
    for (int column = 0; column < 16; ++column) {
      std::string cell;
      ASSERT_TRUE(cells >> cell) << "row " << row;
      if (cell == ".") continue;
      const auto c = static_cast<uint8_t>(16 * row + column);
      SCOPED_TRACE(testing::Message() << (two_byte ? "0F " : "") << std::hex << std::uppercase << int(c));
      Bytes code(24, 0);
      code[0] = two_byte ? 0x0F : c;
      code[1] = two_byte ? c : 0;
      x86_insn_s insn;
      EXPECT_EQ(x86_insn_decode(code.data(), code.size(), &insn), std::stoul(cell));
      EXPECT_EQ((insn.flags & InsnFlag::error) != 0, cell.back() == 'x') << flag_names(insn.flags);
    }
    std::string extra;
    EXPECT_FALSE(cells >> extra) << "row " << row;
  }
}

}  // namespace

TEST(DecodeMap, OneByteOpcodes) { check_map(one_byte_lengths, false); }

TEST(DecodeMap, TwoByteOpcodes) { check_map(two_byte_lengths, true); }

// -- Random byte strings next to a guard page ----------------------------------

namespace {

// The eleven legacy prefixes, listed here again so that consumed does not lean on the decoder's
// own idea of a prefix.
bool is_prefix(uint8_t b) {
  switch (b) {
    case 0xF2: case 0xF3: case 0xF0: case 0x66: case 0x67:
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
      return true;
    default:
      return false;
  }
}

// Bytes that the record says the instruction is made of, without the cut at 15.
uint32_t consumed(const uint8_t* code, const x86_insn_s& insn, uint32_t* after_modrm) {
  // Adds up the parts that the flags claim. For 66 9A that is one prefix, one opcode byte and two
  // 16-bit parts, 6 in all. Prefixes are counted up to 15 and the byte after them as the opcode,
  // so a run of 16 gives at least 16.
  uint32_t n = 0;
  while (n < 15 && is_prefix(code[n])) ++n;
  n += insn.opcode == 0x0F ? 2 : 1;
  *after_modrm = 0;
  // Remembers the offset just past ModRM; 0 means that there is no ModRM byte.
  if (insn.flags & InsnFlag::has_modrm) *after_modrm = ++n;
  const uint32_t f = insn.flags;
  n += (f & InsnFlag::has_sib) ? 1 : 0;
  n += (f & InsnFlag::disp8) ? 1 : (f & InsnFlag::disp16) ? 2 : (f & InsnFlag::disp32) ? 4 : 0;
  n += (f & InsnFlag::imm32) ? 4 : 0;
  n += (f & InsnFlag::imm16) ? 2 : 0;
  n += (f & InsnFlag::two_imm16) ? 2 : 0;
  n += (f & InsnFlag::imm8) ? 1 : 0;
  return n;
}

}  // namespace

TEST(Decode, RandomBytesStayInsideTheirInstruction) {
  PageEnd end;

  // Bytes drawn so that prefixes, 0F, ModRM forms and the x87 row come often.
  const uint8_t favourites[] = {0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x2E, 0x64, 0x0F, 0x0F, 0x0F,
                                0x04, 0x05, 0x44, 0x84, 0x24, 0x25, 0xC0, 0xD9, 0xDF, 0xF6, 0xF7,
                                0x8F, 0xFE, 0xFF, 0xC7, 0x9A, 0xE8, 0x80, 0xA1};
  const uint32_t known = 0x0003F9FF | 0x3F000000;
  test::Random random(12345);
  uint32_t errors = 0, too_long = 0;
  for (int round = 0; round < 200000; ++round) {
    uint8_t bytes[32];
    for (uint8_t& b : bytes)
      b = (random() % 3 == 0) ? favourites[random() % sizeof favourites] : static_cast<uint8_t>(random());
    // Every 16th string starts with a long run of prefixes.
    if (round % 16 == 0) {
      const uint32_t run = 10 + random() % 7;
      for (uint32_t i = 0; i < run; ++i) bytes[i] = favourites[random() % 7];
    }
    x86_insn_s roomy;
    const uint32_t length = x86_insn_decode(bytes, sizeof bytes, &roomy);
    uint32_t after_modrm = 0;
    const uint32_t own = consumed(bytes, roomy, &after_modrm);
    const uint32_t reach = std::max(own, after_modrm ? after_modrm + 1 : 0u);
    ASSERT_LE(reach, sizeof bytes);

    ASSERT_GE(length, 1u);
    ASSERT_LE(length, 15u);
    ASSERT_EQ(length, std::min(own, 15u));
    ASSERT_EQ(roomy.flags & ~known, 0u);
    const bool reason = roomy.flags & (InsnFlag::bad_opcode | InsnFlag::too_long | InsnFlag::bad_lock |
                                       InsnFlag::bad_operand | InsnFlag::truncated);
    ASSERT_EQ((roomy.flags & InsnFlag::error) != 0, reason);
    ASSERT_EQ((roomy.flags & InsnFlag::too_long) != 0, own > 15);
    errors += reason;
    too_long += own > 15;

    ASSERT_FALSE(roomy.flags & InsnFlag::truncated);

    // The same bytes ending right before the inaccessible page decode the
    // same with their own bytes as the bound, and are cut short with fewer.
    x86_insn_s tight;
    x86_insn_decode(end.lay(bytes, reach), reach, &tight);
    ASSERT_EQ(std::memcmp(&tight, &roomy, sizeof tight), 0) << "round " << round;
    const uint32_t fewer = random() % own;
    x86_insn_decode(end.lay(bytes, fewer), fewer, &tight);
    ASSERT_EQ(tight.flags & TRUNCATED, TRUNCATED) << "round " << round;
  }
  EXPECT_GT(errors, 1000u);
  EXPECT_GT(too_long, 10u);
}
