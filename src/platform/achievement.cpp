#include "platform/achievement.h"

#include <cstring>

#include "host/client/client.h"
#include "platform/platform_client.h"
#include "runtime/name_hash.h"

namespace qor::system {
namespace {

constexpr uint32_t kUnlocked = 100;
constexpr uint32_t kNameCapacity = 32;

Achievement* g_service = nullptr;
memory::AllocatorBase* g_service_allocator = nullptr;

constexpr int kCallbacks[] = {host::client::kCallbackStatsReceived, host::client::kCallbackStatsStored,
                              host::client::kCallbackAchievementStored};

uint32_t HashId(uint32_t id) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 24)};
  return util::NameHashBytes(bytes, sizeof(bytes));
}

}  // namespace

Achievement::Achievement(AchievementNameProvider names, memory::AllocatorBase* allocator)
    : names_(names), allocator_(allocator ? allocator : memory::DefaultAllocator()), platform_id_(kApplicationPlatformId) {
  for (int id : kCallbacks) host::client::RegisterCallback(id, &Achievement::OnPlatformCallback, this);
}

Achievement::~Achievement() {
  for (int id : kCallbacks) host::client::UnregisterCallback(id, &Achievement::OnPlatformCallback, this);
  if (slots_) allocator_->Free(slots_);
}

const Achievement::Slot* Achievement::Find(uint32_t id) const {
  if (slot_count_ == 0) return nullptr;
  const uint32_t mask = slot_count_ - 1;
  const uint32_t start = HashId(id) & mask;
  for (uint32_t i = 0; i < longest_probe_; ++i) {
    const Slot& s = slots_[(start + i) & mask];
    if (s.state == kSlotEmpty) return nullptr;
    if (s.state == kSlotUsed && s.id == id) return &s;
  }
  return nullptr;
}

bool Achievement::Grow(uint32_t min_slots) {
  uint32_t n = 1;
  while (n < min_slots) n <<= 1;
  auto* fresh = static_cast<Slot*>(allocator_->Allocate(uint64_t{n} * sizeof(Slot), 0));
  if (!fresh) return false;
  std::memset(fresh, 0, uint64_t{n} * sizeof(Slot));  // every slot empty
  Slot* old = slots_;
  const uint32_t old_count = slot_count_;
  slots_ = fresh;
  slot_count_ = n;
  count_ = 0;
  longest_probe_ = 0;
  for (uint32_t i = 0; i < old_count; ++i) {
    if (old[i].state != kSlotUsed) continue;
    Slot* s = Insert(old[i].id);
    s->progress = old[i].progress;
  }
  if (old) allocator_->Free(old);
  return true;
}

Achievement::Slot* Achievement::Insert(uint32_t id) {
  const uint32_t need = (count_ + 1) + (count_ + 1) / 2 + 1;
  if (need > slot_count_ && !Grow(need)) return nullptr;
  const uint32_t mask = slot_count_ - 1;
  const uint32_t start = HashId(id) & mask;
  Slot* empty = nullptr;
  Slot* deleted = nullptr;
  for (uint32_t i = 0; i < longest_probe_ && !empty; ++i) {
    Slot& s = slots_[(start + i) & mask];
    if (s.state == kSlotEmpty) empty = &s;
    else if (s.state != kSlotUsed && !deleted) deleted = &s;
  }
  Slot* chosen = empty ? empty : deleted;
  if (!chosen) {
    // Past the limit: the first slot not in use, and the limit grows to reach it.
    // The load factor kept above guarantees one exists.
    for (uint32_t i = longest_probe_; i < slot_count_; ++i) {
      Slot& s = slots_[(start + i) & mask];
      if (s.state != kSlotUsed) {
        chosen = &s;
        longest_probe_ = i + 1;
        break;
      }
    }
  }
  chosen->state = kSlotUsed;
  chosen->id = id;
  chosen->progress = 0;
  ++count_;
  return chosen;
}

uint32_t Achievement::Progress(uint32_t achievement_id) const {
  const Slot* s = Find(achievement_id);
  return s ? s->progress : 0;
}

void Achievement::SendUnlock(uint32_t achievement_id) {
  char name[kNameCapacity] = {};
  names_(achievement_id, name, kNameCapacity);
  bool achieved = false;
  if (!host::client::GetAchievement(name, &achieved) || achieved) return;
  if (host::client::SetAchievement(name)) dirty_ = true;
}

uint32_t* Achievement::Unlock(uint32_t achievement_id) {
  Slot* s = const_cast<Slot*>(Find(achievement_id));
  if (!s) s = Insert(achievement_id);
  if (!s) return nullptr;
  if (s->progress >= kUnlocked) return &s->progress;
  s->progress = kUnlocked;
  uint32_t* result = &s->progress;
  if (ready_) SendUnlock(achievement_id);
  return result;
}

void Achievement::StoreStats() {
  if (!ready_ || !dirty_) return;
  host::client::StoreStats();
  dirty_ = false;
}

void Achievement::OnStatsReceived(uint64_t game_id, int32_t result) {
  if (game_id != platform_id_ || result != host::client::kResultOk) return;
  if (host::client::AchievementCount() == 0) return;
  const bool first = !ready_;
  ready_ = true;
  if (!first) return;
  // Unlocks made before the statistics arrived were only recorded; send them now.
  for (uint32_t i = 0; i < slot_count_; ++i) {
    if (slots_[i].state == kSlotUsed && slots_[i].progress >= kUnlocked) SendUnlock(slots_[i].id);
  }
}

void Achievement::OnPlatformCallback(void* self, int callback_id, const void* payload) {
  if (callback_id != host::client::kCallbackStatsReceived) return;  // stored callbacks need nothing
  const auto* stats = static_cast<const host::client::StatsReceived*>(payload);
  static_cast<Achievement*>(self)->OnStatsReceived(stats->game_id, stats->result);
}

Achievement* CreateAchievementService(AchievementNameProvider names, memory::AllocatorBase* allocator) {
  if (g_service || !names) return g_service;
  g_service_allocator = allocator ? allocator : memory::DefaultAllocator();
  g_service = memory::New<Achievement>(g_service_allocator, names, g_service_allocator);
  if (!g_service) return nullptr;
  if (host::client::IsRunning() && host::client::LoggedOn()) host::client::RequestCurrentStats();
  return g_service;
}

void DestroyAchievementService() {
  memory::Delete(g_service_allocator, g_service);
  g_service = nullptr;
  g_service_allocator = nullptr;
}

Achievement* GetAchievementService() { return g_service; }

}  // namespace qor::system
