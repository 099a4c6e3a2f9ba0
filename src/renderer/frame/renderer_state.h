#pragma once
// The renderer's process-wide state (one renderer per process): what the engine hands
// over (scene graph, main camera), the renderer's own cameras and view constants, the
// sizes the scene targets were made for and the bookkeeping between the frame's steps.
// The main thread writes it at the hand-over, the rendering thread reads and writes it
// inside the frame; the two never overlap.
#include <cstdint>

#include "engine/core/engine_services.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/shader_stages.h"
#include "renderer/graphics_settings_block.h"
#include "renderer/resources/scene_view.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "scene/display/camera_view.h"

namespace qor::gfxt {
class SceneGraph;
}  // namespace qor::gfxt

namespace mirra {

// The sun as the lighting passes read it; clustered shading sets its start-up values.
struct SunRecord {
  float direction[3];
  float colour[3];
  float intensity;
};

// Start-up sun: direction normalise(0, -0.8, 0.2), white, intensity 100000.
SunRecord StartupSunRecord();

struct RendererState {
  qor::gfxt::SceneGraph* scene_graph = nullptr;    // not owned; null: sync and frame do nothing
  const qor::gfxt::CameraView* main_camera = nullptr;  // the engine's main camera; not owned
  qor::gfxt::CameraView render_camera;             // copied from the main camera at the hand-over
  qor::gfxt::CameraView jittered_camera;           // the render camera with this frame's jitter
  uint8_t render_suspended = 0;
  uint8_t render_scene_enabled = 1;
  uint8_t time_hold_active = 0;   // written by the time hold
  uint8_t still_capture = 0;      // the time hold's state noted at the frame's start
  uint32_t display_width = 0, display_height = 0;
  uint32_t internal_width = 0, internal_height = 0;
  qor::gfx::ColorBuffer* output_target = nullptr;  // G-buffer target C once the targets exist
  float render_scale = 1.0f;      // fraction of the viewport rendered, from dynamic resolution
  float render_time = 0.0f;       // accumulated render seconds, from the render clock
  float frame_seconds = 0.0f;     // scaled frame delta, from the render clock
  float engine_scale = 1.0f;      // the engine's view render scale (0.1-2.0)
  float textured_sky[3] = {0.2f, 0.5f, 1.0f};
  qor::memory::AllocatorBase* allocator = nullptr;  // handed to image-based lighting
  qor::gfx::ComputeShader* still_downsample = nullptr;
  qor::gfx::ComputeShader* still_composite = nullptr;
  SunRecord sun = StartupSunRecord();
  qor::gfx::Texture outline_texture;  // the cel-line outline's stroke texture
  // The frame lighting constants, once the lighting constants step has made them.
  const qor::gfx::ConstantBuffer* frame_lighting_constants = nullptr;

  // The engine's 3D-view draw hook, called through its invoker while a 3D view draws.
  zk::RendererHooks::DrawHook draw_hook = nullptr;
  zk::RendererHooks::DrawInvoker draw_invoker = nullptr;

  // View constants: the frame camera's, the render camera's (unjittered) and one set
  // reused per shadow view.
  qor::gfxt::SceneView view;
  qor::gfxt::SceneView unjittered_view;
  qor::gfxt::SceneView shadow_view;
  qor::util::AllocatedArray<qor::gfxt::SceneView> local_shadow_views;  // grown, never shrunk

  // The camera the frame draws with: the jittered camera in temporal anti-aliasing,
  // else the render camera.
  const qor::gfxt::CameraView* frame_camera = nullptr;
  // The colour target that holds the image at the current step of the frame.
  qor::gfx::ColorBuffer* current_colour = nullptr;
  bool created = false;         // CreateRenderer made the device resources
  uint32_t frames_recorded = 0;
  uint32_t commands_replayed = 0;  // by the last hand-over  // frames that got past the frame's first step
};

RendererState& Renderer();

}  // namespace mirra
