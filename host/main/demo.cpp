#include "host/main/demo.h"

#include <cstdio>

// Parts that a build does not provide yet are skipped.
__attribute__((weak)) void demo_online_session(LoadedModule&) {}
__attribute__((weak)) void demo_screens(LoadedModule&) {}
__attribute__((weak)) void demo_settings(LoadedModule&) {}

void demo_keeper(LoadedModule& module) {
  std::printf("demo: module title \"%s\", menu factory %s\n", module.title,
              module.factory ? "handed over" : "missing");
}
