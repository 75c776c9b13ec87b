// The keeper built into the test program: construction from the file, the
// record ids, "Reset all", and the two font requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "keeper/marvane.h"
#include "tests/keeper/keeper_support.h"
#include "tests/support/support.h"

using keeper_test::fixture;
using keeper_test::IniFile;

namespace {

using Step = std::function<void(Marvane&)>;

// Every option's save, in the order in which "Reset all" resets them.
const Step saves_in_reset_order[] = {
    [](Marvane& k) { k.position_y.save(); },           [](Marvane& k) { k.spacing.save(); },
    [](Marvane& k) { k.bg_height.save(); },            [](Marvane& k) { k.font_size.save(); },
    [](Marvane& k) { k.font_path.save(); },            [](Marvane& k) { k.stroke_width.save(); },
    [](Marvane& k) { k.bg_color.save(); },             [](Marvane& k) { k.font_color.save(); },
    [](Marvane& k) { k.stroke_color.save(); },         [](Marvane& k) { k.bg_scale.save(); },
    [](Marvane& k) { k.use_custom_bg.save(); },        [](Marvane& k) { k.menu_hotkey.save(); },
    [](Marvane& k) { k.p1_x_offset.save(); },          [](Marvane& k) { k.p1_y_offset.save(); },
    [](Marvane& k) { k.p2_x_offset.save(); },          [](Marvane& k) { k.p2_y_offset.save(); },
    [](Marvane& k) { k.vs_show.save(); },              [](Marvane& k) { k.vs_character_select.save(); },
    [](Marvane& k) { k.vs_loading_screen.save(); },    [](Marvane& k) { k.vs_battle.save(); },
    [](Marvane& k) { k.net_show.save(); },             [](Marvane& k) { k.net_character_select.save(); },
    [](Marvane& k) { k.net_loading_screen.save(); },   [](Marvane& k) { k.net_battle.save(); },
    [](Marvane& k) { k.watch_show.save(); },           [](Marvane& k) { k.watch_loading_screen.save(); },
    [](Marvane& k) { k.watch_battle.save(); },
};
// Ten floats, three colours, one string, twelve switches and one hotkey. A row lost or added in
// the table stops the build here.
static_assert(sizeof(saves_in_reset_order) / sizeof(saves_in_reset_order[0]) == 27, "27 options");

// Every option value as text, floats exactly.
std::string values(const Marvane& k) {
  // The text serves as a snapshot to compare two keepers by. %a writes a float in hexadecimal
  // without rounding, so equal text means equal values to the last bit, and a mismatch shows the
  // key in the test output.
  std::string out;
  char buffer[64];
  for (const FloatOption* o : {&k.position_y, &k.spacing, &k.bg_height, &k.font_size, &k.stroke_width, &k.bg_scale,
                               &k.p1_x_offset, &k.p1_y_offset, &k.p2_x_offset, &k.p2_y_offset}) {
    std::snprintf(buffer, sizeof(buffer), "%s=%a\n", o->key, double(o->value));
    out += buffer;
  }
  // A colour gives four lines with the same key; their order tells the channels apart: red, green,
  // blue, alpha.
  for (const ColorOption* o : {&k.bg_color, &k.font_color, &k.stroke_color})
    for (float channel : o->value) {
      std::snprintf(buffer, sizeof(buffer), "%s=%a\n", o->key, double(channel));
      out += buffer;
    }
  for (const BoolOption* o : {&k.use_custom_bg, &k.vs_show, &k.vs_character_select, &k.vs_loading_screen,
                              &k.vs_battle, &k.net_show, &k.net_character_select, &k.net_loading_screen,
                              &k.net_battle, &k.watch_show, &k.watch_loading_screen, &k.watch_battle})
    out += std::string(o->section) + "/" + o->key + "=" + (o->value ? "1\n" : "0\n");
  out += "hotkey=" + std::to_string(k.menu_hotkey.value) + "\nfont path=" + k.font_path.value + "\n";
  return out;
}

}  // namespace

