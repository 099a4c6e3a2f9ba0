#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gfx_fixture.h"
#include "host/os/testing.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

class CommandContextTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ctx_.Reset();
  }
  uint32_t Records() const { return ctx_.list()->record_count; }
  // Replays the context's list on the immediate context and answers what it captured.
  std::vector<gpu::CapturedCall> Replay(CommandContext& c) {
    gpu::testing::SetCapture(true);
    ContextPool::PoolItem* list = c.DetachList();
    ReplayCommandList(list);
    gpu::testing::SetCapture(false);
    return immediate_->TakeCapture();
  }
  // Stand-in vertex and pixel stages for draws the device accepts.
  void MakeStages(VertexShaderStage* vs, PixelShaderStage* ps) {
    const uint8_t code[4] = {1, 2, 3, 4};
    ASSERT_EQ(device_->CreateVertexShader(code, 4, &vs->shader), gpu::kOk);
    ASSERT_EQ(device_->CreatePixelShader(code, 4, &ps->shader), gpu::kOk);
  }
  CommandContext ctx_;
};

TEST_F(CommandContextTest, RedundantStateRecordsNothing) {
  gpu::BlendState* blend = nullptr;
  ASSERT_EQ(device_->CreateBlendState(gpu::BlendDesc{}, &blend), gpu::kOk);
  gpu::DepthStencilState* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilState(gpu::DepthStencilDesc{}, &depth), gpu::kOk);
  BlendStateSlot blend_slot;
  blend_slot.object.store(blend);
  BlendStateSlot empty_slot;
  DepthStencilStateSlot depth_slot;
  depth_slot.object.store(depth);

  ctx_.SetBlendState(&empty_slot);
  EXPECT_EQ(Records(), 0u) << "null state after a reset matches the cache";
  ctx_.SetBlendState(&blend_slot);
  ctx_.SetBlendState(&blend_slot);
  EXPECT_EQ(Records(), 1u);
  ctx_.SetDepthStencilState(&depth_slot, 1);
  ctx_.SetDepthStencilState(&depth_slot, 2);
  ctx_.SetDepthStencilState(&depth_slot, 2);
  EXPECT_EQ(Records(), 3u) << "another reference records";

  VertexBuffer vb;
  vb.Create(nullptr, 240, 0x9, kBufferDefault, 0);
  ctx_.SetVertexBuffer(0, vb, 20, 0);
  ctx_.SetVertexBuffer(0, vb, 40, 0);
  EXPECT_EQ(Records(), 4u) << "a change of stride alone records nothing";
  ctx_.SetVertexBuffer(0, vb, 20, 20);
  EXPECT_EQ(Records(), 5u);

  GraphicsShader none;
  ctx_.SetGraphicsShader(none);
  EXPECT_EQ(Records(), 7u) << "any shader right after a reset records, both stages";
  ctx_.SetGraphicsShader(none);
  EXPECT_EQ(Records(), 7u);

  ctx_.Reset();
  ctx_.SetBlendState(&blend_slot);
  EXPECT_EQ(Records(), 1u) << "after a reset the same state records again";
  CommandContext other;
  other.Reset();
  CommandContext* list[] = {&other};
  ctx_.ExecuteContexts(list, 1);
  EXPECT_EQ(Records(), 2u);
  ctx_.SetBlendState(&blend_slot);
  EXPECT_EQ(Records(), 3u) << "after appending contexts the cache is cleared";
  EXPECT_EQ(other.list(), nullptr) << "an appended context holds no list until it is reset";
  blend->Release();
  depth->Release();
}

TEST_F(CommandContextTest, UnbindClearsTheCacheRange) {
  ColorBuffer tex;
  tex.Create(15, 4, 4, 0, 1, 1, 1);
  for (uint32_t slot = 0; slot < 6; ++slot) ctx_.SetPSShaderResources(slot, tex);
  const uint32_t before = Records();
  ctx_.UnbindPSResources(2, 3);
  for (uint32_t slot = 0; slot < 6; ++slot) ctx_.SetPSShaderResources(slot, tex);
  EXPECT_EQ(Records(), before + 1 + 3) << "slots 2, 3 and 4 record again, 0, 1 and 5 do not";
}

