#include "renderer/reflection/reflection_env_map_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "formats/reflection_file_writer.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/testing.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/support/renderer_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class EnvMapManagerTest : public renderer_testing::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    manager = std::make_unique<ReflectionEnvMapManager>(qor::memory::GlobalAllocator());
    Submit();
  }
  void ReleaseResources() override {
    manager.reset();
    captures.clear();
    references.clear();
  }

  // A capture of the given influence size whose faces come from `seed`; a reference
  // texture of the same image is kept for comparing contents.
  ReflectionCapture* Make(float size, uint32_t seed) {
    formats::ReflectionCaptureFileDesc d;
    d.influence[0] = d.influence[1] = d.influence[2] = size;
    d.cube = formats::BuildCaptureCubeImage(seed);
    const std::vector<uint8_t> file = formats::WriteReflectionCaptureFile(d);
    captures.push_back(std::make_unique<ReflectionCapture>());
    EXPECT_TRUE(LoadReflectionCapture(*captures.back(), file.data(), file.size(), kIdentity));
    references.push_back(std::make_unique<qor::gfx::Texture>());
    qor::gfx::CreateTextureFromImage(*references.back(), d.cube.data(), d.cube.size(), 0);
    return captures.back().get();
  }
  uint32_t Index(const ReflectionCapture* c) const {
    for (uint32_t i = 0; i < captures.size(); ++i)
      if (captures[i].get() == c) return i;
    return ~0u;
  }
  uint32_t SliceOf(const ReflectionCapture* c) const {
    for (uint32_t j = 0; j < manager->placed_count; ++j)
      if (manager->slots[j] == c) return manager->parameters[j].slice;
    return kNoSlice;
  }
  // The array's faces of `slice` equal the capture's own (first and last mips).
  void ExpectFaces(uint32_t slice, const ReflectionCapture* c) {
    const qor::gfx::Texture& ref = *references[Index(c)];
    for (uint32_t face : {0u, 5u})
      for (uint32_t mip : {0u, 7u}) {
        const auto array = gpu::testing::ReadSubresource(manager->cube_array.resource,
                                                          mip + (slice * 6 + face) * kCaptureMips);
        const auto own = gpu::testing::ReadSubresource(ref.resource, mip + face * kCaptureMips);
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(array, own) << "slice " << slice << " face " << face << " mip " << mip;
      }
  }
  void Update() {
    manager->Update(Context());
    Submit();
  }

  std::unique_ptr<ReflectionEnvMapManager> manager;
  std::vector<std::unique_ptr<ReflectionCapture>> captures;
  std::vector<std::unique_ptr<qor::gfx::Texture>> references;
};

TEST_F(EnvMapManagerTest, SortsSmallestFirstAndPlacesTheLaterBuiltOfEqualSizesFirst) {
  ReflectionCapture* big = Make(8.0f, 1);
  ReflectionCapture* small = Make(2.0f, 2);
  ReflectionCapture* equal_a = Make(4.0f, 3);
  for (ReflectionCapture* c : {big, small, equal_a}) manager->AddCapture(c);
  Update();
  ASSERT_EQ(manager->placed_count, 3u);
  EXPECT_EQ(manager->slots[0], small);
  EXPECT_EQ(manager->slots[1], equal_a);
  EXPECT_EQ(manager->slots[2], big);
  // Slices follow placement order; the own textures are gone once copied.
  EXPECT_EQ(SliceOf(small), 0u);
  EXPECT_EQ(SliceOf(equal_a), 1u);
  EXPECT_EQ(SliceOf(big), 2u);
  EXPECT_EQ(small->cube.resource, nullptr);
  ExpectFaces(2, big);

  // A pending capture of equal size is built after the slotted one and goes first; the
  // placed captures keep their slices.
  ReflectionCapture* equal_b = Make(4.0f, 4);
  manager->AddCapture(equal_b);
  Update();
  EXPECT_EQ(manager->slots[1], equal_b);
  EXPECT_EQ(manager->slots[2], equal_a);
  EXPECT_EQ(SliceOf(equal_a), 1u);
  EXPECT_EQ(SliceOf(equal_b), 3u);
  // The uploaded records name those slices in slot order.
  const auto bytes = gpu::testing::ReadSubresource(manager->parameters_buffer.resource, 0);
  ASSERT_GE(bytes.size(), 4 * sizeof(EnvParameter));
  uint32_t slices[4];
  for (uint32_t j = 0; j < 4; ++j) std::memcpy(&slices[j], bytes.data() + j * 40 + 16, 4);
  EXPECT_EQ(std::vector<uint32_t>(slices, slices + 4), (std::vector<uint32_t>{0, 3, 1, 2}));
  // Nothing changes while no capture was added or removed.
  Update();
  EXPECT_TRUE(Submit().empty());
}

