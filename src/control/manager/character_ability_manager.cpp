#include "control/manager/character_ability_manager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "characters/character.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace app::game::action {

namespace {

using app::actor::CharacterStatus;
using app::actor::PlayableCharacterStatus;
using app::system::ParamView;

constexpr float kRatioEpsilon = 1.1920929e-7f;
constexpr uint32_t kAccessoryPairs = 5;

// Kinds of ability effects.
enum : uint32_t {
  kUnlockAction = 1,
  kUnlockSpecial = 2,
  kLevel = 4,
  kValue = 5,
  kDamageRatio = 6,
  kAdjustFirst = 7,
  kAdjustLast = 10,
};

float Hundredths(uint32_t amount) { return static_cast<float>(amount) / 100.0f; }

}  // namespace

uint32_t CharacterAbilityManager::ActionBit(uint32_t kind, uint32_t p) {
  if (kind == kUnlockAction) {
    if (p <= 6) return 1u << p;             // 0x1-0x40
    if (p <= 10) return 0x100u << (p - 7);  // 0x100-0x800
    if (p == 11) return 0x2000;
    if (p == 12) return 0x1000;
    if (p <= 18) return 0x4000u << (p - 13);  // 0x4000-0x80000
    return 0;
  }
  if (kind == kUnlockSpecial) {
    switch (p) {
      case 256: return 0x80;
      case 257: return 0x100000;
      case 258: return 0x200000;
      default: return 0;
    }
  }
  return 0;
}

CharacterAbilityManager::CharacterAbilityManager(ParamView archive, qor::memory::AllocatorBase* allocator,
                                                 app::system::Database* database, const FormResolver* forms)
    : allocator_(allocator), database_(database), forms_(forms != nullptr ? forms : &DefaultFormResolver()) {
  qor::util::ArchiveReader reader;
  // Attach only reads the image; the records stay in the caller's archive.
  if (!archive || !reader.Attach(const_cast<uint8_t*>(archive.data()), archive.size())) return;
  uint32_t usable = 0;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) usable += reader.GetEntrySize(i) >= kRecordSize ? 1 : 0;
  if (usable == 0) return;
  void* memory = qor::memory::AllocateFrom(allocator_, sizeof(Entry) * usable, alignof(Entry));
  if (memory == nullptr) return;
  entries_ = static_cast<Entry*>(memory);
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    uint32_t size = 0;
    void* data = reader.GetEntryData(i, &size);
    if (data == nullptr || size < kRecordSize) continue;
    new (&entries_[count_++]) Entry{ParamView(data, size)};
  }
  for (uint32_t i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    const Record r = e.fields();
    if (r.prerequisite() != 0) {
      // An unknown prerequisite leaves the entry unlinked but no root.
      e.prerequisite = FindAbilityEntry(r.prerequisite());
      if (e.prerequisite != nullptr) {
        e.next_sibling = e.prerequisite->first_dependent;
        e.prerequisite->first_dependent = &e;
      }
    } else {
      e.learned = FlagAllows(r.flag()) ? 1 : 0;
      e.next_sibling = roots_;
      roots_ = &e;
      ++root_count_;
    }
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const Record r = entries_[i].fields();
    const uint32_t bit = ActionBit(r.kind(), r.parameter());
    if (bit == 0) continue;
    if (r.form_hash() == 0) {
      all_forms_lockable_ |= bit;
    } else if (const uint32_t form = FormHashToIndex(r.form_hash()); form < kFormCount) {
      form_lockable_[form] |= bit;
    }
  }
}

CharacterAbilityManager::~CharacterAbilityManager() {
  if (entries_ == nullptr) return;
  for (uint32_t i = 0; i < count_; ++i) entries_[i].~Entry();
  qor::memory::FreeTo(allocator_, entries_);
}

bool CharacterAbilityManager::FlagAllows(uint32_t flag) const {
  return flag == 0 || (database_ != nullptr && database_->IsGameFlagSet(flag));
}

