#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "collision/collision_checker.h"
#include "collision/collision_shape_capsule.h"
#include "collision/collision_shape_group.h"
#include "collision/collision_shape_line.h"
#include "collision/collision_shape_mesh.h"
#include "collision/collision_shape_sphere.h"
#include "collision/static_collision.h"
#include "collision_fixtures.h"
#include "formats/collision_mesh_writer.h"
#include "runtime/async/task_scheduler.h"

namespace zk {
namespace {

using collision_test::At;

constexpr uint64_t kAttack = 0x40000;
constexpr uint64_t kDamage = 0x10000;
constexpr uint64_t kGuard = 0x20000;

struct Call {
  uint32_t receiver;
  uint32_t other;
  uint32_t phase;
  bool operator<(const Call& o) const {
    return std::tie(receiver, other, phase) < std::tie(o.receiver, o.other, o.phase);
  }
  bool operator==(const Call& o) const { return !(*this < o) && !(o < *this); }
};

struct Recorder {
  std::mutex mutex;
  std::vector<Call> calls;
  static void Record(uint32_t receiver, uint32_t other, const float* point, uint32_t phase, void* context) {
    auto* self = static_cast<Recorder*>(context);
    if (phase == 2) {
      EXPECT_TRUE(point[0] == 0 && point[1] == 0 && point[2] == 0);
    }
    std::lock_guard<std::mutex> hold(self->mutex);
    self->calls.push_back({receiver, other, phase});
  }
  // The calls of the last update, sorted; clears them.
  std::vector<Call> Take() {
    std::vector<Call> out;
    out.swap(calls);
    std::sort(out.begin(), out.end());
    return out;
  }
};

class CheckerTest : public ::testing::Test {
 protected:
  CheckerTest() {
    checker.SetContactCallback(&Recorder::Record, &recorder);
    checker.SetCategoryMask(kAttack, kDamage | kGuard);
  }
  ~CheckerTest() override {
    for (CollisionShape* s : owned) checker.QueueRemoveShape(s);
    checker.Update();
  }
  CollisionShapeSphere* Sphere(uint64_t category, float x, float y = 0, float z = 0, float radius = 1.0f,
                               bool activate = true) {
    auto* s = checker.CreateShape<CollisionShapeSphere>(category);
    EXPECT_NE(s, nullptr);
    s->SetRadius(radius);
    s->SetEnabled(true);
    s->SetWorldMatrix(At(x, y, z), false);
    if (activate) checker.QueueActivateShape(s);
    owned.push_back(s);
    return s;
  }
  std::vector<Call> Step() {
    checker.Update();
    return recorder.Take();
  }

  Recorder recorder;
  CollisionChecker checker{qor::memory::GlobalAllocator()};
  std::vector<CollisionShape*> owned;
};

TEST_F(CheckerTest, AttackOnDamageBeginsContinuesAndEnds) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 1.5f);
  const uint32_t a = attack->GetId(), d = damage->GetId();
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 0}}));
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 1}}));
  EXPECT_EQ(attack->GetCurrentContactCount(), 1u);
  EXPECT_EQ(damage->GetCurrentContactCount(), 1u);
  damage->SetWorldMatrix(At(10, 0, 0), false);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}}));
  EXPECT_TRUE(Step().empty());
}

// A shape refreshed between updates (SetWorldMatrix with refresh, or a new radius) moves
// in the broad phase too, although the update's own refresh then finds nothing changed.
TEST_F(CheckerTest, BoundsRefreshedBetweenUpdatesReachTheBroadPhase) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 30);
  EXPECT_TRUE(Step().empty());
  damage->SetWorldMatrix(At(1.5f, 0, 0), true);
  EXPECT_EQ(Step(), (std::vector<Call>{{attack->GetId(), damage->GetId(), 0}}));
  damage->SetWorldMatrix(At(40, 0, 0), true);
  EXPECT_EQ(Step(), (std::vector<Call>{{attack->GetId(), damage->GetId(), 2}}));
  damage->SetWorldMatrix(At(5, 0, 0), true);
  EXPECT_TRUE(Step().empty());
  damage->SetRadius(4.5f);
  EXPECT_EQ(Step(), (std::vector<Call>{{attack->GetId(), damage->GetId(), 0}}));
}

