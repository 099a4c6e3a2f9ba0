#include "scene/cloth/cloth_obj.h"

#include <cmath>
#include <new>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/thread_random.h"
#include "scene/cloth/cloth_util.h"
#include "scene/models/model_node.h"

namespace qor::node {

namespace {

using cloth_util::kEpsilon;
using cloth_util::Length;
using cloth_util::NewArray;
using cloth_util::Normalized;

constexpr float kDuplicateShift = 0.2f;

// Rotates the horizontal parts of a non-vertical gravity by the parent's unscaled world.
math::Vector3 RotatedGravity(math::Vector3 g, bool vertical, const ControlNode* parent) {
  if (vertical || parent == nullptr) return g;
  const math::Matrix34& m = *parent->unscaled_world;
  return {m.m[0][0] * g.x + m.m[0][1] * g.y + m.m[0][2] * g.z, g.y,
          m.m[2][0] * g.x + m.m[2][1] * g.y + m.m[2][2] * g.z};
}

}  // namespace

void SolveClothConstraint(ClothConstraint& c) {
  const math::Vector3 delta = c.b->position - c.a->position;
  const float length = Length(delta);
  if (length == 0.0f || std::fabs(c.rest - length) <= kEpsilon) return;
  const float f = 1.0f - c.rest / length;
  if (c.kind & ClothConstraint::kVertical) {
    if (!c.b->pinned) c.b->position = c.b->position - delta * f;
    return;
  }
  if (!c.a->pinned) c.a->position = c.a->position + delta * (f * 0.5f);
  if (!c.b->pinned) c.b->position = c.b->position - delta * (f * 0.5f);
}

bool ClothObj::Initialize(const ClothEntry& entry, ModelNode* model, bool validate, memory::AllocatorBase* a) {
  int32_t columns = entry.chain_count();
  int32_t rows = entry.row_count();
  if (validate) {
    columns = 0;
    rows = 0;
    for (uint32_t i = 0; i < entry.chain_count(); ++i) {
      ControlNode* root = model->FindNode(entry.root_id(i));
      if (root == nullptr) continue;
      if (columns++ == 0) rows = ChainLength(root);
    }
  }
  if (columns == 0 || rows == 0) return false;
  if (!Allocate(columns, rows, entry.collider_count(), a)) return false;
  entry_ = entry.bytes;
  entry_view_ = entry;
  teleport_distance_ = kDefaultTeleportDistance;
  time_scale_ = entry.F32(4);
  damping_ = entry.F32(20);
  SetGravity(entry.Vec(8));
  solver_iterations_ = entry.bytes[28];
  // Only headers of kind 3 and above carry the blend; the 200-byte headers of kinds 1
  // and 2 leave it at 0.
  normal_blend_ = entry.header_kind() >= 3 ? entry.F32(32) : 0.0f;
  collision_enabled_ = (entry.flags() >> 2) & 1u;
  flag_bit3_ = (entry.flags() >> 3) & 1u;
  if (entry.flags() & 1u) constraint_mask_ |= 1u;
  if (entry.flags() & 2u) constraint_mask_ |= 2u;
  if (!BindNodes(model)) return false;
  SetUp(model);
  return true;
}

bool ClothObj::Allocate(int32_t columns, int32_t rows, int32_t colliders, memory::AllocatorBase* a) {
  ReleaseArrays();
  allocator_ = a != nullptr ? a : memory::GlobalAllocator();
  wind_base_ = wind_current_ = {0, 0, 0};
  wind_amplitude_ = 0.0f;
  wind_period_ = 0;
  time_scale_ = 1.0f;
  teleport_distance_ = kDefaultTeleportDistance;
  SetGravity({0.0f, -0.6f, 0.0f});
  damping_ = 0.4f;
  solver_iterations_ = 1;
  normal_blend_ = 0.6f;
  collision_enabled_ = 1;
  flag_bit3_ = 0;
  warm_up_ = 0.0f;
  constraint_mask_ = 0xC;
  entry_ = nullptr;
  doubled_ = columns == 1 ? 1 : 0;
  if (doubled_) columns = 2;
  columns_ = columns;
  rows_ = rows;
  chain_count_ = columns - doubled_;
  constraint_capacity_ = 2 * columns * rows;
  constraint_count_ = 0;
  collider_count_ = colliders;
  const int64_t cells = int64_t{columns} * rows;
  particles_ = NewArray<ClothParticle>(allocator_, cells);
  constraints_ = NewArray<ClothConstraint>(allocator_, constraint_capacity_);
  nodes_ = NewArray<ControlNode*>(allocator_, cells);
  colliders_ = NewArray<ClothCollider>(allocator_, colliders);
  return particles_ != nullptr && constraints_ != nullptr && nodes_ != nullptr && (colliders == 0 || colliders_);
}

void ClothObj::ReleaseArrays() {
  if (allocator_ == nullptr) return;
  allocator_->Free(particles_);
  allocator_->Free(constraints_);
  allocator_->Free(nodes_);
  allocator_->Free(colliders_);
  particles_ = nullptr;
  constraints_ = nullptr;
  nodes_ = nullptr;
  colliders_ = nullptr;
  columns_ = rows_ = 0;
  constraint_count_ = 0;
}

void ClothObj::SetNode(int32_t column, int32_t row, ControlNode* node) {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return;
  nodes_[row * columns_ + column] = node;
}

ControlNode* ClothObj::GetNode(int32_t column, int32_t row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return nullptr;
  return nodes_[row * columns_ + column];
}

void ClothObj::SetBoundsCollider(int32_t index, const float* bounds, ControlNode* node) {
  if (index < 0 || index >= collider_count_) return;
  colliders_[index].node = node;
  colliders_[index].bounds = bounds;
}

void ClothObj::SetSphereCollider(int32_t index, math::Vector3 offset, float radius, ControlNode* node) {
  if (index < 0 || index >= collider_count_) return;
  colliders_[index] = {offset, radius, node, nullptr};
}

void ClothObj::SetWind(math::Vector3 base, float amplitude, int32_t period) {
  wind_base_ = wind_current_ = base;
  wind_amplitude_ = amplitude;
  wind_period_ = period;
}

void ClothObj::SetGravity(math::Vector3 g) {
  gravity_ = g;
  gravity_vertical_ = std::fabs(g.x) < 0.01f && std::fabs(g.z) < 0.01f;
}

bool ClothObj::BindNodes(ModelNode* model) {
  watch_.Bind(model);
  for (uint32_t i = 0; i < static_cast<uint32_t>(collider_count_); ++i) BindCollider(*this, entry_view_, model, i);
  int32_t column = 0;
  for (uint32_t i = 0; i < entry_view_.chain_count() && column < chain_count_; ++i) {
    ControlNode* root = model->FindNode(entry_view_.root_id(i));
    if (root == nullptr) continue;
    for (int32_t r = 0; r < rows_; ++r) {
      ControlNode* node = ChainNode(root, r);
      if (node == nullptr) return false;  // shorter than the row count
      SetNode(column, r, node);
    }
    ++column;
  }
  return column == chain_count_;  // every real column has its chain
}

math::Vector3 ClothObj::PinTarget(int32_t c, int32_t r) const {
  const ControlNode* node = nodes_[r * columns_ + c];
  if (c < chain_count_) return WorldTranslation(node);
  // The duplicate column: shifted back along the node's world x axis, y unchanged.
  const math::Matrix34& u = *node->unscaled_world;
  const math::Matrix34& w = *node->world;
  return {u.m[0][3] - kDuplicateShift * w.m[0][0], u.m[1][3], u.m[2][3] - kDuplicateShift * w.m[2][0]};
}

void ClothObj::BuildFrame(int32_t c, int32_t r, math::Matrix34& out) const {
  const math::Vector3 p = particle(c, r).position;
  // The first row has no particle above it; its down point then falls on p itself.
  const math::Vector3 up = r > 0 ? particle(c, r - 1).position : p;
  const bool last_column = c == columns_ - 1;
  const bool open_edge = last_column && !doubled_;
  math::Vector3 side;
  if (open_edge) {
    side = p + (p - particle(c - 1, r).position);
  } else {
    // The duplicate column's right-hand neighbour wraps to the first column.
    side = particle(last_column ? 0 : c + 1, r).position;
  }
  math::Vector3 down;
  if (r + 1 < rows_) {
    down = particle(c, r + 1).position;
  } else if (open_edge) {
    down = side + math::Vector3{0, p.y - up.y, 0};
  } else {
    down = {p.x, p.y + (p.y - up.y), p.z};
  }
  const math::Vector3 y = Normalized(p - down);
  const math::Vector3 s = Normalized(side - p);
  const math::Vector3 z = Normalized(math::Cross(y, s));
  const math::Vector3 x = math::Cross(y, z);
  const math::Vector3 axes[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    out.m[0][k] = axes[k].x;
    out.m[1][k] = axes[k].y;
    out.m[2][k] = axes[k].z;
  }
  out.m[0][3] = p.x;
  out.m[1][3] = p.y;
  out.m[2][3] = p.z;
}

void ClothObj::SetUp(ModelNode*) {
  for (int32_t c = chain_count_; c < columns_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) nodes_[r * columns_ + c] = nodes_[r * columns_ + c - 1];
  }
  parent_ = static_cast<ControlNode*>(nodes_[0]->parent);
  previous_parent_ = parent_ ? WorldTranslation(parent_) : math::Vector3{0, 0, 0};
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      ClothParticle& p = particle(c, r);
      p.position = WorldTranslation(nodes_[r * columns_ + c]);
      if (c >= chain_count_) p.position.x -= kDuplicateShift;
      p.force = {0, 0, 0};
      p.previous = p.position;
      p.pinned = r == 0;
    }
  }
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      math::Matrix34 frame;
      BuildFrame(c, r, frame);
      frame.m[0][3] = frame.m[1][3] = frame.m[2][3] = 0.0f;
      math::Matrix34& inv = particle(c, r).inverse_rest;
      if (!math::InvertAffineMatrix34(inv, frame)) inv = frame;
    }
  }
  constraint_count_ = 0;
  auto add = [&](ClothParticle& a, ClothParticle& b, uint32_t kind) {
    constraints_[constraint_count_++] = {&a, &b, Length(b.position - a.position), kind};
  };
  for (int32_t c = 0; c < columns_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) {
      if (r + 1 < rows_) {
        add(particle(c, r), particle(c, r + 1), ClothConstraint::kVertical);
      } else {
        add(particle(c, r), particle(c, 0), ClothConstraint::kTip);
      }
    }
  }
  for (int32_t c = 0; c < columns_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) {
      if (c + 1 < columns_) {
        add(particle(c, r), particle(c + 1, r), ClothConstraint::kHorizontal);
      } else {
        add(particle(c, r), particle(0, r), ClothConstraint::kWrap);
      }
    }
  }
}

