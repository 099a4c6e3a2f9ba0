#include "renderer/resources/frame_utilities.h"

#include <cstring>

namespace qor::gfxt {

void* AllocateFromLinear(uint64_t size, memory::LinearAllocator& allocator) { return allocator.Allocate(size, 8); }

void RestoreFlagByte(const SavedFlagByte& pair) { *pair.address = pair.saved; }

void InitCascadeCameraView(CameraView& view) {
  view.projection_kind = CameraView::kOwnerProjection;
  view.view_kind = CameraView::kExternalView;
  view.reversed_depth = 0;
  view.projection_dirty = 0;
  view.view_dirty = 0;
  std::memset(view.projection_params, 0, sizeof view.projection_params);
  view.external_view = nullptr;
}

}  // namespace qor::gfxt
