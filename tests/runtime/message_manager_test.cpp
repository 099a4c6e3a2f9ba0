#include "runtime/message/message_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/qmsg_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/archive_test_support.h"
#include "runtime/message/language.h"

namespace qor::util {
namespace {

using formats::QmsgOptions;
using formats::QmsgWriter;
using testing_images::ExactImage;
using testing_images::PatchU32;
using testing_images::Patched;

std::u16string Str(const char16_t* text) { return text == nullptr ? u"<null>" : std::u16string(text); }

// An owned heap copy that the manager frees to its allocator.
const void* OwnedCopy(const std::vector<uint8_t>& table) {
  void* p = qor::memory::AllocateFrom(nullptr, table.size());
  std::memcpy(p, table.data(), table.size());
  return p;
}

TEST(MessageManager, KnownTableLayouts) {
  QmsgWriter w(0b10);
  w.Set(5, 1, {u"A"});
  // Version 3: 12-byte entries {id, text offset from the entry array, text count}.
  const std::vector<uint8_t> v3 = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                   5, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0};
  EXPECT_EQ(w.Build({.version = 3}), v3);
  // Version 2, sorted: 8-byte entries {id, text offset}.
  const std::vector<uint8_t> v2 = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0,
                                   5, 0, 0, 0, 8, 0, 0, 0, 'A', 0, 0, 0};
  EXPECT_EQ(w.Build({.version = 2, .sorted = true}), v2);
  MessageManager m(1, nullptr);
  ASSERT_TRUE(m.AddTable(v3.data(), v3.size()));
  ASSERT_TRUE(m.AddTable(v2.data(), v2.size()));
  EXPECT_EQ(Str(m.GetText(5)), u"A");
}

TEST(MessageManager, AnswersFromTheGroupOfItsLanguage) {
  // Languages 1 and 3: language 3 is the second group (rank 1).
  QmsgWriter w(0b1010);
  w.Set(0x100, 1, {u"hello"});
  w.Set(0x100, 3, {u"hola"});
  w.Set(0x200, 1, {u"bye"});
  w.Set(0x200, 3, {u"adios"});
  for (uint8_t version : {uint8_t{0}, uint8_t{2}, uint8_t{3}, uint8_t{7}}) {
    for (bool sorted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << int{version} << " sorted " << sorted);
      const std::vector<uint8_t> table = w.Build({.version = version, .sorted = sorted});
      for (auto [language, id, expected] : {std::tuple{3u, 0x100u, u"hola"}, std::tuple{3u, 0x200u, u"adios"},
                                            std::tuple{1u, 0x200u, u"bye"}, std::tuple{0u, 0x100u, u"<null>"},
                                            std::tuple{14u, 0x100u, u"<null>"}, std::tuple{40u, 0x100u, u"<null>"}}) {
        MessageManager m(language, nullptr);
        ASSERT_TRUE(m.AddTable(table.data(), table.size()));
        EXPECT_EQ(Str(m.FindText(id)), expected) << "language " << language;
      }
    }
  }
}

TEST(MessageManager, TextsOfVersionThreeAndLater) {
  QmsgWriter w(0b1);
  w.Set(7, 0, {u"first", u"", u"third"});
  w.Set(8, 0, {});
  const std::vector<uint8_t> table = w.Build({.version = 3});
  MessageManager m(0, nullptr);
  ASSERT_TRUE(m.AddTable(table.data(), table.size()));
  EXPECT_EQ(m.GetTextCount(7), 3u);
  EXPECT_EQ(Str(m.FindText(7, 0)), u"first");
  EXPECT_EQ(Str(m.FindText(7, 1)), u"");
  EXPECT_EQ(Str(m.FindText(7, 2)), u"third");
  EXPECT_EQ(m.FindText(7, 3), nullptr);
  EXPECT_EQ(m.GetTextCount(8), 0u);
  EXPECT_EQ(m.FindText(8, 0), nullptr);
  EXPECT_EQ(m.GetTextCount(9), 0u);

  // Before version 3 a message has one text.
  const std::vector<uint8_t> old = w.Build({.version = 2});
  MessageManager o(0, nullptr);
  ASSERT_TRUE(o.AddTable(old.data(), old.size()));
  EXPECT_EQ(o.GetTextCount(7), 1u);
  EXPECT_EQ(Str(o.FindText(7, 0)), u"first");
  EXPECT_EQ(o.FindText(7, 1), nullptr);
}