TEST_F(CommandContextTest, CopyCubeFacesMipByMip) {
  Texture dst, src;
  dst.CreateCube(15, 8, 2, 3);
  src.CreateCube(15, 8, 1, 3);
  ctx_.CopyCubeFaces(dst, src, 1, 0);
  EXPECT_EQ(Records(), 18u);
  std::vector<gpu::CapturedCall> calls = Replay(ctx_);
  ASSERT_EQ(calls.size(), 18u);
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t f = 0; f < 6; ++f) {
      const gpu::CapturedCall& c = calls[i * 6 + f];
      EXPECT_FALSE(c.dropped);
      EXPECT_EQ(c.args[0], i + (6 + f) * 3) << i << "/" << f;
      EXPECT_EQ(c.args[1], i + f * 3) << i << "/" << f;
    }
  }
  Texture none;
  none.CreateCube(15, 8, 1, 1);
  none.mip_count = 0;
  ctx_.Reset();
  ctx_.CopyCubeFaces(none, src, 0, 0);
  EXPECT_EQ(Records(), 0u);
}

TEST_F(CommandContextTest, ReplayedMemoryOperationsLandInDeviceMemory) {
  ColorBuffer target;
  target.Create(15, 4, 4, 0, 1, 1, 1);
  ColorBuffer copy;
  copy.Create(16, 4, 4, 0, 1, 1, 1);  // sRGB twin: same family, so copies are allowed
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  ctx_.ClearRenderTarget(target, red);
  ctx_.CopyResource(copy, target);

  ProceduralTexture procedural;
  procedural.Create(15, 2, 2, 1, 1);
  auto* texels = static_cast<uint8_t*>(ctx_.MapBuffer(procedural, false, 0, nullptr));
  ASSERT_NE(texels, nullptr);
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint8_t>(i);

  ConstantBuffer cb;
  cb.Create(0x99, 32, kBufferDefault);
  const uint8_t bytes[40] = {9, 9, 9, 9};
  ctx_.UpdateBufferWhole(cb, bytes, 40);  // more than the buffer: at most its size is copied

  VertexBuffer vb;
  vb.Create(nullptr, 16, 0x2, kBufferDefault, 0);
  const uint8_t four[4] = {1, 2, 3, 4};
  ctx_.UpdateSubresource(vb, four, 4);  // fewer bytes than the buffer: only those change

  ColorBuffer rows;
  rows.Create(48, 3, 2, 0, 1, 1, 1);  // R8, 3 x 2
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  ctx_.UpdateSubresource(rows, six, 6);

  std::vector<gpu::CapturedCall> calls = Replay(ctx_);
  for (const gpu::CapturedCall& c : calls) EXPECT_FALSE(c.dropped) << static_cast<int>(c.kind);
  std::vector<uint8_t> red_texels;
  for (int i = 0; i < 16; ++i) red_texels.insert(red_texels.end(), {0xFF, 0x00, 0x00, 0xFF});
  EXPECT_EQ(gpu::testing::ReadSubresource(target.resource, 0), red_texels);
  EXPECT_EQ(gpu::testing::ReadSubresource(copy.resource, 0), red_texels);
  std::vector<uint8_t> seq(16);
  for (int i = 0; i < 16; ++i) seq[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(gpu::testing::ReadSubresource(procedural.resource, 0), seq);
  std::vector<uint8_t> cb_bytes(32, 0);
  std::memcpy(cb_bytes.data(), bytes, 32);
  EXPECT_EQ(gpu::testing::ReadSubresource(cb.resource, 0), cb_bytes);
  EXPECT_EQ(gpu::testing::ReadSubresource(vb.resource, 0),
            (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gpu::testing::ReadSubresource(rows.resource, 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(gpu::testing::HasDiagnostic(gpu::Rule::kUpdateSubresource));
}

// Drivers pad texture rows; uploads and mapped writes must follow the device's pitch.
TEST_F(CommandContextTest, PaddedRowsOnTheDevice) {
  gpu::testing::SetRowPitchAlignment(256);
  ProceduralTexture procedural;
  procedural.Create(15, 2, 2, 1, 1);
  uint32_t pitch = 0;
  auto* texels = static_cast<uint8_t*>(ctx_.MapBuffer(procedural, false, 0, &pitch));
  EXPECT_EQ(pitch, 8u) << "the caller fills tightly packed rows";
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint8_t>(i + 1);
  ColorBuffer rows;
  rows.Create(48, 3, 2, 0, 1, 1, 1);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  ctx_.UpdateSubresource(rows, six, 6);
  Replay(ctx_);
  std::vector<uint8_t> got = gpu::testing::ReadSubresource(procedural.resource, 0);
  ASSERT_EQ(got.size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 256, got.begin() + 264),
            (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16}));
  got = gpu::testing::ReadSubresource(rows.resource, 0);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 256, got.begin() + 259), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(CommandContextTest, ReadBackMapFlushesTheMainContextFirst) {
  // A staging copy target, as read-back code makes it.
  gpu::Buffer* staging = nullptr;
  ASSERT_EQ(device_->CreateBuffer(gpu::BufferDesc{16, gpu::kUsageStaging, 0, gpu::kCpuRead, 0, 0}, nullptr, &staging),
            gpu::kOk);
  GPUResource readback;
  readback.resource = staging;
  VertexBuffer source;
  const uint8_t data[16] = {7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 1, 1, 1, 1};
  source.Create(data, 16, 0x2, kBufferImmutable, 0);
  main_->CopyResource(readback, source);
  uint32_t pitch = 0;
  auto* p = static_cast<const uint8_t*>(main_->MapBuffer(readback, true, 0, &pitch));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16), std::vector<uint8_t>(data, data + 16));
  EXPECT_EQ(readback.mapped, 1);
  main_->UnmapBuffer(readback, 0);
  EXPECT_EQ(readback.mapped, 0);
  main_->UnmapBuffer(readback, 0);  // not mapped: nothing happens
  EXPECT_FALSE(gpu::testing::HasDiagnostic(gpu::Rule::kUnmap));
}

