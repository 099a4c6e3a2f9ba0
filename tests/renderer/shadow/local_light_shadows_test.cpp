#include "renderer/shadow/local_light_shadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "graphics_device/graphics_device.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/parallel/local_shadow_draws.h"
#include "renderer/support/renderer_fixture.h"
#include "runtime/async/task_scheduler.h"
#include "scene/nodes/scene_graph.h"
#include "scene/scene_graph_fixture.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
namespace gpu = host::gpu;

// Spot lights at x = 10 i looking down -Z, each with a caster object 10 units in front.
class LocalShadowTest : public renderer_testing::RendererFixture {
 public:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    ResetShadowSlotMap();
    CreateLocalLightShadowMaps(1);
    Renderer().scene_graph = &graph;
    gfx::Gfx().present_count.store(0);
    Submit();
  }
  void ReleaseResources() override {
    graph.Clear();
    Renderer().scene_graph = nullptr;
    for (gfxt::SceneView& v : Renderer().local_shadow_views) v.constants.Release();
    Renderer().local_shadow_views.Release();
    ReleaseLocalLightShadows();
  }

  const gfxt::LocalLight* const* Lights(uint32_t n, bool with_casters = false) {
    while (lights.size() < n) {
      const float x = 10.0f * static_cast<float>(lights.size());
      const float pos[3] = {x, 0, 0}, colour[3] = {1, 1, 1}, dir[3] = {0, 0, -1};
      gfxt::LocalLight& l = lights.emplace_back();
      l.InitSpot(pos, colour, 1.0f, 30.0f, dir, 0.5f, 0.25f, false);
      l.flag = 1;
      l.stationary = 1;
      pointers.push_back(&l);
      if (with_casters) {
        const float at[3] = {x, 0, -10};
        auto& o = objects.emplace_back(at, 1.0f);
        for (auto& level : o.prim) {
          for (gfxt::MeshRenderingInfo& p : level) p.frame_stamp = static_cast<uint32_t>(zk::CurrentFrameCounter()) + 100;
        }
        gfxt::ResourceRef node(new gfxt::testing::TestNode(&o));
        graph.AddNode(node);
      }
    }
    graph.Update();
    return pointers.data();
  }

  float eye[3] = {0, 0, 0};
  gfxt::SceneGraph graph;
  std::deque<gfxt::LocalLight> lights;
  std::vector<const gfxt::LocalLight*> pointers;
  std::deque<gfxt::testing::TestObject> objects;
};

TEST_F(LocalShadowTest, FirstLightsTakeSlotsFromZero) {
  AssignShadowSlots(Lights(2), 2, eye);
  const LocalShadowState& s = GetLocalShadows();
  ASSERT_EQ(s.selected_count, 2u);
  EXPECT_EQ(s.selected[0]->light, pointers[0]);
  EXPECT_EQ(s.selected[0]->slot, 0u);
  EXPECT_EQ(s.selected[1]->slot, 1u);
  EXPECT_EQ(ShadowSlotFor(pointers[1]), 1u);
}

TEST_F(LocalShadowTest, SlotsAreEvictedOnlyWhenNewLightsNeedThem) {
  const gfxt::LocalLight* const* l = Lights(20);
  AssignShadowSlots(l, 2, eye);
  GetLocalShadows().map.Find(l[0])->caster_stamp = 77;
  AssignShadowSlots(l + 1, 1, eye);  // light 0 dropped: keeps its slot and map
  EXPECT_EQ(ShadowSlotFor(l[0]), 0xFFFF);
  ASSERT_NE(GetLocalShadows().map.Find(l[0]), nullptr);
  AssignShadowSlots(l, 2, eye);
  EXPECT_EQ(ShadowSlotFor(l[0]), 0u);
  EXPECT_EQ(GetLocalShadows().map.Find(l[0])->caster_stamp, 77u);
  // Sixteen others: the 15 free slots are not enough, so light 0 goes.
  AssignShadowSlots(l + 1, 16, eye);
  EXPECT_EQ(GetLocalShadows().map.Find(l[0]), nullptr);
  std::set<uint32_t> slots;
  for (uint32_t i = 1; i <= 16; ++i) slots.insert(ShadowSlotFor(l[i]));
  EXPECT_EQ(slots.size(), 16u);
  EXPECT_EQ(*slots.rbegin(), 15u);
}

