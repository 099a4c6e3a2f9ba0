// The cut commands: records run as the cut passes their time, in stream order; the
// effects and sounds they start, with their instance parameters and handle lists; music,
// cameras and actor motions.
#include "story/cut/cut_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/actor.h"
#include "cut_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "formats/cut_writer.h"
#include "runtime/name_hash.h"

namespace story_test {
namespace {

using app::game::action::CutCommandPlayback;
using app::game::action::CutSceneActorEntry;
using app::game::action::CutSceneActorRegistry;
using app::game::action::CutSceneCutSequence;
using app::game::action::CutSceneHandleList;
using app::system::EffectConfigure;
using app::system::EffectHandle;
using app::system::EffectPlayOptions;
using formats::CutCommandValues;
namespace cut = app::game::action;

constexpr uint32_t kScene = 0x5C3E0001u;
constexpr uint32_t kActorKey = 0xA0C7000Au;

// Records every play with the options its callback filled, and every stop.
struct RecordingEffects : cut::CutEffectPort {
  struct Play {
    std::string call;
    uint32_t group = 0, id = 0;
    float position[3] = {};
    EffectPlayOptions options;
    EffectHandle handle;
  };
  struct SoundParameters {
    float volume;
    int32_t pitch;
    float control0, control1;
  };
  EffectHandle Record(const char* call, uint32_t group, uint32_t id, const float* position, EffectConfigure configure) {
    Play play{call, group, id, {}, {}, {++serial, serial}};
    if (position != nullptr)
      for (int k = 0; k < 3; ++k) play.position[k] = position[k];
    if (configure.context != nullptr) configure.function(configure.context, &play.options);
    plays.push_back(play);
    return play.handle;
  }
  EffectHandle PlayEffect(bool ex, uint32_t group, uint32_t id, const float position[3], const qor::math::Quaternion&,
                          EffectConfigure configure) override {
    return Record(ex ? "EffectEx" : "Effect", group, id, position, configure);
  }
  EffectHandle PlaySound2D(bool ex, uint32_t group, uint32_t id, EffectConfigure configure) override {
    return Record(ex ? "Sound2DEx" : "Sound2D", group, id, nullptr, configure);
  }
  EffectHandle PlaySoundEvent(bool ex, uint32_t group, uint32_t id, const float position[3],
                              const qor::math::Quaternion&, EffectConfigure configure) override {
    return Record(ex ? "SoundEventEx" : "SoundEvent", group, id, position, configure);
  }
  void SetSoundParameters(EffectHandle, float volume, int32_t pitch, float control0, float control1) override {
    sound_parameters.push_back({volume, pitch, control0, control1});
  }
  void Stop(EffectHandle handle, float) override { stopped.push_back(handle.serial); }
  app::system::GameSoundController* sound_controller() override { return sound; }

  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (const Play& p : plays) out.push_back(p.id);
    return out;
  }
  uint32_t serial = 0;
  std::vector<Play> plays;
  std::vector<SoundParameters> sound_parameters;
  std::vector<uint32_t> stopped;  // serials
  app::system::GameSoundController* sound = nullptr;
};

// The cast of these tests: the commands and nothing else.
struct CommandCast : cut::CutSceneCast {
  explicit CommandCast(CutCommandPlayback& p) : playback(p) {}
  uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& c, const app::system::script::CutStream& stream,
                   uint64_t offset, float ratio, bool has_talk) override {
    return playback.PlayCut(player, c, stream, offset, ratio, has_talk);
  }
  void StopCutHandles(CutSceneCutSequence& c) override { playback.StopCutHandles(c); }
  CutCommandPlayback& playback;
};

