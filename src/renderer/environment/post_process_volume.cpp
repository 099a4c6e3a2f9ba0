#include "renderer/environment/post_process_volume.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/math_operations.h"

namespace mirra {

namespace {

constexpr float kIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

std::atomic<uint64_t> g_volume_sequence{1};

// Group removals already run: {group id, sequence of the removal}. One entry per group,
// so the list stays as small as the number of chunk files ever removed.
std::vector<std::pair<uint32_t, uint64_t>>& RemovedGroups() {
  static std::vector<std::pair<uint32_t, uint64_t>> removed;
  return removed;
}

bool RemovedBeforeLink(const PostProcessVolume& v) {
  for (const auto& [group, sequence] : RemovedGroups())
    if (group == v.group_id && v.sequence < sequence) return true;
  return false;
}

}  // namespace

PostProcessVolume::PostProcessVolume() {
  std::memcpy(placement, kIdentity34, sizeof placement);
  std::memcpy(inverse_placement, kIdentity34, sizeof inverse_placement);
}

void SetupPostProcessVolume(PostProcessVolume& v, const PostProcessParameters& parameters, const float* placement,
                            const float* half_extents, uint32_t priority, float fade_time) {
  v.parameters = parameters;
  std::memcpy(v.placement, placement, sizeof v.placement);
  std::memcpy(v.half_extents, half_extents, sizeof v.half_extents);
  v.priority = priority;
  v.fade_time = fade_time;
  InvertAffineMatrix34(v.inverse_placement, v.placement);
  for (int k = 0; k < 8; ++k) {
    const float corner[3] = {(k & 1) ? half_extents[0] : -half_extents[0], (k & 2) ? half_extents[1] : -half_extents[1],
                             (k & 4) ? half_extents[2] : -half_extents[2]};
    float p[3];
    TransformPoint34(p, v.placement, corner);
    for (int i = 0; i < 3; ++i) {
      v.world_min[i] = k == 0 ? p[i] : std::min(v.world_min[i], p[i]);
      v.world_max[i] = k == 0 ? p[i] : std::max(v.world_max[i], p[i]);
    }
  }
  float r = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = v.world_max[i] - (v.world_min[i] + v.world_max[i]) * 0.5f;
    r += d * d;
  }
  v.squared_radius = r;
  v.changed = 1;
}

PostProcessVolumeState& PostProcessVolumes() {
  static PostProcessVolumeState state;
  return state;
}

uint64_t NextVolumeSequence() { return g_volume_sequence.fetch_add(1, std::memory_order_relaxed); }

void InitPostProcessVolumes() {
  PostProcessVolumeState& s = PostProcessVolumes();
  s.stage_base.Reset();
  s.head = s.tail = nullptr;
  s.cull.clear();
  s.cull_dirty = true;
  s.current_volume = nullptr;
  s.current_chosen = false;
  s.global_volume = nullptr;
  s.global_last_frame = false;
  s.transition_time = -1.0f;
  s.transition_duration = 0.0f;
  s.reset_request = 0;
  TextureCache().Free();
}

void ShutdownPostProcessVolumes() {
  PostProcessVolumeState& s = PostProcessVolumes();
  s.current.Reset();
  s.stage_base.Reset();
  const PostProcessParameters defaults;
  s.from = defaults;
  s.to = defaults;
  ResetEnvironmentApplication();
  TextureCache().Free();
}

void LinkPostProcessVolume(PostProcessVolume* v) {
  PostProcessVolumeState& s = PostProcessVolumes();
  if (RemovedBeforeLink(*v)) {
    delete v;
    return;
  }
  if (v->global) {
    s.global_volume = v;
    return;
  }
  s.cull_dirty = true;
  v->set_previous(s.tail);
  v->set_next(nullptr);
  if (s.tail != nullptr) s.tail->set_next(v);
  else s.head = v;
  s.tail = v;
}

void UnlinkAndDeletePostProcessVolume(PostProcessVolume* v) {
  PostProcessVolumeState& s = PostProcessVolumes();
  if (v->global) {
    if (s.global_volume == v) s.global_volume = nullptr;
  } else {
    if (s.current_volume == v) {
      s.transition_time = -1.0f;
      s.current_volume = nullptr;
      s.current_chosen = false;
    }
    const bool linked = v->previous() != nullptr || s.head == v;
    if (linked) {
      s.cull_dirty = true;
      if (v->previous() != nullptr) v->previous()->set_next(v->next());
      else s.head = v->next();
      if (v->next() != nullptr) v->next()->set_previous(v->previous());
      else s.tail = v->previous();
    }
  }
  delete v;
}

