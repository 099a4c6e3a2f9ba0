// Registration of effect files and sound bank references by (group, set name). Entries
// are keyed by the address of the loaded data, so one loaded file registered under
// several names is read once; registration nodes, play records and (for sound banks) the
// pending-release table each hold one reference on an entry.
#include <new>
#include <type_traits>
#include <utility>

#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::system {

namespace {

using qor::async::ScopedCriticalSection;

template <typename Entry>
Entry* EntryAt(zk::HashTable& table, uint64_t key) {
  const uint64_t* value = table.Find(key);
  return value != nullptr ? reinterpret_cast<Entry*>(*value) : nullptr;
}

void ReleaseAssetReference(zk::AssetHandle asset) {
  if (zk::AssetManager* assets = zk::AssetManager::Instance()) assets->ReleaseAssetReference(asset);
}

}  // namespace

void EffectService::ConstructEntry(EffectFileEntry& entry, const void* image, uint64_t size) {
  entry.file.Load(image, size, allocator_);
}

void EffectService::ConstructEntry(SoundBankEntry& entry, const void* image, uint64_t size) {
  // A malformed image leaves an entry without sounds and without a bank.
  if (!entry.reference.Read(image, size)) return;
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr) return;
  // The wave bank by its id in the bound archives when they list it, else by the path the
  // archive tables give (the name itself for a loose file).
  const char* wave_bank = entry.reference.wave_bank_name();
  char by_id[256];
  qor::memory::ScratchScope scope;
  zk::NewAssetManager* files = zk::NewAssetManager::Instance();
  qor::memory::ThreadScratchAllocator* scratch = qor::memory::ThreadScratchAllocator::Current();
  if (files != nullptr && scratch != nullptr) {
    uint32_t id = 0, reserved = 0;
    if (const char* path = files->FindFile(&id, &reserved, wave_bank, scratch)) {
      wave_bank = id != 0 && zk::NewAssetManager::HasPackedFile(by_id, sizeof(by_id), id, reserved) ? by_id : path;
    }
  }
  const int32_t bank = layer->LoadCueSheet(0, entry.reference.cue_sheet(), entry.reference.cue_sheet_size(),
                                           wave_bank, 0xFFFFFFFFu);
  entry.bank_id = bank < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bank);
}

template <typename Entry>
void EffectService::FreeEntry(Entry* entry) {
  entry->~Entry();
  allocator_->Free(entry);
}

template <typename Entry>
void EffectService::Register(GroupTable& groups, zk::HashTable& files, uint32_t group, uint32_t name_hash,
                             const zk::AssetHandle* asset, const void* data) {
  ScopedCriticalSection hold(lock_);
  RegistrationNode** head = groups.Find(group);
  if (head != nullptr) {
    for (RegistrationNode* n = *head; n != nullptr; n = n->next) {
      if (n->name_hash == name_hash) {
        ++n->count;
        return;
      }
    }
  }
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || asset == nullptr) return;
  // The size always comes from the asset manager: the image is checked against it.
  uint64_t size = 0;
  const void* loaded = assets->GetAssetDataAndExtra(&size, *asset, true);
  if (data == nullptr) data = loaded;
  // A nested image (an entry inside the asset) is read only up to the asset's end; one
  // that does not lie inside the asset is refused.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(loaded), at = reinterpret_cast<uintptr_t>(data);
  if (data == nullptr || loaded == nullptr || at < begin || at - begin >= size) {
    assets->ReleaseAssetReference(*asset);
    return;
  }
  size -= at - begin;
  const uint64_t key = reinterpret_cast<uintptr_t>(data);
  Entry* entry = EntryAt<Entry>(files, key);
  if (entry != nullptr) {
    ++entry->count;
  } else {
    void* memory = allocator_->Allocate(sizeof(Entry), alignof(Entry));
    if (memory == nullptr || !files.Reserve(files.count() + 1)) {
      if (memory != nullptr) allocator_->Free(memory);
      assets->ReleaseAssetReference(*asset);
      return;
    }
    assets->GetAssetData(*asset, true);  // the entry's own reference
    entry = ::new (memory) Entry;
    entry->asset = *asset;
    ConstructEntry(*entry, data, size);
    files.Insert(key, reinterpret_cast<uintptr_t>(entry));
  }
  auto* node = static_cast<RegistrationNode*>(allocator_->Allocate(sizeof(RegistrationNode), alignof(RegistrationNode)));
  if (node != nullptr) {
    *node = RegistrationNode{head != nullptr ? *head : nullptr, key, name_hash, 1};
    if (head != nullptr) {
      *head = node;
    } else if (groups.Insert(group, node) == nullptr) {
      allocator_->Free(node);
      node = nullptr;
    }
  }
  if (node == nullptr) {  // out of memory: undo the entry's reference
    if constexpr (std::is_same_v<Entry, SoundBankEntry>) {
      ReleaseSoundBank(key);
    } else {
      ReleaseEffectFile(key);
    }
  }
  assets->ReleaseAssetReference(*asset);
}

void EffectService::RegisterEffectData(uint32_t group, uint32_t name_hash, const zk::AssetHandle* asset,
                                       const void* data) {
  Register<SoundBankEntry>(sound_groups_, sound_banks_, group, name_hash, asset, data);
}

