#include "scene/nodes/transform_node.h"

#include <new>

#include "runtime/math/matrix_ops.h"
#include "runtime/memory/allocator.h"

namespace qor::node {

namespace {

using math::Matrix34;

constexpr float kIdentityEpsilon = 1.1920929e-7f;

bool IsUnitScale(const float s[3]) {
  for (int i = 0; i < 3; ++i) {
    if (s[i] < 0.9999999f || s[i] > 1.0000001f) return false;
  }
  return true;
}

// world = world x diag(scale); the translation column is not touched.
void ScaleColumns(Matrix34& m, const float s[3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] *= s[c];
  }
}

math::Vector3 Position(const TransformNode* n) { return {n->position[0], n->position[1], n->position[2]}; }

// Steps 1 to 4 shared by every update: rebuild the local matrix when dirty, answer false
// when nothing changed, else mark the world changed.
[[gnu::always_inline]] inline bool RebuildLocal(TransformNode* n, bool identity_shortcut) {
  if (n->dirty & TransformNode::kDirtyLocalWritten) {
    n->dirty &= ~(TransformNode::kDirtyLocalWritten | TransformNode::kDirtyComponents);
  } else if (n->dirty & TransformNode::kDirtyComponents) {
    if (identity_shortcut && math::Quaternion::IsIdentity(n->rotation, kIdentityEpsilon)) {
      n->local = math::IdentityMatrix34();
      for (int i = 0; i < 3; ++i) n->local.m[i][3] = n->position[i];
    } else {
      Matrix34::FromRotationTranslation(n->local, n->rotation, Position(n));
    }
    n->dirty &= ~TransformNode::kDirtyComponents;
  } else if (n->parent == nullptr || (n->parent->flags & TransformNode::kWorldChanged) == 0) {
    return false;
  }
  n->flags |= TransformNode::kWorldChanged | TransformNode::kWorldChangedSince;
  return true;
}

// The unscaled world matrix of the compensated and unscaled updates.
void ComposeUnscaled(TransformNode* n) {
  const TransformNode* p = n->parent;
  if (p == nullptr) {
    *n->unscaled_world = n->local;
  } else if (p->scale_mode != TransformNode::kScaleModeCompensated) {
    math::MultiplyAffine34(*n->unscaled_world, *p->world, n->local);
  } else {
    // The position follows the parent's scaled frame; the axes do not inherit its scale.
    math::MultiplyAffine34(*n->unscaled_world, *p->unscaled_world, n->local);
    math::Vector3 t{n->local.m[0][3], n->local.m[1][3], n->local.m[2][3]};
    math::TransformPoint34InPlace(t, *p->world);
    n->unscaled_world->m[0][3] = t.x;
    n->unscaled_world->m[1][3] = t.y;
    n->unscaled_world->m[2][3] = t.z;
  }
}

[[gnu::always_inline]] inline void ComposeDefault(TransformNode* n) {
  if (!RebuildLocal(n, true)) return;
  if (n->parent != nullptr) {
    math::MultiplyAffine34(*n->world, *n->parent->world, n->local);
  } else {
    *n->world = n->local;
  }
  if (!IsUnitScale(n->scale)) ScaleColumns(*n->world, n->scale);
}

}  // namespace

TransformNode::TransformNode() { InitFields(); }

void TransformNode::InitFields() {
  position[0] = position[1] = position[2] = 0.0f;
  scale[0] = scale[1] = scale[2] = 1.0f;
  rotation = math::kIdentityQuaternion;
  local = world_store = unscaled_store = math::IdentityMatrix34();
  world = unscaled_world = &world_store;
  kind = 1;
  scale_mode = kScaleModeSingle;
  update = &DefaultUpdate;
  flags = 0;
  dirty = kDirtyComponents;
  last_dirty = 0;
  parent = first_child = next_sibling = nullptr;
}

TransformNode::~TransformNode() { DetachAll(); }

void* TransformNode::operator new(size_t size) {
  void* p = qor::memory::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void TransformNode::operator delete(void* p) { qor::memory::Free(p); }

bool TransformNode::SetParent(TransformNode* new_parent) {
  if (new_parent == parent) return false;
  for (const TransformNode* a = new_parent; a != nullptr; a = a->parent) {
    if (a == this) return false;
  }
  if (parent != nullptr) {
    TransformNode** link = &parent->first_child;
    while (*link != nullptr && *link != this) link = &(*link)->next_sibling;
    if (*link == this) *link = next_sibling;
    parent = nullptr;
    next_sibling = nullptr;
  }
  if (new_parent != nullptr) {
    parent = new_parent;
    TransformNode** link = &new_parent->first_child;
    while (*link != nullptr) link = &(*link)->next_sibling;
    *link = this;
  }
  dirty |= kDirtyComponents;
  return true;
}

void TransformNode::UpdateSelf() {
  if (flags & kSkipSelf) return;
  last_dirty = dirty;
  update(this);
}

void TransformNode::UpdateHierarchy() {
  if (flags & kSkipSubtree) return;
  if ((flags & kSkipSelf) == 0) {
    // Stores only what changes: a resting subtree then leaves its cache lines clean.
    if (last_dirty != dirty) last_dirty = dirty;
    // Most nodes use the default update; calling it directly lets it inline.
    if (update == &DefaultUpdate) {
      ComposeDefault(this);
    } else {
      update(this);
    }
  }
  for (TransformNode* c = first_child; c != nullptr; c = c->next_sibling) c->UpdateHierarchy();
  if (flags & kWorldChanged) flags &= static_cast<uint8_t>(~kWorldChanged);
}

void TransformNode::DetachAll() {
  while (first_child != nullptr) first_child->SetParent(nullptr);
  SetParent(nullptr);
}

void TransformNode::Reset() {
  DetachAll();
  InitFields();
}

void TransformNode::SetScaleMode(uint32_t mode) {
  scale_mode = mode;
  switch (mode) {
    case kScaleModeCompensated:
      world = &world_store;
      unscaled_world = &unscaled_store;
      update = &CompensatedUpdate;
      break;
    case kScaleModeUnit:
      world = unscaled_world = &unscaled_store;
      update = &UnscaledUpdate;
      break;
    default:
      world = unscaled_world = &world_store;
      update = &DefaultUpdate;
      break;
  }
}

void TransformNode::DefaultUpdate(TransformNode* n) { ComposeDefault(n); }

void TransformNode::CompensatedUpdate(TransformNode* n) {
  if (!RebuildLocal(n, false)) return;
  ComposeUnscaled(n);
  *n->world = *n->unscaled_world;
  if (!IsUnitScale(n->scale)) ScaleColumns(*n->world, n->scale);
}

void TransformNode::UnscaledUpdate(TransformNode* n) {
  if (!RebuildLocal(n, false)) return;
  ComposeUnscaled(n);
}

}  // namespace qor::node
