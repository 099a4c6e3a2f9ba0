#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "asset_test_disc.h"
#include "engine/assets/asset_archive_kind.h"
#include "engine/assets/asset_container.h"
#include "formats/qarc_writer.h"
#include "runtime/memory/allocator.h"

namespace {

using asset_test::Bytes;
using asset_test::FakeAddonSource;
using asset_test::FileSystemScope;
using asset_test::PumpUntil;
using asset_test::TestDisc;

std::atomic<int> g_element_loads{0};
std::atomic<int> g_element_unloads{0};

// An element kind that keeps a copy of its bytes.
class FakeElement : public zk::AssetBase {
 public:
  static const zk::TypeTag kTypeTag;
  using AssetBase::AssetBase;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || AssetBase::IsA(tag); }
  bool Load() override {
    ++g_element_loads;
    const void* bytes = data.load();
    text.assign(static_cast<const char*>(bytes), size.load());
    return true;
  }
  void Unload() override { ++g_element_unloads; }
  std::string text;
};
const zk::TypeTag FakeElement::kTypeTag{"FakeElement"};

class FakeArchive : public zk::AssetOfArchive {
 public:
  static const zk::TypeTag kTypeTag;
  explicit FakeArchive(qor::memory::AllocatorBase* allocator) : AssetOfArchive(allocator, &FakeElement::kTypeTag) {}
};
const zk::TypeTag FakeArchive::kTypeTag{"FakeArchive"};

template <typename T>
zk::AssetBase* Make(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<T>(allocator, allocator);
}

std::vector<uint8_t> Archive(std::initializer_list<std::pair<uint32_t, const char*>> entries) {
  formats::QarcWriter writer;
  uint32_t id = 1;
  for (const auto& [key, text] : entries) {
    const std::string s(text);
    writer.Add(id++, key, std::vector<uint8_t>(s.begin(), s.end()));
  }
  return writer.Build();
}

TEST(AssetArchiveKindTest, EntriesBecomeSharedElementAssets) {
  TestDisc disc;
  ASSERT_TRUE(disc.Write("a.qarc", Archive({{0x100, "one"}, {0x200, "two"}})));
  ASSERT_TRUE(disc.Write("b.qarc", Archive({{0x200, "two again"}, {0x300, "three"}})));
  ASSERT_TRUE(disc.Write("bad.qarc", Bytes("not an archive")));
  FakeAddonSource addons;
  FileSystemScope fs(disc.root());
  ASSERT_TRUE(fs.ok());
  zk::AssetManager assets(3, qor::memory::StaticAllocator(), &addons);
  zk::NewAssetManager& manager = *assets.manager();
  ASSERT_TRUE(manager.RegisterContainer(&FakeElement::kTypeTag, "FakeElement", &Make<FakeElement>));
  ASSERT_TRUE(manager.RegisterContainer(&FakeArchive::kTypeTag, "FakeArchive", &Make<FakeArchive>));
  EXPECT_FALSE(manager.RegisterContainer(&FakeArchive::kTypeTag, "FakeArchive", &Make<FakeArchive>));
  g_element_loads = 0;
  g_element_unloads = 0;

  const zk::AssetHandle a = manager.Request(&FakeArchive::kTypeTag, "a.qarc", 2);
  ASSERT_TRUE(PumpUntil(manager, [&] { return !manager.IsLoading(&FakeArchive::kTypeTag, a); }));
  const zk::AssetHandle b = manager.Request(&FakeArchive::kTypeTag, "b.qarc", 2);
  const zk::AssetHandle bad = manager.Request(&FakeArchive::kTypeTag, "bad.qarc", 2);
  ASSERT_TRUE(PumpUntil(manager, [&] {
    return !manager.IsLoading(&FakeArchive::kTypeTag, b) && !manager.IsLoading(&FakeArchive::kTypeTag, bad);
  }));
  // The archives' bytes are gone; three elements exist, the shared one loaded once.
  EXPECT_EQ(manager.GetData(&FakeArchive::kTypeTag, a, false, nullptr), nullptr);
  EXPECT_EQ(g_element_loads.load(), 3);
  zk::NewAssetContainer* elements = manager.FindContainer(&FakeElement::kTypeTag);
  ASSERT_NE(elements, nullptr);
  auto element = [&](zk::AssetHandle key) -> const FakeElement* {
    zk::SectionScope lock(elements->lock());
    return static_cast<const FakeElement*>(elements->Find(key));
  };
  ASSERT_NE(element(0x200), nullptr);
  EXPECT_EQ(element(0x200)->text, "two");
  EXPECT_EQ(element(0x200)->reference_count, 2u);
  EXPECT_EQ(element(0x300)->text, "three");
  EXPECT_FALSE(manager.IsLoading(&FakeElement::kTypeTag, 0x300));

  // Releasing an archive drops its elements' references; shared ones stay.
  EXPECT_TRUE(manager.Release(&FakeArchive::kTypeTag, a));
  manager.Update();
  manager.Update();
  EXPECT_EQ(element(0x100), nullptr);
  ASSERT_NE(element(0x200), nullptr);
  EXPECT_EQ(element(0x200)->reference_count, 1u);
  EXPECT_TRUE(manager.Release(&FakeArchive::kTypeTag, b));
  EXPECT_TRUE(manager.Release(&FakeArchive::kTypeTag, bad));
  manager.Update();
  manager.Update();
  EXPECT_EQ(element(0x200), nullptr);
  EXPECT_EQ(element(0x300), nullptr);
  EXPECT_EQ(g_element_unloads.load(), 3);
  manager.StopThread();
  manager.RemoveContainer(&FakeArchive::kTypeTag);
  manager.RemoveContainer(&FakeElement::kTypeTag);
}

}  // namespace
