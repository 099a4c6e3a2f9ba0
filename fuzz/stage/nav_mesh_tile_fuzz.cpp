// Navigation tiles: any entry that ValidateNavMeshTile lets through is added to and
// removed from a real Detour mesh without reading or writing outside its bytes.
#include <DetourNavMesh.h>

#include <cstring>
#include <vector>

#include "stage/streaming/nav_mesh_tile.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 4-aligned, as archive entries are.
  std::vector<uint32_t> words((size + 3) / 4);
  if (size > 0) std::memcpy(words.data(), data, size);
  if (!app::game::IsValidNavMeshTile(words.data(), size)) return 0;
  auto* record = reinterpret_cast<app::game::NavMeshTileRecord*>(words.data());
  FUZZ_CHECK(uint64_t{record->size} + sizeof(app::game::NavMeshTileRecord) <= size);
  dtNavMesh mesh;
  dtNavMeshParams params{};
  params.tileWidth = 32;
  params.tileHeight = 32;
  params.maxTiles = 8;
  params.maxPolys = 4096;
  if (!dtStatusSucceed(mesh.init(&params))) return 0;
  dtTileRef ref = 0;
  auto* tile = reinterpret_cast<unsigned char*>(words.data()) + sizeof(app::game::NavMeshTileRecord);
  if (dtStatusSucceed(mesh.addTile(tile, static_cast<int>(record->size), 0, 0, &ref))) mesh.removeTile(ref, nullptr, nullptr);
  return 0;
}
