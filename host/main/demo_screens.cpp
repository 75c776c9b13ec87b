// Demo part "screens": the score over the host's screens, written as
// screenshots into the current folder:
//   screens_character_select.png  versus character select, score 0:0
//   screens_loading.png           the loading screen while watching
//   screens_battle.png            a battle frame after three games (2:1)
//   screens_watching_wheel.png    watching, the score corrected with the wheel
#include <windows.h>
#include <d3dx9tex.h>

#include <cstdio>

#include "host/d3d.h"
#include "host/host.h"
#include "host/input.h"
#include "host/main/demo.h"
#include "host/scenes.h"
#include "host/textures.h"

namespace {

// The host's own picture behind the battle: the module's picture of a
// battle screen (resource 101), drawn before the scene method runs.
IDirect3DSurface9* battle_picture = nullptr;

void load_battle_picture(HMODULE module, IDirect3DDevice9* device) {
  if (battle_picture) return;
  if (FAILED(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                 &battle_picture, nullptr)))
    return;
  if (FAILED(D3DXLoadSurfaceFromResourceW(battle_picture, nullptr, nullptr, module, MAKEINTRESOURCEW(101),
                                          nullptr, D3DX_FILTER_NONE, 0, nullptr))) {
    battle_picture->Release();
    battle_picture = nullptr;
  }
}

void draw_battle_picture(IDirect3DDevice9* device) {
  if (!battle_picture) return;
  IDirect3DSurface9* back = nullptr;
  if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    device->StretchRect(battle_picture, nullptr, back, nullptr, D3DTEXF_NONE);
    back->Release();
  }
}

// A screen of plain colour bands, as the host's menus would look.
void draw_bands(IDirect3DDevice9* device, D3DCOLOR top, D3DCOLOR bottom) {
  D3DRECT upper = {0, 0, 640, 240}, lower = {0, 240, 640, 480};
  device->Clear(1, &upper, D3DCLEAR_TARGET, top, 1.0f, 0);
  device->Clear(1, &lower, D3DCLEAR_TARGET, bottom, 1.0f, 0);
}

// A game won by the player whose value is larger.
void play_game(int16_t p1, int16_t p2) {
  host_set_players(p1, p2);
  host_game_event(0);
  host_game_event(1);
  host_game_event(3);
  host_game_event(5);
}

void demo_screens(LoadedModule& module) {
  host_lay_game_items();
  if (host_ref<uint32_t>(host_battle_slot.address) == host_scene_method(HostScene::battle))
    std::printf("demo: the scene slots hold the host's own methods; no score will be drawn\n");
  host_textures_init();
  IDirect3DDevice9* device = host_create_device();
  if (!device) {
    std::printf("demo: no Direct3D device\n");
    return;
  }
  load_battle_picture(module.handle, device);

  // Character select, versus mode: the score as the series begins.
  host_set_game_mode(2);
  for (int i = 0; i < 3; ++i)
    host_frame([device] {
      draw_bands(device, D3DCOLOR_XRGB(0x30, 0x20, 0x50), D3DCOLOR_XRGB(0x18, 0x10, 0x28));
      host_run_scene(HostScene::vs_select);
    });
  demo_screenshot(L"screens_character_select.png");

  // Two games, then a battle frame with the score 2:1.
  play_game(9, 3);
  play_game(2, 8);
  play_game(5, 1);
  for (int i = 0; i < 3; ++i)
    host_frame([device] {
      draw_battle_picture(device);
      host_battle_frame(0, 0x80000000u);
    });
  demo_screenshot(L"screens_battle.png");

  // Watching: the loading screen shows the score too.
  host_set_game_mode(6);
  for (int i = 0; i < 3; ++i)
    host_frame([device] {
      draw_bands(device, D3DCOLOR_XRGB(0, 0, 0), D3DCOLOR_XRGB(0x10, 0x10, 0x10));
      host_run_scene(HostScene::watch_loading);
    });
  demo_screenshot(L"screens_loading.png");

  // The spectator corrects the score: left button and two notches up for
  // player 1, right button and one notch down for player 2.
  auto battle = [device] {
    draw_battle_picture(device);
    host_battle_frame(0, 0x80000000u);
  };
  host_mouse_move(320, 300);
  host_frame(battle);
  host_mouse_button(0, true);
  host_frame(battle);
  for (int i = 0; i < 2; ++i) {
    host_mouse_wheel(1);
    host_frame(battle);
  }
  host_mouse_button(0, false);
  host_frame(battle);
  host_mouse_button(1, true);
  host_frame(battle);
  host_mouse_wheel(-1);
  host_frame(battle);
  host_mouse_button(1, false);
  for (int i = 0; i < 3; ++i) host_frame(battle);
  demo_screenshot(L"screens_watching_wheel.png");
  std::printf("demo: the wheel made the score 4:0 from 2:1\n");
  // A default-pool surface must not outlive the part: it would fail a Reset.
  if (battle_picture) battle_picture->Release();
  battle_picture = nullptr;
}

DemoPart part(30, "screens", demo_screens);

}  // namespace
