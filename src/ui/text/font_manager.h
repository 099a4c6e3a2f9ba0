#pragma once
// The process-wide table of at most 16 loaded fonts, addressed by 32-bit font ids and
// shared by reference count. Fonts are loaded by the asset thread while the rendering
// thread runs the glyph upload pass over the table once per frame: the table's lock
// guards the slots, and a loader holds it until its font is whole.
#include <cstdint>
#include <mutex>

#include "runtime/memory/allocator.h"
#include "ui/text/font.h"

namespace qor::gfx {
class CommandContext;
}

namespace qor::gfxt {

class FontManager {
 public:
  static constexpr uint32_t kSlotCount = 16;

  struct Slot {
    uint32_t reference_count = 0;
    uint32_t font_id = 0;  // 0: free
    Font font;
  };

  // The single manager, made on the first call (from `allocator`, the global allocator
  // when null); later calls answer it.
  static FontManager* Create(memory::AllocatorBase* allocator);
  static FontManager* Get();
  static void Destroy();

  // The font of the id with one more reference; else a free slot takes the id and, given
  // an image, loads it with a 2048 x 2048 page. Null when the image does not load or all
  // 16 slots hold other ids.
  Font* Acquire(uint32_t font_id, const void* image, uint64_t size);
  Font* Find(uint32_t font_id);
  void Release(uint32_t font_id);
  // Every held font's upload pass; true when any bound its page as the render target.
  bool FlushGlyphUploads(gfx::CommandContext** context);

  const Slot& slot(uint32_t i) const { return slots_[i]; }
  // Held by the calls above; a loader takes it around its look-up, acquire and load.
  std::recursive_mutex& lock() { return lock_; }

 private:
  explicit FontManager(memory::AllocatorBase* allocator) : allocator_(allocator) {}
  ~FontManager();

  memory::AllocatorBase* allocator_;
  std::recursive_mutex lock_;
  Slot slots_[kSlotCount];
};

}  // namespace qor::gfxt
