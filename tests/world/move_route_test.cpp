#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "formats/placement_writers.h"
#include "runtime/name_hash.h"
#include "world/enemies/move_route.h"

namespace app::system {
namespace {

formats::MoveRouteSpec Square(uint32_t id, bool non_looping) {
  return {id, non_looping, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 10, 0}, {0, 0, 10, 0}}};
}

TEST(MoveRoutes, PointStepsOnLoopingAndOpenRoutes) {
  MoveRouteRegistry routes;
  const std::vector<uint8_t> image = formats::BuildMrlc({Square(1, false), Square(2, true)});
  EXPECT_EQ(routes.AddLocatedRoutes(image.data(), image.size(), nullptr), 2u);
  const MoveRouteRecord* loop = routes.Find(1);
  const MoveRouteRecord* open = routes.Find(2);
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(open, nullptr);
  struct Case {
    const MoveRouteRecord* route;
    bool next;
    uint8_t from, to;
  } cases[] = {
      {loop, true, 3, 0}, {loop, false, 0, 3}, {loop, true, 1, 2}, {loop, false, 2, 1},
      {open, true, 3, 3}, {open, false, 0, 0}, {open, true, 0, 1}, {open, false, 3, 2},
  };
  for (const Case& c : cases) {
    uint8_t index = c.from;
    if (c.next) MoveRoute::NextPointIndex(c.route, &index); else MoveRoute::PreviousPointIndex(c.route, &index);
    EXPECT_EQ(index, c.to) << (c.route == loop ? "loop " : "open ") << (c.next ? "next of " : "previous of ")
                           << int{c.from};
  }
}

TEST(MoveRoutes, NearestPointPrefersTheLowerIndexAndPointsAreTranslated) {
  MoveRouteRegistry routes;
  const float offset[3] = {100, 5, -20};
  const std::vector<uint8_t> image = formats::BuildMrlc({Square(1, false)});
  routes.AddLocatedRoutes(image.data(), image.size(), offset);
  const MoveRouteRecord* route = routes.Find(1);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->point(2).x, 110.0f);
  EXPECT_EQ(route->point(2).y, 5.0f);
  EXPECT_EQ(route->point(2).z, -10.0f);
  const float between[3] = {105, 5, -20};  // as near to point 0 as to point 1
  EXPECT_EQ(MoveRoute::FindNearestPoint(route, between), 0);
  const float near3[3] = {101, 5, -11};
  EXPECT_EQ(MoveRoute::FindNearestPoint(route, near3), 3);
}

TEST(MoveRoutes, RoutesLiveWhileAChunkOrAControllerHoldsThem) {
  MoveRouteRegistry routes;
  const std::vector<uint8_t> a = formats::BuildMrlc({Square(7, false)});
  const std::vector<uint8_t> b = formats::BuildMrlc({Square(7, false), Square(8, false)});
  static int added = 0;
  routes.SetRoutesAddedHook([](void*) { ++added; }, nullptr);
  routes.AddLocatedRoutes(a.data(), a.size(), nullptr);
  routes.AddLocatedRoutes(b.data(), b.size(), nullptr);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(routes.references(7), 2u);
  ASSERT_NE(routes.Acquire(7), nullptr);
  routes.RemoveLocatedRoutes(a.data(), a.size());
  routes.RemoveLocatedRoutes(b.data(), b.size());
  EXPECT_NE(routes.Find(7), nullptr) << "the controller still holds it";
  EXPECT_EQ(routes.Find(8), nullptr);
  routes.Release(7);
  EXPECT_EQ(routes.Find(7), nullptr);
  routes.Release(7);  // an absent id changes nothing
  EXPECT_EQ(routes.Acquire(7), nullptr);
  EXPECT_EQ(routes.route_count(), 0u);
}

TEST(MoveRoutes, IdsSharingABucketAreFoundThroughTheChain) {
  MoveRouteRegistry routes;
  // Find two ids whose eight-digit texts land in the same one of the 4096 buckets.
  auto bucket = [](uint32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", id);
    return qor::util::NameHash(text) & 4095u;
  };
  const uint32_t first = 1;
  uint32_t second = 2;
  while (bucket(second) != bucket(first)) ++second;
  const std::vector<uint8_t> image = formats::BuildMrlc({Square(first, false), Square(second, true)});
  routes.AddLocatedRoutes(image.data(), image.size(), nullptr);
  ASSERT_NE(routes.Find(first), nullptr);
  ASSERT_NE(routes.Find(second), nullptr);
  EXPECT_EQ(routes.Find(second)->non_looping, 1);
  EXPECT_EQ(routes.Find(first)->non_looping, 0);
}

TEST(MoveRoutes, MalformedFilesAndRecordsAreSkipped) {
  MoveRouteRegistry routes;
  std::vector<uint8_t> empty_route = formats::BuildMoveRouteRecord({3, false, {}});
  std::vector<uint8_t> short_route = formats::BuildMoveRouteRecord(Square(4, false));
  short_route.resize(short_route.size() - 1);
  std::vector<uint8_t> stub(5, 0);
  const std::vector<uint8_t> image = formats::BuildMrlc({Square(1, false)}, {{3, empty_route}, {4, short_route}, {5, stub}});
  EXPECT_EQ(routes.AddLocatedRoutes(image.data(), image.size(), nullptr), 1u);
  EXPECT_EQ(routes.Find(3), nullptr);
  EXPECT_EQ(routes.Find(4), nullptr);
  EXPECT_EQ(routes.Find(5), nullptr);

  std::vector<uint8_t> wrong = image;
  wrong[0] = 'x';
  EXPECT_EQ(routes.AddLocatedRoutes(wrong.data(), wrong.size(), nullptr), 0u);
  EXPECT_EQ(routes.AddLocatedRoutes(image.data(), 30, nullptr), 0u) << "archive cut short";
  EXPECT_EQ(routes.AddLocatedRoutes(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(routes.references(1), 1u);
}

TEST(MoveRoutes, AFullIndexSkipsNewRoutes) {
  MoveRouteRegistry routes;
  std::vector<formats::MoveRouteSpec> many;
  for (uint32_t id = 1; id <= MoveRouteRegistry::kCapacity + 5; ++id) many.push_back({id, false, {{0, 0, 0, 0}}});
  const std::vector<uint8_t> image = formats::BuildMrlc(many);
  EXPECT_EQ(routes.AddLocatedRoutes(image.data(), image.size(), nullptr), MoveRouteRegistry::kCapacity);
  EXPECT_EQ(routes.route_count(), MoveRouteRegistry::kCapacity);
  EXPECT_EQ(routes.Find(MoveRouteRegistry::kCapacity + 1), nullptr);
  routes.RemoveLocatedRoutes(image.data(), image.size());
  EXPECT_EQ(routes.route_count(), 0u);
}

}  // namespace
}  // namespace app::system
