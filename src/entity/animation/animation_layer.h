#pragma once
// One layer of an animation set: plays one motion of the set's pack at a time as a blend
// space of clips sharing one normalised position, blends its players into per-node and
// per-material samples, cross-fades from its previous output and splits root motion off
// the root node. The set blends the layers by priority.
#include <cstdint>
#include <memory>
#include <vector>

#include "entity/animation/entity_animation.h"
#include "entity/animation/motion_pack.h"
#include "entity/core/figure_animation_player.h"
#include "scene/meshes/material_blender.h"
#include "scene/motion/motion_data.h"
#include "scene/motion/node_blender.h"

namespace core {

using NodePose = qor::motion::NodePose;

class EntityAnimation::AnimationLayer {
 public:
  // Node channel bits of a sample's masks.
  static constexpr uint16_t kTranslation = 0x07;
  static constexpr uint16_t kScale = 0x38;
  static constexpr uint16_t kRotation = 0x40;
  static constexpr uint16_t kVisibility = 0x80;
  // flags bits.
  static constexpr uint8_t kLoop = 0x01;
  static constexpr uint8_t kWrapped = 0x02;
  static constexpr uint8_t kEnded = 0x04;
  static constexpr uint8_t kStarted = 0x08;
  static constexpr uint8_t kPaused = 0x10;
  static constexpr uint8_t kReweight = 0x60;
  static constexpr uint8_t kStopRequested = 0x80;
  // Clip states.
  static constexpr uint8_t kClipFree = 0, kClipLeaving = 1, kClipPlaying = 2;

  struct NodeSample {
    NodePose pose;
    uint16_t mask;
    uint16_t new_mask;
  };
  struct MaterialSample {
    float values[32];
    uint32_t mask;
    uint32_t new_mask;
  };
  struct RootMotionRecord {
    float delta_translation[3];
    float scale[3];
    float delta_rotation[4];
    float previous_translation[3];
    float previous_rotation[4];
  };
  struct ParamSlot {
    uint32_t index = kNoParam;
    float minimum = 0.0f, maximum = 0.0f, value = 0.0f;
  };
  // What a player carries besides its base-player state.
  struct PlayerClip {
    float rate = 1.0f;
    int32_t clip = -1;  // index of the clip record in the motion definition, -1 = none
  };

  AnimationLayer(AnimationSet* set, void* motion_image, uint64_t motion_size, uint32_t player_count);
  ~AnimationLayer();
  AnimationLayer(const AnimationLayer&) = delete;
  AnimationLayer& operator=(const AnimationLayer&) = delete;

  void BindNodes(EntityFigure* figure, const NodePose* base_pose);
  void BindMaterials(const float* material_base);
  void Unbind();
  bool Play(uint32_t motion_id, bool force, uint32_t transition_flags, uint32_t loop_mode, float fade_in_frames,
            float start_position);
  void FadeOut(float frames);
  void StopMotion();
  void ResetToBase(uint32_t* mask);
  bool Step(Entity* entity, float step);
  void UpdateClips(float step, bool has_materials);
  void CrossFade(Entity* entity, float step, bool first, uint32_t mask);
  void ExtractRootMotion(Entity* entity, bool first, uint32_t mask, float t);
  float FractionOfMotion(float frames) const;

  bool has_motion() const { return motion.valid(); }
  float blend_weight() const { return weight * fade; }

  AnimationSet* set;
  qor::motion::NodeBlender node_blender;
  qor::motion::MaterialBlender material_blender;
  qor::motion::MotionData motion_data;
  void* motion_image;
  std::vector<NodeSample> node_samples;
  std::vector<MaterialSample> material_samples;
  std::unique_ptr<RootMotionRecord> root;
  std::vector<NodePose> snapshot_pose;
  std::vector<float> snapshot_materials;
  std::vector<uint8_t> clip_states;
  std::unique_ptr<FigureAnimationPlayer[]> players;
  std::unique_ptr<PlayerClip[]> player_clips;
  MotionDefinition motion;
  ParamSlot params[kMaxBlendParams];
  uint32_t player_count;
  uint32_t motion_id = 0;
  float speed = 1.0f;
  float weight = 1.0f;
  float fade = 1.0f;
  float position = 0.0f;
  float cross_fade_elapsed = 0.0f, cross_fade_duration = 0.0f;
  float fade_out_start = 0.0f;
  float fade_out_duration = 0.0f;
  // Set once fade_out_start was computed for the scheduled fade-out: a start of 0 (a
  // fade-out as long as the motion or longer, or a motion standing at 0) is then a start
  // position, not "not yet computed".
  uint8_t fade_out_start_known = 0;
  float fade_elapsed = 0.0f, fade_duration = 0.0f;
  uint32_t default_root_mode = 0;
  uint32_t root_mode = 0;
  uint8_t flags = 0;
  uint8_t root_flags = 0;
  uint8_t reference_player = 0;
  uint8_t max_loops = 0;
  uint8_t loop_count = 0;
  uint8_t idle = 1;

 private:
  const NodePose* base_pose_ = nullptr;
  const float* material_base_ = nullptr;
  bool nodes_bound_ = false;
  bool materials_bound_ = false;

  bool InRange(uint32_t clip) const;
  // The one player with a weight, when it has full weight; -1 otherwise.
  int32_t SolePlayer() const;
  void SampleSolePlayer(uint32_t k);
  void ReleasePlayer(uint32_t k);
};

}  // namespace core
