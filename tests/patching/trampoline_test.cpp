// The trampoline builder on prologues laid out byte by byte (expected slot
// bytes and offset pairs), and trampolines of real functions executed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "patching/hook_internal.h"
#include "patching/trampoline.h"

namespace {

using Bytes = std::vector<uint8_t>;
// VirtualProtect works on whole 4096-byte pages on x86, so Area needs a full page for each of its
// two protections.
constexpr uint32_t page = 4096;

// The code under test is 32-bit x86, where a pointer fits in 32 bits and the cast drops nothing.
uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Words are split at white space and read in base 16; std::stoul throws on a word that does not
// start as a number, so a typing slip such as "G0" fails the test.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return out;
}

// Expected slot bytes: hex bytes, and "T+n" for the 4-byte displacement that
// leads to target + n (hex) from the end of those 4 bytes.
Bytes expected_slot(const std::string& text, uint32_t target, uint32_t slot) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word.rfind("T+", 0) == 0) {
      // A rel32 counts from the end of its own four bytes, and out.size() is the offset where they
      // start. For "E8 T+40" that offset is 1, so the value is target + 40h - (slot + 5). Unsigned
      // wrap-around gives the right bytes also when the slot lies above the target.
      const uint32_t rel = target + std::stoul(word.substr(2), nullptr, 16) - (slot + out.size() + 4);
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(rel >> (8 * k)));
    } else {
      out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return out;
}

// With not_executable the five bytes are still CC but lie in a page without execute rights, so a
// jump placed there could not run.
enum class Above { filler, no_filler, not_executable };

// When ok is false the test stops after the builder's refusal, so hot_patch, slot and pairs keep
// their defaults in those rows or are not compared.
struct BuildCase {
  const char* name;
  const char* code;       // at the target; CC follows
  Above above;            // the five bytes before the target
  bool ok;
  bool hot_patch = false;
  const char* slot = nullptr;  // expected slot bytes
  // Offset in the target, then offset in the trampoline. In "74 10 90 90 90" the two-byte jump
  // grows to six bytes, so target offset 2 becomes 6 and all later offsets shift by 4 as well. The
  // last pair, where there is a jump back, is that jump's own place.
  std::vector<std::pair<int, int>> pairs = {};
  uint32_t readable = 0;  // bytes that may be read from the target; 0: up to the page's end
};

// Four prefixes, three bytes of opcode and addressing, a 4-byte displacement and a 4-byte
// immediate: 15 bytes, the longest instruction x86 allows.
const char* const long15 = "3E 3E 3E 3E 81 84 24 00 00 00 00 01 00 00 00";  // a 15-byte add

