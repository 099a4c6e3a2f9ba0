#include "renderer/reflection/image_based_lighting.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/render_state.h"
#include "graphics_device/texture_image.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/math_operations.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/archive/byte_order.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

constexpr float kDefaultSkyVectors[4][3] = {{0.6193417f, 0.85770935f, 1.0717421f},
                                            {-0.22985324f, -0.2712783f, -0.22656232f},
                                            {0.007193812f, 0.008486978f, 0.0050205505f},
                                            {-0.035538167f, -0.04999353f, -0.059109535f}};

qor::gfxt::RendererConstantBuffer<CaptureClusterConstants>& ClusterConstants() {
  static qor::gfxt::RendererConstantBuffer<CaptureClusterConstants> buffer("ClusteredShadingConstants");
  return buffer;
}

uint32_t CeilDiv(uint32_t a, uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

qor::memory::AllocatorBase* NodeAllocator() {
  qor::memory::AllocatorBase* a = GetImageBasedLighting().allocator;
  return a != nullptr ? a : qor::memory::GlobalAllocator();
}

void DeleteNode(ReflectionCaptureNode* node) {
  node->~ReflectionCaptureNode();
  NodeAllocator()->Free(node);
}

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool AllPositive(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!(v[i] > 0.0f) || !std::isfinite(v[i])) return false;
  return true;
}

void ReadFloats(const uint8_t* bytes, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t word = qor::util::LoadU32(bytes + 4 * i);
    std::memcpy(out + i, &word, 4);
  }
}

void LinkReflectionCapture(ReflectionCaptureNode* node) {
  ImageBasedLighting& s = GetImageBasedLighting();
  node->set_previous(s.tail);
  node->set_next(nullptr);
  if (s.tail != nullptr) s.tail->set_next(node);
  else s.head = node;
  s.tail = node;
  ++s.registered_captures;
  if (s.manager != nullptr) s.manager->AddCapture(&node->capture);
}

void UnlinkReflectionCapture(ReflectionCaptureNode* node) {
  ImageBasedLighting& s = GetImageBasedLighting();
  if (s.manager != nullptr) s.manager->RemoveCapture(&node->capture);
  if (node->previous() != nullptr) node->previous()->set_next(node->next());
  else if (s.head == node) s.head = node->next();
  if (node->next() != nullptr) node->next()->set_previous(node->previous());
  else if (s.tail == node) s.tail = node->previous();
  DeleteNode(node);
  if (s.registered_captures != 0) --s.registered_captures;
}

struct NodeCommand {
  ReflectionCaptureNode* node;
};

void FillClusterConstants(const ImageBasedLighting& s, uint32_t width, uint32_t height) {
  RendererState& r = Renderer();
  const qor::gfxt::ViewParameters& p = r.view.constants.data();
  CaptureClusterConstants& k = ClusterConstants().data();
  k.tiles[0] = s.tiles[0];
  k.tiles[1] = s.tiles[1];
  k.slices = kCaptureClusterSlices;
  k.captures = s.registered_captures;
  k.inverse_projection[0] = p.projection[0][0] != 0.0f ? 1.0f / p.projection[0][0] : 0.0f;
  k.inverse_projection[1] = p.projection[1][1] != 0.0f ? 1.0f / p.projection[1][1] : 0.0f;
  k.near_z = r.frame_camera != nullptr ? r.frame_camera->near_z : r.render_camera.near_z;
  k.far_z = kCaptureClusterFar;
  std::memcpy(k.view, p.view, sizeof k.view);
  k.tile_uv[0] = static_cast<float>(s.tile_size[0]) / static_cast<float>(width);
  k.tile_uv[1] = static_cast<float>(s.tile_size[1]) / static_cast<float>(height);
  k.tile_ndc[0] = 2.0f * k.tile_uv[0];
  k.tile_ndc[1] = 2.0f * k.tile_uv[1];
}

}  // namespace

