#pragma once
// The user-interface managers and their screens. Every menu, HUD element and system
// overlay is a screen (UIPlayer): a compiled screen script driving a tree of ext::ui
// controls. A manager owns a stack of screens (the top is the last), loads their modules,
// textures, message tables and language font, turns the scripts' exit, change and popup
// requests into transitions once per update, hands its pad to the top screens and draws
// them all in one render view through its function node. The program makes three: kind 0
// (HUD, view 1), kind 1 (menus, view 2) and kind 2 (loading screen and system messages,
// view 3). Game thread, except the node's Draw (rendering thread) and the preload queue.
#include <angelscript.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/assets/asset_base.h"
#include "engine/items/graphics_item.h"
#include "runtime/async/critical_section.h"
#include "runtime/message/message_manager.h"
#include "script/script_manager.h"
#include "ui/controls/remapped_pad_device.h"
#include "ui/controls/ui_input_words.h"
#include "ui/drawn/control_renderer.h"

namespace qor::gfx {
class Texture;
}
namespace qor::gfxt {
class Font;
}
namespace ext::ui {
class BaseControl;
}

namespace app::system {

class Database;
class UIManager;
class ScriptUINodeRoot;
class ScriptUIPopupOption;

inline constexpr uint32_t kScreenNameCapacity = 32;  // 31 characters and the NUL
inline constexpr uint32_t kPreloadNameMax = 23;      // "preload_" + name fits 32
inline constexpr uint32_t kUIScriptFolder = 48;      // "ui/script", "%s.asb"
inline constexpr uint32_t kUITextureFolder = 49;     // "textures/ui", "%08x.qtex"
inline constexpr uint32_t kUIMessageFolder = 52;     // "ui/message", "%s.qmsg"
inline constexpr uint32_t kUIFontId = 0x4106D938u;
inline constexpr uint32_t kLanguageFontId = 0xDF21A09Eu;
inline constexpr uint32_t kNoUserDataSlot = 0x80000000u;
// The user-interface effect group: bits 16 and 33 of an effect's group mask.
inline constexpr uint64_t kUIEffectGroupMask = (uint64_t{1} << 16) | (uint64_t{1} << 33);

// Whether a script-given name may become a file name: 1 to `max_length` characters, none
// of '/', '\\' or ':' and no "..". Names from scripts are refused otherwise, so no screen,
// record or request is made for them.
bool IsSafeScreenName(const char* name, uint32_t max_length = kScreenNameCapacity - 1);

// The root layout of a screen for a render size: scale (both axes), size and position.
struct ScreenLayout {
  float scale = 1;
  float width = 1920, height = 1080;
  float x = 0, y = 0;
};
ScreenLayout ComputeScreenLayout(uint32_t width, uint32_t height);

// A screen's texture, requested by id.
struct UITextureRecord {
  qor::gfx::Texture* texture = nullptr;
  uint32_t id = 0;
  uint8_t pending = 1;
  uint8_t release_marked = 0;
  zk::AssetHandle handle = 0;
  bool data_referenced = false;  // the texture's image was taken with a reference
};

// A script loaded ahead of its screen; its "on_preload" names the textures to keep cached.
struct UIPreloadRecord {
  char name[kScreenNameCapacity] = {};
  char module_name[kScreenNameCapacity] = {};
  zk::AssetHandle script_handle = 0;
  std::vector<zk::AssetHandle> textures;
  uint32_t state = 0;  // 0 script file loading, 1 module loading, 2 textures loading, 3 ready
};

class UIPlayer {
 public:
  enum Mode : uint32_t { kMenu = 0, kHud = 1, kOwnPad = 2 };
  enum State : uint32_t { kOpen = 0, kRequested = 1, kClosing = 2, kClosed = 3 };

  // Stores the fields and requests the module "<name>.asb" of folder 48 (module = name).
  UIPlayer(UIManager* manager, const char* name, uint32_t mode, uint32_t priority, UIPlayer* parent,
           bool chain_root);
  ~UIPlayer();
  UIPlayer(const UIPlayer&) = delete;
  UIPlayer& operator=(const UIPlayer&) = delete;

  void Update(float frame_time, bool paused);
  // Builds the control tree and runs `entry` ("on_create" when null).
  void Create(const char* entry);
  // Runs "on_destroy" and frees the tree, module, textures, table and font; repeatable.
  void Destroy();
  void Relayout(uint32_t width, uint32_t height);
  // Every text control re-filters its text; then "update_button_display".
  void RefreshButtonDisplay();

