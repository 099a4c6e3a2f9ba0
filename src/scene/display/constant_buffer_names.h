#pragma once
// Names of the constant buffers the scene uploads; shader reflection reports binding
// slots under the same ids.
#include <cstdint>

#include "runtime/name_hash.h"

namespace qor::gfxt {

inline constexpr uint32_t kMaterialParametersId = util::NameHashConst("MaterialParameters");
inline constexpr uint32_t kLodParametersId = util::NameHashConst("LODParameters");
inline constexpr uint32_t kPrimitiveParametersId = util::NameHashConst("PrimitiveParameters");
inline constexpr uint32_t kViewParametersId = util::NameHashConst("ViewParameters");

}  // namespace qor::gfxt
