#include "engine/field/aabb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

namespace test_tree {
// A payload that is only a world box.
struct Box {
  float min[3];
  float max[3];
};
// The same payload, for a tree whose queries list each payload once.
struct SharedBox {
  Box box;
};
}  // namespace test_tree

namespace zk {
template <>
struct AABBTreeTraits<test_tree::Box> {
  using Pickup = AABBTreeItem<test_tree::Box>;
  static constexpr bool kSkipListedPickups = false;
  static void Bounds(const AABBTreeItem<test_tree::Box>& e, float* min, float* max) {
    for (int a = 0; a < 3; ++a) {
      min[a] = e.item->min[a];
      max[a] = e.item->max[a];
    }
  }
  static Pickup* PickupOf(AABBTreeItem<test_tree::Box>* e) { return e; }
};
template <>
struct AABBTreeTraits<test_tree::SharedBox> {
  using Pickup = test_tree::SharedBox;
  static constexpr bool kSkipListedPickups = true;
  static void Bounds(const AABBTreeItem<test_tree::SharedBox>& e, float* min, float* max) {
    for (int a = 0; a < 3; ++a) {
      min[a] = e.item->box.min[a];
      max[a] = e.item->box.max[a];
    }
  }
  static Pickup* PickupOf(AABBTreeItem<test_tree::SharedBox>* e) { return e->item; }
};
}  // namespace zk

namespace zk {
namespace {

using test_tree::Box;
using Tree = AABBTreeNode<Box>;
using Entry = AABBTreeItem<Box>;

constexpr float kOrigin[3] = {100.0f, -20.0f, 50.0f};

struct Fixture {
  qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator();
  Tree root{kOrigin, allocator};
  qor::memory::LinearAllocator linear;
  AABBTreePickupContainerAllocator<Tree::PickupData> pickup_allocator{&linear};
};

Box RandomBox(std::mt19937& rng) {
  std::uniform_real_distribution<float> pos(0.0f, 400.0f);
  std::uniform_real_distribution<float> size(0.5f, 12.0f);
  Box b;
  for (int a = 0; a < 3; ++a) {
    b.min[a] = pos(rng);
    b.max[a] = b.min[a] + size(rng);
  }
  return b;
}

// Walks the whole tree and checks every structural rule; answers the entries found.
std::set<const Entry*> Validate(const Tree& root) {
  std::set<const Entry*> found;
  size_t tree_made = 0;
  struct Walk {
    const Tree& root;
    std::set<const Entry*>& found;
    size_t& tree_made;
    // Answers the number of entries below the node.
    uint32_t operator()(const Tree* n) {
      if (n != &root) {
        ++tree_made;
        EXPECT_TRUE(root.OwnsNode(n));
        EXPECT_TRUE(n->tree_owned());
        EXPECT_EQ(n->level(), n->parent()->level() + 1);
      }
      uint32_t entries = 0;
      if (n->IsLeaf()) {
        float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const Entry* e = n->items(); e != nullptr; e = e->next) {
          EXPECT_EQ(e->node, n);
          EXPECT_EQ(e->tree, &root);
          EXPECT_TRUE(root.Contains(e));
          EXPECT_TRUE(found.insert(e).second) << "entry listed twice";
          float bmin[3], bmax[3];
          root.RelativeBounds(*e, bmin, bmax);
          for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], bmin[a]);
            max[a] = std::max(max[a], bmax[a]);
          }
          ++entries;
        }
        if (n != &root) {
          EXPECT_EQ(entries, 1u) << "a leaf holds one entry";
        }
        if (entries != 0) {
          for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(n->box_min()[a], min[a]);
            EXPECT_EQ(n->box_max()[a], max[a]);
          }
          EXPECT_EQ(n->height(), n->level());
          EXPECT_EQ(n->weight(), entries + 1);
        }
        return entries;
      }
      EXPECT_EQ(n->items(), nullptr);
      EXPECT_NE(n->left(), nullptr);
      EXPECT_NE(n->right(), nullptr);
      if (n->left() == nullptr || n->right() == nullptr) return 0;
      EXPECT_EQ(n->left()->parent(), n);
      EXPECT_EQ(n->right()->parent(), n);
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(n->box_min()[a], std::min(n->left()->box_min()[a], n->right()->box_min()[a]));
        EXPECT_EQ(n->box_max()[a], std::max(n->left()->box_max()[a], n->right()->box_max()[a]));
      }
      EXPECT_EQ(n->height(), std::max(n->left()->height(), n->right()->height()));
      entries = (*this)(n->left()) + (*this)(n->right());
      // Weights are cached estimates: at least the entries below, at most the full count.
      EXPECT_GE(n->weight(), entries);
      EXPECT_LE(n->weight(), Tree::CountItems(n));
      return entries;
    }
  };
  Walk{root, found, tree_made}(&root);
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_EQ(root.node_count(), tree_made);
  EXPECT_EQ(root.item_count(), found.size());
  for (uint64_t key : root.dirty_list()) EXPECT_TRUE(reinterpret_cast<const Tree*>(key) == &root || root.OwnsNode(reinterpret_cast<const Tree*>(key)));
  return found;
}

