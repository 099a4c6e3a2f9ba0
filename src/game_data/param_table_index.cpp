#include "game_data/param_table_index.h"

namespace app::system {

namespace {

const char* const kIndexedNames[kParamTableCount] = {
    nullptr,
    "landing_param",
    "stage_base_param",
    "stage_gimmick_base_param",
    "stage_location_param",
    nullptr,
    "playable_param",
    "camera_param",
    "camera_target_param",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "character_sense_param",
    "character_controller",
    nullptr, nullptr, nullptr, nullptr, nullptr,
    "reward_param",
    nullptr, nullptr, nullptr, nullptr,
    "pirate_karma_achievement_param",
    "battle_talk_condition_param",
    nullptr, nullptr, nullptr,
};

const char* const kResidentNames[kResidentTableCount] = {
    "game_system_param",
    "item_param",
    "tutorial_param",
    "keyboard_information_param",
    "scenario_summary_param",
    "character_ability_param",
    "accessory_ability_param",
    "accessory_performance_param",
    "exchange_item_recipe_param",
    "exploration_recipe_param",
    "fast_travel_param",
    "pirate_karma_category_param",
    "character_form_param",
    "character_form_list",
    "game_flag",
    "treasure_param",
    "mission_param",
};

}  // namespace

const char* ParamTableName(uint32_t index) { return index < kParamTableCount ? kIndexedNames[index] : nullptr; }

const char* ResidentTableName(ResidentTable table) {
  const auto i = static_cast<uint32_t>(table);
  return i < kResidentTableCount ? kResidentNames[i] : nullptr;
}

}  // namespace app::system
