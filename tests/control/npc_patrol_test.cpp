// A patrol written with the graph writer: the calm graph's root gate walks the route's
// legs and the graph's wait row pauses at each stop point; the test moves the character
// along its StandardAction move yaw as its behaviour would.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "npc_fixture.h"

namespace npc_test {
namespace {

using app::actor::ActorComponentForStandardAction;
using C = NonPlayableCharacterController;

std::vector<uint8_t> Route(const std::vector<std::array<float, 4>>& points, const std::vector<uint8_t>& values,
                           uint8_t end_stop) {
  std::vector<uint8_t> r = {static_cast<uint8_t>(points.size()), end_stop};
  for (size_t i = 0; i < points.size(); ++i) {
    uint8_t rec[24] = {};
    std::memcpy(rec, points[i].data(), 16);
    rec[16] = values[i];
    r.insert(r.end(), rec, rec + 24);
  }
  return r;
}

class PatrolTest : public NpcFixture {
 protected:
  C* Patroller(uint32_t route_id, float x, float z) {
    // Root (calm situation) -> wait 5 frames -> root.
    std::vector<uint8_t> wait = formats::Words({5});
    wait.insert(wait.end(), {0, 0, 0});
    // Each controller its own record: a graph reads its record in place.
    const uint32_t graph_id = 80 + graphs_++;
    records->calm[graph_id] = formats::BuildBehaviorGraph({{0, 28, formats::Words({1}), {1, 1}}, {1, 39, wait, {0}}});
    self = Make(x, z);
    sa = new ActorComponentForStandardAction;
    self->AddComponent(sa);
    self->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
    self->idle = 1;
    return manager->CreateController(nullptr, self, {10, graph_id, kControllerEnemy, route_id});
  }
  // One frame: the controller, then the character turns to its move yaw and walks.
  void Frame() {
    Tick();
    if (sa->move_amount > 0.0f) {
      self->root_angles[1] = sa->move_yaw;
      const float s = 0.25f * sa->move_amount;
      const float* p = self->position();
      self->SetActorPositionXYZ(p[0] + s * std::sin(sa->move_yaw), p[1], p[2] + s * std::cos(sa->move_yaw));
      self->idle = 0;
    } else {
      self->idle = 1;
    }
  }
  Character* self = nullptr;
  ActorComponentForStandardAction* sa = nullptr;
  uint32_t graphs_ = 0;
};

float SegmentDistance(const float* p, const std::array<float, 4>& a, const std::array<float, 4>& b) {
  const float ux = b[0] - a[0], uz = b[2] - a[2], l2 = ux * ux + uz * uz;
  float t = l2 > 0 ? ((p[0] - a[0]) * ux + (p[2] - a[2]) * uz) / l2 : 0.0f;
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  return std::hypot(p[0] - (a[0] + t * ux), p[2] - (a[2] + t * uz));
}

TEST_F(PatrolTest, APatrolFollowsItsRouteLegByLegFor600Frames) {
  const float kHalfPi = 1.5707964f;
  const std::vector<std::array<float, 4>> pts = {
      {0, 0, 0, kHalfPi}, {4, 0, 0, 0}, {4, 0, 4, -kHalfPi}, {0, 0, 4, 3.14159265f}};
  hooks.routes[5] = Route(pts, {0, 0, 0, 0}, 0);
  MakePlayer(100, 100);
  C* c = Patroller(5, 0, 0);
  std::vector<uint8_t> visited;
  for (int frame = 0; frame < 600; ++frame) {
    const float before[3] = {self->position()[0], self->position()[1], self->position()[2]};
    Frame();
    if (visited.empty() || visited.back() != c->route_point) visited.push_back(c->route_point);
    // The words of the frame: a walk (0.4) toward the current point or along its yaw, or
    // nothing while the wait row stands.
    if (sa->move_amount != 0.0f) {
      ASSERT_FLOAT_EQ(sa->move_amount, 0.4f) << frame;
      const auto& q = pts[c->route_point];
      const float* p = before;
      const float toward = std::atan2(q[0] - p[0], q[2] - p[2]);
      // On top of the point its bearing means nothing.
      const bool walks_to_point = std::hypot(q[0] - p[0], q[2] - p[2]) < 0.05f ||
                                  std::fabs(std::remainder(sa->move_yaw - toward, 6.2831853f)) < 1e-3f;
      const bool turns_to_yaw = std::fabs(std::remainder(sa->move_yaw - q[3], 6.2831853f)) < 1e-5f;
      ASSERT_TRUE(walks_to_point || turns_to_yaw) << frame << " yaw " << sa->move_yaw << " point " << int(c->route_point) << " at " << p[0] << "," << p[2] << " root " << int(c->root_flags);
    }
    float best = 1e9f;
    for (size_t i = 0; i < pts.size(); ++i) best = std::fmin(best, SegmentDistance(self->position(), pts[i], pts[(i + 1) % pts.size()]));
    ASSERT_LT(best, 0.5f) << "frame " << frame << " at " << self->position()[0] << "," << self->position()[2] << " point " << int(c->route_point) << " root " << int(c->root_flags) << " node " << c->node;
  }
  EXPECT_EQ(hooks.route_acquired, 1);
  // The route's points in order, round and round.
  ASSERT_GE(visited.size(), 6u);
  for (size_t i = 1; i < visited.size(); ++i) EXPECT_EQ(visited[i], (visited[i - 1] + 1) % 4) << i;
}

TEST_F(PatrolTest, AReturnHeadsForTheNearestPointAndAnExchangeAwayFromTheRouteResumesItsPoint) {
  const std::vector<std::array<float, 4>> pts = {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  hooks.routes[7] = Route(pts, {0, 0, 0}, 0);
  MakePlayer(100, 100);
  C* c = Patroller(7, 19, 0);
  Tick();  // the route binds at the manager pass
  c->route_point = 0;
  c->ChangeModeInPlaceForTest(kModeReturn);
  EXPECT_EQ(c->route_point, 2) << "the return goes to the route where it is nearest";
  c->route_point = 0;
  c->flags_c |= C::kCRouteEnd;
  c->ChangeModeInPlaceForTest(kModeReturn);
  EXPECT_EQ(c->route_point, 0) << "at the route's end the point stays";
  // An exchange that is over returns the partner to its patrol; led away from its route
  // point, it walks back to that same point.
  struct Case {
    uint8_t point;
    bool resumes;
  };
  for (const Case k : {Case{0, true}, Case{2, false}}) {
    c->ChangeModeInPlaceForTest(kModePartner);
    c->flags_c &= static_cast<uint8_t>(~C::kCResumePatrol);
    c->flags_d |= C::kDPartnerDone;
    c->route_point = k.point;
    self->idle = 1;
    EXPECT_TRUE(c->StepModes());
    EXPECT_EQ(c->mode, kModeNormal);
    EXPECT_EQ((c->flags_c & C::kCResumePatrol) != 0, k.resumes) << int(k.point);
  }
}

TEST_F(PatrolTest, APassThroughOnlyRouteCompletesItsLegOnReturningToItsFirstPoint) {
  const std::vector<std::array<float, 4>> pts = {{0, 0, 0, 0}, {0, 0, 0.2f, 0}, {0.2f, 0, 0.2f, 0}};
  hooks.routes[6] = Route(pts, {255, 255, 255}, 0);
  MakePlayer(100, 100);
  C* c = Patroller(6, 0, 0.1f);
  Tick();  // the route binds at the manager pass
  c->root_flags = 0;
  c->route_point = 255;
  EXPECT_TRUE(c->PatrolStep()) << "every point inside the radius: round once, the leg is complete";
  // Without a route the patrol only turns back to the placement yaw.
  C* home = Patroller(0, 3, 3);
  self->placement_yaw = 1.0f;
  home->flags_c |= C::kCNoRoute;
  EXPECT_FALSE(home->PatrolStep());
  EXPECT_FLOAT_EQ(sa->move_yaw, 1.0f);
  EXPECT_FLOAT_EQ(sa->move_amount, 0.4f);
  self->root_angles[1] = 1.0f;
  self->idle = 1;
  EXPECT_TRUE(home->PatrolStep());
  EXPECT_EQ(home->flags_c & C::kCNoRoute, 0);
}

TEST_F(PatrolTest, APatrolTurnsBackFromAHiddenCharacterCloseAheadAndWalksBackToItsPoint) {
  const std::vector<std::array<float, 4>> pts = {{0, 0, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}};
  hooks.routes[7] = Route(pts, {0, 0, 0}, 0);
  MakePlayer(100, 100);
  C* c = Patroller(7, 1, 0);
  Tick();  // the route binds
  Character* hider = Make(1.8f, 0);
  c->perceived = hider;
  self->root_angles[1] = 1.5707964f;  // facing +x, toward point 1
  c->route_point = 1, c->route_direction = 0, c->root_flags = 2;
  EXPECT_FALSE(c->PatrolStep());
  EXPECT_EQ(c->route_direction, 0) << "a character in plain sight is walked up to";
  hider->hide_flags |= Character::kHideStealth;
  hider->control_flags |= Character::kControlConcealed;
  EXPECT_FALSE(c->PatrolStep());
  EXPECT_EQ(c->route_direction, 1) << "reversed";
  EXPECT_EQ(c->route_point, 0);
  EXPECT_EQ(c->avoid_reversed, 1);
  EXPECT_FALSE(c->PatrolStep());
  EXPECT_NEAR(sa->move_yaw, -1.5707964f, 1e-5f) << "walking back toward point 0";
  EXPECT_EQ(c->avoid_reversed, 1) << "the point still lies behind";
  self->root_angles[1] = -1.5707964f;
  EXPECT_FALSE(c->PatrolStep());
  EXPECT_EQ(c->avoid_reversed, 0) << "ahead again";
  EXPECT_EQ(c->route_direction, 1);
}

TEST_F(PatrolTest, TheRoutePointConditionBranchesOnThePointsValue) {
  const std::vector<std::array<float, 4>> pts = {{0, 0, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}};
  hooks.routes[8] = Route(pts, {2, 255, 0}, 0);
  MakePlayer(100, 100);
  C* c = Patroller(8, 1, 0);
  // The graph's root has two successors: a point's value past them ends the pass there.
  const auto branch = C::kConditionTable[26];
  EXPECT_EQ(branch(*c, 0), 1u) << "no route yet: the last successor";
  Tick();
  for (const auto& [point, expected] : std::vector<std::pair<uint8_t, uint32_t>>{{0, 2}, {1, 1}, {2, 0}, {9, 1}}) {
    c->route_point = point;
    EXPECT_EQ(branch(*c, 0), expected) << int(point);
  }
}

}  // namespace
}  // namespace npc_test
