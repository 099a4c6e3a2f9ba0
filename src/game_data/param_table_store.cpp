#include "game_data/param_table_store.h"

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "game_data/param_table_index.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace app::system {

ParamTableStore::ParamTableStore(uint32_t slot_count, const char* (*name_of)(uint32_t slot),
                                 qor::memory::AllocatorBase* memory)
    : memory_(memory != nullptr ? memory : qor::memory::StaticAllocator()), slots_(slot_count) {
  for (uint32_t i = 0; i < slot_count; ++i) slots_[i].name = name_of(i);
}

ParamTableStore::~ParamTableStore() {
  for (Slot& slot : slots_) {
    ReleaseAsset(slot);
    Retire(slot);
  }
  CollectRetired();
  CollectRetired();
}

void ParamTableStore::Request(Slot& slot) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (slot.handle != 0 || slot.name == nullptr || assets == nullptr) return;
  char path[256];
  if (!zk::BuildDataPath(path, sizeof(path), kParamTableFolder, slot.name, "qarc")) return;
  assets->RequestAsset(&slot.handle, path, memory_);
  slot.state = slot.handle != 0 ? State::kLoading : State::kIdle;
}

void ParamTableStore::ReleaseAsset(Slot& slot) {
  if (slot.handle == 0) return;
  if (zk::AssetManager* assets = zk::AssetManager::Instance()) assets->ReleaseAsset(slot.handle);
  slot.handle = 0;
  slot.state = State::kIdle;
}

void ParamTableStore::Retire(Slot& slot) {
  slot.published.store(nullptr, std::memory_order_release);
  if (slot.reader != nullptr) retired_.push_back(slot.reader);
  slot.reader = nullptr;
}

void ParamTableStore::AddLoad(uint32_t index) {
  if (index >= slots_.size() || slots_[index].name == nullptr) return;
  Slot& slot = slots_[index];
  ++slot.loads;
  Request(slot);
}

void ParamTableStore::DropLoad(uint32_t index) {
  if (index >= slots_.size() || slots_[index].loads == 0) return;
  Slot& slot = slots_[index];
  if (--slot.loads == 0 && slot.holds == 0) {
    Retire(slot);
    ReleaseAsset(slot);
  }
}

void ParamTableStore::AddHold(uint32_t index) {
  if (index < slots_.size() && slots_[index].name != nullptr) ++slots_[index].holds;
}

void ParamTableStore::DropHold(uint32_t index) {
  if (index < slots_.size() && slots_[index].holds > 0) --slots_[index].holds;
}

void ParamTableStore::Apply() {
  for (Slot& slot : slots_) {
    const bool wanted = slot.loads > 0 || slot.holds > 0;
    if (wanted) {
      Request(slot);
    } else if (slot.handle != 0) {
      Retire(slot);
      ReleaseAsset(slot);
    }
  }
}

ParamTableStore::State ParamTableStore::Poll(uint32_t index) {
  if (index >= slots_.size()) return State::kIdle;
  Slot& slot = slots_[index];
  if (slot.state != State::kLoading) return slot.state;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || assets->IsAssetLoading(slot.handle)) return slot.state;
  uint64_t size = 0;
  void* data = assets->GetAssetDataAndExtra(&size, slot.handle, false);
  auto* reader = qor::memory::New<qor::util::ArchiveReader>(memory_);
  if (data != nullptr && reader != nullptr && reader->Open(data, size, memory_)) {
    slot.reader = reader;
    slot.state = State::kReady;
    slot.published.store(reader, std::memory_order_release);
  } else {
    if (reader != nullptr) qor::memory::Delete(memory_, reader);
    slot.state = State::kFailed;
  }
  return slot.state;
}

void ParamTableStore::PollAll() {
  for (uint32_t i = 0; i < slots_.size(); ++i) Poll(i);
}

void ParamTableStore::CollectRetired() {
  for (qor::util::ArchiveReader* reader : retired_old_) qor::memory::Delete(memory_, reader);
  retired_old_.swap(retired_);
  retired_.clear();
}

}  // namespace app::system
