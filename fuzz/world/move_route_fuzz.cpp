// Move route files: every route taken has its points inside its own copy.
#include <vector>

#include "support/fuzz_check.h"
#include "world/enemies/move_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  app::system::MoveRouteRegistry routes;
  const float offset[3] = {1, 0, -1};
  const uint32_t taken = routes.AddLocatedRoutes(image.data(), image.size(), offset);
  FUZZ_CHECK(routes.route_count() <= taken);
  for (uint32_t id = 0; id < 64; ++id) {
    const app::system::MoveRouteRecord* route = routes.Acquire(id);
    if (route == nullptr) continue;
    FUZZ_CHECK(route->point_count != 0);
    const float here[3] = {0, 0, 0};
    uint8_t index = app::system::MoveRoute::FindNearestPoint(route, here);
    FUZZ_CHECK(index < route->point_count);
    app::system::MoveRoute::NextPointIndex(route, &index);
    FUZZ_CHECK(index < route->point_count);
    app::system::MoveRoute::PreviousPointIndex(route, &index);
    FUZZ_CHECK(index < route->point_count);
    routes.Release(id);
  }
  routes.RemoveLocatedRoutes(image.data(), image.size());
  FUZZ_CHECK(routes.route_count() == 0);
  return 0;
}
