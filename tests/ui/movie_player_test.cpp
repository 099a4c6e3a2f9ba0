// The movie player over the movie kit on the reference device with the sample disc's
// shader sets: plane sizes and the quad, play lists, frame hand-over and plane read-back.
#include "ui/movie/movie_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/movie_writer.h"
#include "engine/assets/asset_services.h"
#include "engine/fake_engine.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "host/kit/movie/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "mkdisc/disc_builder.h"
#include "runtime/io/asset_path.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "support/scratch_folder.h"
#include "ui/movie/movie_slots.h"
#include "ui/movie/movie_system.h"
#include "ui_test_support.h"

namespace ui_test {
namespace {

using formats::MovieWriter;
using qor::movie::MoviePlayer;
using qor::movie::MovieSystem;
namespace kit = host::kit::movie;

std::vector<uint8_t> Movie(uint32_t w, uint32_t h, uint32_t frames, uint32_t first_k = 0) {
  MovieWriter writer(w, h, 30000);
  writer.AddPatternFrames(frames, MovieWriter::kZlib, first_k);
  return writer.Build();
}

const std::vector<uint8_t>& GfxShaders() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    EXPECT_TRUE(mkdisc::ReadManifest((std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string(),
                                     &files, &error))
        << error;
    for (const mkdisc::DiscFile& f : files) {
      if (f.path == "mirra/shaders/gfxShaders.qarc") return f.bytes;
    }
    return std::vector<uint8_t>();
  }();
  return bytes;
}

class MoviePlayerTest : public qor::gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    zk::ShaderArchives archives;
    archives.data[0] = GfxShaders().data();
    archives.size[0] = GfxShaders().size();
    display_.InitDisplay(archives);
    ASSERT_NE(qor::gfxt::FindShaderSet(qor::movie::kMovieShaderSet), nullptr);
    ASSERT_TRUE(qor::io::SetAssetRoot(dir_.path().c_str()));
    MovieSystem::Initialize(4, qor::memory::GlobalAllocator());
    host::os::testing::SetClockTicks(0);
    host::os::testing::SetManualClock(true);
    context_.Init(0);
  }
  void TearDown() override {
    players_.clear();
    MovieSystem::Finalize();
    host::os::testing::SetManualClock(false);
    qor::io::SetAssetRoot(nullptr);
    Replay();
    display_.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    host::gpu::testing::SetRowPitchAlignment(0);
    GfxTest::TearDown();
  }
  MoviePlayer* NewPlayer(const std::vector<std::string>& files) {
    players_.push_back(std::make_unique<MoviePlayer>());
    for (const std::string& f : files) EXPECT_TRUE(players_.back()->AddFile(f.c_str(), true)) << f;
    return players_.back().get();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& image) {
    EXPECT_TRUE(test_support::ScratchFolder::Write(dir_ / name, image));
    return name;
  }
  void Replay() {
    if (auto* list = context_.DetachList()) qor::gfx::ReplayCommandList(list);
    context_.Reset();
  }
  // Updates (and renders) until the player is playing, at most 20 times.
  void UpdateUntilPlaying(MoviePlayer& p) {
    for (int i = 0; i < 20 && p.last_status() != kit::kStatusPlaying && p.started(); ++i) p.Update();
  }
  // Renders, replays and reads plane `i` back, one row of the texture width per row.
  std::vector<uint8_t> RenderAndRead(MoviePlayer& p, uint32_t plane) {
    qor::gfx::CommandContext* c = &context_;
    p.Render(&c);
    Replay();
    const qor::gfx::ProceduralTexture& t = p.plane(plane);
    const std::vector<uint8_t> raw = host::gpu::testing::ReadSubresource(t.resource, 0);
    const size_t pitch = raw.size() / t.height;
    std::vector<uint8_t> rows;
    for (uint32_t r = 0; r < t.height; ++r) rows.insert(rows.end(), raw.begin() + r * pitch, raw.begin() + r * pitch + t.width);
    return rows;
  }
  // One frame period on, then an update and a render; the Y value of the frame shown
  // (-1 when the update copied no new frame).
  int Tick(MoviePlayer& p) {
    host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
    const int32_t before = p.last_frame_id();
    p.Update();
    if (p.plane_count() != 3 || p.last_frame_id() == before) {
      qor::gfx::CommandContext* c = &context_;
      p.Render(&c);  // the renderer draws every frame, a new movie frame or not
      Replay();
      return -1;
    }
    return RenderAndRead(p, 0)[0];
  }

  zk::SceneDisplayServices display_;
  qor::gfx::CommandContext context_;
  test_support::ScratchFolder dir_;
  std::vector<std::unique_ptr<MoviePlayer>> players_;
};

