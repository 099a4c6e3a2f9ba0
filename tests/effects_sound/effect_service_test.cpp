#include "effects_sound/service/effect_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "effect_service_fixture.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/screen_effect_services.h"
#include "engine/fake_engine.h"
#include "effects_sound/sound/sound_time.h"
#include "entity/core/entity.h"
#include "entity/core/entity_system.h"
#include "runtime/math/matrix_ops.h"
#include "scene/nodes/scene_graph.h"
#include "scene/nodes/transform_node.h"

namespace zk {
template <>
struct InstanceContainerTestAccess<app::system::EffectService::Container> {
  static void SetSerial(const app::system::EffectService::Container& c, uint32_t serial) {
    const_cast<app::system::EffectService::Container&>(c).serial_ = serial;
  }
};
}  // namespace zk

namespace app::system::test {
namespace {

// Effect ids: one that ends by itself, one endless; sound ids: the effects' sounds and
// two sound-only events, one short and one looping.
enum : uint32_t { kShortEffect = 0x100, kEndlessEffect = 0x200, kShortSound = 0x300, kLoopSound = 0x400 };

class ServiceTest : public EffectServiceTest {
 protected:
  explicit ServiceTest(uint32_t capacity = 64) : EffectServiceTest(capacity) {}
  void SetUp() override {
    EffectServiceTest::SetUp();
    effects_ = EffectFileAsset("effects/common.qefc", {Record(kShortEffect, 1.0f, 5), Record(kEndlessEffect)});
    sounds_ = SoundBankAsset("sounds/common.zksnd", {{kShortEffect, kShortCue, 0},
                                                      {kEndlessEffect, kLoopCue, 0},
                                                      {kShortSound, kShortCue, 0},
                                                      {kLoopSound, kLoopCue, 0}});
    RegisterEffects(0, kCommon, effects_);
    RegisterSounds(0, kCommon, sounds_);
  }
  // The manager slot of a record's effect, null when it has none.
  EffectInstanceSlot* SlotOf(EffectHandle h) {
    EffectReference ref = service_->GetInstance(h);
    if (!ref || ref->effect == 0) return nullptr;
    for (EffectInstanceSlot* s = service_->effects()->active_list().head; s != nullptr; s = s->next)
      if (s->handle == ref->effect) return s;
    return nullptr;
  }
  uint8_t FlagsOf(EffectHandle h) {
    EffectReference ref = service_->GetInstance(h);
    return ref ? ref->flags : 0;
  }
  uint32_t LiveEffects() {
    uint32_t n = 0;
    for (const EffectInstanceSlot* s = service_->effects()->active_list().head; s != nullptr; s = s->next) ++n;
    return n;
  }
  uint32_t PlayingPlayers() {
    uint32_t n = 0;
    for (uint32_t p = 0; p < layer_->PoolCount(); ++p)
      for (int32_t k = 0; k < layer_->Pool(p).count; ++k) n += layer_->Pool(p).players[k].IsPlaying() ? 1 : 0;
    return n;
  }

