#pragma once
// The animation part of an entity: a fixed number of animation sets over motion packs,
// of which the current one is evaluated each frame in the animation update group and
// once more in the start group after a motion was played or stopped at once. The sets
// drive the figure's nodes and materials and move and turn the entity by root motion.
#include <cstdint>

#include "entity/core/entity_component.h"
#include "entity/core/function_task.h"

namespace qor::node {
class ControlNode;
}
namespace qor::memory {
class AllocatorBase;
}

namespace core {

class EntityAnimationManager;
class EntityFigure;

class EntityAnimation : public EntityUpdatableComponent {
 public:
  class AnimationSet;
  class AnimationLayer;
  class EventTimeline;

  static constexpr const char* kUpdateTaskName = "core::EntityAnimation::OnUpdate";
  static constexpr const char* kStartTaskName = "core::EntityAnimation::OnStart";

  using LayerNotification = void (*)(Entity* owner, uint32_t layer, float weight);
  // data is the event's block of `size` bytes.
  using EventReceiver = void (*)(Entity* owner, uint32_t layer, float weight, uint32_t category, uint32_t name,
                                 const void* data, uint32_t size);

  struct RootBinding {
    qor::node::ControlNode* node = nullptr;
    float scale[3] = {0.0f, 0.0f, 0.0f};
  };

  EntityAnimation(EntityAnimationManager* manager, uint32_t set_count, bool with_root);
  ~EntityAnimation() override;

  void OnAttach(Entity* entity) override;
  void OnDetach() override;
  void SetUpdateMask(uint64_t mask) override;
  void Update(uint64_t run_mask) override;
  void OnLeaveGroup() override;
  void OnJoinGroup() override;

  void BindFigure(Entity* entity);
  void StopAll();
  static void OnStart(void* component, uint64_t run_mask);

  // The owner's protocol. Creation refuses an index at or beyond the set count and an
  // occupied slot (null). The images must outlive the set.
  AnimationSet* CreateAnimationSet(uint32_t index, uint32_t layer_count, uint32_t players_per_layer, void* pack,
                                   uint64_t pack_size, void* motion, uint64_t motion_size,
                                   uint32_t default_root_mode = 0);
  // Refused for the current set, an index at or beyond the set count and an empty slot.
  bool SelectAnimationSet(uint32_t index);
  // Stops and frees set `index`; when it was the current set, set 0 becomes current.
  // False for an index at or beyond the set count and an empty slot.
  bool DestroyAnimationSet(uint32_t index);
  // Our own: the root-motion mode the current set's layers fall back on for the motions
  // they play from now on (as CreateAnimationSet's default_root_mode: 3 never moves the
  // entity, 1 extracts the root's motion into it); a playing motion keeps its mode until
  // it is replayed. False without a current set.
  bool SetDefaultRootMode(uint32_t mode);
  // Stores the value pointer of a parameter of set `index`; unknown names are ignored.
  void BindParameter(uint32_t index, uint32_t name, const float* value);
  // Plays on layer `layer` of the current set and requests a start evaluation; false
  // when there is no such layer or the motion already plays and `force` is false.
  bool PlayLayer(uint32_t layer, uint32_t motion_id, bool force, uint32_t transition_flags, uint32_t loop_mode,
                 float fade_in_frames, float start_position);
  void FadeOutLayer(uint32_t layer, float frames);
  // The set's timeline over a timeline pack, made once; answers it.
  EventTimeline* CreateEventTimeline(uint32_t index, void* pack, uint64_t pack_size, EventReceiver receiver);
  AnimationSet* GetSet(uint32_t index) const { return index < set_count ? sets[index] : nullptr; }
  AnimationSet* current() const { return GetSet(current_set); }

  qor::memory::AllocatorBase* allocator;
  AnimationSet** sets = nullptr;
  RootBinding* root = nullptr;
  LayerNotification layer_notification = nullptr;
  FunctionTask start_task;
  uint32_t set_count;
  uint32_t current_set = 0;
  uint8_t in_start_group = 0;
  uint8_t start_requested = 0;
  uint8_t materials_bound = 0;

 private:
  void RequestStart();
  ParallelGroupTask* start_group() const;
};

class EntityAnimationFactory : public EntityComponentFactory {
 public:
  static EntityAnimationFactory& Instance();
  // A component in `manager` (the entity system's animation manager when null).
  virtual EntityAnimation* Create(EntityAnimationManager* manager, uint32_t set_count, bool with_root);
  void Destroy(EntityUpdatableComponent* component) override;
};

}  // namespace core
