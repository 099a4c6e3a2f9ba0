#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_contact.h"
#include "move_fixture.h"
#include "runtime/async/task_scheduler.h"

namespace core {
namespace {

TEST_F(MoveFixture, VelocityInEntityAxesMovesAlongItsFacing) {
  Mover m;
  m.Face(0.0f, static_cast<float>(M_PI / 2), 0.0f);  // facing +X
  m.move->move_flags |= EntityMove::kOnGround;
  const float v[3] = {0.0f, 0.0f, 5.0f};
  m.move->SetVelocity(v, false);
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_NEAR(m.move->world_velocity[0], 5.0f, 1e-5f);
    EXPECT_NEAR(m.move->world_velocity[2], 0.0f, 1e-5f);
    EXPECT_NEAR(m.position()[0], 5.0f * kDt * frame, 1e-5f);
    EXPECT_NEAR(m.position()[1], 0.0f, 1e-6f);
    EXPECT_NEAR(m.position()[2], 0.0f, 1e-5f);
  }
  // Airborne the same request falls: gravity takes effect from the first step.
  m.move->move_flags = 0;
  m.move->SetVelocity(v, false);
  Frame();
  EXPECT_LT(m.position()[1], 0.0f);

  const float still[3] = {1e-8f, -1e-8f, 0.0f};
  m.move->SetVelocity(still, true);
  m.move->no_gravity = 1;
  Frame();
  EXPECT_EQ(m.move->speed, 0.0f);
  const float at[3] = {m.position()[0], m.position()[1], m.position()[2]};
  Frame();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.position()[i], at[i]);
}

TEST_F(MoveFixture, VerticalSpeedApproachesTerminalFall) {
  const float g = 9.8f * kDt;
  struct Case {
    float start, terminal, approach, expected;
  };
  const Case cases[] = {
      {-12.0f, 10.0f, 1.0f, -11.0f},                   // far beyond: slows by the approach step
      {-10.5f, 10.0f, 1.0f, -10.0f},                   // within one step: settles on the limit
      {-9.5f, 10.0f, 1.0f, -9.5f - 0.05f * g},         // below: gains a fading share of gravity
      {2.0f, 10.0f, 1.0f, 2.0f - g},                   // rising: plain gravity
      {-30.0f, 0.0f, 1.0f, -30.0f - g},                // no terminal speed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Mover m;
    m.move->acceleration_model = 0;
    m.move->brake_model = 0;
    m.move->terminal_fall_speed = c.terminal;
    m.move->fall_approach = c.approach;
    const float v[3] = {0.0f, c.start, 0.0f};
    m.move->SetVelocity(v, true);
    Frame();
    EXPECT_NEAR(m.move->local_velocity[1], c.expected, 1e-5f);
    EXPECT_NEAR(m.move->frame_displacement[1], (c.start + c.expected) * 0.5f * kDt, 1e-6f);
  }
}

TEST_F(MoveFixture, BrakeModels) {
  struct Case {
    uint32_t model;
    float expected[3];
  };
  const Case cases[] = {
      {0, {3.0f, 2.0f, 4.0f}},
      {1, {2.9442914f, 1.9628609f, 3.9257219f}},
      {2, {2.9257219f, 1.9504812f, 3.9009625f}},
      {3, {2.9f, 1.95f, 3.8666667f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Mover m;
    m.move->no_gravity = 1;
    const float v[3] = {3.0f, 2.0f, 4.0f};
    m.move->SetVelocity(v, true);
    m.move->brake_model = c.model;
    const float rate[3] = {6.0f, 3.0f, 13.0f};
    for (int i = 0; i < 3; ++i) m.move->brake_rate[i] = rate[i];
    Frame();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.move->local_velocity[i], c.expected[i], 1e-5f) << i;
    // A brake far stronger than the speed stops the motion without reversing it.
    for (float& r : m.move->brake_rate) r = 1e6f;
    Frame();
    for (int i = 0; i < 3; ++i) {
      if (c.model == 0) {
        EXPECT_NEAR(m.move->local_velocity[i], c.expected[i], 1e-5f);
      } else {
        EXPECT_EQ(m.move->local_velocity[i], 0.0f) << i;
      }
    }
  }
}

TEST_F(MoveFixture, AccelerationSteersUpToTheSpeedLimit) {
  // Model 1 accelerates along the steering direction and fades out at maxSpeed.x.
  Mover m;
  m.move->no_gravity = 1;
  m.move->brake_model = 0;
  m.move->steer_direction[2] = 20.0f;
  m.move->max_speed[0] = 4.0f;
  float last = 0.0f;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    EXPECT_GE(m.move->local_velocity[2], last);
    EXPECT_LE(m.move->local_velocity[2], 4.0f + 1e-4f);
    last = m.move->local_velocity[2];
  }
  EXPECT_GT(last, 3.9f);
  EXPECT_NEAR(m.move->local_velocity[0], 0.0f, 1e-6f);
}

