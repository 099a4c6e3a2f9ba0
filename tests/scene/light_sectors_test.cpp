#include "scene/lights/light_sectors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/render_command_queue.h"
#include "formats/light_set_writer.h"
#include "runtime/math/matrix_ops.h"
#include "scene_graph_fixture.h"

namespace qor::gfxt {
namespace {

// The light system for one test, with the main camera at the origin looking down -z.
struct Lights {
  Lights() {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    InitializeLightSectors(memory::GlobalAllocator());
  }
  ~Lights() {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    ReleaseLightSectors();
  }
  static void HandOver() { mirra::RenderCommandQueue::Instance().ExecuteAll(); }
  CameraView camera = [] {
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
    return testing::LookAt(eye, target, false, 1000.0f);
  }();
};

std::vector<uint8_t> PointsAt(std::initializer_list<std::pair<float, float>> z_and_range) {
  formats::LightSetWriter w;
  for (auto [z, range] : z_and_range) w.AddPoint({{0, 0, z}, {1, 1, 1}, 4.0f, range});
  return w.Build();
}

TEST(LocalLight, SpotAnglesAreClampedAndTheSphereFollowsTheCone) {
  struct Case {
    float outer, inner;
    float want_outer, want_inner, want_scale;
  } cases[] = {
      {0.5f, 0.8f, 0.5f, 0.5f, 1000.0f},  // inner above outer: inner = outer, scale 1/0.001
      {2.0f, 0.2f, math::kPi / 2, 0.2f, 1.0f / std::cos(0.2f)},  // clamped wide cone
      {0.6f, 0.3f, 0.6f, 0.3f, 1.0f / (std::cos(0.3f) - std::cos(0.6f))},
  };
  const float pos[3] = {1, 2, 3}, colour[3] = {1, 0.5f, 0}, dir[3] = {0, 0, -1};
  for (const Case& c : cases) {
    LocalLight l;
    l.InitSpot(pos, colour, 2.0f, 10.0f, dir, c.outer, c.inner, true);
    EXPECT_EQ(l.type, LocalLight::kSpot);
    EXPECT_EQ(l.flag, 1);
    EXPECT_FLOAT_EQ(l.outer_angle, c.want_outer);
    EXPECT_FLOAT_EQ(l.inner_angle, c.want_inner);
    EXPECT_NEAR(l.cone_scale, c.want_scale, c.want_scale * 1e-4f);
    EXPECT_NEAR(l.cone_offset, -std::cos(c.want_outer) * l.cone_scale, 1e-3f);
    EXPECT_FLOAT_EQ(l.radiant_colour[0], 2.0f * 0.31830987f);
    if (c.want_outer > math::kPi / 4) {  // wide cone: sphere around the cap
      EXPECT_NEAR(l.sphere_radius, std::sin(c.want_outer) * 10.0f, 1e-4f);
      EXPECT_NEAR(l.sphere_centre[2], 3.0f - std::cos(c.want_outer) * 10.0f, 1e-4f);
    } else {
      const float half = 10.0f / (2.0f * std::cos(c.want_outer));
      EXPECT_NEAR(l.sphere_radius, half, 1e-4f);
      EXPECT_NEAR(l.sphere_centre[2], 3.0f - half, 1e-4f);
    }
  }
}

TEST(LightSectors, SectorLightsAreInWorldSpaceAndCountedFromTheirHandOver) {
  Lights lights;
  formats::LightSetWriter w;
  w.AddPoint({{0, 0, -5}, {1, 1, 1}, 4.0f, 2.0f});
  w.AddSpot({{0, 0, -10}, {1, 1, 1}, 1.0f, 8.0f, {0, 0, -1}, 0.5f, 0.2f, 1.0f});
  const auto image = w.Build();
  math::Matrix34 m = math::IdentityMatrix34();
  m.m[0][3] = 3.0f;  // moved 3 along x
  StationaryLightSector* s = AddStationaryLightSector(image.data(), image.size(), m);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->lights.size(), 2u);
  EXPECT_EQ(RegisteredLightTotal(), 0u);  // linked only at the hand-over
  Lights::HandOver();
  EXPECT_EQ(RegisteredLightTotal(), 2u);
  const LocalLight& p = s->lights[0];
  EXPECT_EQ(p.type, LocalLight::kPoint);
  EXPECT_EQ(p.stationary, 1);
  EXPECT_FLOAT_EQ(p.position[0], 3.0f);
  EXPECT_FLOAT_EQ(p.sphere_radius, 2.0f);
  EXPECT_FLOAT_EQ(p.radiant_colour[1], 4.0f * 0.07957747f);
  EXPECT_EQ(s->lights[1].type, LocalLight::kSpot);
  EXPECT_EQ(s->lights[1].flag, 1);
  EXPECT_FLOAT_EQ(s->sphere_centre[0], 3.0f);
  EXPECT_EQ(s->ready, 1);
  // A second sector; removing the first subtracts exactly its count.
  const auto more = PointsAt({{-20, 5}, {-30, 5}, {-40, 5}});
  ASSERT_NE(AddStationaryLightSector(more.data(), more.size(), math::IdentityMatrix34()), nullptr);
  Lights::HandOver();
  EXPECT_EQ(RegisteredLightTotal(), 5u);
  RemoveStationaryLightSector(s);
  Lights::HandOver();
  EXPECT_EQ(RegisteredLightTotal(), 3u);
}

TEST(LightSectors, BadImagesAreRefused) {
  Lights lights;
  auto image = PointsAt({{-5, 2}, {-6, 2}});
  const math::Matrix34 m = math::IdentityMatrix34();
  EXPECT_EQ(AddStationaryLightSector(image.data(), 12, m), nullptr);                 // no whole header
  EXPECT_EQ(AddStationaryLightSector(image.data(), image.size() - 1, m), nullptr);   // cut record
  image[0x0C] = 1;  // claims a spot record the bytes do not hold
  EXPECT_EQ(AddStationaryLightSector(image.data(), image.size(), m), nullptr);
  image[0x0C] = 0;
  image[0x0B] = 0x80;  // a point count far beyond the image
  EXPECT_EQ(AddStationaryLightSector(image.data(), image.size(), m), nullptr);
  image[0x0B] = 0;
  image[0x04] = 200;  // a total larger than its records: the array holds the records read
  StationaryLightSector* s = AddStationaryLightSector(image.data(), image.size(), m);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->lights.size(), 2u);
  Lights::HandOver();
  EXPECT_EQ(RegisteredLightTotal(), 2u);
}

