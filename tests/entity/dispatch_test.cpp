#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "collision/collision_checker.h"
#include "collision/collision_shape_sphere.h"
#include "entity/dispatch/entity_collision_dispatcher.h"
#include "entity/dispatch/entity_collision_worker.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace core {
namespace {

std::vector<std::string>* g_log = nullptr;

// Names worker B (and, when asked, itself twice) in every record; logs its calls.
class LogWorker : public EntityCollisionWorker {
 public:
  explicit LogWorker(const char* name) : name_(name) {}
  // The nodes go before the shapes they refer to.
  ~LogWorker() override {
    while (head != nullptr) RemoveCollisionNode(head);
  }
  void OnCollision(CollisionPairRecord* record, uint32_t kind, EntityCollisionWorker* other, CollisionNode*,
                   CollisionNode*, const float* point, uint32_t) override {
    contacts.fetch_add(1);
    named.fetch_add(1);
    static_cast<LogWorker*>(other)->named.fetch_add(1);
    if (g_log != nullptr) g_log->push_back(name_ + ":kind" + std::to_string(kind) + "@" + std::to_string(int(point[0])));
    record->Append(this);
    record->Append(other);
    if (name_twice) record->Append(this);
  }
  void ProcessContacts() override { processed.fetch_add(1); }
  void ClearContacts() override { cleared.fetch_add(1); }
  // A leaf shape of this worker.
  zk::CollisionShape* Leaf() {
    shapes_.push_back(std::make_unique<zk::CollisionShapeSphere>(1));
    auto* node = qor::memory::New<CollisionShape>(qor::memory::GlobalAllocator(), this, shapes_.back().get(), nullptr);
    AppendNode(node);
    return shapes_.back().get();
  }
  std::atomic<int> contacts{0};
  std::atomic<int> named{0};  // times a delivered record named this worker
  std::atomic<int> processed{0};
  std::atomic<int> cleared{0};
  bool name_twice = false;