TEST_F(MoveFixture, SeekKeepsFreeAxesAndStepLength) {
  Mover m;
  m.move->no_gravity = 1;
  m.move->acceleration_model = 0;
  m.Place(0.0f, 2.0f, 0.0f);
  const float target[3] = {3.0f, kSeekFree, 3.0f};
  for (int i = 0; i < 3; ++i) m.move->seek_target[i] = target[i];
  m.move->seek_speed = 6.0f;
  float previous = std::hypot(3.0f, 3.0f);
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    const float left = std::hypot(3.0f - m.position()[0], 3.0f - m.position()[2]);
    EXPECT_GE(previous - left, -1e-5f);
    EXPECT_LE(previous - left, 6.0f * kDt + 1e-5f);
    EXPECT_EQ(m.position()[1], 2.0f);
    previous = left;
  }
  EXPECT_NEAR(m.position()[0], 3.0f, 1e-4f);
  EXPECT_NEAR(m.position()[2], 3.0f, 1e-4f);
}

TEST(MoveSlope, ProjectionFollowsTheGroundPlane) {
  struct Case {
    float degrees;
    float d[3];
  };
  const Case cases[] = {{0.0f, {1.0f, 0.0f, 0.0f}}, {30.0f, {1.0f, 0.0f, 0.0f}}, {45.0f, {-0.6f, 0.0f, 0.8f}},
                        {60.0f, {0.0f, 0.0f, -2.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float a = c.degrees * static_cast<float>(M_PI) / 180.0f;
    const float n[3] = {-std::sin(a), std::cos(a), 0.0f};  // rising toward +X
    float d[3] = {c.d[0], c.d[1], c.d[2]};
    ProjectOntoSlope(d, n);
    const float h = std::hypot(c.d[0], c.d[2]);
    EXPECT_NEAR(d[0] * n[0] + d[1] * n[1] + d[2] * n[2], 0.0f, 1e-5f);       // in the plane
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), h, 1e-5f);  // step length kept
    EXPECT_GE(d[0] * c.d[0] + d[2] * c.d[2], 0.0f);                            // same heading
  }
  // Vertical motion alone and a vertical wall leave d alone.
  float up[3] = {0.0f, 1.0f, 0.0f};
  const float flat[3] = {0.0f, 1.0f, 0.0f};
  ProjectOntoSlope(up, flat);
  EXPECT_EQ(up[1], 1.0f);
  float d[3] = {1.0f, 0.0f, 0.0f};
  const float wall[3] = {-1.0f, 0.0f, 0.0f};
  ProjectOntoSlope(d, wall);
  EXPECT_EQ(d[0], 1.0f);
}

