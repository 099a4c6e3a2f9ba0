// The kept phase graphs under change: a random tree of trays and tickers, mutated
// between frames, checked every frame against a plain model of what must run; and
// changes made by a ticker while its phase runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "runtime/async/task_scheduler.h"
#include "support/allocation_counter.h"
#include "fake_engine.h"

namespace zk {
namespace {

constexpr uint32_t kPhases = 7;
std::atomic<int> g_live{0};

// What a ticker or tray records about its runs, and what the model expects of it.
struct Probe {
  // Written by the test between frames, read by the tickers.
  uint8_t expected[kPhases] = {};
  Probe* parent = nullptr;  // the probe of the tray it is in, null in the tick manager
  bool is_tray = false;
  // Written while the phases run.
  std::atomic<uint32_t> runs[kPhases] = {};
  std::atomic<uint64_t> started{~uint64_t{0}};
  std::atomic<uint64_t> finished{~uint64_t{0}};
};

class ModelWorld;

// Checks, when the object runs, the facts a graph must guarantee.
void CheckedRun(ModelWorld* world, TickProxy* self, Probe& probe, const TickArgument& argument,
                void (*body)(TickProxy*, const TickArgument&));

class ModelTicker : public TickProxy {
 public:
  ModelTicker(ModelWorld* world, uint32_t phase) : TickProxy("model ticker", phase), world_(world) { ++g_live; }
  ~ModelTicker() override { --g_live; }
  void Tick(const TickArgument& argument) override {
    CheckedRun(world_, this, probe, argument, [](TickProxy*, const TickArgument&) {});
  }
  Probe probe;

 private:
  ModelWorld* world_;
};

class ModelTray : public TickProxyTray {
 public:
  explicit ModelTray(ModelWorld* world) : TickProxyTray("model tray"), world_(world) {
    probe.is_tray = true;
    ++g_live;
  }
  ~ModelTray() override { --g_live; }
  void Tick(const TickArgument& argument) override {
    CheckedRun(world_, this, probe, argument, [](TickProxy* self, const TickArgument& a) {
      static_cast<ModelTray*>(self)->TickProxyTray::Tick(a);
    });
  }
  Probe probe;

 private:
  ModelWorld* world_;
};

// The plain model: every live object with its tray, phase, layer, hold and
// prerequisites, kept by the test itself.
struct Entry {
  TickProxy* object;
  Probe* probe;
  int parent;  // index of the tray's entry, -1 for the tick manager
  uint32_t phase;
  bool editor_layer;
  bool held = false;
  bool live = true;
  std::vector<int> prerequisites;
};

class ModelWorld {
 public:
  ModelWorld(uint32_t seed, Layer* game, Layer* editor) : rng_(seed), game_(game), editor_(editor) {}

  std::atomic<uint64_t> violations{0};

  Probe* ProbeOf(const TickProxy* object) const {
    auto it = probes_.find(object);
    return it == probes_.end() ? nullptr : it->second;
  }

  void Build(int tickers, int trays) {
    for (int t = 0; t < trays; ++t) AddTray(false);
    for (int i = 0; i < tickers; ++i) AddTicker();
  }

  // A few random changes of every kind the phase graphs must follow.
  void Mutate() {
    const int changes = 1 + static_cast<int>(rng_() % 4);
    for (int c = 0; c < changes; ++c) {
      switch (rng_() % 10) {
        case 0:
        case 1: if (Count(false) < 220) AddTicker(); else RemoveRandom(false); break;
        case 2: RemoveRandom(false); break;
        case 3: if (Count(true) < 30) AddTray(); else RemoveRandom(true); break;
        case 4:
        case 5: ToggleHold(); break;
        case 6:
        case 7: AddEdge(); break;
        case 8: Reparent(); break;
        case 9: ToggleEditorLayer(); break;
      }
    }
  }

  // Fills every probe's expectations for the next frame and clears its counts.
  void Expect() {
    for (Entry& e : entries_) {
      if (!e.live) continue;
      for (uint32_t p = 0; p < kPhases; ++p) {
        e.probe->expected[p] = 0;
        e.probe->runs[p].store(0, std::memory_order_relaxed);
      }
      e.probe->parent = e.parent < 0 ? nullptr : entries_[e.parent].probe;
    }
    for (uint32_t p = 0; p < kPhases; ++p) ExpectTray(-1, p);
  }

  // Compares the counts of the frame just run with the expectations.
  int Mismatches(std::string* first) const {
    int wrong = 0;
    for (const Entry& e : entries_) {
      if (!e.live) continue;
      for (uint32_t p = 0; p < kPhases; ++p) {
        const uint32_t runs = e.probe->runs[p].load();
        if (runs == e.probe->expected[p]) continue;
        if (wrong++ == 0) {
          *first = std::string(e.probe->is_tray ? "tray" : "ticker") + " phase " + std::to_string(e.phase) +
                   " ran " + std::to_string(runs) + "x in phase " + std::to_string(p) + ", expected " +
                   std::to_string(e.probe->expected[p]);
        }
      }
    }
    return wrong;
  }

