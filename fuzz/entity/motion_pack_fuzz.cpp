// Motion packs and timeline packs: the input is a 4-byte length, that many bytes of
// motion pack, and the timeline pack in the rest. Whatever attaches is played on two
// layers with transitions and blend parameters and stepped for a few frames, so every
// definition look-up, clip range and event walk runs against the images' bounds.
#include <cstring>
#include <vector>

#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/event_timeline.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_system.h"
#include "formats/motion_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "scene/motion/motion_data.h"

namespace {

class Figure : public core::EntityFigure {
 public:
  Figure() {
    nodes[0].id = 0x100;
    nodes[1].id = kMoveHash;
    nodes[1].SetParent(&nodes[0]);
  }
  ~Figure() override { nodes[1].SetParent(nullptr); }
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &nodes[0]; }
  bool HasSkeleton() override { return true; }
  uint32_t GetNodeCount() override { return 2; }
  qor::node::ControlNode* GetNodeRecord(uint32_t i) override { return i < 2 ? &nodes[i] : nullptr; }
  qor::node::ControlNode* GetNode(uint32_t i, float t[3], qor::math::Quaternion* q, float s[3]) override {
    GetBindPose(t, q, s, GetNodeRecord(i));
    return GetNodeRecord(i);
  }
  qor::node::ControlNode nodes[2];
};

void Receive(core::Entity*, uint32_t, float, uint32_t, uint32_t, const void* data, uint32_t) {
  volatile uint8_t sink = data != nullptr ? *static_cast<const volatile uint8_t*>(data) : 0;
  (void)sink;
}

std::vector<uint8_t> Motion() {
  const uint32_t tx = qor::util::NameHash("tx");
  std::vector<formats::MotionClipDesc> clips;
  for (uint32_t id = 1; id <= 3; ++id) {
    clips.push_back({id, 0.5f * static_cast<float>(id),
                     {{core::EntityFigure::kMoveHash, qor::motion::kTransformChannel, {{tx, 0, {0.0f, 1.0f}, {0.0f, 2.0f}}}}}});
  }
  return formats::WriteMotionImage(clips);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    core::EntitySystem::SetInstance(s);
    return s;
  }();
  (void)system;
  static std::vector<uint8_t> motion = Motion();
  static core::Entity entity("fuzz", false);
  static Figure figure;
  if (size < 4) return 0;
  uint32_t split = 0;
  std::memcpy(&split, data, 4);
  const uint64_t rest = size - 4;
  if (split > rest) split = static_cast<uint32_t>(rest);
  // Word-aligned copies, as images are loaded.
  std::vector<uint32_t> pack(split / 4 + 1), timeline((rest - split) / 4 + 1);
  if (split) std::memcpy(pack.data(), data + 4, split);
  if (rest - split) std::memcpy(timeline.data(), data + 4 + split, rest - split);
  qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator();
  using Set = core::EntityAnimation::AnimationSet;
  Set set(2, 2, pack.data(), split, motion.data(), motion.size(), allocator);
  set.timeline = qor::memory::New<core::EntityAnimation::EventTimeline>(allocator, timeline.data(), rest - split,
                                                                       &Receive, 2u);
  for (uint32_t v = 0; v <= 2; ++v) SelectMotionPackVariant(set.timeline, v);
  set.BindNodes(&figure, &figure.nodes[1]);
  float params[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (uint32_t i = 0; i < set.param_count && i < 4; ++i) {
    set.BindParameter(set.param_bindings[i].name, &params[i]);
  }
  // Motion ids: the keys of the first variant's first entries, and a few fixed ones.
  std::vector<uint32_t> ids = {0, 1, 10, 20, 30};
  for (uint32_t id : ids) {
    for (uint32_t l = 0; l < 2; ++l) {
      set.layers[l]->Play(id + l, true, 3, l, 4.0f, l == 0 ? -1.0f : 0.25f);
      set.timeline->BindLayer(&set, l);
    }
    for (int f = 0; f < 6; ++f) {
      params[f & 3] += 0.2f;
      set.Evaluate(nullptr, &entity, f == 0 ? 0.0f : 9.0f, f == 0);
    }
  }
  return 0;
}