ImageBasedLighting& GetImageBasedLighting() {
  static ImageBasedLighting state;
  return state;
}

const CaptureClusterConstants& CaptureClusterBlock() { return ClusterConstants().data(); }
const gfx::ConstantBuffer& CaptureClusterBuffer() { return ClusterConstants().buffer(); }

void SetSkyLightingDefaults() {
  SkyLighting& sky = SkyLightingState();
  sky.intensity = 0.5f;
  sky.present = 1;
  std::memcpy(sky.vectors, kDefaultSkyVectors, sizeof sky.vectors);
}

bool LoadReflectionCapture(ReflectionCapture& capture, const void* image, uint64_t size, const float chunk[12]) {
  if (image == nullptr || size <= kCaptureFileHeader || chunk == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  float placement[12], influence[3], blend[3];
  ReadFloats(bytes + 4, placement, 12);
  ReadFloats(bytes + 52, influence, 3);
  ReadFloats(bytes + 64, blend, 3);
  if (!AllFinite(placement, 12) || !AllPositive(influence, 3) || !AllPositive(blend, 3)) return false;
  const uint8_t* cube = bytes + kCaptureFileHeader;
  const uint64_t cube_size = size - kCaptureFileHeader;
  gfx::QtexHeader header;
  if (gfx::ReadQtexHeader(cube, cube_size, &header) != 0) return false;
  try {
    gfx::CreateTextureFromImage(capture.cube, cube, cube_size, 0);
  } catch (int32_t) {
    capture.cube.Release();
    return false;
  }
  const gfx::Texture& t = capture.cube;
  if (t.cube == 0 || t.depth != 6 || t.width != kCaptureFaceSize || t.height != kCaptureFaceSize ||
      t.mip_count != kCaptureMips || t.format != kCaptureFormat) {
    capture.cube.Release();
    return false;
  }
  MultiplyAffine34(capture.placement, placement, chunk);
  std::memcpy(capture.influence, influence, sizeof influence);
  std::memcpy(capture.blend, blend, sizeof blend);
  capture.loaded = 1;
  return true;
}

ReflectionCaptureNode* AddReflectionCapture(const void* image, uint64_t size, const float chunk[12]) {
  void* memory = NodeAllocator()->Allocate(sizeof(ReflectionCaptureNode), alignof(ReflectionCaptureNode));
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, sizeof(ReflectionCaptureNode));
  auto* node = ::new (memory) ReflectionCaptureNode();
  if (!LoadReflectionCapture(node->capture, image, size, chunk)) {
    DeleteNode(node);
    return nullptr;
  }
  PostRenderCommand(NodeCommand{node}, [](NodeCommand& c) { LinkReflectionCapture(c.node); });
  return node;
}

void RemoveReflectionCapture(ReflectionCaptureNode* node) {
  if (node == nullptr) return;
  PostRenderCommand(NodeCommand{node}, [](NodeCommand& c) { UnlinkReflectionCapture(c.node); });
}

const gfx::BlendStateSlot* NoColourBlendState() { return &GetImageBasedLighting().no_colour; }

void InitIBL(qor::memory::AllocatorBase* allocator) {
  ImageBasedLighting& s = GetImageBasedLighting();
  SetSkyLightingDefaults();
  s.registered_captures = 0;
  s.head = s.tail = nullptr;
  s.allocator = allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
  delete s.manager;
  s.manager = new ReflectionEnvMapManager(s.allocator);
  s.cluster_program = qor::gfxt::FindComputeShader(kCaptureClusterProgram);
  s.lookup_program = FindGraphicsProgram(kIBLLookupProgram);
  if (!s.no_colour.get()) {
    gfx::BlendTarget targets[8];
    targets[0] = {0, 0};
    for (int i = 1; i < 8; ++i) targets[i] = {0, 0xF};
    gfx::CreateBlendState(&s.no_colour, targets);
  }
  s.created = true;
}

