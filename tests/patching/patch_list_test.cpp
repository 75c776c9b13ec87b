// Patch lists on real pages whose protection is changed for real, and call
// redirection executed through the patched calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "patching/patch_list.h"

namespace {

constexpr uint32_t page = 4096;
// The two pages differ in protection, so a write that gives a range across both pages one single
// protection shows up in the checks at the end of each scenario.
constexpr DWORD page_a_protection = PAGE_READONLY;
constexpr DWORD page_b_protection = PAGE_EXECUTE_READ;

// Two committed pages with a known pattern (byte i of a page = i + 0x10 for
// page A, i + 0x80 for page B), not writable without a protection change.
class Pages {
 public:
  // One reservation makes the pages neighbours, which lets a range run from the end of A into B.
  // They are committed separately so that one can be taken away while the other stays.
  Pages() {
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    commit(0);
    commit(1);
  }
  // MEM_RELEASE needs a size of 0. It frees the whole reservation, whichever pages are still
  // committed.
  ~Pages() { VirtualFree(base_, 0, MEM_RELEASE); }
  uint8_t* at(int which, uint32_t offset) const { return base_ + which * page + offset; }
  // The cast keeps the low byte, so the pattern repeats every 256 bytes: offset page - 2 on A is
  // 0xFFE + 0x10 = 0x100E, stored as 0x0E.
  static uint8_t pattern(int which, uint32_t offset) { return static_cast<uint8_t>(offset + (which ? 0x80 : 0x10)); }
  // Also brings a page back after decommit. Decommitting loses the contents, so the page is filled
  // with the pattern again while writable, and any patch it held before is gone.
  void commit(int which) {
    uint8_t* p = at(which, 0);
    VirtualAlloc(p, page, MEM_COMMIT, PAGE_READWRITE);
    for (uint32_t i = 0; i < page; ++i) p[i] = pattern(which, i);
    DWORD old = 0;
    VirtualProtect(p, page, which ? page_b_protection : page_a_protection, &old);
  }
  void decommit(int which) { VirtualFree(at(which, 0), page, MEM_DECOMMIT); }
  // Changes bytes behind the list's back. Keep the range within one page: VirtualProtect reports
  // the old protection of the first page alone, and the second call would put that on both.
  void poke(int which, uint32_t offset, const std::vector<uint8_t>& bytes) {
    DWORD old = 0;
    VirtualProtect(at(which, offset), bytes.size(), PAGE_READWRITE, &old);
    std::memcpy(at(which, offset), bytes.data(), bytes.size());
    VirtualProtect(at(which, offset), bytes.size(), old, &old);
  }
  // A decommitted page has no protection to report, so a scenario that decommits a page must
  // recommit it before its last step.
  DWORD protection(int which) const {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(at(which, 0), &info, sizeof info);
    return info.Protect;
  }

