#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_manager.h"
#include "runtime/util/thread_random.h"

namespace app::system::test {
namespace {

enum : size_t {
  kFlags = 4,
  kWrapAxes = 44,
  kWrapHalf = 48,
  kShape = 60,
  kRadii = 64,
  kSpeed = 128,
  kDrag = 136,
  kWind = 140,
  kJitterMode = 144,
  kJitterAmp = 148,
  kVortexSpeed = 152,
  kVortexAxis = 168,
  kAttractor = 180,
  kAttractorPoint = 184,
  kHomingStart = 196,
  kHomingTarget = 200,
  kGravity = 212,
  kRestitution = 220,
  kLifetimeRandom = 228,
  kInherit = 232,
  kSizeStart = 236,
  kSizeMiddle = 244,
  kSizeEnd = 252,
  kSizeMidTime = 260,
  kColourStart = 328,
  kFlickerDepth = 380,
  kFlickerPeriod = 388,
  kLoopStart = 564,
};

class ParticleTest : public ManagerFixture {
 protected:
  ParticleTest() : ManagerFixture(64) {}
  void Register(const std::vector<EffectRecordBytes>& records) { RegisterRecords(records); }
  EffectInstance* Create(uint32_t id, qor::util::ThreadRandom* random = nullptr) {
    const EffectInstanceHandle h = manager_->CreateInstance(nullptr, nullptr, id, 1, 0, 0, random, 255, false);
    manager_->AssignConditionBits(h, 1);
    return manager_->GetInstance(h);
  }
  void Pass() {
    manager_->update_mask = 1;
    manager_->Update();
  }
  // An instance that only moves the particles the test spawns.
  EffectInstance* Quiet(uint32_t id) {
    EffectInstance* e = Create(id);
    EXPECT_NE(e, nullptr);
    if (e != nullptr) e->first_emission_pending = 0;
    return e;
  }
  // One spawned particle, already past its first visit, at rest at `at`.
  Particle& Settled(EffectInstance& e, const float at[3]) {
    e.SpawnParticles(1);
    Particle& p = e.particles[e.newest_particle];
    p.age = 0;
    std::copy(at, at + 3, p.position);
    std::fill(p.velocity, p.velocity + 3, 0.0f);
    return p;
  }

};

void SetVec(EffectRecordBytes& r, size_t offset, std::initializer_list<float> v) {
  size_t o = offset;
  for (float x : v) {
    formats::SetEffectF32(r, o, x);
    o += 4;
  }
}

TEST_F(ParticleTest, EmissionCountsFollowTheAccumulatorAndTheElapsedIntervals) {
  const struct {
    float rate, step;
    std::vector<int32_t> spawned;
  } cases[] = {
      {0.5f, 1.0f, {1, 0, 1, 1, 0, 1, 1, 0}},
      {1.0f, 2.0f, {1, 2, 2, 2}},
      {2.0f, 1.0f, {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    EffectRecordBytes r = Record(1, c.rate);
    formats::SetEffectI32(r, kLifetime, 100);
    Register({r});
    EffectInstance* e = Create(1);
    ASSERT_NE(e, nullptr);
    manager_->frame_step = c.step;
    std::vector<int32_t> got;
    for (size_t i = 0; i < c.spawned.size(); ++i) {
      const int32_t before = e->live_particles;
      Pass();
      got.push_back(e->live_particles - before);
    }
    EXPECT_EQ(got, c.spawned) << c.rate << " at " << c.step;
    RemakeManager();
  }
}

TEST_F(ParticleTest, FullRingTakesOverTheOldestSlotAndStartsItsDeathChild) {
  EffectRecordBytes parent = Record(1);
  formats::SetEffectChild(parent, 0, kChildOnParticleDeath, 2, 0);
  Register({parent, Record(2)});
  EffectInstance* e = Quiet(1);
  ASSERT_NE(e, nullptr);
  e->SpawnParticles(e->capacity);
  EXPECT_EQ(e->live_particles, e->capacity);
  EXPECT_EQ(e->newest_particle, e->capacity - 1);
  e->particles[0].position[0] = 7.0f;
  e->SpawnParticles(1);
  EXPECT_EQ(e->newest_particle, 0);
  EXPECT_EQ(e->live_particles, e->capacity);
  EXPECT_EQ(e->particles[0].age, -1);
  EffectInstance* child = manager_->GetInstance(e->children[8]);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->origin[0], 7.0f);
}

TEST_F(ParticleTest, ACatchUpBeyondTheRingFillsItOnceAndLeavesNoSurplus) {
  // Rate 1 per frame, lifetime 10: a ring of 20. A 100-frame update asks for 100.
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kLifetime, 10);
  Register({r});
  EffectInstance* e = Create(1);
  ASSERT_EQ(e->capacity, 20);
  manager_->frame_step = 100.0f;
  Pass();
  manager_->frame_step = 1.0f;
  Pass();
  EXPECT_EQ(e->live_particles, 20);
  EXPECT_LT(e->emission_accumulator, 1.0f);
  // The next frame's emission is the rate's one particle, not the surplus.
  Pass();
  int32_t newborn = 0;
  for (int32_t i = 0; i < e->capacity; ++i) newborn += e->particles[i].alive != 0 && e->particles[i].age == 100;
  EXPECT_EQ(newborn, 1);
}

TEST_F(ParticleTest, ZeroLifetimeLivesOneFrameAndExpiresWhenItsAgePassesIt) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kLifetime, 0);
  Register({r});
  EffectInstance* e = Quiet(1);
  e->SpawnParticles(1);
  Particle& p = e->particles[e->newest_particle];
  EXPECT_EQ(p.lifetime, 100);
  e->UpdateParticles();
  EXPECT_EQ(p.age, 100);
  e->UpdateParticles();
  EXPECT_EQ(e->live_particles, 1);
  e->UpdateParticles();
  EXPECT_EQ(e->live_particles, 0);
  EXPECT_EQ(p.alive, 0);
}

