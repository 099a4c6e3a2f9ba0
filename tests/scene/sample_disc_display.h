#pragma once
// The sample disc's three shader archives handed out by a test scheme, and a fixture with
// a headless graphics device (160 x 120) for tests that run the display step on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/swap_chain.h"
#include "host/gpu/testing.h"
#include "mkdisc/disc_builder.h"

namespace zk::sample_disc {

namespace gpu = host::gpu;
namespace fs = std::filesystem;

inline fs::path SampleFolder() { return fs::path(VELDRAKE_SOURCE_DIR) / "data/sample"; }

// Hands out the sample disc's three shader archives in the engine's order.
class SampleDiscScheme : public testing::TestScheme {
 public:
  const void* GetShaderArchive(uint32_t which, uint64_t* size) override {
    if (which >= 3 || archives[which].empty()) {
      *size = 0;
      return nullptr;
    }
    *size = archives[which].size();
    return archives[which].data();
  }
  std::vector<uint8_t> archives[3];
};

class SampleDiscDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::Reset();
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    ASSERT_TRUE(mkdisc::ReadManifest((SampleFolder() / "disc.txt").string(), &files, &error)) << error;
    const char* names[3] = {"mirra/shaders/gfxShaders.qarc", "mirra/shaders/gfxUserShaders.qarc",
                            "mirra/shaders/gfxComputeShaders.qarc"};
    for (const mkdisc::DiscFile& f : files) {
      for (int i = 0; i < 3; ++i) {
        if (f.path == names[i]) scheme_.archives[i] = f.bytes;
      }
    }
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(scheme_.archives[i].empty()) << names[i];
    qor::gfx::DeviceWindow window;
    window.handle = gpu::kHeadlessWindow;
    window.client_width = 160;
    window.client_height = 120;
    qor::gfx::CreateGraphicsDevice(window, 2);
  }
  void TearDown() override {
    if (qor::gfx::Gfx().created) qor::gfx::ShutdownGraphicsDevice();
    EXPECT_TRUE(gpu::testing::LiveDeviceObjects().empty())
        << gpu::DescribeLiveObjects(gpu::testing::LiveDeviceObjects());
    gpu::testing::Reset();
  }
  SampleDiscScheme scheme_;
};


}  // namespace zk::sample_disc
