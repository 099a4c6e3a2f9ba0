#include "scene/meshes/material_blender.h"

#include <cstring>
#include <new>

#include "runtime/memory/allocator.h"
#include "scene/meshes/material.h"
#include "scene/meshes/skeletal_mesh.h"

namespace qor::motion {

namespace {

template <class T>
T* Zeroed(uint64_t n) {
  if (n == 0) return nullptr;
  auto* p = static_cast<T*>(memory::Allocate(n * sizeof(T)));
  std::memset(static_cast<void*>(p), 0, n * sizeof(T));
  return p;
}

}  // namespace

MaterialBlendLayer::~MaterialBlendLayer() {
  if (!owns_arrays) return;
  memory::Free(cursors);
  memory::Free(values);
  memory::Free(masks);
}

bool MaterialBlender::Allocate(uint32_t elements, uint32_t layer_count_in, bool with_output) {
  Release();
  element_count = elements;
  layer_count = layer_count_in;
  layers = layer_count
               ? static_cast<MaterialBlendLayer*>(memory::Allocate(uint64_t{layer_count} * sizeof(MaterialBlendLayer)))
               : nullptr;
  for (uint32_t l = 0; l < layer_count; ++l) ::new (layers + l) MaterialBlendLayer();
  weights = Zeroed<float>(layer_count);
  times = Zeroed<float>(layer_count);
  if (with_output) {
    output = Zeroed<float>(uint64_t{elements} * kMaterialTrackCount);
    result_masks = Zeroed<uint32_t>(elements);
  }
  set_up = 1;
  return true;
}

void MaterialBlender::Release() {
  if (!set_up) return;
  for (uint32_t l = 0; l < layer_count; ++l) layers[l].~MaterialBlendLayer();
  memory::Free(layers);
  memory::Free(weights);
  memory::Free(times);
  memory::Free(output);
  memory::Free(result_masks);
  layers = nullptr;
  weights = times = output = nullptr;
  result_masks = nullptr;
  set_up = 0;
}

void SetBlendLayer(MaterialBlender& blender, uint32_t index, const MaterialBlendLayer& layer) {
  if (index >= blender.layer_count) return;
  MaterialBlendLayer& slot = blender.layers[index];
  slot.element_count = layer.element_count;
  slot.cursors = layer.cursors;
  slot.values = layer.values;
  slot.masks = layer.masks;
  slot.rest = layer.rest;
  slot.owns_arrays = 0;
}

void MaterialBlender::Blend() {
  if (!set_up || (output == nullptr && target == nullptr)) return;
  for (uint32_t i = 0; i < element_count; ++i) {
    float acc[kMaterialTrackCount] = {};
    float ws[kMaterialTrackCount] = {};
    uint32_t mask = 0;
    float total = 0.0f;
    for (uint32_t l = 0; l < layer_count; ++l) {
      float w = weights[l];
      total += w;
      if (total > 1.0f) w -= total - 1.0f;
      const MaterialBlendLayer& layer = layers[l];
      if (layer.masks == nullptr || i >= layer.element_count) continue;
      const uint32_t m = layer.masks[i];
      if (m == 0 || !(w > 0.0f)) continue;
      if (layer.values != nullptr) {
        const float* v = layer.values + uint64_t{i} * kMaterialTrackCount;
        for (int k = 0; k < kMaterialTrackCount; ++k) {
          if (m & (1u << k)) {
            acc[k] += w * v[k];
            ws[k] += w;
          }
        }
      } else if (layer.cursors != nullptr) {
        TrackCursor* c = layer.cursors + uint64_t{i} * kMaterialTrackCount;
        for (int k = 0; k < kMaterialTrackCount; ++k) {
          if (c[k].track) {
            float v;
            acc[k] += w * *c[k].EvaluateScalar(&v, times[l]);
            ws[k] += w;
          }
        }
      }
      mask |= m;
    }
    if (result_masks != nullptr) result_masks[i] = mask;
    if (mask == 0) continue;
    const float* r = rest != nullptr ? rest + uint64_t{i} * kMaterialTrackCount : nullptr;
    if (r != nullptr) {
      for (int k = 0; k < kMaterialTrackCount; ++k)
        if (ws[k] < 1.0f) acc[k] += (1.0f - ws[k]) * r[k];
    }
    if (output != nullptr) {
      std::memcpy(output + uint64_t{i} * kMaterialTrackCount, acc, sizeof acc);
      continue;
    }
    auto& materials = target->component.lod_data(0).materials;
    if (i >= materials.size()) continue;
    for (int p = 0; p < 8; ++p) {
      if (((mask >> (4 * p)) & 0xFu) == 0) continue;
      float v[4];
      for (int k = 0; k < 4; ++k) {
        const int c = 4 * p + k;
        v[k] = (mask & (1u << c)) ? acc[c] : (r != nullptr ? r[c] : 0.0f);
      }
      SetMaterialParameterCommand::Post(&materials[i], static_cast<uint32_t>(p), v,
                                        &target->component.constants_changed);
    }
  }
}

}  // namespace qor::motion
