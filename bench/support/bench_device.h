#pragma once
// The reference device bound as the engine's for benchmarks, with a main command context
// whose list is replayed on every flush.
#include "graphics_device/command_context.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"
#include "host/gpu/device.h"

namespace bench_support {

class BenchDevice {
 public:
  BenchDevice() {
    host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    Current() = &main;
    qor::gfx::BindDevice({device, immediate, &FlushMain});
    main.Init(0);
  }
  ~BenchDevice() {
    FlushMain();
    qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
    qor::gfx::UnbindDevice();
    immediate->ClearState();
    immediate->Release();
    device->Release();
    Current() = nullptr;
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  // Replays what the main context recorded.
  static void FlushMain() {
    qor::gfx::CommandContext* main = Current();
    qor::gfx::ContextPool::PoolItem* list = main->DetachList();
    if (list) qor::gfx::ReplayCommandList(list);
    main->Reset();
  }

  host::gpu::Device* device = nullptr;
  host::gpu::Context* immediate = nullptr;
  qor::gfx::CommandContext main;

 private:
  static qor::gfx::CommandContext*& Current() {
    static qor::gfx::CommandContext* current = nullptr;
    return current;
  }
};

}  // namespace bench_support
