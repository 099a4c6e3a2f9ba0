#include "formats/param_table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace {

TEST(ParamTableText, RecordsAreKeySortedWithPaddingAndNestedArchives) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(formats::CompileParamTable(
      "# a comment\n"
      "record 9\n"
      "u8 1\nat 4\ni16 -2\nf32 1.5\n"
      "archive hash:battle\n"
      "record 3\nu32 0xdeadbeef\n"
      "end\n"
      "record 0x2\nu32 hash:name 7\n",
      &image, &error))
      << error;
  qor::util::ArchiveReader reader;
  ASSERT_TRUE(reader.Attach(image.data(), image.size()));
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  EXPECT_EQ(reader.GetEntryKey(0), 2u);  // sorted by key
  EXPECT_EQ(reader.GetEntryKey(1), 9u);

  uint32_t size = 0;
  const auto* nine = static_cast<const uint8_t*>(reader.FindByKey(9, &size));
  ASSERT_NE(nine, nullptr);
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 0xfe, 0xff, 0x00, 0x00, 0xc0, 0x3f};
  EXPECT_EQ(std::vector<uint8_t>(nine, nine + size), expected);

  const auto* two = static_cast<const uint32_t*>(reader.FindByKey(2, &size));
  ASSERT_EQ(size, 8u);
  EXPECT_EQ(two[0], qor::util::NameHash("name"));

  void* nested = reader.FindByKey(qor::util::NameHash("battle"), &size);
  qor::util::ArchiveReader sub;
  ASSERT_TRUE(sub.Attach(nested, size));
  ASSERT_NE(sub.FindByKey(3, &size), nullptr);
  EXPECT_EQ(size, 4u);
}

TEST(ParamTableText, BadLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"u8 1\n", "line 1: a value outside a record"},
      {"record 1\nu8 256\n", "line 2: bad value \"256\""},
      {"record 1\nu16 1\nat 1\n", "line 3: bad offset"},
      {"record x\n", "line 1: bad key"},
      {"record 1\nquad 1\n", "line 2: unknown word \"quad\""},
      {"record 1\nu32\n", "line 2: no value"},
      {"end\n", "line 1: \"end\" without \"archive\""},
      {"archive 1\nrecord 2\n", "line 2: \"archive\" without \"end\""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(formats::CompileParamTable(c.text, &image, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