TEST_F(LocalShadowTest, MoreThanSixteenCastersKeepTheNearest) {
  const gfxt::LocalLight* const* l = Lights(20);
  const float far_eye[3] = {200, 0, 0};  // lights 4-19 are the nearest sixteen
  SelectShadowedLocalLights(l, 20, far_eye);
  const LocalShadowState& s = GetLocalShadows();
  ASSERT_EQ(s.selected_count, 16u);
  EXPECT_EQ(s.selected[0]->light, l[19]);
  EXPECT_EQ(s.selected[15]->light, l[4]);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ShadowSlotFor(l[i]), 0xFFFF);
}

TEST_F(LocalShadowTest, LightCameraUpVectorAndFieldOfView) {
  struct Case {
    float direction[3];
    float outer;
    float up[3];
    float fov;
  };
  const float half_pi = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {{0, -1, 0}, 0.5f, {1, 0, 0}, 1.0f},
      {{0, -1.00005f, 0.00005f}, 0.5f, {1, 0, 0}, 1.0f},
      {{0, 0, -1}, half_pi, {0, 1, 0}, 3.1241393f},
      {{0, -0.9f, 0.1f}, 0.25f, {0, 1, 0}, 0.5f},
  };
  for (const Case& k : cases) {
    gfxt::LocalLight light;
    const float pos[3] = {1, 2, 3}, colour[3] = {1, 1, 1};
    light.InitSpot(pos, colour, 1.0f, 40.0f, k.direction, k.outer, 0.0f, false);
    for (int a = 0; a < 3; ++a) light.direction[a] = k.direction[a];
    light.outer_angle = k.outer;
    gfxt::CameraView camera;
    BuildLightCamera(light, camera);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(camera.up[a], k.up[a]) << k.direction[1];
    EXPECT_FLOAT_EQ(camera.projection_params[0], k.fov);
    EXPECT_EQ(camera.far_z, 40.0f);
    EXPECT_EQ(camera.near_z, 0.1f);
  }
}

TEST_F(LocalShadowTest, StationaryLightRedrawsOnlyWhenItsCastersChange) {
  const gfxt::LocalLight* const* l = Lights(1, true);
  SelectShadowedLocalLights(l, 1, eye);
  graph.CollectShadowCasters({reinterpret_cast<const float(*)[4]>(lights[0].sphere_centre), 1});
  gfxt::CameraView camera;
  gfxt::DrawPacketArray casters;
  EXPECT_TRUE(PrepareLocalLightShadow(0, Context(), camera, casters));
  EXPECT_EQ(casters.count(), 1u);
  EXPECT_EQ(GetLocalShadows().matrices_dirty.load(), 1);
  UploadLocalLightShadowMatrices(Context());
  EXPECT_EQ(GetLocalShadows().matrices_dirty.load(), 0);
  EXPECT_FALSE(PrepareLocalLightShadow(0, Context(), camera, casters));
  objects[0].prim[0][0].frame_stamp = static_cast<uint32_t>(zk::CurrentFrameCounter());  // moved this frame
  EXPECT_TRUE(PrepareLocalLightShadow(0, Context(), camera, casters));
  const std::vector<gpu::CapturedCall> calls = Submit();
  size_t clears = 0;
  for (const gpu::CapturedCall& c : calls) clears += c.kind == gpu::CallKind::kClearDepthStencil ? 1 : 0;
  EXPECT_EQ(clears, 2u);
  const std::vector<uint8_t> matrices = gpu::testing::ReadSubresource(GetLocalShadows().matrices.resource, 0);
  ASSERT_EQ(matrices.size(), 16u * 64u);
  EXPECT_EQ(std::memcmp(matrices.data(), camera.view_projection.m, 64), 0);
}

