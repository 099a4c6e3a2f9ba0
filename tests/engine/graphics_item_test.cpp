#include "engine/items/graphics_item_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "runtime/async/task_scheduler.h"

namespace zk {
namespace {

// An item that logs its hooks into a shared trace.
class TraceItem : public GraphicsItem {
 public:
  TraceItem(std::string name, uint32_t kind, std::vector<std::string>* trace, bool register_item = false)
      : GraphicsItem(kind, 1, register_item), name_(std::move(name)), trace_(trace) {
    SetEnabled(true);
  }
  void Update(uint32_t) override {
    uint64_t x = updates.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < work; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    sink = x;
    updates.fetch_add(1, std::memory_order_relaxed);
  }
  void Prepare(qor::gfx::CommandContext**) override { ++prepares; }
  void Draw(qor::gfx::CommandContext**) override { trace_->push_back(name_); }
  void OnVisibilityChanged(uint64_t mask) override { trace_->push_back(name_ + (mask ? " shown" : " hidden")); }
  bool CanUnregister() override { return can_unregister; }
  std::atomic<uint32_t> updates{0};
  uint32_t work = 0;  // iterations of busy work per update
  uint64_t sink = 0;
  uint32_t prepares = 0;
  bool can_unregister = true;

 private:
  std::string name_;
  std::vector<std::string>* trace_;
};

std::vector<std::string> Order(const GraphicsItemList& list, const std::vector<std::unique_ptr<TraceItem>>& items) {
  std::vector<std::string> out;
  for (auto* n = list.first(); n != nullptr; n = n->next)
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].get() == n->owner) out.push_back(std::to_string(i));
  return out;
}

TEST(GraphicsItemTest, KindsGiveTheStageDefaultsAndModesFillFromThem) {
  struct Case {
    uint32_t kind;
    uint32_t key;
  };
  for (const Case& c : {Case{0, 0x00000111u}, Case{1, 0x10000121u}, Case{2, 0x20000323u}, Case{4, 0x40000323u},
                        Case{7, 0x70000000u}}) {
    std::vector<std::string> trace;
    TraceItem item("a", c.kind, &trace);
    EXPECT_EQ(item.sort_key(), c.key) << c.kind;
  }
  std::vector<std::string> trace;
  TraceItem item("a", 0, &trace);
  item.SetRenderModes(2, 3, 0, 0);  // additive; depth and rasteriser from stage 2
  EXPECT_EQ(item.sort_key(), 0x20000333u);
  item.SetRenderModes(6, 0, 2, 0);  // stage 6 has no defaults: only depth changes
  EXPECT_EQ(item.sort_key(), 0x60000332u);
}

TEST(GraphicsItemTest, ListKeepsKeyOrderAndEqualKeysKeepInsertionOrder) {
  std::vector<std::string> trace;
  GraphicsItemList list;
  std::vector<std::unique_ptr<TraceItem>> items;
  for (uint32_t kind : {2u, 2u, 3u, 2u}) items.push_back(std::make_unique<TraceItem>("i", kind, &trace));
  for (auto& i : items) AddToSceneList(&list, i.get());
  EXPECT_EQ(Order(list, items), (std::vector<std::string>{"0", "1", "3", "2"}));
  items.push_back(std::make_unique<TraceItem>("i", 0, &trace));
  AddToSceneList(&list, items.back().get());  // below every key: the head
  EXPECT_EQ(Order(list, items), (std::vector<std::string>{"4", "0", "1", "3", "2"}));
  items[0]->SetSortKey(0x30000323u);  // re-sorted after the other stage-3 item
  EXPECT_EQ(Order(list, items), (std::vector<std::string>{"4", "1", "3", "2", "0"}));
  EXPECT_EQ(list.item_count, 5u);
  items[1].reset();  // leaves the list on destruction
  EXPECT_EQ(list.item_count, 4u);
  GraphicsItemList other;
  AddToSceneList(&other, items[3].get());  // moves: never linked into two lists
  EXPECT_EQ(list.item_count, 3u);
  EXPECT_EQ(other.item_count, 1u);
  EXPECT_EQ(items[3]->list(), &other);
}