  // Requests made by the screen's script functions.
  void RequestExit();
  // False (nothing changes) for an unsafe name.
  bool RequestChange(const char* name);
  bool RequestPopup(const char* name, bool suspend);
  void SetInput(bool enabled);
  void SuspendInputChain(bool suspend);
  void RestoreInputChain();

  // Textures.
  void LoadTexture(uint32_t id);
  qor::gfx::Texture* FindTexture(uint32_t id) const;
  bool IsTextureLoaded(uint32_t id) const;
  bool IsTextureLoaded(const char* name) const;
  void ReleaseTexture(uint32_t id);
  void ReleaseTexture(const char* name);
  // True when no record is still loading.
  bool CreatePendingTextures();
  void ReleaseMarkedTextures();
  // Message table. LoadMessageTable refuses an unsafe name (no request).
  bool LoadMessageTable(const char* name, uint32_t language);
  void ReleaseMessageTable();
  bool IsMessageTableLoading() const;
  // "Not Found" for an unknown id and while the table has not loaded.
  const char16_t* FindMessage(uint32_t id, uint32_t index);
  uint32_t GetMultiMessageCount(uint32_t id);
  void ActivateLanguageFont(uint32_t language);

  // Runs a screen entry without arguments (skipped when the script lacks it).
  void RunEntry(const char* entry);
  void RunEntry(const char* entry, const char* text);
  // Runs a creation entry with the root's script node when it takes one.
  void RunCreateEntry(const char* entry);
  void RunEntry(const char* entry, bool a, bool b, bool c);
  void OnButtonEvent(ext::ui::BaseControl* button, uint32_t event, uint32_t input);

  UIManager* manager() const { return manager_; }
  UIPlayer* parent() const { return parent_; }
  uint32_t mode() const { return mode_; }
  const char* name() const { return name_; }
  uint32_t priority() const { return priority_; }
  uint32_t state() const { return state_; }
  ext::ui::BaseControl* root() const { return root_; }
  ScriptModuleRef* module_ref() const { return module_; }
  bool loaded() const { return loaded_ != 0; }
  bool created() const { return created_ != 0; }
  bool input_enabled() const { return input_enabled_ != 0; }
  bool opening() const { return opening_ != 0; }
  bool close_requested() const { return close_requested_ != 0; }
  bool remove_marked() const { return remove_marked_ != 0; }
  bool shown() const { return shown_ != 0; }
  uint32_t load_step() const { return load_step_; }
  const char* resume_name() const { return resume_name_; }
  const std::vector<UITextureRecord>& textures() const { return textures_; }
  RemappedPadDevice* pad_device() const { return pad_device_; }
  // The pad words its controls read: the screen's own in mode 2, else the manager's.
  const ext::ui::UIInputWords* input_words() const;
  // The script node of the root control (null before creation and after destruction).
  ScriptUINodeRoot* root_node() const { return root_node_; }
  void set_default_focus(bool on) { default_focus_ = on ? 1 : 0; }
  bool default_focus() const { return default_focus_ != 0; }
  // The screen's popup option: made by the first call, later calls return it unchanged.
  ScriptUIPopupOption* CreatePopupOption(uint32_t int_count, uint32_t float_count, uint32_t text_count);
  // Null before creation and after release.
  ScriptUIPopupOption* popup_option() const { return popup_option_; }
  // Empties the option and hands it to the manager, which frees it when it goes: popups
  // may still hold it.
  void DestroyPopupOption();
  // The opener's option while the opener is still open in the same manager.
  ScriptUIPopupOption* GetParentPopupOption() const;
  void set_update_function(const char* name);

 private:
  friend class UIManager;
  bool RunLoadStep();
  void AdvanceLoadStep();
  void UpdateCreated(float frame_time);
  void DestroyTextures();
  void ReleaseTextureRecord(UITextureRecord& record);
  bool ParentInStack(const UIPlayer* parent) const;
  UITextureRecord* FirstTexture(uint32_t id);
  const UITextureRecord* FirstTexture(uint32_t id) const;

