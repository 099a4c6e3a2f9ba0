#include "ui/drawn/model_control.h"

#include <cmath>

#include "renderer/math_operations.h"
#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/models/model_node.h"

namespace ext::ui {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

}  // namespace

ModelControl::ModelControl(qor::memory::AllocatorBase* allocator, uint32_t draw_priority, ControlRenderer* renderer)
    : DrawBaseControl(18, renderer, draw_priority, allocator) {}

ModelControl::ModelControl(const ModelControl& o)
    : DrawBaseControl(o),
      unit_(o.unit_),
      model_view_(o.model_view_),
      offset_(o.offset_),
      scale_(o.scale_),
      rotation_(o.rotation_),
      flags_(uint8_t(o.flags_ & kUniformScale)) {
  if ((o.flags_ & kOwnsModel) != 0 && o.holder_ != nullptr) {
    SetModel(o.holder_);
  } else if (o.node_ != nullptr) {
    ShareModel(o.node_, o.holder_);
  }
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (o.players_[i] != nullptr) SetMotionSlot(i, o.players_[i], o.players_[i]->loops(), o.delays_[i]);
  }
}

ModelControl::~ModelControl() {
  Unregister();
  ReleaseModel();
  for (UiMotionPlayer*& p : players_) {
    if (p == nullptr) continue;
    p->~UiMotionPlayer();
    allocator()->Free(p);
    p = nullptr;
  }
}

BaseControl* ModelControl::Clone() const { return NewControl<ModelControl>(allocator(), *this); }

bool ModelControl::SetModel(qor::gfxt::SkeletalMeshHolder* source) {
  ReleaseModel();
  if (source == nullptr) return false;
  qor::memory::AllocatorBase* a = allocator();
  void* hm = a->Allocate(sizeof(qor::gfxt::SkeletalMeshHolder), alignof(qor::gfxt::SkeletalMeshHolder));
  if (hm == nullptr) return false;
  auto* holder = ::new (hm) qor::gfxt::SkeletalMeshHolder();
  void* nm = a->Allocate(sizeof(qor::node::ModelNode), alignof(qor::node::ModelNode));
  if (nm == nullptr || !holder->Clone(*source, a)) {
    holder->~SkeletalMeshHolder();
    a->Free(hm);
    if (nm != nullptr) a->Free(nm);
    return false;
  }
  auto* node = ::new (nm) qor::node::ModelNode();
  node->Build(holder, a);
  holder_ = holder;
  node_ = node;
  flags_ = uint8_t((flags_ | kOwnsModel) & ~kCacheValid);
  further_scale_ = 1.0f;
  return true;
}

void ModelControl::ShareModel(qor::node::ModelNode* node, qor::gfxt::SkeletalMeshHolder* holder) {
  ReleaseModel();
  node_ = node;
  holder_ = holder;
}

void ModelControl::ReleaseModel() {
  if ((flags_ & kOwnsModel) != 0) {
    qor::memory::AllocatorBase* a = allocator();
    if (node_ != nullptr) {
      node_->ReleaseModel();
      node_->~ModelNode();
      a->Free(node_);
    }
    if (holder_ != nullptr) {
      holder_->~SkeletalMeshHolder();
      a->Free(holder_);
    }
  }
  node_ = nullptr;
  holder_ = nullptr;
  flags_ &= uint8_t(~(kOwnsModel | kCacheValid));
}

void ModelControl::SetMotionSlot(uint32_t slot, const UiMotionPlayer* source, bool loop, uint32_t delay) {
  if (slot >= kSlotCount || players_[slot] != nullptr || source == nullptr) return;
  void* m = allocator()->Allocate(sizeof(UiMotionPlayer), alignof(UiMotionPlayer));
  if (m == nullptr) return;
  UiMotionPlayer* p = new (m) UiMotionPlayer();
  if (!p->ShareMotion(*source, allocator())) {
    p->~UiMotionPlayer();
    allocator()->Free(p);
    return;
  }
  if (std::fabs(GetMotionTimeFactor() - 1.0f) <= kEpsilon) p->SetSpeed(2.0f);
  p->SetLoop(loop);
  p->Stop();
  players_[slot] = p;
  delays_[slot] = delay;
}

void ModelControl::StartPlayer(uint32_t slot) {
  UiMotionPlayer* p = players_[slot];
  if (p == nullptr) return;
  p->RearmTracks();
  p->SetTime(0);
  p->Play();
}

void ModelControl::PlayModelMotion(uint32_t slot, uint32_t extra) {
  if (slot >= kSlotCount) return;
  if (players_[slot] == nullptr) {
    if (slot == 3 && players_[2] != nullptr) slot = 2;
    if (slot == 5 && players_[4] != nullptr) slot = 4;
  }
  if (players_[slot] == nullptr) return;
  const uint32_t delay = extra + delays_[slot];
  if (delay != 0) {
    if (slot == 0) {
      slot0_delay_ = delay;
      flags_ |= kStopSlot0;
    } else {
      current_delay_ = delay;
      flags_ |= kStopCurrent;
    }
  }
  StartPlayer(slot);
  if (slot != 0) current_ = int32_t(slot);
}

void ModelControl::FinishModelMotion() {
  if (current_ < 0) return;
  flags_ &= uint8_t(~kStopCurrent);
  UiMotionPlayer* p = players_[current_];
  if (p == nullptr) return;
  if (current_delay_ != 0) {
    current_delay_ = 0;
    StartPlayer(uint32_t(current_));
  }
  if (!p->ended()) p->SetTime(p->length());
}