TEST_F(MoveFixture, RidingFollowsOneSupportAndRefusesCycles) {
  Mover support;
  Mover first;
  Mover second;
  EXPECT_FALSE(Attach(support.move, support.move, nullptr));
  ASSERT_TRUE(Attach(first.move, support.move, nullptr));
  EXPECT_FALSE(Attach(support.move, first.move, nullptr));  // would ride its own rider
  ASSERT_TRUE(Attach(second.move, first.move, nullptr));
  EXPECT_FALSE(Attach(support.move, second.move, nullptr));  // a longer cycle

  // A second rider on the same support releases the first.
  Attach(second.move, nullptr, nullptr);
  ASSERT_TRUE(Attach(second.move, support.move, nullptr));
  EXPECT_EQ(support.move->carried, second.move);
  EXPECT_EQ(first.move->support, nullptr);
  EXPECT_EQ(first.move->carried, nullptr);

  // The rider's own move does not integrate; the released one does again.
  first.move->no_gravity = second.move->no_gravity = 1;
  const float v[3] = {1.0f, 0.0f, 0.0f};
  first.move->SetVelocity(v, true);
  second.move->SetVelocity(v, true);
  Frame();
  EXPECT_GT(first.position()[0], 0.0f);
  EXPECT_EQ(second.position()[0], 0.0f);

  // Detached, the rider keeps its heading and stands level.
  second.Face(0.3f, 1.0f, 0.0f);
  ASSERT_TRUE(Attach(second.move, nullptr, nullptr));
  EXPECT_EQ(support.move->carried, nullptr);
  EXPECT_NEAR(second.entity.root_angles[0], 0.0f, 1e-6f);
  EXPECT_NEAR(second.entity.root_angles[1], 1.0f, 1e-5f);
  EXPECT_NEAR(second.entity.root_angles[2], 0.0f, 1e-6f);

  // Detaching the support's entity releases its rider.
  ASSERT_TRUE(Attach(first.move, support.move, nullptr));
  support.move->OnDetach();
  EXPECT_EQ(first.move->support, nullptr);
}

// ---- contacts ----

struct Disc : Mover {
  Disc(float x, float y, float z) {
    move->no_gravity = 1;
    move->acceleration_model = 0;
    contact = move->CreateMoveContact();
    Place(x, y, z);
  }
  EntityMoveContact* contact;
};

bool Refuse(EntityMove*, EntityMove*, float*) { return false; }

TEST_F(MoveFixture, ContactsPushApartAlongTheHorizontalLine) {
  struct Case {
    const char* name;
    float b[3];
    uint8_t ignore_a;
    bool refuse_a;
    float direction[3];  // expected push direction of A (0: none)
  };
  const Case cases[] = {
      {"apart along x", {1.5f, 0.0f, 0.0f}, 0, false, {-1.0f, 0.0f, 0.0f}},
      {"diagonal", {0.6f, 0.0f, 0.8f}, 0, false, {-0.6f, 0.0f, -0.8f}},
      {"too far vertically", {1.0f, 2.0f, 0.0f}, 0, false, {0.0f, 0.0f, 0.0f}},
      {"vertical ignored", {1.0f, 2.0f, 0.0f}, EntityMoveContact::kIgnoreY, false, {-1.0f, 0.0f, 0.0f}},
      {"same position", {0.0f, 0.0f, 0.0f}, 0, false, {-1.0f, 0.0f, 0.0f}},
      {"refused by A's filter", {1.5f, 0.0f, 0.0f}, 0, true, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disc a(0.0f, 0.0f, 0.0f);
    Disc b(c.b[0], c.b[1], c.b[2]);
    a.contact->contact_flags |= c.ignore_a;
    if (c.refuse_a) a.contact->filter = &Refuse;
    Frame();  // the groups pick the new tasks up
    Frame();
    const float* pa = a.move->push_offset;
    const float* pb = b.move->push_offset;
    const float la = std::sqrt(pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2]);
    const bool pushed = c.direction[0] != 0.0f || c.direction[2] != 0.0f;
    if (!pushed) {
      EXPECT_EQ(la, 0.0f);
    } else {
      ASSERT_GT(la, 0.0f);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(pa[i] / la, c.direction[i], 1e-5f) << i;
    }
    // B is pushed the other way unless the pair is out of reach for both: A's filter
    // and A's ignore bits do not spare B.
    if (pushed || c.refuse_a) {
      const float lb = std::sqrt(pb[0] * pb[0] + pb[2] * pb[2]);
      ASSERT_GT(lb, 0.0f);
      if (c.b[0] != 0.0f || c.b[2] != 0.0f) {
        EXPECT_GT(pb[0] * c.b[0] + pb[2] * c.b[2], 0.0f);
      }
    }
    EXPECT_EQ(pa[1], 0.0f);
  }
}

