#include "ui/text/text_renderer.h"

#include "scene/display/quad_writers.h"
#include "ui/text/font.h"

namespace qor::gfxt {

namespace {
TextRenderer* g_renderer = nullptr;
}

TextRenderer* TextRenderer::Create(uint32_t char_records, uint32_t heap_bytes, memory::AllocatorBase* allocator) {
  if (g_renderer != nullptr) return g_renderer;
  g_renderer = new TextRenderer();
  g_renderer->allocator_ = allocator;
  g_renderer->char_records_free_ = char_records;
  g_renderer->heap_free_ = heap_bytes;
  return g_renderer;
}

TextRenderer* TextRenderer::Get() { return g_renderer; }

void TextRenderer::Destroy() {
  delete g_renderer;
  g_renderer = nullptr;
}

bool TextRenderer::InitBatches(uint32_t spans_a, uint32_t quads_a, uint32_t spans_b, uint32_t quads_b) {
  bool ok = true;
  const auto make = [&](std::unique_ptr<TextBatch>* batch, uint32_t spans, uint32_t quads) {
    batch->reset();
    if (spans == 0 || quads == 0) return;
    auto b = std::make_unique<TextBatch>();
    if (b->Create(spans, quads, allocator_)) {
      *batch = std::move(b);
    } else {
      ok = false;
    }
  };
  make(&batch_a_, spans_a, quads_a);
  make(&batch_b_, spans_b, quads_b);
  return ok;
}

void TextRenderer::InitIcons(uint32_t icon_records) {
  icon_records_free_ = icon_records;
  auto mesh = std::make_unique<DynamicMesh>();
  if (!mesh->Create(kIconShader, DynamicGeometryBuffer::kQuads, 1, TextBatch::kVertexFormat, 0, allocator_)) {
    icon_mesh_.reset();
    return;
  }
  DynamicGeometryBuffer& g = mesh->geometry();
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float white[4] = {1, 1, 1, 1};
  WriteQuadPositions(g, 0, corners, white);
  WriteQuadAttribute(g, 0, uv, 0);
  g.SetDrawCount(4);
  icon_mesh_ = std::move(mesh);
}

bool TextRenderer::TakeIconRecord() {
  if (icon_records_free_ == 0) return false;
  --icon_records_free_;
  return true;
}

bool TextRenderer::AddCharRecord(Font* font, const char16_t* text, std::vector<TextCharRecord>* records) {
  if (font == nullptr || font->slot_table() == nullptr || char_records_free_ == 0) return false;
  const std::u16string copy(text);
  const uint64_t cost = (copy.size() + 1) * sizeof(char16_t) + kHeapBlockHeader;
  if (cost > heap_free_) return false;
  --char_records_free_;
  heap_free_ -= cost;
  font->CacheGlyphs(copy.c_str(), false);
  records->push_back(TextCharRecord{font, copy});
  return true;
}

void TextRenderer::ReleaseCharRecords(std::vector<TextCharRecord>* records) {
  for (TextCharRecord& r : *records) {
    r.font->ReleaseGlyphs(r.text.c_str());
    ++char_records_free_;
    heap_free_ += (r.text.size() + 1) * sizeof(char16_t) + kHeapBlockHeader;
  }
  records->clear();
}

}  // namespace qor::gfxt
