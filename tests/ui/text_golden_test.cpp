// Golden layouts: ten texts mixing markup, alignments, pivots, tabs, ruby and icons, set in
// the sample disc's text styles on its default and bitmap fonts. Every quad (corner
// positions, texture rectangle, corner colours), icon rectangle, bound and count is compared
// with tests/ui/data/text_layout_golden.txt. VELDRAKE_WRITE_GOLDEN=1 rewrites the file
// after a deliberate layout change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_device/pixel_buffer.h"
#include "mkdisc/disc_builder.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"
#include "ui/text/font_manager.h"
#include "ui/text/text_object.h"
#include "ui/text/text_renderer.h"
#include "ui_test_support.h"

namespace {

using qor::gfxt::TextObject;
using qor::gfxt::TextRenderer;

constexpr uint32_t kDefaultFont = 0x4106D938u;
constexpr uint32_t kBitmapFont = 0x757A6960u;

std::string GoldenPath() {
  return (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "tests/ui/data/text_layout_golden.txt").string();
}

std::map<std::string, std::vector<uint8_t>> DiscFiles() {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  const std::string manifest = (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string();
  EXPECT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
  std::map<std::string, std::vector<uint8_t>> out;
  for (mkdisc::DiscFile& f : files) out[f.path] = std::move(f.bytes);
  return out;
}

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", double(v));
  return b;
}

// One line per quad: x y w h of the corners, u v du dv, the four corner colours.
void DumpQuads(const TextObject& t, std::ostringstream& out, const char* who) {
  DynamicGeometryBuffer* g = t.geometry();
  if (g == nullptr) return;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  if (t.private_geometry() != nullptr) {
    ranges.emplace_back(0, t.quad_count() * 4);
  } else {
    for (const qor::gfxt::TextSpan* s : t.spans()) ranges.emplace_back(s->first, s->count);
  }
  const uint32_t h = g->write_half();
  for (const auto& [first, count] : ranges) {
    for (uint32_t v = first; v + 4 <= first + count; v += 4) {
      const float* tl = reinterpret_cast<const float*>(g->Element(0, h, v));
      const float* br = reinterpret_cast<const float*>(g->Element(0, h, v + 3));
      const float* uv0 = reinterpret_cast<const float*>(g->Element(3, h, v));
      const float* uv3 = reinterpret_cast<const float*>(g->Element(3, h, v + 3));
      out << who << " q " << Num(tl[0]) << ' ' << Num(tl[1]) << ' ' << Num(br[0] - tl[0]) << ' ' << Num(br[1] - tl[1])
          << ' ' << Num(uv0[0]) << ' ' << Num(uv0[1]) << ' ' << Num(uv3[0] - uv0[0]) << ' ' << Num(uv3[1] - uv0[1]);
      for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* c = g->Element(2, h, v + i);
        char b[12];
        std::snprintf(b, sizeof b, " %02X%02X%02X%02X", c[0], c[1], c[2], c[3]);
        out << b;
      }
      out << '\n';
    }
  }
}

void DumpObject(TextObject& t, std::ostringstream& out, const char* who) {
  out << who << " glyphs " << t.glyph_count() << " ruby " << t.ruby_glyph_count() << " quads " << t.quad_count()
      << " pen " << Num(t.pen_x) << ' ' << Num(t.pen_y) << " bounds " << Num(t.bounds().x) << ' ' << Num(t.bounds().y)
      << ' ' << Num(t.bounds().w) << ' ' << Num(t.bounds().h) << '\n';
  DumpQuads(t, out, who);
  for (const TextObject::IconRecord& i : t.icons()) {
    out << who << " icon " << i.glyph_index << ' ' << Num(i.rect.x) << ' ' << Num(i.rect.y) << ' ' << Num(i.rect.w)
        << ' ' << Num(i.rect.h) << '\n';
  }
}

struct Case {
  const char* name;
  const char* style;
  const char16_t* text;
  uint32_t alignment;
  uint32_t flags;
  bool shared;  // in batch A rather than a private buffer
};