TEST_F(LocalShadowTest, AStationaryLightWithoutCastersClearsItsSliceOnceAndKeepsIt) {
  // Its slot may hold another light's old map: the first due frame must clear it, even
  // though an empty caster set has nothing to draw.
  SelectShadowedLocalLights(Lights(1), 1, eye);
  graph.CollectShadowCasters({reinterpret_cast<const float(*)[4]>(lights[0].sphere_centre), 1});
  gfxt::CameraView camera;
  gfxt::DrawPacketArray casters;
  const auto clears = [this] {
    size_t n = 0;
    for (const gpu::CapturedCall& c : Submit()) n += c.kind == gpu::CallKind::kClearDepthStencil ? 1 : 0;
    return n;
  };
  EXPECT_FALSE(PrepareLocalLightShadow(0, Context(), camera, casters)) << "no caster to draw";
  const ShadowSlotRecord& r = *GetLocalShadows().selected[0];
  EXPECT_EQ(r.refreshed, 1);
  EXPECT_NE(r.caster_stamp, 0u);
  EXPECT_NE(r.caster_stamp, kStampCleared);
  EXPECT_EQ(GetLocalShadows().matrices_dirty.load(), 1);
  EXPECT_EQ(clears(), 1u);
  EXPECT_FALSE(PrepareLocalLightShadow(0, Context(), camera, casters));
  EXPECT_EQ(clears(), 0u) << "the cleared map is current";
}

TEST_F(LocalShadowTest, FarSlotsRedrawOnTheirQuarterOfFrames) {
  AssignShadowSlots(Lights(6, true), 6, eye);
  LocalShadowState& s = GetLocalShadows();
  ASSERT_EQ(s.selected[5]->light, pointers[5]);
  s.selected[5]->slot = 6;
  lights[5].stationary = 0;
  graph.CollectShadowCasters({reinterpret_cast<const float(*)[4]>(lights[5].sphere_centre), 1});
  gfxt::CameraView camera;
  gfxt::DrawPacketArray casters;
  std::vector<int> redrawn;
  for (uint32_t frame = 0; frame < 8; ++frame) {
    gfx::Gfx().present_count.store(frame);
    PrepareLocalLightShadow(5, Context(), camera, casters);
    if (s.selected[5]->refreshed != 0) redrawn.push_back(static_cast<int>(frame));
    s.selected[5]->refreshed = 0;
  }
  // Frame 0 clears the never-drawn map; frames 2 and 6 are its turns.
  EXPECT_EQ(redrawn, (std::vector<int>{0, 2, 6}));
  Submit();
}

TEST_F(LocalShadowTest, LightChurnKeepsEveryLookUpWithinTheCapacity) {
  const gfxt::LocalLight* const* l = Lights(64);
  std::mt19937 random(7);
  LocalShadowState& s = GetLocalShadows();
  std::vector<const gfxt::LocalLight*> pick;
  for (int frame = 0; frame < 10000; ++frame) {
    pick.assign(l, l + 64);
    std::shuffle(pick.begin(), pick.end(), random);
    const uint32_t n = random() % 17;
    AssignShadowSlots(pick.data(), n, eye);
    ASSERT_EQ(s.selected_count, n);
    ASSERT_LE(s.map.longest_probe(), s.map.capacity());
    ASSERT_LE(s.map.capacity(), 64u);
    std::set<uint32_t> slots;
    for (uint32_t i = 0; i < n; ++i) slots.insert(s.selected[i]->slot);
    ASSERT_EQ(slots.size(), n);
    ASSERT_TRUE(n == 0 || *slots.rbegin() < kLocalShadowSlots);
  }
  const gfxt::LocalLight absent;
  EXPECT_EQ(s.map.Find(&absent), nullptr) << "an absent light's look-up ends";
}

