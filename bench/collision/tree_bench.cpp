// The shape tree against Bullet's dynamic box tree on the same shapes: insertion, one
// move and removal of every shape; box queries; and the tree quality (summed node
// areas over the root's area) after 1,000 frames of motion.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "collision/collision_shape_sphere.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

using Tree = zk::CollisionShapeTree;

// n spheres spread so that a shape overlaps a handful of others, with a second place
// for each to move to, and 1,024 query boxes.
struct Scene {
  std::vector<std::unique_ptr<zk::CollisionShapeSphere>> shapes;
  std::vector<std::array<float, 3>> start, moved;
  std::vector<std::array<float, 6>> queries;
};

const Scene& SceneOf(int n) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[n];
  if (slot) return *slot;
  slot = std::make_unique<Scene>();
  std::mt19937 rng(static_cast<uint32_t>(n));
  const float extent = 10.0f * std::cbrt(static_cast<float>(n));
  std::uniform_real_distribution<float> pos(0.0f, extent);
  std::uniform_real_distribution<float> radius(0.5f, 2.0f);
  std::uniform_real_distribution<float> step(-1.0f, 1.0f);
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<zk::CollisionShapeSphere>(1);
    s->SetRadius(radius(rng));
    const std::array<float, 3> p{pos(rng), pos(rng), pos(rng)};
    slot->start.push_back(p);
    slot->moved.push_back({p[0] + step(rng), p[1] + step(rng), p[2] + step(rng)});
    s->SetWorldMatrix({{{1, 0, 0, p[0]}, {0, 1, 0, p[1]}, {0, 0, 1, p[2]}}}, true);
    slot->shapes.push_back(std::move(s));
  }
  for (int q = 0; q < 1024; ++q) {
    const float x = pos(rng), y = pos(rng), z = pos(rng);
    slot->queries.push_back({x, y, z, x + 6, y + 6, z + 6});
  }
  return *slot;
}

void Place(zk::CollisionShapeSphere& s, const std::array<float, 3>& p) {
  s.SetWorldMatrix({{{1, 0, 0, p[0]}, {0, 1, 0, p[1]}, {0, 0, 1, p[2]}}}, true);
}

// Sum of node areas over the root's area.
double Quality(const Tree& root) {
  double sum = 0;
  std::vector<const Tree*> stack{&root};
  while (!stack.empty()) {
    const Tree* n = stack.back();
    stack.pop_back();
    sum += Tree::SurfaceArea(n->box_min(), n->box_max());
    if (n->left() != nullptr) stack.push_back(n->left());
    if (n->right() != nullptr) stack.push_back(n->right());
  }
  return sum / Tree::SurfaceArea(root.box_min(), root.box_max());
}

void MoveInTree(Tree& root, zk::CollisionShapeSphere& s, const std::array<float, 3>& p) {
  Place(s, p);
  auto* item = s.GetTreeItem();
  if (item->node->RefitLeaf()) root.QueueRebalance(item->node);
}

void BM_TreeInsertRemove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& scene = const_cast<Scene&>(SceneOf(n));
  const float origin[3] = {0, 0, 0};
  Tree root(origin, qor::memory::GlobalAllocator());
  // Only the tree's work is timed: the shapes' own refresh happens while paused.
  for (auto _ : state) {
    for (auto& s : scene.shapes) root.Insert(s->GetTreeItem());
    state.PauseTiming();
    for (int i = 0; i < n; ++i) Place(*scene.shapes[i], scene.moved[i]);
    state.ResumeTiming();
    for (auto& s : scene.shapes) {
      auto* item = s->GetTreeItem();
      if (item->node->RefitLeaf()) root.QueueRebalance(item->node);
    }
    root.Rebalance();
    for (auto& s : scene.shapes) Tree::Remove(s->GetTreeItem());
    state.PauseTiming();
    for (int i = 0; i < n; ++i) Place(*scene.shapes[i], scene.start[i]);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TreeInsertRemove)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_TreeQuery(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Scene& scene = SceneOf(n);
  const float origin[3] = {0, 0, 0};
  Tree root(origin, qor::memory::GlobalAllocator());
  for (auto& s : scene.shapes) root.Insert(s->GetTreeItem());
  qor::memory::LinearAllocator linear;
  zk::AABBTreePickupContainerAllocator<Tree::PickupData> pickups(&linear);
  size_t q = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto& b = scene.queries[q++ & 1023];
    Tree::PickupList list(&pickups);
    root.QueryBox(list, b.data(), b.data() + 3, nullptr);
    hits += list.count();
    benchmark::DoNotOptimize(list.data());
    if ((q & 1023) == 0) linear.Rewind(nullptr);
  }
  state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  for (auto& s : scene.shapes) Tree::Remove(s->GetTreeItem());
}
BENCHMARK(BM_TreeQuery)->Arg(1000)->Arg(16000);

