#include "ui/text/font_manager.h"

#include <new>

#include "engine/core/engine_proxy.h"

namespace qor::gfxt {

namespace {

FontManager* g_manager = nullptr;

}  // namespace

FontManager* FontManager::Create(memory::AllocatorBase* allocator) {
  if (g_manager != nullptr) return g_manager;
  if (allocator == nullptr) allocator = memory::GlobalAllocator();
  void* p = allocator->Allocate(sizeof(FontManager), alignof(FontManager) > 8 ? alignof(FontManager) : 0);
  if (p == nullptr) return nullptr;
  g_manager = new (p) FontManager(allocator);
  return g_manager;
}

FontManager* FontManager::Get() { return g_manager; }

void FontManager::Destroy() {
  FontManager* m = g_manager;
  if (m == nullptr) return;
  g_manager = nullptr;
  memory::AllocatorBase* allocator = m->allocator_;
  m->~FontManager();
  allocator->Free(m);
}

FontManager::~FontManager() {
  for (Slot& s : slots_) {
    if (s.font_id == 0) continue;
    s.font.Unload();
    s.font_id = 0;
    s.reference_count = 0;
  }
}

Font* FontManager::Acquire(uint32_t font_id, const void* image, uint64_t size) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Slot& s : slots_) {
    if (s.font_id != 0 && s.font_id == font_id) {
      ++s.reference_count;
      return &s.font;
    }
  }
  for (Slot& s : slots_) {
    if (s.font_id != 0) continue;
    if (font_id == 0) return nullptr;  // 0 marks a free slot
    if (image != nullptr &&
        s.font.Load(image, size, Font::kPageSize, Font::kPageSize, allocator_) == nullptr) {
      return nullptr;
    }
    s.reference_count = 1;
    s.font_id = font_id;
    return &s.font;
  }
  return nullptr;
}

Font* FontManager::Find(uint32_t font_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (font_id == 0) return nullptr;
  for (Slot& s : slots_) {
    if (s.font_id == font_id) return &s.font;
  }
  return nullptr;
}

void FontManager::Release(uint32_t font_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (font_id == 0) return;
  for (Slot& s : slots_) {
    if (s.font_id != font_id) continue;
    if (s.reference_count <= 1) {
      s.font.Unload();
      s.font_id = 0;
      s.reference_count = 0;
    } else {
      --s.reference_count;
    }
    return;
  }
}

bool FontManager::FlushGlyphUploads(gfx::CommandContext** context) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto frame = static_cast<uint32_t>(zk::CurrentFrameCounter());
  bool bound = false;
  for (Slot& s : slots_) {
    if (s.reference_count == 0) continue;
    if (s.font.FlushGlyphUploads(context, frame)) bound = true;
  }
  return bound;
}

}  // namespace qor::gfxt