TEST_F(MoviePlayerTest, PlanesAndQuadFollowThePictureSize) {
  struct Case {
    uint32_t w, h, y_width, uv_width, uv_height;
  } cases[] = {{1280, 720, 1280, 640, 360}, {1000, 562, 1024, 512, 281}, {20, 9, 256, 128, 4}};
  for (const Case& c : cases) {
    MoviePlayer* p = NewPlayer({Write("size.usm", Movie(c.w, c.h, 1))});
    p->Start(false, false, false);
    p->Update();
    p->Update();
    ASSERT_EQ(p->plane_count(), 3u) << c.w;
    EXPECT_EQ(p->plane(0).width, c.y_width);
    EXPECT_EQ(p->plane(0).height, c.h);
    EXPECT_EQ(p->plane(0).format, 48u);
    for (uint32_t i : {1u, 2u}) {
      EXPECT_EQ(p->plane(i).width, c.uv_width) << c.w;
      EXPECT_EQ(p->plane(i).height, c.uv_height) << c.w;
    }
    // The quad spans (0, 0)-(w, h) and its u reaches (w - 0.5) / Y width.
    const DynamicGeometryBuffer& g = const_cast<qor::gfxt::DynamicMesh&>(p->mesh(1)).geometry();
    float max_u = 0, max_x = 0;
    for (uint32_t v = 0; v < 4; ++v) {
      float uv[2], xyz[3];
      std::memcpy(uv, g.Element(3, g.write_half(), v), sizeof uv);
      std::memcpy(xyz, g.Element(0, g.write_half(), v), sizeof xyz);
      max_u = std::max(max_u, uv[0]);
      max_x = std::max(max_x, xyz[0]);
    }
    EXPECT_FLOAT_EQ(max_u, (c.w - 0.5f) / c.y_width);
    EXPECT_FLOAT_EQ(max_x, static_cast<float>(c.w));
    players_.clear();
  }
}

// A size no texture takes, or one of 0, is an unplayable movie: the player stops.
TEST_F(MoviePlayerTest, PictureSizesOutsideTheTextureRangeStopThePlayer) {
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 8}, {8, 0}, {9000, 2}, {2, 8193}}) {
    MoviePlayer* p = NewPlayer({Write("odd.usm", Movie(w, h, 1))});
    p->Start(false, true, false);
    for (int i = 0; i < 6 && p->started(); ++i) p->Update();
    EXPECT_FALSE(p->started()) << w << " x " << h;
    EXPECT_EQ(p->plane_count(), 0u);
    players_.clear();
  }
}

TEST_F(MoviePlayerTest, PlayListsPlayBackToBackAndLoopWhenAsked) {
  const std::vector<std::string> files = {Write("1.usm", Movie(8, 8, 1, 10)), Write("2.usm", Movie(8, 8, 1, 20)),
                                          Write("3.usm", Movie(8, 8, 1, 30))};
  for (bool loop : {true, false}) {
    MoviePlayer* p = NewPlayer(files);
    p->Start(loop, true, false);
    UpdateUntilPlaying(*p);
    std::vector<int> shown;
    if (p->last_frame_id() >= 0) shown.push_back(RenderAndRead(*p, 0)[0]);
    for (int i = 0; i < 12 && shown.size() < 6 && !p->reached_end(); ++i) {
      const int y = Tick(*p);
      if (y >= 0) shown.push_back(y);
    }
    EXPECT_EQ(shown, loop ? std::vector<int>({10, 20, 30, 10, 20, 30}) : std::vector<int>({10, 20, 30})) << loop;
    EXPECT_EQ(p->reached_end(), !loop);
    EXPECT_FALSE(kit::testing::GetPlayerProbe(p->kit_player()).loop);
    players_.clear();
  }
  // One file with loop is looped by the kit; the same file listed twice is not.
  MoviePlayer* one = NewPlayer({files[0]});
  one->Start(true, true, false);
  EXPECT_TRUE(kit::testing::GetPlayerProbe(one->kit_player()).loop);
  MoviePlayer* twice = NewPlayer({files[0], files[0]});
  twice->Start(true, true, false);
  EXPECT_FALSE(kit::testing::GetPlayerProbe(twice->kit_player()).loop);
}

