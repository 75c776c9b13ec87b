// The tests' one source of random bytes: a Mersenne Twister with the seed
// that each test chooses, so every run of a test draws the same bytes. It
// serves the standard distributions too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace test {

class Random {
 public:
  using result_type = std::mt19937::result_type;
  static constexpr result_type min() { return std::mt19937::min(); }
  static constexpr result_type max() { return std::mt19937::max(); }

  explicit Random(uint32_t seed) : engine_(seed) {}
  result_type operator()() { return engine_(); }
  uint8_t byte() { return uint8_t(engine_()); }
  std::string bytes(size_t count) {
    std::string out(count, '\0');
    for (char& c : out) c = char(byte());
    return out;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace test
