#pragma once
// The grading look-up textures of volumes and of the light set, shared by texture id.
// A texture stays cached while any parameter block holds a reference to it; the last
// reference marks the entry deleted and releases the texture, under the cache's lock so
// that a parser looking the id up meanwhile never takes a texture that is going away.
#include <atomic>
#include <cstdint>

#include "graphics_device/pixel_buffer.h"
#include "runtime/async/critical_section.h"
#include "runtime/util/hash_table.h"

namespace mirra {

struct PostProcessTexture {
  qor::gfx::Texture texture;
  uint32_t texture_id = 0;
  std::atomic<uint32_t> references{0};
};

class PostProcessTextureCache {
 public:
  PostProcessTextureCache() = default;
  PostProcessTextureCache(const PostProcessTextureCache&) = delete;
  PostProcessTextureCache& operator=(const PostProcessTextureCache&) = delete;

  // The lock of every look-up and insertion; callers hold it across a file's textures.
  qor::async::CriticalSection& lock() { return lock_; }

  // With the lock held: the cached texture of `id`, else a new one made from the whole
  // "qtex" image (reference count 0). Null when the image cannot be made into a texture.
  PostProcessTexture* FindOrCreate(uint32_t id, const void* image, uint64_t size);
  // With the lock held: the cached texture of `id`, or null.
  PostProcessTexture* Find(uint32_t id);

  uint32_t count();
  // Releases every cached texture (renderer shut-down; no block holds a reference then).
  void Free();

 private:
  friend void ReleasePostProcessTexture(PostProcessTexture* texture);
  // The table key: CRC-32 of the id's four bytes (a bijection on 32-bit values).
  static uint32_t Key(uint32_t id);

  qor::async::CriticalSection lock_{4000};
  qor::util::HashTable<PostProcessTexture*> table_;
};

// The process's cache; its lock exists from process start.
PostProcessTextureCache& TextureCache();

// Counted references; null is ignored.
void AddRefPostProcessTexture(PostProcessTexture* texture);
void ReleasePostProcessTexture(PostProcessTexture* texture);

}  // namespace mirra
