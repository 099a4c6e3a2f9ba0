#pragma once
// The icon set's fixed tables: the 173 texture ids in registration order, the 157 text
// icons bound to them once, the three button groups that follow the key configuration
// and the four composite icons of the text markup. The values are generated from the
// sample data's "ui/icon_set.txt" when the project is configured.
#include <cstdint>

#include "world/action/preload_set.h"

namespace app::system {

inline constexpr uint32_t kIconTextureCount = 173;
inline constexpr uint32_t kTextIconCount = 157;
inline constexpr uint32_t kButtonGroupCount = 3;
inline constexpr uint32_t kCompositeIconCount = 4;

struct ButtonGroup {
  const ButtonIconRow* rows;
  uint32_t count;
  uint32_t texture_base;  // key-configuration word of slot 0's texture
  uint32_t label_base;    // key-configuration word of slot 0's label
};

const uint32_t* IconTextureIds();
const TextIconRow* TextIcons();
// Groups 0-2 (14, 24 and 20 icons), in binding order.
const ButtonGroup& ButtonGroupAt(uint32_t group);
const CompositeIconRow* CompositeIcons();

}  // namespace app::system
