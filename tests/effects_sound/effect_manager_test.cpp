#include "effects_sound/effects/effect_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixture.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "graphics_device/release_ring.h"
#include "mkdisc/disc_builder.h"
#include "runtime/math/matrix_ops.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/nodes/scene_graph.h"

namespace app::system::test {
namespace {

class EffectManagerTest : public ManagerFixture {
 protected:
  EffectManagerTest() : ManagerFixture(16) {}
  void Register(const std::vector<EffectRecordBytes>& records) { RegisterRecords(records); }
  EffectInstanceHandle Create(uint32_t id, uint8_t priority = 255, qor::gfxt::SceneGraph* graph = nullptr) {
    const EffectInstanceHandle h = manager_->CreateInstance(graph, nullptr, id, 1, 0, 1, nullptr, priority, false);
    manager_->AssignConditionBits(h, 1);
    return h;
  }
  // One pass with mask 1 (the condition bits the tests assign).
  void Pass() {
    manager_->update_mask = 1;
    manager_->Update();
  }
  // A frame as the engine runs it: the update, the hand-over, the device frame's end.
  void Frame() {
    Pass();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    AdvanceDeviceFrame();
  }
  static void AdvanceDeviceFrame() { qor::gfx::AdvanceReleaseRing(qor::gfx::GlobalReleaseRing()); }
  uint32_t BusySlots() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < manager_->instance_slot_count(); ++i) {
      const EffectInstanceSlot* s = manager_->slot(i);
      n += (s->handle != 0 || s->retire_countdown != 0) ? 1 : 0;
    }
    return n;
  }

};

TEST(EffectCapacityTest, BoundFromDurationLifetimeIntervalAndRate) {
  const struct {
    int32_t duration, lifetime, interval;
    float rate;
    int32_t capacity;
  } cases[] = {
      {0, 30, 0, 2.5f, 180}, {0, 100, 0, 100.0f, 6144}, {10, 30, 0, 1.0f, 20},
      {0, 30, 2, 1.0f, 20},  {40, 30, 0, 1.0f, 60},     {0, 30, 0, 0.0f, 1},
      {0, 0, 0, 3.0f, 6},    {-5, 30, 0, 1.0f, 2},
  };
  for (const auto& c : cases) {
    EffectRecordBytes bytes = Record(1, c.rate, c.duration);
    formats::SetEffectI32(bytes, kLifetime, c.lifetime);
    formats::SetEffectI32(bytes, kInterval, c.interval);
    EffectRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(ComputeCapacity(r), c.capacity) << c.duration << " " << c.lifetime << " " << c.interval << " " << c.rate;
  }
}

TEST_F(EffectManagerTest, EndlessRecordEmitsUntilReset) {
  Register({Record(1, 1.0f, 0)});
  const EffectInstanceHandle h = Create(1);
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 200; ++i) Pass();
  EffectInstance* e = manager_->GetInstance(h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->emitting, 1);
  EXPECT_EQ(e->ends_by_itself, 0);
  manager_->ResetInstanceTree(*e);
  Pass();
  // The live particles run on to the end of their 30-frame lifetime.
  EXPECT_NE(manager_->GetInstance(h), nullptr);
  for (int i = 0; i < 31; ++i) Pass();
  EXPECT_EQ(manager_->GetInstance(h), nullptr);  // idle and auto-released
}

TEST_F(EffectManagerTest, DelayedEmissionEndsAfterItsDuration) {
  EffectRecordBytes r = Record(1, 1.0f, 5);
  formats::SetEffectI32(r, kStartDelay, 10);
  Register({r});
  const EffectInstanceHandle h = Create(1);
  EffectInstance* e = manager_->GetInstance(h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->time, -1000);
  EXPECT_EQ(e->duration, 500);
  EXPECT_EQ(e->ends_by_itself, 1);
  int passes = 0;
  while (manager_->GetInstance(h) != nullptr && e->emitting != 0 && passes < 100) {
    Pass();
    ++passes;
  }
  // Time reaches 500 after 15 passes; the 16th pass sees it and ends the emission.
  EXPECT_EQ(passes, 16);
}

