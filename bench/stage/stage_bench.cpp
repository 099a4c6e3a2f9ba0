// The stage manager's frame over a 16 x 1 x 16-chunk stage of 12 terrain cells a chunk
// (the sample disc with that stage added): with the focus resting once everything in
// range has loaded (steady) and with the focus sweeping across the stage so chunks keep
// loading and unloading (sweep). Each reports the p50 and p99 of one frame's update.
// The peer, BM_PlainChunkWalk, visits the same chunk records with the same asset polls in
// a flat loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "engine/assets/addon_source.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_services.h"
#include "engine/commands/render_command_queue.h"
#include "engine/field/field.h"
#include "engine/items/graphics_item_list.h"
#include "formats/param_table_writer.h"
#include "formats/stage_writer.h"
#include "game_data/database.h"
#include "mkdisc/disc_builder.h"
#include "runtime/async/thread.h"
#include "scene/meshes/asset_shape_kind.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace {

namespace fs = std::filesystem;
using app::game::StageFieldChunk;
using app::game::StageFieldZone;

constexpr uint32_t kStage = 16;
constexpr float kHalf = 16 * 128 * 0.5f;

class NoAddons : public zk::AddonSource {
 public:
  int Count() override { return 0; }
  bool Entry(int, uint32_t*, bool*, char*, int) override { return false; }
};

class World {
 public:
  World() {
    root_ = fs::temp_directory_path() / ("stage_bench_" + std::to_string(::getpid()));
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    if (!mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) {
      std::fprintf(stderr, "stage_bench: %s\n", error.c_str());
      return;
    }
    formats::StageDesc d;
    d.stage_id = kStage;
    d.chunks[0] = d.chunks[2] = 16;
    d.cells[0] = 4;
    d.cells[2] = 3;
    d.light_ids = {7};
    for (formats::StageFile& f : formats::BuildStageFiles(d)) {
      mkdisc::DiscFile file;
      file.place = mkdisc::DiscFile::Place::kPacked;
      file.path = std::move(f.path);
      file.bytes = std::move(f.bytes);
      files.push_back(std::move(file));
    }
    // The sample's records and this stage's.
    std::vector<uint8_t> table;
    formats::CompileParamTable(
        "record 1\ni16 0 0 0\nu16 512 256 512\nu16 0 800 600 400 200 100\nu16 128 128 128\ni16 0\nu8 4 1 4\nu8 2 1 2\nu8 1\n"
        "record 16\ni16 0 0 0\nu16 2048 256 2048\nu16 600 600 300 200 100 32\nu16 128 128 128\ni16 0\nu8 16 1 16\n"
        "u8 4 1 3\nu8 1\n",
        &table, &error);
    for (mkdisc::DiscFile& f : files) {
      if (f.path == "param/stage_base_param.qarc") f.bytes = table;
    }
    if (!mkdisc::WriteDisc(files, root_.string(), &error)) {
      std::fprintf(stderr, "stage_bench: %s\n", error.c_str());
      return;
    }
    zk::InstallShapeKinds();
    services_.InitAssets(3, 12, 8, root_.string().c_str());
    Until([&] { return services_.IsStartupArchiveReady(); });
    app::RegisterAllocatedArchiveKind(zk::NewAssetManager::Instance());
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
    app::actor::CreateCollisionMeshWorlds();
    database_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
    stage_ = std::make_unique<app::game::StageManager>(nullptr, database_.get(), &scene_list_);
    ok_ = Until([&] { return stage_->ready(); });
    stage_->ChangeStage(kStage);
    ok_ = ok_ && stage_->field()->FindZone(kStage) != nullptr;
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool ok() const { return ok_; }
  app::game::StageManager& stage() { return *stage_; }

  // The frame around the stage update; answers the update's own time.
  double Frame() {
    services_.UpdateAssets();
    database_->Update();
    const auto start = std::chrono::steady_clock::now();
    stage_->Update(1.0f / 60.0f);
    const auto end = std::chrono::steady_clock::now();
    zk::ReleaseTransientGraphicsItems();
    zk::CollisionChecker::UpdateGlobal();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    return std::chrono::duration<double>(end - start).count();
  }
  template <typename Done>
  bool Until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < give_up) {
      if (stage_ != nullptr) {
        Frame();
      } else {
        services_.UpdateAssets();
      }
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  void Focus(float x, float z) {
    const float p[3] = {x, 0.0f, z};
    stage_->SetParkedFocus(p, true);
  }
  StageFieldZone* Zone() { return static_cast<StageFieldZone*>(stage_->field()->FindZone(kStage)); }
  // Every chunk of the window at its level's end: content at its target, mesh stage 3.
  bool Settled() {
    bool settled = true;
    Zone()->ForEachChunk([&](zk::FieldChunk* c) {
      auto* chunk = static_cast<StageFieldChunk*>(c);
      if (chunk->level() != chunk->target()) settled = false;
      if (chunk->level() == 4 && !(chunk->content_stage() == 12 && chunk->IsFullyLoaded())) settled = false;
    });
    return settled;
  }

 private:
  fs::path root_;
  NoAddons addons_;
  zk::AssetServices services_{qor::memory::StaticAllocator(), &addons_};
  std::unique_ptr<app::system::Database> database_;
  zk::GraphicsItemList scene_list_;
  std::unique_ptr<app::game::StageManager> stage_;
  bool ok_ = false;
};

World& TheWorld() {
  static World* world = new World();  // lives to the end of the process
  return *world;
}

void Percentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2] * 1e6;
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
}