bool ModelControl::IsModelMotionFinished(bool a, bool b) const {
  if (current_ < 0 || (a && current_ == 1)) return true;
  const UiMotionPlayer* p = players_[current_];
  if (p == nullptr) return true;
  if (current_delay_ == 0 && p->ended()) return true;
  if (b && p->loops()) return true;
  if (visible()) return false;
  return !p->HasTrack(1, 0, 0);
}

uint32_t ModelControl::PlayMotion(uint32_t slot, uint32_t delay) {
  const uint32_t r = BaseControl::PlayMotion(slot, delay);
  PlayModelMotion(slot, 0);
  return r;
}

void ModelControl::StopMotion() {
  BaseControl::StopMotion();
  if (current_ >= 0 && players_[current_] != nullptr) players_[current_]->Stop();
  current_ = -1;
  current_delay_ = 0;
}

bool ModelControl::IsMotionFinished(bool a, bool b) const {
  return BaseControl::IsMotionFinished(a, b) && IsModelMotionFinished(a, b);
}

void ModelControl::FinishMotion() {
  BaseControl::FinishMotion();
  FinishModelMotion();
}

ModelControl::Vec3 ModelControl::ScreenToModelPlane(Vec2 p, float depth) const {
  float inverse[16];
  if (model_view_ == nullptr || !mirra::InvertMatrix44(inverse, model_view_)) return {};
  const Vec2 screen = ScreenSize();
  if (screen.x <= 0 || screen.y <= 0) return {};
  const float nx = 2 * p.x / screen.x - 1, ny = 2 * (screen.y - p.y) / screen.y - 1;
  auto unproject = [&](float nz, float out[3]) {
    const float v[4] = {nx, ny, nz, 1};
    float r[4];
    for (int i = 0; i < 4; ++i) {
      r[i] = inverse[i * 4] * v[0] + inverse[i * 4 + 1] * v[1] + inverse[i * 4 + 2] * v[2] + inverse[i * 4 + 3] * v[3];
    }
    if (std::fabs(r[3]) <= kEpsilon) return false;
    for (int i = 0; i < 3; ++i) out[i] = r[i] / r[3];
    return true;
  };
  float a[3], b[3];
  if (!unproject(-1, a) || !unproject(1, b)) return {};
  const float dz = b[2] - a[2];
  if (!(std::fabs(dz) > kEpsilon)) return {};
  const float t = (depth - a[2]) / dz;
  if (!(t >= 0 && t <= 1)) return {};
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

void ModelControl::Update(float frame_time) {
  BaseControl::Update(frame_time);
  if (!visible()) {
    Unregister();
    return;
  }
  Register();
  const Vec2 p = world_trans(), ws = world_scale();
  float sx = ws.x, sy = ws.y, sz = unit_;
  if ((flags_ & kUniformScale) != 0) sy = sz = sx;
  if ((world_flags() & kMirrorX) != 0) sx = -sx;
  if ((world_flags() & kMirrorY) != 0) sy = -sy;
  if ((flags_ & kCacheValid) == 0 || p.x != cached_screen_.x || p.y != cached_screen_.y) {
    plane_ = ScreenToModelPlane(p, 0);
    cached_screen_ = p;
    flags_ |= kCacheValid;
  }
  if (node_ != nullptr) {
    const float t[3] = {plane_.x + offset_.x, plane_.y + offset_.y, offset_.z};
    if (t[0] != node_->position[0] || t[1] != node_->position[1] || t[2] != node_->position[2]) {
      for (int i = 0; i < 3; ++i) node_->position[i] = t[i];
      node_->dirty |= qor::node::TransformNode::kDirtyPosition;
    }
    const float u = unit_ != 0 ? unit_ : 1.0f;
    const float s[3] = {sx * scale_.x / u, sy * scale_.y / u, sz * scale_.z / u};
    if (s[0] != node_->scale[0] || s[1] != node_->scale[1] || s[2] != node_->scale[2]) {
      for (int i = 0; i < 3; ++i) node_->scale[i] = s[i];
      node_->dirty |= qor::node::TransformNode::kDirtyScale;
      node_->SetScaleMode(qor::math::SelectNodeScaleMode(node_->scale, node_->scale_mode));
    }
    qor::math::Quaternion q;
    qor::math::EulerToQuaternion(q, rotation_.x, rotation_.y, rotation_.z + world_rotate());
    const qor::math::Quaternion& r = node_->rotation;
    if (q.x != r.x || q.y != r.y || q.z != r.z || q.w != r.w) {
      node_->rotation = q;
      node_->dirty |= qor::node::TransformNode::kDirtyRotation;
    }
    node_->Update(1.0f);
  }
  if ((flags_ & kStopSlot0) != 0 && players_[0] != nullptr) players_[0]->Stop();
  if ((flags_ & kStopCurrent) != 0 && current_ >= 0 && players_[current_] != nullptr) players_[current_]->Stop();
  flags_ &= uint8_t(~(kStopSlot0 | kStopCurrent));
  if (slot0_delay_ != 0 && --slot0_delay_ == 0) {
    StartPlayer(0);
  } else if (current_delay_ != 0 && --current_delay_ == 0 && current_ >= 0) {
    StartPlayer(uint32_t(current_));
  }
}

void ModelControl::Draw() { renderer()->AddModelCommand(node_, ClipScissor()); }

}  // namespace ext::ui
