#include "renderer/environment/post_process_texture_cache.h"

#include "graphics_device/texture_image.h"
#include "runtime/name_hash.h"

namespace mirra {

uint32_t PostProcessTextureCache::Key(uint32_t id) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 24)};
  return qor::util::NameHashBytes(bytes, 4);
}

PostProcessTexture* PostProcessTextureCache::Find(uint32_t id) {
  PostProcessTexture** found = table_.Find(Key(id));
  return found != nullptr ? *found : nullptr;
}

PostProcessTexture* PostProcessTextureCache::FindOrCreate(uint32_t id, const void* image, uint64_t size) {
  if (PostProcessTexture* cached = Find(id)) return cached;
  auto* made = new PostProcessTexture;
  made->texture_id = id;
  try {
    qor::gfx::CreateTextureFromImage(made->texture, image, size, 0);
  } catch (int32_t) {
    delete made;
    return nullptr;
  }
  if (table_.Insert(Key(id), made) == nullptr) {
    made->texture.Release();
    delete made;
    return nullptr;
  }
  return made;
}

uint32_t PostProcessTextureCache::count() {
  qor::async::ScopedCriticalSection hold(lock_);
  return table_.count();
}

void PostProcessTextureCache::Free() {
  qor::async::ScopedCriticalSection hold(lock_);
  table_.ForEach([](uint32_t, PostProcessTexture*& t) {
    t->texture.Release();
    delete t;
  });
  table_.Release();
}

PostProcessTextureCache& TextureCache() {
  static PostProcessTextureCache cache;
  return cache;
}

namespace {
// Constructed during static initialisation, so the lock exists before any stage thread
// parses a file.
[[maybe_unused]] PostProcessTextureCache& g_cache_at_start = TextureCache();
}  // namespace

void AddRefPostProcessTexture(PostProcessTexture* texture) {
  if (texture != nullptr) texture->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleasePostProcessTexture(PostProcessTexture* texture) {
  if (texture == nullptr) return;
  PostProcessTextureCache& cache = TextureCache();
  // The count is dropped under the lock: a parser that finds the texture meanwhile takes
  // its reference before we look, or finds the entry already gone.
  qor::async::ScopedCriticalSection hold(cache.lock_);
  if (texture->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  cache.table_.Remove(PostProcessTextureCache::Key(texture->texture_id));
  texture->texture.Release();
  delete texture;
}

}  // namespace mirra
