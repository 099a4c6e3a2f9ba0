#pragma once
// The device objects that resource creation and command replay use. Device creation
// binds them and shut-down unbinds them; while nothing is bound, resources release
// their interfaces at once instead of through the release ring.
#include "host/gpu/context.h"
#include "host/gpu/device.h"

namespace qor::gfx {

struct DeviceBinding {
  host::gpu::Device* device = nullptr;
  host::gpu::Context* immediate = nullptr;
  // Submits the main context's list and waits until the RHI thread has performed it.
  void (*flush_and_wait)() = nullptr;
};

void BindDevice(const DeviceBinding& binding);
void UnbindDevice();
host::gpu::Device* CurrentDevice();
// The bound device for a creation; throws kInvalidCall (see ThrowIfFailed) when none is bound.
host::gpu::Device& BoundDevice();
host::gpu::Context* ImmediateContext();
// Calls the bound flush-and-wait; does nothing when none is bound.
void FlushAndWait();

// Throws a failing result code as a signed 32-bit integer, the way every graphics
// creation reports failure to the engine's run function.
inline void ThrowIfFailed(host::gpu::Result r) {
  if (r < 0) throw static_cast<int32_t>(r);
}

}  // namespace qor::gfx
