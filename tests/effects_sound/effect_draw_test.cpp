#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "formats/motion_writer.h"
#include "mkdisc/disc_builder.h"
#include "scene/models/model_node.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/lights/light_sectors.h"
#include "scene/nodes/scene_graph.h"
#include "scene/meshes/skeletal_mesh.h"

namespace app::system::test {
namespace {

enum : size_t { kFlags = 4, kSizeStart = 236, kColourStart = 328 };

// An effect file description holding the sample disc's model.
formats::EffectFileDesc WithSampleModel() {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  formats::EffectFileDesc d;
  if (!mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) return d;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == "shape/sample_model.qmdl") d.models.push_back(f.bytes);
  }
  return d;
}

class EffectDrawTest : public ManagerFixture {
 protected:
  EffectDrawTest() : ManagerFixture(16) {}
  void SetUp() override {
    ManagerFixture::SetUp();
    manager_->current_view = &view_;
  }
  // Quad emitters of the given kinds and primitive, every size key (2, 1).
  void Register(std::initializer_list<int32_t> kinds, int32_t primitive = 4, uint32_t flags = 0) {
    formats::EffectFileDesc d;
    uint32_t id = 1;
    for (int32_t kind : kinds) {
      EffectRecordBytes r = Record(id++, 1.0f, 0, 0);
      formats::SetEffectI32(r, kKind, kind);
      formats::SetEffectI32(r, kPrimitive, primitive);
      formats::SetEffectI32(r, kShaderId, 0xDEAD);
      formats::SetEffectI32(r, kFlags, static_cast<int32_t>(flags));
      for (size_t k = 0; k < 3; ++k) {
        formats::SetEffectF32(r, kSizeStart + 8 * k, 2.0f);
        formats::SetEffectF32(r, kSizeStart + 8 * k + 4, 1.0f);
      }
      d.records.push_back(r);
    }
    RegisterFile(d);
  }
  EffectInstance* Create(uint32_t id, qor::gfxt::SceneGraph* graph = nullptr) {
    EffectInstance* e = manager_->GetInstance(manager_->CreateInstance(graph, nullptr, id, 1, 0, 0, nullptr, 255, false));
    if (e != nullptr) e->first_emission_pending = 0;
    return e;
  }
  // Spawns particles at the given points, visits them once and puts them back there.
  static void Place(EffectInstance& e, std::initializer_list<std::array<float, 3>> at) {
    for (const auto& p : at) {
      e.SpawnParticles(1);
      Particle& q = e.particles[e.newest_particle];
      std::copy(p.begin(), p.end(), q.position);
    }
    e.UpdateParticles();
    for (size_t i = 0; i < at.size(); ++i) {
      Particle& q = e.particles[i];
      std::copy((at.begin() + i)->begin(), (at.begin() + i)->end(), q.position);
      std::copy(q.position, q.position + 3, q.previous_position);
    }
  }
  static uint32_t Written(EffectInstance& e) {
    DynamicGeometryBuffer& g = e.mesh->geometry();
    return g.halves[g.write_half()].vertex_count;
  }
  static const float* Position(EffectInstance& e, uint32_t vertex) {
    DynamicGeometryBuffer& g = e.mesh->geometry();
    return reinterpret_cast<const float*>(g.Element(0, g.write_half(), vertex));
  }

  qor::gfxt::CameraView view_;
};

TEST_F(EffectDrawTest, CameraFacingQuadHasItsCornersAroundTheParticle) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) view_.world.m[r][c] = r == c ? 1.0f : 0.0f;
  }
  Register({2});
  EffectInstance* e = Create(1);
  ASSERT_NE(e->mesh, nullptr);
  Place(*e, {{5, 0, 0}});
  manager_->Render(1);
  ASSERT_EQ(Written(*e), 4u);
  // Quad vertices are corners 0, 3, 1, 2.
  const float want[4][2] = {{-1, 0.5f}, {-1, -0.5f}, {1, 0.5f}, {1, -0.5f}};
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(Position(*e, v)[0], 5.0f + want[v][0]) << v;
    EXPECT_FLOAT_EQ(Position(*e, v)[1], want[v][1]) << v;
    EXPECT_FLOAT_EQ(Position(*e, v)[2], 0.0f) << v;
  }
  e->mesh->local_bounds.min[0] = 99.0f;
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_FLOAT_EQ(e->mesh->local_bounds.min[0], 4.0f);
  EXPECT_FLOAT_EQ(e->mesh->local_bounds.max[1], 0.5f);
  // A particle of scale 0 keeps a sliver of its quad: the factor is kept off 0.
  e->particles[0].scale = 0.0f;
  e->particles[0].position[0] = 0.0f;
  e->drawn_this_frame = 0;
  manager_->Render(1);
  EXPECT_LT(Position(*e, 0)[0], 0.0f);
  EXPECT_GT(Position(*e, 2)[0], 0.0f);
}

