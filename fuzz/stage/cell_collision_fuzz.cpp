// A chunk's "/collisions.qarc": whatever the outer and nested archives claim, a terrain
// cell builds only shapes from bytes inside the image, enters the worlds with them and
// leaves both worlds empty again.
#include <cstdlib>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_terrain.h"
#include "stage/streaming/stage_field_zone.h"
#include "support/fuzz_check.h"

namespace {

app::game::StageField* g_field = nullptr;

// The worlds, the checker and the field go before the leak check runs.
void TearDown() {
  delete g_field;
  app::actor::DestroyCollisionMeshWorlds();
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
}

app::game::StageFieldZone* TheZone() {
  static app::game::StageField* field = [] {
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
    app::actor::CreateCollisionMeshWorlds();
    auto* f = new app::game::StageField(nullptr, qor::memory::GlobalAllocator());
    zk::FieldZoneDescription d{};
    const app::game::StageZoneExtra extra{{2, 1, 2}};
    app::game::SetStageZoneExtra(&d, &extra);
    d.zone_id = 1;
    for (int a = 0; a < 3; ++a) {
      d.chunk_size[a] = 64;
      d.chunk_count[a] = 1;
      d.extent[a] = 64;
    }
    for (int k = 0; k < 6; ++k) d.range[k] = 100;
    f->AddZone(d);
    g_field = f;
    std::atexit(&TearDown);
    return f;
  }();
  return static_cast<app::game::StageFieldZone*>(field->FindZone(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Aligned as loaded files are, and exactly as long as the input.
  std::vector<uint64_t> storage(size / 8 + 1);
  uint8_t* image = reinterpret_cast<uint8_t*>(storage.data());
  std::copy(data, data + size, image);
  app::game::StageFieldZone* zone = TheZone();
  const float centre[3] = {0, 0, 0}, extent[3] = {32, 64, 32};
  for (uint32_t cell = 0; cell < 3; ++cell) {
    app::game::StageFieldTerrain terrain(zone, nullptr, cell, centre, extent, size != 0 ? image : nullptr, size);
    FUZZ_CHECK(terrain.collision_count() <= app::game::StageFieldTerrain::kCollisionCount);
    terrain.SetRangeLevel(1);
    terrain.SetRangeLevel(-1);
  }
  FUZZ_CHECK(app::actor::GetTerrainCollisionWorld()->item_count() == 0);
  FUZZ_CHECK(app::actor::GetClingCollisionWorld()->item_count() == 0);
  zk::CollisionChecker::UpdateGlobal();
  return 0;
}