  UIManager* manager_;
  UIPlayer* parent_;
  uint32_t mode_;
  char name_[kScreenNameCapacity] = {};
  ScriptModuleRef* module_ = nullptr;
  ext::ui::BaseControl* root_ = nullptr;
  ScriptUINodeRoot* root_node_ = nullptr;
  uint32_t priority_;
  uint32_t state_ = kOpen;
  char popup_request_[kScreenNameCapacity] = {};
  char change_request_[kScreenNameCapacity] = {};
  char resume_name_[kScreenNameCapacity] = {};
  uint8_t resume_delay_ = 0;
  ScriptFunctionHolder update_function_;
  std::vector<UITextureRecord> textures_;
  uint8_t textures_to_release_ = 0;
  uint8_t chain_root_;
  uint8_t loaded_ = 0, created_ = 0;
  uint8_t input_enabled_ = 1, opening_ = 0, input_after_opening_ = 0, late_textures_pending_ = 0;
  uint8_t saved_input_ = 1, popup_suspends_chain_ = 0;
  uint8_t default_focus_ = 1;
  uint32_t load_step_ = 0;
  uint8_t close_requested_ = 0, remove_marked_ = 0, shown_ = 1;
  qor::util::MessageManager* messages_ = nullptr;
  zk::AssetHandle message_handle_ = 0;
  bool message_requested_ = false;
  bool message_data_referenced_ = false;
  uint32_t message_language_ = 0;
  uint8_t language_font_active_ = 0;
  RemappedPadDevice* pad_device_ = nullptr;
  ext::ui::UIInputWords* own_words_ = nullptr;
  ScriptUIPopupOption* popup_option_ = nullptr;
};

class UIManager {
 public:
  // Flag bits, under the manager lock.
  static constexpr uint32_t kRequestsPending = 1u << 0;
  static constexpr uint32_t kCreateNew = 1u << 1;
  static constexpr uint32_t kHandOverClosed = 1u << 2;
  static constexpr uint32_t kScreenChanged = 1u << 3;
  static constexpr uint32_t kRemoveMarked = 1u << 4;

  // Ties the manager into the engine's scene list in view kind + 1: its Prepare runs the
  // manager's prepare step, its Draw replays the control renderer.
  class UIFunctionNode final : public zk::GraphicsItem {
   public:
    // Joins the engine's scene list when the engine has one; a manager made before the
    // engine's views step has none, and the shell attaches it later.
    UIFunctionNode(UIManager* manager, uint32_t view);
    ~UIFunctionNode() override;
    // Leaves the list it is in (if any) and joins `list` (none when null).
    void AttachToSceneList(zk::GraphicsItemList* list);
    zk::GraphicsItemList* scene_list() const { return list_; }
    void Prepare(qor::gfx::CommandContext** context) override;
    void Draw(qor::gfx::CommandContext** context) override;

   private:
    UIManager* manager_;
    zk::GraphicsItemList* list_ = nullptr;
  };

  using RenderSizeSource = void (*)(uint32_t* width, uint32_t* height);

  // `scripts` loads the screens' modules and outlives the manager; `capacity` is the
  // renderer's number of text objects (200 HUD, 400 menus, 100 system screens).
  UIManager(ScriptManager* scripts, uint32_t kind, uint32_t capacity);
  ~UIManager();
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  // Appends a new screen (the top). Null, with nothing opened, for an unsafe name.
  UIPlayer* OpenScreen(const char* name, uint32_t mode, uint32_t priority, UIPlayer* parent, bool chain_root,
                       bool input_lock);
  void Update(float frame_time, bool paused);
  // The function node's prepare step: marked textures, the renderer's collection and
  // upload, then the removal of marked screens.
  void PrepareDraw(qor::gfx::CommandContext** context);

  UIPlayer* GetTopScreen() const { return screens_.empty() ? nullptr : screens_.back(); }
  bool IsTopScreen(const char* name, bool require_open) const;
  bool AreScreensReady() const;
  bool AreScreenMotionsFinished(bool ignore_hud) const;
  // Creates every loaded screen not created yet with `entry` ("on_create" when null).
  void CreateLoadedScreens(const char* entry);
  void CloseAllScreens();
  void CloseScreensOfMode(uint32_t mode);
  void SendPauseEvent(const char* name, bool a, bool b, bool c);
  void RefreshButtonDisplay(const char* name);
  void SetScreensShown(bool shown);
  void ApplyKeyConfiguration();
  void SetUIEffectsPaused(bool paused);

