#include <gtest/gtest.h>

#include <cmath>

#include "story/talk/talk_camera.h"

namespace story_test {
namespace {

using namespace app::game::action;

TEST(TalkCamera, TwoShotAngleByDistance) {
  EXPECT_NEAR(TwoShotAngleDegrees(0.0f), 40.0f, 1e-4);
  EXPECT_NEAR(TwoShotAngleDegrees(0.5f), 35.0f, 1e-4);
  EXPECT_NEAR(TwoShotAngleDegrees(3.0f), 10.0f, 1e-4);
  EXPECT_NEAR(TwoShotAngleDegrees(9.0f), 10.0f, 1e-4);
}

TEST(TalkCamera, ParticipantListsAndTheSixteenSaved) {
  TalkCamera camera;
  camera.AddParticipant(7, 1);
  camera.AddParticipant(7, 0);  // already listed
  camera.AddParticipant(8, 5);
  ASSERT_EQ(camera.first.size(), 1u);
  EXPECT_TRUE(camera.first[0].flag_a);
  ASSERT_EQ(camera.second.size(), 1u);
  EXPECT_TRUE(camera.second[0].flag_b);
  camera.first_started = false;  // a shot was composed: the next addition starts afresh
  camera.AddParticipant(9, 0);
  ASSERT_EQ(camera.first.size(), 1u);
  EXPECT_EQ(camera.first[0].actor_id, 9u);

  uint32_t ids[17];
  for (uint32_t i = 0; i < 17; ++i) ids[i] = 100 + i;
  camera.Save(ids, 17);
  EXPECT_EQ(camera.saved_count, 16u);
  EXPECT_EQ(camera.saved[15].actor_id, 115u);
  camera.ClearSaved();
  EXPECT_EQ(camera.saved_count, 0u);
}

TEST(TalkCamera, AnchorAtTheGroupCentreStaysFinite) {
  const TalkVec3 v = LengthenAnchor({0, 0, 0}, 2.0f, {3, 5, 4});
  EXPECT_NEAR(v.x, 3.0f * 7.0f / 5.0f, 1e-4);  // E0 - T in the plane, lengthened by 2
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_NEAR(v.z, 4.0f * 7.0f / 5.0f, 1e-4);
  const TalkVec3 w = LengthenAnchor({0, 0, 0}, 2.0f, {0, 1, 0});
  EXPECT_NEAR(w.z, 3.0f, 1e-5);
  EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
  const TalkVec3 u = LengthenAnchor({0, 0, 2}, 3.0f, {9, 9, 9});
  EXPECT_NEAR(u.z, 5.0f, 1e-5);
}

TEST(TalkCamera, LookAtAndFitByHand) {
  // Eye on +z looking at the origin: the rows are the world axes, translated by -eye.
  const TalkViewMatrix view = MakeLookAtMatrix({0, 0, 10}, {0, 1, 0}, {0, 0, 0});
  EXPECT_NEAR(view.row[0][0], 1.0f, 1e-6);
  EXPECT_NEAR(view.row[2][2], 1.0f, 1e-6);
  EXPECT_NEAR(view.row[2][3], -10.0f, 1e-6);
  EXPECT_EQ(ProjectMaxAlongAxis(nullptr, 0, view, {0, 0, 1}), -3.4028235e38f);

  // One point at the target, 90-degree field, square aspect: s = c = ch = sh = 1/sqrt 2.
  // The point lies at view depth -10: every side projection is -10 / sqrt 2 over 1/sqrt 2
  // = -10, the forward one -10 + margin 1 = -9, so the camera moves 9 along +forward.
  const TalkVec3 point{0, 0, 0};
  const float pi = 3.14159265f;
  TalkVec3 off = FitCameraDistance(&point, 1, view, pi / 2, 1.0f, 1.0f, true, true, true);
  EXPECT_NEAR(off.x, 0.0f, 1e-4);
  EXPECT_NEAR(off.y, 0.0f, 1e-4);
  EXPECT_NEAR(off.z, -9.0f, 1e-4);
  // A point off to the right centres x by half the spread over ch.
  const TalkVec3 right{2, 0, 0};
  off = FitCameraDistance(&right, 1, view, pi / 2, 1.0f, 0.0f, true, false, false);
  // right . p - left . p = (2 ch) - (-2 ch) over 2 ch ... = 2: the camera shifts 2 to the right.
  EXPECT_NEAR(off.x, 2.0f, 1e-4);
  EXPECT_NEAR(off.z, 0.0f, 1e-6);
}

}  // namespace
}  // namespace story_test

