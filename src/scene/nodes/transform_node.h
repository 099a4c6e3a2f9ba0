#pragma once
// The scene node every placed thing hangs on: a local transform (position, rotation,
// scale), a parent / first-child / next-sibling hierarchy in insertion order, dirty bits
// for the local components and an update function that composes the world matrix.
// No locks: a tree is updated by one thread at a time, parents before children.
#include <cstddef>
#include <cstdint>

#include "runtime/math/math_types.h"

namespace qor::node {

class TransformNode {
 public:
  using UpdateFunction = void (*)(TransformNode* node);

  // Flag bits.
  static constexpr uint8_t kWorldChanged = 0x01;       // set by the update, cleared after the children
  static constexpr uint8_t kWorldChangedSince = 0x02;  // stays until a consumer clears it
  static constexpr uint8_t kSkipSelf = 0x04;
  static constexpr uint8_t kSkipSubtree = 0x08;
  // Dirty bits.
  static constexpr uint32_t kDirtyPosition = 0x7;
  static constexpr uint32_t kDirtyRotation = 0x38;
  static constexpr uint32_t kDirtyScale = 0x1C0;
  static constexpr uint32_t kDirtyComponents = 0x1FF;
  static constexpr uint32_t kDirtyLocalWritten = 0x40000;  // local was filled directly
  // Scale modes.
  static constexpr uint32_t kScaleModeSingle = 1;
  static constexpr uint32_t kScaleModeCompensated = 2;
  static constexpr uint32_t kScaleModeUnit = 3;

  TransformNode();
  // Detaches every child (each keeps its own subtree), then leaves the parent.
  virtual ~TransformNode();
  TransformNode(const TransformNode&) = delete;
  TransformNode& operator=(const TransformNode&) = delete;

  // False, nothing changed, when new_parent is the current parent, or when it is this
  // node or one of its descendants (the tree would become a cycle). Otherwise leaves the
  // current parent, appends the node to new_parent's children (when not null), marks
  // every component dirty and answers true.
  virtual bool SetParent(TransformNode* new_parent);

  // Runs the update function unless kSkipSelf is set.
  void UpdateSelf();
  // Updates the node, then its children in list order, then clears kWorldChanged; a node
  // with kSkipSubtree set returns at once.
  void UpdateHierarchy();
  // Detaches children and itself, then restores every field of a new node.
  void Reset();
  // Detaches every child, then itself.
  void DetachAll();
  // Points world and unscaled_world and chooses the update of scale mode 1, 2 or 3.
  void SetScaleMode(uint32_t mode);

  static void DefaultUpdate(TransformNode* node);
  static void CompensatedUpdate(TransformNode* node);
  static void UnscaledUpdate(TransformNode* node);

  static void* operator new(size_t size);
  static void operator delete(void* p);

  float position[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  math::Quaternion rotation = math::kIdentityQuaternion;
  math::Matrix34 local;
  math::Matrix34 world_store;
  math::Matrix34 unscaled_store;
  math::Matrix34* world = &world_store;
  math::Matrix34* unscaled_world = &world_store;
  uint32_t kind = 1;  // mask propagation kind (see UpdateNodeMaskRecursive)
  uint32_t scale_mode = kScaleModeSingle;
  UpdateFunction update = &DefaultUpdate;
  uint32_t dirty = kDirtyComponents;
  uint32_t last_dirty = 0;
  TransformNode* parent = nullptr;
  TransformNode* first_child = nullptr;
  TransformNode* next_sibling = nullptr;
  // Last, so that a derived node can keep its hot words on the same cache line: a
  // consumer polling idle nodes reads the flags and little else.
  uint8_t flags = 0;

 private:
  void InitFields();
};

}  // namespace qor::node
