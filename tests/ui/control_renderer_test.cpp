// The control renderer: draw-list order, batching and its splits, scissor changes and the
// clamp, blend modes, the text command's second drawing from the snapshot, the text-object
// pool, the deferred movie release and the dropped excess of a frame.
#include "ui/drawn/control_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/movie_writer.h"
#include "host/os/testing.h"
#include "runtime/io/asset_path.h"
#include "support/scratch_folder.h"
#include "ui/drawn/draw_base_control.h"
#include "ui/movie/movie_player.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"
#include "ui/drawn_test_support.h"
#include "ui/ui_test_support.h"

namespace ui_test {
namespace {

using ext::ui::ControlRenderer;
using ext::ui::DrawBaseControl;
using ext::ui::DrawCommandKind;
using ext::ui::ScissorRect;

// A drawn control whose drawing is a test's function; it logs its name when drawn.
class FakeDrawn : public DrawBaseControl {
 public:
  FakeDrawn(ControlRenderer* r, uint32_t priority, std::vector<std::string>* log)
      : DrawBaseControl(5, r, priority, qor::memory::GlobalAllocator()), log_(log) {}
  ~FakeDrawn() override { Unregister(); }
  BaseControl* Clone() const override { return nullptr; }
  void Draw() override {
    if (log_ != nullptr) log_->push_back(name());
    if (draw) draw(*renderer());
  }
  std::function<void(ControlRenderer&)> draw;

 private:
  std::vector<std::string>* log_;
};

constexpr float kCorners[4][3] = {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
constexpr float kWhite[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

class ControlRendererTest : public DrawnTest {
 protected:
  FakeDrawn* Fake(const char* name, uint32_t priority) {
    auto* c = ext::ui::NewControl<FakeDrawn>(qor::memory::GlobalAllocator(), renderer_.get(), priority, &log_);
    c->SetName(name);
    Own(c);
    return c;
  }
  std::vector<std::string> DrawnNames() {
    log_.clear();
    renderer_->BeginFrame();
    return log_;
  }
  static uint64_t Serial(qor::gfx::BlendStateSlot* slot) { return slot->object.load()->serial(); }

  std::vector<std::string> log_;
};

TEST_F(ControlRendererTest, DrawListKeepsPriorityAndRegistrationOrder) {
  MakeRenderer();
  FakeDrawn* a = Fake("a", 5);
  FakeDrawn* b = Fake("b", 3);
  FakeDrawn* c = Fake("c", 5);
  for (FakeDrawn* f : {a, b, c}) f->Register();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b", "a", "c"}));
  // Moving to an equal priority places the control after those already there.
  b->SetDrawPriority(5, false);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"a", "c", "b"}));
  a->SetDrawPriority(1, true);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"c", "b", "a"}));
  c->Unregister();
  a->Unregister();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(renderer_->head(), b);
  EXPECT_EQ(b->previous(), nullptr);
  EXPECT_EQ(b->next(), nullptr);
}

TEST_F(ControlRendererTest, EmptyFrameQueuesAndDrawsNothing) {
  MakeRenderer();
  Frame(true);
  EXPECT_EQ(renderer_->command_count(), 0u);
  EXPECT_TRUE(Draws().empty());
}

// Each mesh's constant buffer is made on its first upload under the user interface's name.
TEST_F(ControlRendererTest, MeshConstantBuffersAreNamedForTheUserInterface) {
  MakeRenderer();
  Frame();
  for (qor::gfxt::DynamicMesh* m : {&renderer_->textured_mesh(), &renderer_->colour_mesh(), &renderer_->dual_mesh()}) {
    EXPECT_NE(m->material_buffer().buffer, nullptr);
    EXPECT_EQ(m->material_buffer().name_id, qor::util::NameHash("UIMeshParam"));
    EXPECT_EQ(m->material_buffer().byte_size, 128u);
  }
}

TEST_F(ControlRendererTest, EqualStateQuadsShareABatchAndATextSplitsIt) {
  MakeRenderer();
  const qor::gfx::PixelBuffer* tex = MakeTexture(8, 8);
  ScissorRect s1{{5, 5, 100, 100}}, s2{{5, 5, 100, 100}}, s3{{5, 5, 100, 101}};
  auto picture = [&](const ScissorRect* s) {
    return [tex, s](ControlRenderer& r) {
      r.SetBatchState(tex, nullptr, ext::ui::kBlendAlpha, s);
      r.AddTexturedQuad(kCorners, kWhite, kUv);
    };
  };
  FakeDrawn* p1 = Fake("p1", 1);
  FakeDrawn* p2 = Fake("p2", 2);
  p1->draw = picture(&s1);
  p2->draw = picture(&s2);  // another rectangle object with the same values
  p1->Register();
  p2->Register();
  Frame(true);
  ASSERT_EQ(renderer_->command_count(), 1u);
  EXPECT_EQ(renderer_->command(0).quad_count, 2u);
  std::vector<host::gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], 12u);  // two quads, six indices each
  EXPECT_EQ(draws[0].state->scissor.left, 5);
  EXPECT_EQ(draws[0].state->scissor.right, 105);
  EXPECT_EQ(draws[0].state->shader_container[0], 0x9EEA0900u);  // the textured set's stages
  EXPECT_EQ(draws[0].state->shader_container[1], 0x891542D1u);
  EXPECT_EQ(draws[0].state->shader_resources[1][0], tex->shader_view->serial());

  FakeDrawn* t = Fake("t", 1);
  t->draw = [](ControlRenderer& r) { r.AddTextCommand(nullptr, 0, 0, nullptr); };
  t->Register();  // after p1: p1, t, p2
  p2->draw = picture(&s3);
  Frame(true);
  ASSERT_EQ(renderer_->command_count(), 3u);
  EXPECT_EQ(renderer_->command(0).kind, DrawCommandKind::kGeometry);
  EXPECT_EQ(renderer_->command(1).kind, DrawCommandKind::kText);
  EXPECT_EQ(renderer_->command(2).start_vertex, 4u);
  draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].state->scissor.bottom, 106);
  EXPECT_EQ(draws[1].args[1], 6u);  // from the second quad
  for (const host::gpu::CapturedCall& d : draws) EXPECT_FALSE(d.dropped);
}

