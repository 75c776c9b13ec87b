// The length decoder: edge cases as golden rows, the packed table against
// its property lists entry by entry, the bound of what may be read, and
// random byte strings read next to an inaccessible page.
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
    const int count = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
    const auto value = static_cast<uint8_t>(std::stoul(word.substr(0, star), nullptr, 16));
    out.insert(out.end(), count, value);
  }
  return out;
}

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
constexpr uint32_t BAD_OPCODE = InsnFlag::error | InsnFlag::bad_opcode;
constexpr uint32_t BAD_LOCK = InsnFlag::error | InsnFlag::bad_lock;
constexpr uint32_t BAD_OPERAND = InsnFlag::error | InsnFlag::bad_operand;
constexpr uint32_t TOO_LONG = InsnFlag::error | InsnFlag::too_long;
constexpr uint32_t TRUNCATED = InsnFlag::error | InsnFlag::truncated;
constexpr int64_t any = -1;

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
};

}  // namespace

TEST(Decode, EdgeCases) {
  for (const DecodeCase& row : decode_cases) {
    SCOPED_TRACE(row.bytes);
    Bytes code = hex(row.bytes);
    code.resize(40, 0);
    x86_insn_s insn;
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
  static constexpr uint32_t page = 4096;
  PageEnd() {
    area_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(area_, page, MEM_COMMIT, PAGE_READWRITE);
  }
  ~PageEnd() { VirtualFree(area_, 0, MEM_RELEASE); }
  // The bytes laid so that the last one is the page's last byte.
  const uint8_t* lay(const uint8_t* bytes, uint32_t count) const {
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
    const uint32_t own = (row.flags & InsnFlag::too_long) ? 16 : row.length;
    code.resize(40, 0);
    x86_insn_s roomy, tight, cut;
    x86_insn_decode(code.data(), code.size(), &roomy);
    EXPECT_EQ(x86_insn_decode(end.lay(code.data(), own), own, &tight), row.length);
    EXPECT_EQ(std::memcmp(&tight, &roomy, sizeof tight), 0);
    x86_insn_decode(end.lay(code.data(), own - 1), own - 1, &cut);
    EXPECT_EQ(cut.flags & TRUNCATED, TRUNCATED);
  }
  // Nothing readable at all.
  x86_insn_s none;
  const uint8_t nop = 0x90;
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
  EXPECT_EQ(insn.second_opcode, 0);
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
                          "FF 24 85 10 DB 41 00", "FF 15 C4 F6 81 00", "A1 4C 60 85 00", "C2 04 00",
                          "C3"};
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

// -- The packed table against the property lists, entry by entry -------------

namespace {

std::vector<int> codes(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item.erase(0, item.find_first_not_of(' '));
    if (item.empty()) continue;
    const auto dash = item.find('-');
    const int lo = std::stoi(item.substr(0, dash), nullptr, 16);
    const int hi = dash == std::string::npos ? lo : std::stoi(item.substr(dash + 1), nullptr, 16);
    for (int c = lo; c <= hi; ++c) out.push_back(c);
  }
  return out;
}

// A mask over ModRM values 0..7: bit 7 for 0 down to bit 0 for 7.
uint8_t values(const std::string& text) {
  uint8_t mask = 0;
  for (int v : codes(text)) mask |= 0x80 >> v;
  return mask;
}

namespace P = OpcodeProp;
namespace C = PrefixClass;

struct Group {
  const char* opcodes;
  uint8_t member;
  const char* invalid_regs;
};

struct Expected {
  uint8_t prop[256];
  const Group* group[256];
};

Expected one_byte_map() {
  Expected e{};
  const std::pair<uint8_t, const char*> lists[] = {
      {P::has_modrm, "00-03, 08-0B, 10-13, 18-1B, 20-23, 28-2B, 30-33, 38-3B, 62, 63, 84-8E, C4, C5,"
                     "D0-D3, D8-DF, F6, F7"},
      {P::has_modrm | P::imm8, "6B, 80, 82, 83, C0, C1"},
      {P::has_modrm | P::operand_size_imm, "69, 81"},
      {P::imm8, "04, 0C, 14, 1C, 24, 2C, 34, 3C, 6A, A8, B0-B7, CD, D4, D5, E4-E7"},
      {P::operand_size_imm, "05, 0D, 15, 1D, 25, 2D, 35, 3D, 68, A0-A3, A9, B8-BF"},
      {P::imm16, "C2, CA"},
      {P::imm16 | P::imm8, "C8"},
      {P::imm16 | P::operand_size_imm, "9A, EA"},
      {P::rel8, "70-7F, E0-E3, EB"},
      {P::rel32 | P::operand_size_imm, "E8, E9"},
  };
  static const Group groups[] = {{"8F", P::has_modrm, "1-7"},
                                 {"C6", P::has_modrm | P::imm8, "1-7"},
                                 {"C7", P::has_modrm | P::operand_size_imm, "1-7"},
                                 {"FE", P::has_modrm, "2-7"},
                                 {"FF", P::has_modrm, "7"}};
  for (const auto& [prop, list] : lists)
    for (int c : codes(list)) e.prop[c] = prop;
  for (const Group& g : groups)
    for (int c : codes(g.opcodes)) e.group[c] = &g;
  return e;
}

Expected two_byte_map() {
  Expected e{};
  for (auto& p : e.prop) p = P::has_modrm;
  const std::pair<uint8_t, const char*> lists[] = {
      {P::invalid, "04, 0A-0C, 24-27, 36-3F, 7A, 7B, A6, A7, B9, FF"},
      {0, "05-09, 0E, 30-35, 77, A0-A2, A8-AA, C8-CF"},  // 78, 79, B8 take a ModRM byte
      {P::has_modrm | P::imm8, "0F, 70, A4, AC, C2, C4-C6"},
      {P::rel32 | P::operand_size_imm, "80-8F"},
  };
  static const Group groups[] = {{"00", P::has_modrm, "6, 7"},
                                 {"01", P::has_modrm, "5"},
                                 {"71, 72", P::has_modrm | P::imm8, "0, 1, 3, 5, 7"},
                                 {"73", P::has_modrm | P::imm8, "0, 1, 4, 5"},
                                 {"BA", P::has_modrm | P::imm8, "0-3"},
                                 {"C7", P::has_modrm, "0, 2-5"}};
  for (const auto& [prop, list] : lists)
    for (int c : codes(list)) e.prop[c] = prop;
  for (const Group& g : groups)
    for (int c : codes(g.opcodes)) e.group[c] = &g;
  return e;
}

void check_map(bool two_byte, const Expected& e) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(testing::Message() << (two_byte ? "0F " : "") << std::hex << c);
    const uint8_t stored = x86_lookup::property(two_byte, static_cast<uint8_t>(c));
    if (e.group[c]) {
      ASSERT_TRUE(stored & P::group);
      ASSERT_NE(stored, P::invalid);
      uint8_t member = 0, invalid = 0;
      x86_lookup::group(two_byte, stored, &member, &invalid);
      EXPECT_EQ(member, e.group[c]->member);
      EXPECT_EQ(invalid, values(e.group[c]->invalid_regs));
    } else {
      EXPECT_EQ(stored, e.prop[c]);
    }
  }
}

}  // namespace