TEST_F(MoveFixture, ContactPushIsTheSameInAndOutsideTheGroupsPass) {
  // Inside a pass the contacts read a copy taken at its start; a direct update reads the
  // group's list in place.
  float pushes[2][3][3];
  for (int direct = 0; direct < 2; ++direct) {
    Disc a(0.0f, 0.0f, 0.0f), b(0.7f, 0.0f, 0.2f), c(-0.3f, 0.1f, 0.6f);
    c.contact->contact_flags |= EntityMoveContact::kIgnoreY;
    Frame();  // the group takes the contacts in; the moves are still
    Disc* discs[3] = {&a, &b, &c};
    for (Disc* d : discs) {
      for (float& v : d->contact->velocity) v = 0.0f;
    }
    if (direct != 0) {
      for (Disc* d : discs) d->contact->Update(0);
    } else {
      system_->move_contact_manager.group.Run(0);
    }
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) pushes[direct][k][i] = discs[k]->move->push_offset[i];
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(pushes[0][k][0], 0.0f) << k;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pushes[0][k][i], pushes[1][k][i]) << k << i;
  }
}

TEST_F(MoveFixture, ContactPushOfALargeGroupIsTheSameInAndOutsideThePass) {
  // Several blocks of the pass's reach test, the last one partly filled, some pairs in
  // reach and some out (more in reach than one gathering holds for the middle contacts),
  // with and without ignored axes.
  constexpr int kCount = 300;
  struct Case {
    int ignore_every;  // 0: no contact ignores an axis
    uint8_t ignore;
  };
  const uint8_t all_axes = EntityMoveContact::kIgnoreX | EntityMoveContact::kIgnoreY | EntityMoveContact::kIgnoreZ;
  for (const Case& c : {Case{0, 0}, Case{7, EntityMoveContact::kIgnoreY}, Case{50, all_axes}}) {
    SCOPED_TRACE(c.ignore_every);
    std::vector<float> pushes[2];
    for (int direct = 0; direct < 2; ++direct) {
      std::vector<std::unique_ptr<Disc>> discs;
      for (int i = 0; i < kCount; ++i) {
        const float x = 0.13f * static_cast<float>(i % 11), y = 0.4f * static_cast<float>(i % 3);
        discs.push_back(std::make_unique<Disc>(x, y, 0.17f * static_cast<float>(i / 11)));
        if (c.ignore_every != 0 && i % c.ignore_every == 0) discs.back()->contact->contact_flags |= c.ignore;
      }
      Frame();  // the group takes the contacts in; the moves are still
      for (auto& d : discs) {
        for (float& v : d->contact->velocity) v = 0.0f;
      }
      if (direct != 0) {
        for (auto& d : discs) d->contact->Update(0);
      } else {
        system_->move_contact_manager.group.Run(0);
      }
      for (auto& d : discs) pushes[direct].insert(pushes[direct].end(), d->move->push_offset, d->move->push_offset + 3);
    }
    size_t pushed = 0;
    for (size_t i = 0; i < pushes[0].size(); ++i) {
      pushed += pushes[0][i] != 0.0f ? 1 : 0;
      EXPECT_EQ(pushes[0][i], pushes[1][i]) << i / 3 << ' ' << i % 3;
    }
    EXPECT_GT(pushed, size_t{kCount});
  }
}

TEST_F(MoveFixture, OverlappingCrowdSeparates) {
  std::vector<std::unique_ptr<Disc>> discs;
  for (int i = 0; i < 50; ++i) {
    const float x = 0.1f * static_cast<float>(i % 7);
    const float z = 0.1f * static_cast<float>(i / 7);
    discs.push_back(std::make_unique<Disc>(x, 0.0f, z));
    discs.back()->contact->radius = 0.5f;
  }
  for (int frame = 0; frame < 120; ++frame) Frame();
  float closest = FLT_MAX;
  for (size_t i = 0; i < discs.size(); ++i) {
    for (size_t j = i + 1; j < discs.size(); ++j) {
      const float* p = discs[i]->position();
      const float* q = discs[j]->position();
      closest = std::min(closest, std::hypot(p[0] - q[0], p[2] - q[2]));
    }
  }
  EXPECT_GT(closest, 1.0f - 0.01f);
  for (const auto& d : discs) EXPECT_EQ(d->position()[1], 0.0f);
}

}  // namespace
}  // namespace core
