// stage_probe [<disc folder>]: streams stage 1 of a data folder ("disc" beside the game by
// default) without a device or window, as the engine's frame drives it: asset pump,
// database, the stage update, mesh streaming after phase 0, the collision checker and
// the render-command hand-over. The focus visits every chunk centre; at each, every
// chunk at level 4 must reach content stage 12. Then the focus is parked, the stage
// released, and what is left is printed. The action game's placement locators run on
// recording receivers and a Detour-backed path-finding queue: every chunk at level 4
// must have handed its placements over and added every navigation tile, every chunk
// below must have taken them back. Gimmicks load through a loading-job list run before
// the stage update: every gimmick a chunk placed must be at load step 4 once that
// chunk's gimmick locator is at level 13, and none may be left once the focus is parked.
// Exit code 0 when everything was reached and nothing is left.
#include <DetourNavMesh.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "engine/assets/addon_source.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/asset_texture_kind.h"
#include "engine/commands/render_command_queue.h"
#include "engine/field/field.h"
#include "engine/items/graphics_item_list.h"
#include "characters/loading_job.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/async/thread.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/asset_shape_kind.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_locator.h"
#include "stage/gimmicks/gimmick_map.h"
#include "stage/streaming/action_game_receivers.h"
#include "stage/streaming/path_finding_link.h"
#include "stage/streaming/placement_locators.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace {

using app::game::StageFieldChunk;
using app::game::StageFieldZone;
using app::game::StageManager;
namespace locate = app::game::action::locate;

// What each receiver holds: file text -> hand-overs minus withdrawals.
class Recorder : public app::game::PlacementReceiver {
 public:
  void Add(const void* data, uint64_t size, const float*) override {
    ++held[std::string(static_cast<const char*>(data), size)];
    ++adds;
  }
  void Remove(const void* data, uint64_t size) override {
    --held[std::string(static_cast<const char*>(data), size)];
    ++removes;
  }
  std::map<std::string, int> held;
  uint64_t adds = 0, removes = 0;
};

class Receivers : public app::game::ActionGameReceivers {
 public:
  app::game::PlacementReceiver* GetReceiver(app::game::PlacementKind kind) override {
    return &recorders[static_cast<uint32_t>(kind)];
  }
  Recorder recorders[4];
};

