#include "scene/meshes/cluster_instance_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "host/os/testing.h"
#include "mesh_test_support.h"
#include "scene/display/camera_view.h"

namespace qor::gfxt {
namespace {

using namespace mesh_test;
using Component = ClusterInstanceStaticMeshComponent;

std::array<float, 12> Translation(float x, float y, float z, float scale = 1.0f) {
  return {scale, 0, 0, x, 0, scale, 0, y, 0, 0, scale, z};
}

CameraView LookDownZ(float far_z = 200.0f) {
  CameraView v;
  v.projection_kind = CameraView::kPerspective;
  v.projection_params[0] = 1.0f;
  v.aspect = 1.5f;
  v.near_z = 0.5f;
  v.far_z = far_z;
  v.view_kind = CameraView::kLookAt;
  v.target[2] = -1.0f;
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

class ClusterInstanceTest : public MeshTest {
 protected:
  // A component whose LOD 0 is the fixture mesh with a unit box round the origin.
  // Two LODs: with one LOD kept beyond its distance there would be nothing to cull.
  void Build(Component& c, uint32_t shader_set, bool cull_beyond_last = false, uint32_t lods = 2) {
    formats::MeshImageDesc d = FixtureMesh();
    for (auto& m : d.materials) m.shader_set = shader_set;
    const float box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    std::memcpy(d.box, box, sizeof box);
    image_ = formats::BuildMeshImage(d);
    const float distances[2] = {30.0f, 60.0f};
    c.Setup(4, lods, distances, 2, cull_beyond_last, 9, memory::GlobalAllocator());
    c.SetLod(0, MakeMeshResource(image_.data(), image_.size(), true, memory::GlobalAllocator()));
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    c.UpdateWorldBounds();
  }
  std::vector<uint8_t> image_;
};

TEST_F(ClusterInstanceTest, AddInstancesGrowsEveryBufferToExactlyTheNewTotal) {
  Component c;
  Build(c, kMeshSet);
  EXPECT_EQ(c.instance_capacity(), 4u);
  const std::vector<std::array<float, 12>> first = {Translation(1, 2, 3, 2.0f), Translation(0, 0, 0),
                                                    Translation(5, 0, 0, 4.0f)};
  ASSERT_TRUE(c.AddInstances(first[0].data(), 3));
  EXPECT_EQ(c.instance_capacity(), 4u);
  ASSERT_TRUE(c.AddInstances(first[0].data(), 3));
  EXPECT_EQ(c.instance_capacity(), 6u);
  EXPECT_EQ(c.instances_written(), 6u);
  EXPECT_EQ(c.GetInstanceBuffer()->element_count, 6u);
  EXPECT_EQ(c.GetVisibleInstanceBuffer()->element_count, 6u);
  EXPECT_EQ(c.GetInstanceWorkBuffer()->element_count, 12u);  // doubled after Init
  EXPECT_EQ(c.cpu_instances()[0].world[3], 1.0f);
  EXPECT_EQ(c.cpu_instances()[0].inverse_scale[1], 0.5f);
  EXPECT_EQ(c.cpu_instances()[5].inverse_scale[2], 0.25f);
  // Every draw item carries the new binding.
  ASSERT_EQ(c.lod_data(0).items.size(), 3u);
  EXPECT_EQ(c.lod_data(0).items[0].instance_count, 6u);
  EXPECT_EQ(c.lod_data(0).items[0].instance_buffer, c.GetInstanceBuffer());
  ASSERT_NE(c.GetIndirectArgs(0, 2), nullptr);
  EXPECT_EQ(c.GetIndirectArgs(0, 3), nullptr);
  EXPECT_EQ(c.GetTotalItemCount(), 6u);
  gfx::CommandContext* context = main_;
  c.UpdateConstants(&context);
  FlushMain();
  const std::vector<uint8_t> gpu = host::gpu::testing::ReadSubresource(c.GetInstanceBuffer()->resource, 0);
  ASSERT_EQ(gpu.size(), 6u * 64);
  EXPECT_EQ(std::memcmp(gpu.data(), c.cpu_instances(), gpu.size()), 0);
}

TEST_F(ClusterInstanceTest, TenThousandClustersCullLikeABruteForceSphereTest) {
  Component c;
  Build(c, kMeshSet);
  std::mt19937 random(99);
  std::uniform_real_distribution<float> pos(-150.0f, 150.0f), size(0.1f, 4.0f);
  std::vector<InstanceClusterRecord> records(10000);
  for (uint32_t i = 0; i < records.size(); ++i) {
    const float x = pos(random), y = pos(random), z = pos(random) - 100.0f, s = size(random);
    records[i] = {0, 1 + i % 3, {x - s, y - s, z - s, x + s, y + s, z + s}};
  }
  const std::vector<std::array<float, 12>> m(records.size(), Translation(0, 0, 0));
  ASSERT_TRUE(c.AddInstances(m[0].data(), static_cast<uint32_t>(m.size())));
  for (uint32_t i = 0; i < records.size(); ++i) records[i].first = i, records[i].count = 1;
  ASSERT_TRUE(c.BuildClusters(records.data(), static_cast<uint32_t>(records.size())));
  const CameraView view = LookDownZ();
  const float no_size[2] = {0, 0};
  c.CullClusters(view, true, no_size, 0);
  // Brute force: the sphere of every cluster (grown by the mesh's) against all six planes;
  // the accepted ones appear in cluster order with prefix sums of one instance each.
  const InstanceClusterData* d = c.ClusterData(0);
  uint32_t expected = 0, mismatches = 0;
  for (uint32_t i = 0; i < records.size(); ++i) {
    const float* b = records[i].box;
    float centre[3], sq = 0;
    for (int a = 0; a < 3; ++a) {
      centre[a] = (b[a] + b[3 + a]) * 0.5f;
      sq += (b[3 + a] - centre[a]) * (b[3 + a] - centre[a]);
      centre[a] += c.sphere_centre[a];
    }
    const float r = std::sqrt(sq) + c.sphere_radius;
    bool in = true;
    for (const math::Plane& p : view.planes) in = in && p.nx * centre[0] + p.ny * centre[1] + p.nz * centre[2] + p.d < r;
    if (!in) continue;
    if (expected >= c.GetVisibleClusterCount(0) || d[expected].y != i || d[expected].x != expected) ++mismatches;
    ++expected;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(c.GetVisibleClusterCount(0), expected);
  EXPECT_GT(expected, 100u);
  EXPECT_LT(expected, records.size());
  EXPECT_EQ(c.GetVisibleInstanceCount(0), expected);
}

TEST_F(ClusterInstanceTest, PrefixSumsNearFarAndPassesWithoutShadows) {
  Component c;
  Build(c, kFlatSet);  // kind 1 sets cast no shadows
  const std::vector<std::array<float, 12>> m(12, Translation(0, 0, 0));
  ASSERT_TRUE(c.AddInstances(m[0].data(), 12));
  const InstanceClusterRecord records[] = {{0, 3, {-1, -1, -11, 1, 1, -9}},
                                           {3, 5, {-1, -1, -21, 1, 1, -19}},
                                           {10, 2, {-1, -1, -501, 1, 1, -499}},  // past the far plane
                                           {8, 2, {-1, -1, -31, 1, 1, -29}}};
  ASSERT_TRUE(c.BuildClusters(records, 4));
  const CameraView view = LookDownZ();
  const float no_size[2] = {0, 0};
  c.CullClusters(view, true, no_size, 0);
  ASSERT_EQ(c.GetVisibleClusterCount(0), 3u);
  const InstanceClusterData* d = c.ClusterData(0);
  EXPECT_EQ(d[0].x, 0u);
  EXPECT_EQ(d[1].x, 3u);
  EXPECT_EQ(d[2].x, 8u);
  EXPECT_EQ(d[2].z, 2u);
  EXPECT_EQ(d[0].w, 0u);  // drawn before (first frame: nothing flagged)
  EXPECT_EQ(c.GetVisibleInstanceCount(0), 10u);
  c.CullClusters(view, false, no_size, 0);  // near and far untested: the far cluster is back
  EXPECT_EQ(c.GetVisibleClusterCount(0), 4u);
  EXPECT_EQ(c.ClusterData(0)[2].w, 1u);  // it was outside last frame
  c.CullClusters(view, true, no_size, 1);
  EXPECT_EQ(c.GetVisibleClusterCount(1), 0u);
  c.CullClusters(view, true, no_size, 5);  // no table for a sixth pass: ignored
  EXPECT_EQ(c.GetVisibleClusterCount(5), 0u);
  // A cluster past the instances is refused.
  const InstanceClusterRecord bad[] = {{10, 3, {0, 0, 0, 1, 1, 1}}};
  EXPECT_FALSE(c.BuildClusters(bad, 1));
  EXPECT_EQ(c.GetClusterCount(), 4u);

  Component shadows;
  Build(shadows, kMeshSet);
  ASSERT_TRUE(shadows.AddInstances(m[0].data(), 12));
  ASSERT_TRUE(shadows.BuildClusters(records, 4));
  shadows.CullClusters(view, true, no_size, 0);
  shadows.CullClusters(view, true, no_size, 1);
  EXPECT_EQ(shadows.GetVisibleClusterCount(1), 3u);
}

TEST_F(ClusterInstanceTest, ClustersBeyondTheLastDistanceFadeOutAfterSevenHundredMilliseconds) {
  host::os::testing::ScopedManualClock clock(1000);
  Component c;
  Build(c, kMeshSet, true, 2);  // culled beyond LOD 1's distance of 60
  c.SetLod(1, MakeMeshResource(image_.data(), image_.size(), true, memory::GlobalAllocator()));
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  ASSERT_TRUE(c.AddInstances(Translation(0, 0, 0).data(), 1));
  const InstanceClusterRecord far[] = {{0, 1, {-1, -1, -101, 1, 1, -99}}};
  ASSERT_TRUE(c.BuildClusters(far, 1));
  const CameraView view = LookDownZ();
  const float no_size[2] = {0, 0};
  struct Step {
    int64_t advance_ms;
    uint32_t pass0;
    uint32_t pass1;
  };
  // First trip beyond: drawn; within the window: culled in every pass; after it: drawn.
  const Step steps[] = {{0, 1, 0}, {100, 0, 0}, {590, 0, 0}, {20, 1, 0}, {1000, 1, 0}};
  for (const Step& s : steps) {
    host::os::testing::AdvanceClockMs(s.advance_ms);
    c.CullClusters(view, true, no_size, 0);
    c.CullClusters(view, true, no_size, 1);
    EXPECT_EQ(c.GetVisibleClusterCount(0), s.pass0) << s.advance_ms;
    EXPECT_EQ(c.GetVisibleClusterCount(1), s.pass1) << s.advance_ms;  // beyond: never in shadow passes
  }
  EXPECT_NE(c.cluster(0).flags & Component::kStamped, 0u);
}

TEST_F(ClusterInstanceTest, InstanceImagesAreValidatedBeforeUse) {
  const std::vector<std::array<float, 12>> m = {Translation(1, 0, 0), Translation(2, 0, 0, 2.0f)};
  const std::vector<formats::InstanceClusterDesc> clusters = {{0, 2, {0, 0, 0, 3, 1, 1}}};
  for (bool gpu_layout : {false, true}) {
    const std::vector<uint8_t> image = formats::BuildInstanceImage(clusters, m, gpu_layout);
    Component c;
    Build(c, kMeshSet);
    const std::vector<std::array<float, 12>> earlier(3, Translation(0, 0, 0));
    ASSERT_TRUE(c.AddInstances(earlier[0].data(), 3));
    ASSERT_TRUE(c.SetInstances(image.data(), image.size())) << gpu_layout;
    EXPECT_EQ(c.GetInstanceBuffer()->element_count, 2u);
    EXPECT_EQ(c.GetClusterCount(), 1u);
    EXPECT_EQ(c.clusters_box.max[0], 3.0f);
    FlushMain();
    if (gpu_layout) {
      const std::vector<uint8_t> gpu = host::gpu::testing::ReadSubresource(c.GetInstanceBuffer()->resource, 0);
      float inverse;
      std::memcpy(&inverse, gpu.data() + 64 + 48, 4);
      EXPECT_EQ(inverse, 0.5f);
      EXPECT_EQ(c.cpu_instances(), nullptr);  // the earlier CPU copy is gone with its instances
      ASSERT_TRUE(c.AddInstances(earlier[0].data(), 3));
      EXPECT_EQ(c.instances_written(), 3u);
    } else {
      EXPECT_EQ(c.cpu_instances()[1].world[3], 2.0f);
    }
  }
  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const std::vector<uint8_t> good = formats::BuildInstanceImage(clusters, m, false);
  const Patch patches[] = {{"cluster count past the image", 0x04, 0x08000000},
                           {"instance count past the image", 0x08, 0x01000000},
                           {"GPU layout without room for it", 0x0C, 2},
                           {"cluster range past the instances", 0x10 + 4, 3},
                           {"cluster first overflowing", 0x10, 0xFFFFFFFF}};
  for (const Patch& p : patches) {
    std::vector<uint8_t> image = good;
    std::memcpy(image.data() + p.offset, &p.value, 4);
    EXPECT_FALSE(InstanceImage(image.data(), image.size()).Valid()) << p.what;
    Component c;
    Build(c, kMeshSet);
    EXPECT_FALSE(c.SetInstances(image.data(), image.size())) << p.what;
    EXPECT_EQ(c.GetClusterCount(), 0u);
  }
  // Overlapping clusters that name more instances than there are would overflow a pass's
  // compacted visible list.
  const std::vector<uint8_t> doubled = formats::BuildInstanceImage({clusters[0], clusters[0]}, m, false);
  EXPECT_FALSE(InstanceImage(doubled.data(), doubled.size()).Valid());
  {
    Component c;
    Build(c, kMeshSet);
    EXPECT_FALSE(c.SetInstances(doubled.data(), doubled.size()));
    const InstanceClusterRecord records[2] = {{0, 3, {}}, {1, 2, {}}};
    EXPECT_FALSE(c.BuildClusters(records, 2));  // 5 of the 4 reserved instances
    EXPECT_EQ(c.GetClusterCount(), 0u);
  }
  EXPECT_FALSE(InstanceImage(good.data(), 0x0F).Valid());
  EXPECT_FALSE(InstanceImage(good.data(), good.size() - 1).Valid());

  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image = good;
    for (int e = 0; e < 3; ++e) image[random() % 0x30] = static_cast<uint8_t>(random());
    if (random() % 3 == 0) image.resize(random() % image.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size() + 1]);
    std::memcpy(exact.get(), image.data(), image.size());
    Component c;
    Build(c, kMeshSet);
    if (c.SetInstances(exact.get(), image.size())) {
      const CameraView view = LookDownZ();
      const float no_size[2] = {0, 0};
      c.CullClusters(view, true, no_size, 0);
      EXPECT_LE(c.GetVisibleInstanceCount(0), c.GetInstanceBuffer()->element_count * c.GetClusterCount());
    }
  }
}

}  // namespace
}  // namespace qor::gfxt
