#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_shell/engine.h"
#include "script/ui/ui_manager.h"
#include "story/story_managers.h"
#include "world/action/icon_set.h"
#include "world/action/preload_set.h"
#include "world/game_world/game_scene_manager.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "control/camera/game_camera_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "host/client/client.h"
#include "host/client/testing.h"
#include "app_shell/engine_scheme.h"
#include "app_shell/layer_for_copyright.h"
#include "app_shell/layer_for_game_root.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "world/game_world/engine_link.h"
#include "world/action/game_data_manager.h"
#include "game_data/ticker_for_database_service.h"
#include "stage/streaming/stage_manager.h"
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/font_assets.h"
#include "disc_assets.h"
#include "engine/assets/asset_container.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/objects/engine_object.h"
#include "engine/objects/object_release_queue.h"
#include "game_data/game_settings.h"
#include "game_data/settings_file.h"
#include "platform/achievement.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "runtime/message/language.h"
#include "script/script_manager.h"
#include "support/scratch_folder.h"
#include "ui/text/font_manager.h"
#include "ui/text/text_renderer.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_holder.h"

namespace app {
namespace {

class EngineStartupTest : public app_test::DiscAssets {
 protected:
  uint32_t Requested(const Engine& engine, uint32_t set) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kStartupAssetCount; ++i) n += engine.startup_handle(set, i) != 0;
    return n;
  }
  // Polls until the step is done; every call makes at most one new request.
  template <typename Poll>
  uint32_t PollUntilDone(Engine& engine, uint32_t set, Poll poll) {
    uint32_t polls = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const uint32_t before = Requested(engine, set);
      const bool busy = poll();
      ++polls;
      EXPECT_LE(Requested(engine, set), before + 1) << "poll " << polls;
      if (!busy || std::chrono::steady_clock::now() > give_up) return polls;
      services_.UpdateAssets();
      qor::async::Sleep(1);
    }
  }
  uint32_t FontReferences(uint32_t id) {
    zk::NewAssetContainer* fonts = assets_->FindContainer(&AssetOfFont::kTypeTag);
    zk::SectionScope lock(fonts->lock());
    zk::AssetBase* font = fonts->Find(id);
    return font != nullptr ? font->reference_count : 0xFFFFFFFFu;
  }
  EngineSchemeExtension extension_{kProductTitle, nullptr};
  EngineScheme scheme_{&extension_};
};

