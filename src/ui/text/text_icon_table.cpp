#include "ui/text/text_icon_table.h"

namespace qor::gfxt {

void TextIconTable::Set(uint32_t icon_id, gfx::PixelBuffer* texture, float scale) {
  if (texture == nullptr) {
    icons_.erase(icon_id);
    return;
  }
  icons_[icon_id] = Icon{texture, scale};
}

const TextIconTable::Icon* TextIconTable::Find(uint32_t icon_id) const {
  auto it = icons_.find(icon_id);
  return it == icons_.end() ? nullptr : &it->second;
}

}  // namespace qor::gfxt
