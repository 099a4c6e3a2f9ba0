#pragma once
// The grid cloth: several node chains side by side, joined by vertical, tip, horizontal
// and wrap distance constraints and simulated with Verlet steps. A single chain is
// doubled by a copy shifted 0.2 along x so the grid always has two columns.
#include <cstdint>

#include "scene/cloth/cloth_set.h"

namespace qor::node {

struct ClothParticle {
  math::Vector3 force{0, 0, 0};
  math::Vector3 position{0, 0, 0};
  math::Vector3 previous{0, 0, 0};
  math::Matrix34 inverse_rest{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  uint8_t pinned = 0;
};

struct ClothConstraint {
  static constexpr uint32_t kHorizontal = 4, kWrap = 5, kVertical = 8, kTip = 10;
  ClothParticle* a;
  ClothParticle* b;
  float rest;
  uint32_t kind;
};

void SolveClothConstraint(ClothConstraint& c);

class ClothObj : public IClothObj {
 public:
  ClothObj() = default;
  ~ClothObj() override { ReleaseArrays(); }

  // Without validation the entry's chain and row counts are taken as given; either
  // way, a column without a chain or a chain shorter than the row count refuses the
  // entry (the cloth is not built).
  bool Initialize(const ClothEntry& entry, ModelNode* model, bool validate, memory::AllocatorBase* allocator) override;
  bool Allocate(int32_t columns, int32_t rows, int32_t colliders, memory::AllocatorBase* allocator) override;
  void ReleaseArrays() override;
  bool BindNodes(ModelNode* model) override;
  void SetWarmUpTime(float seconds) override { warm_up_ = seconds; }
  void SetUp(ModelNode* model) override;
  void Step(float t) override;

  void SetNode(int32_t column, int32_t row, ControlNode* node) override;
  void SetBoundsCollider(int32_t index, const float* bounds, ControlNode* node) override;
  void SetSphereCollider(int32_t index, math::Vector3 offset, float radius, ControlNode* node) override;
  void SetTeleportDistance(float d) override { teleport_distance_ = d; }
  void SetWind(math::Vector3 base, float amplitude, int32_t period) override;
  void SetGravity(math::Vector3 g) override;
  void SetTimeScale(float s) override { time_scale_ = s; }
  void SetDamping(float d) override { damping_ = d; }
  void SetSolverIterations(int32_t n) override { solver_iterations_ = n; }
  void SetWrapConstraints(bool on) override { constraint_mask_ = on ? constraint_mask_ | 1u : constraint_mask_ & ~1u; }
  void SetTipConstraints(bool on) override { constraint_mask_ = on ? constraint_mask_ | 2u : constraint_mask_ & ~2u; }
  void SetCollisionEnabled(bool on) override { collision_enabled_ = on; }
  void SetFlagBit3(bool on) override { flag_bit3_ = on; }
  void SetCollisionNormalBlend(float f) override { normal_blend_ = f; }
  float GetTeleportDistance() const override { return teleport_distance_; }
  math::Vector3 GetWind() const override { return wind_base_; }
  float GetWindAmplitude() const override { return wind_amplitude_; }
  int32_t GetWindPeriod() const override { return wind_period_; }
  math::Vector3 GetGravity() const override { return gravity_; }
  float GetTimeScale() const override { return time_scale_; }
  float GetDamping() const override { return damping_; }
  int32_t GetSolverIterations() const override { return solver_iterations_; }
  bool GetWrapConstraints() const override { return constraint_mask_ & 1u; }
  bool GetTipConstraints() const override { return constraint_mask_ & 2u; }
  bool GetCollisionEnabled() const override { return collision_enabled_; }
  bool GetFlagBit3() const override { return flag_bit3_; }
  float GetCollisionNormalBlend() const override { return normal_blend_; }
  int32_t GetColumnCount() const override { return columns_; }
  int32_t GetRowCount() const override { return rows_; }
  ControlNode* GetNode(int32_t column, int32_t row) const override;

  ClothParticle& particle(int32_t column, int32_t row) const { return particles_[row * columns_ + column]; }
  const ClothConstraint* constraints() const { return constraints_; }
  int32_t constraint_count() const { return constraint_count_; }
  math::Vector3 current_wind() const { return wind_current_; }
  bool doubled() const { return doubled_ != 0; }

 private:
  void BuildFrame(int32_t c, int32_t r, math::Matrix34& out) const;
  ClothModelWatch watch_;
  math::Vector3 PinTarget(int32_t c, int32_t r) const;

  int32_t columns_ = 0;
  int32_t rows_ = 0;
  int32_t doubled_ = 0;
  int32_t chain_count_ = 0;
  int32_t constraint_capacity_ = 0;
  int32_t constraint_count_ = 0;
  int32_t collider_count_ = 0;
  float warm_up_ = 0.0f;
  uint8_t gravity_vertical_ = 0;
  uint8_t needs_reset_ = 0;
  ClothParticle* particles_ = nullptr;
  ClothConstraint* constraints_ = nullptr;
  ControlNode** nodes_ = nullptr;
  ClothCollider* colliders_ = nullptr;
  ControlNode* parent_ = nullptr;
  math::Vector3 previous_parent_{0, 0, 0};
  math::Vector3 wind_base_{0, 0, 0};
  math::Vector3 wind_current_{0, 0, 0};
  float wind_amplitude_ = 0.0f;
  int32_t wind_period_ = 0;
  float time_scale_ = 1.0f;
  float teleport_distance_ = kDefaultTeleportDistance;
  math::Vector3 gravity_{0, 0, 0};
  float damping_ = 0.4f;
  float previous_step_ = 0.0f;
  int32_t solver_iterations_ = 1;
  float normal_blend_ = 0.6f;
  uint32_t constraint_mask_ = 0;
  uint8_t collision_enabled_ = 0;
  uint8_t flag_bit3_ = 0;
  const uint8_t* entry_ = nullptr;
  ClothEntry entry_view_;
  memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace qor::node