TEST_F(EffectManagerTest, RetiredSlotWaitsTwoDeviceFrames) {
  ASSERT_TRUE(manager_->Init(4, 4, nullptr));
  Register({Record(1)});
  EffectInstanceHandle h[4];
  for (auto& x : h) ASSERT_NE(x = Create(1), 0u);
  manager_->DestroyInstance(h[1]);
  EXPECT_EQ(manager_->GetInstance(h[1]), nullptr);
  EXPECT_NE(manager_->GetInstance(h[0]), nullptr);
  EXPECT_EQ(Create(1), 0u);  // full: the retired slot is not free yet
  Pass();                    // first pass of this device frame: countdown 2 -> 1
  Pass();                    // same frame: nothing more
  EXPECT_EQ(Create(1), 0u);
  AdvanceDeviceFrame();
  Pass();  // countdown 1 -> 0: released and free
  EXPECT_EQ(manager_->retired_list().head, nullptr);
  const EffectInstanceHandle again = Create(1);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, h[1]);
  EXPECT_EQ(again & 3u, h[1] & 3u);
}

TEST_F(EffectManagerTest, HandleCounterSkipsZero) {
  Register({Record(1)});
  manager_->set_handle_counter(0xFFFFFFFFu);
  EXPECT_EQ(Create(1), 0xFFFFFFFFu);
  EXPECT_EQ(manager_->handle_counter(), 16u);
  EXPECT_EQ(Create(1), 16u);
  EXPECT_EQ(manager_->GetInstance(0), nullptr);
  EXPECT_EQ(Create(77), 0u);  // unknown id
}

TEST_F(EffectManagerTest, PausedInstanceIsNotUpdated) {
  Register({Record(1)});
  const EffectInstanceHandle h = Create(1);
  manager_->AssignConditionBits(h, 5);
  EffectInstance* e = manager_->GetInstance(h);
  const int32_t t = e->time;
  for (uint32_t mask : {1u, 2u, 3u}) {
    manager_->update_mask = mask;
    manager_->Update();
  }
  EXPECT_EQ(e->time, t);
  manager_->ClearConditionBits(h, 4);
  Pass();
  EXPECT_EQ(e->time, t + 100);
}

TEST_F(EffectManagerTest, ParticleChildrenSitAfterTheEightEntrySlots) {
  EffectRecordBytes parent = Record(1);
  formats::SetEffectChild(parent, 0, kChildOnParticleBirth, 2, 1);
  Register({parent, Record(2)});
  EffectInstance* e = manager_->GetInstance(Create(1));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->child_capacity, e->capacity + 8);
  e->SpawnChildren(kChildOnParticleBirth, &e->particles[5]);
  const EffectInstanceHandle first = e->children[13];
  ASSERT_NE(manager_->GetInstance(first), nullptr);
  EXPECT_EQ(manager_->GetInstance(first)->parent_particle, &e->particles[5]);
  EXPECT_EQ(manager_->GetInstance(first)->inherit_velocity, 1);
  e->SpawnChildren(kChildOnParticleBirth, &e->particles[5]);
  EXPECT_EQ(manager_->GetInstance(first), nullptr);
  EXPECT_NE(e->children[13], first);
  EXPECT_NE(manager_->GetInstance(e->children[13]), nullptr);
  EXPECT_EQ(e->live_children, 1);
}

TEST_F(EffectManagerTest, SelfNamingChildChainStopsAtSixteen) {
  ASSERT_TRUE(manager_->Init(4, 64, nullptr));
  EffectRecordBytes r = Record(1);
  formats::SetEffectChild(r, 0, kChildOnStart, 1, 0);
  Register({r});
  const EffectInstanceHandle h = Create(1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BusySlots(), 1u + EffectManager::kMaxChildDepth);
  // The deepest child's own child slot stays empty.
  EffectInstance* e = manager_->GetInstance(h);
  int depth = 0;
  while (e->children[0] != 0) {
    e = manager_->GetInstance(e->children[0]);
    ASSERT_NE(e, nullptr);
    ++depth;
  }
  EXPECT_EQ(depth, 16);
  // Destroying the root retires the whole chain.
  manager_->DestroyInstance(h);
  Pass();
  AdvanceDeviceFrame();
  Pass();
  EXPECT_EQ(BusySlots(), 0u);
}

