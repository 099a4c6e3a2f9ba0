#pragma once
// A device and its immediate context for each test; after the test every device object
// must have been released.
#include <gtest/gtest.h>

#include "host/gpu/testing.h"

namespace host::gpu {

class DeviceTest : public ::testing::Test {
 public:
  void SetUp() override {
    testing::Reset();
    ASSERT_EQ(CreateDevice(nullptr, kDriverHardware, 0, nullptr, 0, &device_, nullptr, &context_), kOk);
  }
  void TearDown() override {
    context_->Release();
    device_->Release();
    EXPECT_TRUE(testing::LiveDeviceObjects().empty()) << DescribeLiveObjects(testing::LiveDeviceObjects());
    testing::Reset();
  }

  Texture* MakeTexture(const TextureDesc& d) {
    Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture2D(d, nullptr, 0, &t), kOk);
    return t;
  }
  static TextureDesc Desc2D(Format f, uint32_t w, uint32_t h, uint32_t bind = kBindShaderResource) {
    TextureDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.bind_flags = bind;
    return d;
  }
  Buffer* MakeBuffer(uint32_t size, uint32_t bind, uint32_t misc = 0, uint32_t stride = 0, const void* init = nullptr) {
    BufferDesc d;
    d.byte_width = size;
    d.bind_flags = bind;
    d.misc_flags = misc;
    d.structure_stride = stride;
    SubresourceData data{init, 0, 0};
    Buffer* b = nullptr;
    EXPECT_EQ(device_->CreateBuffer(d, init ? &data : nullptr, &b), kOk);
    return b;
  }

  Device* device_ = nullptr;
  Context* context_ = nullptr;
};

}  // namespace host::gpu
