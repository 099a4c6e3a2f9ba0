#pragma once
// The engine's post-process animation slots: each binds the "PostProcessVolume" channel
// of an animation's first clip to a post-process volume of its own. Main thread only;
// the volumes change through render commands.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine_services.h"
#include "renderer/environment/post_process_volume.h"
#include "scene/motion/motion_data.h"

namespace mirra {

inline constexpr uint32_t kPostProcessMotionChannel = qor::motion::kPostProcessChannel;
inline constexpr uint32_t kPostProcessMotionPriorityBase = 100;

class PostProcessMotionSlots : public zk::PostProcessMotionServices {
 public:
  explicit PostProcessMotionSlots(uint32_t count) : slots_(count) {}
  ~PostProcessMotionSlots() override;

  void CreatePostProcessMotion(uint32_t slot, void* image, uint64_t size, uint8_t kind) override;
  void AddPostProcessMotionVolume(uint32_t slot, const float* placement, const float* half_extents,
                                  float weight) override;
  // `parameters` is a PostProcessParameters block.
  void SetPostProcessMotionParameters(uint32_t slot, const void* parameters) override;
  void ApplyPostProcessMotion(uint32_t slot, float time) override;
  void DestroyPostProcessMotion(uint32_t slot) override;
  void DestroyAll();

  struct Slot {
    std::unique_ptr<qor::motion::MotionData> motion;
    const qor::motion::MotionChannel* channel = nullptr;
    PostProcessVolume* volume = nullptr;
  };
  // Null when the slot is empty or outside the array.
  const Slot* slot(uint32_t i) const { return i < slots_.size() ? slots_[i].get() : nullptr; }

 private:
  Slot* At(uint32_t i) { return i < slots_.size() ? slots_[i].get() : nullptr; }

  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace mirra