void ClothObj::Step(float t) {
  if (particles_ == nullptr || nodes_[0] == nullptr) return;
  const int32_t cells = columns_ * rows_;
  if (watch_.NodesGone()) {
    // The model released its nodes: the cloth goes inert rather than write into them.
    std::fill(nodes_, nodes_ + cells, nullptr);
    for (int32_t k = 0; k < collider_count_; ++k) colliders_[k].node = nullptr;
    watch_ = {};
    return;
  }
  if (nodes_[0]->dirty != 0) {
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < columns_; ++c) particle(c, r).position = PinTarget(c, r);
    needs_reset_ = 1;
    return;
  }
  const float s0 = t * time_scale_;
  math::Vector3 movement{0, 0, 0};
  if (parent_ != nullptr) {
    const math::Vector3 now = WorldTranslation(parent_);
    movement = now - previous_parent_;
    previous_parent_ = now;
  }
  const bool teleport = Length(movement) > teleport_distance_;
  int32_t n = 1;
  if (warm_up_ > 0.0f) {
    for (int32_t r = 0; r < rows_; ++r) {
      for (int32_t c = 0; c < columns_; ++c) {
        ClothParticle& p = particle(c, r);
        p.force = {0, 0, 0};
        p.position = p.previous = WorldTranslation(nodes_[r * columns_ + c]);
      }
    }
    n = static_cast<int32_t>(warm_up_ * 20.0f);
    warm_up_ = 0.0f;
  } else if (needs_reset_) {
    for (int32_t i = 0; i < cells; ++i) {
      particles_[i].force = {0, 0, 0};
      particles_[i].previous = particles_[i].position;
    }
    needs_reset_ = 0;
  } else if (teleport) {
    for (int32_t i = 0; i < cells; ++i) {
      ClothParticle& p = particles_[i];
      if (p.pinned) continue;
      p.position = p.position + movement;
      p.previous = p.position;
    }
  }
  if (wind_amplitude_ != 0.0f) {
    util::ThreadRandom& random = util::ThreadRandom::Get();
    // A negative period counts as 0: a new gust every step.
    const uint32_t period = wind_period_ > 0 ? static_cast<uint32_t>(wind_period_) : 0u;
    if (random.NextU32() % (period + 1u) == 0) {
      wind_current_.x = wind_base_.x + 2.0f * wind_amplitude_ * random.NextFloat() - wind_amplitude_;
      wind_current_.y = wind_base_.y + 2.0f * wind_amplitude_ * random.NextFloat() - wind_amplitude_;
      wind_current_.z = wind_base_.z + 2.0f * wind_amplitude_ * random.NextFloat() - wind_amplitude_;
    }
  }
  const math::Vector3 g = RotatedGravity(gravity_, gravity_vertical_, parent_);
  float d = damping_;
  if (s0 < previous_step_) {
    const float ratio = s0 / previous_step_;
    d = d * ratio + (1.0f - ratio);
  }
  previous_step_ = s0;
  for (int32_t i = 0; i < n; ++i) {
    const float s = (n > 1 && i < 3) ? s0 * 100.0f : s0;
    for (int32_t c = 0; c < columns_; ++c) {
      for (int32_t r = 0; r < rows_; ++r) {
        ClothParticle& p = particle(c, r);
        if (p.pinned) {
          p.previous = p.position;
          p.position = PinTarget(c, r);
          continue;
        }
        p.force = p.force + g + wind_current_;
        const math::Vector3 old = p.position;
        p.position = p.position + (p.position - p.previous) * (1.0f - d) + p.force * s;
        p.previous = old;
        p.force = {0, 0, 0};
      }
    }
    for (int32_t k = 0; k < solver_iterations_; ++k) {
      for (int32_t j = 0; j < constraint_count_; ++j) {
        ClothConstraint& con = constraints_[j];
        if (con.kind == 0 || (con.kind & constraint_mask_)) SolveClothConstraint(con);
      }
    }
    if (!collision_enabled_) continue;
    for (int32_t k = 0; k < collider_count_; ++k) {
      math::Vector3 centre;
      float radius;
      if (!colliders_[k].Sphere(&centre, &radius)) continue;
      for (int32_t j = 0; j < cells; ++j) {
        ClothParticle& p = particles_[j];
        if (p.pinned) continue;
        const float dist = Length(p.position - centre);
        if (!(dist < radius)) continue;
        const ControlNode* own = nodes_[j];
        const math::Vector3 own_t{own->unscaled_world->m[0][3], own->unscaled_world->m[1][3],
                                  own->unscaled_world->m[2][3]};
        const math::Vector3 a = Normalized(own_t - centre);
        const math::Vector3 b = Normalized(p.position - centre);
        const math::Vector3 dir = Normalized(b + (a - b) * normal_blend_);
        math::Vector3 push = centre + dir * radius - p.position;
        const float len = Length(push);
        if (len > radius - dist && len > 0.0f) push = push * ((radius - dist) / len);
        p.position = p.position + push;
      }
    }
  }
  for (int32_t c = 0; c < chain_count_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) {
      ControlNode* node = nodes_[r * columns_ + c];
      ClothParticle& p = particle(c, r);
      BuildFrame(c, r, *node->world);
      math::MultiplyMatrix34(*node->world, p.inverse_rest);
      node->flags |= TransformNode::kWorldChangedSince;
      if (p.pinned) node->dirty = TransformNode::kDirtyComponents;
    }
  }
}

}  // namespace qor::node
