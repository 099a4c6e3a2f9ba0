#pragma once
// The game side of the smoke run until the game's own systems exist: a streamed engine
// mesh over the disc's three-level sample shape in the engine's graphics-item list, and
// the effect service with the disc's "effects/common.qefc" registered in the common
// group, playing its effects again and again into the engine's scene graph; an entity
// walking over a floor of the brute-force collision-mesh world of the tests. The
// service's sound start-up reads the disc's sound configuration and makes the game sound
// controller, which registers the system bank, plays its tone and keeps the sample
// chunk's sound placement, whose box area sounds while the listener (the entity) is in it.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/util/float_ramp.h"

namespace zk {
class EngineProxy;
class Mesh;
}
namespace qor::gfxt {
class SceneGraph;
}
namespace app::system {
class EffectService;
class GameSoundController;
}
namespace core {
class CameraManager;
class Entity;
class EntityFigure;
class EntityStateMachine;
}

namespace test_support {
class FakeCollisionMeshWorld;
}

namespace smoke {

class SampleWorld {
 public:
  SampleWorld() = default;
  ~SampleWorld();
  SampleWorld(const SampleWorld&) = delete;
  SampleWorld& operator=(const SampleWorld&) = delete;

  // Once per frame after the engine's frame: requests the sample files once the asset
  // manager runs, makes the mesh and the effect runtime when they arrived, then plays.
  void Frame(zk::EngineProxy& engine);
  // The application's after-phase hook: the effect service's update after tick phase 2
  // and its draw preparation after phase 6.
  void AfterTickPhase(zk::EngineProxy& engine, uint32_t phase);
  // With the rendering thread stopped and the device still up: destroys the mesh and
  // the effects, replays their render commands and lets the graph release the nodes,
  // so every asset and device object goes before the engine's tear-down.
  void Stop(qor::gfxt::SceneGraph* graph);

  bool mesh_in_scene() const { return mesh_in_scene_; }
  uint32_t effects_played() const { return effects_played_; }
  // The most live particles the draw preparation found in one frame.
  uint32_t peak_particles() const { return peak_particles_; }
  bool failed() const { return failed_; }
  // Enter actions the sample entity's state machine ran, and its hierarchy updates.
  uint32_t entity_actions() const { return entity_actions_; }
  uint32_t entity_updates() const;
  // The camera manager's final view for engine view `view`, null while it has none.
  void* ViewCamera(uint32_t view) const;
  // Frames in which the camera manager gave view 0 a camera.
  uint32_t camera_frames() const { return camera_frames_; }
  // The game sound controller was made, the sample placement loaded and its area sounded.
  bool sound_started() const { return sound_started_; }
  bool placement_loaded() const { return placement_loaded_; }
  bool area_sounded() const { return area_sounded_; }
  // The walk played past its start, the motion camera played its clip to the end and the
  // follow camera's height ramp ended on its target.
  bool walk_advanced() const { return walk_advanced_; }
  bool motion_camera_played() const { return motion_camera_played_; }
  bool ramp_done() const { return ramp_done_; }
  // Names what the run checks and has not happened yet, comma-separated; empty once
  // everything happened (the run may then end).
  std::string Pending() const;

 private:
  void FollowMesh(zk::EngineProxy& engine);
  void PlayEffects();
  // The entity framework with one entity whose two-state machine swaps state every
  // frame; its groups run in tick phase 3 and its hierarchy ticker in phase 4.
  void FollowEntity();
  // Gives the entity a figure and an animation set over the disc's sample walk once both
  // files arrived, and plays the walk; its root motion goes through the entity's move.
  void FollowAnimation();
  void StopEntity();
  // The sound start-up once the effect service exists and the configuration arrived, then
  // the system bank, its tone, the chunk's placement and the listener at the entity.
  void FollowSound();
  // Releases the placement and the bank and shuts the sound down, checking what ran.
  void StopSound();
  // The camera manager with two views: view 0 has two fixed cameras, one following the
  // sample entity at a height eased up by a float ramp, and blends to the other and back
  // with an eased blend; view 1 plays a motion camera's clip once.
  void FollowCameras();
  void FollowWalk();
  static const uint32_t kBackToFollowFrame, kBlendFrameCount;
  static void CountEnter(core::Entity* entity, uint32_t argument, uint32_t hash, const void* data);
  static bool EveryOtherFrame(core::Entity* entity, uint32_t argument, uint32_t hash, const void* data, uint32_t size);

  uint32_t shape_asset_ = 0;  // zk::AssetHandle
  uint32_t effect_asset_ = 0;
  zk::Mesh* mesh_ = nullptr;
  app::system::EffectService* effects_ = nullptr;
  uint32_t frame_ = 0;
  uint32_t effects_played_ = 0;
  uint32_t peak_particles_ = 0;
  bool mesh_in_scene_ = false;
  bool failed_ = false;
  core::Entity* entity_ = nullptr;
  std::vector<uint8_t> machine_image_;
  uint32_t entity_actions_ = 0;
  uint32_t entity_updates_ = 0;
  bool entity_framework_ = false;
  test_support::FakeCollisionMeshWorld* terrain_ = nullptr;
  core::CameraManager* cameras_ = nullptr;
  uint32_t camera_frames_ = 0;
  uint32_t walk_pack_asset_ = 0;  // zk::AssetHandle
  uint32_t walk_motion_asset_ = 0;
  std::vector<uint8_t> walk_pack_, walk_motion_;
  core::EntityFigure* figure_ = nullptr;
  bool animation_started_ = false;
  uint32_t sound_config_asset_ = 0;  // zk::AssetHandle
  std::vector<uint8_t> sound_config_;  // outlives the sound layer
  app::system::GameSoundController* sound_ = nullptr;
  bool sound_started_ = false;
  uint32_t system_bank_asset_ = 0;
  bool system_bank_registered_ = false;
  int32_t placement_ = -1;
  bool placement_loaded_ = false;
  bool area_sounded_ = false;
  bool tone_played_ = false;
  bool walk_advanced_ = false;
  bool entity_landed_ = false;  // grounded on the floor and carried forward by its move
  std::vector<uint8_t> camera_motion_;  // outlives the motion camera's motion
  bool motion_camera_started_ = false;
  bool motion_camera_played_ = false;
  qor::util::FloatRamp height_ramp_;
  bool ramp_done_ = false;
};

}  // namespace smoke
