#include "scene/display/scene_display_services.h"

#include <cstring>

#include "engine/core/engine_proxy.h"
#include "graphics_device/render_state.h"
#include "runtime/memory/allocator.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/display/quad_writers.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace zk {

namespace {

constexpr float kVerticalFov = 0.87266463f;  // 50 degrees
// Fade quads: one double-buffered dynamic quad of positions and colours.
constexpr uint32_t kFadeTopology = 2, kFadePrimitives = 1, kFadeFormat = 5, kFadeFlags = 3;

// A copy of archive `which` in the global allocator, null when there is none.
void* CopyArchive(const ShaderArchives& archives, uint32_t which, uint64_t* size) {
  *size = archives.size[which];
  const void* source = archives.data[which];
  if (source == nullptr || *size == 0) {
    *size = 0;
    return nullptr;
  }
  void* copy = qor::memory::Allocate(*size);
  if (copy != nullptr) std::memcpy(copy, source, *size);
  return copy;
}

qor::gfxt::DynamicMesh* FadeMesh(uint32_t view, uint32_t layer) {
  EngineProxy* engine = EngineProxy::Get();
  if (engine == nullptr || view >= engine->views().size() || layer >= 2) return nullptr;
  return static_cast<qor::gfxt::DynamicMesh*>(engine->views()[view].fades[layer].mesh);
}

float* ConstantColour(qor::gfxt::DynamicMesh& mesh) {
  return mesh.material_data().values + SceneDisplayServices::kConstantColourOffset;
}

}  // namespace

void SetupViewCamera(qor::gfxt::CameraView& c, uint32_t mode, float width, float height) {
  using qor::gfxt::CameraView;
  const float eye_2d[3] = {0, 0, 0}, target_2d[3] = {0, 0, -1};
  const float eye_3d[3] = {0, 0, 5}, target_3d[3] = {0, 0, 0};
  const bool flat = mode == 2;
  if (flat) {
    c.projection_kind = CameraView::kOrthographic;
    c.projection_params[0] = 0.0f;
    c.projection_params[1] = 0.0f;
    c.projection_params[2] = width;
    c.projection_params[3] = height;
    c.near_z = -1000.0f;
    c.far_z = 1000.0f;
    c.reversed_depth = 0;
  } else {
    c.projection_kind = CameraView::kPerspective;
    c.projection_params[0] = kVerticalFov;
    c.aspect = height > 0.0f ? width / height : 1.0f;
    c.near_z = 0.1f;
    c.far_z = 10000.0f;
    c.reversed_depth = 1;
  }
  c.view_kind = CameraView::kLookAt;
  std::memcpy(c.eye, flat ? eye_2d : eye_3d, sizeof c.eye);
  std::memcpy(c.target, flat ? target_2d : target_3d, sizeof c.target);
  c.up[0] = 0.0f;
  c.up[1] = 1.0f;
  c.up[2] = 0.0f;
  c.projection_dirty = 1;
  c.view_dirty = 1;
  c.Update();
}

SceneDisplayServices::~SceneDisplayServices() { ShutdownDisplay(); }

void SceneDisplayServices::InitDisplay(const ShaderArchives& archives) {
  ShutdownDisplay();
  built_ = true;
  try {
    uint64_t size = 0;
    void* image = CopyArchive(archives, 0, &size);
    qor::gfxt::LoadBaseShaderSets(image, size);
    image = CopyArchive(archives, 1, &size);
    qor::gfxt::LoadMaterialShaderSets(image, size);
    image = CopyArchive(archives, 2, &size);
    qor::gfxt::LoadComputeShaders(image, size);
    qor::gfxt::BuildShaderSetTables();
  } catch (...) {
    ShutdownDisplay();
    throw;
  }
}

void SceneDisplayServices::ShutdownDisplay() {
  if (!built_) return;
  built_ = false;
  qor::gfxt::ReleaseShaderSets();
}

void* SceneDisplayServices::CreateSceneGraph(qor::memory::AllocatorBase* heap) {
  return qor::memory::New<qor::gfxt::SceneGraph>(heap);
}