TEST_F(MoviePlayerTest, AddFileChecksWhenAskedAndKeepsTheListWithinItsSlots) {
  MoviePlayer* p = NewPlayer({});
  EXPECT_FALSE(p->AddFile("missing.usm", true));
  EXPECT_EQ(p->entry_count(), 0u);
  EXPECT_TRUE(p->AddFile("missing.usm", false));
  EXPECT_EQ(std::string(p->entry(0)), dir_ / "missing.usm");
  // Resolved paths of 256 characters or more do not fit a slot.
  EXPECT_FALSE(p->AddFile(std::string(250, 'a').c_str(), false));
  for (int i = 1; i < 16; ++i) EXPECT_TRUE(p->AddFile("x.usm", false));
  EXPECT_FALSE(p->AddFile("x.usm", false));
  EXPECT_EQ(p->entry_count(), 16u);
}

TEST_F(MoviePlayerTest, StartTwiceAndRequestStartOutsidePlaybackChangeNothing) {
  MoviePlayer* p = NewPlayer({Write("a.usm", Movie(8, 8, 2))});
  p->RequestStart();  // before Start
  p->Start(false, false, false);
  UpdateUntilPlaying(*p);
  EXPECT_EQ(p->last_status(), kit::kStatusReady);  // waits for a start request
  const uint32_t opened = kit::testing::GetPlayerProbe(p->kit_player()).files_opened;
  p->Start(true, true, true);
  EXPECT_EQ(kit::testing::GetPlayerProbe(p->kit_player()).files_opened, opened);
  EXPECT_EQ(p->last_status(), kit::kStatusReady);
  p->RequestStart();
  UpdateUntilPlaying(*p);
  EXPECT_EQ(p->last_status(), kit::kStatusPlaying);
  for (int i = 0; i < 8 && !p->reached_end(); ++i) Tick(*p);
  ASSERT_TRUE(p->reached_end());
  p->RequestStart();
  p->Update();
  EXPECT_EQ(p->last_status(), kit::kStatusPlayEnd);
  // Stop at end: the player stops by itself.
  MoviePlayer* q = NewPlayer({"a.usm"});
  q->Start(false, true, true);
  for (int i = 0; i < 20 && q->started(); ++i) Tick(*q);
  EXPECT_FALSE(q->started());
}

// A game thread that runs late copies only the newest due frame.
TEST_F(MoviePlayerTest, LateUpdateCopiesOnlyTheNewestDueFrame) {
  MoviePlayer* p = NewPlayer({Write("late.usm", Movie(8, 8, 6))});
  p->Start(false, true, false);
  UpdateUntilPlaying(*p);
  const uint32_t decoded = kit::testing::GetPlayerProbe(p->kit_player()).frames_decoded;
  host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() * 3 / 30 + 1);  // frames 0-3 due
  p->Update();
  EXPECT_EQ(p->last_frame_id(), 3);
  EXPECT_EQ(RenderAndRead(*p, 0)[0], 3);
  EXPECT_EQ(RenderAndRead(*p, 1)[0], 128 + 3);
  EXPECT_EQ(RenderAndRead(*p, 2)[0], 64 + 3);
  EXPECT_GE(decoded, 1u);
}

