#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "effect_fixture.h"
#include "effects_sound/effects/effect_manager.h"
#include "runtime/util/thread_random.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"

namespace app::system::test {
namespace {

class ParticleTraceTest : public ManagerFixture {
 protected:
  ParticleTraceTest() : ManagerFixture(64) {}
  void SetUp() override {
    ManagerFixture::SetUp();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) view_.world.m[r][c] = r == c ? 1.0f : 0.0f;
    }
    manager_->current_view = &view_;
    manager_->update_mask = 1;
  }
  void Register(const std::vector<EffectRecordBytes>& records) { RegisterRecords(records); }
  EffectInstance* Create(uint32_t id) {
    const EffectInstanceHandle h = manager_->CreateInstance(nullptr, nullptr, id, 1, 0, 0, &random_, 255, false);
    manager_->AssignConditionBits(h, 1);
    return manager_->GetInstance(h);
  }
  void Frame() {
    manager_->Update();
    manager_->Render(1);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }

  qor::gfxt::CameraView view_;
  qor::util::ThreadRandom random_;
};

// An emitter that draws from every random step: ellipsoid births, rate, lifetime, speed,
// size and spin randomness, start rotation, per-particle jitter, drag and gravity.
EffectRecordBytes Busy(uint32_t id, int32_t kind) {
  EffectRecordBytes r = Record(id, 2.0f, 0, 0);
  formats::SetEffectI32(r, kKind, kind);
  formats::SetEffectI32(r, kPrimitive, 4);
  formats::SetEffectI32(r, kShaderId, 0xDEAD);
  formats::SetEffectI32(r, kLifetime, 40);
  const uint32_t flags = effect_flags::kDrag | effect_flags::kGravity | effect_flags::kJitter |
                         effect_flags::kRandomRotationZ | effect_flags::kRandomSpinSign;
  formats::SetEffectI32(r, 4, static_cast<int32_t>(flags));
  formats::SetEffectI32(r, 60, 1);  // ellipsoid
  const float radii[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) formats::SetEffectF32(r, 64 + 4 * i, radii[i]);
  formats::SetEffectF32(r, 76, 0.25f);
  formats::SetEffectF32(r, 84, 0.5f);    // rate random
  formats::SetEffectF32(r, 124, 0.8f);   // spread
  formats::SetEffectF32(r, 128, 0.1f);   // speed
  formats::SetEffectF32(r, 132, 0.5f);   // speed random
  formats::SetEffectF32(r, 136, 0.97f);  // drag
  formats::SetEffectI32(r, 144, 0);      // jitter into positions
  formats::SetEffectF32(r, 148, 0.01f);
  formats::SetEffectF32(r, 212, 0.5f);   // gravity
  formats::SetEffectF32(r, 228, 0.5f);   // lifetime random
  const float sizes[6] = {1, 1, 2, 1, 0.5f, 0.25f};
  for (int i = 0; i < 6; ++i) formats::SetEffectF32(r, 236 + 4 * i, sizes[i]);
  formats::SetEffectF32(r, 264, 0.3f);   // size random
  formats::SetEffectF32(r, 288, 1.0f);   // start rotation z amplitude
  formats::SetEffectF32(r, 300, 0.05f);  // spin z
  formats::SetEffectF32(r, 316, 0.5f);   // spin z random
  return r;
}

uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

TEST_F(ParticleTraceTest, SeededInstanceFollowsItsRecordedTrace) {
  Register({Busy(1, 2)});
  random_.Seed(1234);
  EffectInstance* e = Create(1);
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 120; ++i) manager_->Update();
  // Every seventh particle back from the newest: ring index, age and position.
  const struct {
    int32_t index, age;
    float position[3];
  } trace[] = {
      {18, 100, {-0.507869f, 0.611374f, 2.429697f}},
      {11, 600, {-0.306360f, -0.941693f, -2.551232f}},
      {4, 1100, {-0.262801f, 0.070908f, -2.172976f}},
      {157, 1600, {1.102186f, 2.219447f, 0.172250f}},
  };
  ASSERT_GE(e->live_particles, 4);
  for (int i = 0; i < 4; ++i) {
    int32_t index = e->newest_particle - i * 7;
    if (index < 0) index += e->capacity;
    ASSERT_EQ(index, trace[i].index);
    const Particle& p = e->particles[index];
    EXPECT_EQ(p.age, trace[i].age) << i;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p.position[a], trace[i].position[a], 2e-5f) << i << " axis " << a;
  }
}

TEST_F(ParticleTraceTest, QuadAndTrailFramesWriteTheirRecordedVertexBytes) {
  Register({Busy(1, 2), Busy(2, 8), Busy(3, 6)});
  random_.Seed(99);
  EffectInstance* quad = Create(1);
  EffectInstance* trail = Create(2);
  EffectInstance* along = Create(3);
  for (int i = 0; i < 30; ++i) Frame();
  // Vertex count and FNV-1a of the written vertex bytes of each emitter.
  const struct {
    EffectInstance* instance;
    uint32_t vertices;
    uint64_t hash;
  } want[] = {{quad, 168, 0x880cb3ceff38efe0ull}, {trail, 156, 0x8b3689e4c4b6924aull},
              {along, 160, 0xe36827c143946d71ull}};
  for (const auto& w : want) {
    DynamicGeometryBuffer& g = w.instance->mesh->geometry();
    const uint32_t half = g.write_half();
    const uint32_t count = g.halves[half].vertex_count;
    ASSERT_EQ(count, w.vertices);
    const size_t stride = static_cast<size_t>(g.Element(0, half, 1) - g.Element(0, half, 0));
    EXPECT_EQ(Fnv(g.Element(0, half, 0), stride * count), w.hash) << w.vertices;
  }
}

TEST_F(ParticleTraceTest, WarmFrameLeavesTheGeneralHeapAlone) {
  Register({Busy(1, 2), Busy(2, 8)});
  for (int i = 0; i < 16; ++i) ASSERT_NE(Create(1 + i % 2), nullptr);
  for (int i = 0; i < 60; ++i) Frame();
  zk::testing::AllocationCounter counter;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace app::system::test
