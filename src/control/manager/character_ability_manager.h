#pragma once
// The hero's learnable abilities: the records of "character_ability_param" linked into
// prerequisite trees, with a learned flag each. As the hero status's event handler it
// answers which action bits stay locked, what the learned abilities add to the status,
// the four level bytes, the damage ratios and what the worn accessories add.
//
// Forms: `FormResolver` gives the form index of a status and of its accessory form and
// the form name hashes the records' form limits use; without one given, the status's
// owner character answers (CharacterFormResolver).
#include <cstdint>

#include "characters/character_status.h"
#include "game_data/param_view.h"

namespace qor::memory {
class AllocatorBase;
}
namespace app::system {
class Database;
}

namespace app::game::action {

class CharacterAbilityManager : public app::actor::CharacterStatus::IStatusEventHandler {
 public:
  static constexpr uint32_t kRecordSize = 56;
  static constexpr uint32_t kFormCount = 4;
  static constexpr uint32_t kNoForm = 0xFFFFFFFFu;

  // One ability record, read in place.
  struct Record {
    explicit Record(app::system::ParamView v) : view(v) {}
    uint32_t id() const { return view.U32(0); }
    uint32_t prerequisite() const { return view.U32(4); }
    uint32_t flag() const { return view.U32(8); }
    uint32_t name_id() const { return view.U32(12); }
    uint16_t cost() const { return view.U16(40); }
    uint16_t kind() const { return view.U16(42); }
    uint32_t parameter() const { return view.U32(44); }
    uint32_t amount() const { return view.U32(48); }
    uint32_t form_hash() const { return view.U32(52); }
    app::system::ParamView view;
  };

  struct Entry {
    app::system::ParamView record;
    Entry* first_dependent = nullptr;
    Entry* next_sibling = nullptr;
    Entry* prerequisite = nullptr;
    uint8_t learned = 0;
    Record fields() const { return Record(record); }
  };

  class FormResolver {
   public:
    virtual ~FormResolver() = default;
    // The status's form index (0-3), kNoForm for a status that is no character's.
    virtual uint32_t FormIndex(const app::actor::CharacterStatus* status) const = 0;
    // The accessory form index: the form, or for a hero with an extra mode form 1 while
    // its current (or, in form 2, its previous) form is 1 and else 0.
    virtual uint32_t AccessoryFormIndex(const app::actor::CharacterStatus* status) const = 0;
    virtual uint32_t FormHash(uint32_t index) const = 0;
    // The index of a form hash; kNoForm for none.
    virtual uint32_t FormHashToIndex(uint32_t hash) const {
      for (uint32_t i = 0; i < kFormCount; ++i) {
        if (hash != 0 && FormHash(i) == hash) return i;
      }
      return kNoForm;
    }
  };

  // Forms of the status's owner when it is an app::actor::Character: its form index; the
  // accessory form of a character with an extra mode is 1 while its form (or, in form 2,
  // its base form) is 1, else 0.
  class CharacterFormResolver : public FormResolver {
   public:
    uint32_t FormIndex(const app::actor::CharacterStatus* status) const override;
    uint32_t AccessoryFormIndex(const app::actor::CharacterStatus* status) const override;
    uint32_t FormHash(uint32_t index) const override;
    uint32_t FormHashToIndex(uint32_t hash) const override;
  };
  static const CharacterFormResolver& DefaultFormResolver();

  // `archive` is the "character_ability_param" image (read in place; it must outlive the
  // manager). Records shorter than kRecordSize are left out. `database` (may be null)
  // gives the game flags, the learned list, the ability points and the accessories.
  CharacterAbilityManager(app::system::ParamView archive, qor::memory::AllocatorBase* allocator,
                          app::system::Database* database, const FormResolver* forms = nullptr);
  ~CharacterAbilityManager() override;
  CharacterAbilityManager(const CharacterAbilityManager&) = delete;
  CharacterAbilityManager& operator=(const CharacterAbilityManager&) = delete;

  Entry* FindAbilityEntry(uint32_t ability_id) const;
  bool IsAbilityUnlocked(const Entry* entry) const;
  bool LearnAbility(uint32_t ability_id);
  void RefreshUnlocked();
  void UnlockFlaggedRoots();
  void ApplyAbilities(app::actor::CharacterStatus* status, bool partial);

  // The status's handler slots.
  void ApplyLevels(app::actor::CharacterStatus* status, uint32_t level_kind) override;
  void ResetLevels(app::actor::CharacterStatus* status) override;
  bool GetDamageRatio(uint32_t category, float* ratio) override;
  void GetFormKeys(uint32_t* form_key, uint32_t* accessory_form_key,
                   const app::actor::CharacterStatus* status) override;
  bool GetStatusEffectPair(uint32_t* first, uint32_t* second, const app::actor::CharacterStatus* status,
                           uint32_t key) override;

  uint32_t entry_count() const { return count_; }
  uint32_t root_count() const { return root_count_; }
  const Entry* roots() const { return roots_; }
  const Entry& entry(uint32_t i) const { return entries_[i]; }
  uint32_t all_forms_lockable() const { return all_forms_lockable_; }
  uint32_t form_lockable(uint32_t form) const { return form < kFormCount ? form_lockable_[form] : 0; }

  // The action bit of a kind-1 or kind-2 parameter; 0 for others.
  static uint32_t ActionBit(uint32_t kind, uint32_t parameter);

 private:
  bool FlagAllows(uint32_t flag) const;
  uint32_t FormHashToIndex(uint32_t hash) const;
  // Applies a non-value effect of entry e, for every form (all) or the status's form.
  void ApplyEffect(app::actor::CharacterStatus* status, const Record& r, bool all, uint32_t ability_id);
  void ApplyAccessories(app::actor::CharacterStatus* status, uint32_t accessory_form);

  qor::memory::AllocatorBase* allocator_;
  app::system::Database* database_;
  const FormResolver* forms_;
  Entry* entries_ = nullptr;
  Entry* roots_ = nullptr;
  uint32_t count_ = 0;
  uint32_t root_count_ = 0;
  uint32_t all_forms_lockable_ = 0;
  uint32_t form_lockable_[kFormCount] = {};
};

}  // namespace app::game::action