void ShutdownIBL() {
  ImageBasedLighting& s = GetImageBasedLighting();
  s.lookup.Release();
  SkyLightingState().texture.Release();
  delete s.manager;
  s.manager = nullptr;
  for (ReflectionCaptureNode* n = s.head; n != nullptr;) {
    ReflectionCaptureNode* next = n->next();
    DeleteNode(n);
    n = next;
  }
  s.head = s.tail = nullptr;
  s.registered_captures = 0;
  s.cluster_counts.Release();
  s.cluster_entries.Release();
  gfx::ReleaseAndClear(&s.no_colour);
  ClusterConstants().Release();
  s.cluster_program = nullptr;
  s.lookup_program = nullptr;
  s.created = false;
}

void ResizeReflectionClusters(uint32_t width, uint32_t height, uint32_t tile_width, uint32_t tile_height) {
  ImageBasedLighting& s = GetImageBasedLighting();
  s.tile_size[0] = tile_width;
  s.tile_size[1] = tile_height;
  s.tiles[0] = CeilDiv(width, tile_width);
  s.tiles[1] = CeilDiv(height, tile_height);
  s.cluster_counts.Release();
  s.cluster_entries.Release();
  const uint64_t clusters = uint64_t{s.tiles[0]} * s.tiles[1] * kCaptureClusterSlices;
  if (clusters == 0 || clusters * kCaptureEntriesPerCluster > 0xFFFFFFFFu) return;
  const auto n = static_cast<uint32_t>(clusters);
  s.cluster_counts.Create(49, n, gfx::kBufferDefault, 1, nullptr);
  s.cluster_entries.Create(30, n * kCaptureEntriesPerCluster, gfx::kBufferDefault, 1, nullptr);
}

void RenderIBLLookupTexture(gfx::CommandContext** context) {
  ImageBasedLighting& s = GetImageBasedLighting();
  if (context == nullptr || *context == nullptr || s.lookup.resource != nullptr) return;
  s.lookup.Create(23, kIBLLookupSize, kIBLLookupSize, 1, 1, 1, 1);
  gfx::CommandContext& c = **context;
  BindTarget(c, s.lookup);
  SetViewportAndScissor(c, kIBLLookupSize, kIBLLookupSize);
  DrawFullScreenTriangle(c, s.lookup_program, {gfx::BlendOpaque(), gfx::DepthOff(), gfx::RasterCullBack(), 0});
  UnbindTargets(c);
}

void CullReflectionCaptures(gfx::CommandContext** context) {
  ImageBasedLighting& s = GetImageBasedLighting();
  if (context == nullptr || *context == nullptr || s.manager == nullptr) return;
  if (SkyLightingState().texture.resource == nullptr) return;
  s.manager->Update(context);
  const qor::gfxt::ViewParameters& p = Renderer().view.constants.data();
  const auto scaled = [](float v) { return v < 1.0f ? 1u : static_cast<uint32_t>(v + 0.5f); };
  const uint32_t width = scaled(p.scaled_size[0]), height = scaled(p.scaled_size[1]);
  FillClusterConstants(s, width, height);
  ClusterConstants().Upload(context);
  if (s.cluster_program == nullptr || s.cluster_counts.resource == nullptr) return;
  gfx::CommandContext& c = **context;
  c.SetComputeShader(*s.cluster_program);
  c.SetCSUnorderedAccessViews(0, s.cluster_counts, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(1, s.cluster_entries, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, s.manager->parameters_buffer);
  c.SetCSConstantBuffers(0, ClusterConstants().buffer());
  c.Dispatch(CeilDiv(width, s.tile_size[0]), CeilDiv(height, s.tile_size[1]), kCaptureClusterSlices / 16);
  c.UnbindCSUnorderedAccess(0, 2);
  c.UnbindCSResources(0, 1);
}

}  // namespace mirra
