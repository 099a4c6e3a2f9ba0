// The upload pass on the reference device with the sample disc's shader sets: page
// clears, glyph copy draws into the page, staging records retiring, a bitmap font's page
// upload, and the default font of the sample disc through the engine's hook.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "mkdisc/disc_builder.h"
#include "runtime/async/task_scheduler.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "ui/text/font_manager.h"
#include "ui/text/font_texture_manager.h"
#include "ui/text/glyph_upload_services.h"
#include "ui_test_support.h"

namespace ui_test {
namespace {

namespace gpu = host::gpu;
using qor::gfxt::Font;
using qor::gfxt::FontManager;
using Records = Font::FontTextureManager;

const std::vector<mkdisc::DiscFile>& SampleDisc() {
  static const std::vector<mkdisc::DiscFile> files = [] {
    std::vector<mkdisc::DiscFile> out;
    std::string error;
    const std::string manifest = (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string();
    EXPECT_TRUE(mkdisc::ReadManifest(manifest, &out, &error)) << error;
    return out;
  }();
  return files;
}

const std::vector<uint8_t>* DiscFile(const std::string& path) {
  for (const mkdisc::DiscFile& f : SampleDisc()) {
    if (f.path == path) return &f.bytes;
  }
  return nullptr;
}

class GlyphUploadTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    const std::vector<uint8_t>* base = DiscFile("mirra/shaders/gfxShaders.qarc");
    ASSERT_NE(base, nullptr);
    zk::ShaderArchives archives;
    archives.data[0] = base->data();
    archives.size[0] = base->size();
    display_.InitDisplay(archives);
    ASSERT_NE(qor::gfxt::FindShaderSet(qor::gfxt::kGlyphCopyShaderSet), nullptr);
    context_.Reset();
  }
  void TearDown() override {
    fonts_.clear();
    FontManager::Destroy();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    Replay();
    display_.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    // The display step gave the device its present-copy quad; this device has no shut-down.
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    FontTest::TearDown();
  }
  // Performs what the context recorded; the calls the immediate context made.
  std::vector<gpu::CapturedCall> Replay() {
    gpu::testing::SetCapture(true);
    if (auto* list = context_.DetachList()) qor::gfx::ReplayCommandList(list);
    gpu::testing::SetCapture(false);
    context_.Reset();
    return immediate_->TakeCapture();
  }
  static std::vector<gpu::CapturedCall> Of(const std::vector<gpu::CapturedCall>& calls, gpu::CallKind kind) {
    std::vector<gpu::CapturedCall> out;
    for (const gpu::CapturedCall& c : calls) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }
  bool Flush(Font& f, uint32_t frame) {
    qor::gfx::CommandContext* c = &context_;
    return f.FlushGlyphUploads(&c, frame);
  }
  static uint64_t TargetSerial(const Font& f) {
    return static_cast<qor::gfx::ColorBuffer*>(f.page(0))->render_target_view->serial();
  }

