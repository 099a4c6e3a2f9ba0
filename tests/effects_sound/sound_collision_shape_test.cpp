#include "effects_sound/sound_area/sound_collision_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace core {
namespace {

constexpr float kHalfPi = 1.57079632679f;

using Block = std::vector<float>;

Block Header(const float position[3], float bound = 100.0f) {
  return {position[0], position[1], position[2], -bound, -bound, -bound, bound, bound, bound};
}

Block PointBlock(std::array<float, 3> position, float inner, float outer, float bound = 100.0f) {
  Block b = Header(position.data(), bound);
  b.insert(b.end(), {inner, outer});
  return b;
}

Block LineBlock(std::array<float, 3> position, std::array<float, 3> rotation, float length, float inner, float outer,
                float bound = 100.0f) {
  Block b = Header(position.data(), bound);
  b.insert(b.end(), {rotation[0], rotation[1], rotation[2], length, inner, outer});
  return b;
}

Block BoxBlock(std::array<float, 3> position, std::array<float, 3> half, std::array<float, 3> rotation, float margin,
               float bound = 100.0f) {
  Block b = Header(position.data(), bound);
  b.insert(b.end(), {half[0], half[1], half[2], rotation[0], rotation[1], rotation[2], margin});
  return b;
}

struct ShapeCase {
  const char* name;
  uint32_t kind;
  Block block;
  std::array<float, 3> offset;
  std::array<float, 3> point;
  bool hit;
  float level = 0;
  std::optional<float> directional = std::nullopt;
  std::optional<std::array<float, 3>> closest = std::nullopt;
  std::optional<float> distance_sq = std::nullopt;
};

// Level of a hit at squared distance d2 between inner and outer radius.
float Fade(float d2, float inner, float outer) { return 1.0f - (d2 - inner * inner) / (outer * outer - inner * inner); }

TEST(SoundCollisionShape, TestsThePointAgainstEachKind) {
  const float level_above = Fade(25, 1, 10);
  const std::vector<ShapeCase> cases = {
      // A point on a world bounds face is outside, however close to the shape.
      {"point on bounds face", 1, PointBlock({0, 0, 0}, 0, 10, 5), {}, {5, 0, 0}, false},
      {"line on bounds face", 2, LineBlock({0, 0, 0}, {}, 4, 0, 10, 5), {}, {0, 5, 0}, false},
      {"box on bounds face", 3, BoxBlock({0, 0, 0}, {10, 10, 10}, {}, 1, 5), {}, {0, 0, -5}, false},
      // Exactly at the outer radius: a point shape misses, lines and boxes hit with level 0.
      {"point at outer radius", 1, PointBlock({0, 0, 0}, 0, 2), {}, {2, 0, 0}, false},
      {"line at outer radius", 2, LineBlock({0, 0, 0}, {}, 4, 0, 1), {}, {1, 0, 0}, true, 0, 0.0f,
       std::array<float, 3>{0, 0, 0}, 1.0f},
      {"box at outer radius", 3, BoxBlock({0, 0, 0}, {1, 1, 1}, {}, 0.5f), {}, {1.5f, 0, 0}, true, 0, 0.0f,
       std::array<float, 3>{1, 0, 0}, 0.25f},
      // Inside a box the closest point is the point itself.
      {"inside rotated box", 3, BoxBlock({1, 2, 3}, {2, 1, 3}, {0.3f, -0.7f, 1.1f}, 2), {4, 0, 0}, {5.2f, 2.1f, 3.3f},
       true, 1, 1.0f, std::array<float, 3>{5.2f, 2.1f, 3.3f}, 0.0f},
      // Straight above the closest point the directional level stays 1; level with it, it
      // equals the level.
      {"above a point", 1, PointBlock({1, 2, 3}, 1, 10), {0, 0, 0}, {1, 7, 3}, true, level_above, 1.0f,
       std::array<float, 3>{1, 2, 3}, 25.0f},
      {"level with a point", 1, PointBlock({1, 2, 3}, 1, 10), {0, 0, 0}, {1, 2, 8}, true, level_above, level_above},
      {"level with a line", 2, LineBlock({0, 0, 0}, {}, 4, 0, 5), {}, {0, 1, 3}, true, Fade(9, 0, 5), Fade(9, 0, 5),
       std::array<float, 3>{0, 1, 0}},
      // Margin 0 (or below) is hit only from inside, at level 1.
      {"margin 0 outside", 3, BoxBlock({0, 0, 0}, {1, 1, 1}, {}, 0), {}, {1.01f, 0, 0}, false},
      {"margin 0 inside", 3, BoxBlock({0, 0, 0}, {1, 1, 1}, {}, 0), {}, {0.5f, 0, 0}, true, 1, 1.0f},
      {"negative margin outside", 3, BoxBlock({0, 0, 0}, {1, 1, 1}, {}, -2), {}, {1.5f, 0, 0}, false},
      // Negative radii, lengths and half extents act as 0.
      {"negative radii", 1, PointBlock({0, 0, 0}, -1, -1), {}, {0, 0, 0}, false},
      {"negative length", 2, LineBlock({0, 0, 0}, {}, -4, 0, 2), {}, {0, 1.5f, 0}, true, Fade(2.25f, 0, 2), 1.0f,
       std::array<float, 3>{0, 0, 0}, 2.25f},
      {"negative half extents", 3, BoxBlock({0, 0, 0}, {-1, -1, -1}, {}, 1), {}, {0.6f, 0, 0}, true, Fade(0.36f, 0, 1),
       std::nullopt, std::array<float, 3>{0, 0, 0}},
      // An inner radius at least the outer radius gives level 1 for every hit.
      {"point inner beyond outer", 1, PointBlock({0, 0, 0}, 3, 2), {}, {0, 1.5f, 0}, true, 1, 1.0f},
      {"line inner beyond outer", 2, LineBlock({0, 0, 0}, {}, 4, 5, 1), {}, {0.5f, 2.5f, 0}, true, 1, 1.0f},
      // Rotations and the offset place lines and boxes.
      {"line turned onto x", 2, LineBlock({10, 0, 0}, {0, 0, kHalfPi}, 4, 0, 1), {0, 0, 5}, {11.5f, 0.5f, 5}, true,
       0.75f, std::nullopt, std::array<float, 3>{11.5f, 0, 5}, 0.25f},
      {"box turned onto z", 3, BoxBlock({0, 0, 0}, {1, 3, 0.5f}, {kHalfPi, 0, 0}, 1), {}, {0, 0, 3.5f}, true, 0.75f,
       std::nullopt, std::array<float, 3>{0, 0, 3}, 0.25f},
      {"box turned off z", 3, BoxBlock({0, 0, 0}, {1, 3, 0.5f}, {0, 0, 0}, 1), {}, {0, 0, 3.5f}, false},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SoundCollisionFoundation> shape(CreateCollisionShape(c.kind, c.block.data(), c.offset.data()));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, c.kind);
    shape->set_directional(true);
    shape->ResetHit();
    EXPECT_EQ(shape->TestSoundCollision(c.point.data()), c.hit);
    EXPECT_EQ(shape->hit(), c.hit);
    if (!c.hit) {
      EXPECT_EQ(shape->distance_sq, FLT_MAX);
      continue;
    }
    EXPECT_NEAR(shape->level, c.level, 1e-5f);
    if (c.directional) {
      EXPECT_NEAR(shape->directional_level, *c.directional, 1e-5f);
    }
    if (c.distance_sq) {
      EXPECT_NEAR(shape->distance_sq, *c.distance_sq, 1e-5f);
    }
    if (c.closest) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(shape->closest[i], (*c.closest)[i], 1e-5f) << i;
    }
  }
}

