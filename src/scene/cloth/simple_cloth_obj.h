#pragma once
// The single-chain cloth: one chain of nodes hanging from a root (a tail, a strap, a
// strand of hair) whose links keep their rest length and swing at most a maximum angle
// away from their rest direction.
#include <cstdint>

#include "scene/cloth/cloth_set.h"

namespace qor::node {

struct SimpleClothParticle {
  math::Vector3 position{0, 0, 0};
  math::Vector3 previous{0, 0, 0};
  ControlNode* pin = nullptr;  // the root for the first particle
};

struct SimpleClothLink {
  SimpleClothParticle* a;
  SimpleClothParticle* b;
  float rest;
  uint8_t angle_limited;
  math::Vector3 rest_direction;
};

// Moves b to the rest length from a, or, when the link has turned further than
// `max_angle` from its rest direction, onto the cone of that angle at the rest length.
void SolveSimpleClothLink(SimpleClothLink& link, float max_angle);

class SimpleClothObj : public IClothObj {
 public:
  SimpleClothObj() = default;
  ~SimpleClothObj() override { ReleaseArrays(); }

  bool Initialize(const ClothEntry& entry, ModelNode* model, bool validate, memory::AllocatorBase* allocator) override;
  bool Allocate(int32_t columns, int32_t rows, int32_t colliders, memory::AllocatorBase* allocator) override;
  void ReleaseArrays() override;
  bool BindNodes(ModelNode* model) override;
  void SetWarmUpTime(float seconds) override { warm_up_ = seconds; }
  void SetUp(ModelNode* model) override;
  void Step(float t) override;

  void SetNode(int32_t column, int32_t row, ControlNode* node) override {
    if (column == 0 && row == 0) root_ = node;
  }
  void SetBoundsCollider(int32_t index, const float* bounds, ControlNode* node) override;
  void SetSphereCollider(int32_t index, math::Vector3 offset, float radius, ControlNode* node) override;
  void SetTeleportDistance(float d) override { teleport_distance_ = d; }
  void SetGravity(math::Vector3 g) override;
  void SetDamping(float d) override { damping_ = d; }
  void SetCollisionEnabled(bool on) override { collision_enabled_ = on; }
  void SetMaxAngle(float radians) override { max_angle_ = radians; }
  float GetTeleportDistance() const override { return teleport_distance_; }
  math::Vector3 GetGravity() const override { return gravity_; }
  float GetDamping() const override { return damping_; }
  bool GetCollisionEnabled() const override { return collision_enabled_; }
  float GetMaxAngle() const override { return max_angle_; }
  int32_t GetRowCount() const override { return chain_length_; }
  ControlNode* GetNode(int32_t column, int32_t row) const override {
    return column == 0 && row == 0 ? root_ : nullptr;
  }

  SimpleClothParticle* particles() const { return particles_; }
  SimpleClothLink* links() const { return links_; }
  int32_t link_count() const { return link_count_; }

 private:
  memory::AllocatorBase* allocator_ = nullptr;
  ClothEntry entry_;
  ControlNode* root_ = nullptr;
  SimpleClothParticle* particles_ = nullptr;
  SimpleClothLink* links_ = nullptr;
  ClothCollider* colliders_ = nullptr;
  math::Matrix34* link_frames_ = nullptr;
  ControlNode* parent_ = nullptr;
  math::Vector3 gravity_{0, 0, 0};
  float damping_ = 0.0f;
  float max_angle_ = 0.0f;
  int32_t chain_length_ = 0;
  int32_t link_count_ = 0;
  int32_t collider_count_ = 0;
  float warm_up_ = 0.0f;
  float previous_step_ = 0.0f;
  float teleport_distance_ = kDefaultTeleportDistance;
  math::Vector3 previous_parent_{0, 0, 0};
  ClothModelWatch watch_;
  uint8_t collision_enabled_ = 0;
  uint8_t gravity_vertical_ = 1;
};

}  // namespace qor::node
