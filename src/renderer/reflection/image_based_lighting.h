#pragma once
// Image-based lighting: the sky lighting's start-up values, the stage's reflection
// captures (loaded on the caller's thread, linked and unlinked by render commands), the
// per-frame assignment of captures to a froxel grid of 64 x 64-pixel tiles x 16 depth
// slices by one compute dispatch, and the 128 x 128 look-up texture rendered once.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/reflection/reflection_env_map_manager.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/linked_list_node.h"

namespace mirra {

inline constexpr uint32_t kCaptureClusterProgram = 0x5EA28DB2;
inline constexpr uint32_t kIBLLookupProgram = 0x77CE35FD;
inline constexpr uint32_t kIBLLookupSize = 128;
inline constexpr uint32_t kCaptureClusterSlices = 16;
inline constexpr uint32_t kCaptureEntriesPerCluster = 8;
inline constexpr float kCaptureClusterFar = 500.0f;
inline constexpr uint64_t kCaptureFileHeader = 80;

class ReflectionCaptureNode : public qor::util::TLinkedListNode<ReflectionCaptureNode> {
 public:
  ReflectionCapture capture;
};

struct alignas(16) CaptureClusterConstants {
  uint32_t tiles[2];
  uint32_t slices;
  uint32_t captures;
  float inverse_projection[2];
  float near_z;
  float far_z;
  float view[4][4];
  float tile_uv[2];
  float tile_ndc[2];
};
static_assert(sizeof(CaptureClusterConstants) == 112);
static_assert(offsetof(CaptureClusterConstants, view) == 32);
static_assert(offsetof(CaptureClusterConstants, tile_uv) == 96);

struct ImageBasedLighting {
  ReflectionCaptureNode* head = nullptr;
  ReflectionCaptureNode* tail = nullptr;
  uint32_t registered_captures = 0;
  ReflectionEnvMapManager* manager = nullptr;
  qor::memory::AllocatorBase* allocator = nullptr;
  qor::gfx::ComputeShader* cluster_program = nullptr;
  const qor::gfx::GraphicsShader* lookup_program = nullptr;
  qor::gfx::BlendStateSlot no_colour;
  qor::gfx::ColorBuffer lookup;  // R16G16 float, unordered access
  uint32_t tiles[2] = {0, 0};
  uint32_t tile_size[2] = {64, 64};
  qor::gfx::TypedBuffer cluster_counts;   // R8 unsigned, one per cluster
  qor::gfx::TypedBuffer cluster_entries;  // R32 unsigned, eight per cluster
  bool created = false;
};

ImageBasedLighting& GetImageBasedLighting();

// Reads a capture image (".mrcp") placed by the chunk placement: the header's sizes and
// values are checked (finite placement, finite positive extents) and the cube map must
// be a 128 x 128 BC6H cube of 8 mips. False, creating nothing, for any other image.
bool LoadReflectionCapture(ReflectionCapture& capture, const void* image, uint64_t size, const float chunk[12]);
// Loads on the calling thread and queues the link; null (nothing queued) for a bad image.
ReflectionCaptureNode* AddReflectionCapture(const void* image, uint64_t size, const float chunk[12]);
// Queues the unlink and deletion of a node AddReflectionCapture answered.
void RemoveReflectionCapture(ReflectionCaptureNode* node);

void InitIBL(qor::memory::AllocatorBase* allocator);
void ShutdownIBL();
// The shared no-colour blend state: target 0 writes nothing, targets 1-7 all channels.
const qor::gfx::BlendStateSlot* NoColourBlendState();
// Tiles across and down of the screen; both cluster buffers (re)made.
void ResizeReflectionClusters(uint32_t width, uint32_t height, uint32_t tile_width, uint32_t tile_height);
// Renders the look-up texture the first time it is called; nothing afterwards.
void RenderIBLLookupTexture(qor::gfx::CommandContext** context);
// The manager's update and the clustering dispatch, while a sky texture exists.
void CullReflectionCaptures(qor::gfx::CommandContext** context);
// The "ClusteredShadingConstants" block of the capture clustering and its buffer.
const CaptureClusterConstants& CaptureClusterBlock();
const qor::gfx::ConstantBuffer& CaptureClusterBuffer();
// The sky lighting's start-up values: intensity 0.5, switch on, the four default vectors.
void SetSkyLightingDefaults();

}  // namespace mirra
