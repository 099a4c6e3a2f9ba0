#pragma once
// Mixes the 32 parameter components of a model's materials from several layers by
// weight, with the same precedence budget as the node blender. Missing rest values
// count as 0. The result goes to an output buffer or, through render commands, to the
// materials.
#include <cstdint>

#include "scene/motion/motion_player.h"

namespace qor::motion {

struct MaterialBlendLayer {
  uint32_t element_count = 0;
  TrackCursor* cursors = nullptr;  // 32 per material in track order, or null
  float* values = nullptr;         // 32 per material, or null
  uint32_t* masks = nullptr;       // track bits per material
  const float* rest = nullptr;     // informational
  uint8_t owns_arrays = 0;

  ~MaterialBlendLayer();
};

class MaterialBlender {
 public:
  MaterialBlender() = default;
  virtual ~MaterialBlender() { Release(); }
  MaterialBlender(const MaterialBlender&) = delete;
  MaterialBlender& operator=(const MaterialBlender&) = delete;

  bool Initialize(uint32_t element_count, uint32_t layer_count) { return Allocate(element_count, layer_count, true); }
  bool Allocate(uint32_t element_count, uint32_t layer_count, bool with_output);
  void Release();
  void Blend();

  uint32_t element_count = 0;
  gfxt::SkeletalMeshHolder* target = nullptr;  // its first LOD's materials
  const float* rest = nullptr;
  float* output = nullptr;
  uint32_t layer_count = 0;
  MaterialBlendLayer* layers = nullptr;
  float* weights = nullptr;
  float* times = nullptr;
  uint32_t* result_masks = nullptr;
  uint8_t set_up = 0;
};

void SetBlendLayer(MaterialBlender& blender, uint32_t index, const MaterialBlendLayer& layer);

}  // namespace qor::motion
