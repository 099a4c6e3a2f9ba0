#include "renderer/reflection/image_based_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/environment_image_writer.h"
#include "formats/reflection_file_writer.h"
#include "graphics_device/texture_image.h"
#include "host/gpu/state_objects.h"
#include "host/gpu/testing.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;
constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

std::vector<uint8_t> CaptureFile(float size, uint32_t seed) {
  formats::ReflectionCaptureFileDesc d;
  d.placement[11] = -10.0f;
  d.influence[0] = d.influence[1] = d.influence[2] = size;
  d.blend[0] = d.blend[1] = d.blend[2] = size / 2;
  d.cube = formats::BuildCaptureCubeImage(seed);
  return formats::WriteReflectionCaptureFile(d);
}

class IBLTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 64);
    RendererState& r = Renderer();
    qor::gfxt::SetupViewParameters(r.view, Context(), camera, 0.0f, 64.0f, 64.0f, 1.0f);
    Submit();
  }
  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    RenderCommandQueue::Instance().ExecuteAll();
    FrameFixture::ReleaseResources();
  }
  void SetSky() {
    const std::vector<uint8_t> sky = formats::BuildLookupTexture(0x5A6B7C02);
    qor::gfx::CreateTextureFromImage(SkyLightingState().texture, sky.data(), sky.size(), 0);
  }
  ReflectionCaptureNode* Add(float size, uint32_t seed) {
    const std::vector<uint8_t> file = CaptureFile(size, seed);
    ReflectionCaptureNode* node = AddReflectionCapture(file.data(), file.size(), kIdentity);
    EXPECT_NE(node, nullptr);
    RenderCommandQueue::Instance().ExecuteAll();
    return node;
  }
};

