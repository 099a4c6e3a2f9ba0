#include "effects_sound/sound/sound_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/math/matrix_ops.h"

#include "sound_fixture.h"

namespace app::system::test {
namespace {

class SoundPlayerTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    ASSERT_NE(Make(), nullptr);
  }
  SoundPlayer* Start(uint32_t cue, uint32_t pool = 0) {
    id_ = layer_->Play(bank_, cue, pool);
    Step(17);
    return layer_->FindPlayer(id_);
  }
  kit::testing::PlayerInfo Kit(SoundPlayer* p) { return kit::testing::GetPlayerInfo(p->KitPlayer()); }
  SoundPlayerId id_ = kNoSoundPlayer;
};

TEST_F(SoundPlayerTest, VolumeAppliesAtOnceOrRampsAndIsClamped) {
  SoundPlayer* p = Start(kLoopCue);
  ASSERT_NE(p, nullptr);
  p->SetVolume(0.5f, 0);
  EXPECT_FLOAT_EQ(Kit(p).volume, 0.5f);
  p->SetVolume(1.0f, 0);
  p->SetVolume(0.5f, 1000);
  EXPECT_FLOAT_EQ(Kit(p).volume, 1.0f);  // nothing sent until an update
  for (int i = 0; i < 5; ++i) Step(100);
  EXPECT_FLOAT_EQ(p->Factor(0), 0.75f);
  EXPECT_FLOAT_EQ(Kit(p).volume, 0.75f);
  p->SetVolume(3.0f, 0);
  EXPECT_FLOAT_EQ(p->Factor(0), 2.0f);
  p->SetVolume(std::nanf(""), 0);
  EXPECT_FLOAT_EQ(p->Factor(0), 2.0f);
}

TEST_F(SoundPlayerTest, PauseFadesThenPausesAndResumesAtFullVolume) {
  SoundPlayer* p = Start(kLoopCue);
  p->Pause(true, 300);
  EXPECT_TRUE(p->PausePending());
  Step(150);
  EXPECT_NEAR(p->Factor(1), 0.5f, 1e-5f);
  EXPECT_FALSE(kit::IsPaused(p->KitPlayer()));
  Step(150);
  EXPECT_TRUE(kit::IsPaused(p->KitPlayer()));
  EXPECT_FALSE(p->PausePending());
  p->Pause(false, 0);
  EXPECT_FALSE(kit::IsPaused(p->KitPlayer()));
  EXPECT_FLOAT_EQ(p->Factor(1), 1.0f);
  EXPECT_FLOAT_EQ(Kit(p).volume, 1.0f);

  // With factor 1 at 0 already the pause is immediate.
  p->SetFadeFactor(0.0f, 0, true);
  p->Pause(true, 300);
  EXPECT_TRUE(kit::IsPaused(p->KitPlayer()));
  EXPECT_FALSE(p->PausePending());
}

TEST_F(SoundPlayerTest, StopFadesOutOrHandsTheFadeToTheFader) {
  SoundPlayer* p = Start(kLoopCue);
  p->Stop(200);
  EXPECT_TRUE(p->StopPending());
  EXPECT_TRUE(p->HasPlayback());
  Step(200);  // the ramp ends and the stop is carried out
  EXPECT_FALSE(p->HasPlayback());
  Step(17);
  EXPECT_EQ(layer_->FindPlayer(id_), nullptr);

  SoundPlayer* f = Start(kLoopCue, 1);
  ASSERT_NE(f, nullptr);
  f->Stop(500);
  EXPECT_EQ(Kit(f).fade_out_ms, 500);
  EXPECT_EQ(Kit(f).stops, 1u);
  EXPECT_FALSE(f->HasPlayback());
  Step(100);
  EXPECT_NE(layer_->FindPlayer(id_), nullptr);  // still fading in the kit
  Step(450);
  EXPECT_EQ(layer_->FindPlayer(id_), nullptr);
}

TEST_F(SoundPlayerTest, AVolumeRampEndingFirstLeavesAPauseOrStopFadeRunning) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "pause");
    SoundPlayer* p = Start(kLoopCue);
    ASSERT_NE(p, nullptr);
    p->SetVolume(0.5f, 100);
    if (stop) p->Stop(400); else p->Pause(true, 400);
    Step(100);  // the volume ramp ends; the fade of factor 1 is a quarter through
    EXPECT_FLOAT_EQ(p->Factor(0), 0.5f);
    EXPECT_NEAR(p->Factor(1), 0.75f, 1e-5f);
    EXPECT_TRUE(p->HasPlayback());
    EXPECT_FALSE(kit::IsPaused(p->KitPlayer()));
    EXPECT_TRUE(stop ? p->StopPending() : p->PausePending());
    Step(300);  // the fade ends and carries out what waited for it
    EXPECT_EQ(p->HasPlayback(), !stop);
    EXPECT_EQ(kit::IsPaused(p->KitPlayer()), !stop);
    if (!stop) p->Stop(0);
    Step(17);
    EXPECT_EQ(layer_->FindPlayer(id_), nullptr);
  }
}

