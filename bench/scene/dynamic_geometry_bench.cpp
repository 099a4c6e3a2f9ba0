// Per-frame dynamic geometry: quads (four vertices at a time, as text and user-interface
// producers write them) appended into the write half, swapped and uploaded
// into the GPU buffer of the reference device, against a plain loop writing the same
// vertex bytes into a std::vector followed by one buffer update.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics_device/command_context.h"
#include "support/bench_device.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/dynamic_geometry_buffer.h"

namespace {

namespace gfx = qor::gfx;
constexpr uint32_t kFormat = 0x5;  // position and colour: 16 bytes a vertex

using Device = bench_support::BenchDevice;

void QuadCorner(uint32_t q, uint32_t corner, float out[3]) {
  out[0] = float(q % 64) + float(corner & 1);
  out[1] = float(q / 64) + float(corner >> 1);
  out[2] = 0.5f;
}

void BM_DynamicQuads(benchmark::State& state) {
  const uint32_t quads = static_cast<uint32_t>(state.range(0));
  Device device;
  {
    DynamicGeometryBuffer g;
    g.Create(DynamicGeometryBuffer::kQuads, quads, kFormat, 3, qor::memory::GlobalAllocator());
    gfx::CommandContext* context = &device.main;
    const uint8_t colour[4] = {255, 127, 63, 255};
    for (auto _ : state) {
      for (uint32_t q = 0; q < quads; ++q) {
        uint8_t* v = g.AppendVertices(4);
        for (uint32_t c = 0; c < 4; ++c, v += 16) {
          float p[3];
          QuadCorner(q, c, p);
          std::memcpy(v, p, 12);
          std::memcpy(v + 12, colour, 4);
        }
      }
      g.Swap();
      g.Upload(&context);
      Device::FlushMain();
    }
    state.SetItemsProcessed(state.iterations() * quads);
  }
}

void BM_DynamicQuadsVectorPeer(benchmark::State& state) {
  const uint32_t quads = static_cast<uint32_t>(state.range(0));
  Device device;
  {
    gfx::VertexBuffer buffer;
    buffer.Create(nullptr, quads * 4 * 16, kFormat, gfx::kBufferDefault, 0);
    std::vector<uint8_t> bytes;
    gfx::CommandContext* context = &device.main;
    const uint8_t colour[4] = {255, 127, 63, 255};
    for (auto _ : state) {
      bytes.clear();
      for (uint32_t q = 0; q < quads; ++q) {
        for (uint32_t c = 0; c < 4; ++c) {
          float p[3];
          QuadCorner(q, c, p);
          const size_t at = bytes.size();
          bytes.resize(at + 16);
          std::memcpy(bytes.data() + at, p, 12);
          std::memcpy(bytes.data() + at + 12, colour, 4);
        }
      }
      gfx::UpdateResource(buffer, &context, bytes.data(), static_cast<uint32_t>(bytes.size()));
      Device::FlushMain();
    }
    buffer.Release();
    state.SetItemsProcessed(state.iterations() * quads);
  }
}

BENCHMARK(BM_DynamicQuads)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DynamicQuadsVectorPeer)->Arg(1000)->Arg(10000);

}  // namespace
