#pragma once
// Effect tests: the reference device bound as the engine's device, effect images built
// with the formats writer, and small record helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects_sound/effects/effect_file.h"
#include "engine/render_command_queue.h"
#include "formats/dds_writer.h"
#include "formats/effect_file_writer.h"
#include "formats/qtex_writer.h"
#include "graphics_device/gfx_fixture.h"
#include "graphics_device/render_state.h"
#include "host/gpu/testing.h"

namespace app::system::test {

using formats::EffectRecordBytes;

// Record field offsets the tests set.
enum : size_t {
  kRate = 80,
  kStartDelay = 88,
  kDuration = 96,
  kInterval = 104,
  kLifetime = 224,
  kKind = 324,
  kRenderKind = 508,
  kShaderId = 512,
  kTexture = 516,
  kGridColumns = 520,
  kGridRows = 524,
  kAddressU = 528,
  kPrimitive = 548,
  kModel = 552,
  kMotion = 556,
  kTimeline = 560,
};

inline std::vector<uint8_t> SolidTexture() {
  formats::QtexImageDesc q;
  formats::DdsImageDesc dds;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(dds, formats::DdsChainBytes(4, 4, 1, 1, 1, 32)));
}

// A record with rate `rate` per emission, lifetime 30 and the given duration.
inline EffectRecordBytes Record(uint32_t id, float rate = 1.0f, int32_t duration = 0, int32_t render_kind = 2) {
  EffectRecordBytes r = formats::DefaultEffectRecord(id);
  formats::SetEffectF32(r, kRate, rate);
  formats::SetEffectI32(r, kLifetime, 30);
  formats::SetEffectI32(r, kDuration, duration);
  formats::SetEffectI32(r, kRenderKind, render_kind);
  return r;
}

class EffectTest : public qor::gfx::GfxTest {
 protected:
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    qor::gfx::ReleaseRenderStates();
    GfxTest::TearDown();
  }
  static size_t LiveObjects() { return host::gpu::testing::LiveDeviceObjects().size(); }
};

}  // namespace app::system::test