// Planes read back equal the frame's bytes, also when the device pads its rows.
TEST_F(MoviePlayerTest, PlanesReadBackEqualTheFrameAtTheMappedPitch) {
  for (uint32_t alignment : {0u, 512u}) {
    host::gpu::testing::SetRowPitchAlignment(alignment);
    MovieWriter writer(20, 6);
    std::vector<uint8_t> yuv(writer.frame_bytes());
    for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = static_cast<uint8_t>(i * 7 + 1);
    writer.AddFrame(yuv);
    MoviePlayer* p = NewPlayer({Write("bytes.usm", writer.Build())});
    p->Start(false, true, false);
    UpdateUntilPlaying(*p);
    p->Update();
    ASSERT_EQ(p->last_frame_id(), 0);
    const std::vector<uint8_t> y = RenderAndRead(*p, 0), u = RenderAndRead(*p, 1), v = RenderAndRead(*p, 2);
    for (uint32_t r = 0; r < 6; ++r) {
      for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(y[r * 256 + x], yuv[r * 20 + x]) << alignment << " " << r << "," << x;
    }
    for (uint32_t r = 0; r < 3; ++r) {
      for (uint32_t x = 0; x < 10; ++x) {
        ASSERT_EQ(u[r * 128 + x], yuv[120 + r * 10 + x]) << alignment;
        ASSERT_EQ(v[r * 128 + x], yuv[150 + r * 10 + x]) << alignment;
      }
    }
    players_.clear();
  }
}

