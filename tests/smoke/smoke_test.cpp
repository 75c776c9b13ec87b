// The module loads in the test host from a folder of its own and answers the loader.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/support.h"

TEST(Smoke, LoadsAndAnswersTheLoader) {
  host_image_init();
  test::ModuleCopy copy("smoke");
  ASSERT_TRUE(copy.load());
  EXPECT_TRUE(copy.module.check_version(nullptr));
  EXPECT_EQ(host_ref<uint8_t>(host_packet_switch_bound), 0);
}
