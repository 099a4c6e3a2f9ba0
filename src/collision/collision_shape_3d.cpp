#include "collision/collision_shape_3d.h"

#include <cmath>
#include <cstring>

#include "runtime/math/bounds_ops.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/name_hash.h"
#include "scene/nodes/transform_node.h"

namespace zk {

using qor::math::Matrix34;

namespace {

bool IsIdentity(const Matrix34& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

bool IsRotationIdentity(const Matrix34& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

bool IsUniform(const float s[3]) { return std::fabs(s[0] - s[1]) <= 1e-5f && std::fabs(s[1] - s[2]) <= 1e-5f; }

bool IsInverted(const float min[3], const float max[3]) {
  return min[0] > max[0] || min[1] > max[1] || min[2] > max[2];
}

void Invert(float min[3], float max[3]) {
  for (int a = 0; a < 3; ++a) {
    min[a] = FLT_MAX;
    max[a] = -FLT_MAX;
  }
}

}  // namespace

const TypeTag CollisionShape3D::kTypeTag{"CollisionShape3D"};

CollisionShape3D::CollisionShape3D(uint32_t kind, uint64_t category_bits, const char* name)
    : CollisionShape(kind, category_bits, name),
      frame_{qor::math::IdentityMatrix34(), {1.0f, 1.0f, 1.0f}},
      own_(qor::math::IdentityMatrix34()),
      cached_matrix_(qor::math::IdentityMatrix34()),
      inverse_world_(qor::math::IdentityMatrix34()),
      inverse_rigid_(qor::math::IdentityMatrix34()) {
  Invert(world_min_, world_max_);
  Invert(local_min_, local_max_);
  tree_item_.item = this;
}

CollisionShape3D::~CollisionShape3D() = default;

bool CollisionShape3D::IsAxisAligned() const { return (flags_ & kRotationIdentity) != 0 && node_ == nullptr; }

const Matrix34& CollisionShape3D::GetWorldMatrix() const { return node_ != nullptr ? *node_->world : own_; }

void CollisionShape3D::GetPosition(float out[3]) const {
  const Matrix34& w = GetWorldMatrix();
  for (int a = 0; a < 3; ++a) out[a] = w.m[a][3];
}

void CollisionShape3D::RecomputeMatrixFlags() {
  matrix_flags_current_ = true;
  SetFlag(kIdentity, IsIdentity(own_));
  SetFlag(kRotationIdentity, IsRotationIdentity(own_));
  float s[3];
  qor::math::GetMatrixScale(own_, s);
  const bool unit = s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f;
  SetFlag(kUnitScale, unit);
  SetFlag(kUniformScale, unit || IsUniform(s));
}

void CollisionShape3D::SetWorldMatrix(const Matrix34& matrix, bool refresh) {
  // A move that keeps the 3x3 part keeps every flag but the identity bit, which then
  // needs only the translation (the identity's rotation part being exactly the identity).
  bool same_axes = matrix_flags_current_;
  for (int r = 0; r < 3; ++r) same_axes &= std::memcmp(own_.m[r], matrix.m[r], 3 * sizeof(float)) == 0;
  own_ = matrix;
  frame_current_ = false;
  if (same_axes) {
    SetFlag(kIdentity, (flags_ & kRotationIdentity) != 0 && own_.m[0][3] == 0.0f && own_.m[1][3] == 0.0f &&
                           own_.m[2][3] == 0.0f);
  } else {
    RecomputeMatrixFlags();
  }
  if (refresh) RefreshTransform();
}

void CollisionShape3D::SetPosition(const float position[3], bool refresh) {
  for (int a = 0; a < 3; ++a) own_.m[a][3] = position[a];
  frame_current_ = false;
  RecomputeMatrixFlags();
  if (refresh) RefreshTransform();
}

void CollisionShape3D::SetTransformNode(qor::node::TransformNode* node, bool refresh) {
  node_ = node;
  matrix_flags_current_ = false;
  frame_current_ = false;
  if (node != nullptr) {
    flags_ &= static_cast<uint8_t>(~kMatrixFlags);
  } else if (IsIdentity(own_)) {
    flags_ |= kMatrixFlags;
  }
  if (refresh) RefreshTransform();
}

void CollisionShape3D::WorldBoundsFor(const Matrix34& world, const float scale[3], const Matrix34& rigid, float min[3],
                                      float max[3]) const {
  if (IsInverted(local_min_, local_max_)) {
    // An empty box stays empty rather than spreading over the whole world.
    Invert(min, max);
    return;
  }
  const float k = IsUniform(scale) ? 0.0f : GeometryScale(scale);
  if (k == 0.0f) {
    qor::math::TransformAABB(world, local_min_, local_max_, min, max);
    return;
  }
  // The kind's geometry is the rigid frame scaled by one factor on every axis.
  Matrix34 frame = rigid;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) frame.m[r][c] *= k;
  }
  qor::math::TransformAABB(frame, local_min_, local_max_, min, max);
}

bool CollisionShape3D::RefreshTransform() {
  if ((flags_ & kGroupHasMembers) != 0) UpdateLocalBounds();
  const Matrix34& w = GetWorldMatrix();
  bool recomputed = false;
  // The own matrix is known unchanged while the cached frame is current; the identity
  // needs no check once the cache was built from it; a node's matrix is compared.
  bool unchanged = false;
  if (cache_built_) {
    unchanged = (node_ == nullptr && frame_current_) ||
                (cached_identity_ && (flags_ & kIdentity) != 0 && IsAxisAligned()) ||
                std::memcmp(&w, &cached_matrix_, sizeof(Matrix34)) == 0;
  }
  if (!unchanged) {
    cached_matrix_ = w;
    qor::math::InvertAffineMatrix34(inverse_world_, cached_matrix_);
    geometry::MakeFrame(cached_matrix_, frame_);
    qor::math::InvertAffineMatrix34(inverse_rigid_, frame_.rigid);
    matrix_hash_ = qor::util::NameHashBytes(&cached_matrix_, sizeof(Matrix34));
    cached_identity_ = IsIdentity(cached_matrix_);
    cache_built_ = true;
    recomputed = true;
  }
  frame_current_ = node_ == nullptr;
  flags_ |= kCacheValid;
  if ((flags_ & kLocalBoundsChanged) != 0 || recomputed) {
    WorldBoundsFor(cached_matrix_, frame_.scale, frame_.rigid, world_min_, world_max_);
    flags_ &= static_cast<uint8_t>(~kLocalBoundsChanged);
    return true;
  }
  return recomputed;
}

void CollisionShape3D::CurrentWorldBounds(float min[3], float max[3]) const {
  if (IsTransformCached()) {
    for (int a = 0; a < 3; ++a) {
      min[a] = world_min_[a];
      max[a] = world_max_[a];
    }
    return;
  }
  geometry::Frame scratch;
  const geometry::Frame& frame = CurrentFrame(scratch);
  WorldBoundsFor(GetWorldMatrix(), frame.scale, frame.rigid, min, max);
}

const geometry::Frame& CollisionShape3D::CurrentFrameOf(geometry::Frame& scratch) const {
  if (node_ == nullptr) {
    if (frame_current_) return frame_;
  } else if (cache_built_ && std::memcmp(node_->world, &cached_matrix_, sizeof(Matrix34)) == 0) {
    return frame_;
  }
  geometry::MakeFrame(GetWorldMatrix(), scratch);
  return scratch;
}

bool CollisionShape3D::TestBoundsPair(const CollisionShape& other) const {
  if (!other.IsA(&kTypeTag)) return false;
  const auto& o = static_cast<const CollisionShape3D&>(other);
  float amin[3], amax[3], bmin[3], bmax[3];
  CurrentWorldBounds(amin, amax);
  o.CurrentWorldBounds(bmin, bmax);
  for (int a = 0; a < 3; ++a) {
    if (amin[a] > bmax[a] || bmin[a] > amax[a]) return false;
  }
  return true;
}

void CollisionShape3D::StoreLocalBounds(const float min[3], const float max[3]) {
  bool changed = false;
  for (int a = 0; a < 3; ++a) {
    changed |= local_min_[a] != min[a] || local_max_[a] != max[a];
    local_min_[a] = min[a];
    local_max_[a] = max[a];
  }
  if (changed) flags_ |= kLocalBoundsChanged;
}

void CollisionShape3D::ParametersChanged() {
  UpdateLocalBounds();
  if (IsTransformCached()) RefreshTransform();
}

void CollisionShape3D::SetSizeVector(const float size[3]) {
  for (int a = 0; a < 3; ++a) params_[a] = size[a];
  ParametersChanged();
}

}  // namespace zk