TEST_F(EngineStartupTest, StartupSetsFontsAndSystemsOverTheSampleDisc) {
  // The engine layer holds the game layer the root layer goes under and releases what
  // the layers detach.
  zk::CreateEngineLayer();
  Engine engine(&scheme_);
  EXPECT_EQ(Engine::Get(), &engine);
  EXPECT_EQ(system::GetEngineLink(), &engine);
  engine.SelectLanguage();
  EXPECT_EQ(engine.language(), 1u) << "no platform client: English";
  EXPECT_EQ(qor::util::GetLanguage(), 1u);
  engine.RegisterAssetKinds();

  // The first set: one request per poll, six polls at least, then the first-set table.
  EXPECT_GE(PollUntilDone(engine, 0, [&] { return engine.PollStartupAssets(); }), 7u);
  ASSERT_EQ(Requested(engine, 0), kStartupAssetCount);
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine.message_tables(), 1)), u"Loading");
  uint64_t size = 0;
  EXPECT_NE(scheme_.GetShaderArchive(0, &size), nullptr);
  EXPECT_GT(size, 0u);
  EXPECT_NE(scheme_.GetRendererResourceArchive(), nullptr);
  EXPECT_GT(scheme_.GetRendererResourceArchiveSize(), 0u);

  // The second set and the main font, which is requested once however often the step polls.
  PollUntilDone(engine, 1, [&] { return engine.PollMoreStartupAssets(); });
  ASSERT_EQ(Requested(engine, 1), kStartupAssetCount);
  EXPECT_EQ(FontReferences(kMainFontId), 1u);
  ASSERT_NE(qor::gfxt::FontManager::Get()->Find(kMainFontId), nullptr);
  EXPECT_GT(qor::gfxt::FontManager::Get()->Find(kMainFontId)->pixel_size(), 0);
  EXPECT_FALSE(engine.PollMoreStartupAssets());
  EXPECT_EQ(FontReferences(kMainFontId), 1u);

  engine.StartSystems(1);
  qor::gfxt::TextRenderer* text = qor::gfxt::TextRenderer::Get();
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->styles().registered(), 0u) << "the disc's text styles";
  EXPECT_NE(text->batch_a(), nullptr);
  // The text-icon holder's textures, loaded by the second poll, are the text icons.
  ASSERT_NE(engine.text_icons(), nullptr);
  EXPECT_EQ(engine.text_icons()->entry_count(), system::PreloadSet::kTextureCapacity);
  EXPECT_TRUE(engine.text_icons()->IsLoaded());
  EXPECT_GT(text->icons().size(), 0u) << "the disc's icon textures are bound";
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine.message_tables(), kStartupErrorCaption)), u"ZARNOVA VELDRAKE");
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine.message_tables(), kStartupErrorDevice)),
            u"The graphics device could not be started.");
  EXPECT_EQ(engine.startup_handle(1, 0), 0u) << "the light set is released once applied";
  EXPECT_NE(qor::system::GetAchievementService(), nullptr);
  EXPECT_NE(system::GetGameEventHolder(), nullptr);
  EXPECT_NE(system::GameDataManager::Instance(), nullptr) << "made beside the game event holder";
  EXPECT_NE(engine.game_scene_manager(), nullptr);
  ASSERT_NE(GetScriptManager(), nullptr);
  EXPECT_NE(GetScriptManager()->engine(), nullptr);
  // The story's functions are part of the interface, its managers the world's story.
  EXPECT_NE(GetScriptManager()->engine()->GetGlobalFunctionByDecl("void CTalkStart(const uint talk_id)"), nullptr);
  ASSERT_NE(engine.story_managers(), nullptr);
  EXPECT_EQ(game::action::GetStoryServices(), static_cast<game::action::StoryServices*>(engine.story_managers()));
  {
    zk::ReaderWriterLock::ReadScope read(assets_->archive_lock());
    EXPECT_NE(assets_->FindArchive(0, 1), nullptr) << "the main archive's mount was requested";
  }

  // The root layer: created at once with the database, the cameras, the effect service
  // and "Database::Update"; the stage manager and entity systems only as it gets ready.
  system::LayerForGameRoot* root = engine.root_layer();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->layer(), nullptr);
  ASSERT_NE(engine.database(), nullptr);
  EXPECT_NE(engine.camera_manager(), nullptr);
  EXPECT_NE(engine.effect_service(), nullptr);
  ASSERT_NE(root->database_ticker(), nullptr);
  EXPECT_STREQ(system::TickerForDatabaseService::kName, "Database::Update");
  EXPECT_EQ(engine.stage_manager(), nullptr);
  bool ready = false;
  bool entity_before_stage_ready = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready && std::chrono::steady_clock::now() < give_up) {
    const bool stage_ready = engine.stage_manager() != nullptr && engine.stage_manager()->ready();
    ready = root->IsReady();
    if (!stage_ready && core::EntitySystem::Get() != nullptr) entity_before_stage_ready = true;
    if (ready) break;
    services_.UpdateAssets();
    engine.database()->Update();
    if (engine.stage_manager() != nullptr) engine.stage_manager()->Update(1.0f / 60.0f);
    qor::async::Sleep(1);
  }
  ASSERT_TRUE(ready) << "database loaded, stage manager made and ready";
  EXPECT_FALSE(entity_before_stage_ready);
  ASSERT_NE(core::EntitySystem::Get(), nullptr);
  EXPECT_EQ(core::EntitySystem::Get()->time_scale(), 0.0f);
  EXPECT_EQ(GetLoadingJobList(), &engine.loading_jobs());
  root->layer()->Start();
  for (uint32_t kind = 0; kind < 3; ++kind) EXPECT_NE(engine.ui_manager(kind), nullptr) << kind;
  // The scripts see the engine: the kind-1 manager's screens, its request words, the
  // pause byte, the message tables and the text-icon holder's key icons.
  system::ScriptEngineLink* scripts = system::GetScriptEngineLink();
  ASSERT_EQ(scripts, static_cast<system::ScriptEngineLink*>(&engine));
  EXPECT_EQ(scripts->database(), engine.database());
  EXPECT_FALSE(scripts->IsAnyScreenOpen());
  engine.ui_manager(1)->worldShutdownRequest = 1;
  engine.ui_manager(1)->requestedUserDataSlot = 3;
  scripts->ResetScreenRequest();
  EXPECT_EQ(engine.ui_manager(1)->worldShutdownRequest, 0);
  EXPECT_EQ(engine.ui_manager(1)->requestedUserDataSlot, system::kNoUserDataSlot);
  // Retire's request is the same word; the world takes it once.
  scripts->SetUserDataSlotRequest(system::kSlotRetire);
  EXPECT_EQ(engine.ui_manager(1)->requestedUserDataSlot, system::kSlotRetire);
  EXPECT_EQ(scripts->TakeUserDataSlotRequest(), system::kSlotRetire);
  EXPECT_EQ(scripts->TakeUserDataSlotRequest(), system::kNoUserDataSlot);
  scripts->set_ui_pause(1);
  EXPECT_EQ(scripts->ui_pause(), 1);
  scripts->set_ui_pause(0);
  EXPECT_EQ(scripts->message_tables().system, engine.message_tables().system);
  EXPECT_NE(scripts->message_tables().system, nullptr);
  EXPECT_EQ(scripts->key_icon_set().icons, engine.text_icons());
  EXPECT_EQ(scripts->key_icon_set().group_count, 4u);
  // Notice 1, asked for while the main archive mounts (as the title menu does), is
  // withdrawn by the frame start once the archive is mounted.
  ASSERT_FALSE(engine.main_archive_ready());
  engine.RequestNotice(1);
  // The per-frame hook over every phase with the services in place.
  for (int frame = 0; frame < 10; ++frame) {
    for (uint32_t phase = 0; phase < 7; ++phase) engine.OnAfterTickPhase(phase);
    services_.UpdateAssets();
  }
  EXPECT_EQ(engine.loading_screen_request().state, 2u) << "set up by the start step, idle after a step";
  // The sample disc's main archive mounts, so the start menu's new game becomes usable.
  const auto mount_give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!scripts->base_data_ready() && std::chrono::steady_clock::now() < mount_give_up) {
    engine.OnAfterTickPhase(0);
    services_.UpdateAssets();
    qor::async::Sleep(1);
  }
  EXPECT_TRUE(scripts->base_data_ready()) << "the main archive is mounted";
  EXPECT_FALSE(engine.notice_requested(1)) << "withdrawn";
  for (int step = 0; step < 10 && engine.notice(1).exists(); ++step) engine.StepScreenItems(0.1f);
  EXPECT_FALSE(engine.notice(1).exists()) << "it left and was deleted, not built again";
  // The world's view of the database: its tables, flags and talk hold.
  {
    system::EngineLink* link = &engine;
    const uint32_t playable[1] = {system::kPlayableParam};
    link->LoadParamTables(playable, 1);
    const auto table_give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (link->AreParamTablesLoading(playable, 1) && std::chrono::steady_clock::now() < table_give_up) {
      services_.UpdateAssets();
      engine.database()->Update();
      qor::async::Sleep(1);
    }
    EXPECT_NE(engine.database()->FindParamTable(system::kPlayableParam), nullptr) << "the world's table request loads";
    link->ReleaseParamTables(playable, 1);
    const uint32_t flag = qor::util::NameHash("flag_prologue_done");
    EXPECT_FALSE(link->IsGameFlagSet(flag));
    engine.database()->SetGameFlag(flag);
    EXPECT_TRUE(link->IsGameFlagSet(flag));
    engine.database()->ClearGameFlag(flag);
    engine.database()->set_talk_in_progress(true);
    link->ClearTalkHold();
    EXPECT_FALSE(engine.database()->talk_in_progress());
  }

  // The root's cameras and the view camera: view 0 sees the manager's view 1, else view 0.
  ASSERT_NE(engine.camera_manager()->GetCamera(system::LayerForGameRoot::kMotionCameraIndex), nullptr);
  ASSERT_NE(engine.camera_manager()->GetCamera(system::LayerForGameRoot::kFixedCameraIndex), nullptr);
  EXPECT_EQ(engine.GetViewCamera(0), nullptr) << "no view has a camera yet";
  engine.camera_manager()->SetViewCamera(0, system::LayerForGameRoot::kFixedCameraIndex, 0.0f, 0);
  EXPECT_EQ(engine.GetViewCamera(0), engine.camera_manager()->GetViewCamera(0));
  engine.camera_manager()->SetViewCamera(1, system::LayerForGameRoot::kMotionCameraIndex, 0.0f, 0);
  EXPECT_EQ(engine.GetViewCamera(0), engine.camera_manager()->GetViewCamera(1));
  EXPECT_EQ(engine.GetViewCamera(1), nullptr);
  // The scene pauses reach the start-up's camera manager: a kind-8 pause sets its pause
  // mask, its end clears it.
  {
    system::GameSceneManager* scenes = engine.game_scene_manager();
    ASSERT_TRUE(scenes->RequestPause(8, 0x51, nullptr, nullptr));
    scenes->Update(1.0f);
    EXPECT_EQ(engine.camera_manager()->pause_mask(), 0x1F06u);
    ASSERT_TRUE(scenes->ReleasePause(0x51, nullptr, 0));
    scenes->Update(1.0f);
    EXPECT_EQ(engine.camera_manager()->pause_mask(), 0u);
  }
  // The button groups follow the saved keys: a prompt of each group gets its label.
  {
    system::PreloadSet* icons = const_cast<system::PreloadSet*>(engine.text_icons());
    for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(icons->FindButtonLabel(system::ButtonGroupAt(g).rows[0].icon_id), 0u) << g;
    engine.RefreshButtonIconTextures();
    uint32_t labelled = 0;
    for (uint32_t g = 0; g < 3; ++g) {
      const system::ButtonGroup& group = system::ButtonGroupAt(g);
      for (uint32_t r = 0; r < group.count; ++r) labelled += icons->FindButtonLabel(group.rows[r].icon_id) != 0 ? 1 : 0;
    }
    EXPECT_GT(labelled, 0u) << "the keyboard's configured keys name their labels";
  }

  // Broadcasting mutes volume channels 1 and 2 at once and its end restores them.
  ASSERT_NE(engine.sound_controller(), nullptr) << "the sample disc's sound configuration starts the sound";
  {
    test_support::ScratchFolder client_dir;
    ::setenv("HOST_CLIENT_DIR", client_dir.path().c_str(), 1);
    ::unsetenv("HOST_CLIENT");
    ASSERT_TRUE(host::client::Init(1));
    host::client::testing::SetConfig("broadcasting", "1");
    engine.StepBroadcastCheck();
    EXPECT_TRUE(engine.broadcasting());
    for (uint32_t channel : {1u, 2u}) {
      EXPECT_EQ(engine.sound_controller()->volumes().channel(channel).target, 0.0f) << channel;
      EXPECT_EQ(engine.sound_controller()->volumes().channel(channel).duration, 0.0f) << "no fade";
    }
    EXPECT_EQ(engine.sound_controller()->volumes().channel(3).target, 1.0f);
    host::client::testing::SetConfig("broadcasting", "0");
    engine.StepBroadcastCheck();
    EXPECT_FALSE(engine.broadcasting());
    EXPECT_EQ(engine.sound_controller()->volumes().channel(1).target, 1.0f);
    host::client::Shutdown();
    host::client::testing::Reset();
  }
  // The four option volumes (0 to 10) set channels 0, 2, 4 and 6 to a tenth of them at
  // once, each when it changes.
  {
    auto set_volumes = [&](std::array<uint32_t, 4> v) {
      engine.database()->lock().Enter();
      for (uint32_t i = 0; i < 4; ++i) engine.database()->save_data().system_data.system.volumes[i] = v[i];
      engine.database()->lock().Leave();
      engine.StepVolumeOptions();
    };
    system::VolumeChannelTable& channels = engine.sound_controller()->volumes();
    set_volumes({3, 10, 0, 7});
    for (auto [channel, target] : {std::pair{0u, 0.3f}, {2u, 1.0f}, {4u, 0.0f}, {6u, 0.7f}}) {
      EXPECT_FLOAT_EQ(channels.channel(channel).target, target) << channel;
      EXPECT_EQ(channels.channel(channel).duration, 0.0f) << "at once";
    }
    EXPECT_EQ(channels.channel(1).target, 1.0f) << "the game's channels are left alone";
    // An unchanged option leaves its channel as the game set it.
    engine.sound_controller()->SetVolume(2, 0.0f, 0.0f);
    set_volumes({3, 10, 5, 7});
    EXPECT_EQ(channels.channel(2).target, 0.0f);
    EXPECT_FLOAT_EQ(channels.channel(4).target, 0.5f);
    set_volumes({10, 10, 10, 10});
  }
  // Notice 0 in the main font: measured, centred, and faded in once not suppressed.
  engine.set_notice_suppressed(true);
  engine.RequestNotice(0);
  ASSERT_TRUE(engine.notice(0).exists());
  EXPECT_GT(engine.notice(0).text().size(), 0u);
  float screen_w = 0.0f, screen_h = 0.0f;
  engine.ScreenSize(&screen_w, &screen_h);
  EXPECT_LT(engine.notice(0).text_x(), screen_w / 2.0f) << "a measured text starts left of the centre";
  engine.StepScreenItems(0.1f);
  EXPECT_FALSE(engine.notice(0).visible()) << "suppressed";
  engine.set_notice_suppressed(false);
  for (int i = 0; i < 3; ++i) engine.StepScreenItems(0.1f);
  EXPECT_EQ(engine.notice(0).state(), 5u);
  EXPECT_EQ(engine.notice(0).alpha(), 1.0f);
  engine.HideNotice(0);
  for (int i = 0; i < 3; ++i) engine.StepScreenItems(0.1f);
  EXPECT_EQ(engine.notice(0).state(), 0u) << "withdrawn and faded out";
  EXPECT_FALSE(engine.notice(0).visible());
  engine.StepScreenItems(0.1f);
  EXPECT_FALSE(engine.notice(0).exists()) << "deleted at the next step";

  // Minimising mutes the sound events until the window comes back; focus loss does not.
  engine.OnSuspend(1);
  EXPECT_EQ(engine.sound_controller()->mute(), 0u);
  engine.OnSuspend(0);
  EXPECT_EQ(engine.sound_controller()->mute(), 1u);
  engine.OnResume(0);
  EXPECT_EQ(engine.sound_controller()->mute(), 0u);
  EXPECT_EQ(engine.system_message_request().state, 2u);
  // The world waits for its system message until the screen is shown for that request.
  {
    system::EngineLink* link = &engine;
    link->ShowSystemMessage(u"Please wait", 1, 0);
    EXPECT_FALSE(link->IsSystemMessageShown()) << "asked for, not opened";
    ScreenRequest& message = engine.system_message_request();
    message.state = 4;
    message.shown = message.requests - 1;
    EXPECT_FALSE(link->IsSystemMessageShown()) << "an earlier request's screen";
    message.shown = message.requests;
    EXPECT_TRUE(link->IsSystemMessageShown());
    link->HideSystemMessage();
    message.state = 2;
  }
  // No game asked for on the first boot: the copyright screens are the one child, and
  // the root changes nothing while it is there.
  root->Update();
  ASSERT_TRUE(root->HasChildLayer());
  zk::Layer* child = root->layer()->first_child();
  EXPECT_TRUE(child->proxy()->IsA(&game::LayerForCopyright::kTypeTag));
  root->Update();
  EXPECT_EQ(root->layer()->first_child(), child);
  EXPECT_EQ(child->next_sibling(), nullptr);

  // The world's menus go to the kind-1 manager: the disc's "PauseMenu" opens with the
  // manager's input lock, loads, is created by the empty event, and the manager's request
  // words are the closed menu's outcome until they are reset.
  {
    game::action::ScriptServices* menus_seam = game::action::GetScriptServices();
    ASSERT_NE(menus_seam, nullptr);
    system::UIManager* menus = engine.ui_manager(1);
    EXPECT_FALSE(menus_seam->IsAnyMenuScreenOpen());
    ASSERT_TRUE(menus_seam->OpenMenuScreen("PauseMenu", 0, 0x10000000u, true));
    EXPECT_FALSE(menus_seam->OpenMenuScreen("../PauseMenu", 0, 0x10000000u, true)) << "no such screen";
    EXPECT_TRUE(menus->input_lock());
    EXPECT_TRUE(menus_seam->IsAnyMenuScreenOpen());
    const auto load_give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!menus_seam->AreMenuScreensReady() && std::chrono::steady_clock::now() < load_give_up) {
      services_.UpdateAssets();
      GetScriptManager()->Update();
      menus->Update(1.0f, false);
      qor::async::Sleep(1);
    }
    ASSERT_TRUE(menus_seam->AreMenuScreensReady());
    ASSERT_NE(menus->GetTopScreen(), nullptr);
    EXPECT_FALSE(menus->GetTopScreen()->created()) << "opened by the game: created by the event only";
    menus_seam->BroadcastMenuEvent();
    EXPECT_TRUE(menus->GetTopScreen()->created());
    EXPECT_NE(menus->GetTopScreen()->root(), nullptr);
    EXPECT_FALSE(menus->input_lock());
    using Outcome = game::action::ScriptServices::MenuOutcome;
    Outcome outcome = menus_seam->ReadMenuOutcome();
    EXPECT_FALSE(outcome.return_to_title || outcome.photo_mode);
    EXPECT_EQ(outcome.exit_code, system::kNoUserDataSlot);
    menus->worldShutdownRequest = 1;
    menus->photoModeRequest = 1;
    menus->requestedUserDataSlot = system::kSlotRetry;
    outcome = menus_seam->ReadMenuOutcome();
    EXPECT_TRUE(outcome.return_to_title);
    EXPECT_TRUE(outcome.photo_mode);
    EXPECT_EQ(outcome.exit_code, system::kSlotRetry);
    menus_seam->ResetMenuOutcome();
    EXPECT_EQ(menus->worldShutdownRequest, 0);
    EXPECT_EQ(menus->photoModeRequest, 0);
    EXPECT_EQ(menus->requestedUserDataSlot, system::kNoUserDataSlot);
    // The engine holds the menu input lock the world sets.
    system::EngineLink* link = &engine;
    link->SetMenuInputLock(true);
    EXPECT_TRUE(engine.menu_input_lock());
    link->SetMenuInputLock(false);
    EXPECT_FALSE(engine.menu_input_lock());
  }

  engine.set_ui_pause(1);
  engine.StopSystems();
  EXPECT_EQ(engine.ui_pause(), 0) << "the managers' pause byte goes with them";
  EXPECT_EQ(engine.root_layer(), nullptr);
  EXPECT_EQ(engine.database(), nullptr);
  EXPECT_EQ(engine.effect_service(), nullptr);
  EXPECT_EQ(engine.stage_manager(), nullptr);
  EXPECT_EQ(core::EntitySystem::Get(), nullptr);
  EXPECT_EQ(GetLoadingJobList(), nullptr);
  EXPECT_EQ(engine.ui_manager(1), nullptr);
  EXPECT_EQ(engine.loading_screen_request().state, 0u);
  EXPECT_EQ(qor::gfxt::TextRenderer::Get(), nullptr);
  EXPECT_EQ(engine.text_icons(), nullptr);
  EXPECT_EQ(engine.story_managers(), nullptr);
  EXPECT_EQ(game::action::GetStoryServices(), nullptr);
  EXPECT_EQ(GetScriptManager(), nullptr);
  EXPECT_EQ(engine.game_scene_manager(), nullptr);
  EXPECT_EQ(system::GetGameEventHolder(), nullptr);
  EXPECT_EQ(qor::system::GetAchievementService(), nullptr);
  EXPECT_EQ(std::u16string(zk::FindMessageText(engine.message_tables(), 1)), u"Not Found");
  EXPECT_EQ(FontReferences(kMainFontId), 0u) << "the main font is queued for release";
  engine.ReleaseMoreStartupAssets();
  engine.ReleaseStartupAssets();
  EXPECT_EQ(Requested(engine, 0) + Requested(engine, 1), 0u);
  // The light set's grading and sky textures stay with the renderer, whose shut-down
  // releases them; there is no renderer here.
  mirra::ApplyLightSet(nullptr, 0);
  mirra::ResetEnvironmentApplication();
  mirra::TextureCache().Free();
  zk::EngineLayer::Get()->ReleaseDiscardedObjects(true);
  zk::DestroyEngineLayer();
}