  zk::SceneDisplayServices display_;
  qor::gfx::CommandContext context_;
};

TEST_F(GlyphUploadTest, PendingGlyphsAreDrawnIntoThePageOnce) {
  Font* f = LoadOutline();
  f->SetPixelSize(20);
  f->SetBorder(2);
  f->CacheGlyphs(u"AB");
  std::vector<std::pair<uint32_t, uint32_t>> places;  // x, y of each pending record
  std::vector<uint64_t> textures;
  for (const auto* t = f->glyph_renderer()->first_pending(); t != nullptr; t = t->next()) {
    places.push_back({t->x, t->y});
    textures.push_back(t->texture.shader_view->serial());
  }
  ASSERT_EQ(places.size(), 2u);
  EXPECT_TRUE(Flush(*f, 1));
  const std::vector<gpu::CapturedCall> calls = Replay();
  const auto clears = Of(calls, gpu::CallKind::kClearRenderTarget);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].values[3], 1.0f);
  const auto draws = Of(calls, gpu::CallKind::kDrawIndexed);
  ASSERT_EQ(draws.size(), 2u);
  const uint32_t c = 1 + 20 + 2 * 2;
  for (size_t i = 0; i < draws.size(); ++i) {
    const gpu::BoundState& s = *draws[i].state;
    EXPECT_EQ(s.render_targets[0], TargetSerial(*f));
    EXPECT_EQ(s.scissor.left, int32_t(places[i].first));
    EXPECT_EQ(s.scissor.top, int32_t(places[i].second));
    EXPECT_EQ(s.scissor.right - s.scissor.left, int32_t(c + 1));
    EXPECT_EQ(s.scissor.bottom - s.scissor.top, int32_t(c + 1));
    EXPECT_EQ(s.shader_resources[1][0], textures[i]);
    EXPECT_EQ(s.shader_container[0], 0x1E19F1B0u);  // the glyph-copy pair
    EXPECT_EQ(s.shader_container[1], 0x1E19F1B1u);
    EXPECT_EQ(s.constant_buffers[0][0], f->glyph_renderer()->constants().buffer->serial());
    EXPECT_EQ(s.viewport.width, 2048.0f);
    EXPECT_EQ(draws[i].args[0], 6u);  // one quad
  }
  EXPECT_EQ(f->glyph_renderer()->pending_count(), 0u);
  EXPECT_EQ(f->glyph_renderer()->in_flight_count(), 2u);
  // The same frame again, and a frame with nothing pending, draw nothing.
  EXPECT_FALSE(Flush(*f, 1));
  EXPECT_FALSE(Flush(*f, 2));
  EXPECT_TRUE(Of(Replay(), gpu::CallKind::kDrawIndexed).empty());
}

TEST_F(GlyphUploadTest, StagingRecordsRetireAfterTwoPasses) {
  Font* f = LoadOutline();
  f->SetPixelSize(16);
  const size_t before = LiveObjects();
  f->CacheGlyphs(u"xy");
  const size_t staging = LiveObjects() - before;  // the two records' textures and views
  EXPECT_GT(staging, 0u);
  Flush(*f, 1);  // drawn
  Replay();
  const size_t drawn = LiveObjects();
  Flush(*f, 2);  // first pass after: kept
  EXPECT_EQ(f->glyph_renderer()->in_flight_count(), 2u);
  Flush(*f, 3);  // second pass after: released
  EXPECT_EQ(f->glyph_renderer()->in_flight_count(), 0u);
  EXPECT_EQ(f->glyph_renderer()->free_count(), uint32_t(204 * 204));
  immediate_->ClearState();  // the device context holds what it last bound
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  EXPECT_EQ(LiveObjects(), drawn - staging);
}

TEST_F(GlyphUploadTest, GlyphWithoutAFreeRecordIsDrawnByALaterRequest) {
  Font* f = LoadOutline();
  f->SetPixelSize(16);
  Records& r = *f->glyph_renderer();
  r.ReleaseAll();
  ASSERT_TRUE(r.Create(f, qor::memory::GlobalAllocator(), 1));  // a single staging record
  f->CacheGlyphs(u"AB");
  EXPECT_EQ(r.pending_count(), 1u);
  const qor::gfxt::GlyphSlotTable& t = *f->slot_table();
  const int32_t b = t.FindGlyphSlot({u'B', 16, 15, 0});
  ASSERT_GE(b, 0);
  EXPECT_NE(t.slot(b).flags & qor::gfxt::GlyphSlotTable::kMeasuredOnly, 0);
  EXPECT_GT(f->GetAdvance(u'B', false), 0.0f);  // measured all the same
  for (uint32_t frame = 1; frame <= 3; ++frame) Flush(*f, frame);
  f->CacheGlyphs(u"B");
  EXPECT_EQ(r.pending_count(), 1u);
  EXPECT_EQ(t.slot(b).flags & qor::gfxt::GlyphSlotTable::kMeasuredOnly, 0);
}

