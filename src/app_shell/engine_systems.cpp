// The game's system start (after the second start-up set has loaded) and stop (after the
// rendering thread has stopped, with the device still up).
#include <cstdio>

#include "app_shell/engine.h"
#include "app_shell/engine_script_services.h"
#include "app_shell/font_assets.h"
#include "app_shell/layer_for_game_root.h"
#include "world/action/action_world.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character_links.h"
#include "characters/state_behavior_registry.h"
#include "control/camera/game_camera_manager.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "game_data/database.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "platform/achievement.h"
#include "platform/achievement_names.h"
#include "renderer/environment/light_set.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/language.h"
#include "runtime/message/message_manager.h"
#include "script/script_interfaces.h"
#include "script/script_manager.h"
#include "ui/text/text_renderer.h"
#include "ui/text/text_style.h"
#include "story/story_managers.h"
#include "story/story_script_interfaces.h"
#include "world/action/preload_set.h"
#include "world/game_world/game_event_holder.h"
#include "world/action/game_data_manager.h"
#include "world/game_world/game_scene_manager.h"

namespace app {

namespace {

constexpr uint32_t kTextCharRecords = 1024;
constexpr uint32_t kTextCharHeapBytes = 32768;
constexpr uint32_t kTextIconRecords = 64;
constexpr uint32_t kTextStyleOwner = 0;
constexpr uint32_t kMainArchiveKind = 0;
constexpr uint32_t kMainArchiveNumber = 1;
// Second-set entries.
constexpr uint32_t kLightSet = 0;
constexpr uint32_t kSystemMessages = 2;
constexpr uint32_t kSharedMessages = 3;
constexpr uint32_t kTextStyles = 4;

system::ScriptManager* g_script_manager = nullptr;

qor::util::MessageManager* MakeMessageTable(const void* data, uint64_t size) {
  auto* table = qor::memory::New<qor::util::MessageManager>(zk::AllocatorAt(0), qor::util::GetLanguage(),
                                                            zk::AllocatorAt(0));
  if (table != nullptr && data != nullptr) table->AddTable(data, size);
  return table;
}

void DeleteMessageTable(qor::util::MessageManager*& table) {
  if (table != nullptr) qor::memory::Delete(zk::AllocatorAt(0), table);
  table = nullptr;
}

}  // namespace

system::ScriptManager* GetScriptManager() { return g_script_manager; }

void Engine::RegisterTextStyles() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || second_[kTextStyles] == 0) return;
  uint64_t size = 0;
  void* data = assets->GetData(&zk::AssetOfUnknown::kTypeTag, second_[kTextStyles], true, &size);
  if (data == nullptr) return;
  text_styles_referenced_ = true;
  qor::util::ArchiveReader archive;
  if (!archive.Attach(data, size)) return;
  // One record per style of every entry's table, so that each table fits whole.
  uint64_t records = 0;
  for (uint32_t i = 0; i < archive.GetEntryCount(); ++i) {
    uint32_t entry_size = 0;
    const void* table = archive.GetEntryData(i, &entry_size);
    const int64_t count = table != nullptr ? qor::gfxt::TextStyleTableCount(table, entry_size) : -1;
    if (count > 0) records += static_cast<uint64_t>(count);
  }
  qor::gfxt::TextStyleStore& styles = qor::gfxt::TextRenderer::Get()->styles();
  styles.Init(static_cast<uint32_t>(records < 0xFFFF ? records : 0xFFFF));
  for (uint32_t i = 0; i < archive.GetEntryCount(); ++i) {
    uint32_t entry_size = 0;
    if (const void* table = archive.GetEntryData(i, &entry_size)) styles.Register(table, entry_size, kTextStyleOwner);
  }
}