TEST(DecodeTable, OneByteMap) { check_map(false, one_byte_map()); }

TEST(DecodeTable, TwoByteMap) { check_map(true, two_byte_map()); }

TEST(DecodeTable, TwoBytePrefixInvalidity) {
  uint8_t expected[256] = {};
  const std::pair<uint8_t, const char*> lists[] = {
      {C::f2 | C::f3, "13-15, 17, 28, 29, 2B, 2E, 2F, 50, 54-57, 68-6B, 6E, 71-76, C4-C6, D1-D5, D7,"
                      "E0-E5, E7, F1-F7"},
      {C::f2, "16, 5B, 6F, 7E, 7F"},
      {C::f3, "BA-BF"},
      {C::f2 | C::operand_size, "52, 53, 78"},
      {C::none | C::f2 | C::f3, "6C, 6D"},
      {C::f2 | C::f3 | C::operand_size, "77, C3"},
      {C::none | C::f3, "7C, 7D, D0"},
      {C::none, "D6, E6"},
      {C::none | C::f3 | C::operand_size, "F0"},
      {C::none | C::f2, "B8"},
  };
  for (const auto& [mask, list] : lists)
    for (int c : codes(list)) expected[c] = mask;
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(x86_lookup::prefix_invalid(static_cast<uint8_t>(c)), expected[c]) << std::hex << c;
}

TEST(DecodeTable, X87Forms) {
  const std::pair<int, const char*> memory[] = {{0xD9, "1"}, {0xDB, "4, 6"}, {0xDD, "5"}};
  struct Reg { int opcode, reg; const char* rm; };
  const Reg registers[] = {{0xD9, 2, "1-7"}, {0xD9, 4, "2, 3, 6, 7"}, {0xD9, 5, "7"}, {0xDA, 4, "0-7"},
                           {0xDA, 6, "0-7"}, {0xDA, 7, "0-7"}, {0xDA, 5, "0, 2-7"}, {0xDB, 4, "5-7"},
                           {0xDB, 7, "0-7"}, {0xDD, 6, "0-7"}, {0xDD, 7, "0-7"}, {0xDE, 3, "0, 2-7"},
                           {0xDF, 4, "1-7"}, {0xDF, 7, "0-7"}};
  for (int op = 0xD8; op <= 0xDF; ++op) {
    for (int reg = 0; reg < 8; ++reg) {
      uint8_t mem_mask = 0, reg_mask = 0;
      for (const auto& [o, list] : memory)
        if (o == op) mem_mask = values(list);
      for (const Reg& r : registers)
        if (r.opcode == op && r.reg == reg) reg_mask = values(r.rm);
      for (int rm = 0; rm < 8; ++rm) {
        SCOPED_TRACE(testing::Message() << std::hex << op << " reg " << reg << " rm " << rm);
        EXPECT_EQ(x86_lookup::x87_invalid(op, 0, reg, rm), ((mem_mask << reg) & 0x80) != 0);
        EXPECT_EQ(x86_lookup::x87_invalid(op, 3, reg, rm), ((reg_mask << rm) & 0x80) != 0);
      }
    }
  }
}