// Rows that differ in one condition belong together. "33 C0 C3 8B FF" is three bytes of function
// with code behind it, too short for a five-byte jump: it passes as a hot patch when executable
// filler lies above and is refused otherwise. "33 C0 C3 CC CC" gains its five bytes from the
// filler after it and needs nothing above. "C3 8B FF" has not even the two bytes of a short jump,
// while "C3 CC 8B FF" has them thanks to one filler byte.
const BuildCase build_cases[] = {
    {"hot-patch prologue", "8B FF 55 8B EC 83 EC 10", Above::filler, true, false, "8B FF 55 8B EC E9 T+5",
     {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
    {"call at the entry", "E8 3B 00 00 00", Above::filler, true, false, "E8 T+40 E9 T+5", {{0, 0}, {5, 5}}},
    {"short conditional jump out", "74 10 90 90 90", Above::filler, true, false, "0F 84 T+12 90 90 90 E9 T+5",
     {{0, 0}, {2, 6}, {3, 7}, {4, 8}, {5, 9}}},
    {"near conditional jump", "0F 84 3A 00 00 00", Above::filler, true, false, "0F 84 T+40 E9 T+6",
     {{0, 0}, {6, 6}}},
    {"short jump inside", "EB 01 90 55 8B EC", Above::filler, true, false, "EB 01 90 55 8B EC E9 T+6",
     {{0, 0}, {2, 2}, {3, 3}, {4, 4}, {6, 6}}},
    {"return jumped over", "74 01 C3 C2 04 00", Above::filler, true, false, "74 01 C3 C2 04 00",
     {{0, 0}, {2, 2}, {3, 3}}},
    {"jump that would grow inside a jumped-over stretch", "74 02 74 10 90 90 90", Above::filler, false},
    {"loop to outside", "E2 10", Above::filler, false},
    {"jecxz to outside", "E3 10", Above::filler, false},
    {"jecxz inside", "E3 01 41 8D 41 05", Above::filler, true, false, "E3 01 41 8D 41 05 E9 T+6",
     {{0, 0}, {2, 2}, {3, 3}, {6, 6}}},
    {"whole function of five bytes", "55 8B EC 5D C3", Above::filler, true, false, "55 8B EC 5D C3",
     {{0, 0}, {1, 1}, {3, 3}, {4, 4}}},
    {"short function with filler after", "33 C0 C3 CC CC", Above::no_filler, true, false, "33 C0 C3",
     {{0, 0}, {2, 2}}},
    {"short function, filler above", "33 C0 C3 8B FF", Above::filler, true, true, "33 C0 C3", {{0, 0}, {2, 2}}},
    {"short function, no filler above", "33 C0 C3 8B FF", Above::no_filler, false},
    {"short function, filler above not executable", "33 C0 C3 8B FF", Above::not_executable, false},
    {"no room for the short jump", "C3 8B FF", Above::filler, false},
    {"return then one filler byte", "C3 CC 8B FF", Above::filler, true, true, "C3", {{0, 0}}},
    {"short jump out, code after", "EB 10 8B FF", Above::filler, true, true, "E9 T+12", {{0, 0}}},
    {"short jump out, filler after", "EB 10 CC CC CC", Above::no_filler, true, false, "E9 T+12", {{0, 0}}},
    {"invalid instruction after the copied bytes", "55 8B EC 53 56 0F 0B", Above::filler, false},
    {"invalid first instruction", "0F 0B", Above::filler, false},
    // A 16-bit displacement cannot be rebuilt as rel32.
    {"call with 66", "66 E8 F0 FF 90", Above::filler, false},
    {"jump with 66", "66 E9 F0 FF 90", Above::filler, false},
    {"conditional near jump with 66", "90 66 0F 84 10 00", Above::filler, false},
    {"short jump with 66", "66 EB 05 90 90", Above::filler, false},
    // Jumps back inside the first five bytes.
    {"spin in place", "8B FF EB FE 90", Above::filler, true, false, "8B FF EB FE 90 E9 T+5",
     {{0, 0}, {2, 2}, {4, 4}, {5, 5}}},
    {"jump back over unchanged copies", "90 90 EB FC CC", Above::filler, true, false, "90 90 EB FC CC E9 T+5",
     {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 5}}},
    {"jump back over a rebuilt jump", "74 20 EB FC 90", Above::filler, false},
    // The slot filled to its last byte.
    {"32 bytes exactly", nullptr, Above::filler, true, false, nullptr, {{0, 0}, {2, 6}, {4, 12}, {19, 27}}},
    // EXTRQ with its two immediates would be copied two bytes short.
    {"EXTRQ at the entry", "66 0F 78 C0 04 08 90", Above::filler, false},
    // Nothing from the end of what may be read on is looked at.
    {"the instruction after the copied ones cannot be read", "8B FF 55 8B EC", Above::filler, false,
     false, nullptr, {}, 5},
    {"the instruction after the copied ones just fits", "8B FF 55 8B EC 90", Above::filler, true, false,
     "8B FF 55 8B EC E9 T+5", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}, 6},
    {"a call cut short", "E8 3B 00 00 00", Above::filler, false, false, nullptr, {}, 4},
    {"filler after cannot be read, none above", "33 C0 C3 CC CC", Above::no_filler, false, false, nullptr,
     {}, 4},
    {"filler after read to its end", "33 C0 C3 CC CC", Above::no_filler, true, false, "33 C0 C3",
     {{0, 0}, {2, 2}}, 5},
    {"short function at the end, filler above", "33 C0 C3", Above::filler, true, true, "33 C0 C3",
     {{0, 0}, {2, 2}}, 3},
    {"one-byte function at the end", "C3", Above::filler, false, false, nullptr, {}, 1},
    {"nothing readable", "8B FF 55 8B EC", Above::filler, false, false, nullptr, {}, 0xFFFFFFFF},
};