uint32_t CharacterAbilityManager::FormHashToIndex(uint32_t hash) const {
  return hash == 0 ? kNoForm : forms_->FormHashToIndex(hash);
}

namespace {
const app::actor::Character* OwnerCharacter(const CharacterStatus* status) {
  app::actor::Actor* owner = status != nullptr ? status->owner() : nullptr;
  return owner != nullptr && owner->IsA(&app::actor::Character::kTypeTag) ? static_cast<app::actor::Character*>(owner)
                                                                          : nullptr;
}
}  // namespace

const CharacterAbilityManager::CharacterFormResolver& CharacterAbilityManager::DefaultFormResolver() {
  static const CharacterFormResolver resolver;
  return resolver;
}

uint32_t CharacterAbilityManager::CharacterFormResolver::FormIndex(const CharacterStatus* status) const {
  const app::actor::Character* c = OwnerCharacter(status);
  return c != nullptr && c->form_index() < kFormCount ? c->form_index() : kNoForm;
}

uint32_t CharacterAbilityManager::CharacterFormResolver::AccessoryFormIndex(const CharacterStatus* status) const {
  const app::actor::Character* c = OwnerCharacter(status);
  if (c == nullptr || c->form_index() >= kFormCount) return kNoForm;
  if (c->GetExtraModeControlComponent() == nullptr) return c->form_index();
  const uint32_t form = c->form_index() == 2 ? c->base_form_index : c->form_index();
  return form == 1 ? 1u : 0u;
}

uint32_t CharacterAbilityManager::CharacterFormResolver::FormHash(uint32_t index) const {
  return app::actor::FormIndexToHash(index);
}

uint32_t CharacterAbilityManager::CharacterFormResolver::FormHashToIndex(uint32_t hash) const {
  const uint8_t i = app::actor::FormHashToIndex(hash);
  return i < kFormCount ? i : kNoForm;
}