TEST_F(EffectManagerTest, ModelEmitterWithoutModelHasNoStorage) {
  EffectRecordBytes r = Record(1, 4.0f, 0, 1);  // model emitter naming no model
  Register({r});
  EffectInstance* e = manager_->GetInstance(Create(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->capacity, 0);
  EXPECT_EQ(e->particles, nullptr);
  EXPECT_EQ(e->model_nodes, nullptr);
}

TEST_F(EffectManagerTest, TreeOperationsReachChildren) {
  EffectRecordBytes parent = Record(1);
  formats::SetEffectChild(parent, 3, kChildOnStart, 2, 0);
  EffectRecordBytes child = Record(2);
  formats::SetEffectChild(child, 0, kChildOnLoopStart, 3, 0);
  Register({parent, child, Record(3)});
  EffectInstance* e = manager_->GetInstance(Create(1));
  EffectInstance* c = manager_->GetInstance(e->children[3]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parent, e);
  const float scale[3] = {1, 3, 2}, euler[3] = {0.1f, 0, 0}, colour[4] = {1, 0, 0, 1};
  manager_->SetScale(*e, scale);
  manager_->SetRotation(*e, euler);
  manager_->SetTimeScale(*e, -2);
  manager_->SetEmissionScale(*e, 4);
  manager_->SetColor(*e, colour);
  manager_->SetGroundHeight(*e, 3);
  for (EffectInstance* i : {e, c}) {
    EXPECT_EQ(i->local_scale_max, 3.0f);
    EXPECT_EQ(i->state_flags & instance_flags::kLocalScaleOne, 0u);
    EXPECT_NE(i->state_flags & instance_flags::kLocalRotationChanged, 0u);
    EXPECT_EQ(i->time_scale, 0.0f);
    EXPECT_EQ(i->emission_scale, 1.0f);
    EXPECT_NE(i->state_flags & instance_flags::kColourSet, 0u);
    EXPECT_EQ(i->ground_height_locked, 1);
  }
  // The next update rebuilds the local rotation once.
  Pass();
  EXPECT_EQ(e->state_flags & (instance_flags::kLocalRotationChanged | instance_flags::kLocalRotationRebuilt),
            instance_flags::kLocalRotationRebuilt);
  EXPECT_EQ(e->state_flags & instance_flags::kLocalRotationIdentity, 0u);
  EXPECT_NEAR(e->local_rotation.m[4], std::cos(0.1f), 1e-6f);
  EXPECT_NEAR(e->local_inverse.m[5], std::sin(0.1f), 1e-6f);  // the inverse of a rotation about x
  Pass();
  EXPECT_EQ(e->state_flags & instance_flags::kLocalRotationRebuilt, 0u);
  manager_->ResetInstanceTree(*e);
  EXPECT_EQ(e->emitting, 0);
  EXPECT_EQ(c->emitting, 0);
  manager_->ResumeEmission(*e);
  EXPECT_EQ(e->emitting, 1);
  EXPECT_EQ(c->emitting, 0);  // not recursive
}

TEST_F(EffectManagerTest, ParentTransformGivesEulerAnglesAndScale) {
  Register({Record(1)});
  EffectInstance* e = manager_->GetInstance(Create(1));
  const struct {
    float angles[3];
    float scale;
  } cases[] = {
      {{0.3f, -0.7f, 1.1f}, 1.0f},
      {{-1.2f, 0.4f, 2.5f}, 2.0f},
      {{0.5f, 1.5707964f, 0.0f}, 1.0f},   // cos(y) below the threshold
      {{0.9f, -1.5707964f, 0.0f}, 0.5f},
  };
  for (const auto& c : cases) {
    qor::math::Matrix34 m;
    qor::math::EulerToMatrix34(m, {c.angles[0], c.angles[1], c.angles[2]}, {4, 5, 6});
    for (int r = 0; r < 3; ++r) m.m[r][1] *= c.scale;
    e->parent_transform = &m;
    Pass();
    const bool unit = c.scale == 1.0f;
    EXPECT_EQ((e->state_flags & instance_flags::kParentScaleOne) != 0, unit);
    EXPECT_NEAR(e->parent_scale[1], c.scale, 1e-5f);
    EXPECT_NEAR(e->parent_scale_max, std::max(c.scale, 1.0f), 1e-5f);
    EXPECT_EQ(e->parent_position[2], 6.0f);
    // Rebuilding the rotation from the extracted angles gives the normalised matrix back.
    qor::math::Matrix34 back;
    qor::math::EulerToMatrix34(back, {e->parent_euler[0], e->parent_euler[1], e->parent_euler[2]}, {0, 0, 0});
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        const float expected = m.m[r][k] / (k == 1 ? c.scale : 1.0f);
        EXPECT_NEAR(back.m[r][k], expected, 1e-5f) << r << k;
      }
    }
    // The inverse undoes the rotation.
    float v[3] = {1, 2, 3};
    const float* rot = e->parent_rotation.m;
    const float w[3] = {rot[0] * v[0] + rot[1] * v[1] + rot[2] * v[2], rot[3] * v[0] + rot[4] * v[1] + rot[5] * v[2],
                        rot[6] * v[0] + rot[7] * v[1] + rot[8] * v[2]};
    const float* inv = e->parent_inverse.m;
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(inv[r * 3] * w[0] + inv[r * 3 + 1] * w[1] + inv[r * 3 + 2] * w[2], v[r], 1e-4f);
    }
  }
  e->parent_transform = nullptr;
  e->state_flags |= instance_flags::kParentLost;
  Pass();
  EXPECT_EQ(e->state_flags & instance_flags::kParentLost, 0u);
  EXPECT_NE(e->state_flags & instance_flags::kParentRotationIdentity, 0u);
  EXPECT_EQ(e->parent_position[2], 0.0f);
}

