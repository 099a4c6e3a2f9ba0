#include "runtime/archive/archive_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "formats/qarc_writer.h"
#include "formats/qcmp_writer.h"
#include "formats/gzip_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/archive_test_support.h"
#include "runtime/name_hash.h"

namespace qor::util {
namespace {

using formats::QarcOptions;
using formats::QarcWriter;
using testing_images::Bytes;
using testing_images::ExactImage;
using testing_images::PatchU32;
using testing_images::Patched;
using testing_images::ReadU32;
using testing_images::Text;

std::string FoundById(const ArchiveReader& r, uint32_t id) {
  uint32_t size = 0xDEAD;
  const void* p = r.FindById(id, &size);
  return p == nullptr ? "<none>" : Text(p, size);
}

std::string FoundByKey(const ArchiveReader& r, uint32_t key, bool nested) {
  uint32_t size = 0xDEAD;
  const void* p = r.FindByKey(key, &size, nested);
  return p == nullptr ? "<none>" : Text(p, size);
}

TEST(ArchiveReader, KnownLayoutOfOneNamedEntry) {
  QarcWriter w;
  w.Add(0x11223344u, 0x55667788u, Bytes("xyz"), "a");
  const std::vector<uint8_t> image = w.Build({.sort_by_id = true});
  // Header, one entry at 16, the name "a" at 36, the data 16-aligned at 48.
  const std::vector<uint8_t> expected = {
      'q', 'A', 'R', 'C', 0, 0, 0, 0, 0, 0, 0x20, 0, 1, 0, 0, 0,
      48, 0, 0, 0, 3, 0, 0, 0, 36, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
      'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z'};
  EXPECT_EQ(image, expected);
}

// Every look-up answers the same whatever the entry order, byte order or names.
TEST(ArchiveReader, RoundTripThroughEveryLayout) {
  const QarcOptions layouts[] = {
      {},
      {.sort_by_id = true},
      {.sort_by_key = true},
      {.sort_by_id = true, .names = false},
      {.names = false, .big_endian = true},
      {.sort_by_key = true, .big_endian = true},
  };
  QarcWriter w;
  // Ids descending and keys in a different order, so every sort changes the order.
  for (uint32_t i = 0; i < 40; ++i) {
    const std::string name = "file" + std::to_string(i) + ".bin";
    w.Add(1000 - i * 7, (i * 37) % 101, Bytes("data of " + name), name);
  }
  for (const QarcOptions& o : layouts) {
    SCOPED_TRACE(testing::Message() << "id " << o.sort_by_id << " key " << o.sort_by_key << " names " << o.names
                                    << " big " << o.big_endian);
    std::vector<uint8_t> image = w.Build(o);
    ArchiveReader r;
    ASSERT_TRUE(r.Open(image.data(), image.size()));
    ASSERT_EQ(r.GetEntryCount(), 40u);
    EXPECT_FALSE(r.OwnsImage());
    for (const auto& e : w.entries()) {
      const std::string text = Text(e.data.data(), static_cast<uint32_t>(e.data.size()));
      EXPECT_EQ(FoundById(r, e.id), text);
      EXPECT_EQ(FoundByKey(r, e.key, false), text);
      EXPECT_TRUE(r.ContainsKey(e.key));
      EXPECT_EQ(r.GetSizeByKey(e.key), e.data.size());
      const int32_t index = r.FindIndexByKey(e.key);
      ASSERT_GE(index, 0);
      EXPECT_EQ(r.GetEntry(static_cast<uint32_t>(index)).id, e.id);
      EXPECT_EQ(r.GetEntryKey(static_cast<uint32_t>(index)), e.key);
      uint32_t size = 0;
      const void* data = r.GetEntryData(static_cast<uint32_t>(index), &size);
      EXPECT_EQ(Text(data, size), text);
      const char* name = r.GetEntryName(static_cast<uint32_t>(index));
      if (o.names) {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), e.name);
      } else {
        EXPECT_EQ(name, nullptr);
      }
    }
    EXPECT_EQ(r.FindById(1), nullptr);
    EXPECT_EQ(r.FindByKey(5000), nullptr);
    EXPECT_FALSE(r.ContainsKey(5000));
    EXPECT_EQ(r.GetSizeByKey(5000), 0u);
    EXPECT_EQ(r.FindIndexByKey(5000), -1);
  }
}

