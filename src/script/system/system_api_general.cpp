// The general family: platform and version, mathematics, screen projection, the
// copyright line, quitting, loading progress and menu availability.
#include <cmath>

#include "characters/playable_character.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_proxy.h"
#include "entity/camera/camera_manager.h"
#include "game_data/database.h"
#include "runtime/message/language.h"
#include "runtime/message/message_manager.h"
#include "script/event/script_links.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"
#include "world/action/action_world.h"
#include "script/ui/script_text_pointers.h"

namespace app::system {

using namespace AngelScript;

namespace {

constexpr uint32_t kMenuOpenFlag = 0xBCAB7F0Bu;

int32_t ReturnZero() { return 0; }

int32_t GetLogoType() {
  switch (qor::util::GetUiVariant()) {
    case 0: return 0;
    case 3: return 2;
    case 4: return 3;
    case 5: return 2;
    default: return 1;
  }
}

int32_t GetThanksType() {
  switch (qor::util::GetUiVariant()) {
    case 0: return 0;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 3;
    default: return 1;
  }
}

int32_t GetLanguage() { return static_cast<int32_t>(qor::util::GetLanguage()); }

float GetDeltaUpdateFrames() {
  ScriptEngineLink* link = GetScriptEngineLink();
  return link != nullptr ? link->frame_time() * 60.0f : 0.0f;
}

void GetVersionNumber(uint32_t* major, uint32_t* minor, uint32_t* patch) { *major = 1, *minor = 1, *patch = 0; }

float Atan2(float y, float x) { return std::atan2(y, x); }
float Sin(float v) { return std::sin(v); }
float Cos(float v) { return std::cos(v); }
float CalcLength(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

bool GetScreenPos(int32_t* code, float* x, float* y, float wx, float wy, float wz) {
  // The engine answers view 0 with the camera of view 1, or of view 0 when 1 has none.
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  auto* record = engine != nullptr ? static_cast<core::CameraViewRecord*>(engine->GetViewCamera(0)) : nullptr;
  if (record == nullptr) {
    *code = 9, *x = 0.0f, *y = 0.0f;
    return false;
  }
  // The views' aspect factors against the 1920 x 1080 screen (one of them is 1).
  const float sx = engine->ui_width_scale(), sy = engine->ui_height_scale();
  const float point[3] = {wx, wy, wz};
  return ProjectToMenu(record->camera.view_projection.m, sx, sy, point, code, x, y);
}

uint64_t Address(const char16_t* text) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)); }

uint64_t GetCopyRightText() {
  uint32_t id = 0x60428E42u;
  switch (qor::util::GetUiVariant()) {
    case 0: id = 0x488680D6u; break;
    case 1: id = 0x9615B379u; break;
    case 2: id = 0xAD47259Cu; break;
    case 3:
    case 5: id = 0x62DDF332u; break;
    case 4: id = 0x3F0C6BEBu; break;
    default: break;
  }
  ScriptEngineLink* link = GetScriptEngineLink();
  const qor::util::MessageManager* table = link != nullptr ? link->message_tables().first_set : nullptr;
  if (table == nullptr) return Address(zk::FindMessageText({}, id));
  const char16_t* text = table->GetText(id);
  NoteMessageText(table, text);
  return Address(text);
}

void ExitGame() {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->RequestQuit();
}

float GetLoadingProgress() {
  uint32_t p = 0, w = 0;
  if (ScriptEngineLink* link = GetScriptEngineLink()) link->GetLoadingProgress(&p, &w);
  return LoadingProgressValue(p, w);
}

bool ScenarioSelected(const Database& db) { return db.save_data().scenario_id != 0; }

// Without an action world's player: true. With one: no special state behaviour runs and
// its status does not report it dead.
bool PlayerAllowsMenu() {
  game::action::ActionWorld* world = CurrentActionWorld();
  const actor::PlayableCharacter* player = world != nullptr ? world->playable() : nullptr;
  if (player == nullptr) return true;
  const actor::CharacterStatus* status = player->character_status();
  return player->GetSpecialMode() == 0 && (status == nullptr || !status->IsDeadOnceGivenHitPoints());
}

