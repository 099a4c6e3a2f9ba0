#pragma once
// The sun's cascaded shadow map: one depth texture array with a slice per cascade, the
// orthographic light camera fitted around the main camera's view up to the shadow
// distance, one texture-space rectangle per cascade (snapped to whole texels so the
// shadows stay put while the camera moves) and the camera view each cascade draws with.
// Everything but SetCascadeTarget runs on the render task thread; SetCascadeTarget only
// reads the targets and the map size, so the parallel shadow parts may call it at once.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/math/math_types.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "scene/display/camera_view.h"

namespace mirra {

inline constexpr uint32_t kMaxShadowCascades = 4;
// The lighting-constants writer slot the cascades fill.
inline constexpr uint32_t kCascadeConstantsSlot = 0;

// Maps the full light texture space into one cascade's rectangle:
// u' = u x scale.x + offset.x, v' likewise, depth' = depth x scale.z + offset.z.
struct ShadowCascadeRecord {
  float offset[3];
  float split_near;
  float scale[3];
  float split_far;
};
static_assert(sizeof(ShadowCascadeRecord) == 32);

struct ShadowCascades {
  qor::memory::AllocatorBase* allocator = nullptr;
  uint32_t quality = 0;  // 0-4
  qor::gfx::DepthStencilBuffer shadow_map;
  qor::util::AllocatedArray<qor::gfx::DepthStencilBuffer> cascade_targets;
  qor::math::Matrix44 shadow_matrix{};  // texture-space bias x light view-projection
  ShadowCascadeRecord* cascades = nullptr;
  int32_t cascade_count = 0;
  uint32_t map_width = 0, map_height = 0;
  float shadow_distance = 200.0f;
  float frame_shadow_distance = 200.0f;
  qor::gfxt::CameraView light_camera;
  qor::gfx::Texture projected_texture;
  float projected_parameters[4][4] = {};
  const qor::gfx::Texture* projected = nullptr;  // set while the projected texture exists
};

ShadowCascades& GetShadowCascades();

// The projected-texture block of a light set: a 4 x 4 matrix, then a "qtex" image.
struct ShadowProjectionRecord {
  float parameters[4][4];
  const void* image = nullptr;
  uint64_t image_size = 0;
};

// Renderer creation: identity shadow matrix, the distance and allocator kept, the maps
// made for `quality`.
void InitShadowCascades(uint32_t quality, float shadow_distance, qor::memory::AllocatorBase* allocator);
// Releases the old map, views and records; above quality 0 makes the quality's map, one
// depth view per slice and the records. Also called when the quality changes.
void CreateShadowMaps();
// Renderer release: records, map, views and the projected texture.
void ReleaseShadowMaps();

// Fits the light camera around the camera's view from its near distance to `distance`
// and sets the shadow matrix; every record becomes {offset 0, scale 1, splits 0}.
void FitLightCamera(const float light_direction[3], const qor::gfxt::CameraView& camera, float distance);
// The splits, the light camera and every cascade's record.
void FitCascades(const float light_direction[3], const qor::gfxt::CameraView& camera, float distance);
// The light camera with its projection cropped to cascade `index`.
void BuildCascadeView(qor::gfxt::CameraView& out, uint32_t index);
// Binds cascade `index`'s depth view as the only target, with a viewport and scissor of
// the full map (depth range 0-1).
void SetCascadeTarget(qor::gfx::CommandContext& context, uint32_t index);
// Releases the projected texture; with a record, keeps its parameters and creates the
// texture from its image (an invalid image leaves no texture).
void SetShadowProjectionTexture(const ShadowProjectionRecord* record);

// The frame's cascade step: the frame distance, the fit, and one view per cascade into
// `views` (room for kMaxShadowCascades). Answers the cascade count.
uint32_t PrepareShadowCascadeViews(const float light_direction[3], const qor::gfxt::CameraView& camera,
                                   qor::gfxt::CameraView* views);

// The bounding sphere of a view slice's eight corners (numbered as the cascades take
// them): centre out, radius answered, rounded up to a sixteenth.
float BoundSliceSphere(const qor::math::Vector3 corners[8], qor::math::Vector3& centre);

// Registers the light-set block sink, the lighting-constants writer and nothing else.
void RegisterShadowCascadeHooks();

}  // namespace mirra
