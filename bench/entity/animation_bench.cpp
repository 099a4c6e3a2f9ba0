// One frame of animation-set evaluation (500 entities, 100 nodes, 4 layers each playing
// a clip that keys every node's translation and rotation) against a plain priority blend
// of the same key samples (the motion library's track cursors) with the same slerp,
// written here without sets, players or blenders; both on one thread. The same frame also runs through the components' update
// group on the task scheduler.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_system.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/async/thread.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "scene/motion/motion_data.h"

namespace {

constexpr uint32_t kEntities = 500, kNodes = 100, kLayers = 4;
constexpr float kLength = 2.0f;

class BenchFigure : public core::EntityFigure {
 public:
  BenchFigure() {
    for (uint32_t i = 0; i < kNodes; ++i) {
      nodes[i].id = 0x1000 + i;
      if (i > 0) nodes[i].SetParent(&nodes[0]);
    }
  }
  ~BenchFigure() override {
    for (uint32_t i = 1; i < kNodes; ++i) nodes[i].SetParent(nullptr);
  }
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &nodes[0]; }
  bool HasSkeleton() override { return true; }
  uint32_t GetNodeCount() override { return kNodes; }
  qor::node::ControlNode* GetNodeRecord(uint32_t i) override { return i < kNodes ? &nodes[i] : nullptr; }
  qor::node::ControlNode* GetNode(uint32_t i, float t[3], qor::math::Quaternion* q, float s[3]) override {
    GetBindPose(t, q, s, GetNodeRecord(i));
    return GetNodeRecord(i);
  }
  qor::node::ControlNode nodes[kNodes];
};

// Key values of clip c, node i: translation from a to b, rotation from q0 to q1 (about y).
struct Keys {
  float a[3], b[3], q0[4], q1[4];
};
Keys KeysOf(uint32_t c, uint32_t i) {
  const float f = static_cast<float>(c + 1), g = static_cast<float>(i);
  const float h = 0.1f * f + 0.01f * g;
  return {{g, f, 0.0f}, {g + f, -f, 0.5f * g}, {0, 0, 0, 1}, {0, std::sin(h), 0, std::cos(h)}};
}

std::vector<uint8_t> Motion() {
  const uint32_t names[3] = {qor::util::NameHash("tx"), qor::util::NameHash("ty"), qor::util::NameHash("tz")};
  std::vector<formats::MotionClipDesc> clips;
  for (uint32_t c = 0; c < kLayers; ++c) {
    formats::MotionClipDesc clip{c + 1, kLength, {}};
    for (uint32_t i = 0; i < kNodes; ++i) {
      const Keys k = KeysOf(c, i);
      formats::MotionChannelDesc channel{0x1000 + i, qor::motion::kTransformChannel, {}};
      for (int x = 0; x < 3; ++x) channel.tracks.push_back({names[x], 0, {0.0f, kLength}, {k.a[x], k.b[x]}});
      channel.tracks.push_back({qor::util::NameHash("rotate"), 0, {0.0f, kLength},
                                {k.q0[0], k.q0[1], k.q0[2], k.q0[3], k.q1[0], k.q1[1], k.q1[2], k.q1[3]}});
      clip.channels.push_back(channel);
    }
    clips.push_back(clip);
  }
  return formats::WriteMotionImage(clips);
}

std::vector<uint8_t> Pack() {
  formats::MotionPack pack;
  std::vector<formats::MotionPackMotion> motions;
  for (uint32_t c = 1; c <= kLayers; ++c) motions.push_back({c, true, 3, {}, {}, {{c, {}}}});
  pack.variants = {motions};
  return formats::WriteMotionPack(pack);
}

core::EntitySystem* System() {
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    core::EntitySystem::SetInstance(s);
    return s;
  }();
  return system;
}

constexpr float kWeight = 0.4f;  // every layer contributes: 0.4, 0.4, 0.2, 0

void BM_AnimationEvaluate(benchmark::State& state) {
  System();
  std::vector<uint8_t> motion = Motion(), pack = Pack();
  using Set = core::EntityAnimation::AnimationSet;
  std::vector<std::unique_ptr<BenchFigure>> figures;
  std::vector<std::unique_ptr<Set>> sets;
  core::Entity entity("bench", false);
  for (uint32_t e = 0; e < kEntities; ++e) {
    figures.push_back(std::make_unique<BenchFigure>());
    sets.push_back(std::make_unique<Set>(kLayers, 1, pack.data(), pack.size(), motion.data(), motion.size(),
                                         qor::memory::GlobalAllocator()));
    sets.back()->BindNodes(figures.back().get(), nullptr);
    for (uint32_t l = 0; l < kLayers; ++l) {
      sets.back()->layers[l]->Play(l + 1, true, 0, 0, 0.0f, 0.01f * static_cast<float>(e % 50));
      sets.back()->layers[l]->weight = kWeight;
    }
    sets.back()->Evaluate(nullptr, &entity, 0.0f, false);
  }
  for (auto _ : state) {
    for (auto& set : sets) set->Evaluate(nullptr, &entity, 1.0f, false);
  }
  benchmark::DoNotOptimize(figures.front()->nodes[1].position[0]);
  state.SetItemsProcessed(state.iterations() * kEntities * kNodes);
}
BENCHMARK(BM_AnimationEvaluate)->Unit(benchmark::kMillisecond);

