#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/assets/data_path.h"
#include "formats/qmsg_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/message/message_manager.h"

namespace {

TEST(DataPathTest, BuildsFolderNameAndExtension) {
  struct Case {
    uint32_t folder;
    const char* name;
    const char* extension;
    const char* path;
    size_t name_at;
  };
  const Case cases[] = {
      {8, "keyboard_information_param.qarc", nullptr, "param/keyboard_information_param.qarc", 6},
      {9, "c59b3fd3", "qmsg", "message/c59b3fd3.qmsg", 8},
      {44, "a", nullptr, "cutscene/a", 9},
      {47, "a", nullptr, "cutscene/a", 9},
      {55, "loose.bin", nullptr, "loose.bin", 0},
      {1000, "x", "y", "x.y", 0},
  };
  for (const Case& c : cases) {
    char out[256];
    char* name_start = nullptr;
    ASSERT_TRUE(zk::BuildDataPath(out, sizeof(out), c.folder, c.name, c.extension, &name_start)) << c.path;
    EXPECT_STREQ(out, c.path);
    EXPECT_EQ(name_start, out + c.name_at) << c.path;
  }
}

TEST(DataPathTest, PathThatDoesNotFitFailsEmpty) {
  char out[16];
  // "param/" + 9 characters + NUL is exactly 16 bytes.
  ASSERT_TRUE(zk::BuildDataPath(out, sizeof(out), 8, "123456789"));
  EXPECT_STREQ(out, "param/123456789");
  for (const char* extension : {static_cast<const char*>(nullptr), "x"}) {
    std::memset(out, 'z', sizeof(out));
    EXPECT_FALSE(zk::BuildDataPath(out, sizeof(out), 8, "1234567890", extension));
    EXPECT_STREQ(out, "");
  }
  EXPECT_FALSE(zk::BuildDataPath(out, 4, 24, "a"));  // the folder alone overflows
  EXPECT_STREQ(out, "");
}

TEST(DataPathTest, ResolveWithoutArchivesGivesThePlainPath) {
  qor::memory::LinearAllocator allocator;
  char* path = zk::ResolveDataPath(10, "c94d118b.qmsg", &allocator);
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "message/en_us/c94d118b.qmsg");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(path) % 8, 0u);
  EXPECT_EQ(zk::ResolveDataPath(10, std::string(300, 'a').c_str(), &allocator), nullptr);
}

std::vector<uint8_t> Table(std::initializer_list<std::pair<uint32_t, const char16_t*>> texts) {
  formats::QmsgWriter writer(1u << 1);
  for (const auto& [id, text] : texts) writer.Set(id, 1, {text});
  return writer.Build();
}

TEST(DataPathTest, MessageTextsAreSearchedSystemFirstSetShared) {
  const auto system_bytes = Table({{1, u"system one"}, {2, u"system two"}});
  const auto first_bytes = Table({{2, u"first two"}, {3, u"first three"}});
  const auto shared_bytes = Table({{3, u"shared three"}, {4, u"shared four"}});
  qor::util::MessageManager system(1, nullptr), first(1, nullptr), shared(1, nullptr);
  ASSERT_TRUE(system.AddTable(system_bytes.data(), system_bytes.size()));
  ASSERT_TRUE(first.AddTable(first_bytes.data(), first_bytes.size()));
  ASSERT_TRUE(shared.AddTable(shared_bytes.data(), shared_bytes.size()));

  const zk::MessageTables all{&system, &first, &shared};
  EXPECT_EQ(std::u16string(zk::FindMessageText(all, 1)), u"system one");
  EXPECT_EQ(std::u16string(zk::FindMessageText(all, 2)), u"system two");
  EXPECT_EQ(std::u16string(zk::FindMessageText(all, 3)), u"first three");
  EXPECT_EQ(std::u16string(zk::FindMessageText(all, 4)), u"shared four");
  EXPECT_EQ(std::u16string(zk::FindMessageText(all, 5)), u"Not Found");

  // Before the second start-up set only the first-set table exists.
  const zk::MessageTables early{nullptr, &first, nullptr};
  EXPECT_EQ(std::u16string(zk::FindMessageText(early, 2)), u"first two");
  EXPECT_EQ(std::u16string(zk::FindMessageText(early, 1)), u"Not Found");
  EXPECT_EQ(std::u16string(zk::FindMessageText(zk::MessageTables{}, 1)), u"Not Found");
}

}  // namespace
