#pragma once
// The camera that follows the player in the action game. Its pose comes from a short
// stack of behaviour layers: the newest fades in over the older ones (sine ease) and,
// once fully in, the older ones are dropped. The state machine chooses the newest
// layer's behaviour (orbit or aiming), the parameter machine its "camera_param" record.
// The player control step writes `input`, the flags and the look and focus points in
// tick phase 2; the camera consumes them in its update in phase 5. No lock.
#include <cstdint>

#include "control/camera/game_camera_behavior.h"
#include "control/camera/game_camera_machines.h"
#include "entity/camera/camera.h"
#include "game_data/param_view.h"
#include "runtime/math/math_types.h"

namespace qor::node {
class TransformNode;
}
namespace app::actor {
class Actor;
}

namespace app::system {

class Database;
class GameCameraManager;

// The set-up record of a game camera: its default parameter record and the actor it
// follows (null: none).
struct GameCameraSetup {
  ParamView default_param;
  app::actor::Actor* actor = nullptr;
};

class GameCamera : public core::Camera {
 public:
  static constexpr uint32_t kLayerCapacity = 8;
  static constexpr float kNoPoint = 3.4028235e38f;
  static constexpr float kPushRate = 6.0000005f;  // weight per second of a pushed layer
  // flags
  static constexpr uint8_t kFocusPointGiven = 0x01;
  static constexpr uint8_t kInputGiven = 0x02;
  static constexpr uint8_t kAimRequested = 0x04;
  // Set by the action world while the player's bind-camera component binds the camera.
  static constexpr uint8_t kFollowBound = 0x08;
  static constexpr uint8_t kLookPointPending = 0x10;
  static constexpr uint8_t kLookPointMode = 0x20;
  // States.
  static constexpr uint32_t kStateOrbit = 0;
  static constexpr uint32_t kStateAim = 1;
  static constexpr uint32_t kStateNone = 2;

  struct Layer {
    Layer* newer = nullptr;
    Layer* older = nullptr;
    float weight = 0.0f;
    float rate = 0.0f;
    float hold = 0.0f;
    GameCameraBehaviorForControl* behavior = nullptr;  // lives in storage
    bool snipe = false;
    alignas(GameCameraBehaviorForSnipe) unsigned char storage[sizeof(GameCameraBehaviorForSnipe)];
  };
  static_assert(sizeof(GameCameraBehaviorForSnipe) == sizeof(GameCameraBehaviorForControl));

  // `database` (may be null) gives the game system values, the user's camera settings
  // and the parameter records; `manager` (may be null) its time scale.
  GameCamera(qor::memory::AllocatorBase* allocator, const Database* database = nullptr,
             const GameCameraManager* manager = nullptr);
  ~GameCamera() override;

  uint32_t GetCameraType() const override { return kGameCamera; }
  // Arms the re-centre; a positive duration also pushes a layer for the current state
  // that fades in at 1 / duration per second.
  void StartTransition(float duration) override;
  void Update(float frames) override;
  // `record` is a GameCameraSetup.
  void Setup(const void* record) override;

  // Switches the record (0: the set-up's default) and pushes a layer that fades in over
  // blend_frames (at once when 0 or less). An unknown id falls back to the default.
  void SetCameraParam(uint32_t param_id, float blend_frames);
  // A new head layer for new_state; a full pool recycles the oldest layer. States
  // without a behaviour get no layer (it would carry no pose).
  void PushBehaviorLayer(uint32_t old_state, uint32_t new_state);
  void RequestRecentre(float duration);
  bool IsLayerHolding() const { return head_ != nullptr && head_->hold > 0.0f; }
  void TurnTo(const qor::math::Vector3& point, float duration);
  void StopTurnTo();
  void RequestParam(uint32_t param_id, uint32_t priority, float blend_frames, bool exclusive) {
    param_machine.SetParam(param_id, priority, blend_frames, exclusive);
  }
  void ReleaseParams(uint32_t priority) { param_machine.RemoveParamsOfPriority(priority, 0.0f); }
  // Cancels a re-centre toward the look point (the player control's lock-on release).
  void CancelRecentre();

  // Follows the actor's root node from now on (the player's camera update); null stops.
  void Follow(app::actor::Actor* actor);

  // Adds to the stick or mouse half of `input` and marks input given.
  void AddStickInput(float x, float y);
  void AddMouseInput(float x, float y);

  // Fades the layers and blends them; exposed for the tests of the blend.
  void BlendLayers();
  uint32_t layer_count() const { return layer_count_; }
  const Layer* head() const { return head_; }
  const Layer* tail() const { return tail_; }
  const ParamView& current_param() const { return current_param_; }
  uint32_t target_actor_id() const { return target_actor_id_; }
  void set_target_node(const qor::node::TransformNode* node) { target_node_ = node; }
  const qor::node::TransformNode* target_node() const { return target_node_; }
  const GameCameraContext& context() const { return context_; }
  void set_context(const GameCameraContext& context) { context_ = context; }
  // Where parameter ids are looked up; without one, the database (null: none).
  using ParamLookup = ParamView (*)(void* context, uint32_t param_id);
  void SetParamLookup(ParamLookup lookup, void* context) { lookup_ = lookup, lookup_context_ = context; }

  struct TurnToState {
    qor::math::Vector3 point{0.0f, 0.0f, 0.0f};
    float progress = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
    uint32_t mode = 0;  // 0 off, 2 on
  };

  // Fields the player control and the tests read and write.
  qor::math::Vector3 pose_position{0.0f, 0.0f, 0.0f};
  qor::math::Quaternion pose_rotation{0.0f, 0.0f, 0.0f, 1.0f};
  TurnToState turn_to;
  float recentre_timer = -1.0f;
  float recentre_hold = 0.0f;
  qor::math::Vector3 focus_point{0.0f, 0.0f, 0.0f};
  qor::math::Vector3 look_point{kNoPoint, 0.0f, 0.0f};
  float input[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // stick h, stick v, mouse h, mouse v
  uint8_t camera_flags = 0;
  GameCameraStateMachine state_machine{this};
  GameCameraParamMachine param_machine{this};

 private:
  Layer* AllocateLayer();
  void ReleaseLayer(Layer* layer);
  void ReleaseOlderThan(Layer* layer);
  void RefreshContext();
  void RefreshTarget();
  void ApplyRecentre();
  void ApplyTurnTo(float step_seconds);
  // The pose a new behaviour starts from: behind the target, looking at the focus point
  // or at a point 200 ahead on the screen.
  void PlaceBehindTarget(float side, float height, float distance, qor::math::Quaternion* rotation,
                         qor::math::Vector3* position) const;
  bool TargetTranslation(qor::math::Vector3* out) const;

  const Database* database_;
  const GameCameraManager* manager_;
  ParamLookup lookup_ = nullptr;
  void* lookup_context_ = nullptr;
  GameCameraSetup setup_;
  bool has_setup_ = false;
  ParamView current_param_;
  uint32_t target_actor_id_ = 0;
  const qor::node::TransformNode* target_node_ = nullptr;
  GameCameraContext context_;
  Layer pool_[kLayerCapacity];
  Layer* free_ = nullptr;  // chained through `older`
  Layer* head_ = nullptr;  // newest
  Layer* tail_ = nullptr;  // oldest
  uint32_t layer_count_ = 0;
};

}  // namespace app::system