// Payload bytes in record order.
struct Payload {
  Payload& W(uint32_t v) {
    formats::AppendPayloadWord(&bytes, v);
    return *this;
  }
  Payload& F(float v) {
    formats::AppendPayloadFloat(&bytes, v);
    return *this;
  }
  Payload& B(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

struct EffectValues {
  uint32_t id = 1;
  float offset[3] = {};
  uint32_t actor = 0;
  uint8_t attached = 0, variant = 0, keep = 0;
};
CutCommandValues EffectRecord(float time, const EffectValues& e) {
  Payload p;
  p.W(e.id).F(e.offset[0]).F(e.offset[1]).F(e.offset[2]);
  p.F(0).F(0).F(0).F(1).F(1).F(1).W(e.actor).W(0).B(e.attached).B(e.variant).B(e.keep);
  return {cut::kCutEffect, time, p.bytes};
}

struct SoundValues {
  uint32_t kind = cut::kCutSound;
  uint32_t id = 1;
  uint32_t key = 0;
  uint32_t actor = 0;
  uint8_t positional = 0;
  uint8_t start = 1;  // held sounds only
};
CutCommandValues SoundRecord(float time, const SoundValues& s) {
  Payload p;
  p.W(s.id).W(s.key).F(0.5f).W(200).F(0).F(0.25f).F(0.75f).W(s.actor).W(0).B(s.positional);
  if (s.kind == cut::kCutSoundHeld) p.B(s.start);
  return {s.kind, time, p.bytes};
}

CutCommandValues MotionRecord(uint32_t kind, float time, uint32_t actor, uint32_t motion) {
  Payload p;
  p.W(actor).W(motion).W(0).B(0);
  return {kind, time, p.bytes};
}

class CutCommandsTest : public CutFixture {
 protected:
  void SetUp() override {
    CutFixture::SetUp();
    entities_ = std::make_unique<core::EntitySystem>(nullptr);
    core::EntitySystem::SetInstance(entities_.get());
    cut_.sequence_id = kScene;
    cut_.cut_scene_id = kScene;
    Begin(&cast_);
  }
  void TearDown() override {
    player_.reset();
    actor_.reset();
    core::EntitySystem::SetInstance(nullptr);
    entities_.reset();
    CutFixture::TearDown();
  }
  // Registers an actor at `position` under kActorKey.
  app::actor::Actor& RegisterActor(const float position[3] = nullptr) {
    actor_ = std::make_unique<app::actor::Actor>("cast", false);
    if (position != nullptr) core::SetActorPosition(actor_.get(), position);
    actor_->control_node.UpdateSelf();
    CutSceneActorEntry entry;
    entry.key = kActorKey;
    entry.actor = actor_.get();
    registry_.Put(entry);
    return *actor_;
  }
  // Runs `records` (kept as the stream) from `offset` up to `ratio`; the cursor.
  uint64_t Run(const std::vector<CutCommandValues>& records, float ratio, bool has_talk = false,
               uint64_t offset = app::system::script::kCutStreamPrefix) {
    image_ = formats::BuildCutStreamImage(records);
    return playback_.PlayCut(*player_, cut_, {image_.data(), image_.size()}, offset, ratio, has_talk);
  }

  std::unique_ptr<core::EntitySystem> entities_;
  RecordingEffects effects_;
  CutSceneActorRegistry registry_;
  CutCommandPlayback playback_{registry_, &effects_};
  CommandCast cast_{playback_};
  CutSceneCutSequence cut_;
  std::unique_ptr<app::actor::Actor> actor_;
  std::vector<uint8_t> image_;
};

// Frame by frame: a record runs once the ratio exceeds its time (one at the ratio waits),
// records of one time run in stream order, and the cursor ends at the terminator.
TEST_F(CutCommandsTest, RecordsRunOnceTheRatioPassesTheirTimeInStreamOrder) {
  const std::vector<CutCommandValues> records = {EffectRecord(0.0f, {.id = 1}), EffectRecord(0.5f, {.id = 2}),
                                                 EffectRecord(0.5f, {.id = 3}), EffectRecord(0.75f, {.id = 4})};
  struct Step {
    float ratio;
    std::vector<uint32_t> played;  // all so far
  };
  const Step steps[] = {{0.0f, {}}, {0.25f, {1}}, {0.5f, {1}}, {0.6f, {1, 2, 3}}, {0.75f, {1, 2, 3}},
                        {1.0f, {1, 2, 3, 4}}};
  uint64_t cursor = app::system::script::kCutStreamPrefix;
  for (const Step& step : steps) {
    cursor = Run(records, step.ratio, false, cursor);
    EXPECT_EQ(effects_.ids(), step.played) << "ratio " << step.ratio;
  }
  EXPECT_EQ(cursor, image_.size() - app::system::script::kCutRecordHead) << "at the terminator";
}

TEST_F(CutCommandsTest, InstancesCarryTheCutsParametersAndPlacement) {
  const float origin[3] = {1.0f, 2.0f, 3.0f};
  player_->SetOrigin(origin);
  const float at[3] = {10.0f, 0.0f, 5.0f};
  app::actor::Actor& actor = RegisterActor(at);
  struct Case {
    const char* name;
    CutCommandValues record;
    std::string call;
    uint32_t group;
    float position[3];
    bool attached;
    uint32_t pool;
    size_t effect_handles, sound_handles;
  };
  const uint32_t any = 0xFFFFFFFFu;
  const Case cases[] = {
      {"effect on the root", EffectRecord(0, {.id = 7}), "Effect", kScene, {1, 2, 3}, false, any, 1, 0},
      {"effect offset on the root", EffectRecord(0, {.id = 7, .offset = {1, 0, 0}}), "Effect", kScene, {2, 2, 3},
       false, any, 1, 0},
      {"variant effect on the actor", EffectRecord(0, {.id = 7, .actor = kActorKey, .variant = 1}), "EffectEx",
       kScene, {10, 0, 5}, false, any, 1, 0},
      {"attached effect", EffectRecord(0, {.id = 7, .offset = {0, 1, 0}, .actor = kActorKey, .attached = 1}),
       "Effect", kScene, {0, 1, 0}, true, any, 1, 0},
      {"2-D sound", SoundRecord(0, {.id = 9, .actor = kActorKey}), "Sound2D", any, {}, false, 2, 0, 1},
      {"sound on the actor", SoundRecord(0, {.id = 9, .actor = kActorKey, .positional = 1}), "SoundEvent", any,
       {0, 0, 0}, true, 2, 0, 1},
      {"sound on the root", SoundRecord(0, {.id = 9, .positional = 1}), "SoundEvent", any, {1, 2, 3}, false, 2, 0, 1},
      {"held sound", SoundRecord(0, {.kind = cut::kCutSoundHeld, .id = 9, .positional = 1}), "SoundEventEx", any,
       {1, 2, 3}, false, any, 0, 1},
      {"sound at the actor's node",
       SoundRecord(0, {.kind = cut::kCutSoundAtNode, .id = 9, .actor = kActorKey, .positional = 1}), "SoundEvent",
       any, {10, 0, 5}, false, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effects_.plays.clear();
    effects_.sound_parameters.clear();
    playback_.StopCutHandles(cut_);
    Run({c.record}, 0.5f);
    ASSERT_EQ(effects_.plays.size(), 1u);
    const RecordingEffects::Play& play = effects_.plays[0];
    EXPECT_EQ(play.call, c.call);
    EXPECT_EQ(play.group, c.group);
    if (c.call != "Sound2D") {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(play.position[k], c.position[k], 1e-5f) << k;
    }
    EXPECT_EQ(play.options.group_mask, cut::kCutSceneUpdateRateSource);
    EXPECT_EQ(play.options.owner_id, kScene);
    EXPECT_EQ(play.options.player_pool, c.pool);
    EXPECT_EQ(play.options.attach_node, c.attached ? actor.GetRootNode() : nullptr);
    EXPECT_EQ(play.options.attach_actor, c.attached ? &actor : nullptr);
    EXPECT_EQ(playback_.effect_handles().entries().size(), c.effect_handles);
    EXPECT_EQ(playback_.sound_handles().entries().size(), c.sound_handles);
    if (c.sound_handles != 0) {
      ASSERT_EQ(effects_.sound_parameters.size(), 1u);
      EXPECT_FLOAT_EQ(effects_.sound_parameters[0].volume, 0.5f);
      EXPECT_EQ(effects_.sound_parameters[0].pitch, 200);
      EXPECT_FLOAT_EQ(effects_.sound_parameters[0].control1, 0.75f);
    }
  }
}

// Entries of one key stay together in arrival order; a range is found and erased by key.
TEST(CutSceneHandleListTest, SortedByKeyNewEntriesBehindTheirKey) {
  CutSceneHandleList list;
  const uint32_t keys[] = {5, 2, 5, 9, 2};
  for (uint32_t i = 0; i < 5; ++i) list.Add(keys[i], EffectHandle{i + 1, i}, false);
  std::vector<uint32_t> order;
  for (const auto& e : list.entries()) order.push_back(e.handle.serial);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 1, 3, 4}));
  EXPECT_EQ(list.FindFirstHandle(5), 2u);
  EXPECT_EQ(list.FindHandleEnd(5), 4u);
  EXPECT_EQ(list.FindFirstHandle(3), list.FindHandleEnd(3)) << "no key 3: an empty range";
  list.EraseHandles(5);
  order.clear();
  for (const auto& e : list.entries()) order.push_back(e.handle.serial);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 4}));
}

