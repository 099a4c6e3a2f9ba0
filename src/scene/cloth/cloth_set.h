#pragma once
// Cloth gives secondary motion to chains of a model's nodes: particles sit on the
// nodes, are simulated each step and the nodes' world matrices are rewritten from them.
// A cloth description holds up to eight entries; each becomes one IClothObj: the grid
// cloth (several chains side by side) or the simple chain (one angle-limited chain).
#include <cstdint>

#include "runtime/math/math_types.h"

namespace qor::memory {
class AllocatorBase;
}

namespace qor::node {

class ControlNode;
class ModelNode;

// One entry of a cloth description, its extent checked against the description.
struct ClothEntry {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;  // header, root ids and colliders

  uint8_t chain_count() const { return bytes[0]; }
  uint8_t row_count() const { return bytes[1]; }
  uint8_t collider_count() const { return bytes[2]; }
  // 0: 32-byte header, 3: 36 bytes, any other: 200 bytes.
  uint8_t header_kind() const { return bytes[3]; }
  uint32_t header_size() const { return HeaderSize(bytes[3]); }
  float F32(uint32_t offset) const;
  math::Vector3 Vec(uint32_t offset) const;
  uint8_t flags() const { return bytes[29]; }
  uint32_t root_id(uint32_t i) const;
  // Collider record i: node id, offset x, y, z, radius.
  uint32_t collider_node(uint32_t i) const;
  math::Vector3 collider_offset(uint32_t i) const;
  float collider_radius(uint32_t i) const;

  static uint32_t HeaderSize(uint8_t kind) { return kind == 0 ? 32u : kind == 3 ? 36u : 200u; }
  // The entry at the start of `bytes`; false when it does not fit in `available`.
  static bool Read(const uint8_t* bytes, uint64_t available, ClothEntry* out);
};

struct ClothCollider {
  math::Vector3 offset{0, 0, 0};
  float radius = 0.0f;
  ControlNode* node = nullptr;  // skipped while null
  const float* bounds = nullptr;  // centre x, y, z then sizes x, y, z, in the node's space

  // Centre in world space and radius; false for an inert collider.
  bool Sphere(math::Vector3* centre, float* r) const;
};

inline constexpr float kDefaultTeleportDistance = 2.0f;

// The model whose nodes a cloth was bound to, with the model's node generation then: once
// the model released or rebuilt its nodes the cloth's node pointers are stale.
struct ClothModelWatch {
  const ModelNode* model = nullptr;
  uint32_t generation = 0;

  void Bind(const ModelNode* bound);
  // True when the bound model's nodes are no longer those the cloth was bound to.
  bool NodesGone() const;
};

class IClothObj {
 public:
  virtual ~IClothObj() = default;
  virtual bool Initialize(const ClothEntry& entry, ModelNode* model, bool validate, memory::AllocatorBase* allocator) = 0;
  virtual bool Allocate(int32_t columns, int32_t rows, int32_t colliders, memory::AllocatorBase* allocator) = 0;
  virtual void ReleaseArrays() = 0;
  virtual bool BindNodes(ModelNode* model) = 0;
  virtual void SetWarmUpTime(float seconds) = 0;
  virtual void SetUp(ModelNode* model) = 0;
  virtual void Step(float time_step) = 0;
  virtual void SetNode(int32_t, int32_t, ControlNode*) {}
  virtual void SetBoundsCollider(int32_t, const float*, ControlNode*) {}
  virtual void SetSphereCollider(int32_t, math::Vector3, float, ControlNode*) {}
  virtual void SetTeleportDistance(float) {}
  virtual void SetWind(math::Vector3, float, int32_t) {}
  virtual void SetGravity(math::Vector3) {}
  virtual void SetTimeScale(float) {}
  virtual void SetDamping(float) {}
  virtual void SetSolverIterations(int32_t) {}
  virtual void SetWrapConstraints(bool) {}
  virtual void SetTipConstraints(bool) {}
  virtual void SetCollisionEnabled(bool) {}
  virtual void SetFlagBit3(bool) {}
  virtual void SetMaxAngle(float) {}
  virtual void SetCollisionNormalBlend(float) {}
  virtual float GetTeleportDistance() const { return 0.0f; }
  virtual math::Vector3 GetWind() const { return {0, 0, 0}; }
  virtual float GetWindAmplitude() const { return 0.0f; }
  virtual int32_t GetWindPeriod() const { return 0; }
  virtual math::Vector3 GetGravity() const { return {0, 0, 0}; }
  virtual float GetTimeScale() const { return 0.0f; }
  virtual float GetDamping() const { return 1.0f; }
  virtual int32_t GetSolverIterations() const { return 1; }
  virtual bool GetWrapConstraints() const { return false; }
  virtual bool GetTipConstraints() const { return false; }
  virtual bool GetCollisionEnabled() const { return false; }
  virtual bool GetFlagBit3() const { return false; }
  virtual float GetMaxAngle() const { return 0.0f; }
  virtual float GetCollisionNormalBlend() const { return 0.0f; }
  virtual int32_t GetColumnCount() const { return 1; }
  virtual int32_t GetRowCount() const { return 1; }
  virtual ControlNode* GetNode(int32_t, int32_t) const { return nullptr; }
};

class ClothSet {
 public:
  static constexpr int32_t kMaxObjects = 8;

  ClothSet() = default;
  ~ClothSet() { Release(); }
  ClothSet(const ClothSet&) = delete;
  ClothSet& operator=(const ClothSet&) = delete;

  // One object per entry (at most eight); entries that do not fit in the description
  // end the walk, entries whose cloth cannot be built are dropped. The description must
  // outlive the set. Returns the number of objects kept.
  int32_t Create(const void* description, uint64_t size, ModelNode* model, bool validate,
                 memory::AllocatorBase* allocator);
  void Release();
  void SetWarmUpTime(float seconds);
  void Step(float time_step);

  int32_t count = 0;
  IClothObj* objects[kMaxObjects] = {};
  memory::AllocatorBase* allocator = nullptr;
};

// The node and its first-child descendants, up to the first that is no control node.
int32_t ChainLength(ControlNode* root);
// The r-th node down the first-child links from root (r = 0: root), null past the end or
// past a first child that is no control node.
ControlNode* ChainNode(ControlNode* root, int32_t r);
math::Vector3 WorldTranslation(const ControlNode* node);
// Binds collider i of the entry to its node (inert for id 0 or an unknown id).
void BindCollider(IClothObj& cloth, const ClothEntry& entry, ModelNode* model, uint32_t i);

}  // namespace qor::node