TEST(MessageManager, TablesAnswerInTheOrderAdded) {
  QmsgWriter a(0b1);
  a.Set(1, 0, {u"from a"});
  QmsgWriter b(0b1);
  b.Set(1, 0, {u"from b"});
  b.Set(2, 0, {u"only b"});
  const std::vector<uint8_t> ta = a.Build();
  const std::vector<uint8_t> tb = b.Build({.sorted = true});
  MessageManager m(0, nullptr);
  const void* owned = OwnedCopy(ta);
  ASSERT_TRUE(m.AddTableEx(owned, ta.size(), true));
  ASSERT_TRUE(m.AddTable(tb.data(), tb.size()));
  EXPECT_EQ(Str(m.GetText(1)), u"from a");
  EXPECT_EQ(Str(m.GetText(2)), u"only b");
  EXPECT_EQ(Str(m.GetText(3)), u"Not Found");
  EXPECT_EQ(Str(m.GetText(1, 5)), u"Not Found");
  m.RemoveTable(ta.data());  // unknown data is ignored
  EXPECT_EQ(Str(m.GetText(1)), u"from a");
  m.RemoveTable(owned);  // frees the owned copy
  EXPECT_EQ(Str(m.GetText(1)), u"from b");
  m.Clear();
  EXPECT_EQ(m.FindText(2), nullptr);
  // An owned table still listed goes with the manager.
  ASSERT_TRUE(m.AddTableEx(OwnedCopy(tb), tb.size(), true));
  EXPECT_EQ(Str(m.GetText(2)), u"only b");
}

TEST(MessageManager, OwnedTablesReturnToTheManagersAllocator) {
  QmsgWriter w(0b1);
  w.Set(1, 0, {u"x"});
  const std::vector<uint8_t> table = w.Build();
  testing_images::CountingAllocator heap;
  auto copy = [&] {
    void* p = heap.Allocate(table.size(), 0);
    std::memcpy(p, table.data(), table.size());
    return p;
  };
  {
    MessageManager m(0, &heap);
    const void* first = copy();
    ASSERT_TRUE(m.AddTableEx(first, table.size(), true));
    ASSERT_TRUE(m.AddTableEx(copy(), table.size(), true));
    EXPECT_FALSE(m.AddTableEx(copy(), 10, true));  // refused and freed at once
    EXPECT_EQ(heap.frees, 1);
    m.RemoveTable(first);
    EXPECT_EQ(heap.frees, 2);
  }
  EXPECT_EQ(heap.frees, 3);  // the last one went with the manager
}

TEST(MessageManager, EmptyTablesFindNothing) {
  for (bool sorted : {false, true}) {
    const std::vector<uint8_t> table = QmsgWriter(0x3FFF).Build({.sorted = sorted});
    MessageManager m(5, nullptr);
    ASSERT_TRUE(m.AddTable(table.data(), table.size()));
    EXPECT_EQ(m.FindText(0), nullptr);
    EXPECT_EQ(m.GetTextCount(0), 0u);
  }
}

TEST(MessageManager, ManyIdsBySearchAndScan) {
  QmsgWriter w(0b101);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 300; ++i) ids.push_back((i * 2654435761u) ^ 0x5A5A5A5Au);
  for (uint32_t id : ids) {
    w.Set(id, 0, {u"ja " + std::u16string(1, static_cast<char16_t>(u'a' + id % 26))});
    w.Set(id, 2, {u"fr " + std::u16string(1, static_cast<char16_t>(u'a' + id % 26))});
  }
  for (bool sorted : {false, true}) {
    const std::vector<uint8_t> table = w.Build({.version = 1, .sorted = sorted});
    MessageManager m(2, nullptr);
    ASSERT_TRUE(m.AddTable(table.data(), table.size()));
    for (uint32_t id : ids) {
      EXPECT_EQ(Str(m.FindText(id)), u"fr " + std::u16string(1, static_cast<char16_t>(u'a' + id % 26)));
    }
    EXPECT_EQ(m.FindText(0x5A5A5A5Bu), nullptr);
  }
}

