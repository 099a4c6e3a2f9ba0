#pragma once
// Little-endian argument blocks of conditions and events, written field by field.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/word_store.h"
#include "runtime/name_hash.h"

namespace app::actor::testing {

class BlockWriter {
 public:
  BlockWriter& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  BlockWriter& U32(uint32_t v) {
    formats::AppendU32(bytes_, v);
    return *this;
  }
  BlockWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  BlockWriter& Key(const char* name) { return U32(qor::util::NameHash(name)); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The block without its last byte.
  std::vector<uint8_t> Short() const {
    std::vector<uint8_t> b = bytes_;
    if (!b.empty()) b.pop_back();
    return b;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace app::actor::testing
