#pragma once
// Irradiance volumes: boxes of baked light probes (three 3-D textures each) that the
// stage registers per light-probe file (".mriv"). Each frame every visible volume's box
// is drawn over the scene and adds its lighting into a light target: a box wholly in
// front of the camera in two stencil passes (the back faces tag the pixels in front of
// them, the front faces light the tagged ones), a box that reaches the camera in one.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/util/linked_list_node.h"
#include "scene/meshes/dynamic_geometry_buffer.h"

namespace mirra {

inline constexpr uint32_t kIrradianceProgram = 0x0C585518;
inline constexpr uint32_t kIrradianceStencilProgram = 0xDE93AD91;
inline constexpr uint64_t kVolumeFileHeader = 80;
inline constexpr uint32_t kVolumeStencilRef = 8;

class IrradianceVolume : public qor::util::TLinkedListNode<IrradianceVolume> {
 public:
  // Checks the image and reads it (placed by the chunk placement): a finite placement (also
  // once placed) and value, finite non-negative half extents with a finite bounding radius,
  // positive resolutions and three textures that fit the image. False, creating nothing,
  // for any other image.
  static bool Load(IrradianceVolume& volume, const void* image, uint64_t size, const float chunk[12]);

  uint32_t enabled = 1;
  qor::gfx::Texture textures[3];
  uint32_t resolution[3] = {0, 0, 0};
  float placement[12] = {};
  float half_extents[3] = {};
  float value = 0.5f;
  float centre[3] = {};
  float radius = 0.0f;
};

struct alignas(16) ProjectVolumeData {
  float resolution[3];
  float value;
  float border[3];
  float intensity;
  float unit_to_world[4][4];
  float world_to_unit[4][4];
};
static_assert(sizeof(ProjectVolumeData) == 160);
static_assert(offsetof(ProjectVolumeData, border) == 16);
static_assert(offsetof(ProjectVolumeData, unit_to_world) == 32);
static_assert(offsetof(ProjectVolumeData, world_to_unit) == 96);

struct IrradianceVolumes {
  IrradianceVolume* head = nullptr;
  IrradianceVolume* tail = nullptr;
  bool ready = false;
  const qor::gfx::GraphicsShader* program = nullptr;
  const qor::gfx::GraphicsShader* stencil_program = nullptr;
  DynamicGeometryBuffer cube;
  const qor::gfx::InputLayoutRecord* layout = nullptr;
  qor::gfx::RasterizerStateSlot cube_rasterizer;
  qor::gfx::DepthStencilStateSlot marking[2];  // [0] less, [1] greater (reversed depth)
  qor::gfx::DepthStencilStateSlot shading[2];
};

IrradianceVolumes& GetIrradianceVolumes();

// Loads on the calling thread and queues the link; null (nothing queued) for a bad image.
IrradianceVolume* AddIrradianceVolume(const void* image, uint64_t size, const float chunk[12]);
// Queues the unlink and deletion of a volume AddIrradianceVolume answered.
void RemoveIrradianceVolume(IrradianceVolume* volume);
bool HasIrradianceVolumes();

void InitIrradianceVolumes();
// Deletes every volume and the shared cube, programs and states.
void ReleaseIrradianceVolumes();
void FillProjectVolumeData(ProjectVolumeData& block, const IrradianceVolume& volume, float intensity);
void ComputeBoxDepthRange(float* min_depth, float* max_depth, const float* matrix44, float default_depth, bool clamp);
// The frame's pass into the light target; nothing (not even the clear) without volumes.
void RenderIrradianceVolumes(qor::gfx::CommandContext** context, const qor::gfx::GPUResource& linear_depth,
                             qor::gfx::ColorBuffer& light_target, float intensity);

}  // namespace mirra
