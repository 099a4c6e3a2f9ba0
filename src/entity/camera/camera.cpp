#include "entity/camera/camera.h"

#include <cstring>

#include "graphics_device/graphics_device.h"
#include "scene/display/camera_view.h"

namespace core {

namespace {

constexpr float kDefaultFieldOfView = 0.7853982f;  // pi / 4

float BackBufferAspect() {
  const qor::gfx::ColorBuffer& back = qor::gfx::Gfx().back_buffer;
  // Without a back buffer the quotient would be 0 / 0; the owner sets the aspect later.
  if (back.height == 0) return 1.0f;
  return static_cast<float>(back.width) / static_cast<float>(back.height);
}

}  // namespace

Camera::Camera(qor::memory::AllocatorBase* allocator) : allocator_(allocator) {
  void* memory = qor::memory::AllocateFrom(allocator_, sizeof(qor::gfxt::CameraView), alignof(qor::gfxt::CameraView));
  view = new (memory) qor::gfxt::CameraView();
  qor::gfxt::CameraView& v = *view;
  v.projection_kind = qor::gfxt::CameraView::kPerspective;
  v.projection_params[0] = kDefaultFieldOfView;
  v.aspect = BackBufferAspect();
  v.projection_params[1] = v.aspect * kDefaultFieldOfView;
  v.near_z = 0.1f;
  v.far_z = 10000.0f;
  v.reversed_depth = 1;
  v.view_kind = qor::gfxt::CameraView::kLookAt;
  const float eye[3] = {0.0f, 0.0f, 5.0f}, target[3] = {0.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
  std::memcpy(v.eye, eye, sizeof eye);
  std::memcpy(v.target, target, sizeof target);
  std::memcpy(v.up, up, sizeof up);
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
}

Camera::~Camera() {
  view->~CameraView();
  qor::memory::FreeTo(allocator_, view);
}

void Camera::UpdateView() { view->Update(); }

void Camera::Delete(Camera* camera) {
  if (camera == nullptr) return;
  qor::memory::AllocatorBase* allocator = camera->allocator_;
  camera->~Camera();
  qor::memory::FreeTo(allocator, camera);
}

void FixedCamera::Setup(const void* record) {
  if (record == nullptr) return;
  const auto& r = *static_cast<const FixedCameraSetup*>(record);
  std::memcpy(view->eye, r.eye, sizeof view->eye);
  std::memcpy(view->up, r.up, sizeof view->up);
  std::memcpy(view->target, r.target, sizeof view->target);
  view->view_kind = qor::gfxt::CameraView::kLookAt;
  view->view_dirty = 1;
}

}  // namespace core
