#include "ui/text/text_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ui/text/font_atlas_spans.h"
#include "ui/text/text_icon_table.h"

namespace {

using qor::gfxt::TextStyleRecord;
using qor::gfxt::TextStyleStore;

std::vector<uint8_t> Table(const std::vector<uint32_t>& ids, int extra_count = 0) {
  std::vector<uint8_t> image(12 + ids.size() * sizeof(TextStyleRecord));
  const uint16_t count = uint16_t(ids.size() + size_t(extra_count));
  std::memcpy(image.data() + 8, &count, 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    TextStyleRecord r;
    r.style_id = ids[i];
    r.pixel_size = int32_t(10 + i);
    std::memcpy(image.data() + 12 + i * sizeof(r), &r, sizeof(r));
  }
  return image;
}

TEST(TextStyles, RegisterTwiceAndUnderTwoOwners) {
  TextStyleStore store;
  store.Init(3);
  const std::vector<uint8_t> a = Table({1, 2});
  ASSERT_TRUE(store.Register(a.data(), a.size(), 0));
  ASSERT_TRUE(store.Register(a.data(), a.size(), 0));
  EXPECT_EQ(store.registered(), 2u);
  EXPECT_EQ(store.entry(0).references, 2u);
  // Under a second owner, an id already there keeps the first record (and owner).
  const std::vector<uint8_t> b = Table({2, 3});
  ASSERT_TRUE(store.Register(b.data(), b.size(), 7));
  EXPECT_EQ(store.registered(), 3u);
  EXPECT_EQ(store.Find(2)->pixel_size, 11);
  EXPECT_EQ(store.entry(1).owner_tag, 0u);
  store.Unregister(7);  // drops style 3 and tag 7's reference on style 2
  EXPECT_EQ(store.Find(3), nullptr);
  EXPECT_EQ(store.entry(1).references, 2u);
  store.Unregister(0);
  ASSERT_NE(store.Find(1), nullptr);
  store.Unregister(0);
  EXPECT_EQ(store.Find(1), nullptr);
  EXPECT_EQ(store.Find(2), nullptr);
  EXPECT_EQ(store.registered(), 0u);
  // Freed records are reusable; styles beyond the storage are left out.
  const std::vector<uint8_t> c = Table({4, 5, 6, 7});
  ASSERT_TRUE(store.Register(c.data(), c.size(), 1));
  EXPECT_NE(store.Find(6), nullptr);
  EXPECT_EQ(store.Find(7), nullptr);
}

TEST(TextStyles, MalformedTablesRegisterNothing) {
  TextStyleStore store;
  store.Init(8);
  const std::vector<uint8_t> overcount = Table({1, 2}, 1);  // claims 3 records, holds 2
  EXPECT_FALSE(store.Register(overcount.data(), overcount.size(), 0));
  const std::vector<uint8_t> whole = Table({1});
  EXPECT_FALSE(store.Register(whole.data(), whole.size() - 1, 0));
  EXPECT_FALSE(store.Register(whole.data(), 11, 0));
  EXPECT_FALSE(store.Register(nullptr, 0, 0));
  EXPECT_EQ(store.registered(), 0u);
  const std::vector<uint8_t> empty = Table({});
  EXPECT_TRUE(store.Register(empty.data(), empty.size(), 0));
}

TEST(TextIcons, SetReplaceRemove) {
  qor::gfxt::TextIconTable icons;
  auto* t1 = reinterpret_cast<qor::gfx::PixelBuffer*>(uintptr_t(0x10));
  auto* t2 = reinterpret_cast<qor::gfx::PixelBuffer*>(uintptr_t(0x20));
  icons.Set(5, t1, 1.0f);
  icons.Set(5, t2, 2.0f);
  ASSERT_NE(icons.Find(5), nullptr);
  EXPECT_EQ(icons.Find(5)->texture, t2);
  EXPECT_EQ(icons.Find(5)->scale, 2.0f);
  icons.Set(5, nullptr);
  EXPECT_EQ(icons.Find(5), nullptr);
  EXPECT_EQ(icons.Find(6), nullptr);
}

using Spans = qor::gfxt::FontAtlasSpanAllocator;

TEST(TextSpans, BestFitSplitAndWholeTake) {
  Spans s;
  s.Init(4, 100);
  EXPECT_EQ(s.Alloc(10), 0);
  EXPECT_EQ(s.entries()[1].state, Spans::kFree);
  EXPECT_EQ(s.entries()[1].offset, 10u);
  EXPECT_EQ(s.entries()[1].size, 90u);
  EXPECT_EQ(s.Alloc(85), 10);  // 85 + 8 >= 90: taken whole
  EXPECT_EQ(s.GetHighWater(), 100);
  EXPECT_EQ(s.Alloc(1), -1);
  // Best fit: the smallest free entry that holds the request.
  s.Init(6, 100);
  const int64_t a = s.Alloc(20), b = s.Alloc(10), c = s.Alloc(30), d = s.Alloc(10);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(d, 60);
  s.Free(uint32_t(a), true);
  s.Free(uint32_t(c), true);
  EXPECT_EQ(s.Alloc(25), 30);  // the 30-wide hole, not the 20-wide one nor the tail
  (void)b;
}

TEST(TextSpans, SplitWithoutEmptyEntryTakesWholeEntry) {
  Spans s;
  s.Init(1, 100);
  EXPECT_EQ(s.Alloc(10), 0);
  EXPECT_EQ(s.entries()[0].size, 100u);
  EXPECT_EQ(s.Alloc(1), -1);
  s.Free(0, true);
  EXPECT_EQ(s.Alloc(100), 0);
}

TEST(TextSpans, AgingAndMerging) {
  Spans s;
  s.Init(8, 100);
  const int64_t a = s.Alloc(20), b = s.Alloc(20);
  s.Free(uint32_t(a), false);
  s.Age(false);
  EXPECT_EQ(s.Alloc(80), -1);  // released, aged once: still held
  s.Age(false);
  s.Free(uint32_t(b), false);
  s.Age(true);
  EXPECT_EQ(s.GetHighWater(), 0);
  // Everything merged back into one free entry; the others are empty.
  int free = 0, empty = 0;
  for (const Spans::Entry& e : s.entries()) {
    free += e.state == Spans::kFree;
    empty += e.state == Spans::kEmpty;
  }
  EXPECT_EQ(free, 1);
  EXPECT_EQ(empty, 7);
  EXPECT_EQ(s.Alloc(100), 0);
}

TEST(TextSpans, BlockPool) {
  qor::gfxt::FontAtlasBlockPool pool;
  pool.Init(16, 33);
  std::vector<void*> blocks;
  for (int i = 0; i < 33; ++i) blocks.push_back(pool.Alloc());
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(static_cast<uint8_t*>(blocks[i]) - static_cast<uint8_t*>(blocks[i - 1]), 16);
  EXPECT_EQ(pool.Alloc(), nullptr);
  pool.Free(blocks[5]);
  EXPECT_EQ(pool.Alloc(), blocks[5]);
}

}  // namespace