void BM_StageUpdate_steady(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok()) {
    state.SkipWithError("no stage");
    return;
  }
  w.Focus(64.0f, 64.0f);
  w.Until([&] { return w.Settled(); });
  std::vector<double> samples;
  for (auto _ : state) {
    const double t = w.Frame();
    state.SetIterationTime(t);
    samples.push_back(t);
  }
  Percentiles(state, samples);
}
BENCHMARK(BM_StageUpdate_steady)->Name("BM_StageUpdate/steady")->UseManualTime()->Iterations(20000);

void BM_StageUpdate_sweep(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok()) {
    state.SkipWithError("no stage");
    return;
  }
  std::vector<double> samples;
  float x = -kHalf + 64.0f;
  float step = 4.0f;
  for (auto _ : state) {
    w.Focus(x, 64.0f);
    const double t = w.Frame();
    state.SetIterationTime(t);
    samples.push_back(t);
    x += step;
    if (x > kHalf - 64.0f || x < -kHalf + 64.0f) step = -step;
  }
  Percentiles(state, samples);
}
BENCHMARK(BM_StageUpdate_sweep)->Name("BM_StageUpdate/sweep")->UseManualTime()->Iterations(20000);

// The flat peer: the window's chunks as plain records, each visited with the tests a
// settled chunk makes every frame and its distant-mesh request polled.
struct PlainChunk {
  int32_t level;
  int32_t mesh_stage;
  int32_t mesh_target;
  int32_t content_stage;
  int32_t content_target;
  uint8_t load_flags;
  uint8_t cell_flags;
  uint8_t view_flags;
  zk::AssetHandle distant;
};

void BM_PlainChunkWalk(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok()) {
    state.SkipWithError("no stage");
    return;
  }
  w.Focus(64.0f, 64.0f);
  w.Until([&] { return w.Settled(); });
  std::vector<PlainChunk> chunks;
  w.Zone()->ForEachChunk([&](zk::FieldChunk* c) {
    auto* chunk = static_cast<StageFieldChunk*>(c);
    chunks.push_back({chunk->level(), chunk->mesh_stage(), chunk->mesh_stage_target(), chunk->content_stage(),
                      chunk->content_target(), chunk->load_flags(), chunk->cell_flags(), chunk->view_flags(),
                      zk::AssetHandle{0}});
  });
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t busy = 0;
    for (PlainChunk& c : chunks) {
      if (c.mesh_stage != c.mesh_target) ++busy;
      if (app::game::IsStageFileLoading(c.distant)) ++busy;
      if (c.content_stage != c.content_target) ++busy;
      if ((c.cell_flags & 0x80) == 0 && c.level == 4) ++busy;
      c.view_flags = static_cast<uint8_t>((c.view_flags & ~0x0C) | ((c.view_flags & 1) << 2) | ((c.view_flags & 2) << 2));
    }
    benchmark::DoNotOptimize(busy);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(t);
    samples.push_back(t);
  }
  state.counters["chunks"] = static_cast<double>(chunks.size());
  Percentiles(state, samples);
}
BENCHMARK(BM_PlainChunkWalk)->UseManualTime()->Iterations(20000);

}  // namespace
