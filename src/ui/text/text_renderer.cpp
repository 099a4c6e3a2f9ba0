#include "ui/text/text_renderer.h"

#include <cstring>

#include "scene/display/quad_writers.h"
#include "ui/text/font.h"

namespace qor::gfxt {

namespace {
TextRenderer* g_renderer = nullptr;
}

TextRenderer* TextRenderer::Create(uint32_t char_records, uint32_t heap_bytes, memory::AllocatorBase* allocator) {
  static uint32_t serials = 0;
  if (g_renderer != nullptr) return g_renderer;
  g_renderer = new TextRenderer();
  g_renderer->allocator_ = allocator;
  g_renderer->serial_ = ++serials;
  if (char_records > 0) {
    g_renderer->records_ = std::make_unique<TextCharRecord[]>(char_records);
    for (uint32_t i = 0; i < char_records; ++i) {
      g_renderer->records_[i].next = i + 1 < char_records ? &g_renderer->records_[i + 1] : nullptr;
    }
    g_renderer->free_records_ = &g_renderer->records_[0];
    g_renderer->char_records_free_ = char_records;
  }
  memory::AllocatorBase* from = allocator != nullptr ? allocator : memory::GlobalAllocator();
  g_renderer->heap_region_ = heap_bytes > 0 ? from->Allocate(heap_bytes, 64) : nullptr;
  // Without a region the heap has no blocks: texts are laid out without character records.
  if (g_renderer->heap_region_ != nullptr) g_renderer->heap_.Initialize(g_renderer->heap_region_, heap_bytes, "TextCharManager");
  return g_renderer;
}

TextRenderer::~TextRenderer() {
  if (heap_region_ != nullptr) (allocator_ != nullptr ? allocator_ : memory::GlobalAllocator())->Free(heap_region_);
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

TextCharRecord* TextRenderer::AddCharRecord(Font* font, const char16_t* text, TextCharRecord* tail,
                                            uint64_t length) {
  if (font == nullptr || font->slot_table() == nullptr || free_records_ == nullptr || !heap_.initialised()) return tail;
  if (length == UINT64_MAX) {
    length = 0;
    while (text[length] != 0) ++length;
  }
  auto* copy = static_cast<char16_t*>(heap_.Allocate((length + 1) * sizeof(char16_t), 0));
  if (copy == nullptr) return tail;
  std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
  TextCharRecord* r = free_records_;
  free_records_ = r->next;
  --char_records_free_;
  font->CacheGlyphs(copy, false);
  *r = TextCharRecord{copy, tail, nullptr};
  if (tail != nullptr) tail->next = r;
  return r;
}

void TextRenderer::ReleaseCharRecords(Font* font, TextCharRecord* list) {
  for (TextCharRecord* r = list; r != nullptr;) {
    TextCharRecord* next = r->next;
    if (font != nullptr) font->ReleaseGlyphs(r->text);
    heap_.Free(r->text);
    *r = TextCharRecord{nullptr, nullptr, free_records_};
    free_records_ = r;
    ++char_records_free_;
    r = next;
  }
}

}  // namespace qor::gfxt