TEST(AABBTree, FirstEntryStaysInTheRootAndTheSecondSplitsIt) {
  Fixture f;
  Box a{{0, 0, 0}, {1, 1, 1}};
  Box b{{-5, 0, 0}, {-4, 1, 1}};
  Entry ea{nullptr, nullptr, nullptr, &a};
  Entry eb{nullptr, nullptr, nullptr, &b};
  f.root.Insert(&ea);
  EXPECT_EQ(ea.node, &f.root);
  EXPECT_TRUE(f.root.IsLeaf());
  EXPECT_FLOAT_EQ(f.root.box_min()[0], 0.0f - kOrigin[0]);

  f.root.Insert(&eb);
  ASSERT_FALSE(f.root.IsLeaf());
  // Ordered by centre along x: b (x = -4.5) goes left.
  EXPECT_EQ(f.root.left()->items(), &eb);
  EXPECT_EQ(f.root.right()->items(), &ea);
  EXPECT_EQ(Validate(f.root).size(), 2u);

  // Removing one collapses the root back into a leaf that holds the other.
  Tree::Remove(&eb);
  EXPECT_TRUE(f.root.IsLeaf());
  EXPECT_EQ(f.root.items(), &ea);
  EXPECT_EQ(ea.node, &f.root);
  EXPECT_EQ(eb.node, nullptr);
  EXPECT_EQ(f.root.node_count(), 0u);
  EXPECT_EQ(Validate(f.root).size(), 1u);

  Tree::Remove(&ea);
  EXPECT_EQ(f.root.item_count(), 0u);
  Tree::PickupList list(&f.pickup_allocator);
  const float everywhere_min[3] = {-1e9f, -1e9f, -1e9f};
  const float everywhere_max[3] = {1e9f, 1e9f, 1e9f};
  f.root.QueryBox(list, everywhere_min, everywhere_max, nullptr);
  EXPECT_EQ(list.count(), 0u);
}

TEST(AABBTree, DistantLargeEntryBecomesSiblingOfTheWholeTree) {
  Fixture f;
  std::vector<Box> boxes;
  for (int i = 0; i < 8; ++i) boxes.push_back(Box{{float(i), 0, 0}, {i + 0.5f, 0.5f, 0.5f}});
  boxes.push_back(Box{{5000, 5000, 5000}, {5100, 5100, 5100}});
  std::vector<Entry> entries(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) entries[i].item = &boxes[i];
  for (size_t i = 0; i + 1 < boxes.size(); ++i) f.root.Insert(&entries[i]);
  Tree* old_left = f.root.left();
  Tree* old_right = f.root.right();
  f.root.Insert(&entries.back());
  EXPECT_EQ(f.root.right(), entries.back().node);
  ASSERT_NE(f.root.left(), nullptr);
  EXPECT_EQ(f.root.left()->left(), old_left);
  EXPECT_EQ(f.root.left()->right(), old_right);
  EXPECT_EQ(old_left->level(), 2u);
  EXPECT_EQ(Validate(f.root).size(), boxes.size());
}

