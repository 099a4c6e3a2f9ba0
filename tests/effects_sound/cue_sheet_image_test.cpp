#include <gtest/gtest.h>

#include <random>

#include "formats/kit_pack_writer.h"
#include "host/os/clock.h"
#include "runtime/io/file_system.h"
#include "runtime/name_hash.h"
#include "sound_fixture.h"

namespace app::system::test {
namespace {

using Image = std::vector<uint8_t>;

Image Wrapped(uint32_t id, uint32_t bank_id, const std::string& name, const Image& sheet) {
  return formats::BuildCueSheetImage({id, bank_id, name, sheet});
}

void Put(Image& image, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) image[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

TEST_F(SoundLayerTest, WrappedImagesNameTheirWaveBankByIdOrByName) {
  // A pack bound into the engine's binder holds the wave bank under id 5.
  formats::KitPackWriter pack;
  ASSERT_TRUE(pack.Add(5, "00000005", TestWaveBank()));
  ASSERT_TRUE(pack.WriteFile(folder_ / "banks.cpk"));
  const uint32_t bind = qor::io::BindArchive("banks.cpk");
  ASSERT_NE(bind, 0u);
  // The file kit binds on its own thread.
  for (int i = 0; i < 500 && !qor::io::IsBindComplete(bind); ++i) host::os::Sleep(10);
  ASSERT_TRUE(qor::io::IsBindComplete(bind));
  ASSERT_NE(Make(), nullptr);
  layer_->ReleaseBank(bank_);

  // By id: the name field is ignored and no binding is counted.
  const Image by_id = Wrapped(77, 5, "ignored.awb", sheet_);
  const int32_t a = layer_->LoadCueSheetResource(by_id.data(), by_id.size(), "res", 0xFFFFFFFFu);
  ASSERT_GE(a, 0);
  EXPECT_EQ(kit::testing::GetKitInfo().last_bank_id, 5);
  EXPECT_EQ(layer_->Bank(a).id, 77u);
  EXPECT_FALSE(layer_->Bank(a).holds_binding);
  EXPECT_EQ(layer_->WaveBankBindings(), 0);
  EXPECT_NE(layer_->Play(a, kLoopCue, 0), kNoSoundPlayer);

  // An empty name and id 0xFFFFFFFF: no wave bank.
  Image none = Wrapped(78, 0xFFFFFFFFu, "", sheet_);
  none.resize(none.size() + 64, 0xEE);  // bytes past the total are not cue-sheet data
  const int32_t b = layer_->LoadCueSheetImage(none.data(), none.size(), "x", "other.awb", 9);
  ASSERT_GE(b, 0);
  EXPECT_STREQ(kit::testing::GetKitInfo().last_bank_path, "");
  EXPECT_EQ(kit::testing::GetKitInfo().last_bank_id, -1);
  EXPECT_FALSE(layer_->Bank(b).holds_binding);

  // By name, resolved under the asset root; the sheet is the data past the offset.
  const Image named = Wrapped(79, 0xFFFFFFFFu, "test.awb", sheet_);
  const int32_t c = layer_->LoadCueSheetImage(named.data(), named.size(), nullptr, nullptr, 0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(std::string(kit::testing::GetKitInfo().last_bank_path), folder_ / "test.awb");
  EXPECT_TRUE(layer_->Bank(c).holds_binding);
  EXPECT_EQ(layer_->Bank(c).data, named.data() + (named.size() - sheet_.size()));
  SoundLayer::Destroy();
  qor::io::UnbindAndWait(bind);
}

TEST_F(SoundLayerTest, BareSheetsTakeTheirIdFromTheName) {
  ASSERT_NE(Make(), nullptr);
  const int32_t a = layer_->LoadCueSheetImage(sheet_.data(), sheet_.size(), "se\\group/a\\b/system.acb", "test.awb",
                                              0xFFFFFFFFu);
  ASSERT_GE(a, 0);
  EXPECT_EQ(layer_->Bank(a).id, qor::util::NameHash("system"));
  const int32_t b = layer_->LoadCueSheetImage(sheet_.data(), sheet_.size(), "x.acb", nullptr, 42);
  ASSERT_GE(b, 0);
  EXPECT_EQ(layer_->Bank(b).id, 42u);
  // A resource passes its image size, so bare data through it still loads.
  EXPECT_GE(layer_->LoadCueSheetResource(sheet_.data(), sheet_.size(), "y.acb", 1), 0);
}

TEST_F(SoundLayerTest, MalformedWrappedImagesAreRefused) {
  ASSERT_NE(Make(), nullptr);
  layer_->ReleaseBank(bank_);
  const Image good = Wrapped(1, 0xFFFFFFFFu, "", sheet_);
  const uint32_t offset = 24;  // 20 + NUL, padded to 4
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint64_t size;  // image size handed over; 0: the whole image
  };
  const Case cases[] = {
      {"data offset inside the header", 8, 16, 0},
      {"negative data offset", 8, 0xFFFFFFF0u, 0},
      {"data offset past the total", 8, static_cast<uint32_t>(good.size()) + 4, 0},
      {"total past the image", 4, static_cast<uint32_t>(good.size()) + 1, 0},
      {"name without terminator", 20, 0x41414141u, 0},
      {"image shorter than the header", 0, 0x42434171u, 12},
      {"image shorter than its total", 0, 0x42434171u, 100},
      // The sheet is total - offset bytes long: a total that cuts off the last cue
      // leaves a sheet the kit refuses.
      {"total cuts the sheet short", 4, static_cast<uint32_t>(good.size()) - 96, 0},
  };
  for (const Case& c : cases) {
    Image image = good;
    Put(image, c.at, c.value);
    if (c.at == 20) image[offset - 1] = 'A', image[offset - 2] = 'A', image[offset - 3] = 'A';
    const uint64_t size = c.size != 0 ? c.size : image.size();
    EXPECT_EQ(layer_->LoadCueSheetImage(image.data(), size, "n", nullptr, 0), -1) << c.what;
    EXPECT_FALSE(layer_->Bank(0).in_use) << c.what;
  }
  EXPECT_EQ(layer_->LoadCueSheetImage(good.data(), good.size(), "n", nullptr, 0), 0);
  layer_->ReleaseBank(0);

  // Random corruption of a wrapped image never reads outside it.
  std::mt19937 random(181);
  const Image named = Wrapped(2, 0xFFFFFFFFu, "test.awb", sheet_);
  for (int round = 0; round < 2000; ++round) {
    Image image = named;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < flips; ++k) image[random() % 40] = static_cast<uint8_t>(random());
    image.resize(random() % 2 == 0 ? image.size() : random() % (image.size() + 1));
    Image copy(image.begin(), image.end());  // exact-size heap block for ASan
    const int32_t bank = layer_->LoadCueSheetImage(copy.data(), copy.size(), "n", nullptr, 0);
    if (bank >= 0) layer_->ReleaseBank(static_cast<uint32_t>(bank));
  }
  EXPECT_EQ(layer_->WaveBankBindings(), 0);
}

}  // namespace
}  // namespace app::system::test