// A cut scene with a talk leaves the music to the talk and its held sounds running.
TEST_F(CutCommandsTest, ACutSceneWithATalkLeavesMusicAndHeldSoundsAlone) {
  for (const bool talk : {false, true}) {
    SCOPED_TRACE(talk ? "with a talk" : "without a talk");
    app::system::GameSoundController sound(nullptr, nullptr);
    effects_.sound = &sound;
    playback_.StopCutHandles(cut_);
    effects_.stopped.clear();
    Payload start, volume, stop;
    start.W(0x3C0E).W(0).W(250);
    volume.F(0.5f).W(100);
    stop.W(0).W(2000);
    const std::vector<CutCommandValues> records = {
        SoundRecord(0.0f, {.kind = cut::kCutSoundHeld, .id = 4, .key = 7}),
        {cut::kCutMusicStart, 0.1f, start.bytes},
        {cut::kCutMusicVolume, 0.2f, volume.bytes},
        SoundRecord(0.3f, {.kind = cut::kCutSoundHeld, .id = 4, .key = 7, .start = 0}),
    };
    const uint64_t cursor = Run(records, 0.05f);  // the held sound starts either way
    Run(records, 0.5f, talk, cursor);
    const app::system::MusicRequest& request = sound.music().slot(0).request;
    EXPECT_EQ(request.sound_id, talk ? 0u : 0x3C0Eu);
    EXPECT_FLOAT_EQ(request.fade_out, talk ? 0.0f : 0.25f);
    EXPECT_FLOAT_EQ(request.volume, talk ? 1.0f : 0.5f);
    EXPECT_FLOAT_EQ(request.volume_fade, talk ? 0.0f : 0.1f);
    EXPECT_EQ(sound.requested_mask(), talk ? 0u : 1u);
    EXPECT_EQ(effects_.stopped.size(), talk ? 0u : 1u);
    EXPECT_EQ(playback_.sound_handles().entries().size(), talk ? 1u : 0u);
    if (!talk) {
      Run({{cut::kCutMusicStop, 0.0f, stop.bytes}}, 0.5f);
      EXPECT_EQ(request.sound_id, 0u);
      EXPECT_FLOAT_EQ(request.fade_out, 2.0f);
    }
    effects_.sound = nullptr;
  }
}

