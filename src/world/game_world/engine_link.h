#pragma once
// The application engine as the game world sees it: the current world, the input-hold
// word, the add-on scan and parameter tables the world's set-up waits for, screen
// fades, the loading screen, system messages, the cursor and overlays, the table holds
// and the in-game flag. The application
// engine implements it and installs it once; without it the world runs alone (no
// current world is recorded, every gate is open and the requests go nowhere).
#include <cstdint>

#include "engine/assets/data_path.h"

namespace app::system {

class GameWorld;

class EngineLink {
 public:
  virtual ~EngineLink() = default;

  // The one running game world, null when none.
  virtual GameWorld* current_world() = 0;
  virtual void set_current_world(GameWorld* world) = 0;

  // The input-hold word; bit 0 is the game world's shutdown.
  virtual uint32_t input_hold() = 0;
  virtual void set_input_hold(uint32_t word) = 0;
  // Zeroes the pad's buttons, edges and axes, the mouse state and the keyboard tables.
  virtual void ClearInputDeviceStates() = 0;
  // Releases every queued discarded object at the next layer pass.
  virtual void RequestFullRelease() = 0;

  // Add-ons and the Database's parameter tables.
  virtual bool IsAddonScanBusy() = 0;
  virtual void RequestAddonScan(bool forced) = 0;
  // The Database's table-set request is raised and not yet applied by its update.
  virtual bool IsParamTableRequestPending() = 0;
  virtual bool AreParamTablesLoading(const uint32_t* list, uint32_t count) = 0;
  virtual void LoadParamTables(const uint32_t* list, uint32_t count) = 0;
  virtual void ReleaseParamTables(const uint32_t* list, uint32_t count) = 0;
  virtual bool IsGameFlagSet(uint32_t flag) = 0;
  // Clears the Database's talk-in-progress flag.
  virtual void ClearTalkHold() = 0;
  // Set after tick phase 0 once the add-on archive check passed.
  virtual bool addon_check_passed() = 0;

  // Holds on tables the world keeps loaded for the whole game (one hold per call).
  virtual void RetainParamTables(const uint32_t* list, uint32_t count) = 0;
  virtual void DropParamTables(const uint32_t* list, uint32_t count) = 0;
  // The Database's in-game flag, read by the menu scripts' conditions.
  virtual void SetInGameFlag(bool on) = 0;

  // Screen fades (view, layer 0-1, slot 0-1, seconds; colour RGBA).
  virtual void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) = 0;
  virtual void EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) = 0;
  // A fade towards a colour or a clearing is still under way.
  virtual bool IsFadeChanging(uint32_t view, int32_t layer, int32_t slot) = 0;
  // A fade of the slot covers the view or is on its way to a colour: it is neither idle
  // nor clearing. The default answers as for a slot without a fade.
  virtual bool IsFadeCovering(uint32_t /*view*/, int32_t /*layer*/, int32_t /*slot*/) { return false; }
  // Binds the text system's button icon textures again (after a key configuration change
  // or a menu). The default has no icons to bind.
  virtual void RefreshButtonIconTextures() {}
  // Pad vibration (pad 0 only; kinds 0 weak, 1 medium, 2 strong). The default (an engine
  // without pads) vibrates nothing.
  virtual void RequestVibration(uint32_t /*pad*/, float /*seconds*/, uint32_t /*kind*/) {}

  // Loading screen: BeginLoadingScreen opens it once per request; EndLoadingScreen is true
  // while it has not finished and false once it closed.
  virtual void BeginLoadingScreen() = 0;
  virtual void SetLoadingProgress(float percent, float seconds) = 0;
  virtual bool EndLoadingScreen() = 0;
  // System messages. GetSystemMessageResult is true while the message is open (writing
  // 0) and false once it is closed, writing its answer: the chosen index, or -1 when
  // nobody answered it.
  virtual void ShowSystemMessage(const char16_t* text, uint32_t kind, uint32_t parameter) = 0;
  virtual void HideSystemMessage() = 0;
  virtual bool GetSystemMessageResult(int32_t* result) = 0;
  // Cursor request word: visible while any reason bit is set.
  virtual void ShowCursor(uint32_t reasons) = 0;
  virtual void HideCursor(uint32_t reasons) = 0;
  virtual void HideOverlay(uint32_t index) = 0;
  virtual bool IsBackToTitleRequested() = 0;

  // The engine's menu input lock, held while a locking menu is open.
  virtual void SetMenuInputLock(bool on) = 0;
  // The system message shown by ShowSystemMessage is fully displayed (true too where no
  // message can ever be shown, so that no caller waits for it).
  virtual bool IsSystemMessageShown() = 0;

  // The menus' user-data slot request (kNoUserDataSlotRequest for none; retire and retry
  // leave theirs): the request word of the engine's menu user-interface manager. Set
  // leaves a request; Take answers it and sets the word back to none. Left empty here on
  // purpose until the engine overrides them: no request is kept.
  static constexpr uint32_t kNoUserDataSlotRequest = 0x80000000u;
  virtual void SetUserDataSlotRequest(uint32_t /*slot*/) {}
  virtual uint32_t TakeUserDataSlotRequest() { return kNoUserDataSlotRequest; }

  // The application's three message tables, for every text looked up by message id.
  // Left empty here on purpose until the engine overrides it: every look-up then gives
  // "Not Found".
  virtual zk::MessageTables message_tables() { return {}; }
  // The application's world-transition byte, which the action world clears when it ends;
  // while it is set a change of the tracked mission does not hold the mission banner.
  // Our own entries of the seam, left empty here on purpose: nothing in the engine sets
  // the byte yet, so it reads as clear.
  virtual bool world_transition() { return false; }
  virtual void ClearWorldTransition() {}
  // The cut scenes' reflection byte. The application engine forwards it to the
  // renderer's shadow-mask texture flag; a link that does not leaves the flag as it is.
  virtual void SetReflectionPassEnabled(bool /*on*/) {}

  // The application engine's forwards to the renderer's commands and the actor collision
  // dispatcher that the world uses (its time holds, time factor and screen effect, the
  // menus' pauses). The engine overrides them with its own forwards; a link that does not
  // (a test's stand-in) sends them straight to the renderer and the dispatcher.
  virtual void SetTimeHold(bool hold);
  virtual void SetSpecialScreenEffect(bool on);
  virtual void SetRenderTimeFactor(float factor);
  virtual void SuspendRendering();
  virtual void ResumeRendering();
  virtual void SuspendCollision();
  virtual void ResumeCollision();
};

void SetEngineLink(EngineLink* link);
EngineLink* GetEngineLink();

// The forwards above as the world calls them: through the installed engine link, or, while
// the world runs without one, straight to the renderer and the dispatcher.
void EngineSetTimeHold(bool hold);
void EngineSetSpecialScreenEffect(bool on);
void EngineSetRenderTimeFactor(float factor);
void EngineSetRenderingSuspended(bool suspended);
void EngineSetCollisionSuspended(bool suspended);

}  // namespace app::system
