#include "scene/motion/motion_player.h"

#include <cstring>
#include <new>

#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "runtime/math/matrix_ops.h"
#include "engine/commands/render_command_queue.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/material.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/models/model_node.h"

namespace qor::motion {

namespace {

template <class T>
T* NewArray(int64_t n) {
  if (n <= 0) return nullptr;
  auto* p = static_cast<T*>(memory::Allocate(uint64_t(n) * sizeof(T)));
  for (int64_t i = 0; i < n; ++i) ::new (p + i) T();
  return p;
}

// Switches a node between its scaled and unscaled update after a scale write.
void SelectScaleMode(node::ControlNode& n) {
  const uint32_t mode = math::SelectNodeScaleMode(n.scale, n.scale_mode);
  if (mode != n.scale_mode) n.SetScaleMode(mode);
}

}  // namespace

bool BasePlayer::SetClipById(uint32_t id, bool loop) {
  if (id == clip_id) {
    if (clip == nullptr) return false;
    StartPlaybackTime(clock, clip->length, loop);
    return true;
  }
  const int32_t index = motion->FindClipIndex(id);
  if (index < 0) return false;
  return SetClipByIndex(index, loop);
}

bool BasePlayer::SetClipByIndex(int32_t index, bool loop) {
  if (index == clip_index) {
    if (clip == nullptr) return false;
    StartPlaybackTime(clock, clip->length, loop);
    return true;
  }
  clip_index = index;
  clip = motion->GetClip(index);
  if (clip == nullptr) {
    clip_id = 0xFFFFFFFFu;
    return false;
  }
  StartPlaybackTime(clock, clip->length, loop);
  clip_id = clip->id;
  clip_changed = 1;
  return true;
}

NodePlayer::NodePlayer(node::ModelNode* model, MotionData* data, PlayerMode mode, NodePose* rest) : mode_(mode) {
  motion = data;
  target = model;
  node_count_ = static_cast<int32_t>(model->nodes.size());
  channels_ = NewArray<const MotionChannel*>(node_count_);
  cursors_ = NewArray<TrackCursor>(int64_t{node_count_} * kNodeTrackCount);
  animated_ = NewArray<int32_t>(node_count_);
  flags_ = NewArray<uint8_t>(node_count_);
  if (rest != nullptr) {
    rest_ = rest;
  } else {
    rest_ = NewArray<NodePose>(node_count_);
    rest_owned_ = 1;
    for (int32_t i = 0; i < node_count_; ++i) {
      const node::ControlNode& n = model->nodes[static_cast<uint32_t>(i)];
      NodePose& p = rest_[i];
      std::memcpy(p.translation, n.position, sizeof p.translation);
      std::memcpy(p.scale, n.scale, sizeof p.scale);
      std::memcpy(p.rotation, &n.rotation, sizeof p.rotation);
      p.visible = (*n.hide_mask & 0xFFu) == 0 ? 1 : 0;
    }
  }
  if (mode == kPlayerToOutput) {
    output_ = NewArray<NodePose>(node_count_);
    if (node_count_) std::memcpy(output_, rest_, sizeof(NodePose) * uint64_t(node_count_));
  }
}

NodePlayer::~NodePlayer() {
  memory::Free(channels_);
  memory::Free(cursors_);
  memory::Free(animated_);
  memory::Free(flags_);
  memory::Free(output_);
  if (rest_owned_) memory::Free(rest_);
}

void NodePlayer::Bind() {
  animated_count_ = 0;
  node::ModelNode* m = model();
  for (int32_t i = 0; i < node_count_; ++i) {
    const MotionChannel* ch = MotionData::FindChannelByTarget(clip, m->nodes[static_cast<uint32_t>(i)].id);
    channels_[i] = ch;
    flags_[i] = 0;
    TrackCursor* c = cursors_ + int64_t{i} * kNodeTrackCount;
    for (int b = 0; b < kNodeTrackCount; ++b) c[b].Clear();
    if (ch == nullptr) continue;
    for (int b = 0; b < kNodeTrackCount; ++b) {
      if (const KeyTrack* t = MotionData::FindTrack(ch, kNodeTrackNames[b])) {
        c[b] = TrackCursor(t);
        flags_[i] |= static_cast<uint8_t>(1u << b);
      }
    }
    animated_[animated_count_++] = i;
  }
}

void NodePlayer::Update(float time) {
  if (clip == nullptr || mode_ == kPlayerIdle) return;
  if (clip_changed) {
    clip_changed = 0;
    Reset();
    Bind();
  }
  node::ModelNode* m = model();
  for (int32_t a = 0; a < animated_count_; ++a) {
    const int32_t i = animated_[a];
    TrackCursor* c = cursors_ + int64_t{i} * kNodeTrackCount;
    if (mode_ == kPlayerToOutput) {
      NodePose& p = output_[i];
      for (int b = 0; b < 3; ++b) {
        if (c[b].track) c[b].EvaluateScalar(&p.translation[b], time);
        if (c[3 + b].track) c[3 + b].EvaluateScalar(&p.scale[b], time);
      }
      if (c[6].track) c[6].EvaluateQuaternion(p.rotation, time);
      if (c[7].track) p.visible = static_cast<int32_t>(FindStepKey(c[7], time));
      continue;
    }
    node::ControlNode& n = m->nodes[static_cast<uint32_t>(i)];
    bool scaled = false;
    for (int b = 0; b < 3; ++b) {
      float v;
      if (c[b].track && *c[b].EvaluateScalar(&v, time) != n.position[b]) {
        n.position[b] = v;
        n.dirty |= 1u << b;
      }
      if (c[3 + b].track && *c[3 + b].EvaluateScalar(&v, time) != n.scale[b]) {
        n.scale[b] = v;
        n.dirty |= 0x40u << b;
        scaled = true;
      }
    }
    if (scaled) SelectScaleMode(n);
    if (c[6].track) {
      math::Quaternion q;
      c[6].EvaluateQuaternion(&q.x, time);
      if (q.x != n.rotation.x || q.y != n.rotation.y || q.z != n.rotation.z || q.w != n.rotation.w) {
        n.rotation = q;
        n.dirty |= node::TransformNode::kDirtyRotation;
      }
    }
    if (c[7].track) node::UpdateNodeMaskRecursive(&n, static_cast<int32_t>(FindStepKey(c[7], time)) != 0, 4);
  }
}

void NodePlayer::Reset() {
  if (mode_ == kPlayerToOutput) {
    if (node_count_) std::memcpy(output_, rest_, sizeof(NodePose) * uint64_t(node_count_));
  } else if (mode_ == kPlayerToTarget) {
    node::ModelNode* m = model();
    for (int32_t a = 0; a < animated_count_; ++a) {
      const int32_t i = animated_[a];
      node::ControlNode& n = m->nodes[static_cast<uint32_t>(i)];
      const NodePose& r = rest_[i];
      if (std::memcmp(n.position, r.translation, sizeof r.translation) != 0) {
        std::memcpy(n.position, r.translation, sizeof r.translation);
        n.dirty |= node::TransformNode::kDirtyPosition;
      }
      if (std::memcmp(n.scale, r.scale, sizeof r.scale) != 0) {
        std::memcpy(n.scale, r.scale, sizeof r.scale);
        n.dirty |= node::TransformNode::kDirtyScale;
        SelectScaleMode(n);
      }
      if (std::memcmp(&n.rotation, r.rotation, sizeof r.rotation) != 0) {
        std::memcpy(&n.rotation, r.rotation, sizeof r.rotation);
        n.dirty |= node::TransformNode::kDirtyRotation;
      }
      node::UpdateNodeMaskRecursive(&n, r.visible != 0, 4);
    }
  }
  if (node_count_) std::memset(flags_, 0xFF, uint64_t(node_count_));
}

CameraPlayer::CameraPlayer(gfxt::CameraView* v, MotionData* data, PlayerMode m) : mode(m) {
  motion = data;
  target = v;
  if (v != nullptr) {
    rest_fov = v->projection_params[0];
    rest_view = v->view;
  } else {
    rest_fov = 0.7853982f;  // pi / 4
    rest_view = math::IdentityMatrix34();
  }
  output_view = rest_view;
  output_fov = rest_fov;
}

void CameraPlayer::Update(float time) {
  if (clip == nullptr) return;
  if (clip_changed) {
    clip_changed = 0;
    Reset();
    channel = MotionData::FindChannel(clip, kCameraChannel);
    track_flags = 0;
    for (TrackCursor& c : cursors) c.Clear();
    if (channel == nullptr) {
      clip_id = 0xFFFFFFFFu;
      clip_index = -1;
      clip = nullptr;
      StopPlaybackTime(clock);
      return;
    }
    const uint32_t names[5] = {kNodeTrackNames[0], kNodeTrackNames[1], kNodeTrackNames[2], kRotateTrack, kFovyTrack};
    for (int k = 0; k < 5; ++k) {
      if (const KeyTrack* t = MotionData::FindTrack(channel, names[k])) {
        cursors[k] = TrackCursor(t);
        track_flags |= static_cast<uint8_t>(1u << k);
      }
    }
  }
  if (mode == kPlayerIdle) return;
  math::Vector3 position{0, 0, 0};
  math::Quaternion rotation = math::kIdentityQuaternion;
  if (cursors[0].track) cursors[0].EvaluateScalar(&position.x, time);
  if (cursors[1].track) cursors[1].EvaluateScalar(&position.y, time);
  if (cursors[2].track) cursors[2].EvaluateScalar(&position.z, time);
  if (cursors[3].track) cursors[3].EvaluateQuaternion(&rotation.x, time);
  math::Matrix34 transform;
  math::Matrix34::FromRotationTranslation(transform, rotation, position);
  if (parent != nullptr) math::MultiplyAffine34(transform, *parent, transform);
  math::InvertAffineMatrix34(transform, transform);
  output_view = transform;
  const bool has_fov = cursors[4].track != nullptr;
  if (has_fov) cursors[4].EvaluateScalar(&output_fov, time);
  if (mode != kPlayerToTarget || view() == nullptr) return;
  gfxt::CameraView& v = *view();
  v.view = output_view;
  v.view_kind = gfxt::CameraView::kOwnerView;
  v.view_dirty = 1;
  if (has_fov) {
    v.projection_params[0] = output_fov;
    v.projection_params[1] = output_fov * v.aspect;
    v.projection_dirty = 1;
  }
  v.Update();
}

void CameraPlayer::Reset() {
  output_fov = rest_fov;
  if (mode == kPlayerToOutput) {
    output_view = rest_view;
  } else if (mode == kPlayerToTarget && view() != nullptr && view()->projection_params[0] != rest_fov) {
    view()->projection_params[0] = rest_fov;
    view()->projection_params[1] = rest_fov * view()->aspect;
    view()->projection_dirty = 1;
  }
}

namespace {

// Names "param0x" .. "param7w" in track order.
struct MaterialTrackNames {
  uint32_t id[kMaterialTrackCount];
  MaterialTrackNames() {
    const char axes[] = "xyzw";
    for (int k = 0; k < kMaterialTrackCount; ++k) {
      const char name[8] = {'p', 'a', 'r', 'a', 'm', static_cast<char>('0' + k / 4), axes[k % 4], 0};
      id[k] = util::NameHash(name);
    }
  }
};
const MaterialTrackNames kMaterialNames;

}  // namespace

void SetMaterialParameterCommand::Run() {
  std::memcpy(material->constants.data.values + 4 * index, value, sizeof value);
  material->constants.dirty = 1;
  // Only a material that reads its block in either stage needs the group's constants
  // pass; the others keep their flag down.
  if (changed != nullptr && material->UsesMaterialConstants()) *changed = 1;
}

void SetMaterialParameterCommand::Post(gfxt::Material* material, uint32_t index, const float value[4],
                                       uint8_t* changed) {
  SetMaterialParameterCommand c{material, index, {value[0], value[1], value[2], value[3]}, changed};
  mirra::PostRenderCommand(c, [](SetMaterialParameterCommand& command) { command.Run(); });
}

MaterialPlayer::MaterialPlayer(gfxt::SkeletalMeshHolder* model, MotionData* data, PlayerMode mode, float* rest)
    : mode_(mode) {
  motion = data;
  target = model;
  material_count_ = static_cast<int32_t>(model->component.lod_data(0).materials.size());
  channels_ = NewArray<const MotionChannel*>(material_count_);
  cursors_ = NewArray<TrackCursor>(int64_t{material_count_} * kMaterialTrackCount);
  animated_ = NewArray<int32_t>(material_count_);
  masks_ = NewArray<uint32_t>(material_count_);
  const uint64_t values = uint64_t(material_count_) * kMaterialTrackCount;
  if (rest != nullptr) {
    rest_ = rest;
  } else {
    rest_ = NewArray<float>(material_count_ * int64_t{kMaterialTrackCount});
    rest_owned_ = 1;
    for (int32_t i = 0; i < material_count_; ++i)
      std::memcpy(rest_ + int64_t{i} * kMaterialTrackCount, MaterialAt(i)->constants.data.values, 128);
  }
  if (mode == kPlayerToOutput) {
    output_ = NewArray<float>(static_cast<int64_t>(values));
    if (values) std::memcpy(output_, rest_, values * sizeof(float));
  }
}

MaterialPlayer::~MaterialPlayer() {
  memory::Free(channels_);
  memory::Free(cursors_);
  memory::Free(animated_);
  memory::Free(masks_);
  memory::Free(output_);
  if (rest_owned_) memory::Free(rest_);
}

gfxt::Material* MaterialPlayer::MaterialAt(int32_t i) const {
  return &static_cast<gfxt::SkeletalMeshHolder*>(target)->component.lod_data(0).materials[static_cast<uint32_t>(i)];
}

void MaterialPlayer::PostVector(int32_t i, int p, const float v[4]) const {
  auto* holder = static_cast<gfxt::SkeletalMeshHolder*>(target);
  SetMaterialParameterCommand::Post(MaterialAt(i), static_cast<uint32_t>(p), v, &holder->component.constants_changed);
}

void MaterialPlayer::Update(float time) {
  if (clip == nullptr || mode_ == kPlayerIdle) return;
  if (clip_changed) {
    clip_changed = 0;
    Reset();
    animated_count_ = 0;
    for (int32_t i = 0; i < material_count_; ++i) {
      const MotionChannel* ch = MotionData::FindChannelByTarget(clip, MaterialAt(i)->id);
      channels_[i] = ch;
      masks_[i] = 0;
      TrackCursor* c = cursors_ + int64_t{i} * kMaterialTrackCount;
      for (int k = 0; k < kMaterialTrackCount; ++k) c[k].Clear();
      if (ch == nullptr) continue;
      for (int k = 0; k < kMaterialTrackCount; ++k) {
        if (const KeyTrack* t = MotionData::FindTrack(ch, kMaterialNames.id[k])) {
          c[k] = TrackCursor(t);
          masks_[i] |= 1u << k;
        }
      }
      animated_[animated_count_++] = i;
    }
    if (animated_count_ == 0) {
      clip_id = 0xFFFFFFFFu;
      clip_index = -1;
      clip = nullptr;
      StopPlaybackTime(clock);
      return;
    }
  }
  for (int32_t a = 0; a < animated_count_; ++a) {
    const int32_t i = animated_[a];
    TrackCursor* c = cursors_ + int64_t{i} * kMaterialTrackCount;
    if (mode_ == kPlayerToOutput) {
      float* out = output_ + int64_t{i} * kMaterialTrackCount;
      for (int k = 0; k < kMaterialTrackCount; ++k)
        if (c[k].track) c[k].EvaluateScalar(out + k, time);
      continue;
    }
    for (int p = 0; p < 8; ++p) {
      if (((masks_[i] >> (4 * p)) & 0xFu) == 0) continue;
      float v[4];
      std::memcpy(v, rest_ + int64_t{i} * kMaterialTrackCount + 4 * p, sizeof v);
      for (int k = 0; k < 4; ++k)
        if (c[4 * p + k].track) c[4 * p + k].EvaluateScalar(v + k, time);
      PostVector(i, p, v);
    }
  }
}

void MaterialPlayer::Reset() {
  const uint64_t values = uint64_t(material_count_) * kMaterialTrackCount;
  if (mode_ == kPlayerToOutput) {
    if (values) std::memcpy(output_, rest_, values * sizeof(float));
  } else if (mode_ == kPlayerToTarget) {
    for (int32_t a = 0; a < animated_count_; ++a) {
      const int32_t i = animated_[a];
      for (int p = 0; p < 8; ++p) PostVector(i, p, rest_ + int64_t{i} * kMaterialTrackCount + 4 * p);
    }
  }
  for (int32_t i = 0; i < material_count_; ++i) masks_[i] = 0xFFFFFFFFu;
}

float GetLongestMotion(const MultiPlayer& players) {
  float longest = 0.0f;
  for (const BasePlayer* p : players) {
    if (p != nullptr && p->clip != nullptr && p->clip->length > longest) longest = p->clip->length;
  }
  return longest;
}

}  // namespace qor::motion
