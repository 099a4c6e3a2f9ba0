// The rendering thread replays the control renderer's commands while the game thread
// changes and lays out again the very text objects those commands name (run under TSan).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/drawn/text_control.h"
#include "ui/drawn_test_support.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"
#include "ui/ui_test_support.h"

namespace ui_test {
namespace {

using ext::ui::ControlType;
using ext::ui::TextControl;

class TextReplayThreadTest : public DrawnTest {
 protected:
  void TearDown() override {
    destroy_.clear();
    if (renderer_) renderer_->DetachTextFonts();
    renderer_.reset();
    font_.Unload();
    DrawnTest::TearDown();
  }
  qor::gfxt::Font font_;
};

TEST_F(TextReplayThreadTest, ReplayReadsOnlyTheSnapshotWhileTextsChange) {
  ASSERT_NE(font_.Load(DejaVu().data(), DejaVu().size(), 512, 512, nullptr), nullptr);
  qor::gfxt::TextStyleRecord style;
  style.pixel_size = 14;
  for (int i = 0; i < 4; ++i) style.color0[i] = style.color1[i] = style.unused[i] = 255;
  style.trim_factor = 1.0f;
  style.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
  MakeRenderer(500, 200, 12, 50, 500);
  ext::ui::BaseControl* root = Root();
  std::vector<TextControl*> texts;
  for (int i = 0; i < 50; ++i) {
    auto* t = Create<TextControl>(ControlType::kText, root);
    t->SetTrans({float(100 + (i % 10) * 100), float(50 + (i / 10) * 100)});
    t->SetSize({90, 30});
    t->SetFont(&font_);
    t->SetStyle(&style);
    t->SetFitMode(0x1);
    t->SetText(u"Harbour", false, true);
    texts.push_back(t);
  }

  std::mutex m;
  std::condition_variable cv;
  int requested = 0, done = 0;
  bool quit = false;
  std::thread rendering([&] {
    for (int frame = 1;; ++frame) {
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return quit || requested >= frame; });
        if (quit) return;
      }
      qor::gfx::CommandContext* r = &render_;
      renderer_->Render(&r);
      {
        std::lock_guard<std::mutex> lock(m);
        done = frame;
      }
      cv.notify_all();
    }
  });

  uint32_t text_commands = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    ext::ui::UpdateTree(root, 1.0f);
    renderer_->BeginFrame();
    qor::gfx::CommandContext* g = &game_;
    renderer_->PrepareMeshes(&g);
    if (auto* list = game_.DetachList()) qor::gfx::ReplayCommandList(list);
    game_.Reset();
    for (uint32_t i = 0; i < renderer_->command_count(); ++i) {
      text_commands += renderer_->command(i).kind == ext::ui::DrawCommandKind::kText;
    }
    {
      std::lock_guard<std::mutex> lock(m);
      requested = frame;
    }
    cv.notify_all();
    // The game thread's next update runs beside the replay: every text changes and is laid
    // out again at once.
    const std::u16string text = u"Harbour " + std::u16string(1, char16_t(u'A' + frame % 26)) + u" at dusk";
    for (TextControl* t : texts) {
      t->SetText(text.c_str(), false, true);
      t->SetTrans({t->trans().x + 0.5f, t->trans().y});
    }
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return done >= frame; });
    }
    if (auto* list = render_.DetachList()) qor::gfx::ReplayCommandList(list);
    render_.Reset();
  }
  {
    std::lock_guard<std::mutex> lock(m);
    quit = true;
  }
  cv.notify_all();
  rendering.join();
  EXPECT_EQ(text_commands, 30u * 50u);
  EXPECT_GT(texts[0]->text_object()->glyph_count(), 0u);
}

}  // namespace
}  // namespace ui_test
