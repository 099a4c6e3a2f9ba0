#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "engine/core/engine_proxy.h"
#include "fake_engine.h"

namespace zk {
namespace {

// Display services that give every view a camera token and 2D views two fade quads,
// and record the fade colours written.
struct FakeDisplay : EngineServices {
  void CreateViewResources(uint32_t view, EngineView& v) override {
    v.own_camera = &cameras[view];
    if (v.mode == 2) v.fades[0].mesh = v.fades[1].mesh = &cameras[view];
    created.push_back(view);
  }
  void ResizeViewResources(uint32_t view, EngineView& v) override { resized.push_back({view, v.width, v.height}); }
  void DestroyViewResources(uint32_t view, EngineView&) override { destroyed.push_back(view); }
  void WriteFadeQuad(uint32_t view, uint32_t layer, const float c[4]) override {
    quads.push_back({view, layer, {c[0], c[1], c[2], c[3]}});
  }
  struct Quad {
    uint32_t view, layer;
    std::array<float, 4> colour;
  };
  struct Size {
    uint32_t view;
    float w, h;
  };
  int cameras[8] = {};
  std::vector<uint32_t> created, destroyed;
  std::vector<Size> resized;
  std::vector<Quad> quads;
};

struct SetupRecorder : RendererHooks {
  void SetupViewParameters(uint32_t view, void* camera, float w, float h) override {
    fills.push_back({view, camera, w, h});
  }
  struct Fill {
    uint32_t view;
    void* camera;
    float w, h;
  };
  std::vector<Fill> fills;
};

class ViewScheme : public testing::TestScheme {
 public:
  void GetClientSize(uint32_t* w, uint32_t* h) override {
    *w = 1280;
    *h = 720;
  }
  uint32_t GetViewCount() override { return static_cast<uint32_t>(table.size()); }
  const ViewDescriptor* GetViewTable() override { return table.empty() ? nullptr : table.data(); }
  std::vector<ViewDescriptor> table;
};

class EngineViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineProxy::RegisterRendererHooks(&renderer_);
    engine_.set_display_services(&display_);
  }
  void TearDown() override {
    engine_.ShutdownViews();
    EngineProxy::RegisterRendererHooks(nullptr);
  }
  ViewScheme scheme_;
  testing::TestEngine engine_{&scheme_};
  FakeDisplay display_;
  SetupRecorder renderer_;
};

TEST_F(EngineViewTest, TheDefaultPairIsOneRendererViewAndOne2DView) {
  engine_.InitViews();
  ASSERT_EQ(engine_.views().size(), 2u);
  EXPECT_EQ(engine_.views()[0].mode, 0u);
  EXPECT_EQ(engine_.views()[1].mode, 2u);
  EXPECT_EQ(engine_.views()[1].width, 1280.0f);
  EXPECT_EQ(engine_.views()[1].height, 720.0f);
  EXPECT_EQ(engine_.view_mask_3d(), 0b01u);
  EXPECT_EQ(engine_.view_mask_2d(), 0b10u);
  EXPECT_EQ(engine_.views()[1].current_camera, &display_.cameras[1]);
  ASSERT_EQ(renderer_.fills.size(), 1u) << "only the 2D view has view constants";
  EXPECT_EQ(renderer_.fills[0].view, 1u);
  EXPECT_EQ(renderer_.fills[0].camera, &display_.cameras[1]);
  EXPECT_NE(engine_.graphics_item_list(), nullptr);
}

