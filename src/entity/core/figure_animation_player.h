#pragma once
// The motion player of an entity's animation: binds the channels of the current clip to
// the figure's nodes (eight node channels each) and materials (32 material channels
// each). The node and material blenders sample the bound cursors at the player's time.
#include <cstdint>
#include <vector>

#include "scene/motion/motion_data.h"
#include "scene/motion/motion_player.h"

namespace core {

class EntityFigure;

class FigureAnimationPlayer : public qor::motion::BasePlayer {
 public:
  static constexpr uint32_t kNodeChannels = 8;
  static constexpr uint32_t kMaterialChannels = 32;
  // The node channel names in cursor order.
  static const uint32_t kNodeChannelIds[kNodeChannels];

  // What the blenders read.
  struct Binding {
    const qor::motion::MotionChannel* const* tracks;
    const uint32_t* active;
    uint32_t active_count;
    qor::motion::TrackCursor* cursors;
    const void* masks;
  };

  // Drops any binding, keeps the motion and the figure, and makes the node arrays.
  void BindNodes(qor::motion::MotionData* motion_data, EntityFigure* owner_figure, const void* base_pose);
  // Once per binding: the material arrays of mesh 0.
  void PrepareMaterials(const void* material_base);
  void Release();
  virtual void ResetMaterialMasks();
  // Rebinds the node channels when the clip changed, and the materials when prepared.
  void Update(float time) override;

  Binding node_binding() const;
  Binding material_binding() const;

  EntityFigure* figure = nullptr;
  uint32_t node_count = 0;
  std::vector<const qor::motion::MotionChannel*> node_tracks;
  std::vector<uint32_t> active_nodes;
  std::vector<uint8_t> node_masks;
  const void* base_pose = nullptr;
  std::vector<qor::motion::TrackCursor> node_cursors;
  uint32_t material_count = 0;
  std::vector<const qor::motion::MotionChannel*> material_tracks;
  std::vector<uint32_t> active_materials;
  std::vector<uint32_t> material_masks;
  const void* material_base = nullptr;
  std::vector<qor::motion::TrackCursor> material_cursors;
  uint8_t materials_bound = 0;
  uint8_t materials_prepared = 0;

 private:
  void BindNode(uint32_t i);
  void BindMaterial(uint32_t j);
};

}  // namespace core
