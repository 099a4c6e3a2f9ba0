// Post-process-volume images of any bytes: the reader answers the file id when the header
// fits, links at most the header's count of volumes, all of that file, caches at most the
// header's count of textures, and removing the file's volumes leaves nothing cached and
// nothing on the device.
#include <cstring>

#include "engine/commands/render_command_queue.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "support/fuzz_check.h"
#include "environment_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReferenceDevice& device = fuzz::BindEnvironmentDevice();
  mirra::InitPostProcessVolumes();
  fuzz::ExactCopy image(data, size);
  static constexpr float kPlacement[12] = {1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, -2};
  const uint32_t id = mirra::AddPostProcessVolumesFromFile(image.get(), image.size(), kPlacement);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  uint32_t header[4] = {0, 0, 0, 0};
  if (size >= 16) std::memcpy(header, data, 16);
  FUZZ_CHECK(id == header[1]);
  uint32_t linked = 0;
  for (mirra::PostProcessVolume* v = mirra::PostProcessVolumes().head; v != nullptr; v = v->next()) {
    FUZZ_CHECK(v->group_id == id);
    FUZZ_CHECK((v->parameters.flags & ~mirra::kAllSections) == 0);
    ++linked;
  }
  FUZZ_CHECK(linked == 0 || linked == header[2]);
  FUZZ_CHECK(mirra::TextureCache().count() <= header[3]);
  // Unbound, the released textures go at once instead of through the release ring.
  device.Unbind();
  mirra::RemovePostProcessVolumesById(id);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  FUZZ_CHECK(mirra::PostProcessVolumes().head == nullptr);
  mirra::ShutdownPostProcessVolumes();
  FUZZ_CHECK(mirra::TextureCache().count() == 0);
  device.EndInput();
  return 0;
}
