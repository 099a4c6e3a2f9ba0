// Movie frames against libyuv: the kit's copy of a decoded 1920 x 1080 frame into the
// player's plane buffers, then the player's map, copy and unmap of the three plane
// textures on the reference device, against two I420Copy calls of the same frame.
#include <benchmark/benchmark.h>
#if VELDRAKE_HAS_LIBYUV
#include <libyuv.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/movie_writer.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/device_binding.h"
#include "host/gpu/testing.h"
#include "host/kit/movie/movie_kit.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/io/asset_path.h"
#include "runtime/memory/allocator.h"
#include "ui/movie/movie_player.h"
#include "ui/movie/movie_system.h"

namespace {

namespace kit = host::kit::movie;
constexpr uint32_t kW = 1920, kH = 1080;

void BindReferenceDevice() {
  static bool bound = [] {
    host::gpu::Device* device = nullptr;
    host::gpu::Context* immediate = nullptr;
    host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    qor::gfx::BindDevice({device, immediate, nullptr});
    return true;
  }();
  (void)bound;
}

std::string WriteMovie() {
  const std::string folder = "/tmp";
  const std::string name = "veldrake_movie_bench_" + std::to_string(::getpid()) + ".usm";
  formats::MovieWriter writer(kW, kH);
  writer.AddPatternFrames(1);
  writer.WriteFile(folder + "/" + name);
  qor::io::SetAssetRoot(folder.c_str());
  return name;
}

void BM_MovieFrame(benchmark::State& state) {
  BindReferenceDevice();
  host::os::testing::ScopedManualClock clock;
  qor::movie::MovieSystem::Initialize(2, qor::memory::GlobalAllocator());
  const std::string name = WriteMovie();
  {
    qor::movie::MoviePlayer player;
    player.AddFile(name.c_str(), true);
    player.Start(true, true, false);
    for (int i = 0; i < 8 && player.last_frame_id() < 0; ++i) player.Update();
    // A second kit player holds one decoded frame locked for the copies.
    kit::MoviePlayerHandle source = kit::CreatePlayer();
    kit::SetFile(source, nullptr, (std::string("/tmp/") + name).c_str());
    kit::DecodeHeader(source);
    kit::ExecuteMain(source);
    kit::Prepare(source);
    kit::ExecuteMain(source);
    kit::FrameInfo frame;
    kit::ReferNextFrame(source, &frame);
    kit::LockFrame(source, frame);
    const uint32_t y_pitch = player.plane(0).width, uv_pitch = player.plane(1).width;
    std::vector<uint8_t> y(uint64_t{y_pitch} * kH), u(uint64_t{uv_pitch} * kH / 2), v(u.size());
    qor::gfx::CommandContext context;
    context.Init(0);
    for (auto _ : state) {
      kit::CopyFrameToPlanes(source, frame, {y.data(), y_pitch, y.size()}, {u.data(), uv_pitch, u.size()},
                             {v.data(), uv_pitch, v.size()});
      qor::gfx::CommandContext* c = &context;
      player.Render(&c);
      benchmark::ClobberMemory();
      state.PauseTiming();
      if (auto* list = context.DetachList()) qor::gfx::ReplayCommandList(list);
      context.Reset();
      // As each frame does: the lists and the upload region are used again (without it
      // every map takes fresh memory and the region only grows).
      qor::gfx::FlipCommandLists();
      state.ResumeTiming();
    }
    kit::ReleaseFrame(source, frame);
    kit::DestroyPlayer(source);
    state.counters["planes"] = player.plane_count();
  }
  qor::movie::MovieSystem::Finalize();
  std::remove((std::string("/tmp/") + name).c_str());
}
BENCHMARK(BM_MovieFrame)->Name("BM_MovieFrame/1920x1080")->Unit(benchmark::kMicrosecond);

#if VELDRAKE_HAS_LIBYUV
// Two I420Copy calls a frame: the source into a tight frame, then `second` (the tight
// frame itself, or a third frame) into planes at the textures' pitches. With two frames
// the planes are also copied on, outside the timing, as the frame bench's device replays
// its uploads into the textures.
void I420Copies(benchmark::State& state, bool two_frames) {
  const int cw = kW / 2, ch = kH / 2;
  std::vector<uint8_t> src(kW * kH + 2 * cw * ch, 7), mid(src.size()), shown(two_frames ? src.size() : 0, 9);
  std::vector<uint8_t> dst(uint64_t{2048} * kH + 2 * 1024 * ch), texture(two_frames ? dst.size() : 0);
  uint8_t* s = src.data();
  uint8_t* m = mid.data();
  uint8_t* p = two_frames ? shown.data() : m;
  uint8_t* d = dst.data();
  for (auto _ : state) {
    libyuv::I420Copy(s, kW, s + kW * kH, cw, s + kW * kH + cw * ch, cw, m, kW, m + kW * kH, cw,
                     m + kW * kH + cw * ch, cw, kW, kH);
    libyuv::I420Copy(p, kW, p + kW * kH, cw, p + kW * kH + cw * ch, cw, d, 2048, d + 2048 * kH, 1024,
                     d + 2048 * kH + 1024 * ch, 1024, kW, kH);
    benchmark::ClobberMemory();
    if (two_frames) {
      state.PauseTiming();
      std::memcpy(texture.data(), d, dst.size());
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
  }
}

void BM_LibyuvI420Copy(benchmark::State& state) { I420Copies(state, false); }
BENCHMARK(BM_LibyuvI420Copy)->Name("BM_LibyuvI420Copy/1920x1080")->Unit(benchmark::kMicrosecond);

// The fair peer: the peer above copies the bytes its first copy has just written and runs
// nothing between frames, so its 10 MB stay in the caches; the frame's two copies read
// different buffers (the kit's decoded frame, and the plane buffers of the frame before,
// which the render uploads), and the device's replay between frames moves the uploads on
// and pushes them out. This one makes the same two copies from two source frames, with
// the same copy between frames.
void BM_LibyuvI420CopyTwoFrames(benchmark::State& state) { I420Copies(state, true); }
BENCHMARK(BM_LibyuvI420CopyTwoFrames)->Name("BM_LibyuvI420CopyTwoFrames/1920x1080")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