void SceneDisplayServices::DestroySceneGraph(void* graph, qor::memory::AllocatorBase* heap) {
  qor::memory::Delete(heap, static_cast<qor::gfxt::SceneGraph*>(graph));
}

void SceneDisplayServices::CreateViewResources(uint32_t, EngineView& v) {
  auto* camera = new qor::gfxt::CameraView();
  SetupViewCamera(*camera, v.mode, v.width, v.height);
  v.own_camera = camera;
  for (FadeLayer& layer : v.fades) {
    layer = FadeLayer{};
    if (v.mode != 2) continue;
    auto* mesh = new qor::gfxt::DynamicMesh();
    // Without the set the view simply cannot fade.
    if (!mesh->Create(kFadeShaderSet, kFadeTopology, kFadePrimitives, kFadeFormat, kFadeFlags,
                      qor::memory::GlobalAllocator())) {
      delete mesh;
      continue;
    }
    float* colour = ConstantColour(*mesh);  // transparent black, marked changed
    colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
    layer.mesh = mesh;
  }
}

void SceneDisplayServices::ResizeViewResources(uint32_t, EngineView& v) {
  if (v.own_camera != nullptr)
    SetupViewCamera(*static_cast<qor::gfxt::CameraView*>(v.own_camera), v.mode, v.width, v.height);
}

void SceneDisplayServices::DestroyViewResources(uint32_t, EngineView& v) {
  for (FadeLayer& layer : v.fades) {
    auto* mesh = static_cast<qor::gfxt::DynamicMesh*>(layer.mesh);
    if (mesh != nullptr) mesh->Release();
    delete mesh;
    layer.mesh = nullptr;
  }
  if (v.current_camera == v.own_camera) v.current_camera = nullptr;
  delete static_cast<qor::gfxt::CameraView*>(v.own_camera);
  v.own_camera = nullptr;
}

void SceneDisplayServices::WriteFadeQuad(uint32_t view, uint32_t layer, const float colour[4]) {
  qor::gfxt::DynamicMesh* mesh = FadeMesh(view, layer);
  if (mesh == nullptr) return;
  const EngineView& v = EngineProxy::Get()->views()[view];
  DynamicGeometryBuffer& g = mesh->geometry();
  // The quad is rewritten whole each time: one quad from vertex 0 of the write half.
  g.halves[g.write_half()].vertex_count = 0;
  g.halves[g.write_half()].draw_count = 0;
  if (g.AppendVertices(4) != nullptr) {
    const float corners[4][3] = {{0, 0, 0}, {v.width, 0, 0}, {v.width, v.height, 0}, {0, v.height, 0}};
    const float white[4] = {1, 1, 1, 1};
    qor::gfxt::WriteQuadPositions(g, 0, corners, white);
  }
  std::memcpy(ConstantColour(*mesh), colour, 4 * sizeof(float));
  g.Swap();
}

void SceneDisplayServices::BindViewConstantBuffer(uint32_t view, void* context) {
  auto** c = static_cast<qor::gfx::CommandContext**>(context);
  if (c == nullptr || *c == nullptr || link_ == nullptr) return;
  if (const qor::gfx::ConstantBuffer* b = link_->ViewConstantBuffer(view)) (*c)->SetVSConstantBuffers(0, *b);
}

void SceneDisplayServices::DrawFade(uint32_t view, uint32_t layer, void* context) {
  qor::gfxt::DynamicMesh* mesh = FadeMesh(view, layer);
  auto** c = static_cast<qor::gfx::CommandContext**>(context);
  if (mesh == nullptr || c == nullptr || *c == nullptr) return;
  if (!(mesh->material_values().values[kConstantColourOffset + 3] > 0.0f)) return;
  mesh->PrepareFrame(c);
  const qor::gfx::ConstantBuffer* constants = link_ != nullptr ? link_->ViewConstantBuffer(view) : nullptr;
  mesh->DrawWithStates(c, 0, 0, constants, qor::gfx::BlendAlpha(), qor::gfx::DepthOff(), qor::gfx::RasterCullNone());
}

}  // namespace zk
