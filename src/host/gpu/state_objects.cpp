#include "host/gpu/state_objects.h"

namespace host::gpu {

uint32_t InputLayout::slot_mask() const {
  uint32_t mask = 0;
  for (const InputElement& e : elements_) mask |= 1u << e.input_slot;
  return mask;
}

}  // namespace host::gpu
