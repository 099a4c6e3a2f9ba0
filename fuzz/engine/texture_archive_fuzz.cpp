// Texture archives ("TextureArchive" assets: a qARC of "qtex" images) loaded through the
// asset manager onto the reference device: every entry becomes a texture or a failed
// asset, textures agree with their resources, and releasing the archive leaves no
// device object behind.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/assets/asset_texture_kind.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/release_ring.h"
#include "host/gpu/resource.h"
#include "runtime/archive/archive_reader.h"
#include "support/asset_disc.h"
#include "support/reference_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t skip = c.Byte() % 4;
  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  fuzz::AssetDisc& disc = fuzz::AssetDisc::Get();
  fuzz::Write(disc.root / "textures/set.qarc", c.rest(), c.rest_size());
  zk::AssetOfTexture::SetDefaultMipSkip(skip);

  zk::NewAssetManager& manager = disc.manager();
  const zk::TypeTag* kind = &zk::AssetOfTextureArchive::kTypeTag;
  const zk::AssetHandle set = manager.Request(kind, "textures/set.qarc", 2);
  FUZZ_CHECK(disc.Pump([&] { return !manager.IsLoading(kind, set); }));

  // The keys the archive holds, read from a copy of the same bytes.
  std::vector<uint8_t> copy(c.rest(), c.rest() + c.rest_size());
  qor::util::ArchiveReader reader;
  if (!copy.empty() && reader.Open(copy.data(), copy.size())) {
    for (uint32_t i = 0; i < reader.GetEntryCount() && i < 64; ++i) {
      const qor::gfx::Texture* texture = zk::FindTexture(reader.GetEntryKey(i));
      if (texture == nullptr) continue;
      FUZZ_CHECK(texture->resource != nullptr && texture->shader_view != nullptr);
      const auto* resource = static_cast<const host::gpu::Texture*>(texture->resource);
      FUZZ_CHECK(texture->mip_count == resource->desc().mip_levels);
    }
  }
  manager.Release(kind, set);
  manager.Update();
  manager.Update();
  // Released textures wait in the release ring while the device is bound.
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.Unbind();
  device.EndInput();
  return 0;
}