// A pause and resume (a scene pause, a menu) during a stop's fade-out must not bring the
// stopped sound back: the fade waits while paused and the stop follows.
TEST_F(SoundPlayerTest, PauseAndResumeDuringAStopFadeKeepTheStop) {
  for (const int32_t pause_fade : {0, 200}) {
    SCOPED_TRACE(pause_fade);
    SoundPlayer* p = Start(kLoopCue);
    ASSERT_NE(p, nullptr);
    p->Stop(400);
    Step(100);
    p->Pause(true, pause_fade);
    EXPECT_TRUE(kit::IsPaused(p->KitPlayer()));
    Step(500);  // paused: the fade does not advance
    EXPECT_TRUE(p->HasPlayback());
    EXPECT_NEAR(p->Factor(1), 0.75f, 1e-5f);
    p->Pause(false, 0);
    EXPECT_FALSE(kit::IsPaused(p->KitPlayer()));
    EXPECT_TRUE(p->StopPending());
    EXPECT_NEAR(p->Factor(1), 0.75f, 1e-5f);
    Step(300);
    EXPECT_FALSE(p->HasPlayback());
    Step(17);
    EXPECT_EQ(layer_->FindPlayer(id_), nullptr);
  }
}

TEST_F(SoundPlayerTest, SpeedAndPitchGiveCappedCents) {
  SoundPlayer* p = Start(kLoopCue);
  const float denorm = std::numeric_limits<float>::denorm_min();
  struct Case {
    int32_t cents;
    float speed;
    float sent;
  };
  const Case cases[] = {
      {0, 2.0f, 1200.0f}, {0, 4.0f, 1200.0f},  {0, 0.5f, -1200.0f}, {100, 1.0f, 100.0f},
      {-300, 0.5f, -1500.0f}, {0, 0.0f, -178800.0f},  // log2 of the smallest positive float is -149
      {0, std::nanf(""), -178800.0f}, {0, -1.0f, -178800.0f}, {0, denorm, -178800.0f},
      {INT32_MIN, 0.0f, static_cast<float>(INT32_MIN)}, {0, std::numeric_limits<float>::infinity(), 1200.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundPlayer::PitchCents(c.cents, c.speed), c.sent) << c.cents << " " << c.speed;
  }
  p->SetSpeed(2.0f);
  EXPECT_EQ(Kit(p).pitch, 1200.0f);
  p->SetSpeed(0.5f);
  EXPECT_EQ(Kit(p).pitch, -1200.0f);
  p->SetSpeed(0.0f);
  EXPECT_EQ(Kit(p).pitch, -178800.0f);
  const uint32_t sets = Kit(p).pitch_sets;
  p->SetPitch(0, 0.0f);  // same cents and speed: nothing sent
  EXPECT_EQ(Kit(p).pitch_sets, sets);
  p->SetSpeed(std::nanf(""));
  p->SetSpeed(std::nanf(""));  // a NaN speed always counts as changed
  EXPECT_EQ(Kit(p).pitch_sets, sets + 2);
}

TEST_F(SoundPlayerTest, BusSendsNeedADspBusAndIndexBelowTwo) {
  SoundPlayer* p = Start(kLoopCue);
  p->SetBusSend(0, 0.5f);
  EXPECT_EQ(Kit(p).bus_sets, 0u);
  layer_->AttachDspBusSetting("KUV_DSPDefault");
  EXPECT_STREQ(kit::testing::GetKitInfo().dsp_setting, "KUV_DSPDefault");
  p->SetBusSend(2, 0.5f);
  EXPECT_EQ(Kit(p).bus_sets, 0u);
  p->SetBusSend(1, 2.0f);
  EXPECT_EQ(Kit(p).bus_send[2], 1.0f);
  p->SetBusSend(1, 1.0f);
  EXPECT_EQ(Kit(p).bus_sets, 1u);
  p->SetAisacControl(4, std::nanf(""));
  EXPECT_EQ(Kit(p).aisac_id[0], 4u);
  EXPECT_EQ(Kit(p).aisac_value[0], 1.0f);
}

TEST_F(SoundPlayerTest, DelayedStartPreparesThenResumes) {
  id_ = layer_->Play(bank_, kLoopCue, 0, false, 0, 1);
  SoundPlayer* p = layer_->FindPlayer(id_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Kit(p).prepares, 1u);
  layer_->Update(0.001f);  // the kit still reports preparing: the delay waits
  EXPECT_EQ(Kit(p).resumes, 0u);
  kit::testing::Advance(17);
  EXPECT_TRUE(kit::IsPaused(p->KitPlayer()));
  layer_->Update(0.001f);
  EXPECT_EQ(Kit(p).resumes, 1u);
  EXPECT_FALSE(kit::IsPaused(p->KitPlayer()));
  EXPECT_TRUE(p->IsPlaying());
}