TEST(SoundCollisionShape, CreationStartsClearAndAMissKeepsTheLastHit) {
  const Block point = PointBlock({0, 0, 0}, 1, 4);
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(CreateCollisionShape(4, point.data(), origin), nullptr);
  EXPECT_EQ(CreateCollisionShape(0, point.data(), origin), nullptr);
  std::unique_ptr<SoundCollisionFoundation> shape(CreateCollisionShape(1, point.data(), origin));
  ASSERT_NE(shape, nullptr);
  EXPECT_FALSE(shape->hit());
  EXPECT_EQ(shape->distance_sq, FLT_MAX);
  EXPECT_EQ(shape->level, 0.0f);
  EXPECT_EQ(shape->outer_radius_sq, 16.0f);
  EXPECT_EQ(shape->inner_radius_sq, 1.0f);

  const float near_point[3] = {2, 0, 0};
  ASSERT_TRUE(shape->TestSoundCollision(near_point));
  const float level = shape->level;
  EXPECT_NEAR(level, Fade(4, 1, 4), 1e-6f);
  // Without the directional flag the directional level is never touched.
  EXPECT_EQ(shape->directional_level, 0.0f);
  shape->ResetHit();
  const float far_point[3] = {50, 0, 0};
  EXPECT_FALSE(shape->TestSoundCollision(far_point));
  EXPECT_FALSE(shape->hit());
  EXPECT_EQ(shape->level, level);
  EXPECT_EQ(shape->closest[0], 0.0f);
}

}  // namespace
}  // namespace core