CharacterAbilityManager::Entry* CharacterAbilityManager::FindAbilityEntry(uint32_t id) const {
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t v = entries_[mid].fields().id();
    if (v == id) return &entries_[mid];
    if (v < id) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

bool CharacterAbilityManager::IsAbilityUnlocked(const Entry* e) const {
  // The prerequisite chain is walked iteratively; a chain can be no longer than the table.
  for (uint32_t steps = 0; e != nullptr && steps <= count_; ++steps, e = e->prerequisite) {
    if (!FlagAllows(e->fields().flag())) return false;
  }
  return e == nullptr;
}

bool CharacterAbilityManager::LearnAbility(uint32_t id) {
  Entry* e = FindAbilityEntry(id);
  if (e == nullptr) return false;
  const Record r = e->fields();
  if (!FlagAllows(r.flag()) || !IsAbilityUnlocked(e->prerequisite) || e->learned) return false;
  if (database_ != nullptr) {
    qor::async::CriticalSection& lock = database_->lock();
    lock.Enter();
    // A full saved list would drop the ability: then nothing is spent or learned.
    const bool saved = database_->AddLearnedAbility(id, count_ - root_count_) || database_->IsAbilityLearned(id);
    if (saved) database_->SubtractAbilityPoints(r.cost());
    lock.Leave();
    if (!saved) return false;
  }
  e->learned = 1;
  return true;
}

void CharacterAbilityManager::RefreshUnlocked() {
  if (database_ == nullptr) return;
  for (uint32_t i = 0; i < count_; ++i) {
    if (database_->IsAbilityLearned(entries_[i].fields().id())) entries_[i].learned = 1;
  }
}

void CharacterAbilityManager::UnlockFlaggedRoots() {
  for (Entry* e = roots_; e != nullptr; e = e->next_sibling) {
    if (FlagAllows(e->fields().flag())) e->learned = 1;
  }
}

void CharacterAbilityManager::ApplyEffect(CharacterStatus* status, const Record& r, bool all, uint32_t ability_id) {
  const uint32_t kind = r.kind();
  if (kind == kUnlockAction || kind == kUnlockSpecial) {
    const uint32_t bit = ActionBit(kind, r.parameter());
    if (all) status->locked_actions_all &= ~bit;
    else status->locked_actions_form &= ~bit;
  } else if (kind >= kAdjustFirst && kind <= kAdjustLast) {
    status->AddAdjustment(ability_id, kind, Hundredths(r.amount()));
  }
}

void CharacterAbilityManager::ApplyAbilities(CharacterStatus* status, bool partial) {
  if (status == nullptr) return;
  status->ResetAbilityState();
  if (!partial) {
    std::fill(std::begin(status->ability_values), std::end(status->ability_values), 0.0f);
    status->locked_actions_all = all_forms_lockable_;
    status->accessory_slot_count = 1;
    for (uint32_t i = 0; i < count_; ++i) {
      const Entry& e = entries_[i];
      const Record r = e.fields();
      if (!e.learned || r.kind() == 0) continue;
      if (r.kind() == kValue) {
        const uint32_t index = r.parameter();
        if (index < 1 || index > CharacterStatus::kAbilityValueCount) continue;
        float& v = status->ability_values[index - 1];
        if (index == 7 || index == 16 || index == 20) v += static_cast<float>(r.amount());
        else if (index == 9) v -= Hundredths(r.amount());
        else v += Hundredths(r.amount());
      } else if (r.form_hash() == 0) {
        ApplyEffect(status, r, true, r.id());
      }
    }
  }
  uint32_t form_key = 0, accessory_key = 0;
  GetFormKeys(&form_key, &accessory_key, status);
  const uint32_t form = FormHashToIndex(form_key);
  status->locked_actions_form = form < kFormCount ? form_lockable_[form] : 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    const Record r = e.fields();
    // Effects for every form were applied above; a key of 0 (no form) matches none here.
    if (!e.learned || r.kind() == 0 || r.kind() == kValue || r.form_hash() == 0 || r.form_hash() != form_key) continue;
    ApplyEffect(status, r, false, r.id());
  }
  ApplyAccessories(status, FormHashToIndex(accessory_key));
}

void CharacterAbilityManager::ApplyAccessories(CharacterStatus* status, uint32_t accessory_form) {
  if (database_ == nullptr) return;
  CharacterStatus::AccessoryResult& out = status->accessory_result;
  ParamView worn[3];
  database_->GetEquippedAccessories(worn);
  const float extra_slots = status->ability_values[15];  // ability value 16
  const int64_t raised = static_cast<int64_t>(status->accessory_slot_count) +
                         static_cast<int64_t>(std::isfinite(extra_slots) ? extra_slots : 0.0f);
  const uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(raised, 0, 3));
  database_->SetAccessorySlotCount(n);
  const uint32_t form = forms_->FormIndex(status);
  for (uint32_t a = 0; a < n; ++a) {
    const ParamView& rec = worn[a];
    if (!rec) continue;
    for (uint32_t p = 0; p < kAccessoryPairs; ++p) {
      const uint64_t at = uint64_t{p} * 8;
      if (!rec.Covers(at, 8)) break;
      const uint32_t kind = rec.U32(at);
      const int32_t value = static_cast<int32_t>(rec.U32(at + 4));
      const float ratio = static_cast<float>(value) / 100.0f;
      switch (kind) {
        case 1: out.total += value; break;
        case 2: out.total -= value; break;
        case 3: if (accessory_form == 1) out.ratios[0] += ratio; break;
        case 4: if (accessory_form == 1) out.ratios[0] -= ratio; break;
        case 5: if (accessory_form == 0) out.ratios[0] += ratio; break;
        case 6: if (accessory_form == 0) out.ratios[0] -= ratio; break;
        case 7: out.ratios[1] += ratio; break;
        case 8: out.ratios[1] -= ratio; break;
        case 9: out.ratios[2] += ratio; break;
        case 10: out.ratios[2] -= ratio; break;
        case 11: {
          if (out.slot_count >= 3) break;
          const app::system::AccessoryAbilityParam ab =
              database_->GetAccessoryAbilityParam(static_cast<uint32_t>(value));
          if (!ab || form >= kFormCount || !ab.usable_in_form(form)) break;
          const uint32_t slot_kind = ab.slot_kind();
          if (slot_kind > 9) break;
          CharacterStatus::AccessoryResult::Slot& s = out.slots[out.slot_count++];
          s.first = slot_kind == 5 ? ab.value(2) : ab.value(0);
          s.second = ab.value(1);
          s.kind = slot_kind;
          out.kind_mask |= 1u << slot_kind;
          break;
        }
        default: break;
      }
    }
  }
  for (float& r : out.ratios) r = std::max(r, -1.0f);
}

