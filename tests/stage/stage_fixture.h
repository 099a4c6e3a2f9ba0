#pragma once
// A data folder with the parameter tables and the files of writer-built stages, the
// asset manager and database over it, the collision checker and both collision-mesh
// worlds, a scene list, and a stage manager driven frame by frame as the engine drives
// it (asset pump, database, stage update, mesh streaming after phase 0, the checker,
// render-command replay).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "characters/loading_job.h"
#include "collision/collision_checker.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_texture_kind.h"
#include "engine/commands/render_command_queue.h"
#include "engine/field/field.h"
#include "engine/items/graphics_item_list.h"
#include "formats/stage_writer.h"
#include "game_data/param_disc.h"
#include "host/kit/fs/testing.h"
#include "scene/meshes/asset_shape_kind.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_terrain.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace stage_test {

using app::game::StageFieldChunk;
using app::game::StageFieldZone;
using app::game::StageManager;

// Stage 1: 4 x 1 x 4 chunks of 128 around the origin; with the focus at a chunk centre
// only that chunk reaches level 4, its neighbours level 3, the rest level 2.
inline constexpr const char* kStageRecords =
    "record 1\n"
    "i16 0 0 0\nu16 512 128 512\nu16 600 600 300 200 100 32\nu16 128 128 128\ni16 7\nu8 4 1 4\nu8 2 1 2\nu8 0\n"
    "record 2\n"  // the same grid with 4 x 3 cells per chunk, centred at (1000, 0, 0)
    "i16 1000 0 0\nu16 512 128 512\nu16 600 600 300 200 100 32\nu16 128 128 128\ni16 0\nu8 4 1 4\nu8 4 1 3\nu8 1\n"
    "record 3\n"  // a streaming distance of 0
    "i16 0 0 -3000\nu16 512 128 512\nu16 0 600 300 200 100 32\nu16 128 128 128\ni16 0\nu8 4 1 4\nu8 1 1 1\nu8 1\n"
    "record 4\n"  // short: no stage
    "i16 0 0 0\nu16 512 128 512\n"
    "record 5\n"  // one chunk of one cell at (0, 0, 3000)
    "i16 0 0 3000\nu16 128 128 128\nu16 600 600 300 200 100 32\nu16 128 128 128\ni16 0\nu8 1 1 1\nu8 1 1 1\nu8 1\n";

inline formats::StageDesc StageOne() {
  formats::StageDesc d;
  d.stage_id = 1;
  d.light_ids = {7};
  return d;
}

inline formats::StageDesc StageTwo() {
  formats::StageDesc d;
  d.stage_id = 2;
  d.cells[0] = 4;
  d.cells[2] = 3;
  d.origin[0] = 1000;
  return d;
}

inline formats::StageDesc StageFive() {
  formats::StageDesc d;
  d.stage_id = 5;
  d.chunks[0] = d.chunks[1] = d.chunks[2] = 1;
  d.cells[0] = d.cells[2] = 1;
  d.origin[2] = 3000;
  const uint16_t families[5] = {12, 0, 0, 0, 0};
  std::copy(families, families + 5, d.family_counts);
  return d;
}

// The centre of chunk (x, z) of a stage at `origin_x`.
inline void ChunkCentre(uint32_t x, uint32_t z, float out[3], float origin_x = 0.0f) {
  out[0] = origin_x - 256.0f + 128.0f * static_cast<float>(x) + 64.0f;
  out[1] = 0.0f;
  out[2] = -256.0f + 128.0f * static_cast<float>(z) + 64.0f;
}