TEST_F(CheckerTest, SelectionFollowsMasksAndExcludeBits) {
  // Two attack shapes with a mask that asks for each other report both directions.
  checker.SetCategoryMask(kAttack, kAttack | kDamage);
  auto* a1 = Sphere(kAttack, 0);
  auto* a2 = Sphere(kAttack, 1);
  auto* d = Sphere(kDamage, -1.5f);
  d->SetExcludeBits(kDamage);  // never selected by a damage-seeking mask
  EXPECT_EQ(Step(), (std::vector<Call>{{a1->GetId(), a2->GetId(), 0}, {a2->GetId(), a1->GetId(), 0}}));
  EXPECT_EQ(checker.GetMaskForCategories(kAttack | kDamage), kAttack | kDamage);
  EXPECT_EQ(a1->GetMaskBits(), kAttack | kDamage);
}

// A new table reaches, in the next update, the shapes the refresh visits; a disabled
// shape keeps the mask it had until the table changes again.
TEST_F(CheckerTest, CategoryTableChangeReachesTheRefreshedShapesInTheNextUpdate) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 1.5f);
  auto* guard = Sphere(kGuard, -1.5f);
  const uint32_t a = attack->GetId(), d = damage->GetId(), g = guard->GetId();
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 0}, {a, g, 0}}));
  checker.SetCategoryMask(kAttack, kGuard);
  EXPECT_EQ(attack->GetMaskBits(), kDamage | kGuard) << "until the next update";
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}, {a, g, 1}}));
  EXPECT_EQ(attack->GetMaskBits(), kGuard);
  attack->SetEnabled(false);
  checker.SetCategoryMask(kAttack, kDamage);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, g, 2}}));
  EXPECT_EQ(attack->GetMaskBits(), kGuard);
  attack->SetEnabled(true);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, g, 0}}));
}

TEST_F(CheckerTest, GroupsReportMembersAndKeyListsByGroup) {
  auto make_group = [&](uint64_t category, float x, float far_y) {
    auto* g = checker.CreateShape<CollisionShapeGroup>(category);
    auto* far_member = Sphere(category, x, far_y, 0, 1.0f, false);
    auto* near_member = Sphere(category, x, 0, 0, 1.0f, false);
    g->AddMember(far_member);
    g->AddMember(near_member);
    g->SetEnabled(true);
    checker.QueueActivateShape(g);
    owned.insert(owned.begin(), g);
    return std::make_pair(g, near_member);
  };
  auto [ga, ma] = make_group(kAttack, 0, 20);
  auto [gd, md] = make_group(kDamage, 1.5f, -20);
  EXPECT_EQ(Step(), (std::vector<Call>{{ma->GetId(), md->GetId(), 0}}));
  ASSERT_EQ(ga->GetCurrentContactCount(), 1u);
  EXPECT_EQ(ga->GetCurrentContact(0).partner_id, gd->GetId());
  EXPECT_EQ(ga->GetCurrentContact(0).own_leaf_id, ma->GetId());
  EXPECT_EQ(ga->GetCurrentContact(0).partner_leaf_id, md->GetId());
}

TEST_F(CheckerTest, DeactivationEndsContactsAndReactivationBeginsAgain) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 1.5f);
  const uint32_t a = attack->GetId(), d = damage->GetId();
  Step();
  Step();
  checker.QueueDeactivateShape(attack);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}}));
  EXPECT_FALSE(checker.IsActive(attack));
  EXPECT_FALSE(attack->IsInTree());
  EXPECT_TRUE(Step().empty());
  checker.QueueActivateShape(attack);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 0}}));
  // Activate and deactivate in one frame: the later command wins.
  checker.QueueActivateShape(damage);
  checker.QueueDeactivateShape(damage);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}}));
}

