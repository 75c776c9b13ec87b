// Where the background picture comes from: the host's data through its
// texture manager, "data_modules_marvane_bg.png", "bg.png", else the
// module's own box, which is then written out. Seen by the pixels drawn,
// the files left in the module's folder and the host's texture records.
#include <d3dx9tex.h>

#include <ostream>

#include <gtest/gtest.h>

#include "host/host.h"
#include "host/textures.h"
#include "tests/support/score_screen.h"

using screen::box_s;
using screen::Session;
using test::ini_text;

namespace {

const char host_path[] = "data/modules/marvane/bg.png";
const std::wstring written_name = L"data_modules_marvane_bg.png";
// Numbers hidden, so that only the pictures are drawn.
const std::string no_numbers = ini_text({"Preview/Font color=0", "Preview/Stroke color=0"});

bool is_magenta(uint32_t c) { return (c & 0xFFFFFF) == 0xFF00FF; }
bool is_yellow(uint32_t c) { return (c & 0xFFFFFF) == 0xFFFF00; }

// Default Position Y 4 and Spacing 122: player 1's picture ends at 259,
// player 2's starts at 381.
void expect_pictures(const host_pixels& p, const std::function<bool(uint32_t)>& match, int w, int h) {
  box_s b1 = screen::bounds(p, match, 0, 0, 320, 480);
  box_s b2 = screen::bounds(p, match, 320, 0, 640, 480);
  EXPECT_EQ(b1.x0, 259 - w);
  EXPECT_EQ(b1.x1, 259);
  EXPECT_EQ(b2.x0, 381);
  EXPECT_EQ(b2.x1, 381 + w);
  EXPECT_EQ(b1.y0, 4);
  EXPECT_EQ(b1.y1, 4 + h);
}

// The module's 32 x 32 box: inside 227..259 and 381..413, nothing else.
void expect_default_box(const host_pixels& p) {
  EXPECT_FALSE(screen::drawn(p, 227, 4, 259, 36).empty());
  EXPECT_FALSE(screen::drawn(p, 381, 4, 413, 36).empty());
  box_s all = screen::drawn(p);
  EXPECT_GE(all.x0, 227);
  EXPECT_LE(all.x1, 413);
  EXPECT_LE(all.y1, 36);
}

IDirect3DTexture9* solid_texture(IDirect3DDevice9* device, int w, int h, D3DCOLOR colour) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT rect;
  texture->LockRect(0, &rect, nullptr, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch)[x] = colour;
  texture->UnlockRect(0);
  return texture;
}

ULONG references(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A picture decoded into 32-bit pixels (from a file or a module resource).
std::vector<D3DCOLOR> decode(IDirect3DDevice9* device, const wchar_t* file, HMODULE module, int id,
                             int w, int h) {
  IDirect3DSurface9* surface = nullptr;
  std::vector<D3DCOLOR> out;
  if (FAILED(device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr)))
    return out;
  HRESULT hr = file ? D3DXLoadSurfaceFromFileW(surface, nullptr, nullptr, file, nullptr, D3DX_FILTER_NONE, 0, nullptr)
                    : D3DXLoadSurfaceFromResourceW(surface, nullptr, nullptr, module, MAKEINTRESOURCEW(id),
                                                   nullptr, D3DX_FILTER_NONE, 0, nullptr);
  if (SUCCEEDED(hr)) {
    D3DLOCKED_RECT rect;
    surface->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.push_back(reinterpret_cast<const D3DCOLOR*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch)[x]);
    surface->UnlockRect();
  }
  surface->Release();
  return out;
}

// -- Source 1: the host's data ------------------------------------------------------

