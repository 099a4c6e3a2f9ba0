#include "effects_sound/placement/sound_placements.h"

#include <cstdint>
#include <cstdio>

#include "effects_sound/service/effect_service.h"
#include "effects_sound/sound_manager/sound_manager_foundation.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "runtime/async/critical_section.h"
#include "runtime/name_hash.h"

namespace core {
namespace {

constexpr uint32_t kPlacementFolder = 38;  // "stage/locate_sound"
constexpr uint32_t kSoundFolder = 4;       // "sounds"

zk::AssetHandle RequestFile(zk::AssetManager* assets, uint32_t folder, const char* name) {
  char path[256];
  if (!zk::BuildDataPath(path, sizeof(path), folder, name)) return 0;
  zk::AssetHandle handle = 0;
  assets->RequestAsset(&handle, path, zk::AllocatorAt(1), 2);
  return handle;
}

}  // namespace

SoundPlacements::SoundPlacements(SoundManagerFoundation* manager, qor::async::CriticalSection* lock,
                                 app::system::EffectService* service, zk::AssetManager* assets)
    : manager_(manager), lock_(lock), service_(service), assets_(assets) {}

SoundPlacements::~SoundPlacements() {
  qor::async::ScopedCriticalSection hold(*lock_);
  while (!placements_.empty()) Release(placements_.begin());
}

int32_t SoundPlacements::LoadSoundPlacement(const char* name, const float offset[3]) {
  qor::async::ScopedCriticalSection hold(*lock_);
  const uint32_t hash = qor::util::NameHash(name);
  for (Placement& p : placements_) {
    if (p.name_hash == hash && p.references > 0) {
      ++p.references;
      return p.id;
    }
  }
  const zk::AssetHandle file = assets_ != nullptr ? RequestFile(assets_, kPlacementFolder, name) : 0;
  if (file == 0) return -1;
  Placement& p = placements_.emplace_back();
  p.file = file;
  p.name_hash = hash;
  for (int i = 0; i < 3; ++i) p.offset[i] = offset[i];
  // Ids stay positive (-1 means none) and skip 0.
  serial_ = serial_ == INT32_MAX ? 1 : serial_ + 1;
  p.id = serial_;
  p.references = 1;
  return p.id;
}

void SoundPlacements::ReleaseSoundBank(int32_t id) {
  if (id == -1) return;
  qor::async::ScopedCriticalSection hold(*lock_);
  for (auto it = placements_.begin(); it != placements_.end(); ++it) {
    if (it->id != id || it->references <= 0) continue;
    if (--it->references > 0) return;
    if ((it->flags & kDone) != 0 && !it->image.records.empty() && manager_->collision_manager() != nullptr) {
      manager_->RequestRemoveCollisions(it->image.records.data(), static_cast<uint32_t>(it->image.records.size()),
                                        &SoundPlacements::OnCollisionsRemoved, this);
    } else {
      Release(it);
    }
    return;
  }
}

void SoundPlacements::Update() {
  qor::async::ScopedCriticalSection hold(*lock_);
  for (Placement& p : placements_) {
    if ((p.flags & kDone) != 0 || p.references <= 0) continue;
    if ((p.flags & kLoaded) == 0) {
      if (assets_->IsAssetLoading(p.file)) continue;
      p.flags |= kLoaded;
      if (!Parse(p)) {
        p.flags |= kDone;
        continue;
      }
    }
    bool loading = false;
    for (zk::AssetHandle bank : p.banks) loading = loading || (bank != 0 && assets_->IsAssetLoading(bank));
    if (loading) continue;
    for (size_t i = 0; i < p.banks.size(); ++i) {
      service_->RegisterEffectData(SoundManagerFoundation::kPlacedSoundGroup, p.image.bank_ids[i], &p.banks[i],
                                   nullptr);
    }
    if (manager_->collision_manager() != nullptr && !p.image.records.empty()) {
      manager_->RequestAddCollisions(p.image.records.data(), static_cast<uint32_t>(p.image.records.size()), nullptr,
                                     this, p.offset);
    }
    p.flags |= kDone;
  }
}

const SoundPlacements::Placement* SoundPlacements::Find(int32_t id) const {
  for (const Placement& p : placements_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

bool SoundPlacements::Parse(Placement& placement) {
  // The data is taken with a reference even when it is rejected; the release drops it.
  uint64_t size = 0;
  const void* data = assets_->GetAssetDataAndExtra(&size, placement.file, true);
  if (manager_->collision_manager() == nullptr || data == nullptr) return false;
  if (!ParseSoundPlacementImage(data, size, &placement.image)) return false;
  placement.banks.assign(placement.image.bank_ids.size(), 0);
  for (size_t i = 0; i < placement.banks.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "%08x.zksnd", static_cast<unsigned>(placement.image.bank_ids[i]));
    placement.banks[i] = RequestFile(assets_, kSoundFolder, name);
  }
  return true;
}

void SoundPlacements::OnCollisionsRemoved(uint32_t, const SoundCollisionRecord* records, uint32_t, void* context) {
  auto* self = static_cast<SoundPlacements*>(context);
  qor::async::ScopedCriticalSection hold(*self->lock_);
  for (auto it = self->placements_.begin(); it != self->placements_.end(); ++it) {
    if (!it->image.records.empty() && it->image.records.data() == records) {
      self->Release(it);
      return;
    }
  }
}

void SoundPlacements::Release(std::list<Placement>::iterator it) {
  Placement& p = *it;
  for (size_t i = 0; i < p.banks.size(); ++i) {
    if (p.banks[i] == 0) continue;
    if ((p.flags & kDone) != 0) service_->UnregisterEffectData(SoundManagerFoundation::kPlacedSoundGroup, p.image.bank_ids[i]);
    assets_->ReleaseAsset(p.banks[i]);
  }
  p.banks.clear();
  p.image.records.clear();
  if (p.file != 0) {
    if ((p.flags & kLoaded) != 0) assets_->ReleaseAssetReference(p.file);
    assets_->ReleaseAsset(p.file);
  }
  placements_.erase(it);
}

}  // namespace core
