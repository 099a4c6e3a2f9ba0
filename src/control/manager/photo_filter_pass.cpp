#include "control/manager/photo_filter_pass.h"

#include "control/manager/photo_mode_control.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/name_hash.h"

namespace app::game::action {

const char* const kPhotoFilterNames[kPhotoFilterCount] = {
    "ColorAdjustmentFilter", "FilterCopy",  "MonotoneFilter", "SepiaFilter",  "BlueToneFilter",
    "ReverseFilter",         "RetroFilter", "PastelFilter",   "MosaicFilter", "AnalogFilter"};
const char* const kPhotoFilterNamesHdr[kPhotoFilterCount] = {
    "ColorAdjustmentFilterHDR", "FilterCopy",     "MonotoneFilterHDR", "SepiaFilterHDR", "BlueToneFilterHDR",
    "ReverseFilterHDR",         "RetroFilterHDR", "PastelFilterHDR",   "MosaicFilter",   "AnalogFilterHDR"};

namespace {

struct PassState {
  const qor::gfx::GraphicsShader* programs[2][kPhotoFilterCount] = {};
  qor::gfx::ColorBuffer intermediate;
  qor::gfxt::RendererConstantBuffer<PhotoFilterConstants> constants{"PhotoModeFilterParam"};
};

PassState& Pass() {
  static PassState* state = new PassState;  // lives until the process ends with the device's objects
  return *state;
}

// The high dynamic range table serves frames of 16-bit float colour.
bool IsHdrFormat(uint32_t format) {
  return format == qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR16G16B16A16Float);
}

void Draw(qor::gfx::CommandContext& c, const qor::gfx::GraphicsShader* program, qor::gfx::ColorBuffer& target,
          const qor::gfx::ColorBuffer& source, const qor::gfx::ConstantBuffer& constants) {
  mirra::BindTarget(c, target);
  mirra::SetViewportAndScissor(c, target.width, target.height);
  c.SetPSSamplers(0, qor::gfx::SamplerBilinearClamp());
  c.SetPSConstantBuffers(0, constants);
  c.SetPSShaderResources(0, source);
  mirra::DrawFullScreenTriangle(c, program, mirra::OpaqueFullScreenStates());
  c.UnbindPSResources(0, 1);
  mirra::UnbindTargets(c);
}

}  // namespace

void ResolvePhotoFilters() {
  PassState& s = Pass();
  for (uint32_t i = 0; i < kPhotoFilterCount; ++i) {
    s.programs[0][i] = mirra::FindGraphicsProgram(qor::util::NameHash(kPhotoFilterNames[i]));
    s.programs[1][i] = mirra::FindGraphicsProgram(qor::util::NameHash(kPhotoFilterNamesHdr[i]));
  }
}

const qor::gfx::GraphicsShader* PhotoFilterProgram(uint32_t i, bool hdr) {
  return i < kPhotoFilterCount ? Pass().programs[hdr ? 1 : 0][i] : nullptr;
}

const qor::gfx::ColorBuffer& PhotoFilterIntermediate() { return Pass().intermediate; }
const qor::gfx::ConstantBuffer& PhotoFilterConstantBuffer() { return Pass().constants.buffer(); }

void ReleasePhotoFilterBuffer() {
  PassState& s = Pass();
  if (s.intermediate.resource != nullptr) s.intermediate.Release();
  s.constants.Release();
}

void RunPhotoFilterPass(qor::gfx::CommandContext** ctx, const qor::gfxt::ViewParameters& view,
                        qor::gfx::ColorBuffer* output) {
  (void)view;
  if (ctx == nullptr || *ctx == nullptr || output == nullptr || output->resource == nullptr) return;
  PassState& s = Pass();
  if (s.programs[0][1] == nullptr) ResolvePhotoFilters();
  qor::gfx::ColorBuffer& mid = s.intermediate;
  if (mid.resource == nullptr || mid.width != output->width || mid.height != output->height ||
      mid.format != output->format) {
    if (mid.resource != nullptr) mid.Release();
    mid.Create(output->format, output->width, output->height, 0, 1, 1, 1);
  }
  const float scale = mirra::Renderer().render_scale;
  PhotoFilterConstants& k = s.constants.data();
  k = PhotoFilter();
  k.output_width = static_cast<float>(output->width) * scale;
  k.output_height = static_cast<float>(output->height) * scale;
  k.inverse_pixel_scale = scale > 0.0f ? 1.0f / scale : 1.0f;
  s.constants.Upload(ctx);
  const bool hdr = IsHdrFormat(output->format);
  const uint32_t selection = PhotoFilter().selection;
  const uint32_t filter = selection < kPhotoFilterCount - 1 ? selection + 1 : 1;
  qor::gfx::CommandContext& c = **ctx;
  Draw(c, PhotoFilterProgram(0, hdr), mid, *output, s.constants.buffer());
  Draw(c, PhotoFilterProgram(filter, hdr), *output, mid, s.constants.buffer());
}

}  // namespace app::game::action
