#pragma once
// A shared text batch: one quad geometry buffer of Q quads whose vertex ranges (spans) are
// handed to text objects. A text object reserves a span for the glyphs it is about to lay
// out, writes quads at the batch's write cursor and finishes the span, which keeps only the
// vertices it used. Released spans of drawn text age two frames before reuse.
#include <cstdint>

#include "runtime/memory/allocator.h"

#include "scene/meshes/dynamic_mesh.h"
#include "ui/text/font_atlas_spans.h"

namespace qor::gfxt {

struct TextSpan {
  uint8_t drawn = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  TextSpan* next = nullptr;
};

class TextBatch {
 public:
  static constexpr uint32_t kVertexFormat = 13;
  static constexpr uint32_t kTextShader = 0x9EEA0911u;

  // spans span records over 4 x quads vertices. False when the geometry cannot be made.
  bool Create(uint32_t spans, uint32_t quads, memory::AllocatorBase* allocator);
  void Release();

  // A span of 4 x glyphs vertices with the write cursor at its start; null (cursor left as
  // it was) without a record or a range. Ages released spans once per frame.
  TextSpan* ReserveSpan(uint32_t glyphs, uint32_t frame);
  // Pops the cursor; a span that received vertices is trimmed to them and answered, an
  // empty one is freed at once (null).
  TextSpan* FinishSpan(TextSpan* span);
  // A span of a text being cleared: deferred when it was drawn.
  void FreeSpan(TextSpan* span);

  // Where the next quad goes and how far this span may write.
  uint32_t cursor() const { return cursor_; }
  uint32_t limit() const { return limit_; }
  void Advance(uint32_t vertices) { cursor_ += vertices; }

  DynamicGeometryBuffer& geometry() { return mesh_.geometry(); }
  // Bound to the text shader set when it is loaded; without it the geometry is kept (layout
  // works) and draws are skipped.
  DynamicMesh& mesh() { return mesh_; }
  FontAtlasSpanAllocator& spans() { return spans_; }
  int32_t high_water() { return spans_.GetHighWater(); }

 private:
  DynamicMesh mesh_;
  FontAtlasSpanAllocator spans_;
  FontAtlasBlockPool records_;
  uint32_t last_aging_frame_ = 0xFFFFFFFFu;
  uint32_t cursor_ = 0;
  uint32_t limit_ = 0;
  uint32_t saved_cursor_[2] = {};
  uint32_t saved_limit_[2] = {};
  uint32_t depth_ = 0;
};

}  // namespace qor::gfxt
