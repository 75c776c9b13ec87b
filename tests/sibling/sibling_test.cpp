// The one-instruction change in the sibling module at start-up on the
// device: the first of three known places that holds the expected bytes is
// changed, nothing else is read or written, also with a smaller image.
#include <windows.h>

#include <cstring>

#include <ostream>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/score_screen.h"

namespace {

constexpr uint32_t first = 0x2036F, second = 0x1FB9F, third = 0x20BFF;
const uint8_t expected[4] = {0xC6, 0x41, 0x02, 0x00};
const uint8_t changed[4] = {0x90, 0x90, 0x90, 0x90};
const uint8_t other[4] = {0xC6, 0x41, 0x02, 0x01};  // the same store of another byte
const char found_line[] = "Ostrivel is found\n";

struct placed_s {
  uint32_t offset;
  const uint8_t* bytes;
};

// Loads a copy of a sibling DLL from a folder of its own and lays out its
// area: zeros, then the given bytes at their offsets from the image base;
// then the area is made read-only and executable, like code.
HMODULE load_sibling(const char* built, const std::vector<placed_s>& layout) {
  std::wstring path = test::fresh_dir("sibling") + L"\\Ostrivel.dll";
  test::copy_file(test::win_path(built), path);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return nullptr;
  auto* area = reinterpret_cast<uint8_t*>(GetProcAddress(module, "sibling_area"));
  auto size = *reinterpret_cast<const uint32_t*>(GetProcAddress(module, "sibling_area_size"));
  auto* base = reinterpret_cast<uint8_t*>(module);
  std::memset(area, 0, size);
  for (const auto& place : layout) {
    uint8_t* at = base + place.offset;
    EXPECT_TRUE(at >= area && at + 4 <= area + size) << "offset outside the sibling's area";
    std::memcpy(at, place.bytes, 4);
  }
  DWORD old = 0;
  VirtualProtect(area, size, PAGE_EXECUTE_READ, &old);
  return module;
}

bool holds(HMODULE module, uint32_t offset, const uint8_t* bytes) {
  return std::memcmp(reinterpret_cast<uint8_t*>(module) + offset, bytes, 4) == 0;
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// Starts the module and brings the overlay up with one battle frame.
std::string bring_up() {
  screen::Session session("sibling-module", "");
  EXPECT_TRUE(session.ok());
  test::StdoutCapture out;
  session.frames(2);
  return out.text();
}

struct variant_s {
  const char* name;
  std::vector<placed_s> layout;
  // What each place holds afterwards.
  const uint8_t* after_first;
  const uint8_t* after_second;
  const uint8_t* after_third;
  int lines;
};
std::ostream& operator<<(std::ostream& os, const variant_s& c) { return os << c.name; }


class SiblingVariant : public testing::TestWithParam<variant_s> {};

TEST_P(SiblingVariant, ChangesTheFirstPlaceThatHoldsTheInstruction) {
  host_image_init();
  const variant_s& v = GetParam();
  HMODULE sibling = load_sibling(SIBLING_LARGE, v.layout);
  ASSERT_NE(sibling, nullptr);
  std::string out = bring_up();
  EXPECT_TRUE(holds(sibling, first, v.after_first));
  EXPECT_TRUE(holds(sibling, second, v.after_second));
  EXPECT_TRUE(holds(sibling, third, v.after_third));
  EXPECT_EQ(count_lines(out, found_line), v.lines) << out;
}

const uint8_t zeros[4] = {};

INSTANTIATE_TEST_SUITE_P(
    Layouts, SiblingVariant,
    testing::Values(
        variant_s{"SecondOnly", {{first, other}, {second, expected}, {third, other}}, other, changed, other, 1},
        variant_s{"FirstAndThird", {{first, expected}, {third, expected}}, changed, zeros, expected, 1},
        variant_s{"AllThree", {{first, expected}, {second, expected}, {third, expected}}, changed, expected, expected, 1},
        variant_s{"ThirdOnly", {{third, expected}}, zeros, zeros, changed, 1},
        variant_s{"AlreadyChanged", {{first, changed}, {second, other}}, changed, other, zeros, 0},
        variant_s{"NoneHolds", {{first, other}, {second, other}, {third, other}}, other, other, other, 0}),
    [](const testing::TestParamInfo<variant_s>& info) { return std::string(info.param.name); });

// A module of the same name whose image ends before the known places: the
// memory behind it is neither read nor written, even when it holds the
// expected bytes at those offsets.
TEST(Sibling, SmallImageIsLeftAloneAndNothingBehindItIsTouched) {
  host_image_init();
  HMODULE sibling = load_sibling(SIBLING_SMALL, {});
  ASSERT_NE(sibling, nullptr);
  auto* base = reinterpret_cast<uint8_t*>(sibling);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  ASSERT_LT(nt->OptionalHeader.SizeOfImage, second);

  // Memory of the test's own right behind the image, where the places would be.
  uint8_t* behind = static_cast<uint8_t*>(
      VirtualAlloc(base + 0x10000, 0x20000, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
  if (behind) {
    for (uint32_t offset : {first, second, third}) std::memcpy(base + offset, expected, 4);
  }
  std::string out = bring_up();
  EXPECT_EQ(count_lines(out, found_line), 0) << out;
  if (behind) {
    for (uint32_t offset : {first, second, third}) EXPECT_TRUE(holds(sibling, offset, expected));
  } else {
    std::printf("note: the memory behind the small image was taken; only the absence of a change is checked\n");
  }
}

TEST(Sibling, WithoutTheSiblingNothingIsWritten) {
  host_image_init();
  std::string out = bring_up();
  EXPECT_EQ(count_lines(out, found_line), 0) << out;
  EXPECT_EQ(GetModuleHandleA("Ostrivel.dll"), nullptr);
}

}  // namespace
