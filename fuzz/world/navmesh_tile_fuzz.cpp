// Navigation tile records: a record is refused, or accepted into the mesh and searched
// across without reading outside its data.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/fuzz_check.h"
#include "world/path_finding/path_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const float origin[3] = {0, 0, 0}, minimum[3] = {-32, -10, -32}, chunk[3] = {32, 20, 32};
  static app::system::PathFinder* finder = new app::system::PathFinder(0, 2, 64, 32, origin, minimum, chunk, 2, 2);
  // Storage of exactly the record's size, aligned as archive entries are, so a read past
  // its end is caught.
  void* copy = std::malloc(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(copy, data, size);
  const int32_t accepted = finder->AddNavMeshTile(0, copy, size);
  if (accepted == 1) {
    app::system::PathFindingQueue* request = nullptr;
    const float start[3] = {-31, 0, -31}, goal[3] = {-25, 0, -25};
    if (finder->RequestPath(&request, start, goal, 0xFFFF, 0)) {
      finder->ProcessRequests();
      FUZZ_CHECK(request->state() == app::system::PathFindingQueue::kDone);
      FUZZ_CHECK(request->straight_count() >= 0 && request->straight_count() <= 32);
      finder->CancelPath(&request);
    }
    finder->ReleaseNavMeshTile(copy);
  }
  finder->ProcessRequests();
  FUZZ_CHECK(finder->tile_cell_count() == 0);
  std::free(copy);
  return 0;
}
