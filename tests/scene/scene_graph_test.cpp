#include "scene/nodes/scene_graph.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/commands/render_command_queue.h"
#include "scene_graph_fixture.h"

namespace qor::gfxt {
namespace {

using testing::TestNode;

// Counts UpdateConstants calls.
struct CountingObject : RenderingObjectGroup {
  void UpdateConstants(gfx::CommandContext**) override { ++uploads; }
  int uploads = 0;
};

std::vector<BaseSceneGraphNode*> Nodes(const SceneNodeList& list) {
  std::vector<BaseSceneGraphNode*> out;
  for (BaseSceneGraphNode* n = list.head.get(); n != nullptr; n = n->next.get()) out.push_back(n);
  return out;
}

TEST(SceneGraph, AddedNodesArePendingUntilUpdateThenActiveAndHookedOnce) {
  SceneGraph g;
  ResourceRef a(new TestNode), b(new TestNode), c(new TestNode);
  c->update_every_frame = 1;
  c->mask = 0x02;
  g.AddNode(a);
  g.AddNode(b);
  g.AddNode(c);
  EXPECT_EQ(Nodes(g.pending_nodes), (std::vector<BaseSceneGraphNode*>{a.get(), b.get()}));
  EXPECT_EQ(Nodes(g.update_nodes), (std::vector<BaseSceneGraphNode*>{c.get()}));  // never pending
  g.Update();
  EXPECT_TRUE(g.pending_nodes.empty());
  EXPECT_EQ(Nodes(g.active_nodes), (std::vector<BaseSceneGraphNode*>{a.get(), b.get()}));
  g.Update();
  g.node_mask = 0x01;  // shares no bit with c: no per-frame hook
  g.Update();
  EXPECT_EQ(static_cast<TestNode*>(a.get())->updates, 1);
  EXPECT_EQ(static_cast<TestNode*>(c.get())->updates, 2);
}

TEST(SceneGraph, RemovingTheHeadOfTwoLeavesTheOtherAsHeadAndTail) {
  SceneGraph g;
  ResourceRef a(new TestNode), b(new TestNode);
  g.AddNode(a);
  g.AddNode(b);
  g.Update();
  g.RemoveNode(a);
  EXPECT_EQ(g.active_nodes.head.get(), b.get());
  EXPECT_EQ(g.active_nodes.tail.get(), b.get());
  EXPECT_FALSE(b->prev);
  EXPECT_FALSE(a->next);
  EXPECT_EQ(g.active_nodes.count, 1u);
  EXPECT_EQ(a->ref_count.load(), 1u);  // only the owner's reference is left
  g.RemoveNode(b);
  EXPECT_FALSE(g.active_nodes.head);
  EXPECT_FALSE(g.active_nodes.tail);
  EXPECT_EQ(b->ref_count.load(), 1u);
}

TEST(SceneGraph, NodeCommandsAddAndRemoveInOneHandOverAndDropTheirReferences) {
  SceneGraph g;
  std::atomic<int> destroyed{0};
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  auto* kept = new TestNode(nullptr, &destroyed);
  auto* gone = new TestNode(nullptr, &destroyed);
  auto* last = new TestNode(nullptr, &destroyed);
  ResourceRef owner_kept(kept), owner_gone(gone), owner_last(last);
  // gone sits between two pending nodes when its remove command runs.
  PostAddNode(&g, kept);
  PostAddNode(&g, gone);
  PostAddNode(&g, last);
  PostRemoveNode(&g, gone);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(Nodes(g.pending_nodes), (std::vector<BaseSceneGraphNode*>{kept, last}));
  EXPECT_EQ(kept->next.get(), last);
  EXPECT_EQ(last->prev.get(), kept);
  EXPECT_TRUE(g.active_nodes.empty());
  EXPECT_EQ(gone->ref_count.load(), 1u);
  EXPECT_EQ(kept->ref_count.load(), 3u);  // owner, list head, last's prev link
  owner_gone.Release();
  EXPECT_EQ(destroyed.load(), 1);
  g.Update();
  EXPECT_EQ(Nodes(g.active_nodes), (std::vector<BaseSceneGraphNode*>{kept, last}));
  // Clear lets go of the graph's references; the owners' nodes survive it.
  g.Clear();
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(kept->ref_count.load(), 1u);
  EXPECT_EQ(last->ref_count.load(), 1u);
  owner_kept.Release();
  owner_last.Release();
  EXPECT_EQ(destroyed.load(), 3);
}

TEST(SceneGraph, RemoveOfANodeInNoListAndRepeatedAddsAreHarmless) {
  SceneGraph g;
  ResourceRef a(new TestNode), b(new TestNode);
  g.RemoveNode(a);
  g.AddNode(b);
  g.AddNode(b);  // already pending: not linked twice
  EXPECT_EQ(g.pending_nodes.count, 1u);
  EXPECT_EQ(a->ref_count.load(), 1u);
  EXPECT_EQ(b->ref_count.load(), 3u);  // owner, head, tail
}

TEST(SceneGraph, NodesPostedFromTwoThreadsAllArrive) {
  SceneGraph g;
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  std::atomic<int> destroyed{0};
  auto post = [&] {
    for (int i = 0; i < 200; ++i) {
      auto* n = new TestNode(nullptr, &destroyed);
      ResourceRef owner(n);
      PostAddNode(&g, n);
      if (i % 2 == 1) PostRemoveNode(&g, n);
    }
  };
  std::thread t1(post), t2(post);
  t1.join();
  t2.join();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  g.Update();
  EXPECT_EQ(g.active_nodes.count, 200u);
  EXPECT_EQ(destroyed.load(), 200);  // removed nodes died with their last command
  g.Clear();
  EXPECT_EQ(destroyed.load(), 400);
}

TEST(SceneGraph, FlushUpdatesCallsEachChangedObjectOnceAndClearsItsFlag) {
  SceneGraph g;
  g.FlushUpdates(nullptr);
  EXPECT_EQ(g.changed_objects.count(), 0u);
  CountingObject a, b;
  a.flags = b.flags = 0x20 | 0x01;
  ASSERT_TRUE(g.changed_objects.Resize(2));
  g.changed_objects[0] = &a;
  g.changed_objects[1] = &b;
  g.FlushUpdates(nullptr);
  g.FlushUpdates(nullptr);
  EXPECT_EQ(a.uploads, 1);
  EXPECT_EQ(b.uploads, 1);
  EXPECT_EQ(a.flags, 0x01);
}

}  // namespace
}  // namespace qor::gfxt
