#pragma once
// The game's answers to the engine's start-up questions: heaps, views, frame rates,
// client size, post-process animation slots and the start-up data the first start-up
// asset set holds.
#include <cstdint>

#include "engine/core/engine_scheme.h"

namespace app {

class EngineSchemeExtension;

inline constexpr uint32_t kGameViewCount = 4;
// Post-process animation slots: slot 1 is the cut scenes', slot 2 the photo mode's.
inline constexpr uint32_t kGamePostProcessMotionCount = 3;
// 3D perspective, 2D orthographic, and two orthographic views left out of the default masks.
inline constexpr zk::ViewDescriptor kGameViewTable[kGameViewCount] = {
    {0x00, 0.0f, 0.0f}, {0x02, 0.0f, 0.0f}, {0x12, 0.0f, 0.0f}, {0x12, 0.0f, 0.0f}};

class EngineScheme : public zk::EngineScheme {
 public:
  static const zk::TypeTag kTypeTag;
  explicit EngineScheme(EngineSchemeExtension* extension);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::EngineScheme::IsA(tag); }
  uint32_t GetHeapCount() override;
  const zk::HeapTableEntry* GetHeapTable() override;
  uint32_t GetViewCount() override { return kGameViewCount; }
  const zk::ViewDescriptor* GetViewTable() override { return kGameViewTable; }
  const char* GetDataRoot() override;
  uint32_t GetMovieSlotCount() override { return 2; }
  // 60 when the user's frame-rate setting is 1, else 30.
  float GetFrameRateCap() override { return GetFrameRate(); }
  float GetBaseFrameRate() override { return GetFrameRate(); }
  float GetFrameRate();
  // The graphics, user and compute shader archives and the renderer resource archive of
  // the first start-up asset set (null until they have loaded).
  const void* GetShaderArchive(uint32_t which, uint64_t* size) override;
  const void* GetRendererResourceArchive() override;
  uint64_t GetRendererResourceArchiveSize() override;
  // The user's stored window size.
  void GetClientSize(uint32_t* width, uint32_t* height) override;
  uint32_t GetPostProcessMotionCount() override { return kGamePostProcessMotionCount; }

  EngineSchemeExtension* game_extension() const { return extension_; }

 private:
  EngineSchemeExtension* extension_;
};

}  // namespace app