class StageTest : public game_data_test::ParamDiscTest {
 protected:
  void SetUp() override {
    WriteResidentTables();
    WriteTable("stage_base_param", kStageRecords);
    WriteTable("landing_param", "record 1\nu32 1\n");
    WriteTable("stage_gimmick_base_param", "record 1\nu32 1\n");
    WriteTable("stage_location_param", "record 1\nu32 1\n");
    WriteStage(StageOne());
    WriteStage(StageTwo());
    WriteStage(StageFive());
  }
  void WriteStage(const formats::StageDesc& d) {
    for (const formats::StageFile& f : formats::BuildStageFiles(d)) ASSERT_TRUE(disc_.Write(f.path, f.bytes)) << f.path;
  }
  // The stores and the manager; `manual_reads` keeps file reads waiting for Pump.
  void Start(bool manual_reads = false) {
    zk::InstallShapeKinds();
    StartAssets(3, manual_reads);
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    ASSERT_TRUE(app::RegisterAllocatedArchiveKind(&manager()));
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
    ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
    stage_ = std::make_unique<StageManager>(nullptr, db_.get(), &scene_list_);
    manual_ = manual_reads;
  }
  void StartReady(bool manual_reads = false) {
    Start(manual_reads);
    ASSERT_TRUE(Until([&] { return stage_->ready(); }));
    baseline_ = AssetCount();
  }
  void TearDown() override {
    stage_.reset();
    RunFrame();
    // A kind goes only once its assets have finished loading and were collected.
    if (assets_ != nullptr) {
      Until([&] {
        zk::NewAssetContainer* c = manager().FindContainer(&app::AssetOfAllocatedArchive::kTypeTag);
        if (c == nullptr) return true;
        zk::SectionScope lock(c->lock());
        return c->size() == 0;
      }, 100000);
    }
    app::actor::DestroyCollisionMeshWorlds();
    zk::CollisionChecker::UpdateGlobal();
    zk::CollisionChecker::Destroy();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    if (assets_ != nullptr) app::RemoveAllocatedArchiveKind(&manager());
    ParamDiscTest::TearDown();
  }
  // One frame as the engine runs it.
  void RunFrame() {
    if (manual_) host::kit::fs::testing::Pump(pump_per_frame);
    if (assets_ != nullptr) manager().Update();
    if (db_ != nullptr) db_->Update();
    if (jobs_ != nullptr) jobs_->Process();
    if (stage_ != nullptr) stage_->Update(1.0f / 60.0f);
    zk::ReleaseTransientGraphicsItems();
    zk::CollisionChecker::UpdateGlobal();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  template <typename Done>
  bool Until(Done done, uint32_t frames = 200000) {
    for (uint32_t i = 0; i < frames; ++i) {
      RunFrame();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) RunFrame();
  }
  void Focus(const float p[3]) { stage_->SetParkedFocus(p, true); }
  void Park() {
    const float parked[3] = {0.0f, 10000.0f, 0.0f};
    stage_->SetParkedFocus(parked, true);
  }
  StageFieldZone* Zone(uint32_t id) {
    return stage_->field() != nullptr ? static_cast<StageFieldZone*>(stage_->field()->FindZone(id)) : nullptr;
  }
  StageFieldChunk* Chunk(uint32_t zone, uint32_t x, uint32_t z) {
    StageFieldZone* s = Zone(zone);
    const uint32_t cell[3] = {x, 0, z};
    return s != nullptr ? static_cast<StageFieldChunk*>(s->ChunkAt(cell)) : nullptr;
  }
  // Assets of every kind the stage requests (plain files included).
  uint64_t AssetCount() {
    const zk::TypeTag* kinds[] = {&zk::AssetOfUnknown::kTypeTag,      &zk::AssetOfTextureArchive::kTypeTag,
                                  &zk::AssetOfShapeArchive::kTypeTag, &app::AssetOfAllocatedArchive::kTypeTag,
                                  &zk::AssetOfTexture::kTypeTag,      &zk::AssetOfShape::kTypeTag};
    uint64_t n = 0;
    for (const zk::TypeTag* kind : kinds) {
      if (zk::NewAssetContainer* c = manager().FindContainer(kind)) {
        zk::SectionScope lock(c->lock());
        n += c->size() - c->release_count();
      }
    }
    return n;
  }
  static uint32_t TerrainItems() { return app::actor::GetTerrainCollisionWorld()->item_count(); }
  static uint32_t ClingItems() { return app::actor::GetClingCollisionWorld()->item_count(); }

  zk::GraphicsItemList scene_list_;
  std::unique_ptr<StageManager> stage_;
  // Loading jobs (gimmicks) are asked each frame once a test installs a list.
  app::LoadingJobList* jobs_ = nullptr;
  uint64_t baseline_ = 0;
  bool manual_ = false;
  uint32_t pump_per_frame = 1000000;
};

}  // namespace stage_test
