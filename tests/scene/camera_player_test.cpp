#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/motion_writer.h"
#include "scene/display/camera_view.h"
#include "scene/motion/motion_player.h"

namespace qor::motion {
namespace {

struct Motion {
  explicit Motion(const std::vector<formats::MotionClipDesc>& clips) {
    const std::vector<uint8_t> bytes = formats::WriteMotionImage(clips);
    words.assign(bytes.size() / 4 + 1, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    data.Attach(words.data(), bytes.size());
  }
  std::vector<uint32_t> words;
  MotionData data;
};

TEST(CameraPlayer, DrivesTheViewMatrixAndFieldOfViewOfTheView) {
  Motion m({{1, 1.0f, {{0, kCameraChannel, {{kNodeTrackNames[0], 0, {0, 1}, {0, 4}}, {kFovyTrack, 0, {0, 1}, {1.0f, 0.5f}}}}}},
            {2, 1.0f, {{0, kCameraChannel, {{kNodeTrackNames[2], 0, {0}, {3}}}}}}});
  gfxt::CameraView view;
  view.projection_kind = gfxt::CameraView::kPerspective;
  view.projection_params[0] = 0.9f;
  view.projection_dirty = 1;
  view.Update();
  CameraPlayer player(&view, &m.data, kPlayerToTarget);
  ASSERT_TRUE(player.SetClipByIndex(0, false));
  player.Update(0.5f);
  // The camera sits at x = 2; its view matrix moves the world by -2.
  EXPECT_FLOAT_EQ(view.view.m[0][3], -2.0f);
  EXPECT_EQ(view.view_kind, gfxt::CameraView::kOwnerView);
  EXPECT_FLOAT_EQ(view.projection_params[0], 0.75f);
  // A clip without "fovy" puts the field of view back to the rest value and leaves it.
  ASSERT_TRUE(player.SetClipByIndex(1, false));
  player.Update(0.5f);
  EXPECT_FLOAT_EQ(view.projection_params[0], 0.9f);
  EXPECT_FLOAT_EQ(view.view.m[2][3], -3.0f);
}

TEST(CameraPlayer, WithoutAViewStartsFromTheDefaultsAndDropsClipsWithoutACameraChannel) {
  Motion m({{1, 1.0f, {{5, kTransformChannel, {{kNodeTrackNames[0], 0, {0}, {1}}}}}}});
  CameraPlayer player(nullptr, &m.data, kPlayerToOutput);
  EXPECT_FLOAT_EQ(player.rest_fov, math::kPi / 4);
  EXPECT_EQ(player.rest_view.m[0][0], 1.0f);
  EXPECT_EQ(player.rest_view.m[0][3], 0.0f);
  ASSERT_TRUE(player.SetClipByIndex(0, false));
  player.Update(0.2f);
  EXPECT_EQ(player.clip, nullptr);
  EXPECT_EQ(player.clip_id, 0xFFFFFFFFu);
  EXPECT_EQ(player.clock.time, 0.0f);
  EXPECT_EQ(player.clock.ended, 1);
  EXPECT_FALSE(player.SetClipById(7, false));  // unknown id: nothing changes
}

}  // namespace
}  // namespace qor::motion
