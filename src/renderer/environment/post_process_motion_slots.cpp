#include "renderer/environment/post_process_motion_slots.h"

#include "engine/commands/render_command_queue.h"

namespace mirra {

PostProcessMotionSlots::~PostProcessMotionSlots() { DestroyAll(); }

void PostProcessMotionSlots::CreatePostProcessMotion(uint32_t i, void* image, uint64_t size, uint8_t kind) {
  if (i >= slots_.size() || slots_[i]) return;  // the slot must be empty
  auto s = std::make_unique<Slot>();
  if (image != nullptr) {
    s->motion = std::make_unique<qor::motion::MotionData>(image, size);
    const qor::motion::MotionClip* clip = s->motion->GetClipCount() > 0 ? s->motion->GetClip(0) : nullptr;
    s->channel = clip != nullptr ? qor::motion::MotionData::FindChannel(clip, kPostProcessMotionChannel) : nullptr;
    s->volume = CreatePostProcessVolume(kind);
  }
  slots_[i] = std::move(s);
}

void PostProcessMotionSlots::AddPostProcessMotionVolume(uint32_t i, const float* placement, const float* half_extents,
                                                        float weight) {
  Slot* s = At(i);
  if (s == nullptr || s->volume == nullptr) return;
  // The renderer's current blocks, every section overriding.
  const EnvironmentParameters& current = PostProcessVolumes().current;
  PostProcessParameters parameters;
  parameters.exposure = current.exposure;
  parameters.grading = current.grading;
  parameters.depth_of_field = current.depth_of_field;
  parameters.flags |= 0xFFu;
  SetPostProcessVolume(s->volume, parameters, placement, half_extents, i + kPostProcessMotionPriorityBase, weight);
}

void PostProcessMotionSlots::SetPostProcessMotionParameters(uint32_t i, const void* parameters) {
  Slot* s = At(i);
  if (s != nullptr && s->volume != nullptr && parameters != nullptr)
    UpdatePostProcessVolumeParameters(s->volume, *static_cast<const PostProcessParameters*>(parameters));
}

void PostProcessMotionSlots::ApplyPostProcessMotion(uint32_t i, float time) {
  Slot* s = At(i);
  if (s != nullptr && s->volume != nullptr) ApplyPostProcessVolumeMotion(s->volume, s->channel, time);
}

void PostProcessMotionSlots::DestroyPostProcessMotion(uint32_t i) {
  Slot* s = At(i);
  if (s == nullptr) return;
  if (s->volume != nullptr) RemovePostProcessVolume(s->volume);
  // Queued motion commands still read the channel: the motion goes after them.
  struct Release {
    qor::motion::MotionData* motion;
  };
  if (s->motion) {
    PostRenderCommand(Release{s->motion.release()}, [](Release& r) { delete r.motion; });
  }
  slots_[i].reset();
}

void PostProcessMotionSlots::DestroyAll() {
  for (uint32_t i = 0; i < slots_.size(); ++i) DestroyPostProcessMotion(i);
}

}  // namespace mirra