TEST_F(SoundPlayerTest, CueEndingByItselfStopsThenReleases) {
  SoundPlayer* p = Start(kShortCue);
  EXPECT_FALSE(p->IsEndless());
  EXPECT_GT(p->GetPlayTimeMs(), 0);
  kit::testing::Advance(150);
  layer_->Update(0.0f);  // sees play end and stops
  EXPECT_FALSE(p->HasPlayback());
  EXPECT_NE(layer_->FindPlayer(id_), nullptr);
  layer_->Update(0.0f);  // releases
  EXPECT_EQ(layer_->FindPlayer(id_), nullptr);
  EXPECT_EQ(p->GetPlayTimeMs(), 0);
  EXPECT_TRUE(Start(kLoopCue)->IsEndless());
}

TEST_F(SoundPlayerTest, NextBlockIsReportedUntilTheTransition) {
  SoundPlayer* p = Start(kBlockCue);
  EXPECT_EQ(p->GetCurrentBlock(), 0u);
  p->SetNextBlock(2);
  EXPECT_EQ(p->GetCurrentBlock(), 2u);
  Step(50);
  EXPECT_EQ(p->GetCurrentBlock(), 2u);
  Step(60);  // block 0 ends at 100 ms and the playback jumps to block 2 (50 ms long)
  EXPECT_EQ(p->GetCurrentBlock(), 2u);
  // The transition cleared the pending block, so the kit's own next block shows.
  Step(60);
  EXPECT_EQ(p->GetCurrentBlock(), 3u);
  p->SetNextBlock(0xFFFFFFFFu);
  EXPECT_EQ(p->GetCurrentBlock(), 3u);
}

TEST_F(SoundPlayerTest, ListenerTransformVectorAndFactors) {
  qor::math::Matrix34 m{{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}};
  layer_->SetListenerTransform(m);
  const kit::testing::ListenerInfo l = kit::testing::GetListenerInfo(layer_->KitListener());
  EXPECT_EQ(layer_->GetListenerPosition()->y, 2.0f);
  EXPECT_EQ(l.position.z, 3.0f);
  EXPECT_EQ(l.forward.z, -1.0f);
  EXPECT_EQ(l.forward.x, 0.0f);
  EXPECT_EQ(l.up.y, -1.0f);
  layer_->SetListenerVector({4, 5, 6});
  layer_->SetListenerFactors(0.6f, 0.8f);
  EXPECT_EQ(layer_->GetListenerFocus()->z, 6.0f);
  EXPECT_EQ(layer_->GetListeningFactor(), 0.8f);
  EXPECT_EQ(kit::testing::GetListenerInfo(layer_->KitListener()).factor1, 0.6f);
  EXPECT_EQ(kit::testing::GetListenerInfo(layer_->KitListener()).focus.y, 5.0f);
}

TEST_F(SoundPlayerTest, SourcesFollowPositionAnglesAndMatrix) {
  id_ = layer_->Play3D({1, 2, 3}, {0, 0, 0}, bank_, kFarCue, 0);
  SoundPlayer* p = layer_->FindPlayer(id_);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->KitSource(), nullptr);
  kit::testing::SourceInfo s = kit::testing::GetSourceInfo(p->KitSource());
  EXPECT_EQ(s.position.z, 3.0f);
  EXPECT_EQ(s.direction.z, -1.0f);
  EXPECT_EQ(Kit(p).listener, layer_->KitListener());
  EXPECT_EQ(p->GetAudibleDistance(), 500.0f);

  // Following a matrix (a quarter turn about y, translated): M p and M3 (0, 0, -1).
  const qor::math::Matrix34 m{{{0, 0, 1, 10}, {0, 1, 0, 20}, {-1, 0, 0, 30}}};
  p->SetFollowMatrix(&m);
  p->SetPosition({1, 0, 0});
  Step(17);
  s = kit::testing::GetSourceInfo(p->KitSource());
  EXPECT_FLOAT_EQ(s.position.x, 10.0f);
  EXPECT_FLOAT_EQ(s.position.z, 29.0f);
  EXPECT_FLOAT_EQ(s.direction.x, -1.0f);
  EXPECT_FLOAT_EQ(s.direction.z, 0.0f);

  // Environment sends reach 3-D players as buses 1 and 2 once a DSP bus is in use.
  layer_->SetEnvironmentSend(0, 0.3f);
  layer_->SetEnvironmentSend(1, 0.7f);
  layer_->SetEnvironmentSend(2, 0.9f);
  Step(17);
  EXPECT_EQ(Kit(p).bus_sets, 0u);
  layer_->ApplyDspBusSnapshot(nullptr, 0);
  Step(17);
  EXPECT_FLOAT_EQ(Kit(p).bus_send[1], 0.3f);
  EXPECT_FLOAT_EQ(Kit(p).bus_send[2], 0.7f);

  // An unpositioned start on the same player detaches and destroys its source.
  p->Stop(0);
  Step(17);
  const SoundPlayerId plain = layer_->Play(bank_, kLoopCue, 0);
  EXPECT_EQ(layer_->FindPlayer(plain), p);
  EXPECT_EQ(p->KitSource(), nullptr);
  EXPECT_EQ(Kit(p).source, nullptr);
}