void RemoveLinkedVolumesByGroup(uint32_t group_id, uint64_t sequence) {
  PostProcessVolumeState& s = PostProcessVolumes();
  for (PostProcessVolume* v = s.head; v != nullptr;) {
    PostProcessVolume* next = v->next();
    if (v->group_id == group_id && v->sequence < sequence) UnlinkAndDeletePostProcessVolume(v);
    v = next;
  }
  auto& removed = RemovedGroups();
  for (auto& entry : removed) {
    if (entry.first == group_id) {
      entry.second = std::max(entry.second, sequence);
      return;
    }
  }
  removed.emplace_back(group_id, sequence);
}

uint32_t LinkedVolumeCount() {
  uint32_t n = 0;
  for (PostProcessVolume* v = PostProcessVolumes().head; v != nullptr; v = v->next()) ++n;
  return n;
}

namespace {

struct VolumeCommand {
  PostProcessVolume* volume;
};

struct SetVolumeCommand {
  PostProcessVolume* volume;
  PostProcessParameters parameters;
  float placement[12];
  float half_extents[3];
  uint32_t priority;
  float fade_time;
};

struct ParametersCommand {
  PostProcessVolume* volume;
  PostProcessParameters parameters;
};

struct MotionCommand {
  PostProcessVolume* volume;
  const qor::motion::MotionChannel* channel;
  float time;
};

struct GroupCommand {
  uint32_t group_id;
  uint64_t sequence;
};

struct GlobalLightCommand {
  float direction[3];
  float colour[3];
  float intensity;
};

}  // namespace

PostProcessVolume* CreatePostProcessVolume(uint8_t global) {
  auto* v = new PostProcessVolume;
  v->global = global != 0 ? 1 : 0;
  v->sequence = NextVolumeSequence();
  PostRenderCommand(VolumeCommand{v}, [](VolumeCommand& c) { LinkPostProcessVolume(c.volume); });
  return v;
}

void SetPostProcessVolume(PostProcessVolume* volume, const PostProcessParameters& parameters, const float* placement,
                          const float* half_extents, uint32_t priority, float fade_time) {
  SetVolumeCommand c{volume, parameters, {}, {}, priority, fade_time};
  std::memcpy(c.placement, placement, sizeof c.placement);
  std::memcpy(c.half_extents, half_extents, sizeof c.half_extents);
  PostRenderCommand(std::move(c), [](SetVolumeCommand& p) {
    SetupPostProcessVolume(*p.volume, p.parameters, p.placement, p.half_extents, p.priority, p.fade_time);
    PostProcessVolumes().cull_dirty = true;  // the volume may have moved
  });
}

void UpdatePostProcessVolumeParameters(PostProcessVolume* volume, const PostProcessParameters& parameters) {
  PostRenderCommand(ParametersCommand{volume, parameters}, [](ParametersCommand& p) {
    p.volume->parameters = p.parameters;
    p.volume->changed = 1;
  });
}

void ApplyPostProcessVolumeMotion(PostProcessVolume* volume, const qor::motion::MotionChannel* channel, float time) {
  PostRenderCommand(MotionCommand{volume, channel, time},
                    [](MotionCommand& p) { ApplyPostProcessMotionTracks(*p.volume, p.channel, p.time); });
}

void RemovePostProcessVolume(PostProcessVolume* volume) {
  PostRenderCommand(VolumeCommand{volume}, [](VolumeCommand& c) { UnlinkAndDeletePostProcessVolume(c.volume); });
}

void RemovePostProcessVolumesById(uint32_t group_id) {
  // One command that walks the list at the hand-over: volumes whose link is still queued
  // are covered by their sequence, and a second removal finds nothing left to delete.
  PostRenderCommand(GroupCommand{group_id, NextVolumeSequence()},
                    [](GroupCommand& c) { RemoveLinkedVolumesByGroup(c.group_id, c.sequence); });
}

void QueueGlobalLight(const float* direction, const float* colour, float intensity) {
  GlobalLightCommand c{{direction[0], direction[1], direction[2]}, {colour[0], colour[1], colour[2]}, intensity};
  PostRenderCommand(c, [](GlobalLightCommand& p) { ApplyGlobalLight(p.direction, p.colour, p.intensity); });
}

}  // namespace mirra