TEST(EngineLayerHold, DeferredReleasesWaitForTheLastHold) {
  zk::EngineLayer& layer = *zk::CreateEngineLayer();
  int deleted = 0;
  struct Counted : zk::EngineObject {
    explicit Counted(int* n) : zk::EngineObject("counted"), n(n) {}
    ~Counted() override { ++*n; }
    int* n;
  };
  layer.HoldDeferredReleases();
  layer.HoldDeferredReleases();
  layer.release_queue().Push(new Counted(&deleted));
  layer.ReleaseDiscardedObjects(true);
  layer.ReleaseDeferredReleases();
  EXPECT_EQ(deleted, 0) << "one hold is still on";
  layer.ReleaseDeferredReleases();
  EXPECT_EQ(deleted, 1) << "the last release flushes";
  layer.ReleaseDeferredReleases();  // no hold left: nothing happens
  EXPECT_EQ(layer.release_holds(), 0u);
  zk::DestroyEngineLayer();
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(EngineSettings, MemoryStartMakesTheSettingsAndPlatformStartReadsThemFromTheSaveFolder) {
  test_support::ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string base = scratch.path() + "/";
  EngineSchemeExtension extension(kProductTitle, nullptr);
  extension.set_save_base(base.c_str());
  EngineScheme scheme(&extension);
  {
    GameSettings written(nullptr);
    written.pending.frame_rate_type = 0;
    written.pending.width = 1024;
    written.pending.height = 768;
    std::filesystem::create_directories(base + "0");
    const std::string text = FormatSettingsText(written);
    ASSERT_TRUE(test_support::ScratchFolder::Write(base + "0/setting.ini", {text.begin(), text.end()}));
  }
  Engine engine(&scheme);
  engine.InitMemory();
  ASSERT_NE(GetGameSettings(), nullptr);
  EXPECT_EQ(scheme.GetFrameRate(), 60.0f) << "the defaults before the file is read";
  engine.InitPlatform();
  EXPECT_EQ(scheme.GetFrameRate(), 30.0f);
  uint32_t w = 0, h = 0;
  scheme.GetClientSize(&w, &h);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  EXPECT_EQ(engine.language(), 1u);
  engine.ShutdownPlatform();
  engine.ShutdownMemory();
  EXPECT_EQ(GetGameSettings(), nullptr);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(EngineRequests, CursorReasonsAndScreenRequestsBeforeTheScreensAreSetUp) {
  EngineSchemeExtension extension{kProductTitle, nullptr};
  EngineScheme scheme{&extension};
  Engine engine(&scheme);
  EXPECT_EQ(engine.cursor_request(), 1u);
  engine.ShowCursor(2);
  engine.HideCursor(1);
  EXPECT_EQ(engine.cursor_request(), 2u) << "still visible";
  engine.HideCursor(1);
  EXPECT_EQ(engine.cursor_request(), 2u) << "a reason not set: nothing";
  engine.HideCursor(2);
  EXPECT_EQ(engine.cursor_request(), 0u);
  EXPECT_FALSE(engine.cursor_visible_requested());
  EXPECT_TRUE(engine.cursor_lock_requested()) << "hidden and centred in view 0";
  // Shown again, the cursor is let go: no longer held at the centre.
  engine.ShowCursor(4);
  EXPECT_TRUE(engine.cursor_visible_requested());
  EXPECT_FALSE(engine.cursor_lock_requested());
  engine.HideCursor(4);
  EXPECT_TRUE(engine.cursor_lock_requested());

  // A new loading-screen request starts from zero; requests wait in the counter.
  engine.SetLoadingProgress(40.0f, 1.0f);
  engine.BeginLoadingScreen();
  EXPECT_EQ(engine.loading_progress().target(), 0u);
  EXPECT_EQ(engine.loading_screen_request().requests, 1u);
  EXPECT_FALSE(engine.EndLoadingScreen()) << "no screen set up: closed";

  engine.ShowSystemMessage(u"Saving", 1, 2);
  EXPECT_EQ(engine.system_message_request().requests, 1u);
  EXPECT_EQ(engine.system_message_record().parameter, 2u);
  EXPECT_EQ(engine.system_message_record().result, -1);
  // True while open; once closed the record's result, -1 when nobody answered.
  engine.system_message_request().state = 4;
  int32_t answer = 99;
  EXPECT_TRUE(engine.GetSystemMessageResult(&answer)) << "open";
  EXPECT_EQ(answer, 0);
  engine.system_message_request().state = 2;  // served: the screen closed
  engine.system_message_request().requests = 0;
  EXPECT_FALSE(engine.GetSystemMessageResult(&answer));
  EXPECT_EQ(answer, -1) << "unanswered";
  engine.system_message_record().result = 1;
  EXPECT_FALSE(engine.GetSystemMessageResult(&answer));
  EXPECT_EQ(answer, 1);
  engine.ShowSystemMessage(u"Again", 0, 2);
  EXPECT_TRUE(engine.GetSystemMessageResult(&answer)) << "requested, not opened yet";
  engine.HideSystemMessage();
  EXPECT_EQ(engine.system_message_request().requests, 0u);

  // The frame start moves the progress only while the loading screen is shown.
  engine.SetLoadingProgress(50.0f, 0.0f);
  engine.OnAfterTickPhase(0);
  EXPECT_EQ(engine.loading_progress().progress(), 0u);
  engine.loading_screen_request().state = 4;
  engine.OnAfterTickPhase(0);
  EXPECT_EQ(engine.loading_progress().progress(), 500000u);
}

}  // namespace
}  // namespace app

