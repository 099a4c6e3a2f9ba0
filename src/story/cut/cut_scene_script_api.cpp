#include "story/cut/cut_scene_script_api.h"

#include "script/event/script.h"
#include "script/event/script_system.h"
#include "story/cut/cut_scene_player.h"
#include "world/game_world/game_event_holder.h"

namespace app::game::action {
namespace {

using app::system::script::Script;

Script* Current() { return app::system::script::GetCurrentScript(); }

void SceneSetPos(float x, float y, float z) {
  const float position[3] = {x, y, z};
  if (CutScenePlayer* player = LinkedCutScenePlayer()) player->SetOrigin(position);
}
void SceneSetRotate(float x, float y, float z) {
  if (CutScenePlayer* player = LinkedCutScenePlayer()) player->SetOriginRotation(x, y, z);
}
void SceneSetValue(uint32_t value) {
  if (Script* script = Current()) script->SetCutSceneValue(value);
}
void ScenePermitSkip(bool permit) {
  if (CutScenePlayer* player = LinkedCutScenePlayer()) player->SetSkipPermitted(permit);
}
void SceneLoad(uint32_t cut_scene_id) {
  if (Script* script = Current()) script->LoadCutScene(cut_scene_id);
}
void SceneStart(uint32_t) {
  if (Script* script = Current()) script->StartCutScene();
}
// Declared without a result: the script learns nothing.
void SceneIsStart(uint32_t) {
  if (Script* script = Current()) (void)script->IsCutSceneStarted();
}
void SceneUnload(uint32_t cut_scene_id) {
  if (CutScenePlayer* player = LinkedCutScenePlayer()) player->Reset();
  if (app::system::ScriptStoryServices* story = app::system::GetScriptStoryServices())
    story->UnloadMessageTable(cut_scene_id);
  if (Script* script = Current()) script->UnloadCutScene();
}
void MovieLoad(uint32_t movie_id, uint32_t talk_id) {
  if (Script* script = Current()) script->LoadMovie(movie_id, talk_id);
}
void MovieStart(uint32_t) {
  if (Script* script = Current()) script->StartMovie();
}
void MovieUnload(uint32_t) {
  if (Script* script = Current()) script->UnloadMovie();
}
void StartStaffroll() {
  if (Script* script = Current()) script->StartStaffRoll();
}

}  // namespace

CutScenePlayer* LinkedCutScenePlayer() {
  app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem();
  return system != nullptr ? dynamic_cast<CutScenePlayer*>(system->GetCutScenePlayer()) : nullptr;
}

int RegisterCutSceneScriptFunctions(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  struct Entry {
    const char* declaration;
    asSFuncPtr function;
  };
  const Entry entries[] = {
      {"void CSceneSetPos(const float pos_x, const float pos_y, const float pos_z)", asFUNCTION(SceneSetPos)},
      {"void CSceneSetRotate(const float rotate_x, const float rotate_y, const float rotate_z)",
       asFUNCTION(SceneSetRotate)},
      {"void CSceneSetValue(const uint cut_scene_value)", asFUNCTION(SceneSetValue)},
      {"void CScenePermitSkip(const bool is_permit_skip)", asFUNCTION(ScenePermitSkip)},
      {"void CSceneLoad(const uint cut_scene_id)", asFUNCTION(SceneLoad)},
      {"void CSceneStart(const uint cut_scene_id)", asFUNCTION(SceneStart)},
      {"void CSceneIsStart(const uint cut_scene_id)", asFUNCTION(SceneIsStart)},
      {"void CSceneUnload(const uint cut_scene_id)", asFUNCTION(SceneUnload)},
      {"void CMovieLoad(const uint movie_id, const uint talk_id)", asFUNCTION(MovieLoad)},
      {"void CMovieStart(const uint movie_id)", asFUNCTION(MovieStart)},
      {"void CMovieUnload(const uint movie_id)", asFUNCTION(MovieUnload)},
      {"void CStartStaffroll()", asFUNCTION(StartStaffroll)},
  };
  for (const Entry& e : entries)
    if (engine->RegisterGlobalFunction(e.declaration, e.function, asCALL_CDECL) < 0) return -1;
  return 0;
}

}  // namespace app::game::action
