#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "renderer/environment/environment_fixture.h"
#include "formats/environment_image_writer.h"
#include "formats/motion_writer.h"
#include "scene/motion/motion_data.h"

namespace mirra {
namespace {

using environment_testing::AddBox;
using environment_testing::RunCommands;
using environment_testing::Sections;

class BlendTest : public environment_testing::VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    PostProcessVolumes().stage_base.fog.c.value = 1.0f;
  }
  // A block whose fog C value marks where the current values come from.
  static PostProcessParameters Fog(float value) {
    PostProcessParameters p = Sections(kSectionFogC);
    p.fog_c.value = value;
    return p;
  }
  uint32_t Frame(const float* eye, float dt) { return BlendPostProcessVolumes(eye, dt); }
  float Fog() const { return PostProcessVolumes().current.fog.c.value; }
  // Frames of dt until the transition ends; their count.
  int FramesToSettle(const float* eye, float dt) {
    int n = 0;
    do {
      Frame(eye, dt);
      ++n;
    } while (PostProcessVolumes().transition_time >= 0.0f && n < 1000);
    return n;
  }

  const float outside_[3] = {100.0f, 0.0f, 0.0f};
  const float origin_[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(BlendTest, WithoutVolumesTheFirstFrameReportsTheBlendGroupsAndLaterFramesNothing) {
  EXPECT_EQ(Frame(origin_, 0.016f), kBlendMask);
  EXPECT_EQ(Frame(origin_, 0.016f), 0u);
  EXPECT_EQ(Fog(), 1.0f);
}

TEST_F(BlendTest, FadesLastTheLargerFadeTimeAndAtLeastOneSecondFromOutside) {
  // Enter A (fade 0.5) from outside: the floor of 1.0 s; then A to B (fade 2.0): 2.0 s.
  const float a_centre[3] = {0, 0, 0}, b_centre[3] = {10, 0, 0};
  AddBox(a_centre, 1.0f, 1, 0.5f, Fog(3.0f));
  AddBox(b_centre, 1.0f, 1, 2.0f, Fog(5.0f));
  Frame(outside_, 0.1f);
  EXPECT_EQ(Frame(a_centre, 0.5f), kBlendMask);  // choice and first step: halfway
  EXPECT_FLOAT_EQ(PostProcessVolumes().transition_duration, 1.0f);
  EXPECT_FLOAT_EQ(Fog(), 2.0f);
  EXPECT_EQ(FramesToSettle(a_centre, 0.25f), 2);
  EXPECT_EQ(Fog(), 3.0f);
  EXPECT_EQ(Frame(a_centre, 0.25f), 0u);

  EXPECT_EQ(FramesToSettle(b_centre, 0.25f), 8);
  EXPECT_FLOAT_EQ(PostProcessVolumes().transition_duration, 2.0f);
  EXPECT_EQ(Fog(), 5.0f);
}

TEST_F(BlendTest, TheHigherPriorityWinsAndAnEqualPriorityKeepsTheEarlierVolume) {
  struct Case {
    uint32_t first, second;
    float expected;
  } cases[] = {{2, 2, 3.0f}, {3, 4, 5.0f}, {4, 3, 3.0f}};
  for (const Case& c : cases) {
    environment_testing::StartVolumes();
    PostProcessVolumes().stage_base.fog.c.value = 1.0f;
    AddBox(origin_, 2.0f, c.first, 0.0f, Fog(3.0f));
    AddBox(origin_, 1.0f, c.second, 0.0f, Fog(5.0f));
    FramesToSettle(origin_, 0.5f);
    EXPECT_EQ(Fog(), c.expected) << c.first << " " << c.second;
  }
}

TEST_F(BlendTest, ACameraOnAFaceIsInsideAndJustPastItIsNot) {
  PostProcessVolume* v = AddBox(origin_, 2.0f, 0, 0.0f, Fog(3.0f));
  const float on_face[3] = {2.0f, -2.0f, 0.0f};
  const float past[3] = {2.001f, 0.0f, 0.0f};
  Frame(past, 0.1f);
  EXPECT_EQ(PostProcessVolumes().current_volume, nullptr);
  Frame(on_face, 0.1f);
  EXPECT_EQ(PostProcessVolumes().current_volume, v);
}

TEST_F(BlendTest, LeavingFadesBackAndRemovingTheCurrentVolumeStartsOverAtOnce) {
  PostProcessVolume* v = AddBox(origin_, 1.0f, 0, 0.0f, Fog(3.0f));
  FramesToSettle(origin_, 0.5f);
  ASSERT_EQ(Fog(), 3.0f);
  Frame(outside_, 0.5f);  // leaving fades over the 1.0 s floor
  EXPECT_FLOAT_EQ(Fog(), 2.0f);
  FramesToSettle(outside_, 0.5f);
  EXPECT_EQ(Fog(), 1.0f);

  FramesToSettle(origin_, 0.5f);
  ASSERT_EQ(Fog(), 3.0f);
  RemovePostProcessVolume(v);
  RunCommands();
  EXPECT_EQ(Frame(origin_, 0.1f), kBlendMask);
  EXPECT_EQ(Fog(), 1.0f);  // no fade
  EXPECT_LT(PostProcessVolumes().transition_time, 0.0f);
}

TEST_F(BlendTest, AMovedVolumeIsChosenAtItsNewPlace) {
  PostProcessVolume* v = AddBox(origin_, 1.0f, 0, 0.0f, Fog(3.0f));
  FramesToSettle(origin_, 0.5f);
  ASSERT_EQ(PostProcessVolumes().current_volume, v);
  float placement[12];
  for (int i = 0; i < 12; ++i) placement[i] = environment_testing::kIdentity34[i];
  placement[3] = 50.0f;
  const float half[3] = {1.0f, 1.0f, 1.0f};
  SetPostProcessVolume(v, Fog(3.0f), placement, half, 0, 0.0f);
  RunCommands();
  FramesToSettle(origin_, 0.5f);
  EXPECT_EQ(PostProcessVolumes().current_volume, nullptr);
  const float there[3] = {50.5f, 0.0f, 0.0f};
  FramesToSettle(there, 0.5f);
  EXPECT_EQ(PostProcessVolumes().current_volume, v);
}

TEST_F(BlendTest, AVolumeWithoutFlagsStillStartsATransitionThatChangesNothing) {
  PostProcessVolume* v = AddBox(origin_, 1.0f, 0, 0.0f, Sections(0));
  Frame(outside_, 0.1f);
  Frame(origin_, 0.1f);
  EXPECT_EQ(PostProcessVolumes().current_volume, v);
  EXPECT_GE(PostProcessVolumes().transition_time, 0.0f);
  FramesToSettle(origin_, 0.5f);
  EXPECT_EQ(Fog(), 1.0f);
}

TEST_F(BlendTest, AChangedCurrentVolumeAppliesItsNewValuesAtOnce) {
  PostProcessVolume* v = AddBox(origin_, 1.0f, 0, 5.0f, Fog(3.0f));
  FramesToSettle(origin_, 1.0f);
  UpdatePostProcessVolumeParameters(v, Fog(7.0f));
  RunCommands();
  EXPECT_EQ(Frame(origin_, 0.01f), kBlendMask);
  EXPECT_EQ(Fog(), 7.0f);
}

TEST_F(BlendTest, TheGlobalVolumeOverridesEveryFrameAndItsSectionsReturnAfterRemoval) {
  Frame(origin_, 0.1f);
  PostProcessVolume* g = CreatePostProcessVolume(1);
  RunCommands();
  UpdatePostProcessVolumeParameters(g, Fog(9.0f));
  RunCommands();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Frame(origin_, 0.1f), kBlendMask);
    EXPECT_EQ(Fog(), 9.0f);
  }
  RemovePostProcessVolume(g);
  RunCommands();
  EXPECT_EQ(Frame(origin_, 0.1f), kBlendMask);
  EXPECT_EQ(Fog(), 1.0f);
  EXPECT_EQ(Frame(origin_, 0.1f), 0u);
}

