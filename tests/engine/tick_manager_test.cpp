#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "runtime/async/task_scheduler.h"
#include "support/allocation_counter.h"
#include "fake_engine.h"

namespace zk {
namespace {

// Records the order in which tickers ran, with the phase.
struct RunLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, uint32_t>> runs;
  void Add(const char* name, uint32_t phase) {
    std::lock_guard<std::mutex> lock(mutex);
    runs.emplace_back(name, phase);
  }
  int Count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (auto& r : runs) n += r.first == name;
    return n;
  }
  size_t IndexOf(const std::string& name, uint32_t phase) {
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < runs.size(); ++i)
      if (runs[i].first == name && runs[i].second == phase) return i;
    return SIZE_MAX;
  }
};

class LogTicker : public TickProxy {
 public:
  LogTicker(const char* name, uint32_t phase, RunLog* log, uint64_t group = 0)
      : TickProxy(name, phase, group), log_(log) {}
  void Tick(const TickArgument& argument) override { log_->Add(name(), argument.phase); }

 private:
  RunLog* log_;
};

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitTasks();  // creates the tick manager
    CreateEngineLayer();
    layer_ = EngineLayer::Get()->game_layer();
    ticks_ = TickManager::Get();
  }
  void TearDown() override {
    ticks_->DetachAll();
    DestroyEngineLayer();
    engine_.ShutdownTasks();
  }
  LogTicker* Add(const char* name, uint32_t phase, uint64_t group = 0, TickProxyTray* tray = nullptr) {
    auto* t = new LogTicker(name, phase, &log_, group);
    (tray ? tray : ticks_)->AddTicker(t);
    layer_->AddObject(t);
    return t;
  }
  void Frame() { engine_.UpdateFrame(1.0f / 60.0f); }

  testing::TestScheme scheme_;
  testing::TestEngine engine_{&scheme_};
  Layer* layer_ = nullptr;
  TickManager* ticks_ = nullptr;
  RunLog log_;
};

TEST_F(TickTest, PhaseSevenRunsInEveryPhaseAndOthersInTheirOwn) {
  Add("every", kTickPhaseAll);
  Add("three", 3);
  std::vector<uint64_t> counters;
  engine_.after_phase = [&](uint32_t) { counters.push_back(engine_.frame_counter()); };
  const uint64_t before = engine_.frame_counter();
  Frame();
  EXPECT_EQ(log_.Count("every"), 7);
  EXPECT_EQ(log_.Count("three"), 1);
  EXPECT_NE(log_.IndexOf("three", 3), SIZE_MAX);
  // All phases see one frame counter; the update adds exactly one.
  EXPECT_EQ(counters, std::vector<uint64_t>(7, before));
  EXPECT_EQ(engine_.frame_counter(), before + 1);
}

TEST_F(TickTest, SharedPrerequisiteRunsOnceBeforeBoth) {
  // The prerequisite sits in no tray and has another phase: it is still ticked in
  // its dependants' phase, once.
  auto* shared = new LogTicker("shared", 5, &log_);
  layer_->AddObject(shared);
  auto* a = Add("a", 2);
  auto* b = Add("b", 2);
  ASSERT_TRUE(a->AddDependency(shared));
  ASSERT_TRUE(b->AddDependency(shared));
  Frame();
  EXPECT_EQ(log_.Count("shared"), 1);
  EXPECT_LT(log_.IndexOf("shared", 2), log_.IndexOf("a", 2));
  EXPECT_LT(log_.IndexOf("shared", 2), log_.IndexOf("b", 2));
  shared->Detach();
}

TEST_F(TickTest, DetachHandsPrerequisitesOn) {
  auto* first = Add("first", 1);
  auto* middle = Add("middle", 1);
  auto* last = Add("last", 1);
  middle->AddDependency(first);
  last->AddDependency(middle);
  Frame();
  ASSERT_TRUE(middle->Detach());
  EXPECT_EQ(middle->tray(), nullptr);
  Frame();  // the layer pass prunes before it releases the detached ticker
  ASSERT_EQ(last->prerequisites().count(), 1u);
  EXPECT_EQ(last->prerequisites()[0], first);
  log_.runs.clear();
  Frame();
  EXPECT_EQ(log_.Count("middle"), 0);
  EXPECT_LT(log_.IndexOf("first", 1), log_.IndexOf("last", 1));
}

