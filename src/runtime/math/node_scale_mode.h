#pragma once
// Chooses between a node's scaled and unscaled world-matrix update.
#include <cstdint>

namespace qor::math {

inline constexpr uint32_t kNodeUpdateScaled = 2;    // scaled world matrix plus an unscaled one
inline constexpr uint32_t kNodeUpdateUnscaled = 3;  // both world-matrix pointers at the unscaled one

// The update kind a node of kind `kind` with this scale should use: a scaled node whose
// three scale components all lie within [0.9999999, 1.0000001] becomes unscaled, an
// unscaled node with any other scale becomes scaled again; other kinds stay.
uint32_t SelectNodeScaleMode(const float scale[3], uint32_t kind);

}  // namespace qor::math
