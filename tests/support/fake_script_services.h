#pragma once
// A recording stand-in for the script managers' side of the action world: scripts are
// numbered handles that finish when the test says so, screens become ready on a field.
// Installs itself for its lifetime.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "world/action/script_services.h"

namespace app::game::action::testing {

class FakeScriptServices : public ScriptServices {
 public:
  FakeScriptServices() { SetScriptServices(this); }
  ~FakeScriptServices() override {
    if (GetScriptServices() == this) SetScriptServices(nullptr);
  }

  void CreateEventScriptSystem(ActionWorld*) override {
    ++systems_created;
    log.push_back("CreateEventScriptSystem");
  }
  void DestroyEventScriptSystem() override {
    ++systems_destroyed;
    log.push_back("DestroyEventScriptSystem");
  }
  void* AddScript(uint32_t id, uint32_t priority) override {
    return Start("AddScript(" + std::to_string(id) + "," + std::to_string(priority) + ")");
  }
  void* StartTalkScript(uint32_t id, uint32_t flag) override {
    return Start("StartTalkScript(" + std::to_string(id) + "," + std::to_string(flag) + ")");
  }
  void* StartAutoTalkScript(uint32_t value, uint32_t second) override {
    return Start("StartAutoTalkScript(" + std::to_string(value) + "," + std::to_string(second) + ")");
  }
  // Logs the id, the point's x, the four values, the group and the skip permission; the
  // whole point and the rotation are kept as the last ones.
  void* StartCutSceneScript(uint32_t id, const float position[3], const float rotation[3], const uint32_t values[4],
                            uint32_t group, bool skip) override {
    for (int i = 0; i < 3; ++i) last_position[i] = position[i], last_rotation[i] = rotation[i];
    if (refuse_scripts) return nullptr;
    std::string call = "StartCutSceneScript(" + std::to_string(id) + "," + std::to_string(static_cast<int>(position[0]));
    for (int i = 0; i < 4; ++i) call += "," + std::to_string(values[i]);
    return Start(call + "," + std::to_string(group) + "," + (skip ? "skip" : "noskip") + ")");
  }
  bool IsScriptWaiting(void* script) override { return finished.count(Number(script)) != 0; }
  void RemoveScript(void* script) override { log.push_back("RemoveScript(" + std::to_string(Number(script)) + ")"); }
  void CancelScript(void* script) override { log.push_back("CancelScript(" + std::to_string(Number(script)) + ")"); }
  void OpenFieldScreens(bool free_battle) override {
    log.push_back(free_battle ? "OpenFieldScreens(FieldFreeBattle)" : "OpenFieldScreens");
  }
  bool AreFieldScreensReady() override { return screens_ready; }
  void StartFieldScreens() override { log.push_back("StartFieldScreens"); }
  void CloseFieldScreens() override { log.push_back("CloseFieldScreens"); }
  void SendPauseToFieldScreen(const char* name, bool paused) override {
    log.push_back(std::string("Pause(") + name + (paused ? ",1)" : ",0)"));
  }
  void RefreshFieldScreens(const char* const*, uint32_t count) override {
    log.push_back("RefreshFieldScreens(" + std::to_string(count) + ")");
  }
  void SetFieldScreensActive(bool active) override { log.push_back(active ? "FieldActive" : "FieldInactive"); }
  bool OpenMenuScreen(const char* name, uint32_t mode, uint32_t, bool lock) override {
    log.push_back(std::string("OpenMenuScreen(") + name + "," + std::to_string(mode) + (lock ? ",lock)" : ",free)"));
    open_menus.push_back(name);
    return true;
  }
  bool AreMenuScreensReady() override { return menus_ready; }
  bool IsAnyMenuScreenOpen() override { return !open_menus.empty(); }
  void BroadcastMenuEvent() override { ++menu_broadcasts; }
  MenuOutcome ReadMenuOutcome() override { return outcome; }
  void ResetMenuOutcome() override { outcome = MenuOutcome{}; }
  // The user closes every open menu screen.
  void CloseMenus() { open_menus.clear(); }
  bool RegisterGlobalFunction(const char* declaration, NativeFunction function) override {
    registered.emplace_back(declaration, function);
    return true;
  }

  // Scripts are numbered from 1 in start order.
  static uintptr_t Number(void* script) { return reinterpret_cast<uintptr_t>(script); }
  void Finish(uintptr_t number) { finished.insert(number); }

  float last_position[3] = {};
  float last_rotation[3] = {};
  bool refuse_scripts = false;  // StartCutSceneScript starts nothing
  bool screens_ready = true;
  int systems_created = 0;
  int systems_destroyed = 0;
  bool menus_ready = true;
  int menu_broadcasts = 0;
  std::vector<std::string> open_menus;
  MenuOutcome outcome;
  std::vector<std::pair<std::string, NativeFunction>> registered;
  uintptr_t started = 0;
  std::set<uintptr_t> finished;
  std::vector<std::string> log;

 private:
  void* Start(std::string call) {
    log.push_back(std::move(call));
    return reinterpret_cast<void*>(++started);
  }
};

}  // namespace app::game::action::testing
