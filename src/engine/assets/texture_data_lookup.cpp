#include "engine/assets/texture_data_lookup.h"

#include <atomic>

namespace zk {
namespace {
std::atomic<TextureDataLookup> g_lookup{nullptr};
}  // namespace

void InstallTextureDataLookup(TextureDataLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

TextureDataLookup InstalledTextureDataLookup() { return g_lookup.load(std::memory_order_acquire); }

void* LookUpTextureData(uint32_t handle) {
  const TextureDataLookup lookup = InstalledTextureDataLookup();
  return lookup != nullptr ? lookup(handle) : nullptr;
}

}  // namespace zk