// A path-finding queue over a Detour mesh of the sample stage's 16 x 16 tiles of 32.
class DetourQueue : public app::system::StagePathFinder {
 public:
  DetourQueue() {
    dtNavMeshParams p{};
    p.orig[0] = -256, p.orig[2] = -256;
    p.tileWidth = p.tileHeight = 32;
    p.maxTiles = 256;
    p.maxPolys = 4096;
    ok = dtStatusSucceed(mesh.init(&p));
  }
  void ProcessRequests() override {
    for (auto it = cells.begin(); it != cells.end();) {
      if (it->second.references < 1) {
        mesh.removeTile(it->second.ref, nullptr, nullptr);
        it = cells.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool AddNavMeshTile(zk::AssetHandle, const app::game::NavMeshTileRecord* record, uint64_t size) override {
    if (!ok || !app::game::IsValidNavMeshTile(record, size)) return false;
    Cell& c = cells[record];
    if (c.ref == 0 && !dtStatusSucceed(mesh.addTile(const_cast<uint8_t*>(record->data()), static_cast<int>(record->size),
                                                    0, 0, &c.ref))) {
      cells.erase(record);
      return false;
    }
    ++c.references;
    ++adds;
    return true;
  }
  void ReleaseNavMeshTile(const app::game::NavMeshTileRecord* record) override {
    auto it = cells.find(record);
    if (it != cells.end()) --it->second.references;
    ++releases;
  }
  void SetGridArea(uint32_t, const float*, const float*, const float*, int32_t, int32_t) override {}
  struct Cell {
    dtTileRef ref = 0;
    int references = 0;
  };
  dtNavMesh mesh;
  std::map<const app::game::NavMeshTileRecord*, Cell> cells;
  bool ok = false;
  uint64_t adds = 0, releases = 0;
};

class DetourLink : public app::game::PathFindingLink {
 public:
  app::system::StagePathFinder* CreatePathFindingQueue(const app::game::PathFindingGrid&) override {
    queue = new DetourQueue();
    return queue;
  }
  DetourQueue* queue = nullptr;
};

// Gimmicks of every chunk whose gimmick locator finished its ladder: how many, and how
// many of them have finished loading.
void CountGimmicks(StageFieldZone* zone, app::game::GimmickMap* map, uint32_t* placed, uint32_t* loaded) {
  *placed = *loaded = 0;
  if (zone == nullptr || map == nullptr) return;
  zone->ForEachChunk([&](zk::FieldChunk* c) {
    auto* chunk = static_cast<StageFieldChunk*>(c);
    for (auto* s = chunk->first_subordinator(); s != nullptr; s = s->next) {
      auto* locator = dynamic_cast<app::game::StageChunkLocatorGimmick*>(s);
      if (locator == nullptr || locator->level != 13) continue;
      for (const auto& entry : locator->entries()) {
        if (entry.registered == 0 || entry.spawn_decision == 0) continue;
        ++*placed;
        map->WithSpawned(entry.placement_id, [&](app::actor::Gimmick* g) {
          if (g != nullptr && g->load_step == 4) ++*loaded;
        });
      }
    }
  });
}

template <typename T>
T* FindLocator(StageFieldChunk* chunk) {
  for (auto* l = chunk->first_locator(); l != nullptr; l = l->next) {
    if (auto* t = dynamic_cast<T*>(l)) return t;
  }
  return nullptr;
}

// Every chunk at level 4 holds its placements and all its tiles; every chunk below
// holds none.
bool PlacementsFollowLevels(StageFieldZone* zone, Receivers& receivers) {
  bool ok = zone != nullptr;
  if (zone == nullptr) return false;
  zone->ForEachChunk([&](zk::FieldChunk* c) {
    auto* chunk = static_cast<StageFieldChunk*>(c);
    auto* enemies = FindLocator<locate::StageChunkLocatorEnemies>(chunk);
    auto* nav = FindLocator<locate::StageChunkLocatorNavMeshes>(chunk);
    if (enemies == nullptr || nav == nullptr) {
      ok = false;
      return;
    }
    const std::string dir = chunk->directory();
    const int held = receivers.recorders[0].held["enemies of " + dir];
    const int crowds = receivers.recorders[2].held["crowds of " + dir];
    if (chunk->level() == 4) {
      ok = ok && held == 1 && crowds == 1 && nav->complete() && nav->tile_count() > 0 &&
           nav->added_count() == nav->tile_count();
    } else {
      ok = ok && held == 0 && crowds == 0 && nav->added_count() == 0;
    }
  });
  return ok;
}

class NoAddons : public zk::AddonSource {
 public:
  int Count() override { return 0; }
  bool Entry(int, uint32_t*, bool*, char*, int) override { return false; }
};

struct Probe {
  NoAddons addons;
  zk::AssetServices services{qor::memory::StaticAllocator(), &addons};
  std::unique_ptr<app::system::Database> database;
  zk::GraphicsItemList scene_list;
  std::unique_ptr<StageManager> stage;
  app::LoadingJobList jobs;

  void Frame() {
    services.UpdateAssets();
    if (database != nullptr) database->Update();
    jobs.Process();
    if (stage != nullptr) stage->Update(1.0f / 60.0f);
    zk::ReleaseTransientGraphicsItems();
    zk::CollisionChecker::UpdateGlobal();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  // Frames until `done`, for at most 60 s.
  template <typename Done>
  bool Until(Done done, uint64_t* frames = nullptr) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (uint64_t n = 1;; ++n) {
      Frame();
      if (done()) {
        if (frames != nullptr) *frames = n;
        return true;
      }
      if (std::chrono::steady_clock::now() > give_up) return false;
      qor::async::Sleep(0);
    }
  }
  uint64_t AssetReferences() {
    const zk::TypeTag* kinds[] = {&zk::AssetOfUnknown::kTypeTag,      &zk::AssetOfTextureArchive::kTypeTag,
                                  &zk::AssetOfShapeArchive::kTypeTag, &app::AssetOfAllocatedArchive::kTypeTag,
                                  &zk::AssetOfTexture::kTypeTag,      &zk::AssetOfShape::kTypeTag};
    uint64_t n = 0;
    zk::NewAssetManager* manager = zk::NewAssetManager::Instance();
    for (const zk::TypeTag* kind : kinds) {
      zk::NewAssetContainer* c = manager != nullptr ? manager->FindContainer(kind) : nullptr;
      if (c == nullptr) continue;
      zk::SectionScope lock(c->lock());
      n += c->size() - c->release_count();
    }
    return n;
  }
  StageFieldZone* Zone() {
    return static_cast<StageFieldZone*>(stage->field() != nullptr ? stage->field()->FindZone(1) : nullptr);
  }
  StageFieldChunk* ChunkAt(uint32_t x, uint32_t z) {
    const uint32_t cell[3] = {x, 0, z};
    StageFieldZone* zone = Zone();
    return zone != nullptr ? static_cast<StageFieldChunk*>(zone->ChunkAt(cell)) : nullptr;
  }
  // Chunks at level 4, and how many of them have finished their ladder.
  void CountLevel4(uint32_t* at_level4, uint32_t* finished) {
    *at_level4 = *finished = 0;
    if (StageFieldZone* zone = Zone()) {
      zone->ForEachChunk([&](zk::FieldChunk* c) {
        auto* chunk = static_cast<StageFieldChunk*>(c);
        if (chunk->level() != 4) return;
        ++*at_level4;
        if (chunk->content_stage() == 12 && chunk->IsFullyLoaded()) ++*finished;
      });
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : VELDRAKE_DISC_DIR;
  zk::InstallShapeKinds();
  Probe p;
  p.services.InitAssets(3, 12, 8, root.c_str());
  if (!p.services.file_system_ready() || !p.Until([&] { return p.services.IsStartupArchiveReady(); })) {
    std::fprintf(stderr, "stage_probe: no data folder at %s\n", root.c_str());
    return 1;
  }
  app::RegisterAllocatedArchiveKind(zk::NewAssetManager::Instance());

  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  app::actor::CreateCollisionMeshWorlds();
  p.database = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
  core::EntitySystem entities(qor::memory::GlobalAllocator());
  entities.ReserveEntities(4096);
  core::EntitySystem::SetInstance(&entities);
  app::SetLoadingJobList(&p.jobs);
  DetourLink link;
  Receivers receivers;
  app::game::SetPathFindingLink(&link);
  app::game::SetActionGameReceivers(&receivers);
  p.stage = std::make_unique<StageManager>(nullptr, p.database.get(), &p.scene_list);
  bool ok = p.Until([&] { return p.stage->ready(); });
  std::printf("stage manager %s\n", ok ? "ready" : "never ready");
  locate::RegisterActionGameLocators(p.stage.get());
  const uint64_t baseline = p.AssetReferences();
  p.stage->ChangeStage(1);
  ok = ok && p.Zone() != nullptr;
  std::printf("stage 1 %s\n", p.Zone() != nullptr ? "described" : "missing");
  for (uint32_t z = 0; ok && z < 4; ++z) {
    for (uint32_t x = 0; ok && x < 4; ++x) {
      const float focus[3] = {-256.0f + 128.0f * static_cast<float>(x) + 64.0f, 0.0f,
                              -256.0f + 128.0f * static_cast<float>(z) + 64.0f};
      p.stage->SetParkedFocus(focus, true);
      uint64_t frames = 0;
      uint32_t level4 = 0, finished = 0, placed = 0, loaded = 0;
      const bool reached = p.Until(
          [&] {
            p.CountLevel4(&level4, &finished);
            CountGimmicks(p.Zone(), p.stage->gimmick_map(), &placed, &loaded);
            StageFieldChunk* under = p.ChunkAt(x, z);
            return under != nullptr && under->level() == 4 && finished == level4 &&
                   PlacementsFollowLevels(p.Zone(), receivers) && loaded == placed;
          },
          &frames);
      std::printf("focus chunk (%u, %u): %u chunks at level 4, %u at content stage 12 with their placements, "
                  "%u gimmicks at load step 4 of %u placed, %llu frames\n", x, z, level4, finished, loaded, placed,
                  static_cast<unsigned long long>(frames));
      if (x == 1 && z == 1) ok = ok && placed > 0;
      ok = ok && reached;
    }
  }
  const float parked[3] = {0.0f, 10000.0f, 0.0f};
  p.stage->SetParkedFocus(parked, true);
  auto empty = [&] {
    return app::actor::GetTerrainCollisionWorld()->item_count() == 0 &&
           app::actor::GetClingCollisionWorld()->item_count() == 0 && !p.stage->HasDeferredRemovals();
  };
  auto no_gimmicks = [&] {
    app::game::GimmickMap* map = p.stage->gimmick_map();
    return map != nullptr && map->count() == 0 && !map->HasRemovals() && p.jobs.size() == 0;
  };
  ok = p.Until([&] { return empty() && no_gimmicks(); }) && ok;
  std::printf("parked: %u gimmick placements, %u gimmicks loading\n",
              p.stage->gimmick_map() != nullptr ? p.stage->gimmick_map()->count() : 0u, p.jobs.size());
  std::printf("parked: %u items in the terrain world, %u in the cling world, %u stationary lights\n",
              app::actor::GetTerrainCollisionWorld()->item_count(), app::actor::GetClingCollisionWorld()->item_count(),
              p.stage->environment().item_count(app::game::kStationaryLightItem));
  const char* names[4] = {"enemy", "event", "crowd", "move-route"};
  bool withdrawn = link.queue != nullptr && link.queue->adds > 0 && link.queue->adds == link.queue->releases;
  for (uint32_t k = 0; k < 4; ++k) {
    const Recorder& r = receivers.recorders[k];
    std::printf("%s placements: %llu handed over, %llu taken back\n", names[k], static_cast<unsigned long long>(r.adds),
                static_cast<unsigned long long>(r.removes));
    withdrawn = withdrawn && r.adds > 0 && r.adds == r.removes;
  }
  std::printf("navigation tiles: %llu added, %llu released\n",
              static_cast<unsigned long long>(link.queue != nullptr ? link.queue->adds : 0),
              static_cast<unsigned long long>(link.queue != nullptr ? link.queue->releases : 0));
  ok = ok && withdrawn;
  locate::RemoveActionGameLocators(p.stage.get());
  p.stage->ChangeStage(0);
  const bool released = p.Until([&] { return p.AssetReferences() == baseline; });
  std::printf("stage released: %llu asset references\n",
              static_cast<unsigned long long>(p.AssetReferences() - std::min(baseline, p.AssetReferences())));
  ok = ok && released;
  p.stage.reset();
  app::SetLoadingJobList(nullptr);
  core::EntitySystem::SetInstance(nullptr);
  app::game::SetActionGameReceivers(nullptr);
  app::game::SetPathFindingLink(nullptr);
  p.Frame();
  app::actor::DestroyCollisionMeshWorlds();
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
  p.database.reset();
  app::RemoveAllocatedArchiveKind(zk::NewAssetManager::Instance());
  p.services.StopArchives();
  p.services.ShutdownAssets();
  std::printf("%s\n", ok ? "stage_probe: ok" : "stage_probe: FAILED");
  return ok ? 0 : 1;
}
