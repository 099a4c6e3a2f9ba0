#pragma once
// The player control block: pad, mouse and keyboard become 24 timed logical buttons and
// three 2D vectors (move, camera, mouse), and once a frame the control step turns them
// into the hero's requests (its components' input words, movement, lock-on and the game
// camera's input). Each logical button is bound to a pad mask, a mouse mask and a key at
// once, from the user's key configuration. Times are whole milliseconds of the
// performance counter. Only the control manager's tick touches the block, except the
// flags byte, which the action world and script functions write as a whole byte.
#include <atomic>
#include <cstdint>

#include "control/manager/control_world_hooks.h"
#include "control/manager/player_hero.h"
#include "runtime/math/math_types.h"

namespace qor::system {
class InputDevice;
class MouseState;
class KeyboardState;
}  // namespace qor::system
namespace app::system {
class Database;
class GameCamera;
struct UserDataForSystem;
}  // namespace app::system

namespace app::game::action {

class ControlWorldHooks;

struct LogicalButton {
  uint32_t key_code = 0;
  uint32_t mouse_mask = 0;
  uint32_t pad_mask = 0;
  uint32_t long_hold_time = 200;
  uint16_t multi_tap_window = 300;
  uint8_t multi_tap_count = 3;
  int64_t press_time = 0;
  int64_t release_time = 0;
  uint8_t tap_counter = 0;
};

// The masks of one MapLogicalButtons run.
struct ButtonMasks {
  uint32_t held = 0, released = 0, long_hold = 0, multi_tap = 0, pressed = 0;
};

class PlayerControl {
 public:
  static constexpr uint32_t kButtonCount = 24;
  static constexpr uint32_t kDirectionButtons = 8;  // their pad entries are not applied
  static constexpr float kNoPosition = 3.4028235e38f;
  static constexpr float kRecentreDuration = 1.0f / 6.0f;
  static constexpr float kLockOnRecentreHold = 0.23333331f;
  static constexpr float kRecoveryBlend = 0.5f;
  static constexpr uint32_t kNearbyCapacity = 40;
  static constexpr float kNearbyRadius = 100.0f;
  static constexpr float kNearbyFactor = 0.5f;
  // Control flags byte.
  static constexpr uint8_t kBlockingGameState = 0x1;
  static constexpr uint8_t kScriptLock = 0x2;
  static constexpr uint8_t kWorldNotInPlay = 0x4;
  // Tutorial restriction bits.
  enum Restriction : uint32_t {
    kNoMovement = 1u << 0,
    kNoCamera = 1u << 1,
    kNoInteraction = 1u << 2,
    kNoActionA = 1u << 3,
    kNoActionB = 1u << 4,
    kNoAttackStates = 1u << 5,
    kLimiterFlag = 1u << 6,
    kNoSpecial = 1u << 7,
    kNoDash = 1u << 8,
    kNoActionC = 1u << 9,
    kNoAim = 1u << 10,
    kNoSlotsA = 1u << 11,
    kNoSlotsB = 1u << 12,
    kNoLimited1 = 1u << 13,
    kNoLimited2 = 1u << 14,
  };

  // Devices from the input system (pad 0, mouse 0, the keyboard); `database` (may be
  // null) gives the key configuration, the tutorial restriction and the play log.
  explicit PlayerControl(app::system::Database* database = nullptr);

  // Bindings from the key configuration (defaults when there is no database), timing reset.
  void ResetButtons();
  // As ResetButtons with the given configuration.
  void ResetButtons(const app::system::UserDataForSystem& config);
  void ClearButtonState();
  ButtonMasks MapLogicalButtons(bool enabled);
  void ReadSticks(uint32_t held, qor::math::Vector3* move, qor::math::Vector3* camera, qor::math::Vector3* mouse) const;
  void SetPlayerControlFlags(bool on, uint8_t mask);
  uint8_t control_flags() const { return flags_.load(std::memory_order_acquire); }

  void SetCharacter(PlayerHero* hero) { hero_ = hero; }
  void ClearCharacter() { hero_ = nullptr; }
  void SetCamera(app::system::GameCamera* camera) { camera_ = camera; }
  void ClearCamera() { camera_ = nullptr; }
  PlayerHero* character() const { return hero_; }
  // Other device records (tests, a second pad); null reads nothing.
  void SetDevices(const qor::system::InputDevice* pad, const qor::system::MouseState* mouse,
                  const qor::system::KeyboardState* keyboard) {
    pad_ = pad, mouse_ = mouse, keyboard_ = keyboard;
  }
  void SetRawMouseActive(bool on) { raw_mouse_ = on; }