TEST_F(EngineViewTest, DescriptorsGiveModesSizesAndMasks) {
  scheme_.table = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.5f, 0.25f}, {0x12, 0.0f, 0.0f}, {3, 0.0f, 0.0f}};
  engine_.InitViews();
  struct Row {
    uint32_t mode;
    float w, h;
    bool constants;
  };
  const Row rows[] = {{0, 1280, 720, false}, {1, 640, 720, true}, {2, 640, 180, true}, {2, 1280, 720, true},
                      {3, 1280, 720, false}};
  ASSERT_EQ(engine_.views().size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const EngineView& v = engine_.views()[i];
    EXPECT_EQ(v.mode, rows[i].mode) << i;
    EXPECT_EQ(v.width, rows[i].w) << i;
    EXPECT_EQ(v.height, rows[i].h) << i;
    EXPECT_EQ(v.has_constant_buffer, rows[i].constants) << i;
  }
  // View 3 works (it fades) but is in neither default mask.
  EXPECT_EQ(engine_.view_mask_3d(), 0b10011u);
  EXPECT_EQ(engine_.view_mask_2d(), 0b00100u);
  const float black[4] = {0, 0, 0, 1};
  engine_.StartFade(3, 1, 1, 1.0f, black);
  EXPECT_TRUE(engine_.IsFading(3, 1, 1));
  engine_.ShutdownViews();
  EXPECT_EQ(display_.destroyed, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(EngineViewTest, UserInterfaceScaleFollowsTheNarrowerSide) {
  struct Row {
    float w, h, pixel, width, height;
  };
  const Row rows[] = {{2560, 1080, 1.0f, 1.3333333f, 1.0f},
                      {1280, 1024, 0.6666667f, 1.0f, 1.4222222f},
                      {1920, 1080, 1.0f, 1.0f, 1.0f},
                      {1280, 720, 0.6666667f, 1.0f, 1.0f}};
  for (const Row& r : rows) {
    engine_.ComputeUserInterfaceScale(r.w, r.h);
    EXPECT_NEAR(engine_.ui_pixel_scale(), r.pixel, 1e-5) << r.w << "x" << r.h;
    EXPECT_NEAR(engine_.ui_width_scale(), r.width, 1e-5) << r.w << "x" << r.h;
    EXPECT_NEAR(engine_.ui_height_scale(), r.height, 1e-5) << r.w << "x" << r.h;
  }
}

TEST_F(EngineViewTest, ResizeRecomputesSizesResetsCamerasAndRefillsConstants) {
  scheme_.table = {{0, 0.0f, 0.0f}, {2, 0.5f, 0.0f}};
  engine_.InitViews();
  renderer_.fills.clear();
  engine_.ResizeViews(2560, 1080);
  EXPECT_EQ(engine_.views()[0].width, 2560.0f);
  EXPECT_EQ(engine_.views()[1].width, 1280.0f);
  EXPECT_EQ(engine_.views()[1].height, 1080.0f);
  ASSERT_EQ(display_.resized.size(), 2u);
  EXPECT_EQ(display_.resized[1].w, 1280.0f);
  ASSERT_EQ(renderer_.fills.size(), 1u);
  EXPECT_EQ(renderer_.fills[0].w, 1280.0f);
  EXPECT_EQ(renderer_.fills[0].h, 1080.0f);
  EXPECT_NEAR(engine_.ui_width_scale(), 1.3333333f, 1e-5);
}

// Post-process animation slots that post their release as a render command, as the
// renderer's do, and log it next to the renderer's own release.
struct MotionSlotLog : PostProcessMotionServices {
  explicit MotionSlotLog(std::vector<std::string>* l) : log(l) {}
  void CreatePostProcessMotion(uint32_t, void*, uint64_t, uint8_t) override {}
  void AddPostProcessMotionVolume(uint32_t, const float*, const float*, float) override {}
  void SetPostProcessMotionParameters(uint32_t, const void*) override {}
  void ApplyPostProcessMotion(uint32_t, float) override {}
  void DestroyPostProcessMotion(uint32_t slot) override {
    struct Freed {
      std::vector<std::string>* log;
      uint32_t slot;
    };
    mirra::PostRenderCommand(Freed{log, slot},
                             [](Freed& f) { f.log->push_back("freed " + std::to_string(f.slot)); });
  }
  std::vector<std::string>* log;
};

struct ReleaseLog : RendererHooks {
  explicit ReleaseLog(std::vector<std::string>* l) : log(l) {}
  void ReleaseRenderer() override { log->push_back("ReleaseRenderer"); }
  std::vector<std::string>* log;
};

class MotionScheme : public ViewScheme {
 public:
  uint32_t GetPostProcessMotionCount() override { return 3; }
};

TEST(EngineViewShutdown, EveryPostProcessMotionSlotIsDestroyedBeforeTheRendererGoes) {
  std::vector<std::string> log;
  MotionScheme scheme;
  testing::TestEngine engine(&scheme);
  FakeDisplay display;
  ReleaseLog renderer(&log);
  MotionSlotLog slots(&log);
  EngineProxy::RegisterRendererHooks(&renderer);
  engine.set_display_services(&display);
  engine.set_post_process_motions(&slots);
  engine.InitViews();
  engine.ShutdownViews();
  EngineProxy::RegisterRendererHooks(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"freed 0", "freed 1", "freed 2", "ReleaseRenderer"}));
}

class FadeTest : public EngineViewTest {
 protected:
  void SetUp() override {
    EngineViewTest::SetUp();
    engine_.InitViews();  // view 1 is the 2D view
  }
  std::array<float, 4> LastColour(uint32_t layer) const {
    for (auto q = display_.quads.rbegin(); q != display_.quads.rend(); ++q)
      if (q->layer == layer) return q->colour;
    return {-1, -1, -1, -1};
  }
};