// Without a file an empty one is made, and every option holds its default:
// saving them all as loaded writes exactly what "Reset all" writes.
TEST(KeeperConstruction, WithoutAFileEveryOptionHoldsItsDefault) {
  // This constructor only makes the folder and the path, so the keeper finds no file.
  IniFile file("no-file");
  Marvane keeper(file.path);
  ASSERT_TRUE(file.exists());
  EXPECT_EQ(file.bytes(), "");
  for (const int32_t* pair : {keeper.current_score, keeper.current_round_score, keeper.rollback_score,
                              keeper.rollback_round_score, keeper.preview_score}) {
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
  }
  EXPECT_FALSE(keeper.peer_score_announced);
  EXPECT_FALSE(keeper.menu_open);
  EXPECT_EQ(keeper.device, nullptr);
  EXPECT_EQ(keeper.bg_texture.texture, nullptr);
  EXPECT_EQ(keeper.preview_texture.texture, nullptr);
  // The file is compared byte for byte with the fixture that the reset on an empty file must also
  // give, so the saves run in the same order as the reset.
  for (const Step& save : saves_in_reset_order) save(keeper);
  EXPECT_EQ(file.bytes(), fixture("reset_all_on_empty.ini"));
}

// Ids count per record type in the order the keeper makes the records.
TEST(KeeperConstruction, IdsCountPerTypeInConstructionOrder) {
  // The counters are static and other tests in this program make keepers too, so the ids are
  // checked against the counts read just before construction. With 20 floats counted so far,
  // position_y gets 21 and p2_y_offset 30.
  const int32_t floats = FloatOption::instance_count, colors = ColorOption::instance_count,
                strings = StringOption::instance_count, bools = BoolOption::instance_count,
                hotkeys = HotkeyOption::instance_count;
  IniFile file("ids", "");
  Marvane k(file.path);
  // Each type counts on its own, so the rows are grouped by type and say nothing about the order
  // between types.
  const std::pair<int32_t, int32_t> ids[] = {
      {k.position_y.id, floats + 1},         {k.spacing.id, floats + 2},
      {k.bg_height.id, floats + 3},          {k.font_size.id, floats + 4},
      {k.stroke_width.id, floats + 5},       {k.bg_scale.id, floats + 6},
      {k.p1_x_offset.id, floats + 7},        {k.p1_y_offset.id, floats + 8},
      {k.p2_x_offset.id, floats + 9},        {k.p2_y_offset.id, floats + 10},
      {k.bg_color.id, colors + 1},           {k.font_color.id, colors + 2},
      {k.stroke_color.id, colors + 3},       {k.font_path.id, strings + 1},
      {k.use_custom_bg.id, bools + 1},       {k.vs_show.id, bools + 2},
      {k.vs_character_select.id, bools + 3}, {k.vs_loading_screen.id, bools + 4},
      {k.vs_battle.id, bools + 5},           {k.net_show.id, bools + 6},
      {k.net_character_select.id, bools + 7}, {k.net_loading_screen.id, bools + 8},
      {k.net_battle.id, bools + 9},          {k.watch_show.id, bools + 10},
      {k.watch_loading_screen.id, bools + 11}, {k.watch_battle.id, bools + 12},
      {k.menu_hotkey.id, hotkeys + 1},
  };
  for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) EXPECT_EQ(ids[i].first, ids[i].second) << "row " << i;
  EXPECT_EQ(FloatOption::instance_count, floats + 10);
  EXPECT_EQ(BoolOption::instance_count, bools + 12);
}

