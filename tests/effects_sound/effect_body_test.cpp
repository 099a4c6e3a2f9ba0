#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_lights.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "scene/meshes/skeletal_mesh.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/render_state.h"
#include "mkdisc/disc_builder.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/lights/light_sectors.h"
#include "scene/mesh_test_support.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"

namespace app::system::test {
namespace {

class EffectBodyTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    mesh_test::LoadMeshShaderSets();
    manager_ = EffectManager::Create(nullptr);
    ASSERT_TRUE(manager_->Init(4, 16, nullptr));
  }
  void TearDown() override {
    EffectManager::Destroy();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    qor::gfxt::ReleaseShaderSets();
    qor::gfx::ReleaseInputLayouts();
    EffectTest::TearDown();
  }
  void Register(formats::EffectFileDesc d) {
    image_ = formats::BuildEffectFile(d);
    ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  }
  EffectInstance* Create(uint32_t id, qor::gfxt::SceneGraph* graph = nullptr) {
    return manager_->GetInstance(manager_->CreateInstance(graph, nullptr, id, 1, 1, 1, nullptr, 255, false));
  }
  static EffectRecordBytes Quad(uint32_t id, int32_t kind, int32_t primitive, uint32_t shader) {
    EffectRecordBytes r = Record(id, 2.5f, 0, 0);  // capacity 180
    formats::SetEffectI32(r, kKind, kind);
    formats::SetEffectI32(r, kPrimitive, primitive);
    formats::SetEffectI32(r, kShaderId, static_cast<int32_t>(shader));
    return r;
  }

  EffectManager* manager_ = nullptr;
  std::vector<uint8_t> image_;
};

TEST_F(EffectBodyTest, QuadMeshFollowsKindPrimitiveAndShaderSet) {
  const uint32_t kMissing = 0xDEAD;
  const struct {
    int32_t kind, primitive;
    uint32_t shader;
    bool body;
    uint32_t topology, vertices, mask;
  } cases[] = {
      {0, 4, kMissing, true, DynamicGeometryBuffer::kQuads, 180 * 4, 5},
      {1, 8, kMissing, true, DynamicGeometryBuffer::kQuads, 360 * 4, 5},  // two quads per particle
      {7, 3, kMissing, true, DynamicGeometryBuffer::kTriangles, 360 * 6, 5},
      {8, 5, kMissing, true, DynamicGeometryBuffer::kTriangles, 180 * 6, 5},  // trails are always triangles
      {2, 5, kMissing, false, 0, 0, 0},  // no topology for primitive mode 5
      {0, 4, mesh_test::kMeshSet, true, DynamicGeometryBuffer::kQuads, 180 * 4, 0},
  };
  formats::EffectFileDesc d;
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    d.records.push_back(Quad(i + 1, cases[i].kind, cases[i].primitive, cases[i].shader));
  }
  Register(d);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EffectInstance* e = Create(i + 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->capacity, 180) << i;
    ASSERT_EQ(e->mesh != nullptr, c.body) << i;
    if (!c.body) continue;
    DynamicGeometryBuffer& g = e->mesh->geometry();
    EXPECT_EQ(g.topology, c.topology) << i;
    EXPECT_EQ(g.max_vertices, c.vertices) << i;
    const qor::gfxt::ShaderSet* set = qor::gfxt::FindShaderSet(c.shader);
    const uint32_t mask = set != nullptr ? set->rigid[0].vertex->input_mask : c.mask;
    EXPECT_EQ(e->vertex_stream_mask, mask) << i;
    EXPECT_EQ(e->vertex_format_bit, (mask >> 3) & 1) << i;
  }
}

TEST_F(EffectBodyTest, TexturedQuadBindsTextureSamplersAndParameter) {
  EffectRecordBytes r = Quad(1, 0, 4, 0xDEAD);
  formats::SetEffectI32(r, kTexture, 0);
  formats::SetEffectI32(r, kAddressU, 1);
  formats::SetEffectI32(r, kAddressU + 4, 3);  // 3 samples as wrap
  formats::SetEffectF32(r, 412, 0.25f);
  formats::EffectFileDesc d;
  d.records = {r};
  d.textures = {SolidTexture()};
  Register(d);
  qor::gfxt::SceneGraph graph;
  EffectInstance* e = Create(1, &graph);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->texture, nullptr);
  EXPECT_EQ(e->texture->sampler, qor::gfx::LookupRenderState(1, 1, 0, 1));
  const qor::gfxt::Material& m = e->mesh->material();
  EXPECT_EQ(m.pixel.textures[0], e->texture);
  EXPECT_EQ(m.pixel.texture_mask & 1u, 1u);
  EXPECT_EQ(m.pixel.samplers[0], qor::gfx::LookupRenderState(4, 1, 0, 1));
  EXPECT_EQ(m.pixel.sampler_mask & 1u, 1u);
  EXPECT_EQ(m.constants.data.values[0], 0.25f);
  EXPECT_EQ(e->scene_node_count, 1);
  EXPECT_EQ(e->scene_node_registered[0], 0);
}

