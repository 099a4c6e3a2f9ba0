#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/engine_layer.h"
#include "engine/objects/entity.h"
#include "engine/objects/layer.h"
#include "engine/objects/layer_proxy.h"

namespace zk {
namespace {

std::vector<std::string> g_log;
int g_deleted = 0;

// A proxy that logs its steps and answers IsReady from a flag.
class LogProxy : public LayerProxy {
 public:
  explicit LogProxy(const std::string& name, bool ready = true) : LayerProxy(name), ready_(ready) {}
  ~LogProxy() override { ++g_deleted; }
  bool IsReady() override {
    g_log.push_back("ready? " + std::string(name()));
    return ready_;
  }
  void Start() override { g_log.push_back("start " + std::string(name())); }
  void Update() override {
    g_log.push_back("update " + std::string(name()));
    if (on_update) on_update();
  }
  void OnDestroy() override { g_log.push_back("destroy " + std::string(name())); }
  bool ready_;
  std::function<void()> on_update;
};

class Counted : public EngineObject {
 public:
  using EngineObject::EngineObject;
  ~Counted() override { ++g_deleted; }
};

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_deleted = 0;
    engine_ = CreateEngineLayer();
  }
  void TearDown() override { DestroyEngineLayer(); }

  // The application's pattern: proxy, layer, link, register, OnCreate.
  Layer* Make(const std::string& name, Layer* parent, bool ready = true) {
    auto* proxy = new LogProxy(name, ready);
    auto* layer = new Layer(proxy);
    layer->AddChild(parent);
    ActivateLayer(layer);
    proxy->OnCreate();
    return layer;
  }
  LogProxy* P(Layer* l) { return static_cast<LogProxy*>(l->proxy()); }
  void Pass() {
    g_log.clear();
    engine_->Update();
  }
  EngineLayer* engine_ = nullptr;
};

TEST_F(LayerTest, TypeTests) {
  Layer* game = engine_->game_layer();
  EXPECT_TRUE(game->proxy()->IsA(&BuiltinLayer::kTypeTag));
  EXPECT_TRUE(game->proxy()->IsA(&LayerProxy::kTypeTag));
  EXPECT_TRUE(game->proxy()->IsA(&EngineObject::kTypeTag));
  EXPECT_FALSE(game->proxy()->IsA(&EngineLayer::kTypeTag));
  EXPECT_TRUE(engine_->IsA(&EngineLayer::kTypeTag));
  EXPECT_EQ(GetGameLayer(), game);
  EXPECT_EQ(FindLayer(MakeName("never")), nullptr);
}

TEST_F(LayerTest, ReadinessStartOrderAndUpdates) {
  Pass();  // the built-in layers become ready...
  Pass();  // ...and start
  EXPECT_TRUE(engine_->builtin_layers_started());
  Layer* game = engine_->game_layer();
  Layer* parent = Make("parent", game, false);
  Layer* child = Make("child", parent, true);
  Layer* grandchild = Make("grandchild", child, true);

  const std::vector<std::string> updates{"update parent", "update child", "update grandchild"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  Pass();  // parent not ready: its descendants are not asked, but all are updated
  EXPECT_EQ(g_log, with(updates, {"ready? parent"}));
  P(parent)->ready_ = true;
  Pass();  // parent becomes ready at the end of this pass
  EXPECT_EQ(g_log, with(updates, {"ready? parent"}));
  Pass();  // child asked; grandchild waits until child was ready when collected
  EXPECT_EQ(g_log, with(updates, {"ready? child"}));
  Pass();
  EXPECT_EQ(g_log, with(updates, {"ready? grandchild"}));
  EXPECT_FALSE(parent->started());
  Pass();  // subtree ready: started in post-order before this pass's updates
  EXPECT_EQ(g_log, with({"start grandchild", "start child", "start parent"}, updates));
  Pass();
  EXPECT_EQ(g_log, updates);  // started once only
  EXPECT_TRUE(grandchild->started() && child->started() && parent->started());
}

TEST_F(LayerTest, DestroyDuringOwnUpdate) {
  Layer* a = Make("a", engine_->game_layer());
  Layer* b = Make("b", engine_->game_layer());
  for (int i = 0; i < 4; ++i) Pass();
  P(a)->on_update = [a] { a->Destroy(); };
  Pass();
  // Still in this pass's arrays: b is updated after a destroyed itself.
  EXPECT_EQ(g_log, (std::vector<std::string>{"update a", "destroy a", "update b"}));
  EXPECT_TRUE(a->destroyed());
  EXPECT_EQ(FindLayer(MakeName("a")), nullptr);  // unregistered at once
  EXPECT_EQ(g_deleted, 0);
  Pass();  // layer deleted and proxy released at the start of the next pass
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"update b"}));
  EXPECT_TRUE(b->Destroy());
  EXPECT_FALSE(b->Destroy());  // the proxy is detached already
}