void EffectService::RegisterEffectArchive(uint32_t group, uint32_t name_hash, const zk::AssetHandle* asset,
                                          const void* data) {
  Register<EffectFileEntry>(effect_groups_, effect_files_, group, name_hash, asset, data);
}

void EffectService::Unregister(GroupTable& groups, uint32_t group, uint32_t name_hash, bool sound) {
  ScopedCriticalSection hold(lock_);
  RegistrationNode** head = groups.Find(group);
  if (head == nullptr) return;
  RegistrationNode** link = head;
  while (*link != nullptr && (*link)->name_hash != name_hash) link = &(*link)->next;
  RegistrationNode* node = *link;
  if (node == nullptr) return;
  if (node->count >= 2) {
    --node->count;
    return;
  }
  if (sound) {
    ReleaseSoundBank(node->key);
  } else {
    ReleaseEffectFile(node->key);
  }
  *link = node->next;
  if (*head == nullptr) groups.Remove(group);
  allocator_->Free(node);
}

void EffectService::UnregisterEffectData(uint32_t group, uint32_t name_hash) {
  Unregister(sound_groups_, group, name_hash, true);
}

void EffectService::UnregisterEffectArchive(uint32_t group, uint32_t name_hash) {
  Unregister(effect_groups_, group, name_hash, false);
}

void EffectService::ReleaseEffectFile(uint64_t key) {
  EffectFileEntry* entry = EntryAt<EffectFileEntry>(effect_files_, key);
  if (entry == nullptr) return;
  if (entry->count >= 2) {
    --entry->count;
    return;
  }
  effect_files_.Remove(key);
  ReleaseAssetReference(entry->asset);
  entry->file.Unload();
  FreeEntry(entry);
}

void EffectService::ReleaseSoundBank(uint64_t key) {
  SoundBankEntry* entry = EntryAt<SoundBankEntry>(sound_banks_, key);
  if (entry == nullptr) return;
  if (entry->count >= 2) {
    --entry->count;
    return;
  }
  // Silenced now, released once the layer reports that nothing uses the bank.
  SoundLayer* layer = SoundLayer::Get();
  if (layer != nullptr && entry->bank_id != 0xFFFFFFFFu) layer->StopBankPlayers(entry->bank_id);
  if (pending_banks_.FindSlot(key) == zk::HashTable::kNoSlot) pending_banks_.Insert(key, reinterpret_cast<uintptr_t>(entry));
}

void EffectService::RunPendingReleases() {
  SoundLayer* layer = SoundLayer::Get();
  for (uint32_t s = 0; s < pending_banks_.capacity(); ++s) {
    if (pending_banks_.state(s) != zk::HashTable::kUsed) continue;
    const uint64_t key = pending_banks_.entry(s).key;
    auto* pending = reinterpret_cast<SoundBankEntry*>(pending_banks_.entry(s).value);
    if (layer != nullptr && !layer->IsBankReleasable(pending->bank_id)) continue;
    pending_banks_.Remove(key);
    SoundBankEntry* entry = EntryAt<SoundBankEntry>(sound_banks_, key);
    if (entry == nullptr) continue;
    if (entry->count >= 2) {  // registered again meanwhile: only the pending reference goes
      --entry->count;
      continue;
    }
    sound_banks_.Remove(key);
    ReleaseAssetReference(entry->asset);
    if (layer != nullptr && entry->bank_id != 0xFFFFFFFFu) layer->ReleaseBank(entry->bank_id);
    FreeEntry(entry);
  }
}

bool EffectService::IsSoundIdle() {
  ScopedCriticalSection hold(lock_);
  if (pending_banks_.count() != 0) return false;
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr) return true;
  for (uint32_t s = 0; s < sound_banks_.capacity(); ++s) {
    if (sound_banks_.state(s) != zk::HashTable::kUsed) continue;
    if (!layer->IsBankReleasable(reinterpret_cast<const SoundBankEntry*>(sound_banks_.entry(s).value)->bank_id))
      return false;
  }
  return true;
}

void EffectService::FreeRegistrations() {
  // Registrations still present are not released (their assets and banks go with the
  // asset manager and the sound layer); only the service's own memory is returned.
  for (GroupTable* groups : {&effect_groups_, &sound_groups_}) {
    groups->ForEach([this](uint32_t, RegistrationNode*& head) {
      while (head != nullptr) allocator_->Free(std::exchange(head, head->next));
    });
  }
  for (uint32_t s = 0; s < effect_files_.capacity(); ++s) {
    if (effect_files_.state(s) == zk::HashTable::kUsed)
      FreeEntry(reinterpret_cast<EffectFileEntry*>(effect_files_.entry(s).value));
  }
  for (uint32_t s = 0; s < sound_banks_.capacity(); ++s) {
    if (sound_banks_.state(s) == zk::HashTable::kUsed)
      FreeEntry(reinterpret_cast<SoundBankEntry*>(sound_banks_.entry(s).value));
  }
}

const EffectService::EffectFileEntry* EffectService::FindEffectFileEntry(uint64_t key) {
  ScopedCriticalSection hold(lock_);
  return EntryAt<EffectFileEntry>(effect_files_, key);
}

const EffectService::SoundBankEntry* EffectService::FindSoundBankEntry(uint64_t key) {
  ScopedCriticalSection hold(lock_);
  return EntryAt<SoundBankEntry>(sound_banks_, key);
}

}  // namespace app::system