// A character's strikes: each sphere goes (disabled, deactivated and removed at once) and
// the next one is made and activated at the same place, with a refreshed transform, while
// nothing moves. Each strike begins anew, with or without an update between the two.
TEST_F(CheckerTest, StrikesReplacedAtRestEachBeginAnew) {
  auto* damage = Sphere(kDamage, 1.5f);
  const uint32_t d = damage->GetId();
  EXPECT_TRUE(Step().empty());
  uint32_t ended = 0;
  for (int strike = 0; strike < 6; ++strike) {
    auto* attack = checker.CreateShape<CollisionShapeSphere>(kAttack);
    ASSERT_NE(attack, nullptr);
    attack->SetRadius(1.0f);
    attack->SetEnabled(true);
    const float at[3] = {0, 0, 0};
    attack->SetPosition(at, true);
    checker.QueueActivateShape(attack);
    const uint32_t a = attack->GetId();
    std::vector<Call> begun{{a, d, 0}};
    if (ended != 0) begun.push_back({ended, d, 2});
    std::sort(begun.begin(), begun.end());
    EXPECT_EQ(Step(), begun) << "strike " << strike;
    EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 1}})) << "strike " << strike;
    attack->SetEnabled(false);
    checker.QueueDeactivateShape(attack);
    checker.QueueRemoveShape(attack);
    ended = a;
    // Every other strike ends in an update of its own.
    if (strike % 2 == 0) {
      EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}})) << "strike " << strike;
      ended = 0;
    }
  }
  EXPECT_EQ(Step(), (std::vector<Call>{{ended, d, 2}}));
  EXPECT_EQ(checker.active_count(), 1u);
}

TEST_F(CheckerTest, RemovedShapeTakesPartOnceThenEnds) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 1.5f);
  const uint32_t a = attack->GetId(), d = damage->GetId();
  owned.erase(std::find(owned.begin(), owned.end(), damage));
  checker.QueueRemoveShape(damage);
  EXPECT_EQ(checker.FindShapeById(d), damage);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 0}}));
  EXPECT_EQ(checker.FindShapeById(d), nullptr);
  EXPECT_EQ(checker.active_count(), 1u);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}}));
}

TEST_F(CheckerTest, CommandKinds) {
  auto* idle = Sphere(kAttack, 0, 0, 0, 1.0f, false);
  Sphere(kDamage, 1);
  EXPECT_EQ(checker.FindShapeById(idle->GetId()), idle);  // an add alone: findable at once
  EXPECT_EQ(checker.FindShapeById(0), nullptr);
  checker.EnqueueCommand(qor::memory::New<CollisionCheckerCommand>(checker.allocator(), 0u, idle));
  checker.EnqueueCommand(qor::memory::New<CollisionCheckerCommand>(checker.allocator(), 5u, idle));
  EXPECT_TRUE(Step().empty());  // never activated: no pair
  EXPECT_FALSE(checker.IsActive(idle));
  EXPECT_EQ(checker.queued_command_count(), 1u);  // kind 0 stays, kind 5 is dropped
}

TEST_F(CheckerTest, FullIdTableRefusesRegistration) {
  CollisionShapeSphere shared(kDamage);
  for (uint32_t i = 0; i < CollisionChecker::kIdTableSize; ++i) ASSERT_TRUE(checker.RegisterShape(&shared));
  const uint32_t queued = checker.queued_command_count();
  CollisionShapeSphere late(kDamage);
  EXPECT_FALSE(checker.RegisterShape(&late));
  EXPECT_EQ(late.GetId(), 0u);
  EXPECT_EQ(checker.queued_command_count(), queued);
  EXPECT_EQ(checker.CreateShape<CollisionShapeSphere>(kDamage), nullptr);
  Step();  // drains the add commands
  EXPECT_EQ(checker.queued_command_count(), 0u);
}