TEST_F(LayerTest, DuplicateNamesDoNotOverflowOrUnregisterEachOther) {
  // Forty layers of one name: the per-frame arrays are sized from what is collected,
  // not from the one registered name.
  std::vector<Layer*> layers;
  for (int i = 0; i < 40; ++i) layers.push_back(Make("same", engine_->game_layer()));
  Pass();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "update same"), 40);
  EXPECT_GE(engine_->section_capacity(), 42u);
  EXPECT_EQ(FindLayer(MakeName("same")), layers[0]);  // the first registration is kept
  // Destroying a later twin must not remove the first one's entry.
  layers[5]->Destroy();
  EXPECT_EQ(FindLayer(MakeName("same")), layers[0]);
  layers[0]->Destroy();
  EXPECT_EQ(FindLayer(MakeName("same")), nullptr);
  Pass();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "update same"), 38);
}

TEST_F(LayerTest, ReleaseQueueDeletesOneTablePerPass) {
  Layer* layer = Make("objects", engine_->game_layer());
  std::vector<Counted*> objects;
  for (int i = 0; i < 513; ++i) {
    auto* o = new Counted("o");
    layer->AddObject(o);
    objects.push_back(o);
  }
  EXPECT_EQ(layer->object_count(), 513u);
  for (Counted* o : objects) EXPECT_TRUE(o->Detach());
  EXPECT_FALSE(objects[0]->Detach());
  EXPECT_EQ(layer->object_count(), 0u);
  EXPECT_EQ(engine_->release_queue().queued(), 513u);
  Pass();
  EXPECT_EQ(g_deleted, 512);
  Pass();
  EXPECT_EQ(g_deleted, 513);
  EXPECT_EQ(engine_->release_queue().table_count(), 64u);
}

TEST_F(LayerTest, FullReleaseAndRingGrowth) {
  Layer* layer = Make("objects", engine_->game_layer());
  // More than the ring holds: it grows instead of failing.
  constexpr int kCount = 64 * 512 + 3;
  for (int i = 0; i < kCount; ++i) {
    auto* o = new Counted("o");
    layer->AddObject(o);
    o->Detach();
  }
  EXPECT_EQ(engine_->release_queue().table_count(), 65u);
  engine_->RequestFullRelease(true);
  Pass();
  EXPECT_EQ(g_deleted, kCount);
  EXPECT_EQ(engine_->release_queue().queued(), 0u);
  // Read and write are on one table again: the next object goes after one pass.
  auto* o = new Counted("late");
  layer->AddObject(o);
  o->Detach();
  Pass();
  EXPECT_EQ(g_deleted, kCount + 1);
}

TEST_F(LayerTest, DestructorDetachingAnotherObjectDoesNotDeadlock) {
  Layer* layer = Make("objects", engine_->game_layer());
  struct Owner : Counted {
    using Counted::Counted;
    Counted* child = nullptr;
    ~Owner() override { child->Detach(); }
  };
  auto* owner = new Owner("owner");
  owner->child = new Counted("child");
  layer->AddObject(owner);
  layer->AddObject(owner->child);
  owner->Detach();
  Pass();
  EXPECT_EQ(g_deleted, 1);
  Pass();  // the child was queued by the owner's destructor
  EXPECT_EQ(g_deleted, 2);
}

TEST_F(LayerTest, HoldCountFollowsTheParent) {
  Layer* held = Make("held", engine_->game_layer());
  held->AddHoldToSubtree(2);
  Layer* moving = Make("moving", engine_->game_layer());
  Layer* below = Make("below", moving);
  moving->AddChild(held);
  EXPECT_EQ(moving->hold_count(), 2u);
  EXPECT_EQ(below->hold_count(), 2u);
  moving->AddChild(engine_->game_layer());
  EXPECT_EQ(moving->hold_count(), 0u);
  EXPECT_EQ(below->hold_count(), 0u);
  EXPECT_EQ(engine_->game_layer()->last_child(), moving);
  EXPECT_EQ(held->first_child(), nullptr);
}

TEST_F(LayerTest, EntityDetachesItsComponents) {
  Layer* layer = Make("entities", engine_->game_layer());
  struct Gear : Component {
    using Component::Component;
    ~Gear() override { ++g_deleted; }
    void OnDetachedFromEntity() override { g_log.push_back("gear detached"); }
  };
  auto* entity = new Entity("e");
  auto* gear = new Gear("g");
  layer->AddObject(entity);
  layer->AddObject(gear);
  entity->AddComponent(gear);
  g_log.clear();
  EXPECT_TRUE(entity->Detach());
  EXPECT_EQ(g_log, (std::vector<std::string>{"gear detached"}));
  EXPECT_TRUE(entity->components().empty());
  EXPECT_TRUE(gear->detached());
  EXPECT_EQ(layer->object_count(), 0u);
}

// Objects still in a layer when the engine layer goes (the tick manager detaches its
// tickers after it) lose their layer instead of pointing at the freed one; an object
// deleted while in a layer leaves the layer's list.
TEST(LayerTearDown, ObjectsOutlivingTheirLayerDetachSafely) {
  CreateEngineLayer();
  Layer* game = GetGameLayer();
  auto* late = new Counted("late");
  auto* gone = new Counted("gone");
  game->AddObject(late);
  game->AddObject(gone);
  delete gone;
  EXPECT_EQ(game->object_count(), 1u);
  DestroyEngineLayer();
  EXPECT_EQ(late->layer(), nullptr);
  EXPECT_TRUE(late->Detach());
  delete late;
}

}  // namespace
}  // namespace zk
