#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "collision/collision_shape_box.h"
#include "collision/collision_shape_sphere.h"
#include "collision_fixtures.h"
#include "runtime/memory/linear_allocator.h"

namespace zk {
namespace {

using collision_test::At;
using Tree = CollisionShapeTree;
using Item = CollisionShape3D::TreeItem;

struct Fixture {
  const float origin[3] = {0, 0, 0};
  Tree root{origin, qor::memory::GlobalAllocator()};
  qor::memory::LinearAllocator linear;
  AABBTreePickupContainerAllocator<Tree::PickupData> pickup_allocator{&linear};

  // Shapes enter with a valid cache, as the checker inserts them.
  void Insert(CollisionShape3D& s) {
    if (!s.IsTransformCached()) s.RefreshTransform();
    root.Insert(s.GetTreeItem());
    s.SetInTree(true);
  }
  void Remove(CollisionShape3D& s) {
    Tree::Remove(s.GetTreeItem());
    s.SetInTree(false);
  }
  // A moved shape refits its leaf and queues it for the next rebalancing.
  void Move(CollisionShape3D& s, const qor::math::Matrix34& m) {
    s.SetWorldMatrix(m, true);
    Item* item = s.GetTreeItem();
    if (item->node != nullptr && item->node->RefitLeaf()) root.QueueRebalance(item->node);
  }
  std::vector<CollisionShape3D*> Query(const float min[3], const float max[3]) {
    Tree::PickupList list(&pickup_allocator);
    root.QueryBox(list, min, max, nullptr);
    std::vector<CollisionShape3D*> out;
    for (const auto& p : list) out.push_back(p.item);
    return out;
  }
};

bool Overlaps(const float* amin, const float* amax, const float* bmin, const float* bmax) {
  for (int a = 0; a < 3; ++a) {
    if (amin[a] > bmax[a] || bmin[a] > amax[a]) return false;
  }
  return true;
}

// Checks every structural rule of the tree; answers the shapes found in it.
std::set<const CollisionShape3D*> Validate(const Tree& root) {
  std::set<const CollisionShape3D*> found;
  uint32_t made = 0;
  struct Walk {
    const Tree& root;
    std::set<const CollisionShape3D*>& found;
    uint32_t& made;
    void operator()(const Tree* n) {
      if (n != &root) {
        ++made;
        EXPECT_TRUE(root.OwnsNode(n));
        ASSERT_NE(n->parent(), nullptr);
        EXPECT_EQ(n->level(), n->parent()->level() + 1);
      }
      if (n->IsLeaf()) {
        float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        uint32_t items = 0;
        for (const Item* e = n->items(); e != nullptr; e = e->next) {
          EXPECT_EQ(e->node, n);
          EXPECT_EQ(e->tree, &root);
          EXPECT_EQ(e->item->GetTreeItem(), e);
          EXPECT_TRUE(e->item->IsInTree());
          EXPECT_TRUE(found.insert(e->item).second) << "shape listed twice";
          for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], e->item->GetBoundsMin()[a]);
            max[a] = std::max(max[a], e->item->GetBoundsMax()[a]);
          }
          ++items;
        }
        if (n != &root) {
          EXPECT_EQ(items, 1u) << "one shape per leaf";
        }
        if (items != 0) {
          for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(n->box_min()[a], min[a]);
            EXPECT_EQ(n->box_max()[a], max[a]);
          }
          EXPECT_EQ(n->height(), n->level());
        }
        return;
      }
      EXPECT_EQ(n->items(), nullptr);
      ASSERT_NE(n->left(), nullptr);
      ASSERT_NE(n->right(), nullptr);
      EXPECT_EQ(n->left()->parent(), n);
      EXPECT_EQ(n->right()->parent(), n);
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(n->box_min()[a], std::min(n->left()->box_min()[a], n->right()->box_min()[a]));
        EXPECT_EQ(n->box_max()[a], std::max(n->left()->box_max()[a], n->right()->box_max()[a]));
      }
      (*this)(n->left());
      (*this)(n->right());
    }
  };
  Walk{root, found, made}(&root);
  EXPECT_EQ(root.node_count(), made);
  EXPECT_EQ(root.item_count(), found.size());
  return found;
}