TEST_F(IBLTest, StartUpValuesAndTheScreensTiles) {
  const SkyLighting& sky = SkyLightingState();
  EXPECT_EQ(sky.intensity, 0.5f);
  EXPECT_EQ(sky.present, 1);
  EXPECT_FLOAT_EQ(sky.vectors[0][0], 0.6193417f);
  EXPECT_FLOAT_EQ(sky.vectors[3][2], -0.059109535f);
  // The lighting constants carry them transposed: x components first.
  FillFrameLightingConstants();
  const DeferredLightingConstants& c = DeferredLightingBuffer().data();
  EXPECT_FLOAT_EQ(c.sky_vectors[0][1], -0.22985324f);
  EXPECT_FLOAT_EQ(c.sky_vectors[2][3], -0.059109535f);
  EXPECT_EQ(c.flags & 2u, 0u);  // no irradiance volume
  const ImageBasedLighting& s = GetImageBasedLighting();
  EXPECT_EQ(s.tiles[0], 1u);
  ResizeReflectionClusters(1920, 1080, 64, 64);
  EXPECT_EQ(s.tiles[0], 30u);
  EXPECT_EQ(s.tiles[1], 17u);
  EXPECT_EQ(s.cluster_counts.element_count, 8160u);
  EXPECT_EQ(s.cluster_entries.element_count, 8160u * 8);
  // The shared no-colour state writes nothing to target 0 and everything elsewhere.
  ASSERT_NE(NoColourBlendState()->get(), nullptr);
  const gpu::BlendDesc& blend = NoColourBlendState()->get()->desc();
  EXPECT_EQ(blend.target[0].write_mask, 0u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(blend.target[i].write_mask, 0xFu) << i;
  ResizeReflectionClusters(64, 64, 64, 64);
}

TEST_F(IBLTest, CapturesWaitForTheSkyThenArePlacedAndClustered) {
  ReflectionCaptureNode* node = Add(4.0f, 1);
  const ImageBasedLighting& s = GetImageBasedLighting();
  EXPECT_EQ(s.registered_captures, 1u);
  EXPECT_EQ(s.head, node);
  // No sky texture: no update and no dispatch.
  CullReflectionCaptures(Context());
  EXPECT_TRUE(Submit().empty());
  EXPECT_EQ(s.manager->pending_count, 1u);

  SetSky();
  CullReflectionCaptures(Context());
  const std::vector<gpu::CapturedCall> calls = Submit();
  EXPECT_EQ(s.manager->pending_count, 0u);
  EXPECT_EQ(s.manager->slots[0], &node->capture);
  const std::vector<gpu::CapturedCall> work = Work(calls);
  ASSERT_EQ(work.size(), 1u);
  const gpu::BoundState& d = *work[0].state;
  EXPECT_EQ(d.shader_container[2], kCaptureClusterProgram);
  EXPECT_EQ(work[0].args[0], 1u);
  EXPECT_EQ(work[0].args[1], 1u);
  EXPECT_EQ(work[0].args[2], 1u);
  EXPECT_EQ(d.unordered_access[0], Serial(s.cluster_counts.unordered_view));
  EXPECT_EQ(d.unordered_access[1], Serial(s.cluster_entries.unordered_view));
  EXPECT_EQ(d.shader_resources[2][0], Serial(s.manager->parameters_buffer.shader_view));
  const std::vector<uint8_t>& block = d.constant_bytes[2][0];
  ASSERT_EQ(block.size(), sizeof(CaptureClusterConstants));
  CaptureClusterConstants k;
  std::memcpy(&k, block.data(), sizeof k);
  EXPECT_EQ(k.tiles[0], 1u);
  EXPECT_EQ(k.slices, 16u);
  EXPECT_EQ(k.captures, 1u);
  EXPECT_EQ(k.far_z, 500.0f);
  EXPECT_FLOAT_EQ(k.tile_uv[0], 1.0f);
  EXPECT_FLOAT_EQ(k.tile_ndc[1], 2.0f);
  // The record in the buffer places it at the file's position in slice 0.
  const std::vector<uint8_t> records = gpu::testing::ReadSubresource(s.manager->parameters_buffer.resource, 0);
  EnvParameter r;
  std::memcpy(&r, records.data(), sizeof r);
  EXPECT_EQ(r.position[2], -10.0f);
  EXPECT_EQ(r.slice, 0u);

  RemoveReflectionCapture(node);
  EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 1u);
  EXPECT_EQ(s.registered_captures, 0u);
  EXPECT_EQ(s.head, nullptr);
  EXPECT_EQ(s.manager->registered, 0u);
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

TEST_F(IBLTest, TheLookUpTextureIsRenderedOnce) {
  RenderIBLLookupTexture(Context());
  const std::vector<gpu::CapturedCall> work = Work(Submit());
  ASSERT_EQ(work.size(), 1u);
  const ImageBasedLighting& s = GetImageBasedLighting();
  EXPECT_EQ(work[0].state->shader_container[1], kIBLLookupProgram);
  EXPECT_EQ(work[0].state->render_targets[0], Serial(s.lookup.render_target_view));
  EXPECT_EQ(work[0].state->viewport.width, 128.0f);
  EXPECT_EQ(s.lookup.format, 23u);
  RenderIBLLookupTexture(Context());
  EXPECT_TRUE(Submit().empty());
}

TEST_F(IBLTest, MalformedCaptureImagesMakeNoCapture) {
  const std::vector<uint8_t> good = CaptureFile(4.0f, 1);
  const auto patched = [&](uint64_t at, float v) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data() + at, &v, 4);
    return f;
  };
  std::vector<uint8_t> flat = good;
  flat.resize(80);
  const std::vector<uint8_t> plain = formats::BuildLookupTexture(1);  // a 2-D texture
  flat.insert(flat.end(), plain.begin(), plain.end());
  std::vector<uint8_t> no_size = good;
  std::memset(no_size.data() + 84, 0, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 80)},
      {"cube cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"NaN placement", patched(8, std::numeric_limits<float>::quiet_NaN())},
      {"zero influence", patched(52, 0.0f)},
      {"infinite influence", patched(60, std::numeric_limits<float>::infinity())},
      {"negative blend", patched(68, -1.0f)},
      {"zero blend", patched(72, 0.0f)},
      {"image size zero", no_size},
      {"not a cube map", flat},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(AddReflectionCapture(k.file.data(), k.file.size(), kIdentity), nullptr) << k.what;
    EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 0u) << k.what;
  }
  EXPECT_EQ(GetImageBasedLighting().registered_captures, 0u);
}

// Bounded mutations of both images: loading never reads outside them, and what loads
// is released cleanly.
TEST_F(IBLTest, MutatedImagesLoadOrFailSafely) {
  const std::vector<uint8_t> capture = CaptureFile(4.0f, 1);
  formats::IrradianceVolumeFileDesc vd;
  for (std::vector<uint8_t>& t : vd.textures) t = formats::BuildProbeVolumeImage(2, 2, 2);
  const std::vector<uint8_t> volume = formats::WriteIrradianceVolumeFile(vd);
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (const std::vector<uint8_t>* image : {&capture, &volume}) {
    int accepted = 0;
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> f = *image;
      // Header and texture-header bytes are where sizes and offsets live.
      const uint64_t span = std::min<uint64_t>(f.size(), 300);
      for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k) f[next() % span] = static_cast<uint8_t>(next() >> 16);
      if (round % 10 == 0) f.resize(next() % f.size());
      if (image == &capture) {
        ReflectionCapture c;
        if (LoadReflectionCapture(c, f.data(), f.size(), kIdentity)) ++accepted;
      } else {
        IrradianceVolume v;
        if (IrradianceVolume::Load(v, f.data(), f.size(), kIdentity)) ++accepted;
      }
    }
    // Damage in pixel bytes or padding still loads: a reader refusing everything fails here.
    EXPECT_GT(accepted, 40) << (image == &capture ? "capture " : "volume ") << accepted;
  }
  Submit();
  gpu::testing::ClearDiagnostics();
}