void CharacterAbilityManager::ApplyLevels(CharacterStatus* status, uint32_t level_kind) {
  if (status == nullptr) return;
  uint32_t form_key = 0, accessory_key = 0;
  GetFormKeys(&form_key, &accessory_key, status);
  std::fill(std::begin(status->levels), std::end(status->levels), uint8_t{1});
  for (uint32_t i = 0; i < count_; ++i) {
    const Record r = entries_[i].fields();
    if (!entries_[i].learned || r.kind() != kLevel || r.parameter() != level_kind) continue;
    if (r.form_hash() != 0 && r.form_hash() != form_key) continue;
    const uint32_t byte = r.amount() >> 4;
    if (byte < 4) status->levels[byte] = static_cast<uint8_t>(r.amount() & 15);
  }
  if (auto* playable = dynamic_cast<PlayableCharacterStatus*>(status)) {
    uint32_t byte = 0, level = 0;
    if (playable->GetStatusLevelOverride(level_kind, &byte, &level) && byte < 4) {
      status->levels[byte] = static_cast<uint8_t>(level);
    }
  }
}

void CharacterAbilityManager::ResetLevels(CharacterStatus* status) {
  if (status != nullptr) std::fill(std::begin(status->levels), std::end(status->levels), uint8_t{1});
}

bool CharacterAbilityManager::GetDamageRatio(uint32_t category, float* ratio) {
  *ratio = 1.0f;
  if (category < 1 || category > 4) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    const Record r = entries_[i].fields();
    if (!entries_[i].learned || r.kind() != kDamageRatio || r.parameter() != category) continue;
    if (category == 3) *ratio -= Hundredths(r.amount());
    else *ratio += Hundredths(r.amount());
  }
  return std::fabs(*ratio - 1.0f) > kRatioEpsilon;
}

void CharacterAbilityManager::GetFormKeys(uint32_t* form_key, uint32_t* accessory_form_key,
                                          const CharacterStatus* status) {
  *form_key = *accessory_form_key = 0;
  if (status == nullptr) return;
  const uint32_t form = forms_->FormIndex(status);
  if (form >= kFormCount) return;
  *form_key = forms_->FormHash(form);
  const uint32_t accessory = forms_->AccessoryFormIndex(status);
  *accessory_form_key = accessory < kFormCount ? forms_->FormHash(accessory) : *form_key;
}

bool CharacterAbilityManager::GetStatusEffectPair(uint32_t* first, uint32_t* second, const CharacterStatus* status,
                                                  uint32_t key) {
  const auto* playable = dynamic_cast<const PlayableCharacterStatus*>(status);
  if (playable == nullptr) return false;
  const PlayableCharacterStatus::StatusEffect* effect = playable->GetStatusEffectEntry(key);
  if (effect == nullptr) return false;
  *first = effect->first;
  *second = effect->second;
  return true;
}

}  // namespace app::game::action
