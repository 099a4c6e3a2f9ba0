#include "story/script/talk_script_api.h"

#include <atomic>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/database.h"
#include "script/event/script.h"
#include "script/event/script_links.h"
#include "script/event/script_system.h"
#include "story/talk/talk_manager.h"
#include "world/game_world/game_event_holder.h"

namespace app::game::action {
namespace {

std::atomic<TalkManager*> g_talks{nullptr};

TalkManager* Talks() { return g_talks.load(std::memory_order_acquire); }

// The group id of the script being run, 0 when none.
uint32_t CurrentGroupId() {
  app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem();
  app::system::script::Script* script = system != nullptr ? system->current_script() : nullptr;
  return script != nullptr ? script->group_id() : 0;
}

void TalkLoad(uint32_t talk_id, uint32_t talk_type, bool auto_start) {
  if (TalkManager* t = Talks()) t->RequestTalk(talk_id, talk_type, auto_start, 0);
}
// The talk's sound channel 9 is raised even without a talk manager.
void TalkStart(uint32_t talk_id) {
  if (TalkManager* t = Talks()) t->StartTalk(talk_id);
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  if (app::system::GameSoundController* sound = link != nullptr ? link->sound_controller() : nullptr)
    sound->SetVolume(9, 1.0f, 0.25f);
}
uint32_t TalkGetPauseMode(uint32_t talk_id) {
  TalkManager* t = Talks();
  return t != nullptr && t->GetTalkKind(talk_id) == 1 ? 2 : 0;
}
bool TalkIsPast(uint32_t talk_id) {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  app::system::Database* db = link != nullptr ? link->database() : nullptr;
  return db != nullptr && db->GetTalkPlayCount(talk_id) != 0;
}
bool IsTalking(uint32_t talk_id) {
  TalkManager* t = Talks();
  return t != nullptr && t->IsTalking(talk_id);
}
uint32_t TalkGetResult(uint32_t talk_id) {
  TalkManager* t = Talks();
  return t != nullptr ? t->GetTalkResult(talk_id) : 0;
}
uint32_t TalkGetChoiceIndex(uint32_t talk_id) {
  TalkManager* t = Talks();
  return t != nullptr ? static_cast<uint32_t>(t->GetChoiceIndex(talk_id)) : 0;
}
void SetMobTalk(uint32_t mob_id) {
  if (TalkManager* t = Talks()) t->SetMobTalk(mob_id, CurrentGroupId());
}
void ClearMobTalk(uint32_t mob_id) {
  if (TalkManager* t = Talks()) t->ClearMobTalk(mob_id, CurrentGroupId());
}

}  // namespace

void SetScriptTalkManager(TalkManager* manager) { g_talks.store(manager, std::memory_order_release); }
TalkManager* GetScriptTalkManager() { return Talks(); }

int RegisterTalkScriptFunctions(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  struct Entry {
    const char* declaration;
    asSFuncPtr function;
  };
  const Entry entries[] = {
      {"void CTalkLoad(const uint talk_id, const uint talk_type, const bool is_auto_start)", asFUNCTION(TalkLoad)},
      {"void CTalkStart(const uint talk_id)", asFUNCTION(TalkStart)},
      {"uint CTalkGetPauseMode(const uint talk_id)", asFUNCTION(TalkGetPauseMode)},
      {"bool CTalkIsPast(const uint talk_id)", asFUNCTION(TalkIsPast)},
      {"bool CIsTalking(const uint talk_id)", asFUNCTION(IsTalking)},
      {"uint CTalkGetResult(const uint talk_id)", asFUNCTION(TalkGetResult)},
      {"uint CTalkGetChoiceIndex(const uint talk_id)", asFUNCTION(TalkGetChoiceIndex)},
      {"void CSetMobTalk(const uint mob_id)", asFUNCTION(SetMobTalk)},
      {"void CClearMobTalk(const uint mob_id)", asFUNCTION(ClearMobTalk)},
  };
  for (const Entry& e : entries)
    if (engine->RegisterGlobalFunction(e.declaration, e.function, asCALL_CDECL) < 0) return -1;
  return 0;
}

}  // namespace app::game::action
