#include "renderer/lighting/clustered_shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/gpu/testing.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/math_operations.h"
#include "renderer/shadow/local_light_shadows.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using qor::gfxt::LocalLight;

// The assignment rule, written from its statement: every cluster of the dispatched
// tiles is cleared, then a light (a view-space sphere) is in a cluster when its squared
// distance to the cluster's view-space box is strictly below its squared radius.
void AssignClusters(const gpu::KernelViews& v) {
  ClusteredShadingConstants c;
  ASSERT_GE(v.constants[0].size, sizeof c);
  std::memcpy(&c, v.constants[0].data, sizeof c);
  const auto* bounds = reinterpret_cast<const LocalLightBounds*>(v.resources[0].data);
  uint8_t* blocks = v.unordered[0].data;
  auto* words = reinterpret_cast<uint32_t*>(v.unordered[1].data);
  const uint32_t X = c.cluster_counts[0], Y = c.cluster_counts[1];
  for (uint32_t k = 0; k < 16; ++k) {
    const float d0 = ClusterSliceDepth(k, c.near_z), d1 = ClusterSliceDepth(k + 1, c.near_z);
    for (uint32_t y = 0; y < v.groups[1]; ++y) {
      for (uint32_t x = 0; x < v.groups[0]; ++x) {
        const uint64_t cluster = (uint64_t{k} * Y + y) * X + x;
        ASSERT_LT(cluster * 64 + 64, v.unordered[1].size + 1);
        blocks[cluster] = 0;
        std::fill(words + cluster * 16, words + cluster * 16 + 16, 0u);
        const float px[2] = {-1.0f + x * c.tile_ndc[0], -1.0f + (x + 1) * c.tile_ndc[0]};
        const float py[2] = {1.0f - (y + 1) * c.tile_ndc[1], 1.0f - y * c.tile_ndc[1]};
        float lo[3] = {1e30f, 1e30f, -d1}, hi[3] = {-1e30f, -1e30f, -d0};
        for (float d : {d0, d1}) {
          for (int i = 0; i < 2; ++i) {
            lo[0] = std::min(lo[0], px[i] * d * c.inverse_projection[0]);
            hi[0] = std::max(hi[0], px[i] * d * c.inverse_projection[0]);
            lo[1] = std::min(lo[1], py[i] * d * c.inverse_projection[1]);
            hi[1] = std::max(hi[1], py[i] * d * c.inverse_projection[1]);
          }
        }
        for (uint32_t i = 0; i < c.light_count; ++i) {
          const LocalLightBounds& b = bounds[i];
          float squared = 0.0f;
          for (int a = 0; a < 3; ++a) {
            const float p = c.view[a][0] * b.centre[0] + c.view[a][1] * b.centre[1] + c.view[a][2] * b.centre[2] +
                            c.view[a][3];
            const float e = p < lo[a] ? lo[a] - p : p > hi[a] ? p - hi[a] : 0.0f;
            squared += e * e;
          }
          if (!(squared < b.radius * b.radius)) continue;
          words[cluster * 16 + i / 32] |= 1u << (i % 32);
          blocks[cluster] |= static_cast<uint8_t>(1u << (i / 64));
        }
      }
    }
  }
}

class ClusteredShadingTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(128, 128);
    gpu::testing::SetComputeKernel(kClusterLightAssignId, &AssignClusters);
    RendererState& r = Renderer();
    r.frame_camera = &camera;
    qor::gfxt::SetupViewParameters(r.view, Context(), camera, 0.0f, 128.0f, 128.0f, 1.0f);
    Submit();
  }

  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    FrameFixture::ReleaseResources();
  }

  // n point lights: every one far beyond the cluster range except those moved later.
  void MakeLights(uint32_t n) {
    lights.assign(n, {});
    pointers.clear();
    const float colour[3] = {1, 1, 1};
    for (uint32_t i = 0; i < n; ++i) {
      const float far_away[3] = {0.0f, 0.0f, -500.0f};
      lights[i].InitPoint(far_away, colour, 1.0f, 1.0f);
    }
    for (LocalLight& l : lights) pointers.push_back(&l);
  }
  std::vector<gpu::CapturedCall> Assign() {
    UpdateClusteredLightList(Context(), pointers.data(), static_cast<uint32_t>(pointers.size()));
    return Submit();
  }
  static const gpu::CapturedCall* FindDispatch(const std::vector<gpu::CapturedCall>& calls) {
    for (const gpu::CapturedCall& c : calls)
      if (c.kind == gpu::CallKind::kDispatch && c.state->shader_container[2] == kClusterLightAssignId) return &c;
    return nullptr;
  }

  std::vector<LocalLight> lights;
  std::vector<const LocalLight*> pointers;
};