TEST_F(EffectManagerTest, TakeOverRemovesNodesAtOnceAndDefersTheBody) {
  ASSERT_TRUE(manager_->Init(4, 2, nullptr));
  EffectRecordBytes quad = Record(1, 1.0f, 0, 0);
  formats::SetEffectI32(quad, kPrimitive, 4);
  Register({quad});
  qor::gfxt::SceneGraph graph;
  const EffectInstanceHandle victim = Create(1, 200, &graph);
  ASSERT_NE(Create(1, 100, &graph), 0u);
  EffectInstance* e = manager_->GetInstance(victim);
  ASSERT_NE(e->mesh, nullptr);
  ASSERT_EQ(e->scene_node_count, 1);
  // The node as the draw preparation registers it.
  qor::gfxt::DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(nullptr);
  node->Attach(e->mesh);
  qor::gfxt::PostAddNode(&graph, node);
  e->scene_nodes[0] = node;
  e->scene_node_registered[0] = 1;
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph.Update();
  EXPECT_EQ(graph.node_count(), 1u);

  // A more important request takes the least important slot.
  EXPECT_EQ(Create(1, 255), 0u);
  const EffectInstanceHandle taker = Create(1, 10, &graph);
  ASSERT_NE(taker, 0u);
  EXPECT_EQ(manager_->GetInstance(victim), nullptr);
  EXPECT_EQ(manager_->deferred_bodies(), 1u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(graph.node_count(), 0u);
  Pass();
  EXPECT_EQ(manager_->deferred_bodies(), 1u);
  AdvanceDeviceFrame();
  Pass();
  EXPECT_EQ(manager_->deferred_bodies(), 0u);
  // Nothing is less important than priority 10 and 100 now.
  EXPECT_EQ(Create(1, 100), 0u);
}

TEST_F(EffectManagerTest, FullTableFromTheSampleDiscLeavesNothingBehind) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error))
      << error;
  const mkdisc::DiscFile* effects = nullptr;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == "effects/common.qefc") effects = &f;
  }
  ASSERT_NE(effects, nullptr);
  ASSERT_TRUE(manager_->Init(512, 4096, nullptr));
  ASSERT_TRUE(manager_->RegisterEffectFile(effects->bytes.data(), effects->bytes.size(), 0, nullptr));
  const EffectFile& file = manager_->file_slot(0)->file;
  ASSERT_EQ(file.record_count(), 3u);
  ASSERT_NE(file.GetTexture(0), nullptr);
  ASSERT_NE(file.GetModel(0).data, nullptr);

  qor::gfxt::SceneGraph graph;
  std::vector<EffectInstanceHandle> handles;
  const uint32_t ids[] = {0x100, 0x200, 0x300};
  for (uint32_t i = 0;; ++i) {
    const EffectInstanceHandle h = Create(ids[i % 3], 255, &graph);
    if (h == 0) break;
    handles.push_back(h);
  }
  EXPECT_EQ(BusySlots(), 4096u);
  const EffectInstance* model = manager_->GetInstance(handles[2]);
  ASSERT_NE(model, nullptr);
  EXPECT_GT(model->capacity, 0);
  EXPECT_NE(model->model_nodes, nullptr);
  EXPECT_NE(manager_->GetInstance(handles[0])->mesh, nullptr);
  for (int frame = 0; frame < 3; ++frame) Frame();
  for (EffectInstanceHandle h : handles) manager_->DestroyInstance(h);
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(BusySlots(), 0u);
  EXPECT_EQ(manager_->active_list().head, nullptr);
  EXPECT_EQ(manager_->retired_list().head, nullptr);
  manager_->Shutdown();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  // The fixture's tear-down checks that no device object is left.
}

}  // namespace
}  // namespace app::system::test