bool IsUsableMenuContents(int32_t entry) {
  const Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  const SaveData& s = db->save_data();
  switch (entry) {
    case 0: return s.menu_block == 0 && s.state_flags == 0 && db->IsGameFlagSet(kMenuOpenFlag);
    case 1:
      return s.menu_block < 0x10000u && (s.state_flags & 0xC0000002u) == 0 && s.load_count != 0 &&
             db->IsGameFlagSet(kMenuOpenFlag);
    case 2: return db->IsInRetirableMission();
    case 3:
    case 5:
    case 6:
    case 8: return true;
    case 4: return HasActionWorld();
    case 7: return !HasActionWorld();
    case 9: return s.fast_travel_warning != 2;
    case 10:
    case 11: return ScenarioSelected(*db);
    case 12: return ScenarioSelected(*db) && PlayerAllowsMenu();
    default: return false;
  }
}

bool IsUsableStartMenuContents(int32_t entry) {
  const Database* db = ScriptDatabase();
  ScriptEngineLink* link = GetScriptEngineLink();
  const bool ready = link != nullptr && link->base_data_ready();
  if (entry == 0) return db != nullptr && db->HasContinueSlot() && ready;
  return entry == 1 && ready;
}

bool IsVisibleStartMenuContents(int32_t entry) {
  const Database* db = ScriptDatabase();
  if (entry == 0) return db != nullptr && db->HasContinueSlot();
  return entry == 4;
}

bool IsUsableExtendedSettingContents(int32_t entry) { return entry >= 0 && entry <= 14; }

bool IsUsableGraphicSettingContents(int32_t entry) {
  if (entry == 0) {
    const Database* db = ScriptDatabase();
    return db != nullptr && ScenarioSelected(*db);
  }
  return entry == 1 || entry == 2;
}

}  // namespace

float LoadingProgressValue(uint32_t p, uint32_t w) {
  if (p >= 1000000u) return 1.0f;
  if (p == 0) return 0.0f;
  const double progress = p / 1e6;
  if (w >= 1000000u) return static_cast<float>(progress);
  return static_cast<float>((2.0 / (std::pow(2.7, -6.0 * progress) + 1.0) - 1.0) * (w / 1e6));
}

const std::vector<UiGlobalFunction>& GeneralScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"int get_platform()", asFUNCTION(ReturnZero)},
      {"int get_product_type()", asFUNCTION(ReturnZero)},
      {"int get_logo_type()", asFUNCTION(GetLogoType)},
      {"int get_thanks_type()", asFUNCTION(GetThanksType)},
      {"int get_language()", asFUNCTION(GetLanguage)},
      {"float get_delta_update_frames()", asFUNCTION(GetDeltaUpdateFrames)},
      {"void get_version_number(uint &out,uint &out,uint &out)", asFUNCTION(GetVersionNumber)},
      {"float atan2(float,float)", asFUNCTION(Atan2)},
      {"float sin(float)", asFUNCTION(Sin)},
      {"float cos(float)", asFUNCTION(Cos)},
      {"float calc_length(float,float,float)", asFUNCTION(CalcLength)},
      {"bool get_screen_pos(int &out,float &out,float &out,float,float,float)", asFUNCTION(GetScreenPos)},
      {"vptr get_copy_right_text()", asFUNCTION(GetCopyRightText)},
      {"void exit_game()", asFUNCTION(ExitGame)},
      {"float get_loading_progress()", asFUNCTION(GetLoadingProgress)},
      {"bool is_usable_menu_contents(int)", asFUNCTION(IsUsableMenuContents)},
      {"bool is_usable_start_menu_contents(int)", asFUNCTION(IsUsableStartMenuContents)},
      {"bool is_visible_start_menu_contents(int)", asFUNCTION(IsVisibleStartMenuContents)},
      {"bool is_usable_extended_setting_contents(int)", asFUNCTION(IsUsableExtendedSettingContents)},
      {"bool is_usable_graphic_setting_contents(int)", asFUNCTION(IsUsableGraphicSettingContents)},
  };
  return rows;
}

}  // namespace app::system
