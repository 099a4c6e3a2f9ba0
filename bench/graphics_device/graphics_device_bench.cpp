// Recording and replay of command lists against a plain std::function command buffer.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "graphics_device/command_context.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"

namespace {

namespace gpu = host::gpu;
using namespace qor::gfx;

// A device bound for the benchmark, with the objects a draw loop binds.
struct Scene {
  gpu::Device* device = nullptr;
  gpu::Context* immediate = nullptr;
  VertexShaderStage vs;
  PixelShaderStage ps;
  GraphicsShader shader{&vs, &ps};
  VertexBuffer vb[4];
  IndexBuffer ib;
  ConstantBuffer cb[4];
  ColorBuffer tex[4];
  BlendStateSlot blend[2];

  Scene() {
    gpu::CreateDevice(nullptr, gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    BindDevice({device, immediate, nullptr});
    const uint8_t code[4] = {1, 2, 3, 4};
    device->CreateVertexShader(code, 4, &vs.shader);
    device->CreatePixelShader(code, 4, &ps.shader);
    for (auto& v : vb) v.Create(nullptr, 4096, 0x9, kBufferDefault, 0);
    ib.Create(nullptr, 6000, 0, kBufferDefault, 0);
    for (auto& c : cb) c.Create(0, 256, kBufferDefault);
    for (auto& t : tex) t.Create(15, 4, 4, 0, 1, 1, 1);
    gpu::BlendDesc d;
    gpu::BlendState* s = nullptr;
    device->CreateBlendState(d, &s);
    blend[0].object.store(s);
    d.target[0].blend_enable = 1;
    device->CreateBlendState(d, &s);
    blend[1].object.store(s);
    immediate->IASetPrimitiveTopology(gpu::kTopologyTriangleList);
  }
  ~Scene() {
    for (auto& b : blend) b.get()->Release();
    vs.shader->Release();
    ps.shader->Release();
    for (auto& v : vb) v.Release();
    ib.Release();
    for (auto& c : cb) c.Release();
    for (auto& t : tex) t.Release();
    ShutdownReleaseRing(GlobalReleaseRing());
    UnbindDevice();
    immediate->ClearState();
    immediate->Release();
    device->Release();
  }

  // One draw's worth of state: most of it repeats the previous draw's.
  void RecordDraw(CommandContext& c, int i) {
    c.SetGraphicsShader(shader);
    c.SetIndexBuffer(ib);
    c.SetVertexBufferOf(0, vb[i & 3], 0);
    c.SetVSConstantBuffers(0, cb[(i >> 2) & 3]);
    c.SetPSConstantBuffers(0, cb[0]);
    c.SetPSShaderResources(0, tex[i & 1]);
    c.SetPSShaderResources(1, tex[2]);
    c.SetBlendState(&blend[(i >> 4) & 1]);
    c.DrawIndexed(0, 6);
  }
  static constexpr int kOpsPerDraw = 9;
};

constexpr int kDraws = 1000;

void BM_RecordDrawState(benchmark::State& state) {
  Scene scene;
  CommandContext ctx;
  for (auto _ : state) {
    ctx.Reset();
    for (int i = 0; i < kDraws; ++i) scene.RecordDraw(ctx, i);
    benchmark::DoNotOptimize(ctx.list()->record_count);
    GlobalContextPool().Flip();
  }
  state.SetItemsProcessed(state.iterations() * kDraws * Scene::kOpsPerDraw);
  state.counters["records_per_draw"] = static_cast<double>(ctx.list()->record_count) / kDraws;
}
BENCHMARK(BM_RecordDrawState);

// Peer: every call appended as a std::function, without state filtering.
void BuildFunctionList(Scene& scene, std::vector<std::function<void()>>& list) {
  gpu::Context* imm = scene.immediate;
  list.clear();
  for (int i = 0; i < kDraws; ++i) {
    gpu::Buffer* v = static_cast<gpu::Buffer*>(scene.vb[i & 3].resource);
    gpu::Buffer* c = scene.cb[(i >> 2) & 3].buffer;
    gpu::ShaderResourceView* t = scene.tex[i & 1].shader_view;
    list.emplace_back([imm, s = scene.vs.shader] { imm->VSSetShader(s); });
    list.emplace_back([imm, s = scene.ps.shader] { imm->PSSetShader(s); });
    list.emplace_back([imm, b = static_cast<gpu::Buffer*>(scene.ib.resource)] {
      imm->IASetIndexBuffer(b, gpu::Format::kR16Uint, 0);
    });
    list.emplace_back([imm, v] {
      uint32_t stride = 20, offset = 0;
      imm->IASetVertexBuffers(0, 1, &v, &stride, &offset);
    });
    list.emplace_back([imm, c] { imm->SetConstantBuffers(gpu::Stage::kVertex, 0, 1, &c); });
    list.emplace_back([imm, c0 = scene.cb[0].buffer] { imm->SetConstantBuffers(gpu::Stage::kPixel, 0, 1, &c0); });
    list.emplace_back([imm, t] { imm->SetShaderResources(gpu::Stage::kPixel, 0, 1, &t); });
    list.emplace_back([imm, t2 = scene.tex[2].shader_view] { imm->SetShaderResources(gpu::Stage::kPixel, 1, 1, &t2); });
    list.emplace_back([imm, b = scene.blend[(i >> 4) & 1].get()] { imm->OMSetBlendState(b, nullptr, ~0u); });
    list.emplace_back([imm] { imm->DrawIndexed(6, 0, 0); });
  }
}

void BM_RecordDrawState_StdFunction(benchmark::State& state) {
  Scene scene;
  std::vector<std::function<void()>> list;
  for (auto _ : state) {
    BuildFunctionList(scene, list);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kDraws * Scene::kOpsPerDraw);
}
BENCHMARK(BM_RecordDrawState_StdFunction);

void BM_ReplayBatch(benchmark::State& state) {
  Scene scene;
  CommandContext ctx;
  ctx.Reset();
  for (int i = 0; i < kDraws; ++i) scene.RecordDraw(ctx, i);
  const ContextPool::PoolItem* list = ctx.list();
  for (auto _ : state) ReplayCommandList(list);
  state.SetItemsProcessed(state.iterations() * list->record_count);
}
BENCHMARK(BM_ReplayBatch);

// Peer: the unfiltered calls of the recording peer, replayed from std::function objects.
void BM_ReplayBatch_StdFunction(benchmark::State& state) {
  Scene scene;
  std::vector<std::function<void()>> list;
  BuildFunctionList(scene, list);
  for (auto _ : state) {
    for (auto& f : list) f();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_ReplayBatch_StdFunction);

}  // namespace
