#pragma once
// Per-thread pseudo-random generator: a lagged multiply-add over a table of 19 odd 56-bit
// constants. Each thread owns one generator, so no lock is needed.
#include <cstdint>

namespace qor::util {

class ThreadRandom {
 public:
  // The calling thread's generator, created on first use with state 0, i 0, j 1, k 0.
  // It is freed when the thread ends.
  static ThreadRandom& Get();

  void Seed(uint32_t seed);
  uint32_t NextU32();
  // A float in [0, 1) built from 23 bits of the next value.
  float NextFloat();

  uint64_t state() const { return state_; }

 private:
  void Step();

  uint64_t state_ = 0;
  int32_t i_ = 0;  // 0-16
  int32_t j_ = 1;  // 0-18
  int32_t k_ = 0;  // 0-22
};

}  // namespace qor::util
