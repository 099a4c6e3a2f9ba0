#pragma once
// The action world's view of the script managers over the engine: the start script and the
// other scripts of the running game go to the active event script system (the story's
// managers make it), the field screens to the kind-0 user-interface manager and the world's
// menus to the kind-1 manager.
#include "world/action/script_services.h"

namespace app {

class Engine;

class EngineScriptServices final : public game::action::ScriptServices {
 public:
  explicit EngineScriptServices(Engine* engine) : engine_(engine) {}

  // The story's managers make and delete the event script system with the game managers:
  // nothing more to make here.
  void CreateEventScriptSystem(game::action::ActionWorld*) override {}
  void DestroyEventScriptSystem() override {}
  void* AddScript(uint32_t script_id, uint32_t priority) override;
  // The talk, automatic-talk and cut-scene modules with their arguments, in the group
  // given (talks: group 0). Like AddScript's, these are kept when they end.
  void* StartTalkScript(uint32_t talk_id, uint32_t flag) override;
  void* StartAutoTalkScript(uint32_t value, uint32_t second) override;
  void* StartCutSceneScript(uint32_t cut_scene_id, const float position[3], const float rotation[3],
                            const uint32_t values[4], uint32_t group_id, bool skip_allowed) override;
  bool IsScriptWaiting(void* script) override;
  void RemoveScript(void* script) override;
  void CancelScript(void* script) override;
  bool IsEventScriptSystemIdle() override;
  void OpenFieldScreens(bool free_battle) override;
  bool AreFieldScreensReady() override;
  void StartFieldScreens() override;
  void CloseFieldScreens() override;
  // The field screens as the menus drive them (kind-0 manager).
  void SendPauseToFieldScreen(const char* name, bool paused) override;
  void RefreshFieldScreens(const char* const* names, uint32_t count) override;
  void SetFieldScreensActive(bool active) override;
  // The menus (kind-1 manager; without it nothing opens, all is ready and none is open).
  bool OpenMenuScreen(const char* name, uint32_t mode, uint32_t order, bool input_lock) override;
  bool AreMenuScreensReady() override;
  bool IsAnyMenuScreenOpen() override;
  void BroadcastMenuEvent() override;
  // The manager's return-to-title and photo-mode bytes and its user-data slot request.
  MenuOutcome ReadMenuOutcome() override;
  void ResetMenuOutcome() override;
  // Every engine registers the whole interface when it is made.
  bool RegisterGlobalFunction(const char*, NativeFunction) override { return false; }

 private:
  Engine* engine_;
};

}  // namespace app
