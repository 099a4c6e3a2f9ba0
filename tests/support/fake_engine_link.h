#pragma once
// A recording stand-in for the application engine's side of the game world: every call
// is logged, gates and answers are fields the test sets.
#include <set>
#include <string>
#include <vector>

#include "world/game_world/engine_link.h"

namespace app::system::testing {

class FakeEngineLink : public EngineLink {
 public:
  FakeEngineLink() { SetEngineLink(this); }
  ~FakeEngineLink() override {
    if (GetEngineLink() == this) SetEngineLink(nullptr);
  }

  GameWorld* current_world() override { return world; }
  void set_current_world(GameWorld* w) override {
    world = w;
    log.push_back(w != nullptr ? "set_current_world" : "clear_current_world");
  }
  uint32_t input_hold() override { return hold; }
  void set_input_hold(uint32_t word) override { hold = word; }
  void ClearInputDeviceStates() override { ++input_clears; }
  void RequestFullRelease() override { log.push_back("RequestFullRelease"); }
  bool IsAddonScanBusy() override { return addon_busy; }
  void RequestAddonScan(bool forced) override { log.push_back(forced ? "RequestAddonScan(forced)" : "RequestAddonScan"); }
  bool IsParamTableRequestPending() override { return table_request_pending; }
  bool AreParamTablesLoading(const uint32_t*, uint32_t) override { return tables_loading; }
  void LoadParamTables(const uint32_t*, uint32_t count) override {
    log.push_back("LoadParamTables(" + std::to_string(count) + ")");
  }
  void ReleaseParamTables(const uint32_t*, uint32_t count) override {
    log.push_back("ReleaseParamTables(" + std::to_string(count) + ")");
  }
  void RetainParamTables(const uint32_t*, uint32_t count) override {
    log.push_back("RetainParamTables(" + std::to_string(count) + ")");
    ++table_holds;
  }
  void DropParamTables(const uint32_t*, uint32_t count) override {
    log.push_back("DropParamTables(" + std::to_string(count) + ")");
    --table_holds;
  }
  void SetInGameFlag(bool on) override { in_game = on; }
  bool IsGameFlagSet(uint32_t flag) override { return flags.count(flag) != 0; }
  void ClearTalkHold() override { log.push_back("ClearTalkHold"); }
  bool addon_check_passed() override { return addon_check; }
  void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) override {
    started_fades.push_back({view, layer, slot, duration});
    started_alpha.push_back(colour[3]);
  }
  void EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) override {
    fades.push_back({view, layer, slot, duration});
  }
  bool IsFadeChanging(uint32_t, int32_t, int32_t) override { return fading; }
  bool IsFadeCovering(uint32_t, int32_t, int32_t) override { return covering; }
  void RefreshButtonIconTextures() override { ++icon_refreshes; }
  struct Vibration {
    uint32_t pad;
    float seconds;
    uint32_t kind;
  };
  void RequestVibration(uint32_t pad, float seconds, uint32_t kind) override {
    vibrations.push_back({pad, seconds, kind});
  }
  std::vector<Vibration> vibrations;
  void BeginLoadingScreen() override { log.push_back("BeginLoadingScreen"); }
  void SetLoadingProgress(float, float) override {}
  bool EndLoadingScreen() override { return loading_screen_open; }
  void ShowSystemMessage(const char16_t* text, uint32_t, uint32_t) override {
    log.push_back("ShowSystemMessage");
    shown_message = text != nullptr ? text : u"";
  }
  zk::MessageTables message_tables() override { return tables; }
  void HideSystemMessage() override { log.push_back("HideSystemMessage"); }
  bool GetSystemMessageResult(int32_t* result) override {
    *result = message_answered ? -1 : 0;
    return !message_answered;
  }
  bool IsSystemMessageShown() override { return message_shown; }
  void ShowCursor(uint32_t reasons) override { cursor |= reasons; }
  void HideCursor(uint32_t reasons) override { cursor &= ~reasons; }
  void HideOverlay(uint32_t) override {}
  bool IsBackToTitleRequested() override { return back_to_title; }
  void SetMenuInputLock(bool on) override { menu_input_lock = on; }
  void SetUserDataSlotRequest(uint32_t slot) override { user_data_slot_request = slot; }
  uint32_t TakeUserDataSlotRequest() override {
    const uint32_t slot = user_data_slot_request;
    user_data_slot_request = kNoUserDataSlotRequest;
    return slot;
  }
  // The renderer and collision forwards are logged, then sent on as the engine does.
  void SetTimeHold(bool hold) override {
    log.push_back(hold ? "SetTimeHold(on)" : "SetTimeHold(off)");
    EngineLink::SetTimeHold(hold);
  }
  void SetRenderTimeFactor(float factor) override {
    log.push_back("SetRenderTimeFactor(" + std::to_string(factor) + ")");
    EngineLink::SetRenderTimeFactor(factor);
  }
  void SuspendRendering() override {
    log.push_back("SuspendRendering");
    EngineLink::SuspendRendering();
  }
  void ResumeRendering() override {
    log.push_back("ResumeRendering");
    EngineLink::ResumeRendering();
  }

  struct Fade {
    uint32_t view;
    int32_t layer, slot;
    float duration;
  };
  GameWorld* world = nullptr;
  uint32_t hold = 0;
  int input_clears = 0;
  bool addon_busy = false;
  bool table_request_pending = false;
  bool tables_loading = false;
  bool addon_check = true;
  uint32_t cursor = 0;
  std::set<uint32_t> flags;
  std::vector<Fade> fades;
  std::vector<Fade> started_fades;
  std::vector<float> started_alpha;
  bool fading = false;
  bool covering = false;
  int icon_refreshes = 0;
  bool message_shown = true;
  bool message_answered = true;
  bool loading_screen_open = false;
  bool in_game = false;
  bool back_to_title = false;
  bool menu_input_lock = false;
  uint32_t user_data_slot_request = kNoUserDataSlotRequest;
  int table_holds = 0;
  zk::MessageTables tables;
  std::u16string shown_message;
  std::vector<std::string> log;
};

}  // namespace app::system::testing