void Engine::StartSystems(uint32_t seed) {
  (void)seed;
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  // 1. The text renderer, its icon records and its two batches.
  if (qor::gfxt::TextRenderer* text = qor::gfxt::TextRenderer::Create(kTextCharRecords, kTextCharHeapBytes,
                                                                      zk::AllocatorAt(0))) {
    text->InitIcons(kTextIconRecords);
    text->InitBatches(512, 6144, 256, 1024);
  }
  // 2. The text styles.
  RegisterTextStyles();
  // 3. The system and shared message tables.
  uint64_t size = 0;
  const void* data = StartupAssetData(1, kSystemMessages, &size);
  system_messages_ = MakeMessageTable(data, size);
  data = StartupAssetData(1, kSharedMessages, &size);
  shared_messages_ = MakeMessageTable(data, size);
  // 4. The text icons: the holder's loaded textures are made and bound as text icons.
  if (text_icons_ != nullptr) {
    text_icons_->CreateTextures();
    if (qor::gfxt::TextRenderer* text = qor::gfxt::TextRenderer::Get()) text_icons_->BindTextIcons(text->icons());
  }
  // 5. The achievement service.
  qor::system::CreateAchievementService(&GetAchievementApiName, zk::AllocatorAt(0));
  // 6. The light set goes to the renderer; its bytes are not kept.
  data = StartupAssetData(1, kLightSet, &size);
  if (data != nullptr) mirra::ApplyLightSet(data, size);
  if (assets != nullptr && second_[kLightSet] != 0) assets->Release(&zk::AssetOfUnknown::kTypeTag, second_[kLightSet]);
  second_[kLightSet] = 0;
  // 7. The game event manager's holder (made once) and, beside it, the game data manager
  // the field screens read.
  system::CreateGameEventHolder();
  system::GameDataManager::CreateInstance();
  // 8. The game scene manager.
  game_scene_manager_ = qor::memory::New<system::GameSceneManager>(zk::AllocatorAt(0));
  // 9. The script manager (made once) with the program's script interface, the story's
  // functions and its managers with it.
  if (g_script_manager == nullptr) {
    game::action::InstallStoryScriptInterfaces();
    g_script_manager = qor::memory::New<system::ScriptManager>(zk::AllocatorAt(0), zk::AllocatorAt(0));
    if (g_script_manager != nullptr && g_script_manager->engine() != nullptr &&
        system::RegisterScriptInterfaces(g_script_manager->engine()) < 0) {
      std::fprintf(stderr, "veldrake: the script interface could not be registered\n");
    }
  }
  if (story_ == nullptr && g_script_manager != nullptr) {
    story_ = new game::action::StoryManagers(g_script_manager);
    story_->Install();
  }
  if (script_services_ == nullptr) {
    script_services_ = new EngineScriptServices(this);
    game::action::SetScriptServices(script_services_);
  }
  // The state behaviour types, before any character loads (its component is chosen by type).
  actor::RegisterStateBehaviorTypes();
  // 10. The main archive's mount.
  if (assets != nullptr) {
    assets->archive_lock().LockWrite();
    assets->AddArchive(kMainArchiveKind, kMainArchiveNumber);
    assets->archive_lock().UnlockWrite();
  }
  // 11. The root layer "Application" under the game layer: attached, activated, created.
  if (root_layer_ == nullptr) {
    root_layer_ = new system::LayerForGameRoot();
    auto* layer = new zk::Layer(root_layer_);
    if (zk::Layer* game = zk::GetGameLayer()) layer->AddChild(game);
    if (zk::EngineLayer::Get() != nullptr) zk::ActivateLayer(layer);
    root_layer_->OnCreate();
  }
}

