#include "host/gpu/view.h"

namespace host::gpu {

bool View::Overlaps(const View& other) const {
  if (resource() != other.resource()) return false;
  if (resource()->is_buffer()) return true;
  const ViewDesc& a = desc();
  const ViewDesc& b = other.desc();
  bool mips = a.first_mip < b.first_mip + b.mip_count && b.first_mip < a.first_mip + a.mip_count;
  bool slices = first_array_slice_ < other.first_array_slice_ + other.array_slice_count_ &&
                other.first_array_slice_ < first_array_slice_ + array_slice_count_;
  return mips && slices;
}

}  // namespace host::gpu
