#include "world/action/battle_talk_condition_registry.h"

#include <cstring>
#include <vector>

#include "runtime/archive/archive_reader.h"

namespace app::game::action {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float Ratio(const BattleTalkCharacter& c) { return c.max_hit_points > 0.0f ? c.hit_points / c.max_hit_points : 1.0f; }

bool HasContact(const BattleTalkCharacter& c, uint32_t actor_id, uint32_t kind) {
  for (uint32_t i = 0; i < c.contact_count; ++i) {
    if (c.contacts[i * 2] == actor_id && c.contacts[i * 2 + 1] == kind) return true;
  }
  return false;
}

}  // namespace

BattleTalkConditionRegistry::BattleTalkConditionRegistry(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()), entries_(allocator_) {}

BattleTalkConditionRegistry::~BattleTalkConditionRegistry() {
  for (Entry& entry : entries_) allocator_->Free(entry.conditions);
  entries_.Release();
}

uint32_t BattleTalkConditionRegistry::LowerBound(uint32_t key) const {
  uint32_t low = 0, high = entries_.count();
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (entries_[mid].key < key) low = mid + 1;
    else high = mid;
  }
  return low;
}

void BattleTalkConditionRegistry::Register(uint32_t key, const uint8_t* conditions, uint32_t count) {
  if (conditions == nullptr || count == 0) return;
  std::vector<const uint8_t*> list(count);
  for (uint32_t i = 0; i < count; ++i) list[i] = conditions + uint64_t{i} * kBattleTalkConditionSize;
  Insert(key, list.data(), count);
}

void BattleTalkConditionRegistry::RegisterArchive(uint32_t key, const void* record, uint32_t size) {
  qor::util::ArchiveReader archive;
  if (record == nullptr || !archive.Attach(const_cast<void*>(record), size)) return;
  std::vector<const uint8_t*> list;
  for (uint32_t i = 0; i < archive.GetEntryCount(); ++i) {
    uint32_t entry_size = 0;
    const auto* entry = static_cast<const uint8_t*>(archive.GetEntryData(i, &entry_size));
    if (entry != nullptr && entry_size >= kBattleTalkConditionSize) list.push_back(entry);
  }
  if (!list.empty()) Insert(key, list.data(), static_cast<uint32_t>(list.size()));
}

void BattleTalkConditionRegistry::Insert(uint32_t key, const uint8_t* const* conditions, uint32_t count) {
  lock_.Enter();
  const uint32_t at = LowerBound(key);
  if (at < entries_.count() && entries_[at].key == key) {
    lock_.Leave();
    return;
  }
  auto* list = static_cast<BattleTalkCondition*>(
      allocator_->Allocate(sizeof(BattleTalkCondition) * count, alignof(BattleTalkCondition)));
  if (list != nullptr) {
    for (uint32_t i = 0; i < count; ++i) list[i] = {conditions[i], 0.0f, 0, 0};
    if (entries_.InsertAt(at, Entry{key, list, count}) == nullptr) allocator_->Free(list);
  }
  lock_.Leave();
}

void BattleTalkConditionRegistry::Unregister(uint32_t key) {
  lock_.Enter();
  const uint32_t at = LowerBound(key);
  if (at < entries_.count() && entries_[at].key == key) {
    allocator_->Free(entries_[at].conditions);
    entries_.RemoveAt(at);
  }
  lock_.Leave();
}

void BattleTalkConditionRegistry::Suspend() {
  lock_.Enter();
  suspended_ = 1;
  lock_.Leave();
}

void BattleTalkConditionRegistry::Resume() {
  lock_.Enter();
  suspended_ = 0;
  lock_.Leave();
}

uint32_t BattleTalkConditionRegistry::entry_count() {
  lock_.Enter();
  const uint32_t n = entries_.count();
  lock_.Leave();
  return n;
}

bool BattleTalkConditionRegistry::GetCondition(uint32_t key, uint32_t index, BattleTalkCondition* out) {
  lock_.Enter();
  const uint32_t at = LowerBound(key);
  const bool found = at < entries_.count() && entries_[at].key == key && index < entries_[at].count;
  if (found) *out = entries_[at].conditions[index];
  lock_.Leave();
  return found;
}

void BattleTalkConditionRegistry::Update(const BattleTalkCharacter* characters, uint32_t count, float frame_time,
                                         TalkRequest request, void* context) {
  lock_.Enter();
  if (suspended_ == 0) {
    for (uint32_t i = 0; i < count; ++i) {
      const BattleTalkCharacter& c = characters[i];
      if (c.max_hit_points == 0.0f) continue;
      const uint32_t at = LowerBound(c.entity_id);
      if (at >= entries_.count() || entries_[at].key != c.entity_id) continue;
      EvaluateEntry(entries_[at], c, characters, count, frame_time, request, context);
    }
  }
  lock_.Leave();
}

void BattleTalkConditionRegistry::EvaluateEntry(Entry& entry, const BattleTalkCharacter& self,
                                                const BattleTalkCharacter* characters, uint32_t count,
                                                float frame_time, TalkRequest request, void* context) {
  for (uint32_t i = 0; i < entry.count; ++i) {
    BattleTalkCondition& condition = entry.conditions[i];
    const uint8_t* r = condition.record;
    const uint32_t partner_id = ReadU32(r + 4);
    const float low = ReadF32(r + 8), high = ReadF32(r + 12);
    bool result;
    if (partner_id == 0) {
      const float ratio = Ratio(self);
      result = low <= ratio && ratio <= high;
    } else {
      const BattleTalkCharacter* partner = nullptr;
      for (uint32_t j = 0; j < count && partner == nullptr; ++j) {
        if (characters[j].character_id == partner_id) partner = &characters[j];
      }
      if (partner == nullptr) {
        result = false;
      } else {
        const float ratio = Ratio(*partner);
        result = low <= ratio && ratio <= high;
        const uint32_t own_contact = ReadU32(r + 16), partner_contact = ReadU32(r + 20);
        if (own_contact != 0 && !HasContact(self, partner->actor_id, own_contact)) result = false;
        if (partner_contact != 0 && !HasContact(*partner, self.actor_id, partner_contact)) result = false;
        const float min_distance = ReadF32(r + 28);
        if (min_distance > 0.0f) {
          const float dx = partner->position[0] - self.position[0];
          const float dz = partner->position[2] - self.position[2];
          if (dx * dx + dz * dz < min_distance * min_distance) result = false;
        }
      }
    }
    if (ReadF32(r + 24) > condition.timer) result = false;
    condition.timer += frame_time;
    if (r[32] != 0 && condition.fire_count > 0) result = false;
    if (result && (condition.result_bits & 1u) == 0) {
      ++condition.fire_count;
      condition.timer = 0.0f;
      if (request != nullptr) request(context, ReadU32(r));
    }
    const uint8_t old = condition.result_bits;
    condition.result_bits = static_cast<uint8_t>((old & ~3u) | ((old >> 1) & 1u) | (result ? 2u : 0u));
  }
}

}  // namespace app::game::action