// The game thread plays and stops while the rendering thread draws the frames: a stop
// releases the planes only after the renderer has let go of them.
TEST_F(MoviePlayerTest, StopWaitsForTheRenderersFrameAcrossThreads) {
  host::os::testing::SetManualClock(false);
  MoviePlayer* p = NewPlayer({Write("t.usm", Movie(16, 8, 4))});
  std::atomic<bool> done{false};
  std::atomic<int> renders{0};
  std::thread renderer([&] {
    qor::gfx::CommandContext context;
    context.Init(0);
    while (!done.load()) {
      qor::gfx::CommandContext* c = &context;
      p->Render(&c);
      if (auto* list = context.DetachList()) qor::gfx::ReplayCommandList(list);
      context.Reset();
      ++renders;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 3; ++round) {
    p->Start(true, true, false);
    for (int i = 0; i < 200; ++i) {
      p->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    p->RequestStop();
    for (int i = 0; i < 100000 && p->started(); ++i) {
      p->Update();
      std::this_thread::yield();
    }
    EXPECT_FALSE(p->started());
    EXPECT_EQ(p->plane_count(), 0u);
  }
  done = true;
  renderer.join();
  EXPECT_GT(renders.load(), 0);
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

using qor::movie::MovieSlots;

class MovieSlotsTest : public MoviePlayerTest {
 protected:
  void SetUp() override {
    MoviePlayerTest::SetUp();
    MovieSystem::Finalize();  // the slots set the system up themselves
    slots_ = std::make_unique<MovieSlots>(
        [this](uint32_t view, float* w, float* h) {
          if (view >= 2) return false;
          *w = 1920;
          *h = 1080;
          return true;
        },
        nullptr);
    slots_->CreateMoviePlayers(2);
  }
  void TearDown() override {
    slots_.reset();
    MovieSystem::Initialize(1, qor::memory::GlobalAllocator());
    MoviePlayerTest::TearDown();
  }
  // Updates with a 1/30 s step (the clock moving with it) until `done`, at most 40 times.
  template <class Done>
  void UpdateUntil(Done done) {
    for (int i = 0; i < 40 && !done(); ++i) {
      host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
      slots_->UpdateMovies(1.0f / 30);
      qor::gfx::CommandContext* c = &context_;
      slots_->DrawMovies(0, &c);
      Replay();
    }
  }
  float KitVolume(uint32_t slot) {
    return kit::testing::GetPlayerProbe(slots_->slot(slot)->player->kit_player()).volume;
  }
  std::unique_ptr<MovieSlots> slots_;
};

TEST_F(MovieSlotsTest, MoviesAreLetterboxedIntoTheirView) {
  struct Case {
    uint32_t w, h;
    float scale, x, y;
  } cases[] = {{1920, 800, 1, 0, 140}, {1440, 1080, 1, 240, 0}, {960, 540, 2, 0, 0}, {1920, 1200, 0.9f, 96, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(slots_->OpenMovie(0, 0, Write("box.usm", Movie(c.w, c.h, 2)).c_str(), 0, 1.0f));
    slots_->PlayMovie(0);
    UpdateUntil([&] { return slots_->slot(0)->playing != 0; });
    const MoviePlayer& p = *slots_->slot(0)->player;
    EXPECT_FLOAT_EQ(p.scale_x(), c.scale) << c.w;
    EXPECT_FLOAT_EQ(p.scale_y(), p.scale_x());
    EXPECT_FLOAT_EQ(p.offset_x(), c.x) << c.w;
    EXPECT_FLOAT_EQ(p.offset_y(), c.y) << c.w;
  }
}

TEST_F(MovieSlotsTest, PlayBeforePreparedStartsOnceReadyAndFadesStartFromTheVolumeReached) {
  ASSERT_TRUE(slots_->OpenMovie(1, 1, Write("m.usm", Movie(16, 8, 8)).c_str(), 0, 1.0f));
  EXPECT_FALSE(slots_->IsMovieReady(1));
  slots_->PlayMovie(1);
  EXPECT_FALSE(slots_->IsMoviePlaying(1));
  UpdateUntil([&] { return slots_->IsMovieReady(1); });
  EXPECT_FALSE(slots_->slot(1)->playing);  // started at the update after it became prepared
  slots_->UpdateMovies(0.0f);
  EXPECT_TRUE(slots_->IsMoviePlaying(1));
  slots_->FadeMovieVolume(1, 0.5f, 1.0f);
  EXPECT_TRUE(slots_->IsMovieVolumeFading(1));
  slots_->UpdateMovies(0.5f);
  EXPECT_FLOAT_EQ(KitVolume(1), 0.75f);
  // Halfway through: the next fade starts from 0.75, not from 1.0.
  slots_->FadeMovieVolume(1, 0.0f, 1.5f);
  slots_->UpdateMovies(0.75f);
  EXPECT_FLOAT_EQ(KitVolume(1), 0.375f);
  slots_->UpdateMovies(1.0f);
  EXPECT_FLOAT_EQ(KitVolume(1), 0.0f);
  EXPECT_FALSE(slots_->IsMovieVolumeFading(1));
  EXPECT_GE(slots_->GetMoviePlayTime(1), 0.0f);
  UpdateUntil([&] { return !slots_->IsMoviePlaying(1); });
  EXPECT_TRUE(slots_->slot(1)->finished);
  slots_->CloseMovie(1);
  slots_->CloseMovie(1);
}

TEST_F(MovieSlotsTest, ClosedAndUnknownSlotsAnswerAsClosed) {
  for (uint32_t slot : {0u, 1u, 2u, 99u}) {
    EXPECT_EQ(slots_->GetMoviePlayTime(slot), -1.0f);
    EXPECT_TRUE(slots_->IsMovieReady(slot));
    EXPECT_FALSE(slots_->IsMoviePlaying(slot));
    EXPECT_FALSE(slots_->IsMovieVolumeFading(slot));
    slots_->PlayMovie(slot);
    slots_->FadeMovieVolume(slot, 0, 1);
    slots_->CloseMovie(slot);
  }
  EXPECT_FALSE(slots_->OpenMovie(2, 0, "a.usm", 0, 1.0f));
  // A path the player does not take leaves the slot closed.
  EXPECT_FALSE(slots_->OpenMovie(0, 0, std::string(300, 'a').c_str(), 0, 1.0f));
  EXPECT_EQ(slots_->slot(0)->player, nullptr);
}

TEST_F(MovieSlotsTest, DrawMoviesRecordsTheBlackQuadThenTheMovieQuadWithItsPlanes) {
  ASSERT_TRUE(slots_->OpenMovie(0, 0, Write("d.usm", Movie(32, 16, 4)).c_str(), 1, 1.0f));
  slots_->PlayMovie(0);
  UpdateUntil([&] { return slots_->slot(0)->player->last_frame_id() >= 0; });
  host::gpu::testing::SetCapture(true);
  qor::gfx::CommandContext* c = &context_;
  slots_->DrawMovies(1, &c);  // another view: nothing
  slots_->DrawMovies(0, &c);
  Replay();
  host::gpu::testing::SetCapture(false);
  std::vector<host::gpu::CapturedCall> draws;
  for (const host::gpu::CapturedCall& call : immediate_->TakeCapture()) {
    if (call.kind == host::gpu::CallKind::kDrawIndexed) draws.push_back(call);
  }
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].state->shader_container[0], 0x407A1CA0u);
  EXPECT_EQ(draws[1].state->shader_container[0], 0xA7B3F591u);
  const MoviePlayer& p = *slots_->slot(0)->player;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(draws[1].state->shader_resources[1][i], p.plane(i).shader_view->serial());
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

class DiscScheme : public zk::testing::TestScheme {
 public:
  explicit DiscScheme(std::string root) : root_(std::move(root)) {}
  const char* GetDataRoot() override { return root_.c_str(); }
  uint32_t GetMovieSlotCount() override { return 2; }

 private:
  std::string root_;
};

// The sample disc's menu movie through the engine's movie calls, to its end.
TEST_F(MoviePlayerTest, SampleDiscMoviePlaysThroughTheEngineToItsLastFrame) {
  MovieSystem::Finalize();
  host::os::testing::SetManualClock(false);
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest((std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string(),
                                   &files, &error))
      << error;
  test_support::ScratchFolder disc;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;
  {
    DiscScheme scheme(disc.path());
    zk::AssetServices assets(qor::memory::StaticAllocator());
    zk::testing::TestEngine engine(&scheme);
    engine.set_services(&assets);
    engine.set_frame_pacing_off(true);
    engine.InitTasks();
    engine.InitAssets();
    MovieSlots slots(MovieSlots::EngineViews(engine), qor::memory::GlobalAllocator());
    engine.set_movie_slots(&slots);
    engine.CreateMoviePlayers();
    EXPECT_FALSE(engine.OpenMovie(2, 0, "movie/sofdec2/menu/00000001.usm", 0, 1.0f));  // past the count
    ASSERT_TRUE(engine.OpenMovie(0, 0, "movie/sofdec2/menu/00000001.usm", 0, 1.0f));
    const MoviePlayer& p = *slots.slot(0)->player;
    EXPECT_EQ(std::string(p.entry(0)), disc / "movie/sofdec2/menu/00000001.usm");  // a loose file of the disc
    for (int i = 0; i < 2000 && !engine.IsMovieReady(0); ++i) engine.ExecuteFrame();
    ASSERT_TRUE(engine.IsMovieReady(0));
    engine.PlayMovie(0);
    engine.ExecuteFrame();
    EXPECT_TRUE(engine.IsMoviePlaying(0));
    for (int i = 0; i < 4000 && engine.IsMoviePlaying(0); ++i) {
      engine.ExecuteFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(engine.IsMoviePlaying(0));
    EXPECT_EQ(p.last_frame_id(), 9);
    EXPECT_EQ(p.picture_width(), 64.0f);
    EXPECT_GT(engine.GetMoviePlayTime(0), 0.25f);
    MoviePlayer& player = const_cast<MoviePlayer&>(p);
    const std::vector<uint8_t> y = RenderAndRead(player, 0), u = RenderAndRead(player, 1), v = RenderAndRead(player, 2);
    EXPECT_EQ(y[0], 9);
    EXPECT_EQ(y[35 * 256 + 63], 9);
    EXPECT_EQ(u[17 * 128 + 31], 128 + 9);
    EXPECT_EQ(v[0], 64 + 9);
    engine.CloseMovie(0);
    EXPECT_EQ(engine.GetMoviePlayTime(0), -1.0f);
    engine.DestroyMoviePlayers();
    engine.set_movie_slots(nullptr);
    EXPECT_TRUE(engine.IsMovieReady(0));
    engine.ShutdownAssets();
    engine.ShutdownTasks();
  }
  MovieSystem::Initialize(1, qor::memory::GlobalAllocator());
}

}  // namespace
}  // namespace ui_test