TEST_F(EffectDrawTest, CrossedKindDrawsASecondQuadInTheYzPlane) {
  Register({1});
  EffectInstance* e = Create(1);
  Place(*e, {{3, 0, 0}});
  manager_->Render(1);
  ASSERT_EQ(Written(*e), 8u);
  for (uint32_t v = 4; v < 8; ++v) EXPECT_FLOAT_EQ(Position(*e, v)[0], 3.0f) << v;
  EXPECT_FLOAT_EQ(std::fabs(Position(*e, 4)[2]), 1.0f);
}

TEST_F(EffectDrawTest, TransparentParticleLeavesAGapInQuadsButNotInATrail) {
  Register({2, 8});
  for (uint32_t id : {1u, 2u}) {
    EffectInstance* e = Create(id);
    Place(*e, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    e->particles[1].colour[3] = 0.0f;
    manager_->Render(1);
    // Quads: two of three particles; trail: the head sits on the emitter and joins all
    // three with two quads of six vertices.
    EXPECT_EQ(Written(*e), id == 1 ? 8u : 12u) << id;
    manager_->DestroyInstance(manager_->active_list().head->handle);
  }
}

TEST_F(EffectDrawTest, DegenerateTrails) {
  Register({8, 11});
  EffectInstance* one = Create(1);
  Place(*one, {{4, 4, 4}});
  one->mesh->local_bounds.min[0] = 99.0f;
  manager_->Render(1);
  ASSERT_EQ(Written(*one), 3u);
  for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(Position(*one, v)[1], 0.0f);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(one->mesh->local_bounds.min[0], 99.0f);  // no bounds command

  EffectInstance* still = Create(2);
  Place(*still, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  manager_->Render(1);
  EXPECT_EQ(Written(*still), 0u);
}

TEST_F(EffectDrawTest, ATrailReachesTheEmitterWhenItsNewestParticleHasDied) {
  Register({8});
  EffectInstance* e = Create(1);
  Place(*e, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  e->particles[e->newest_particle].alive = 0;
  --e->live_particles;
  e->origin[1] = 5.0f;
  manager_->Render(1);
  // One quad from the emitter's point, which stands in for the newest live particle, to
  // the oldest.
  ASSERT_EQ(Written(*e), 6u);
  uint32_t at_emitter = 0;
  for (uint32_t v = 0; v < 6; ++v) at_emitter += Position(*e, v)[1] == 5.0f;
  EXPECT_EQ(at_emitter, 3u);
}

TEST_F(EffectDrawTest, FirstParticleRegistersOneNodeAndAFrameBuildsOnce) {
  Register({2});
  qor::gfxt::SceneGraph graph;
  EffectInstance* e = Create(1, &graph);
  ASSERT_EQ(e->scene_node_count, 1);
  manager_->Render(1);
  EXPECT_EQ(e->scene_node_registered[0], 0);  // nothing emitted yet
  Place(*e, {{0, 0, 0}, {1, 0, 0}});
  manager_->Render(1);
  manager_->Render(1);
  EXPECT_EQ(e->scene_node_registered[0], 1);
  EXPECT_EQ(Written(*e), 8u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph.Update();
  EXPECT_EQ(graph.node_count(), 1u);
  DynamicGeometryBuffer& g = e->mesh->geometry();
  EXPECT_EQ(g.halves[g.read_half()].draw_count, 8u);
  // An instance the manager does not update keeps its last build: nothing is rebuilt.
  manager_->Render(1);
  EXPECT_EQ(Written(*e), 0u);
  manager_->DestroyInstance(manager_->active_list().head->handle);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(graph.node_count(), 0u);
}

TEST_F(EffectDrawTest, VisibilityReachesMeshesOnlyWhenItDiffersAtRender) {
  EffectRecordBytes parent = Record(1, 1.0f, 0, 0);
  formats::SetEffectI32(parent, kPrimitive, 4);
  formats::SetEffectChild(parent, 0, kChildOnStart, 2, 0);
  EffectRecordBytes child = Record(2, 1.0f, 0, 0);
  formats::SetEffectI32(child, kPrimitive, 4);
  formats::EffectFileDesc d;
  d.records = {parent, child};
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  EffectInstance* e = Create(1);
  EffectInstance* c = manager_->GetInstance(e->children[0]);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->mesh, nullptr);
  Place(*c, {{0, 0, 0}});
  manager_->SetVisible(*e, 0);
  manager_->SetVisible(*e, 1);
  manager_->Render(1);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_NE(c->mesh->state & qor::gfxt::DynamicMeshComponent::kStateVisible, 0);
  EXPECT_EQ(c->mesh->changed, 0) << "no command: the visibility did not change at render";
  EXPECT_EQ(c->mesh->draw_layer, 250);
  EXPECT_EQ(Written(*c), 4u);
  // Render flags stay on the mesh: a in the state's secondary-pass bit, b as the pass word;
  // its drawn part, which the renderer reads, takes both.
  const qor::gfxt::MeshRenderingInfo& part = *c->mesh->item().primitive;
  manager_->SetRenderFlags(*c, 1, 7);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_NE(c->mesh->state & qor::gfxt::DynamicMeshComponent::kStateSecondaryPass, 0);
  EXPECT_EQ(c->mesh->pass, 7u);
  EXPECT_NE(part.render_flags & qor::gfxt::MeshRenderingInfo::kRenderFlagSeparateDepth, 0);
  EXPECT_EQ(part.pass, 7u);
  EXPECT_NE(part.visibility & 1u, 0);

  c->drawn_this_frame = 0;
  c->mesh->geometry().halves[c->mesh->geometry().write_half()].vertex_count = 0;
  manager_->SetVisible(*e, 0);
  manager_->Render(1);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(c->mesh->state & qor::gfxt::DynamicMeshComponent::kStateVisible, 0);  // the child's mesh is hidden
  EXPECT_EQ(part.visibility & 1u, 0) << "and no longer drawn";
  EXPECT_NE(c->mesh->changed & qor::gfxt::DynamicMeshComponent::kChangedState, 0);
  EXPECT_EQ(Written(*c), 0u);        // and its subtree is not prepared
}

TEST_F(EffectDrawTest, ParticleLightsNeedAPoolNode) {
  Register({2}, 4, effect_flags::kLightTrack);
  EffectInstance* e = Create(1);
  Place(*e, {{0, 0, 0}});
  manager_->Render(1);  // no pool: drawn without a light
  EXPECT_EQ(e->particles[0].light, nullptr);
  EXPECT_EQ(Written(*e), 4u);
  qor::gfxt::InitializeLightSectors(qor::memory::GlobalAllocator());
  e->drawn_this_frame = 0;
  manager_->Render(1);
  EXPECT_NE(e->particles[0].light, nullptr);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(qor::gfxt::DynamicLightCount(), 1u);
  e->particles[0].age = e->particles[0].lifetime + 1;
  e->UpdateParticles();
  EXPECT_EQ(e->particles[0].light, nullptr);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(qor::gfxt::DynamicLightCount(), 0u);
  qor::gfxt::ReleaseLightSectors();
}


TEST_F(EffectDrawTest, ModelParticlesFollowTheCameraAndSkipInvisibleParticles) {
  formats::EffectFileDesc d = WithSampleModel();
  ASSERT_EQ(d.models.size(), 1u);
  EffectRecordBytes r = Record(1, 1.0f, 0, 1);
  formats::SetEffectI32(r, kModel, 0);
  formats::SetEffectI32(r, kKind, 2);
  d.records = {r};
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  // The camera turned 90 degrees about y: right (0, 0, -1), up (0, 1, 0), back (1, 0, 0).
  const float camera[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) view_.world.m[i][j] = camera[i][j];
  }
  qor::gfxt::SceneGraph graph;
  EffectInstance* e = Create(1, &graph);
  ASSERT_NE(e->model_nodes, nullptr);
  Place(*e, {{1, 2, 3}, {4, 5, 6}});
  e->particles[1].colour[3] = 0.0f;
  qor::math::Matrix34& hidden = *e->model_nodes[1].world;
  hidden.m[0][3] = 77.0f;
  manager_->Render(1);
  const qor::math::Matrix34& w = *e->model_nodes[0].world;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(w.m[i][j], camera[i][j], 1e-6f) << i << j;
  }
  EXPECT_EQ(w.m[0][3], 1.0f);
  EXPECT_EQ(w.m[2][3], 3.0f);
  EXPECT_EQ(e->scene_node_registered[0], 1);
  EXPECT_EQ(e->scene_node_registered[1], 0);  // invisible: neither registered nor placed
  EXPECT_EQ(hidden.m[0][3], 77.0f);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph.Update();
  EXPECT_EQ(graph.node_count(), 1u);
  // Hiding the instance hides every model through its node mask, and showing it again
  // clears the mask.
  for (uint8_t visible : {0, 1}) {
    manager_->SetVisible(*e, visible);
    manager_->Render(1);
    EXPECT_EQ(e->model_nodes[1].IsVisible(), visible != 0);
  }
  // Expiry takes the node out of the graph again.
  e->particles[0].age = e->particles[0].lifetime + 1;
  e->UpdateParticles();
  EXPECT_EQ(e->scene_node_registered[0], 0);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(graph.node_count(), 0u);
  manager_->DestroyInstance(manager_->active_list().head->handle);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph.Clear();
}

TEST_F(EffectDrawTest, ModelNodeBurstShowsOnePiecePerParticle) {
  formats::EffectFileDesc d = WithSampleModel();
  ASSERT_EQ(d.models.size(), 1u);
  EffectRecordBytes r = Record(1, 4.0f, 0, 1);
  formats::SetEffectI32(r, kModel, 0);
  formats::SetEffectI32(r, kKind, 2);
  formats::SetEffectI32(r, 60, 6);  // model-node pieces
  d.records = {r};
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  EffectInstance* e = Create(1);
  ASSERT_NE(e->model_nodes, nullptr);
  const uint32_t nodes = e->model_nodes[0].nodes.size();
  ASSERT_GE(nodes, 2u);
  const uint32_t burst = std::min(4u, nodes - 1);
  e->SpawnParticles(static_cast<int32_t>(burst));
  for (uint32_t b = 0; b < burst; ++b) {
    // Each piece is born at its node's position.
    for (int a = 0; a < 3; ++a) EXPECT_EQ(e->particles[b].position[a], e->model_nodes[b].nodes[b].position[a]) << b;
  }
  e->UpdateParticles();
  for (uint32_t b = 0; b < burst; ++b) e->particles[b].position[0] = 100.0f + static_cast<float>(b);
  manager_->Render(1);
  for (uint32_t b = 0; b < burst; ++b) {
    qor::node::ModelNode& model = e->model_nodes[b];
    for (uint32_t i = 0; i + 1 < nodes; ++i) {
      // Bit 0 of the node's own hide word; the model's hierarchy passes it on higher up.
      EXPECT_EQ((*model.nodes[i].hide_mask & 1u) == 0, i == b) << b << " node " << i;
    }
    EXPECT_FLOAT_EQ(model.nodes[b].world->m[0][3], 100.0f + static_cast<float>(b));
    EXPECT_EQ(*model.nodes[nodes - 1].hide_mask & 1u, 0u);  // the last record is left alone
  }
}

// The sample model with a two-second clip raising its root by 1.
formats::EffectFileDesc WithTwoSecondMotion() {
  formats::EffectFileDesc d = WithSampleModel();
  std::vector<formats::MotionClipDesc> clips;
  std::string error;
  if (formats::ParseMotionManifest("clip 1 2.0\nchannel 0x1001 transform\ntrack ty linear 0 0 2 1\n", &clips, &error)) {
    d.motions.push_back(formats::WriteMotionImage(clips));
  }
  return d;
}

TEST_F(EffectDrawTest, ModelLifetimeComesFromTheLongestMotionUnlessTheTimelineSaysOtherwise) {
  struct Case {
    const char* name;
    bool motion;
    int32_t timeline;
    int32_t lifetime;  // hundredths of a frame
  };
  const Case cases[] = {
      {"two-second clip", true, 0, 120 * 100},
      {"loop segment", true, 1, 120 * 100},
      {"lifetime kept by the timeline", true, 2, 30 * 100},
      {"no clip bound", false, 0, 30 * 100},
  };
  formats::EffectFileDesc d = WithTwoSecondMotion();
  ASSERT_EQ(d.motions.size(), 1u);
  uint32_t id = 1;
  for (const Case& c : cases) {
    EffectRecordBytes r = Record(id++, 1.0f, 0, 1);
    formats::SetEffectI32(r, kModel, 0);
    formats::SetEffectI32(r, kMotion, c.motion ? 0 : -1);
    formats::SetEffectI32(r, kTimeline, c.timeline);
    d.records.push_back(r);
  }
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectInstance* e = Create(id++);
    ASSERT_NE(e->model_nodes, nullptr);
    EXPECT_EQ(e->model_nodes[0].players.size() != 0, c.motion);
    e->SpawnParticles(1);
    EXPECT_EQ(e->particles[e->newest_particle].lifetime, c.lifetime);
  }
}

