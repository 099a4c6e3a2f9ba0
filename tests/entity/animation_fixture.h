#pragma once
// A small animated rig for the animation tests: a three-node figure (model, "Move", arm)
// with two materials, motion data and packs built by the writers, an entity with an
// animation component, and the entity groups run one frame at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/animation/event_timeline.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_system.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/name_hash.h"
#include "scene/meshes/material.h"
#include "scene/motion/motion_data.h"

namespace core::testing {

inline constexpr uint32_t kModelId = 0x100;
inline constexpr uint32_t kArmId = 0x300;
inline constexpr uint32_t kNodes = 3;  // model, "Move" (the root), arm
inline constexpr uint32_t kArm = 2;
inline constexpr uint32_t kRoot = 1;

class AnimFigure : public EntityFigure {
 public:
  explicit AnimFigure(uint32_t material_count = 2) : materials(new qor::gfxt::Material[material_count]), count(material_count) {
    node[0].id = kModelId;
    node[1].id = kMoveHash;
    node[2].id = kArmId;
    node[1].SetParent(&node[0]);
    node[2].SetParent(&node[1]);
    node[2].position[1] = 1.0f;
    for (uint32_t j = 0; j < count; ++j) {
      materials[j].id = 0x700 + j;
      for (int c = 0; c < 32; ++c) materials[j].constants.data.values[c] = static_cast<float>(c);
      // Read in the pixel stage, as under a shader set that declares the block.
      materials[j].pixel.constant_slots[qor::gfxt::Material::kMaterialSlot] = 2;
    }
  }
  ~AnimFigure() override {
    node[2].SetParent(nullptr);
    node[1].SetParent(nullptr);
    node[0].SetParent(nullptr);
  }
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &node[0]; }
  bool IsReady() override { return ready; }
  bool HasSkeleton() override { return true; }
  uint32_t GetNodeCount() override { return kNodes; }
  qor::node::ControlNode* GetNodeRecord(uint32_t i) override { return i < kNodes ? &node[i] : nullptr; }
  qor::node::ControlNode* GetNode(uint32_t i, float t[3], qor::math::Quaternion* q, float s[3]) override {
    qor::node::ControlNode* n = GetNodeRecord(i);
    GetBindPose(t, q, s, n);
    return n;
  }
  uint32_t GetMaterialCount(uint32_t) override { return count; }
  uint32_t GetMaterialId(uint32_t, uint32_t j) override { return j < count ? materials[j].id : 0; }
  qor::gfxt::Material* GetMaterial(uint32_t, uint32_t j) override {
    return j < count && !(j == 1 && drop_second) ? &materials[j] : nullptr;
  }
  uint8_t* GetMaterialsChanged(uint32_t) override { return &changed; }

  qor::node::ControlNode node[kNodes];
  std::unique_ptr<qor::gfxt::Material[]> materials;
  uint32_t count;
  bool ready = true;
  bool drop_second = false;
  uint8_t changed = 0;
};

// A linear track from `a` at 0 to `b` at `length` seconds.
inline formats::MotionTrackDesc Ramp(const char* name, float length, float a, float b) {
  return {qor::util::NameHash(name), 0, {0.0f, length}, {a, b}};
}
inline formats::MotionTrackDesc Constant(const char* name, float v) {
  return {qor::util::NameHash(name), 0, {0.0f}, {v}};
}
inline formats::MotionChannelDesc NodeChannel(uint32_t target, std::vector<formats::MotionTrackDesc> tracks) {
  return {target, qor::motion::kTransformChannel, std::move(tracks)};
}
inline formats::MotionChannelDesc MaterialChannel(uint32_t target, std::vector<formats::MotionTrackDesc> tracks) {
  return {target, qor::motion::kMaterialChannel, std::move(tracks)};
}

// A one-clip motion of every clip in `clips`, no parameters.
inline formats::MotionPackMotion Simple(uint32_t id, uint32_t clip, bool loop = false, uint8_t root_mode = 3) {
  formats::MotionPackMotion m;
  m.id = id;
  m.loop = loop;
  m.root_mode = root_mode;
  m.clips = {{clip, {}}};
  return m;
}

class AnimationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
    system_->SetTimeScale(1.0f);
    system_->RegisterGroups(&root_);
  }
  void TearDown() override {
    if (entity_ != nullptr) {
      entity_->Detach();
      figure_->OnDetach();
    }
    // Material commands posted for the figure run before it goes.
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    entity_.reset();
    figure_.reset();
    system_->UnregisterGroups(&root_);
    EntitySystem::SetInstance(nullptr);
    delete system_;
  }

  // The entity, figure and component; set 0 over the pack and motion images.
  EntityAnimation* Build(std::vector<formats::MotionClipDesc> clips, const formats::MotionPack& pack,
                         uint32_t layers = 3, uint32_t players = 2, uint32_t sets = 2, uint32_t root_mode = 0) {
    motion_ = formats::WriteMotionImage(clips);
    pack_ = formats::WriteMotionPack(pack);
    entity_ = std::make_unique<Entity>("animated", false);
    figure_ = std::make_unique<AnimFigure>();
    entity_->figure = figure_.get();
    figure_->Attach(entity_.get(), &entity_->control_node, false);
    animation_ = EntityAnimationFactory::Instance().Create(nullptr, sets, true);
    entity_->animation = animation_;
    entity_->flags.fetch_or(Entity::kAnimationOwned);
    animation_->OnAttach(entity_.get());
    entity_->RemoveDisableFlags(kReasonNotActivated);
    entity_->control_node.UpdateHierarchy();
    if (sets > 0) {
      animation_->CreateAnimationSet(0, layers, players, pack_.data(), pack_.size(), motion_.data(), motion_.size(),
                                     root_mode);
    }
    return animation_;
  }
  EntityAnimation::AnimationSet* set() const { return animation_->current(); }
  EntityAnimation::AnimationLayer* layer(uint32_t i) const { return set()->layers[i]; }
  // One frame of the entity groups: animation update, state machines, animation start, ...
  void Frame() { root_.Execute(0); }
  // The start group alone, as after a play made by a state machine earlier in the frame.
  void Start() { system_->animation_manager.start_group.Run(0); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  qor::node::ControlNode& node(uint32_t i) { return figure_->node[i]; }

  qor::async::TaskScheduler scheduler_{4};
  TaskManagerFoundation root_;
  EntitySystem* system_ = nullptr;
  std::vector<uint8_t> motion_, pack_, timeline_;
  std::unique_ptr<Entity> entity_;
  std::unique_ptr<AnimFigure> figure_;
  EntityAnimation* animation_ = nullptr;
};

}  // namespace core::testing