TEST(ShapeTree, FirstShapeStaysInTheRootSecondSplitsItRemovalCollapses) {
  Fixture f;
  CollisionShapeSphere a(1), b(1);
  for (auto* s : {&a, &b}) s->SetRadius(1.0f);
  a.SetWorldMatrix(At(5, 0, 0), true);
  b.SetWorldMatrix(At(-5, 0, 0), true);
  f.Insert(a);
  EXPECT_EQ(a.GetTreeItem()->node, &f.root);
  EXPECT_FLOAT_EQ(f.root.box_min()[0], 4.0f) << "leaf box from the shape's world bounds";
  f.Insert(b);
  ASSERT_FALSE(f.root.IsLeaf());
  EXPECT_EQ(f.root.left()->items()->item, &b) << "ordered by centre along x";
  EXPECT_EQ(Validate(f.root).size(), 2u);
  f.Remove(b);
  EXPECT_TRUE(f.root.IsLeaf());
  EXPECT_EQ(f.root.items()->item, &a);
  EXPECT_EQ(b.GetTreeItem()->node, nullptr);
  EXPECT_EQ(Validate(f.root).size(), 1u);
  f.Remove(a);
}

TEST(ShapeTree, QueriesListEachShapeOnceAndHonourTheFilter) {
  Fixture f;
  std::vector<std::unique_ptr<CollisionShapeSphere>> shapes;
  for (int i = 0; i < 6; ++i) {
    shapes.push_back(std::make_unique<CollisionShapeSphere>(1));
    shapes.back()->SetRadius(0.5f);
    shapes.back()->SetWorldMatrix(At(static_cast<float>(i) * 2.0f, 0, 0), true);
    f.Insert(*shapes.back());
  }
  Tree::PickupList list(&f.pickup_allocator);
  const float min[3] = {1.5f, -1, -1}, max[3] = {4.5f, 1, 1};  // touches shapes 1 and 2
  f.root.QueryBox(list, min, max, nullptr);
  f.root.QueryBox(list, min, max, nullptr);
  ASSERT_EQ(list.count(), 2u) << "a second query into the same list adds nothing";
  Tree::PickupList filtered(&f.pickup_allocator);
  const CollisionShape3D* rejected = shapes[1].get();
  Tree::Filter filter{const_cast<CollisionShape3D*>(rejected),
                      [](void* context, CollisionShape3D* s) { return s != context; }};
  f.root.QueryBox(filtered, min, max, &filter);
  ASSERT_EQ(filtered.count(), 1u);
  EXPECT_EQ(filtered[0].item, shapes[2].get());
  EXPECT_EQ(filtered[0].distance, 0.0f);
  for (auto& s : shapes) f.Remove(*s);
}

// A half turn about z maps a sphere's box onto itself: the matrices change, the box
// does not, and nothing is queued for rebalancing.
TEST(ShapeTree, RotationOnlyMoveOfASphereQueuesNothing) {
  Fixture f;
  CollisionShapeSphere c(1), d(1);
  for (auto* s : {&c, &d}) s->SetRadius(1.0f);
  d.SetWorldMatrix(At(4, 0, 0), true);
  f.Insert(c);
  f.Insert(d);
  const qor::math::Matrix34 half_turn{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}};
  f.Move(c, half_turn);
  EXPECT_NE(c.GetRigidWorldMatrix().m[0][0], 1.0f) << "the matrices were rebuilt";
  EXPECT_TRUE(f.root.dirty_list().empty());
  for (auto* s : {&c, &d}) f.Remove(*s);
}

// A hand-built tree root(A, (B, C)) in which B then moves next to A: the rotation moves C
// up and pairs A with B.
TEST(ShapeTree, RotationPicksTheCheapestExchange) {
  Fixture f;
  CollisionShapeBox a(1), b(1), c(1);
  const float h[3] = {0.5f, 0.5f, 0.5f};
  for (auto* s : {&a, &b, &c}) s->SetSizeVector(h);
  a.SetWorldMatrix(At(0, 0, 0), true);
  b.SetWorldMatrix(At(10, 0, 0), true);
  c.SetWorldMatrix(At(11, 0, 0), true);
  f.Insert(a);
  f.Insert(b);
  f.Insert(c);
  Tree* right = f.root.right();
  ASSERT_EQ(f.root.left(), a.GetTreeItem()->node);
  ASSERT_FALSE(right->IsLeaf());
  ASSERT_EQ(right->left(), b.GetTreeItem()->node);
  ASSERT_EQ(right->right(), c.GetTreeItem()->node);

  f.Move(b, At(1, 0, 0));
  const float before = Tree::NodeCost(f.root.left()) + Tree::NodeCost(f.root.right());
  f.root.Rotate(&f.root);
  EXPECT_EQ(f.root.left(), c.GetTreeItem()->node) << "C exchanged with A";
  ASSERT_FALSE(f.root.right()->IsLeaf());
  const std::set<Tree*> pair = {f.root.right()->left(), f.root.right()->right()};
  EXPECT_EQ(pair, (std::set<Tree*>{a.GetTreeItem()->node, b.GetTreeItem()->node}));
  const float after = Tree::NodeCost(f.root.left()) + Tree::NodeCost(f.root.right());
  EXPECT_LT(after, before);
  EXPECT_EQ(Validate(f.root).size(), 3u);
  f.root.Rebalance();
  EXPECT_EQ(Validate(f.root).size(), 3u);
  for (auto* s : {&a, &b, &c}) f.Remove(*s);
}

