#pragma once
// A skinned model inside a layout (control type 18): the control places its model node
// where its screen position meets the plane z = 0 of a model view, applies its scale,
// mirroring and rotation, updates the node once per update and queues it as a model
// command (the scene draws it; the renderer applies only its clip). Fifteen model motion
// slots carry a selected motion, its loop flag and its start delay for the motion queries.
#include <cstdint>

#include "ui/drawn/draw_base_control.h"

namespace qor::gfxt {
class SkeletalMeshHolder;
}
namespace qor::node {
class ModelNode;
}

namespace ext::ui {

class ModelControl : public DrawBaseControl {
 public:
  enum : uint8_t {
    kOwnsModel = 1u << 0,
    kStopSlot0 = 1u << 1,
    kStopCurrent = 1u << 2,
    kCacheValid = 1u << 3,
    kUniformScale = 1u << 4,
  };
  struct Vec3 {
    float x = 0, y = 0, z = 0;
  };

  ModelControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer);
  ModelControl(const ModelControl& other);
  ~ModelControl() override;

  BaseControl* Clone() const override;
  void Update(float frame_time) override;
  uint32_t PlayMotion(uint32_t slot, uint32_t delay) override;
  void StopMotion() override;
  bool IsMotionFinished(bool ignore_slot1, bool loop_counts) const override;
  void FinishMotion() override;
  void Draw() override;

  // The model, its view and its motion slots are set by the copy from a template and by
  // no running program otherwise: the screens' scripts have no method that gives a model
  // control a model or a view, so a screen's model control draws nothing.
  // An own copy of the source holder's mesh and a node built on it.
  bool SetModel(qor::gfxt::SkeletalMeshHolder* source);
  void ReleaseModel();
  // Uses a node (and its holder) owned elsewhere.
  void ShareModel(qor::node::ModelNode* node, qor::gfxt::SkeletalMeshHolder* holder);
  void SetMotionSlot(uint32_t slot, const UiMotionPlayer* source, bool loop, uint32_t delay);
  void PlayModelMotion(uint32_t slot, uint32_t extra_delay);
  void FinishModelMotion();
  bool IsModelMotionFinished(bool ignore_slot1, bool loop_counts) const;
  // The model view's view-projection matrix: 16 floats, row-major, transforming column
  // points (x, y, z, 1). Not owned.
  void SetModelView(const float* view_projection) {
    model_view_ = view_projection;
    flags_ &= uint8_t(~kCacheValid);
  }
  // The point of the screen position on the plane at model depth `depth`; (0, 0, 0) when
  // the segment misses the plane or the matrix cannot be inverted.
  Vec3 ScreenToModelPlane(Vec2 screen, float depth) const;

  void SetUnit(float unit) { unit_ = unit; }
  void SetOffset(Vec3 v) { offset_ = v; }
  void SetModelScale(Vec3 v) { scale_ = v; }
  void SetModelRotation(Vec3 v) { rotation_ = v; }
  void SetUniformScale(bool on) { flags_ = on ? uint8_t(flags_ | kUniformScale) : uint8_t(flags_ & ~kUniformScale); }

  qor::node::ModelNode* node() const { return node_; }
  qor::gfxt::SkeletalMeshHolder* holder() const { return holder_; }
  UiMotionPlayer* model_player(uint32_t slot) const { return slot < kSlotCount ? players_[slot] : nullptr; }
  int32_t current_model_slot() const { return current_; }
  uint32_t slot0_delay() const { return slot0_delay_; }
  uint32_t current_delay() const { return current_delay_; }
  uint8_t model_flags() const { return flags_; }
  Vec3 plane_point() const { return plane_; }

 private:
  void StartPlayer(uint32_t slot);

  float unit_ = 1.0f;
  qor::gfxt::SkeletalMeshHolder* holder_ = nullptr;
  const float* model_view_ = nullptr;
  qor::node::ModelNode* node_ = nullptr;
  Vec3 offset_;
  Vec3 scale_{1, 1, 1};
  Vec3 rotation_;
  Vec2 cached_screen_{0, 0};
  Vec3 plane_;
  int32_t current_ = -1;
  uint32_t slot0_delay_ = 0;
  uint32_t current_delay_ = 0;
  UiMotionPlayer* players_[kSlotCount] = {};
  uint32_t delays_[kSlotCount] = {};
  float further_scale_ = 1.0f;
  uint8_t flags_ = 0;
};

}  // namespace ext::ui
