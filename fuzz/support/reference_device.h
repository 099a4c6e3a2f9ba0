#pragma once
// The reference device for the graphics fuzz targets: made once per process; each input
// runs with it bound as the engine's device and must leave no device object behind.
#include "graphics_device/device_binding.h"
#include "host/gpu/testing.h"
#include "support/fuzz_check.h"

namespace fuzz {

class ReferenceDevice {
 public:
  static ReferenceDevice& Get() {
    static ReferenceDevice* device = new ReferenceDevice;  // lives until the process ends
    return *device;
  }
  host::gpu::Device* device() const { return device_; }

  void Bind() { qor::gfx::BindDevice({device_, immediate_, nullptr}); }
  // Unbound, resources release their interfaces at once instead of through the ring.
  void Unbind() { qor::gfx::UnbindDevice(); }
  // Objects alive now belong to a target's process-wide set-up (made once, kept until the
  // process ends) and are no longer counted as left behind by an input.
  void KeepLiveObjects() { baseline_ = host::gpu::testing::LiveDeviceObjects().size(); }
  // Ends an input: no device object is left, and the device's diagnostics are dropped
  // (kept, they would grow with every rejected input).
  void EndInput() const {
    FUZZ_CHECK(host::gpu::testing::LiveDeviceObjects().size() == baseline_);
    host::gpu::testing::ClearDiagnostics();
  }

 private:
  ReferenceDevice() {
    FUZZ_CHECK(host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device_, nullptr,
                                       &immediate_) == host::gpu::kOk);
    baseline_ = host::gpu::testing::LiveDeviceObjects().size();
  }
  host::gpu::Device* device_ = nullptr;
  host::gpu::Context* immediate_ = nullptr;
  size_t baseline_ = 0;
};

}  // namespace fuzz