TEST_F(CommandContextTest, DrawsAndDispatchesReachTheDevice) {
  VertexShaderStage vs;
  PixelShaderStage ps;
  ASSERT_NO_FATAL_FAILURE(MakeStages(&vs, &ps));
  GraphicsShader shader{&vs, &ps};
  IndexBuffer ib;
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  ib.Create(indices, 12, 0, kBufferImmutable, 0);
  IndirectArgsBuffer args;
  const uint32_t draw_args[5] = {6, 2, 0, 0, 0};
  args.Create(5, draw_args);
  ColorBuffer target;
  target.Create(15, 8, 8, 0, 1, 1, 1);
  ColorBuffer* targets[] = {&target};
  ctx_.SetGraphicsShader(shader);
  ctx_.SetIndexBuffer(ib);
  ctx_.SetPrimitiveTopology(0);
  ctx_.SetRenderTargets(targets, 1, nullptr);
  ctx_.SetViewport({240, 0, 1440, 1080}, 0.0f, 1.0f);
  ctx_.SetScissorRect({10, 20, 30, 40});
  ctx_.DrawIndexed(3, 3);
  ctx_.DrawIndexedInstancedIndirect(args, 0);
  std::vector<gpu::CapturedCall> calls = Replay(ctx_);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].dropped);
  EXPECT_EQ(calls[0].args[0], 3u) << "index count";
  EXPECT_EQ(calls[0].args[1], 3u) << "first index";
  const gpu::BoundState& s = *calls[0].state;
  EXPECT_EQ(s.topology, gpu::kTopologyTriangleList);
  EXPECT_EQ(s.index_format, gpu::Format::kR16Uint);
  EXPECT_EQ(s.render_targets[0], target.render_target_view->serial());
  EXPECT_EQ(s.viewport.x, 240.0f);
  EXPECT_EQ(s.viewport.width, 1440.0f);
  EXPECT_EQ(s.scissor.right, 40);
  EXPECT_EQ(s.scissor.bottom, 60);
  EXPECT_FALSE(calls[1].dropped);
  EXPECT_EQ(calls[1].args[1], 2u) << "instances read from the argument buffer";
  immediate_->ClearState();
  vs.shader->Release();
  ps.shader->Release();
}

