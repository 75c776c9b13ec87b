/*
 * Collects demo parts as their DemoPart objects are constructed, then plays them in order against
 * one loaded module.
 */
#include "host/main/demo.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/d3d.h"

namespace {
struct registered_part_s {
  int order;
  const char* name;
  demo_fn run;
};

// The local static is built on first use, so a DemoPart constructed during another source file's
// static initialisation finds the list ready.
std::vector<registered_part_s>& parts() {
  static std::vector<registered_part_s> all;
  return all;
}

void demo_keeper(LoadedModule& module) {
  std::printf("demo: module title \"%s\", menu factory %s\n", module.title,
              module.factory ? "handed over" : "missing");
}

DemoPart keeper_part(10, "module start", demo_keeper);
}  // namespace

DemoPart::DemoPart(int order, const char* name, demo_fn run) {
  parts().push_back({order, name, run});
}

void demo_run_all(LoadedModule& module) {
  auto& all = parts();
  // Stable, so parts with equal order numbers keep the order in which they registered.
  std::stable_sort(all.begin(), all.end(),
                   [](const registered_part_s& a, const registered_part_s& b) { return a.order < b.order; });
  for (auto& part : all) {
    std::printf("\n=== demo: %s ===\n", part.name);
    std::fflush(stdout);
    part.run(module);
    std::fflush(stdout);
  }
}

void demo_screenshot(const wchar_t* name) {
  bool ok = host_screenshot(name);
  std::printf("demo: screenshot %ls%s\n", name, ok ? "" : " (failed)");
}