// Capsules and lines reach the mesh queries through the pair dispatch, whichever of the
// two shapes has the lower id (a height field registered first is tested as A).
TEST_F(CheckerTest, CapsulesAndLinesPairWithMeshesAndHeightFields) {
  std::vector<float> heights(16, 0.0f);
  const std::vector<uint8_t> bytes = formats::BuildHeightFieldImage(4, 4, heights, 2.0f, 2);
  std::vector<uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  auto* field = checker.CreateShape<CollisionShapeHeightField>(kDamage, image.data(), bytes.size());
  auto* mesh = checker.CreateShape<CollisionShapeMesh>(kDamage, qor::memory::GlobalAllocator());
  ASSERT_NE(field, nullptr);
  ASSERT_NE(mesh, nullptr);
  const float v[] = {20, 0, 0, 26, 0, 0, 20, 0, 6};
  const uint32_t idx[] = {0, 2, 1};
  ASSERT_TRUE(mesh->BuildFromTriangles(v, 3, idx, 3));
  for (CollisionShape3D* s : {static_cast<CollisionShape3D*>(field), static_cast<CollisionShape3D*>(mesh)}) {
    s->SetEnabled(true);
    s->SetWorldMatrix(At(0, 0, 0), false);
    checker.QueueActivateShape(s);
    owned.push_back(s);
  }
  const auto place = [&](CollisionShape3D* s, float x) {
    const float down[3] = {0, -2, 0};
    s->SetSizeVector(down);
    s->SetEnabled(true);
    s->SetWorldMatrix(At(x, 1, 1), false);
    checker.QueueActivateShape(s);
    owned.push_back(s);
  };
  auto* capsule = checker.CreateShape<CollisionShapeCapsule>(kAttack);
  auto* line = checker.CreateShape<CollisionShapeLine>(kAttack);
  auto* mesh_capsule = checker.CreateShape<CollisionShapeCapsule>(kAttack);
  auto* mesh_line = checker.CreateShape<CollisionShapeLine>(kAttack);
  capsule->SetRadius(0.5f);
  mesh_capsule->SetRadius(0.5f);
  place(capsule, 1);
  place(line, 4);
  place(mesh_capsule, 21);
  place(mesh_line, 22);
  const uint32_t f = field->GetId(), m = mesh->GetId();
  std::vector<Call> expected = {{capsule->GetId(), f, 0},
                                {line->GetId(), f, 0},
                                {mesh_capsule->GetId(), m, 0},
                                {mesh_line->GetId(), m, 0}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Step(), expected);
  // Lifted clear of the surfaces: every contact ends.
  for (auto* s : {static_cast<CollisionShape3D*>(capsule), static_cast<CollisionShape3D*>(line),
                  static_cast<CollisionShape3D*>(mesh_capsule), static_cast<CollisionShape3D*>(mesh_line)}) {
    float p[3];
    s->GetPosition(p);
    p[1] = 5;
    s->SetPosition(p, false);
  }
  for (Call& c : expected) c.phase = 2;
  EXPECT_EQ(Step(), expected);
}

TEST_F(CheckerTest, RemovingAShapeTwiceInOneFrameDeletesItOnce) {
  auto* attack = Sphere(kAttack, 0);
  auto* damage = Sphere(kDamage, 1.5f);
  const uint32_t a = attack->GetId(), d = damage->GetId();
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 0}}));
  owned.erase(std::find(owned.begin(), owned.end(), damage));
  checker.QueueRemoveShape(damage);
  checker.QueueRemoveShape(damage);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 1}}));
  EXPECT_EQ(checker.FindShapeById(d), nullptr);
  EXPECT_EQ(checker.queued_command_count(), 0u);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, d, 2}}));
  checker.QueueRemoveShape(attack);
  owned.erase(std::find(owned.begin(), owned.end(), attack));
  checker.QueueRemoveShape(attack);
  Step();
  EXPECT_EQ(checker.active_count(), 0u);
}

TEST_F(CheckerTest, SphereAtNaNTouchesNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto* attack = Sphere(kAttack, 0);
  Sphere(kDamage, 1.5f);
  Sphere(kDamage, nan);
  auto* nan_radius = Sphere(kDamage, -1.5f);
  nan_radius->SetRadius(nan);
  const auto calls = Step();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].receiver, attack->GetId());
  attack->SetWorldMatrix(At(nan, 0, 0), false);
  EXPECT_EQ(Step(), (std::vector<Call>{{attack->GetId(), calls[0].other, 2}}));
  EXPECT_TRUE(Step().empty());
}

// A group registered before a terrain mesh (so it has the lower id and is tested as A)
// reports its member's contact with the terrain, as the other order does.
TEST_F(CheckerTest, GroupsPairWithMeshesWhicheverHasTheLowerId) {
  std::vector<float> heights(16, 0.0f);
  const std::vector<uint8_t> bytes = formats::BuildHeightFieldImage(4, 4, heights, 2.0f, 2);
  std::vector<uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  auto make_group = [&](float x) {
    auto* g = checker.CreateShape<CollisionShapeGroup>(kAttack);
    auto* member = Sphere(kAttack, x, 0.5f, 3, 1.0f, false);
    g->AddMember(member);
    g->SetEnabled(true);
    checker.QueueActivateShape(g);
    owned.insert(owned.begin(), g);
    return std::make_pair(g, member);
  };
  auto [early, early_member] = make_group(1);
  auto* field = checker.CreateShape<CollisionShapeHeightField>(kDamage, image.data(), bytes.size());
  auto* mesh = checker.CreateShape<CollisionShapeMesh>(kDamage, image.data(), bytes.size());
  ASSERT_NE(field, nullptr);
  ASSERT_NE(mesh, nullptr);
  for (CollisionShape3D* s : {static_cast<CollisionShape3D*>(field), static_cast<CollisionShape3D*>(mesh)}) {
    s->SetEnabled(true);
    s->SetWorldMatrix(At(0, 0, 0), false);
    checker.QueueActivateShape(s);
    owned.push_back(s);
  }
  auto [late, late_member] = make_group(5);
  ASSERT_LT(early->GetId(), field->GetId());
  ASSERT_GT(late->GetId(), mesh->GetId());
  std::vector<Call> expected = {{early_member->GetId(), field->GetId(), 0},
                                {early_member->GetId(), mesh->GetId(), 0},
                                {late_member->GetId(), field->GetId(), 0},
                                {late_member->GetId(), mesh->GetId(), 0}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Step(), expected);
  // Lifted clear (before the image goes): every contact ends.
  early_member->SetWorldMatrix(At(1, 10, 3), false);
  late_member->SetWorldMatrix(At(5, 10, 3), false);
  for (Call& c : expected) c.phase = 2;
  EXPECT_EQ(Step(), expected);
}

