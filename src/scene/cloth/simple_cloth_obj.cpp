#include "scene/cloth/simple_cloth_obj.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"
#include "scene/cloth/cloth_util.h"
#include "scene/models/model_node.h"

namespace qor::node {

namespace {

using cloth_util::kEpsilon;
using cloth_util::Length;
using cloth_util::NewArray;
using cloth_util::Normalized;

constexpr float kDefaultMaxAngle = 2.0943952f;  // 2 pi / 3

// Any unit vector perpendicular to v, for a link turned exactly opposite its rest.
math::Vector3 Perpendicular(math::Vector3 v) {
  const math::Vector3 other = std::fabs(v.x) < 0.9f ? math::Vector3{1, 0, 0} : math::Vector3{0, 1, 0};
  return Normalized(math::Cross(v, other));
}

}  // namespace

void SolveSimpleClothLink(SimpleClothLink& link, float max_angle) {
  const math::Vector3 d = link.b->position - link.a->position;
  if (math::Dot(d, d) < kEpsilon) return;
  const float length = Length(d);
  if (link.angle_limited) {
    const math::Vector3 u = d * (1.0f / length);
    const float angle = std::acos(std::clamp(math::Dot(link.rest_direction, u), -1.0f, 1.0f));
    if (angle > max_angle) {
      math::Vector3 axis = math::Cross(link.rest_direction, u);
      float axis_length = Length(axis);
      if (axis_length <= kEpsilon) {
        axis = Perpendicular(link.rest_direction);
        axis_length = 1.0f;
      }
      const float s = std::sin(max_angle * 0.5f) / axis_length;
      const math::Quaternion q{axis.x * s, axis.y * s, axis.z * s, std::cos(max_angle * 0.5f)};
      math::Vector3 turned;
      math::RotateByQuaternionTo(turned, q, link.rest_direction);
      link.b->position = link.a->position + turned * link.rest;
      return;
    }
  }
  link.b->position = link.b->position + d * ((link.rest - length) / length);
}

bool SimpleClothObj::Initialize(const ClothEntry& entry, ModelNode* model, bool, memory::AllocatorBase* a) {
  // An entry without a root id has no chain: its first id would be a collider record or
  // lie past the entry.
  if (entry.chain_count() == 0) return false;
  ControlNode* root = model->FindNode(entry.root_id(0));
  if (root == nullptr) return false;
  if (!Allocate(1, ChainLength(root), entry.collider_count(), a)) return false;
  entry_ = entry;
  root_ = root;
  SetGravity(entry.Vec(8));
  damping_ = entry.F32(20);
  collision_enabled_ = (entry.flags() >> 2) & 1u;
  if (std::fabs(entry.F32(24)) > kEpsilon) max_angle_ = entry.F32(24);
  teleport_distance_ = kDefaultTeleportDistance;
  BindNodes(model);
  SetUp(model);
  return true;
}

bool SimpleClothObj::Allocate(int32_t, int32_t rows, int32_t colliders, memory::AllocatorBase* a) {
  ReleaseArrays();
  allocator_ = a != nullptr ? a : memory::GlobalAllocator();
  damping_ = 0.4f;
  SetGravity({0.0f, -0.6f, 0.0f});
  link_count_ = rows > 0 ? rows - 1 : 0;
  collision_enabled_ = 1;
  warm_up_ = 0.0f;
  entry_ = {};
  root_ = nullptr;
  teleport_distance_ = kDefaultTeleportDistance;
  max_angle_ = kDefaultMaxAngle;
  chain_length_ = rows;
  collider_count_ = colliders;
  particles_ = NewArray<SimpleClothParticle>(allocator_, rows);
  links_ = NewArray<SimpleClothLink>(allocator_, link_count_);
  link_frames_ = NewArray<math::Matrix34>(allocator_, link_count_);
  colliders_ = NewArray<ClothCollider>(allocator_, colliders);
  return particles_ != nullptr && (link_count_ == 0 || (links_ && link_frames_)) && (colliders == 0 || colliders_);
}

void SimpleClothObj::ReleaseArrays() {
  if (allocator_ == nullptr) return;
  allocator_->Free(particles_);
  allocator_->Free(links_);
  allocator_->Free(link_frames_);
  allocator_->Free(colliders_);
  particles_ = nullptr;
  links_ = nullptr;
  link_frames_ = nullptr;
  colliders_ = nullptr;
  chain_length_ = link_count_ = collider_count_ = 0;
}

void SimpleClothObj::SetBoundsCollider(int32_t index, const float* bounds, ControlNode* node) {
  if (index < 0 || index >= collider_count_) return;
  colliders_[index].node = node;
  colliders_[index].bounds = bounds;
}

void SimpleClothObj::SetSphereCollider(int32_t index, math::Vector3 offset, float radius, ControlNode* node) {
  if (index < 0 || index >= collider_count_) return;
  colliders_[index] = {offset, radius, node, nullptr};
}

void SimpleClothObj::SetGravity(math::Vector3 g) {
  gravity_ = g;
  gravity_vertical_ = std::fabs(g.x) < 0.01f && std::fabs(g.z) < 0.01f;
}

bool SimpleClothObj::BindNodes(ModelNode* model) {
  watch_.Bind(model);
  if (entry_.bytes == nullptr) return true;
  for (uint32_t i = 0; i < static_cast<uint32_t>(collider_count_); ++i) BindCollider(*this, entry_, model, i);
  return true;
}

void SimpleClothObj::SetUp(ModelNode*) {
  if (root_ == nullptr || particles_ == nullptr) return;
  parent_ = static_cast<ControlNode*>(root_->parent);
  previous_parent_ = parent_ ? WorldTranslation(parent_) : math::Vector3{0, 0, 0};
  // A chain shortened since it was allocated keeps its particles; those without a node
  // stay where the last one present is.
  math::Vector3 last = WorldTranslation(root_);
  for (int32_t r = 0; r < chain_length_; ++r) {
    SimpleClothParticle& p = particles_[r];
    if (const ControlNode* node = ChainNode(root_, r)) last = WorldTranslation(node);
    p.position = p.previous = last;
    p.pin = r == 0 ? root_ : nullptr;
  }
  for (int32_t k = 0; k < link_count_; ++k) {
    SimpleClothLink& l = links_[k];
    l.a = particles_ + k;
    l.b = particles_ + k + 1;
    const math::Vector3 d = l.b->position - l.a->position;
    l.rest = Length(d);
    l.angle_limited = 1;
    l.rest_direction = Normalized(d);
    link_frames_[k] = math::IdentityMatrix34();
  }
}

void SimpleClothObj::Step(float t) {
  if (root_ == nullptr || particles_ == nullptr) return;
  if (watch_.NodesGone()) {
    // The model released its nodes: the chain goes inert rather than write into them.
    root_ = parent_ = nullptr;
    for (int32_t k = 0; k < collider_count_; ++k) colliders_[k].node = nullptr;
    watch_ = {};
    return;
  }
  // Nodes detached from the chain since set-up are neither read nor written.
  const int32_t present = std::min(chain_length_, ChainLength(root_));
  if (root_->dirty != 0) {
    for (int32_t r = 0; r < present; ++r)
      particles_[r].position = particles_[r].previous = WorldTranslation(ChainNode(root_, r));
    return;
  }
  math::Vector3 movement{0, 0, 0};
  if (parent_ != nullptr) {
    const math::Vector3 now = WorldTranslation(parent_);
    movement = now - previous_parent_;
    previous_parent_ = now;
  }
  const bool teleport = Length(movement) > teleport_distance_;
  int32_t n = 1;
  if (warm_up_ > 0.0f) {
    for (int32_t r = 0; r < present; ++r)
      particles_[r].position = particles_[r].previous = WorldTranslation(ChainNode(root_, r));
    n = static_cast<int32_t>(warm_up_ * 20.0f);
    warm_up_ = 0.0f;
  } else if (teleport) {
    for (int32_t r = 0; r < chain_length_; ++r) {
      SimpleClothParticle& p = particles_[r];
      if (p.pin) continue;
      p.position = p.position + movement;
      p.previous = p.position;
    }
  }
  math::Vector3 g = gravity_;
  if (!gravity_vertical_ && parent_ != nullptr) {
    const math::Matrix34& m = *parent_->unscaled_world;
    g = {m.m[0][0] * gravity_.x + m.m[0][1] * gravity_.y + m.m[0][2] * gravity_.z, gravity_.y,
         m.m[2][0] * gravity_.x + m.m[2][1] * gravity_.y + m.m[2][2] * gravity_.z};
  }
  float d = damping_;
  if (t < previous_step_) {
    const float ratio = t / previous_step_;
    d = d * ratio + (1.0f - ratio);
  }
  previous_step_ = t;
  for (int32_t i = 0; i < n; ++i) {
    const float s = (n > 1 && i < 3) ? t * 100.0f : t;
    for (int32_t r = 0; r < chain_length_; ++r) {
      SimpleClothParticle& p = particles_[r];
      const math::Vector3 old = p.position;
      if (p.pin) {
        p.position = WorldTranslation(p.pin);
      } else {
        p.position = p.position + (p.position - p.previous) * (1.0f - d) + g * (2.0f * s);
      }
      p.previous = old;
    }
    for (int32_t k = 0; k < link_count_; ++k) SolveSimpleClothLink(links_[k], max_angle_);
    if (!collision_enabled_) continue;
    for (int32_t k = 0; k < collider_count_; ++k) {
      math::Vector3 centre;
      float radius;
      if (!colliders_[k].Sphere(&centre, &radius)) continue;
      for (int32_t r = 0; r < chain_length_; ++r) {
        SimpleClothParticle& p = particles_[r];
        if (p.pin) continue;
        const float dist = Length(p.position - centre);
        if (dist < radius) p.position = p.position + Normalized(p.position - centre) * (radius - dist);
      }
    }
  }
  const math::Vector3 hint{root_->world->m[0][0], root_->world->m[1][0], root_->world->m[2][0]};
  for (int32_t k = 0; k < link_count_; ++k) {
    const math::Vector3 y = Normalized(particles_[k].position - particles_[k + 1].position);
    const math::Vector3 z = Normalized(math::Cross(hint, y));
    const math::Vector3 x = Normalized(math::Cross(y, z));
    math::Matrix34& f = link_frames_[k];
    const math::Vector3 axes[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      f.m[0][a] = axes[a].x;
      f.m[1][a] = axes[a].y;
      f.m[2][a] = axes[a].z;
    }
    f.m[0][3] = f.m[1][3] = f.m[2][3] = 0.0f;
  }
  for (int32_t r = 0; r < present; ++r) {
    ControlNode* node = ChainNode(root_, r);
    if (r < chain_length_ - 1) *node->world = link_frames_[r];
    node->world->m[0][3] = particles_[r].position.x;
    node->world->m[1][3] = particles_[r].position.y;
    node->world->m[2][3] = particles_[r].position.z;
    node->flags |= TransformNode::kWorldChangedSince;
  }
  root_->dirty |= TransformNode::kDirtyComponents;
}

}  // namespace qor::node
