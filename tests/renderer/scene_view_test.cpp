#include "renderer/resources/scene_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "renderer/engine_renderer_hooks.h"
#include "renderer/math_operations.h"
#include "renderer/support/renderer_fixture.h"

namespace qor::gfxt {
namespace {

namespace gpu = host::gpu;

float At(const std::vector<uint8_t>& bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

CameraView PerspectiveCamera() {
  CameraView camera;
  mirra::MakePerspectiveProjection(&camera.projection.m[0][0], 1.0f, 16.0f / 9.0f, 0.1f, 1000.0f);
  std::memset(camera.view.m, 0, sizeof camera.view.m);
  camera.view.m[0][0] = camera.view.m[1][1] = camera.view.m[2][2] = 1.0f;
  camera.view.m[0][3] = -2.0f;  // eye at x = 2
  float view44[16] = {};
  std::memcpy(view44, camera.view.m, 48);
  view44[15] = 1.0f;
  mirra::MultiplyMatrix44(&camera.view_projection.m[0][0], &camera.projection.m[0][0], view44);
  camera.eye[0] = 2.0f;
  return camera;
}

TEST(SceneView, ANewViewReprojectsWithIdentityAndNoJitter) {
  SceneView view;
  const ViewParameters& p = view.constants.data();
  EXPECT_EQ(view.full_size[0], 128);
  EXPECT_EQ(view.scaled_size[1], 128);
  EXPECT_EQ(view.scale, 1.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.previous_view_projection[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(p.previous_jitter[0], 0.0f);
  EXPECT_EQ(p.previous_time, 0.0f);
  EXPECT_EQ(p.inverse_engine_scale, 1.0f);
  EXPECT_FALSE(view.constants.created());
  EXPECT_TRUE(view.constants.dirty());
}

class SceneViewDeviceTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override { view.constants.Release(); }
  std::vector<uint8_t> Uploaded() {
    Submit();
    return gpu::testing::ReadSubresource(view.constants.buffer().resource, 0);
  }
  SceneView view;
};

TEST_F(SceneViewDeviceTest, ScaledViewWritesSizesLimitsAndInverses) {
  const CameraView camera = PerspectiveCamera();
  SetupViewParameters(view, Context(), camera, 12.5f, 1920.0f, 1080.0f, 0.65f, 0.5f);
  EXPECT_EQ(view.camera, &camera);
  EXPECT_EQ(view.scaled_size[0], 1248);
  EXPECT_EQ(view.scaled_size[1], 702);
  EXPECT_EQ(view.previous_scaled_size[0], 128);
  EXPECT_EQ(view.previous_scale, 1.0f);
  const std::vector<uint8_t> b = Uploaded();
  ASSERT_EQ(b.size(), 592u);
  EXPECT_EQ(view.constants.buffer().name_id, kViewParametersId);
  EXPECT_EQ(At(b, 12), -2.0f);  // view row 0, translation
  EXPECT_EQ(At(b, 60), 1.0f);   // completed fourth row
  EXPECT_EQ(At(b, 192 + 12), 2.0f);  // inverse view moves back to the eye
  EXPECT_EQ(At(b, 384), 2.0f);
  EXPECT_EQ(At(b, 396), 12.5f);
  EXPECT_EQ(At(b, 464), 1248.0f);
  EXPECT_EQ(At(b, 468), 702.0f);
  EXPECT_EQ(At(b, 472), 1.0f / 1248.0f);
  EXPECT_EQ(At(b, 504), 2.0f);
  EXPECT_EQ(At(b, 576), 0.65f);
  EXPECT_EQ(At(b, 580), 0.65f);
  EXPECT_EQ(At(b, 584), 1247.5f / 1920.0f);
  EXPECT_EQ(At(b, 588), 701.5f / 1080.0f);
  // inverse view-projection times view-projection is the identity
  float product[16];
  mirra::MultiplyMatrix44(product, reinterpret_cast<const float*>(b.data() + 320),
                          reinterpret_cast<const float*>(b.data() + 128));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST_F(SceneViewDeviceTest, FullScaleWritesOnesAndASingularProjectionKeepsItsInverse) {
  const CameraView camera = PerspectiveCamera();
  SetupViewParameters(view, Context(), camera, 0.0f, 1920.0f, 1080.0f, 0.65f);
  std::vector<uint8_t> before = Uploaded();
  CameraView flat = camera;
  std::memset(flat.projection.m, 0, sizeof flat.projection.m);
  SetupViewParameters(view, Context(), flat, 1.0f, 1920.0f, 1080.0f, 1.0f);
  const std::vector<uint8_t> b = Uploaded();
  for (size_t off : {576u, 580u, 584u, 588u}) EXPECT_EQ(At(b, off), 1.0f) << off;
  EXPECT_EQ(view.previous_scaled_size[0], 1248);
  EXPECT_EQ(view.previous_scale, 0.65f);
  EXPECT_EQ(0, std::memcmp(b.data() + 256, before.data() + 256, 64));  // inverse projection kept
  EXPECT_EQ(At(b, 64), 0.0f);                                          // the projection itself is new
}

}  // namespace
}  // namespace qor::gfxt

namespace mirra {
namespace {

class EngineViewConstantsTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override { EngineRendererHooks::Instance().ReleaseRenderer(); }
};

TEST_F(EngineViewConstantsTest, EachEngineViewKeepsItsOwnSceneView) {
  EngineRendererHooks& hooks = EngineRendererHooks::Instance();
  hooks.SetRenderScale(0.5f);
  qor::gfxt::CameraView camera;
  std::memset(camera.view.m, 0, sizeof camera.view.m);
  for (int i = 0; i < 3; ++i) camera.view.m[i][i] = 1.0f;
  hooks.SetupViewParameters(1, &camera, 320.0f, 200.0f);
  hooks.SetupViewParameters(0, &camera, 640.0f, 360.0f);
  qor::gfxt::SceneView* v0 = hooks.engine_view(0);
  qor::gfxt::SceneView* v1 = hooks.engine_view(1);
  ASSERT_NE(v0, nullptr);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(hooks.engine_view(2), nullptr);
  EXPECT_EQ(v1->full_size[0], 320);
  EXPECT_EQ(v0->full_size[0], 640);
  EXPECT_EQ(v1->camera, &camera);
  EXPECT_TRUE(v0->constants.created());
  EXPECT_NE(v0->constants.buffer().buffer, v1->constants.buffer().buffer);
  EXPECT_EQ(v1->constants.data().inverse_engine_scale, 2.0f);
  Submit();
  hooks.SetRenderScale(1.0f);
}

}  // namespace
}  // namespace mirra