  // The step of one frame; `frame_seconds` is the frame time.
  void Update(bool control_active, const PlayerTargetList& targets, float frame_seconds);

  // Lock-on.
  bool SelectLockOnTarget(const PlayerTargetList& targets, bool second_direction);
  // The SneakingAction's requested count from a sneak target's value: its maximum while
  // the count is fixed or the value exceeds it (0 with a maximum of 0), else the value;
  // its variation index a random 0-2. Nothing without the component.
  void ClampSneakCount(uint32_t value);
  // The world's interaction points around the hero (radius 100, facing cosine 0.5) into
  // the nearby list, at most 40; the chosen point's actor becomes the nearby interaction
  // actor. Nothing without a hero or world hooks.
  void CollectNearbyPoints();
  uint32_t nearby_actor() const { return nearby_actor_; }
  uint32_t nearby_point_count() const { return nearby_count_; }
  const NearbyPoint& nearby_point(uint32_t i) const { return nearby_points_[i]; }
  uint32_t lock_on_target() const { return lock_on_target_; }
  void set_lock_on_target(uint32_t id) { lock_on_target_ = id; }

  const LogicalButton& button(uint32_t i) const { return buttons_[i]; }
  LogicalButton& button(uint32_t i) { return buttons_[i]; }
  uint32_t held_state() const { return held_state_; }
  uint8_t menu_request_a() const { return menu_request_a_; }
  uint8_t menu_request_b() const { return menu_request_b_; }
  uint32_t interaction_kind() const { return interaction_kind_; }
  float interaction_value() const { return interaction_value_; }
  float camera_input_time() const { return camera_input_time_; }
  float move_time() const { return move_time_; }
  float dash_move_time() const { return dash_move_time_; }
  float air_time() const { return air_time_; }
  const ButtonMasks& last_masks() const { return masks_; }
  // The script's retire position; null clears it.
  void SetRetirePosition(const float* p);

 private:
  uint32_t Restriction() const;
  using StandardAction = app::actor::ActorComponentForStandardAction;
  using AttackAction = app::actor::ActorComponentForAttackAction;
  using PlayableControl = app::actor::ActorComponentForPlayableControl;
  void Movement(StandardAction& sa, const qor::math::Vector3& move, float dt);
  void LockOnRelease();
  bool CanInteract(uint32_t kind) const;
  void WriteNormalBits(uint32_t& bits, const ButtonMasks& m, bool modifier, uint32_t restriction) const;
  void WriteAttackAction(AttackAction* aa, PlayableControl* pc, const ButtonMasks& m, bool modifier,
                         uint32_t restriction);
  void FlushPlayLog();
  // The fall below a special base stage's limit, the recovery on the default base and the
  // retire position; answers the StandardAction bits they set.
  uint32_t RecoverOrRetire(ControlWorldHooks& hooks, app::actor::ActorComponentForActionTarget* at);
  // The reticle's mode and its lock-on search (with the reticle and a camera); then the
  // drops of the reticle's lock and of its pending sneak target.
  void UpdateTargeting(const PlayerTargetList& targets);
  void DropTargets(const PlayerTargetList& targets);

  const qor::system::InputDevice* pad_ = nullptr;
  const qor::system::MouseState* mouse_ = nullptr;
  const qor::system::KeyboardState* keyboard_ = nullptr;
  app::system::Database* database_;
  LogicalButton buttons_[kButtonCount];
  uint32_t held_state_ = 0;
  uint8_t menu_request_a_ = 0;
  uint8_t menu_request_b_ = 0;
  PlayerHero* hero_ = nullptr;
  app::system::GameCamera* camera_ = nullptr;
  std::atomic<uint8_t> flags_{0};
  bool raw_mouse_ = true;

  ButtonMasks masks_;
  uint32_t nearby_actor_ = 0;
  uint32_t nearby_count_ = 0;
  NearbyPoint nearby_points_[kNearbyCapacity] = {};
  uint32_t lock_on_target_ = 0;
  uint8_t special_latch_ = 0;
  uint8_t dash_latch_ = 0;
  uint32_t interaction_kind_ = 0;
  float interaction_value_ = 0.0f;
  float camera_input_time_ = 0.0f;
  float move_time_ = 0.0f;
  float dash_move_time_ = 0.0f;
  float air_time_ = 0.0f;
  float extra_mode_time_ = 0.0f;
  float distance_ = 0.0f;
  float last_x_ = 0.0f, last_z_ = 0.0f;
  uint8_t distance_started_ = 0;
  float retire_[3] = {kNoPosition, kNoPosition, kNoPosition};
  uint8_t below_limit_ = 0;
  uint32_t random_ = 0x2545F491u;  // the sneak variation's sequence
};

}  // namespace app::game::action
