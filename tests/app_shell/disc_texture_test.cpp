#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_device/texture_image.h"
#include "mkdisc/tex_source.h"

namespace {

TEST(SolidTextureSource, MakesAQtexOfTheSizeFilledWithTheColour) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(mkdisc::CompileSolidTexture("# spinner\nsize 64 32\ncolour 10 20 30 40\n", &image, &error)) << error;
  qor::gfx::QtexHeader header{};
  ASSERT_EQ(qor::gfx::ReadQtexHeader(image.data(), image.size(), &header), 0);
  EXPECT_EQ(header.width, 64);
  EXPECT_EQ(header.height, 32);
  EXPECT_EQ(header.mip_count, 1);
  EXPECT_EQ(header.total_size, image.size());
  const uint64_t texels = 64u * 32u * 4u;
  ASSERT_GE(image.size(), texels);
  for (uint64_t i = image.size() - texels; i < image.size(); i += 4) {
    ASSERT_EQ(image[i], 10);
    ASSERT_EQ(image[i + 1], 20);
    ASSERT_EQ(image[i + 2], 30);
    ASSERT_EQ(image[i + 3], 40);
  }
  const char* bad[] = {"size 0 4", "size 4", "colour 1 2 3 256", "colour 1 2 3", "size 5000 4", "mips 2"};
  for (const char* text : bad) EXPECT_FALSE(mkdisc::CompileSolidTexture(text, &image, &error)) << text;
}

}  // namespace