// A test page pair: the first page readable and writable only, the second
// executable; targets sit at offset 64 of the second.
struct Area {
  // Both pages come from one allocation, so the bytes just below the second page are certain to
  // exist and to have the first page's protection.
  uint8_t* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  Area() {
    DWORD old;
    // VirtualProtect fails when given no place for the old protection, so it is passed although
    // nothing reads it.
    VirtualProtect(base + page, page, PAGE_EXECUTE_READWRITE, &old);
  }
  // MEM_RELEASE demands size 0 and frees both pages. The rows only build into a local slot and
  // never install a hook, so nothing refers to the area afterwards.
  ~Area() { VirtualFree(base, 0, MEM_RELEASE); }
};

}  // namespace

TEST(Trampoline, BuildCases) {
  for (const BuildCase& row : build_cases) {
    SCOPED_TRACE(row.name);
    Area area;
    uint8_t* target = area.base + page + (row.above == Above::not_executable ? 0 : 64);
    std::memset(area.base, 0xCC, 2 * page);
    const char* above = row.above == Above::no_filler ? "CC CC 00 CC CC" : "CC CC CC CC CC";
    const Bytes filler = hex(above);
    std::memcpy(target - 5, filler.data(), 5);
    std::string code = row.code ? row.code : std::string("74 10 74 10 ") + long15;
    const Bytes bytes = hex(code);
    std::memcpy(target, bytes.data(), bytes.size());

    // The builder gets copies and must not look at the function itself,
    // which holds an invalid instruction and no filler meanwhile, nor past
    // the copy's end, where an invalid instruction follows.
    const uint32_t copied = row.readable == 0            ? page - 64
                            : row.readable == 0xFFFFFFFF ? 0
                                                         : row.readable;
    Bytes code_copy(target, target + copied);
    code_copy.insert(code_copy.end(), {0x0F, 0x0B});
    const Bytes before_copy(target - 5, target);
    std::memset(target - 5, 0x55, 5);
    std::memcpy(target, "\x0F\x0B", 2);

    trampoline_slot_s slot;
    std::memset(&slot, 0xEE, sizeof slot);
    trampoline_build_s build;
    std::memset(&build, 0x77, sizeof build);
    build.target = target;
    build.detour = nullptr;
    build.trampoline = &slot;
    build.code = code_copy.data();
    build.code_size = copied;
    build.before = before_copy.data();
    ASSERT_EQ(hook_build_trampoline(&build), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(build.hot_patch, row.hot_patch ? 1u : 0u);
    std::string slot_text = row.slot ? row.slot : std::string("0F 84 T+12 0F 84 T+14 ") + long15 + " E9 T+13";
    const Bytes want = expected_slot(slot_text, addr(target), addr(&slot));
    EXPECT_EQ(Bytes(slot.code, slot.code + want.size()), want);
    if (want.size() < sizeof slot) {
      EXPECT_EQ(slot.code[want.size()], 0xEE);  // nothing written past the trampoline
    }
    std::vector<std::pair<int, int>> pairs;
    for (uint32_t i = 0; i < build.boundary_count && i < trampoline_max_pairs; ++i)
      pairs.emplace_back(build.target_offsets[i], build.trampoline_offsets[i]);
    EXPECT_EQ(pairs, row.pairs);
  }
}

// Filler is a run of one value, CC, 90 or 00; mixing two of them disqualifies it. Bytes past count
// have no say, as "CC C3" with count 1 shows. With count 0 the first byte still decides, C3 giving
// false and 00 true, so the pointer must be readable even then.
TEST(Trampoline, FillerRuns) {
  const struct {
    const char* bytes;
    uint32_t count;
    bool filler;
  } rows[] = {{"CC CC CC CC CC", 5, true}, {"90 90", 2, true}, {"00 00 00", 3, true}, {"CC 90", 2, false},
              {"C3", 0, false}, {"CC C3", 1, true}, {"8B FF", 1, false}, {"90 90 90 90 CC", 5, false},
              {"00", 0, true}};
  for (const auto& row : rows) {
    const Bytes b = hex(row.bytes);
    EXPECT_EQ(hook_is_filler(b.data(), row.count), row.filler) << row.bytes << " / " << row.count;
  }
}

// -- Trampolines of real functions ----------------------------------------------------------
// Each function takes x in ECX (and on the stack for the stdcall one); they
// are laid out by the assembler in one block that the tests copy whole into
// fresh executable memory, so that calls between them stay right.

extern "C" {
// Declared as arrays, the names stand for the addresses of the labels. 32-bit Windows puts an
// underscore before C names, hence _tf_call and the like in the assembly.
extern const uint8_t tf_block_start[], tf_block_end[];
extern const uint8_t tf_call[], tf_jcc8[], tf_jcc32[], tf_short_inside[], tf_jecxz[], tf_ret_inside[],
    tf_stdcall[], tf_short_normal[], tf_hot[], tf_hot_jmp[], tf_jmp_normal[];
// Loads ECX and EAX, pushes arg and calls fn. It restores ESP from EBP afterwards, so it serves
// functions that pop their argument, like tf_stdcall with ret 4, and those that do not; fn must
// preserve EBP.
int tf_invoke(const void* fn, int ecx, int eax, int arg);
extern const uint8_t tf_detour[];
volatile uint32_t tf_detour_calls;
// tf_detour jumps through this pointer rather than calling, so ECX, EAX and the stack reach the
// trampoline as the caller left them and the function returns straight to tf_invoke.
const void* tf_detour_next;
}

// Instructions whose encoding matters are given as .byte, since the assembler would pick the short
// form of the jump in _tf_jcc32. The CC padding serves as filler: _tf_hot is 10 bytes long, which
// leaves 6 above _tf_hot_jmp, enough for a five-byte jump. The closing .att_syntax gives the
// compiler back the syntax it expects for its own output.
asm(R"(
  .intel_syntax noprefix
  .text
  .balign 16
_tf_block_start:
tf_add7:
  lea eax, [ecx+7]
  ret
  .balign 16, 0xCC
_tf_call:
  call tf_add7
  add eax, 1
  ret
  .balign 16, 0xCC
_tf_jcc8:
  test ecx, ecx
  jz 1f
  lea eax, [ecx+1]
  ret
1:
  mov eax, 42
  ret
  .balign 16, 0xCC
_tf_jcc32:
  test ecx, ecx
  .byte 0x0F, 0x85
  .long 2f - . - 4
  lea eax, [ecx+2]
  ret
2:
  lea eax, [ecx+3]
  ret
  .balign 16, 0xCC
_tf_short_inside:
  .byte 0xEB, 0x01, 0xCC
  lea eax, [ecx+4]
  ret
  .balign 16, 0xCC
_tf_jecxz:
  jecxz 3f
  inc ecx
3:
  lea eax, [ecx+5]
  ret
  .balign 16, 0xCC
_tf_ret_inside:
  jecxz 4f
  ret
4:
  lea eax, [ecx+6]
  ret
  .balign 16, 0xCC
_tf_stdcall:
  .byte 0x8B, 0xFF, 0x55, 0x8B, 0xEC
  mov eax, [ebp+8]
  lea eax, [eax+7]
  pop ebp
  ret 4
  .balign 16, 0xCC
_tf_short_normal:
  lea eax, [ecx+9]
  ret
  .balign 16, 0xCC
_tf_hot:
  lea eax, [ecx+10]
  ret
  .byte 0x8B, 0xFF
  lea eax, [ecx+11]
  ret
  .balign 16, 0xCC
_tf_hot_jmp:
  .byte 0xEB, 5f - . - 1
  .byte 0x8B, 0xFF
  int3
5:
  lea eax, [ecx+12]
  ret
  .balign 16, 0xCC
_tf_jmp_normal:
  .byte 0xEB, 6f - . - 1
  .byte 0xCC, 0xCC, 0xCC
6:
  lea eax, [ecx+13]
  ret
  .balign 16, 0xCC
_tf_block_end:

_tf_invoke:
  push ebp
  mov ebp, esp
  mov ecx, [ebp+12]
  mov eax, [ebp+16]
  push dword ptr [ebp+20]
  call dword ptr [ebp+8]
  mov esp, ebp
  pop ebp
  ret

_tf_detour:
  lock inc dword ptr [_tf_detour_calls]
  jmp dword ptr [_tf_detour_next]
  .att_syntax
)");

namespace {

struct RunCase {
  const char* name;
  const uint8_t* fn;
  // Compared before anything is hooked, so that a different choice of encoding by the assembler
  // shows up here and not as a puzzling hook failure.
  const char* entry;  // the bytes the assembler laid at the entry
  bool hot_patch;
};

const RunCase run_cases[] = {
    {"call", tf_call, "E8", false},
    {"conditional rel8 out", tf_jcc8, "85 C9 74 04", false},
    {"conditional rel32 out", tf_jcc32, "85 C9 0F 85", false},
    {"short jump inside", tf_short_inside, "EB 01 CC", false},
    {"jecxz inside", tf_jecxz, "E3 01 41", false},
    {"return inside", tf_ret_inside, "E3 01 C3", false},
    {"hot-patch prologue, ret 4", tf_stdcall, "8B FF 55 8B EC", false},
    {"whole function, filler after", tf_short_normal, "8D 41 09 C3 CC", false},
    {"whole function, code after", tf_hot, "8D 41 0A C3 8B FF", true},
    {"short jump out, code after", tf_hot_jmp, "EB 03 8B FF", true},
    {"short jump out, filler after", tf_jmp_normal, "EB 03 CC CC CC", false},
};

}  // namespace

TEST(Trampoline, RealFunctionsRunTheSameThroughTheirTrampolines) {
  hook_init();
  const size_t block_size = tf_block_end - tf_block_start;
  const int inputs[] = {0, 1, 7, -5, 1000};
  // Some paths return EAX untouched: tf_ret_inside with x = 1 hits its ret at once and yields
  // 5A5Ah, while x = 0 yields 6. A trampoline that spoils EAX would be noticed.
  const int preset_eax = 0x5A5A;
  for (const RunCase& row : run_cases) {
    SCOPED_TRACE(row.name);
    const Bytes entry = hex(row.entry);
    ASSERT_EQ(Bytes(row.fn, row.fn + entry.size()), entry);
    // Each row hooks its own copy, so hooks left from earlier rows never touch the code under
    // test.
    auto* copy = static_cast<uint8_t*>(VirtualAlloc(nullptr, block_size + 64, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    std::memcpy(copy, tf_block_start, block_size);
    DWORD old;
    // Without write access, as loaded code normally is, so the engine has to arrange for writing
    // itself.
    VirtualProtect(copy, block_size, PAGE_EXECUTE_READ, &old);
    void* target = copy + (row.fn - tf_block_start);

    // Must be gathered before the hook goes in; these results are the reference for both paths
    // below.
    std::vector<int> before;
    for (int x : inputs) before.push_back(tf_invoke(target, x, preset_eax, x));

    void* trampoline = nullptr;
    ASSERT_EQ(hook_create(target, const_cast<uint8_t*>(tf_detour), &trampoline), HookStatus::ok);
    ASSERT_EQ(hook_enable(target), HookStatus::ok);
    const hook_entry_s& e = hook_table.entries[hook_find(target)];
    EXPECT_EQ((e.flags & HookFlag::hot_patch) != 0, row.hot_patch);
    // Has to be set before the hooked target is first called, or the detour would jump to null or
    // to the previous row's trampoline.
    tf_detour_next = trampoline;
    tf_detour_calls = 0;
    for (size_t i = 0; i < std::size(inputs); ++i) {
      SCOPED_TRACE(inputs[i]);
      // Calling the trampoline directly bypasses the detour; the next call goes from target to
      // detour to trampoline. Only the latter counts, hence one detour call for each input at the
      // end.
      EXPECT_EQ(tf_invoke(trampoline, inputs[i], preset_eax, inputs[i]), before[i]);
      EXPECT_EQ(tf_invoke(target, inputs[i], preset_eax, inputs[i]), before[i]);
    }
    EXPECT_EQ(tf_detour_calls, std::size(inputs));
    // The hook stays for the process's life: the copy is left in place.
  }
}
