#pragma once
// The player character "PlayableCharacter0": a character built from the scenario's
// playable record, with the player's status, its state word (the fell bit under a spin
// lock), its safe point, its warp, the down bit it sets once dead and removed from play,
// and the game camera that follows it through GameCameraLink.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "characters/character.h"
#include "game_data/param_view.h"

namespace app::actor {

class PlayableCharacter : public Character {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::PlayableCharacter");
  static constexpr const char* kName = "PlayableCharacter0";
  static constexpr uint32_t kStatusKind = 0x3;
  // Deactivation reason of a character removed from play, and the state word's fell bit:
  // the same bit.
  static constexpr uint16_t kRemovedReason = 0x20;
  static constexpr uint32_t kStateFell = 0x20;
  // Motion flag of a character placed anew (a warp or a spawn).
  static constexpr uint8_t kMotionReposition = 0x20;
  // Words of the playable record read here: word 0 the character data id, word 2 the
  // playable word, word 3 the start script id (the record's first word names the
  // character in the data; the others are carried for the world).
  static constexpr uint32_t kRecordWords = 4;

  // Builds "PlayableCharacter0" from the playable record (a short or missing record gives
  // data id 0, whose files never arrive) and the costume data word, with the player's
  // status, and makes it the process's player (PlayerActorId).
  PlayableCharacter(app::system::ParamView playable_record, uint32_t costume);
  ~PlayableCharacter() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  // Leaves the status's event handler (it may go before the character is deleted), stops
  // being the process's player, then the character's discard.
  void Discard() override;
  // The behaviour update, then UpdatePlayable.
  void OnBehaviorUpdate(float step) override;

  // Warps to the position and yaw (a teleport of the move when there is one) and restarts
  // the state machine at next_state (its initial state for 0); with landing the position
  // drops to the ground under it when the terrain has one. Clears the fell bit and sets
  // the reposition motion flag. A non-finite position or yaw is refused (false, nothing
  // changes).
  bool WarpTo(const float position[3], float yaw, uint32_t next_state, bool with_landing);
  // Lets the world's game camera follow the player (GameCameraLink::FollowPlayer); false
  // without a link or a camera that follows.
  bool UpdateGameCamera();
  // The player's own update: once the character is dead and removed from play
  // (deactivation reason 0x20) the down bit of the state byte is set, once. True in the
  // update that set it. Runs after the behaviours and when the removal arrives (the
  // behaviours stop with it).
  bool UpdatePlayable();
  bool IsDown() const { return (state_byte & kStateDown) != 0; }

  // The state word, read and changed under its spin lock.
  uint32_t ReadStateWord();
  void SetStateBits(uint32_t bits, bool on);
  // The control-lock word (non-zero: the player's input is off), under the same lock.
  uint32_t ReadControlLock();
  void SetControlLockBits(uint32_t bits, bool on);

  // The control entries the status's locked actions block (our own least form): each
  // action entry i and extra entry j of the PlayableControl component is blocked while the
  // status locks (in every form or in the current one) the bit of its request mask. False
  // without the component or the playable status.
  bool RefreshControlLimits();

  // The special-mode word: non-zero while one of the hero's special state behaviours runs.
  uint32_t GetSpecialMode() const;
  PlayableCharacterStatus* playable_status() const;
  // Both concealment bytes of the status are set: the gimmicks cannot see the player.
  bool IsConcealedFromGimmicks() const;

  // The actor id of the process's player (0 while there is none).
  static uint32_t PlayerActorId();

  // The player control's flag word (interaction only, dash, special, aim and lock-on
  // permissions, forced limited action). Our own default: dash, special and aim allowed
  // from creation, since no state data sets them.
  static constexpr uint32_t kDefaultHeroFlags = (1u << 5) | (1u << 6) | (1u << 7);
  uint32_t hero_flags = kDefaultHeroFlags;
  uint32_t busy_word = 0;
  float last_safe_position[3] = {};
  float last_safe_yaw = 0.0f;
  uint32_t last_safe_stage = 0;
  float safe_point_weight = 0.5f;
  uint32_t stage = 0;
  uint32_t costume_id = 0;
  uint32_t playable_words[kRecordWords] = {};

 protected:
  // The companion: the player's parts built from a character id, not the process's player.
  PlayableCharacter(std::string_view name, uint32_t data_id);
  void OnDisabled(bool changed, uint16_t reasons) override;
  void OnEnabled(bool changed, uint16_t reasons) override;

 private:
  void SetUpPlayer();
  // The player's own components beside the command ones (PlayableControl,
  // TargetingReticle, SneakingAction), made once.
  void AddPlayerComponents();

  core::EntitySpinLock state_lock_;
  uint32_t state_word_ = 0;
  uint32_t control_lock_ = 0;
  std::atomic<uint8_t> removed_{0};
  bool is_player_ = false;
};

}  // namespace app::actor