const Case kCases[] = {
    {"colour", "body", u"Veldrake <color=0x008000FF>go</color>on <color=0xFF0000FF,0x0000FFFF>two</color>", 0, 0, false},
    {"centre", "body", u"Centre\nof <scale=1.5>the</scale> box", 0x101, 0, false},
    {"right_pivot", "body", u"right\naligned <<x>>", 0x222, 0, true},
    {"vertical_pivot", "body", u"pivot\nup <size=20>small</size> <scale=2,1>w</scale>", 0x3011, 0, false},
    {"tabs", "body", u"a\tb\t\tc d\x3000" u"e\r\n<space=6>wide</space>", 0, 0, false},
    {"heading", "heading", u"Heading <strong>bold</strong>\nline <height=10>two\nthree", 0, 0, true},
    {"ruby_style", "body_ruby", u"<ruby=ab,xyz>c <ruby=d,efgh>f", 0x1, 0, false},
    {"ruby_plain", "body", u"<ruby=kan,reading>ji and<ruby=i,wide reading> more", 0x2, TextObject::kRubyNoOverlap, false},
    {"icons", "body", u"press <icon=5> now<7=6>\nnext <icon=99>line", 0x1, TextObject::kIconsEnlargeLines, false},
    {"figures", "figures", u"12:30 <colidx=1>45</colidx> <colidx=7>9", 0x2, 0, false},
};

class TextGoldenTest : public ui_test::FontTest {};

TEST_F(TextGoldenTest, LayoutsMatchTheGoldenQuadLists) {
  std::map<std::string, std::vector<uint8_t>> disc = DiscFiles();
  std::vector<uint8_t>& styles = disc["ui/text_style.qarc"];
  const std::vector<uint8_t>& font_image = disc["ui/font/default.bin"];
  const std::vector<uint8_t>& bitmap_image = disc["ui/font/default_bitmap.bin"];
  ASSERT_FALSE(styles.empty());
  ASSERT_FALSE(font_image.empty());
  ASSERT_FALSE(bitmap_image.empty());
  qor::util::ArchiveReader archive;
  ASSERT_TRUE(archive.Attach(styles.data(), styles.size()));
  uint32_t size = 0;
  void* table = archive.FindById(qor::util::NameHash("default"), &size);
  ASSERT_NE(table, nullptr);

  qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Create(nullptr);
  ASSERT_NE(fonts->Acquire(kDefaultFont, font_image.data(), font_image.size()), nullptr);
  ASSERT_NE(fonts->Acquire(kBitmapFont, bitmap_image.data(), bitmap_image.size()), nullptr);
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  r->InitIcons(64);
  ASSERT_TRUE(r->InitBatches(512, 6144, 256, 1024));
  r->styles().Init(uint32_t(qor::gfxt::TextStyleTableCount(table, size)));
  ASSERT_TRUE(r->styles().Register(table, size, 0));
  // Icon 5 twice as wide as high, icon 6 square at 1.5 times the line; palette of two.
  qor::gfx::PixelBuffer wide, square;
  wide.width = 64;
  wide.height = 32;
  square.width = square.height = 16;
  r->icons().Set(5, &wide, 1.0f);
  r->icons().Set(6, &square, 1.5f);
  r->palette() = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.25f, 0.0f, 1.0f};

  std::ostringstream out;
  for (const Case& c : kCases) {
    TextObject t;
    if (c.shared) {
      t.Init(nullptr, nullptr);
    } else {
      t.InitWithCapacity(nullptr, 256, nullptr);
    }
    if (std::string(c.style) == "body_ruby") t.CreateRubyObject();
    ASSERT_TRUE(t.ApplyTextStyleById(qor::util::NameHash(c.style))) << c.name;
    t.alignment = c.alignment;
    t.flags |= c.flags;
    t.box_width = 400;
    t.box_height = 200;
    t.pen_x = 10;
    t.pen_y = 20;
    t.icon_margin = 2;
    out << "case " << c.name << " advance " << Num(t.AppendText(c.text)) << '\n';
    DumpObject(t, out, "text");
    if (TextObject* ruby = t.ruby_object()) DumpObject(*ruby, out, "ruby");
  }
  const std::string got = out.str();

  if (const char* w = std::getenv("VELDRAKE_WRITE_GOLDEN"); w != nullptr && std::string(w) == "1") {
    std::ofstream(GoldenPath(), std::ios::binary) << got;
  }
  std::ifstream in(GoldenPath(), std::ios::binary);
  ASSERT_TRUE(in.good()) << GoldenPath();
  std::stringstream want;
  want << in.rdbuf();
  // Line by line, so a difference names its case.
  std::istringstream a(got), b(want.str());
  std::string la, lb, current;
  int line = 0;
  while (true) {
    const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
    ++line;
    if (!ga && !gb) break;
    if (ga && la.rfind("case ", 0) == 0) current = la;
    ASSERT_EQ(ga ? la : "<end>", gb ? lb : "<end>") << "line " << line << " in " << current;
  }

  r->styles().Unregister(0);
  TextRenderer::Destroy();
  qor::gfxt::FontManager::Destroy();
}

}  // namespace
