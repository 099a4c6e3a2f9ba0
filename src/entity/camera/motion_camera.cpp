#include "entity/camera/motion_camera.h"

#include <cstring>
#include <new>

#include "runtime/math/quaternion.h"
#include "scene/motion/motion_data.h"
#include "scene/motion/motion_player.h"

namespace core {

namespace {

constexpr float kFrameSeconds = 0.016666668f;  // durations arrive in frames of 1/60 s

template <class T, class... Args>
T* Make(qor::memory::AllocatorBase* allocator, Args&&... args) {
  return new (qor::memory::AllocateFrom(allocator, sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
}

template <class T>
void Destroy(qor::memory::AllocatorBase* allocator, T* object) {
  if (object == nullptr) return;
  object->~T();
  qor::memory::FreeTo(allocator, object);
}

}  // namespace

MotionCamera::MotionCamera(qor::memory::AllocatorBase* allocator) : Camera(allocator) {}

MotionCamera::~MotionCamera() { Release(); }

void MotionCamera::Release() {
  Destroy(motion_allocator_, player_);
  Destroy(motion_allocator_, motion_);
  player_ = nullptr;
  motion_ = nullptr;
  node_.Reset();
}

void MotionCamera::Setup(const void* record) {
  if (record == nullptr) return;
  const auto& r = *static_cast<const MotionCameraSetup*>(record);
  Release();
  motion_finished = 0;
  motion_allocator_ = r.allocator;
  motion_ = Make<qor::motion::MotionData>(r.allocator, r.image, r.image_size);
  player_ = Make<qor::motion::CameraPlayer>(r.allocator, view, motion_, qor::motion::kPlayerToTarget);
  node_.SetParent(r.parent);
  if (r.position != nullptr && std::memcmp(node_.position, r.position, sizeof node_.position) != 0) {
    std::memcpy(node_.position, r.position, sizeof node_.position);
    node_.dirty |= qor::node::TransformNode::kDirtyPosition;
  }
  if (r.rotation != nullptr) {
    qor::math::Quaternion q;
    qor::math::EulerToQuaternion(q, r.rotation[0], r.rotation[1], r.rotation[2]);
    if (q.x != node_.rotation.x || q.y != node_.rotation.y || q.z != node_.rotation.z || q.w != node_.rotation.w) {
      node_.rotation = q;
      node_.dirty |= qor::node::TransformNode::kDirtyRotation;
    }
  }
  node_.UpdateHierarchy();
  player_->parent = node_.world;
  player_->SetClipByIndex(0, false);
}

void MotionCamera::Update(float dt) {
  if (player_ == nullptr) return;
  if (player_->clip == nullptr) {
    motion_finished = 1;
    Release();
    return;
  }
  const bool at_end = qor::motion::AdvancePlaybackTime(player_->clock, dt * kFrameSeconds);
  player_->Update(player_->clock.time);
  if (at_end || player_->clock.ended) {
    motion_finished = 1;
    Release();
  }
}

}  // namespace core