class GraphicsItemFrameTest : public ::testing::Test {
 protected:
  TraceItem* Add(const char* name, uint32_t kind, uint32_t view_mask) {
    items_.push_back(std::make_unique<TraceItem>(name, kind, &trace_));
    items_.back()->view_mask = view_mask;
    AddToSceneList(&list_, items_.back().get());
    return items_.back().get();
  }
  // One frame: preparation, then stages 2 and 3 over 2D views 1 and 2.
  void Frame() {
    PrepareGraphicsItems(&list_, nullptr);
    for (uint32_t view : {1u, 2u})
      for (uint32_t stage : {2u, 3u}) DrawGraphicsItemStage(&list_, nullptr, stage, 1u << view);
  }
  std::vector<std::string> trace_;
  GraphicsItemList list_;
  std::vector<std::unique_ptr<TraceItem>> items_;
};

TEST_F(GraphicsItemFrameTest, EachItemIsDrawnOnceInTheFirstMatchingViewAndStage) {
  Add("both views", 2, 0b110);
  Add("view 2", 3, 0b100);
  TraceItem* off = Add("disabled", 2, 0b110);
  off->SetEnabled(false);
  Add("3D only", 0, 0b001);
  Add("end", 15, 0b110);
  Frame();
  EXPECT_EQ(trace_, (std::vector<std::string>{"3D only shown", "both views shown", "view 2 shown", "end shown",
                                              "both views", "view 2"}));
  EXPECT_EQ(off->updates.load(), 1u) << "a disabled item is still updated";
  EXPECT_EQ(off->prepares, 1u) << "and prepared";
  trace_.clear();
  Frame();
  EXPECT_EQ(trace_, (std::vector<std::string>{"both views", "view 2"})) << "visibility hooks only on changes";
  // A group mask that no longer covers an item hides it.
  list_.group_masks[0] = list_.group_masks[1] = 0;
  trace_.clear();
  Frame();
  EXPECT_EQ(trace_, (std::vector<std::string>{"3D only hidden", "both views hidden", "view 2 hidden", "end hidden"}));
}

TEST_F(GraphicsItemFrameTest, ModesAreTrackedPerFrameAndZeroKeepsTheLastOne) {
  TraceItem* a = Add("a", 2, 0b10);
  a->SetSortKey(0x20000111u);  // rasteriser 1, blend 1, depth 1
  TraceItem* b = Add("b", 2, 0b10);
  b->SetSortKey(0x200002F0u);  // rasteriser 2, blend 15 (no state), depth 0 (keep)
  PrepareGraphicsItems(&list_, nullptr);
  EXPECT_EQ(list_.current_modes[0], 0u);
  DrawGraphicsItemStage(&list_, nullptr, 2, 0b10);
  EXPECT_EQ(list_.current_modes[0], 15u);
  EXPECT_EQ(list_.current_modes[1], 0u) << "depth 0 is current but sets no state";
  EXPECT_EQ(list_.current_modes[2], 2u);
  PrepareGraphicsItems(&list_, nullptr);
  EXPECT_EQ(list_.current_modes[1], 0u) << "reset every frame";
}

TEST(GraphicsItemRegistryTest, RegisteredItemsLeaveAfterPhaseZeroAndLiveOn) {
  ResetGraphicsItemRegistryTable();
  const uint32_t before = GraphicsItemRegistryCount();
  std::vector<std::string> trace;
  TraceItem transient("transient", 2, &trace, true);
  TraceItem kept("kept", 2, &trace, true);
  kept.can_unregister = false;
  EXPECT_TRUE(transient.HasFlag(GraphicsItem::kRegistered));
  EXPECT_EQ(GraphicsItemRegistryCount(), before + 2);
  ReleaseTransientGraphicsItems();
  EXPECT_FALSE(transient.HasFlag(GraphicsItem::kRegistered));
  EXPECT_TRUE(kept.HasFlag(GraphicsItem::kRegistered));
  EXPECT_EQ(GraphicsItemRegistryCount(), before + 1);
  transient.view_mask = 1;
  GraphicsItemList list;
  AddToSceneList(&list, &transient);
  PrepareGraphicsItems(&list, nullptr);
  DrawGraphicsItemStage(&list, nullptr, 2, 1);
  EXPECT_EQ(trace.back(), "transient") << "leaving the registry does not stop the drawing";
  {
    // A reset keeps the remaining registrations reachable, so destruction still finds
    // and unlinks their nodes.
    TraceItem scoped("scoped", 2, &trace, true);
    ResetGraphicsItemRegistryTable();
    EXPECT_EQ(GraphicsItemRegistryCount(), before + 2);
  }
  EXPECT_EQ(GraphicsItemRegistryCount(), before + 1);
  FreeGraphicsItemRegistryTable();
  kept.can_unregister = true;
  {
    TraceItem late("late", 2, &trace, true);  // the table is made again on first use
    EXPECT_EQ(GraphicsItemRegistryCount(), before + 2);
  }
  ReleaseTransientGraphicsItems();
  EXPECT_EQ(GraphicsItemRegistryCount(), before);
}