TEST_F(EffectDrawTest, ModelMotionTimeFollowsTheParticleAge) {
  struct Case {
    int32_t timeline;
    int32_t age;
    int32_t lifetime;
    float time;  // seconds
  };
  const Case cases[] = {
      {0, 3000, 12000, 0.5f},   // half a second of age
      {0, 15000, 12000, 2.0f},  // held at the end of the longest clip
      {1, 0, 12000, 0.0f},
      {2, 3000, 6000, 1.0f},    // half the lifetime: half the clip
  };
  formats::EffectFileDesc d = WithTwoSecondMotion();
  ASSERT_EQ(d.motions.size(), 1u);
  uint32_t id = 1;
  for (const Case& c : cases) {
    EffectRecordBytes r = Record(id++, 1.0f, 0, 1);
    formats::SetEffectI32(r, kModel, 0);
    formats::SetEffectI32(r, kMotion, 0);
    formats::SetEffectI32(r, kTimeline, c.timeline);
    d.records.push_back(r);
  }
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timeline " << c.timeline << " age " << c.age);
    EffectInstance* e = Create(id++);
    ASSERT_NE(e->model_nodes, nullptr);
    Place(*e, {{0, 0, 0}});
    Particle& p = e->particles[0];
    p.age = c.age;
    p.lifetime = c.lifetime;
    qor::node::ModelNode& model = e->model_nodes[0];
    ASSERT_EQ(model.players.size(), 1u);
    manager_->Render(1);
    const qor::motion::BasePlayer& player = *model.players[0];
    EXPECT_FLOAT_EQ(player.clock.time, c.time);
    EXPECT_EQ(player.clock.ended, 1);  // never advanced by the model's own update
    // The clip was evaluated at that time: the root has risen by time / 2.
    const qor::node::ControlNode* root = model.FindNode(0x1001);
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->position[1], c.time / 2.0f, 1e-5f);
  }
}

