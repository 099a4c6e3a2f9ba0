#include "engine/assets/asset_texture_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../graphics_device/gfx_fixture.h"
#include "asset_test_disc.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/dds_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace {

using asset_test::Bytes;
using asset_test::PumpUntil;

// An RGBA qtex image of `side` x `side` texels with a full mip chain.
std::vector<uint8_t> Qtex(uint16_t side, uint16_t mips, uint32_t texture_id) {
  formats::QtexImageDesc q;
  q.width = side;
  q.height = side;
  q.mip_count = mips;
  q.texture_id = texture_id;
  q.value1 = 7;
  formats::DdsImageDesc d;
  d.width = side;
  d.height = side;
  d.mip_count = mips;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(side, side, 1, mips, 1, 32)));
}

// The reference device bound as the engine's, a data folder, the file system over it
// and an asset manager. The asset manager goes before the device check of the base.
class TextureAssetTest : public qor::gfx::GfxTest {
 protected:
  void StartAssets() {
    fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
  }
  void TearDown() override {
    if (assets_ != nullptr) {
      manager().StopArchives();
      assets_.reset();
    }
    fs_.reset();
    zk::AssetOfTexture::SetDefaultMipSkip(0);
    GfxTest::TearDown();
  }
  zk::NewAssetManager& manager() { return *assets_->manager(); }

  zk::AssetHandle Request(const zk::TypeTag* kind, const char* path) {
    const zk::AssetHandle handle = manager().Request(kind, path, 2);
    EXPECT_TRUE(PumpUntil(manager(), [&] { return !manager().IsLoading(kind, handle); })) << path;
    return handle;
  }
  // The texture asset, read under its container's lock.
  const zk::AssetOfTexture* Texture(zk::AssetHandle handle) {
    zk::NewAssetContainer* textures = manager().FindContainer(&zk::AssetOfTexture::kTypeTag);
    if (textures == nullptr) return nullptr;
    zk::SectionScope lock(textures->lock());
    return static_cast<const zk::AssetOfTexture*>(textures->Find(handle));
  }
  static size_t LiveObjects() { return host::gpu::testing::LiveDeviceObjects().size(); }

  asset_test::TestDisc disc_;
  asset_test::FakeAddonSource addons_;
  std::unique_ptr<asset_test::FileSystemScope> fs_;
  std::unique_ptr<zk::AssetManager> assets_;
};

TEST_F(TextureAssetTest, KindsAreRegisteredUnderTheirNames) {
  StartAssets();
  const struct {
    const zk::TypeTag* tag;
    const char* name;
  } kinds[] = {{&zk::AssetOfTexture::kTypeTag, "Texture"}, {&zk::AssetOfTextureArchive::kTypeTag, "TextureArchive"}};
  for (const auto& kind : kinds) {
    zk::NewAssetContainer* container = manager().FindContainer(kind.tag);
    ASSERT_NE(container, nullptr) << kind.name;
    EXPECT_STREQ(container->name(), kind.name);
    EXPECT_TRUE(container->prototype()->IsA(kind.tag));
    EXPECT_TRUE(container->prototype()->IsA(&zk::AssetBase::kTypeTag));
  }
  const zk::AssetBase* texture = manager().FindContainer(&zk::AssetOfTexture::kTypeTag)->prototype();
  EXPECT_TRUE(texture->IsA(&zk::TAsset<qor::gfx::Texture*>::kTypeTag));
  EXPECT_FALSE(texture->IsA(&zk::AssetOfTextureArchive::kTypeTag));
  EXPECT_FALSE(texture->IsA(&zk::AssetOfUnknown::kTypeTag));
}