TEST_F(SoundPlayerTest, DelayedThreeDStartKeepsOpenDistancesUntilResumed) {
  id_ = layer_->Play3D({0, 0, 0}, {0, 0, 0}, bank_, kFarCue, 0, false, 0, 1);
  SoundPlayer* p = layer_->FindPlayer(id_);
  ASSERT_NE(p, nullptr);
  kit::testing::SourceInfo s = kit::testing::GetSourceInfo(p->KitSource());
  EXPECT_EQ(s.min_distance, 0.0f);
  EXPECT_EQ(s.max_distance, 3.4028235e38f);
  kit::testing::Advance(17);
  layer_->Update(0.001f);
  s = kit::testing::GetSourceInfo(p->KitSource());
  EXPECT_EQ(s.min_distance, 5.0f);
  EXPECT_EQ(s.max_distance, 500.0f);
}

// Positioned sounds heard through the layer's listener, placed by a camera's world matrix
// (the inverse of a look-at view): the channel levels of `ms` of output after a frame.
struct Levels {
  double left, right;
};

class PositionedSoundTest : public SoundPlayerTest {
 protected:
  // A camera at (3, 1, 7) looking along +x with +y up: its right is +z.
  void PlaceCamera() {
    qor::math::Matrix34 view, world;
    const qor::math::Vector3 eye{3, 1, 7};
    qor::math::MakeLookAtMatrix(view, eye, {0, 1, 0}, {eye.x + 1, eye.y, eye.z});
    ASSERT_TRUE(qor::math::InvertAffineMatrix34(world, view));
    layer_->SetListenerTransform(world);
  }
  Levels Measure(SoundPlayerId id, uint32_t ms) {
    EXPECT_NE(layer_->FindPlayer(id), nullptr);
    Step(17);
    kit::testing::TakeMemorySamples();
    kit::testing::Advance(ms);
    const std::vector<float> mix = kit::testing::TakeMemorySamples();
    std::vector<float> left, right;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
      left.push_back(mix[i]);
      right.push_back(mix[i + 1]);
    }
    layer_->FindPlayer(id)->Stop(0);
    Step(17);
    return {kit::testing::Rms(left.data(), left.size()), kit::testing::Rms(right.data(), right.size())};
  }
};

TEST_F(PositionedSoundTest, SourcesPanToTheCamerasSideAndFadeByTheCuesDistances) {
  PlaceCamera();
  const Levels flat = Measure(layer_->Play(bank_, kShortCue, 0), 60);
  ASSERT_GT(flat.left, 0.1);
  EXPECT_NEAR(flat.left, flat.right, 1e-6);
  // 10 units to the right and to the left of the camera, within the cue's 1 .. 50.
  const Levels right = Measure(layer_->Play3D({3, 1, 17}, {0, 0, 0}, bank_, kShortCue, 0), 60);
  EXPECT_LT(right.left, 1e-6);
  EXPECT_NEAR(right.right, flat.right * 40.0 / 49.0, 0.005);
  const Levels left = Measure(layer_->Play3D({3, 1, -3}, {0, 0, 0}, bank_, kShortCue, 0), 60);
  EXPECT_NEAR(left.left, flat.left * 40.0 / 49.0, 0.005);
  EXPECT_LT(left.right, 1e-6);
  // 25 units ahead, started at once (no distances set on the source): the cue's pair.
  const Levels ahead = Measure(layer_->Play3D({28, 1, 7}, {0, 0, 0}, bank_, kShortCue, 0), 60);
  EXPECT_NEAR(ahead.left, flat.left * 25.0 / 49.0, 0.005);
  EXPECT_NEAR(ahead.right, flat.right * 25.0 / 49.0, 0.005);
  // At the camera itself: the full level.
  const Levels here = Measure(layer_->Play3D({3, 1, 7}, {0, 0, 0}, bank_, kShortCue, 0), 60);
  EXPECT_NEAR(here.left, flat.left, 0.005);
}

}  // namespace
}  // namespace app::system::test