TEST_F(EffectDrawTest, ModelPartsTakeTheRenderFlagsAndHideWithTheInstance) {
  formats::EffectFileDesc d = WithSampleModel();
  ASSERT_EQ(d.models.size(), 1u);
  EffectRecordBytes r = Record(1, 1.0f, 0, 1);
  formats::SetEffectI32(r, kModel, 0);
  formats::SetEffectI32(r, kKind, 2);
  d.records = {r};
  image_ = formats::BuildEffectFile(d);
  ASSERT_TRUE(manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr));
  EffectInstance* e = Create(1);
  ASSERT_NE(e->model_nodes, nullptr);
  Place(*e, {{1, 2, 3}});
  manager_->Render(1);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  auto parts = [&](int32_t model) -> qor::util::AllocatedArray<qor::gfxt::MeshRenderingInfo>& {
    return e->model_nodes[model].holder->component.blocks();
  };
  ASSERT_GT(parts(0).size(), 0u);
  const int32_t models[] = {0, e->capacity - 1};  // with and without a live particle
  for (int32_t m : models) {
    for (const qor::gfxt::MeshRenderingInfo& part : parts(m)) EXPECT_EQ(part.draw_layer, 250) << m;
  }

  // The secondary-pass bit takes a, the pass word b.
  for (uint8_t a : {1, 0}) {
    const uint8_t b = a != 0 ? 7 : 9;
    manager_->SetRenderFlags(*e, a, b);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    for (int32_t m : models) {
      for (const qor::gfxt::MeshRenderingInfo& part : parts(m)) {
        EXPECT_EQ((part.render_flags & 0x4) != 0, a != 0) << m;
        EXPECT_EQ(part.pass, b) << m;
      }
    }
  }

  // A hidden instance builds no models, so hiding reaches every part at once; showing
  // again comes back through the next build of the live particle's model.
  for (uint8_t visible : {0, 1}) {
    manager_->SetVisible(*e, visible);
    manager_->Render(1);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    for (const qor::gfxt::MeshRenderingInfo& part : parts(0)) {
      EXPECT_EQ(part.visibility & 1u, visible) << int{visible};
      EXPECT_NE(part.moved & 0x2, 0);
    }
  }
  for (const qor::gfxt::MeshRenderingInfo& part : parts(models[1])) EXPECT_EQ(part.visibility & 1u, 0u);
}

}  // namespace
}  // namespace app::system::test
