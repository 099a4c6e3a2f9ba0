#include "cloth_writer.h"

#include <cstring>

namespace formats {

namespace {
void Put(std::vector<uint8_t>& out, size_t at, const void* v, size_t n) { std::memcpy(out.data() + at, v, n); }
}  // namespace

std::vector<uint8_t> WriteClothDescription(const std::vector<ClothEntryDesc>& entries, int count) {
  std::vector<uint8_t> out(12, 0);
  out[10] = static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(entries.size()));
  for (const ClothEntryDesc& e : entries) {
    const size_t header = e.header_kind == 0 ? 32 : e.header_kind == 3 ? 36 : 200;
    const size_t at = out.size();
    out.resize(at + header + 4 * e.roots.size() + 20 * e.colliders.size(), 0);
    out[at] = static_cast<uint8_t>(e.roots.size());
    out[at + 1] = e.rows;
    out[at + 2] = static_cast<uint8_t>(e.colliders.size());
    out[at + 3] = e.header_kind;
    Put(out, at + 4, &e.time_scale, 4);
    Put(out, at + 8, e.gravity, 12);
    Put(out, at + 20, &e.damping, 4);
    Put(out, at + 24, &e.max_angle, 4);
    out[at + 28] = e.iterations;
    out[at + 29] = e.flags;
    if (header >= 36) Put(out, at + 32, &e.normal_blend, 4);
    size_t p = at + header;
    for (uint32_t id : e.roots) {
      Put(out, p, &id, 4);
      p += 4;
    }
    for (const ClothColliderDesc& c : e.colliders) {
      Put(out, p, &c.node, 4);
      Put(out, p + 4, c.offset, 12);
      Put(out, p + 16, &c.radius, 4);
      p += 20;
    }
  }
  return out;
}

}  // namespace formats