// A whole frame with the sky, a capture and a volume: the reflection chain, the capture
// clustering and the volume's passes run, and the lighting reads all of them.
TEST_F(IBLTest, AFrameLightsWithReflectionsCapturesAndVolumes) {
  SetSky();
  ReflectionCaptureNode* node = Add(4.0f, 1);
  formats::IrradianceVolumeFileDesc vd;
  vd.placement[11] = -20.0f;
  for (std::vector<uint8_t>& t : vd.textures) t = formats::BuildProbeVolumeImage(2, 2, 2);
  const std::vector<uint8_t> file = formats::WriteIrradianceVolumeFile(vd);
  IrradianceVolume* volume = AddIrradianceVolume(file.data(), file.size(), kIdentity);
  ASSERT_NE(volume, nullptr);
  const std::vector<gpu::CapturedCall> work = Work(RunFrame());
  const ImageBasedLighting& s = GetImageBasedLighting();
  const SceneTargets& t = GetSceneTargets();
  std::vector<uint32_t> programs;
  for (const gpu::CapturedCall& c : work)
    programs.push_back(c.state->shader_container[c.kind == gpu::CallKind::kDispatch ? 2 : 1]);
  const auto count = [&](uint32_t id) { return std::count(programs.begin(), programs.end(), id); };
  EXPECT_EQ(count(0xDE26860A), 1);  // the screen-space trace
  EXPECT_EQ(count(kCaptureClusterProgram), 1);
  EXPECT_EQ(count(kIBLLookupProgram), 1);
  EXPECT_EQ(count(kIrradianceStencilProgram), 2);
  bool lit = false;
  for (const gpu::CapturedCall& c : work) {
    if (c.state->shader_container[1] != 0x4F61CDAC) continue;  // mode 0 with reflections
    lit = true;
    EXPECT_EQ(c.state->shader_resources[1][9], Serial(t.hdr[1].shader_view));
    EXPECT_EQ(c.state->shader_resources[1][12], Serial(SkyLightingState().texture.shader_view));
    EXPECT_EQ(c.state->shader_resources[1][13], Serial(s.manager->cube_array.shader_view));
    EXPECT_EQ(c.state->shader_resources[1][15], Serial(s.cluster_counts.shader_view));
  }
  EXPECT_TRUE(lit);
  EXPECT_EQ(s.manager->placed_count, 1u);
  // The lighting constants say volumes are present.
  EXPECT_EQ(DeferredLightingBuffer().data().flags & 2u, 2u);
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
  RemoveReflectionCapture(node);
  RemoveIrradianceVolume(volume);
}

// The stage loads captures and volumes on its own threads, several at once.
TEST_F(IBLTest, CapturesAndVolumesLoadOnFourThreadsAtOnce) {
  const std::vector<uint8_t> capture = CaptureFile(4.0f, 1);
  formats::IrradianceVolumeFileDesc vd;
  for (std::vector<uint8_t>& t : vd.textures) t = formats::BuildProbeVolumeImage(2, 2, 2);
  const std::vector<uint8_t> volume = formats::WriteIrradianceVolumeFile(vd);
  ReflectionCaptureNode* nodes[4] = {};
  IrradianceVolume* volumes[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      nodes[i] = AddReflectionCapture(capture.data(), capture.size(), kIdentity);
      volumes[i] = AddIrradianceVolume(volume.data(), volume.size(), kIdentity);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 8u);
  EXPECT_EQ(GetImageBasedLighting().registered_captures, 4u);
  uint32_t linked = 0;
  for (IrradianceVolume* v = GetIrradianceVolumes().head; v != nullptr; v = v->next()) ++linked;
  EXPECT_EQ(linked, 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(nodes[i], nullptr);
    ASSERT_NE(volumes[i], nullptr);
    RemoveReflectionCapture(nodes[i]);
    RemoveIrradianceVolume(volumes[i]);
  }
  EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 8u);
  EXPECT_EQ(GetImageBasedLighting().registered_captures, 0u);
  EXPECT_FALSE(HasIrradianceVolumes());
}

}  // namespace
}  // namespace mirra
