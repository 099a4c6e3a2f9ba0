#pragma once
// The player's feedback on a hit it takes: a camera shake by id from the game system
// values at the player's position, and pad vibration through the world. Installed as the
// statuses' feedback hooks for the life of the character control manager; hits on any
// other status shake and vibrate nothing.
//
// Our own design (no record gives a hit's shake or vibration): a light hit (under a
// quarter of the player's maximum hit points) plays shake entry 0 and a weak vibration
// of 0.2 s; a heavy or fatal hit plays shake entry 1 and a strong vibration of 0.4 s.
#include <atomic>
#include <cstdint>

namespace app::actor {
class ActorStatus;
}

namespace app::system {
class GameCameraManager;
}

namespace app::game::action {

class PlayerHitFeedback {
 public:
  static constexpr int32_t kLightShake = 0;
  static constexpr int32_t kHeavyShake = 1;
  static constexpr float kLightSeconds = 0.2f;
  static constexpr float kHeavySeconds = 0.4f;
  static constexpr uint32_t kLightVibration = 0;
  static constexpr uint32_t kHeavyVibration = 2;

  // `cameras` may be null (no shakes).
  explicit PlayerHitFeedback(system::GameCameraManager* cameras);
  // Withdraws the hooks when they are still this object's.
  ~PlayerHitFeedback();
  PlayerHitFeedback(const PlayerHitFeedback&) = delete;
  PlayerHitFeedback& operator=(const PlayerHitFeedback&) = delete;

  // The player's actor id (0: none); the hooks run on the collision thread.
  void set_player(uint32_t actor_id) { player_.store(actor_id, std::memory_order_release); }

 private:
  // True when `damage` hit points were lost by the player's status; `heavy` says which.
  bool OnPlayer(const actor::ActorStatus* target, int32_t damage, bool* heavy) const;
  static void Shake(void* context, const actor::ActorStatus* target, int32_t damage);
  static void Vibrate(void* context, const actor::ActorStatus* target, int32_t damage);

  system::GameCameraManager* cameras_;
  std::atomic<uint32_t> player_{0};
};

}  // namespace app::game::action