TEST_F(TickTest, RunMaskHoldAndLayerHoldSkip) {
  auto* grouped = Add("grouped", 4, 1u << 3);
  auto* dependant = Add("dependant", 4);
  Add("always", 4, 0);
  dependant->AddDependency(grouped);
  ticks_->set_run_mask(~(uint64_t{1} << 3));
  Frame();
  EXPECT_EQ(log_.Count("grouped"), 0);
  EXPECT_EQ(log_.Count("dependant"), 1);  // a skipped prerequisite still completes
  EXPECT_EQ(log_.Count("always"), 1);
  ticks_->set_run_mask(~uint64_t{0});
  grouped->set_hold(1);
  Frame();
  EXPECT_EQ(log_.Count("grouped"), 0);
  grouped->set_hold(0);
  layer_->AddHoldToSubtree(1);  // tickers of a held layer are not collected
  Frame();
  EXPECT_EQ(log_.Count("always"), 2);
  layer_->AddHoldToSubtree(0u - 1u);
  Frame();
  EXPECT_EQ(log_.Count("always"), 3);
  EXPECT_EQ(log_.Count("grouped"), 1);
}

TEST_F(TickTest, CycleIsRefused) {
  auto* a = Add("a", 1);
  auto* b = Add("b", 1);
  auto* c = Add("c", 1);
  EXPECT_TRUE(b->AddDependency(a));
  EXPECT_TRUE(c->AddDependency(b));
  EXPECT_FALSE(a->AddDependency(c));  // c -> b -> a -> c
  EXPECT_FALSE(a->AddDependency(a));
  EXPECT_TRUE(c->AddDependency(a));   // a second path is no cycle
  EXPECT_TRUE(a->prerequisites().empty());
  Frame();
  EXPECT_EQ(log_.Count("c"), 1);
}

TEST_F(TickTest, TraysNestMoveAndFind) {
  auto* tray = new TickProxyTray("tray");
  ticks_->AddTicker(tray);
  layer_->AddObject(tray);
  auto* inner = Add("inner", 6, 0, tray);
  EXPECT_EQ(tray->FindTicker(MakeName("inner")), inner);
  EXPECT_EQ(ticks_->FindTicker(MakeName("inner")), nullptr);
  Frame();
  EXPECT_EQ(log_.Count("inner"), 1);
  ticks_->AddTicker(inner);  // moves it out of the tray
  EXPECT_EQ(inner->tray(), ticks_);
  EXPECT_EQ(tray->child_count(), 0u);
  Frame();
  EXPECT_EQ(log_.Count("inner"), 2);
  EXPECT_TRUE(tray->Detach());
}

// Tickers that check, when they run, that each of their prerequisites already ran
// in this phase.
class EdgeTicker : public TickProxy {
 public:
  EdgeTicker(std::string name, std::atomic<uint64_t>* violations)
      : TickProxy(name, kTickPhaseAll), violations_(violations) {}
  void Tick(const TickArgument& argument) override {
    const uint64_t stamp = Stamp(argument);
    for (TickProxy* p : prerequisites()) {
      if (static_cast<EdgeTicker*>(p)->ran_.load(std::memory_order_acquire) != stamp) violations_->fetch_add(1);
    }
    ran_.store(stamp, std::memory_order_release);
    runs.fetch_add(1, std::memory_order_relaxed);
  }
  static uint64_t Stamp(const TickArgument& a) { return (CurrentFrameCounter() << 3) | a.phase; }
  std::atomic<uint64_t> runs{0};

 private:
  std::atomic<uint64_t>* violations_;
  std::atomic<uint64_t> ran_{~uint64_t{0}};
};

