#pragma once
// Post-process state from a clean start for each test: volumes initialised, queued
// commands run, and at the end every volume deleted and the state shut down, so each
// test sees only its own volumes and cached textures.
#include <gtest/gtest.h>

#include "engine/commands/render_command_queue.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"

namespace environment_testing {

inline uint32_t RunCommands() { return mirra::RenderCommandQueue::Instance().ExecuteAll(); }

inline void ClearVolumes() {
  RunCommands();
  mirra::PostProcessVolumeState& s = mirra::PostProcessVolumes();
  while (s.head != nullptr) mirra::UnlinkAndDeletePostProcessVolume(s.head);
  if (s.global_volume != nullptr) mirra::UnlinkAndDeletePostProcessVolume(s.global_volume);
}

inline void StartVolumes() {
  ClearVolumes();
  mirra::InitPostProcessVolumes();
  mirra::ResetEnvironmentApplication();
}

inline void StopVolumes() {
  ClearVolumes();
  mirra::ShutdownPostProcessVolumes();
}

// A block overriding only the given sections.
inline mirra::PostProcessParameters Sections(uint32_t flags) {
  mirra::PostProcessParameters p;
  p.flags = flags;
  return p;
}

constexpr float kIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

inline mirra::PostProcessVolume* AddBox(const float* centre, float half, uint32_t priority, float fade,
                                        const mirra::PostProcessParameters& p) {
  mirra::PostProcessVolume* v = mirra::CreatePostProcessVolume(0);
  float placement[12];
  for (int i = 0; i < 12; ++i) placement[i] = kIdentity34[i];
  placement[3] = centre[0];
  placement[7] = centre[1];
  placement[11] = centre[2];
  const float h[3] = {half, half, half};
  mirra::SetPostProcessVolume(v, p, placement, h, priority, fade);
  RunCommands();
  return v;
}

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { StartVolumes(); }
  void TearDown() override { StopVolumes(); }
};

}  // namespace environment_testing