TEST_F(ControlRendererTest, ScissorRectanglesAreTruncatedAndClampedToEmpty) {
  MakeRenderer();
  struct Case {
    ScissorRect rect;
    host::gpu::Rect device;
  };
  const Case cases[] = {
      {{{10.9f, 20.5f, 30.7f, 40.2f}}, {10, 20, 40, 60}},
      {{{100, 100, 0, 50}}, {100, 100, 100, 150}},  // zero width: empty
      {{{100, 100, -20, 50}}, {100, 100, 100, 150}},  // negative width: empty
      {{{-10, 5, 30, -1}}, {0, 5, 20, 5}},            // cut at the screen edge, negative height
  };
  for (const Case& c : cases) {
    FakeDrawn* f = Fake("f", 0);
    f->draw = [&c](ControlRenderer& r) {
      r.SetBatchState(nullptr, nullptr, ext::ui::kBlendAlpha, &c.rect);
      r.AddColourQuad(kCorners, kWhite);
    };
    f->Register();
    Frame(true);
    f->Unregister();
    const std::vector<host::gpu::CapturedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const host::gpu::Rect& s = draws[0].state->scissor;
    EXPECT_EQ(s.left, c.device.left);
    EXPECT_EQ(s.top, c.device.top);
    EXPECT_EQ(s.right, c.device.right);
    EXPECT_EQ(s.bottom, c.device.bottom);
  }
}

TEST_F(ControlRendererTest, BlendModesAboveSixKeepTheLastState) {
  MakeRenderer();
  FakeDrawn* f = Fake("f", 0);
  f->draw = [](ControlRenderer& r) {
    for (uint32_t mode : {9u, 2u, 9u, 0u}) {
      r.SetBatchState(nullptr, nullptr, mode, nullptr);
      r.AddColourQuad(kCorners, kWhite);
    }
  };
  f->Register();
  Frame(true);
  const std::vector<host::gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].state->blend, Serial(qor::gfx::BlendAlpha()));  // the replay's starting state
  EXPECT_EQ(draws[1].state->blend, Serial(qor::gfx::BlendAdditive()));
  EXPECT_EQ(draws[2].state->blend, Serial(qor::gfx::BlendAdditive()));
  EXPECT_EQ(draws[3].state->blend, Serial(qor::gfx::BlendOpaque()));
  EXPECT_EQ(draws[0].state->shader_container[0], 0xA563D230u);
  EXPECT_EQ(draws[0].state->scissor.right, int32_t(kWidth));  // no rectangle: the whole screen
}

TEST_F(ControlRendererTest, TextWithAnOffsetIsDrawnTwiceFromItsSnapshot) {
  MakeRenderer(500, 200, 12, 2, 500);
  qor::gfxt::Font font;
  ASSERT_NE(font.Load(DejaVu().data(), DejaVu().size(), 512, 512, nullptr), nullptr);
  qor::gfxt::TextObject* text = renderer_->AcquireTextObject();
  ASSERT_NE(text, nullptr);
  text->SetFont(&font);
  text->AppendText(u"Hi");
  text->transform[0][3] = 10;
  text->transform[1][3] = 20;
  float dx = 0, dy = 0;
  FakeDrawn* f = Fake("f", 0);
  f->draw = [&](ControlRenderer& r) { r.AddTextCommand(text, dx, dy, nullptr); };
  f->Register();
  Frame(true);
  EXPECT_EQ(Draws().size(), 1u);

  dx = dy = 2;
  renderer_->BeginFrame();
  qor::gfx::CommandContext* g = &game_;
  renderer_->PrepareMeshes(&g);
  // The game thread moves and re-lays out the text after the upload: the replay still
  // draws what the upload saw, and never writes the object.
  text->transform[0][3] = 500;
  text->Clear();
  host::gpu::testing::SetCapture(true);
  host::gpu::testing::SetCaptureConstants(true);
  qor::gfx::CommandContext* r = &render_;
  renderer_->Render(&r);
  Replay();
  host::gpu::testing::SetCapture(false);
  host::gpu::testing::SetCaptureConstants(false);
  const std::vector<host::gpu::CapturedCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  auto translation = [](const host::gpu::CapturedCall& c, int row) {
    float v;
    std::memcpy(&v, c.state->constant_bytes[0][1].data() + (row * 4 + 3) * 4, 4);
    return v;
  };
  EXPECT_EQ(translation(draws[0], 0), 10.0f);
  EXPECT_EQ(translation(draws[0], 1), 20.0f);
  EXPECT_EQ(translation(draws[1], 0), 12.0f);
  EXPECT_EQ(translation(draws[1], 1), 22.0f);
  EXPECT_EQ(draws[0].args[0], 12u);  // two glyphs
  EXPECT_EQ(text->transform[0][3], 500.0f);
  EXPECT_EQ(draws[0].state->shader_resources[1][0], font.page(0)->shader_view->serial());
  f->Unregister();
  renderer_->DetachTextFonts();
  renderer_->ReleaseTextObject(text);
  font.Unload();
}

