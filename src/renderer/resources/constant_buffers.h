#pragma once
// The renderer's named constant buffers: the list of names and block sizes, their ids
// (the NameHash of the name, computed once at start-up), the upload every pass uses and
// the process-wide buffer form, whose exit-time destructor is safe after the device is gone.
#include <cstdint>
#include <string_view>

#include "graphics_device/command_context.h"
#include "graphics_device/device_binding.h"
#include "scene/meshes/mesh_rendering_info.h"

namespace qor::gfxt {

struct ConstantBufferName {
  std::string_view name;
  uint32_t size;  // block size in bytes, a multiple of 16
};

// Every constant buffer the renderer's passes own, in start-up order. Two entries share
// "ClusteredShadingConstants" (reflection-capture clustering and light assignment).
inline constexpr ConstantBufferName kRendererConstantBuffers[] = {
    {"DeferredLightingConstants", 512}, {"CustomPostProcessParam", 16},
    {"ViewParameters", 592},            {"ProjectVolumeData", 160},
    {"ClusteredShadingConstants", 112}, {"ClusteredShadingConstants", 112},
    {"SSRParam", 160},                  {"ComputeConstantsParam", 16},
    {"OcclusionCullingParam", 96},      {"InstanceCalcLODParam", 80},
    {"InstanceCullingParam", 240},      {"InstanceCullingIndirectParam", 128},
    {"InstanceClearDrawNumParam", 16},  {"CountInstanceNumParameters", 144},
    {"SetLodDrawOffsetParameters", 48}, {"TemporalAAParams", 160},
    {"EliminateSkyProjectionConstants", 32}, {"AtmosphericFogParam", 240},
    {"CloudParam", 176},                {"OceanParam", 368},
    {"CullingParam", 208},              {"BaseCloudNoiseConstants", 64},
    {"CloudDetailNoiseConstants", 48},  {"CloudWeatherNoiseConstants", 64},
    {"FogNoiseConstants", 32},          {"WeightedSumParam", 16},
    {"DepthComputeParam", 144},         {"VolumetricFogParam", 160},
    {"SSAOParam", 80},                  {"LSAOParameters", 208},
    {"CellLineParam", 96},              {"DOFParam", 80},
    {"MotionBlurParam", 48},            {"TiledVelocityParam", 16},
    {"ToneMapParam", 80},               {"GradingLUTParam", 16},
    {"SpecialScreenEffectParameters", 16}, {"PhotoModeFilterParam", 80},
};
inline constexpr uint32_t kRendererConstantBufferCount =
    sizeof(kRendererConstantBuffers) / sizeof(kRendererConstantBuffers[0]);

// The id of entry i of the list (0 past it), computed once when the renderer's statics
// are constructed.
uint32_t RendererConstantBufferId(uint32_t index);
// The id of a listed name, 0 for a name not in the list.
uint32_t RendererConstantBufferId(std::string_view name);
// The listed block size of a name, 0 for a name not in the list.
uint32_t RendererConstantBufferSize(std::string_view name);

// Upload as every pass does it: the first one creates the device buffer (id, size of T,
// default usage), each one updates it from the CPU copy and clears the dirty flag.
template <class T>
void UploadConstantBuffer(TConstantBuffer<T>& cb, gfx::CommandContext** context, uint32_t id) {
  static_assert(sizeof(T) % 16 == 0, "constant blocks are whole 16-byte registers");
  if (!cb.created) {
    cb.buffer.Create(id, sizeof(T), gfx::kBufferDefault);
    cb.created = 1;
  }
  gfx::UpdateResource(cb.buffer, context, &cb.data, sizeof(T));
  cb.dirty = 0;
}

// Releases the device buffer while a device is bound (through the deferred release
// ring); after the device has been shut down it only forgets the interfaces, which died
// with the device's objects or are reported as live by its shut-down.
void ReleaseConstantBuffer(gfx::ConstantBuffer& buffer);

// A process-wide typed constant buffer of one listed name: created on first upload and
// kept until its family releases it or the process ends.
template <class T>
class RendererConstantBuffer {
 public:
  explicit RendererConstantBuffer(std::string_view name) : id_(RendererConstantBufferId(name)) {}
  RendererConstantBuffer(const RendererConstantBuffer&) = delete;
  RendererConstantBuffer& operator=(const RendererConstantBuffer&) = delete;
  ~RendererConstantBuffer() { Release(); }

  void Upload(gfx::CommandContext** context) { UploadConstantBuffer(cb_, context, id_); }
  // Drops the device buffer; the next upload creates it again.
  void Release() {
    ReleaseConstantBuffer(cb_.buffer);
    cb_.created = 0;
    cb_.dirty = 1;
  }

  T& data() { return cb_.data; }
  const gfx::ConstantBuffer& buffer() const { return cb_.buffer; }
  bool created() const { return cb_.created != 0; }
  bool dirty() const { return cb_.dirty != 0; }
  uint32_t id() const { return id_; }
  TConstantBuffer<T>& typed() { return cb_; }

 private:
  TConstantBuffer<T> cb_;
  uint32_t id_;
};

}  // namespace qor::gfxt