// Through the player: the first cut's kept effect and held sound stop when it is released
// (the next cut opens); the other effect and the one-shot sound go on.
TEST_F(CutCommandsTest, KeptEffectsAndHeldSoundsStopWhenTheirCutIsReleased) {
  PlaceCut(kScene, 1, 6.0f,
           {EffectRecord(0.0f, {.id = 1, .keep = 0}), EffectRecord(0.0f, {.id = 2, .keep = 1}),
            SoundRecord(0.0f, {.id = 3}), SoundRecord(0.0f, {.kind = cut::kCutSoundHeld, .id = 4})});
  PlaceCut(kScene, 2, 6.0f);
  player_->AddCutNoForScript(kScene, 1, 0, 0.0f, 0.0f, 0.0f);
  player_->AddCutNoForScript(kScene, 2, 0, 0.0f, 0.0f, 0.0f);
  player_->RequestStart();
  ASSERT_TRUE(Playing());
  ASSERT_TRUE(FramesUntil([&] { return effects_.plays.size() == 4; }));
  EXPECT_TRUE(effects_.stopped.empty());
  ASSERT_TRUE(FramesUntil([&] {
    qor::async::ScopedCriticalSection hold(player_->lock());
    return !player_->current_cuts().empty() && player_->current_cuts().front()->cut_number == 2 && HeadState() == 6;
  }));
  std::vector<uint32_t> stopped_ids;
  for (uint32_t serial : effects_.stopped) stopped_ids.push_back(effects_.plays[serial - 1].id);
  EXPECT_EQ(stopped_ids, (std::vector<uint32_t>{2, 4}));
  EXPECT_TRUE(playback_.effect_handles().entries().empty());
  EXPECT_TRUE(playback_.sound_handles().entries().empty());
  EXPECT_EQ(effects_.plays[0].options.owner_id, kScene);
}

