#pragma once
// A camera driven by camera motion: the first clip of a motion image, played once through a
// camera player that writes the camera's view, placed in the world by a transform node
// (optionally under a parent node). The camera is idle (motion finished) until Setup and
// again once the clip has played to its end.
#include <cstdint>

#include "entity/camera/camera.h"
#include "scene/nodes/transform_node.h"

namespace qor::motion {
class CameraPlayer;
class MotionData;
}  // namespace qor::motion

namespace core {

// Set-up record of a motion camera. The image must outlive the motion; position and
// rotation (Euler angles pitch, yaw, roll) may be null.
struct MotionCameraSetup {
  qor::memory::AllocatorBase* allocator;
  void* image;
  uint64_t image_size;
  qor::node::TransformNode* parent;
  const float* position;
  const float* rotation;
};

class MotionCamera : public Camera {
 public:
  explicit MotionCamera(qor::memory::AllocatorBase* allocator);
  ~MotionCamera() override;

  uint32_t GetCameraType() const override { return kMotionCamera; }
  // Advances the clip by dt frames and applies it; at its end (or when the clip names no
  // camera channel) the motion is released and the camera reports it finished.
  void Update(float dt) override;
  void Setup(const void* record) override;
  // Drops the motion and the player and detaches the node; the view keeps what the motion
  // wrote last.
  void Release() override;

  const qor::motion::CameraPlayer* player() const { return player_; }
  const qor::node::TransformNode& node() const { return node_; }

  uint8_t motion_finished = 1;

 private:
  qor::motion::MotionData* motion_ = nullptr;
  qor::motion::CameraPlayer* player_ = nullptr;
  qor::memory::AllocatorBase* motion_allocator_ = nullptr;
  qor::node::TransformNode node_;
};

}  // namespace core