namespace story_test {
namespace {

using namespace app::game::action;

bool NeverClear(void*, const TalkVec3&, const TalkVec3&) { return false; }

TEST(TalkCamera, LoneCharacterFacesTwoUnitsAhead) {
  TwoShotSubject a;
  a.first_point = {0, 1.6f, 0};
  a.second_point = {0, 1.0f, 0};
  a.forward = {1, 0, 0};
  const TalkLens lens{{0, 2, -5}, {0, 1, 0}, 1.0f, 1.5f, 0.1f};
  const TalkShot shot = ComposeTwoShot(a, nullptr, lens, nullptr, nullptr);
  EXPECT_NEAR(shot.yaw_a, 3.14159265f / 2, 1e-5);  // towards +x, where B1 lies
  EXPECT_TRUE(std::isfinite(shot.eye.x) && std::isfinite(shot.eye.y) && std::isfinite(shot.eye.z));
  // Blocked both ways: look at B1 (two units ahead) from the nearer of E0 and A's head.
  const TalkShot blocked = ComposeTwoShot(a, nullptr, lens, NeverClear, nullptr);
  EXPECT_NEAR(blocked.target.x, 2.0f, 1e-5);
  EXPECT_NEAR(blocked.target.y, 1.6f, 1e-5);
  EXPECT_NEAR(blocked.eye.z, -5.0f, 1e-5);  // E0 stays: it is farther from B1 than the head
}

TEST(TalkCamera, TwoShotFramesBothCharacters) {
  TwoShotSubject a, b;
  a.first_point = {-1, 1.6f, 0};
  a.second_point = {-1, 1.0f, 0};
  b.first_point = {1, 1.6f, 0};
  b.second_point = {1, 1.0f, 0};
  const TalkLens lens{{0, 1.6f, -6}, {0, 1, 0}, 1.0f, 1.5f, 0.1f};
  const TalkShot shot = ComposeTwoShot(a, &b, lens, nullptr, nullptr);
  // Every point lies in front of the camera and inside the narrowed field.
  const TalkViewMatrix view = MakeLookAtMatrix(shot.eye, {0, 1, 0}, shot.target);
  for (const TalkVec3& p : {a.first_point, a.second_point, b.first_point, b.second_point}) {
    const float depth = view.row[2][0] * p.x + view.row[2][1] * p.y + view.row[2][2] * p.z + view.row[2][3];
    EXPECT_LT(depth, -1.0f);
  }
  EXPECT_NEAR(shot.yaw_a, 3.14159265f / 2, 1e-5);
  EXPECT_NEAR(shot.yaw_b, -3.14159265f / 2, 1e-5);
}

}  // namespace
}  // namespace story_test

namespace story_test {
namespace {

using namespace app::game::action;

TEST(TalkCamera, GroupShotWithTheAnchorAtTheCentreStaysFinite) {
  // The anchor stands at the group centre (|V| = 0), the two others either side.
  std::vector<GroupSubject> group(3);
  group[0] = {true, true, false, {0, 0, 0}, 1.7f, {0, 2.2f, 0}, {0, 1, 0}};
  group[1] = {false, false, true, {-1, 0, 1}, 1.7f, {-1, 2.2f, 1}, {-1, 1, 1}};
  group[2] = {false, false, true, {1, 0, -1}, 1.7f, {1, 2.2f, -1}, {1, 1, -1}};
  const TalkLens lens{{0, 2, -6}, {0, 1, 0}, 1.0f, 1.5f, 0.1f};
  std::vector<GroupTurn> turns;
  const TalkShot shot = ComposeGroupShot(group, nullptr, lens, nullptr, nullptr, &turns);
  for (float value : {shot.eye.x, shot.eye.y, shot.eye.z, shot.target.x, shot.target.y, shot.target.z})
    EXPECT_TRUE(std::isfinite(value));
  // The others face the flag-A anchor; the anchor faces the flag-B pair's centre (its own
  // spot here, so it does not turn).
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].index, 1u);
  EXPECT_EQ(turns[1].index, 2u);
  const TalkShot blocked = ComposeGroupShot(group, nullptr, lens, NeverClear, nullptr, nullptr);
  EXPECT_NEAR(blocked.target.y, 2.2f, 1e-5);
  EXPECT_NEAR(blocked.eye.z, -6.0f, 1e-5);
}

}  // namespace
}  // namespace story_test