// A target record binds view 0 to camera 4 with its blend and aims it at the root-relative
// point; a later camera motion record goes back to camera 5 at once.
TEST_F(CutCommandsTest, TargetSwitchesToCameraFourAndAMotionBackToFive) {
  core::CameraManager cameras(4, 8, qor::memory::StaticAllocator());
  world_.camera_manager = &cameras;
  cameras.CreateFixedCamera(cut::kCutCameraFixed);
  cameras.CreateMotionCamera(cut::kCutCameraMotion5);
  cameras.SetViewCamera(0, cut::kCutCameraMotion5, 0.0f, 0);
  player_->set_camera_mode(cut::kCutCameraMotion5);
  const float origin[3] = {10.0f, 0.0f, 0.0f};
  player_->SetOrigin(origin);
  Payload target, motion;
  target.F(1).F(2).F(3).F(12);
  motion.W(0x77).B(1).B(1);
  Run({{cut::kCutCameraTarget, 0.0f, target.bytes}}, 0.5f);
  EXPECT_EQ(player_->camera_mode(), cut::kCutCameraFixed);
  EXPECT_EQ(cameras.GetViewCamera(0)->current_index, cut::kCutCameraFixed);
  EXPECT_FLOAT_EQ(cameras.GetViewCamera(0)->blend_time, 12.0f);
  const auto& blend = player_->target_blend();
  EXPECT_FLOAT_EQ(blend.to[0], 11.0f);
  EXPECT_FLOAT_EQ(blend.to[2], 3.0f);
  EXPECT_NEAR(blend.duration, 0.2f, 1e-6f);
  Run({{cut::kCutCameraMotion, 0.0f, motion.bytes}}, 0.5f);
  EXPECT_EQ(player_->camera_mode(), cut::kCutCameraMotion5);
  EXPECT_EQ(cameras.GetViewCamera(0)->current_index, cut::kCutCameraMotion5);
  EXPECT_FLOAT_EQ(cameras.GetViewCamera(0)->blend_time, 0.0f);
  EXPECT_EQ(player_->camera_motion_key(), 0x77u);
  EXPECT_EQ(player_->camera_motion_loop(), 1u);
  EXPECT_EQ(player_->first_camera_motion(), 0u);
  EXPECT_EQ(player_->projection_flag_set(), 1u);
  player_.reset();
  world_.camera_manager = nullptr;
}

