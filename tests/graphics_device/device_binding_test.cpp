#include "graphics_device/device_binding.h"

#include <gtest/gtest.h>

#include "graphics_device/gpu_buffers.h"
#include "graphics_device/render_state.h"
#include "graphics_device/shader.h"
#include "host/gpu/testing.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

template <class F>
int32_t ThrownCode(F&& f) {
  try {
    f();
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

// Every creation path asks the binding for the device; without one they all report
// kInvalidCall the same way, and with one they reach the bound device.
TEST(DeviceBinding, CreationsWithoutABoundDeviceThrowInvalidCall) {
  gpu::testing::Reset();
  UnbindDevice();
  const int32_t invalid_call = static_cast<int32_t>(gpu::kInvalidCall);
  EXPECT_EQ(ThrownCode([] { BoundDevice(); }), invalid_call);
  VertexBuffer vb;
  EXPECT_EQ(ThrownCode([&] { vb.Create(nullptr, 64, 0, 0, 0); }), invalid_call);
  BlendStateSlot blend;
  const BlendTarget targets[8] = {};
  EXPECT_EQ(ThrownCode([&] { CreateBlendState(&blend, targets); }), invalid_call);
  VertexShaderStage stage;
  const uint8_t bytecode[4] = {};
  EXPECT_EQ(ThrownCode([&] { CreateVertexStage(stage, bytecode, sizeof bytecode); }), invalid_call);

  gpu::Device* device = nullptr;
  ASSERT_EQ(gpu::CreateDevice(nullptr, gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, nullptr), gpu::kOk);
  BindDevice({device, nullptr, nullptr});
  EXPECT_EQ(&BoundDevice(), device);
  UnbindDevice();
  device->Release();
  EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty());
  gpu::testing::Reset();
}

}  // namespace
}  // namespace qor::gfx
