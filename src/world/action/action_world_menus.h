#pragma once
// The menus the action world opens over the field: their ids (the name hash of the screen
// name) and the table the menu state machine opens them from.
#include <cstdint>

#include "runtime/name_hash.h"

namespace app::game::action {

struct MenuScreen {
  uint32_t id;
  const char* name;
};

inline constexpr MenuScreen kMenuScreenTable[8] = {
    {0x7270FDC4u, "GameMenu"},        {0x165DC792u, "PauseMenu"},
    {0x9D3B1CCBu, "DressMenu"},       {0x0F5A3C9Du, "ExplorationMenu"},
    {0xF357BAC0u, "CreationMenu"},    {0x4D1C7CB7u, "DisassemblyMenu"},
    {0xA8A41414u, "MissionFailureDialog"}, {0xC3069305u, "TutorialWindow"},
};

inline constexpr uint32_t kGameMenuId = kMenuScreenTable[0].id;
inline constexpr uint32_t kPauseMenuId = kMenuScreenTable[1].id;
inline constexpr uint32_t kDressMenuId = kMenuScreenTable[2].id;
inline constexpr uint32_t kExplorationMenuId = kMenuScreenTable[3].id;
inline constexpr uint32_t kCreationMenuId = kMenuScreenTable[4].id;
inline constexpr uint32_t kDisassemblyMenuId = kMenuScreenTable[5].id;
inline constexpr uint32_t kMissionFailureDialogId = kMenuScreenTable[6].id;
inline constexpr uint32_t kTutorialWindowId = kMenuScreenTable[7].id;

static_assert(qor::util::NameHashConst("GameMenu") == kGameMenuId);
static_assert(qor::util::NameHashConst("TutorialWindow") == kTutorialWindowId);

// The screen name of a menu id, null for an id outside the table.
inline const char* FindMenuScreen(uint32_t id) {
  for (const MenuScreen& m : kMenuScreenTable)
    if (m.id == id) return m.name;
  return nullptr;
}

// The mission manager's tutorial menu requests (data ids): three open the game menu, one
// the creation menu and one the exploration menu.
inline constexpr uint32_t kTutorialMenuRequests[5] = {1, 2, 3, 4, 5};

}  // namespace app::game::action
