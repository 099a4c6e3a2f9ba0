#pragma once
// The process-wide owner of what text objects share: the two text batches (text objects use
// batch A), the icon table and the icon-record budget, the registered text styles, the
// colour palette of "colidx" tags, and the character records that keep the glyphs of
// laid-out text cached (1024 records whose text copies come from a 32 KB first-fit heap,
// each copy costing its bytes plus a 64-byte block header). Used from the user-interface
// thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/region_allocator.h"
#include "ui/text/text_batch.h"
#include "ui/text/text_icon_table.h"
#include "ui/text/text_style.h"

namespace qor::gfxt {

class Font;

// A text whose glyphs are referenced for as long as the record lives: its copy in the
// "TextCharManager" heap and the links of its text object's list.
struct TextCharRecord {
  char16_t* text = nullptr;
  TextCharRecord* prev = nullptr;
  TextCharRecord* next = nullptr;
};

class TextRenderer {
 public:
  static constexpr uint32_t kTextShader = 0x9EEA0911u;
  static constexpr uint32_t kOutlineShader = 0xDC834CE6u;
  static constexpr uint32_t kOutlinePassShader = 0x55B4A359u;
  static constexpr uint32_t kIconShader = 0x891542DAu;
  static constexpr uint64_t kHeapBlockHeader = 64;

  static TextRenderer* Create(uint32_t char_records, uint32_t heap_bytes, memory::AllocatorBase* allocator);
  static TextRenderer* Get();
  static void Destroy();

  // Icon records and the one-quad icon mesh on the icon shader set (the unit square, white,
  // texture corners 0-1). Without that set loaded icons are laid out but not drawn.
  void InitIcons(uint32_t icon_records);
  DynamicMesh* icon_mesh() { return icon_mesh_.get(); }
  // Batches of the given sizes; a span count of 0 skips that batch. False when one that
  // was asked for could not be made.
  bool InitBatches(uint32_t spans_a, uint32_t quads_a, uint32_t spans_b, uint32_t quads_b);
  TextBatch* batch_a() { return batch_a_.get(); }
  TextBatch* batch_b() { return batch_b_.get(); }

  // Icon records: false when none is left.
  bool TakeIconRecord();
  void ReturnIconRecords(uint32_t n) { icon_records_free_ += n; }

  // Caches the text's glyphs under a character record linked after `tail` and answers it;
  // the tail unchanged (nothing cached) when no record or heap space is left or the font
  // has no slot table.
  // A caller that has measured the text passes its length (without the terminator).
  TextCharRecord* AddCharRecord(Font* font, const char16_t* text, TextCharRecord* tail,
                                uint64_t length = UINT64_MAX);
  // Releases the glyphs of every record from `list` on, frees their copies and returns them.
  void ReleaseCharRecords(Font* font, TextCharRecord* list);
  // Tells renderers apart: records taken from one are never returned to a later one.
  uint32_t serial() const { return serial_; }

  TextIconTable& icons() { return icons_; }
  TextStyleStore& styles() { return styles_; }
  // RGBA floats 0-1, four per entry.
  std::vector<float>& palette() { return palette_; }

  uint32_t char_records_free() const { return char_records_free_; }
  const memory::Allocator& char_heap() const { return heap_; }
  // The engine frame counter as the batches see it (released spans age once per frame);
  // a test sets frames of its own.
  uint32_t CurrentFrame() const { return frame_set_ ? frame_ : uint32_t(zk::CurrentFrameCounter()); }
  void SetFrame(uint32_t frame) {
    frame_ = frame;
    frame_set_ = true;
  }

 private:
  TextRenderer() = default;
  ~TextRenderer();

  std::unique_ptr<TextBatch> batch_a_, batch_b_;
  std::unique_ptr<DynamicMesh> icon_mesh_;
  memory::AllocatorBase* allocator_ = nullptr;
  TextIconTable icons_;
  TextStyleStore styles_;
  std::vector<float> palette_;
  uint32_t icon_records_free_ = 0;
  // "TextCharManager": the records' free list and the first-fit heap of the text copies.
  std::unique_ptr<TextCharRecord[]> records_;
  TextCharRecord* free_records_ = nullptr;
  uint32_t char_records_free_ = 0;
  void* heap_region_ = nullptr;
  memory::Allocator heap_;
  uint32_t serial_ = 0;
  uint32_t frame_ = 0;
  bool frame_set_ = false;
};

}  // namespace qor::gfxt