TEST(LightSectors, GatheringKeepsLightsWithinReachAndInView) {
  Lights lights;
  // 250 from the eye: range 40 is out of reach (250 - 40 > 200), range 60 is in.
  const auto image = PointsAt({{-250, 40}, {-250.5f, 60}, {50, 5}});
  ASSERT_NE(AddStationaryLightSector(image.data(), image.size(), math::IdentityMatrix34()), nullptr);
  LocalLight dyn;
  const float pos[3] = {0, 0, -10}, colour[3] = {1, 1, 1};
  dyn.InitPoint(pos, colour, 1.0f, 3.0f);
  DynamicLightNode* node = AddDynamicLight(dyn);
  ASSERT_NE(node, nullptr);
  LocalLight off = dyn;
  off.enabled = 0;
  AddDynamicLight(off);
  EXPECT_EQ(GatherVisibleLights(lights.camera).count, 0u);  // nothing linked yet
  Lights::HandOver();
  const GatheredLights got = GatherVisibleLights(lights.camera);
  ASSERT_EQ(got.count, 2u);
  EXPECT_FLOAT_EQ(got.lights[0]->range, 60.0f);
  EXPECT_EQ(got.lights[1], &node->light);
  RemoveDynamicLight(node);
  Lights::HandOver();
  EXPECT_EQ(DynamicLightCount(), 1u);
  EXPECT_EQ(GatherVisibleLights(lights.camera).count, 1u);
  const DirectionalLight& sun = DefaultDirectionalLight();
  EXPECT_NEAR(std::hypot(sun.direction[0], sun.direction[1], sun.direction[2]), 1.0f, 1e-6f);
  EXPECT_EQ(sun.intensity, 100000.0f);
}

}  // namespace
}  // namespace qor::gfxt
