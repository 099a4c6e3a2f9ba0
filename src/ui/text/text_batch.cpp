#include "ui/text/text_batch.h"

#include <new>

namespace qor::gfxt {

bool TextBatch::Create(uint32_t spans, uint32_t quads, memory::AllocatorBase* allocator) {
  if (!mesh_.Create(kTextShader, DynamicGeometryBuffer::kQuads, quads, kVertexFormat, 0, allocator)) {
    mesh_.geometry().Create(DynamicGeometryBuffer::kQuads, quads, kVertexFormat, 0, allocator);
  }
  if (uint64_t(mesh_.geometry().max_vertices) < uint64_t(quads) * 4) return false;
  spans_.Init(spans, quads * 4u);
  records_.Init(sizeof(TextSpan), spans);
  cursor_ = limit_ = 0;
  depth_ = 0;
  return true;
}

void TextBatch::Release() {
  mesh_.Release();
  spans_.Init(0, 0);
  records_.Init(sizeof(TextSpan), 0);
}

TextSpan* TextBatch::ReserveSpan(uint32_t glyphs, uint32_t frame) {
  if (glyphs == 0 || depth_ >= 2) return nullptr;
  if (frame != last_aging_frame_) {
    last_aging_frame_ = frame;
    spans_.Age(false);
  }
  void* block = records_.Alloc();
  if (block == nullptr) return nullptr;
  const uint64_t vertices = uint64_t(glyphs) * 4;
  const int64_t offset = vertices > UINT32_MAX ? -1 : spans_.Alloc(uint32_t(vertices));
  if (offset < 0) {
    records_.Free(block);
    return nullptr;
  }
  TextSpan* span = new (block) TextSpan{0, uint32_t(offset), uint32_t(vertices), nullptr};
  saved_cursor_[depth_] = cursor_;
  saved_limit_[depth_] = limit_;
  ++depth_;
  cursor_ = span->first;
  limit_ = span->first + span->count;
  return span;
}

TextSpan* TextBatch::FinishSpan(TextSpan* span) {
  if (span == nullptr || depth_ == 0) return nullptr;
  const uint32_t used = cursor_ - span->first;
  --depth_;
  cursor_ = saved_cursor_[depth_];
  limit_ = saved_limit_[depth_];
  if (used > 0) {
    // The range keeps its allocated size; only the drawn count shrinks.
    span->count = used;
    return span;
  }
  spans_.Free(span->first, true);
  records_.Free(span);
  return nullptr;
}

void TextBatch::FreeSpan(TextSpan* span) {
  if (span == nullptr) return;
  spans_.Free(span->first, span->drawn == 0);
  records_.Free(span);
}

}  // namespace qor::gfxt