TEST_F(ClusteredShadingTest, GridOfTheMainTargetsAndQuadraticSlices) {
  CreateClusterGrid(1920, 1080, 64, 64);
  const ClusteredShading& s = GetClusteredShading();
  EXPECT_EQ(s.counts[0], 30u);
  EXPECT_EQ(s.counts[1], 17u);
  EXPECT_EQ(s.counts[2], 16u);
  EXPECT_EQ(s.block_mask.element_count, 8160u);
  EXPECT_EQ(s.light_mask.element_count, 65280u);
  EXPECT_FLOAT_EQ(ClusterSliceDepth(0, 0.1f), 0.1f);
  EXPECT_FLOAT_EQ(ClusterSliceDepth(1, 0.1f), 0.1f + 199.9f / 256.0f);
  EXPECT_FLOAT_EQ(ClusterSliceDepth(15, 0.1f), 0.1f + 199.9f * 225.0f / 256.0f);
  EXPECT_FLOAT_EQ(ClusterSliceDepth(16, 0.1f), 200.0f);
}

TEST_F(ClusteredShadingTest, LightHundredSetsItsBitAndBlockInTheClustersItReaches) {
  MakeLights(101);
  const float ahead[3] = {0.0f, 0.0f, -10.0f}, colour[3] = {1, 1, 1};
  lights[100].InitPoint(ahead, colour, 1.0f, 0.5f);
  const std::vector<gpu::CapturedCall> calls = Assign();
  const gpu::CapturedCall* dispatch = FindDispatch(calls);
  ASSERT_NE(dispatch, nullptr);
  EXPECT_EQ(dispatch->args[0], 2u);  // 128 / 64
  EXPECT_EQ(dispatch->args[1], 2u);
  EXPECT_EQ(dispatch->args[2], 1u);
  const ClusteredShading& s = GetClusteredShading();
  const std::vector<uint8_t> blocks = gpu::testing::ReadSubresource(s.block_mask.resource, 0);
  const std::vector<uint8_t> mask = gpu::testing::ReadSubresource(s.light_mask.resource, 0);
  const uint32_t clusters = s.counts[0] * s.counts[1] * s.counts[2];
  ASSERT_EQ(blocks.size(), clusters);
  ASSERT_EQ(mask.size(), uint64_t{clusters} * 64);
  uint32_t reached = 0;
  for (uint32_t c = 0; c < clusters; ++c) {
    uint32_t words[16];
    std::memcpy(words, mask.data() + uint64_t{c} * 64, 64);
    if (blocks[c] == 0) {
      for (uint32_t w : words) EXPECT_EQ(w, 0u) << "cluster " << c;
      continue;
    }
    ++reached;
    EXPECT_EQ(blocks[c], 0x02) << "cluster " << c;
    for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(words[w], w == 3 ? 1u << 4 : 0u) << "cluster " << c << " word " << w;
  }
  // The sphere at depth 10 touches the four central tiles of one or two slices.
  EXPECT_GE(reached, 4u);
  EXPECT_LE(reached, 8u);
}

TEST_F(ClusteredShadingTest, PackedRecordsAndConstants) {
  MakeLights(513);
  const float at[3] = {1.0f, 2.0f, -3.0f}, colour[3] = {4, 4, 4};
  lights[0].InitPoint(at, colour, 1.0f, 70000.0f);
  lights[1].InitPoint(at, colour, 1.0f, 1.0f);
  const std::vector<gpu::CapturedCall> calls = Assign();
  const ClusteredShading& s = GetClusteredShading();
  EXPECT_EQ(s.light_count, 512u);
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(s.lights.resource, 0);
  ASSERT_GE(bytes.size(), 2 * sizeof(PackedLocalLight));
  PackedLocalLight packed[2];
  std::memcpy(packed, bytes.data(), sizeof packed);
  EXPECT_EQ(packed[0].range, 0x7C00);
  EXPECT_EQ(packed[1].range, 0x3C00);
  EXPECT_EQ(packed[0].shadow_slot, kNoShadowSlot);
  EXPECT_FLOAT_EQ(packed[0].position[1], 2.0f);
  EXPECT_FLOAT_EQ(packed[0].colour[0], lights[0].radiant_colour[0]);

  const gpu::CapturedCall* dispatch = FindDispatch(calls);
  ASSERT_NE(dispatch, nullptr);
  const std::vector<uint8_t>& cb = dispatch->state->constant_bytes[2][0];
  ASSERT_EQ(cb.size(), 112u);
  ClusteredShadingConstants c;
  std::memcpy(&c, cb.data(), sizeof c);
  EXPECT_EQ(c.cluster_counts[0], 2u);
  EXPECT_EQ(c.cluster_counts[1], 2u);
  EXPECT_EQ(c.cluster_counts[2], 16u);
  EXPECT_EQ(c.light_count, 512u);
  EXPECT_FLOAT_EQ(c.inverse_projection[0], 1.0f / camera.projection.m[0][0]);
  EXPECT_FLOAT_EQ(c.inverse_projection[1], 1.0f / camera.projection.m[1][1]);
  EXPECT_FLOAT_EQ(c.near_z, camera.near_z);
  EXPECT_FLOAT_EQ(c.far_z, 200.0f);
  EXPECT_EQ(std::memcmp(c.view, Renderer().view.constants.data().view, sizeof c.view), 0);
  EXPECT_FLOAT_EQ(c.tile_uv[0], 0.5f);
  EXPECT_FLOAT_EQ(c.tile_ndc[1], 1.0f);
}

