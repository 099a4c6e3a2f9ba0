#include "entity/camera/camera_manager.h"

#include <new>

#include "entity/camera/motion_camera.h"
#include "runtime/util/thread_random.h"

namespace core {

namespace {

template <class T>
T** NewPointerArray(qor::memory::AllocatorBase* allocator, uint32_t count) {
  auto** array = static_cast<T**>(qor::memory::AllocateFrom(allocator, uint64_t{count} * sizeof(T*), alignof(T*)));
  for (uint32_t k = 0; k < count; ++k) array[k] = nullptr;
  return array;
}

}  // namespace

CameraManager::CameraManager(uint32_t view_count, uint32_t camera_count, qor::memory::AllocatorBase* allocator)
    : allocator_(allocator), view_count_(view_count), camera_count_(camera_count) {
  views_ = NewPointerArray<CameraViewRecord>(allocator_, view_count_);
  for (uint32_t v = 0; v < view_count_; ++v) {
    void* memory = qor::memory::AllocateFrom(allocator_, sizeof(CameraViewRecord), alignof(CameraViewRecord));
    views_[v] = new (memory) CameraViewRecord();
  }
  cameras_ = NewPointerArray<Camera>(allocator_, camera_count_);
}

CameraManager::~CameraManager() {
  for (uint32_t v = 0; v < view_count_; ++v) {
    views_[v]->~CameraViewRecord();
    qor::memory::FreeTo(allocator_, views_[v]);
  }
  qor::memory::FreeTo(allocator_, views_);
  for (uint32_t i = 0; i < camera_count_; ++i) {
    if (cameras_[i] != nullptr && (cameras_[i]->flags & Camera::kOwned) != 0) Camera::Delete(cameras_[i]);
  }
  qor::memory::FreeTo(allocator_, cameras_);
}

void CameraManager::CreateFixedCamera(uint32_t i) {
  if (i < camera_count_ && cameras_[i] == nullptr) cameras_[i] = Camera::New<FixedCamera>(allocator_);
}

void CameraManager::CreateMotionCamera(uint32_t i) {
  if (i < camera_count_ && cameras_[i] == nullptr) cameras_[i] = Camera::New<MotionCamera>(allocator_);
}

void CameraManager::AddCamera(uint32_t i, Camera* camera, bool owned) {
  if (i >= camera_count_ || cameras_[i] != nullptr || camera == nullptr) return;
  cameras_[i] = camera;
  if (owned) {
    camera->flags |= Camera::kOwned;
  } else {
    camera->flags &= static_cast<uint8_t>(~Camera::kOwned);
  }
}

void CameraManager::RemoveCamera(uint32_t i) {
  Camera* camera = GetCamera(i);
  if (camera == nullptr) return;
  for (uint32_t v = 0; v < view_count_; ++v) {
    CameraViewRecord& r = *views_[v];
    if (r.previous == camera) {
      r.previous = nullptr;
      r.blend_elapsed = 0.0f;
      r.blend_time = 0.0f;
    }
    if (r.current == camera) r.current = nullptr;
  }
  if ((camera->flags & Camera::kOwned) != 0) Camera::Delete(camera);
  cameras_[i] = nullptr;
}

void CameraManager::SetViewCamera(uint32_t v, uint32_t i, float blend_time, uint32_t blend_kind) {
  CameraViewRecord* r = View(v);
  Camera* camera = GetCamera(i);
  // Binding a free slot would leave a view whose current camera is null mid-blend.
  if (r == nullptr || camera == nullptr) return;
  // The view mask has 32 bits: a camera of a higher view is bound without one.
  const uint32_t bit = v < 32 ? 1u << v : 0u;
  r->previous = r->current;
  r->current = camera;
  r->current_index = i;
  camera->view_mask |= bit;
  camera->OnBind();
  r->blend_kind = blend_kind;
  r->blend_elapsed = 0.0f;
  if (r->previous != nullptr) {
    r->blend_time = blend_time;
    // Also when the previous camera is the new one: it then ends with the bit clear.
    r->previous->view_mask &= ~bit;
  } else {
    r->blend_time = 0.0f;
  }
  r->shake_duration = 0.0f;
}

void CameraManager::ClearViewCamera(uint32_t v) {
  if (CameraViewRecord* r = View(v)) r->current = nullptr;
}

CameraViewRecord* CameraManager::GetViewCamera(uint32_t v) const {
  CameraViewRecord* r = View(v);
  return r != nullptr && r->current != nullptr ? r : nullptr;
}

void CameraManager::PushViewCamera(uint32_t v) {
  CameraViewRecord* r = View(v);
  if (r == nullptr || r->stack_depth >= CameraViewRecord::kStackCapacity) return;
  r->stack[r->stack_depth++] = r->current_index;
}

uint32_t CameraManager::PopViewCamera(uint32_t v) {
  CameraViewRecord* r = View(v);
  if (r == nullptr) return 0;
  if (r->stack_depth == 0) return r->stack[0];
  return r->stack[--r->stack_depth];
}

void CameraManager::StartViewShake(uint32_t v, uint32_t kind, float duration, float amplitude1, float amplitude2,
                                   uint8_t loop) {
  CameraViewRecord* r = GetViewCamera(v);
  if (r == nullptr) return;
  r->shake_kind = kind;
  r->shake_amplitude1 = amplitude1;
  r->shake_amplitude2 = amplitude2;
  r->shake_cycles1 = static_cast<uint32_t>(duration * 0.14f);
  r->shake_cycles2 = static_cast<uint32_t>(duration * 0.22f);
  r->shake_phase = qor::util::ThreadRandom::Get().NextFloat();
  r->shake_elapsed = 0.0f;
  r->shake_duration = duration;
  r->shake_loop = loop;
}

void CameraManager::StopViewShake(uint32_t v, float fade_time) {
  CameraViewRecord* r = GetViewCamera(v);
  if (r == nullptr) return;
  r->shake_duration = fade_time;
  r->shake_loop = 0;
}

bool CameraManager::IsViewShaking(uint32_t v) const {
  const CameraViewRecord* r = View(v);
  return r != nullptr && r->shake_duration > r->shake_elapsed;
}

void CameraManager::SetViewShakeScale(uint32_t v, float scale) {
  if (CameraViewRecord* r = View(v)) r->shake_scale = scale;
}

void CameraManager::SetCameraAspect(uint32_t i, float aspect) {
  if (Camera* c = GetCamera(i)) {
    c->view->aspect = aspect;
    c->view->projection_dirty = 1;
  }
}

void CameraManager::SetCameraCollisionRadius(uint32_t i, float radius) {
  if (Camera* c = GetCamera(i)) c->collision_radius = radius;
}

void CameraManager::SetProjectionFlag(uint32_t i, uint8_t value) {
  if (Camera* c = GetCamera(i)) c->view->projection_option = value;
}

void CameraManager::SetCameraCategory(uint32_t i, uint64_t bits) {
  if (Camera* c = GetCamera(i)) c->category_bits = bits;
}

namespace {
void SetFlag(Camera* c, uint8_t flag, bool on) {
  if (c == nullptr) return;
  if (on) {
    c->flags |= flag;
  } else {
    c->flags &= static_cast<uint8_t>(~flag);
  }
}
}  // namespace

void CameraManager::SetCameraPaused(uint32_t i, bool paused) { SetFlag(GetCamera(i), Camera::kPaused, paused); }

void CameraManager::SetCameraShakeEnabled(uint32_t i, bool enabled) {
  SetFlag(GetCamera(i), Camera::kShakeEnabled, enabled);
}

uint8_t CameraManager::IsCameraFlagSet(uint32_t i) const {
  Camera* c = GetCamera(i);
  if (c == nullptr || c->GetCameraType() != Camera::kMotionCamera) return 0;
  return static_cast<MotionCamera*>(c)->motion_finished;
}

void CameraManager::StartCameraTransition(uint32_t i, float duration) {
  if (Camera* c = GetCamera(i)) c->StartTransition(duration);
}

void CameraManager::StopCameraMotion(uint32_t i) {
  if (Camera* c = GetCamera(i)) c->Release();
}

void CameraManager::CallCameraSetup(uint32_t i, const float eye[3], const float target[3], const float up[3]) {
  // The record is a fixed camera's; a motion camera would read it as its own.
  Camera* c = GetCamera(i);
  if (c == nullptr || c->GetCameraType() == Camera::kMotionCamera) return;
  const FixedCameraSetup record{eye, up, target};
  c->Setup(&record);
}

void CameraManager::SetupMotionCamera(uint32_t i, void* image, uint64_t image_size, qor::node::TransformNode* parent) {
  Camera* c = GetCamera(i);
  if (c == nullptr || c->GetCameraType() != Camera::kMotionCamera) return;
  const MotionCameraSetup record{allocator_, image, image_size, parent, nullptr, nullptr};
  c->Setup(&record);
}

void CameraManager::SetupMotionCameraAt(uint32_t i, void* image, uint64_t image_size, const float position[3],
                                        const float rotation[3]) {
  Camera* c = GetCamera(i);
  if (c == nullptr || c->GetCameraType() != Camera::kMotionCamera) return;
  const MotionCameraSetup record{allocator_, image, image_size, nullptr, position, rotation};
  c->Setup(&record);
}

void CameraManager::SetupCamera(uint32_t i, const void* record) {
  if (Camera* c = GetCamera(i)) c->Setup(record);
}

void CameraManager::UpdateCameras(float dt) {
  for (uint32_t i = 0; i < camera_count_; ++i) {
    Camera* c = cameras_[i];
    if (c == nullptr || (c->category_bits & pause_mask_) != 0 || (c->flags & Camera::kPaused) != 0 ||
        c->view_mask == 0) {
      continue;
    }
    c->Update(dt);
  }
}

}  // namespace core
