#include "runtime/archive/run_length.h"

#include <cstring>

namespace qor::io {

uint8_t* DecodeRunLength(const uint8_t* source, uint64_t source_size, uint8_t* destination, uint64_t* size,
                         memory::AllocatorBase* allocator) {
  if (size == nullptr || (source == nullptr && source_size != 0)) return nullptr;
  const uint64_t capacity = *size;
  *size = 0;
  uint8_t* out = destination;
  if (out == nullptr) {
    out = static_cast<uint8_t*>(qor::memory::AllocateFrom(allocator, capacity));
    if (out == nullptr) return nullptr;
  }
  uint64_t written = 0;
  uint64_t i = 0;
  bool ok = true;
  while (i < source_size) {
    const uint8_t b = source[i];
    if (i + 1 < source_size && source[i + 1] == b) {
      if (i + 2 >= source_size) {  // a pair with no count byte
        ok = false;
        break;
      }
      const uint64_t run = uint64_t{source[i + 2]} + 1;
      if (run > capacity - written) {
        ok = false;
        break;
      }
      std::memset(out + written, b, run);
      written += run;
      i += 3;
    } else {
      if (written == capacity) {
        ok = false;
        break;
      }
      out[written++] = b;
      ++i;
    }
  }
  if (!ok) {
    if (destination == nullptr) qor::memory::FreeTo(allocator, out);
    return nullptr;
  }
  *size = written;
  return out;
}

}  // namespace qor::io
