// Benchmark (run by hand, not a test): one option save (the whole store laid
// out, written to a temporary file and put in place of the ini file) against
// writing the same bytes once with fwrite, in one run.
//   keeper_ini_save_bench.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "keeper/marvane.h"
#include "tests/support/clock.h"
#include "tests/support/support.h"

int main() {
  const std::wstring folder = test::fresh_dir("save-bench");
  Marvane keeper(folder + L"\\marvane.ini");
  keeper.reset_all();  // every option in the file, as after "Reset all"
  const std::string bytes = test::read_file(keeper.path);
  const std::wstring plain_path = folder + L"\\plain.ini";

  auto option_save = [&] { keeper.position_y.save(); };
  auto plain_write = [&] {
    FILE* file = _wfopen(plain_path.c_str(), L"wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  const int rounds = 21;
  const int count = 100;
  std::vector<double> save_ms, write_ms, ratios;
  for (int i = 0; i < 10; ++i) option_save(), plain_write();
  // Alternating rounds, so that both see the same load of the machine; the
  // median round speaks for the run.
  for (int round = 0; round < rounds; ++round) {
    double start = clock_ms();
    for (int i = 0; i < count; ++i) option_save();
    save_ms.push_back((clock_ms() - start) / count);
    start = clock_ms();
    for (int i = 0; i < count; ++i) plain_write();
    write_ms.push_back((clock_ms() - start) / count);
    ratios.push_back(save_ms.back() / write_ms.back());
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("ini save benchmark (%zu bytes, %d rounds of %d writes each, medians)\n", bytes.size(), rounds, count);
  std::printf("one option save: %.4f ms, the same bytes with fwrite: %.4f ms, ratio %.2f\n", median(save_ms),
              median(write_ms), median(ratios));
  return test::read_file(keeper.path) == bytes ? 0 : 1;
}