TEST_F(ParticleTest, FirstVisitDoesNotFollowTheEmitter) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectF32(r, kInherit, 1.0f);
  Register({r});
  EffectInstance* e = Quiet(1);
  e->SpawnParticles(1);
  Particle& p = e->particles[e->newest_particle];
  std::fill(p.velocity, p.velocity + 3, 0.0f);
  const float moved[3] = {3, 0, 0};
  e->SetOrigin(moved);
  e->UpdateParticles();
  EXPECT_EQ(p.position[0], 0.0f);
  e->UpdateParticles();
  EXPECT_EQ(p.position[0], 3.0f);
}

TEST_F(ParticleTest, WrapBoxFoldsPositionsBackIntoTheBox) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kFlags, static_cast<int32_t>(effect_flags::kWrap));
  formats::SetEffectI32(r, kWrapAxes, 1);
  SetVec(r, kWrapHalf, {10, 10, 10});
  Register({r});
  const struct {
    float x, expected;
  } cases[] = {{10.5f, -9.5f}, {-12.0f, 8.0f}, {3.0f, 3.0f}};
  EffectInstance* e = Quiet(1);
  for (const auto& c : cases) {
    const float at[3] = {c.x, 50.0f, 0};
    Particle& p = Settled(*e, at);
    e->UpdateParticles();
    EXPECT_FLOAT_EQ(p.position[0], c.expected) << c.x;
    EXPECT_FLOAT_EQ(p.position[1], 50.0f);  // y is not a wrap axis
    p.alive = 0;
    --e->live_particles;
  }
}

TEST_F(ParticleTest, GroundBounceReflectsOrStopsSlowParticles) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kFlags, static_cast<int32_t>(effect_flags::kGroundBounce));
  formats::SetEffectF32(r, kRestitution, 0.5f);
  Register({r});
  const struct {
    float vy, expected;
  } cases[] = {{-0.01f, 0.0f}, {-0.04f, 0.02f}};
  EffectInstance* e = Quiet(1);
  for (const auto& c : cases) {
    const float at[3] = {0, 0, 0};
    Particle& p = Settled(*e, at);
    p.velocity[0] = 1.0f;
    p.velocity[1] = c.vy;
    p.rotation_speed[2] = 1.0f;
    e->UpdateParticles();
    EXPECT_FLOAT_EQ(p.velocity[1], c.expected) << c.vy;
    EXPECT_FLOAT_EQ(p.velocity[0], c.expected == 0 ? 0.0f : 0.5f);
    EXPECT_FLOAT_EQ(p.rotation_speed[2], c.expected == 0 ? 0.0f : 0.5f);
    p.alive = 0;
    --e->live_particles;
  }
}

