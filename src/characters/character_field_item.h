#pragma once
// The stage field's view of a character that lives in the streamed world (enemies, crowd
// characters, event actors): its box around the character's position, whether it may be
// placed, and the range level and chunk state the field tells it. The stage puts the part
// into the field when the character's instantiated notification arrives and takes it out
// at the discarded one; the character must be out of the field before it is deleted.
#include <atomic>
#include <cstdint>

#include "engine/field/field_item.h"

namespace app::actor {

class Character;

class CharacterFieldItem : public zk::IFieldItem {
 public:
  // Smallest box half width and height, for a character whose form gives no size.
  static constexpr float kMinRadius = 0.5f;
  static constexpr float kMinHeight = 1.0f;

  // `needs_load`: the part is placeable only once the character has loaded.
  CharacterFieldItem(Character* owner, bool needs_load);

  // The character's actor id (0 before it has one).
  uint32_t GetOwnerId() override;
  bool IsMovable() override { return true; }
  bool IsExcludedFromTree(zk::Field* field, uint32_t list_kind) override;
  zk::FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override;
  void SetRangeLevel(int8_t level) override { range_level_.store(level, std::memory_order_relaxed); }
  void SetChunkActive(bool active) override { chunk_active_.store(active ? 1 : 0, std::memory_order_relaxed); }

  // The box from the character's position, body radius and height; marks it changed when
  // it moved. The owner calls it after its transform was brought up to date (the field
  // reads the box in an earlier tick phase, never at the same time).
  void RefreshFieldLocation();

  int8_t range_level() const { return range_level_.load(std::memory_order_relaxed); }
  bool chunk_active() const { return chunk_active_.load(std::memory_order_relaxed) != 0; }
  bool in_field() const { return field_item() != nullptr; }

 private:
  Character* owner_;
  bool needs_load_;
  zk::FieldItemLocation location_{};
  std::atomic<int8_t> range_level_{-1};
  std::atomic<uint8_t> chunk_active_{0};
};

}  // namespace app::actor
