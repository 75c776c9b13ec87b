// The menu protocol of the host and the module's settings menu object.
#pragma once
#include <cstdint>

#include "keeper/marvane.h"

struct IMenu;

// The host's object model: the object starts with a pointer to a table of
// four thiscall operations, the first a deleting destructor taking a flags
// word. Laid out by hand, since this compiler's own virtual tables differ
// (two destructor slots).
struct IMenu_vtable {
  IMenu*(__thiscall* destroy)(IMenu* self, uint32_t flags);  // bit 0: free the memory
  void(__thiscall* noop)(IMenu* self);
  int(__thiscall* update)(IMenu* self);  // 1 keeps the menu, 0 finishes it
  int(__thiscall* render)(IMenu* self);
};

struct IMenu {
  const IMenu_vtable* vtable;
};

struct Marvane::Menu : IMenu {
  Marvane* owner;

  explicit Menu(Marvane* owner);  // sets owner->menu_open
  ~Menu();                        // clears owner->menu_open
  void noop();
  int update();
  int render();
};

static_assert(sizeof(Marvane::Menu) == 8, "table pointer, then owner");

// The loader's menu factory.
uint32_t create_settings_menu();