TEST(ArchiveReader, ZeroSizeEntryIsFoundButHasNoData) {
  QarcWriter w;
  w.Add(1, 10, {}, "empty");
  w.Add(2, 20, Bytes("x"), "full");
  std::vector<uint8_t> image = w.Build();
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  uint32_t size = 99;
  EXPECT_NE(r.FindById(1, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(r.ContainsKey(10));
  EXPECT_EQ(r.GetEntryData(0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(r.GetEntryData(1), nullptr);
  // Past the entry count there is nothing.
  EXPECT_EQ(r.GetEntryData(2), nullptr);
  EXPECT_EQ(r.GetEntryName(2), nullptr);
  EXPECT_EQ(r.GetEntrySize(2), 0u);
}

TEST(ArchiveReader, FirstOfDuplicatesWinsWhenUnsorted) {
  QarcWriter w;
  w.Add(7, 70, Bytes("first"));
  w.Add(8, 70, Bytes("other"));
  w.Add(7, 71, Bytes("second"));
  std::vector<uint8_t> image = w.Build();
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  EXPECT_EQ(FoundById(r, 7), "first");
  EXPECT_EQ(FoundByKey(r, 70, false), "first");
  EXPECT_EQ(r.FindIndexByKey(70), 0);
}

TEST(ArchiveReader, NestedArchivesAreSearchedDepthFirst) {
  QarcWriter inner;
  inner.Add(300, 3000, Bytes("deepest"));
  QarcWriter middle;
  middle.Add(200, 2000, Bytes("middle data"));
  middle.AddArchive(201, 2001, inner, {.sort_by_id = true});
  QarcWriter outer;
  outer.Add(100, 1000, Bytes("top data"), "top");
  outer.AddArchive(101, 1001, middle, {.names = false}, "middle.qarc");
  outer.Add(102, 1002, Bytes("later"), "later");
  std::vector<uint8_t> image = outer.Build({.sort_by_id = true, .sort_by_key = true});

  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  EXPECT_EQ(FoundById(r, 100), "top data");
  EXPECT_EQ(FoundById(r, 200), "middle data");
  EXPECT_EQ(FoundById(r, 300), "deepest");
  EXPECT_EQ(FoundById(r, 999), "<none>");
  // Keys reach into nested archives only when asked.
  EXPECT_EQ(FoundByKey(r, 3000, false), "<none>");
  EXPECT_EQ(FoundByKey(r, 3000, true), "deepest");
  EXPECT_EQ(r.GetSizeByKey(2000, true), 11u);
  EXPECT_FALSE(r.ContainsKey(2000, false));
  EXPECT_EQ(r.FindIndexByKey(2000), -1);

  // A nested entry's data is an archive of its own.
  uint32_t size = 0;
  void* nested = r.FindById(101, &size);
  ArchiveReader sub;
  ASSERT_TRUE(sub.Attach(nested, size));
  EXPECT_EQ(FoundById(sub, 300), "deepest");
  EXPECT_EQ(sub.GetEntryName(0), nullptr);
}

TEST(ArchiveReader, FollowsNestingUpToTheCap) {
  // The innermost archive sits kMaxArchiveNesting levels below the top.
  QarcWriter level;
  level.Add(77, 770, Bytes("bottom"));
  std::vector<uint8_t> image = level.Build();
  for (int depth = 0; depth < kMaxArchiveNesting; ++depth) {
    QarcWriter outer;
    outer.Add(static_cast<uint32_t>(depth), 0, image);
    image = outer.Build();
  }
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  EXPECT_EQ(FoundById(r, 77), "bottom");
  EXPECT_EQ(FoundByKey(r, 770, true), "bottom");
  // One level more is refused (see the malformed-image table).
  QarcWriter deeper;
  deeper.Add(100, 0, image);
  std::vector<uint8_t> too_deep = deeper.Build();
  EXPECT_FALSE(r.Attach(too_deep.data(), too_deep.size()));
}

TEST(ArchiveReader, BigEndianImageIsConvertedOnceAcrossOpens) {
  QarcWriter inner;
  inner.Add(5, 50, Bytes("inner"));
  QarcWriter outer;
  outer.Add(1, 10, Bytes("one"), "one");
  outer.Add(2, 20, inner.Build({.big_endian = true}), "inner");
  std::vector<uint8_t> image = outer.Build({.sort_by_id = true, .big_endian = true});
  for (int open = 0; open < 3; ++open) {
    SCOPED_TRACE(open);
    ArchiveReader r;
    ASSERT_TRUE(r.Open(image.data(), image.size()));
    EXPECT_EQ(FoundById(r, 1), "one");
    EXPECT_EQ(FoundById(r, 5), "inner");
    EXPECT_EQ(std::string(r.GetEntryName(1)), "inner");
    EXPECT_EQ(image[kArchiveFlagsOffset] & kArchiveBigEndian, 0);
  }
  EXPECT_TRUE(SwapArchiveByteOrder(image.data(), image.size()));  // already host order: unchanged
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  EXPECT_EQ(FoundById(r, 5), "inner");
}

TEST(ArchiveReader, OpensPackedImages) {
  QarcWriter w;
  w.Add(1, 10, Bytes("packed entry"), "p");
  w.Add(2, 20, std::vector<uint8_t>(5000, 'z'), "zeros");
  const std::vector<uint8_t> plain = w.Build({.sort_by_key = true, .big_endian = true});
  const std::vector<uint8_t> packed[] = {
      formats::WriteQcmp(plain),
      formats::WriteQcmp(plain, {.big_endian = true}),
      formats::WriteGzip(plain),
  };
  for (const auto& image : packed) {
    ExactImage copy(image);
    {
      ArchiveReader r;
      ASSERT_TRUE(r.Open(copy.data(), copy.size()));
      EXPECT_TRUE(r.OwnsImage());
      EXPECT_EQ(r.GetImageSize(), plain.size());
      EXPECT_EQ(FoundByKey(r, 10, false), "packed entry");
      EXPECT_EQ(r.GetSizeByKey(20), 5000u);
    }
    ArchiveReader r;
    void* buffer = qor::memory::AllocateFrom(nullptr, plain.size());
    ASSERT_TRUE(r.OpenInto(copy.data(), copy.size(), buffer, plain.size()));
    EXPECT_EQ(r.GetImage(), buffer);
    EXPECT_EQ(FoundById(r, 1), "packed entry");
    r.Release();
    EXPECT_EQ(r.FindById(1), nullptr);
  }
  // A buffer too small for the unpacked image fails, and is still freed by the reader.
  ExactImage copy(packed[0]);
  ArchiveReader r;
  EXPECT_FALSE(r.OpenInto(copy.data(), copy.size(), qor::memory::AllocateFrom(nullptr, 16), 16));
  EXPECT_EQ(r.GetEntryCount(), 0u);
}

TEST(ArchiveReader, OwnedBufferReturnsToItsAllocator) {
  QarcWriter w;
  w.Add(1, 10, Bytes("entry"));
  const std::vector<uint8_t> packed = formats::WriteQcmp(w.Build());
  testing_images::CountingAllocator heap;
  {
    ExactImage copy(packed);
    ArchiveReader r;
    ASSERT_TRUE(r.Open(copy.data(), copy.size(), &heap));
    EXPECT_EQ(heap.allocations, 1);
    ArchiveReader moved = std::move(r);
    EXPECT_EQ(FoundById(moved, 1), "entry");
    EXPECT_EQ(r.FindById(1), nullptr);
  }
  EXPECT_EQ(heap.frees, 1);
  // A packed image that unpacks to something other than an archive is refused.
  const std::vector<uint8_t> not_archive = formats::WriteQcmp(Bytes("plain text"));
  ExactImage copy(not_archive);
  ArchiveReader r;
  EXPECT_FALSE(r.Open(copy.data(), copy.size(), &heap));
  EXPECT_EQ(heap.allocations, 2);
  EXPECT_EQ(heap.frees, 2);
}

// Table of broken images: each must be refused, leaving a reader that finds nothing.
TEST(ArchiveReader, RefusesMalformedImages) {
  QarcWriter inner;
  inner.Add(9, 90, Bytes("inner data"));
  const std::vector<uint8_t> inner_image = inner.Build({.names = false});
  QarcWriter w;
  w.Add(1, 10, Bytes("alpha"), "alpha");
  w.Add(2, 20, inner_image, "nested");
  const std::vector<uint8_t> good = w.Build();
  const size_t entry1 = kArchiveHeaderSize + kArchiveEntrySize;
  const uint32_t nested_at = ReadU32(good, entry1);

  std::vector<testing_images::Damaged> cases;
  cases.push_back({"bad magic", Patched(good, 0, 0x43524170u)});
  cases.push_back({"count beyond the size", Patched(good, kArchiveCountOffset, 3)});
  cases.push_back({"huge count", Patched(good, kArchiveCountOffset, 0xFFFFFFFFu)});
  cases.push_back({"offset beyond the size", Patched(good, kArchiveHeaderSize, static_cast<uint32_t>(good.size()) + 1)});
  cases.push_back({"offset wraps with the size", Patched(good, kArchiveHeaderSize, 0xFFFFFFF0u)});
  cases.push_back({"size beyond the image", Patched(good, kArchiveHeaderSize + 4, static_cast<uint32_t>(good.size()))});
  cases.push_back({"name beyond the size", Patched(good, kArchiveHeaderSize + 8, static_cast<uint32_t>(good.size()))});
  cases.push_back({"self-nesting entry", Patched(good, entry1, 0)});
  cases.push_back({"nested count beyond its entry", Patched(good, nested_at + kArchiveCountOffset, 3)});
  cases.push_back({"nested data beyond its entry", Patched(good, nested_at + kArchiveHeaderSize,
          static_cast<uint32_t>(inner_image.size()) - 2)});
  cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 15)});
  cases.push_back({"table cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
  cases.push_back({"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  {
    // Names only, the last one losing its terminator at the end of the image.
    QarcWriter names;
    names.Add(1, 1, {}, "abc");
    std::vector<uint8_t> image = names.Build();
    while (image.back() == 0) image.pop_back();
    cases.push_back({"unterminated name", image});
  }
  {
    // 64 entries at each of five levels share one nested image: 64^5 references.
    std::vector<uint8_t> image = QarcWriter().Build();
    for (int level = 0; level < 5; ++level) {
      const uint32_t n = 64;
      const size_t table_end = kArchiveHeaderSize + kArchiveEntrySize * n;
      std::vector<uint8_t> outer(table_end);
      std::copy(image.begin(), image.begin() + 4, outer.begin());
      PatchU32(outer, kArchiveCountOffset, n);
      for (uint32_t i = 0; i < n; ++i) {
        PatchU32(outer, kArchiveHeaderSize + kArchiveEntrySize * i, static_cast<uint32_t>(table_end));
        PatchU32(outer, kArchiveHeaderSize + kArchiveEntrySize * i + 4, static_cast<uint32_t>(image.size()));
      }
      outer.insert(outer.end(), image.begin(), image.end());
      image = outer;
    }
    cases.push_back({"shared nested images beyond the entry budget", image});
  }

  for (const testing_images::Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool open : {false, true}) {
      ExactImage copy(c.image);
      ArchiveReader r;
      EXPECT_FALSE(open ? r.Open(copy.data(), copy.size()) : r.Attach(copy.data(), copy.size()));
      EXPECT_EQ(r.GetEntryCount(), 0u);
      EXPECT_EQ(r.FindById(1), nullptr);
      EXPECT_EQ(r.FindByKey(10, nullptr, true), nullptr);
      EXPECT_EQ(r.GetEntryName(0), nullptr);
    }
  }
  ArchiveReader r;
  EXPECT_FALSE(r.Attach(nullptr, 0));
  std::vector<uint8_t> copy = good;
  EXPECT_TRUE(r.Attach(copy.data(), copy.size()));  // the fixture itself is sound
}

// An image of `n` entries that all hold `nested`, placed once after the table.
std::vector<uint8_t> SharingLevel(const std::vector<uint8_t>& nested, uint32_t n) {
  const size_t table_end = kArchiveHeaderSize + kArchiveEntrySize * n;
  std::vector<uint8_t> outer(table_end);
  PatchU32(outer, 0, kArchiveMagic);
  PatchU32(outer, kArchiveCountOffset, n);
  for (uint32_t i = 0; i < n; ++i) {
    PatchU32(outer, kArchiveHeaderSize + kArchiveEntrySize * i, static_cast<uint32_t>(table_end));
    PatchU32(outer, kArchiveHeaderSize + kArchiveEntrySize * i + 4, static_cast<uint32_t>(nested.size()));
    PatchU32(outer, kArchiveHeaderSize + kArchiveEntrySize * i + 16, 1000 + i);
  }
  outer.insert(outer.end(), nested.begin(), nested.end());
  return outer;
}

// 3.5 KiB in which 44 entries a level share one nested image, four levels deep: about
// 3.8 million entries by reference, within the entry budget. Each distinct nested image is walked
// once, so attaching and searching cost what the image holds, not what it references.
TEST(ArchiveReader, SharedNestedImagesCostWhatTheImageHolds) {
  QarcWriter leaf;
  for (uint32_t i = 0; i < 43; ++i) leaf.Add(100 + i, 100 + i, {});
  leaf.Add(5, 77, Bytes("deep"));
  std::vector<uint8_t> image = leaf.Build({.names = false});
  for (int level = 0; level < 3; ++level) image = SharingLevel(image, 44);
  ASSERT_LT(image.size(), 4096u);

  const auto start = std::chrono::steady_clock::now();
  ExactImage copy(image);
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(copy.data(), copy.size()));
  uint32_t size = 0;
  const void* deep = r.FindByKey(77, &size, true);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Text(deep, size), "deep");
  EXPECT_NE(r.FindById(5), nullptr);
  for (int miss = 0; miss < 50; ++miss) {
    EXPECT_EQ(r.FindByKey(78, nullptr, true), nullptr);
    EXPECT_EQ(r.FindById(6), nullptr);
  }
  // Walking every reference took over a second here under the sanitizers; once per
  // distinct image it takes well under a millisecond.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// An image walked once stays subject to the nesting limit wherever else it is referenced:
// the top refers to `x` directly and again through two more levels.
TEST(ArchiveReader, ASharedImageCountsItsDepthAtEveryReference) {
  for (const int height : {5, 6}) {
    SCOPED_TRACE(testing::Message() << "shared image of height " << height);
    QarcWriter chain;
    chain.Add(1, 1, Bytes("leaf"));
    std::vector<uint8_t> x = chain.Build({.names = false});
    for (int level = 0; level < height; ++level) {
      QarcWriter up;
      up.Add(2, 2, x);
      x = up.Build({.names = false});
    }
    // top (2 entries) | y1 (1 entry) | y2 (1 entry) | x
    const uint32_t top_end = kArchiveHeaderSize + 2 * kArchiveEntrySize, one = kArchiveHeaderSize + kArchiveEntrySize;
    const uint32_t y1 = top_end, y2 = y1 + one, at_x = y2 + one, total = at_x + static_cast<uint32_t>(x.size());
    std::vector<uint8_t> image(at_x);
    for (const uint32_t base : {0u, y1, y2}) PatchU32(image, base, kArchiveMagic);
    PatchU32(image, kArchiveCountOffset, 2);
    PatchU32(image, kArchiveHeaderSize, at_x);  // top entry 0: x
    PatchU32(image, kArchiveHeaderSize + 4, static_cast<uint32_t>(x.size()));
    PatchU32(image, kArchiveHeaderSize + kArchiveEntrySize, y1);  // top entry 1: y1
    PatchU32(image, kArchiveHeaderSize + kArchiveEntrySize + 4, total - y1);
    PatchU32(image, y1 + kArchiveCountOffset, 1);
    PatchU32(image, y1 + kArchiveHeaderSize, y2 - y1);  // y1: y2
    PatchU32(image, y1 + kArchiveHeaderSize + 4, total - y2);
    PatchU32(image, y2 + kArchiveCountOffset, 1);
    PatchU32(image, y2 + kArchiveHeaderSize, at_x - y2);  // y2: x, three levels down
    PatchU32(image, y2 + kArchiveHeaderSize + 4, static_cast<uint32_t>(x.size()));
    image.insert(image.end(), x.begin(), x.end());

    ExactImage copy(image);
    ArchiveReader r;
    // Through y1 and y2 the deepest image of x lies 3 + height levels down.
    EXPECT_EQ(r.Attach(copy.data(), copy.size()), 3 + height <= kMaxArchiveNesting);
  }
}

TEST(ArchiveReader, EmptySortedArchiveFindsNothing) {
  std::vector<uint8_t> image = QarcWriter().Build({.sort_by_id = true, .sort_by_key = true});
  ArchiveReader r;
  ASSERT_TRUE(r.Attach(image.data(), image.size()));
  EXPECT_EQ(r.GetEntryCount(), 0u);
  EXPECT_EQ(r.FindById(0), nullptr);
  EXPECT_EQ(r.FindByKey(0, nullptr, true), nullptr);
  EXPECT_EQ(r.GetEntryName(0), nullptr);
}

TEST(ArchiveReader, SwapRefusesMalformedImageUnchanged) {
  QarcWriter w;
  w.Add(1, 10, Bytes("x"));
  std::vector<uint8_t> image = w.Build({.big_endian = true});
  image.pop_back();
  const std::vector<uint8_t> before = image;
  EXPECT_FALSE(SwapArchiveByteOrder(image.data(), image.size()));
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace qor::util
