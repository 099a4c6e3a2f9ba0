#pragma once
// The game's engine object: the engine's start-up steps with the game's own work (the
// settings, the language, two sets of start-up assets, the fonts and the asset kinds),
// its system start and stop, and the application engine as the game world sees it.
#include <cstdint>
#include <string>
#include <utility>

#include "app_shell/loading_progress.h"
#include "app_shell/screen_item_drawing.h"
#include "app_shell/screen_items.h"
#include "characters/loading_job.h"
#include "engine/assets/asset_base.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_proxy.h"
#include "runtime/async/critical_section.h"
#include "script/event/script_links.h"
#include "world/game_world/engine_link.h"

namespace qor::util {
class MessageManager;
}

namespace zk {
class EngineObject;
class Layer;
class TickProxy;
}  // namespace zk

namespace app::system {
class Database;
class EffectService;
class GameCameraManager;
class ScreenEffectServices;
class GameSceneManager;
class LayerForGameRoot;
class ScriptManager;
class UIManager;
}  // namespace app::system

namespace app::game {
class StageManager;
}
namespace app::game::action {
class ActionWorld;
class StoryManagers;
}
namespace app::system {
class GameSoundController;
class PreloadSet;
}

namespace app {

class EngineScheme;
class EngineScriptServices;

// One start-up asset: a folder id of the data-folder table and a file name.
struct StartupAsset {
  uint32_t folder;
  const char* file;
};
inline constexpr uint32_t kStartupAssetCount = 6;
// Shader archives (graphics, user, compute), renderer resources, sound project, first-set messages.
inline constexpr StartupAsset kFirstStartupAssets[kStartupAssetCount] = {
    {1, "gfxShaders.qarc"}, {1, "gfxUserShaders.qarc"}, {1, "gfxComputeShaders.qarc"},
    {0, "mirra_resource.qarc"}, {4, "project.zksndcnf"}, {10, "c94d118b.qmsg"}};
// Light set, system sound bank, system and shared messages, text styles, loading spinner.
inline constexpr StartupAsset kSecondStartupAssets[kStartupAssetCount] = {
    {22, "e8058b83.mrs"}, {4, "c03b3496.zksnd"}, {10, "e5ec7051.qmsg"},
    {9, "c59b3fd3.qmsg"}, {51, "text_style.qarc"}, {49, "25d5e576.qtex"}};
inline constexpr uint32_t kStartupAssetPriority = 2;
inline constexpr uint32_t kMainFontSide = 2048;

class Engine : public zk::EngineProxy, public system::ScriptEngineLink {
 public:
  static const zk::TypeTag kTypeTag;

  explicit Engine(EngineScheme* scheme);
  ~Engine() override;

  // The process's game engine object; null outside its lifetime.
  static Engine* Get();

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::EngineProxy::IsA(tag); }

  // Engine steps.
  void SelectLanguage() override;
  void InitMemory() override;
  void ShutdownMemory() override;
  void InitPlatform() override;
  void InitDisplay() override;
  void InitViews() override;
  // One new request per call; true while the set is not complete.
  bool PollStartupAssets() override;
  void ReleaseStartupAssets() override;
  bool PollMoreStartupAssets() override;
  void ReleaseMoreStartupAssets() override;
  void RegisterAssetKinds() override;
  void UnregisterAssetKinds() override;
  void StartSystems(uint32_t seed) override;
  void StopSystems() override;
  void OnAfterTickPhase(uint32_t phase) override;
  // View 0 sees the camera of the camera manager's view 1, or of its view 0 without one.
  void* GetViewCamera(uint32_t view) override;
  void OnViewsResized(float width, float height) override;
  // Minimising (reason 0) quiets the sound events and suspends the running world.
  void OnSuspend(uint32_t reason) override;
  void OnResume(uint32_t reason) override;

  // The root layer's services, in the order its steps build them.
  void CreateEffectService();
  void DestroyEffectService();
  void CreateStageManager(zk::Layer* layer);
  void DestroyStageManager();
  void CreateEntitySystems(zk::Layer* layer);
  void DestroyEntitySystems();
  void CreateUIManagers();
  void DestroyUIManagers();
  // The loading screen's and the system message's scripts on the kind 2 manager.
  void SetUpLoadingScreens();
  void TearDownLoadingScreens();
  void StepScreenRequest(ScreenRequest& request, const char* name);
  void StepSystemMessage();
  // The database ticker's frame-time hook: the game's frame time.
  static void OnGameFrameTime(void* engine, float time_step);
  // Whether the main archive (kind 0, number 1) has been found ready.
  bool main_archive_ready() const { return main_archive_ready_; }
  void set_ui_paused(bool paused) { ui_paused_ = paused ? 1 : 0; }

