#pragma once
// Seams of the characters toward higher folders, each empty until its owner installs it:
// GameCameraLink (the game cameras, control/) plays a character's camera motions, keeps
// the game camera following the player and restarts a game camera's state;
// CutScenePreloadHooks (the cut-scene player, story/) preloads a cut-scene attack's scene.
// Also the services the characters read: the parameter database (installed by the
// application shell with the database it creates) and the game's frame time.
#include <atomic>
#include <cstdint>

namespace app::system {
class Database;
}
namespace core {
class MotionCamera;
}

namespace app {

// The world notification a cut-scene attack posts: the character event order, kind 16 of
// the world's numbering (kind 4 is the union-action order, whose payload differs).
inline constexpr uint32_t kNotifyCharacterEventOrder = 16;
struct WorldNotificationForCharacterEventOrder {
  uint32_t actor_id;
  uint32_t order_kind;  // 2: cut-scene attack
  uint32_t order_ids[2];
};

}  // namespace app

namespace app::actor {

class Character;
class PlayableCharacter;

class GameCameraLink {
 public:
  virtual ~GameCameraLink() = default;
  // Plays camera motion `id` (its image, which stays loaded while the character lives)
  // for the character; false when no camera takes it.
  virtual bool PlayMotionCamera(Character* character, uint32_t id, const void* image, uint64_t size) = 0;
  // Lets the world's game camera follow the player this frame; false when no game camera
  // follows it. A link that does not override it follows nothing (false).
  virtual bool FollowPlayer(PlayableCharacter* player) {
    (void)player;
    return false;
  }
  // Runs game camera `camera`'s transition over `duration` frames; 0 lets it re-enter its
  // current state at once, as after a warp of the character it follows. A link that does
  // not override it has no cameras to touch.
  virtual void StartCameraTransition(uint32_t camera, float duration) {
    (void)camera;
    (void)duration;
  }
};
void SetGameCameraLink(GameCameraLink* link);
GameCameraLink* GetGameCameraLink();

class CutScenePreloadHooks {
 public:
  virtual ~CutScenePreloadHooks() = default;
  virtual void PreloadCutScene(uint32_t cut_scene_id) = 0;
  virtual void ReleaseCutScenePreload(uint32_t cut_scene_id) = 0;
};
void SetCutScenePreloadHooks(CutScenePreloadHooks* hooks);
CutScenePreloadHooks* GetCutScenePreloadHooks();

// The database characters read their form records and visibility factors from.
void SetCharacterDatabase(const app::system::Database* database);
const app::system::Database* GetCharacterDatabase();

// The game's frame time in seconds, by which fades advance; the game world stores it
// each frame (1/60 until then).
void SetGameFrameTime(float seconds);
namespace detail {
extern std::atomic<float> game_frame_time;
}
// Inline: every character's step reads it.
inline float GetGameFrameTime() { return detail::game_frame_time.load(std::memory_order_relaxed); }

}  // namespace app::actor