// An appended context records from a cleared cache, so it must start from a cleared
// device: the main context's target is not seen by its draw, and the main context's
// next set after the append records again and holds.
TEST_F(CommandContextTest, AppendedContextsReplayFromClearedDeviceState) {
  VertexShaderStage vs;
  PixelShaderStage ps;
  ASSERT_NO_FATAL_FAILURE(MakeStages(&vs, &ps));
  GraphicsShader shader{&vs, &ps};
  ColorBuffer target;
  target.Create(15, 8, 8, 0, 1, 1, 1);
  ColorBuffer* targets[] = {&target};
  ctx_.SetRenderTargets(targets, 1, nullptr);
  CommandContext nested;
  nested.Reset();
  nested.SetGraphicsShader(shader);
  nested.SetPrimitiveTopology(0);
  nested.DrawIndexed(0, 3);
  CommandContext* appended[] = {&nested};
  ctx_.ExecuteContexts(appended, 1);
  ctx_.SetGraphicsShader(shader);
  ctx_.SetPrimitiveTopology(0);
  ctx_.SetRenderTargets(targets, 1, nullptr);
  ctx_.DrawIndexed(0, 3);
  std::vector<gpu::CapturedCall> calls = Replay(ctx_);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].state->render_targets[0], 0u) << "the nested draw sees no target of the main context";
  EXPECT_EQ(calls[1].state->render_targets[0], target.render_target_view->serial());
  immediate_->ClearState();
  vs.shader->Release();
  ps.shader->Release();
}

TEST_F(CommandContextTest, UploadSizesPickTheirMemory) {
  ContextPool& pool = GlobalContextPool();
  void* small = pool.AllocateUpload(65535, 16, ctx_.list());
  void* large = pool.AllocateUpload(65536, 16, ctx_.list());
  EXPECT_TRUE(ctx_.list()->Owns(small));
  EXPECT_FALSE(ctx_.list()->Owns(large));
  ContextPool::UploadRegion& region = pool.current_region();
  auto* data = reinterpret_cast<uint8_t*>(region.newest + 1);
  EXPECT_GE(static_cast<uint8_t*>(large), data);
  EXPECT_LT(static_cast<uint8_t*>(large), data + region.newest->usable);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
}

TEST_F(CommandContextTest, UploadMemorySurvivesUntilTheSecondFlip) {
  ContextPool& pool = GlobalContextPool();
  const uint32_t region = pool.current_region_index();
  auto* block = static_cast<uint8_t*>(pool.AllocateUpload(1 << 20, 16, ctx_.list()));
  std::memset(block, 0x5A, 1 << 20);
  pool.Flip();
  EXPECT_NE(pool.current_region_index(), region);
  // Another frame's uploads do not touch the block.
  void* other = pool.AllocateUpload(1 << 20, 16, ctx_.list());
  EXPECT_NE(other, block);
  EXPECT_EQ(block[0], 0x5A);
  EXPECT_EQ(block[(1 << 20) - 1], 0x5A);
  pool.Flip();
  EXPECT_EQ(pool.current_region_index(), region);
  // Only now is the block's region reset: its chunk is kept and uploads start over in it.
  ContextPool::UploadRegion& r = pool.current_region();
  auto* data = reinterpret_cast<uint8_t*>(r.newest + 1);
  EXPECT_GE(block, data);
  EXPECT_LT(block, data + r.newest->usable);
  void* reused = pool.AllocateUpload(1 << 20, 16, ctx_.list());
  EXPECT_EQ(reused, data);
}

TEST_F(CommandContextTest, ListsCycleThroughTheFlips) {
  ContextPool& pool = GlobalContextPool();
  pool.Flip();
  pool.Flip();  // everything handed out so far is free now
  const size_t free_before = pool.free_count();
  CommandContext c;
  c.Reset();
  EXPECT_EQ(pool.recording_count(), 1u);
  pool.Flip();
  EXPECT_EQ(pool.submitted_count(), 1u);
  EXPECT_EQ(pool.recording_count(), 0u);
  pool.Flip();
  EXPECT_EQ(pool.free_count(), free_before);  // taken from the free list, back on it
}

