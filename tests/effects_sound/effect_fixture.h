#pragma once
// Effect tests: the reference device bound as the engine's device, effect images built
// with the formats writer, and small record helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects_sound/effects/effect_file.h"
#include "effects_sound/effects/effect_manager.h"
#include "engine/commands/render_command_queue.h"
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

// An effect test with the manager made over four file slots and the fixture's instance
// slots. Pending render commands run before the manager goes: they name bodies it frees.
class ManagerFixture : public EffectTest {
 protected:
  explicit ManagerFixture(uint32_t instance_slots) : instance_slots_(instance_slots) {}
  void SetUp() override {
    EffectTest::SetUp();
    MakeManager();
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EffectManager::Destroy();
    EffectTest::TearDown();
  }
  void MakeManager() {
    manager_ = EffectManager::Create(nullptr);
    ASSERT_TRUE(manager_->Init(4, instance_slots_, nullptr));
  }
  // A fresh manager, as after a restart.
  void RemakeManager() {
    EffectManager::Destroy();
    MakeManager();
  }
  void RegisterRecords(const std::vector<EffectRecordBytes>& records) {
    formats::EffectFileDesc d;
    d.records = records;
    RegisterFile(d);
  }
  void RegisterFile(const formats::EffectFileDesc& d) {
    image_ = formats::BuildEffectFile(d);
    ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  }

  EffectManager* manager_ = nullptr;
  std::vector<uint8_t> image_;

 private:
  uint32_t instance_slots_;
};

}  // namespace app::system::test
