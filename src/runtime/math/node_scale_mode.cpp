#include "runtime/math/node_scale_mode.h"

namespace qor::math {

uint32_t SelectNodeScaleMode(const float scale[3], uint32_t kind) {
  bool unit = true;
  for (int i = 0; i < 3; ++i) unit = unit && scale[i] >= 0.9999999f && scale[i] <= 1.0000001f;
  if (unit && kind == kNodeUpdateScaled) return kNodeUpdateUnscaled;
  if (!unit && kind == kNodeUpdateUnscaled) return kNodeUpdateScaled;
  return kind;
}

}  // namespace qor::math
