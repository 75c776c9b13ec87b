// The settings store and the option records, built into the test program: the
// reading rules, the file as saves write it, and saves that cannot reach the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "keeper/marvane.h"
#include "tests/keeper/keeper_support.h"
#include "tests/support/import_swap.h"
#include "tests/support/random.h"
#include "tests/support/support.h"

using keeper_test::IniFile;

namespace {

// The text goes in exactly as given, with no quoting or trimming, so trailing blanks and bytes
// that are no UTF-8 reach the reader unchanged.
std::string line(const std::string& section, const std::string& key, const std::string& text) {
  return "[" + section + "]\r\n" + key + " = " + text + "\r\n";
}

}  // namespace

// The other options stay out of the file: a save writes its own key only, not the defaults of the
// rest, and no blank line comes before the first section.
TEST(IniStore, OneFloatOnAnEmptyStoreGivesTwoLines) {
  IniFile file("two-lines", "");
  Marvane keeper(file.path);
  // Setting the value changes memory only; the store and the file follow when save() runs.
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\n");
}

// Each row is one hand-written value; the option reads it as the rule says.
TEST(OptionReading, TextsReadAsTheRulesSay) {
  // A colour is one signed 32-bit number with red in the lowest byte and alpha in the highest. The
  // expected arrays use the factor 0.003921569f so that they round as the reader does. For example
  // 0x7F0000FF has red 0xFF and alpha 0x7F, which gives half_red: {1, 0, 0, 127 * 0.003921569f}.
  const float white[4] = {1, 1, 1, 1};
  // This is 0x7FFFFFFF, the largest signed value: three bytes of 0xFF and an alpha byte of 127.
  // Larger numbers are held to it, so 4294967295 reads as this and not as white.
  const float max_positive[4] = {1, 1, 1, 127 * 0.003921569f};
  // This is 0x80000000, the smallest signed value: only the top bit is set, so the alpha byte is
  // 128 and the other bytes are 0.
  const float min_negative[4] = {0, 0, 0, 128 * 0.003921569f};
  const float half_red[4] = {1, 0, 0, 127 * 0.003921569f};
  const float black[4] = {0, 0, 0, 1};
  const float transparent[4] = {0, 0, 0, 0};
  // An array parameter is a pointer, so the inner lambda keeps an address and not the four floats.
  // The rows below call it at once, while the array they captured is still alive.
  auto color_is = [](const float expected[4]) {
    return [expected](const Marvane& k, const ColorOption& option) {
      (void)k;
      // The comparison is exact, without a tolerance, so a reader that scales the bytes by another
      // factor fails here.
      for (int i = 0; i < 4; ++i)
        if (option.value[i] != expected[i]) return false;
      return true;
    };
  };
  auto font_size_is = [](float expected) {
    return [expected](const Marvane& k) {
      // NaN equals nothing, itself included, so a row that expects it has to ask isnan instead of
      // comparing.
      return std::isnan(expected) ? std::isnan(k.font_size.value) : k.font_size.value == expected;
    };
  };
  // Both strings spell the number 1 and differ only in length, 2 + 62 = 64 characters against 63.
  // The longer one falls back to the default 18 and the shorter one reads as 1, which pins the
  // length limit between them.
  const std::string digits64 = "1." + std::string(62, '0');  // 64 characters
  const std::string digits63 = "1." + std::string(61, '0');
  // The predicate gets the whole keeper, so one table can check floats, booleans, colours, hotkeys
  // and strings alike.
  struct Case {
    const char* what;
    std::string section, key, text;
    std::function<bool(const Marvane&)> holds;
  };
  // Where a text is refused, the row expects the option's default: "20px" gives 18, not 20,
  // because leftover characters spoil the whole value. In the same way "0x00000000g" gives opaque
  // black, while a plain "0" gives full transparency. A number out of range is not refused but
  // held to the nearest limit.
  const Case cases[] = {
      {"float with trailing blanks", "Preview", "Font size", "12.5  \t", font_size_is(12.5f)},
      {"float exponent", "Preview", "Font size", "1e1", font_size_is(10.0f)},
      {"float hexadecimal", "Preview", "Font size", "0x1p4", font_size_is(16.0f)},
      {"float infinity", "Preview", "Font size", "-inf", font_size_is(-INFINITY)},
      {"float not-a-number", "Preview", "Font size", "nan", font_size_is(NAN)},
      {"float beyond double", "Preview", "Font size", "1e400", font_size_is(INFINITY)},
      {"float with unit", "Preview", "Font size", "20px", font_size_is(18.0f)},
      {"float empty", "Preview", "Font size", "", font_size_is(18.0f)},
      {"float of 64 characters", "Preview", "Font size", digits64, font_size_is(18.0f)},
      {"float of 63 characters", "Preview", "Font size", digits63, font_size_is(1.0f)},
      {"float narrowed", "Preview", "P1 x offset", "4.6", [](const Marvane& k) { return k.p1_x_offset.value == 4.6f; }},
      {"bool 2", "ShowOptionNetwork", "Show on loading screen", "2",
       [](const Marvane& k) { return k.net_loading_screen.value; }},
      {"bool -1", "ShowOptionNetwork", "Show on loading screen", "-1",
       [](const Marvane& k) { return k.net_loading_screen.value; }},
      {"bool 0x0", "ShowOptionNetwork", "Show on battle", "0x0",
       [](const Marvane& k) { return !k.net_battle.value; }},
      {"bool 0x alone", "ShowOptionNetwork", "Show on battle", "0x",
       [](const Marvane& k) { return k.net_battle.value; }},
      {"bool 1.0", "ShowOptionNetwork", "Show on loading screen", "1.0",
       [](const Marvane& k) { return !k.net_loading_screen.value; }},
      {"bool 0", "ShowOptionWatching", "Show on loading screen", "0",
       [](const Marvane& k) { return !k.watch_loading_screen.value; }},
      {"colour 4294967295", "Preview", "Font color", "4294967295",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.font_color); }},
      {"colour 0xFFFFFFFF", "Preview", "Font color", "0xFFFFFFFF",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.font_color); }},
      {"colour -1", "Preview", "BG color", "-1", [=](const Marvane& k) { return color_is(white)(k, k.bg_color); }},
      {"colour below the 32-bit range", "Preview", "BG color", "-99999999999",
       [=](const Marvane& k) { return color_is(min_negative)(k, k.bg_color); }},
      {"colour lower-case hexadecimal", "Preview", "Stroke color", "0x7f0000ff",
       [=](const Marvane& k) { return color_is(half_red)(k, k.stroke_color); }},
      {"colour hexadecimal beyond 0x7FFFFFFF", "Preview", "Stroke color", "0xFF0000FF",
       [=](const Marvane& k) { return color_is(max_positive)(k, k.stroke_color); }},
      {"colour 0", "Preview", "Stroke color", "0",
       [=](const Marvane& k) { return color_is(transparent)(k, k.stroke_color); }},
      {"colour with leftover", "Preview", "Stroke color", "0x00000000g",
       [=](const Marvane& k) { return color_is(black)(k, k.stroke_color); }},
      {"hotkey beyond key codes", "Hotkeys", "Open/Close the preview menu", "99999",
       [](const Marvane& k) { return k.menu_hotkey.value == 99999; }},
      {"hotkey hexadecimal", "Hotkeys", "Open/Close the preview menu", "0x71",
       [](const Marvane& k) { return k.menu_hotkey.value == 0x71; }},
      {"hotkey by name", "Hotkeys", "Open/Close the preview menu", "F3",
       [](const Marvane& k) { return k.menu_hotkey.value == 114; }},
      {"font path that is no valid UTF-8", "Preview", "Font path", "\xC3\xA9 = \xFF",
       [](const Marvane& k) { return k.font_path.value.empty(); }},
      {"names in lower case", "preview", "font size", "30", font_size_is(30.0f)},
  };
  // Each row gets its own file and its own keeper, so a value read in one row cannot hide a
  // failure in the next.
  for (const Case& c : cases) {
    IniFile file("reading", line(c.section, c.key, c.text));
    Marvane keeper(file.path);
    EXPECT_TRUE(c.holds(keeper)) << c.what << ": \"" << c.text << "\"";
  }
}