 private:
  std::string name_;
  std::vector<std::unique_ptr<zk::CollisionShapeSphere>> shapes_;
};

// Kind k accepts a pair whose phase is k + 10 or, for kind 0, phase 0.
class PhaseDispatcher : public EntityCollisionDispatcher {
 public:
  using EntityCollisionDispatcher::EntityCollisionDispatcher;
  bool FilterPair(uint32_t kind, Worker*, Node*, Worker*, Node*, uint32_t phase) override {
    return phase == kind + 10 || (kind == 0 && phase == 0);
  }
};

const float kPoint[3] = {1.0f, 0.0f, 0.0f};

TEST(CollisionDispatch, PairsBecomeContactsKindByKind) {
  qor::async::TaskScheduler scheduler(2);
  PhaseDispatcher dispatcher(5, 16, nullptr);
  EXPECT_EQ(EntityCollisionDispatcher::Get(), &dispatcher);
  std::vector<std::string> log;
  g_log = &log;
  LogWorker a("a");
  LogWorker b("b");
  zk::CollisionShape* a1 = a.Leaf();
  zk::CollisionShape* a2 = a.Leaf();
  zk::CollisionShape* b1 = b.Leaf();

  EXPECT_TRUE(dispatcher.TestNodePair(a1, a2, kPoint, 0));  // one worker: accepted, nothing kept
  EXPECT_EQ(dispatcher.recorded(), 0u);
  EXPECT_FALSE(dispatcher.TestNodePair(a1, b1, kPoint, 99));  // no kind accepts
  EXPECT_EQ(dispatcher.recorded(), 0u);
  zk::CollisionShapeSphere untagged(1);
  EXPECT_FALSE(dispatcher.TestNodePair(a1, &untagged, kPoint, 0));

  const float p3[3] = {3, 0, 0};
  const float p0[3] = {7, 0, 0};
  a.name_twice = true;
  EXPECT_TRUE(dispatcher.TestNodePair(a1, b1, p3, 13));
  EXPECT_TRUE(dispatcher.TestNodePair(a1, b1, p0, 0));
  EXPECT_TRUE(dispatcher.TestNodePair(b1, a1, p0, 10));
  dispatcher.DeliverContacts();
  EXPECT_EQ(log, (std::vector<std::string>{"a:kind0@7", "b:kind0@7", "a:kind3@3"}));
  dispatcher.Dispatch();
  EXPECT_EQ(a.processed.load(), 1);  // named in three records, twice in some
  EXPECT_EQ(b.processed.load(), 1);
  EXPECT_EQ(a.cleared.load(), 0);

  // The next frame clears last frame's workers, and a worker destroyed meanwhile is
  // not cleared.
  {
    LogWorker c("c");
    zk::CollisionShape* c1 = c.Leaf();
    dispatcher.TestNodePair(c1, b1, kPoint, 0);
    dispatcher.DeliverContacts();
    dispatcher.Dispatch();
    EXPECT_EQ(c.processed.load(), 1);
  }
  dispatcher.Dispatch();
  EXPECT_EQ(b.cleared.load(), 2);
  EXPECT_EQ(a.cleared.load(), 1);
  g_log = nullptr;
}

TEST(CollisionDispatch, WorkerDestroyedBeforeDispatchDropsItsContacts) {
  PhaseDispatcher dispatcher(2, 8, nullptr);
  LogWorker a("a");
  LogWorker b("b");
  zk::CollisionShape* a1 = a.Leaf();
  zk::CollisionShape* b1 = b.Leaf();
  // Destroyed after its pairs were recorded: the contacts naming it go, the others stay.
  {
    LogWorker gone("gone");
    zk::CollisionShape* g1 = gone.Leaf();
    dispatcher.TestNodePair(a1, g1, kPoint, 0);
    dispatcher.TestNodePair(a1, b1, kPoint, 11);
    dispatcher.TestNodePair(g1, b1, kPoint, 11);
    dispatcher.TestNodePair(a1, b1, kPoint, 0);
  }
  dispatcher.DeliverContacts();
  EXPECT_EQ(a.contacts.load(), 2);
  EXPECT_EQ(b.named.load(), 2);
  // Destroyed after delivery, before Dispatch: it is not processed.
  {
    LogWorker late("late");
    late.name_twice = true;
    zk::CollisionShape* l1 = late.Leaf();
    dispatcher.Dispatch();
    dispatcher.TestNodePair(l1, b1, kPoint, 0);
    dispatcher.DeliverContacts();
  }
  dispatcher.Dispatch();
  EXPECT_EQ(a.processed.load(), 1);
  EXPECT_EQ(b.processed.load(), 2);
}

TEST(CollisionDispatch, FullPoolDropsContactsAndRecordHoldsEight) {
  PhaseDispatcher dispatcher(1, 2, nullptr);
  LogWorker a("a");
  LogWorker b("b");
  zk::CollisionShape* a1 = a.Leaf();
  zk::CollisionShape* b1 = b.Leaf();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dispatcher.TestNodePair(a1, b1, kPoint, 0));
  dispatcher.DeliverContacts();
  EXPECT_EQ(a.contacts.load(), 2);
  dispatcher.Dispatch();

  CollisionPairRecord record;
  for (uint32_t i = 0; i < CollisionPairRecord::kCapacity; ++i) EXPECT_TRUE(record.Append(&a));
  EXPECT_FALSE(record.Append(&b));
  EXPECT_EQ(record.count, CollisionPairRecord::kCapacity);
}

TEST(CollisionDispatch, InstantNodeLivesUntilTheNextDispatch) {
  PhaseDispatcher dispatcher(1, 4, nullptr);
  LogWorker a("a");
  zk::CollisionShapeSphere shape(1);
  auto* node = qor::memory::New<EntityCollisionWorker::CollisionShape>(qor::memory::GlobalAllocator(), &a, &shape,
                                                                       nullptr);
  a.AppendNode(node);
  a.AddInstantCollisionNode(node, nullptr);
  EXPECT_EQ(node->instant, 1);
  a.RemoveCollisionNode(node);  // only deactivates
  EXPECT_FALSE(shape.IsEnabled());
  EXPECT_EQ(a.head, node);
  EXPECT_EQ(shape.GetUserData(), static_cast<EntityCollisionWorker::CollisionNode*>(node));
  dispatcher.Dispatch();
  EXPECT_EQ(a.head, nullptr);
  EXPECT_EQ(shape.GetUserData(), nullptr);
  EXPECT_EQ(shape.GetUserWord(), kLeafNodeTag);
}

TEST(CollisionDispatch, WorkerOutlivingTheDispatcherShutsDownCleanly) {
  auto worker = std::make_unique<LogWorker>("late");
  worker->Leaf();
  {
    PhaseDispatcher dispatcher(1, 4, nullptr);
  }
  EXPECT_EQ(EntityCollisionDispatcher::Get(), nullptr);
  worker.reset();
}