// Contact and candidate callbacks look shapes up while the update runs on worker threads.
struct LookingUp {
  CollisionChecker* checker = nullptr;
  uint32_t some_id = 0;
  std::atomic<uint32_t> found{0};
  std::atomic<uint32_t> candidates{0};
  static void Contact(uint32_t receiver, uint32_t other, const float*, uint32_t, void* context) {
    auto* self = static_cast<LookingUp*>(context);
    if (self->checker->FindShapeById(receiver) != nullptr && self->checker->FindShapeById(other) != nullptr) {
      self->found.fetch_add(1, std::memory_order_relaxed);
    }
  }
  static void Candidates(const float*, const float*, uint32_t, uint32_t, CollisionShape***, uint32_t* count,
                         qor::memory::LinearAllocator*, void* context) {
    auto* self = static_cast<LookingUp*>(context);
    *count = 0;
    if (self->checker->FindShapeById(self->some_id) != nullptr) self->candidates.fetch_add(1, std::memory_order_relaxed);
    self->checker->GetMaskForCategories(kAttack);
  }
};

TEST(CollisionCheckerThreads, CallbacksLookUpShapesDuringTheUpdate) {
  // A hang fails the test instead of stopping the run.
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(mutex);
    if (!done_cv.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) {
      std::fprintf(stderr, "look-ups from callbacks hung the update\n");
      std::abort();
    }
  });
  for (uint32_t workers : {2u, 4u, 6u}) {
    SCOPED_TRACE(workers);
    qor::async::TaskScheduler scheduler(workers);
    CollisionChecker checker(qor::memory::GlobalAllocator());
    LookingUp looking;
    looking.checker = &checker;
    checker.SetContactCallback(&LookingUp::Contact, &looking);
    checker.SetCandidateCallback(&LookingUp::Candidates, &looking);
    checker.SetCategoryMask(kAttack, kDamage);
    std::vector<CollisionShapeSphere*> spheres;
    for (int i = 0; i < 400; ++i) {
      auto* s = checker.CreateShape<CollisionShapeSphere>(i % 2 == 0 ? kAttack : kDamage);
      ASSERT_NE(s, nullptr);
      s->SetRadius(1.0f);
      s->SetEnabled(true);
      s->SetWorldMatrix(At(static_cast<float>(i / 2) * 1.5f, 0, 0), false);
      checker.QueueActivateShape(s);
      spheres.push_back(s);
    }
    looking.some_id = spheres[0]->GetId();
    for (int u = 0; u < 3; ++u) checker.Update();
    for (auto* s : spheres) s->SetWorldMatrix(At(0, 1000, 0), false);
    checker.Update();  // every contact ends
    EXPECT_GT(looking.found.load(), 3u * 200u);
    EXPECT_EQ(looking.candidates.load(), 4u * 200u);
    for (auto* s : spheres) checker.QueueRemoveShape(s);
    checker.Update();
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    done = true;
  }
  done_cv.notify_one();
  watchdog.join();
}

// Static geometry offered by the candidate callback: it is paired like a tree shape but,
// never being swapped, collects no contacts of its own.
struct StaticWorld {
  CollisionShape* shape = nullptr;
  static void Candidates(const float*, const float*, uint32_t include, uint32_t exclude, CollisionShape*** out,
                         uint32_t* count, qor::memory::LinearAllocator* linear, void* context) {
    EXPECT_EQ(include, 0xFFFFFFFFu);
    EXPECT_EQ(exclude, 0u);
    auto* self = static_cast<StaticWorld*>(context);
    *out = linear->AllocateArray<CollisionShape*>(1);
    (*out)[0] = self->shape;
    *count = 1;
  }
};