TEST_F(LocalShadowTest, QualityZeroCreatesNoMapsAndGivesNoSlots) {
  RegisterClusteredShadingHooks();
  FillFrameLightingConstants();
  EXPECT_EQ(DeferredLightingBuffer().data().local_shadow_texel, 1.0f / 256.0f);
  CreateLocalLightShadowMaps(0);
  FillFrameLightingConstants();
  EXPECT_EQ(DeferredLightingBuffer().data().local_shadow_texel, 0.0f);
  EXPECT_EQ(GetLocalShadows().depth_array.resource, nullptr);
  AssignShadowSlots(Lights(1), 1, eye);
  EXPECT_EQ(ShadowSlotFor(pointers[0]), 0xFFFF);
  gfxt::CameraView camera;
  gfxt::DrawPacketArray casters;
  EXPECT_FALSE(PrepareLocalLightShadow(0, Context(), camera, casters));
  CreateLocalLightShadowMaps(2);
  EXPECT_EQ(GetLocalShadows().size, 512u);
  EXPECT_EQ(ShadowSlotFor(pointers[0]), 0u);
}

TEST_F(LocalShadowTest, ParticipantsFollowTheLightCount) {
  qor::async::TaskScheduler scheduler(7);
  struct Case {
    uint32_t lights, participants;
  };
  Renderer().engine_scale = 4.0f;
  for (const Case& k : {Case{1, 1}, Case{8, 6}}) {
    SCOPED_TRACE(k.lights);
    ResetShadowSlotMap();
    SelectShadowedLocalLights(Lights(k.lights, true), k.lights, eye);
    for (uint32_t p = 0; p + 1 < kMaxLocalShadowParticipants; ++p) ASSERT_NE(gfx::GetCommandContext(p), nullptr);
    const LocalShadowRun run = DrawLocalLightShadows(Context());
    EXPECT_EQ(run.participants, k.participants);
    // Participant p > 0 records into pooled context p - 1, whose list the append takes.
    for (uint32_t p = 0; p + 1 < kMaxLocalShadowParticipants; ++p) {
      EXPECT_EQ(gfx::Gfx().pool[p].list() == nullptr, p + 1 < k.participants) << "pooled context " << p;
    }
    EXPECT_EQ(Renderer().local_shadow_views.size(), k.participants);
    // Positions 0-3 are always due; the others when their slot's turn has come.
    uint32_t due = 0;
    const LocalShadowState& s = GetLocalShadows();
    for (uint32_t i = 0; i < s.selected_count; ++i) due += i < 4 || (s.selected[i]->slot & 3) == 0 ? 1 : 0;
    EXPECT_EQ(run.lights_drawn, due);
    // A drawn light's view block carries the engine's view render scale, as every view's does.
    uint32_t filled = 0;
    for (gfxt::SceneView& v : Renderer().local_shadow_views) {
      if (v.camera == nullptr) continue;
      ++filled;
      EXPECT_EQ(v.constants.data().inverse_engine_scale, 0.25f);
    }
    EXPECT_NE(filled, 0u);
    const gfxt::SceneView* views = &Renderer().local_shadow_views[0];
    DrawLocalLightShadows(Context());
    EXPECT_EQ(&Renderer().local_shadow_views[0], views) << "the view array grows only when too small";
    const std::vector<gpu::CapturedCall> calls = Submit();
    size_t clears = 0;
    for (const gpu::CapturedCall& c : calls) clears += c.kind == gpu::CallKind::kClearDepthStencil ? 1 : 0;
    EXPECT_EQ(clears, k.lights) << "every slot cleared once: drawn, or shown unshadowed";
  }
  Renderer().engine_scale = 1.0f;
}

}  // namespace
}  // namespace mirra