TEST_F(ClusteredShadingTest, NoLightMapsNothingAndStillClearsTheClusters) {
  MakeLights(1);
  const float ahead[3] = {0.0f, 0.0f, -10.0f}, colour[3] = {1, 1, 1};
  lights[0].InitPoint(ahead, colour, 1.0f, 2.0f);
  Assign();
  pointers.clear();
  const std::vector<gpu::CapturedCall> calls = Assign();
  ASSERT_NE(FindDispatch(calls), nullptr);
  const ClusteredShading& s = GetClusteredShading();
  for (const gpu::CapturedCall& c : calls)
    EXPECT_FALSE(c.kind == gpu::CallKind::kMap && (c.target == renderer_testing::Serial(s.lights.resource) ||
                                                   c.target == renderer_testing::Serial(s.bounds.resource)));
  const std::vector<uint8_t> blocks = gpu::testing::ReadSubresource(s.block_mask.resource, 0);
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0), static_cast<long>(blocks.size()));
}


TEST(PackLocalLightTest, RangeHalfMatchesFloatToHalfForEveryExponent) {
  // Every exponent of both signs with mantissas at the ends and inside, plus named values.
  std::vector<float> ranges = {0.0f, 1.0f, 70000.0f, 65504.0f, 65519.0f, 65536.0f, 6.1035156e-5f, 6.1e-5f, 3e-6f,
                               1e-8f, -3.5f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t sign = 0; sign < 2; ++sign) {
    for (uint32_t e = 0; e < 256; ++e) {
      for (uint32_t m : {0u, 1u, 0x1FFFu, 0x2000u, 0x155555u, 0x7FFFFFu}) {
        const uint32_t bits = sign << 31 | e << 23 | m;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        ranges.push_back(f);
      }
    }
  }
  for (float range : ranges) {
    LocalLight light;
    light.range = range;
    PackedLocalLight packed;
    PackLocalLight(light, 7, packed);
    uint16_t expected;
    FloatToHalf(&expected, range);
    uint32_t bits;
    std::memcpy(&bits, &range, sizeof bits);
    EXPECT_EQ(packed.range, expected) << std::hex << "float bits 0x" << bits;
    EXPECT_EQ(packed.shadow_slot, 7u);
  }
}

TEST_F(ClusteredShadingTest, CastersCarryTheirShadowSlotsAndOtherLightsNone) {
  CreateLocalLightShadowMaps(1);
  MakeLights(6);
  for (uint32_t i : {1u, 2u, 5u}) lights[i].flag = 1;
  Assign();
  const ClusteredShading& s = GetClusteredShading();
  const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(s.lights.resource, 0);
  ASSERT_GE(bytes.size(), 6 * sizeof(PackedLocalLight));
  std::vector<uint16_t> slots;
  for (uint32_t i = 0; i < 6; ++i) {
    PackedLocalLight packed;
    std::memcpy(&packed, bytes.data() + i * sizeof packed, sizeof packed);
    if (lights[i].flag == 0) {
      EXPECT_EQ(packed.shadow_slot, kNoShadowSlot) << "light " << i;
      continue;
    }
    EXPECT_LT(packed.shadow_slot, kLocalShadowSlots) << "light " << i;
    EXPECT_EQ(packed.shadow_slot, ShadowSlotFor(&lights[i])) << "light " << i;
    slots.push_back(packed.shadow_slot);
  }
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
}

}  // namespace
}  // namespace mirra
