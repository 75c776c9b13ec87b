// Colour packing: four floats to R | G << 8 | B << 16 | A << 24 and back.
#include <gtest/gtest.h>

#include <cmath>

#include "keeper/options.h"

// Each row is checked both ways: pack must give the exact integer, and unpacking that integer must
// come back within half a step of the input limited to 0..1. Opaque colours have the top bit set,
// so they are negative as int32_t: white is 0xFFFFFFFF, or -1.
TEST(ColorPacking, KnownColours) {
  struct Case {
    float rgba[4];
    int32_t packed;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, -1},
      {{0, 0, 0, 1}, -16777216},
      {{0, 0, 0, 0}, 0},
      {{1, 0, 0, 1}, int32_t(0xFF0000FFu)},
      {{0, 1, 0, 0}, 0x0000FF00},
      {{0, 0, 1, 0.5f}, int32_t(0x80FF0000u)},    // 0.5 * 255 + 0.5 = 128
      {{-0.5f, 2.0f, -INFINITY, INFINITY}, int32_t(0xFF00FF00u)},  // clamped to 0..1
      {{1.6f / 255, 0.4f / 255, 0, 0}, 0x00000002},  // rounded to the nearest step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack_color(c.rgba), c.packed) << std::hex << c.packed;
    float back[4];
    unpack_color(c.packed, back);
    for (int i = 0; i < 4; ++i) {
      const float clamped = c.rgba[i] < 0 ? 0.0f : (c.rgba[i] > 1 ? 1.0f : c.rgba[i]);
      // Half a step is the largest rounding error, and alpha 0.5 reaches it: 128 / 255 lies 0.5 /
      // 255 above the input. The extra 1e-6 leaves room for float rounding.
      EXPECT_NEAR(back[i], clamped, 0.5f / 255 + 1e-6f) << std::hex << c.packed << " channel " << i;
    }
  }
}

TEST(ColorPacking, UnpackUsesTheSinglePrecisionStep) {
  float rgba[4];
  unpack_color(0x7FFFFFFF, rgba);
  EXPECT_EQ(rgba[0], 1.0f);
  EXPECT_EQ(rgba[1], 1.0f);
  EXPECT_EQ(rgba[2], 1.0f);
  EXPECT_EQ(rgba[3], 127.0f * 0.003921569f);
  // With the top bit set, alpha must still come out as 128 and not as a negative number.
  unpack_color(int32_t(0x80010203u), rgba);
  EXPECT_EQ(rgba[0], 3.0f * 0.003921569f);
  EXPECT_EQ(rgba[1], 2.0f * 0.003921569f);
  EXPECT_EQ(rgba[2], 1.0f * 0.003921569f);
  EXPECT_EQ(rgba[3], 128.0f * 0.003921569f);
}

// Every step of 1/255 on every channel survives unpack-pack and pack-unpack;
// 0 and 1 come back exactly, and any value lands on its nearest step.
TEST(ColorPacking, RoundTripsOnEveryStep) {
  for (uint32_t step = 0; step < 256; ++step) {
    for (int channel = 0; channel < 4; ++channel) {
      // Shifted as unsigned, since alpha steps from 128 up reach the sign bit.
      const int32_t packed = int32_t(step << (8 * channel));
      float rgba[4];
      unpack_color(packed, rgba);
      ASSERT_EQ(pack_color(rgba), packed) << "step " << step << " channel " << channel;
      float exact[4] = {0, 0, 0, 0};
      // This division may differ in the last bit from what unpack_color gives for the step; both
      // must pack to the same byte.
      exact[channel] = float(step) / 255.0f;
      ASSERT_EQ(pack_color(exact), packed) << "step " << step << " channel " << channel;
    }
  }
  for (float value : {0.0f, 1.0f}) {
    const float rgba[4] = {value, value, value, value};
    float back[4];
    unpack_color(pack_color(rgba), back);
    for (float channel : back) EXPECT_EQ(channel, value);
  }
  for (int i = 0; i <= 1000; ++i) {
    const float value = float(i) / 1000.0f;
    const float rgba[4] = {value, value, value, value};
    float back[4];
    unpack_color(pack_color(rgba), back);
    EXPECT_LE(std::fabs(back[0] - value), 0.5f / 255 + 1e-6f) << value;
    EXPECT_EQ(back[0], back[3]);
  }
}
