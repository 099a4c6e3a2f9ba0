// The tutorial and menu functions of the game script API, and the registration of every
// family in its order.
#include "story/script/game_script_api.h"

#include "game_data/database.h"
#include "script/system/system_api_targets.h"
#include "story/cut/cut_scene_script_api.h"
#include "story/mission/mission_script_api.h"
#include "story/script/talk_script_api.h"
#include "world/action/action_world.h"
#include "world/action/action_world_menus.h"
#include "world/action/story_services.h"

namespace app::game::action {

namespace {

// The one menu scripts may open: its name's CRC-32 opens the dress menu.
constexpr uint32_t kDressMenuCrc = 0x1FF08F4Fu;

// The mission manager of the running action world, as the story services reach it.
StoryServices* Missions() {
  if (app::system::CurrentActionWorld() == nullptr) return nullptr;
  StoryServices* story = GetStoryServices();
  return story != nullptr && story->HasMissionManager() ? story : nullptr;
}

using TableRegistrar = int (*)(AngelScript::asIScriptEngine* engine);

int RegisterTable(AngelScript::asIScriptEngine* engine, const std::vector<GameScriptFunction>& table) {
  for (const GameScriptFunction& f : table) {
    const int result = engine->RegisterGlobalFunction(f.declaration, f.function, AngelScript::asCALL_CDECL);
    if (result < 0) return result;
  }
  return 0;
}
int RegisterWorldTable(AngelScript::asIScriptEngine* engine) { return RegisterTable(engine, WorldScriptFunctions()); }
int RegisterCharacterTable(AngelScript::asIScriptEngine* engine) {
  return RegisterTable(engine, CharacterScriptFunctions());
}
int RegisterCutSceneTable(AngelScript::asIScriptEngine* engine) {
  return RegisterTable(engine, CutSceneScriptFunctions());
}
int RegisterTutorialTable(AngelScript::asIScriptEngine* engine) {
  return RegisterTable(engine, TutorialScriptFunctions());
}

// The cut-scene scripts with movies and the staff roll ("CScene...", "CMovie...",
// "CStartStaffroll"), the missions ("CMission...") and the cut-scene functions
// ("CutScene...", "Character...").
constexpr TableRegistrar kCutSceneScriptTable = RegisterCutSceneScriptFunctions;
constexpr TableRegistrar kMissionTable = RegisterMissionScriptFunctions;
constexpr TableRegistrar kCutSceneFunctionTable = RegisterCutSceneTable;

// The registration order scripts are compiled against.
constexpr TableRegistrar kTables[] = {
    RegisterTalkScriptFunctions, kCutSceneScriptTable, RegisterWorldTable,   RegisterCharacterTable,
    kMissionTable,               kCutSceneFunctionTable, RegisterTutorialTable,
};

}  // namespace

namespace game_script {

// The mask is rebuilt from the input kinds the tutorial leaves usable.
void CTutorialControlInput(uint32_t input_type) {
  app::system::Database* db = app::system::ScriptDatabase();
  if (db == nullptr) return;
  qor::async::ScopedCriticalSection hold(db->lock());
  db->save_data().slot_data().general.SetTutorialInputRestriction(input_type);
}

void CTutorialDispWindow(uint32_t tutorial_id) {
  if (StoryServices* missions = Missions()) missions->RequestTutorialWindow(tutorial_id);
}

void CSetTutorialMenuID(uint32_t menu_id) {
  if (StoryServices* missions = Missions()) missions->RequestTutorialMenu(menu_id);
}

void COpenMenu(uint32_t crc) {
  if (crc != kDressMenuCrc) return;
  if (ActionWorld* world = app::system::CurrentActionWorld()) world->RequestMenu(kDressMenuId);
}

}  // namespace game_script

const std::vector<GameScriptFunction>& TutorialScriptFunctions() {
  using namespace AngelScript;
  using namespace game_script;
  static const std::vector<GameScriptFunction> functions = {
      {"void CTutorialControlInput(const uint input_type)", asFUNCTION(CTutorialControlInput)},
      {"void CTutorialDispWindow(const uint tutorial_id)", asFUNCTION(CTutorialDispWindow)},
      {"void CSetTutorialMenuID(const uint menu_id)", asFUNCTION(CSetTutorialMenuID)},
      {"void COpenMenu(const uint crc)", asFUNCTION(COpenMenu)},
  };
  return functions;
}

int RegisterActionGameScriptFunctions(AngelScript::asIScriptEngine* engine) {
  if (engine == nullptr) return -1;
  for (TableRegistrar table : kTables) {
    if (table == nullptr) continue;
    if (const int result = table(engine); result < 0) return result;
  }
  return 0;
}

}  // namespace app::game::action
