// The action world's sound areas: the sound collision manager the stage chunks' sound
// placements hand their shapes to, and the obstruction pool of the placed sounds, both
// made with the shared assets and taken down with them.
#include "actors/collision_world/collision_mesh_worlds.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/obstruction/sound_obstruction.h"
#include "engine/core/engine_heaps.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
// Collision entries and their test queue; obstruction jobs and rays per update; the
// distance within which a placed sound gets the full ray pattern.
constexpr uint32_t kSoundCollisionEntries = 256;
constexpr uint32_t kSoundCollisionQueue = 1024;
constexpr uint32_t kObstructionJobs = 32;
constexpr uint32_t kObstructionRays = 6;
constexpr float kAudibleRadius = 10.0f;
constexpr uint32_t kSoundAllocator = 4;
}  // namespace

void ActionWorld::CreateSoundAreas() {
  system::GameSoundController* sound = services_.sound;
  if (sound == nullptr || sound_areas_ != 0) return;
  sound_areas_ = 1;
  sound->CreateCollisionManager(kSoundCollisionEntries, kSoundCollisionQueue);
  // The rays go through the cling meshes (the walls), the pool resumes and stops its
  // sounds through the effect service.
  sound_pool_ = new core::SoundObstructionPool(kObstructionJobs, kObstructionRays, zk::AllocatorAt(kSoundAllocator),
                                               actor::GetClingCollisionWorld(), services_.effects);
  sound->AttachObstructionPool(sound_pool_, kAudibleRadius);
}

void ActionWorld::DestroySoundAreas() {
  system::GameSoundController* sound = services_.sound;
  if (sound == nullptr || sound_areas_ == 0) return;
  sound_areas_ = 0;
  // Plays reach the pool from any thread under the effect service's lock, and the sound
  // update runs under it, then the manager's lock, then the foundation's: taken in that
  // order, no play or update holds the pool or the collision manager while they go.
  qor::async::CriticalSection* service_lock = services_.effects != nullptr ? &services_.effects->lock() : nullptr;
  if (service_lock != nullptr) service_lock->Enter();
  {
    qor::async::ScopedCriticalSection manager(sound->manager_lock());
    if (sound_pool_ != nullptr) {
      sound->DetachObstructionPool();
      delete sound_pool_;
      sound_pool_ = nullptr;
    }
    sound->DestroyCollisionManager();
  }
  if (service_lock != nullptr) service_lock->Leave();
}

}  // namespace app::game::action
