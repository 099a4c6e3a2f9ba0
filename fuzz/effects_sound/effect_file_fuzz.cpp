// Effect images (bare "qEFC" or wrapped in "qARC") through the effect file loader and
// the effect manager on the reference device: a refused image registers nothing; an
// accepted one keeps every record index inside its tables, creates an instance of each
// of its first records with its body, and gives every device object back at shut-down.
#include <cstdint>
#include <vector>

#include "effects_sound/effects/effect_manager.h"
#include "engine/commands/render_command_queue.h"
#include "graphics_device/release_ring.h"
#include "graphics_device/render_state.h"
#include "support/reference_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  {
    const std::vector<uint8_t> image(data, data + size);
    app::system::EffectManager manager(nullptr);
    // 32 instance slots: room for a chain of children down to the depth limit, while an
    // input whose records each fill a full particle ring stays a few milliseconds long.
    FUZZ_CHECK(manager.Init(2, 32, nullptr));
    if (manager.RegisterEffectFile(image.data(), image.size(), 0, nullptr)) {
      const app::system::EffectFile& file = manager.file_slot(0)->file;
      for (uint32_t i = 0; i < file.record_count(); ++i) {
        const app::system::EffectRecord& r = file.records()[i];
        FUZZ_CHECK(r.texture_index >= -1 && r.texture_index < static_cast<int32_t>(file.texture_count()));
        FUZZ_CHECK(r.grid_columns >= 1 && r.grid_rows >= 1);
      }
      std::vector<app::system::EffectInstanceHandle> handles;
      for (uint32_t i = 0; i < file.record_count() && i < 4; ++i) {
        handles.push_back(
            manager.CreateInstance(nullptr, nullptr, file.records()[i].id, 1, 0, 1, nullptr, 255, false));
      }
      manager.update_mask = 1;
      manager.Update();
      for (app::system::EffectInstanceHandle h : handles) manager.DestroyInstance(h);
    } else {
      FUZZ_CHECK(manager.file_slot(0)->used == 0);
    }
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    manager.Shutdown();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  qor::gfx::ReleaseRenderStates();
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.Unbind();
  device.EndInput();
  return 0;
}