// Broken tables are refused; an owned one is freed at once (the leak checker sees it).
TEST(MessageManager, RefusesMalformedTables) {
  QmsgWriter w(0b11);
  w.Set(1, 0, {u"one", u"uno"});
  w.Set(1, 1, {u"eins"});
  w.Set(2, 0, {u"two"});
  w.Set(2, 1, {u"zwei"});
  const std::vector<uint8_t> good = w.Build({.version = 3});
  const size_t entries = 24;
  std::vector<testing_images::Damaged> cases;
  cases.push_back({"count beyond the size", Patched(good, 8, 20)});
  cases.push_back({"huge count", Patched(good, 8, 0xFFFFFFFFu)});
  cases.push_back({"mask adds groups beyond the size", Patched(good, 12, 0x3FFF)});
  cases.push_back({"text offset beyond the size", Patched(good, entries + 4, static_cast<uint32_t>(good.size()))});
  cases.push_back({"text offset wraps", Patched(good, entries + 4, 0xFFFFFFFEu)});
  cases.push_back({"odd text offset", Patched(good, entries + 4, 49)});
  cases.push_back({"more texts than the table holds", Patched(good, entries + 8, 100)});
  cases.push_back({"text count of the last language beyond the end", Patched(good, entries + 3 * 12 + 8, 2)});
  cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 23)});
  cases.push_back({"entries cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  // The last text loses its terminator.
  cases.push_back({"unterminated text", std::vector<uint8_t>(good.begin(), good.end() - 2)});
  for (const testing_images::Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    ExactImage copy(c.image);
    MessageManager m(1, nullptr);
    EXPECT_FALSE(m.AddTable(copy.data(), copy.size()));
    EXPECT_FALSE(m.AddTableEx(OwnedCopy(c.image), c.image.size(), true));
    EXPECT_EQ(m.FindText(1), nullptr);
  }
  MessageManager m(1, nullptr);
  EXPECT_FALSE(m.AddTable(nullptr, 100));
  // A table handed over at an odd address would give misaligned UTF-16 pointers.
  std::vector<uint8_t> shifted(good.size() + 1);
  std::memcpy(shifted.data() + 1, good.data(), good.size());
  EXPECT_FALSE(m.AddTable(shifted.data() + 1, good.size()));
  ASSERT_TRUE(m.AddTable(good.data(), good.size()));  // the fixture itself is sound
  EXPECT_EQ(Str(m.GetText(1)), u"eins");
}

// A table whose mask names no language holds no entries whatever its count says, so a
// look-up in it must not read the entries the count promises.
TEST(MessageTable, NoLanguageMeansNoEntriesToSearch) {
  for (const uint32_t mask : {0u, 0x4000u, 0x80000000u}) {
    for (const bool sorted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " sorted " << sorted);
      std::vector<uint8_t> header(kMessageHeaderSize, 0);
      PatchU32(header, kMessageCountOffset, 0x01000000u);
      PatchU32(header, kMessageMaskOffset, mask);
      header[kMessageFlagsOffset] = sorted ? kMessageSortedIds : 0;
      ExactImage copy(header);
      MessageTable table;
      ASSERT_TRUE(MessageTable::Parse(copy.data(), copy.size(), &table));
      EXPECT_EQ(table.FindMessage(0), -1);
      EXPECT_EQ(table.FindMessage(0xFFFFFFFFu), -1);
    }
  }
}

// Ranks and messages past the table's are answered as absent, not read from beyond the
// entry array (the last group's entries end the table here).
TEST(MessageTable, RanksAndMessagesOutsideTheTableHaveNoTexts) {
  QmsgWriter writer(0b11);
  writer.Set(5, 0, {u"five"});
  writer.Set(5, 1, {u"fünf", u"5"});
  for (const uint8_t version : {uint8_t{2}, uint8_t{3}}) {
    SCOPED_TRACE(testing::Message() << "version " << int{version});
    ExactImage copy(writer.Build({.version = version}));
    MessageTable table;
    ASSERT_TRUE(MessageTable::Parse(copy.data(), copy.size(), &table));
    EXPECT_EQ(Str(table.Text(1, 0, 0)), u"fünf");
    const struct {
      int64_t rank, message;
    } outside[] = {{0, 1}, {1, 1}, {2, 0}, {-1, 0}, {0, -1}, {1, int64_t{1} << 40}};
    for (const auto& o : outside) {
      EXPECT_EQ(table.TextCount(o.rank, o.message), 0u) << o.rank << " " << o.message;
      EXPECT_EQ(table.Text(o.rank, o.message, 0), nullptr) << o.rank << " " << o.message;
    }
  }
}

// Tables are added and removed from several threads; the manager's lock serialises them.
TEST(MessageManager, AddAndRemoveFromSeveralThreads) {
  MessageManager m(0, nullptr);
  std::vector<std::vector<uint8_t>> tables;
  for (uint32_t t = 0; t < 4; ++t) {
    QmsgWriter w(0b1);
    w.Set(t, 0, {u"x"});
    tables.push_back(w.Build());
  }
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(m.AddTableEx(OwnedCopy(tables[t]), tables[t].size(), true));
        ASSERT_TRUE(m.AddTable(tables[t].data(), tables[t].size()));
        m.RemoveTable(tables[t].data());
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each thread left 200 owned tables; Clear frees them all.
  m.Clear();
  EXPECT_EQ(m.FindText(0), nullptr);
}

TEST(Language, CodesAndProcessIndex) {
  const char* codes[] = {"ja_jp", "en_us", "fr_fr", "es_es", "de_de", "it_it", "zh_cn",
                         "zh_tw", "ko_kr", "ru_ru", "pl_pl", "pt_br", "ar_ar", "es_ne"};
  for (uint32_t i = 0; i < 14; ++i) EXPECT_STREQ(LanguageCode(i), codes[i]);
  EXPECT_STREQ(LanguageCode(14), "");
  EXPECT_STREQ(LanguageCode(0xFFFFFFFFu), "");
  EXPECT_EQ(GetLanguage(), 0u);
  EXPECT_EQ(GetUiVariant(), 0u);
  SetLanguage(4);
  SetUiVariant(2);
  EXPECT_STREQ(GetLanguageCode(), "de_de");
  EXPECT_EQ(GetUiVariant(), 2u);
  SetLanguage(99);
  EXPECT_STREQ(GetLanguageCode(), "");
  SetLanguage(0);
  SetUiVariant(0);
}

}  // namespace
}  // namespace qor::util
