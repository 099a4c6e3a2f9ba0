#pragma once
// The stage chunks' sound placements as the game's sound manager keeps them: loads by
// name, reference-counted, each waiting for its file and sound banks, registering the
// banks with the effect service under the placed-sound group and handing the collisions
// to the sound collision manager at the chunk's offset. Releasing the last reference
// removes the collisions (once they are silent) and then unregisters and releases the
// banks and the file. All operations run under the sound manager's lock, which is taken
// before the foundation's (the removal callback runs inside the manager's update).
#include <cstdint>
#include <list>

#include "effects_sound/placement/sound_placement_file.h"
#include "engine/assets/asset_base.h"
#include "runtime/async/critical_section.h"

namespace app::system {
class EffectService;
}

namespace zk {
class AssetManager;
}

namespace core {

class SoundManagerFoundation;

class SoundPlacements {
 public:
  static constexpr uint8_t kDone = 1u << 0;
  static constexpr uint8_t kLoaded = 1u << 1;

  struct Placement {
    zk::AssetHandle file = 0;
    uint32_t name_hash = 0;
    int32_t id = 0;
    int32_t references = 0;
    uint8_t flags = 0;
    float offset[3] = {0, 0, 0};
    SoundPlacementImage image;
    std::vector<zk::AssetHandle> banks;
  };

  SoundPlacements(SoundManagerFoundation* manager, qor::async::CriticalSection* lock,
                  app::system::EffectService* service, zk::AssetManager* assets);
  // Releases every placement at once: the collision manager must have run its queued
  // requests (or be gone) by then, as its requests point into the placements' files.
  ~SoundPlacements();
  SoundPlacements(const SoundPlacements&) = delete;
  SoundPlacements& operator=(const SoundPlacements&) = delete;

  // The placement's id (never 0), or -1 when its file cannot be requested.
  int32_t LoadSoundPlacement(const char* name, const float offset[3]);
  // Drops one reference; -1 and ids not in the list are ignored.
  void ReleaseSoundBank(int32_t id);
  // The placement step of the manager's update.
  void Update();

  // State for tests and diagnostics; null when no placement has the id.
  const Placement* Find(int32_t id) const;
  size_t size() const { return placements_.size(); }

 private:
  static void OnCollisionsRemoved(uint32_t state, const SoundCollisionRecord* records, uint32_t count, void* context);
  bool Parse(Placement& placement);
  void Release(std::list<Placement>::iterator it);

  SoundManagerFoundation* manager_;
  qor::async::CriticalSection* lock_;
  app::system::EffectService* service_;
  zk::AssetManager* assets_;
  std::list<Placement> placements_;
  int32_t serial_ = 0;
};

}  // namespace core