// Applies a fixed-seed mix of insertions, moves, removals and rebalancing passes and
// checks the whole structure after each step.
TEST(AABBTree, StructureHoldsThroughARandomMixOfOperations) {
  Fixture f;
  std::mt19937 rng(20261227);
  constexpr int kSlots = 1500;
  std::vector<Box> boxes(kSlots);
  std::vector<Entry> entries(kSlots);
  std::vector<int> in_tree;
  std::vector<int> free_slots;
  for (int i = kSlots - 1; i >= 0; --i) free_slots.push_back(i);
  std::uniform_int_distribution<int> op(0, 99);
  int rotations_seen = 0;
  for (int step = 0; step < 10000; ++step) {
    const int o = op(rng);
    if ((o < 40 || in_tree.empty()) && !free_slots.empty()) {
      const int s = free_slots.back();
      free_slots.pop_back();
      boxes[s] = RandomBox(rng);
      entries[s] = Entry{nullptr, nullptr, nullptr, &boxes[s]};
      f.root.Insert(&entries[s]);
      in_tree.push_back(s);
    } else if (o < 70 && !in_tree.empty()) {
      const int s = in_tree[rng() % in_tree.size()];
      std::uniform_real_distribution<float> shift(-6.0f, 6.0f);
      for (int a = 0; a < 3; ++a) {
        const float d = shift(rng);
        boxes[s].min[a] += d;
        boxes[s].max[a] += d;
      }
      Tree* leaf = entries[s].node;
      if (leaf->RefitLeaf()) f.root.QueueRebalance(leaf);
    } else if (o < 95 && !in_tree.empty()) {
      const size_t k = rng() % in_tree.size();
      const int s = in_tree[k];
      Tree::Remove(&entries[s]);
      EXPECT_EQ(entries[s].node, nullptr);
      in_tree[k] = in_tree.back();
      in_tree.pop_back();
      free_slots.push_back(s);
    } else {
      const uint32_t height_before = f.root.height();
      f.root.Rebalance();
      EXPECT_TRUE(f.root.dirty_list().empty());
      rotations_seen += f.root.height() != height_before;
    }
    const std::set<const Entry*> found = Validate(f.root);
    ASSERT_EQ(found.size(), in_tree.size()) << "step " << step;
    if (HasFailure()) FAIL() << "step " << step;
  }
  EXPECT_GT(rotations_seen, 0);
}

TEST(AABBTree, BoxAndSphereQueriesEqualBruteForce) {
  Fixture f;
  std::mt19937 rng(7);
  constexpr int kCount = 2000;
  std::vector<Box> boxes(kCount);
  std::vector<Entry> entries(kCount);
  for (int i = 0; i < kCount; ++i) {
    boxes[i] = RandomBox(rng);
    entries[i].item = &boxes[i];
    f.root.Insert(&entries[i]);
  }
  // Rejects every entry of an odd index.
  Tree::Filter even{&entries, [](void* context, Entry* e) {
                      auto* all = static_cast<std::vector<Entry>*>(context);
                      return (e - all->data()) % 2 == 0;
                    }};
  for (int q = 0; q < 1000; ++q) {
    const Box query = RandomBox(rng);
    const bool filtered = q % 4 == 0;
    float qmin[3], qmax[3];
    for (int a = 0; a < 3; ++a) {
      qmin[a] = query.min[a] * 3.0f - kOrigin[a];
      qmax[a] = query.max[a] * 3.0f - kOrigin[a];
      qmin[a] = std::min(qmin[a], qmax[a] - 1.0f);
    }
    f.linear.Rewind(nullptr);
    Tree::PickupList list(&f.pickup_allocator);
    f.root.QueryBox(list, qmin, qmax, filtered ? &even : nullptr);
    std::set<const Entry*> got;
    for (const auto& p : list) {
      EXPECT_EQ(p.distance, 0.0f);
      got.insert(p.item);
    }
    EXPECT_EQ(got.size(), list.count()) << "an entry was listed twice";
    std::set<const Entry*> want;
    for (int i = 0; i < kCount; ++i) {
      if (filtered && i % 2 != 0) continue;
      bool overlap = true;
      for (int a = 0; a < 3; ++a) {
        overlap &= !(boxes[i].min[a] - kOrigin[a] > qmax[a] || qmin[a] > boxes[i].max[a] - kOrigin[a]);
      }
      if (overlap) want.insert(&entries[i]);
    }
    ASSERT_EQ(got, want) << "box query " << q;

    // A sphere around the query's corner.
    const float point[3] = {qmin[0], qmin[1], qmin[2]};
    const float radius = 5.0f + float(q % 40);
    Tree::PickupList sphere(&f.pickup_allocator);
    f.root.QuerySweep(sphere, point, radius * radius, filtered ? &even : nullptr);
    std::set<const Entry*> near;
    for (const auto& p : sphere) {
      near.insert(p.item);
      float d2 = 0;
      for (int a = 0; a < 3; ++a) {
        const float lo = p.item->item->min[a] - kOrigin[a];
        const float hi = p.item->item->max[a] - kOrigin[a];
        const float d = point[a] < lo ? lo - point[a] : (point[a] > hi ? point[a] - hi : 0.0f);
        d2 += d * d;
      }
      EXPECT_NEAR(p.distance, std::sqrt(d2), 1e-3f);
    }
    std::set<const Entry*> near_want;
    for (int i = 0; i < kCount; ++i) {
      if (filtered && i % 2 != 0) continue;
      float lo[3], hi[3];
      f.root.RelativeBounds(entries[i], lo, hi);
      float d2 = 0;
      for (int a = 0; a < 3; ++a) {
        const float d = point[a] < lo[a] ? lo[a] - point[a] : (point[a] > hi[a] ? point[a] - hi[a] : 0.0f);
        d2 += d * d;
      }
      if (d2 <= radius * radius) near_want.insert(&entries[i]);
    }
    ASSERT_EQ(near, near_want) << "sphere query " << q;
  }
}

