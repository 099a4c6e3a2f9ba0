#pragma once
// A reference device bound as the engine's device, with a main context whose
// flush-and-wait replays its list at once. After each test the release ring is shut down
// and every device object must be gone.
#include <gtest/gtest.h>

#include "graphics_device/command_context.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"
#include "host/gpu/testing.h"

namespace qor::gfx {

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::gpu::testing::Reset();
    ASSERT_EQ(
        host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device_, nullptr, &immediate_),
        host::gpu::kOk);
    main_ = &main_context_;
    MainSlot() = &main_context_;
    BindDevice({device_, immediate_, &FlushMain});
    main_context_.Init(0);
  }
  void TearDown() override {
    ShutdownReleaseRing(GlobalReleaseRing());
    UnbindDevice();
    immediate_->ClearState();
    immediate_->Release();
    device_->Release();
    EXPECT_TRUE(host::gpu::testing::LiveDeviceObjects().empty())
        << host::gpu::DescribeLiveObjects(host::gpu::testing::LiveDeviceObjects());
    host::gpu::testing::Reset();
  }

  static CommandContext*& MainSlot() {
    static CommandContext* slot = nullptr;
    return slot;
  }
  // Performs what the main context recorded and gives it a fresh list.
  static void FlushMain() {
    CommandContext* main = MainSlot();
    ContextPool::PoolItem* list = main->DetachList();
    if (list) ReplayCommandList(list);
    main->Reset();
  }

  host::gpu::Device* device_ = nullptr;
  host::gpu::Context* immediate_ = nullptr;
  CommandContext main_context_;
  CommandContext* main_ = nullptr;  // the main context's slot
};

}  // namespace qor::gfx