  // Pad vibration: only pad 0; kinds 0 weak, 1 medium, 2 strong. The player's hits
  // request it through the control's hit feedback and the world's hooks.
  void RequestVibration(uint32_t pad, float seconds, uint32_t kind) override;
  // The vibration step of the frame start: both motors of a connected pad 0 at the
  // strength while time is left and vibration is not switched off, cleared once after.
  void StepVibration(float seconds);
  bool vibrating() const { return vibrating_ != 0; }

  // Boot state: 0 at start, 4 once the first boot-up notice has been shown.
  uint32_t boot_state() const { return boot_state_; }
  void set_boot_state(uint32_t state) { boot_state_ = state; }
  bool user_changed() const { return user_changed_ != 0; }
  void set_user_changed(bool changed) { user_changed_ = changed ? 1 : 0; }
  bool user_present() const { return user_present_ != 0; }
  // The first boot-up notice has been shown: boot state 4, the database's "no user" bit
  // (31 of its state flags) set while no user is present, the user change taken.
  void CompleteBootNotice();
  // This frame's fixed decide inputs: pad buttons 0x2 or 0x40, the left mouse button,
  // keyboard-map entries 87 or 174.
  bool IsDecidePressed() const;
  // The user's bindings of the two skip actions (our own choice: menu key slots 0 and 1
  // of the key assignment), on the pad, the mouse and the keyboard; 0 never matches.
  bool IsSkipInputPressed() const;
  // The phase-0 steps of their own, public so tests can drive them one by one.
  void StepBroadcastCheck();
  // Our own design for carrying the player's volume options to the sound: each of the
  // four option volumes (0 to 10) that differs from the one last applied sets its
  // volume channel (0, 2, 4, 6) to a tenth of it at once. Only changes are applied, so a
  // broadcast's mute of channel 2 holds until the player changes that option.
  void StepVolumeOptions();
  void StepUserState();
  // The main archive's readiness (kind 0, number 1).
  void StepMainArchive();
  void StepInputKind();
  void StepScreenItems(float seconds);

  // The running game: made by the root layer or the title through StartActionWorld.
  game::action::ActionWorld* action_world() const { return action_world_; }
  void set_action_world(game::action::ActionWorld* world) { action_world_ = world; }
  // An object deleted at the start of the next phase 0 (a previous one is deleted now).
  void DeleteAtNextFrame(zk::EngineObject* object);

  // Movies: bit 0 of the movie flags while the title movie plays.
  bool PlayMovie(uint32_t slot, uint32_t view, uint32_t folder, const char* name, uint8_t flag);
  // True when the movie in `slot` could not be opened or decoded (it will never be prepared).
  bool IsMovieFailed(uint32_t slot);
  uint32_t movie_flags() const { return movie_flags_; }
  void clear_movie_flag() { movie_flags_ &= ~1u; }
  bool movie_playing() const { return movie_playing_ != 0; }
  bool broadcasting() const { return broadcasting_ != 0; }
  uint32_t input_kind_latched() const { return input_kind_latched_; }
  system::GameSoundController* sound_controller() const { return sound_controller_; }

  // Pad vibration is allowed again (true) or switched off and cleared (false).
  void SetVibrationAllowed(bool allowed);
  using zk::EngineProxy::PlayMovie;

  // Screen items: the loading spinner, the two notices and the prompt.
  LoadingSpinner& spinner() { return spinner_; }
  void RequestSpinner(bool on) { spinner_.set_requested(on); }
  // Requests notice i (0 or 1) and builds it at once.
  void RequestNotice(uint32_t i);
  // Withdraws notice i: its request bit and dismiss byte are cleared, so a shown notice
  // leaves and is then deleted. The frame start withdraws notice 1 once the main
  // archive is mounted.
  void HideNotice(uint32_t i);
  bool notice_requested(uint32_t i) const { return i < 2 && (notice_request_ & (1u << i)) != 0; }
  Notice& notice(uint32_t i) { return notices_[i & 1]; }
  void set_notice_suppressed(bool on) { notice_suppress_ = on ? 1 : 0; }
  bool notice_suppressed() const { return notice_suppress_ != 0; }
  // The prompt text item: its text is always empty in this program, so it is never
  // drawn.
  void RefreshPrompt();
  void RemovePrompt();
  bool prompt_present() const { return prompt_present_ != 0; }
  // The items in the engine's graphics-item list that draw the spinner, notices and prompt.
  ScreenItemSet& screen_item_set() { return screen_item_set_; }
  // A first-set message text, L"Not Found" when missing.
  const char16_t* FirstSetText(uint32_t id) const;
  // The size the engine makes its views from.
  void ScreenSize(float* width, float* height);