// Each force alone for one update at frame step 2, against its closed form.
TEST_F(ParticleTest, EachForceAloneMatchesItsClosedForm) {
  namespace fl = effect_flags;
  const float step = 2.0f;
  struct Case {
    const char* name;
    uint32_t flags;
    void (*setup)(EffectRecordBytes&);
    float start[3];
    float velocity[3];
    float want_position[3];
    float want_velocity[3];
  };
  const float g = 0.0027222224f * step * 3.0f;
  const float c = std::cos(0.1f * step), s = std::sin(0.1f * step);
  const Case cases[] = {
      {"drag", fl::kDrag, [](EffectRecordBytes& r) { formats::SetEffectF32(r, kDrag, 0.9f); }, {0, 0, 0}, {1, 0, 0},
       {2, 0, 0}, {0.81f, 0, 0}},
      {"wind", fl::kWind, [](EffectRecordBytes& r) { formats::SetEffectF32(r, kWind, 0.5f); }, {0, 0, 0}, {0, 0, 0},
       {0, 0, 1.0f}, {0, 0, 0}},
      {"gravity", fl::kGravity, [](EffectRecordBytes& r) { formats::SetEffectF32(r, kGravity, 3.0f); }, {0, 5, 0},
       {0, 0, 0}, {0, 5, 0}, {0, -g, 0}},
      {"vortex", fl::kVortex,
       [](EffectRecordBytes& r) {
         formats::SetEffectF32(r, kVortexSpeed, 0.1f);
         SetVec(r, kVortexAxis, {0, 2, 0});
       },
       {1, 0, 0}, {0, 0, 0}, {c, 0, -s}, {0, 0, 0}},
      {"attractor", fl::kAttractor,
       [](EffectRecordBytes& r) {
         formats::SetEffectF32(r, kAttractor, 0.5f);
         SetVec(r, kAttractorPoint, {0, 0, 4});
       },
       {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0.5f * step / 4.0f}},
      {"homing", fl::kHoming,
       [](EffectRecordBytes& r) {
         formats::SetEffectI32(r, kHomingStart, 0);
         SetVec(r, kHomingTarget, {0, 10, 0});
       },
       {0, 0, 0}, {0, 0, 0}, {0, 10.0f * (1500.0f / 3000.0f) * (1500.0f / 3000.0f), 0}, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    EffectRecordBytes r = Record(1);
    formats::SetEffectI32(r, kFlags, static_cast<int32_t>(k.flags));
    k.setup(r);
    Register({r});
    EffectInstance* e = Quiet(1);
    ASSERT_NE(e, nullptr);
    manager_->frame_step = step;
    Particle& p = Settled(*e, k.start);
    p.age = 1500;
    std::copy(k.velocity, k.velocity + 3, p.velocity);
    e->UpdateParticles();
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(p.position[a], k.want_position[a], 1e-5f) << k.name << " axis " << a;
      EXPECT_NEAR(p.velocity[a], k.want_velocity[a], 1e-6f) << k.name << " axis " << a;
    }
    RemakeManager();
  }
}

TEST_F(ParticleTest, LineAndRingLayOutOneBatch) {
  EffectRecordBytes line = Record(1, 5.0f);
  formats::SetEffectI32(line, kShape, 4);
  SetVec(line, kRadii, {2, 1, 3});
  EffectRecordBytes ring = Record(2, 4.0f);
  formats::SetEffectI32(ring, kShape, 5);
  SetVec(ring, kRadii, {2, 1, 3});
  Register({line, ring});
  EffectInstance* l = Quiet(1);
  l->SpawnParticles(5);
  const float xs[] = {-2, -1, 0, 1, 2};
  for (int b = 0; b < 5; ++b) EXPECT_FLOAT_EQ(l->particles[b].position[0], xs[b]) << b;
  EffectInstance* g = Quiet(2);
  g->SpawnParticles(4);
  const float want[4][3] = {{0, 0, 3}, {2, 0, 0}, {0, 0, -3}, {-2, 0, 0}};
  for (int b = 0; b < 4; ++b) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(g->particles[b].position[a], want[b][a], 1e-6f) << b;
  }
}

TEST_F(ParticleTest, FlickerKeepsAlphaAtWholePeriodsAndClearsItHalfWay) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectF32(r, kFlickerDepth, 1.0f);
  formats::SetEffectI32(r, kFlickerPeriod, 10);
  Register({r});
  EffectInstance* e = Quiet(1);
  const float at[3] = {0, 0, 0};
  Particle& p = Settled(*e, at);
  const struct {
    int32_t age;
    float alpha;
  } cases[] = {{0, 1.0f}, {1000, 1.0f}, {500, 0.0f}, {1500, 0.0f}, {250, 0.5f}};
  for (const auto& c : cases) {
    p.age = c.age;
    e->UpdateParticles();
    EXPECT_NEAR(p.colour[3], c.alpha, 1e-5f) << c.age;
  }
}

