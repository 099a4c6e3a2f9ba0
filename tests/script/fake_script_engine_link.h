#pragma once
// A recording stand-in for the application engine as the event scripts see it: fades
// answer from fields the test sets, requests are logged.
#include <set>
#include <string>
#include <vector>

#include "script/event/script_links.h"

namespace app::system::testing {

class FakeScriptEngineLink : public ScriptEngineLink {
 public:
  FakeScriptEngineLink() { SetEngineLink(this); }
  ~FakeScriptEngineLink() override {
    if (GetEngineLink() == this) SetEngineLink(nullptr);
  }

  struct Fade {
    std::string call;
    uint32_t view;
    int32_t layer, slot;
    float duration;
    float alpha;
    bool operator==(const Fade&) const = default;
  };

  // World link.
  GameWorld* current_world() override { return world; }
  void set_current_world(GameWorld* w) override { world = w; }
  uint32_t input_hold() override { return hold; }
  void set_input_hold(uint32_t word) override { hold = word; }
  void ClearInputDeviceStates() override {}
  void RequestFullRelease() override {}
  bool IsAddonScanBusy() override { return false; }
  void RequestAddonScan(bool) override {}
  bool IsParamTableRequestPending() override { return false; }
  bool AreParamTablesLoading(const uint32_t*, uint32_t) override { return false; }
  void LoadParamTables(const uint32_t*, uint32_t) override {}
  void ReleaseParamTables(const uint32_t*, uint32_t) override {}
  void RetainParamTables(const uint32_t*, uint32_t) override {}
  void DropParamTables(const uint32_t*, uint32_t) override {}
  void SetInGameFlag(bool) override {}
  bool IsFadeChanging(uint32_t, int32_t, int32_t) override { return false; }
  bool IsGameFlagSet(uint32_t) override { return false; }
  void ClearTalkHold() override {}
  bool addon_check_passed() override { return true; }
  void EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) override {
    if (record_fades) fades.push_back({"EndFade", view, layer, slot, duration, 0.0f});
  }
  void BeginLoadingScreen() override {}
  void SetLoadingProgress(float, float) override {}
  bool EndLoadingScreen() override { return false; }
  void ShowSystemMessage(const char16_t*, uint32_t, uint32_t) override {}
  void HideSystemMessage() override {}
  bool GetSystemMessageResult(int32_t* result) override {
    *result = -1;
    return false;
  }
  void ShowCursor(uint32_t reasons) override {
    cursor |= reasons;
    log.push_back("ShowCursor(" + std::to_string(reasons) + ")");
  }
  void HideCursor(uint32_t reasons) override { cursor &= ~reasons; }
  void HideOverlay(uint32_t) override {}
  bool IsBackToTitleRequested() override { return false; }
  void SetMenuInputLock(bool) override {}
  bool IsSystemMessageShown() override { return true; }
  void SetUserDataSlotRequest(uint32_t slot) override { user_data_slot_request = slot; }

  // Script link.
  Database* database() override { return db; }
  float frame_time() override { return frame; }
  void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) override {
    fades.push_back({"StartFade", view, layer, slot, duration, colour[3]});
  }
  bool IsFading(uint32_t view, int32_t layer, int32_t slot) override { return active.count(Key(view, layer, slot)) != 0; }
  bool IsFadingToColour(uint32_t view, int32_t layer, int32_t slot) override {
    return to_colour.count(Key(view, layer, slot)) != 0;
  }
  bool IsFadingToClear(uint32_t view, int32_t layer, int32_t slot) override {
    return to_clear.count(Key(view, layer, slot)) != 0;
  }
  uint8_t ui_pause() override { return pause_byte; }
  void set_ui_pause(uint8_t value) override { pause_byte = value; }
  void set_scene_request(uint32_t word) override { log.push_back("scene_request(" + std::to_string(word) + ")"); }
  bool AreScreensReady() override { return screens_ready; }
  bool IsAnyScreenOpen() override { return screen_open; }
  void CreateLoadedScreens() override { log.push_back("CreateLoadedScreens"); }
  void SetUIEffectsPaused(bool paused) override { log.push_back(paused ? "EffectsPaused" : "EffectsResumed"); }
  void ResetScreenRequest() override { log.push_back("ResetScreenRequest"); }
  EffectService* effect_service() override { return effects; }
  void SelectLanguageFont(uint32_t font_id, uint32_t language, uint32_t, uint32_t) override {
    log.push_back("SelectLanguageFont(" + std::to_string(font_id) + "," + std::to_string(language) + ")");
  }
  bool IsLanguageFontBusy() override { return font_busy; }
  void ReleaseLanguageFont(uint32_t font_id) override {
    log.push_back("ReleaseLanguageFont(" + std::to_string(font_id) + ")");
  }
  void RefreshButtonIconTextures() override { ++icon_refreshes; }
  zk::MessageTables message_tables() override { return tables; }
  KeyIconSet key_icon_set() override { return key_icons; }
  void GetLoadingProgress(uint32_t* progress, uint32_t* weight) override {
    *progress = loading_progress, *weight = loading_weight;
  }
  bool base_data_ready() override { return data_ready; }
  GameSoundController* sound_controller() override { return sound; }

  // Movie slot 0 as the test sets it.
  bool OpenEventMovie(uint32_t slot, uint32_t folder, const char* name) override {
    log.push_back("OpenEventMovie(" + std::to_string(slot) + "," + std::to_string(folder) + "," + name + ")");
    return true;
  }
  void StartEventMovie(uint32_t slot) override { log.push_back("StartEventMovie(" + std::to_string(slot) + ")"); }
  void CloseEventMovie(uint32_t slot) override { log.push_back("CloseEventMovie(" + std::to_string(slot) + ")"); }
  bool IsEventMoviePlaying(uint32_t) override { return movie_playing; }
  bool IsEventMovieStopped(uint32_t) override { return movie_stopped; }
  float GetEventMovieTime(uint32_t) override { return movie_time; }

  static uint32_t Key(uint32_t view, int32_t layer, int32_t slot) {
    return view * 100 + static_cast<uint32_t>(layer) * 10 + static_cast<uint32_t>(slot);
  }

  GameWorld* world = nullptr;
  uint32_t hold = 0;
  uint32_t cursor = 0;
  float frame = 1.0f / 60.0f;
  uint8_t pause_byte = 0;
  bool screens_ready = true;
  bool screen_open = false;
  bool record_fades = true;
  bool font_busy = false;
  bool movie_playing = false;
  bool movie_stopped = true;
  float movie_time = -1.0f;
  int icon_refreshes = 0;
  EffectService* effects = nullptr;
  GameSoundController* sound = nullptr;
  uint32_t loading_progress = 0, loading_weight = 0;
  bool data_ready = false;
  Database* db = nullptr;
  uint32_t user_data_slot_request = kNoUserDataSlotRequest;
  zk::MessageTables tables;
  KeyIconSet key_icons;
  std::set<uint32_t> active, to_colour, to_clear;
  std::vector<Fade> fades;
  std::vector<std::string> log;
};

}  // namespace app::system::testing
