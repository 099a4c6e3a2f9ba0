#pragma once
// Images the icon tag places in text, by 32-bit icon id.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace qor::gfx {
class PixelBuffer;
}

namespace qor::gfxt {

class TextIconTable {
 public:
  struct Icon {
    gfx::PixelBuffer* texture = nullptr;
    float scale = 1.0f;
  };
  // Adds or replaces the icon; a null texture removes it.
  void Set(uint32_t icon_id, gfx::PixelBuffer* texture, float scale = 1.0f);
  const Icon* Find(uint32_t icon_id) const;
  size_t size() const { return icons_.size(); }

 private:
  std::unordered_map<uint32_t, Icon> icons_;
};

}  // namespace qor::gfxt