TEST_F(EffectBodyTest, ModelEmitterLoadsOneModelPerParticle) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error));
  formats::EffectFileDesc d;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == "shape/sample_model.qmdl") d.models.push_back(f.bytes);
    if (f.path == "shape/sample_model.motion") d.motions.push_back(f.bytes);
  }
  ASSERT_EQ(d.models.size(), 1u);
  EffectRecordBytes r = Record(1, 1.0f, 0, 1);  // capacity 60
  formats::SetEffectI32(r, kModel, 0);
  formats::SetEffectI32(r, kMotion, 0);
  d.records = {r};
  Register(d);
  qor::gfxt::SceneGraph graph;
  EffectInstance* e = Create(1, &graph);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->capacity, 60);
  ASSERT_NE(e->model_nodes, nullptr);
  EXPECT_EQ(e->scene_node_count, 60);
  for (int32_t i = 0; i < e->capacity; ++i) {
    EXPECT_NE(e->model_nodes[i].holder, nullptr);
    EXPECT_NE(e->model_nodes[i].flags & qor::node::TransformNode::kSkipSelf, 0);
    EXPECT_NE(e->model_nodes[i].motion_data, nullptr);
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  // A particle's model as a scene node: its rendering object is the holder's mesh, and
  // the per-frame update marks it changed.
  qor::gfxt::SkeletalMeshSceneNode* node = qor::gfxt::CreateSkeletalMeshNode(nullptr);
  node->Attach(e->model_nodes[0].holder);
  EXPECT_EQ(node->GetRenderingObject(), &e->model_nodes[0].holder->component);
  qor::gfxt::PostAddNode(&graph, node);
  node->ReleaseReference();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  e->model_nodes[0].holder->component.flags &= static_cast<uint8_t>(~0x20u);
  graph.Update();
  EXPECT_NE(e->model_nodes[0].holder->component.flags & 0x20, 0);
  graph.Clear();
}

TEST_F(EffectBodyTest, ReleasingLightsRemovesEveryParticleLight) {
  qor::gfxt::InitializeLightSectors(qor::memory::GlobalAllocator());
  formats::EffectFileDesc d;
  EffectRecordBytes r = Record(1, 1.0f, 0, 2);
  formats::SetEffectI32(r, kLifetime, 2);  // capacity 4
  d.records = {r};
  Register(d);
  EffectInstance* e = Create(1);
  ASSERT_EQ(e->capacity, 4);
  e->newest_particle = 1;
  qor::gfxt::LocalLight light;
  for (int32_t i = 0; i < 4; ++i) e->particles[i].light = qor::gfxt::AddDynamicLight(light);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(qor::gfxt::DynamicLightCount(), 4u);
  qor::gfxt::DynamicLightNode* nodes[4];
  for (int32_t i = 0; i < 4; ++i) nodes[i] = e->particles[i].light;
  e->ReleaseLights();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(e->particles[i].light, nullptr);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(qor::gfxt::DynamicLightCount(), 0u);
  // The pool hands nodes back last returned first: the removals ran newest particle
  // first, backwards through the ring (slots 1, 0, 3, 2).
  for (int32_t slot : {2, 3, 0, 1}) {
    qor::gfxt::DynamicLightNode* again = qor::gfxt::AddDynamicLight(light);
    EXPECT_EQ(again, nodes[slot]) << slot;
    qor::gfxt::RemoveDynamicLight(again);
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  qor::gfxt::ReleaseLightSectors();
}

TEST_F(EffectBodyTest, LightCommandsSetTheLightRecord) {
  qor::gfxt::DynamicLightNode node;
  const float position[3] = {1, 2, 3}, colour[3] = {1, 0.5f, 0}, down[3] = {0, -1, 0};
  PostPointLight(&node, position, colour, 2.0f, 5.0f);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(node.light.type, qor::gfxt::LocalLight::kPoint);
  EXPECT_EQ(node.light.sphere_radius, 5.0f);
  EXPECT_NEAR(node.light.radiant_colour[0], 2.0f * 0.07957747f, 1e-7f);
  const struct {
    float outer, inner;
    float expect_outer, expect_inner, scale;
  } cases[] = {
      {2.0f, 0.2f, 1.5707964f, 0.2f, 1.0f / std::cos(0.2f)},
      {0.5f, 1.0f, 0.5f, 0.5f, 1000.0f},
  };
  for (const auto& c : cases) {
    PostSpotLight(&node, position, colour, 1.0f, 4.0f, down, c.outer, c.inner, 1);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EXPECT_EQ(node.light.type, qor::gfxt::LocalLight::kSpot);
    EXPECT_EQ(node.light.flag, 1);
    EXPECT_NEAR(node.light.outer_angle, c.expect_outer, 1e-6f);
    EXPECT_NEAR(node.light.inner_angle, c.expect_inner, 1e-6f);
    EXPECT_NEAR(node.light.cone_scale, c.scale, c.scale * 1e-4f);
    EXPECT_NEAR(node.light.radiant_colour[0], 0.31830987f, 1e-6f);
  }
}

}  // namespace
}  // namespace app::system::test
