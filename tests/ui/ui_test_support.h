#pragma once
// Font tests: the reference device bound as the engine's device, the DejaVu Sans face,
// and bitmap and texture-page "qFNT" images built with the formats writer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "formats/dds_writer.h"
#include "formats/qfnt_writer.h"
#include "formats/qtex_writer.h"
#include "graphics_device/gfx_fixture.h"
#include "host/gpu/testing.h"
#include "ui/text/font.h"

namespace ui_test {

inline constexpr const char* kFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A face whose accented capitals reach above its ascender.
inline constexpr const char* kMathFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";

inline std::vector<uint8_t> ReadFace(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const std::vector<uint8_t>& DejaVu() {
  static const std::vector<uint8_t> bytes = ReadFace(kFacePath);
  return bytes;
}

// A bitmap font of `glyphs` glyphs for codes 'A'.., glyph g filled with level (g + 1)
// (masked to the format) and border level g.
inline formats::QfntDesc BitmapDesc(uint8_t bits, bool two_channels, bool compressed, uint32_t glyphs = 3) {
  formats::QfntDesc d;
  d.bitmap = true;
  d.bits_per_pixel = bits;
  d.two_channels = two_channels;
  d.compressed = compressed;
  d.cell_width = 10;
  d.cell_height = 6;
  d.ranges = {{'A', uint16_t('A' + glyphs - 1), 0}};
  const uint8_t mask = uint8_t((1u << bits) - 1);
  for (uint32_t g = 0; g < glyphs; ++g) {
    formats::QfntGlyph glyph;
    glyph.fill.assign(60, uint8_t((g + 1) & mask));
    glyph.border.assign(60, uint8_t(g & mask));
    d.glyphs.push_back(glyph);
  }
  return d;
}

inline std::vector<uint8_t> QtexPage(uint16_t side) {
  formats::QtexImageDesc q;
  q.width = q.height = side;
  formats::DdsImageDesc dds;
  dds.width = dds.height = side;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(dds, formats::DdsChainBytes(side, side, 1, 1, 1, 32)));
}

class FontTest : public qor::gfx::GfxTest {
 protected:
  void TearDown() override {
    fonts_.clear();
    GfxTest::TearDown();
  }
  qor::gfxt::Font* NewFont() {
    fonts_.push_back(std::make_unique<qor::gfxt::Font>());
    return fonts_.back().get();
  }
  // Loads the image into a new font (page side `page`); null when Load refuses it.
  qor::gfxt::Font* LoadFont(const std::vector<uint8_t>& image, uint32_t page = 256) {
    images_.push_back(std::make_unique<std::vector<uint8_t>>(image));
    qor::gfxt::Font* f = NewFont();
    return f->Load(images_.back()->data(), images_.back()->size(), page, page, nullptr) != nullptr ? f : nullptr;
  }
  qor::gfxt::Font* LoadOutline(uint32_t page = qor::gfxt::Font::kPageSize) {
    qor::gfxt::Font* f = NewFont();
    EXPECT_NE(f->Load(DejaVu().data(), DejaVu().size(), page, page, nullptr), nullptr);
    return f;
  }
  static size_t LiveObjects() { return host::gpu::testing::LiveDeviceObjects().size(); }

  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<qor::gfxt::Font>> fonts_;
};

}  // namespace ui_test