TEST(BackgroundHost, HostPictureIsUsedWithAReferenceOfTheModulesOwn) {
  Session s("bg-host", no_numbers);
  ASSERT_TRUE(s.ok());
  IDirect3DTexture9* texture = solid_texture(s.device, 48, 24, 0xFFFF00FF);
  ASSERT_NE(texture, nullptr);
  uint32_t handle = host_textures_add(host_path, texture, 48, 24);
  const ULONG before = references(texture);  // the test's and the host's

  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("background_from_host");
  expect_pictures(host_read_pixels(), is_magenta, 48, 24);
  EXPECT_EQ(references(texture), before + 1);
  const auto& calls = host_texture_calls();
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.manager, host_texture_manager);
  EXPECT_EQ(calls.path, host_path);
  EXPECT_TRUE(calls.receivers_zeroed);
  EXPECT_FALSE(calls.lock_held) << "the routine must be called without the manager's lock";
  EXPECT_TRUE(host_texture_lock_free());
  EXPECT_FALSE(test::file_exists(s.copy.folder + L"\\" + written_name)) << "no file is written";

  // The host lets go of its entry: the module's reference keeps the picture.
  host_textures_free(handle);
  EXPECT_EQ(references(texture), before);
  ASSERT_TRUE(s.frames(2));
  expect_pictures(host_read_pixels(), is_magenta, 48, 24);
}

enum class BadHandle { stale, beyond_both_tables, beyond_objects_only };
std::ostream& operator<<(std::ostream& os, BadHandle h) {
  return os << (h == BadHandle::stale ? "stale" : h == BadHandle::beyond_both_tables ? "beyond both tables" : "beyond the objects table");
}

class BackgroundBadHandle : public testing::TestWithParam<BadHandle> {};

TEST_P(BackgroundBadHandle, FallsBackToTheNextSourceWithTheLockFree) {
  Session s("bg-bad-handle", no_numbers);
  ASSERT_TRUE(s.ok());
  IDirect3DTexture9* texture = solid_texture(s.device, 48, 24, 0xFFFF00FF);
  uint32_t first = host_textures_add("other/picture.png", texture, 48, 24);
  uint32_t second = host_textures_add(host_path, texture, 48, 24);
  switch (GetParam()) {
    case BadHandle::stale:
      host_textures_free(second);
      host_textures_force_handle(second);
      break;
    case BadHandle::beyond_both_tables:
      host_textures_force_handle(5 | (first & 0xFFFF0000u));
      break;
    case BadHandle::beyond_objects_only:
      host_textures_shrink_objects(1);
      host_textures_force_handle(second);
      break;
  }
  const ULONG before = references(texture);
  ASSERT_TRUE(s.frames(3));
  EXPECT_EQ(host_texture_calls().count, 1);
  EXPECT_TRUE(host_texture_lock_free());
  EXPECT_EQ(references(texture), before) << "no reference taken through a bad handle";
  host_pixels p = host_read_pixels();
  EXPECT_EQ(screen::count(p, is_magenta), 0);
  expect_default_box(p);
  EXPECT_TRUE(test::file_exists(s.copy.folder + L"\\" + written_name));
}

INSTANTIATE_TEST_SUITE_P(Handles, BackgroundBadHandle,
                         testing::Values(BadHandle::stale, BadHandle::beyond_both_tables,
                                         BadHandle::beyond_objects_only));

// -- Sources 2 to 4: files beside the module, the module's own box ------------------------

TEST(BackgroundFiles, OnlyBgPngIsUsedAtItsOwnSize) {
  std::string yellow = screen::png(100, 37, [](int, int) { return 0xFFFF00u; });
  Session s("bg-only-bg-png", no_numbers, {{L"bg.png", yellow}});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("background_bg_png_100x37");
  expect_pictures(host_read_pixels(), is_yellow, 100, 37);
  EXPECT_FALSE(test::file_exists(s.copy.folder + L"\\" + written_name));
}

// A module in a folder beyond MAX_PATH: its own folder's "bg.png" is drawn,
// and without one the module's box is written out there.
TEST(BackgroundFiles, ModuleInAFolderBeyondMaxPathFindsBgPng) {
  test::ModuleInHost m("bg-long-folder");
  ASSERT_TRUE(test::move_to_long_folder(m.copy, 400));
  std::string yellow = screen::png(100, 37, [](int, int) { return 0xFFFF00u; });
  ASSERT_TRUE(m.load_and_start(no_numbers, {{L"bg.png", yellow}}));
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.battle_frame());
  expect_pictures(host_read_pixels(), is_yellow, 100, 37);
}