// Eye and target records blend from the last goal to the root-relative point or back to
// the initial one, over their blend frames; the reflection pass reaches the world.
TEST_F(CutCommandsTest, CameraBlendsAndTheReflectionPass) {
  struct ReflectionWorld : RecordingCutWorld {
    void SetReflectionPassEnabled(bool on) override { switches.push_back(on); }
    std::vector<bool> switches;
  } world;
  CutScenePlayer player(1, &world);
  const float origin[3] = {0.0f, 5.0f, 0.0f};
  player.SetOrigin(origin);
  player.Start();  // the initial eye (0, 5, 0) and target (0, 5, 5): no view to take them from
  Payload eye, eye_back, target, target_back, off;
  eye.F(1).F(0).F(2).F(45).F(30);
  eye_back.F(0).F(6);
  target.F(0).F(1).F(0).F(12);
  target_back.F(18);
  off.B(0);
  struct Case {
    const char* name;
    CutCommandValues record;
    bool target;
    float to[3];
    float from[3];
    float duration;
  };
  const Case cases[] = {
      {"eye", {cut::kCutCameraEye, 0, eye.bytes}, false, {1, 5, 2}, {0, 5, 0}, 0.5f},
      {"eye back", {cut::kCutCameraEyeBack, 0, eye_back.bytes}, false, {0, 5, 0}, {1, 5, 2}, 0.1f},
      {"target", {cut::kCutCameraTarget, 0, target.bytes}, true, {0, 6, 0}, {0, 5, 5}, 0.2f},
      {"target back", {cut::kCutCameraTargetBack, 0, target_back.bytes}, true, {0, 5, 5}, {0, 6, 0}, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_ = formats::BuildCutStreamImage({c.record});
    playback_.PlayCut(player, cut_, {image_.data(), image_.size()}, app::system::script::kCutStreamPrefix, 0.5f,
                      false);
    const CutScenePlayer::Blend& blend = c.target ? player.target_blend() : player.eye_blend();
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(blend.to[k], c.to[k]) << k;
      EXPECT_FLOAT_EQ(blend.from[k], c.from[k]) << k;
    }
    EXPECT_FLOAT_EQ(blend.timer, 0.0f);
    EXPECT_NEAR(blend.duration, c.duration, 1e-6f);
  }
  image_ = formats::BuildCutStreamImage({{cut::kCutReflectionPass, 0, off.bytes}});
  playback_.PlayCut(player, cut_, {image_.data(), image_.size()}, app::system::script::kCutStreamPrefix, 0.5f, false);
  EXPECT_EQ(world.switches, std::vector<bool>{false});
  EXPECT_EQ(player.reflection_pass(), 0u);
}

// A record naming a key the registry does not hold is passed over; the registry keeps its
// one entry untouched.
TEST_F(CutCommandsTest, AnUnregisteredActorKeySkipsTheRecord) {
  RegisterActor();
  const uint32_t stranger = 0xBAD0BAD0u;
  const std::vector<CutCommandValues> records = {
      EffectRecord(0.0f, {.actor = stranger}),
      SoundRecord(0.0f, {.actor = stranger, .positional = 1}),
      SoundRecord(0.0f, {.kind = cut::kCutSoundHeld, .actor = stranger}),
      SoundRecord(0.0f, {.kind = cut::kCutSoundAtNode, .actor = stranger}),
      MotionRecord(cut::kCutActorMotion, 0.0f, stranger, 5),
      MotionRecord(cut::kCutCurrentMotion, 0.0f, stranger, 5),
  };
  const uint64_t cursor = Run(records, 0.5f);
  EXPECT_EQ(cursor, image_.size() - app::system::script::kCutRecordHead);
  EXPECT_TRUE(effects_.plays.empty());
  ASSERT_EQ(registry_.size(), 1u);
  EXPECT_EQ(registry_.entries()[0].key, kActorKey);
  EXPECT_EQ(registry_.entries()[0].motion_id, 0u);
  EXPECT_EQ(registry_.entries()[0].placed, 0u);
}