// Every node with its children, to see whether a rebalancing pass changed the structure.
std::vector<std::array<const Tree*, 3>> Shape(const Tree& root) {
  std::vector<std::array<const Tree*, 3>> out;
  std::vector<const Tree*> stack{&root};
  while (!stack.empty()) {
    const Tree* n = stack.back();
    stack.pop_back();
    out.push_back({n, n->left(), n->right()});
    if (n->left() != nullptr) stack.push_back(n->left());
    if (n->right() != nullptr) stack.push_back(n->right());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// 10,000 fixed-seed operations, the structure checked after every one and every query
// compared with a brute-force scan.
TEST(ShapeTree, FuzzAgainstBruteForce) {
  Fixture f;
  std::mt19937 rng(104);
  std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
  std::uniform_real_distribution<float> size(0.2f, 4.0f);
  std::vector<std::unique_ptr<CollisionShape3D>> shapes;
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) {
      auto s = std::make_unique<CollisionShapeSphere>(1);
      s->SetRadius(size(rng));
      shapes.push_back(std::move(s));
    } else {
      auto s = std::make_unique<CollisionShapeBox>(1);
      const float h[3] = {size(rng), size(rng), size(rng)};
      s->SetSizeVector(h);
      s->SetRotation(collision_test::RandomRotation(rng));
      shapes.push_back(std::move(s));
    }
    shapes.back()->SetWorldMatrix(At(pos(rng), pos(rng), pos(rng)), true);
  }
  std::uniform_int_distribution<int> pick(0, static_cast<int>(shapes.size()) - 1);
  std::uniform_int_distribution<int> op(0, 99);
  int rotated = 0;  // rebalancing passes that changed the tree
  for (int step = 0; step < 10000; ++step) {
    CollisionShape3D& s = *shapes[pick(rng)];
    const int o = op(rng);
    if (o < 35) {
      if (!s.IsInTree()) f.Insert(s);
    } else if (o < 50) {
      if (s.IsInTree()) f.Remove(s);
    } else if (o < 80) {
      const float t[3] = {pos(rng), pos(rng), pos(rng)};
      f.Move(s, collision_test::MakeMatrix(t, collision_test::RandomRotation(rng)));
    } else if (o < 85) {
      const auto before = Shape(f.root);
      f.root.Rebalance();
      EXPECT_TRUE(f.root.dirty_list().empty());
      rotated += Shape(f.root) != before ? 1 : 0;
    } else {
      float min[3], max[3];
      for (int a = 0; a < 3; ++a) {
        min[a] = pos(rng);
        max[a] = min[a] + size(rng) * 5.0f;
      }
      std::vector<CollisionShape3D*> got = f.Query(min, max);
      std::vector<CollisionShape3D*> expected;
      for (auto& shape : shapes) {
        if (shape->IsInTree() && Overlaps(shape->GetBoundsMin(), shape->GetBoundsMax(), min, max)) {
          expected.push_back(shape.get());
        }
      }
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(got, expected) << "step " << step;
    }
    const auto found = Validate(f.root);
    size_t in_tree = 0;
    for (auto& shape : shapes) in_tree += shape->IsInTree() ? 1 : 0;
    ASSERT_EQ(found.size(), in_tree) << "step " << step;
    if (::testing::Test::HasFailure()) FAIL() << "step " << step;
    f.linear.Rewind(nullptr);
  }
  for (auto& shape : shapes) {
    if (shape->IsInTree()) f.Remove(*shape);
  }
  EXPECT_GT(rotated, 20) << "the run exercises rotations";
  EXPECT_TRUE(f.root.IsLeaf());
  EXPECT_EQ(f.root.node_count(), 0u);
}

}  // namespace
}  // namespace zk