namespace {

// The allocator's rules over a plain scan of the table: the reference every answer is checked against.
struct ScanSpans {
  using Entry = qor::gfxt::FontAtlasSpanAllocator::Entry;
  std::vector<Entry> e;
  ScanSpans(uint32_t n, uint32_t total) : e(n) { e[0] = Entry{3, 0, total}; }
  int64_t Alloc(uint32_t size) {
    int64_t best = -1;
    for (size_t i = 0; i < e.size(); ++i) {
      if (e[i].state != 3 || e[i].size < size) continue;
      if (e[i].size == size) {
        best = int64_t(i);
        break;
      }
      if (best < 0 || e[i].size < e[size_t(best)].size) best = int64_t(i);
    }
    if (best < 0) return -1;
    Entry& b = e[size_t(best)];
    b.state = 4;
    if (b.size > size + 8) {
      for (Entry& r : e) {
        if (r.state != 0) continue;
        r = Entry{3, b.offset + size, b.size - size};
        b.size = size;
        break;
      }
    }
    return b.offset;
  }
  void MakeFree(size_t i) {
    e[i].state = 3;
    Entry* after = nullptr;
    Entry* before = nullptr;
    for (size_t j = 0; j < e.size(); ++j) {
      if (j == i || e[j].state != 3) continue;
      if (!after && e[j].offset == e[i].offset + e[i].size) after = &e[j];
      if (!before && e[j].offset + e[j].size == e[i].offset) before = &e[j];
    }
    if (after) {
      e[i].size += after->size;
      *after = Entry{};
    }
    if (before) {
      before->size += e[i].size;
      e[i] = Entry{};
    }
  }
  void Free(uint32_t offset, bool immediate) {
    for (size_t i = 0; i < e.size(); ++i) {
      if ((e[i].state != 3 && e[i].state != 4) || e[i].offset != offset) continue;
      if (e[i].state == 4 && !immediate) {
        e[i].state = 1;
      } else {
        MakeFree(i);
      }
      return;
    }
  }
  void Age(bool flush) {
    for (size_t i = 0; i < e.size(); ++i) {
      if (e[i].state == 2 || (flush && e[i].state == 1)) {
        MakeFree(i);
      } else if (e[i].state == 1) {
        e[i].state = 2;
      }
    }
  }
  int32_t HighWater() const {
    uint32_t end = 0;
    for (const Entry& x : e) {
      if (x.state == 4) end = std::max(end, x.offset + x.size);
    }
    return int32_t(end);
  }
};

}  // namespace