  // The names other callers use for the same operations. ResetFunctionNodes has nothing
  // to reset: the function node lives as long as the manager.
  void CloseScreensWithId(uint32_t id) { CloseScreensOfMode(id); }
  void BroadcastEvent(const char* entry) { CreateLoadedScreens(entry); }
  void ResetFunctionNodes() {}
  void SendPauseToScreen(const char* name, bool a, bool b, bool c) { SendPauseEvent(name, a, b, c); }
  void SetScreensActive(bool shown) { SetScreensShown(shown); }

  // Script preloads. PreloadScript refuses an unsafe name or one above 23 characters.
  bool PreloadScript(const char* name);
  bool IsPreloadIdle() const { return preload_pending_.load(std::memory_order_acquire) == 0; }
  void ReleasePreloads();
  // From the running "on_preload": adds the texture to the records of that module.
  void PreloadTexture(uint32_t id);
  void PreloadTexture(const char* name);

  // Sets the flag bits under the manager lock.
  void SetFlags(uint32_t bits);
  uint32_t flags();

  uint32_t kind() const { return kind_; }
  ScriptManager* scripts() const { return scripts_; }
  uint32_t view() const { return kind_ + 1; }
  ext::ui::ControlRenderer* renderer() { return &renderer_; }
  RemappedPadDevice* pad_device() { return &pad_device_; }
  const ext::ui::UIInputWords* input_words() const { return &input_words_; }
  const std::vector<UIPlayer*>& screens() const { return screens_; }
  const std::vector<UIPreloadRecord*>& preloads() const { return preloads_; }
  bool input_lock() const { return input_lock_ != 0; }
  UIFunctionNode* function_node() { return &node_; }
  qor::gfxt::Font* font() const { return font_; }
  bool IsInStack(const UIPlayer* screen) const;
  // Keeps an emptied popup option until the manager goes.
  void RetirePopupOption(ScriptUIPopupOption* option) { retired_options_.push_back(option); }

  uint8_t worldShutdownRequest = 0;
  uint8_t photoModeRequest = 0;
  char16_t systemMessageText[512] = {};
  uint8_t systemMessageFlag = 0;
  uint32_t systemMessageValue = 0;
  int32_t systemMessageResult = -1;
  uint32_t requestedUserDataSlot = kNoUserDataSlot;

  // Where the render size comes from (the engine scheme by default).
  // The game installs none: the default source, the engine scheme's size, is the game's;
  // only tests set another.
  static void SetRenderSizeSource(RenderSizeSource source);
  static void CurrentRenderSize(uint32_t* width, uint32_t* height);
  // The database whose key configuration and input-device word the managers follow: the
  // script engine link's, unless one is set here.
  static void SetDatabase(Database* database);
  static Database* CurrentDatabase();

 private:
  friend class UIPlayer;
  void RunRequests();
  void HandOverClosed();
  void RunPreloadStep();
  void DestroyScreen(UIPlayer* screen);
  void LatchInputWords();
  bool InputDeviceWordZero() const;

  uint32_t kind_;
  ScriptManager* scripts_;
  UIFunctionNode node_;
  ext::ui::ControlRenderer renderer_;
  RemappedPadDevice pad_device_;
  ext::ui::UIInputWords input_words_;
  std::vector<UIPlayer*> screens_;
  uint32_t flags_ = 0;
  qor::async::CriticalSection lock_{4000};
  qor::gfxt::Font* font_ = nullptr;
  std::vector<UIPreloadRecord*> preloads_;
  mutable qor::async::CriticalSection preload_lock_{4000};
  std::atomic<uint8_t> preload_pending_{0};
  uint8_t input_lock_ = 0;
  uint8_t input_device_word_zero_ = 1;
  uint32_t screen_width_ = 0, screen_height_ = 0;
  std::thread::id game_thread_ = std::this_thread::get_id();
  std::vector<ScriptUIPopupOption*> retired_options_;
};

// Key configuration of a pad device from the database's tables: the menu pairs for a
// manager's pad, the photo pairs for a mode-2 screen's own pad.
void ApplyMenuKeys(RemappedPadDevice* pad, const Database* database);
void ApplyPhotoKeys(RemappedPadDevice* pad, const Database* database);

// The screen that runs the calling script (the running context's module's user data).
UIPlayer* GetActiveScreen();
// The key under which a module's user data is the manager running its "on_preload".
inline constexpr AngelScript::asPWORD kPreloadUserData = 0x50524C44;
// The manager whose preload step runs the calling script, or null.
UIManager* GetPreloadingManager();

}  // namespace app::system