TEST_F(EnvMapManagerTest, TheThirtySecondGrowsTheArrayAndCopiesThePlacedSlices) {
  for (uint32_t i = 0; i < 31; ++i) manager->AddCapture(Make(1.0f + static_cast<float>(i), i));
  Update();
  EXPECT_EQ(manager->capacity, 32u);
  ReflectionCapture* last = Make(100.0f, 99);
  manager->AddCapture(last);
  Update();
  EXPECT_EQ(manager->capacity, 64u);
  EXPECT_EQ(manager->cube_array.depth, 64u * 6);
  EXPECT_EQ(manager->placed_count, 32u);
  EXPECT_EQ(SliceOf(last), 31u);
  ExpectFaces(0, captures[0].get());
  ExpectFaces(30, captures[30].get());
  ExpectFaces(31, last);
}

TEST_F(EnvMapManagerTest, ManyRegisteredAtOnceGrowTheArrayFarEnoughForAll) {
  formats::ReflectionCaptureFileDesc d;
  d.cube = formats::BuildCaptureCubeImage(3);
  const std::vector<uint8_t> file = formats::WriteReflectionCaptureFile(d);
  for (uint32_t i = 0; i < 70; ++i) {
    captures.push_back(std::make_unique<ReflectionCapture>());
    ASSERT_TRUE(LoadReflectionCapture(*captures.back(), file.data(), file.size(), kIdentity));
    manager->AddCapture(captures.back().get());
  }
  Update();
  EXPECT_EQ(manager->capacity, 96u);
  EXPECT_EQ(manager->placed_count, 70u);
  EXPECT_EQ(manager->pending_count, 0u);
}

TEST_F(EnvMapManagerTest, ARemovedCapturesSliceGoesToTheNextOne) {
  ReflectionCapture* a = Make(1.0f, 1);
  ReflectionCapture* b = Make(2.0f, 2);
  ReflectionCapture* c = Make(3.0f, 3);
  for (ReflectionCapture* x : {a, b, c}) manager->AddCapture(x);
  Update();
  manager->RemoveCapture(b);
  EXPECT_EQ(manager->registered, 2u);
  ReflectionCapture* d = Make(0.5f, 4);
  manager->AddCapture(d);
  Update();
  EXPECT_EQ(SliceOf(d), 1u);
  EXPECT_EQ(manager->slots[0], d);
  ExpectFaces(1, d);
  // A pending capture removed before any update is simply dropped.
  ReflectionCapture* e = Make(9.0f, 5);
  manager->AddCapture(e);
  manager->RemoveCapture(e);
  Update();
  EXPECT_EQ(manager->placed_count, 3u);
  EXPECT_EQ(manager->pending_count, 0u);
}

TEST_F(EnvMapManagerTest, PastOneHundredTwentyEightSlicesCapturesStayPending) {
  // The captures share one image: their own textures are not compared here.
  formats::ReflectionCaptureFileDesc d;
  d.cube = formats::BuildCaptureCubeImage(7);
  const std::vector<uint8_t> file = formats::WriteReflectionCaptureFile(d);
  for (uint32_t i = 0; i < 129; ++i) {
    captures.push_back(std::make_unique<ReflectionCapture>());
    ASSERT_TRUE(LoadReflectionCapture(*captures.back(), file.data(), file.size(), kIdentity));
    captures.back()->influence[0] = 1.0f + static_cast<float>(i);
    manager->AddCapture(captures.back().get());
    if (i % 32 == 31) Update();
  }
  Update();
  EXPECT_EQ(manager->capacity, kMaxCaptureSlices);
  EXPECT_EQ(manager->placed_count, 128u);
  ASSERT_EQ(manager->pending_count, 1u);
  EXPECT_EQ(manager->pending[0], captures[128].get());
  for (uint32_t j = 0; j < 128; ++j) EXPECT_LT(manager->parameters[j].slice, 128u);
  // A freed slice takes the waiting capture.
  const uint32_t freed = SliceOf(captures[5].get());
  manager->RemoveCapture(captures[5].get());
  Update();
  EXPECT_EQ(manager->pending_count, 0u);
  EXPECT_EQ(SliceOf(captures[128].get()), freed);
}

TEST(EnvParameterRecord, GoldenBytes) {
  ReflectionCapture c;
  // A quarter turn about +Y, placed at (1, 2, 3).
  const float p[12] = {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 3};
  std::memcpy(c.placement, p, sizeof p);
  const float influence[3] = {2.0f, 4.0f, 4.0f}, blend[3] = {1.0f, 2.0f, 8.0f};
  std::memcpy(c.influence, influence, sizeof influence);
  std::memcpy(c.blend, blend, sizeof blend);
  EnvParameter r;
  FillEnvParameter(r, c, 5);
  const uint8_t expected[40] = {
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,  // position
      0x00, 0x00, 0xC0, 0x40,                                                  // radius 6
      0x05, 0x00, 0x00, 0x00,                                                  // slice
      0x00, 0x38, 0x00, 0x34, 0x00, 0x34,                                      // 0.5, 0.25, 0.25
      0x00, 0x40, 0x00, 0x40, 0x00, 0x38,                                      // 2, 2, 0.5
      0x00, 0x00, 0xA8, 0x39, 0x00, 0x00, 0xA8, 0x39,  // (0, 0.7071, 0, 0.7071)
  };
  EXPECT_EQ(std::memcmp(&r, expected, 40), 0);
}

}  // namespace
}  // namespace mirra