// Values saved by one keeper come back in the next; loading writes nothing.
TEST(KeeperConstruction, ReloadGivesBackEverySavedValue) {
  IniFile file("reload", "");
  std::string saved_values;
  {
    Marvane k(file.path);
    float f = 0.1f;
    for (FloatOption* o : {&k.position_y, &k.spacing, &k.bg_height, &k.font_size, &k.stroke_width, &k.bg_scale,
                           &k.p1_x_offset, &k.p1_y_offset, &k.p2_x_offset, &k.p2_y_offset}) {
      // The values run from about 1.35 to 12.6 in steps of 1.25, a different one for each option,
      // so two options swapped in the file would show. Built on 0.1f, which a binary float cannot
      // hold exactly, they also need enough digits in the file to come back to the last bit.
      o->value = (f += 1.25f);
      o->save();
    }
    for (ColorOption* o : {&k.bg_color, &k.font_color, &k.stroke_color}) {
      // The id makes each colour different: id 1 gives 0x80402011, so red 0x11, green 0x20, blue
      // 0x40 and alpha 0x80. Values made by unpack_color lie on the 1/255 steps that packing
      // keeps, so they can be compared exactly after the reload.
      unpack_color(int32_t(0x80402010u + uint32_t(o->id)), o->value);
      o->save();
    }
    for (BoolOption* o : {&k.use_custom_bg, &k.vs_show, &k.vs_character_select, &k.vs_loading_screen,
                          &k.vs_battle, &k.net_show, &k.net_character_select, &k.net_loading_screen,
                          &k.net_battle, &k.watch_show, &k.watch_loading_screen, &k.watch_battle}) {
      // Flipped from the default, so a switch that is not read back shows up as a difference.
      o->value = !o->value;
      o->save();
    }
    // The font path stays at its default: the module saves the file at load when one is set, and
    // the time check below expects no write.
    k.menu_hotkey.value = 0x70;
    k.menu_hotkey.save();
    saved_values = values(k);
  }
  const std::string bytes = file.bytes();
  // A rewrite with the same bytes would pass the comparison of contents; the old date makes it
  // visible in the time.
  keeper_test::make_old(file.path);
  const ULONGLONG time = keeper_test::last_write_time(file.path);
  Marvane again(file.path);
  EXPECT_EQ(values(again), saved_values);
  EXPECT_EQ(file.bytes(), bytes);
  EXPECT_EQ(keeper_test::last_write_time(file.path), time);
}

TEST(KeeperReset, WritesEveryDefaultInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "reset_all_on_empty.ini"},
      {"reset_all_over_existing.in.ini", "reset_all_over_existing.ini"},
  };
  for (const auto& c : cases) {
    IniFile file("reset", c.first ? fixture(c.first) : "");
    Marvane keeper(file.path);
    keeper.reset_all();
    EXPECT_EQ(file.bytes(), fixture(c.second)) << c.second;
  }
}

TEST(KeeperReset, ZeroesTheScoresAndKeepsTheRest) {
  IniFile file("reset-state", "");
  Marvane keeper(file.path);
  int32_t* pairs[] = {keeper.current_score, keeper.current_round_score, keeper.rollback_score,
                      keeper.rollback_round_score, keeper.preview_score};
  // The array holds pointers into the keeper, so the loop after the reset reads the same scores.
  // Nonzero values here make sure that the zeros come from the reset.
  for (int32_t* pair : pairs) pair[0] = 3, pair[1] = 4;
  keeper.peer_score_announced = true;
  keeper.menu_open = true;
  auto* device = reinterpret_cast<IDirect3DDevice9*>(0x1234);
  keeper.device = device;
  const FontManager::font_handle main_font = keeper.main_font, small_font = keeper.small_font;
  keeper.reset_all();
  for (int32_t* pair : pairs) {
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
  }
  EXPECT_TRUE(keeper.peer_score_announced);
  EXPECT_TRUE(keeper.menu_open);
  EXPECT_EQ(keeper.device, device);
  EXPECT_EQ(keeper.main_font, main_font);
  EXPECT_EQ(keeper.small_font, small_font);
}

// The background is loaded again, with the keeper's device, only when "Use
// custom BG" was off.
TEST(KeeperReset, ReloadsTheBackgroundOnlyWhenCustomBackgroundTurnsBackOn) {
  for (bool was_on : {false, true}) {
    IniFile file("reset-bg", std::string("[Preview]\r\nUse custom BG = ") + (was_on ? "1" : "0") + "\r\n");
    Marvane keeper(file.path);
    auto* device = reinterpret_cast<IDirect3DDevice9*>(0x5678);
    keeper.device = device;
    // The list is shared by the whole program, and it is cleared after construction so that it
    // holds just the calls made by reset_all.
    keeper_test::load_background_calls.clear();
    keeper.reset_all();
    EXPECT_TRUE(keeper.use_custom_bg.value);
    if (was_on) {
      EXPECT_TRUE(keeper_test::load_background_calls.empty());
    } else {
      ASSERT_EQ(keeper_test::load_background_calls.size(), 1u);
      EXPECT_EQ(keeper_test::load_background_calls[0], device);
    }
  }
}