// Motion set 2 is built from the cut's ".eanm" once per data: a second record over the
// same data keeps it, a current-motion record goes back to the actor's own set and the
// next motion record builds it again. The first motion puts the actor at the root.
TEST_F(CutCommandsTest, ActorMotionBuildsItsSetOncePerData) {
  app::actor::Actor& actor = RegisterActor();
  ASSERT_TRUE(actor.AttachAnimation(3, false));
  ASSERT_TRUE(actor.AttachMove());
  auto* animation = static_cast<core::EntityAnimation*>(actor.animation);
  ASSERT_NE(animation->CreateAnimationSet(0, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_GT(animation->set_count, 2u);
  actor.AddDisableFlags(core::kReasonCutScene);
  formats::CutArchiveValues values{.cut_number = 1, .length_frames = 60.0f};
  values.extra = {{qor::util::NameHashContinue(".eanm", kActorKey), {1, 2, 3, 4}},
                  {qor::util::NameHashContinue(".qmot", kActorKey), {5, 6, 7, 8}}};
  const std::vector<uint8_t> archive = formats::BuildCutArchive(values);
  ASSERT_TRUE(cut_.archive.Attach(const_cast<uint8_t*>(archive.data()), archive.size()));
  const float origin[3] = {4.0f, 0.0f, -2.0f};
  player_->SetOrigin(origin);

  Run({MotionRecord(cut::kCutActorMotion, 0.0f, kActorKey, 11)}, 0.5f);
  core::EntityAnimation::AnimationSet* built = animation->GetSet(2);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(animation->current_set, 2u);
  built->root_scale[0] = 7.0f;  // marks this build
  CutSceneActorEntry* entry = registry_.Find(kActorKey);
  EXPECT_EQ(entry->motion_id, 11u);
  EXPECT_EQ(entry->placed, 1u);
  EXPECT_EQ(entry->uses_own_set, 0u);
  EXPECT_FLOAT_EQ(actor.control_node.position[0], 4.0f);
  EXPECT_FLOAT_EQ(actor.control_node.position[2], -2.0f);
  const auto* move = static_cast<const core::EntityMove*>(actor.move);
  EXPECT_FLOAT_EQ(move->previous_position[0], 4.0f) << "the move is placed at the root with the actor";
  EXPECT_FLOAT_EQ(move->previous_position[2], -2.0f);
  EXPECT_EQ(actor.ReadDisableWord() & core::kReasonCutScene, 0u);

  Run({MotionRecord(cut::kCutActorMotion, 0.0f, kActorKey, 12)}, 0.5f);
  ASSERT_NE(animation->GetSet(2), nullptr);
  EXPECT_EQ(animation->GetSet(2)->root_scale[0], 7.0f) << "the same data: not rebuilt";
  EXPECT_EQ(entry->motion_id, 12u);

  Run({MotionRecord(cut::kCutCurrentMotion, 0.0f, kActorKey, 13)}, 0.5f);
  EXPECT_EQ(animation->GetSet(2), nullptr);
  EXPECT_EQ(animation->current_set, 0u);
  EXPECT_EQ(entry->uses_own_set, 1u);
  EXPECT_EQ(entry->motion_set, nullptr);
  EXPECT_EQ(entry->motion_id, 13u);

  Run({MotionRecord(cut::kCutActorMotion, 0.0f, kActorKey, 14)}, 0.5f);
  ASSERT_NE(animation->GetSet(2), nullptr);
  EXPECT_EQ(animation->GetSet(2)->root_scale[0], 1.0f) << "built again after the own set";
  EXPECT_EQ(animation->current_set, 2u);
  cut_.archive.Release();
}

}  // namespace
}  // namespace story_test