// Mesh resources reach textures through this look-up: it answers the texture and leaves
// the reference count where it was, so a released record still goes with the update.
TEST_F(TextureAssetTest, TextureDataLookUpAnswersTheTextureWithoutKeepingAReference) {
  ASSERT_TRUE(disc_.Write("textures/a.qtex", Qtex(16, 5, 0xA)));
  StartAssets();
  const zk::AssetHandle a = Request(&zk::AssetOfTexture::kTypeTag, "textures/a.qtex");
  ASSERT_NE(zk::FindTexture(a), nullptr);
  EXPECT_EQ(zk::TextureDataOfAsset(a), zk::FindTexture(a));
  EXPECT_EQ(Texture(a)->reference_count, 1u);
  EXPECT_EQ(zk::TextureDataOfAsset(0x1234u), nullptr) << "the kind's default record has no texture";

  EXPECT_TRUE(manager().Release(&zk::AssetOfTexture::kTypeTag, a));
  EXPECT_EQ(zk::TextureDataOfAsset(a), zk::FindTexture(a));
  manager().Update();
  EXPECT_EQ(Texture(a), nullptr) << "the look-up did not keep the released record alive";
}

TEST_F(TextureAssetTest, QtexBecomesATextureReleasedByTheUpdateOrAtTearDown) {
  ASSERT_TRUE(disc_.Write("textures/a.qtex", Qtex(16, 5, 0xA)));
  ASSERT_TRUE(disc_.Write("textures/b.qtex", Qtex(8, 4, 0xB)));
  StartAssets();
  const size_t before = LiveObjects();
  const zk::AssetHandle a = Request(&zk::AssetOfTexture::kTypeTag, "textures/a.qtex");
  const zk::AssetHandle b = Request(&zk::AssetOfTexture::kTypeTag, "textures/b.qtex");

  const qor::gfx::Texture* texture = zk::FindTexture(a);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 16u);
  EXPECT_EQ(texture->mip_count, 5u);
  EXPECT_EQ(texture->image_value0, 0xAu);
  EXPECT_NE(texture->shader_view, nullptr);
  ASSERT_NE(zk::FindTexture(b), nullptr);
  EXPECT_EQ(zk::FindTexture(b)->width, 8u);
  EXPECT_EQ(Texture(a)->failure.load(), zk::kAssetNoFailure);
  // The image bytes are not kept once the texture exists.
  EXPECT_EQ(manager().GetData(&zk::AssetOfTexture::kTypeTag, a, false, nullptr), nullptr);
  EXPECT_GT(LiveObjects(), before);

  // The last release and the update delete the asset and release its texture; b is
  // left for the manager's tear-down, after which the base checks no device object lives.
  EXPECT_TRUE(manager().Release(&zk::AssetOfTexture::kTypeTag, a));
  manager().Update();
  EXPECT_EQ(Texture(a), nullptr);
  EXPECT_EQ(zk::FindTexture(a), nullptr);
  EXPECT_NE(zk::FindTexture(b), nullptr);
}

