// The engine's post-process animation slots over the renderer's volumes.
#include "renderer/environment/post_process_motion_slots.h"

#include <gtest/gtest.h>

#include "engine/fake_engine.h"
#include "environment_fixture.h"
#include "formats/motion_writer.h"

namespace environment_testing {
namespace {

using namespace mirra;

class MotionSlotScheme : public zk::testing::TestScheme {
 public:
  uint32_t GetPostProcessMotionCount() override { return 3; }
};

class MotionSlotsTest : public VolumeTest {
 protected:
  std::vector<uint8_t> Motion() {
    formats::MotionChannelDesc channel{qor::motion::kPostProcessChannel, qor::motion::kPostProcessChannel, {}};
    channel.tracks.push_back({0x43E56369u, 0, {0.0f}, {1.0f}});              // depth of field on
    channel.tracks.push_back({0xE94EBFC2u, 0, {0.0f, 2.0f}, {1.0f, 3.0f}});  // its first value
    return formats::WriteMotionImage({{1, 2.0f, {channel}}});
  }
};

TEST_F(MotionSlotsTest, SlotsBindTheAnimationToAVolumeOfTheirPriority) {
  MotionSlotScheme scheme;
  zk::testing::TestEngine engine(&scheme);
  PostProcessMotionSlots slots(engine.post_process_motion_count());
  engine.set_post_process_motions(&slots);
  std::vector<uint8_t> image = Motion();
  PostProcessVolumes().current.depth_of_field.values[3] = 7.0f;
  engine.CreatePostProcessMotion(1, image.data(), image.size(), 0);
  engine.CreatePostProcessMotion(3, image.data(), image.size(), 0);  // past the count: ignored
  const PostProcessMotionSlots::Slot* s = slots.slot(1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->channel, nullptr);
  mirra::PostProcessVolume* volume = s->volume;
  // A second create on an occupied slot keeps it as it is.
  engine.CreatePostProcessMotion(1, nullptr, 0, 0);
  EXPECT_EQ(slots.slot(1)->volume, volume);

  const float half[3] = {2, 2, 2};
  engine.AddPostProcessMotionVolume(1, kIdentity34, half, 0.5f);
  RunCommands();
  EXPECT_EQ(volume->priority, 101u);
  EXPECT_EQ(volume->fade_time, 0.5f);
  EXPECT_EQ(volume->parameters.flags & 0xFFu, 0xFFu);
  EXPECT_EQ(volume->parameters.depth_of_field.values[3], 7.0f);  // copied from the current block
  engine.ApplyPostProcessMotion(1, 1.0f);
  RunCommands();
  EXPECT_FLOAT_EQ(volume->parameters.depth_of_field.values[0], 2.0f);
  mirra::PostProcessParameters block;
  block.exposure.enabled = 1;
  engine.SetPostProcessMotionParameters(1, &block);
  RunCommands();
  EXPECT_EQ(volume->parameters.exposure.enabled, 1);

  // An apply queued before the destroy still reads the motion safely; destroying twice
  // does nothing more.
  const uint32_t linked = mirra::LinkedVolumeCount();
  engine.ApplyPostProcessMotion(1, 2.0f);
  engine.DestroyPostProcessMotion(1);
  engine.DestroyPostProcessMotion(1);
  RunCommands();
  EXPECT_EQ(slots.slot(1), nullptr);
  EXPECT_EQ(mirra::LinkedVolumeCount(), linked - 1);
  // Without an animation the slot holds an empty record.
  engine.CreatePostProcessMotion(0, nullptr, 0, 0);
  ASSERT_NE(slots.slot(0), nullptr);
  EXPECT_EQ(slots.slot(0)->volume, nullptr);
  engine.ApplyPostProcessMotion(0, 0.0f);
  engine.DestroyPostProcessMotion(0);
  engine.set_post_process_motions(nullptr);
}

}  // namespace
}  // namespace environment_testing