  int Count(bool trays) const {
    int n = 0;
    for (const Entry& e : entries_) n += e.live && e.probe->is_tray == trays;
    return n;
  }

 private:
  TickProxyTray* TrayOf(int parent) const {
    return parent < 0 ? TickManager::Get() : static_cast<TickProxyTray*>(entries_[parent].object);
  }
  int Depth(int index) const {
    int d = 0;
    for (int i = index; i >= 0; i = entries_[i].parent) ++d;
    return d;
  }
  // Height of the trays below and including `index` (1 for a tray without trays).
  int Height(int index) const {
    int h = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].live && entries_[i].parent == index && entries_[i].probe->is_tray) {
        h = std::max(h, Height(static_cast<int>(i)));
      }
    }
    return h + 1;
  }
  bool Within(int index, int ancestor) const {
    for (int i = index; i >= 0; i = entries_[i].parent)
      if (i == ancestor) return true;
    return false;
  }
  // A random live tray at most `max_depth` deep, or -1 for the tick manager.
  int RandomTray(int max_depth) {
    std::vector<int> trays{-1};
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].live && entries_[i].probe->is_tray && Depth(static_cast<int>(i)) <= max_depth) {
        trays.push_back(static_cast<int>(i));
      }
    }
    return trays[rng_() % trays.size()];
  }
  int RandomLive() {
    std::vector<int> live;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].live) live.push_back(static_cast<int>(i));
    return live.empty() ? -1 : live[rng_() % live.size()];
  }
  std::vector<int> Siblings(int index) const {
    std::vector<int> out;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].live && static_cast<int>(i) != index && entries_[i].parent == entries_[index].parent) {
        out.push_back(static_cast<int>(i));
      }
    }
    return out;
  }

  int Register(TickProxy* object, Probe* probe, int parent, uint32_t phase, bool editor) {
    TrayOf(parent)->AddTicker(object);
    (editor ? editor_ : game_)->AddObject(object);
    probes_[object] = probe;
    entries_.push_back(Entry{object, probe, parent, phase, editor});
    return static_cast<int>(entries_.size()) - 1;
  }
  // A tray added later comes with a few tickers, as many as a removed one takes along.
  void AddTray(bool filled = true) {
    auto* tray = new ModelTray(this);
    const int index = Register(tray, &tray->probe, RandomTray(2), kTickPhaseAll, false);
    for (int i = 0; filled && i < 7; ++i) AddTicker(index);
  }
  void AddTicker(int tray = -2) {
    const uint32_t phase = static_cast<uint32_t>(rng_() % (kPhases + 1));
    auto* ticker = new ModelTicker(this, phase);
    const int index = Register(ticker, &ticker->probe, tray == -2 ? RandomTray(3) : tray, phase, rng_() % 8 == 0);
    for (int e = 0; e < 2; ++e) AddEdgeFrom(index);
  }
  void AddEdgeFrom(int index) {
    const std::vector<int> siblings = Siblings(index);
    if (siblings.empty()) return;
    const int p = siblings[rng_() % siblings.size()];
    if (entries_[index].object->AddDependency(entries_[p].object)) entries_[index].prerequisites.push_back(p);
  }
  void AddEdge() {
    const int index = RandomLive();
    if (index >= 0) AddEdgeFrom(index);
  }
  void ToggleHold() {
    const int index = RandomLive();
    if (index < 0) return;
    Entry& e = entries_[index];
    e.held = !e.held;
    e.object->set_hold(e.held ? 1 : 0);
  }
  void ToggleEditorLayer() {
    editor_held_ = !editor_held_;
    editor_->AddHoldToSubtree(editor_held_ ? 1u : 0u - 1u);
  }
  // Detaching a ticker hands its prerequisites to its dependants (at the next layer
  // pass, before the next phases); a tray takes its whole subtree with it.
  void Forget(int index) {
    entries_[index].live = false;
    probes_.erase(entries_[index].object);
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& d = entries_[i];
      if (!d.live) continue;
      if (d.parent == index) Forget(static_cast<int>(i));
    }
    for (Entry& d : entries_) {
      if (!d.live) continue;
      std::vector<int> kept;
      for (int p : d.prerequisites) {
        if (p != index) {
          kept.push_back(p);
        } else {
          kept.insert(kept.end(), entries_[index].prerequisites.begin(), entries_[index].prerequisites.end());
        }
      }
      d.prerequisites = kept;
    }
  }
  void RemoveRandom(bool tray) {
    std::vector<int> candidates;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].live && entries_[i].probe->is_tray == tray) candidates.push_back(static_cast<int>(i));
    if (candidates.empty()) return;
    const int index = candidates[rng_() % candidates.size()];
    ASSERT_TRUE(entries_[index].object->Detach());
    Forget(index);
  }
  // Moves a tray with no edges to another tray, keeping the nesting at most 3 deep.
  void Reparent() {
    std::vector<int> free;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (!e.live || !e.probe->is_tray || !e.prerequisites.empty()) continue;
      bool depended_on = false;
      for (const Entry& d : entries_)
        if (d.live && std::count(d.prerequisites.begin(), d.prerequisites.end(), static_cast<int>(i)) != 0)
          depended_on = true;
      if (!depended_on) free.push_back(static_cast<int>(i));
    }
    if (free.empty()) return;
    const int index = free[rng_() % free.size()];
    const int target = RandomTray(3 - Height(index));
    if (target >= 0 && (Within(target, index) || Depth(target) + Height(index) > 3)) return;
    TrayOf(target)->AddTicker(entries_[index].object);
    entries_[index].parent = target;
  }

  // The objects a tray runs in phase `p`: its collected children and, through their
  // prerequisites, every object they wait for; each once.
  void ExpectTray(int tray, uint32_t p) {
    std::vector<int> stack;
    std::vector<bool> in(entries_.size(), false);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (!e.live || e.parent != tray || (e.phase != p && e.phase != kTickPhaseAll)) continue;
      if (e.editor_layer && editor_held_) continue;
      stack.push_back(static_cast<int>(i));
    }
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (in[i]) continue;
      in[i] = true;
      for (int q : entries_[i].prerequisites) stack.push_back(q);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!in[i] || entries_[i].held) continue;
      ++entries_[i].probe->expected[p];
      if (entries_[i].probe->is_tray) ExpectTray(static_cast<int>(i), p);
    }
  }

  std::mt19937 rng_;
  Layer* game_;
  Layer* editor_;
  bool editor_held_ = false;
  std::vector<Entry> entries_;
  std::unordered_map<const TickProxy*, Probe*> probes_;
};