TEST_F(ControlRendererTest, TextPoolHandsOutEachObjectOnce) {
  MakeRenderer(4, 4, 1, 3, 4);
  std::vector<qor::gfxt::TextObject*> got;
  for (int i = 0; i < 3; ++i) got.push_back(renderer_->AcquireTextObject());
  for (qor::gfxt::TextObject* t : got) ASSERT_NE(t, nullptr);
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(renderer_->AcquireTextObject(), nullptr);
  qor::gfxt::TextObject stranger;
  renderer_->ReleaseTextObject(&stranger);  // not of the pool: ignored
  EXPECT_EQ(renderer_->AcquireTextObject(), nullptr);
  renderer_->ReleaseTextObject(got[1]);
  EXPECT_EQ(renderer_->AcquireTextObject(), got[1]);
}

TEST_F(ControlRendererTest, ExcessQuadsAndCommandsAreDroppedAndCounted) {
  MakeRenderer(2, 2, 1, 1, 3);
  const qor::gfx::PixelBuffer* tex = MakeTexture(4, 4);
  FakeDrawn* f = Fake("f", 0);
  f->draw = [&](ControlRenderer& r) {
    r.SetBatchState(tex, nullptr, 1, nullptr);
    for (int i = 0; i < 3; ++i) r.AddTexturedQuad(kCorners, kWhite, kUv);  // one too many
    for (uint32_t mode = 0; mode < 3; ++mode) {
      r.SetBatchState(nullptr, nullptr, mode, nullptr);
      r.AddColourQuad(kCorners, kWhite);  // the third is past the colour mesh
    }
  };
  f->Register();
  Frame(true);
  EXPECT_EQ(renderer_->overflow().quads, 2u);
  EXPECT_EQ(renderer_->command_count(), 3u);
  EXPECT_EQ(renderer_->command(0).quad_count, 2u);
  EXPECT_EQ(Draws().size(), 3u);
  f->draw = [&](ControlRenderer& r) {
    for (int i = 0; i < 5; ++i) r.AddMovieCommand(nullptr);
  };
  Frame();
  EXPECT_EQ(renderer_->command_count(), 3u);
  EXPECT_EQ(renderer_->overflow().commands, 2u);
  EXPECT_EQ(renderer_->overflow().quads, 0u);
}

TEST_F(ControlRendererTest, MovieReleaseWaitsForTheLastUserAndTheStop) {
  test_support::ScratchFolder dir;
  ASSERT_TRUE(qor::io::SetAssetRoot(dir.path().c_str()));
  formats::MovieWriter writer(32, 16, 30000);
  writer.AddPatternFrames(4, formats::MovieWriter::kRaw, 0);
  ASSERT_TRUE(test_support::ScratchFolder::Write(dir / "m.usm", writer.Build()));
  MakeRenderer();
  renderer_->RequestMovieRelease();
  renderer_->BeginFrame();  // no player: the request is dropped
  EXPECT_FALSE(renderer_->movie_release_requested());
  qor::movie::MoviePlayer* p = renderer_->CreateMoviePlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(renderer_->CreateMoviePlayer(), p);
  ASSERT_TRUE(p->AddFile("m.usm", true));
  p->Start(false, true, false);
  for (int i = 0; i < 5; ++i) p->Update();
  ASSERT_TRUE(p->started());
  p->RequestStop();
  renderer_->RequestMovieRelease();  // one of its two users: kept
  EXPECT_FALSE(renderer_->movie_release_requested());
  renderer_->RequestMovieRelease();
  renderer_->BeginFrame();  // the stop starts here and is still in progress
  EXPECT_TRUE(p->stopping());
  EXPECT_EQ(renderer_->movie_player(), p);
  EXPECT_TRUE(renderer_->movie_release_requested());
  renderer_->BeginFrame();  // the stop has completed: the player goes
  EXPECT_EQ(renderer_->movie_player(), nullptr);
  EXPECT_FALSE(renderer_->movie_release_requested());
  qor::io::SetAssetRoot(nullptr);
}

}  // namespace
}  // namespace ui_test