// Loading does not repair the file. A refused text is replaced only when its own option is saved,
// so a typing mistake survives until then and can still be corrected by hand.
TEST(OptionReading, RejectedTextStaysInTheFileUntilItsOptionIsSaved) {
  IniFile file("rejected", "[Position]\r\nPosition Y = 20px\r\nSpacing = 7\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.position_y.value, 4.0f);
  // Only the saved key is put into the standard form, 7 becoming 7.000000. The text 20px goes back
  // to the file as it was read.
  keeper.spacing.save();
  EXPECT_EQ(file.bytes(), "[Position]\r\nPosition Y = 20px\r\nSpacing = 7.000000\r\n");
  // The value in use is the default 4, and saving it overwrites the refused text.
  keeper.position_y.save();
  EXPECT_EQ(file.bytes(), "[Position]\r\nPosition Y = 4.000000\r\nSpacing = 7.000000\r\n");
}

// Sections and keys match without regard to case, yet the file's own spelling is what gets written
// back.
TEST(IniStore, NamesKeepTheirCaseAndPlaceAndADuplicateKeyIsWrittenOnce) {
  IniFile file("names",
               "[preview]\r\nfont size = 12\r\nBG scale = 2\r\nFONT SIZE = 14\r\n[Position]\r\nspacing = 5\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.font_size.value, 14.0f);  // the later value counts
  EXPECT_EQ(keeper.bg_scale.value, 2.0f);
  EXPECT_EQ(keeper.spacing.value, 5.0f);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  keeper.spacing.save();
  // The two font size lines become one, at the place and in the spelling of the first. BG scale
  // was not saved, so its text stays 2 and is not rewritten as 2.000000. The writer puts two blank
  // lines between sections.
  EXPECT_EQ(file.bytes(),
            "[preview]\r\nfont size = 20.000000\r\nBG scale = 2\r\n\r\n\r\n[Position]\r\nspacing = 5.000000\r\n");
}

// Any bytes load; every value the reader cannot take keeps its default.
TEST(IniLoad, BadBytesLoadWithDefaults) {
  const std::string noise = test::Random(12345).bytes(70000);
  const std::string long_text(300000, 'x');
  const std::string inputs[] = {
      noise,
      "[Preview]\r\nFont size = " + long_text + "\r\n" + long_text + " = 5\r\n[" + long_text + "]\r\n",
      "[Preview]\r\nFont path = " + long_text + ".ttf\r\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "[",
      "=",
      "]\r\n[]\r\n[ ]\r\n = \r\n\t=\t\r\n",
      "[[[[[[Preview]]]]\r\nFont size = 40\r\n",
      "\r\r\r\n\n\n\r",
      "[Preview]\r\nStroke color = 0x\r\nBG color = --1\r\nUse custom BG = +\r\nFont size = .\r\n",
  };
  IniFile reference_file("bad-reference", "");
  Marvane reference(reference_file.path);
  for (const std::string& input : inputs) {
    IniFile file("bad", input);
    Marvane keeper(file.path);
    EXPECT_TRUE(keeper.font_size.value == 18.0f || keeper.font_size.value == 30.0f) << keeper.font_size.value;
    EXPECT_EQ(keeper.bg_scale.value, 1.0f);
    EXPECT_EQ(pack_color(keeper.stroke_color.value), pack_color(reference.stroke_color.value));
    EXPECT_EQ(pack_color(keeper.bg_color.value), 0);
    EXPECT_EQ(keeper.use_custom_bg.value, true);
    EXPECT_EQ(keeper.font_path.value, "");
    EXPECT_EQ(keeper.menu_hotkey.value, 114);
  }
}

// SimpleIni would stop at a NUL byte and the next save would drop the rest of
// the file: a NUL reads as a blank.
TEST(IniLoad, NulByteReadsAsABlank) {
  // The length has to be given: a NUL written inside a literal would end the text when it is
  // appended as a C string.
  const std::string nul(1, '\0');
  // The NUL stands in three places: before a key, after a value and between two digits. The first
  // two must do no harm, and the third must split the number.
  IniFile file("nul", "[Preview]\r\nFont size = 30\r\n" + nul + "BG scale = 3" + nul + "\r\nStroke width = 2" + nul +
                          "5\r\n[Position]\r\nSpacing = 7\r\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.font_size.value, 30.0f);
  EXPECT_EQ(keeper.bg_scale.value, 3.0f);
  EXPECT_EQ(keeper.stroke_width.value, 1.5f) << "2 5 is no number";
  EXPECT_EQ(keeper.spacing.value, 7.0f);
  keeper.font_size.save();
  // Blanks at the ends of a line vanish on saving, but the one inside the value stays, so the file
  // now holds "2 5". The Position section after the NUL bytes is still there.
  EXPECT_EQ(file.bytes(),
            "[Preview]\r\nFont size = 30.000000\r\nBG scale = 3\r\nStroke width = 2 5\r\n\r\n\r\n[Position]\r\n"
            "Spacing = 7\r\n");
}

// A save whose replace step fails leaves the old file whole, leaves no
// temporary file behind and keeps the new value in the store; the next save
// that can replace the file writes it.
TEST(IniSave, FailedReplaceLeavesTheOldFile) {
  const std::string old_bytes = "[Preview]\r\nFont size = 30.000000\r\n";
  const std::string new_bytes = "[Preview]\r\nFont size = 20.000000\r\n";
  // block() returns the handle that release() must close, or null where the obstacle is a file
  // attribute and there is nothing to close.
  struct Blocker {
    const char* what;
    std::function<HANDLE(const std::wstring&)> block;
    std::function<void(const std::wstring&, HANDLE)> release;
  };
  const Blocker blockers[] = {
      {"held open without delete sharing",
       [](const std::wstring& path) {
         // Sharing leaves out FILE_SHARE_DELETE, so the file cannot be replaced while the handle
         // is open. Reading is shared, which lets the test look at the bytes meanwhile.
         return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
       },
       [](const std::wstring&, HANDLE handle) { CloseHandle(handle); }},
      {"read-only",
       [](const std::wstring& path) {
         SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
         return HANDLE(nullptr);
       },
       [](const std::wstring& path, HANDLE) { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); }},
  };
  for (const Blocker& blocker : blockers) {
    IniFile file("replace-fails", old_bytes);
    Marvane keeper(file.path);
    // The obstacle comes after the keeper has loaded, so only the save meets it.
    HANDLE handle = blocker.block(file.path);
    keeper.font_size.value = 20.0f;
    keeper.font_size.save();
    EXPECT_EQ(file.bytes(), old_bytes) << blocker.what;
    EXPECT_FALSE(test::file_exists(file.path + L".tmp")) << blocker.what;
    EXPECT_EQ(keeper.font_size.value, 20.0f);
    // The store already holds the new text although the file does not, and that is what lets a
    // later save catch up.
    EXPECT_STREQ(keeper.ini->GetValue("Preview", "Font size", ""), "20.000000");
    blocker.release(file.path, handle);
    // A different option is saved here. A save writes the whole store, so the font size of 20 that
    // failed before reaches the file along with the scale.
    keeper.bg_scale.save();
    EXPECT_EQ(file.bytes(), new_bytes + "BG scale = 1.000000\r\n") << blocker.what;
    EXPECT_FALSE(test::file_exists(file.path + L".tmp")) << blocker.what;
  }
}

// No file can be written where the folder is missing: the keeper still works
// in memory, and nothing is reported.
TEST(IniSave, UnwritableFolderChangesTakeEffectInMemory) {
  // Only the parent folder is made; the last element is left missing on purpose.
  const std::wstring folder = test::fresh_dir("unwritable") + L"\\missing";
  const std::wstring path = folder + L"\\marvane.ini";
  Marvane keeper(path);
  EXPECT_EQ(keeper.font_size.value, 18.0f);
  keeper.font_size.value = 25.0f;
  keeper.font_size.save();
  keeper.use_custom_bg.value = false;
  keeper.use_custom_bg.save();
  EXPECT_EQ(keeper.font_size.value, 25.0f);
  EXPECT_STREQ(keeper.ini->GetValue("Preview", "Font size", ""), "25.000000");
  keeper.current_score[0] = 3;
  // The reset has to bring back the options and clear the score even though none of it can be
  // written.
  keeper.reset_all();
  EXPECT_EQ(keeper.font_size.value, 18.0f);
  EXPECT_TRUE(keeper.use_custom_bg.value);
  EXPECT_EQ(keeper.current_score[0], 0);
  // The saves must not create the missing folder themselves.
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Where no temporary file can be made beside the ini file (here a folder
// stands at its name; under Wine as root a folder's permissions refuse
// nothing), a writable ini file is written in place, and a read-only one is
// left as it is.
TEST(IniSave, NoTemporaryFileWritesTheIniInPlace) {
  // The old number is longer than the new one, so writing in place must also shorten the file;
  // otherwise the tail of the old digits would stay behind the new text.
  const std::string old_bytes = "[Preview]\r\nFont size = 30.00000000000000000000000000\r\n";
  IniFile file("in-place", old_bytes);
  ASSERT_TRUE(CreateDirectoryW((file.path + L".tmp").c_str(), nullptr));
  Marvane keeper(file.path);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\n");
  // The second save makes the file longer, so writing in place is tried in both directions.
  keeper.bg_scale.save();
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 1.000000\r\n");

  // Now both ways are closed: there is no temporary file, and the ini file refuses writing. The 40
  // must not reach the file, not even in part.
  SetFileAttributesW(file.path.c_str(), FILE_ATTRIBUTE_READONLY);
  keeper.font_size.value = 40.0f;
  keeper.font_size.save();
  SetFileAttributesW(file.path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 1.000000\r\n");
}

namespace {

// A file holding every other setting, as a user's file would.
const std::string kept_bytes = "[Position]\r\nSpacing = 7\r\n\r\n\r\n[Preview]\r\nFont size = 30\r\nBG scale = 2\r\n";

// A file of 5 GB whose head is head: a sparse file too big to read whole.
void make_huge(const std::wstring& path, const std::string& head) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, head.data(), DWORD(head.size()), &written, nullptr);
  LARGE_INTEGER huge;
  huge.QuadPart = 5LL << 30;
  SetFilePointerEx(file, huge, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

// The file cut back to its first size bytes.
void cut(const std::wstring& path, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

ULONGLONG file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

// A file that is there but cannot be read at start is never written over:
// while it still cannot be read the changes stay in memory; once it reads,
// they are put on top of what it holds and every other setting is kept.
TEST(IniLoad, UnreadableFileTakesTheChangesOnceItReads) {
  struct Blocker {
    const char* what;
    std::function<HANDLE(const std::wstring&)> block;         // before the store is made
    std::function<void(const std::wstring&, HANDLE)> release;
    bool readable_while_blocked;                               // whether the test can look meanwhile
  };
  const Blocker blockers[] = {
      {"held open sharing nothing",
       [](const std::wstring& path) {
         return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       },
       [](const std::wstring&, HANDLE handle) { CloseHandle(handle); }, false},
      {"too big to read whole",
       [](const std::wstring& path) {
         make_huge(path, kept_bytes);
         return HANDLE(nullptr);
       },
       [](const std::wstring& path, HANDLE) { cut(path, kept_bytes.size()); }, true},
  };
  for (const Blocker& blocker : blockers) {
    IniFile file("unreadable", kept_bytes);
    HANDLE handle = blocker.block(file.path);
    Marvane keeper(file.path);
    EXPECT_EQ(keeper.font_size.value, 18.0f) << blocker.what;
    keeper.font_size.value = 20.0f;
    keeper.font_size.save();
    EXPECT_EQ(keeper.font_size.value, 20.0f) << blocker.what;
    if (blocker.readable_while_blocked) {
      EXPECT_EQ(file_size(file.path), 5ULL << 30) << blocker.what;
    }
    blocker.release(file.path, handle);
    EXPECT_EQ(file.bytes(), kept_bytes) << blocker.what;
    keeper.stroke_width.save();
    EXPECT_EQ(file.bytes(),
              "[Position]\r\nSpacing = 7\r\n\r\n\r\n[Preview]\r\nFont size = 20.000000\r\nBG scale = 2\r\n"
              "Stroke width = 1.500000\r\n")
        << blocker.what;
    EXPECT_FALSE(test::file_exists(file.path + L".tmp")) << blocker.what;
  }
}

namespace {

// Another instance that makes the ini file, with its settings, just before
// this program's store would make it empty (for the object's life).
class MadeMeanwhile {
 public:
  MadeMeanwhile() : swap_(GetModuleHandleW(nullptr), "CreateFileW", &create) { original() = swap_.original(); }
  bool watching() const { return swap_.watching(); }

 private:
  using create_fn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  static create_fn& original() {
    static create_fn f = nullptr;
    return f;
  }
  static HANDLE WINAPI create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
    if (disposition == CREATE_NEW) {
      HANDLE other = original()(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      DWORD written = 0;
      WriteFile(other, kept_bytes.data(), DWORD(kept_bytes.size()), &written, nullptr);
      CloseHandle(other);
    }
    return original()(path, access, share, security, disposition, flags, model);
  }
  test::ImportSwap<create_fn> swap_;
};

}  // namespace

// A file that another instance makes while the store starts without one is
// not read at start either: the first save puts the change on top of it.
TEST(IniLoad, FileMadeWhileStartingTakesTheChanges) {
  IniFile file("made-meanwhile");
  std::unique_ptr<Marvane> keeper;
  {
    MadeMeanwhile other;
    ASSERT_TRUE(other.watching());
    keeper = std::make_unique<Marvane>(file.path);
  }
  EXPECT_EQ(file.bytes(), kept_bytes);
  EXPECT_EQ(keeper->font_size.value, 18.0f);
  keeper->font_size.value = 20.0f;
  keeper->font_size.save();
  EXPECT_EQ(file.bytes(),
            "[Position]\r\nSpacing = 7\r\n\r\n\r\n[Preview]\r\nFont size = 20.000000\r\nBG scale = 2\r\n");
}

namespace {

// The pauses of this program's Sleep calls, counted and skipped for the
// object's life; the first one can run a step (a holder letting go).
class SleepWatch {
 public:
  explicit SleepWatch(std::function<void()> at_first = {})
      : swap_(GetModuleHandleW(nullptr), "Sleep", &pause) {
    state() = {std::move(at_first), 0};
  }
  ~SleepWatch() { state() = {}; }
  bool watching() const { return swap_.watching(); }
  int pauses() const { return state().pauses; }

 private:
  struct state_s {
    std::function<void()> at_first;
    int pauses;
  };
  static state_s& state() {
    static state_s s;
    return s;
  }
  static void WINAPI pause(DWORD) {
    if (state().pauses++ == 0 && state().at_first) state().at_first();
  }
  test::ImportSwap<void(WINAPI*)(DWORD)> swap_;
};

HANDLE hold_sharing_nothing(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// A start that meets a holder sharing nothing tries again after a pause: a
// holder that lets go then is read. One that holds on leaves the defaults
// after a bounded number of pauses, and a save (in a frame) never pauses.
TEST(IniLoad, StartWaitsBrieflyForAHeldFileAndASaveNeverWaits) {
  {
    IniFile file("held-briefly", kept_bytes);
    HANDLE holder = hold_sharing_nothing(file.path);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    SleepWatch watch([&] { CloseHandle(holder); });
    ASSERT_TRUE(watch.watching());
    Marvane keeper(file.path);
    EXPECT_EQ(watch.pauses(), 1);
    EXPECT_EQ(keeper.font_size.value, 30.0f);
  }
  {
    IniFile file("held-on", kept_bytes);
    HANDLE holder = hold_sharing_nothing(file.path);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    SleepWatch watch;
    Marvane keeper(file.path);
    const int at_start = watch.pauses();
    EXPECT_GT(at_start, 1);
    EXPECT_LT(at_start, 100);
    EXPECT_EQ(keeper.font_size.value, 18.0f);
    keeper.font_size.save();
    EXPECT_EQ(watch.pauses(), at_start) << "a save pauses";
    CloseHandle(holder);
    EXPECT_EQ(file.bytes(), kept_bytes);
  }
}

// Two instances in one folder: while one saves in every frame (as a drag
// does), every start of the other reads the saved values. This case runs
// itself a second time as the saving process, with the ini path in
// MARVANE_SAVING_INI; that process saves until a stop file appears.
TEST(IniShare, StartsWhileAnotherProcessSavesReadTheSavedValues) {
  if (const wchar_t* saving = _wgetenv(L"MARVANE_SAVING_INI")) {
    const std::wstring path = saving;
    Marvane keeper(path);
    for (long saves = 1; !test::file_exists(path + L".stop"); ++saves) {
      keeper.position_y.value = float(saves % 480);
      keeper.ini->SetLongValue("Saving", "Saves", saves);
      keeper.position_y.save();
    }
    return;
  }
  IniFile file("shared", kept_bytes);
  wchar_t program[MAX_PATH * 4];
  ASSERT_LT(GetModuleFileNameW(nullptr, program, MAX_PATH * 4), DWORD(MAX_PATH * 4));
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=IniShare.StartsWhileAnotherProcessSavesReadTheSavedValues";
  SetEnvironmentVariableW(L"MARVANE_SAVING_INI", file.path.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION saver = {};
  const BOOL created = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                      &saver);
  SetEnvironmentVariableW(L"MARVANE_SAVING_INI", nullptr);
  ASSERT_TRUE(created);
  // Thirty starts, each after at least one more save than the one before saw.
  long last_seen = 0;
  int starts_between_saves = 0, failed_starts = 0;
  while (starts_between_saves < 30 && failed_starts < 30) {
    if (WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0) break;
    Marvane keeper(file.path);
    const bool read = keeper.font_size.value == 30.0f && keeper.bg_scale.value == 2.0f && keeper.spacing.value == 7.0f;
    if (!read) ++failed_starts;
    const long seen = keeper.ini->GetLongValue("Saving", "Saves", 0);
    if (seen > last_seen) {
      ++starts_between_saves;
      last_seen = seen;
    }
  }
  test::write_file(file.path + L".stop", "");
  EXPECT_EQ(WaitForSingleObject(saver.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  GetExitCodeProcess(saver.hProcess, &exit_code);
  CloseHandle(saver.hThread);
  CloseHandle(saver.hProcess);
  EXPECT_EQ(exit_code, 0u) << "the saving process";
  EXPECT_EQ(failed_starts, 0) << "starts on defaults";
  EXPECT_EQ(starts_between_saves, 30);
}

namespace {

// A disk with no room left, as the file calls of this program (the store is
// built into it) see it for the object's life: a file cannot grow, neither by
// a write past its end, which writes what fits and fails, nor by a new end
// beyond it.
class FullDisk {
 public:
  FullDisk()
      : write_(GetModuleHandleW(nullptr), "WriteFile", &write),
        end_(GetModuleHandleW(nullptr), "SetEndOfFile", &set_end) {
    original_write() = write_.original();
    original_end() = end_.original();
  }
  bool watching() const { return write_.watching() && end_.watching(); }

 private:
  using write_fn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  using end_fn = BOOL(WINAPI*)(HANDLE);
  static write_fn& original_write() {
    static write_fn f = nullptr;
    return f;
  }
  static end_fn& original_end() {
    static end_fn f = nullptr;
    return f;
  }
  // Bytes from the file pointer to the end of the file.
  static LONGLONG room(HANDLE file) {
    LARGE_INTEGER here = {}, zero = {}, size = {};
    SetFilePointerEx(file, zero, &here, FILE_CURRENT);
    GetFileSizeEx(file, &size);
    return size.QuadPart - here.QuadPart;
  }
  static BOOL WINAPI write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    const LONGLONG fits = std::max<LONGLONG>(0, room(file));
    if (size <= fits) return original_write()(file, data, size, written, overlapped);
    DWORD part = 0;
    if (fits > 0) original_write()(file, data, DWORD(fits), &part, overlapped);
    if (written) *written = part;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  static BOOL WINAPI set_end(HANDLE file) {
    if (room(file) >= 0) return original_end()(file);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }

  test::ImportSwap<write_fn> write_;
  test::ImportSwap<end_fn> end_;
};

// The replace step refused, as a folder that lets its files be written but
// not replaced refuses it, for the object's life.
class RefusedRename {
 public:
  RefusedRename() : swap_(GetModuleHandleW(nullptr), "SetFileInformationByHandle", &refuse) {
    original() = swap_.original();
  }
  bool watching() const { return swap_.watching(); }

 private:
  using set_fn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  static set_fn& original() {
    static set_fn f = nullptr;
    return f;
  }
  static BOOL WINAPI refuse(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    if (kind != FileRenameInfo) return original()(file, kind, info, size);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  test::ImportSwap<set_fn> swap_;
};

}  // namespace

// The in-place write on a full disk: a text longer than the file fails
// before a byte of the file is overwritten; a shorter one fits and the file
// ends where the new text does.
TEST(IniSave, InPlaceWriteOnAFullDiskNeverCutsTheFile) {
  struct Case {
    const char* what;
    std::string old_bytes;
    std::string after;  // the file after the save
  };
  const Case cases[] = {
      {"longer text", "[Preview]\r\nFont size = 30\r\n", "[Preview]\r\nFont size = 30\r\n"},
      {"shorter text", "[Preview]\r\nFont size = 30.000000000000000000000000000000000000\r\n",
       "[Preview]\r\nFont size = 20.000000\r\n"},
  };
  for (const Case& c : cases) {
    IniFile file("full-disk", c.old_bytes);
    ASSERT_TRUE(CreateDirectoryW((file.path + L".tmp").c_str(), nullptr));  // no temporary file: in place
    Marvane keeper(file.path);
    keeper.font_size.value = 20.0f;
    {
      FullDisk full;
      ASSERT_TRUE(full.watching());
      keeper.font_size.save();
    }
    EXPECT_EQ(file.bytes(), c.after) << c.what;
    EXPECT_STREQ(keeper.ini->GetValue("Preview", "Font size", ""), "20.000000") << c.what;
  }
}

// A writable ini file whose replace is refused is written in place.
TEST(IniSave, RefusedReplaceWritesTheIniInPlace) {
  IniFile file("refused", "[Preview]\r\nFont size = 30\r\nBG scale = 2\r\n");
  Marvane keeper(file.path);
  keeper.font_size.value = 20.0f;
  {
    RefusedRename refused;
    ASSERT_TRUE(refused.watching());
    keeper.font_size.save();
  }
  EXPECT_EQ(file.bytes(), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 2\r\n");
  EXPECT_FALSE(test::file_exists(file.path + L".tmp"));
}

namespace {

// The Unix path of a path on Wine's Z: drive (the whole Unix file system).
std::string unix_path(const std::wstring& path) {
  std::string out = test::narrow(path.substr(2));
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Runs a shell command of the system under Wine, which starts a Unix program
// without a process handle to wait on: the command's output is moved into
// place when it is done, and looked for until it is there.
std::string run_unix(const std::string& command) {
  const std::wstring out = test::fresh_dir("unix") + L"\\out";
  const std::string to = "'" + unix_path(out) + "'";
  std::wstring line =
      test::widen("/bin/sh -c \"(" + command + ") >" + to + ".part 2>&1; mv " + to + ".part " + to + "\"");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return "<not started>";
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  while (!test::file_exists(out)) Sleep(1);
  return test::read_file(out);
}

}  // namespace

// An ini file that is a symbolic link (made on the Unix side, as Wine shows
// one) stays a link: each save goes to the file that it names.
TEST(IniSave, LinkIsSavedThroughToTheFileItNames) {
  IniFile file("link");
  const std::wstring real = file.folder + L"\\elsewhere.ini";
  test::write_file(real, "[Preview]\r\nFont size = 30\r\nBG scale = 2\r\n");
  const std::string link = "'" + unix_path(file.path) + "'";
  ASSERT_EQ(run_unix("ln -s elsewhere.ini " + link + " && test -L " + link + " && echo link"), "link\n");
  Marvane keeper(file.path);
  EXPECT_EQ(keeper.font_size.value, 30.0f);
  keeper.font_size.value = 20.0f;
  keeper.font_size.save();
  EXPECT_EQ(run_unix("test -L " + link + " && echo link"), "link\n") << "still a link";
  EXPECT_EQ(test::read_file(real), "[Preview]\r\nFont size = 20.000000\r\nBG scale = 2\r\n");
  EXPECT_EQ(file.bytes(), test::read_file(real));
  EXPECT_FALSE(test::file_exists(file.path + L".tmp"));
  EXPECT_FALSE(test::file_exists(real + L".tmp"));
}