  zk::AssetHandle effects_ = 0, sounds_ = 0;
  FakeListener listener_;
};

using PlayFn = std::function<EffectHandle(EffectService&, uint32_t group, uint32_t id)>;

PlayFn World(EffectHandle& (EffectService::*play)(EffectHandle&, uint32_t, uint32_t, const float*,
                                                  const qor::math::Quaternion&, EffectConfigure)) {
  return [play](EffectService& s, uint32_t group, uint32_t id) {
    EffectHandle h;
    return (s.*play)(h, group, id, kOrigin, kNoTurn, {});
  };
}
PlayFn Screen(EffectHandle& (EffectService::*play)(EffectHandle&, uint32_t, uint32_t, uint32_t, const float*, float,
                                                   EffectConfigure)) {
  return [play](EffectService& s, uint32_t group, uint32_t id) {
    EffectHandle h;
    return (s.*play)(h, group, id, 0, kOrigin, 0.0f, {});
  };
}
PlayFn Sound2D(EffectHandle& (EffectService::*play)(EffectHandle&, uint32_t, uint32_t, EffectConfigure)) {
  return [play](EffectService& s, uint32_t group, uint32_t id) {
    EffectHandle h;
    return (s.*play)(h, group, id, {});
  };
}
EffectHandle Fade(EffectService& s, uint32_t group, uint32_t id) {
  EffectHandle h;
  return s.PlaySound2DFade(h, group, id, 0, 0.1f, {});
}

TEST_F(ServiceTest, TheTenPlaysDifferOnlyInTheirTwinDecisions) {
  service_->set_sound_event_listener(&listener_);  // effect plays start their sounds too
  struct Case {
    const char* name;
    PlayFn play;
    uint32_t accepted;
    uint32_t refused;  // 0: the play takes either kind
    uint8_t flags;     // Keep and Screen of the record
    bool effect;
    bool follows;  // the sound follows the record's world transform
  };
  const Case cases[] = {
      {"PlayEffect", World(&EffectService::PlayEffect), kShortEffect, kEndlessEffect, 0, true, true},
      {"PlayEffectEx", World(&EffectService::PlayEffectEx), kEndlessEffect, kShortEffect, kEffectKeep, true, true},
      {"PlayEffectWithOptions short", World(&EffectService::PlayEffectWithOptions), kShortEffect, 0, 0, true, true},
      {"PlayEffectWithOptions endless", World(&EffectService::PlayEffectWithOptions), kEndlessEffect, 0, kEffectKeep,
       true, true},
      {"PlayEffect2D", Screen(&EffectService::PlayEffect2D), kShortEffect, kEndlessEffect, kEffectScreen, true, false},
      {"PlayEffect2DEx", Screen(&EffectService::PlayEffect2DEx), kEndlessEffect, kShortEffect,
       kEffectKeep | kEffectScreen, true, false},
      {"PlaySoundEvent", World(&EffectService::PlaySoundEvent), kShortSound, kLoopSound, 0, false, true},
      {"PlaySoundEventEx", World(&EffectService::PlaySoundEventEx), kLoopSound, kShortSound, 0, false, true},
      {"PlaySound2D", Sound2D(&EffectService::PlaySound2D), kShortSound, kLoopSound, 0, false, false},
      {"PlaySound2DEx", Sound2D(&EffectService::PlaySound2DEx), kLoopSound, kShortSound, 0, false, false},
      {"PlaySound2DFade short", Fade, kShortSound, 0, 0, false, false},
      {"PlaySound2DFade loop", Fade, kLoopSound, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->ReleaseAll();
    Frame();
    ASSERT_EQ(LiveEffects(), 0u);
    ASSERT_EQ(PlayingPlayers(), 0u);
    if (c.refused != 0) {
      EXPECT_TRUE(c.play(*service_, 0, c.refused).null());
      EXPECT_EQ(service_->active_count(), 0u);
      EXPECT_EQ(LiveEffects(), 0u);
      EXPECT_EQ(PlayingPlayers(), 0u);
    }
    const EffectHandle h = c.play(*service_, 0, c.accepted);
    ASSERT_FALSE(h.null());
    EXPECT_NE(h.serial, 0u);
    EXPECT_EQ(service_->active_count(), 1u);
    EffectReference ref = service_->GetInstance(h);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->flags & (kEffectKeep | kEffectScreen), c.flags);
    EXPECT_EQ(ref.effect != nullptr, c.effect);
    ASSERT_NE(ref.player, nullptr);
    EXPECT_EQ(ref.player->GetFollowMatrix(), c.follows ? &ref->world : nullptr);
    // Effect plays hold their file, sound-only plays their bank.
    EXPECT_EQ(ref->effect_file_key != 0, c.effect);
    EXPECT_EQ(ref->sound_bank_key != 0, !c.effect);
  }
}

TEST_F(ServiceTest, PlaysFallBackToTheCommonGroupAndAllGroupsSearchesEveryGroup) {
  const zk::AssetHandle other = EffectFileAsset("effects/other.qefc", {Record(0x500)});
  const zk::AssetHandle other_sounds = SoundBankAsset("sounds/other.zksnd", {{0x501, kShortCue, 0}});
  RegisterEffects(5, 0x87DE1FBEu, other);
  RegisterSounds(5, 0x87DE1FBEu, other_sounds);
  struct Case {
    uint32_t group, id;
    bool effect;  // effect play, else sound play
    bool found;
  };
  const Case cases[] = {
      {7, kEndlessEffect, true, true},  {5, kEndlessEffect, true, true},    {0xFFFFFFFFu, 0x500, true, true},
      {5, 0x500, true, true},           {9, 0x500, true, false},            {0, 0x500, true, false},
      {7, kLoopSound, false, true},     {0xFFFFFFFFu, 0x501, false, true},  {9, 0x501, false, false},
      {7, 0x999, true, false},          {7, 0x999, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << " " << c.id);
    EffectHandle h;
    if (c.effect) {
      service_->PlayEffectWithOptions(h, c.group, c.id, kOrigin, kNoTurn);
    } else {
      service_->PlaySound2DFade(h, c.group, c.id, 0, 0.0f);
    }
    EXPECT_EQ(!h.null(), c.found);
  }
}

TEST_F(ServiceTest, AnEffectWithoutItsSoundEventStillPlays) {
  service_->set_sound_event_listener(&listener_);
  const zk::AssetHandle silent = EffectFileAsset("effects/silent.qefc", {Record(0x700)});
  RegisterEffects(3, kCommon, silent);
  EffectHandle h;
  service_->PlayEffectEx(h, 3, 0x700, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  EXPECT_NE(EffectOf(h), nullptr);
  EXPECT_EQ(PlayerOf(h), nullptr);
  EXPECT_EQ(listener_.plays, 0);
}

TEST_F(ServiceTest, WithoutTheSoundControllerEffectPlaysStartNoSound) {
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kEndlessEffect, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  EXPECT_EQ(PlayerOf(h), nullptr);
  EXPECT_EQ(PlayingPlayers(), 0u);
}

TEST_F(ServiceTest, TheSoundOfAnEffectOutlivesItOnlyWithoutKeep) {
  service_->set_sound_event_listener(&listener_);
  // The short effect ends by itself while its looping sound plays on.
  EffectRecordBytes brief = Record(0x800, 1.0f, 1);
  formats::SetEffectI32(brief, kLifetime, 2);
  const zk::AssetHandle mixed = EffectFileAsset("effects/mixed.qefc", {brief});
  const zk::AssetHandle mixed_sounds = SoundBankAsset("sounds/mixed.zksnd", {{0x800, kBlockCue, 0}});
  RegisterEffects(4, kCommon, mixed);
  RegisterSounds(4, kCommon, mixed_sounds);
  EffectHandle h;
  service_->PlayEffect(h, 4, 0x800, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  ASSERT_NE(PlayerOf(h), nullptr);
  ASSERT_TRUE(FramesUntil([&] { return EffectOf(h) == nullptr; }));
  // The effect went first (a few frames; the cue lasts 300 ms): the record waits for it.
  EXPECT_TRUE(Live(h));
  EXPECT_TRUE(listener_.stopped.empty());
  ASSERT_TRUE(FramesUntil([&] { return !Live(h); }));
  EXPECT_EQ(listener_.stopped.size(), 1u);

  // A Keep record's sound stops as soon as its effect is gone.
  EffectHandle kept;
  service_->PlayEffectEx(kept, 0, kEndlessEffect, kOrigin, kNoTurn);
  Frame();
  SoundPlayer* player = PlayerOf(kept);
  ASSERT_NE(player, nullptr);
  service_->effects()->DestroyInstance(service_->GetInstance(kept)->effect);  // the runtime let it go
  Frame();
  EXPECT_FALSE(Live(kept));
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(ServiceTest, StopThenUpdateFadesAndASecondStopCuts) {
  EffectHandle h;
  service_->PlaySound2DEx(h, 0, kLoopSound);
  Frame();
  SoundPlayer* player = PlayerOf(h);
  ASSERT_NE(player, nullptr);
  service_->Stop(h, 0.5f);
  service_->Stop(h, 0.5f);  // two stops before one update act as one
  EXPECT_TRUE(Live(h));     // nothing happens before the update
  Frame();
  EXPECT_TRUE(player->StopPending());
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(FlagsOf(h) & (kEffectStopped | kEffectStopSoundNow), int{kEffectStopped});
  service_->Stop(h, 0.5f);
  Frame();
  EXPECT_FALSE(player->IsPlaying());
  ASSERT_TRUE(FramesUntil([&] { return !Live(h); }, 5));

  // An effect record: the first update after the stop destroys the effect.
  EffectHandle e;
  service_->PlayEffectEx(e, 0, kEndlessEffect, kOrigin, kNoTurn);
  Frame();
  ASSERT_NE(EffectOf(e), nullptr);
  service_->Stop(e, 0.0f);
  Frame();
  EXPECT_FALSE(Live(e));
}

// A stopped record whose sound is still fading out is paused and resumed (a scene pause,
// or its obstruction job's resume): the sound still ends and the record retires.
TEST_F(ServiceTest, AResumeDuringTheStopFadeDoesNotBringTheSoundBack) {
  EffectHandle h;
  service_->PlaySound2DEx(h, 0, kLoopSound);
  Frame();
  SoundPlayer* player = PlayerOf(h);
  ASSERT_NE(player, nullptr);
  service_->Stop(h, 0.3f);
  Frame();
  ASSERT_TRUE(player->StopPending());
  service_->Pause(h, 0.0f);
  Frame();
  service_->Resume(h, 0.0f);
  EXPECT_TRUE(player->StopPending());
  ASSERT_TRUE(FramesUntil([&] { return !Live(h); }, 40));
}

TEST_F(ServiceTest, RetiredHandlesAreStaleEvenWhenTheSlotIsReused) {
  service_ = nullptr;
  service_ = std::make_unique<EffectService>(1, 4, nullptr);
  RegisterSounds(0, kCommon, sounds_);
  zk::InstanceContainerTestAccess<EffectService::Container>::SetSerial(service_->container(), 0xFFFFFFFEu);
  EffectHandle old;
  service_->PlaySound2D(old, 0, kShortSound);
  ASSERT_FALSE(old.null());
  EXPECT_EQ(old.serial, 0xFFFFFFFFu);
  ASSERT_TRUE(FramesUntil([&] { return !Live(old); }));
  EffectHandle reused;
  service_->PlaySound2DEx(reused, 0, kLoopSound);
  EXPECT_EQ(reused.index, old.index);
  EXPECT_EQ(reused.serial, 1u);  // wrapped past 0
  service_->Stop(old, 0.0f);
  service_->Pause(old, -1.0f);
  EXPECT_FALSE(service_->GetInstance(old));
  EXPECT_EQ(FlagsOf(reused) & kEffectStopRequested, 0);
  Frame();
  ASSERT_NE(PlayerOf(reused), nullptr);
  EXPECT_FALSE(host::kit::audio::IsPaused(PlayerOf(reused)->KitPlayer()));
  EXPECT_TRUE(PlayerOf(reused)->IsPlaying());
}

TEST_F(ServiceTest, PauseFadesOverItsTimeOrAtOnce) {
  EffectHandle h;
  service_->PlaySound2DEx(h, 0, kLoopSound);
  Frame();
  SoundPlayer* player = PlayerOf(h);
  ASSERT_NE(player, nullptr);
  service_->Pause(h, 0.25f);
  EXPECT_TRUE(player->PausePending());
  Frame(100);
  EXPECT_FALSE(host::kit::audio::IsPaused(player->KitPlayer()));
  Frame(160);
  EXPECT_TRUE(host::kit::audio::IsPaused(player->KitPlayer()));
  service_->Resume(h, 0.0f);
  EXPECT_FALSE(host::kit::audio::IsPaused(player->KitPlayer()));
  service_->Pause(h, -1.0f);
  EXPECT_TRUE(host::kit::audio::IsPaused(player->KitPlayer()));
  EXPECT_FALSE(player->PausePending());
}

// Fades in seconds past the i32 range of milliseconds, or infinite, last as long as the
// range allows instead of acting at once; a NaN fade acts at once.
TEST_F(ServiceTest, HugeAndInfiniteFadesSaturate) {
  EXPECT_EQ(SecondsToMs(1.5f), 1500);
  EXPECT_EQ(SecondsToMs(-0.25f), -250);
  EXPECT_EQ(SecondsToMs(3.0e6f), INT32_MAX);
  EXPECT_EQ(SecondsToMs(std::numeric_limits<float>::infinity()), INT32_MAX);
  EXPECT_EQ(SecondsToMs(-std::numeric_limits<float>::infinity()), INT32_MIN);
  EXPECT_EQ(SecondsToMs(std::nanf("")), 0);
  const struct {
    float seconds;
    bool pending;
  } cases[] = {{1.0e7f, true}, {std::numeric_limits<float>::infinity(), true}, {std::nanf(""), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EffectHandle h;
    service_->PlaySound2DEx(h, 0, kLoopSound);
    Frame();
    SoundPlayer* player = PlayerOf(h);
    ASSERT_NE(player, nullptr);
    service_->Pause(h, c.seconds);
    Frame();
    EXPECT_EQ(player->PausePending(), c.pending);
    EXPECT_EQ(host::kit::audio::IsPaused(player->KitPlayer()), !c.pending);
    service_->Stop(h, 0.0f);
    Frame();
  }
  // A fade-in of 1e7 s: the sound starts at (almost) silence.
  EffectHandle h;
  service_->PlaySound2DFade(h, 0, kLoopSound, 0, 1.0e7f);
  Frame();
  ASSERT_NE(PlayerOf(h), nullptr);
  EXPECT_LT(PlayerOf(h)->Factor(0), 1e-3f);
}

TEST_F(ServiceTest, StartPausedHoldsTheEffectAndTheSoundUntilResume) {
  service_->set_sound_event_listener(&listener_);
  auto paused = [](void*, EffectPlayOptions* o) { o->start_paused = 1; };
  int context = 0;
  EffectHandle h;
  service_->PlayEffect2DEx(h, 0, kEndlessEffect, 0, kOrigin, 0.0f, {&context, paused});
  ASSERT_FALSE(h.null());
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_NE(EffectOf(h), nullptr);
  EXPECT_EQ(EffectOf(h)->time, 0);
  EXPECT_EQ(EffectOf(h)->live_particles, 0);
  ASSERT_NE(PlayerOf(h), nullptr);
  EXPECT_TRUE(host::kit::audio::IsPaused(PlayerOf(h)->KitPlayer()));
  service_->Resume(h, 0.0f);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_GT(EffectOf(h)->time, 0);
  EXPECT_FALSE(host::kit::audio::IsPaused(PlayerOf(h)->KitPlayer()));
}

// A world play starts its sound prepared behind a short delay; asked to start paused, the
// sound stays paused when the delay ends and plays only after Resume.
TEST_F(ServiceTest, WorldPlayStartedPausedStaysSilentUntilResume) {
  service_->set_sound_event_listener(&listener_);
  auto paused = [](void*, EffectPlayOptions* o) { o->start_paused = 1; };
  int context = 0;
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kEndlessEffect, kOrigin, kNoTurn, {&context, paused});
  ASSERT_FALSE(h.null());
  host::kit::audio::testing::TakeMemorySamples();
  for (int i = 0; i < 5; ++i) Frame();
  SoundPlayer* player = PlayerOf(h);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->KitSource(), nullptr) << "a positioned start";
  EXPECT_TRUE(host::kit::audio::IsPaused(player->KitPlayer()));
  EXPECT_EQ(player->GetPlayTimeMs(), 0);
  std::vector<float> mix = host::kit::audio::testing::TakeMemorySamples();
  ASSERT_FALSE(mix.empty());
  EXPECT_LT(host::kit::audio::testing::Rms(mix.data(), mix.size()), 1e-6);
  service_->Resume(h, 0.0f);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(host::kit::audio::IsPaused(player->KitPlayer()));
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_GT(player->GetPlayTimeMs(), 0);
  mix = host::kit::audio::testing::TakeMemorySamples();
  EXPECT_GT(host::kit::audio::testing::Rms(mix.data(), mix.size()), 0.05);
}

TEST_F(ServiceTest, ScreenEffectsTakeTheUserInterfaceScale) {
  auto doubled = [](void*, EffectPlayOptions* o) { o->scale[0] = 2.0f; };
  int context = 0;
  struct Case {
    EffectConfigure configure;
    float scale[3];
  };
  const Case cases[] = {{{}, {192.0f, -192.0f, 1.0f}}, {{&context, doubled}, {384.0f, -192.0f, 1.0f}}};
  for (const Case& c : cases) {
    const float at[2] = {10.0f, -4.0f};
    EffectHandle h;
    service_->PlayEffect2D(h, 0, kShortEffect, 0, at, 0.0f, c.configure);
    ASSERT_FALSE(h.null());
    Frame();
    EffectReference ref = service_->GetInstance(h);
    ASSERT_TRUE(ref);
    ASSERT_NE(ref.effect, nullptr);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(ref.effect->local_scale[a], c.scale[a]) << a;
    // Scale 1 and aspect factors 1 without an engine: world = local.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(ref->world.m[r][k], ref->local.m[r][k]);
    EXPECT_FLOAT_EQ(ref->world.m[0][3], 10.0f);
    EXPECT_EQ(ref.effect->parent_transform, &ref->world);
  }
}

TEST_F(ServiceTest, WorldEffectsGoIntoTheEngineSceneAndScreenEffectsIntoTheirViewsGraph) {
  zk::testing::TestScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  qor::gfxt::SceneGraph scene;
  engine.set_scene_graph(&scene);
  engine.views().resize(3);
  engine.views()[2].mode = 2;  // an orthographic view: layer 1's 2-D effects
  ScreenEffectServices screens;
  service_->set_screen_effects(&screens);
  const float at[2] = {0.0f, 0.0f};
  EffectHandle world, on_2d_view, on_3d_view;
  service_->PlayEffect(world, 0, kShortEffect, kOrigin, kNoTurn);
  service_->PlayEffect2D(on_2d_view, 0, kShortEffect, 1, at, 0.0f);
  service_->PlayEffect2D(on_3d_view, 0, kShortEffect, 0, at, 0.0f);
  EXPECT_EQ(EffectOf(world)->scene_graph, &scene);
  EXPECT_EQ(EffectOf(on_2d_view)->scene_graph, screens.GraphForView(2));
  EXPECT_EQ(EffectOf(on_3d_view)->scene_graph, &scene) << "view 1 is not orthographic";
  service_->ReleaseAll();
  Frame();
}

TEST_F(ServiceTest, ARefusedSoundGivesTheNullHandleAndItsRecordRetires) {
  service_->set_sound_event_listener(&listener_);
  listener_.refuse = true;
  EffectHandle h;
  service_->PlaySound2DEx(h, 0, kLoopSound);
  EXPECT_TRUE(h.null());
  EXPECT_EQ(service_->active_count(), 1u);
  Frame();
  EXPECT_EQ(service_->active_count(), 0u);
  EXPECT_EQ(PlayingPlayers(), 0u);
  // An effect play keeps its effect without the refused sound.
  service_->PlayEffectEx(h, 0, kEndlessEffect, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  EXPECT_EQ(PlayerOf(h), nullptr);
  EXPECT_EQ(PlayingPlayers(), 0u);
}

TEST_F(ServiceTest, BulkOperationsSelectByMaskOwnerAndTag) {
  service_->set_sound_event_listener(&listener_);
  struct Spec {
    uint64_t mask;
    uint32_t owner, tag, pool;
  };
  const Spec specs[3] = {{0b01, 7, 1, 0}, {0b10, 7, 2, 0}, {0b11, 8, 1, 1}};
  using Check = std::function<bool(EffectHandle)>;
  const Check stopped = [this](EffectHandle h) { return (FlagsOf(h) & kEffectStopRequested) != 0; };
  const Check paused = [this](EffectHandle h) {
    EffectInstanceSlot* s = SlotOf(h);
    return s != nullptr && (s->condition_bits & 4) != 0 && host::kit::audio::IsPaused(PlayerOf(h)->KitPlayer());
  };
  const Check running = [paused](EffectHandle h) { return !paused(h); };
  const Check hidden = [this](EffectHandle h) { return EffectOf(h)->visible_request == 0; };
  const Check slowed = [this](EffectHandle h) {
    return EffectOf(h)->time_scale == 0.5f && PlayerOf(h)->Speed() == 0.5f;
  };
  struct Case {
    const char* name;
    std::function<void(EffectService&)> op;
    Check check;
    bool selected[3];
  };
  const Case cases[] = {
      {"StopByGroupMask", [](EffectService& s) { s.StopByGroupMask(0b10, 0.0f); }, stopped, {false, true, true}},
      {"StopByOwner", [](EffectService& s) { s.StopByOwner(7, 0.0f); }, stopped, {true, true, false}},
      {"StopByOwnerAndId", [](EffectService& s) { s.StopByOwnerAndId(1, 7, 0.0f); }, stopped, {true, false, false}},
      {"StopByOwnerAndId other", [](EffectService& s) { s.StopByOwnerAndId(1, 9, 0.0f); }, stopped, {}},
      {"PauseByGroupMask", [](EffectService& s) { s.PauseByGroupMask(0b01, 0.0f); }, paused, {true, false, true}},
      {"ResumeByGroupMask",
       [](EffectService& s) {
         s.PauseByGroupMask(~0ull, 0.0f);
         s.ResumeByGroupMask(0b10, 0.0f);
       },
       running,
       {false, true, true}},
      {"ResumeByOwner",
       [](EffectService& s) {
         s.PauseByGroupMask(~0ull, 0.0f);
         s.ResumeByOwner(8, 0.0f);
       },
       running,
       {false, false, true}},
      {"HideByGroupMask", [](EffectService& s) { s.HideByGroupMask(0b10); }, hidden, {false, true, true}},
      {"ShowByGroupMask",
       [](EffectService& s) {
         s.HideByGroupMask(~0ull);
         s.ShowByGroupMask(0b01);
       },
       hidden,
       {false, true, false}},
      {"SetTimeScaleByGroupMask", [](EffectService& s) { s.SetTimeScaleByGroupMask(0b01, 0.5f); }, slowed,
       {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->ReleaseAll();
    Frame();
    EffectHandle h[3];
    for (int i = 0; i < 3; ++i) {
      auto set = [](void* spec, EffectPlayOptions* o) {
        const Spec& s = *static_cast<const Spec*>(spec);
        o->group_mask = s.mask;
        o->owner_id = s.owner;
        o->tag = s.tag;
        o->player_pool = s.pool;
      };
      service_->PlayEffectEx(h[i], 0, kEndlessEffect, kOrigin, kNoTurn, {const_cast<Spec*>(&specs[i]), set});
      ASSERT_FALSE(h[i].null());
      ASSERT_NE(PlayerOf(h[i]), nullptr) << i;
    }
    Frame();
    c.op(*service_);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.check(h[i]), c.selected[i]) << i;
  }
}

TEST_F(ServiceTest, TheListenerHearsOfMuteChangesOnce) {
  service_->set_sound_event_listener(&listener_);
  for (uint8_t flag : {1, 1, 0, 0, 1}) service_->SetEventListenerFlag(flag);
  EXPECT_EQ(listener_.mutes, (std::vector<uint8_t>{1, 0, 1}));
}

TEST_F(ServiceTest, SettersThroughAHeldReferenceReachTheWorldAtTheNextUpdate) {
  EffectHandle h;
  service_->PlaySoundEvent(h, 0, kShortSound, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  {
    EffectReference ref = service_->GetInstance(h);
    ASSERT_TRUE(ref);
    EffectRequest::SetTransform(ref.get(), 1.0f, 2.0f, 3.0f, {0.0f, 0.0f, 1.0f, 0.0f});  // half a turn about z
    EXPECT_FLOAT_EQ(ref->world.m[0][3], 0.0f);
  }
  service_->PrepareRender(0.0f);
  EffectReference ref = service_->GetInstance(h);
  EXPECT_FLOAT_EQ(ref->world.m[0][0], -1.0f);
  EXPECT_FLOAT_EQ(ref->world.m[2][3], 3.0f);
  EffectRequest::SetPosition2D(ref.get(), 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(ref->local.m[2][3], 0.0f);
}

TEST_F(ServiceTest, AnAttachedRecordFollowsItsNodeWhileTheActorLives) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  system.ReserveEntities(4);
  struct Case {
    uint32_t scale_mode;
    float world_x_axis;  // the world matrix's first diagonal entry while attached
  };
  for (const Case c : {Case{qor::node::TransformNode::kScaleModeSingle, 2.0f},
                       Case{qor::node::TransformNode::kScaleModeCompensated, 1.0f}}) {
    SCOPED_TRACE(c.scale_mode);
    auto actor = std::make_unique<core::Entity>("actor", false);
    qor::node::TransformNode node;
    node.scale_mode = c.scale_mode;
    node.world_store = node.unscaled_store = qor::math::IdentityMatrix34();
    node.world_store.m[0][0] = node.world_store.m[1][1] = node.world_store.m[2][2] = 2.0f;  // scaled by 2
    node.world_store.m[0][3] = node.unscaled_store.m[0][3] = 5.0f;
    node.unscaled_world = c.scale_mode == qor::node::TransformNode::kScaleModeCompensated ? &node.unscaled_store
                                                                                          : &node.world_store;
    struct Attach {
      qor::node::TransformNode* node;
      core::Entity* actor;
    } attach{&node, actor.get()};
    auto set = [](void* a, EffectPlayOptions* o) {
      o->attach_node = static_cast<Attach*>(a)->node;
      o->attach_actor = static_cast<Attach*>(a)->actor;
    };
    const float at[3] = {1.0f, 0.0f, 0.0f};
    EffectHandle h;
    service_->PlayEffectEx(h, 0, kEndlessEffect, at, kNoTurn, {&attach, set});
    ASSERT_FALSE(h.null());
    Frame();
    EXPECT_FLOAT_EQ(service_->GetInstance(h)->world.m[0][3], 7.0f);  // 2 x 1 + 5
    EXPECT_FLOAT_EQ(service_->GetInstance(h)->world.m[0][0], c.world_x_axis);
    node.world_store.m[0][3] = node.unscaled_store.m[0][3] = 10.0f;
    Frame();
    EXPECT_FLOAT_EQ(service_->GetInstance(h)->world.m[0][3], 12.0f);
    actor->Detach();  // the actor is gone: the local transform from now on, even when it returns
    Frame();
    EXPECT_EQ(service_->GetInstance(h)->attach_actor_id, 0u);
    EXPECT_FLOAT_EQ(service_->GetInstance(h)->world.m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(service_->GetInstance(h)->world.m[0][0], 1.0f);
    service_->Stop(h, 0.0f);
    Frame();
  }
  core::EntitySystem::SetInstance(nullptr);
}

class FullServiceTest : public ServiceTest {
 protected:
  FullServiceTest() : ServiceTest(2) {}
};

TEST_F(FullServiceTest, AFullContainerRefusesThePlayAndStopsWhatItStarted) {
  EffectHandle a, b, c;
  service_->PlaySound2DEx(a, 0, kLoopSound);
  service_->PlaySound2DEx(b, 0, kLoopSound);
  ASSERT_FALSE(a.null());
  ASSERT_FALSE(b.null());
  Frame();
  EXPECT_EQ(PlayingPlayers(), 2u);
  EXPECT_TRUE(service_->PlayEffectEx(c, 0, kEndlessEffect, kOrigin, kNoTurn).null());
  EXPECT_TRUE(service_->PlaySound2D(c, 0, kShortSound).null());
  EXPECT_EQ(service_->active_count(), 2u);
  EXPECT_EQ(service_->container().live_count(), 2u);
  EXPECT_EQ(LiveEffects(), 0u);
  Frame();
  EXPECT_EQ(PlayingPlayers(), 2u);
  service_->ReleaseAll();
  Frame();
  EXPECT_EQ(PlayingPlayers(), 0u);
  EXPECT_EQ(service_->container().dead_count(), 0u);
}

class NoLayerServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    with_sound_layer_ = false;
    ServiceTest::SetUp();
  }
};

TEST_F(NoLayerServiceTest, SoundPlaysFailWithoutASoundLayerAndEffectsStillPlay) {
  EffectHandle h;
  EXPECT_TRUE(service_->PlaySound2D(h, 0, kShortSound).null());
  EXPECT_TRUE(service_->PlaySoundEventEx(h, 0, kLoopSound, kOrigin, kNoTurn).null());
  EXPECT_FALSE(service_->PlayEffect(h, 0, kShortEffect, kOrigin, kNoTurn).null());
  EXPECT_EQ(service_->active_count(), 1u);
  EXPECT_TRUE(service_->IsSoundIdle());
}

}  // namespace
}  // namespace app::system::test