// Random reserve, release (deferred and immediate), frees of unknown offsets and aging on a
// small table that runs out of entries: every answer and the whole table match the scan.
TEST(TextSpans, ChurnMatchesAPlainScanOfTheTable) {
  for (uint32_t entries : {8u, 64u, 512u}) {
    qor::gfxt::FontAtlasSpanAllocator spans;
    spans.Init(entries, 4096);
    ScanSpans scan(entries, 4096);
    std::mt19937 rng(entries);
    std::vector<uint32_t> live;
    for (int op = 0; op < 20000; ++op) {
      const uint32_t k = rng() % 16;
      if (k < 7) {
        const uint32_t size = 4 * (1 + rng() % 48);
        const int64_t o = spans.Alloc(size);
        ASSERT_EQ(o, scan.Alloc(size)) << "op " << op;
        if (o >= 0) live.push_back(uint32_t(o));
      } else if (k < 13 && !live.empty()) {
        const size_t i = rng() % live.size();
        const bool immediate = (rng() & 3) == 0;
        spans.Free(live[i], immediate);
        scan.Free(live[i], immediate);
        live[i] = live.back();
        live.pop_back();
      } else if (k == 13) {
        const uint32_t o = rng() % 4100;
        spans.Free(o, true);
        scan.Free(o, true);
      } else {
        const bool flush = k == 15 && (rng() & 7) == 0;
        spans.Age(flush);
        scan.Age(flush);
      }
      ASSERT_EQ(spans.GetHighWater(), scan.HighWater()) << "op " << op;
      for (uint32_t i = 0; i < entries; ++i) {
        const auto& a = spans.entries()[i];
        const auto& b = scan.e[i];
        ASSERT_EQ(a.state, b.state) << "op " << op << " entry " << i;
        if (a.state != 0) {
          ASSERT_EQ(a.offset, b.offset) << "op " << op << " entry " << i;
          ASSERT_EQ(a.size, b.size) << "op " << op << " entry " << i;
        }
      }
    }
  }
}