 private:
  uint8_t* base_ = nullptr;
};

enum class Op { add, apply, restore, poke, decommit, recommit, expect, expect_pattern, count, applied, destroy };

// One action or check of a scenario. Which fields count depends on op; the helpers below fill in
// those it uses and leave the rest at their defaults.
struct Step {
  Op op;
  int page = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes = {};
  uint32_t n = 0;  // count, record index, or pattern length
};

Step add(int p, uint32_t off, std::vector<uint8_t> b) { return {Op::add, p, off, std::move(b)}; }
Step poke(int p, uint32_t off, std::vector<uint8_t> b) { return {Op::poke, p, off, std::move(b)}; }
Step expect(int p, uint32_t off, std::vector<uint8_t> b) { return {Op::expect, p, off, std::move(b)}; }
Step original(int p, uint32_t off, uint32_t len) { return {Op::expect_pattern, p, off, {}, len}; }
Step count(uint32_t n) { return {Op::count, 0, 0, {}, n}; }
// Packs two values into n: the record index in the upper bits and the expected flag in bit 0.
// applied(1, true) gives 3, which the test splits into 3 / 2 = 1 and 3 & 1 = 1.
Step applied(uint32_t index, bool yes) { return {Op::applied, 0, 0, {}, index * 2 + yes}; }
const Step apply{Op::apply}, restore{Op::restore}, destroy{Op::destroy};
Step decommit(int p) { return {Op::decommit, p}; }
Step recommit(int p) { return {Op::recommit, p}; }

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const int A = 0, B = 1;

// Old bytes are taken at add time, which decides what a restore leaves. Two overlapping records
// added before any apply both hold the pattern, so restoring brings it back. If the second is
// added after the first was applied, its old byte is 0x01: restoring writes 0x10, then 0x01, and
// 0x01 remains.
const Scenario scenarios[] = {
    {"restore writes back the bytes seen at add time",
     {add(A, 0, {0xAA, 0xBB}), poke(A, 0, {0x11, 0x22}), apply, expect(A, 0, {0xAA, 0xBB}), restore,
      original(A, 0, 2), count(0)}},
    {"a second apply writes nothing; after one more add only the new record",
     {add(A, 0, {0xAA}), apply, poke(A, 0, {0x55}), apply, expect(A, 0, {0x55}), add(A, 4, {0xCC}), apply,
      expect(A, 0, {0x55}), expect(A, 4, {0xCC})}},
    {"restore of records never applied writes nothing and empties the list",
     {add(A, 0, {0xAA}), add(A, 8, {0xBB}), poke(A, 0, {0x55}), restore, expect(A, 0, {0x55}),
      original(A, 8, 1), count(0)}},
    {"restore of an empty list, and restore twice, do nothing",
     {restore, count(0), add(A, 0, {0xAA}), apply, restore, original(A, 0, 1), poke(A, 0, {0x66}), restore,
      expect(A, 0, {0x66}), count(0)}},
    {"a restored list takes new records and applies them",
     {add(A, 0, {0xAA}), apply, restore, add(A, 2, {0xEE, 0xEF}), count(1), apply, original(A, 0, 1),
      expect(A, 2, {0xEE, 0xEF}), restore, original(A, 0, 4)}},
    {"records are written in the order added",
     {add(A, 0, {0x01, 0x01}), add(A, 1, {0x02}), apply, expect(A, 0, {0x01, 0x02}), restore, original(A, 0, 2)}},
    {"records are written back first added first, not in reverse",
     {add(A, 0, {0x01}), apply, add(A, 0, {0x02}), apply, expect(A, 0, {0x02}), restore, expect(A, 0, {0x01})}},
    {"a range on a reserved page stays pending and is retried",
     {add(B, 16, {0xAA}), add(A, 0, {0xBB}), decommit(B), apply, applied(0, false), applied(1, true),
      expect(A, 0, {0xBB}), recommit(B), original(B, 16, 1), apply, applied(0, true), expect(B, 16, {0xAA}),
      restore, original(B, 16, 1), original(A, 0, 1)}},
    {"a range that cannot be written back is forgotten with the rest",
     {add(A, 0, {0xAA}), add(B, 0, {0xBB}), add(A, 1, {0xCC}), apply, decommit(B), restore, count(0),
      original(A, 0, 2), recommit(B)}},
    {"destroying a list leaves its applied changes in place",
     {add(A, 0, {0xAA}), add(B, 0, {0xBB}), apply, destroy, expect(A, 0, {0xAA}), expect(B, 0, {0xBB})}},
    // Each page of a range gets its own protection back (checked after every scenario).
    {"a range across both pages is written and written back",
     {add(A, page - 2, {0x01, 0x02, 0x03, 0x04}), apply, applied(0, true), expect(A, page - 2, {0x01, 0x02}),
      expect(B, 0, {0x03, 0x04}), restore, original(A, page - 2, 2), original(B, 0, 2)}},
    {"a range whose second page cannot be changed is not written at all",
     {add(A, page - 2, {0x01, 0x02, 0x03, 0x04}), decommit(B), apply, applied(0, false), original(A, page - 2, 2),
      recommit(B), apply, applied(0, true), expect(A, page - 2, {0x01, 0x02}), expect(B, 0, {0x03, 0x04}), restore,
      original(A, page - 2, 2), original(B, 0, 2)}},
};

}  // namespace

TEST(PatchList, Scenarios) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Pages pages;
    // Held by pointer so that a destroy step can end the list while the pages live on to be
    // checked. After that step no further step may use the list.
    auto list = std::make_unique<THMemPatcher2::PatchList>();
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      const Step& s = scenario.steps[i];
      switch (s.op) {
        // The list reads the current bytes here, so the range must be committed at this point.
        // Scenarios therefore decommit a page after the add, not before.
        case Op::add: list->add(pages.at(s.page, s.offset), s.bytes.data(), s.bytes.size()); break;
        case Op::apply: list->apply_all(); break;
        case Op::restore: list->restore_all(); break;
        case Op::poke: pages.poke(s.page, s.offset, s.bytes); break;
        case Op::decommit: pages.decommit(s.page); break;
        case Op::recommit: pages.commit(s.page); break;
        case Op::destroy: list.reset(); break;
        case Op::count: EXPECT_EQ(list->patches.size(), s.n); break;
        case Op::applied:
          // An ASSERT leaves the test at once, so a missing record is not indexed on the next
          // line.
          ASSERT_LT(s.n / 2, list->patches.size());
          EXPECT_EQ(list->patches[s.n / 2]->applied, (s.n & 1) != 0);
          break;
        case Op::expect:
          EXPECT_EQ(std::vector<uint8_t>(pages.at(s.page, s.offset), pages.at(s.page, s.offset) + s.bytes.size()),
                    s.bytes);
          break;
        case Op::expect_pattern:
          // The pattern starts anew on each page, so a range checked here must stay on the page it
          // names. Scenarios that cross the boundary check A and B in separate steps.
          for (uint32_t k = 0; k < s.n; ++k) EXPECT_EQ(*pages.at(s.page, s.offset + k), Pages::pattern(s.page, s.offset + k));
          break;
      }
    }
    // Every write put the page's protection back.
    EXPECT_EQ(pages.protection(A), page_a_protection);
    EXPECT_EQ(pages.protection(B), page_b_protection);
  }
}