TEST_F(CheckerTest, CandidateCallbackShapesArePairedButKeepNoLists) {
  StaticWorld world;
  auto* ground = Sphere(kDamage, 1.5f, 0, 0, 1.0f, false);
  ground->RefreshTransform();
  world.shape = ground;
  checker.SetCandidateCallback(&StaticWorld::Candidates, &world);
  auto* attack = Sphere(kAttack, 0);
  const uint32_t a = attack->GetId(), g = ground->GetId();
  EXPECT_EQ(Step(), (std::vector<Call>{{a, g, 0}}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(), (std::vector<Call>{{a, g, 1}}));
  EXPECT_EQ(ground->GetCurrentContactCount(), 0u);
  attack->SetWorldMatrix(At(-10, 0, 0), false);
  EXPECT_EQ(Step(), (std::vector<Call>{{a, g, 2}}));
  checker.SetCandidateCallback(nullptr, nullptr);
}

// Moving spheres against brute-force pair tests filtered by the category table.
struct Scene {
  static constexpr uint64_t kCategories[] = {0x40000, 0x10000, 0x20000, 0x200000, 0x100000, 0x80000};
  static constexpr int kSpheres = 1000;
  static constexpr int kUpdates = 100;

  // Per update: the sorted calls, with pairs near the touching distance left out
  // because a float ulp decides them.
  std::vector<std::vector<Call>> Run(bool compare_with_brute_force) {
    Recorder recorder;
    CollisionChecker checker(qor::memory::GlobalAllocator());
    checker.SetContactCallback(&Recorder::Record, &recorder);
    checker.SetCategoryMask(0x40000, 0x30000);
    checker.SetCategoryMask(0x200000, 0x20000);
    checker.SetCategoryMask(0x100000, 0x80000);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.0f, 60.0f), step(-0.6f, 0.6f), radius(0.5f, 2.0f);
    std::uniform_int_distribution<int> cat(0, 5);
    std::vector<CollisionShapeSphere*> spheres;
    std::vector<uint64_t> masks;
    std::vector<std::array<float, 3>> at;
    for (int i = 0; i < kSpheres; ++i) {
      auto* s = checker.CreateShape<CollisionShapeSphere>(kCategories[cat(rng)]);
      s->SetRadius(radius(rng));
      s->SetEnabled(true);
      at.push_back({pos(rng), pos(rng), pos(rng)});
      s->SetWorldMatrix(At(at[i][0], at[i][1], at[i][2]), false);
      checker.QueueActivateShape(s);
      spheres.push_back(s);
      masks.push_back(checker.GetMaskForCategories(s->GetCategoryBits()));
    }
    std::map<std::pair<uint32_t, uint32_t>, bool> touching_before;
    std::vector<std::vector<Call>> out;
    for (int u = 0; u < kUpdates; ++u) {
      checker.Update();
      std::vector<Call> got = recorder.Take();
      std::set<std::pair<uint32_t, uint32_t>> unclear;
      std::map<std::pair<uint32_t, uint32_t>, bool> touching;
      std::vector<Call> want;
      for (int i = 0; i < kSpheres; ++i) {
        for (int j = i + 1; j < kSpheres; ++j) {
          const auto* p = spheres[i];
          const auto* q = spheres[j];
          const uint64_t pq = masks[i] & q->GetCategoryBits();
          const uint64_t qp = masks[j] & p->GetCategoryBits();
          if (pq == 0 && qp == 0) continue;
          float d2 = 0;
          for (int a = 0; a < 3; ++a) d2 += (at[i][a] - at[j][a]) * (at[i][a] - at[j][a]);
          const float reach = p->GetRadius() + q->GetRadius();
          const auto key = std::make_pair(p->GetId(), q->GetId());
          if (std::fabs(std::sqrt(d2) - reach) < 1e-3f) unclear.insert(key);
          const bool now = d2 <= reach * reach;
          const bool was = touching_before.count(key) != 0 && touching_before[key];
          if (now) touching[key] = true;
          if (!now && !was) continue;
          const uint32_t phase = now ? (was ? 1 : 0) : 2;
          if (pq != 0) want.push_back({p->GetId(), q->GetId(), phase});
          if (qp != 0) want.push_back({q->GetId(), p->GetId(), phase});
        }
      }
      // A pair unclear now or in the previous update may differ in either.
      for (const auto& k : last_unclear_) unclear.insert(k);
      last_unclear_ = unclear;
      auto clear = [&](std::vector<Call>& v) {
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const Call& c) {
                                 return unclear.count({std::min(c.receiver, c.other),
                                                       std::max(c.receiver, c.other)}) != 0;
                               }),
                v.end());
        std::sort(v.begin(), v.end());
      };
      clear(got);
      clear(want);
      if (compare_with_brute_force) {
        EXPECT_EQ(got, want) << "update " << u;
      }
      out.push_back(got);
      touching_before = touching;
      for (int i = 0; i < kSpheres; ++i) {
        for (int a = 0; a < 3; ++a) at[i][a] = std::clamp(at[i][a] + step(rng), 0.0f, 60.0f);
        spheres[i]->SetWorldMatrix(At(at[i][0], at[i][1], at[i][2]), false);
      }
    }
    for (auto* s : spheres) checker.QueueRemoveShape(s);
    checker.Update();
    return out;
  }
  std::set<std::pair<uint32_t, uint32_t>> last_unclear_;
};