TEST_F(FadeTest, DurationZeroCompletesOnTheNextUpdateAndStaysCovered) {
  const float red[4] = {1, 0, 0, 1};
  engine_.StartFade(1, 0, 0, 0.0f, red);
  EXPECT_TRUE(engine_.IsFadingToColour(1, 0, 0));
  engine_.UpdateViewFades(1, 1.0f / 60);
  EXPECT_EQ(LastColour(0), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_FALSE(engine_.IsFadingToColour(1, 0, 0));
  EXPECT_TRUE(engine_.IsFading(1, 0, 0)) << "a completed fade to a colour still covers the view";
  engine_.EndFade(1, 0, 0, 0.5f);
  EXPECT_TRUE(engine_.IsFadingToClear(1, 0, 2)) << "slot 2 asks for either slot";
  for (int i = 0; i < 31; ++i) engine_.UpdateViewFades(1, 1.0f / 60);
  EXPECT_FALSE(engine_.IsFading(1, 0, 2));
  EXPECT_EQ(LastColour(0), (std::array<float, 4>{1, 0, 0, 0}));
  const size_t writes = display_.quads.size();
  engine_.UpdateViewFades(1, 1.0f / 60);
  EXPECT_EQ(display_.quads.size(), writes) << "an idle layer keeps its quad";
  engine_.EndFade(1, 0, 0, 1.0f);
  EXPECT_FALSE(engine_.IsFading(1, 0, 0)) << "ending an idle slot does nothing";
}

TEST_F(FadeTest, ARestartStartsFromTheColourShown) {
  const float black[4] = {0, 0, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  engine_.StartFade(1, 1, 0, 1.0f, black);
  engine_.UpdateViewFades(1, 0.5f);
  EXPECT_EQ(LastColour(1), (std::array<float, 4>{0, 0, 0, 0.5f}));
  engine_.StartFade(1, 1, 0, 1.0f, white);
  engine_.UpdateViewFades(1, 0.5f);
  // From 50 % black halfway to opaque white.
  EXPECT_EQ(LastColour(1), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.75f}));
}

TEST_F(FadeTest, SlotOneIsCompositedOverSlotZero) {
  const float red[4] = {1, 0, 0, 1};
  const float half_blue[4] = {0, 0, 1, 0.5f};
  engine_.StartFade(1, 0, 0, 0.0f, red);
  engine_.StartFade(1, 0, 1, 0.0f, half_blue);
  engine_.UpdateViewFades(1, 0.1f);
  const std::array<float, 4> c = LastColour(0);
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 0.5f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  // Over a transparent slot 0 the result is slot 1 alone.
  engine_.StartFade(1, 1, 1, 0.0f, half_blue);
  engine_.UpdateViewFades(1, 0.1f);
  EXPECT_EQ(LastColour(1), (std::array<float, 4>{0, 0, 1, 0.5f}));
}

TEST_F(FadeTest, NonFiniteDurationsCompleteOnTheNextUpdate) {
  const float red[4] = {1, 0, 0, 1};
  for (float d : {std::nanf(""), -std::nanf(""), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), -1.0f}) {
    engine_.StartFade(1, 0, 0, d, red);
    engine_.UpdateViewFades(1, 1.0f / 60);
    EXPECT_EQ(LastColour(0), (std::array<float, 4>{1, 0, 0, 1})) << d;
    EXPECT_FALSE(engine_.IsFadingToColour(1, 0, 0)) << d;
    engine_.EndFade(1, 0, 0, d);
    engine_.UpdateViewFades(1, 1.0f / 60);
    EXPECT_FALSE(engine_.IsFading(1, 0, 0)) << d;
    EXPECT_EQ(LastColour(0), (std::array<float, 4>{1, 0, 0, 0})) << d;
  }
}

TEST_F(FadeTest, OutOfRangeViewsLayersAndSlotsAreRefused) {
  const float black[4] = {0, 0, 0, 1};
  struct Case {
    uint32_t view;
    int32_t layer, slot;
  };
  const Case refused[] = {{0, 0, 0},  {1, 2, 0},  {1, -1, 0}, {1, 0, 2},
                          {1, 0, -1}, {7, 0, 0},  {1, -2147483647 - 1, 0}};
  for (const Case& c : refused) {
    engine_.StartFade(c.view, c.layer, c.slot, 1.0f, black);
    engine_.EndFade(c.view, c.layer, c.slot, 1.0f);
    for (uint32_t v = 0; v < 2; ++v)
      for (int32_t l = 0; l < 2; ++l) EXPECT_FALSE(engine_.IsFading(v, l, 2)) << c.view << " " << c.layer << " " << c.slot;
    EXPECT_FALSE(engine_.IsFading(c.view, c.layer, c.slot));
    EXPECT_FALSE(engine_.IsFadingToColour(c.view, c.layer, 2));
  }
  engine_.StartFade(1, 0, 1, 1.0f, black);
  EXPECT_FALSE(engine_.IsFading(1, 0, -1)) << "a negative slot asks for nothing";
  EXPECT_TRUE(engine_.IsFading(1, 0, 5));
}

}  // namespace
}  // namespace zk