// 1,000 frames in which every shape takes a small step, refits and the tree rebalances.
void BM_TreeQualityAfterMotion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& scene = const_cast<Scene&>(SceneOf(n));
  const float origin[3] = {0, 0, 0};
  for (auto _ : state) {
    Tree root(origin, qor::memory::GlobalAllocator());
    for (auto& s : scene.shapes) root.Insert(s->GetTreeItem());
    std::vector<std::array<float, 3>> at = scene.start;
    std::mt19937 rng(1000);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    for (int frame = 0; frame < 1000; ++frame) {
      for (int i = 0; i < n; ++i) {
        for (float& c : at[i]) c += step(rng);
        MoveInTree(root, *scene.shapes[i], at[i]);
      }
      root.Rebalance();
    }
    state.counters["quality"] = Quality(root);
    for (auto& s : scene.shapes) Tree::Remove(s->GetTreeItem());
    for (int i = 0; i < n; ++i) Place(*scene.shapes[i], scene.start[i]);
  }
}
BENCHMARK(BM_TreeQualityAfterMotion)->Arg(1000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef VELDRAKE_HAVE_BULLET
btDbvtVolume VolumeOf(const std::array<float, 3>& p, float r) {
  return btDbvtVolume::FromMM(btVector3(p[0] - r, p[1] - r, p[2] - r), btVector3(p[0] + r, p[1] + r, p[2] + r));
}

double BtQuality(const btDbvt& tree) {
  auto area = [](const btDbvtVolume& v) {
    const btVector3 d = v.Maxs() - v.Mins();
    return 2.0 * (d.x() * d.y() + d.y() * d.z() + d.z() * d.x());
  };
  double sum = 0;
  std::vector<const btDbvtNode*> stack{tree.m_root};
  while (!stack.empty()) {
    const btDbvtNode* node = stack.back();
    stack.pop_back();
    sum += area(node->volume);
    if (node->isinternal()) {
      stack.push_back(node->childs[0]);
      stack.push_back(node->childs[1]);
    }
  }
  return sum / area(tree.m_root->volume);
}

void BM_BtDbvtInsertRemove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Scene& scene = SceneOf(n);
  btDbvt tree;
  std::vector<btDbvtNode*> leaves(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      leaves[i] = tree.insert(VolumeOf(scene.start[i], scene.shapes[i]->GetRadius()), nullptr);
    for (int i = 0; i < n; ++i) {
      btDbvtVolume v = VolumeOf(scene.moved[i], scene.shapes[i]->GetRadius());
      tree.update(leaves[i], v);
    }
    tree.optimizeIncremental(1);
    for (int i = 0; i < n; ++i) tree.remove(leaves[i]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BtDbvtInsertRemove)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_BtDbvtQuery(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Scene& scene = SceneOf(n);
  btDbvt tree;
  for (int i = 0; i < n; ++i) tree.insert(VolumeOf(scene.start[i], scene.shapes[i]->GetRadius()), nullptr);
  struct Collector : btDbvt::ICollide {
    std::vector<const btDbvtNode*> hits;
    void Process(const btDbvtNode* leaf) override { hits.push_back(leaf); }
  } collector;
  collector.hits.reserve(1024);
  size_t q = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto& b = scene.queries[q++ & 1023];
    collector.hits.clear();
    tree.collideTV(tree.m_root, btDbvtVolume::FromMM(btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5])),
                   collector);
    hits += collector.hits.size();
  }
  state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BtDbvtQuery)->Arg(1000)->Arg(16000);

void BM_BtDbvtQualityAfterMotion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Scene& scene = SceneOf(n);
  for (auto _ : state) {
    btDbvt tree;
    std::vector<btDbvtNode*> leaves(n);
    for (int i = 0; i < n; ++i)
      leaves[i] = tree.insert(VolumeOf(scene.start[i], scene.shapes[i]->GetRadius()), nullptr);
    std::vector<std::array<float, 3>> at = scene.start;
    std::mt19937 rng(1000);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    for (int frame = 0; frame < 1000; ++frame) {
      for (int i = 0; i < n; ++i) {
        for (float& c : at[i]) c += step(rng);
        btDbvtVolume v = VolumeOf(at[i], scene.shapes[i]->GetRadius());
        tree.update(leaves[i], v);
      }
      tree.optimizeIncremental(1);
    }
    state.counters["quality"] = BtQuality(tree);
  }
}
BENCHMARK(BM_BtDbvtQualityAfterMotion)->Arg(1000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
