#pragma once
// The game cameras' side of the characters' camera seam: a character's camera motion
// plays on the manager's motion camera slot under the character's root node and view 0
// switches to it; the game camera's slot is saved first so that EndMotionCamera returns
// to it. A camera transition runs on the manager's camera of that slot. The player's
// camera update keeps the game camera of slot 0 following the player. Installed by
// whoever owns the manager (app::actor::SetGameCameraLink).
#include <cstdint>

#include "characters/character_links.h"

namespace app::system {

class GameCameraManager;

class GameCameraLinkForControl : public app::actor::GameCameraLink {
 public:
  static constexpr uint32_t kGameCameraSlot = 0;
  static constexpr uint32_t kMotionCameraSlot = 1;
  static constexpr uint32_t kView = 0;
  static constexpr float kBlendFrames = 0.0f;

  explicit GameCameraLinkForControl(GameCameraManager* manager) : manager_(manager) {}

  // False without a manager or an image.
  bool PlayMotionCamera(app::actor::Character* character, uint32_t id, const void* image, uint64_t size) override;
  // Makes the game camera of slot 0 follow the player when it follows anyone else (or
  // no one); false without a manager, a game camera in that slot or a player.
  bool FollowPlayer(app::actor::PlayableCharacter* player) override;
  // The manager's camera transition; nothing without a manager.
  void StartCameraTransition(uint32_t camera, float duration) override;
  // Back to the camera shown before the motion (when one plays).
  void EndMotionCamera();
  bool playing() const { return playing_; }
  uint32_t motion_id() const { return motion_id_; }

 private:
  GameCameraManager* manager_;
  bool playing_ = false;
  uint32_t motion_id_ = 0;
};

}  // namespace app::system