TEST(BackgroundFiles, ModuleInAFolderBeyondMaxPathWritesItsBoxThere) {
  test::ModuleInHost m("bg-long-folder");
  ASSERT_TRUE(test::move_to_long_folder(m.copy, 400));
  ASSERT_TRUE(m.load_and_start(no_numbers));
  ASSERT_NE(host_create_device(), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.battle_frame());
  expect_default_box(host_read_pixels());
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileW((m.copy.folder + L"\\" + written_name).c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 32u);
}

TEST(BackgroundFiles, TextFileNamedLikeTheWrittenPictureGivesNoPictureAndNoFallback) {
  const std::string text = "not a picture\n";
  std::string yellow = screen::png(100, 37, [](int, int) { return 0xFFFF00u; });
  Session s("bg-text-file", "", {{written_name, text}, {L"bg.png", yellow}});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  screen::keep_screenshot("background_text_file");
  host_pixels p = host_read_pixels();
  EXPECT_EQ(screen::count(p, is_yellow), 0) << "bg.png must not be tried";
  // Bare numbers, inner edges G apart: nothing between them but their
  // outlines (1.5 pixels), something beside.
  EXPECT_TRUE(screen::drawn(p, 262, 0, 378, 480).empty());
  EXPECT_FALSE(screen::drawn(p, 200, 0, 259, 40).empty());
  EXPECT_EQ(test::read_file(s.copy.folder + L"\\" + written_name), text);
}

TEST(BackgroundFiles, WithoutAnySourceTheModulesBoxIsUsedAndWrittenOut) {
  Session s("bg-default", no_numbers);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.frames(3));
  expect_default_box(host_read_pixels());
  const std::wstring written = s.copy.folder + L"\\" + written_name;
  ASSERT_TRUE(test::file_exists(written));
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileW(written.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 32u);
  EXPECT_EQ(info.Height, 32u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
  // The file holds the box itself, pixel for pixel.
  auto saved = decode(s.device, written.c_str(), nullptr, 0, 32, 32);
  auto original = decode(s.device, nullptr, s.copy.module.handle, 100, 32, 32);
  ASSERT_EQ(saved.size(), 32u * 32u);
  ASSERT_EQ(original.size(), 32u * 32u);
  int differing = 0;
  for (size_t i = 0; i < saved.size(); ++i) differing += saved[i] != original[i];
  EXPECT_EQ(differing, 0);
}

// A folder in the way of a file name is no file. Where the written picture
// would go, the save fails and the box is drawn all the same.
struct folder_case_s {
  const char* name;
  const wchar_t* folder_name;
};
std::ostream& operator<<(std::ostream& os, const folder_case_s& c) { return os << c.name; }


class BackgroundFolderInTheWay : public testing::TestWithParam<folder_case_s> {};

TEST_P(BackgroundFolderInTheWay, CountsAsNoFile) {
  Session s(std::string("bg-folder-") + GetParam().name, no_numbers);
  ASSERT_TRUE(s.ok());
  const std::wstring folder = s.copy.folder + L"\\" + GetParam().folder_name;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(s.frames(3));
  expect_default_box(host_read_pixels());
  EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  const std::wstring written = s.copy.folder + L"\\" + written_name;
  if (written != folder) {
    EXPECT_TRUE(test::file_exists(written));
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, BackgroundFolderInTheWay,
                         testing::Values(folder_case_s{"WrittenName", L"data_modules_marvane_bg.png"},
                                         folder_case_s{"BgPng", L"bg.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only module folder: the box is drawn; whatever the save managed
// to write is a whole picture or nothing.
TEST(BackgroundFiles, ReadOnlyFolder) {
  Session s("bg-read-only", no_numbers);
  ASSERT_TRUE(s.ok());
  SetFileAttributesW(s.copy.folder.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(s.frames(3));
  SetFileAttributesW(s.copy.folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  expect_default_box(host_read_pixels());
  const std::wstring written = s.copy.folder + L"\\" + written_name;
  if (test::file_exists(written)) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileW(written.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 32u);
  }
}

}  // namespace
