// testhost.exe: the simulated host as a program. It loads the module from a
// folder as the module loader would and plays a scripted session.
//   testhost.exe <marvane.dll> [session]
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/input.h"
#include "host/scenes.h"
#include "host/textures.h"
#include "host/loader.h"
#include "host/main/demo.h"

// The program's entry, called by the runtime of a -municode program.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  host_report_crashes("testhost");
  if (argc < 2) {
    std::fprintf(stderr, "usage: testhost <marvane.dll> [session]\n");
    host_end_process(2);
  }
  // The host's items stand at their places before any module starts.
  host_lay_game_items();
  host_input_init();
  host_textures_init();
  LoadedModule module;
  if (!loader_load(argv[1], module)) {
    std::fprintf(stderr, "testhost: cannot load the module\n");
    host_end_process(1);
  }
  loader_start(module);
  std::printf("testhost: module \"%s\" started\n", module.title);
  std::fflush(stdout);
  if (argc > 2 && std::wstring(argv[2]) == L"demo") {
    demo_run_all(module);
  }
  std::fflush(stdout);
  loader_unload(module);
  std::printf("testhost: module unloaded\n");
  host_end_process(0);
}
