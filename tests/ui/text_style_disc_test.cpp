// The sample disc's text styles on its default font.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

std::vector<uint8_t> DiscFile(const std::string& path) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  const std::string manifest = (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string();
  EXPECT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == path) return f.bytes;
  }
  return {};
}

class TextStyleDiscTest : public ui_test::FontTest {};

TEST_F(TextStyleDiscTest, StylesOfTheSampleDiscLayOutOnItsDefaultFont) {
  std::vector<uint8_t> styles = DiscFile("ui/text_style.qarc");
  const std::vector<uint8_t> font_image = DiscFile("ui/font/default.bin");
  ASSERT_FALSE(styles.empty());
  ASSERT_FALSE(font_image.empty());
  qor::util::ArchiveReader archive;
  ASSERT_TRUE(archive.Attach(styles.data(), styles.size()));
  uint32_t size = 0;
  void* table = archive.FindById(qor::util::NameHash("default"), &size);
  ASSERT_NE(table, nullptr);

  qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Create(nullptr);
  ASSERT_NE(fonts->Acquire(0x4106D938u, font_image.data(), font_image.size()), nullptr);
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  r->styles().Init(uint32_t(qor::gfxt::TextStyleTableCount(table, size)));
  ASSERT_TRUE(r->styles().Register(table, size, 0));
  EXPECT_EQ(r->styles().registered(), 5u);
  {
    TextObject t;
    t.InitWithCapacity(nullptr, 64, nullptr);
    ASSERT_TRUE(t.ApplyTextStyleById(qor::util::NameHash("body")));
    ASSERT_EQ(t.font(), fonts->Find(0x4106D938u));
    t.AppendText(u"Veldrake");
    EXPECT_EQ(t.quad_count(), 8u);
    EXPECT_EQ(t.font()->pixel_size(), 32);
    EXPECT_NEAR(t.bounds().h, 32.0f, 0.5f);
    // The heading's gradient: left corners yellow, right corners orange.
    t.Clear();
    ASSERT_TRUE(t.ApplyTextStyleById(qor::util::NameHash("heading")));
    t.AppendText(u"V");
    DynamicGeometryBuffer& g = *t.private_geometry();
    const uint8_t* top = g.Element(2, g.write_half(), 0);
    const uint8_t* left = g.Element(2, g.write_half(), 1);
    const uint8_t* right = g.Element(2, g.write_half(), 2);
    EXPECT_EQ(top[2], 0x40);
    EXPECT_EQ(left[2], 0x40);
    EXPECT_EQ(right[1], 0x80);
    // A ruby style from the table.
    t.Clear();
    TextObject* ruby = t.CreateRubyObject();
    ASSERT_TRUE(t.ApplyTextStyleById(qor::util::NameHash("body_ruby")));
    EXPECT_EQ(ruby->style().pixel_size, 16);
  }
  r->styles().Unregister(0);
  EXPECT_EQ(r->styles().registered(), 0u);
  TextRenderer::Destroy();
  qor::gfxt::FontManager::Destroy();
}

}  // namespace