TEST(CollisionCheckerScene, MovingSpheresMatchBruteForceOnOneAndEightThreads) {
  const auto single = Scene().Run(true);
  size_t calls = 0;
  for (const auto& u : single) calls += u.size();
  EXPECT_GT(calls, 1000u);  // the scene really has contacts
  std::vector<std::vector<Call>> threaded;
  {
    qor::async::TaskScheduler scheduler(6);
    ASSERT_EQ(scheduler.slot_count(), 8u);
    threaded = Scene().Run(false);
  }
  EXPECT_EQ(threaded, single);
}

}  // namespace
}  // namespace zk


namespace zk {
namespace {

TEST(StaticCollision, RegistersWithoutActivatingAndReleasesThroughTheChecker) {
  std::vector<float> heights(16, 0.0f);
  const std::vector<uint8_t> bytes = formats::BuildHeightFieldImage(4, 4, heights, 2.0f, 2);
  std::vector<uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  {
    StaticCollision none(false, 1, image.data(), bytes.size(), qor::memory::GlobalAllocator());
    EXPECT_EQ(none.shape, nullptr);  // no checker
  }
  CollisionChecker::Create(qor::memory::GlobalAllocator());
  CollisionChecker* checker = CollisionChecker::Get();
  ASSERT_NE(checker, nullptr);
  StaticCollision field(true, 0x10, image.data(), bytes.size(), qor::memory::GlobalAllocator());
  StaticCollision mesh(false, 0x10, image.data(), bytes.size(), qor::memory::GlobalAllocator());
  ASSERT_NE(field.shape, nullptr);
  ASSERT_NE(mesh.shape, nullptr);
  EXPECT_EQ(field.shape->GetKind(), 9u);
  EXPECT_EQ(mesh.shape->GetKind(), 8u);
  EXPECT_TRUE(field.shape->IsA(&CollisionShapeHeightField::kTypeTag));
  EXPECT_GT(field.bounds_min[0], field.bounds_max[0]);  // inverted until placed
  field.SetTransform(At(10, 0, 0));
  EXPECT_FLOAT_EQ(field.bounds_min[0], 10.0f);
  EXPECT_FLOAT_EQ(field.bounds_max[0], 16.0f);
  field.SetEnabled(true);
  EXPECT_TRUE(field.shape->IsEnabled());
  const uint32_t id = field.shape->GetId();
  EXPECT_EQ(CollisionChecker::FindShape(id), field.shape);
  CollisionChecker::UpdateGlobal();
  EXPECT_EQ(checker->active_count(), 0u);
  field.Release();
  EXPECT_EQ(field.shape, nullptr);
  EXPECT_NE(CollisionChecker::FindShape(id), nullptr);
  CollisionChecker::UpdateGlobal();
  EXPECT_EQ(CollisionChecker::FindShape(id), nullptr);
  mesh.Release();
  mesh.Release();  // nothing left to release
  CollisionChecker::UpdateGlobal();
  CollisionChecker::Destroy();
  EXPECT_EQ(CollisionChecker::Get(), nullptr);
}

}  // namespace
}  // namespace zk