TEST(PatchList, RecordsKeepTheirFields) {
  Pages pages;
  THMemPatcher2::PatchList list;
  std::vector<uint8_t> bytes = {1, 2, 3};
  list.add(pages.at(A, 5), bytes.data(), 3);
  bytes.assign(3, 0);  // the caller's buffer may be reused at once
  ASSERT_EQ(list.patches.size(), 1u);
  // Refers to the record owned by the list, so it must not be used after restore_all below.
  const THMemPatcher2::Patch& p = *list.patches[0];
  EXPECT_EQ(p.address, pages.at(A, 5));
  EXPECT_EQ(p.size, 3u);
  EXPECT_EQ(p.new_bytes, (std::vector<uint8_t>{1, 2, 3}));
  // Pattern of page A at offsets 5 to 7: 0x10 + 5 = 0x15 and so on. They are already present
  // although nothing has been applied.
  EXPECT_EQ(p.old_bytes, (std::vector<uint8_t>{0x15, 0x16, 0x17}));
  EXPECT_FALSE(p.applied);
  EXPECT_FALSE(p.skip_restore);
  // A weak pointer does not keep the record alive, so its expiry shows that no owner is left after
  // the restore.
  std::weak_ptr<THMemPatcher2::Patch> watch = list.patches[0];
  list.apply_all();
  EXPECT_TRUE(list.patches[0]->applied);
  list.restore_all();
  EXPECT_TRUE(watch.expired());  // the list released its records
  EXPECT_EQ(list.patches.size(), 0u);
}

// -- redirect_call ------------------------------------------------------------------

namespace {

// The two routines return different values, so the result of running a call site tells which one
// it reached.
int routine_a() { return 0xA; }
int routine_b() { return 0xB; }

uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Executable memory where call sites are laid out and run.
struct CodePage {
  // Not writable between calls to lay, so applying a patch here has to change the protection
  // first. net_patches outlives this object, so a test must empty that list before the page is
  // freed.
  uint8_t* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READ));
  ~CodePage() { VirtualFree(base, 0, MEM_RELEASE); }
  void lay(uint32_t offset, const std::vector<uint8_t>& bytes) const {
    DWORD old = 0;
    VirtualProtect(base, 2 * page, PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(base + offset, bytes.data(), bytes.size());
    VirtualProtect(base, 2 * page, PAGE_EXECUTE_READ, &old);
  }
  // E8 rel32 to callee, then C3.
  void lay_call(uint32_t offset, uint32_t callee) const {
    // The displacement counts from the end of the five-byte call and wraps modulo 2^32. From site
    // 0x800 to callee 0x10 it is 0x10 - 0x805 = 0xFFFFF80B, stored low byte first.
    const uint32_t rel = callee - (addr(base + offset) + 5);
    lay(offset, {0xE8, uint8_t(rel), uint8_t(rel >> 8), uint8_t(rel >> 16), uint8_t(rel >> 24), 0xC3});
  }
  // The callee returns to the C3 after the call, which leaves eax alone, so its return value comes
  // through as the result.
  int run(uint32_t offset) const { return reinterpret_cast<int (*)()>(base + offset)(); }
  uint32_t rel_at(uint32_t offset) const {
    uint32_t rel;
    // Copied with memcpy because an operand inside an instruction need not be aligned.
    std::memcpy(&rel, base + offset, 4);
    return rel;
  }
};

}  // namespace