  // The data of start-up asset `index` of set 0 or 1 (null while absent or loading).
  const void* StartupAssetData(uint32_t set, uint32_t index, uint64_t* size);
  zk::AssetHandle startup_handle(uint32_t set, uint32_t index) const {
    return set == 0 ? first_[index] : second_[index];
  }

  // Forwards to the renderer's commands (each queues exactly one) and to the actor
  // collision dispatcher. The stage fog is queued by mirra::QueueStageFogParams itself.
  // The world reaches those it uses through EngineLink.
  void SetEnvironmentTime(float value);
  void SetTimeHold(bool hold) override;
  void SetReflectionPass(bool on);
  // The cut scenes' reflection switch.
  void SetReflectionPassEnabled(bool on) override { SetReflectionPass(on); }
  void SetOceanEnabled(bool on);
  void SetSpecialScreenEffect(bool on) override;
  void SetRenderTimeFactor(float factor) override;
  void SuspendRendering() override;
  void ResumeRendering() override;
  // Pause or resume the actor collision dispatcher when it exists.
  void SuspendCollision() override;
  void ResumeCollision() override;
  // Whether archive (kind 0, number) is registered and loaded, under the archive lock.
  bool IsMainArchiveReady(uint32_t number);
  // Whether archive (kind 0, `number`) can never become ready: 0 not failed, 1 its packed
  // archive could not be bound, 2 its table did not load.
  int MainArchiveFailure(uint32_t number);

  // Hold and release the engine layer's deferred releases (the last release flushes).
  void HoldDeferredReleases();
  void ReleaseDeferredReleases();

  const system::PreloadSet* text_icons() const { return text_icons_; }
  game::action::StoryManagers* story_managers() const { return story_; }
  zk::MessageTables message_tables() const { return {system_messages_, first_set_messages_, shared_messages_}; }
  system::GameSceneManager* game_scene_manager() const { return game_scene_manager_; }
  LoadingJobList& loading_jobs() { return loading_jobs_; }
  system::Database* database() const { return database_; }
  void set_database(system::Database* database) { database_ = database; }
  system::GameCameraManager* camera_manager() const { return camera_manager_; }
  void set_camera_manager(system::GameCameraManager* manager) { camera_manager_ = manager; }
  // The 2-D views' effect graphs the program's services draw; the effect service puts its
  // 2-D effects there (none: into the engine's scene graph).
  void set_screen_effects(system::ScreenEffectServices* screens) { screen_effects_ = screens; }
  system::EffectService* effect_service() const { return effect_service_; }
  game::StageManager* stage_manager() const { return stage_manager_; }
  system::UIManager* ui_manager(uint32_t kind) const { return kind < 3 ? ui_managers_[kind] : nullptr; }
  system::LayerForGameRoot* root_layer() const { return root_layer_; }
  float frame_time() const { return frame_time_; }
  // The loading screen's and the system message's requests (their screens' state
  // machines run in the per-frame step).
  float GetLoadingProgress() const { return loading_progress_.Displayed(); }
  LoadingProgress& loading_progress() { return loading_progress_; }
  ScreenRequest& loading_screen_request() { return loading_screen_; }
  ScreenRequest& system_message_request() { return system_message_; }
  const SystemMessageRecord& system_message_record() const { return system_message_record_; }
  SystemMessageRecord& system_message_record() { return system_message_record_; }
  uint32_t cursor_request() const { return cursor_request_; }

