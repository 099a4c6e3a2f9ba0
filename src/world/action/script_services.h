#pragma once
// What the action world asks of the script managers: the event script system of one
// running game, the scripts it starts for game events and for the start of play, and the
// field screens and menu scripts of the user-interface managers. The script folder
// implements it and installs it once; none installed: no script starts (every start
// answers null), no screen opens and the waits on scripts and screens are met at once.
#include <cstdint>

#include "world/action/story_services.h"

namespace app::game::action {

class ActionWorld;

class ScriptServices {
 public:
  virtual ~ScriptServices() = default;

  // The game managers' step creates the event script system (made the active one beside
  // the game event manager); the end sequence deletes it.
  virtual void CreateEventScriptSystem(ActionWorld* world) = 0;
  virtual void DestroyEventScriptSystem() = 0;

  // Scripts of the event script system, as opaque handles (null: not started).
  virtual void* AddScript(uint32_t script_id, uint32_t priority) = 0;
  virtual void* StartTalkScript(uint32_t talk_id, uint32_t flag) = 0;
  virtual void* StartAutoTalkScript(uint32_t value, uint32_t second) = 0;
  // A cut scene's script: its id, the point and rotation it plays at, the script's four
  // further values, the group the script belongs to, and whether the player may skip it.
  virtual void* StartCutSceneScript(uint32_t cut_scene_id, const float position[3], const float rotation[3],
                                    const uint32_t values[4], uint32_t group_id, bool skip_allowed) = 0;
  // The script has reached its waiting (finished) state.
  virtual bool IsScriptWaiting(void* script) = 0;
  virtual void RemoveScript(void* script) = 0;
  // Asks a running script to cancel; by default scripts run to their end.
  virtual void CancelScript(void*) {}
  // No event script runs or is about to (a queued game event may start). By default, with
  // no script system to ask, the system counts as idle.
  virtual bool IsEventScriptSystemIdle() { return true; }

  // The field screens ("FieldFreeBattle" too when `free_battle`) and the menu preloads.
  virtual void OpenFieldScreens(bool free_battle) = 0;
  // Every screen is loaded and no preload is pending.
  virtual bool AreFieldScreensReady() = 0;
  // After the field screens are ready: reset the function nodes, send the empty event.
  virtual void StartFieldScreens() = 0;
  virtual void CloseFieldScreens() = 0;

  // The field manager's screens, as the world's menus drive them: "on_pause" of a named
  // screen; the function nodes reset, then the button display of each named screen
  // refreshed; every screen shown or hidden.
  virtual void SendPauseToFieldScreen(const char* name, bool paused) = 0;
  virtual void RefreshFieldScreens(const char* const* names, uint32_t count) = 0;
  virtual void SetFieldScreensActive(bool active) = 0;

  // The menu manager: the menus over the field. OpenMenuScreen is false when nothing was
  // opened.
  virtual bool OpenMenuScreen(const char* name, uint32_t mode, uint32_t order, bool input_lock) = 0;
  // Every screen of the menu manager is loaded.
  virtual bool AreMenuScreensReady() = 0;
  virtual bool IsAnyMenuScreenOpen() = 0;
  // Sends the empty event to every screen of the menu manager, which creates the loaded
  // screens not created yet.
  virtual void BroadcastMenuEvent() = 0;
  // What the closed menu asked for: the return to the title, an exit code (the manager's
  // user-data slot request; 0x80000000 for none) and the photo editor.
  struct MenuOutcome {
    bool return_to_title = false;
    uint32_t exit_code = 0x80000000u;
    bool photo_mode = false;
  };
  virtual MenuOutcome ReadMenuOutcome() = 0;
  // Back to no outcome (exit code 0x80000000, no photo request, no return to title).
  virtual void ResetMenuOutcome() = 0;

  // Registers a global script function under its exact declaration; `function` is the
  // native function cast to the generic pointer type. False when the engine refuses it.
  using NativeFunction = void (*)();
  virtual bool RegisterGlobalFunction(const char* declaration, NativeFunction function) = 0;

  // The caption the event script system shows (a running movie's subtitle), false when it
  // shows none; and its display flag, false when there is no event script system. Our own
  // entries: the defaults answer as without a script system.
  virtual bool ReadScriptCaption(CaptionView* /*caption*/) { return false; }
  virtual bool ReadScriptDisplayFlag(bool* /*set*/) { return false; }
};

// Installed by the script folder; null removes it.
void SetScriptServices(ScriptServices* services);
ScriptServices* GetScriptServices();

}  // namespace app::game::action