TEST_F(GlyphUploadTest, BitmapFontsChangedPageIsWrittenIntoItsTexture) {
  Font* f = LoadFont(formats::BuildQfntImage(BitmapDesc(4, true, true)), 64);
  ASSERT_NE(f, nullptr);
  f->CacheGlyphs(u"CA");
  EXPECT_EQ(f->page_changed(), 2);
  EXPECT_FALSE(Flush(*f, 1));
  EXPECT_EQ(f->page_changed(), 0);
  Replay();
  const std::vector<uint8_t> texels = gpu::testing::ReadSubresource(f->page(0)->resource, 0);
  ASSERT_EQ(texels.size(), 64u * 64 * 2);
  EXPECT_EQ(0, std::memcmp(texels.data(), f->cpu_page(), texels.size()));
  EXPECT_EQ(texels[0], 3 * 17);
  EXPECT_EQ(texels[(11) * 2], 1 * 17);
}

TEST_F(GlyphUploadTest, DefaultFontOfTheSampleDiscUploadsThroughTheEngineHook) {
  const std::vector<uint8_t>* image = DiscFile("ui/font/default.bin");
  ASSERT_NE(image, nullptr);
  const std::vector<uint8_t>* bitmap = DiscFile("ui/font/default_bitmap.bin");
  ASSERT_NE(bitmap, nullptr);
  const size_t before = LiveObjects();
  FontManager* m = FontManager::Create(nullptr);
  Font* f = m->Acquire(0x4106D938u, image->data(), image->size());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->has_face());
  Font* b = m->Acquire(0x757A6960u, bitmap->data(), bitmap->size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind(), Font::kBitmap);
  EXPECT_GT(b->GetAdvance(u'W', false), b->GetAdvance(u'i', false));
  f->SetPixelSize(32);
  f->CacheGlyphs(u"Veldrake");
  qor::gfxt::GlyphUploadServices services;
  zk::EngineServices& hook = services;
  qor::gfx::CommandContext* c = &context_;
  EXPECT_TRUE(hook.FlushGlyphUploads(&c));
  const auto draws = Of(Replay(), gpu::CallKind::kDrawIndexed);
  ASSERT_EQ(draws.size(), 7u);  // one per distinct character
  for (const gpu::CapturedCall& d : draws) EXPECT_EQ(d.state->render_targets[0], TargetSerial(*f));
  FontManager::Destroy();
  EXPECT_FALSE(hook.FlushGlyphUploads(&c));
  qor::gfx::ReleaseRenderStates();  // made by the first draw, shared by every user
  immediate_->ClearState();
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  EXPECT_EQ(LiveObjects(), before) << gpu::DescribeLiveObjects(gpu::testing::LiveDeviceObjects());
}

// Text laid out on four threads while the rendering thread runs the upload pass.
TEST_F(GlyphUploadTest, LayoutThreadsAndTheUploadPassShareAFont) {
  qor::async::TaskScheduler scheduler(4);  // the glow's rows run on its workers
  Font* f = LoadOutline();
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  const char16_t* texts[4] = {u"The quick brown fox", u"jumps over", u"the lazy dog 0123", u"VELDRAKE veldrake"};
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([f, &running, text = texts[k], k] {
      for (int i = 0; i < 40; ++i) {
        f->Lock();  // a layout pass holds the lock across its settings and metrics
        f->SetPixelSize(12 + (i + k) % 4 * 6);
        f->SetBorder((i + k) % 3);
        f->CacheGlyphs(text);
        f->GetAdvance(text[0], true);
        f->GetGlyphRect(text[1], true);
        f->ReleaseGlyphs(text);
        f->Unlock();
      }
      running.fetch_sub(1);
    });
  }
  uint32_t frame = 1;
  while (running.load() > 0) {
    Flush(*f, frame++);
    Replay();
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 3; ++i) Flush(*f, frame++);
  Replay();
  EXPECT_EQ(f->glyph_renderer()->pending_count() + f->glyph_renderer()->in_flight_count(), 0u);
  const qor::gfxt::GlyphSlotTable& t = *f->slot_table();
  for (int32_t i = 0; i < t.slot_count(); ++i) {
    const uint16_t count = t.slot(i).count;
    ASSERT_TRUE(count == 0 || count == qor::gfxt::GlyphSlotTable::kNeverUsed) << i;
  }
}

}  // namespace
}  // namespace ui_test