  // EngineLink.
  system::GameWorld* current_world() override { return current_world_; }
  // A world leaving clears the action world it was.
  void set_current_world(system::GameWorld* world) override;
  uint32_t input_hold() override { return input_hold_; }
  void set_input_hold(uint32_t word) override { input_hold_ = word; }
  void ClearInputDeviceStates() override;
  void RequestFullRelease() override;
  bool IsAddonScanBusy() override;
  void RequestAddonScan(bool forced) override;
  bool IsParamTableRequestPending() override;
  bool AreParamTablesLoading(const uint32_t* list, uint32_t count) override;
  void LoadParamTables(const uint32_t* list, uint32_t count) override;
  void ReleaseParamTables(const uint32_t* list, uint32_t count) override;
  bool IsGameFlagSet(uint32_t flag) override;
  void ClearTalkHold() override;
  bool addon_check_passed() override;
  void RetainParamTables(const uint32_t* list, uint32_t count) override;
  void DropParamTables(const uint32_t* list, uint32_t count) override;
  void SetInGameFlag(bool on) override { in_game_ = on; }
  bool in_game() const { return in_game_; }
  void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) override {
    zk::EngineProxy::StartFade(view, layer, slot, duration, colour);
  }
  void EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) override;
  bool IsFadeChanging(uint32_t view, int32_t layer, int32_t slot) override {
    return IsFadingToColour(view, layer, slot) || IsFadingToClear(view, layer, slot);
  }
  bool IsFadeCovering(uint32_t view, int32_t layer, int32_t slot) override {
    return IsFading(view, layer, slot) && !IsFadingToClear(view, layer, slot);
  }
  void BeginLoadingScreen() override;
  void SetLoadingProgress(float percent, float seconds) override;
  bool EndLoadingScreen() override;
  void ShowSystemMessage(const char16_t* text, uint32_t kind, uint32_t parameter) override;
  void HideSystemMessage() override;
  bool GetSystemMessageResult(int32_t* result) override;
  void ShowCursor(uint32_t reasons) override;
  void HideCursor(uint32_t reasons) override;
  void HideOverlay(uint32_t index) override;
  bool IsBackToTitleRequested() override;
  // Held while a locking menu of the action world is open: the field's screens under it
  // stand still and take no input.
  void SetMenuInputLock(bool on) override { menu_input_lock_ = on ? 1 : 0; }
  bool menu_input_lock() const { return menu_input_lock_ != 0; }
  // The system message's screen is shown for the latest request (state 4); also true
  // while its state machine is not set up, as no message can show then.
  bool IsSystemMessageShown() override;
  // The request word of the kind-1 user-interface manager.
  void SetUserDataSlotRequest(uint32_t slot) override;
  uint32_t TakeUserDataSlotRequest() override;

  // ScriptEngineLink: what the event scripts and the screens use of the engine. The
  // screens are the kind-1 manager's (engine_script_link.cpp).
  system::Database* database() override { return database_; }
  float frame_time() override { return frame_time_; }
  using zk::EngineProxy::IsFading;
  using zk::EngineProxy::IsFadingToClear;
  using zk::EngineProxy::IsFadingToColour;
  bool IsFading(uint32_t view, int32_t layer, int32_t slot) override {
    return zk::EngineProxy::IsFading(view, layer, slot);
  }
  bool IsFadingToColour(uint32_t view, int32_t layer, int32_t slot) override {
    return zk::EngineProxy::IsFadingToColour(view, layer, slot);
  }
  bool IsFadingToClear(uint32_t view, int32_t layer, int32_t slot) override {
    return zk::EngineProxy::IsFadingToClear(view, layer, slot);
  }
  uint8_t ui_pause() override { return ui_paused_; }
  void set_ui_pause(uint8_t value) override { ui_paused_ = value; }
  // Kept for the root layer; nothing reads it until the scene after a world is chosen
  // by it.
  void set_scene_request(uint32_t word) override { scene_request_ = word; }
  uint32_t scene_request() const { return scene_request_; }
  bool AreScreensReady() override;
  bool IsAnyScreenOpen() override;
  void CreateLoadedScreens() override;
  void SetUIEffectsPaused(bool paused) override;
  void ResetScreenRequest() override;
  system::EffectService* effect_service() override { return effect_service_; }
  void SelectLanguageFont(uint32_t font_id, uint32_t language, uint32_t width, uint32_t height) override;
  bool IsLanguageFontBusy() override;
  void ReleaseLanguageFont(uint32_t font_id) override;
  void RefreshButtonIconTextures() override;
  zk::MessageTables message_tables() override { return std::as_const(*this).message_tables(); }
  system::KeyIconSet key_icon_set() override;
  void GetLoadingProgress(uint32_t* progress, uint32_t* weight) override {
    *progress = loading_progress_.progress(), *weight = loading_progress_.target();
  }
  bool base_data_ready() override { return main_archive_ready_; }
  system::GameSoundController* sound_controller() override { return sound_controller_; }
  // Event-script movies: opened with the movie volume and the movie word's bit 0, which
  // the closing clears; the staff roll opens on the menus' manager.
  bool OpenEventMovie(uint32_t slot, uint32_t folder, const char* name) override {
    return PlayMovie(slot, 0, folder, name, 0);
  }
  void CloseEventMovie(uint32_t slot) override {
    CloseMovie(slot);
    clear_movie_flag();
  }
  system::UIManager* screen_manager(uint32_t kind) override { return ui_manager(kind); }

 private:
  // Requests the first unrequested entry of a set; true while any is unrequested or loading.
  bool PollSet(const StartupAsset* set, zk::AssetHandle* handles);
  void RunFrameStart(float seconds);
  void RunFrameStartJob(uint32_t job, float seconds);
  void BuildNotice(uint32_t i);
  void MeasureNoticeText(const std::u16string& text, float* width, float* height);
  void StepSpinner(float seconds);
  void ReleaseSet(zk::AssetHandle* handles);
  void RegisterTextStyles();

  EngineScheme* game_scheme_;
  qor::util::MessageManager* first_set_messages_ = nullptr;  // "c94d118b.qmsg"
  qor::util::MessageManager* system_messages_ = nullptr;     // "e5ec7051.qmsg"
  qor::util::MessageManager* shared_messages_ = nullptr;     // "c59b3fd3.qmsg"
  system::GameWorld* current_world_ = nullptr;
  uint32_t input_hold_ = 0;
  uint32_t cursor_request_ = 1;
  LoadingJobList loading_jobs_;
  system::GameSceneManager* game_scene_manager_ = nullptr;
  system::Database* database_ = nullptr;
  system::GameCameraManager* camera_manager_ = nullptr;
  system::ScreenEffectServices* screen_effects_ = nullptr;
  system::EffectService* effect_service_ = nullptr;
  game::StageManager* stage_manager_ = nullptr;
  bool in_game_ = false;
  system::UIManager* ui_managers_[3] = {};
  system::LayerForGameRoot* root_layer_ = nullptr;
  zk::TickProxy* loading_job_ticker_ = nullptr;
  bool sound_configuration_referenced_ = false;
  float frame_time_ = 0.0f;
  LoadingProgress loading_progress_;
  ScreenRequest loading_screen_;
  ScreenRequest system_message_;
  SystemMessageRecord system_message_record_;
  qor::async::CriticalSection system_message_lock_;
  bool loading_screen_open_ = false;
  bool main_archive_ready_ = false;
  uint8_t ui_paused_ = 0;
  uint8_t menu_input_lock_ = 0;
  uint32_t scene_request_ = 0;
  float vibration_seconds_ = 0.0f;
  uint32_t vibration_kind_ = 0;
  uint8_t vibrating_ = 0;
  uint32_t boot_state_ = 0;
  uint8_t user_changed_ = 0;
  uint8_t user_present_ = 0;
  uint8_t first_frame_done_ = 0;
  uint8_t input_kind_latched_ = 0;
  uint32_t movie_flags_ = 0;
  uint8_t movie_playing_ = 1;
  uint8_t broadcasting_ = 0;
  // The option volumes last applied to the sound channels; 0xFFFFFFFF: none yet.
  uint32_t applied_volumes_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  game::action::ActionWorld* action_world_ = nullptr;
  zk::EngineObject* delete_next_frame_ = nullptr;
  system::GameSoundController* sound_controller_ = nullptr;
  LoadingSpinner spinner_;
  Notice notices_[2];
  ScreenItemSet screen_item_set_;
  uint32_t notice_request_ = 0;
  uint8_t notice_suppress_ = 0;
  uint8_t prompt_present_ = 0;
  uint8_t vibration_allowed_ = 1;
  float spinner_texture_size_[2] = {0.0f, 0.0f};
  zk::AssetHandle first_[kStartupAssetCount] = {};
  zk::AssetHandle second_[kStartupAssetCount] = {};
  bool text_styles_referenced_ = false;
  // The text-icon holder: the icon textures text can show, made by the second start-up
  // poll and deleted by the system stop.
  system::PreloadSet* text_icons_ = nullptr;
  // The story's managers behind the action world's story services, made with the script
  // manager.
  game::action::StoryManagers* story_ = nullptr;
  EngineScriptServices* script_services_ = nullptr;
};

// The running engine's three message tables (all null without an engine).
zk::MessageTables CurrentMessageTables();

// The process's script manager, made once by the system start; null outside it.
system::ScriptManager* GetScriptManager();

}  // namespace app
