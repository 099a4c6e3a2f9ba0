#include "runtime/util/thread_random.h"

#include <cstring>
#include <new>

#include "runtime/memory/allocator.h"

namespace qor::util {
namespace {

constexpr uint64_t kTable[19] = {
    0xaa9897fecfc28full, 0x53c3485e3092abull, 0x3a4d5a54d7a403ull, 0xd555d6c8c29f35ull,
    0x2bdaece4bede1dull, 0xb1ff5217bd3085ull, 0x7e3a6085b884d1ull, 0xf131d1f2a0ab09ull,
    0xfe79e7095b55adull, 0x6db69c59f12c99ull, 0x37b0d258675c0full, 0x875c062c817eb1ull,
    0x9f33c4bdfc7435ull, 0x688997870713f1ull, 0xef24342f774b69ull, 0xcffde80f16640dull,
    0x63022fcae0ed03ull, 0xbda4d464ba1361ull, 0xa24d80fec6aca3ull,
};

// Owns the thread's generator and returns it to the global allocator when the thread ends.
struct ThreadSlot {
  ThreadRandom* generator = nullptr;
  ~ThreadSlot() { memory::Delete(memory::GlobalAllocator(), generator); }
};

thread_local ThreadSlot t_slot;

}  // namespace

ThreadRandom& ThreadRandom::Get() {
  if (t_slot.generator == nullptr) {
    t_slot.generator = memory::New<ThreadRandom>(memory::GlobalAllocator());
    if (t_slot.generator == nullptr) throw std::bad_alloc();
  }
  return *t_slot.generator;
}

void ThreadRandom::Seed(uint32_t seed) {
  state_ = seed;
  i_ = 0;
  j_ = 1;
  k_ = 0;
}

void ThreadRandom::Step() {
  // k is the counter itself, a logical shift of 0 to 22 bits.
  state_ = (kTable[i_] * state_ + kTable[j_]) >> k_;
  i_ = i_ < 16 ? i_ + 1 : 0;
  j_ = j_ < 18 ? j_ + 1 : 0;
  k_ = k_ < 22 ? k_ + 1 : 0;
}

uint32_t ThreadRandom::NextU32() {
  Step();
  return static_cast<uint32_t>(state_);
}

float ThreadRandom::NextFloat() {
  Step();
  const uint32_t bits = (static_cast<uint32_t>(state_) >> 9) | 0x3F800000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.0f;
}

}  // namespace qor::util
