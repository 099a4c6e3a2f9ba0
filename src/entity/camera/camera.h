#pragma once
// Cameras of the camera manager. Each camera owns a camera view (from the allocator it was
// made with) that its Update and UpdateView keep current; the manager blends, pulls in and
// shakes copies of these views into its per-view records. Durations and time steps are in
// frames of 1/60 s.
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/memory/allocator.h"

namespace qor::gfxt {
class CameraView;
}

namespace core {

class Camera {
 public:
  enum Flag : uint8_t { kUseCollisionOrigin = 0x01, kPaused = 0x02, kOwned = 0x04, kShakeEnabled = 0x08 };
  enum Type : uint32_t { kFixedCamera = 0, kMotionCamera = 1, kGameCamera = 2 };

  // The view starts as a perspective look-at view: field of view pi/4, the back buffer's
  // aspect (1 while there is none), near 0.1, far 10000, reversed depth, eye (0, 0, 5)
  // looking at the origin with +Y up, already updated once.
  explicit Camera(qor::memory::AllocatorBase* allocator);
  virtual ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  virtual uint32_t GetCameraType() const = 0;
  // Called when the camera becomes the current camera of a view.
  // default is the game's answer: none of the game's cameras does anything then.
  virtual void OnBind() {}
  virtual void StartTransition(float duration) { (void)duration; }
  virtual void Update(float dt) = 0;
  // Rebuilds the view record from its inputs.
  virtual void UpdateView();
  // `record` is the camera type's set-up record (FixedCameraSetup, MotionCameraSetup); null
  // does nothing.
  virtual void Setup(const void* record) { (void)record; }
  virtual void Release() {}

  // A camera of type T made in memory of `allocator` (null: the global allocator), and
  // its destruction back into that memory. Cameras the manager deletes are made this way.
  template <class T, class... Args>
  static T* New(qor::memory::AllocatorBase* allocator, Args&&... args) {
    void* memory = qor::memory::AllocateFrom(allocator, sizeof(T), alignof(T));
    return new (memory) T(allocator, std::forward<Args>(args)...);
  }
  static void Delete(Camera* camera);

  qor::memory::AllocatorBase* allocator() const { return allocator_; }

  qor::gfxt::CameraView* view = nullptr;
  uint64_t category_bits = 0;
  uint32_t reserved = 0;
  uint32_t view_mask = 0;        // bit v set while the camera is the current camera of view v
  float collision_radius = 0.0f;  // 0: no obstacle sweep
  float collision_origin[3] = {0.0f, 0.0f, 0.0f};
  float recover_pull = 0.0f;    // current pull-in of the obstacle recovery, in frames
  float recover_target = 0.0f;  // pull-in the last sweep asked for, in frames
  float recover_time = 0.0f;    // frames of a full recovery; 0 or less: none
  uint8_t flags = kOwned;

 private:
  qor::memory::AllocatorBase* allocator_;
};

// Set-up record of a fixed camera: three points (x, y, z).
struct FixedCameraSetup {
  const float* eye;
  const float* up;
  const float* target;
};

// A camera placed by eye, target and up.
class FixedCamera : public Camera {
 public:
  using Camera::Camera;
  uint32_t GetCameraType() const override { return kFixedCamera; }
  void Update(float) override {}
  // Copies the record's points into the look-at inputs and marks the view dirty.
  void Setup(const void* record) override;
};

}  // namespace core