// A custom face at 30 pixels goes back to the embedded face at 18 and
// 18 x 0.78125 pixels, through the same two records.
TEST(KeeperReset, FontsGoBackToTheEmbeddedFace) {
  IniFile file("reset-font");
  const std::wstring font = file.folder + L"\\score.ttf";
  // The font file must exist, or the path would be cleared at load; its contents do not matter
  // here.
  test::write_file(font, "not parsed before a build");
  test::write_file(file.path, "[Preview]\r\nFont size = 30\r\nFont path = " + test::narrow(font) + "\r\n");
  Marvane keeper(file.path);
  const size_t records = FontManager::fonts.size();
  // Looked up before the reset, so the checks at the end read these same records and show that
  // they were changed in place.
  auto main = FontManager::find(keeper.main_font), small = FontManager::find(keeper.small_font);
  ASSERT_TRUE(main && small);
  EXPECT_EQ(main->path, test::narrow(font));
  EXPECT_EQ(main->size_pixels, 30.0f);
  // The factor is 25/32, exact in binary, so 23.4375 here and 14.0625 below can be compared
  // without a tolerance.
  EXPECT_EQ(small->size_pixels, 30.0f * 0.78125f);
  FontManager::dirty = false;
  keeper.reset_all();
  EXPECT_TRUE(FontManager::dirty);
  EXPECT_EQ(keeper.font_path.value, "");
  EXPECT_EQ(FontManager::fonts.size(), records);
  for (const auto& [record, size] : {std::make_pair(main, 18.0f), std::make_pair(small, 14.0625f)}) {
    EXPECT_EQ(record->path, "");
    // Compared by address: the record points at the embedded array itself, not at a copy.
    EXPECT_EQ(record->data, static_cast<const void*>(embedded_font_data));
    EXPECT_EQ(record->data_size, embedded_font_size);
    EXPECT_EQ(record->size_pixels, size);
  }
}

// Requests record what is wanted; one handle keeps one record and one cell.
TEST(KeeperFonts, RequestsRecordOnePlacePerHandle) {
  FontManager::font_handle handle = nullptr, never_requested = nullptr;
  const size_t before = FontManager::fonts.size();
  FontManager::dirty = false;
  // A handle that no request has filled has no record, so a new size for it changes nothing and
  // leaves dirty alone.
  FontManager::set_size(never_requested, 12.0f);
  EXPECT_FALSE(FontManager::dirty);
  EXPECT_EQ(FontManager::find(never_requested), nullptr);

  FontManager::load_embedded(&handle, 16.0f);
  ASSERT_NE(handle, nullptr);
  // The request gives the handle a cell at once, but the cell stays null as no font has been built
  // yet.
  EXPECT_EQ(*handle, nullptr);
  EXPECT_TRUE(FontManager::dirty);
  ASSERT_EQ(FontManager::fonts.size(), before + 1);
  auto record = FontManager::fonts.back();
  EXPECT_EQ(FontManager::find(handle), record);
  EXPECT_EQ(record->glyph_ranges, nullptr);

  const FontManager::font_handle cell = handle;
  FontManager::dirty = false;
  // A second request through the same handle replaces the source in the record: path is set, data
  // and data_size are cleared, and the size given last, 21, wins. The test makes no such file; the
  // request only notes the path.
  FontManager::load_file(&handle, "fonts/a.ttf", 20.0f);
  FontManager::set_size(handle, 21.0f);
  EXPECT_TRUE(FontManager::dirty);
  EXPECT_EQ(handle, cell);
  EXPECT_EQ(FontManager::fonts.size(), before + 1);
  EXPECT_EQ(record->path, "fonts/a.ttf");
  EXPECT_EQ(record->data, nullptr);
  EXPECT_EQ(record->data_size, 0u);
  EXPECT_EQ(record->size_pixels, 21.0f);
  EXPECT_EQ(record->handle, cell);
}