TEST_F(BlendTest, AResetRequestReportsEveryGroupAndTakesTheNewBase) {
  Frame(origin_, 0.1f);
  EnvironmentParameters base;
  base.fog.c.value = 4.0f;
  SetBaseEnvironment(base);
  EXPECT_EQ(Frame(origin_, 0.1f), kResetMask);
  EXPECT_EQ(Fog(), 4.0f);
}

TEST_F(BlendTest, GradingBetweenVolumesOfOneTextureKeepsOneTexture) {
  // Textures made without a device: the blend only looks at identities and ids.
  auto* lut = new PostProcessTexture;
  lut->texture_id = 0x11;
  auto* other = new PostProcessTexture;
  other->texture_id = 0x22;
  auto grading = [](PostProcessTexture* t) {
    PostProcessParameters p = Sections(kSectionGrading);
    p.grading.enabled = 1;
    AddRefPostProcessTexture(t);
    p.grading.texture_a = t;
    p.grading.reference_a = t;
    return p;
  };
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {20, 0, 0};
  AddBox(a, 1.0f, 0, 1.0f, grading(lut));
  AddBox(b, 1.0f, 0, 1.0f, grading(lut));
  AddBox(c, 1.0f, 0, 1.0f, grading(other));
  FramesToSettle(a, 0.5f);
  const GradingSection& g = PostProcessVolumes().current.grading;
  Frame(b, 0.25f);
  EXPECT_EQ(g.texture_a, lut);
  EXPECT_EQ(g.texture_b, nullptr);
  EXPECT_FLOAT_EQ(g.blend_weight, 0.25f);
  FramesToSettle(b, 0.5f);
  Frame(c, 0.5f);
  EXPECT_EQ(g.texture_a, lut);
  EXPECT_EQ(g.texture_b, other);
  EXPECT_FLOAT_EQ(g.blend_weight, 0.5f);
  // Blocks, volumes and the current block each hold counted references; the last one
  // frees the textures when the state is cleared.
  EXPECT_GT(lut->references.load(), 2u);
}