TEST(PatchRedirectCall, RelativeCallBothDirections) {
  CodePage code;
  // Callees inside the page, below and above each site, and far away.
  const uint32_t ret_a_stub = 0x10, ret_b_stub = 0x1F00;
  // Each stub is itself a call followed by a return, so running it gives its routine's value: 0xA
  // for the first and 0xB for the second.
  code.lay_call(ret_a_stub, addr(reinterpret_cast<void*>(routine_a)));
  code.lay_call(ret_b_stub, addr(reinterpret_cast<void*>(routine_b)));
  struct Row {
    uint32_t site, callee, replacement;
  };
  const Row rows[] = {
      {0x800, ret_a_stub, ret_b_stub},   // forward to a higher address, from a lower one
      {0x1800, ret_b_stub, ret_a_stub},  // callee below the site: negative displacement
      {0x40, ret_a_stub, ret_a_stub},    // same callee
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.site);
    code.lay_call(row.site, addr(code.base + row.callee));
    const int before = code.run(row.site);
    // The return value is the old callee, worked out from the displacement. The change itself is
    // only queued in net_patches, a list shared by these tests, so each row must leave it empty
    // for the size check below to hold.
    EXPECT_EQ(redirect_call(code.base + row.site, addr(code.base + row.replacement)), addr(code.base + row.callee));
    EXPECT_EQ(code.run(row.site), before);  // nothing written before apply
    ASSERT_EQ(net_patches.patches.size(), 1u);
    // The E8 opcode stays and the four bytes after it are replaced. In the first row the new
    // displacement is 0x1F00 - 0x805 = 0x16FB.
    EXPECT_EQ(net_patches.patches[0]->address, code.base + row.site + 1);
    net_patches.apply_all();
    EXPECT_EQ(code.rel_at(row.site + 1), addr(code.base + row.replacement) - addr(code.base + row.site + 5));
    EXPECT_EQ(code.run(row.site), code.run(row.replacement));
    net_patches.restore_all();
    EXPECT_EQ(code.run(row.site), before);
  }
  // The displacement is taken modulo 2^32 both ways.
  const uint32_t far_targets[] = {0x00001000, 0xFFFFF000};
  for (uint32_t distant : far_targets) {
    // These targets are never run: the records are not applied, and just their new bytes are
    // examined. The site still holds the E8 call that the first row laid and restored.
    redirect_call(code.base + 0x800, distant);
    uint32_t rel;
    // Both records stay queued until the loop ends, so the newest is taken from the back.
    std::memcpy(&rel, net_patches.patches.back()->new_bytes.data(), 4);
    EXPECT_EQ(rel + addr(code.base + 0x805), distant);
  }
  // Nothing was applied, so this writes no bytes. It empties the shared list for the next test.
  net_patches.restore_all();
}

TEST(PatchRedirectCall, CallThroughPointerCell) {
  CodePage code;
  static uint32_t cell_a, cell_b;
  cell_a = addr(reinterpret_cast<void*>(routine_a));
  cell_b = addr(reinterpret_cast<void*>(routine_b));
  const uint32_t cell = addr(&cell_a);
  // FF 15 [cell]: call through the cell; C3.
  code.lay(0x100, {0xFF, 0x15, uint8_t(cell), uint8_t(cell >> 8), uint8_t(cell >> 16), uint8_t(cell >> 24), 0xC3});
  EXPECT_EQ(code.run(0x100), 0xA);
  // For this form the replacement is the address of another cell, not of a routine, because the
  // instruction goes on reading its callee from memory.
  EXPECT_EQ(redirect_call(code.base + 0x100, addr(&cell_b)), cell_a);  // the routine, not the cell
  ASSERT_EQ(net_patches.patches.size(), 1u);
  // The opcode FF 15 takes two bytes, so the cell address starts at site + 2, not at site + 1 as
  // in a relative call.
  EXPECT_EQ(net_patches.patches[0]->address, code.base + 0x102);
  net_patches.apply_all();
  EXPECT_EQ(code.rel_at(0x102), addr(&cell_b));
  EXPECT_EQ(code.run(0x100), 0xB);
  net_patches.restore_all();
  EXPECT_EQ(code.run(0x100), 0xA);
}

TEST(PatchRedirectCall, OtherFormsAreLeftAlone) {
  CodePage code;
  // Near misses of the two accepted forms: a second byte 15 without FF before it, a jump through a
  // cell, an indexed call, a relative jump, and an E8 that is not the first byte.
  const std::vector<uint8_t> sites[] = {{0x90, 0x15, 0, 0, 0, 0}, {0xFF, 0x25, 0, 0, 0, 0},
                                        {0xFF, 0x14, 0x85, 0, 0, 0}, {0xE9, 0, 0, 0, 0}, {0x15, 0xE8, 0, 0}};
  for (const auto& site : sites) {
    code.lay(0x200, site);
    // 0 means that the form was not recognised, and no record is queued.
    EXPECT_EQ(redirect_call(code.base + 0x200, 0x12345678), 0u);
    EXPECT_EQ(net_patches.patches.size(), 0u);
  }
}
