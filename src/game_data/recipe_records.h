#pragma once
// Typed views of the crafting and exploration recipe records, and the entries of the
// recipe lists the database builds from them.
#include <cstdint>

#include "game_data/param_records.h"
#include "game_data/param_view.h"

namespace app::system {

// "exchange_item_recipe_param", keyed by the recipe item: four product slots {u32 item,
// u32 amount}, four material slots {u32 item, u16 amount, u16 pad} and four u16
// product weights (all zero: the first product).
class ExchangeRecipeParam : public ParamView {
 public:
  static constexpr uint32_t kSlots = 4;
  static constexpr uint32_t kSize = 64;
  ExchangeRecipeParam() = default;
  explicit ExchangeRecipeParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t product(uint32_t k) const { return k < kSlots ? U32(8 * k) : 0; }
  uint32_t product_amount(uint32_t k) const { return k < kSlots ? U32(8 * k + 4) : 0; }
  uint32_t material(uint32_t k) const { return k < kSlots ? U32(32 + 8 * k) : 0; }
  uint16_t material_amount(uint32_t k) const { return k < kSlots ? U16(32 + 8 * k + 4) : 0; }
  uint16_t weight(uint32_t k) const { return k < kSlots ? U16(64 + 2 * k) : 0; }
};

// "exploration_recipe_param", keyed by the recipe item: name and description text
// ids, six material slots {u32 item, u16 amount, u16 pad}, a u16 base level, level A
// and level B bytes, then one bonus byte per member number (1 raises A, 2 B, 3 both).
class ExplorationRecipeParam : public ParamView {
 public:
  static constexpr uint32_t kSlots = 6;
  static constexpr uint32_t kSize = 60;
  ExplorationRecipeParam() = default;
  explicit ExplorationRecipeParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t name_id() const { return U32(0); }
  uint32_t description_id() const { return U32(4); }
  uint32_t material(uint32_t k) const { return k < kSlots ? U32(8 + 8 * k) : 0; }
  uint16_t material_amount(uint32_t k) const { return k < kSlots ? U16(8 + 8 * k + 4) : 0; }
  uint16_t base_level() const { return U16(56); }
  uint8_t level_a() const { return U8(58); }
  uint8_t level_b() const { return U8(59); }
  // Bonus of a member; 0 for a member beyond the record's row.
  uint8_t bonus(uint32_t member) const { return U8(uint64_t{60} + member); }
};

struct RecipeListEntry {
  ItemParam item;
  ParamView recipe;
  uint32_t item_id;
  bool mark;  // can make (crafting) or enough materials (exploration)
};

// Levels after a member's bonus; a bonus never lifts a level above 4.
struct ExplorationLevels {
  uint32_t base;
  uint32_t a;
  uint32_t b;
  bool a_raised;
  bool b_raised;
};
ExplorationLevels ApplyMemberBonus(const ExplorationRecipeParam& recipe, uint32_t member);

}  // namespace app::system