TEST_F(ParticleTest, LoopSegmentJumpsBackAndStartsItsLoopChildrenOnce) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kTimeline, 1);
  formats::SetEffectI32(r, kLifetime, 100);
  int16_t loop[2] = {10, 20};
  std::memcpy(&r[kLoopStart], loop, 4);
  formats::SetEffectChild(r, 0, kChildOnLoopStart, 2, 0);
  formats::SetEffectChild(r, 1, kChildOnLoopEnd, 3, 0);
  Register({r, Record(2), Record(3)});
  EffectInstance* e = Quiet(1);
  const float at[3] = {0, 0, 0};
  Particle& p = Settled(*e, at);
  p.age = 900;
  e->UpdateParticles();
  EXPECT_EQ(e->children[0], 0u);
  e->UpdateParticles();  // 1000 -> passes 1000 on the next visit
  e->UpdateParticles();
  const EffectInstanceHandle start_child = e->children[0];
  EXPECT_NE(manager_->GetInstance(start_child), nullptr);
  p.age = 2050;
  e->UpdateParticles();
  EXPECT_EQ(p.age, 1100);  // set back to 1000, then one frame older
  EXPECT_EQ(e->children[0], start_child);
  // Once the timeline stops the particle runs past its loop end: the end child starts
  // and the loop-start child's tree is reset.
  e->timeline_running = 0;
  p.age = 2050;
  e->UpdateParticles();
  EXPECT_NE(manager_->GetInstance(e->children[1]), nullptr);
  EXPECT_EQ(manager_->GetInstance(start_child)->timeline_running, 0);
}

TEST_F(ParticleTest, BirthAndDeathChildrenFollowTheirParticle) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kLifetime, 0);
  formats::SetEffectChild(r, 0, kChildOnParticleBirth, 2, 0);
  formats::SetEffectChild(r, 1, kChildOnParticleDeath, 2, 0);
  Register({r, Record(2)});
  EffectInstance* e = Quiet(1);
  e->SpawnParticles(1);
  const int32_t slot = 8 + e->newest_particle;
  const EffectInstanceHandle birth = e->children[slot];
  EXPECT_NE(manager_->GetInstance(birth), nullptr);
  for (int i = 0; i < 3; ++i) e->UpdateParticles();
  EXPECT_EQ(e->live_particles, 0);
  // The death child takes the particle's place in the child table.
  EXPECT_EQ(manager_->GetInstance(birth), nullptr);
  EXPECT_NE(manager_->GetInstance(e->children[slot]), nullptr);
}

TEST_F(ParticleTest, TracksEndAtTheirEndKeyWhenTheMiddleTimeIsTheLifetime) {
  EffectRecordBytes r = Record(1);
  SetVec(r, kSizeStart, {1, 1, 2, 2, 3, 3});
  formats::SetEffectF32(r, kSizeMidTime, 1.0f);
  Register({r});
  EffectInstance* e = Quiet(1);
  const float at[3] = {0, 0, 0};
  Particle& p = Settled(*e, at);
  p.age = p.lifetime;
  e->UpdateParticles();
  EXPECT_EQ(p.size[0], 3.0f * p.size_random);
  EXPECT_TRUE(std::isfinite(p.size[1]));
}

TEST_F(ParticleTest, BrokenRecordTimesSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kLifetime, 0x7FFFFFFF);
  formats::SetEffectF32(r, kLifetimeRandom, nan);
  formats::SetEffectF32(r, kSizeMidTime, nan);
  formats::SetEffectI32(r, kFlickerPeriod, 0x7FFFFFFF);
  formats::SetEffectF32(r, kFlickerDepth, 0.5f);
  formats::SetEffectF32(r, kFlickerPeriod + 4, 1e30f);
  SetVec(r, kColourStart, {0.5f, 0.5f, 0.5f, 1});
  Register({r});
  EffectInstance* e = Quiet(1);
  e->SpawnParticles(1);
  Particle& p = e->particles[e->newest_particle];
  EXPECT_EQ(p.lifetime, 0x7FFFFFFF);
  EXPECT_EQ(p.size_mid_time, 0);
  EXPECT_GE(p.flicker_period, 2);
  for (int i = 0; i < 3; ++i) e->UpdateParticles();
  EXPECT_EQ(e->live_particles, 1);
  EXPECT_TRUE(std::isfinite(p.colour[3]));
}

}  // namespace
}  // namespace app::system::test
