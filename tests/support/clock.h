// The high-resolution clock, in milliseconds: the benchmarks time with it,
// and tests read it around a step that the code under test measures.
#pragma once
#include <windows.h>

inline double clock_ms() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}
