#include "graphics_device/device_binding.h"

#include <atomic>

namespace qor::gfx {
namespace {
std::atomic<host::gpu::Device*> g_device{nullptr};
std::atomic<host::gpu::Context*> g_immediate{nullptr};
std::atomic<void (*)()> g_flush{nullptr};
}  // namespace

void BindDevice(const DeviceBinding& b) {
  g_immediate.store(b.immediate, std::memory_order_release);
  g_flush.store(b.flush_and_wait, std::memory_order_release);
  g_device.store(b.device, std::memory_order_release);
}

void UnbindDevice() {
  g_device.store(nullptr, std::memory_order_release);
  g_immediate.store(nullptr, std::memory_order_release);
  g_flush.store(nullptr, std::memory_order_release);
}

host::gpu::Device* CurrentDevice() { return g_device.load(std::memory_order_acquire); }
host::gpu::Device& BoundDevice() {
  host::gpu::Device* d = CurrentDevice();
  if (!d) throw static_cast<int32_t>(host::gpu::kInvalidCall);
  return *d;
}

host::gpu::Context* ImmediateContext() { return g_immediate.load(std::memory_order_acquire); }

void FlushAndWait() {
  if (auto fn = g_flush.load(std::memory_order_acquire)) fn();
}

}  // namespace qor::gfx
