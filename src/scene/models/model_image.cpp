#include "scene/models/model_image.h"

#include <cstring>
#include <vector>

#include "runtime/archive/byte_order.h"

namespace qor::gfxt {

namespace {

bool Fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

ModelImage::ModelImage(const void* image, uint64_t size) : bytes_(static_cast<const uint8_t*>(image)), size_(size) {
  valid_ = bytes_ != nullptr && Validate();
}

bool ModelImage::Validate() {
  if (size_ < kModelHeaderSize || std::memcmp(bytes_, "qmdl", 4) != 0) return false;
  skeleton_size_ = util::LoadU32(bytes_ + 0x08);
  mesh_size_ = util::LoadU32(bytes_ + 0x0C);
  if (!Fits(kModelHeaderSize + skeleton_size_, mesh_size_, size_)) return false;
  if (skeleton_size_ < kSkeletonHeaderSize) return false;
  const uint8_t* s = skeleton_bytes();
  SkeletonHeader& h = header_;
  h.kept_value = util::LoadU32(s + 0x08);
  h.node_count = util::LoadU16(s + 0x10);
  h.block_count = util::LoadU16(s + 0x12);
  h.bone_count = util::LoadU16(s + 0x14);
  h.palette_count = util::LoadU16(s + 0x16);
  h.node_offset = util::LoadU32(s + 0x18);
  h.palette_offset = util::LoadU32(s + 0x1C);
  h.name_offset = util::LoadU32(s + 0x20);
  h.drawn_count = util::LoadU16(s + 0x24);
  h.kept_words[0] = util::LoadU16(s + 0x26);
  h.kept_words[1] = util::LoadU16(s + 0x28);
  h.first_bone = util::LoadU16(s + 0x2A);
  h.bone_node_count = util::LoadU16(s + 0x2C);

  const uint64_t n = h.node_count;
  if (!Fits(h.node_offset, kNodeRecordSize * n, skeleton_size_) ||
      !Fits(h.palette_offset, kPaletteRecordSize * h.palette_count, skeleton_size_))
    return false;
  if (h.drawn_count != h.block_count || h.drawn_count > n) return false;
  // Bones are nodes: the component reads each bone's rest matrix from its node record.
  if (uint64_t{h.first_bone} + h.bone_node_count > n || uint64_t{h.first_bone} + h.bone_count > n) return false;
  if (h.name_offset != 0 && h.name_offset >= skeleton_size_) return false;

  for (uint32_t i = 0; i < n; ++i) {
    const SkeletonNode node = Node(i);
    if (node.parent < -1 || node.parent >= static_cast<int64_t>(n)) return false;
    if (i < h.drawn_count && node.palette >= 0 && static_cast<uint32_t>(node.palette) >= h.palette_count) return false;
    if (h.name_offset != 0 && node.name_offset != kNoName) {
      const uint64_t at = uint64_t{h.name_offset} + node.name_offset;
      if (at >= skeleton_size_ || std::memchr(s + at, 0, skeleton_size_ - at) == nullptr) return false;
    }
  }
  std::vector<uint8_t> memberships(h.bone_count, 0);
  for (uint32_t p = 0; p < h.palette_count; ++p) {
    uint32_t count = 0;
    PaletteEntries(p, &count);
    if (count > kMaxPaletteBones) return false;
    for (uint32_t b = 0; b < count; ++b) {
      const uint32_t node = PaletteBone(p, b);
      if (node >= n || node < h.first_bone || node - h.first_bone >= h.bone_count) return false;
      if (++memberships[node - h.first_bone] > kMaxBonePalettes) return false;
    }
  }
  return ParentsAcyclic();
}

bool ModelImage::ParentsAcyclic() const {
  // 0 unvisited, 1 on the current chain, 2 known to reach the root.
  const uint32_t n = header_.node_count;
  std::vector<uint8_t> state(n, 0);
  std::vector<uint32_t> chain;
  for (uint32_t start = 0; start < n; ++start) {
    chain.clear();
    int64_t at = start;
    while (at >= 0 && state[static_cast<size_t>(at)] == 0) {
      state[static_cast<size_t>(at)] = 1;
      chain.push_back(static_cast<uint32_t>(at));
      at = Node(static_cast<uint32_t>(at)).parent;
    }
    if (at >= 0 && state[static_cast<size_t>(at)] == 1) return false;
    for (uint32_t c : chain) state[c] = 2;
  }
  return true;
}

SkeletonNode ModelImage::Node(uint32_t i) const {
  const uint8_t* r = skeleton_bytes() + header_.node_offset + kNodeRecordSize * i;
  SkeletonNode node{};
  node.id = util::LoadU32(r);
  node.flag = r[4];
  node.palette = static_cast<int8_t>(r[5]);
  node.parent = static_cast<int32_t>(util::LoadU32(r + 8));
  node.name_offset = util::LoadU32(r + 12);
  for (int c = 0; c < 3; ++c) {
    node.position[c] = LoadF32(r + 16 + 4 * c);
    node.rotation[c] = LoadF32(r + 28 + 4 * c);
    node.scale[c] = LoadF32(r + 40 + 4 * c);
  }
  for (int c = 0; c < 12; ++c) node.rest[c] = LoadF32(r + 52 + 4 * c);
  return node;
}

const uint8_t* ModelImage::PaletteEntries(uint32_t p, uint32_t* count) const {
  const uint8_t* r = skeleton_bytes() + header_.palette_offset + kPaletteRecordSize * p;
  *count = util::LoadU16(r + 512);
  return r;
}

uint16_t ModelImage::PaletteBone(uint32_t p, uint32_t i) const {
  uint32_t count = 0;
  return util::LoadU16(PaletteEntries(p, &count) + 2 * i);
}

const char* ModelImage::NodeName(uint32_t i) const {
  const SkeletonNode node = Node(i);
  if (header_.name_offset == 0 || node.name_offset == kNoName) return nullptr;
  return reinterpret_cast<const char*>(skeleton_bytes() + header_.name_offset + node.name_offset);
}

}  // namespace qor::gfxt