void CheckedRun(ModelWorld* world, TickProxy* self, Probe& probe, const TickArgument& argument,
                void (*body)(TickProxy*, const TickArgument&)) {
  const uint64_t stamp = (CurrentFrameCounter() << 3) | argument.phase;
  auto fail = [world] { world->violations.fetch_add(1, std::memory_order_relaxed); };
  if (probe.started.exchange(stamp, std::memory_order_acq_rel) == stamp) fail();  // twice in a phase
  // Inside its tray's run.
  if (probe.parent != nullptr && (probe.parent->started.load(std::memory_order_acquire) != stamp ||
                                  probe.parent->finished.load(std::memory_order_acquire) == stamp)) {
    fail();
  }
  // After every prerequisite that runs in this phase.
  for (TickProxy* p : self->prerequisites()) {
    const Probe* q = world->ProbeOf(p);
    if (q != nullptr && q->expected[argument.phase] != 0 && q->finished.load(std::memory_order_acquire) != stamp) {
      fail();
    }
  }
  body(self, argument);
  probe.runs[argument.phase].fetch_add(1, std::memory_order_relaxed);
  probe.finished.store(stamp, std::memory_order_release);
}

TEST(TickGraphModel, MutatedNestedGraphMatchesTheModelEveryFrame) {
  constexpr int kFrames = 500;
  for (uint32_t processors : {2u, 4u, 6u}) {  // 2, 4 and 6 workers
    SCOPED_TRACE(processors);
    ASSERT_EQ(g_live.load(), 0);
    qor::async::TaskScheduler scheduler(processors);
    testing::TestScheme scheme;
    testing::TestEngine engine(&scheme);
    engine.InitTasks();
    CreateEngineLayer();
    {
      ModelWorld world(processors * 7919u, EngineLayer::Get()->game_layer(), EngineLayer::Get()->editor_layer());
      world.Build(200, 30);
      int bad_frames = 0;
      std::string first;
      for (int f = 0; f < kFrames; ++f) {
        if (f != 0) world.Mutate();
        world.Expect();
        engine.UpdateFrame(1.0f / 60.0f);
        std::string what;
        if (world.Mismatches(&what) != 0 && bad_frames++ == 0) first = "frame " + std::to_string(f) + ": " + what;
      }
      EXPECT_EQ(bad_frames, 0) << first;
      EXPECT_EQ(world.violations.load(), 0u) << "order, nesting or twice-run violations";
      EXPECT_GT(world.Count(false), 150);
      EXPECT_GT(world.Count(true), 20);

      // Unchanged frames after the changes: the graphs are rebuilt once, then reused.
      world.Expect();
      for (int f = 0; f < 3; ++f) engine.UpdateFrame(1.0f / 60.0f);
      {
        testing::AllocationCounter allocations;
        for (int f = 0; f < 20; ++f) engine.UpdateFrame(1.0f / 60.0f);
        EXPECT_EQ(allocations.count(), 0u) << "heap allocations in warm frames of nested trays";
      }
      EXPECT_EQ(world.violations.load(), 0u);
    }
    TickManager::Get()->DetachAll();
    DestroyEngineLayer();
    engine.ShutdownTasks();
    EXPECT_EQ(g_live.load(), 0) << "tick objects left after shut-down";
    g_live.store(0);
  }
}