TEST_F(BlendTest, MotionTracksDrivingTheLightDirectionToZeroLeaveItPointingDown) {
  formats::MotionChannelDesc channel{qor::motion::kPostProcessChannel, qor::motion::kPostProcessChannel, {}};
  for (uint32_t id : {0xD2C84442u, 0xA5CF74D4u, 0x3CC6256Eu}) channel.tracks.push_back({id, 0, {0.0f, 1.0f}, {0.0f, 0.0f}});
  channel.tracks.push_back({0xFF5D2140u, 1, {0.0f}, {1.0f}});      // light-direction flag on
  channel.tracks.push_back({0x43E56369u, 0, {0.0f}, {2.7f}});      // depth of field enabled
  channel.tracks.push_back({0xE94EBFC2u, 0, {0.0f, 2.0f}, {1.0f, 3.0f}});  // its first value
  channel.tracks.push_back({0x12345678u, 0, {0.0f}, {9.0f}});      // not a parameter: ignored
  std::vector<uint8_t> image = formats::WriteMotionImage({{1, 2.0f, {channel}}});
  qor::motion::MotionData motion(image.data(), image.size());
  const qor::motion::MotionChannel* found =
      qor::motion::MotionData::FindChannel(motion.GetClip(0), qor::motion::kPostProcessChannel);
  ASSERT_NE(found, nullptr);

  PostProcessVolume* v = AddBox(origin_, 1.0f, 0, 0.0f, Sections(0));
  v->changed = 0;
  ApplyPostProcessVolumeMotion(v, found, 1.0f);
  RunCommands();
  EXPECT_EQ(v->parameters.light_direction.direction[0], 0.0f);
  EXPECT_EQ(v->parameters.light_direction.direction[1], -1.0f);
  EXPECT_EQ(v->parameters.light_direction.direction[2], 0.0f);
  EXPECT_EQ(v->parameters.flags, kSectionLightDirection);
  EXPECT_EQ(v->parameters.depth_of_field.enabled, 1);
  EXPECT_FLOAT_EQ(v->parameters.depth_of_field.values[0], 2.0f);
  EXPECT_EQ(v->changed, 1);
}

TEST_F(BlendTest, FadingBetweenLightDirectionsWithoutARotationAxisKeepsARealDirection) {
  // The light set's direction is stored as written (here twice the unit length); a volume
  // pointing the same way, or straight the other way, fades to it without a rotation axis.
  // A light set whose global light has no direction (the sun stays without one) is the
  // same: nothing to turn from.
  for (const float from : {-2.0f, 0.0f}) {
    for (const float y : {-1.0f, 1.0f}) {
      environment_testing::StartVolumes();
      float* base = PostProcessVolumes().stage_base.global_light.direction.direction;
      base[0] = 0.0f;
      base[1] = from;
      base[2] = 0.0f;
      PostProcessParameters light = Sections(kSectionLightDirection);
      light.light_direction.direction[0] = 0.0f;
      light.light_direction.direction[1] = y;
      light.light_direction.direction[2] = 0.0f;
      AddBox(origin_, 1.0f, 0, 0.0f, light);
      Frame(outside_, 0.1f);
      Frame(origin_, 0.5f);  // halfway through the one-second fade
      const float* d = PostProcessVolumes().current.global_light.direction.direction;
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      EXPECT_NEAR(length, 1.0f, 1e-5f) << "from y " << from << " towards y " << y;
    }
  }
}

TEST_F(BlendTest, AddingAndRemovingAFileInOneHandOverLeavesNoVolume) {
  formats::PostProcessVolumeFileDesc file;
  file.file_id = 0x77;
  file.volumes.resize(2);
  const std::vector<uint8_t> image = formats::WritePostProcessVolumeFile(file);
  EXPECT_EQ(AddPostProcessVolumesFromFile(image.data(), image.size(), environment_testing::kIdentity34), 0x77u);
  RemovePostProcessVolumesById(0x77);
  RemovePostProcessVolumesById(0x77);  // a second removal finds nothing to delete twice
  RunCommands();
  EXPECT_EQ(LinkedVolumeCount(), 0u);

  // Links queued on another thread's list, replayed after the removal, are dropped too;
  // a file added again afterwards stays.
  RemovePostProcessVolumesById(0x77);
  std::thread([&] { AddPostProcessVolumesFromFile(image.data(), image.size(), environment_testing::kIdentity34); })
      .join();
  RunCommands();
  EXPECT_EQ(LinkedVolumeCount(), 2u);
}

}  // namespace
}  // namespace mirra