TEST(UploadRegion, ShrinksAfterThirtySecondsOfLowerDemand) {
  host::os::testing::ScopedManualClock clock(0);
  ContextPool::UploadRegion region;
  region.Allocate(5 << 20, 16);  // 5 MiB grows one chunk of two granules
  ASSERT_NE(region.newest, nullptr);
  EXPECT_EQ(region.newest->usable, (8u << 20) - 16);
  region.Reset();
  region.Allocate(1 << 20, 16);  // less than one granule used from now on
  host::os::testing::AdvanceClockMs(31000);
  region.Reset();
  EXPECT_EQ(region.newest->usable, (4u << 20) - 16);
  host::os::testing::AdvanceClockMs(31000);
  region.Reset();
  EXPECT_EQ(region.newest->usable, (4u << 20) - 16) << "a chunk of one granule never shrinks";

  ContextPool::UploadRegion busy;
  busy.Allocate(5 << 20, 16);
  busy.Reset();
  host::os::testing::AdvanceClockMs(20000);
  busy.Allocate(1 << 20, 16);
  busy.Reset();  // only 20 s: kept
  EXPECT_EQ(busy.newest->usable, (8u << 20) - 16);
}

TEST_F(CommandContextTest, SlotsPastTheLimitsAssertOrClamp) {
  ColorBuffer tex;
  tex.Create(15, 4, 4, 0, 1, 1, 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEBUG_DEATH(ctx_.SetPSShaderResources(32, tex), "slot past the last");
  EXPECT_DEBUG_DEATH(ctx_.UnbindPSResources(0, 9), "at most 8");
#ifdef NDEBUG
  // Release builds clamp: the resource lands in the last slot, and an unbind reaching
  // past the end clears only what exists.
  ctx_.Reset();
  ctx_.SetPSShaderResources(40, tex);
  ctx_.SetPSShaderResources(30, tex);
  ctx_.UnbindPSResources(30, 12);
  ctx_.SetPSShaderResources(40, tex);
  ctx_.DrawIndexed(0, 3);
  std::vector<gpu::CapturedCall> calls = Replay(ctx_);
  const auto draw = std::find_if(calls.begin(), calls.end(),
                                 [](const gpu::CapturedCall& c) { return c.kind == gpu::CallKind::kDrawIndexed; });
  ASSERT_NE(draw, calls.end());
  ASSERT_NE(draw->state, nullptr);
  const auto& pixel = draw->state->shader_resources[static_cast<uint32_t>(gpu::Stage::kPixel)];
  EXPECT_NE(pixel[31], 0u);
  EXPECT_EQ(pixel[30], 0u);
#endif
}

// Four threads record into their own pooled contexts; the main context appends them in a
// fixed order, so the replay is the same whatever the threads' timing.
TEST_F(CommandContextTest, ParallelRecordingReplaysInAppendOrder) {
  constexpr int kThreads = 4;
  constexpr int kClears = 64;
  ColorBuffer targets[kThreads];
  for (auto& t : targets) t.Create(15, 2, 2, 0, 1, 1, 1);
  std::vector<gpu::CapturedCall> first;
  for (int round = 0; round < 6; ++round) {
    CommandContext pooled[kThreads];
    CommandContext* slots[kThreads];
    for (int i = 0; i < kThreads; ++i) {
      pooled[i].Init(1);
      pooled[i].Reset();
      slots[i] = &pooled[i];
    }
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // Start order rotates each round.
      const int who = (i + round) % kThreads;
      threads.emplace_back([&, who] {
        while (go.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        for (int n = 0; n < kClears; ++n) {
          const float c[4] = {static_cast<float>(who) / 4, static_cast<float>(n) / kClears, 0, 1};
          slots[who]->ClearRenderTarget(targets[who], c);
          if (n % 8 == 0) GlobalContextPool().AllocateUpload(70000, 16, slots[who]->list());
        }
      });
    }
    go.store(1, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    CommandContext main;
    main.Reset();
    main.ExecuteContexts(slots, kThreads);
    std::vector<gpu::CapturedCall> calls = Replay(main);
    ASSERT_EQ(calls.size(), static_cast<size_t>(kThreads * kClears));
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(calls[i * kClears].target, targets[i].render_target_view->serial());
      EXPECT_EQ(calls[i * kClears + kClears - 1].values[1], static_cast<float>(kClears - 1) / kClears);
    }
    if (round == 0) {
      first = calls;
    } else {
      for (size_t k = 0; k < calls.size(); ++k) {
        ASSERT_EQ(calls[k].target, first[k].target) << k;
        ASSERT_EQ(std::memcmp(calls[k].values, first[k].values, sizeof calls[k].values), 0) << k;
      }
    }
  }
}

}  // namespace
}  // namespace qor::gfx