TEST(GraphicsItemRegistryTest, BeginFrameAlternatesTheGroupMaskIndex) {
  const uint32_t first = (BeginGraphicsItemFrame(), CurrentGraphicsItemMaskIndex());
  const uint32_t second = (BeginGraphicsItemFrame(), CurrentGraphicsItemMaskIndex());
  const uint32_t third = (BeginGraphicsItemFrame(), CurrentGraphicsItemMaskIndex());
  EXPECT_NE(first, second);
  EXPECT_EQ(first, third);
}

// An attachment that checks it runs after its item's update.
struct OrderCheck : GraphicsItemAttachment {
  const TraceItem* item = nullptr;
  std::atomic<uint32_t> runs{0};
  std::atomic<bool> early{false};
  void UpdateAttached(uint32_t) override {
    if (item->updates.load(std::memory_order_relaxed) == 0) early.store(true);
    runs.fetch_add(1, std::memory_order_relaxed);
  }
};

// Items heavy enough that the update is spread over the workers after the first frame
// measured it.
TEST(GraphicsItemParallelTest, TheParallelUpdateRunsEveryItemAndAttachmentOncePerFrame) {
  qor::async::TaskScheduler scheduler(6);
  std::vector<std::string> trace;
  GraphicsItemList list;
  constexpr uint32_t kItems = 3000;
  std::vector<std::unique_ptr<TraceItem>> items;
  std::vector<OrderCheck> checks(kItems);
  for (uint32_t i = 0; i < kItems; ++i) {
    items.push_back(std::make_unique<TraceItem>("i", 2, &trace));
    items.back()->work = 400;
    checks[i].item = items.back().get();
    items.back()->attached = &checks[i];
    AddToSceneList(&list, items.back().get());
  }
  for (int frame = 0; frame < 3; ++frame) PrepareGraphicsItems(&list, nullptr);
  EXPECT_EQ(list.parallel_frames, 2u);
  for (uint32_t i = 0; i < kItems; ++i) {
    ASSERT_EQ(items[i]->updates.load(), 3u) << i;
    ASSERT_EQ(checks[i].runs.load(), 3u) << i;
    ASSERT_FALSE(checks[i].early.load()) << i;
    ASSERT_EQ(items[i]->prepares, 3u) << i;
  }
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

class KeptUntilAsked : public GraphicsItem {
 public:
  KeptUntilAsked() : GraphicsItem(2, 1, true) {}
  void Draw(qor::gfx::CommandContext**) override {}
};

TEST(GraphicsItemRegistryTest, TheFrameReleasesTransientItemsRightAfterPhaseZero) {
  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  engine.set_frame_pacing_off(true);
  KeptUntilAsked item;
  std::vector<bool> registered;
  engine.after_phase = [&](uint32_t) { registered.push_back(item.HasFlag(GraphicsItem::kRegistered)); };
  engine.UpdateFrame(1.0f / 60);
  ASSERT_EQ(registered.size(), 7u);
  EXPECT_TRUE(registered[0]) << "still registered in the after-phase hook of phase 0";
  EXPECT_FALSE(registered[1]);
}

}  // namespace
}  // namespace zk