// The same frame through the components: the animation update group on the task
// scheduler's workers, one task per entity.
void BM_AnimationFrame(benchmark::State& state) {
  core::EntitySystem* system = System();
  // The process's scheduler, made here when no other benchmark made it first.
  if (qor::async::TaskScheduler::Get() == nullptr) new qor::async::TaskScheduler(qor::async::GetProcessorCount());
  std::vector<uint8_t> motion = Motion(), pack = Pack();
  struct Rig {
    core::Entity entity{"bench", false};
    BenchFigure figure;
  };
  std::vector<std::unique_ptr<Rig>> rigs;
  for (uint32_t e = 0; e < kEntities; ++e) {
    auto rig = std::make_unique<Rig>();
    rig->entity.figure = &rig->figure;
    auto* animation = core::EntityAnimationFactory::Instance().Create(nullptr, 1, false);
    rig->entity.animation = animation;
    rig->entity.flags.fetch_or(core::Entity::kAnimationOwned);
    animation->CreateAnimationSet(0, kLayers, 1, pack.data(), pack.size(), motion.data(), motion.size(), 3);
    animation->OnAttach(&rig->entity);
    rig->entity.RemoveDisableFlags(core::kReasonNotActivated);
    for (uint32_t l = 0; l < kLayers; ++l) {
      animation->PlayLayer(l, l + 1, true, 0, 0, 0.0f, 0.01f * static_cast<float>(e % 50));
      animation->current()->layers[l]->weight = kWeight;
    }
    rigs.push_back(std::move(rig));
  }
  system->animation_manager.start_group.Run(0);
  for (auto _ : state) system->animation_manager.group.Run(0);
  benchmark::DoNotOptimize(rigs.front()->figure.nodes[1].position[0]);
  for (auto& rig : rigs) rig->entity.Detach();
  state.SetItemsProcessed(state.iterations() * kEntities * kNodes);
}
BENCHMARK(BM_AnimationFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same key samples of every layer, taken by the motion library's track cursors over
// the same motion data (one cursor set per entity and layer, as the players keep them),
// then the same capped priority blend, on plain arrays.
struct PlainNode {
  float t[3];
  qor::math::Quaternion q;
};

void BM_PlainLayerBlend(benchmark::State& state) {
  std::vector<uint8_t> image = Motion();
  qor::motion::MotionData data(image.data(), image.size());
  const uint32_t names[4] = {qor::util::NameHash("tx"), qor::util::NameHash("ty"), qor::util::NameHash("tz"),
                             qor::util::NameHash("rotate")};
  // Cursors per entity, layer and node: tx, ty, tz, rotate.
  std::vector<qor::motion::TrackCursor> cursors(uint64_t{kEntities} * kLayers * kNodes * 4);
  for (uint32_t e = 0; e < kEntities; ++e) {
    for (uint32_t l = 0; l < kLayers; ++l) {
      const qor::motion::MotionClip* clip = data.GetClip(data.FindClipIndex(l + 1));
      for (uint32_t i = 0; i < kNodes; ++i) {
        const qor::motion::MotionChannel* channel = qor::motion::MotionData::FindChannelByTarget(clip, 0x1000 + i);
        for (uint32_t k = 0; k < 4; ++k) {
          cursors[((uint64_t{e} * kLayers + l) * kNodes + i) * 4 + k] =
              qor::motion::TrackCursor(qor::motion::MotionData::FindTrack(channel, names[k]));
        }
      }
    }
  }
  std::vector<float> positions(kEntities * kLayers);
  for (uint32_t e = 0; e < kEntities; ++e) {
    for (uint32_t l = 0; l < kLayers; ++l) positions[e * kLayers + l] = 0.01f * static_cast<float>(e % 50);
  }
  std::vector<PlainNode> out(kEntities * kNodes);
  std::vector<PlainNode> samples(kLayers * kNodes);
  const float step = 1.0f / (kLength * 60.0f);
  for (auto _ : state) {
    for (uint32_t e = 0; e < kEntities; ++e) {
      // Every layer's pose is sampled, as the layers step independently of the blend.
      float* pos = &positions[e * kLayers];
      for (uint32_t l = 0; l < kLayers; ++l) {
        pos[l] += step;
        if (pos[l] >= 1.0f) pos[l] -= 1.0f;
        const float time = pos[l] * kLength;
        qor::motion::TrackCursor* c = &cursors[(uint64_t{e} * kLayers + l) * kNodes * 4];
        for (uint32_t i = 0; i < kNodes; ++i, c += 4) {
          PlainNode& s = samples[l * kNodes + i];
          for (int x = 0; x < 3; ++x) c[x].EvaluateScalar(&s.t[x], time);
          c[3].EvaluateQuaternion(&s.q.x, time);
        }
      }
      for (uint32_t i = 0; i < kNodes; ++i) {
        float t[3] = {0, 0, 0};
        qor::math::Quaternion q = qor::math::kIdentityQuaternion;
        float total = 0.0f, used = 0.0f;
        for (uint32_t l = kLayers; l-- > 0 && total < 1.0f;) {
          const PlainNode& s = samples[l * kNodes + i];
          float w = kWeight;
          total += w;
          if (total > 1.0f) w -= total - 1.0f;
          for (int x = 0; x < 3; ++x) t[x] += w * s.t[x];
          used += w;
          qor::math::QuaternionSlerp(q, q, s.q, w / used);
        }
        out[e * kNodes + i] = {{t[0], t[1], t[2]}, q};
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntities * kNodes);
}
BENCHMARK(BM_PlainLayerBlend)->Unit(benchmark::kMillisecond);

}  // namespace