std::mutex g_order_lock;
std::vector<std::string> g_order;  // the runs of script tickers, in order

class ScriptTicker : public TickProxy {
 public:
  ScriptTicker(const char* name, uint32_t phase) : TickProxy(name, phase) {}
  void Tick(const TickArgument& argument) override {
    {
      std::lock_guard<std::mutex> hold(g_order_lock);
      g_order.push_back(std::string(name()) + std::to_string(argument.phase));
    }
    if (script) script();
  }
  std::function<void()> script;
};

class TickMidPhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_order.clear();
    engine_.InitTasks();
    CreateEngineLayer();
  }
  void TearDown() override {
    TickManager::Get()->DetachAll();
    DestroyEngineLayer();
    engine_.ShutdownTasks();
  }
  ScriptTicker* Add(const char* name, uint32_t phase) {
    auto* t = new ScriptTicker(name, phase);
    TickManager::Get()->AddTicker(t);
    EngineLayer::Get()->game_layer()->AddObject(t);
    return t;
  }
  testing::TestScheme scheme_;
  testing::TestEngine engine_{&scheme_};
};

// Changes made by a running ticker reach the graphs at the next phase: the phase that
// runs keeps its graph, a detached ticker that has not run yet is skipped and its
// dependants still run after it.
TEST_F(TickMidPhaseTest, ChangesMadeWhileAPhaseRunsAreSeenAtTheNextPhase) {
  ScriptTicker* changer = Add("changer", 2);
  ScriptTicker* doomed = Add("doomed", 2);
  ScriptTicker* after = Add("after", 2);
  ASSERT_TRUE(doomed->AddDependency(changer));
  ASSERT_TRUE(after->AddDependency(doomed));
  ScriptTicker* added = nullptr;
  changer->script = [&] {
    added = Add("added", kTickPhaseAll);
    ASSERT_TRUE(added->AddDependency(changer));
    ASSERT_TRUE(after->AddDependency(added));
    doomed->Detach();
    changer->script = nullptr;
  };
  engine_.UpdateFrame(1.0f / 60.0f);
  // Phase 2 ran the graph it started with: "added" first runs in phase 3 (its
  // prerequisite "changer" before it), "doomed" never.
  const std::vector<std::string> expected{"changer2", "after2",  "changer3", "added3", "changer4",
                                          "added4",   "changer5", "added5",  "changer6", "added6"};
  EXPECT_EQ(g_order, expected);
  g_order.clear();
  engine_.UpdateFrame(1.0f / 60.0f);
  // "after" now waits for "added" and, in place of "doomed", for "changer".
  std::vector<std::string> next;
  for (uint32_t p = 0; p < 7; ++p) {
    next.push_back("changer" + std::to_string(p));
    next.push_back("added" + std::to_string(p));
    if (p == 2) next.push_back("after2");
  }
  EXPECT_EQ(g_order, next);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// Detached prerequisites leave the list in one layer pass, however many of them there
// are and whatever they hand on, before the pass deletes them.
TEST_F(TickMidPhaseTest, PruningDropsEveryDetachedPrerequisiteInOnePass) {
  ScriptTicker* dependant = Add("dependant", 1);
  ScriptTicker* kept = Add("kept", 1);
  ScriptTicker* x = Add("x", 1);
  ScriptTicker* y = Add("y", 1);
  ScriptTicker* z = Add("z", 1);
  ASSERT_TRUE(x->AddDependency(kept));
  for (ScriptTicker* p : {x, y, z}) ASSERT_TRUE(dependant->AddDependency(p));
  engine_.UpdateFrame(1.0f / 60.0f);
  for (ScriptTicker* p : {x, y, z}) ASSERT_TRUE(p->Detach());
  for (int f = 0; f < 4; ++f) engine_.UpdateFrame(1.0f / 60.0f);  // prunes, then deletes
  ASSERT_EQ(dependant->prerequisites().count(), 1u);
  EXPECT_EQ(dependant->prerequisites()[0], kept);
  g_order.clear();
  engine_.UpdateFrame(1.0f / 60.0f);
  EXPECT_EQ(g_order, (std::vector<std::string>{"kept1", "dependant1"}));
}

}  // namespace
}  // namespace zk
