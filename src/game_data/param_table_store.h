#pragma once
// The parameter table slots behind the database: each slot names a "<name>.qarc" of the
// parameter folder, counts its loads and holds, keeps its asset request and, once the
// asset has arrived, an archive reader over it.
//
// Every operation except Find runs under the database's lock. Find reads a published
// reader without the lock; a reader that is taken down is retired and deleted two
// updates later, and the asset manager deletes released bytes only at its next frame
// pump, so a record found during a frame stays readable to that frame's end.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/assets/asset_base.h"

namespace qor::memory {
class AllocatorBase;
}
namespace qor::util {
class ArchiveReader;
}

namespace app::system {

class ParamTableStore {
 public:
  enum class State : uint8_t { kIdle, kLoading, kReady, kFailed };

  // `slot_count` slots whose names come from `name_of` (null: an empty slot).
  ParamTableStore(uint32_t slot_count, const char* (*name_of)(uint32_t slot), qor::memory::AllocatorBase* memory);
  // Releases every request and deletes every reader.
  ~ParamTableStore();
  ParamTableStore(const ParamTableStore&) = delete;
  ParamTableStore& operator=(const ParamTableStore&) = delete;

  uint32_t slot_count() const { return static_cast<uint32_t>(slots_.size()); }
  const char* name(uint32_t slot) const { return slot < slots_.size() ? slots_[slot].name : nullptr; }

  // Load count: one more, and the asset is requested when it has none.
  void AddLoad(uint32_t slot);
  // One load fewer (none below zero); the asset goes once neither loads nor holds remain.
  void DropLoad(uint32_t slot);
  // Hold count, applied by Apply.
  void AddHold(uint32_t slot);
  void DropHold(uint32_t slot);
  // Requests the wanted slots that have no asset and releases the unwanted ones.
  void Apply();

  // Polls a loading slot: once its asset has finished, opens its reader or marks it failed.
  State Poll(uint32_t slot);
  void PollAll();
  State state(uint32_t slot) const { return slot < slots_.size() ? slots_[slot].state : State::kIdle; }

  // The reader of a ready slot, null otherwise. Lock-free.
  const qor::util::ArchiveReader* Find(uint32_t slot) const {
    return slot < slots_.size() ? slots_[slot].published.load(std::memory_order_acquire) : nullptr;
  }

  // Deletes readers retired before the previous call.
  void CollectRetired();

  uint32_t loads(uint32_t slot) const { return slot < slots_.size() ? slots_[slot].loads : 0; }
  uint32_t holds(uint32_t slot) const { return slot < slots_.size() ? slots_[slot].holds : 0; }

 private:
  struct Slot {
    const char* name = nullptr;
    zk::AssetHandle handle = 0;
    uint32_t loads = 0;
    uint32_t holds = 0;
    State state = State::kIdle;
    qor::util::ArchiveReader* reader = nullptr;
    std::atomic<const qor::util::ArchiveReader*> published{nullptr};
  };
  void Request(Slot& slot);
  void ReleaseAsset(Slot& slot);
  void Retire(Slot& slot);

  qor::memory::AllocatorBase* memory_;
  std::vector<Slot> slots_;
  std::vector<qor::util::ArchiveReader*> retired_;      // since the last collection
  std::vector<qor::util::ArchiveReader*> retired_old_;  // deleted at the next collection
};

}  // namespace app::system
