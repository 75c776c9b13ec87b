// The demo session of testhost.exe, in parts played one after another with
// the module loaded and started. Each part writes its lines to standard
// output and its pictures into the current folder. A part registers itself:
//   static DemoPart part(20, "online session", demo_online_session);
#pragma once
#include "host/loader.h"

using demo_fn = void (*)(LoadedModule& module);

struct DemoPart {
  DemoPart(int order, const char* name, demo_fn run);
};

// Plays every registered part in ascending order.
void demo_run_all(LoadedModule& module);

// Writes the host's last frame as the picture name and says so.
void demo_screenshot(const wchar_t* name);