TEST(AABBTree, PickupsOfOnePayloadAreListedOnceWhenTheTraitsAskForIt) {
  using SharedTree = AABBTreeNode<test_tree::SharedBox>;
  using SharedEntry = AABBTreeItem<test_tree::SharedBox>;
  const float origin[3] = {0, 0, 0};
  SharedTree root(origin, qor::memory::GlobalAllocator());
  test_tree::SharedBox payload{{{0, 0, 0}, {1, 1, 1}}};
  test_tree::SharedBox other{{{3, 0, 0}, {4, 1, 1}}};
  SharedEntry first{nullptr, nullptr, nullptr, &payload};
  SharedEntry second{nullptr, nullptr, nullptr, &payload};
  SharedEntry third{nullptr, nullptr, nullptr, &other};
  root.Insert(&first);
  root.Insert(&second);
  root.Insert(&third);
  qor::memory::LinearAllocator linear;
  AABBTreePickupContainerAllocator<SharedTree::PickupData> alloc(&linear);
  SharedTree::PickupList list(&alloc);
  const float min[3] = {-1, -1, -1};
  const float max[3] = {10, 10, 10};
  root.QueryBox(list, min, max, nullptr);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_NE(list[0].item, list[1].item);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(AABBTree, RebalancingADegenerateTreeMakesItShallower) {
  Fixture f;
  constexpr int kCount = 256;
  std::vector<Box> boxes(kCount);
  std::vector<Entry> entries(kCount);
  // Ever larger boxes along a line push each new entry in as a sibling at the root.
  for (int i = 0; i < kCount; ++i) {
    const float x = float(i) * float(i);
    boxes[i] = Box{{x, 0, 0}, {x + 1 + float(i), 1, 1}};
    entries[i].item = &boxes[i];
    f.root.Insert(&entries[i]);
  }
  const uint32_t before = f.root.height();
  for (Entry& e : entries) f.root.QueueRebalance(e.node);
  f.root.Rebalance();
  Validate(f.root);
  EXPECT_LT(f.root.height(), before);
}

// Queueing a node twice lists it once, the list reads in ascending order, and nodes a
// removal freed are neither owned nor queued; pointers into a node are not nodes.
TEST(AABBTree, QueueListsNodesOnceInOrderAndFreedNodesAreNotOwned) {
  Fixture f;
  std::mt19937 rng(5);
  std::vector<Box> boxes(40);
  std::vector<Entry> entries(40);
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = RandomBox(rng);
    entries[i].item = &boxes[i];
    f.root.Insert(&entries[i]);
  }
  for (int round = 0; round < 2; ++round) {
    for (Entry& e : entries) f.root.QueueRebalance(e.node->parent());
  }
  const auto& queued = f.root.dirty_list();
  std::set<uint64_t> distinct;
  for (Entry& e : entries) distinct.insert(reinterpret_cast<uint64_t>(e.node->parent()));
  ASSERT_EQ(queued.count(), distinct.size());
  EXPECT_TRUE(std::is_sorted(queued.begin(), queued.end()));

  // A removal frees the entry's leaf and its sibling: neither stays owned or queued.
  const Tree* leaf = entries[0].node;
  EXPECT_TRUE(f.root.OwnsNode(leaf));
  Tree::Remove(&entries[0]);
  EXPECT_FALSE(f.root.OwnsNode(leaf));
  for (uint64_t key : f.root.dirty_list()) {
    const auto* node = reinterpret_cast<const Tree*>(key);
    EXPECT_TRUE(node == &f.root || f.root.OwnsNode(node));
  }
  EXPECT_FALSE(f.root.OwnsNode(&f.root));
  EXPECT_FALSE(f.root.OwnsNode(reinterpret_cast<const Tree*>(reinterpret_cast<const char*>(entries[1].node) + 4)));
  f.root.Rebalance();
  EXPECT_TRUE(f.root.dirty_list().empty());

  // Entries going back in reuse the freed slots.
  const uint32_t nodes = f.root.node_count();
  Tree::Remove(&entries[1]);
  f.root.Insert(&entries[0]);
  f.root.Insert(&entries[1]);
  EXPECT_EQ(f.root.node_count(), nodes + 2);
  EXPECT_EQ(Validate(f.root).size(), entries.size());
}

}  // namespace
}  // namespace zk
