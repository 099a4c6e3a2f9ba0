#pragma once
// A headless reference device with 8 pooled contexts and the sample disc's shader
// tables, capture on. Submit() performs the main context's work through the RHI thread
// and answers what the immediate context did. Tear-down releases the renderer's
// resources and the device and expects no diagnostic and no live device object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/testing.h"
#include "mkdisc/disc_builder.h"
#include "mkdisc/sample_shaders.h"
#include "runtime/memory/allocator.h"
#include "scene/display/shader_set.h"

namespace renderer_testing {

namespace gpu = host::gpu;

inline std::filesystem::path SampleFolder() { return std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample"; }

class RendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::Reset();
    ConfigureAdapters();
    qor::gfx::DeviceWindow window;
    window.handle = gpu::kHeadlessWindow;
    window.client_width = 64;
    window.client_height = 64;
    qor::gfx::CreateGraphicsDevice(window, 8);
    LoadSampleShaders();
    gpu::testing::SetCapture(true);
    gpu::testing::SetCaptureConstants(true);
    Submit();  // drops what device creation did
  }

  void TearDown() override {
    ReleaseResources();
    qor::gfxt::ReleaseShaderSets();
    if (qor::gfx::Gfx().created) qor::gfx::ShutdownGraphicsDevice();
    for (const gpu::Diagnostic& d : gpu::testing::Diagnostics()) ADD_FAILURE() << "diagnostic: " << d.message;
    EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty())
        << gpu::DescribeLiveObjects(gpu::testing::LiveDeviceObjects());
    gpu::testing::Reset();
  }

  // What a test made that lives past it; runs before the device goes.
  virtual void ReleaseResources() {}
  // Runs before the device is created (adapter lists of the test seam).
  virtual void ConfigureAdapters() {}

  qor::gfx::CommandContext** Context() { return qor::gfx::MainContextSlot(); }

  std::vector<gpu::CapturedCall> Submit() {
    qor::gfx::FlushAndWaitForDevice();
    return qor::gfx::Gfx().immediate->TakeCapture();
  }

 private:
  void LoadSampleShaders() {
    std::string error;
    ASSERT_TRUE(mkdisc::LoadSampleShaderArchives((SampleFolder() / "disc.txt").string(), &error)) << error;
  }
};

}  // namespace renderer_testing
