#pragma once
// The camera manager: a fixed table of camera slots and a fixed number of views. Each view
// has a current camera, the previous camera it blends from, a stack of four saved camera
// indices and a shake. Once a frame Update produces every bound view's final camera view:
// blended from the previous camera with an easing curve, pulled in front of obstacles by a
// sphere sweep against the terrain collision world, and shaken. The engine reads the record's
// first member as the view's camera.
//
// No lock: the owner serialises every call. Out-of-range views and slots are ignored (getters
// answer null, 0 or false). Durations and steps are in frames of 1/60 s.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "entity/camera/camera.h"
#include "scene/display/camera_view.h"

namespace qor::node {
class TransformNode;
}

namespace core {

struct CameraViewRecord {
  enum ShakeKind : uint32_t { kShakeTranslation = 0, kShakeRotation = 1 };
  static constexpr uint32_t kStackCapacity = 4;

  qor::gfxt::CameraView camera;  // this frame's final view
  Camera* current = nullptr;
  Camera* previous = nullptr;
  uint32_t blend_kind = 0;  // easing curve (qor::math::Ease)
  float blend_elapsed = 0.0f;
  float blend_time = 0.0f;  // 0 when no blend runs
  uint32_t current_index = 0;
  uint32_t stack[kStackCapacity] = {0, 0, 0, 0};
  uint32_t stack_depth = 0;
  float shake_amplitude1 = 0.0f;  // cosine component
  float shake_amplitude2 = 0.0f;  // sine component
  uint32_t shake_cycles1 = 0;
  uint32_t shake_cycles2 = 0;
  float shake_phase = 0.0f;  // [0, 1)
  float shake_elapsed = 0.0f;
  float shake_duration = 0.0f;  // the shake runs while elapsed < duration
  float shake_scale = 0.0f;
  uint32_t shake_kind = kShakeTranslation;
  uint8_t shake_loop = 0;  // 1: repeats until stopped
};

// The engine reads a record as its camera view.
static_assert(std::is_standard_layout_v<CameraViewRecord> && offsetof(CameraViewRecord, camera) == 0);

class CameraManager {
 public:
  CameraManager(uint32_t view_count, uint32_t camera_count, qor::memory::AllocatorBase* allocator);
  // Frees the views; deletes the cameras marked owned.
  virtual ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  // Refreshes every camera's view, then builds each bound view's record: blend, obstacle
  // pull-in, shake.
  virtual void Update(float dt);
  // Updates the cameras that are current somewhere and neither paused nor in a paused
  // category; a camera only blended from stands still.
  void UpdateCameras(float dt);

  // Into a free slot only (owned, from the manager's allocator).
  void CreateFixedCamera(uint32_t i);
  void CreateMotionCamera(uint32_t i);
  // Into a free slot only. An owned camera must come from Camera::New.
  void AddCamera(uint32_t i, Camera* camera, bool owned);
  // Unbinds the camera from every view (a blend from it ends at once) and frees the slot,
  // deleting the camera when owned.
  void RemoveCamera(uint32_t i);
  Camera* GetCamera(uint32_t i) const { return i < camera_count_ ? cameras_[i] : nullptr; }

  // Binds camera i to view v, blending from the previous camera over blend_time frames with
  // curve blend_kind; ends any shake of the view. A free slot is refused.
  void SetViewCamera(uint32_t v, uint32_t i, float blend_time, uint32_t blend_kind);
  void ClearViewCamera(uint32_t v);
  // The record of view v while it has a current camera, else null.
  CameraViewRecord* GetViewCamera(uint32_t v) const;
  // Saves the current index; refused when four are saved.
  void PushViewCamera(uint32_t v);
  // The last saved index; on an empty stack the bottom entry, depth unchanged.
  uint32_t PopViewCamera(uint32_t v);

  void StartViewShake(uint32_t v, uint32_t kind, float duration, float amplitude1, float amplitude2, uint8_t loop);
  // Turns the shake into a fade of fade_time frames.
  void StopViewShake(uint32_t v, float fade_time);
  bool IsViewShaking(uint32_t v) const;
  void SetViewShakeScale(uint32_t v, float scale);

  void SetCameraAspect(uint32_t i, float aspect);
  void SetCameraCollisionRadius(uint32_t i, float radius);
  // Stored in the view's projection option byte; the depth convention stays as it is.
  void SetProjectionFlag(uint32_t i, uint8_t value);
  void SetCameraCategory(uint32_t i, uint64_t bits);
  void SetPauseMask(uint64_t mask) { pause_mask_ = mask; }
  uint64_t pause_mask() const { return pause_mask_; }
  void SetCameraPaused(uint32_t i, bool paused);
  void SetCameraShakeEnabled(uint32_t i, bool enabled);
  // The motion-finished byte of motion camera i; 0 for any other camera.
  uint8_t IsCameraFlagSet(uint32_t i) const;
  void StartCameraTransition(uint32_t i, float duration);
  void StopCameraMotion(uint32_t i);

  void CallCameraSetup(uint32_t i, const float eye[3], const float target[3], const float up[3]);
  void SetupMotionCamera(uint32_t i, void* image, uint64_t image_size, qor::node::TransformNode* parent);
  void SetupMotionCameraAt(uint32_t i, void* image, uint64_t image_size, const float position[3],
                           const float rotation[3]);
  void SetupCamera(uint32_t i, const void* record);

  // The category masks of the obstacle sweep, which runs against the terrain collision
  // world (none while that world is not set).
  void SetCollisionMasks(uint32_t include, uint32_t exclude) {
    include_mask_ = include;
    exclude_mask_ = exclude;
  }

  uint32_t view_count() const { return view_count_; }
  uint32_t camera_count() const { return camera_count_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

 private:
  void BlendStep(CameraViewRecord& r, float dt);
  void CollisionStep(CameraViewRecord& r, float dt);
  void ShakeStep(CameraViewRecord& r, float dt);
  CameraViewRecord* View(uint32_t v) const { return v < view_count_ ? views_[v] : nullptr; }

  qor::memory::AllocatorBase* allocator_;
  CameraViewRecord** views_ = nullptr;
  Camera** cameras_ = nullptr;
  uint64_t pause_mask_ = 0;
  uint32_t view_count_ = 0;
  uint32_t camera_count_ = 0;
  uint32_t include_mask_ = 0xFFFFFFFFu;
  uint32_t exclude_mask_ = 0;
};

}  // namespace core
