// The end of the overlay test programs.
//
// Under Wine, a process that ends while its window and a device carrying
// the renderer's objects are still alive is sometimes killed during exit
// (the test then reports a signal although every check passed). These
// programs link the overlay directly, so they can do what the module never
// does: shut the renderer down, release the device and destroy the window
// before the process ends.
#include <gtest/gtest.h>

#include "host/d3d.h"
#include "host/host.h"
#include "tests/overlay/overlay_fixture.h"

namespace {

class device_teardown : public testing::Environment {
 public:
  void TearDown() override {
    if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendRendererUserData) ImGui_ImplDX9_Shutdown();
    host_release_device();
    if (HWND window = host_ref<HWND>(host_main_window)) DestroyWindow(window);
  }
};

testing::Environment* const device_teardown_instance = testing::AddGlobalTestEnvironment(new device_teardown);

}  // namespace
