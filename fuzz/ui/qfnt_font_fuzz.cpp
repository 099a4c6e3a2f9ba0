// "qFNT" font images (texture-page and bitmap fonts): Load either fails with the font
// unloaded, or gives a font whose glyph caching, metrics and look-ups read only bytes
// inside the image; unloading leaves no device object behind.
#include <cstring>
#include <vector>

#include "graphics_device/release_ring.h"
#include "support/fuzz_check.h"
#include "support/reference_device.h"
#include "ui/text/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint8_t page_choice = c.Byte();
  uint16_t codes[6];
  for (uint16_t& code : codes) code = uint16_t(c.Byte() | c.Byte() << 8);
  const size_t n = c.rest_size();
  // Every input is a "qFNT" image: other bytes would go to FreeType as a face.
  std::vector<uint8_t> bytes(c.rest(), c.rest() + n);
  if (bytes.size() < 4) bytes.resize(4);
  std::memcpy(bytes.data(), "qFNT", 4);
  fuzz::ExactCopy image(bytes.data(), bytes.size());
  const uint32_t page = 16u << (page_choice % 4);

  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  {
    qor::gfxt::Font font;
    if (font.Load(image.get(), bytes.size(), page, page, nullptr) == nullptr) {
      FUZZ_CHECK(!font.loaded() && font.page_count() == 0 && font.slot_table() == nullptr);
    } else {
      FUZZ_CHECK(font.loaded() && font.page(0) != nullptr);
      char16_t text[7] = {};
      for (int i = 0; i < 6; ++i) text[i] = codes[i] != 0 ? char16_t(codes[i]) : u'A';
      font.CacheGlyphs(text);
      for (char16_t code : text) {
        if (code == 0) break;
        float left = 0, width = 0, right = 0;
        font.GetGlyphMetrics(code, &left, &width, &right, true);
        const qor::gfxt::Font::GlyphRect r = font.GetGlyphRect(code, (page_choice & 0x10) != 0);
        FUZZ_CHECK(r.du >= 0.0f && r.dv >= 0.0f);
        font.IsSubstituted(code);
        font.FindGlyphIndex(code);
      }
      font.ReleaseGlyphs(text);
      font.CacheGlyphs(text);
    }
    device.Unbind();  // unbound, the pages release their interfaces at once
    font.Unload();
  }
  // A failed Load released what it made while the device was bound: through the ring.
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.EndInput();
  return 0;
}
