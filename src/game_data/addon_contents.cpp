#include "game_data/addon_contents.h"

#include "engine/assets/addon_manager.h"
#include "engine/assets/asset_new_manager.h"

namespace app::system {

bool AddonContents::StepEnumeration() {
  zk::AddonManager* addons = assets_ != nullptr ? assets_->addon_manager() : nullptr;
  switch (state_) {
    case kRebuild:
      ReleaseAll();
      state_ = kScanning;
      if (addons != nullptr) {
        zk::ReaderWriterLock::WriteScope write(assets_->archive_lock());
        addons->RequestScan(true);
      }
      return true;
    case kScanning: {
      if (addons != nullptr) {
        zk::ReaderWriterLock::ReadScope read(assets_->archive_lock());
        if (addons->IsBusy()) return true;
      }
      Enumerate();
      state_ = kLoading;
      next_load_ = 0;
      return false;
    }
    default:
      return false;
  }
}

void AddonContents::Enumerate() {
  zk::AddonManager* addons = assets_ != nullptr ? assets_->addon_manager() : nullptr;
  if (addons == nullptr) return;
  struct Walk {
    AddonContents* self;
  } walk{this};
  const zk::AddonCallback callback{&walk, [](void* context, const zk::AddonView& view) {
                                     AddonContents* self = static_cast<Walk*>(context)->self;
                                     if (self->kind_ == 0 || view.kind == self->kind_) {
                                       self->entries_.push_back({view.kind << 28 | view.number, view.number, view.kind,
                                                                 view.table.entry_count(), false});
                                     }
                                     return false;  // keep walking
                                   }};
  zk::ReaderWriterLock::ReadScope read(assets_->archive_lock());
  addons->ForEachAddon(callback);
}

bool AddonContents::StepLoading() {
  if (state_ == kRebuild || state_ == kScanning) {
    StepEnumeration();
    return true;
  }
  if (state_ != kLoading) return false;
  while (next_load_ < entries_.size() && entries_[next_load_].loaded) ++next_load_;
  if (next_load_ == entries_.size()) {
    state_ = kReady;
    built_ = true;
    ++build_count_;
    return false;
  }
  Entry& entry = entries_[next_load_];
  if (LoadEntry(next_load_, entry)) entry.loaded = true, ++next_load_;
  return true;
}

void AddonContents::ReleaseAll() {
  for (uint32_t i = 0; i < entries_.size(); ++i) ReleaseEntry(i, entries_[i]);
  entries_.clear();
  entries_.shrink_to_fit();
  next_load_ = 0;
  state_ = kReady;
  built_ = false;
}

void AddonContents::Clear() {
  ReleaseAll();
  state_ = kRebuild;
}

}  // namespace app::system