TEST(CollisionDispatch, ConcurrentPairsDeliverWhatThePoolHolds) {
  qor::async::TaskScheduler scheduler(4);
  constexpr uint32_t kCapacity = 1024;
  constexpr int kThreads = 8;
  constexpr int kPairs = 10000;
  PhaseDispatcher dispatcher(2, kCapacity, nullptr);
  std::vector<std::unique_ptr<LogWorker>> workers;
  std::vector<zk::CollisionShape*> leaves;
  for (int i = 0; i < 64; ++i) {
    workers.push_back(std::make_unique<LogWorker>("w"));
    leaves.push_back(workers.back()->Leaf());
  }
  for (int frame = 0; frame < 2; ++frame) {
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < kPairs; i += kThreads) {
          const uint32_t phase = (i % 3 == 0) ? 99u : 0u;  // a third is refused
          if (dispatcher.TestNodePair(leaves[i % 64], leaves[(i * 7 + 1) % 64], kPoint, phase) &&
              (i * 7 + 1) % 64 != i % 64) {
            accepted.fetch_add(1);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    for (auto& w : workers) w->contacts = w->named = 0;
    dispatcher.DeliverContacts();
    int delivered = 0;
    for (auto& w : workers) delivered += w->contacts.load();
    EXPECT_EQ(delivered, std::min<int>(accepted.load(), kCapacity));
    for (auto& w : workers) w->processed = 0;
    dispatcher.Dispatch();
    for (auto& w : workers) EXPECT_EQ(w->processed.load(), w->named.load() > 0 ? 1 : 0);
  }
}

zk::CollisionShapeSphere* CheckerSphere(uint64_t category, float x) {
  auto* s = zk::CollisionChecker::Get()->CreateShape<zk::CollisionShapeSphere>(category);
  s->SetRadius(1.0f);
  s->SetEnabled(true);
  qor::math::Matrix34 at = {{{1, 0, 0, x}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  s->SetWorldMatrix(at, false);
  s->SetActive(true);
  return s;
}

// A one-frame attack shape meets a body in one real checker update and is gone after the
// dispatch; the checker then deletes it.
TEST(CollisionDispatch, InstantShapeTakesPartInOneCheckerUpdate) {
  constexpr uint64_t kAttack = 0x40000;
  constexpr uint64_t kBody = 0x10000;
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  zk::CollisionChecker* checker = zk::CollisionChecker::Get();
  ASSERT_NE(checker, nullptr);
  {
    PhaseDispatcher dispatcher(1, 16, nullptr);
    checker->SetContactCallback(&EntityCollisionDispatcher::PairCallback, &dispatcher);
    checker->SetCategoryMask(kAttack, kBody);
    LogWorker attacker("attacker");
    LogWorker target("target");
    zk::CollisionShapeSphere* hit = CheckerSphere(kAttack, 0.0f);
    auto* node = qor::memory::New<EntityCollisionWorker::CollisionShape>(qor::memory::GlobalAllocator(), &attacker,
                                                                         hit, nullptr);
    attacker.AppendNode(node);
    attacker.AddInstantCollisionNode(node, nullptr);
    zk::CollisionShapeSphere* body = CheckerSphere(kBody, 1.5f);
    target.AppendNode(
        qor::memory::New<EntityCollisionWorker::CollisionShape>(qor::memory::GlobalAllocator(), &target, body, nullptr));
    const uint32_t hit_id = hit->GetId();

    checker->Update();
    dispatcher.DeliverContacts();
    EXPECT_EQ(attacker.contacts.load(), 1);
    dispatcher.Dispatch();
    EXPECT_EQ(attacker.processed.load(), 1);
    EXPECT_EQ(target.processed.load(), 1);
    EXPECT_EQ(attacker.head, nullptr);
    checker->Update();  // the queued removal deletes the shape
    EXPECT_EQ(zk::CollisionChecker::FindShape(hit_id), nullptr);
    dispatcher.DeliverContacts();
    EXPECT_EQ(attacker.contacts.load(), 1);
    checker->SetContactCallback(nullptr, nullptr);
  }
  zk::CollisionChecker::Destroy();
}

}  // namespace
}  // namespace core
