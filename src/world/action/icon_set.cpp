#include "world/action/icon_set.h"

#include <iterator>

namespace app::system {
namespace {

#include "world/action/icon_set_tables.inc"

static_assert(std::size(kGeneratedTextureIds) == kIconTextureCount, "icon_set.txt: 173 textures");
static_assert(std::size(kGeneratedTextIcons) == kTextIconCount, "icon_set.txt: 157 text icons");
static_assert(std::size(kGeneratedButtonGroup1) == 14, "icon_set.txt: 14 icons in button group 1");
static_assert(std::size(kGeneratedButtonGroup2) == 24, "icon_set.txt: 24 icons in button group 2");
static_assert(std::size(kGeneratedButtonGroup3) == 20, "icon_set.txt: 20 icons in button group 3");
static_assert(std::size(kGeneratedComposites) == kCompositeIconCount, "icon_set.txt: 4 composite icons");
static_assert(14 + 24 + 20 == PreloadSet::kBindingCapacity);

// The text icons name their textures in the texture table's order.
constexpr bool TextIconsFollowTheTextureOrder() {
  for (uint32_t i = 0; i < kTextIconCount; ++i) {
    if (kGeneratedTextIcons[i].texture_id != kGeneratedTextureIds[i]) return false;
  }
  return true;
}
static_assert(TextIconsFollowTheTextureOrder(), "icon_set.txt: text icons out of the texture order");

const ButtonGroup kGroups[kButtonGroupCount] = {
    {kGeneratedButtonGroup1, 14, 104, 136},
    {kGeneratedButtonGroup2, 24, 32, 80},
    {kGeneratedButtonGroup3, 20, 152, 192},
};

}  // namespace

const uint32_t* IconTextureIds() { return kGeneratedTextureIds; }
const TextIconRow* TextIcons() { return kGeneratedTextIcons; }
const ButtonGroup& ButtonGroupAt(uint32_t group) { return kGroups[group < kButtonGroupCount ? group : 0]; }
const CompositeIconRow* CompositeIcons() { return kGeneratedComposites; }

}  // namespace app::system
