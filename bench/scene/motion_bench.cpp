// Motion playback and cloth steps of the scene library against plain loops over flat
// arrays doing the same math: the players pay for their cursors and binding, the cloth
// for its particle and constraint records, nothing else.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/cloth_writer.h"
#include "formats/motion_writer.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"
#include "scene/cloth/cloth_obj.h"
#include "scene/models/model_node.h"

namespace {

using qor::math::Quaternion;
using qor::math::Vector3;
namespace motion = qor::motion;
namespace node = qor::node;

constexpr int kLayers = 4;
constexpr int kKeys = 31;  // keys every 1/30 s over one second

// One clip animating every node with tx, ty, tz and rotate; keys differ per node.
std::vector<uint8_t> LayerMotion(int nodes, int layer) {
  formats::MotionClipDesc clip{1, 1.0f, {}};
  for (int n = 0; n < nodes; ++n) {
    formats::MotionChannelDesc ch{static_cast<uint32_t>(n + 1), motion::kTransformChannel, {}};
    for (int c = 0; c < 4; ++c) {
      formats::MotionTrackDesc t{motion::kNodeTrackNames[c == 3 ? 6 : c], 0, {}, {}};
      for (int k = 0; k < kKeys; ++k) {
        t.times.push_back(static_cast<float>(k) / (kKeys - 1));
        if (c < 3) {
          t.values.push_back(std::sin(0.1f * static_cast<float>(k + n + layer + c)));
        } else {
          const float a = 0.05f * static_cast<float>(k + n + layer);
          t.values.insert(t.values.end(), {0, std::sin(a), 0, std::cos(a)});
        }
      }
      ch.tracks.push_back(std::move(t));
    }
    clip.channels.push_back(std::move(ch));
  }
  return formats::WriteMotionImage({clip});
}

struct PlayerSetup {
  explicit PlayerSetup(int nodes) {
    model.nodes.Reset(static_cast<uint32_t>(nodes), qor::memory::GlobalAllocator());
    for (int n = 0; n < nodes; ++n) model.nodes[static_cast<uint32_t>(n)].id = static_cast<uint32_t>(n + 1);
    for (int l = 0; l < kLayers; ++l) {
      const std::vector<uint8_t> bytes = LayerMotion(nodes, l);
      images[l].assign(bytes.size() / 4 + 1, 0);
      std::memcpy(images[l].data(), bytes.data(), bytes.size());
      data[l].Attach(images[l].data(), bytes.size());
      players[l] = new motion::NodePlayer(&model, &data[l], motion::kPlayerToOutput, nullptr);
      players[l]->SetClipByIndex(0, true);
    }
  }
  ~PlayerSetup() {
    for (auto* p : players) delete p;
  }
  node::ModelNode model;
  std::vector<uint32_t> images[kLayers];
  motion::MotionData data[kLayers];
  motion::NodePlayer* players[kLayers];
};

void BM_NodePlayer(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  PlayerSetup s(nodes);
  for (auto _ : state) {
    for (auto* p : s.players) {
      motion::AdvancePlaybackTime(p->clock, 1.0f / 60.0f);
      p->Update(p->clock.time);
      benchmark::DoNotOptimize(p->output());
    }
  }
  state.SetItemsProcessed(state.iterations() * nodes * kLayers);
}
BENCHMARK(BM_NodePlayer)->Arg(100);

// The same evaluation over flat arrays: per track a cached key, a forward scan, a lerp
// or a slerp, written into a flat pose array.
void BM_NodePlayerPlainLoop(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const int tracks = nodes * 4 * kLayers;
  // Every track carries its own key times, as the motion image does.
  std::vector<float> all_times(static_cast<size_t>(tracks) * kKeys);
  for (size_t i = 0; i < all_times.size(); ++i) all_times[i] = static_cast<float>(i % kKeys) / (kKeys - 1);
  std::vector<float> scalars(static_cast<size_t>(tracks) * kKeys);
  std::vector<Quaternion> rotations(static_cast<size_t>(nodes) * kLayers * kKeys);
  for (size_t i = 0; i < scalars.size(); ++i) scalars[i] = std::sin(0.1f * static_cast<float>(i % 97));
  for (size_t i = 0; i < rotations.size(); ++i) {
    const float a = 0.05f * static_cast<float>(i % 89);
    rotations[i] = {0, std::sin(a), 0, std::cos(a)};
  }
  std::vector<int> cached(static_cast<size_t>(tracks), -1);
  std::vector<float> out(static_cast<size_t>(nodes) * kLayers * 7);
  float clock = 0.0f;
  auto locate = [&](int track, int& c, float t, int* a, int* b, float* u) {
    const float* times = all_times.data() + static_cast<size_t>(track) * kKeys;
    int i = (c >= 0 && t >= times[c]) ? c : 0;
    while (i < kKeys && times[i] < t) ++i;
    if (i == kKeys) {
      c = kKeys - 1;
      *a = *b = c;
      return;
    }
    if (i == 0 || t <= 0.0f) {
      c = 0;
      *a = *b = 0;
      return;
    }
    c = i - 1;
    *u = (t - times[i - 1]) / (times[i] - times[i - 1]);
    *a = i - 1;
    *b = i;
  };
  for (auto _ : state) {
    clock += 1.0f / 60.0f;
    if (clock >= 1.0f) clock -= 1.0f;
    for (int l = 0; l < kLayers; ++l) {
      for (int n = 0; n < nodes; ++n) {
        float* pose = out.data() + (static_cast<size_t>(l) * nodes + n) * 7;
        const int base = (l * nodes + n) * 4;
        for (int c = 0; c < 3; ++c) {
          int a, b;
          float u = 0;
          locate(base + c, cached[base + c], clock, &a, &b, &u);
          const float* v = scalars.data() + static_cast<size_t>(base + c) * kKeys;
          pose[c] = a == b ? v[a] : v[a] + (v[b] - v[a]) * u;
        }
        int a, b;
        float u = 0;
        locate(base + 3, cached[base + 3], clock, &a, &b, &u);
        const Quaternion* q = rotations.data() + static_cast<size_t>(l * nodes + n) * kKeys;
        Quaternion r = q[a];
        if (a != b) qor::math::QuaternionSlerp(r, q[a], q[b], u);
        std::memcpy(pose + 3, &r, sizeof r);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * nodes * kLayers);
}
BENCHMARK(BM_NodePlayerPlainLoop)->Arg(100);

// Two chains of eight nodes 0.25 apart.
struct ClothSetup {
  ClothSetup() {
    model.nodes.Reset(16, qor::memory::GlobalAllocator());
    for (int c = 0; c < 2; ++c) {
      for (int r = 0; r < 8; ++r) {
        node::ControlNode& n = model.nodes[static_cast<uint32_t>(c * 8 + r)];
        n.id = static_cast<uint32_t>(100 * (c + 1) + r);
        n.position[0] = r == 0 ? 0.3f * static_cast<float>(c) : 0.0f;
        n.position[1] = r == 0 ? 1.0f : -0.25f;
        n.SetParent(r == 0 ? static_cast<node::TransformNode*>(&model) : &model.nodes[static_cast<uint32_t>(c * 8 + r - 1)]);
      }
    }
    model.UpdateHierarchy();
    formats::ClothEntryDesc e;
    e.roots = {100, 200};
    e.rows = 8;
    description = formats::WriteClothDescription({e});
    set.Create(description.data(), description.size(), &model, true, nullptr);
  }
  node::ModelNode model;
  std::vector<uint8_t> description;
  node::ClothSet set;
};

void BM_GridClothStep(benchmark::State& state) {
  ClothSetup s;
  for (auto _ : state) {
    s.set.Step(1.0f / 60.0f);
    for (int c = 0; c < 2; ++c) s.model.nodes[static_cast<uint32_t>(c * 8)].dirty = 0;  // keep simulating
    benchmark::DoNotOptimize(s.model.nodes[15].world->m[0][3]);
  }
}
BENCHMARK(BM_GridClothStep);

// The same step over flat arrays: Verlet integration, the 32 constraints by index pairs
// and a frame per real node multiplied by its inverse rest frame.
void BM_GridClothStepPlainLoop(benchmark::State& state) {
  constexpr int kCols = 2, kRows = 8, kCells = kCols * kRows;
  Vector3 pos[kCells], prev[kCells];
  bool pinned[kCells];
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      pos[r * kCols + c] = prev[r * kCols + c] = {0.3f * static_cast<float>(c), 1.0f - 0.25f * static_cast<float>(r), 0};
      pinned[r * kCols + c] = r == 0;
    }
  struct Pair {
    int a, b;
    float rest;
    bool one_sided;
  };
  std::vector<Pair> pairs;
  auto dist = [&](int a, int b) {
    const Vector3 d = pos[b] - pos[a];
    return std::sqrt(qor::math::Dot(d, d));
  };
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      const int a = r * kCols + c, b = (r + 1 < kRows ? r + 1 : 0) * kCols + c;
      pairs.push_back({a, b, dist(a, b), true});
    }
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      const int a = r * kCols + c, b = r * kCols + (c + 1) % kCols;
      pairs.push_back({a, b, dist(a, b), false});
    }
  qor::math::Matrix34 inverse_rest[kCells], world[kCells];
  for (auto& m : inverse_rest) m = qor::math::IdentityMatrix34();
  const Vector3 g{0, -0.6f, 0};
  const float s = 1.0f / 60.0f, d = 0.4f;
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) {
      if (pinned[i]) continue;
      const Vector3 old = pos[i];
      pos[i] = pos[i] + (pos[i] - prev[i]) * (1.0f - d) + g * s;
      prev[i] = old;
    }
    for (Pair& p : pairs) {
      const Vector3 delta = pos[p.b] - pos[p.a];
      const float len = std::sqrt(qor::math::Dot(delta, delta));
      if (len == 0.0f || std::fabs(p.rest - len) <= 1.1920929e-7f) continue;
      const float f = 1.0f - p.rest / len;
      if (p.one_sided) {
        if (!pinned[p.b]) pos[p.b] = pos[p.b] - delta * f;
        continue;
      }
      if (!pinned[p.a]) pos[p.a] = pos[p.a] + delta * (f * 0.5f);
      if (!pinned[p.b]) pos[p.b] = pos[p.b] - delta * (f * 0.5f);
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const int i = r * kCols + c;
        const Vector3 p = pos[i];
        const Vector3 side = c + 1 < kCols ? pos[i + 1] : p + (p - pos[i - 1]);
        const Vector3 down = r + 1 < kRows ? pos[i + kCols] : Vector3{p.x, p.y - 0.25f, p.z};
        Vector3 y = p - down, sx = side - p;
        qor::math::NormalizeVector3(y);
        qor::math::NormalizeVector3(sx);
        Vector3 z = qor::math::Cross(y, sx);
        qor::math::NormalizeVector3(z);
        const Vector3 x = qor::math::Cross(y, z);
        qor::math::Matrix34& w = world[i];
        w.m[0][0] = x.x, w.m[1][0] = x.y, w.m[2][0] = x.z;
        w.m[0][1] = y.x, w.m[1][1] = y.y, w.m[2][1] = y.z;
        w.m[0][2] = z.x, w.m[1][2] = z.y, w.m[2][2] = z.z;
        w.m[0][3] = p.x, w.m[1][3] = p.y, w.m[2][3] = p.z;
        qor::math::MultiplyMatrix34(w, inverse_rest[i]);
      }
    }
    benchmark::DoNotOptimize(world[kCells - 1].m[0][3]);
  }
}
BENCHMARK(BM_GridClothStepPlainLoop);

}  // namespace
