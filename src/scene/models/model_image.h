#pragma once
// Reading "qmdl" model images: a skeleton (node records, bone palettes, node names)
// followed by a mesh image. One validation pass checks everything the skeletal mesh and
// the model node rely on, so that neither reads outside the image or loops forever.
#include <cstdint>

namespace qor::gfxt {

inline constexpr uint64_t kModelHeaderSize = 0x10;
inline constexpr uint64_t kSkeletonHeaderSize = 0x30;
inline constexpr uint64_t kNodeRecordSize = 100;
inline constexpr uint64_t kPaletteRecordSize = 516;
inline constexpr uint32_t kMaxPaletteBones = 256;
inline constexpr uint32_t kMaxBonePalettes = 3;
inline constexpr uint32_t kNoName = 0xFFFFFFFFu;

struct SkeletonNode {
  uint32_t id;
  uint8_t flag;
  int8_t palette;  // -1: rigid
  int32_t parent;  // -1: child of the model node
  uint32_t name_offset;
  float position[3];
  float rotation[3];
  float scale[3];
  float rest[12];
};

// The skeleton's fields, read once.
struct SkeletonHeader {
  uint32_t kept_value;  // 0x08
  uint16_t node_count;
  uint16_t block_count;
  uint16_t bone_count;
  uint16_t palette_count;
  uint32_t node_offset;
  uint32_t palette_offset;
  uint32_t name_offset;  // 0: no names
  uint16_t drawn_count;
  uint16_t kept_words[2];
  uint16_t first_bone;
  uint16_t bone_node_count;
};

// A view of a model image. Valid() holds when: the magic is "qmdl"; the skeleton header,
// node and palette records lie inside the skeleton (0x10 up to the mesh); the mesh lies
// inside the image; drawn nodes equal primitive blocks and do not exceed the nodes; bone
// nodes and the bone count from the first bone lie among the nodes, every palette bone is
// one of them, within the bone count;
// palettes hold at most 256 bones and no bone is in more than three; every node's parent
// is -1 or another node and following parents never cycles; a drawn node's palette byte
// names an existing palette or is negative; names lie inside the skeleton, terminated.
class ModelImage {
 public:
  ModelImage(const void* image, uint64_t size);

  bool Valid() const { return valid_; }
  const SkeletonHeader& skeleton() const { return header_; }
  const uint8_t* skeleton_bytes() const { return bytes_ + kModelHeaderSize; }
  uint64_t skeleton_size() const { return skeleton_size_; }
  const uint8_t* mesh() const { return bytes_ + kModelHeaderSize + skeleton_size_; }
  uint64_t mesh_size() const { return mesh_size_; }

  SkeletonNode Node(uint32_t i) const;
  // Bone node indices of palette p and their count.
  const uint8_t* PaletteEntries(uint32_t p, uint32_t* count) const;
  uint16_t PaletteBone(uint32_t p, uint32_t i) const;
  // The node's name, null without one.
  const char* NodeName(uint32_t i) const;

 private:
  bool Validate();
  bool ParentsAcyclic() const;

  const uint8_t* bytes_;
  uint64_t size_;
  uint64_t skeleton_size_ = 0;
  uint64_t mesh_size_ = 0;
  SkeletonHeader header_{};
  bool valid_ = false;
};

}  // namespace qor::gfxt
