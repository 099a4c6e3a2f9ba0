#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/assets/archive_table.h"
#include "mkdisc/archive_table_writer.h"
#include "runtime/archive/byte_order.h"
#include "runtime/archive_test_support.h"

namespace {

std::vector<uint8_t> SampleTable() {
  mkdisc::ArchiveTableWriter writer;
  writer.SetArchive(7, 1);
  writer.AddHash(0x30, 1, 255);
  writer.AddHash(0x10, 2, 4);
  writer.AddHash(0x20, 0, 255);
  writer.AddKey(0xA, {100});
  writer.AddKey(0xB, {200, 201, 202});
  writer.AddKey(0xC, {});
  return writer.Build();
}

TEST(ArchiveTableTest, ViewOverAWellFormedTable) {
  const auto image = SampleTable();
  zk::ArchiveTable view;
  ASSERT_TRUE(view.Set(image.data(), image.size()));
  EXPECT_EQ(view.entry_count(), 3u);
  EXPECT_EQ(view.number(), 7);
  EXPECT_EQ(view.kind(), 1);
  zk::ArchiveFileEntry entry{};
  ASSERT_TRUE(view.FindEntry(0x10, &entry));
  EXPECT_EQ(entry.flags, 2u);
  EXPECT_EQ(entry.language_offset, 4);
  ASSERT_TRUE(view.FindEntry(0x30, &entry));
  EXPECT_EQ(entry.flags, 1u);
  EXPECT_FALSE(view.FindEntry(0x25, &entry));

  EXPECT_EQ(zk::ArchiveTable::FindValue(view, 0xB), 3u);
  EXPECT_EQ(zk::ArchiveTable::FindValue(view, 0xA), 1u);
  EXPECT_EQ(zk::ArchiveTable::FindValue(view, 0xD), 0u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xB, k), 200 + k);
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xA, 0), 100u);
  // k beyond the key's count must not read the next key's sub-entries.
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xA, 1), 0u);
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xB, 3), 0u);
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xC, 0), 0u);
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(view, 0xD, 0), 0u);

  const zk::ArchiveTable empty;
  EXPECT_EQ(zk::ArchiveTable::FindValue(empty, 0xB), 0u);
  EXPECT_EQ(zk::ArchiveTable::FindSubValue(empty, 0xB, 0), 0u);
  EXPECT_FALSE(empty.FindEntry(0x10, &entry));
}

TEST(ArchiveTableTest, MalformedTablesLeaveTheViewEmpty) {
  const auto good = SampleTable();
  struct Case {
    const char* what;
    void (*corrupt)(std::vector<uint8_t>& image);
  };
  const Case cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& image) { image.resize(15); }},
      {"entries past the end", [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data(), 4); }},
      {"entry count near 2^32", [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data(), 0xFFFFFFFFu); }},
      {"keys past the end", [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data() + 4, 0x40000000u); }},
      {"sub-entries past the end",
       [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data() + 16 + 48 + 12 + 8, 4); }},
      {"sub-entry counts that only fit 32-bit wrap-around",
       [](std::vector<uint8_t>& image) {
         qor::util::StoreU32(image.data() + 16 + 48 + 12, 0xFFFFFFFFu);
         qor::util::StoreU32(image.data() + 16 + 48 + 12 + 4, 1);
       }},
      {"entries out of order",
       [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data() + 16, 0x25); }},
      {"duplicate entries", [](std::vector<uint8_t>& image) { qor::util::StoreU32(image.data() + 32, 0x10); }},
      {"truncated by one byte", [](std::vector<uint8_t>& image) { image.pop_back(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    c.corrupt(image);
    zk::ArchiveTable view;
    EXPECT_FALSE(view.Set(image.data(), image.size())) << c.what;
    EXPECT_FALSE(view.ready()) << c.what;
    EXPECT_EQ(zk::ArchiveTable::FindValue(view, 0xB), 0u) << c.what;
  }
  zk::ArchiveTable view;
  EXPECT_FALSE(view.Set(nullptr, 64));
}

volatile uint32_t g_sink;

// Randomly damaged tables (fixed seed), as a packed archive's table or an add-on's
// "addon.meta" may arrive: each is refused, or every look-up stays inside the image
// (the address sanitizer sees any read past its end).
TEST(ArchiveTableTest, DamagedTablesFailCleanlyOrAnswerInsideTheImage) {
  mkdisc::ArchiveTableWriter writer;
  writer.SetArchive(3, 1);
  for (uint32_t i = 0; i < 24; ++i) writer.AddHash(i * 0x0B000001u + 5, i % 4, i % 3 == 0 ? 255 : i);
  writer.AddKey(0x100, {1, 2, 3, 4});
  writer.AddKey(0x200, {});
  writer.AddKey(0x300, {7});
  writer.AddKey(0x400, {8, 9});
  const std::vector<uint8_t> fixture = writer.Build();
  std::mt19937 rng(20261227);
  int accepted = 0;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    const std::vector<uint8_t> damaged = testing_images::Mutate(fixture, rng);
    testing_images::ExactImage copy(damaged);
    zk::ArchiveTable view;
    if (!view.Set(copy.data(), copy.size())) {
      EXPECT_FALSE(view.ready());
      continue;
    }
    ++accepted;
    g_sink = view.number() + view.kind();
    zk::ArchiveFileEntry entry{};
    for (uint32_t i = 0; i < view.entry_count(); ++i) {
      const uint32_t hash = qor::util::LoadU32(view.entries + uint64_t{i} * sizeof(zk::ArchiveFileEntry));
      EXPECT_TRUE(view.FindEntry(hash, &entry));
      g_sink = entry.flags + view.FindEntry(hash + 1, &entry) + view.FindEntry(hash - 1, &entry);
    }
    for (uint32_t i = 0; i < view.key_count(); ++i) {
      const uint32_t key = qor::util::LoadU32(view.keys + uint64_t{i} * 4);
      const uint32_t count = zk::ArchiveTable::FindValue(view, key);
      for (const uint32_t k : {0u, count / 2, count - 1, count}) g_sink = zk::ArchiveTable::FindSubValue(view, key, k);
    }
  }
  // The damage must leave enough tables whole to exercise the look-ups.
  EXPECT_GT(accepted, 100) << accepted;
}

}  // namespace