#include "host/input/testing.h"
#include "platform/input_device.h"
#include "platform/input_devices.h"

namespace app {
namespace {

TEST(EngineVibration, HalfASecondAtKindOneDrivesBothMotorsAt64ThenClearsThemOnce) {
  host::input::testing::ScopedFakeBackend backend;
  // A joystick that reads makes pad 0 connected.
  host::input::JoyCaps caps;
  caps.x_max = caps.y_max = caps.z_max = caps.r_max = 65535;
  backend->SetJoystick(0, caps, host::input::JoyPos{});
  qor::system::CreateInputDevices();
  qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
  ASSERT_NE(pad, nullptr);
  for (int i = 0; i < 200 && pad->not_connected(); ++i) pad->Poll();
  ASSERT_FALSE(pad->not_connected());
  EngineSchemeExtension extension{kProductTitle, nullptr};
  EngineScheme scheme{&extension};
  Engine engine(&scheme);
  engine.RequestVibration(1, 5.0f, 2);  // only pad 0
  engine.StepVibration(0.1f);
  EXPECT_FALSE(engine.vibrating());
  // The world asks through the engine link, which is the engine.
  ASSERT_EQ(system::GetEngineLink(), static_cast<system::EngineLink*>(&engine));
  system::GetEngineLink()->RequestVibration(0, 0.5f, 1);
  for (int frame = 0; frame < 4; ++frame) {
    engine.StepVibration(0.125f);
    ASSERT_TRUE(engine.vibrating()) << frame;
    EXPECT_TRUE(pad->motor(0).active && pad->motor(1).active);
    EXPECT_EQ(pad->motor(0).level, 64);
    EXPECT_EQ(pad->motor(1).level, 64);
  }
  engine.StepVibration(0.125f);
  EXPECT_FALSE(engine.vibrating());
  EXPECT_FALSE(pad->motor(0).active || pad->motor(1).active);

  // Switched off (the title menu's exit): running feedback stops at once and no new
  // feedback is sent until it is allowed again.
  engine.RequestVibration(0, 1.0f, 2);
  engine.StepVibration(0.125f);
  ASSERT_EQ(pad->motor(0).level, 128);
  engine.SetVibrationAllowed(false);
  EXPECT_FALSE(pad->motor(0).active || pad->motor(1).active);
  engine.RequestVibration(0, 1.0f, 0);
  engine.StepVibration(0.125f);
  EXPECT_FALSE(engine.vibrating());
  EXPECT_FALSE(pad->motor(0).active);
  engine.SetVibrationAllowed(true);
  engine.RequestVibration(0, 1.0f, 0);
  engine.StepVibration(0.125f);
  EXPECT_EQ(pad->motor(0).level, 32);
  qor::system::ReleaseInputDevices();
}

}  // namespace
}  // namespace app
