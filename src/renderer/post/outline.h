#pragma once
// The cel-line outline: a compute program scans the screen in 16 x 16-pixel groups and
// appends one 12-byte stroke segment per outlined pixel; the append count becomes the
// instance count of one indirect draw of textured quads, alpha-blended over the scene
// colour. The CPU never reads the count.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/handle_slots.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/resources/constant_buffers.h"
#include "renderer/resources/scene_view.h"
#include "renderer/resources/state_slots.h"
#include "scene/display/camera_view.h"

namespace mirra {

inline constexpr uint32_t kCelLineExtractProgram = 0xD0A03AA5;
inline constexpr uint32_t kCelLineExtractHalfWidthProgram = 0x4E250BE4;
inline constexpr uint32_t kCelLineFixupProgram = 0xE33CA14C;
inline constexpr uint32_t kCelLineDrawProgram = 0x08504267;
inline constexpr uint32_t kCelLineSegmentBytes = 12;

struct CelLineParam {
  float render_size[2];          // scaled render size of the main view
  float inverse_render_size[2];
  float view[3][4];              // the camera's world-to-view rows
  float view_row3[4];            // (0, 0, 0, 1)
  float size_ratio[2];           // render size / (1920, 1080)
  float stroke_width;
  uint32_t capacity;             // segments the buffer holds
};
static_assert(sizeof(CelLineParam) == 96);
static_assert(offsetof(CelLineParam, view) == 16 && offsetof(CelLineParam, view_row3) == 64);
static_assert(offsetof(CelLineParam, size_ratio) == 80 && offsetof(CelLineParam, stroke_width) == 88);
static_assert(offsetof(CelLineParam, capacity) == 92);

struct CelLineState {
  uint8_t enabled = 1;
  uint8_t constants_dirty = 1;
  uint8_t last_aa_mode2 = 0;
  qor::gfx::StructuredBuffer segments;   // 12-byte records with an append counter
  qor::gfx::IndirectArgsBuffer arguments;  // index count, instances, start index, base vertex, start instance
  qor::gfx::IndexBuffer quad_indices;    // 0, 1, 2, 1, 3, 2
  qor::gfxt::NullHandle<host::gpu::BlendState> blend;  // target 0 alpha over RGB, the rest replace
  qor::gfxt::RendererConstantBuffer<CelLineParam> params{"CellLineParam"};
  bool shaders_found = false;
  qor::gfx::ComputeShader* extract = nullptr;
  qor::gfx::ComputeShader* extract_half_width = nullptr;
  qor::gfx::ComputeShader* fixup = nullptr;
  const qor::gfx::GraphicsShader* draw = nullptr;
};

CelLineState& GetCelLine();

// The buffer's capacity for a W x H target: one segment per 16 pixels, at least 1.
uint32_t CelLineCapacity(uint32_t width, uint32_t height);
// The constants for a render size, the camera, the anti-aliasing-mode-2 and half-width
// flags and the capacity.
CelLineParam BuildCelLineParam(uint32_t render_width, uint32_t render_height, const qor::gfxt::CameraView& camera,
                               bool aa_mode2, bool half_width, uint32_t capacity);

// Enables the pass and makes its buffers for the internal size, the quad indices, the
// blend state and (once) finds the programs; registers its environment group.
void CreateCelLine(uint32_t width, uint32_t height);
// Makes the segment buffer again for a new size and marks the constants for rebuilding.
void ResizeCelLine(uint32_t width, uint32_t height);
void ReleaseCelLine();
// The environment's cel-line group: the pass follows its switch.
void ApplyCelLineGroup(const EnvironmentParameters& active);

struct CelLineInputs {
  qor::gfx::ColorBuffer* scene_colour = nullptr;
  const qor::gfx::GPUResource* gbuffer_a = nullptr;
  const qor::gfx::GPUResource* gbuffer_c = nullptr;
  const qor::gfx::GPUResource* linear_depth = nullptr;
  const qor::gfxt::CameraView* camera = nullptr;
  const qor::gfxt::SceneView* view = nullptr;  // the main view's parameters and render scale
  const qor::gfx::GPUResource* stroke = nullptr;  // null: the 1 x 1 white texture
  bool aa_mode2 = false;
  bool half_width = false;
};

// Extraction, count copy, fix-up and the indirect stroke draw; nothing while disabled or
// while a program or buffer is missing.
void RenderCelLine(qor::gfx::CommandContext** context, const CelLineInputs& in);
// The frame's form: over `scene_colour` with the renderer's G-buffer A and C, linear
// depth, frame camera, view parameters and anti-aliasing mode. The renderer has no
// half-width render mode, so the half-width flag is always clear.
void RenderCelLineOver(qor::gfx::CommandContext** context, qor::gfx::ColorBuffer& scene_colour);

}  // namespace mirra