void Engine::StopSystems() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  // 1. The action world's layer subtree; its deletion waits for the hold to end (step 14).
  if (action_world_ != nullptr) {
    if (zk::Layer* world = action_world_->layer()) world->Destroy();
    action_world_ = nullptr;
    HoldDeferredReleases();
  }
  // 2. The object kept for deletion at the next phase 0.
  delete delete_next_frame_;
  delete_next_frame_ = nullptr;
  // 3.-6. The "Application" layer's children, then its own destroy step (the stage
  // manager, the entity systems, the database ticker); the loading screen, system
  // message, spinner, prompt and notices; the user-interface managers and the pause byte
  // their update takes, so managers made by a later start begin unpaused.
  zk::Layer* root = root_layer_ != nullptr ? root_layer_->layer() : nullptr;
  if (root != nullptr) {
    root->DestroyChildren();
    root->Destroy();
  }
  TearDownLoadingScreens();
  DestroyUIManagers();
  ui_paused_ = 0;
  // 7. Every script module.
  if (g_script_manager != nullptr) g_script_manager->UnloadAllModules();
  // 8. Every movie slot is closed.
  for (uint32_t slot = 0; slot < movie_slot_count(); ++slot) CloseMovie(slot);
  // The post-process animation slots too: their volumes and motions go by render commands.
  for (uint32_t slot = 0; slot < post_process_motion_count(); ++slot) DestroyPostProcessMotion(slot);
  // 9.-11. The effect service (with the reference on "project.zksndcnf"), the camera
  // manager, the database; the "Application" proxy went to the release queue with its
  // layer's destruction and is deleted when the hold ends below.
  DestroyEffectService();
  system::SetScenePauseCameraManager(nullptr);
  if (camera_manager_ != nullptr) qor::memory::Delete(zk::AllocatorAt(0), camera_manager_);
  camera_manager_ = nullptr;
  actor::SetCharacterDatabase(nullptr);
  if (database_ != nullptr) qor::memory::Delete(zk::AllocatorAt(0), database_);
  database_ = nullptr;
  if (root == nullptr && root_layer_ != nullptr) delete root_layer_;
  root_layer_ = nullptr;
  actor::ClearStateBehaviorRegistry();
  // 12. The story's managers, the script manager and the game scene manager.
  if (game::action::GetScriptServices() == script_services_) game::action::SetScriptServices(nullptr);
  delete script_services_;
  script_services_ = nullptr;
  delete story_;
  story_ = nullptr;
  if (g_script_manager != nullptr) qor::memory::Delete(zk::AllocatorAt(0), g_script_manager);
  g_script_manager = nullptr;
  if (game_scene_manager_ != nullptr) qor::memory::Delete(zk::AllocatorAt(0), game_scene_manager_);
  game_scene_manager_ = nullptr;
  // 13. The game data manager and the game event manager's holder.
  system::GameDataManager::DestroyInstance();
  system::DestroyGameEventHolder();
  // 14. The engine layer's hold (taken in step 1) ends; the queue is flushed.
  ReleaseDeferredReleases();
  // 15. The achievement service; the text-icon holder, its icons unbound from the text
  // renderer before their textures go.
  qor::system::DestroyAchievementService();
  if (text_icons_ != nullptr) {
    text_icons_->ReleaseTextures();
    if (qor::gfxt::TextRenderer* text = qor::gfxt::TextRenderer::Get()) text_icons_->BindTextIcons(text->icons());
    qor::memory::Delete(zk::AllocatorAt(6), text_icons_);
    text_icons_ = nullptr;
  }
  // 16. The message tables.
  DeleteMessageTable(first_set_messages_);
  DeleteMessageTable(system_messages_);
  DeleteMessageTable(shared_messages_);
  // 17. The application's fonts.
  ReleaseFont(assets, kInterfaceFontId);
  ReleaseFont(assets, kTitleFontId);
  ReleaseFont(assets, kMainFontId);
  // 18. The text renderer (its batches and icon mesh with it) and the text styles' bytes.
  // Pending glyph uploads need the rendering thread's context, which has stopped; they are
  // dropped with the fonts.
  qor::gfxt::TextRenderer::Destroy();
  if (text_styles_referenced_ && assets != nullptr)
    assets->ReleaseReference(&zk::AssetOfUnknown::kTypeTag, second_[kTextStyles]);
  text_styles_referenced_ = false;
}

}  // namespace app