TEST(DecodeTable, LockAllowed) {
  // Regs for which lock is allowed; one-byte keys are opcodes with bit 0 cleared.
  const std::pair<int, const char*> one[] = {{0x00, "0-7"}, {0x08, "0-7"}, {0x10, "0-7"}, {0x18, "0-7"},
                                             {0x20, "0-7"}, {0x28, "0-7"}, {0x30, "0-7"}, {0x86, "0-7"},
                                             {0x80, "0-6"}, {0x82, "0-6"}, {0xF6, "2, 3"}, {0xFE, "0, 1"}};
  const std::pair<int, const char*> two[] = {{0xAB, "0-7"}, {0xB0, "0-7"}, {0xB1, "0-7"},
                                             {0xB3, "0-7"}, {0xBB, "0-7"}, {0xC0, "0-7"},
                                             {0xC1, "0-7"}, {0xBA, "5-7"}, {0xC7, "1"}};
  for (int two_byte = 0; two_byte < 2; ++two_byte) {
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << two_byte << " " << std::hex << c);
      const int key = two_byte ? c : (c & 0xFE);
      const char* allowed = nullptr;
      const std::vector<std::pair<int, const char*>> list =
          two_byte ? std::vector<std::pair<int, const char*>>(std::begin(two), std::end(two))
                   : std::vector<std::pair<int, const char*>>(std::begin(one), std::end(one));
      for (const auto& [op, regs] : list) {
        if (op == key) allowed = regs;
      }
      uint8_t mask = 0;
      const bool found = x86_lookup::lock_entry(two_byte, static_cast<uint8_t>(c), &mask);
      ASSERT_EQ(found, allowed != nullptr);
      if (found) {
        EXPECT_EQ(mask, static_cast<uint8_t>(~values(allowed)));
      }
    }
  }
}

TEST(DecodeTable, MemoryOnly) {
  struct Row { int opcode; uint8_t prefixes; uint8_t allowed_regs; };
  const uint8_t always = 0xFF;
  const Row one[] = {{0x62, always, 0}, {0x8D, always, 0}, {0xC4, always, 0}, {0xC5, always, 0},
                     {0xFF, always, static_cast<uint8_t>(~values("3, 5"))}};
  const Row two[] = {{0x01, always, static_cast<uint8_t>(~values("0-3, 7"))},
                     {0x12, C::operand_size, 0}, {0x16, C::operand_size, 0},
                     {0x13, C::none | C::operand_size, 0}, {0x17, C::none | C::operand_size, 0},
                     {0x2B, C::none | C::operand_size, 0},
                     {0xAE, always, static_cast<uint8_t>(~values("0-4"))},
                     {0xB2, always, 0}, {0xB4, always, 0}, {0xB5, always, 0}, {0xC3, C::none, 0},
                     {0xC7, always, static_cast<uint8_t>(~values("1"))}, {0xE7, C::operand_size, 0},
                     {0xF0, C::f2, 0}};
  for (int two_byte = 0; two_byte < 2; ++two_byte) {
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << two_byte << " " << std::hex << c);
      const Row* row = nullptr;
      const std::vector<Row> list = two_byte ? std::vector<Row>(std::begin(two), std::end(two))
                                             : std::vector<Row>(std::begin(one), std::end(one));
      for (const Row& r : list) {
        if (r.opcode == c) row = &r;
      }
      uint8_t prefixes = 0, allowed = 0;
      const bool found = x86_lookup::memory_only_entry(two_byte, static_cast<uint8_t>(c), &prefixes, &allowed);
      ASSERT_EQ(found, row != nullptr);
      if (found) {
        EXPECT_EQ(prefixes, row->prefixes);
        EXPECT_EQ(allowed, row->allowed_regs);
      }
    }
  }
}

// -- Random byte strings next to a guard page ----------------------------------

namespace {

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
  uint32_t n = 0;
  while (n < 15 && is_prefix(code[n])) ++n;
  n += insn.opcode == 0x0F ? 2 : 1;
  *after_modrm = 0;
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
