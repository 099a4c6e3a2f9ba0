#pragma once
// How the mesh passes read a draw packet's material: the material's shader set is its
// descriptor. The set's five mode words are, in order, the kind (0 standard, 1 layered,
// 3 listed but not drawn), the blend index (0 opaque, 1 alpha-tested, 2 and more
// blended), the draw mode (5 blended G-buffer, 2 drawn after the other opaque
// materials), the layer of a layered material and the subset-pass word; the set's flags
// and values are the descriptor's flags and feature ids.
#include <cstdint>

#include "scene/nodes/draw_packet.h"
#include "scene/display/shader_set.h"

namespace mirra {

using MaterialDescriptor = qor::gfxt::ShaderSet;

inline constexpr uint32_t kKindStandard = 0;
inline constexpr uint32_t kKindLayered = 1;
inline constexpr uint32_t kKindUnlisted = 3;
inline constexpr uint32_t kModeBlendedGBuffer = 5;
inline constexpr uint32_t kModeAfterOpaque = 2;
inline constexpr uint32_t kLayerCount = 4;

// Descriptor flag bits.
inline constexpr uint32_t kDescriptorTwoSided = 0x1;
inline constexpr uint32_t kDescriptorLateOpaque = 0x4;
inline constexpr uint32_t kDescriptorDepthBindsMaterial = 0x20;

// Feature id of the scene colour copy.
inline constexpr uint32_t kFeatureSceneColourCopy = 0xAE497F22;

// Render-flag bits of a packet's rendering info.
inline constexpr uint8_t kRenderFlagStencil = 0x2;
inline constexpr uint8_t kRenderFlagSeparateDepth = 0x4;

inline uint32_t DescriptorKind(const MaterialDescriptor& d) { return d.mode[0]; }
inline uint32_t DescriptorBlendIndex(const MaterialDescriptor& d) { return d.mode[1]; }
inline uint32_t DescriptorMode(const MaterialDescriptor& d) { return d.mode[2]; }
inline uint32_t DescriptorLayer(const MaterialDescriptor& d) { return d.mode[3]; }
inline uint32_t DescriptorSubsetPass(const MaterialDescriptor& d) { return d.mode[4]; }

// The descriptor of a packet; null when the packet lacks an item, material or set (such
// packets are not listed).
inline const MaterialDescriptor* DescriptorOf(const qor::gfxt::DrawPacket& p) {
  if (p.item == nullptr || p.item->material == nullptr) return nullptr;
  return p.item->material->shader_set;
}

}  // namespace mirra