TEST_F(TextureAssetTest, MalformedOrUncreatableImagesEndAsFailedLoadsWithoutData) {
  std::vector<uint8_t> past_end = Qtex(8, 1, 1);
  past_end.resize(past_end.size() - 16);  // the header's total size runs past the file
  std::vector<uint8_t> offset_out = Qtex(8, 1, 1);
  offset_out[18] = 0xFF;  // DDS offset beyond the file
  offset_out[19] = 0xFF;
  std::vector<uint8_t> not_dds = Qtex(8, 1, 1);
  std::memset(not_dds.data() + 32, 0x5A, 8);  // the DDS magic and header size overwritten
  std::vector<uint8_t> header_only = Qtex(8, 1, 1);
  header_only.resize(32);
  const struct {
    const char* path;
    std::vector<uint8_t> bytes;
    uint32_t failure;
  } cases[] = {
      {"textures/past_end.qtex", past_end, zk::kAssetFailed},
      {"textures/offset_out.qtex", offset_out, zk::kAssetFailed},
      {"textures/not_dds.qtex", not_dds, zk::kAssetFailed},
      {"textures/header_only.qtex", header_only, zk::kAssetFailed},
      {"textures/text.qtex", Bytes("not an image"), zk::kAssetFailed},
      {"textures/empty.qtex", {}, zk::kAssetNotFound},
  };
  for (const auto& c : cases) ASSERT_TRUE(disc_.Write(c.path, c.bytes)) << c.path;
  ASSERT_TRUE(disc_.Write("textures/good.qtex", Qtex(8, 1, 1)));
  StartAssets();
  const size_t before = LiveObjects();
  for (const auto& c : cases) {
    const zk::AssetHandle handle = Request(&zk::AssetOfTexture::kTypeTag, c.path);
    ASSERT_NE(Texture(handle), nullptr) << c.path;
    EXPECT_EQ(Texture(handle)->failure.load(), c.failure) << c.path;
    EXPECT_EQ(Texture(handle)->texture(), nullptr) << c.path;
    EXPECT_EQ(manager().GetData(&zk::AssetOfTexture::kTypeTag, handle, false, nullptr), nullptr) << c.path;
    EXPECT_EQ(zk::FindTexture(handle), nullptr) << c.path;
  }
  EXPECT_EQ(LiveObjects(), before);

  // A well-formed image with no device bound fails the same way.
  qor::gfx::UnbindDevice();
  const zk::AssetHandle good = Request(&zk::AssetOfTexture::kTypeTag, "textures/good.qtex");
  qor::gfx::BindDevice({device_, immediate_, &FlushMain});
  ASSERT_NE(Texture(good), nullptr);
  EXPECT_EQ(Texture(good)->failure.load(), zk::kAssetFailed);
  EXPECT_EQ(zk::FindTexture(good), nullptr);
  EXPECT_EQ(LiveObjects(), before);
}

TEST_F(TextureAssetTest, ArchiveEntriesBecomeTexturesSharingLoadedOnes) {
  const uint32_t shared_key = qor::util::NameHash("textures/shared.qtex");
  ASSERT_TRUE(disc_.Write("textures/shared.qtex", Qtex(16, 5, 0x51)));
  formats::QarcWriter archive;
  archive.Add(1, 0x100, Qtex(16, 5, 0x100));
  archive.Add(2, shared_key, Qtex(16, 5, 0x52));
  archive.Add(3, 0x300, Bytes("not an image"));
  ASSERT_TRUE(disc_.Write("textures/set.qarc", archive.Build()));
  StartAssets();
  const zk::AssetHandle shared = Request(&zk::AssetOfTexture::kTypeTag, "textures/shared.qtex");
  ASSERT_NE(zk::FindTexture(shared), nullptr);

  zk::AssetOfTexture::SetDefaultMipSkip(1);  // taken by the archive, given to its textures
  const zk::AssetHandle set = Request(&zk::AssetOfTextureArchive::kTypeTag, "textures/set.qarc");
  ASSERT_NE(zk::FindTexture(0x100), nullptr);
  EXPECT_EQ(zk::FindTexture(0x100)->image_value0, 0x100u);
  EXPECT_EQ(zk::FindTexture(0x100)->mip_count, 4u);
  // The entry keyed like the loaded texture adds a reference instead of a second texture.
  EXPECT_EQ(zk::FindTexture(shared)->image_value0, 0x51u);
  EXPECT_EQ(zk::FindTexture(shared)->mip_count, 5u);
  EXPECT_EQ(Texture(shared)->reference_count, 2u);
  ASSERT_NE(Texture(0x300), nullptr);
  EXPECT_EQ(Texture(0x300)->failure.load(), zk::kAssetFailed);
  EXPECT_EQ(zk::FindTexture(0x300), nullptr);

  // Releasing the archive drops its textures; the shared one keeps the first reference.
  EXPECT_TRUE(manager().Release(&zk::AssetOfTextureArchive::kTypeTag, set));
  manager().Update();
  manager().Update();
  EXPECT_EQ(Texture(0x100), nullptr);
  EXPECT_EQ(Texture(0x300), nullptr);
  ASSERT_NE(zk::FindTexture(shared), nullptr);
  EXPECT_EQ(Texture(shared)->reference_count, 1u);
}

}  // namespace