TEST_F(TickTest, RandomGraphRespectsEveryEdge) {
  std::atomic<uint64_t> violations{0};
  std::vector<EdgeTicker*> tickers;
  std::mt19937 rng(1234);
  for (int i = 0; i < 64; ++i) {
    auto* t = new EdgeTicker("t" + std::to_string(i), &violations);
    ticks_->AddTicker(t);
    layer_->AddObject(t);
    // Edges only to earlier tickers, so the graph has no cycle.
    for (int e = 0; e < 3 && i > 0; ++e) t->AddDependency(tickers[rng() % i]);
    tickers.push_back(t);
  }
  constexpr int kFrames = 1000;
  for (int f = 0; f < 10; ++f) Frame();  // warm up scratch memory and pools
  {
    testing::AllocationCounter allocations;
    for (int f = 10; f < kFrames; ++f) Frame();
    EXPECT_EQ(allocations.count(), 0u) << "general-heap allocations in warm frames";
  }
  EXPECT_EQ(violations.load(), 0u);
  for (EdgeTicker* t : tickers) EXPECT_EQ(t->runs.load(), uint64_t{kFrames} * 7);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

std::atomic<int> g_live_tick_objects{0};

// Tickers and trays that count how many of them exist and how often each ticked.
class CountedTicker : public TickProxy {
 public:
  CountedTicker() : TickProxy("counted", kTickPhaseAll) { g_live_tick_objects.fetch_add(1); }
  ~CountedTicker() override { g_live_tick_objects.fetch_sub(1); }
  void Tick(const TickArgument&) override { runs.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<uint32_t> runs{0};
};

class CountedTray : public TickProxyTray {
 public:
  CountedTray() : TickProxyTray("counted tray") { g_live_tick_objects.fetch_add(1); }
  ~CountedTray() override { g_live_tick_objects.fetch_sub(1); }
};

// Each tray's task waits for its own tickers' tasks on a worker. Those waits must run
// other tasks, or a phase with at least as many trays as workers never finishes.
TEST(TickTrays, ManyAndNestedTraysTickEveryTickerOnceAndAreReleased) {
  constexpr int kFrames = 20;
  for (uint32_t processors : {2u, 4u, 6u}) {  // 2, 4 and 6 workers
    SCOPED_TRACE(processors);
    ASSERT_EQ(g_live_tick_objects.load(), 0);
    qor::async::TaskScheduler scheduler(processors);
    ASSERT_EQ(scheduler.worker_count(), processors);
    testing::TestScheme scheme;
    testing::TestEngine engine(&scheme);
    engine.InitTasks();
    CreateEngineLayer();
    Layer* layer = EngineLayer::Get()->game_layer();
    std::vector<CountedTicker*> tickers;
    auto add = [&](TickProxyTray* tray, TickProxy* object) {
      tray->AddTicker(object);
      layer->AddObject(object);
    };
    auto add_tickers = [&](TickProxyTray* tray) {
      for (int i = 0; i < 2; ++i) {
        tickers.push_back(new CountedTicker());
        add(tray, tickers.back());
      }
    };
    for (int t = 0; t < 64; ++t) {
      auto* tray = new CountedTray();
      add(TickManager::Get(), tray);
      add_tickers(tray);
    }
    TickProxyTray* outer = TickManager::Get();
    for (int depth = 0; depth < 3; ++depth) {
      auto* tray = new CountedTray();
      add(outer, tray);
      add_tickers(tray);
      outer = tray;
    }
    for (int f = 0; f < kFrames; ++f) engine.UpdateFrame(1.0f / 60.0f);
    int wrong = 0;
    for (CountedTicker* t : tickers) wrong += t->runs.load() != kFrames * 7u;
    EXPECT_EQ(wrong, 0) << "of " << tickers.size() << " tickers ran other than once per phase";

    TickManager::Get()->DetachAll();
    DestroyEngineLayer();  // deletes what the release queue still holds
    engine.ShutdownTasks();
    EXPECT_EQ(g_live_tick_objects.load(), 0) << "tick objects left after shut-down";
    g_live_tick_objects.store(0);
  }
}

}  // namespace
}  // namespace zk
