#pragma once
// Small helpers of the frame code.
#include <cstdint>

#include "runtime/memory/linear_allocator.h"
#include "scene/display/camera_view.h"

namespace qor::gfxt {

// Bump-allocates size bytes at 8-byte alignment; a chunk too small for them is left for a
// new one of at least size + 8 bytes. Size 0 answers the current aligned position.
void* AllocateFromLinear(uint64_t size, memory::LinearAllocator& allocator);

// A flag byte saved when a scope changed it, written back when the scope ends.
struct SavedFlagByte {
  uint8_t* address;
  uint8_t saved;
};
void RestoreFlagByte(const SavedFlagByte& pair);

// Puts a camera view into the shadow cascades' form: the view matrix is given by the
// cascade (view kind 3), the projection is the owner's and every other state word is 0.
void InitCascadeCameraView(CameraView& view);

}  // namespace qor::gfxt
